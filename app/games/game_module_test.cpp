// Games over a tile map in the App: Play this level with its messages and the
// view put back, the example games walking into walls, and the map snapshots
// the game views read.
#include "app/games/game_module.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/map_data.h"
#include "document/tests/box_model.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

constexpr int kUp = 82, kLeft = 80;

struct GameFixture : ::testing::Test {
  qrl::testing::HeadlessApp h{qrl::testing::NoSettingsNoCanvas()};
  App& app = h.app;
  Session* tiles = nullptr;
  Session* map = nullptr;
  std::set<int> held;

  GameFixture() {
    // Eight 8 x 8 tiles, each its own colour; a 10 x 8 map walled with tile 1
    // round a floor of tile 0, one wall cell in the middle.
    tiles = app.AddSession(qrl::testing::PalettePicture(32, 16, {{0, 0, 0}, {255, 255, 255}, {200, 30, 30},
                                                                 {30, 200, 30}, {20, 20, 220}, {200, 200, 0},
                                                                 {0, 200, 200}, {200, 0, 200}}));
    Document& d = *tiles->document;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) d.layers[0].pixels[size_t(y) * 32 + x] = uint8_t((x / 8) + 4 * (y / 8));
    map = app.AddSession(qrl::testing::PalettePicture(80, 64, {{0, 0, 0}, {255, 255, 255}}));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(10, 8);
    map->map->layers.resize(1);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        TileCell c = EmptyTileCell();
        c.tile = x == 0 || y == 0 || x == 9 || y == 7 || (x == 5 && y == 4) ? 1 : 0;
        map->map->liveMap.Set(x, y, c);
      }
    }
    app.workspace.activeView = app.NewView(map);
    View& v = *app.workspace.activeView;
    v.areaX0 = 0, v.areaY0 = 0, v.areaX1 = 640, v.areaY1 = 400;
    v.zoom = 6;
    v.panX = 11, v.panY = 22;
    v.fit = true;
    app.scripts->keyDown = [this](int code) { return held.count(code) != 0; };
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.scripts->ScriptEventsStep(1.0 / 60);
  }
  // The picture pixel in the middle of the view.
  std::pair<double, double> Centre() {
    double x = 0, y = 0, w = 0, h = 0;
    ScriptEngine::Host host;
    app.games->FillHost(host);
    EXPECT_TRUE(host.cameraGet(x, y, w, h));
    return {x, y};
  }
};

TEST_F(GameFixture, PlayThisLevelSaysWhatIsMissingAndPutsTheViewBack) {
  app.games->PlayLevelAgain();
  EXPECT_EQ(app.shell.status.text, "Nothing played yet: Tiles > Play this level.");

  const cmd::Result started = app.RunCommandLine("script.play_level name=\"example:Walk round the map in 3D\"");
  EXPECT_TRUE(started.ok) << started.message;
  EXPECT_TRUE(app.games->Playing()) << app.shell.status.text;
  Frames(3);
  // The game shows its view in the view's own pixels and moves the camera.
  const auto& overlay = app.scripts->engine->Screen().Overlay();
  ASSERT_FALSE(overlay.empty());
  EXPECT_TRUE(overlay[0].screen);
  EXPECT_EQ(overlay[0].width, 320);
  EXPECT_FALSE(app.workspace.activeView->fit);
  EXPECT_NE(app.workspace.activeView->panX, 11.0f);
  // The map is untouched by play.
  EXPECT_EQ(map->map->liveMap.At(5, 4).tile, 1);
  EXPECT_EQ(map->undo.ChangeCounter(), 0u);

  // Escape (Stop): the next frame puts zoom, pan and fit back.
  app.scripts->StopScripts();
  Frames(1);
  EXPECT_FALSE(app.games->Playing());
  EXPECT_EQ(app.workspace.activeView->panX, 11.0f);
  EXPECT_EQ(app.workspace.activeView->panY, 22.0f);
  EXPECT_EQ(app.workspace.activeView->zoom, 6);
  EXPECT_TRUE(app.workspace.activeView->fit);

  // A script file that doesn't exist: the run's message, and the play ends.
  app.games->PlayLevel("/no/such/level.luau");
  EXPECT_EQ(app.shell.status.text, "The script level.luau couldn't be read.");
  EXPECT_FALSE(app.games->Playing());

  // F9 with a picture in front.
  app.workspace.activeView = app.NewView(tiles);
  app.RunCommandLine("script.play_again");
  EXPECT_EQ(app.shell.status.text, "Put a tile map in front to play it (Tiles > Make tile set from this image makes one).");
}

TEST_F(GameFixture, ClosingThePlayedViewEndsThePlayWithoutRestoring) {
  app.games->PlayLevel("example:Fly over the map (Mode 7)");
  ASSERT_TRUE(app.games->Playing());
  Frames(2);
  View* played = app.workspace.activeView;
  app.workspace.views.erase(std::remove_if(app.workspace.views.begin(), app.workspace.views.end(), [&](const auto& v) { return v.get() == played; }),
                  app.workspace.views.end());
  app.workspace.activeView = nullptr;
  app.scripts->StopScripts();
  Frames(1);
  EXPECT_FALSE(app.games->Playing());
}

TEST_F(GameFixture, EveryExampleGamePlaysAndTheWallsStopTheWalker) {
  const std::vector<std::string> titles = GameModule::OfferedExamples();
  EXPECT_EQ(titles, (std::vector<std::string>{"Platform game", "Walk round the map in 3D", "Doors and push walls in 3D",
                                               "The map raised in 3D", "Fly over the map (Mode 7)",
                                               "A 3D character on the map"}));
  // The 3D character is the tile set's model called "robot", as the
  // example's first lines ask.
  tiles->document->modelAssets.push_back(testing::BoxModelAsset(1, "Robot.stl", 2));
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    app.shell.status.text.clear();
    app.games->PlayLevel("example:" + title);
    Frames(5);
    EXPECT_TRUE(app.games->Playing()) << app.shell.status.text;
    EXPECT_EQ(app.shell.status.text.find("stopped"), std::string::npos) << app.shell.status.text;
    app.scripts->StopScripts();
    Frames(1);
  }
  // Walking: the camera follows the walker, who starts in cell (1, 1) facing
  // right and walks along the top corridor until the wall stops him.
  app.games->PlayLevel("example:Walk round the map in 3D");
  Frames(1);
  const auto start = Centre();
  held = {kUp};
  Frames(240);
  const auto end = Centre();
  EXPECT_GT(end.first, start.first + 30);
  EXPECT_LT(end.first, 9 * 8 - 1);  // never into the wall at x = 72
  EXPECT_NEAR(end.second, start.second, 1.0);
  // Turning left (up the map) he meets the wall above at once.
  held = {kLeft};
  Frames(45);  // a quarter turn at 120 degrees a second
  held = {kUp};
  Frames(60);
  EXPECT_GT(Centre().second, 8.0);
  app.scripts->StopScripts();
}

TEST_F(GameFixture, MapSnapshotsAreSharedUntilTheLayerOrItsTilesChange) {
  const SharedMapSnapshot first = app.games->MapSnapshotFor(-1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 10);
  EXPECT_EQ(first->tileCount, 8);
  // Tile 2's pixels are colour 2 of the tile set, opaque.
  EXPECT_EQ(first->tilePixels[size_t(2) * 64], RgbaColour(200, 30, 30));
  EXPECT_EQ(app.games->MapSnapshotFor(0), first);
  TileCell c = EmptyTileCell();
  c.tile = 3;
  map->map->liveMap.Set(2, 2, c);
  MarkMapLayerChanged(*map->map, 0, IntRect{2, 2, 3, 3});
  const SharedMapSnapshot second = app.games->MapSnapshotFor(-1);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->tiles[2 * 10 + 2], 3);
  tiles->document->layers[0].pixels[0] = 5;
  ++tiles->editCounter;
  EXPECT_NE(app.games->MapSnapshotFor(-1), second);
  EXPECT_FALSE(app.games->MapSnapshotFor(1));  // past the last layer
}

TEST_F(GameFixture, AVirtualPadWalksThroughADoor) {
  // A door (tile 2, attribute bit 2) across the top corridor at x = 5.
  TileCell door = EmptyTileCell();
  door.tile = 2;
  door.attributes = 2;
  map->map->liveMap.Set(5, 1, door);
  app.games->PlayLevel("example:Doors and push walls in 3D");
  ASSERT_TRUE(app.games->Playing()) << app.shell.status.text;
  std::array<pad::State, pad::Pads::kSlots> readings{};
  pad::State& p = readings[0];
  p.connected = true;
  p.kind = "xinput";
  p.ly = -1;  // stick pushed up: walk forward (the walker faces right)
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      app.games->Pads().Update(readings);
      Frames(1);
    }
  };
  frames(180);
  // The door stops him in front of it.
  const double stopped = Centre().first;
  EXPECT_LT(stopped, 5 * 8);
  EXPECT_GT(stopped, 3 * 8);
  // A opens it; he walks on through.
  p.buttons = 1;
  frames(1);
  p.buttons = 0;
  frames(180);
  EXPECT_GT(Centre().first, 6 * 8);
  app.scripts->StopScripts();
}

TEST_F(GameFixture, SpritesOfTheOpenPicturesBecomeAnimations) {
  // A sprite without animations: its cels, 6 game frames each, placed by the origin.
  Sprite hero = Sprite::MakeNew("Hero");
  hero.animations.clear();
  hero.originX = 3;
  hero.originY = 7;
  Cel cel;
  cel.x = 8, cel.y = 0, cel.w = 8, cel.h = 8;  // tile 1: colour 1, white
  hero.cels.push_back(cel);
  tiles->document->sprites.sprites.push_back(hero);
  tiles->document->sprites.frameRate = 0;  // below 1: 50
  const cmd::Result r = app.scripts->RunScript(
      "local a = qrl.sprite('Hero')\n"
      "print(a.anim, #a.frames, a.frames[1].x, a.frames[1].y, a.frames[1].time)\n"
      "print(qrl.sprites()[1])\n"
      "print(pcall(qrl.sprite, 'Hero', 'Run'))\n",
      "sprites");
  ASSERT_TRUE(r.ok) << r.message;
  std::string out;
  for (const auto& line : app.scripts->log) out += line.text + "\n";
  EXPECT_NE(out.find("cels\t1\t-3\t-7\t0.12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Hero\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Hero\" has no animation called \"Run\".\n"), std::string::npos) << out;
  // The frame's pixels: tile 1 of the tile set, colour 1 (white), opaque.
  const auto& images = app.scripts->engine->Screen().Images();
  ASSERT_EQ(images.size(), 1u);
  const GameImage& frame = images.begin()->second;
  EXPECT_EQ(frame.width, 8);
  EXPECT_EQ(std::vector<uint8_t>(frame.pixels.begin(), frame.pixels.begin() + 4),
            (std::vector<uint8_t>{255, 255, 255, 255}));
}

// The models of the open pictures: found by name in any case with or
// without the extension, a live 3D object's settings and box taken when the
// picture has one, drawn at a pose's size (at most 1,024), and the messages
// that name what there is.
TEST_F(GameFixture, ModelsOfTheOpenPicturesAreFoundAndDrawn) {
  ScriptEngine::Host host;
  app.games->FillHost(host);
  ScriptEngine::Host::ModelInfo info;
  std::string reason;
  EXPECT_FALSE(host.model("robot", "", info, reason));
  EXPECT_EQ(reason, "there's no 3D model called \"robot\" in the open pictures (File > 3D model to sprites brings one in).");

  Document& d = *tiles->document;
  d.modelAssets.push_back(testing::BoxModelAsset(4, "Crate.stl"));
  d.modelAssets.push_back(testing::BoxModelAsset(9, "Robot.STL", 2));
  ModelAsset broken = testing::BoxModelAsset(5, "wreck.stl");
  broken.data.resize(10);
  d.modelAssets.push_back(broken);
  EXPECT_FALSE(host.model("tree", "", info, reason));
  EXPECT_EQ(reason, "there's no 3D model called \"tree\" in the open pictures (there are: Crate.stl, Robot.STL, wreck.stl).");
  EXPECT_FALSE(host.model("wreck", "", info, reason));
  EXPECT_EQ(reason, "\"wreck.stl\" couldn't be read as a model.");
  EXPECT_FALSE(host.model("robot", "elsewhere.png", info, reason));

  ASSERT_TRUE(host.model("ROBOT", "", info, reason)) << reason;
  EXPECT_EQ(info.name, "Robot.STL");
  EXPECT_EQ(info.source, tiles->name);
  EXPECT_EQ(info.w, 64);
  EXPECT_EQ(info.yaw, 0);
  EXPECT_EQ(info.pitch, 20);
  // A live 3D object of the robot lends its box and turn.
  LayerObject live;
  live.kind = LayerObject::Model;
  live.modelId = 9;
  live.width = 40, live.height = 50, live.yaw = 30, live.pitch = 10;
  d.layers[0].objects.push_back(live);
  ASSERT_TRUE(host.model("robot.stl", tiles->name, info, reason)) << reason;
  EXPECT_EQ(info.w, 40);
  EXPECT_EQ(info.h, 50);
  EXPECT_EQ(info.yaw, 30);

  ScriptEngine::Host::ModelPose pose;
  pose.name = info.name, pose.source = info.source;
  pose.w = 5000, pose.h = 0;
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  ASSERT_TRUE(host.modelImage(pose, rgba, w, h, reason)) << reason;
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(rgba.size(), size_t(w) * h * 4);
  int opaque = 0;
  for (size_t i = 3; i < rgba.size(); i += 4) opaque += rgba[i] == 255;
  EXPECT_GT(opaque, 100);
  pose.name = "wreck.stl";
  EXPECT_FALSE(host.modelImage(pose, rgba, w, h, reason));
  EXPECT_EQ(reason, "\"wreck.stl\" couldn't be drawn.");
}

// A script cuts images from the picture in front, or with a map in front from
// its tile set by the cells' size; a map itself is never cut from.
TEST_F(GameFixture, ImagesAreCutFromTheMapsTileSetAndNeverFromTheMap) {
  tiles->name = "tiles";
  map->name = "level";
  ScriptEngine::Host host;
  app.games->FillHost(host);
  struct Case {
    const char* picture;
    int tile;
    bool tileSetOpen, ok;
    const char* reason;
  } cases[] = {
      {"", 5, true, true, ""},
      {"tiles", 5, true, true, ""},
      {"level", 5, true, false, "that's a map: cut images from its tile set (or a picture)."},
      {"", 5, false, false, "the map's tile set isn't open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + (c.tileSetOpen ? "" : ", no tile set"));
    map->map->tileSet = c.tileSetOpen ? tiles->tileSetHandle : TileSetHandle();
    tiles->gridWidth = tiles->gridHeight = 8;
    std::vector<uint8_t> out;
    int width = 0, height = 0;
    std::string reason;
    EXPECT_EQ(host.imageSource(c.picture, 0, 0, 0, 0, c.tile, out, width, height, reason), c.ok);
    EXPECT_EQ(reason, c.reason);
    if (!c.ok) continue;
    // Tile 5 of four across: the second row's second tile, all colour 5.
    ASSERT_EQ(width, 8);
    ASSERT_EQ(height, 8);
    ASSERT_EQ(out.size(), 8u * 8u * 4u);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[2], 0);
  }
}

}  // namespace
}  // namespace qrl
