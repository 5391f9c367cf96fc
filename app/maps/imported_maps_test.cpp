// Tiled maps opened as canvases on a headless App and saved back as Tiled
// maps: what opens, what the status and the notes say, what is written
// beside the map, and a map read, written as TMX and as JSON and read again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <set>
#include <vector>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/menu_items.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "document/picture_import.h"
#include "interchange/tiled_loader.h"
#include "app/file_type.h"
#include "app/picture_extras/properties_panel.h"
#include "retro/gif_writer.h"
#include "base/tests/wait_until.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A fresh folder for the test, removed with the value.
struct Folder : testing::TempFolder {
  Folder() : TempFolder("imported_maps") {}
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reader tests' maps with the tile-set picture they name (64 x 32: eight
// 16 x 16 tiles, each of its own colours; the last pixel transparent). A
// picture made of the tiles takes colour 0 as its see-through colour, which
// is black for transparent pixels only when the tiles have some: without
// one, the first colour met would be written transparent.
void CopyFixtures(const Folder& folder) {
  const fs::path from = fs::path(QRL_SOURCE_DIR) / "interchange" / "tests";
  fs::create_directories(folder / "tiles");
  fs::create_directories(folder / "templates");
  for (const char* name : {"orthogonal.tmx", "orthogonal.tmj", "tiles/terrain.tsx", "templates/crate.tx"})
    fs::copy_file(from / name, folder / name);
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const int32_t tile = y / 16 * 4 + x / 16;
      const uint8_t alpha = x == 63 && y == 31 ? 0 : 255;
      rgba.insert(rgba.end(), {uint8_t(tile * 30 + 1), uint8_t((x & 3) * 60), uint8_t((y & 3) * 60), alpha});
    }
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(rgba, 64, 32, png, error)) << error;
  std::ofstream(folder / "tiles/terrain.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

struct Box {
  App::MessageKind kind;
  std::string caption, text;
};

struct ImportedMapApp : testing::HeadlessApp {
  std::vector<Box> boxes;
  explicit ImportedMapApp(const App::HeadlessOptions& options = testing::NoSettingsNoCanvas()) : HeadlessApp(options) {
    app.shell.hooks.showMessage = [this](App::MessageKind kind, const std::string& caption, const std::string& text) {
      boxes.push_back({kind, caption, text});
    };
  }
  Session* Named(const std::string& name) {
    for (const auto& s : app.workspace.sessions)
      if (s->name == name) return s.get();
    return nullptr;
  }
  // Waits for the job under way to end.
  void FinishJob() {
    testing::WaitUntil([&] { return !app.lifeCycle->jobs.job || app.lifeCycle->jobs.FinishJob(app); },
                       std::chrono::milliseconds(10));
  }
};

// A picture's pixels as packed colours, 0 where it is see-through.
std::vector<uint32_t> PackedPixels(const DecodedImage& picture) {
  if (!picture.isPalette) {
    std::vector<uint32_t> out = picture.rgba;
    for (uint32_t& v : out)
      if (v >> 24 == 0) v = 0;
    return out;
  }
  std::vector<uint32_t> out;
  for (uint8_t i : picture.indices)
    out.push_back(int32_t(i) == picture.seeThrough || i >= picture.palette.size() ? 0u : PackRgba(picture.palette[i]));
  return out;
}

TEST(OpenImportedMap, ATiledMapOpensAsItsTileSetAndTheMap) {
  Folder folder;
  CopyFixtures(folder);
  App::HeadlessOptions options = testing::NoSettingsNoCanvas();
  options.firstCanvas = true;
  ImportedMapApp f(options);
  ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
  Session* start = f.app.workspace.sessions[0].get();
  Session* map = f.app.OpenFile((folder / "orthogonal.tmx").string());
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->Kind().Has(ContentPart::Map));
  EXPECT_EQ(map->name, "orthogonal");
  EXPECT_EQ(f.app.workspace.sessions.size(), 3u);  // the start canvas closes at the next frame
  Session* tiles = f.Named("orthogonal tiles");
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->Head().width, 8 * 16);
  EXPECT_EQ(tiles->Head().height, 16);
  EXPECT_TRUE(tiles->Head().changed);
  // Opened from another tool's files, map and tile set stay unsaved work,
  // even when every edit made since is undone.
  for (Session* s : {map, tiles}) {
    s->undo.Push("Edit", [] {}, [] {});
    ASSERT_TRUE(s->undo.Undo());
    EXPECT_TRUE(s->Head().changed);
  }
  EXPECT_TRUE(tiles->gridShown);
  EXPECT_EQ(map->map->tileSet, tiles->tileSetHandle);
  ASSERT_EQ(map->map->layers.size(), 3u);
  EXPECT_EQ(map->map->layers[0].name, "Ground");
  EXPECT_EQ(map->map->layers[1].name, "Detail");
  EXPECT_EQ(map->map->layers[1].opacity, 50);
  EXPECT_EQ(map->map->layers[1].scrollX, -4);
  EXPECT_TRUE(map->map->layers[2].IsObjectLayer());
  EXPECT_EQ(map->map->liveMap.width, 4);
  EXPECT_EQ(map->map->liveMap.cells[8].tile, 0);
  EXPECT_EQ(map->map->liveMap.cells[8].flipX, 1);
  EXPECT_TRUE(map->map->layers[0].map.cells.empty());  // the active layer's grid is live
  // The canvas fits the layers: 4 x 3 cells of 16, the Detail layer's
  // offset (4, -2) widening it right and up.
  EXPECT_EQ(map->Head().width, 68);
  EXPECT_EQ(map->Head().height, 50);
  ASSERT_EQ(map->Head().templates.size(), 1u);
  EXPECT_EQ(map->Head().templates[0].name, "crate");
  // The map's properties move from the tile set to the map.
  ASSERT_EQ(map->Head().properties.size(), 1u);
  EXPECT_EQ(map->Head().properties[0].name, "music");
  EXPECT_TRUE(tiles->Head().properties.empty());
  EXPECT_EQ(f.app.shell.status.text,
            "Opened the Tiled map orthogonal.tmx: 4 x 3 cells, 3 layers. Tiles > Save as a Tiled map writes it back.");
  EXPECT_TRUE(f.boxes.empty());
  ASSERT_FALSE(f.app.workspace.pendingCloses.empty());
  EXPECT_EQ(f.app.workspace.pendingCloses[0]->session, start);

  // A second map keeps the first; the notes come in one box.
  fs::remove(folder / "tiles/terrain.png");
  EXPECT_EQ(f.app.OpenFile((folder / "orthogonal.tmj").string()), nullptr);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].caption, "Could not open the Tiled map");
  EXPECT_EQ(f.boxes[0].text.rfind("The map orthogonal.tmj can't be opened: None of the map's tile sets could be used. ",
                                  0),
            0u)
      << f.boxes[0].text;
  EXPECT_EQ(f.app.workspace.sessions.size(), 3u);
}

// A ".json" file holding a Tiled map opens as a map, the one map.save_tiled
// wrote included; a GIF tile-set picture is read; a map that can't open says
// which map, which tile set and why, in the box and in file.open's answer.
TEST(OpenImportedMap, JsonMapsOpenByContentAndRefusalsNameTheMapAndTheTileSet) {
  Folder folder;
  CopyFixtures(folder);
  ImportedMapApp f;
  auto open = [&](const std::string& name) {
    return f.app.RunCommandLine(cmd::FormatLine("file.open", {{"path", (folder / name).string()}}));
  };
  ASSERT_TRUE(open("orthogonal.tmx").ok);
  ASSERT_TRUE(f.app.RunCommandLine(cmd::FormatLine("map.save_tiled", {{"path", (folder / "saved.json").string()}})).ok);
  fs::copy_file(folder / "orthogonal.tmj", folder / "copy.json");
  for (const char* name : {"saved.json", "copy.json"}) {
    SCOPED_TRACE(name);
    const cmd::Result r = open(name);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_NE(f.app.ActiveSession(), nullptr);
    EXPECT_TRUE(f.app.ActiveSession()->Kind().Has(ContentPart::Map));
    EXPECT_EQ(f.app.ActiveSession()->map->layers.size(), 3u);
  }

  // Two 8 x 8 tiles in a GIF: colour 1 and colour 2.
  std::vector<uint8_t> pixels(16 * 8), gif;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 16 < 8 ? 1 : 2;
  std::string error;
  ASSERT_TRUE(exporter::WriteGif(16, 8, {pixels}, {0}, {{{0, 0, 0}, {250, 10, 10}, {10, 250, 10}, {0, 0, 0}}}, -1,
                                 gif, error))
      << error;
  std::ofstream(folder / "tiles.gif", std::ios::binary)
      .write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
  auto jsonMap = [](const std::string& tileset) {
    return R"({"type":"map","orientation":"orthogonal","width":2,"height":1,"tilewidth":8,"tileheight":8,
      "infinite":false,"tilesets":[)" + tileset + R"(],
      "layers":[{"type":"tilelayer","name":"Ground","width":2,"height":1,"data":[1,2]}]})";
  };
  std::ofstream(folder / "gif.json") << jsonMap(
      R"({"firstgid":1,"name":"gif tiles","image":"tiles.gif","imagewidth":16,"imageheight":8,"tilewidth":8,
          "tileheight":8,"tilecount":2,"columns":2})");
  const cmd::Result gifOpened = open("gif.json");
  ASSERT_TRUE(gifOpened.ok) << gifOpened.message;
  Session* tiles = f.Named("gif tiles");
  ASSERT_NE(tiles, nullptr);
  const std::vector<uint32_t> rgba = tiles->document->FlattenFrameRgba(0, 1);
  EXPECT_EQ(rgba[0], PackRgba(250, 10, 10, 255));
  EXPECT_EQ(rgba[8], PackRgba(10, 250, 10, 255));

  // 16 a row of 16 x 16 tiles: 4,800 tiles make a picture 4,800 high.
  std::ofstream(folder / "big.json") << jsonMap(
      R"({"firstgid":1,"name":"huge","image":"tiles/terrain.png","imagewidth":64,"imageheight":32,"tilewidth":16,
          "tileheight":16,"tilecount":4800,"columns":4})");
  f.boxes.clear();
  cmd::Result refused = open("big.json");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message.rfind("The map big.json can't be opened: The tile set \"huge\" brings the 16 x 16 tiles "
                                  "to 4800",
                                  0),
            0u)
      << refused.message;
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].text, refused.message);

  std::ofstream(folder / "lost.json") << jsonMap(
      R"({"firstgid":1,"name":"lost","image":"nowhere.png","imagewidth":16,"imageheight":8,"tilewidth":8,
          "tileheight":8,"tilecount":2,"columns":2})");
  refused = open("lost.json");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("The map lost.json can't be opened"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("tile set \"lost\""), std::string::npos) << refused.message;
}

TEST(OpenImportedMap, ReaderFailuresAndNotesAreShownInBoxes) {
  Folder folder;
  CopyFixtures(folder);
  ImportedMapApp f;
  std::ofstream(folder / "broken.tmx") << "<map";
  EXPECT_EQ(f.app.OpenFile((folder / "broken.tmx").string()), nullptr);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].kind, App::MessageKind::Warning);
  EXPECT_EQ(f.boxes[0].caption, "Could not open the Tiled map");
  EXPECT_TRUE(f.app.workspace.sessions.empty());

  TiledMap map;
  std::string error;
  ASSERT_TRUE(LoadTiledMap((folder / "orthogonal.tmx").string(), map, error)) << error;
  map.notes = {"First.", "Second."};
  ASSERT_NE(f.app.maps->OpenImportedMap(map, (folder / "forest.tmx").string(), "Tiled map"), nullptr);
  ASSERT_EQ(f.boxes.size(), 2u);
  EXPECT_EQ(f.boxes[1].kind, App::MessageKind::Information);
  EXPECT_EQ(f.boxes[1].caption, "Tiled map");
  EXPECT_EQ(f.boxes[1].text, "The map is open. Some of it couldn't come across:\n\n- First.\n- Second.");
  EXPECT_NE(f.Named("forest tiles"), nullptr);
  EXPECT_NE(f.Named("forest"), nullptr);
}

// The fields of two map records that differ, by name.
std::vector<std::string> Differences(const TiledMap& a, const TiledMap& b) {
  std::vector<std::string> out;
  auto check = [&out](bool same, const std::string& name) {
    if (!same) out.push_back(name);
  };
  check(a.orientation == b.orientation, "orientation");
  check(a.shape == b.shape, "shape");
  check(a.width == b.width && a.height == b.height, "size");
  check(a.tileWidth == b.tileWidth && a.tileHeight == b.tileHeight, "tile size");
  check(a.infinite == b.infinite, "infinite");
  check(a.properties == b.properties, "properties");
  check(a.tilesets.size() == b.tilesets.size(), "tile set count");
  for (size_t i = 0; i < a.tilesets.size() && i < b.tilesets.size(); ++i) {
    const TiledTileset &x = a.tilesets[i], &y = b.tilesets[i];
    const std::string t = "tile set " + std::to_string(i) + " ";
    check(x.firstGid == y.firstGid, t + "firstGid");
    check(x.name == y.name, t + "name");
    check(x.image == y.image, t + "image");
    check(x.tileWidth == y.tileWidth && x.tileHeight == y.tileHeight, t + "tile size");
    check(x.tileProperties == y.tileProperties, t + "tile properties");
    check(x.animations == y.animations, t + "animations");
    check(x.collisions == y.collisions, t + "collisions");
    check(x.wangSets == y.wangSets, t + "terrain sets");
  }
  check(a.layers.size() == b.layers.size(), "layer count");
  for (size_t i = 0; i < a.layers.size() && i < b.layers.size(); ++i) {
    const TiledLayer &x = a.layers[i], &y = b.layers[i];
    const std::string l = "layer " + std::to_string(i) + " ";
    check(x.name == y.name, l + "name");
    check(x.visible == y.visible && x.locked == y.locked, l + "visible, locked");
    check(x.opacity == y.opacity, l + "opacity");
    check(x.offsetX == y.offsetX && x.offsetY == y.offsetY, l + "offset");
    check(x.parallaxX == y.parallaxX && x.parallaxY == y.parallaxY, l + "parallax");
    check(x.width == y.width && x.height == y.height, l + "size");
    check(x.cells == y.cells, l + "cells");
    check(x.properties == y.properties, l + "properties");
    check(x.isObjectLayer == y.isObjectLayer && x.isImageLayer == y.isImageLayer, l + "kind");
    check(x.objects.size() == y.objects.size(), l + "object count");
    for (size_t k = 0; k < x.objects.size() && k < y.objects.size(); ++k) {
      const MapObject &p = x.objects[k], &q = y.objects[k];
      const std::string o = l + "object " + std::to_string(k) + " ";
      check(p.id == q.id && p.name == q.name && p.className == q.className, o + "names");
      check(p.kind == q.kind && p.tile == q.tile, o + "kind and tile");
      check(p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h && p.points == q.points, o + "geometry");
      check(p.properties == q.properties, o + "properties");
    }
    check(x.objectTemplates == y.objectTemplates, l + "templates named");
  }
  check(a.templates.size() == b.templates.size(), "template count");
  return out;
}

TEST(SaveTiledMap, AMapReadWrittenAndReadAgainKeepsItsRecord) {
  Folder folder;
  CopyFixtures(folder);
  for (const char* source : {"orthogonal.tmx", "orthogonal.tmj"}) {
    for (const char* written : {"again.tmx", "again.tmj"}) {
      SCOPED_TRACE(std::string(source) + " as " + written);
      ImportedMapApp f;
      TiledMap original;
      std::string error;
      ASSERT_TRUE(LoadTiledMap((folder / source).string(), original, error)) << error;
      Session* map = f.app.maps->OpenImportedMap(original, (folder / source).string(), "Tiled map");
      ASSERT_NE(map, nullptr);
      ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / written).string(), error)) << error;
      TiledMap again;
      ASSERT_TRUE(LoadTiledMap((folder / written).string(), again, error)) << error;
      EXPECT_TRUE(again.notes.empty()) << again.notes[0];
      // The tile set is the opened tile-set picture, named after its canvas
      // and written beside the map. The layers are moved together so that
      // none starts above the map's top (Detail lay 2 pixels above it): every
      // offset 2 lower, the layers' places to each other kept. The crate
      // template is a tile template: its copy is written as a whole object,
      // so the record names no template (and has none) while the object
      // keeps every field.
      EXPECT_EQ(Differences(original, again),
                (std::vector<std::string>{"tile set 0 name", "tile set 0 image", "layer 0 offset", "layer 1 offset",
                                          "layer 2 offset", "layer 2 templates named", "template count"}));
      for (size_t i = 0; i < original.layers.size() && i < again.layers.size(); ++i) {
        EXPECT_EQ(again.layers[i].offsetX, original.layers[i].offsetX) << i;
        EXPECT_EQ(again.layers[i].offsetY, original.layers[i].offsetY + 2) << i;
      }
      EXPECT_EQ(again.tilesets[0].name, "orthogonal tiles");
      EXPECT_EQ(again.tilesets[0].image, "again orthogonal tiles.png");
      EXPECT_TRUE(fs::exists(folder / "again orthogonal tiles.png"));
      const MapObject& crate = again.layers[2].objects[0];
      const MapObject& templ = original.templates[0].object;
      EXPECT_EQ(crate.name, templ.name);
      EXPECT_EQ(crate.tile, templ.tile);
      EXPECT_EQ(crate.w, templ.w);
      EXPECT_EQ(crate.properties, templ.properties);
      EXPECT_NE(f.app.shell.status.text.find("Copies of tile templates are written as whole objects"), std::string::npos);
    }
  }
}

// An image layer's grid is its picture: with it the active layer, the saved
// maps still lie on the map's cell grid, and no tile layer is noted as having
// another tile size.
TEST(SaveTiledMap, AnActiveImageLayerLeavesTheMapsGrid) {
  Folder folder;
  CopyFixtures(folder);
  ImportedMapApp f;
  TiledMap original;
  std::string error;
  ASSERT_TRUE(LoadTiledMap((folder / "orthogonal.tmx").string(), original, error)) << error;
  Session* map = f.app.maps->OpenImportedMap(original, (folder / "orthogonal.tmx").string(), "Tiled map");
  ASSERT_NE(map, nullptr);
  Session* sky = f.app.AddSession(testing::BlankPicture(40, 30, 16));
  ASSERT_TRUE(f.app.mapObjects->AddImageLayer(*map, *sky, false, false, "Sky"));
  ASSERT_TRUE(map->map->layers[size_t(map->map->activeLayer)].IsImageLayer());
  ASSERT_EQ(map->map->liveMap.tileWidth, 40);
  for (const char* written : {"grid.tmx", "grid.tmj"}) {
    SCOPED_TRACE(written);
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / written).string(), error)) << error;
    EXPECT_EQ(f.app.shell.status.text.find("another tile size"), std::string::npos) << f.app.shell.status.text;
    TiledMap again;
    ASSERT_TRUE(LoadTiledMap((folder / written).string(), again, error)) << error;
    EXPECT_EQ(again.tileWidth, original.tileWidth);
    EXPECT_EQ(again.tileHeight, original.tileHeight);
  }
  ASSERT_TRUE(f.app.maps->SaveGodotScene(map, (folder / "grid.tscn").string(), "", error)) << error;
  const std::string scene = ReadText(folder / "grid.tscn");
  EXPECT_NE(scene.find("tile_size = Vector2i(16, 16)"), std::string::npos);
  EXPECT_EQ(scene.find("tile_size = Vector2i(40, 30)"), std::string::npos);
}

TEST(SaveTiledMap, PicturesBesideTheMapAndTheStatusLine) {
  Folder folder;
  ImportedMapApp f;
  std::string error;
  f.Open(testing::BlankPicture(8, 8));
  EXPECT_FALSE(f.app.maps->SaveTiledMap(f.session, (folder / "x.tmx").string(), error));
  EXPECT_EQ(error, "This isn't a tile map.");
  EXPECT_FALSE(f.app.maps->SaveTiledMap(nullptr, (folder / "x.tmx").string(), error));

  Session* tiles = f.Open(testing::BlankPicture(32, 8));
  tiles->name = "A*B";
  Session* map = f.Open(testing::BlankPicture(32, 16));
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.Reset(2, 2);
  map->map->layers.resize(3);
  map->map->layers[0].name = "One";
  map->map->layers[1].name = "Two";
  map->map->layers[1].map.Reset(2, 2);
  map->map->layers[2].name = "Lost";
  map->map->layers[2].tileSet = TileSetHandle(999);  // no such canvas
  map->map->layers[2].map.Reset(2, 2);
  ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "level.JSON").string(), error)) << error;
  EXPECT_TRUE(fs::exists(folder / "level A_B.png"));
  EXPECT_EQ(ReadText(folder / "level.JSON").substr(0, 1), "{");
  EXPECT_EQ(f.app.shell.status.text,
            "Saved the Tiled map level.JSON and 1 tile set picture beside it. The layer \"Lost\" has no tile set "
            "open: its cells are left empty.");
  ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "level.xml").string(), error)) << error;
  EXPECT_EQ(ReadText(folder / "level.xml").substr(0, 5), "<?xml");

  // A tile set saved as a project names its picture by its file name.
  tiles->Head().path = folder / "tiles.qrx";
  map->map->layers[2].tileSet = TileSetHandle();
  ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "level.tmx").string(), error)) << error;
  EXPECT_TRUE(fs::exists(folder / "level tiles.qrx.png"));
  EXPECT_EQ(f.app.shell.status.text, "Saved the Tiled map level.tmx and 1 tile set picture beside it.");

  // The command saves the map in front; a picture in front is refused.
  const cmd::Result saved =
      f.app.commands.registry.RunLine(cmd::FormatLine("map.save_tiled", {{"path", (folder / "cmd.tmj").string()}}));
  EXPECT_TRUE(saved.ok) << saved.message;
  EXPECT_TRUE(fs::exists(folder / "cmd.tmj"));
  fs::create_directories(folder / "taken.tmx");  // a folder where the map would go
  const cmd::Result unwritable =
      f.app.commands.registry.RunLine(cmd::FormatLine("map.save_tiled", {{"path", (folder / "taken.tmx").string()}}));
  EXPECT_FALSE(unwritable.ok);
  EXPECT_EQ(unwritable.message, "The map couldn't be written.");
}

TEST(SaveTiledMap, TheMenuItemsAskForTheFileAndWarnWhenTheSaveFails) {
  Folder folder;
  ImportedMapApp f;
  Session* tiles = f.Open(testing::BlankPicture(16, 8));
  tiles->name = "forest tiles";
  Session* map = f.Open(testing::BlankPicture(16, 8));
  map->name = "level";
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.Reset(2, 1);
  struct Asked {
    std::string title, extension, start;
    std::vector<FileType> types;
  };
  std::vector<Asked> asked;
  std::string answer;
  f.app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>& types,
                             const std::string& extension, std::string& path) {
    asked.push_back({title, extension, path, types});
    path = answer;
    return !answer.empty();
  };
  answer = (folder / "chosen.tmj").string();
  RunMenuEntry(f.app, "File", "Save as a Tiled map (.tmj, JSON)...");
  answer = (folder / "chosen.tmx").string();
  RunMenuEntry(f.app, "File", "Save as a Tiled map (.tmx)...");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Save as a Tiled map (JSON)");
  EXPECT_EQ(asked[0].extension, "tmj");
  EXPECT_EQ(asked[0].start, "level.tmj");
  ASSERT_EQ(asked[0].types.size(), 1u);
  EXPECT_EQ(asked[0].types[0].label, "Tiled JSON map (*.tmj)");
  EXPECT_EQ(asked[0].types[0].patterns, "*.tmj");
  EXPECT_EQ(asked[1].title, "Save as a Tiled map");
  EXPECT_EQ(asked[1].extension, "tmx");
  EXPECT_EQ(asked[1].types[0].label, "Tiled map (*.tmx)");
  EXPECT_TRUE(fs::exists(folder / "chosen.tmj"));
  EXPECT_TRUE(fs::exists(folder / "chosen.tmx"));
  EXPECT_TRUE(fs::exists(folder / "chosen forest tiles.png"));
  EXPECT_TRUE(f.boxes.empty());

  fs::create_directories(folder / "taken.tmx");
  answer = (folder / "taken.tmx").string();
  RunMenuEntry(f.app, "File", "Save as a Tiled map (.tmx)...");
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].caption, "Could not save the Tiled map");
  EXPECT_EQ(f.boxes[0].text, "The map couldn't be written.");

  // Only a map in front, and never in the middle of a stroke.
  f.app.strokes->tools.strokeActive = true;
  RunMenuEntry(f.app, "File", "Save as a Tiled map (.tmx)...");
  f.app.strokes->tools.strokeActive = false;
  f.app.workspace.activeView = nullptr;
  RunMenuEntry(f.app, "File", "Save as a Tiled map (.tmx)...");
  EXPECT_EQ(asked.size(), 3u);
}

TEST(SaveTiledMap, UsedTemplatesAreWrittenBesideTheMap) {
  Folder folder;
  ImportedMapApp f;
  Session* tiles = f.Open(testing::BlankPicture(16, 8));
  tiles->name = "forest tiles";
  Session* map = f.Open(testing::BlankPicture(16, 8));
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.Reset(2, 1);
  map->map->layers.resize(2);
  map->map->layers[1].name = "Things";
  map->map->layers[1].map.Reset(2, 1);
  map->map->layers[1].content = ObjectLayerPart{};
  auto templ = [](int32_t id, const std::string& name, uint8_t kind) {
    MapObject t;
    t.id = id;
    t.name = name;
    t.kind = kind;
    t.w = t.h = 8;
    if (kind == MapObject::kTile) t.tile = 0;
    return t;
  };
  map->Head().templates = {templ(1, "Door", MapObject::kRectangle), templ(2, "Unused", MapObject::kRectangle),
                              templ(3, "", MapObject::kEllipse), templ(4, "Coin", MapObject::kTile)};
  for (int32_t id : {1, 3, 4}) {
    MapObject copy = map->Head().templates[size_t(id) - 1];
    copy.id = 10 + id;
    copy.templateId = id;
    map->map->layers[1].ObjectPart()->objects.push_back(copy);
  }
  std::string error;
  ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "level.tmx").string(), error)) << error;
  EXPECT_TRUE(fs::exists(folder / "level Door.tx"));
  EXPECT_TRUE(fs::exists(folder / "level Template 3.tx"));
  EXPECT_FALSE(fs::exists(folder / "level Unused.tx"));
  EXPECT_FALSE(fs::exists(folder / "level Coin.tx"));
  EXPECT_EQ(f.app.shell.status.text,
            "Saved the Tiled map level.tmx and 1 tile set picture beside it. 2 templates (.tx) were written beside "
            "it. Copies of tile templates are written as whole objects (Tiled's templates name tile sets kept in "
            "files of their own).");
  TiledMap again;
  ASSERT_TRUE(LoadTiledMap((folder / "level.tmx").string(), again, error)) << error;
  ASSERT_EQ(again.layers.size(), 2u);
  EXPECT_EQ(again.layers[1].objectTemplates, (std::vector<std::string>{"level Door.tx", "level Template 3.tx", ""}));
  ASSERT_EQ(again.layers[1].objects.size(), 3u);
  EXPECT_EQ(again.layers[1].objects[0].name, "Door");
}

// Writes a w x h picture of tiles of tw x th: tile k's pixels in 16
// colours of its own (no picture needs fitting to 256), so that any tile cut
// from the wrong place shows.
void WriteTilePicture(const fs::path& path, int32_t w, int32_t h, int32_t tw, int32_t th, int32_t seed) {
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t tile = y / th * (w / tw) + x / tw;
      rgba.insert(rgba.end(),
                  {uint8_t(seed + tile * 40), uint8_t((x % tw) * 4 / tw * 60), uint8_t((y % th) * 4 / th * 60), 255});
    }
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(rgba, w, h, png, error)) << error;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// Tile sets that only tile objects use keep their own tile size and picture
// when the map is saved again, and every tile object keeps its tile: each
// saved tile object's gid leads, through the saved tile set and picture, to
// the very pixels of the tile it had in the original.
TEST(SaveTiledMap, TileSetsOfTileObjectsKeepTheirSizePictureAndGids) {
  Folder folder;
  CopyFixtures(folder);
  WriteTilePicture(folder / "props.png", 64, 32, 32, 32, 5);
  WriteTilePicture(folder / "small.png", 16, 8, 8, 8, 9);
  TiledMap map;
  map.width = 4;
  map.height = 2;
  map.tileWidth = map.tileHeight = 16;
  auto tileset = [](const std::string& name, const std::string& image, int32_t firstGid, int32_t size,
                    int32_t count) {
    TiledTileset t;
    t.name = name;
    t.image = image;
    t.firstGid = firstGid;
    t.tileWidth = t.tileHeight = size;
    t.tileCount = count;
    return t;
  };
  map.tilesets = {tileset("terrain", "tiles/terrain.png", 1, 16, 8), tileset("props", "props.png", 9, 32, 2),
                  tileset("small", "small.png", 11, 8, 2)};
  TiledLayer ground;
  ground.name = "Ground";
  ground.width = 4;
  ground.height = 2;
  ground.cells = {1, 2, 3, 4, 5, 6, 7, 8};
  // An object layer of props alone, one of small tiles alone, and one with both.
  const uint32_t gids[] = {10, 9, 11, 12, 10, 12};  // props 1, props 0, small 0, small 1, props 1, small 1
  map.layers = {ground};
  for (int32_t i = 0; i < 6; ++i) {
    if (i % 2 == 0) {
      map.layers.emplace_back();
      map.layers.back().name = "Things " + std::to_string(i / 2);
      map.layers.back().isObjectLayer = true;
    }
    MapObject o;
    o.id = i + 1;
    o.kind = MapObject::kTile;
    o.tile = int32_t(gids[i]);
    o.x = 8.0 * i;
    o.y = 32;
    map.layers.back().objects.push_back(o);
  }
  ImportedMapApp f;
  Session* session = f.app.maps->OpenImportedMap(map, (folder / "level.tmx").string(), "Tiled map");
  ASSERT_NE(session, nullptr);
  std::string error;
  ASSERT_TRUE(f.app.maps->SaveTiledMap(session, (folder / "saved.tmx").string(), error)) << error;
  TiledMap saved;
  ASSERT_TRUE(LoadTiledMap((folder / "saved.tmx").string(), saved, error)) << error;
  ASSERT_EQ(saved.tilesets.size(), 3u) << ReadText(folder / "saved.tmx");
  std::set<std::string> images;
  for (const TiledTileset& t : saved.tilesets) images.insert(t.image);
  EXPECT_EQ(images.size(), 3u);  // a picture each

  // Pixel (x, y) of tile `tile` of a tile set, as a picture file holds it.
  auto tilePixel = [&](const std::string& image, int32_t tw, int32_t th, int32_t tile, int32_t x, int32_t y) {
    DecodedImage picture;
    std::string readError;
    EXPECT_TRUE(ReadPngPicture(folder / image, picture, readError)) << readError;
    const std::vector<uint32_t> pixels = PackedPixels(picture);
    const int32_t columns = std::max(1, picture.width / tw);
    const int32_t px = tile % columns * tw + x, py = tile / columns * th + y;
    return px < picture.width && py < picture.height ? pixels[size_t(py * picture.width + px)] : 0u;
  };
  int32_t tileObjects = 0;
  for (const TiledLayer& layer : saved.layers) {
    if (!layer.isObjectLayer) continue;
    for (const MapObject& o : layer.objects) {
      SCOPED_TRACE(o.id);
      ASSERT_EQ(o.kind, MapObject::kTile);
      ASSERT_GE(o.id, 1);
      ASSERT_LE(o.id, 6);
      ++tileObjects;
      uint32_t local = 0, originalLocal = 0;
      const TiledTileset* now = FindTiledTileset(saved, uint32_t(o.tile), local);
      const TiledTileset* before = FindTiledTileset(map, gids[o.id - 1], originalLocal);
      ASSERT_NE(now, nullptr);
      ASSERT_NE(before, nullptr);
      EXPECT_EQ(now->tileWidth, before->tileWidth);
      EXPECT_EQ(now->tileHeight, before->tileHeight);
      for (int32_t y = 0; y < before->tileHeight; y += 3)
        for (int32_t x = 0; x < before->tileWidth; x += 3)
          ASSERT_EQ(tilePixel(now->image, now->tileWidth, now->tileHeight, int32_t(local), x, y),
                    tilePixel(before->image, before->tileWidth, before->tileHeight, int32_t(originalLocal), x, y))
              << "(" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(tileObjects, 6);
}

// Tiled's command-line renderer, or empty when it isn't installed.
std::string TiledRasterizer() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"})
    if (fs::exists(fs::path(dir) / "tmxrasterizer")) return (fs::path(dir) / "tmxrasterizer").string();
  return {};
}

// Renders `map` with Tiled's renderer into `png`; its messages go to
// `png` + ".log". True when Tiled loaded and drew the map.
bool RenderWithTiled(const std::string& rasterizer, const fs::path& map, const fs::path& png) {
  const fs::path runtime = png.parent_path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() + "' '" + rasterizer +
                              "' --no-smoothing '" + map.string() + "' '" + png.string() + "' >'" + png.string() +
                              ".log' 2>&1";
  return std::system(command.c_str()) == 0;
}

// Tiled's renderer draws `tmx` and the program opens it and runs Map to
// picture: at most `allowed` pixels of the two pictures differ (the first
// five of them are named when more do).
void ExpectMapToPictureAsTiledDraws(const std::string& rasterizer, const fs::path& tmx, int32_t allowed) {
  const fs::path folder = tmx.parent_path();
  ASSERT_TRUE(RenderWithTiled(rasterizer, tmx, folder / "tiled.png")) << ReadText(folder / "tiled.png.log");
  ImportedMapApp f;
  Session* map = f.app.OpenFile(tmx.string());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(f.app.RunCommandLine("map.to_picture").ok);
  f.FinishJob();
  Session* picture = f.app.ActiveSession();
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture, map);
  std::string error;
  ASSERT_TRUE(picture->document->EncodePng(folder / "ours.png", true, 0, 1, error)) << error;
  DecodedImage tiled, ours;
  ASSERT_TRUE(ReadPngPicture(folder / "tiled.png", tiled, error)) << error;
  ASSERT_TRUE(ReadPngPicture(folder / "ours.png", ours, error)) << error;
  ASSERT_EQ(ours.width, tiled.width);
  ASSERT_EQ(ours.height, tiled.height);
  const std::vector<uint32_t> a = PackedPixels(tiled), b = PackedPixels(ours);
  int32_t differ = 0;
  std::ostringstream first;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && ++differ <= 5)
      first << " (" << i % size_t(tiled.width) << ", " << i / size_t(tiled.width) << "): Tiled " << std::hex << a[i]
            << ", ours " << b[i] << std::dec << ";";
  EXPECT_LE(differ, allowed) << "pixels" << first.str();
}

// Saves the opened `map` (read from `original`) beside it again, as TMX and
// as JSON; Tiled's renderer draws each saved map as it draws the original,
// pixel for pixel.
void ExpectSavedMapRendersAsTheOriginal(const std::string& rasterizer, ImportedMapApp& f, Session* map,
                                        const fs::path& original) {
  const fs::path folder = original.parent_path();
  std::string error;
  ASSERT_TRUE(RenderWithTiled(rasterizer, original, folder / "before.png")) << ReadText(folder / "before.png.log");
  DecodedImage before;
  ASSERT_TRUE(ReadPngPicture(folder / "before.png", before, error)) << error;
  for (const char* name : {"saved.tmx", "saved.tmj"}) {
    SCOPED_TRACE(name);
    const fs::path saved = folder / name;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, saved.string(), error)) << error;
    ASSERT_TRUE(RenderWithTiled(rasterizer, saved, folder / "after.png")) << ReadText(saved);
    DecodedImage after;
    ASSERT_TRUE(ReadPngPicture(folder / "after.png", after, error)) << error;
    ASSERT_EQ(after.width, before.width) << ReadText(saved);
    ASSERT_EQ(after.height, before.height) << ReadText(saved);
    const std::vector<uint32_t> a = PackedPixels(before), b = PackedPixels(after);
    int32_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_EQ(differ, 0) << ReadText(saved);
  }
}

// Terrain sets of files older than Tiled 1.5 list corner and edge colours
// apart and give each tile's terrains as one hexadecimal number. Saved again,
// the colours become <wangcolor> elements with each tile's numbers moved to
// match, and a tile naming a terrain its set lacks is left out: Tiled refuses
// a whole map over one such tile.
TEST(SaveTiledMap, OldTerrainSetsAreSavedSoThatTiledLoadsTheMap) {
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the saved map isn't loaded.";
  Folder folder;
  CopyFixtures(folder);
  std::ofstream(folder / "old.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.4" orientation="orthogonal" renderorder="right-down" width="2" height="1" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" name="terrain" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tiles/terrain.png" width="64" height="32"/>
  <wangsets>
   <wangset name="Corners" tile="-1">
    <wangcornercolor name="Grass" color="#00ff00" tile="-1" probability="1"/>
    <wangcornercolor name="Sand" color="#ffff00" tile="-1" probability="1"/>
    <wangtile tileid="0" wangid="0x10101010"/>
    <wangtile tileid="1" wangid="0x20102010"/>
   </wangset>
   <wangset name="Both" tile="-1">
    <wangedgecolor name="Road" color="#808080" tile="-1" probability="1"/>
    <wangcornercolor name="Water" color="#0000ff" tile="-1" probability="1"/>
    <wangtile tileid="2" wangid="0x11111111"/>
    <wangtile tileid="3" wangid="0x30003000"/>
   </wangset>
  </wangsets>
 </tileset>
 <layer id="1" name="Ground" width="2" height="1"><data encoding="csv">1,2</data></layer>
</map>
)";
  ImportedMapApp f;
  Session* map = f.app.OpenFile((folder / "old.tmx").string());
  ASSERT_NE(map, nullptr);
  std::string error;
  ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "saved.tmx").string(), error)) << error;
  const std::string saved = ReadText(folder / "saved.tmx");
  EXPECT_TRUE(RenderWithTiled(rasterizer, folder / "saved.tmx", folder / "saved.png"))
      << ReadText(folder / "saved.png.log") << saved;
  EXPECT_NE(saved.find("<wangcolor name=\"Sand\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("tileid=\"1\" wangid=\"0,1,0,2,0,1,0,2\""), std::string::npos) << saved;
  // Road is the first colour of the mixed set, Water the second.
  EXPECT_NE(saved.find("type=\"mixed\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("tileid=\"2\" wangid=\"1,2,1,2,1,2,1,2\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("tileid=\"3\""), std::string::npos) << saved;  // corner colour 3 of 1
}

// Isometric tiles are drawn whole, as Tiled draws them: their art reaches
// past the diamond (real tiles have a one-pixel outline on the seam), so a
// picture that took each pixel from the diamond under it lost it. Here each
// tile fills its whole box, framed in a colour of its own: Map to picture
// shows what Tiled's renderer shows, pixel for pixel.
TEST(SaveTiledMap, MapToPictureOfAnIsometricMapShowsWhatTiledDraws) {
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the pictures aren't compared.";
  Folder folder;
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const int32_t tile = x / 16, tx = x % 16;
      const bool frame = tx == 0 || tx == 15 || y == 0 || y == 7;
      rgba.insert(rgba.end(), {uint8_t(frame ? 20 : 200), uint8_t(tile ? 40 : 160), uint8_t(frame ? 250 : 60 + tx), 255});
    }
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(rgba, 32, 8, png, error)) << error;
  std::ofstream(folder / "iso.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream(folder / "iso.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="isometric" renderorder="right-down" width="3" height="3" tilewidth="16" tileheight="8" infinite="0">
 <tileset firstgid="1" name="iso" tilewidth="16" tileheight="8" tilecount="2" columns="2">
  <image source="iso.png" width="32" height="8"/>
 </tileset>
 <layer id="1" name="Ground" width="3" height="3"><data encoding="csv">1,2,1,2,1,2,0,1,2</data></layer>
</map>
)";
  ExpectMapToPictureAsTiledDraws(rasterizer, folder / "iso.tmx", 0);
}

// Staggered maps of tiles twice as tall as their grid (64 x 64 tiles on a
// 64 x 32 grid among them, rows or columns shifted, with and without a tile
// set of the grid's size), opened and saved again as TMX and JSON, render
// in Tiled as the originals do: each layer stays one layer, not an empty one
// and a tall one.
TEST(SaveTiledMap, AStaggeredMapOfTallTilesRendersAsTheOriginal) {
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the pictures aren't compared.";
  // The map element's shape, its tile sets and layers (pictures: tall.png
  // of 16 x 16 tiles, walls.png of 64 x 64 ones, floor.png of 64 x 32 ones),
  // and the map layers it opens as.
  struct Case {
    const char* name;
    const char* map;
    const char* content;
    int32_t layers;
  };
  const Case cases[] = {
      {"16 x 16 tiles on a 16 x 8 grid",
       R"(orientation="staggered" width="4" height="6" tilewidth="16" tileheight="8" staggeraxis="y" staggerindex="odd")",
       R"( <tileset firstgid="1" name="tall" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tall.png" width="64" height="32"/>
 </tileset>
 <layer id="1" name="Ground" width="4" height="6"><data encoding="csv">1,2,3,4,5,6,7,8,2,3,4,5,6,7,8,1,3,0,5,6,7,8,1,2</data></layer>
)",
       1},
      {"64 x 64 tiles on a 64 x 32 grid, two layers",
       R"(orientation="staggered" width="5" height="8" tilewidth="64" tileheight="32" staggeraxis="y" staggerindex="odd")",
       R"( <tileset firstgid="1" name="walls" tilewidth="64" tileheight="64" tilecount="8" columns="4">
  <image source="walls.png" width="256" height="128"/>
 </tileset>
 <layer id="1" name="Ground" width="5" height="8"><data encoding="csv">
1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8
</data></layer>
 <layer id="2" name="Walls" width="5" height="8"><data encoding="csv">
0,0,0,0,0,0,3,0,0,0,0,0,0,7,0,0,0,0,0,0,8,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0,5,0,0
</data></layer>
)",
       2},
      {"even rows shifted",
       R"(orientation="staggered" width="5" height="7" tilewidth="64" tileheight="32" staggeraxis="y" staggerindex="even")",
       R"( <tileset firstgid="1" name="walls" tilewidth="64" tileheight="64" tilecount="8" columns="4">
  <image source="walls.png" width="256" height="128"/>
 </tileset>
 <layer id="1" name="Ground" width="5" height="7"><data encoding="csv">
1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3
</data></layer>
)",
       1},
      {"columns shifted",
       R"(orientation="staggered" width="6" height="4" tilewidth="64" tileheight="32" staggeraxis="x" staggerindex="odd")",
       R"( <tileset firstgid="1" name="walls" tilewidth="64" tileheight="64" tilecount="8" columns="4">
  <image source="walls.png" width="256" height="128"/>
 </tileset>
 <layer id="1" name="Ground" width="6" height="4"><data encoding="csv">
1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8
</data></layer>
)",
       1},
      {"a floor of the grid's size under tall walls",
       R"(orientation="staggered" width="5" height="6" tilewidth="64" tileheight="32" staggeraxis="y" staggerindex="odd")",
       R"( <tileset firstgid="1" name="floor" tilewidth="64" tileheight="32" tilecount="4" columns="4">
  <image source="floor.png" width="256" height="32"/>
 </tileset>
 <tileset firstgid="5" name="walls" tilewidth="64" tileheight="64" tilecount="8" columns="4">
  <image source="walls.png" width="256" height="128"/>
 </tileset>
 <layer id="1" name="Floor" width="5" height="6"><data encoding="csv">
1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1,2
</data></layer>
 <layer id="2" name="Walls" width="5" height="6"><data encoding="csv">
0,5,0,0,12,0,0,0,7,0,9,0,0,0,0,0,0,11,0,0,0,0,0,0,6,0,8,0,0,10
</data></layer>
)",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    WriteTilePicture(folder / "tall.png", 64, 32, 16, 16, 3);
    WriteTilePicture(folder / "walls.png", 256, 128, 64, 64, 5);
    WriteTilePicture(folder / "floor.png", 256, 32, 64, 32, 11);
    std::ofstream(folder / "stagger.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" renderorder="right-down" infinite="0" )" << c.map << ">\n" << c.content << "</map>\n";
    ImportedMapApp f;
    Session* map = f.app.OpenFile((folder / "stagger.tmx").string());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->map->LayerCount(), c.layers);
    ExpectSavedMapRendersAsTheOriginal(rasterizer, f, map, folder / "stagger.tmx");
  }
}

// Infinite maps of every shape, their chunks on both sides of cell (0, 0),
// with a tile object and a picture layer, read from TMX and from JSON,
// opened and saved again as TMX and as JSON, render in Tiled as the original does: the saved map is infinite
// again, its blocks of 16 x 16 cells where the original's tiles were, its
// width and height attributes the original's. (Tiled's renderer frames an
// infinite isometric map by its blocks but draws its cells from a corner
// its height attribute sets, so no finite map can stand in for one whose
// height isn't the span of its blocks.)
TEST(SaveTiledMap, InfiniteMapsOfEveryShapeRenderAsTheOriginal) {
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the pictures aren't compared.";
  // Chunks of 4 x 4 cells at (x, y + down), as TMX or as JSON; a chunk of
  // nothing but empty cells lies beyond the others.
  auto chunks = [](int32_t down, bool json) {
    std::string text;
    for (const auto& [x, y, seed] : {std::tuple{-8, -4, 1}, {-4, -4, 2}, {0, 0, 3}, {4, -8, 4}, {-12, 4, 5}, {32, 32, 0}}) {
      std::string cells;
      for (int32_t i = 0; i < 16; ++i)
        cells += (i ? "," : "") + std::to_string(seed == 0 || (i * 5 + seed) % 3 == 0 ? 0 : (i * 7 + seed) % 8 + 1);
      const std::string at = std::to_string(x), down_ = std::to_string(y + down);
      text += json ? std::string(text.empty() ? "" : ",") + "{\"x\":" + at + ",\"y\":" + down_ +
                         ",\"width\":4,\"height\":4,\"data\":[" + cells + "]}"
                   : "<chunk x=\"" + at + "\" y=\"" + down_ + "\" width=\"4\" height=\"4\">" + cells + "</chunk>\n";
    }
    return text;
  };
  // The map element's attributes as JSON members: numbers bare, words quoted.
  auto members = [](const std::string& attributes) {
    std::string text;
    std::istringstream words(attributes);
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      const std::string key = word.substr(0, eq), value = word.substr(eq + 2, word.size() - eq - 3);
      const bool number = value.find_first_not_of("0123456789") == std::string::npos;
      text += "\"" + key + "\":" + (number ? value : "\"" + value + "\"") + ",";
    }
    return text;
  };
  struct Case {
    const char* name;
    const char* shape;  // the map element's attributes of its shape and size
    int32_t down;
  };
  const Case cases[] = {
      {"isometric", R"(orientation="isometric" tilewidth="16" tileheight="8" width="30" height="32")", 16},
      {"isometric, height not the blocks' span", R"(orientation="isometric" tilewidth="16" tileheight="8" width="30" height="20")", 0},
      {"isometric, all above and left", R"(orientation="isometric" tilewidth="16" tileheight="8" width="10" height="7")", -40},
      {"isometric, no size", R"(orientation="isometric" tilewidth="16" tileheight="8")", 3},
      {"diamond",
       R"(orientation="staggered" tilewidth="16" tileheight="8" staggeraxis="y" staggerindex="odd" width="30" height="20")",
       0},
      {"diamond-even-x",
       R"(orientation="staggered" tilewidth="16" tileheight="8" staggeraxis="x" staggerindex="even" width="30" height="20")",
       0},
      {"diamond, all above", R"(orientation="staggered" tilewidth="16" tileheight="8" staggeraxis="y" staggerindex="even" width="5" height="5")", -37},
      {"hexagonal",
       R"(orientation="hexagonal" tilewidth="16" tileheight="16" hexsidelength="8" staggeraxis="y" staggerindex="odd" width="30" height="20")",
       0},
      {"hexagonal-x",
       R"(orientation="hexagonal" tilewidth="16" tileheight="16" hexsidelength="8" staggeraxis="x" staggerindex="even" width="30" height="20")",
       -3},
      {"hexagonal, far below", R"(orientation="hexagonal" tilewidth="16" tileheight="16" hexsidelength="6" staggeraxis="y" staggerindex="even" width="40" height="3")", 61},
      {"orthogonal", R"(orientation="orthogonal" tilewidth="16" tileheight="16" width="30" height="20")", 0},
      {"orthogonal, all above and left", R"(orientation="orthogonal" tilewidth="16" tileheight="16" width="4" height="4")", -33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    WriteTilePicture(folder / "tall.png", 64, 32, 16, 16, 3);
    WriteTilePicture(folder / "sky.png", 24, 12, 24, 12, 7);
    std::ofstream(folder / "infinite.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" )" << c.shape << R"( renderorder="right-down" infinite="1">
 <tileset firstgid="1" name="tall" tilewidth="16" tileheight="16" tilecount="8" columns="4">
  <image source="tall.png" width="64" height="32"/>
 </tileset>
 <imagelayer id="3" name="Sky" offsetx="-20" offsety=")" << c.down * 8 + 10 << R"(">
  <image source="sky.png" width="24" height="12"/>
 </imagelayer>
 <layer id="1" name="Ground" width="30" height="20"><data encoding="csv">
)" << chunks(c.down, false) << R"(</data></layer>
 <objectgroup id="2" name="Things">
  <object id="1" gid="6" x="-24" y=")" << c.down * 8 + 40 << R"(" width="16" height="16"/>
 </objectgroup>
</map>
)";
    // The same map in Tiled's JSON form (Tiled draws no layer that lacks
    // "visible" or "opacity").
    std::ofstream(folder / "infinite.tmj") << "{\"type\":\"map\",\"version\":\"1.8\"," << members(c.shape)
        << R"("renderorder":"right-down","infinite":true,
"tilesets":[{"firstgid":1,"name":"tall","tilewidth":16,"tileheight":16,"tilecount":8,"columns":4,"image":"tall.png","imagewidth":64,"imageheight":32}],
"layers":[{"type":"imagelayer","id":3,"name":"Sky","visible":true,"opacity":1,"offsetx":-20,"offsety":)" << c.down * 8 + 10 << R"(,"image":"sky.png","imagewidth":24,"imageheight":12},
{"type":"tilelayer","id":1,"name":"Ground","visible":true,"opacity":1,"width":30,"height":20,"chunks":[)" << chunks(c.down, true) << R"(]},
{"type":"objectgroup","id":2,"name":"Things","visible":true,"opacity":1,"objects":[{"id":1,"visible":true,"gid":6,"x":-24,"y":)" << c.down * 8 + 40 << R"(,"width":16,"height":16}]}]}
)";
    for (const char* original : {"infinite.tmx", "infinite.tmj"}) {
      SCOPED_TRACE(original);
      ImportedMapApp f;
      Session* map = f.app.OpenFile((folder / original).string());
      ASSERT_NE(map, nullptr);
      ExpectSavedMapRendersAsTheOriginal(rasterizer, f, map, folder / original);
    }
  }
}

// A Tiled map saved as a project, opened again and saved for Tiled once more
// keeps what Tiled has and the program doesn't draw: the tiles that stand
// for a terrain set and its terrains, a layer's tint, and the infinite kind
// with its chunks where they were. Tiled's renderer draws it as the
// original. (The tint is opaque: Tiled blends a half-transparent one
// differently over a palette picture, which the tile set is saved as, and
// over the original's RGBA one.)
TEST(SaveTiledMap, TerrainTilesTintsAndTheInfiniteKindComeThroughAProject) {
  Folder folder;
  // 16 tiles of 16 x 16 in 64 colours (the picture's pattern has 32 x 32
  // blocks), so that the tile set needs no colour fitting.
  WriteTilePicture(folder / "land.png", 64, 64, 32, 32, 3);
  std::ofstream(folder / "land.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="isometric" renderorder="right-down" width="20" height="9" tilewidth="16" tileheight="8" infinite="1">
 <tileset firstgid="1" name="land" tilewidth="16" tileheight="16" tilecount="16" columns="4">
  <image source="land.png" width="64" height="64"/>
  <wangsets>
   <wangset name="Shores" type="corner" tile="15">
    <wangcolor name="Sea" color="#0000ff" tile="3" probability="1"/>
    <wangcolor name="Sand" color="#ffff00" tile="-1" probability="1"/>
    <wangtile tileid="0" wangid="0,1,0,1,0,1,0,1"/>
    <wangtile tileid="5" wangid="0,2,0,1,0,2,0,1"/>
   </wangset>
  </wangsets>
 </tileset>
 <layer id="1" name="Ground" width="20" height="9" tintcolor="#ffff8040"><data encoding="csv">
<chunk x="-20" y="-3" width="4" height="2">1,2,3,4,5,6,7,8</chunk>
<chunk x="5" y="7" width="2" height="2">16,0,0,9</chunk>
</data></layer>
</map>
)";
  {
    ImportedMapApp f;
    Session* map = f.app.OpenFile((folder / "land.tmx").string());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(f.app.ActiveSession(), map);
    const cmd::Result saved = f.app.RunCommandLine(cmd::FormatLine("file.save", {{"path", (folder / "land.qrx").string()}}));
    ASSERT_TRUE(saved.ok) << saved.message;
  }
  ImportedMapApp f;
  Session* map = f.app.OpenFile((folder / "land.qrx").string());
  ASSERT_NE(map, nullptr) << f.app.shell.status.text;
  ASSERT_TRUE(map->Kind().Has(ContentPart::Map));
  for (const char* name : {"again.tmx", "again.tmj"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / name).string(), error)) << error;
    const std::string text = ReadText(folder / name);
    const bool json = std::string(name).ends_with(".tmj");
    EXPECT_THAT(text, ::testing::HasSubstr(json ? "\"tintcolor\": \"#ffff8040\"" : "tintcolor=\"#ffff8040\""));
    EXPECT_THAT(text, ::testing::HasSubstr(json ? "\"tile\": 15" : "tile=\"15\""));
    EXPECT_THAT(text, ::testing::HasSubstr(json ? "\"infinite\": true" : "infinite=\"1\""));
    TiledMap back;
    ASSERT_TRUE(LoadTiledMap((folder / name).string(), back, error)) << error;
    ASSERT_EQ(back.tilesets.size(), 1u);
    ASSERT_EQ(back.tilesets[0].wangSets.size(), 1u);
    const WangSet& shores = back.tilesets[0].wangSets[0];
    EXPECT_EQ(shores.tile, 15);
    ASSERT_EQ(shores.colours.size(), 2u);
    EXPECT_EQ(shores.colours[0].tile, 3);
    EXPECT_EQ(shores.colours[1].tile, -1);
    EXPECT_EQ(shores.wangIds.size(), 2u);
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(back.layers[0].tintColour, "#ffff8040");
    EXPECT_TRUE(back.infinite);
    EXPECT_EQ(back.infinitePlace.originX, -32);
    EXPECT_EQ(back.infinitePlace.originY, -16);
    EXPECT_EQ(back.infinitePlace.height, 9);
  }
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the pictures aren't compared.";
  ExpectSavedMapRendersAsTheOriginal(rasterizer, f, map, folder / "land.tmx");
}

// A map of `orientation` on the fixtures' terrain tile set (16 x 16 tiles)
// with one layer "Ground" of width x height cells and no cells yet.
TiledMap TerrainMap(const std::string& orientation, int32_t width, int32_t height) {
  TiledMap map;
  map.orientation = orientation;
  map.width = width;
  map.height = height;
  map.tileWidth = map.tileHeight = 16;
  TiledTileset tileset;
  tileset.name = "terrain";
  tileset.image = "tiles/terrain.png";
  tileset.tileWidth = tileset.tileHeight = 16;
  map.tilesets.push_back(tileset);
  TiledLayer layer;
  layer.name = "Ground";
  layer.width = width;
  layer.height = height;
  map.layers.push_back(layer);
  return map;
}

// Tiled's own renderer draws a map we opened and saved again as the test
// draws the original cells from the tile-set picture: every flip and
// diagonal flip of Tiled's cells survives the trip through the program's
// turns and flips.
TEST(SaveTiledMap, TiledsRendererDrawsTheSavedMapAsTheOriginalCellsSay) {
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the rendering isn't compared.";
  Folder folder;
  CopyFixtures(folder);
  TiledMap map = TerrainMap("orthogonal", 4, 2);
  TiledLayer& layer = map.layers[0];
  for (uint32_t i = 0; i < 8; ++i)
    layer.cells.push_back((i + 1) | (i & 1 ? kTiledFlipX : 0) | (i & 2 ? kTiledFlipY : 0) |
                          (i & 4 ? kTiledFlipDiagonal : 0));

  ImportedMapApp f;
  Session* session = f.app.maps->OpenImportedMap(map, (folder / "flips.tmx").string(), "Tiled map");
  ASSERT_NE(session, nullptr);
  std::string error;
  ASSERT_TRUE(f.app.maps->SaveTiledMap(session, (folder / "saved.tmx").string(), error)) << error;

  const fs::path png = folder / "rendered.png";
  ASSERT_TRUE(RenderWithTiled(rasterizer, folder / "saved.tmx", png));
  DecodedImage rendered, sheet;
  ASSERT_TRUE(ReadPngPicture(png, rendered, error)) << error;
  ASSERT_TRUE(ReadPngPicture(folder / "tiles/terrain.png", sheet, error)) << error;
  ASSERT_EQ(rendered.width, 64);
  ASSERT_EQ(rendered.height, 32) << ReadText(folder / "saved.tmx");
  ASSERT_FALSE(rendered.isPalette);
  int32_t wrong = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t gid = layer.cells[size_t(y / 16 * 4 + x / 16)];
      const int32_t tile = int32_t(gid & kTiledIdMask) - 1;
      // Tiled: the diagonal flip first, then across, then down.
      int32_t tx = x % 16, ty = y % 16;
      if (gid & kTiledFlipY) ty = 15 - ty;
      if (gid & kTiledFlipX) tx = 15 - tx;
      if (gid & kTiledFlipDiagonal) std::swap(tx, ty);
      const uint32_t expected = sheet.rgba[size_t((tile / 4 * 16 + ty) * 64 + tile % 4 * 16 + tx)];
      const uint32_t got = rendered.rgba[size_t(y * 64 + x)];
      if (expected >> 24 == 0 ? got >> 24 != 0 : got != expected) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

// On hexagonal maps Tiled's bit 29 turns a tile 60 degrees and bit 28 turns
// it 120 degrees, after its flips. Every mix of the four bits comes through
// opening and saving as TMX and as TMJ as it was.
TEST(SaveTiledMap, HexagonalTurnsAndFlipsComeBackAsTheyWere) {
  Folder folder;
  CopyFixtures(folder);
  TiledMap map = TerrainMap("hexagonal", 4, 4);
  map.SetShape("x", "odd", 8);
  const TiledLayer& layer = map.layers[0];
  for (uint32_t i = 0; i < 16; ++i) map.layers[0].cells.push_back((i % 7 + 1) | i << 28);

  ImportedMapApp f;
  Session* session = f.app.maps->OpenImportedMap(map, (folder / "hex.tmx").string(), "Tiled map");
  ASSERT_NE(session, nullptr);
  // The cell of every bit: flips across and down, the 60- and 120-degree turns.
  const TileCell all = session->map->GatheredLayers()[0].map.cells[15];
  EXPECT_EQ(all.flipX, 1);
  EXPECT_EQ(all.flipY, 1);
  EXPECT_EQ(all.turn, kHexTurn60 | kHexTurn120);
  for (const char* written : {"again.tmx", "again.tmj"}) {
    SCOPED_TRACE(written);
    std::string error;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(session, (folder / written).string(), error)) << error;
    TiledMap again;
    ASSERT_TRUE(LoadTiledMap((folder / written).string(), again, error)) << error;
    ASSERT_EQ(again.layers.size(), 1u);
    EXPECT_EQ(again.orientation, "hexagonal");
    EXPECT_EQ(again.layers[0].cells, layer.cells);
  }
}

// Map to picture of a hexagonal map turns the tiles as Tiled's renderer
// does: about the tile's centre, the flips first. Tiled's renderer draws the
// same file; nearest-pixel sampling of the turn may differ from Qt's on a
// few pixels of the turned tiles' edges only.
TEST(SaveTiledMap, MapToPictureOfAHexagonalMapTurnsTilesAsTiledDoes) {
  const std::string rasterizer = TiledRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the pictures aren't compared.";
  Folder folder;
  // Two 16 x 16 tiles of gradients, each 2 x 2 block of its own colour (128
  // colours in all, so the tile set opens without a fit).
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      rgba.insert(rgba.end(), {uint8_t(x / 16 * 128 + 40), uint8_t(x % 16 / 2 * 32), uint8_t(y / 2 * 32), 255});
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(rgba, 32, 16, png, error)) << error;
  std::ofstream(folder / "hex.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // Plain, turned 60, turned 120, and flipped across and down then turned 120.
  std::ofstream(folder / "hex.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="hexagonal" renderorder="right-down" width="2" height="2" tilewidth="16" tileheight="16" hexsidelength="8" staggeraxis="x" staggerindex="odd" infinite="0">
 <tileset firstgid="1" name="hex" tilewidth="16" tileheight="16" tilecount="2" columns="2">
  <image source="hex.png" width="32" height="16"/>
 </tileset>
 <layer id="1" name="Ground" width="2" height="2"><data encoding="csv">1,536870913,268435458,3489660929</data></layer>
</map>
)";
  // 28 x 40 pixels: at most 2% may differ.
  ExpectMapToPictureAsTiledDraws(rasterizer, folder / "hex.tmx", 22);
}

}  // namespace
}  // namespace qrl
