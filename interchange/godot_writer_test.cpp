/*
 * Checks the scene writer by building small maps in memory and comparing the text it returns,
 * whole in one test and by telling fragments in others. Small builders supply layers and pictures
 * with 16-pixel tiles unless told otherwise, and a test then sets the fields it is about. Several
 * scenes also go through a temporary file to a Python grammar reader run as a child process, so
 * these tests need /usr/bin/python3 and the source folder. The last test feeds written text to the
 * scene reader and compares cells, grid and layer state with the map it began from. Notes and
 * packed bytes are compared literally, so a change in their wording, order or packing fails here.
 */
#include "interchange/godot_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "interchange/godot_scene.h"
#include "interchange/tiled_writer.h"

namespace qrl {
namespace {

MapLayerInfo GodotTileLayer(const std::string& name, int32_t width, int32_t height, int32_t tileWidth = 16,
                            int32_t tileHeight = 16) {
  MapLayerInfo layer;
  layer.name = name;
  layer.map.tileWidth = tileWidth;
  layer.map.tileHeight = tileHeight;
  layer.map.Reset(width, height);
  return layer;
}

// The tile count follows from the sizes: 64 x 32 at 16 x 16 gives four columns and two rows, so
// tile 5 is column 1, row 1. Drawing offsets stay zero and the collision table null until a test
// sets them.
GodotExportTileset GodotPicture(int32_t w, int32_t h, int32_t tw = 16, int32_t th = 16) {
  GodotExportTileset t;
  t.picturePath = "res://level tiles.png";
  t.pictureWidth = w;
  t.pictureHeight = h;
  t.tileWidth = tw;
  t.tileHeight = th;
  return t;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// True when an independent reader of Godot's text grammar (Python, in the
// test folder) takes the text whole.
bool GodotGrammarTakes(const std::string& text) {
  // The process number in the name keeps test processes running side by side from overwriting each
  // other's scene.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qrl_godot_grammar_" + std::to_string(getpid()) + ".tscn");
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before Python opens it.
  std::ofstream(file, std::ios::binary) << text;
  const std::string judge = std::string(QRL_SOURCE_DIR) + "/interchange/tests/godot/godot_text_reader.py";
  // Quotes keep paths with spaces whole in the shell. Only standard output is dropped, so the
  // reader's complaints on the error stream still reach the test log.
  const int status = std::system(("/usr/bin/python3 '" + judge + "' '" + file.string() + "' > /dev/null").c_str());
  std::filesystem::remove(file);
  // Zero means the shell ran and the reader ended with success; a missing interpreter or script
  // therefore counts as a refusal too.
  return status == 0;
}

TEST(GodotWriter, SquareMapText) {
  MapLayerInfo layer = GodotTileLayer("Ground", 2, 1);
  layer.map.Set(1, 0, TileCell{5, 1, 0, 0, 0, 0, 0});  // flipped across
  std::vector<std::string> notes;
  const std::string text = WriteGodotScene({layer}, {0}, {GodotPicture(64, 32)}, MapShape(), 16, 16, "level", &notes);
  // After two leading zero bytes each cell takes twelve, as 16-bit numbers with the low byte
  // first: column 1, row 0, source 0, atlas column 1, atlas row 1, then 16 in the high byte for
  // the flip across (4096). The empty cell at column 0 takes no bytes.
  EXPECT_EQ(text,
            "[gd_scene load_steps=4 format=3]\n\n"
            "[ext_resource type=\"Texture2D\" path=\"res://level tiles.png\" id=\"1_tiles\"]\n\n"
            "[sub_resource type=\"TileSetAtlasSource\" id=\"Atlas_1\"]\n"
            "texture = ExtResource(\"1_tiles\")\n"
            "texture_region_size = Vector2i(16, 16)\n"
            "0:0/0 = 0\n1:0/0 = 0\n2:0/0 = 0\n3:0/0 = 0\n0:1/0 = 0\n1:1/0 = 0\n2:1/0 = 0\n3:1/0 = 0\n"
            "\n[sub_resource type=\"TileSet\" id=\"TileSet_1\"]\n"
            "tile_size = Vector2i(16, 16)\n"
            "sources/0 = SubResource(\"Atlas_1\")\n\n"
            "[node name=\"level\" type=\"Node2D\"]\n"
            "\n[node name=\"Ground\" type=\"TileMapLayer\" parent=\".\"]\n"
            "tile_map_data = PackedByteArray(0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 16)\n"
            "tile_set = SubResource(\"TileSet_1\")\n");
  EXPECT_TRUE(notes.empty());
}

// A tile set's drawing offset (Tiled's tileoffset, kept on its layers) goes
// in every tile's texture origin, which Godot takes from where it draws the
// tile; a layer drawn at another offset over the same tile set is moved by
// the rest.
TEST(GodotWriter, TheTilesDrawingOffsetGoesInTheirOrigins) {
  struct Offset {
    int32_t tw, th, x, y;
    const char* line;
  };
  // The origin is half the difference between tile and cell, less the drawing offset. A tile 24
  // high in a 16-pixel cell gives (24 - 16) / 2 - 4 = 0, and one 20 wide gives (16 - 20) / 2 - 3 =
  // -5. The zero result must still be written out.
  for (const Offset& o : {Offset{16, 16, -32, 16, "1:1/0/texture_origin = Vector2i(32, -16)\n"},
                          Offset{16, 24, 0, 4, "1:1/0/texture_origin = Vector2i(0, 0)\n"},
                          Offset{20, 16, 3, 0, "1:1/0/texture_origin = Vector2i(-5, 0)\n"}}) {
    SCOPED_TRACE(o.line);
    // Two tiles each way, so that the tile 1:1 looked for below exists.
    GodotExportTileset tiles = GodotPicture(2 * o.tw, 2 * o.th, o.tw, o.th);
    tiles.tileOffsetX = o.x;
    tiles.tileOffsetY = o.y;
    MapLayerInfo first = GodotTileLayer("First", 1, 1), second = GodotTileLayer("Second", 1, 1);
    first.map.Set(0, 0, TileCell{1});
    second.map.Set(0, 0, TileCell{1});
    first.tileOffsetX = o.x;
    first.tileOffsetY = o.y;
    // The second layer differs from its tile set by (2, -7), and its scroll of 10 is taken away:
    // the node lands at (2 - 10, -7) = (-8, -7). The first layer matches the tile set, so its node
    // has no position line.
    second.tileOffsetX = o.x + 2;
    second.tileOffsetY = o.y - 7;
    second.scrollX = 10;
    const std::string text = WriteGodotScene({first, second}, {0, 0}, {tiles}, MapShape(), 16, 16, "s", nullptr);
    EXPECT_TRUE(Holds(text, o.line)) << text;
    EXPECT_TRUE(Holds(text, "\"First\" type=\"TileMapLayer\" parent=\".\"]\ntile_map_data")) << text;
    EXPECT_TRUE(Holds(text, "\"Second\" type=\"TileMapLayer\" parent=\".\"]\nposition = Vector2(-8, -7)\n")) << text;
    EXPECT_TRUE(GodotGrammarTakes(text));
  }
}

TEST(GodotWriter, OriginsFlipsOpacityAndPlaces) {
  // Tiles taller or wider than the cell stand on its bottom-left.
  struct Origin {
    int32_t tw, th;
    const char* line;
  };
  for (const Origin& o : {Origin{16, 24, "0:0/0/texture_origin = Vector2i(0, 4)\n"},
                          Origin{20, 16, "0:0/0/texture_origin = Vector2i(-2, 0)\n"}, Origin{16, 16, nullptr}}) {
    // The tile set is written even with no layer using it, which lets the origins be checked
    // alone. Tiles of the cell's own size must get no origin line at all.
    const std::string text =
        WriteGodotScene({}, {}, {GodotPicture(64, 48, o.tw, o.th)}, MapShape(), 16, 16, "s", nullptr);
    EXPECT_EQ(Holds(text, "texture_origin"), o.line != nullptr);
    if (o.line) EXPECT_TRUE(Holds(text, o.line)) << text;
  }

  // Turned: transpose and flip across; turned and flipped across: transpose
  // only; flipped down alone: flip down.
  MapLayerInfo layer = GodotTileLayer("L", 3, 1);
  layer.map.Set(0, 0, TileCell{0, 0, 0, 0, 1, 0, 0});
  layer.map.Set(1, 0, TileCell{0, 1, 0, 0, 1, 0, 0});
  layer.map.Set(2, 0, TileCell{0, 0, 1, 0, 0, 0, 0});
  layer.opacity = 50;
  std::string text = WriteGodotScene({layer}, {0}, {GodotPicture(16, 16)}, MapShape(), 16, 16, "s", nullptr);
  // The last byte of each cell holds its flips: 16 across, 32 down, 64 transpose. The turned cell
  // gives 64 + 16 = 80, the turned and flipped one 64, the one flipped down 32.
  EXPECT_TRUE(Holds(text, "tile_map_data = PackedByteArray(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, "
                          "1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32)\n"))
      << text;
  EXPECT_TRUE(Holds(text, "modulate = Color(1, 1, 1, 0.5)\n"));
  layer.opacity = 33;
  EXPECT_TRUE(Holds(WriteGodotScene({layer}, {0}, {GodotPicture(16, 16)}, MapShape(), 16, 16, "s", nullptr),
                    "modulate = Color(1, 1, 1, 0.33)\n"));
  // Full opacity is left to Godot's default, so no modulate line may appear.
  layer.opacity = 100;
  EXPECT_FALSE(Holds(WriteGodotScene({layer}, {0}, {GodotPicture(16, 16)}, MapShape(), 16, 16, "s", nullptr),
                     "modulate"));

  // On an isometric map a layer 10 cells high sits 144 pixels further right.
  MapShape iso;
  iso.kind = MapShape::kIsometric;
  // The shift is half a cell's width for each row past the first: (10 - 1) * 32 / 2 = 144. The
  // scroll of -4 is subtracted, giving 148. The one-row layer needs no shift and so has no
  // position line.
  MapLayerInfo tall = GodotTileLayer("Tall", 1, 10, 32, 16), low = GodotTileLayer("Low", 1, 1, 32, 16);
  tall.scrollX = -4;
  text = WriteGodotScene({tall, low}, {0, 0}, {GodotPicture(32, 16, 32, 16)}, iso, 32, 16, "s", nullptr);
  EXPECT_TRUE(Holds(text, "tile_shape = 1\ntile_layout = 5\ntile_size = Vector2i(32, 16)\n"));
  EXPECT_TRUE(Holds(text, "[node name=\"Tall\" type=\"TileMapLayer\" parent=\".\"]\nposition = Vector2(148, 0)\n"));
  EXPECT_TRUE(Holds(text, "[node name=\"Low\" type=\"TileMapLayer\" parent=\".\"]\ntile_map_data"));
}

TEST(GodotWriter, HexShapesCollisionsNamesAndNotes) {
  struct Hex {
    int32_t side, shape;
    bool note;
  };
  // The tile is 16 high, so a side of 8 is exactly half and needs no note. A side of 6 takes the
  // same shape with a note, and a side of 16, the whole tile, takes shape 2.
  for (const Hex& h : {Hex{8, 3, false}, Hex{6, 3, true}, Hex{16, 2, false}}) {
    MapShape hex;
    hex.kind = MapShape::kHexagonal;
    hex.hexSide = h.side;
    std::vector<std::string> notes;
    const std::string text = WriteGodotScene({}, {}, {GodotPicture(16, 16)}, hex, 16, 16, "s", &notes);
    EXPECT_TRUE(Holds(text, "tile_shape = " + std::to_string(h.shape) + "\n")) << h.side;
    EXPECT_EQ(notes, h.note ? std::vector<std::string>{"Godot's hexes have the straight edge half the tile; this "
                                                       "map's is 6 pixels, so they sit a little apart or overlap."}
                            : std::vector<std::string>{});
  }

  std::map<int32_t, std::vector<MapObject>> collisions;
  MapObject ellipse;
  ellipse.kind = MapObject::kEllipse;
  ellipse.w = ellipse.h = 16;
  MapObject point;
  point.kind = MapObject::kPoint;
  // The point comes first on purpose: it only causes a note and must not use up a polygon number,
  // so the ellipse is still polygon_0. Tile 1 of this two-column picture is column 1, row 0, hence
  // 1:0 below.
  collisions[1] = {point, ellipse};
  GodotExportTileset tiles = GodotPicture(32, 16);
  tiles.collisions = &collisions;
  MapLayerInfo dotted = GodotTileLayer("a.b/c", 1, 1), unnamed = GodotTileLayer("", 1, 1),
               lost = GodotTileLayer("Lost", 1, 1), wide = GodotTileLayer("Wide", 40000, 1);
  // 32767 is the largest signed 16-bit number, bytes 255 and 127; 32768 would be bytes 0 and 128.
  wide.map.Set(32767, 0, TileCell{0, 0, 0, 0, 0, 0, 0});
  wide.map.Set(32768, 0, TileCell{0, 0, 0, 0, 0, 0, 0});
  wide.map.Set(0, 0, TileCell{1, 0, 0, 3, 0, 0, 1});
  MapLayerInfo objects;
  objects.content = ObjectLayerPart();
  std::vector<std::string> notes;
  const std::vector<MapLayerInfo> layers = {dotted, unnamed, lost, wide, objects};
  // The object layer has no tile set either, yet it must bring only the object note, not the one
  // about a missing tile set.
  const std::vector<int32_t> indices = {0, 0, -1, 0, -1};
  const std::string text = WriteGodotScene(layers, indices, {tiles}, MapShape(), 16, 16, "my.level", &notes);
  EXPECT_TRUE(Holds(text, "[node name=\"my_level\" type=\"Node2D\"]\n"));
  EXPECT_TRUE(Holds(text, "[node name=\"a_b_c\" type=\"TileMapLayer\""));
  EXPECT_TRUE(Holds(text, "[node name=\"Layer\" type=\"TileMapLayer\""));
  EXPECT_TRUE(Holds(text, "physics_layer_0/collision_layer = 1\n"));
  // The ellipse: 24 points about the tile's centre, the first at its right.
  const size_t polygon = text.find("1:0/0/physics_layer_0/polygon_0/points = PackedVector2Array(8, 0, ");
  ASSERT_NE(polygon, std::string::npos) << text;
  const std::string line = text.substr(polygon, text.find('\n', polygon) - polygon);
  // 24 points of two numbers each make 48 numbers, parted by 47 commas.
  EXPECT_EQ(std::count(line.begin(), line.end(), ','), 47);
  EXPECT_FALSE(Holds(text, "polygon_1"));
  // Column 32767 written, 32768 left out.
  EXPECT_TRUE(Holds(text, "255, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)\n"));
  EXPECT_FALSE(Holds(text, "0, 128, 0, 0, 0, 0"));
  // The order counts as well: the tile set's note comes before those of the layers, which follow
  // the layers from the bottom up.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Collision points and lines aren't written (Godot's tiles collide with polygons).",
                       "The layer \"Lost\" has no tile set: it's left empty.",
                       "Cells past 32767 across or down are left out (Godot keeps 16-bit places).",
                       "Cells' attributes and palette banks aren't written (Godot keeps a tile per cell; use custom "
                       "data for game bits).",
                       "Object layers aren't written (Godot has no map objects; place scenes for them in Godot)."}));
  // Asking for no notes must not change the text.
  EXPECT_EQ(WriteGodotScene(layers, indices, {tiles}, MapShape(), 16, 16, "my.level", nullptr), text);
  EXPECT_TRUE(GodotGrammarTakes(text));
  // A name with quotes and backslashes stays one string; a text cut short
  // is refused by the judge.
  MapLayerInfo quoted = GodotTileLayer("say \"hi\" \\ there", 1, 1);
  EXPECT_TRUE(GodotGrammarTakes(WriteGodotScene({quoted}, {0}, {tiles}, MapShape(), 16, 16, "s", nullptr)));
  // The cut falls inside the word PackedByteArray, before its bracket. This refusal shows that the
  // judge can say no, which gives its approvals above their worth.
  EXPECT_FALSE(GodotGrammarTakes(text.substr(0, text.find("tile_map_data") + 30)));
}

// Written and read back, in every shape: the same cells, flips and turns,
// and the same grid.
TEST(GodotWriter, WrittenScenesReadBackToTheSameMap) {
  struct Shape {
    uint8_t kind, axis, index;
    int32_t side;
  };
  // Both hex sides, 8 and 16, are ones the writer takes without a note for 16-pixel tiles, so the
  // side length can be compared exactly after reading.
  const Shape shapes[] = {{MapShape::kSquare, 0, 0, 0},    {MapShape::kIsometric, 0, 0, 0},
                          {MapShape::kStaggered, 0, 0, 0}, {MapShape::kStaggered, 1, 1, 0},
                          {MapShape::kHexagonal, 0, 1, 8}, {MapShape::kHexagonal, 1, 0, 16}};
  for (const Shape& s : shapes) {
    MapShape shape;
    shape.kind = s.kind;
    shape.staggerAxis = s.axis;
    shape.staggerIndex = s.index;
    shape.hexSide = s.side;
    SCOPED_TRACE(int(s.kind) * 100 + s.axis * 10 + s.index);
    MapLayerInfo a = GodotTileLayer("A", 4, 3), b = GodotTileLayer("B", 4, 3);
    // n numbers the cells row by row: the tile is n % 8 and the low bits of n choose flips and
    // turn. Cell 5 holds tile 5, flipped across and turned; cells 1, 4, 7 and 10 stay empty. Cells
    // 0 and 11 fill opposite corners, so the used cells span the full 4 x 3 grid expected back.
    int32_t n = 0;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x, ++n)
        if (n % 3 != 1)
          a.map.Set(x, y, TileCell{n % 8, uint8_t(n & 1), uint8_t((n >> 1) & 1), 0, uint8_t((n >> 2) & 1), 0, 0});
    b.map.Set(3, 2, TileCell{7, 0, 0, 0, 0, 0, 0});
    b.opacity = 50;
    b.visible = false;
    const std::string text =
        WriteGodotScene({a, b}, {0, 0}, {GodotPicture(64, 32)}, shape, 16, 16, "round", nullptr);
    GodotFiles files;
    // Stands in for a picture on disk. The size must match the GodotPicture above, or the reader
    // would number the tiles by another column count.
    files.pictureSize = [](const std::filesystem::path&, int32_t& w, int32_t& h, std::string&) {
      w = 64, h = 32;
      return true;
    };
    TiledMap map;
    std::string error;
    ASSERT_TRUE(ReadGodotSceneText(text, "/p/round.tscn", map, error, files)) << error;
    // The first note is fetched only when the check fails, which is when there is one.
    EXPECT_TRUE(map.notes.empty()) << map.notes[0];
    EXPECT_EQ(map.shape.kind, shape.kind);
    if (shape.HasStagger()) {
      EXPECT_EQ(map.shape.staggerAxis, shape.staggerAxis);
      EXPECT_EQ(map.shape.staggerIndex, shape.staggerIndex);
    }
    EXPECT_EQ(map.shape.HexSideLength(), shape.HexSideLength());
    ASSERT_EQ(map.width, 4);
    ASSERT_EQ(map.height, 3);
    ASSERT_EQ(map.layers.size(), 2u);
    // The picture's eight tiles are numbered from 1, so tile 7 is expected as 8, with its flips
    // and turn added by TiledCellGid.
    TiledGidRange range{1, 8};
    for (size_t l = 0; l < 2; ++l) {
      const MapLayerInfo& original = l == 0 ? a : b;
      std::vector<uint32_t> expected;
      bool attributes = false, banks = false;
      for (const TileCell& cell : original.map.cells)
        expected.push_back(TiledCellGid(cell, &range, attributes, banks));
      EXPECT_EQ(map.layers[l].cells, expected) << l;
      // An isometric layer three rows high is written (3 - 1) * 16 / 2 = 16 pixels to the right;
      // the reader must take that shift back off.
      EXPECT_EQ(map.layers[l].offsetX, 0);
    }
    EXPECT_TRUE(GodotGrammarTakes(text));
    EXPECT_FALSE(map.layers[1].visible);
    EXPECT_FLOAT_EQ(map.layers[1].opacity, 0.5f);
  }
}

}  // namespace
}  // namespace qrl
