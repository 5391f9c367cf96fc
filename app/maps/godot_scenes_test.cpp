// Tile maps saved as Godot scenes on a headless App and opened again: what
// is written beside the scene, what the status says, the text judged by an
// independent reader of Godot's grammar, and the map read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_invoke.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "interchange/tiled_map.h"
#include "app/file_type.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

struct GodotFolder : testing::TempFolder {
  GodotFolder() : TempFolder("godot_scenes") {}
};

// Reads the file in binary, so line ends arrive as they were written. A file that can't be opened
// gives an empty string, which makes the searches in it fail.
std::string GodotFileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The output of a shell command, and whether it ended well.
bool GodotRun(const std::string& command, std::string& output) {
  // Cleared first, so a command that can't be started doesn't leave older output behind.
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose gives the command's wait status, which is 0 only when it exited with code 0.
  return pclose(pipe) == 0;
}

// An app whose message boxes are collected as "caption: text" instead of shown, so a test can
// check that none came up or what the last one said.
struct GodotApp : testing::HeadlessApp {
  std::vector<std::string> boxes;
  GodotApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back(caption + ": " + text);
    };
  }
};

// An RGBA picture saved as a PNG.
void WriteGodotTestPng(const fs::path& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(EncodePngRgba8(rgba, width, height, png, error)) << error;
  // The unnamed stream closes the file at the end of the statement, so the picture is complete on
  // disk before a map that names it is opened.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// A map of two layers over a 64 x 32 picture of eight 16 x 16 tiles, opened
// as the program opens an imported map.
Session* OpenGodotTestMap(GodotApp& f, const fs::path& folder) {
  std::vector<uint8_t> rgba;
  // Red tells the tiles apart, from 1 for tile 0 to 7 * 30 + 1 = 211 for tile 7. Green and blue
  // change with x and y inside a tile, so a flipped tile looks different from an unflipped one.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x)
      rgba.insert(rgba.end(),
                  {uint8_t((y / 16 * 4 + x / 16) * 30 + 1), uint8_t((x & 3) * 60), uint8_t((y & 3) * 60), 255});
  WriteGodotTestPng(folder / "art.png", rgba, 64, 32);
  TiledMap map;
  map.width = 4;
  map.height = 3;
  map.tileWidth = map.tileHeight = 16;
  TiledTileset tiles;
  tiles.name = "art";
  tiles.image = "art.png";
  tiles.tileWidth = tiles.tileHeight = 16;
  map.tilesets.push_back(tiles);
  TiledLayer ground, detail;
  ground.name = "Ground";
  detail.name = "Detail";
  ground.width = detail.width = 4;
  ground.height = detail.height = 3;
  // Tiled counts tiles from 1 and 0 is an empty cell, here cells 3 and 8. The low three bits of
  // `i` choose the flips: cell 5 is tile 6 flipped in x and diagonally. All eight combinations
  // occur, since cell 11 has the same bits as the empty cell 3.
  for (uint32_t i = 0; i < 12; ++i)
    ground.cells.push_back(i % 5 == 3 ? 0
                                      : (i % 8 + 1) | (i & 1 ? kTiledFlipX : 0) | (i & 2 ? kTiledFlipY : 0) |
                                            (i & 4 ? kTiledFlipDiagonal : 0));
  detail.cells.assign(12, 0);
  // One tile in the last cell, column 3 of row 2, so a layer that is nearly empty is covered too.
  detail.cells[11] = 8;
  detail.opacity = 0.5f;
  map.layers = {ground, detail};
  // No "src.tmx" is written: its folder is where "art.png" is looked up, and its stem gives the
  // sessions their names, such as "src tiles".
  return f.app.maps->OpenImportedMap(map, (folder / "src.tmx").string(), "Tiled map");
}

// Saves the map through the command, checks the files and the status line, has the cells read by a
// separate script, then opens the scene again and compares it with the layers gathered before the
// save.
TEST(SaveGodotScene, WrittenJudgedAndOpenedAgain) {
  GodotFolder folder;
  std::ofstream(folder / "project.godot") << "config_version=5\n";
  GodotApp f;
  Session* map = OpenGodotTestMap(f, folder.path());
  ASSERT_NE(map, nullptr);
  const std::vector<MapLayerInfo> before = f.app.maps->GatherMapLayers(*map);

  const cmd::Result saved = f.app.commands.registry.RunLine(
      cmd::FormatLine("map.save_godot", {{"path", (folder / "level.tscn").string()}, {"res", "\\maps\\"}}));
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "");
  // The picture's name joins the scene's stem "level" and the tile set's name "src tiles".
  EXPECT_TRUE(fs::exists(folder / "level src tiles.png"));
  EXPECT_EQ(f.app.shell.status.text,
            "Saved the Godot scene level.tscn and 1 tile set picture beside it (for res://maps/).");
  const std::string text = GodotFileText(folder / "level.tscn");
  EXPECT_NE(text.find("path=\"res://maps/level src tiles.png\""), std::string::npos) << text;

  // An independent reader of Godot's grammar takes the text and finds the
  // cells the map holds.
  const fs::path judge = fs::path(QRL_SOURCE_DIR) / "interchange/tests/godot/godot_text_reader.py";
  std::string cells;
  ASSERT_TRUE(GodotRun("/usr/bin/python3 '" + judge.string() + "' '" + (folder / "level.tscn").string() + "' --cells",
                       cells))
      << cells;
  // The tile set's width in tiles splits a tile number into atlas column and row: with 4 columns,
  // tile 6 is at 2,1.
  const int32_t columns = f.app.maps->LayerTileSet(*map, 0)->Head().width / 16;
  std::string expected;
  for (const MapLayerInfo& layer : before) {
    expected += layer.name + ":";
    for (int32_t y = 0; y < layer.map.height; ++y)
      for (int32_t x = 0; x < layer.map.width; ++x) {
        const TileCell c = layer.map.At(x, y);
        // Empty cells aren't listed by the reader, so they are left out here as well.
        if (c.IsEmpty()) continue;
        // Godot's bits are 0x1000 for a horizontal flip, 0x2000 for a vertical one and 0x4000 for
        // swapping x and y. A quarter turn is a swap plus a horizontal flip, so `turn` inverts the
        // flip bit: a turn alone gives 0x5000, a turn with flipX gives 0x4000.
        const int32_t bits = (c.turn ? 0x4000 : 0) | (c.flipY ? 0x2000 : 0) |
                             ((c.flipX != 0) != (c.turn != 0) ? 0x1000 : 0);
        expected += " " + std::to_string(x) + "," + std::to_string(y) + ",0," + std::to_string(c.tile % columns) + "," +
                    std::to_string(c.tile / columns) + "," + std::to_string(bits);
      }
    expected += "\n";
  }
  // Compared as one text, so the order of layers and cells counts as well as their values.
  EXPECT_EQ(cells, expected);

  // Opened again: the same layers, cells and opacity. The picture named
  // under res://maps/ is missing there and found beside the scene.
  Session* again = f.app.OpenFile((folder / "level.tscn").string());
  ASSERT_NE(again, nullptr);
  // boxes[0] is read only when the check fails, and then there is at least one box.
  EXPECT_TRUE(f.boxes.empty()) << f.boxes[0];
  EXPECT_EQ(f.app.shell.status.text,
            "Opened the Godot scene level.tscn: 4 x 3 cells, 2 layers. Tiles > Save as a Godot scene writes it back.");
  const std::vector<MapLayerInfo> after = f.app.maps->GatherMapLayers(*again);
  ASSERT_EQ(after.size(), before.size());
  for (size_t l = 0; l < before.size(); ++l) {
    SCOPED_TRACE(before[l].name);
    EXPECT_EQ(after[l].name, before[l].name);
    EXPECT_EQ(after[l].opacity, before[l].opacity);
    EXPECT_EQ(after[l].map.width, before[l].map.width);
    EXPECT_EQ(after[l].map.height, before[l].map.height);
    // Pack puts a cell into one value, so one comparison covers the cell. The loop stops at the
    // shorter list; a difference in size is reported by the width and height checks above.
    for (size_t c = 0; c < before[l].map.cells.size() && c < after[l].map.cells.size(); ++c)
      EXPECT_EQ(after[l].map.cells[c].Pack(), before[l].map.cells[c].Pack()) << c;
  }
}

// A Tiled tile set of 16 x 24 tiles on 16 x 16 cells, drawn 3 pixels right
// and 5 up (its tileoffset): saved as a Godot scene, Godot draws every tile
// where Tiled draws it (its documented rules read by an independent
// reader), and opened again the layer keeps the offset.
TEST(SaveGodotScene, TheTilesDrawingOffsetIsKept) {
  GodotFolder folder;
  std::ofstream(folder / "project.godot") << "config_version=5\n";
  // 32 x 24 pixels: two tiles of 16 x 24 side by side.
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) rgba.insert(rgba.end(), {uint8_t(x / 16 * 100 + 50), uint8_t(y * 10), 7, 255});
  WriteGodotTestPng(folder / "tall.png", rgba, 32, 24);
  TiledMap map;
  map.width = 3;
  map.height = 2;
  map.tileWidth = map.tileHeight = 16;
  TiledTileset tiles;
  tiles.name = "tall";
  tiles.image = "tall.png";
  tiles.tileWidth = 16;
  tiles.tileHeight = 24;
  // The offset counts right and down, so -5 moves the picture up.
  tiles.tileOffsetX = 3;
  tiles.tileOffsetY = -5;
  map.tilesets.push_back(tiles);
  TiledLayer layer;
  layer.name = "Trees";
  layer.width = 3;
  layer.height = 2;
  // Numbers from 1, 0 for empty: the top row has tiles in columns 0 and 2, the bottom row in
  // columns 0 and 1.
  layer.cells = {1, 0, 2, 2, 1, 0};
  map.layers = {layer};
  GodotApp f;
  Session* session = f.app.maps->OpenImportedMap(map, (folder / "src.tmx").string(), "Tiled map");
  ASSERT_NE(session, nullptr);
  std::string error;
  const std::vector<MapLayerInfo> before = f.app.maps->GatherMapLayers(*session);
  ASSERT_TRUE(f.app.maps->SaveGodotScene(session, (folder / "level.tscn").string(), "", error)) << error;

  // Tiled stands a tile on its cell's bottom-left and moves it by the
  // offset: cell (x, y)'s picture starts at (16x + 3, 16y + 16 - 24 - 5).
  std::string drawn;
  const fs::path judge = fs::path(QRL_SOURCE_DIR) / "interchange/tests/godot/godot_text_reader.py";
  ASSERT_TRUE(GodotRun("/usr/bin/python3 '" + judge.string() + "' '" + (folder / "level.tscn").string() + "' --drawn",
                       drawn))
      << drawn;
  std::string expected = "Trees:";
  // The 13 is 24 + 5 - 16. The four tiles come out at 3,-13 and 35,-13 in the top row and at 3,3
  // and 19,3 in the bottom row.
  for (int32_t c = 0; c < 6; ++c)
    if (layer.cells[size_t(c)] != 0)
      expected += " " + std::to_string(c % 3 * 16 + 3) + "," + std::to_string(c / 3 * 16 - 13);
  EXPECT_EQ(drawn, expected + "\n") << GodotFileText(folder / "level.tscn");

  Session* again = f.app.OpenFile((folder / "level.tscn").string());
  ASSERT_NE(again, nullptr);
  // Godot keeps a tile's drawing offset as its texture origin; the status must have no remark
  // about it.
  EXPECT_EQ(f.app.shell.status.text.find("texture origin"), std::string::npos) << f.app.shell.status.text;
  EXPECT_TRUE(f.boxes.empty()) << f.boxes[0];
  const std::vector<MapLayerInfo> after = f.app.maps->GatherMapLayers(*again);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].tileOffsetX, 3);
  EXPECT_EQ(after[0].tileOffsetY, -5);
  // The scroll must be unchanged too: an offset folded into the layer's position would draw the
  // same picture but lose the offset.
  EXPECT_EQ(after[0].scrollX, before[0].scrollX);
  EXPECT_EQ(after[0].scrollY, before[0].scrollY);
}

// Covers a missing session, a target that can't be written, the two spellings of the resource
// folder, the save dialog of the command and a scene of an older format.
TEST(SaveGodotScene, RefusalsAndTheMenuItem) {
  GodotFolder folder;
  GodotApp f;
  std::string error;
  EXPECT_FALSE(f.app.maps->SaveGodotScene(nullptr, (folder / "x.tscn").string(), "", error));
  EXPECT_EQ(error, "This isn't a tile map.");
  Session* map = OpenGodotTestMap(f, folder.path());
  ASSERT_NE(map, nullptr);
  // A folder already has the scene's name, so the file can't be put there and the write fails.
  fs::create_directories(folder / "taken.tscn");
  const cmd::Result taken =
      f.app.commands.registry.RunLine(cmd::FormatLine("map.save_godot", {{"path", (folder / "taken.tscn").string()}}));
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.message, "The scene couldn't be written.");

  // res://maps and an empty folder.
  ASSERT_TRUE(f.app.maps->SaveGodotScene(map, (folder / "a.tscn").string(), "res://maps", error)) << error;
  EXPECT_NE(GodotFileText(folder / "a.tscn").find("path=\"res://maps/a src tiles.png\""), std::string::npos);

  std::vector<std::string> titles;
  std::string answer = (folder / "chosen.tscn").string();
  // Stands in for the save dialog: it notes the title, the first file type, the extension and the
  // suggested name. `answer` is captured by reference, so changing it later steers the next call.
  f.app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>& types,
                             const std::string& extension, std::string& path) {
    titles.push_back(title + " | " + types[0].label + " | " + types[0].patterns + " | " + extension + " | " + path);
    path = answer;
    return true;
  };
  // Without a path the command asks for one through the dialog.
  InvokeCommandLine(f.app, "map.save_godot");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0],
            "Save as a Godot scene (put it in your Godot project's folder) | Godot scene (*.tscn) | *.tscn | tscn | "
            "src.tscn");
  EXPECT_NE(GodotFileText(folder / "chosen.tscn").find("path=\"res://chosen src tiles.png\""), std::string::npos);
  EXPECT_EQ(f.app.shell.status.text.rfind("Saved the Godot scene chosen.tscn", 0), 0u) << f.app.shell.status.text;
  // The same command again, now sent to the folder's name: the refusal goes to the status line.
  answer = (folder / "taken.tscn").string();
  InvokeCommandLine(f.app, "map.save_godot");
  EXPECT_EQ(f.app.shell.status.text, "The scene couldn't be written.");

  // A scene that can't be opened says why in a box.
  std::ofstream(folder / "old.tscn") << "[gd_scene load_steps=1 format=2]\n";
  EXPECT_EQ(f.app.OpenFile((folder / "old.tscn").string()), nullptr);
  ASSERT_FALSE(f.boxes.empty());
  EXPECT_EQ(f.boxes.back(),
            "Could not open the Godot scene: This is a Godot 3 scene: Quorel reads Godot 4's (4.0 and later).");
}

}  // namespace
}  // namespace qrl
