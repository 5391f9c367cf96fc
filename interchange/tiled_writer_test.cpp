/*
 * Checks the text that WriteTiledMap and its helpers produce for Tiled maps, in the XML form (TMX)
 * and the JSON form (TMJ). Small builders make tile sets and layers with just enough content,
 * Write passes them on with fixed 16 x 16 cells, and the result is compared as whole text,
 * searched for fragments, or parsed again. Some tests go the full round through ReadTiledMapText
 * to show that a map survives writing and reading. Expected strings include spacing and attribute
 * order, so a change of layout in the writer shows up here even when the data is the same. Each
 * test builds its own data, so they can run in any order.
 */
#include "interchange/tiled_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/xml.h"
#include "interchange/tiled_layer_data.h"
#include "interchange/tiled_loader.h"

namespace qrl {
namespace tiled_writer_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Tile counts follow from the image size: 64 x 32 with the default tile of 16 gives 4 columns and
// 2 rows, so 8 tiles. Tests that look at global tile ids (gids) rely on this sum, because each
// tile set's first gid depends on the counts before it.
TiledExportTileset Tiles(const std::string& name, int32_t imageW, int32_t imageH, int32_t tile = 16) {
  TiledExportTileset t;
  t.name = name;
  t.image = name + ".png";
  t.imageWidth = imageW;
  t.imageHeight = imageH;
  t.tileWidth = tile;
  t.tileHeight = tile;
  return t;
}

// Fills the whole layer with one tile. The default 0 is a real tile, written as the tile set's
// first gid; pass -1 for a layer of empty cells.
MapLayerInfo TileLayer(const std::string& name, int32_t w, int32_t h, int32_t tile = 0) {
  MapLayerInfo l;
  l.name = name;
  l.map.tileWidth = 16;
  l.map.tileHeight = 16;
  l.map.width = w;
  l.map.height = h;
  // Both sides are widened before multiplying, so the product is not computed in 32 bits.
  l.map.cells.assign(size_t(w) * size_t(h), TileCell{tile});
  return l;
}

// Replacing the content turns the default tile layer into an object layer. Its map keeps its
// default size.
MapLayerInfo ObjectLayer(const std::string& name, std::vector<MapObject> objects = {}) {
  MapLayerInfo l;
  l.name = name;
  ObjectLayerPart part;
  part.objects = std::move(objects);
  l.content = part;
  return l;
}

// The layer itself names no picture. The writer takes that from the tile set its entry in the
// positions list points to.
MapLayerInfo ImageLayer(const std::string& name) {
  MapLayerInfo l;
  l.name = name;
  l.content = ImageLayerPart{};
  return l;
}

// Entry i of positions is the index in tilesets that layer i uses. A list that is too short, or an
// index outside tilesets, leaves the layer without a tile set, which several tests use on purpose.
// Options that a test leaves out reach the writer as null.
std::string Write(const std::vector<MapLayerInfo>& layers, const std::vector<int32_t>& positions,
                  const std::vector<TiledExportTileset>& tilesets, bool json,
                  std::vector<std::string>* notes = nullptr, const std::vector<Property>* props = nullptr,
                  const TiledTemplateOut* templates = nullptr) {
  return WriteTiledMap(layers, positions, tilesets, 16, 16, json, notes, props, nullptr, templates);
}

// The text read back by the program's own readers.
XmlElement ReadTmx(const std::string& text) {
  XmlElement root;
  std::string error;
  // EXPECT is used because ASSERT can't return from a function that yields a value. After a failed
  // parse the test goes on with whatever root holds, and the failure message carries the full
  // text.
  EXPECT_TRUE(ParseXml(text, root, error)) << error << "\n" << text;
  return root;
}

json::Value ReadTmj(const std::string& text) {
  json::Value v;
  std::string error;
  // As in ReadTmx, a failed parse is recorded without stopping, so callers that go on to use the
  // value may be working on an incomplete one.
  EXPECT_TRUE(json::Parse(text, v, &error)) << error << "\n" << text;
  return v;
}

TEST(TiledWriter, EmptyMapInBothForms) {
  const std::string tmx = Write({}, {}, {}, false);
  // With no layers and no objects both next ids start at 1, and the size is 0 x 0 rather than some
  // minimum.
  EXPECT_EQ(tmx,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<map version=\"1.10\" tiledversion=\"1.11.0\" orientation=\"orthogonal\" renderorder=\"right-down\" "
            "width=\"0\" height=\"0\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\" nextlayerid=\"1\" "
            "nextobjectid=\"1\">\n"
            "</map>\n");
  const std::string tmj = Write({}, {}, {}, true);
  // Unlike TMX, which leaves out absent parts, JSON keeps both lists as empty arrays.
  EXPECT_EQ(tmj,
            "{ \"type\": \"map\", \"version\": \"1.10\", \"tiledversion\": \"1.11.0\", \"orientation\": "
            "\"orthogonal\", \"renderorder\": \"right-down\",\n"
            "  \"width\": 0, \"height\": 0, \"tilewidth\": 16, \"tileheight\": 16, \"infinite\": false, "
            "\"nextlayerid\": 1, \"nextobjectid\": 1,\n"
            "  \"tilesets\": [\n"
            "  ],\n"
            "  \"layers\": [\n"
            "  ]\n"
            "}\n");
  // Matching the expected text doesn't prove that it is valid JSON, so it is parsed as well.
  ReadTmj(tmj);
}

TEST(TiledWriter, CellGidFlagsAndNotes) {
  // First gid 5 and ten tiles, so the range covers gids 5 to 14: tile 3 becomes 5 + 3 = 8, tile 9
  // becomes 14, and tile 10 falls outside and becomes 0.
  const TiledGidRange range{5, 10};
  struct Case {
    const char* what;
    TileCell cell;
    uint32_t gid;
  };
  // The top bits of a gid hold Tiled's flips: 0x80000000 across, 0x40000000 down, 0x20000000
  // diagonal. A turn is written as the diagonal bit with the across bit inverted: a turned cell
  // without flips sets across, a turned cell flipped across clears it again. The down bit still
  // follows the cell's own flip.
  const Case cases[] = {
      {"plain", TileCell{3}, 8},
      {"flipped across", TileCell{3, 1}, 8u | 0x80000000u},
      {"flipped down", TileCell{3, 0, 1}, 8u | 0x40000000u},
      {"turned", TileCell{3, 0, 0, 0, 1}, 8u | 0x80000000u | 0x20000000u},
      {"turned and flipped across", TileCell{3, 1, 0, 0, 1}, 8u | 0x20000000u},
      {"turned and flipped both ways", TileCell{3, 1, 1, 0, 1}, 8u | 0x40000000u | 0x20000000u},
      {"priority is not written", TileCell{3, 0, 0, 0, 0, 1}, 8},
      {"last tile", TileCell{9}, 14},
      {"past the tile set", TileCell{10}, 0},
      {"empty", EmptyTileCell(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh flags for each case, so that one raised by an earlier cell can't hide in a later
    // result.
    bool attributes = false, banks = false;
    EXPECT_EQ(TiledCellGid(c.cell, &range, attributes, banks), c.gid);
    EXPECT_FALSE(attributes);
    EXPECT_FALSE(banks);
  }
  // Notes come due for every non-empty cell of a layer with a tile set, also
  // past the tile set's end; never without a tile set.
  bool attributes = false, banks = false;
  // Tile 20 is past the ten tiles and gives gid 0, yet bank 2 and attributes 7 still raise both
  // flags. The gid and the notes are decided separately.
  EXPECT_EQ(TiledCellGid(TileCell{20, 0, 0, 2, 0, 0, 7}, &range, attributes, banks), 0u);
  EXPECT_TRUE(attributes);
  EXPECT_TRUE(banks);
  // Both flags are true after the call above and must be cleared, or the checks below would see
  // the old values.
  attributes = banks = false;
  EXPECT_EQ(TiledCellGid(TileCell{2, 0, 0, 2, 0, 0, 7}, nullptr, attributes, banks), 0u);
  EXPECT_FALSE(attributes);
  EXPECT_FALSE(banks);
  // Emptiness depends on the tile alone: a bank and attributes left on an empty cell neither make
  // it count as filled nor call for a note.
  TileCell emptyWithBits = EmptyTileCell();
  emptyWithBits.bank = 1;
  emptyWithBits.attributes = 1;
  EXPECT_EQ(TiledCellGid(emptyWithBits, &range, attributes, banks), 0u);
  EXPECT_FALSE(attributes);
  EXPECT_FALSE(banks);
}

TEST(TiledWriter, TilesetSizes) {
  struct Case {
    int32_t imageW, imageH, tileW, tileH;
    int64_t columns, rows;
  };
  // Only whole tiles count: 100 / 16 gives 6 columns and 40 / 16 gives 2 rows. Results below 1 are
  // raised to 1, as for the 8 x 8 image and the width of -40. A tile side of 0 or -3 is taken as
  // 1, so an image 10 wide with tiles -3 wide has 10 columns and nothing divides by zero.
  const Case cases[] = {
      {100, 40, 16, 16, 6, 2}, {8, 8, 16, 16, 1, 1}, {0, 0, 16, 16, 1, 1},
      {10, 5, 1, 0, 10, 5},    {10, 5, -3, 1, 10, 5}, {-40, 32, 16, 16, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageW) + "x" + std::to_string(c.imageH));
    TiledExportTileset t = Tiles("t", c.imageW, c.imageH);
    t.tileWidth = c.tileW;
    t.tileHeight = c.tileH;
    EXPECT_EQ(TiledTilesetColumns(t), c.columns);
    EXPECT_EQ(TiledTilesetRows(t), c.rows);
    EXPECT_EQ(TiledTilesetTileCount(t), c.columns * c.rows);
  }
}

TEST(TiledWriter, OnlyUsedTilesetsAreWrittenWithTheirOwnRanges) {
  // Two tile sets of 64 tiles; only the second is used.
  const std::vector<TiledExportTileset> sets = {Tiles("a", 128, 128), Tiles("b", 128, 128)};
  const std::vector<MapLayerInfo> layers = {TileLayer("ground", 2, 1, 1)};
  // Tile set a keeps gids 1 to 64 although it isn't written, so b starts at 65 and its tile 1
  // becomes 66. Leaving a set out must not shift the gids of the others.
  const std::string tmx = Write(layers, {1}, sets, false);
  EXPECT_THAT(tmx, HasSubstr(" <tileset firstgid=\"65\" name=\"b\" tilewidth=\"16\" tileheight=\"16\" "
                             "tilecount=\"64\" columns=\"8\">\n  <image source=\"b.png\" width=\"128\" "
                             "height=\"128\"/>\n </tileset>\n"));
  EXPECT_THAT(tmx, Not(HasSubstr("name=\"a\"")));
  EXPECT_THAT(tmx, HasSubstr("66,66\n"));

  // The last tile set of the list is not used: the used one still ends the
  // list without a comma, and so does the last layer.
  const std::string tmj = Write(layers, {0}, sets, true);
  EXPECT_THAT(tmj, HasSubstr("\"imageheight\": 128 }\n  ],\n"));
  EXPECT_THAT(tmj, HasSubstr("\n      ] }\n  ]\n}"));
  const json::Value v = ReadTmj(tmj);
  ASSERT_EQ(v.Find("tilesets")->items.size(), 1u);
  EXPECT_EQ(v.Find("tilesets")->items[0].GetNumber("firstgid", 0), 1);
}

TEST(TiledWriter, ImageLayerShowsAPictureWithoutUsingItsTileset) {
  // Sky has 4 x 2 = 8 tiles and so takes gids 1 to 8, which is why props starts at 9 even though
  // sky itself isn't written.
  const std::vector<TiledExportTileset> sets = {Tiles("sky", 64, 32), Tiles("props", 32, 32)};
  MapLayerInfo image = ImageLayer("back & sky");
  image.wrap = true;
  // Axis value 1 repeats across only: TMX then has repeatx without repeaty, and JSON states
  // repeaty as false.
  image.wrapAxes = 1;
  const std::vector<MapLayerInfo> layers = {image, ObjectLayer("things")};
  const std::string tmx = Write(layers, {0, 1}, sets, false);
  EXPECT_THAT(tmx, HasSubstr(" <imagelayer id=\"1\" name=\"back &amp; sky\" repeatx=\"1\">\n"
                             "  <image source=\"sky.png\" width=\"64\" height=\"32\"/>\n </imagelayer>\n"));
  EXPECT_THAT(tmx, Not(HasSubstr("<tileset firstgid=\"1\"")));
  EXPECT_THAT(tmx, HasSubstr("<tileset firstgid=\"9\" name=\"props\""));
  // An object layer counts as using its tile set even with no objects in it, so props is written.
  // The empty group closes itself and has the default colour.
  EXPECT_THAT(tmx, HasSubstr(" <objectgroup id=\"2\" name=\"things\" color=\"#a0a0a4\"/>\n"));

  // JSON spells out the defaults that TMX omits, such as opacity and offsets. The ampersand in the
  // name is escaped in XML only.
  const std::string tmj = Write(layers, {0, 1}, sets, true);
  EXPECT_THAT(tmj, HasSubstr("    { \"type\": \"imagelayer\", \"id\": 1, \"name\": \"back & sky\", \"x\": 0, "
                             "\"y\": 0, \"visible\": true, \"opacity\": 1, \"offsetx\": 0, \"offsety\": 0, "
                             "\"parallaxx\": 1, \"parallaxy\": 1, \"repeatx\": true, \"repeaty\": false, "
                             "\"image\": \"sky.png\", \"imagewidth\": 64, \"imageheight\": 32 },\n"));
  ReadTmj(tmj);

  // Without an entry an image layer has no picture.
  const std::string bare = Write({ImageLayer("i")}, {}, sets, true);
  EXPECT_THAT(bare, HasSubstr("\"image\": \"\", \"imagewidth\": 0, \"imageheight\": 0 }"));
  EXPECT_THAT(Write({ImageLayer("i")}, {}, sets, false), HasSubstr(" <imagelayer id=\"1\" name=\"i\"/>\n"));
}

TEST(TiledWriter, LayerWithoutTilesetWritesZerosAndNoNotes) {
  MapLayerInfo l = TileLayer("t", 2, 2, 1);
  // Every cell gets bits that would normally call for both notes, so an empty notes list can only
  // come from the missing tile set.
  for (TileCell& c : l.map.cells) c.bank = 3, c.attributes = 1;
  std::vector<std::string> notes;
  // Position 5 is outside the list of one tile set and counts as none, so the cells become 0
  // although tile 1 is set.
  const std::string tmx = Write({l}, {5}, {Tiles("a", 16, 16)}, false, &notes);
  EXPECT_THAT(tmx, HasSubstr("0,0,\n0,0\n"));
  EXPECT_TRUE(notes.empty());
  EXPECT_THAT(tmx, Not(HasSubstr("<tileset")));
}

TEST(TiledWriter, NotesAreGivenOnceEach) {
  // The 32 x 32 image has 4 tiles. Bank bits are on every cell and attributes on two, and the
  // layer is passed twice, so a note added per cell or per layer would show up as a duplicate.
  MapLayerInfo l = TileLayer("t", 4, 4, 0);
  for (TileCell& c : l.map.cells) c.bank = 1;
  l.map.cells[5].attributes = 4;
  l.map.cells[6].tile = 50;  // past the tile set: still counts
  l.map.cells[6].attributes = 1;
  for (bool json : {false, true}) {
    // The list starts with an entry to show that the writer appends to it. Order matters in the
    // comparison: attributes first, then banks.
    std::vector<std::string> notes{"earlier"};
    Write({l, l}, {0, 0}, {Tiles("a", 32, 32)}, json, &notes);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "earlier",
                         "The cells' attributes aren't in Tiled's map (it has no per-cell bits): they stay in "
                         "the .qrx.",
                         "The cells' palette banks aren't in Tiled's map: the tiles show in bank 0's colours "
                         "there."}));
  }
  std::vector<std::string> notes;
  // Plain cells add nothing, so the list is still empty for the next call and the size of 1
  // checked there counts that call alone.
  Write({TileLayer("t", 3, 3, 1)}, {0}, {Tiles("a", 32, 32)}, false, &notes);
  EXPECT_TRUE(notes.empty());
  // Only the banks note.
  MapLayerInfo banked = TileLayer("t", 3, 3, 1);
  banked.map.cells[4].bank = 1;
  Write({banked}, {0}, {Tiles("a", 32, 32)}, false, &notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_THAT(notes[0], HasSubstr("palette banks"));
  // A null notes list is no fault.
  Write({l}, {0}, {Tiles("a", 32, 32)}, false, nullptr);
}

TEST(TiledWriter, TileLayerDataRows) {
  MapLayerInfo l = TileLayer("ground", 3, 2, 0);
  // Tiles 0 to 5 become gids 1 to 6, and cell 4 is then emptied, which gives the rows 1,2,3 and
  // 4,0,6. A comma follows every cell but the last, including the one at the end of a row.
  for (int i = 0; i < 6; ++i) l.map.cells[size_t(i)].tile = i;
  l.map.cells[4] = EmptyTileCell();
  const std::vector<TiledExportTileset> sets = {Tiles("a", 64, 64)};
  const std::string tmx = Write({l}, {0}, sets, false);
  EXPECT_THAT(tmx, HasSubstr(" <layer id=\"1\" name=\"ground\" width=\"3\" height=\"2\">\n"
                             "  <data encoding=\"csv\">\n1,2,3,\n4,0,6\n  </data>\n </layer>\n</map>\n"));
  const std::string tmj = Write({l}, {0}, sets, true);
  EXPECT_THAT(tmj, HasSubstr("    { \"type\": \"tilelayer\", \"id\": 1, \"name\": \"ground\", \"x\": 0, \"y\": 0, "
                             "\"width\": 3, \"height\": 2, \"visible\": true, \"opacity\": 1, \"offsetx\": 0, "
                             "\"offsety\": 0, \"parallaxx\": 1, \"parallaxy\": 1,\n"
                             "      \"data\": [\n        1,2,3,\n        4,0,6\n      ] }\n"));
  // A layer one cell wide breaks the line before every cell.
  const std::string narrow = Write({TileLayer("n", 1, 3, 2)}, {0}, sets, true);
  EXPECT_THAT(narrow, HasSubstr("\"data\": [\n        3,\n        3,\n        3\n      ] }"));
  // The cell list is shorter than the map: TMX still writes every cell, JSON
  // the stored ones.
  MapLayerInfo shortLayer = TileLayer("s", 2, 2, 0);
  // Of 2 x 2 = 4 cells three remain. TMX fills the missing one with 0 and ends in 1,0, while JSON
  // stops after the third.
  shortLayer.map.cells.resize(3);
  EXPECT_THAT(Write({shortLayer}, {0}, sets, false), HasSubstr("1,1,\n1,0\n"));
  EXPECT_THAT(Write({shortLayer}, {0}, sets, true), HasSubstr("\"data\": [\n        1,1,\n        1\n      ] }"));
}

TEST(TiledWriter, CommonLayerAttributes) {
  MapLayerInfo plain = TileLayer("p", 1, 1);
  MapLayerInfo styled = TileLayer("s", 1, 1);
  styled.visible = false;
  styled.locked = true;
  // Opacity is a percentage here and a fraction in the file: 33 becomes 0.33 and 50 becomes 0.5.
  styled.opacity = 33;
  // Scroll is written with its sign turned: 8 and 16 become offsets of -8 and -16.
  styled.scrollX = 8;
  styled.scrollY = 16;
  // Following layer 0 is what makes the ratios below count as parallax. The third layer sets a
  // ratio without a link, and no parallax is written for it.
  styled.linkedLayer = 0;
  // Floats are written in short form: 0.3f appears as 0.3 and not with the digits of its nearest
  // binary value, and 2.0f appears as 2.
  styled.ratioX = 0.3f;
  styled.ratioY = 2.0f;
  MapLayerInfo unlinked = TileLayer("u", 1, 1);
  unlinked.ratioX = 0.5f;  // ratios count only while the layer follows another
  unlinked.opacity = 50;
  const std::vector<TiledExportTileset> sets = {Tiles("a", 16, 16)};
  const std::string tmx = Write({plain, styled, unlinked}, {}, sets, false);
  EXPECT_THAT(tmx, HasSubstr(" <layer id=\"1\" name=\"p\" width=\"1\" height=\"1\">\n"));
  EXPECT_THAT(tmx, HasSubstr(" <layer id=\"2\" name=\"s\" width=\"1\" height=\"1\" visible=\"0\" locked=\"1\" "
                             "opacity=\"0.33\" offsetx=\"-8\" offsety=\"-16\" parallaxx=\"0.3\" "
                             "parallaxy=\"2\">\n"));
  EXPECT_THAT(tmx, HasSubstr(" <layer id=\"3\" name=\"u\" width=\"1\" height=\"1\" opacity=\"0.5\">\n"));
  EXPECT_THAT(tmx, HasSubstr("nextlayerid=\"4\""));

  const std::string tmj = Write({plain, styled}, {}, sets, true);
  // No locked member stands between visible and opacity: it is written only when set, even in
  // JSON.
  EXPECT_THAT(tmj, HasSubstr("\"visible\": true, \"opacity\": 1, \"offsetx\": 0, \"offsety\": 0, "
                             "\"parallaxx\": 1, \"parallaxy\": 1,"));
  EXPECT_THAT(tmj, HasSubstr("\"visible\": false, \"locked\": true, \"opacity\": 0.33, "
                             "\"offsetx\": -8, \"offsety\": -16, \"parallaxx\": 0.3, "
                             "\"parallaxy\": 2,"));
  ReadTmj(tmj);
}

TEST(TiledWriter, MapShapes) {
  struct Case {
    const char* what;
    MapShape shape;
    const char* tmx;
    const char* tmj;
  };
  // After the kind come the stagger axis (1 for x, 0 for y), the stagger index (0 for odd, 1 for
  // even) and the hexagon's side length. The side length is written for the hexagonal kind only,
  // and a negative one is written as 0.
  const Case cases[] = {
      {"isometric", MapShape{MapShape::kIsometric}, "orientation=\"isometric\"", "\"orientation\": \"isometric\""},
      {"staggered", MapShape{MapShape::kStaggered, 1, 0, 9},
       "tileheight=\"16\" staggeraxis=\"x\" staggerindex=\"odd\" infinite=\"0\"",
       "\n  \"staggeraxis\": \"x\", \"staggerindex\": \"odd\", \"width\""},
      {"hexagonal", MapShape{MapShape::kHexagonal, 0, 1, 6},
       "tileheight=\"16\" hexsidelength=\"6\" staggeraxis=\"y\" staggerindex=\"even\" infinite",
       "\n  \"hexsidelength\": 6, \"staggeraxis\": \"y\", \"staggerindex\": \"even\", \"width\""},
      {"hexagonal without a side", MapShape{MapShape::kHexagonal, 0, 0, -2}, "hexsidelength=\"0\"",
       "\"hexsidelength\": 0,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapLayerInfo l = TileLayer("t", 2, 2);
    l.map.shape = c.shape;
    EXPECT_THAT(Write({l}, {}, {Tiles("a", 16, 16)}, false), HasSubstr(c.tmx));
    EXPECT_THAT(Write({l}, {}, {Tiles("a", 16, 16)}, true), HasSubstr(c.tmj));
  }
  MapLayerInfo staggered = TileLayer("t", 2, 2);
  // A side length of 9 is set, so its absence from the text comes from the kind and not from a
  // zero value.
  staggered.map.shape = MapShape{MapShape::kStaggered, 0, 0, 9};
  EXPECT_THAT(Write({staggered}, {}, {}, false), Not(HasSubstr("hexsidelength")));
  EXPECT_THAT(Write({staggered}, {}, {}, true), Not(HasSubstr("hexsidelength")));
}

TEST(TiledWriter, MapSizeAndIdsComeFromAllLayers) {
  MapObject o;
  o.id = 41;
  // The size takes the largest width and the largest height separately: 5 x 2 and 3 x 7 give 5 x
  // 7, which no layer has. Three layers make the next layer id 4, and object id 41 makes the next
  // object id 42.
  const std::vector<MapLayerInfo> layers = {TileLayer("a", 5, 2), TileLayer("b", 3, 7), ObjectLayer("o", {o})};
  const std::string tmx = Write(layers, {}, {}, false);
  EXPECT_THAT(tmx, HasSubstr("width=\"5\" height=\"7\""));
  EXPECT_THAT(tmx, HasSubstr("nextlayerid=\"4\" nextobjectid=\"42\""));
}

// A layer's tint is written back as it was read, in both forms; a tint that
// isn't a colour reads as none.
TEST(TiledWriter, LayerTintsGoBackAsRead) {
  MapLayerInfo tinted = TileLayer("t", 1, 1);
  tinted.tintColour = "#80ff0000";
  const std::string tmx = Write({tinted, TileLayer("plain", 1, 1)}, {}, {}, false);
  EXPECT_THAT(tmx, HasSubstr(" tintcolor=\"#80ff0000\""));
  const std::string tmj = Write({tinted}, {}, {}, true);
  EXPECT_THAT(tmj, HasSubstr("\"tintcolor\": \"#80ff0000\""));
  // This callback turns down every request, so the read succeeds only if the text needs nothing
  // from outside itself.
  const auto none = [](const std::string&, std::string&) { return false; };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "TMJ" : "TMX");
    TiledMap back;
    std::string error;
    ASSERT_TRUE(ReadTiledMapText(json ? tmj : tmx, json, none, back, error)) << error;
    ASSERT_GE(back.layers.size(), 1u);
    EXPECT_EQ(back.layers[0].tintColour, "#80ff0000");
    // Only the TMX text was written with a second layer; in the JSON case layers[1] would be out
    // of range.
    if (!json) EXPECT_EQ(back.layers[1].tintColour, "");
  }
  struct Case {
    const char* written;
    const char* kept;
  };
  // A missing hash sign is added. Five digits, or text that isn't a colour at all, give an empty
  // string.
  for (const Case& c : {Case{"#a0b0c0", "#a0b0c0"}, Case{"ff00ff00", "#ff00ff00"}, Case{"#12345", ""},
                        Case{"\" onload=\"x", ""}}) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(TiledTintText(c.written), c.kept);
  }
}

// A map read from Tiled's infinite kind goes back in chunks of 16 x 16 at
// the places its cells came from, with the size it stated; an object moves
// with the cells; a layer without a tile keeps one empty chunk. Read again,
// it is where it was.
TEST(TiledWriter, InfiniteMapsGoBackInTheirBlocks) {
  // At 20 x 18 cells the layer spans two chunks each way. The four filled cells lie one in each
  // chunk, for example (19, 0) in the right upper one and (3, 17) in the left lower one, so all
  // four chunks are needed.
  MapLayerInfo ground = TileLayer("ground", 20, 18, -1);
  for (const auto& [x, y, tile] : {std::tuple{0, 0, 0}, {19, 0, 1}, {3, 17, 2}, {19, 17, 3}})
    ground.map.cells[size_t(y * 20 + x)] = TileCell{tile};
  MapObject crate;
  crate.id = 1;
  crate.x = 8;
  crate.y = 24;
  crate.w = crate.h = 4;
  const std::vector<MapLayerInfo> layers = {ground, TileLayer("empty", 20, 18, -1), ObjectLayer("things", {crate})};
  InfiniteMapPlace place;
  place.infinite = true;
  place.originX = -32;
  place.originY = -16;
  // The stated size is unrelated to the cells on purpose: it must go back as 7 x 5 and not be
  // worked out from the layers.
  place.width = 7;
  place.height = 5;
  const std::vector<TiledExportTileset> tiles = {Tiles("t", 64, 16)};
  const auto none = [](const std::string&, std::string&) { return false; };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "TMJ" : "TMX");
    const std::string text =
        WriteTiledMap(layers, {0, 0, 0}, tiles, 16, 16, json, nullptr, nullptr, nullptr, nullptr, &place);
    if (json) {
      EXPECT_THAT(text, HasSubstr("\"width\": 7, \"height\": 5, \"tilewidth\": 16, \"tileheight\": 16, \"infinite\": true"));
      EXPECT_THAT(text, HasSubstr("\"width\": 32, \"height\": 32, \"startx\": -32, \"starty\": -16,"));
      EXPECT_THAT(text, HasSubstr("{ \"x\": -16, \"y\": 0, \"width\": 16, \"height\": 16, \"data\": ["));
      // The origin is in cells and objects are in pixels: 8 + (-32 x 16) = -504 and 24 + (-16 x
      // 16) = -232.
      EXPECT_THAT(text, HasSubstr("\"x\": -504, \"y\": -232"));
    } else {
      EXPECT_THAT(text, HasSubstr(" width=\"7\" height=\"5\" tilewidth=\"16\" tileheight=\"16\" infinite=\"1\""));
      EXPECT_THAT(text, HasSubstr("<chunk x=\"-32\" y=\"-16\" width=\"16\" height=\"16\">\n1,0,"));
      EXPECT_THAT(text, HasSubstr("<chunk x=\"-16\" y=\"0\" width=\"16\" height=\"16\">"));
      EXPECT_THAT(text, HasSubstr("x=\"-504\" y=\"-232\""));
    }
    TiledMap back;
    std::string error;
    ASSERT_TRUE(ReadTiledMapText(text, json, none, back, error)) << error << "\n" << text;
    EXPECT_TRUE(back.infinite);
    EXPECT_EQ(back.infinitePlace, place);
    // Two whole chunks each way make 32 x 32, larger than the 20 x 18 that went in. The place must
    // still compare equal.
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 32);
    ASSERT_EQ(back.layers.size(), 3u);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        // Cells beyond the first 20 columns and 18 rows are padding from the chunks and must read
        // as 0. The two lists have different row lengths, hence 20 in one index and 32 in the
        // other.
        const TileCell cell = x < 20 && y < 18 ? ground.map.cells[size_t(y * 20 + x)] : EmptyTileCell();
        ASSERT_EQ(back.layers[0].cells[size_t(y * 32 + x)], cell.IsEmpty() ? 0u : uint32_t(cell.tile + 1))
            << x << ", " << y;
      }
    // One empty chunk was written, but the layer is read at the full size of the map.
    EXPECT_EQ(back.layers[1].cells, std::vector<uint32_t>(32 * 32, 0));
    ASSERT_EQ(back.layers[2].objects.size(), 1u);
    // Reading takes the origin off again, so the object is back at its place relative to the
    // cells.
    EXPECT_EQ(back.layers[2].objects[0].x, 8);
    EXPECT_EQ(back.layers[2].objects[0].y, 24);
  }
}

// The tiles that stand for a terrain set and its terrains are written as
// read (Tiled shows them in its terrain lists), -1 past the tile set.
TEST(TiledWriter, TerrainSetsNameTheTilesThatStandForThem) {
  TiledExportTileset set = Tiles("terrain", 64, 32);  // 8 tiles
  WangSet ws;
  ws.name = "ground";
  ws.tile = 5;
  // The set has tiles 0 to 7, so 3 is kept while 8, the first one past the end, becomes -1.
  ws.colours = {WangColour{"grass", Rgb{0x11, 0xAB, 0x22}, 1.0f, 3}, WangColour{"sea", Rgb{0, 0, 0xFF}, 1.0f, 8}};
  std::vector<WangSet> wangSets = {ws};
  // The tile set only points to the list, so wangSets has to outlive both Write calls.
  set.wangSets = &wangSets;
  const std::string tmx = Write({TileLayer("t", 1, 1)}, {0}, {set}, false);
  EXPECT_THAT(tmx, HasSubstr("<wangset name=\"ground\" type=\"corner\" tile=\"5\">"));
  EXPECT_THAT(tmx, HasSubstr("<wangcolor name=\"grass\" color=\"#11ab22\" tile=\"3\""));
  EXPECT_THAT(tmx, HasSubstr("<wangcolor name=\"sea\" color=\"#0000ff\" tile=\"-1\""));
  TiledMap back;
  std::string error;
  ASSERT_TRUE(ReadTiledMapText(tmx, false, [](const std::string&, std::string&) { return false; }, back, error))
      << error;
  ASSERT_EQ(back.tilesets.size(), 1u);
  ASSERT_EQ(back.tilesets[0].wangSets.size(), 1u);
  EXPECT_EQ(back.tilesets[0].wangSets[0].tile, 5);
  EXPECT_EQ(back.tilesets[0].wangSets[0].colours[0].tile, 3);
  const std::string tmj = Write({TileLayer("t", 1, 1)}, {0}, {set}, true);
  EXPECT_THAT(tmj, HasSubstr("\"type\": \"corner\", \"tile\": 5,"));
  EXPECT_THAT(tmj, HasSubstr("\"color\": \"#11ab22\", \"tile\": 3,"));
  // back still holds the TMX result. The size checks below would fail if reading added to it
  // instead of replacing it.
  ASSERT_TRUE(ReadTiledMapText(tmj, true, [](const std::string&, std::string&) { return false; }, back, error))
      << error;
  ASSERT_EQ(back.tilesets.size(), 1u);
  ASSERT_EQ(back.tilesets[0].wangSets.size(), 1u);
  EXPECT_EQ(back.tilesets[0].wangSets[0].tile, 5);
  EXPECT_EQ(back.tilesets[0].wangSets[0].colours[1].tile, -1);
}

TEST(TiledWriter, TilesetExtrasInTmx) {
  TiledExportTileset set = Tiles("terrain \"x\"", 64, 32);  // 8 tiles
  // Tile 1 has both a property and an animation, which must share one tile element. Tile 2 has an
  // empty list and tile 20 is past the 8 tiles, so neither gets an element.
  std::map<int32_t, std::vector<Property>> props = {
      {1, {Property{"solid", PropertyKind::Bool, "", "true", {}}}},
      {2, {}},   // empty: not a qualifying tile
      {20, {Property{"far", PropertyKind::Int, "", "1", {}}}},  // past the tile count
  };
  // A frame duration of 0 is written as 1. Tile 4 has an animation without frames and so gets no
  // element.
  std::map<int32_t, TileAnimation> animations = {{1, TileAnimation{{{2, 100}, {3, 0}}}}, {4, TileAnimation{}}};
  MapObject box;
  box.w = 8;
  box.h = 4;
  box.name = "a<b";
  MapObject poly;
  poly.kind = MapObject::kPolygon;
  poly.points = {{0, 0}, {4, 0}, {2, 3.5}};
  poly.rotation = 15;
  poly.className = "wall";
  MapObject dot;
  dot.kind = MapObject::kPoint;
  dot.x = 3;
  // The shapes are given no ids of their own here; the text numbers them 1, 2, 3 in list order.
  std::map<int32_t, std::vector<MapObject>> shapes = {{3, {box, poly, dot}}};
  WangSet ws;
  ws.name = "ground";
  ws.kind = WangSetKind::Mixed;
  ws.colours = {WangColour{"grass", Rgb{0x11, 0xAB, 0x22}, 0.25f}};
  // Tile 0 belongs to the set; tile 9 is past its 8 tiles, so its entry is left out in both forms.
  ws.wangIds = {{0, WangId{1, 1, 1, 1, 1, 1, 1, 1}}, {9, WangId{1, 0, 0, 0, 0, 0, 0, 0}}};
  std::vector<WangSet> wangSets = {ws};
  // These are pointers to the local tables above, so the tables must stay alive and in place until
  // the last Write.
  set.tileProperties = &props;
  set.animations = &animations;
  set.collisionShapes = &shapes;
  set.wangSets = &wangSets;

  const std::string tmx = Write({TileLayer("t", 1, 1)}, {0}, {set}, false);
  // Cuts from the tile set to the first layer. This works because the layer follows the tile set
  // directly, so the comparison covers the whole element and would show anything extra in it.
  EXPECT_EQ(tmx.substr(tmx.find(" <tileset"), tmx.find(" <layer") - tmx.find(" <tileset")),
            " <tileset firstgid=\"1\" name=\"terrain &quot;x&quot;\" tilewidth=\"16\" tileheight=\"16\" "
            "tilecount=\"8\" columns=\"4\">\n"
            "  <image source=\"terrain &quot;x&quot;.png\" width=\"64\" height=\"32\"/>\n"
            "  <tile id=\"1\">\n"
            "   <properties>\n"
            "    <property name=\"solid\" type=\"bool\" value=\"true\"/>\n"
            "   </properties>\n"
            "   <animation>\n"
            "    <frame tileid=\"2\" duration=\"100\"/>\n"
            "    <frame tileid=\"3\" duration=\"1\"/>\n"
            "   </animation>\n"
            "  </tile>\n"
            "  <tile id=\"3\">\n"
            "   <objectgroup draworder=\"index\" id=\"2\">\n"
            "    <object id=\"1\" name=\"a&lt;b\" x=\"0\" y=\"0\" width=\"8\" height=\"4\"/>\n"
            "    <object id=\"2\" type=\"wall\" x=\"0\" y=\"0\" rotation=\"15\">\n"
            "     <polygon points=\"0,0 4,0 2,3.5\"/>\n"
            "    </object>\n"
            "    <object id=\"3\" x=\"3\" y=\"0\">\n"
            "     <point/>\n"
            "    </object>\n"
            "   </objectgroup>\n"
            "  </tile>\n"
            "  <wangsets>\n"
            "   <wangset name=\"ground\" type=\"mixed\" tile=\"-1\">\n"
            "    <wangcolor name=\"grass\" color=\"#11ab22\" tile=\"-1\" probability=\"0.25\"/>\n"
            "    <wangtile tileid=\"0\" wangid=\"1,1,1,1,1,1,1,1\"/>\n"
            "   </wangset>\n"
            "  </wangsets>\n"
            " </tileset>\n");
  ReadTmx(tmx);

  const std::string tmj = Write({TileLayer("t", 1, 1)}, {0}, {set}, true);
  // JSON lists the wangsets before the tiles, the other way round from TMX. It also writes empty
  // names, zero sizes and visible, which TMX omits, and leaves the less-than sign in the name as
  // it is.
  EXPECT_THAT(tmj, HasSubstr(
                       "\"imageheight\": 32,\n"
                       "      \"wangsets\": [ { \"name\": \"ground\", \"type\": \"mixed\", \"tile\": -1, \"colors\": "
                       "[ { \"name\": \"grass\", \"color\": \"#11ab22\", \"tile\": -1, \"probability\": 0.25 } ], "
                       "\"wangtiles\": [ { \"tileid\": 0, \"wangid\": [1,1,1,1,1,1,1,1] } ] } ],\n"
                       "      \"tiles\": [ { \"id\": 1, \"properties\": [ { \"name\": \"solid\", \"type\": \"bool\", "
                       "\"value\": true } ], \"animation\": [ { \"tileid\": 2, \"duration\": 100 }, { \"tileid\": "
                       "3, \"duration\": 1 } ] }, { \"id\": 3, \"objectgroup\": { \"type\": \"objectgroup\", "
                       "\"draworder\": \"index\", \"id\": 2, \"name\": \"\", \"opacity\": 1, \"visible\": true, "
                       "\"x\": 0, \"y\": 0, \"objects\": [ { \"id\": 1, \"name\": \"a<b\", \"type\": \"\", \"x\": "
                       "0, \"y\": 0, \"width\": 8, \"height\": 4, \"rotation\": 0, \"visible\": true }, { \"id\": "
                       "2, \"name\": \"\", \"type\": \"wall\", \"x\": 0, \"y\": 0, \"width\": 0, \"height\": 0, "
                       "\"rotation\": 15, \"visible\": true, \"polygon\": [ { \"x\": 0, \"y\": 0 }, { \"x\": 4, "
                       "\"y\": 0 }, { \"x\": 2, \"y\": 3.5 } ] }, { \"id\": 3, \"name\": \"\", \"type\": \"\", "
                       "\"x\": 3, \"y\": 0, \"width\": 0, \"height\": 0, \"rotation\": 0, \"visible\": true, "
                       "\"point\": true } ] } } ] }\n"));
  ReadTmj(tmj);
}

TEST(TiledWriter, MapAndLayerPropertiesInBothForms) {
  const std::vector<Property> mapProps = {Property{"title", PropertyKind::String, "", "Caves", {}}};
  MapLayerInfo objects = ObjectLayer("o");
  objects.properties = {Property{"depth", PropertyKind::Int, "", "3", {}}};
  MapLayerInfo tiles = TileLayer("t", 1, 1);
  tiles.properties = objects.properties;
  const std::string tmx = Write({objects, tiles}, {}, {}, false, nullptr, &mapProps);
  // Map properties come right after the opening tag. TMX leaves out the type of a string property,
  // while JSON names it.
  EXPECT_THAT(tmx, HasSubstr("nextobjectid=\"1\">\n <properties>\n  <property name=\"title\" value=\"Caves\"/>\n"
                             " </properties>\n"));
  EXPECT_THAT(tmx, HasSubstr(" <objectgroup id=\"1\" name=\"o\" color=\"#a0a0a4\">\n  <properties>\n"
                             "   <property name=\"depth\" type=\"int\" value=\"3\"/>\n  </properties>\n"
                             " </objectgroup>\n"));
  const std::string tmj = Write({objects, tiles}, {}, {}, true, nullptr, &mapProps);
  EXPECT_THAT(tmj, HasSubstr("\"nextobjectid\": 1,\n  \"properties\": [ { \"name\": \"title\", \"type\": "
                             "\"string\", \"value\": \"Caves\" } ],\n  \"tilesets\""));
  EXPECT_THAT(tmj, HasSubstr("\"parallaxy\": 1,\n      \"properties\": [ { \"name\": \"depth\", \"type\": \"int\", "
                             "\"value\": 3 } ],\n      \"objects\": [\n      ] },\n"));
  // Properties stand before the cell data. The cell holds tile 0 but has no tile set, hence the 0.
  EXPECT_THAT(tmj, HasSubstr("\"value\": 3 } ],\n      \"data\": [\n        0\n      ] }\n"));
  ReadTmj(tmj);
  // An empty list writes nothing in either form.
  const std::vector<Property> none;
  EXPECT_THAT(Write({}, {}, {}, false, nullptr, &none), Not(HasSubstr("properties")));
  EXPECT_THAT(Write({}, {}, {}, true, nullptr, &none), Not(HasSubstr("properties")));
}

TEST(TiledWriter, ObjectGroupsInJson) {
  MapObject a;
  a.id = 3;
  a.x = 10;
  a.y = 20;
  a.w = 5;
  a.h = 6;
  // Copied after the position and size are set, so the two objects differ only in id and in what
  // makes the second one a tile.
  MapObject b = a;
  b.id = 4;
  b.kind = MapObject::kTile;
  b.tile = 2;
  b.flipX = true;
  MapLayerInfo layer = ObjectLayer("things", {a, b});
  layer.ObjectPart()->colour = Rgb{255, 0, 16};
  const std::string tmj = Write({layer}, {0}, {Tiles("a", 64, 16)}, true);
  // Tile 2 has gid 3, and the flip across adds 0x80000000: 2147483648 + 3 = 2147483651. That is
  // more than a signed 32-bit integer holds, so the gid has to be written as unsigned.
  EXPECT_THAT(tmj, HasSubstr(
                       "    { \"type\": \"objectgroup\", \"id\": 1, \"name\": \"things\", \"color\": \"#ff0010\", "
                       "\"draworder\": \"topdown\", \"x\": 0, \"y\": 0, \"visible\": true, \"opacity\": 1, "
                       "\"offsetx\": 0, \"offsety\": 0, \"parallaxx\": 1, \"parallaxy\": 1,\n"
                       "      \"objects\": [\n"
                       "        { \"id\": 3, \"name\": \"\", \"type\": \"\", \"x\": 10, \"y\": 20, \"width\": 5, "
                       "\"height\": 6, \"rotation\": 0, \"visible\": true },\n"
                       "        { \"id\": 4, \"name\": \"\", \"type\": \"\", \"x\": 10, \"y\": 20, \"width\": 5, "
                       "\"height\": 6, \"rotation\": 0, \"visible\": true, \"gid\": 2147483651 }\n"
                       "      ] }\n"));
  const json::Value v = ReadTmj(tmj);
  EXPECT_EQ(v.Find("tilesets")->items.size(), 1u);  // an object layer's tile set is written
}

TEST(TiledWriter, TemplateTextsAreMadeInBothForms) {
  MapObject templ;
  templ.id = 7;
  templ.name = "door";
  templ.w = 16;
  templ.h = 32;
  std::vector<MapObject> templates = {templ};
  // Keyed by the template's id, as the texts are: the text made for id 7 is found under 7.
  std::map<uint32_t, std::string> files = {{7, "map door.tx"}};
  for (bool json : {false, true}) {
    std::map<uint32_t, std::string> texts;
    // The struct holds only pointers; Write fills texts through it. The returned map text isn't
    // needed here.
    TiledTemplateOut out{&templates, &files, &texts};
    Write({}, {}, {}, json, nullptr, nullptr, &out);
    ASSERT_EQ(texts.size(), 1u);
    // The template text is XML even when the map is JSON, so one expected string serves both runs.
    // The object's id, its position and the file name don't appear in it.
    EXPECT_EQ(texts[7],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template>\n"
              " <object name=\"door\" width=\"16\" height=\"32\"/>\n</template>\n");
  }
}

}  // namespace
}  // namespace tiled_writer_test
}  // namespace qrl
