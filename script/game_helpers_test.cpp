// The game helpers through the engine: the image store and overlay, colour
// arguments, the views' options and results, and bad input.
#include "script/game_helpers.h"

#include <gtest/gtest.h>

#include "games/gpu_raycast_data.h"
#include "script/script_engine.h"

namespace qrl {
namespace {

// An engine on a made-up host: one fixed map, sixteen greys, white images and one sprite. The
// host's callbacks capture this object's address, so an instance must stay where it was built. The
// engine is declared last and so goes first, while the registry, map and text its callbacks reach
// still exist.
struct GameEngine {
  std::string out;
  cmd::Registry registry;
  std::shared_ptr<MapSnapshot> map = std::make_shared<MapSnapshot>();
  // Set to false by a test to make the host hand out an empty snapshot, the state in which the
  // helpers ask for a tile map.
  bool haveMap = true;
  std::unique_ptr<ScriptEngine> engine;

  explicit GameEngine(bool gpu = false) {
    // A 4 x 3 room of 8 x 8 tiles: walls of tile 1 round an empty middle.
    MapSnapshot& s = *map;
    s.width = 4, s.height = 3, s.tileWidth = s.tileHeight = 8;
    // Cells run row by row, so cell (x, y) is entry y * 4 + x. The two -1 entries, 5 and 6, are
    // the empty cells (1, 1) and (2, 1).
    s.tiles = {1, 1, 1, 1, 1, -1, -1, 1, 1, 1, 1, 1};
    // Entry 7, cell (3, 1), has a tile but attribute 0, unlike the other walls;
    // WallAtReadsItsArgumentsBothWays relies on that difference.
    s.attributes = {1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1};
    s.flips.assign(12, 0);
    s.tileCount = 2;
    s.tilePixels.assign(2 * 64, RgbaColour(200, 0, 0));
    ScriptEngine::Host host;
    host.registry = &registry;
    host.print = [this](const std::string& line) { out += line + "\n"; };
    host.mapSnapshot = [this](int) { return haveMap ? SharedMapSnapshot(map) : SharedMapSnapshot(); };
    // Each grey carries its own palette number in its channels, so a test can tell from the colour
    // which number was looked up.
    host.paletteColour = [](int n, uint32_t& colour) {
      if (n < 0 || n >= 16) return false;
      colour = RgbaColour(n, n, n);
      return true;
    };
    // A tile number from 0 up gives an 8 x 8 tile whatever w and h say; a negative one gives the w
    // x h asked for. The reason set on failure is what the script's error must pass on, as
    // FailuresSayWhat checks.
    host.imageSource = [](const std::string&, int, int, int w, int h, int tile, std::vector<uint8_t>& bytes, int& ow,
                          int& oh, std::string& reason) {
      if (tile >= 2) {
        reason = "the tile set has 2 tiles (0 to 1).";
        return false;
      }
      ow = tile >= 0 ? 8 : w;
      oh = tile >= 0 ? 8 : h;
      bytes.assign(size_t(ow) * oh * 4, 255);
      return true;
    };
    host.gpuViews = gpu;
    // "Hero": four frames of 1, 2, 3 and 4 pixels across, 5 game frames each at 10 a second.
    host.spriteFrames = [](const std::string& sprite, const std::string& anim, const std::string&,
                           ScriptEngine::Host::SpriteFrames& out, std::string& reason) {
      if (sprite != "Hero") {
        reason = "there's no sprite called \"" + sprite + "\" in the open pictures.";
        return false;
      }
      out.name = sprite;
      out.anim = anim.empty() ? "walk" : anim;
      // 0 starts over after the last frame, 1 runs back and forth and 2 stays on the last frame.
      out.loop = anim == "once" ? 2 : anim == "bounce" ? 1 : 0;
      out.rate = 10;
      // Frame i is one row, i pixels wide, so the width of a queued item tells which frame was
      // chosen. The -3 and -1 are its offset from the point given to show_anim, and 5 game frames
      // at 10 a second keep it up for half a second.
      for (int i = 1; i <= 4; ++i) out.frames.push_back({std::vector<uint8_t>(size_t(i) * 4, 255), i, 1, -3, -1, 5});
      return true;
    };
    engine = std::make_unique<ScriptEngine>(host);
  }

  // Empties the printed text first, so it holds this run's lines only. The name "game" makes the
  // owner "script:game", which the tests pass to StopOwner.
  ScriptEngine::RunResult Run(const std::string& source) {
    out.clear();
    return engine->Run(source, "game", 20);
  }
  const std::vector<GameOverlayItem>& Overlay() { return engine->Screen().Overlay(); }
};

TEST(GameHelpers, ViewsMakeImagesAndDrawIntoThemAgain) {
  GameEngine g;
  auto r = g.Run(
      "local v = qrl.raycast(20, 12, 0)\n"
      "local again = qrl.raycast(20, 12, 90, { into = v, w = 100000, h = 100000 })\n"
      "local m = qrl.mode7(16, 12, 0, { w = 64, h = 48 })\n"
      "local r = qrl.raised(16, 12, { w = 40, h = 30, view = 'angle' })\n"
      "print(v == again, m ~= v, r ~= m)\n"
      "local gone = qrl.raycast(20, 12, 0, { into = 999999, w = 16, h = 16 })\n"
      "print(gone ~= 999999)\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(g.out, "true\ttrue\ttrue\ntrue\n");
  const auto& images = g.engine->Screen().Images();
  // These are v, m, r and gone. Drawing into v added no image, and an into that names no image
  // made a new one instead of failing.
  ASSERT_EQ(images.size(), 4u);
  // The huge view was held to the processor path's limits, and its pixels
  // replaced the first view's under the same number.
  const GameImage& first = images.begin()->second;
  EXPECT_EQ(first.width, 1920);
  EXPECT_EQ(first.height, 1080);
  // AddImage starts the revision at 0 and the one redraw through into adds 1.
  EXPECT_EQ(first.revision, 1u);
  // Stopping the owner takes its images.
  g.engine->StopOwner("script:game");
  EXPECT_TRUE(g.engine->Screen().Images().empty());
}

TEST(GameHelpers, FailuresSayWhat) {
  GameEngine g;
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"qrl.raycast(1, 1, 0, { sprites = { { image = 77 } } })",
       "qrl.raycast: sprite 1's image (77) isn't one (qrl.image, qrl.model_image... make them)."},
      {"qrl.box(0, 0, 4, 4, 99)", "colour 99 isn't in the palette."},
      {"qrl.box(0, 0, 4, 4, '#12345')", "a colour is a palette number or \"#RRGGBB\" (\"#12345\" isn't)."},
      {"qrl.show(123456)", "qrl.show: there's no image 123456 (qrl.image makes one)."},
      {"qrl.show_screen(123456)", "qrl.show_screen: there's no image 123456."},
      {"qrl.image(0, 0, 1025, 4)", "qrl.image: w and h are 1 to 1024."},
      {"qrl.tile_image(-1)", "qrl.tile_image: tiles are numbered from 0."},
      {"qrl.tile_image(2)", "qrl.tile_image: the tile set has 2 tiles (0 to 1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = g.Run(c.code);
    EXPECT_FALSE(r.ok);
    // Looked for inside the message, since the engine may put more round the sentence, such as the
    // script's name and line.
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  }
  g.haveMap = false;
  for (const char* helper : {"qrl.raycast(1, 1, 0)", "qrl.mode7(1, 1, 0)", "qrl.raised(1, 1)", "qrl.wall_at(1, 1)"}) {
    SCOPED_TRACE(helper);
    auto r = g.Run(helper);
    EXPECT_FALSE(r.ok);
    // The text starts after the helper's name, so one check serves all four helpers.
    EXPECT_NE(r.message.find(" needs a tile map in front."), std::string::npos) << r.message;
  }
  // NaN and huge cameras draw.
  g.haveMap = true;
  // In Luau 0/0 is NaN and 1/0 infinity. Only a run without an error is asked for here, not a
  // particular picture.
  auto r = g.Run("qrl.raycast(0/0, 1e300, 0/0, { fov = 0/0, eye = 0/0 }) qrl.mode7(1e300, 0/0, 1/0)");
  EXPECT_TRUE(r.ok) << r.message;
}

TEST(GameHelpers, OverlayItemsAsQueued) {
  GameEngine g;
  auto r = g.Run(
      "local img = qrl.image(0, 0, 3, 2)\n"
      "qrl.show(img, -0.5, 2.7, true)\n"
      "qrl.box(1, 2, 3, 4, '#FF000080', false)\n"
      "qrl.box(1, 2, 3, 4, 2, 0)\n"
      "qrl.say(5, 6, setmetatable({}, { __tostring = function() return 'score' end }))\n"
      "qrl.show_screen(img)\n"
      "qrl.show_screen(img, 0, 0, 0.01)\n");
  ASSERT_TRUE(r.ok) << r.message;
  const auto& items = g.Overlay();
  ASSERT_EQ(items.size(), 6u);
  // Positions round down, not toward zero: -0.5 becomes -1, where cutting off the fraction would
  // give 0, and 2.7 becomes 2.
  EXPECT_EQ(items[0].x, -1);
  EXPECT_EQ(items[0].y, 2);
  EXPECT_EQ(items[0].width, 3);
  EXPECT_TRUE(items[0].flipX);
  // The last pair of digits is the alpha: hex 80 is 128.
  EXPECT_EQ(items[1].colour, RgbaColour(255, 0, 0, 128));
  EXPECT_TRUE(items[1].flipX);   // outline: the sixth argument is false
  EXPECT_FALSE(items[2].flipX);  // 0 fills
  EXPECT_EQ(items[2].colour, RgbaColour(2, 2, 2));
  // The text came from a table, so qrl.say must have gone through its __tostring.
  EXPECT_EQ(items[3].text, "score");
  // show_screen without a position leaves the centring marker in x, and without a scale it queues
  // 0.
  EXPECT_EQ(items[4].x, GameOverlayItem::kUnset);
  EXPECT_EQ(items[4].scale, 0.0f);
  // The script asked for 0.01; a scale that small is raised to 0.05, which also keeps it apart
  // from the 0 that means fit.
  EXPECT_FLOAT_EQ(items[5].scale, 0.05f);
  EXPECT_TRUE(items[5].screen);
}

TEST(GameHelpers, ManyImagesAndItemsStayBounded) {
  GameEngine g;
  auto r = g.Run(
      "local img\n"
      "for i = 1, 100000 do img = qrl.image(0, 0, 1, 1) end\n"
      "for i = 1, 100010 do qrl.show(img, i, 0) end\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(g.engine->Screen().Images().size(), 100000u);
  // Of the 100,010 items queued the last 10 are dropped by Queue, and the run still succeeds.
  EXPECT_EQ(g.Overlay().size(), GameScreen::kMaxOverlayItems);
}

TEST(GameHelpers, WallAtReadsItsArgumentsBothWays) {
  GameEngine g;
  auto r = g.Run(
      "print(qrl.wall_at(4, 4), qrl.wall_at(12, 12), qrl.wall_at(-4, 4))\n"
      // cell (3, 1) has a tile but attribute 0: a wall with no mask only
      "print(qrl.wall_at(28, 12), qrl.wall_at(28, 12, 1), qrl.wall_at(28, 12, { solid = 1 }))\n"
      "print(qrl.wall_at(4, 4, { open = { 1 } }), qrl.wall_at(4, 4, { open = -3 }))\n"
      "print(qrl.wall_at(12, 12, { doors = { { 1, 1, 0.5 } } }), qrl.wall_at(12, 12, { doors = { { x = 1, y = 1, open = 0.8 } } }))\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(g.out, "true\tfalse\tfalse\ntrue\tfalse\tfalse\nfalse\ttrue\ntrue\tfalse\n");
}

TEST(GameHelpers, GpuViewsAreHandedToTheCard) {
  GameEngine g(true);
  auto r = g.Run(
      "print(qrl.gpu())\n"
      "local v = qrl.raycast(20, 12, 0, { gpu = true, w = 3000, h = 5000 })\n"
      "local again = qrl.raycast(20, 12, 45, { gpu = true, into = v })\n"
      "local pic = qrl.image(0, 0, 2, 2)\n"
      "local withSprite = qrl.raycast(20, 12, 0, { gpu = true, w = 3000, sprites = { { pic, 22, 12 } } })\n"
      "print(v == again, withSprite ~= v)\n"
      "print(pcall(qrl.raycast, 20, 12, 0, { sprites = { { v, 12, 12 } } }))\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(g.out.find("true\ntrue\ttrue\nfalse\t"), std::string::npos) << g.out;
  // The last call tries to use v as a sprite's picture, but a view on the card has no pixels to
  // copy.
  EXPECT_NE(g.out.find("is a view drawn on the graphics card, which can't stand in another view."), std::string::npos)
      << g.out;
  const auto& images = g.engine->Screen().Images();
  // The map is ordered by number and numbers only rise, so the first entry is v and the last, used
  // below, is withSprite.
  const GameImage& view = images.begin()->second;
  ASSERT_TRUE(view.view);
  EXPECT_TRUE(view.pixels.empty());
  EXPECT_EQ(view.width, 320);  // the second call's default size
  EXPECT_DOUBLE_EQ(view.view->angle, 45);
  // Sprites go with the view: the one in front is placed, its pixels copied.
  const GameImage& drawn = std::prev(images.end())->second;
  ASSERT_TRUE(drawn.view);
  EXPECT_EQ(drawn.width, 3000);
  ASSERT_EQ(drawn.view->sprites.quads.size(), 12u);
  EXPECT_EQ(drawn.view->sprites.atlasWidth, 2);
  // The atlas is just the 2 x 2 white picture: four pixels with all their bytes at 255.
  EXPECT_EQ(drawn.view->sprites.atlas, std::vector<uint32_t>(4, 0xFFFFFFFFu));
  // The card holds the cells as one texture: 16,384 cells across or down at
  // most; a wider map is refused with a sentence.
  for (const int side : {16384, 16385}) {
    SCOPED_TRACE(side);
    GameEngine wide(true);
    MapSnapshot& m = *wide.map;
    // A single row of empty cells puts only the width to the test.
    m.width = side, m.height = 1;
    m.tiles.assign(size_t(side), -1);
    m.attributes.assign(size_t(side), 0);
    m.flips.assign(size_t(side), 0);
    r = wide.Run("print(pcall(qrl.raycast, 20, 4, 0, { gpu = true }))");
    ASSERT_TRUE(r.ok) << r.message;
    if (side == 16384)
      EXPECT_EQ(wide.out.rfind("true\t", 0), 0u) << wide.out;
    else
      EXPECT_NE(wide.out.find("false\t"), std::string::npos) << wide.out;
    // Compares two yes-or-no answers, so the sentence must appear at 16,385 cells and must be
    // absent at 16,384.
    EXPECT_EQ(wide.out.find("qrl.raycast: the map is too big to draw on the graphics card (16384 cells across or down "
                            "at most).") != std::string::npos,
              side > 16384)
        << wide.out;
  }
  // Without the card, gpu = true draws on the processor.
  GameEngine cpu;
  r = cpu.Run("qrl.raycast(20, 12, 0, { gpu = true, w = 3000 })");
  ASSERT_TRUE(r.ok) << r.message;
  // The same 3000 that the card kept above is held to 1920 here.
  EXPECT_EQ(cpu.engine->Screen().Images().begin()->second.width, 1920);
}

// A frame lasts 0.5 s, so the four take 2 s: 1.99 falls in frame 4 and 2.0 starts over. Back and
// forth makes six steps, 3 s in all, and 2.0 is the start of the fifth step, frame 3 again. A time
// below zero shows the first frame.
TEST(GameHelpers, AnimationsShowTheFrameDueAtTheirTime) {
  GameEngine g;
  struct Case {
    const char* anim;
    double t;
    int width;  // of the frame shown (frame n is n pixels wide)
  } cases[] = {
      {"walk", 0, 1}, {"walk", 0.49, 1}, {"walk", 0.5, 2}, {"walk", 1.99, 4}, {"walk", 2.0, 1}, {"walk", -3, 1},
      // ping-pong: 1, 2, 3, 4, 3, 2, then from 1 again
      {"bounce", 2.0, 3}, {"bounce", 2.5, 2}, {"bounce", 3.0, 1},
      // once: the last frame for any time past the end
      {"once", 1.99, 4}, {"once", 99, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anim) + " at " + std::to_string(c.t));
    auto r = g.Run(std::string("local a = qrl.sprite('Hero', '") + c.anim + "')\nqrl.show_anim(a, 10, 20, " +
                   std::to_string(c.t) + ")\nprint(a.length, a.loop)\n");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(g.Overlay().size(), 1u);
    EXPECT_EQ(g.Overlay()[0].width, c.width);
    EXPECT_EQ(g.Overlay()[0].x, 10 - 3);
    EXPECT_EQ(g.Overlay()[0].y, 19);
    // Clears this case's overlay item and images, so the next case again finds exactly one item.
    g.engine->StopOwner("script:game");
  }
  // Mirrored round the origin's column: x + (1 - w + 3).
  auto r = g.Run("local a = qrl.sprite('Hero')\nqrl.show_anim(a, 10, 20, 1.6, true)\n");
  ASSERT_TRUE(r.ok) << r.message;
  // At 1.6 s frame 4 is due, 4 pixels wide. Unmirrored it covers columns 7 to 10; mirrored it
  // starts at 10 + 1 - 4 + 3 = 10 and covers 10 to 13, so the origin's column 10 stays put.
  EXPECT_EQ(g.Overlay()[0].x, 10 + 1 - 4 + 3);
  EXPECT_TRUE(g.Overlay()[0].flipX);
  g.engine->StopOwner("script:game");
  struct Failure {
    const char* code;
    const char* message;
  } failures[] = {
      {"qrl.sprite('Nobody')", "qrl.sprite: there's no sprite called \"Nobody\" in the open pictures."},
      {"qrl.show_anim({}, 0, 0)", "qrl.show_anim: that isn't an animation from qrl.sprite."},
      {"qrl.show_anim({ frames = {} }, 0, 0)", "qrl.show_anim: the animation has no frames."},
      {"qrl.show_anim({ frames = { { image = 999999 } } }, 0, 0)",
       "qrl.show_anim: the animation's images have gone (made by a script that stopped?)."},
  };
  // Scripts can build an animation table by hand, so show_anim has to tell apart a table without
  // frames, an empty list and images that don't exist.
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.code);
    r = g.Run(f.code);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(f.message), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace qrl
