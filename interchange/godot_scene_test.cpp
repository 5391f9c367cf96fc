/*
 * Checks the scene reader from text to finished map, mostly without a disk. GodotTestScene,
 * GodotLayerNode and GodotCells build scene text, ReadGodot runs it through ReadGodotSceneText on
 * a MemoryGodotFiles, and the tests compare layers, tile sets, notes and errors. One test opens a
 * scene from the source tree through LoadGodotScene instead, and some checks call GodotCellToGrid
 * and the path resolver directly. Notes and errors are compared as whole sentences, so rewording a
 * message in the reader means changing it here too.
 */
#include "interchange/godot_scene.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qrl {
namespace {

// A file system in memory: texts and picture sizes by path, and every path
// anything asked about.
struct MemoryGodotFiles {
  // Lookups use normalised paths with forward slashes, so a key has to be written without . or ..
  // parts to be found.
  std::map<std::string, std::string> texts;
  std::map<std::string, std::pair<int32_t, int32_t>> pictures;
  // Takes in failed lookups too, which lets a test show that a path was not even asked about.
  std::set<std::string> touched;

  // The functions capture this, so the object has to outlive the GodotFiles it hands out and stay
  // where it is meanwhile.
  GodotFiles Files() {
    GodotFiles files;
    files.exists = [this](const std::filesystem::path& p) {
      const std::string key = p.lexically_normal().generic_string();
      touched.insert(key);
      return texts.count(key) > 0 || pictures.count(key) > 0;
    };
    files.readText = [this](const std::filesystem::path& p, std::string& text) {
      const std::string key = p.lexically_normal().generic_string();
      touched.insert(key);
      const auto found = texts.find(key);
      if (found == texts.end()) return false;
      text = found->second;
      return true;
    };
    files.pictureSize = [this](const std::filesystem::path& p, int32_t& w, int32_t& h, std::string& error) {
      const std::string key = p.lexically_normal().generic_string();
      touched.insert(key);
      const auto found = pictures.find(key);
      if (found == pictures.end()) {
        // This sentence reappears inside the reader's note about a picture that failed, which a
        // test below compares.
        error = "Could not open the file.";
        return false;
      }
      w = found->second.first;
      h = found->second.second;
      return true;
    };
    return files;
  }
};

// A scene of one tile set (one atlas on a 64 x 32 picture of 16 x 16 tiles)
// and the given nodes after the root.
std::string GodotTestScene(const std::string& tileSetLines, const std::string& atlasLines, const std::string& nodes) {
  // The sizes fix the ids: 64 / 16 = 4 columns and 32 / 16 = 2 rows make ids 1 to 8, so atlas cell
  // (1, 0) is id 2 and (1, 1) is id 6. tileSetLines is pasted straight before the sources line
  // and, unless empty, has to end with a line break.
  return "[gd_scene load_steps=4 format=3]\n\n"
         "[ext_resource type=\"Texture2D\" path=\"res://tiles.png\" id=\"1\"]\n\n"
         "[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\ntexture = ExtResource(\"1\")\n" +
         atlasLines + "\n[sub_resource type=\"TileSet\" id=\"T\"]\n" + tileSetLines +
         "sources/0 = SubResource(\"A\")\n\n[node name=\"Root\" type=\"Node2D\"]\n" + nodes;
}

// Each entry is x, y, source, atlas x, atlas y and alternative, written low byte first after the
// two leading bytes that tile_map_data carries. Negatives survive the masks: -2 becomes 254, 255,
// which is 0xFFFE and reads back as -2. An empty list gives a layer without cells.
std::string GodotCells(const std::vector<std::array<int, 6>>& cells) {
  std::string text = "PackedByteArray(0, 0";
  for (const auto& c : cells)
    for (int v : c) text += ", " + std::to_string(v & 0xFF) + ", " + std::to_string((v >> 8) & 0xFF);
  return text + ")";
}

// The text in more goes in as whole property lines, so it needs its own line break at the end. The
// tile set is sub-resource T, which the surrounding scene has to define.
std::string GodotLayerNode(const std::string& name, const std::string& parent, const std::string& cells,
                           const std::string& more = "") {
  return "\n[node name=\"" + name + "\" type=\"TileMapLayer\" parent=\"" + parent + "\"]\n" + more +
         "tile_map_data = " + cells + "\ntile_set = SubResource(\"T\")\n";
}

struct GodotRead {
  bool ok = false;
  TiledMap map;
  std::string error;
};

// emplace leaves alone an entry the test has already put under the same path. The project file at
// /p makes the search from /p/scene.tscn stop there. One memory can serve several reads, with
// touched growing across them.
GodotRead ReadGodot(MemoryGodotFiles& memory, const std::string& text, const std::string& at = "/p/scene.tscn") {
  GodotRead read;
  memory.texts.emplace("/p/project.godot", "");
  memory.pictures.emplace("/p/tiles.png", std::make_pair(64, 32));
  read.ok = ReadGodotSceneText(text, at, read.map, read.error, memory.Files());
  return read;
}

bool HasNote(const TiledMap& map, const std::string& note) {
  for (const std::string& n : map.notes)
    if (n == note) return true;
  return false;
}

// Runs on real files under QRL_SOURCE_DIR, so the disk-backed functions and the search for the
// project folder are exercised too: the scene lies in levels, and its pictures are expected in
// art, a folder beside it.
TEST(GodotScene, HandWrittenSceneOpensToTheMapItDescribes) {
  const std::filesystem::path scene =
      std::filesystem::path(QRL_SOURCE_DIR) / "interchange/tests/godot/project/levels/forest.tscn";
  TiledMap map;
  std::string error;
  ASSERT_TRUE(LoadGodotScene(scene.string(), map, error)) << error;
  EXPECT_EQ(map.orientation, "godot");
  EXPECT_EQ(map.shape.kind, MapShape::kSquare);
  EXPECT_EQ(map.tileWidth, 16);
  EXPECT_EQ(map.width, 4);
  EXPECT_EQ(map.height, 3);
  ASSERT_EQ(map.tilesets.size(), 2u);
  const std::filesystem::path art = std::filesystem::path(QRL_SOURCE_DIR) / "interchange/tests/godot/project/art";
  EXPECT_EQ(std::filesystem::path(map.tilesets[0].image), art / "tiles.png");
  EXPECT_EQ(map.tilesets[0].firstGid, 1);
  EXPECT_EQ(map.tilesets[0].columns, 4);
  EXPECT_EQ(map.tilesets[0].tileCount, 8);
  EXPECT_EQ(std::filesystem::path(map.tilesets[1].image), art / "props.png");
  // The second atlas starts after the first one's 8 ids: 1 + 8 = 9. Its second tile is therefore
  // 10, the id expected in the decor layer.
  EXPECT_EQ(map.tilesets[1].firstGid, 9);
  EXPECT_EQ(map.tilesets[1].tileCount, 2);
  ASSERT_EQ(map.layers.size(), 2u);
  // Cells are listed row by row, 4 to a row: index 1 is column 1 of row 0, index 7 is column 3 of
  // row 1 and index 8 is column 0 of row 2.
  const TiledLayer& ground = map.layers[0];
  EXPECT_EQ(ground.name, "Ground");
  EXPECT_EQ(ground.cells, (std::vector<uint32_t>{0, 2, 0, 0,                          //
                                                 0, 0, 0, 8 | kTiledFlipX,           //
                                                 5 | kTiledFlipY | kTiledFlipDiagonal, 0, 0, 0}));
  const TiledLayer& decor = map.layers[1];
  EXPECT_EQ(decor.name, "World/Decor");
  EXPECT_FLOAT_EQ(decor.opacity, 0.25f);
  EXPECT_EQ(decor.offsetX, 116);
  EXPECT_EQ(decor.offsetY, 8);
  // Alternative 1 is defined flipped: placed flipped again, it comes in plain.
  EXPECT_EQ(decor.cells, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0}));
  // Compares the full list, so an extra note or a change in their order fails the test.
  EXPECT_EQ(map.notes, (std::vector<std::string>{
                           "1 other node (a sprite, camera, scene...) isn't a map layer: left out.",
                           "1 cells used tiles the tile sets don't have: they're empty."}));
}

TEST(GodotScene, RefusalsAndBadInputEachGiveASentence) {
  MemoryGodotFiles memory;
  const std::string cells = GodotCells({{0, 0, 0, 0, 0, 0}});
  struct Case {
    std::string text;
    std::string error;
  };
  // The texts trip the checks on the header's name, an empty section list, the format number,
  // parsing, missing layers and a missing tile set. A [gd_scene] without a format passes as 3, so
  // that case fails later, for want of layers.
  const Case refusals[] = {
      {"[gd_resource type=\"TileSet\" format=3]\n", "This isn't a Godot scene (.tscn)."},
      {"", "This isn't a Godot scene (.tscn)."},
      {"[gd_scene load_steps=1 format=2]\n[node name=\"A\" type=\"TileMap\"]\n",
       "This is a Godot 3 scene: Quorel reads Godot 4's (4.0 and later)."},
      {"[gd_scene format=3]\n[node name=\"A\"", "The scene couldn't be read."},
      {"[gd_scene]\n[node name=\"A\" type=\"Node2D\"]\n",
       "The scene has no tile map layers (TileMapLayer or TileMap nodes)."},
      {"[gd_scene format=3]\n[node name=\"A\" type=\"TileMapLayer\"]\ntile_map_data = " + cells + "\n",
       "None of the scene's tile map layers has a tile set."},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.text);
    const GodotRead read = ReadGodot(memory, c.text);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, c.error);
  }

  // A res:// path that climbs out of the project folder is never looked at.
  memory.texts["/secret.tres"] = "[gd_resource]\n[resource]\n";
  memory.pictures["/secret.png"] = {64, 64};
  // Drops the lookups made by the refusals above, so that what is checked below belongs to this
  // read alone.
  memory.touched.clear();
  const std::string outside =
      "[gd_scene format=3]\n"
      "[ext_resource type=\"TileSet\" path=\"res://../secret.tres\" id=\"1\"]\n"
      "[ext_resource type=\"Texture2D\" path=\"res://a/../../secret.png\" id=\"2\"]\n"
      "[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\ntexture = ExtResource(\"2\")\n"
      "[sub_resource type=\"TileSet\" id=\"T\"]\nsources/0 = SubResource(\"A\")\n"
      "[node name=\"R\" type=\"Node2D\"]\n"
      "[node name=\"L1\" type=\"TileMapLayer\" parent=\".\"]\ntile_set = ExtResource(\"1\")\n"
      "[node name=\"L2\" type=\"TileMapLayer\" parent=\".\"]\ntile_set = SubResource(\"T\")\n"
      "tile_map_data = " + cells + "\n";
  GodotRead read = ReadGodot(memory, outside);
  // A refused path is a note and not a failed read: tile set T is in the scene itself and can
  // still give the grid, though without its picture nothing reaches map.tilesets.
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(
      HasNote(read.map, "The path res://../secret.tres leads out of the Godot project's folder: it isn't read."));
  EXPECT_TRUE(HasNote(read.map,
                      "The path res://a/../../secret.png leads out of the Godot project's folder: it isn't read."));
  EXPECT_TRUE(read.map.tilesets.empty());
  EXPECT_EQ(memory.touched.count("/secret.tres"), 0u);
  EXPECT_EQ(memory.touched.count("/secret.png"), 0u);
  // rfind with position 0 tests whether the path starts with /p/. The two counts above name single
  // files; this catches a lookup anywhere else outside the project.
  for (const std::string& path : memory.touched) EXPECT_EQ(path.rfind("/p/", 0), 0u) << path;

  // Sub-resources that name each other in a cycle: each is looked at once.
  const std::string cycle =
      "[gd_scene format=3]\n"
      "[sub_resource type=\"TileSet\" id=\"T\"]\nsources/0 = SubResource(\"U\")\n"
      "[sub_resource type=\"TileSet\" id=\"U\"]\nsources/0 = SubResource(\"T\")\n"
      "[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\ntexture = SubResource(\"A\")\n"
      "[sub_resource type=\"TileSet\" id=\"V\"]\nsources/0 = SubResource(\"A\")\n"
      "[node name=\"L\" type=\"TileMapLayer\"]\ntile_set = SubResource(\"T\")\n"
      "[node name=\"M\" type=\"TileMapLayer\" parent=\".\"]\ntile_set = SubResource(\"V\")\n";
  read = ReadGodot(memory, cycle);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(HasNote(read.map, "A tile set's source is a tile set again (sub-resources in a cycle): it's left out."));
  EXPECT_TRUE(HasNote(read.map, "An atlas without a picture was left out."));

  // Cell data that stops part-way through a cell keeps the whole cells.
  std::string odd = GodotCells({{1, 0, 0, 1, 0, 0}});
  // Puts three more bytes before the closing bracket. Past the two leading bytes that makes 15:
  // one whole cell of 12 and a tail of 3.
  odd.insert(odd.size() - 1, ", 7, 0, 0");
  read = ReadGodot(memory, GodotTestScene("", "", GodotLayerNode("Odd", ".", odd)));
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(HasNote(read.map, "The layer \"Odd\"'s cell data ends part-way through a cell: the bytes after its last "
                                "whole cell were left out."));
  // The cell is at x 1 and the grid starts at 0, so column 0 stays empty.
  EXPECT_EQ(read.map.layers[0].cells, (std::vector<uint32_t>{0, 2}));
  // This packed array isn't taken as cell data, yet the scene still opens, with the layer empty.
  read = ReadGodot(memory, GodotTestScene("", "", GodotLayerNode("Bad", ".", "PackedVector2Array(1, 2)")));
  ASSERT_TRUE(read.ok);
  EXPECT_TRUE(HasNote(read.map, "The layer \"Bad\"'s cells couldn't be read."));
}

TEST(GodotScene, PlacesNamesAndNotes) {
  MemoryGodotFiles memory;
  // Hidden parents, positions and alphas; the left-out nodes counted.
  std::string nodes = GodotLayerNode("A", ".", GodotCells({{-2, 5, 0, 0, 0, 0}, {3, -1, 0, 1, 0, 0}}),
                                     "position = Vector2(3, 4)\n") +
                      "\n[node name=\"Box\" type=\"Node2D\" parent=\".\"]\nvisible = false\nposition = Vector2(100, "
                      "0)\nmodulate = Color(1, 1, 1, 0.5)\n" +
                      GodotLayerNode("B", "Box", GodotCells({}), "position = Vector2(16, 8)\nself_modulate = Color(1, "
                                                                 "1, 1, 0.5)\n") +
                      "\n[node name=\"S\" type=\"Sprite2D\" parent=\".\"]\n"
                      "\n[node name=\"C\" type=\"Camera2D\" parent=\"Box\"]\n"
                      "\n[node name=\"I\" parent=\".\" instance=ExtResource(\"9\")]\n";
  GodotRead read = ReadGodot(memory, GodotTestScene("", "", nodes));
  ASSERT_TRUE(read.ok) << read.error;
  // Columns run from -2 to 3 and rows from -1 to 5, so the map is 3 + 2 + 1 = 6 wide and 5 + 1 + 1
  // = 7 high.
  EXPECT_EQ(read.map.width, 6);
  EXPECT_EQ(read.map.height, 7);
  EXPECT_EQ(read.map.layers[0].cells[6 * 6 + 0], 1u);  // (-2, 5): column 0, row 6
  EXPECT_EQ(read.map.layers[0].cells[0 * 6 + 5], 2u);  // (3, -1): column 5, row 0
  const TiledLayer& b = read.map.layers[1];
  EXPECT_EQ(b.name, "Box/B");
  // B has no visible line of its own; it is hidden through its parent Box.
  EXPECT_FALSE(b.visible);
  // 0.5 from Box's modulate times 0.5 from B's self_modulate.
  EXPECT_FLOAT_EQ(b.opacity, 0.25f);
  EXPECT_EQ(b.offsetX, 113);  // (116, 8) less the first layer's (3, 4)
  EXPECT_EQ(b.offsetY, 4);
  EXPECT_TRUE(HasNote(read.map, "3 other nodes (sprites, cameras, scenes...) aren't a map layer: left out."));

  // Old TileMap nodes: one unnamed layer takes the node's name; several
  // get "Layer N".
  const std::string intCells = "PackedInt32Array(65537, 65536, 0)";  // (1, 1): source 0, atlas (1, 0)
  const std::string tileMaps =
      "\n[node name=\"Old\" type=\"TileMap\" parent=\".\"]\ntile_set = SubResource(\"T\")\nformat = 2\n"
      "layer_0/tile_data = " + intCells + "\n"
      "\n[node name=\"Two\" type=\"TileMap\" parent=\".\"]\ntile_set = SubResource(\"T\")\nformat = 2\n"
      "layer_2/tile_data = " + intCells + "\nlayer_0/enabled = false\nlayer_0/modulate = Color(1, 1, 1, 0.5)\n"
      "\n[node name=\"Older\" type=\"TileMap\" parent=\".\"]\ntile_set = SubResource(\"T\")\nformat = 1\n";
  read = ReadGodot(memory, GodotTestScene("", "", tileMaps));
  ASSERT_TRUE(read.ok) << read.error;
  // One from Old and two from Two. Older has no layer_ lines, so it adds a note but no layer.
  ASSERT_EQ(read.map.layers.size(), 3u);
  EXPECT_EQ(read.map.layers[0].name, "Old");
  // The cell at (1, 1) makes the map 2 x 2, with its id in the last place.
  EXPECT_EQ(read.map.layers[0].cells, (std::vector<uint32_t>{0, 0, 0, 2}));
  // Layer 0 comes first although layer_2's line is written before it. It has no tile_data: its
  // enabled and modulate lines alone bring it in.
  EXPECT_EQ(read.map.layers[1].name, "Two/Layer 0");
  EXPECT_FALSE(read.map.layers[1].visible);
  EXPECT_FLOAT_EQ(read.map.layers[1].opacity, 0.5f);
  EXPECT_EQ(read.map.layers[2].name, "Two/Layer 2");
  EXPECT_TRUE(HasNote(read.map, "A TileMap in an older data format (from Godot 3) was left out: open and save it in "
                                "Godot 4 first."));
}

// Every tile of an atlas with one and the same texture origin, other than
// the one that stands it on its cell's bottom-left: the tiles' drawing
// offset, kept on the tile set; origins that differ are noted.
TEST(GodotScene, OneTextureOriginForEveryTileIsTheTilesDrawingOffset) {
  const char* note =
      "Some tiles are drawn off their cell (a texture origin): here every tile sits on its cell's bottom-left.";
  // The expected offsets fit x = -origin x and y = (region height - 16) / 2 - origin y, for
  // 16-pixel cells. (32, -16) on 16 x 16 gives (-32, 16); on 16 x 24, (0, 0) gives (0, 8 / 2) =
  // (0, 4) and (0, 4) gives (0, 0). When the two tiles differ, the offset stays 0 and the note
  // appears.
  const struct {
    const char* region;
    const char* origins[2];  // tiles 0:0 and 1:0; null: no line
    int32_t x, y;
    bool noted;
  } cases[] = {
      {"16, 16", {"32, -16", "32, -16"}, -32, 16, false},
      {"16, 24", {"0, 0", "0, 0"}, 0, 4, false},     // the offset cancels the standing
      {"16, 24", {"0, 4", "0, 4"}, 0, 0, false},     // standing only
      {"16, 16", {"3, 3", nullptr}, 0, 0, true},     // one tile only
      {"16, 16", {"3, 3", "2, 3"}, 0, 0, true},      // two origins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.region) + " " + (c.origins[0] ? c.origins[0] : "-") + " " +
                 (c.origins[1] ? c.origins[1] : "-"));
    std::string atlas = std::string("texture_region_size = Vector2i(") + c.region + ")\n";
    // Both tiles are declared in each case, so a null origin means a tile without that line and
    // not a missing tile.
    for (int t = 0; t < 2; ++t) {
      atlas += std::to_string(t) + ":0/0 = 0\n";
      if (c.origins[t]) atlas += std::to_string(t) + ":0/0/texture_origin = Vector2i(" + c.origins[t] + ")\n";
    }
    MemoryGodotFiles memory;
    const GodotRead read = ReadGodot(memory, GodotTestScene("", atlas, GodotLayerNode("A", ".", GodotCells({{0, 0, 0, 1, 0, 0}}))));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.map.tilesets.size(), 1u);
    EXPECT_EQ(read.map.tilesets[0].tileOffsetX, c.x);
    EXPECT_EQ(read.map.tilesets[0].tileOffsetY, c.y);
    // Compared both ways, so a note that turns up where the tiles share one origin fails as well.
    EXPECT_EQ(HasNote(read.map, note), c.noted);
  }
}

TEST(GodotScene, TileSetsAtlasesAndAlternatives) {
  MemoryGodotFiles memory;
  memory.pictures["/p/wide.png"] = {100, 10};
  // Margins and separation; the texture origin of tall tiles; flips of an
  // alternative; notes for what stays behind.
  const std::string atlas =
      "texture_region_size = Vector2i(16, 24)\n"
      "0:0/0 = 0\n0:0/0/texture_origin = Vector2i(0, 4)\n"
      "1:0/0 = 0\n1:0/0/texture_origin = Vector2i(0, 0)\n"
      "3:1/1 = 1\n3:1/1/flip_h = true\n3:1/1/transpose = true\n"
      "2:0/size_in_atlas = Vector2i(2, 1)\n2:0/animation_frames_count = 2\n"
      "0:0/0/custom_data_0 = 5\n0:0/0/terrain_set = 0\n";
  const std::string set = "terrain_set_0/mode = 0\n";
  // T2's sources are W, with a margin and a separation; G, whose picture isn't in memory; S, a
  // scene collection; and source 4, which names a texture where a tile source belongs.
  const std::string second =
      "\n[ext_resource type=\"Texture2D\" path=\"res://wide.png\" id=\"2\"]\n"
      "[ext_resource type=\"Texture2D\" path=\"res://gone.png\" id=\"3\"]\n"
      "[sub_resource type=\"TileSetAtlasSource\" id=\"W\"]\ntexture = ExtResource(\"2\")\n"
      "margins = Vector2i(2, 0)\nseparation = Vector2i(1, 0)\n"
      "[sub_resource type=\"TileSetAtlasSource\" id=\"G\"]\ntexture = ExtResource(\"3\")\n"
      "[sub_resource type=\"TileSetScenesCollectionSource\" id=\"S\"]\n"
      "[sub_resource type=\"TileSet\" id=\"T2\"]\nsources/1 = SubResource(\"W\")\nsources/2 = SubResource(\"G\")\n"
      "sources/3 = SubResource(\"S\")\nsources/4 = ExtResource(\"2\")\n";
  // Layer A's cells ask for atlas row 1, which a 32-pixel-high picture cut into 24-pixel tiles
  // doesn't have. In layer B, atlas x 4 is the last of W's five columns, so that cell is the one
  // that survives. Layer C has no cells.
  const std::string nodes =
      GodotLayerNode("A", ".", GodotCells({{0, 0, 0, 3, 1, 0x1001}, {1, 0, 0, 3, 1, 1}, {2, 0, 0, 3, 1, 0x2000}})) +
      "\n[node name=\"B\" type=\"TileMapLayer\" parent=\".\"]\ntile_set = SubResource(\"T2\")\n"
      "tile_map_data = " + GodotCells({{0, 0, 1, 4, 0, 0}, {1, 0, 1, 5, 0, 0}, {2, 0, 7, 0, 0, 0}}) + "\n"
      "\n[node name=\"C\" type=\"TileMapLayer\" parent=\".\"]\ntile_set = SubResource(\"T\")\n";
  std::string text = GodotTestScene(set, atlas, nodes);
  // Goes in ahead of the root node, so the resources stand before the nodes that use them.
  text.insert(text.find("[node name=\"Root\""), second);
  const GodotRead read = ReadGodot(memory, text);
  ASSERT_TRUE(read.ok) << read.error;
  // One from T and two from T2, for W and G. The scene collection adds none, nor does layer C's
  // second use of T.
  ASSERT_EQ(read.map.tilesets.size(), 3u);
  // 64 x 32 at 16 x 24: 4 x 1; 100 wide, margin 2, separation 1: 5 across.
  EXPECT_EQ(read.map.tilesets[0].tileCount, 4);
  // Tiles start at x 2, 19, 36, 53 and 70, each 16 wide with 1 between. A sixth would run from 87
  // to 103, past the picture's 100.
  EXPECT_EQ(read.map.tilesets[1].columns, 5);
  // T's atlas takes ids 1 to 4. W's five tiles then take 5 to 9, which puts the next atlas at 10.
  EXPECT_EQ(read.map.tilesets[1].firstGid, 5);
  EXPECT_EQ(read.map.tilesets[2].firstGid, 10);  // a picture that failed still takes one id
  EXPECT_EQ(read.map.tilesets[2].tileCount, 1);
  // Atlas row 1 is past a one-row atlas (layer A's three cells), atlas x 5
  // past five columns and source 7 missing (two of layer B's).
  EXPECT_TRUE(HasNote(read.map, "5 cells used tiles the tile sets don't have: they're empty."));
  // W's first id 5 plus atlas x 4 is 9. The cells left out at columns 1 and 2 don't widen the map,
  // so it is 1 x 1.
  EXPECT_EQ(read.map.layers[1].cells, (std::vector<uint32_t>{9}));
  for (const char* note :
       {"Godot's terrain sets aren't read yet.",
        "Some tiles are drawn off their cell (a texture origin): here every tile sits on its cell's bottom-left.",
        "Tiles spanning more than one atlas cell come in as their top-left cell.",
        "Animated tiles come in as their first frame.", "Tiles' custom data isn't read yet.",
        "Scene collections (tiles that are scenes) are left out.",
        "The tile set picture res://gone.png couldn't be read: Could not open the file."})
    EXPECT_TRUE(HasNote(read.map, note)) << note;
  // A layer without cells is still filled to the map's size with 0.
  EXPECT_EQ(read.map.layers[2].cells, (std::vector<uint32_t>{0}));
  // Layer C names the same tile set as A: one record, one set of tile sets.
  EXPECT_TRUE(read.map.notes.size() == std::set<std::string>(read.map.notes.begin(), read.map.notes.end()).size());
}

TEST(GodotScene, AlternativeFlipsAndHexStagger) {
  MemoryGodotFiles memory;
  // Alternative 1 is flipped across and alternative 2 transposed. The first cell's 0x1001 asks for
  // a flip on top of alternative 1's own, so it comes out plain.
  const std::string atlas = "1:1/1 = 1\n1:1/1/flip_h = true\n1:1/2 = 2\n1:1/2/transpose = true\n";
  const std::string nodes = GodotLayerNode(
      "A", ".", GodotCells({{0, 0, 0, 1, 1, 0x1001}, {0, 1, 0, 1, 1, 2}, {1, 1, 0, 1, 1, 0x1000 | 0x2000}}));
  GodotRead read = ReadGodot(memory, GodotTestScene("tile_shape = 3\ntile_layout = 0\n", atlas, nodes));
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.map.shape.kind, MapShape::kHexagonal);
  // Half of the 16-pixel tile, as shape 3 takes it.
  EXPECT_EQ(read.map.shape.hexSide, 8);
  EXPECT_EQ(read.map.shape.staggerAxis, 0);
  EXPECT_EQ(read.map.shape.staggerIndex, 0);
  // (0, 0), (0, 1) and (1, 1) land at columns 0, 0, 1 and rows 0, 1, 1.
  EXPECT_EQ(read.map.width, 2);
  EXPECT_EQ(read.map.height, 2);
  // Before halving, the pairs are (0, 0), (1, 1) and (1, 3), row first; 1 >> 1 = 0 and 3 >> 1 = 1
  // give the columns of the last two. The list holds row 0 and then row 1.
  EXPECT_EQ(read.map.layers[0].cells,
            (std::vector<uint32_t>{6, 0, 6 | kTiledFlipDiagonal, 6 | kTiledFlipX | kTiledFlipY}));
  // A cell at row -1 turns the stagger index to even.
  const std::string more = GodotLayerNode("A", ".", GodotCells({{0, 0, 0, 0, 0, 0}, {0, -1, 0, 0, 0, 0}}));
  read = ReadGodot(memory, GodotTestScene("tile_shape = 3\n", "", more));
  ASSERT_TRUE(read.ok) << read.error;
  // The line at y -1 is moved to row 0, so the shifted line, odd before, is now an even one.
  EXPECT_EQ(read.map.shape.staggerIndex, 1);

  // Direct calls for layouts the scenes above don't use. Layout 1 gives 2 * 2 + 1 - 1 = 4 for (3,
  // 2), and layout 4 on shape 3 gives (2 - 1, 1 + 2) = (1, 3). Layout 9 has no case of its own and
  // falls to the default, 2 * 2 + 1 = 5.
  EXPECT_EQ(GodotCellToGrid(1, 4, 0, 2, 3), (std::pair<int64_t, int64_t>{3, -2}));
  EXPECT_EQ(GodotCellToGrid(1, 5, 0, 2, 3), (std::pair<int64_t, int64_t>{2, 3}));
  EXPECT_EQ(GodotCellToGrid(2, 1, 1, 3, 2), (std::pair<int64_t, int64_t>{3, 4}));
  EXPECT_EQ(GodotCellToGrid(3, 4, 0, 1, 2), (std::pair<int64_t, int64_t>{1, 3}));
  EXPECT_EQ(GodotCellToGrid(3, 9, 1, 1, 2), (std::pair<int64_t, int64_t>{1, 5}));
}

TEST(GodotScene, ResourcePathsResolveInTheProjectThenBesideTheScene) {
  MemoryGodotFiles memory;
  const GodotFiles files = memory.Files();
  // Set up by hand with the same fields that ReadGodotSceneText fills. It keeps the address of
  // files, so files has to be a named object that lives as long as the resolver.
  GodotPathResolver resolver;
  resolver.projectFolder = "/p";
  resolver.scenePath = "/p/levels/a/scene.tscn";
  resolver.files = &files;
  GodotResource holder;
  holder.path = "/p/levels/a/scene.tscn";
  memory.pictures["/p/levels/a/moved.png"] = {16, 16};
  memory.pictures["/p/art/here.png"] = {16, 16};
  EXPECT_EQ(resolver.Resolve("res://art/here.png", holder), "/p/art/here.png");
  EXPECT_EQ(resolver.Resolve("res://art/moved.png", holder), "/p/levels/a/moved.png");
  EXPECT_EQ(resolver.Resolve("res://art/gone.png", holder), "/p/art/gone.png");
  EXPECT_EQ(resolver.Resolve("near.png", holder), "/p/levels/a/near.png");
  EXPECT_EQ(resolver.Resolve("res://a/../b.png", holder), "/p/b.png");
  // As text, /p2 starts with /p, yet it is another folder: a plain prefix test on the strings
  // would let this path through.
  EXPECT_EQ(resolver.Resolve("res://../p2/x.png", holder), "");
  EXPECT_EQ(resolver.Resolve("res:///etc/passwd", holder), "");
  EXPECT_EQ(resolver.Resolve("res://..", holder), "");
  // Going up is allowed while the result stays under /p. The next path climbs three folders from
  // /p/levels/a, reaches the root and comes back empty.
  EXPECT_EQ(resolver.Resolve("../near.png", holder), "/p/levels/near.png");
  EXPECT_EQ(resolver.Resolve("../../../etc/passwd", holder), "");
  EXPECT_EQ(resolver.Resolve("/etc/passwd", holder), "");
}

}  // namespace
}  // namespace qrl
