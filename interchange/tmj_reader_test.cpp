/*
 * Feeds small map texts to the TMJ reader and compares the map, pending layers, notes and error
 * sentence with what is expected. Whole maps go through ReadTmj, which gathers these results in a
 * JsonRead; tile sets and templates outside the map come from a MemoryFiles, whose `asked` counts
 * show how often a path was requested. Object reading and the TX-to-JSON step are also called
 * directly on parsed fragments. Where older and newer spellings mean the same, both are read and
 * the results must be equal. One test works on real files, runs the installed tiled program on
 * them and is skipped without it.
 */
#include "interchange/tmj_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interchange/tests/tiled_test_support.h"
#include "interchange/tiled_properties.h"
#include "interchange/tmj_objects.h"
#include "interchange/tmj_templates.h"

namespace qrl {
namespace {

using namespace tiled_test;

// What one read leaves behind. `layers` holds the pending layers apart from `map`, because
// ParseTmj hands them back with their cells not yet placed; `error` has a meaning when `ok` is
// false.
struct JsonRead {
  TiledMap map;
  std::vector<PendingLayer> layers;
  std::string error;
  bool ok = false;
};

// Without `files` a default-built reader is passed, which suits texts that name no outside file.
JsonRead ReadTmj(const std::string& text, MemoryFiles* files = nullptr) {
  JsonRead r;
  // CurrentTiledTypes is shared state outside the reader, pointed at this map's own property types
  // while the read runs. It goes back to null before returning, since it would otherwise keep
  // pointing into a result the caller may already have destroyed.
  CurrentTiledTypes = &r.map.propertyTypes;
  r.ok = ParseTmj(text, files ? files->Reader() : TiledFileReader(), r.map, r.error, r.layers);
  CurrentTiledTypes = nullptr;
  return r;
}

// A member of the wrong JSON type counts as absent instead of failing the read; a root that isn't
// a map does fail it.
TEST(TmjReader, RootAndMemberRules) {
  struct Case {
    const char* text;
    const char* error;  // empty: read
    int32_t width;
  };
  // Sizes round to the nearest whole number with halves away from zero: 20.5 gives 21 and -2.5
  // gives -3. The string "20" is no number, so the width stays 0. A "type" of 5 isn't a string and
  // doesn't disqualify the root, while the string "tileset" does.
  const Case cases[] = {
      {R"({"width":20.5})", "", 21},
      {R"({"width":-2.5})", "", -3},
      {R"({"width":"20"})", "", 0},
      {R"({"type":5,"width":1})", "", 1},
      {R"({"type":"tileset"})", "It isn't a Tiled map.", 0},
      {R"([1])", "It isn't a Tiled map.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonRead r = ReadTmj(c.text);
    EXPECT_EQ(r.ok, std::string(c.error).empty());
    if (r.ok) {
      EXPECT_EQ(r.map.width, c.width);
    } else {
      EXPECT_EQ(r.error, c.error);
    }
  }
  // Text cut off in the middle is a JSON error, and the sentence must tell where it happened.
  JsonRead bad = ReadTmj("{\"width\":");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find(" at line "), std::string::npos);
  // The number 1 is not the boolean true, so "infinite" stays false.
  JsonRead flags = ReadTmj(R"({"infinite":1,"orientation":"isometric"})");
  EXPECT_FALSE(flags.map.infinite);
  EXPECT_EQ(flags.map.shape.kind, MapShape::kIsometric);
}

// Files of Tiled before 1.2 keep a tile set's tiles in one object keyed by
// the tile id: read as the list of objects with their "id" is.
TEST(TmjReader, TilesKeyedByIdAsOlderFilesKeepThem) {
  // One tile's members, starting with its opening brace, shared by both spellings. The list form
  // cuts that brace off with substr(1) and puts {"id":3, in its place; the keyed form uses the
  // text whole after the key "3".
  const std::string tile3 =
      R"({"image":"b.png","animation":[{"tileid":1,"duration":100},{"tileid":3,"duration":50}],)"
      R"("objectgroup":{"objects":[{"x":2,"y":3,"width":4,"height":5}]}})";
  const std::string listed = R"({"tilesets":[{"firstgid":1,"name":"old","tilewidth":8,"tileheight":8,"tiles":[)"
                             R"({"id":0,"image":"a.png"},{"id":3,)" +
                             tile3.substr(1) + "]}]}";
  // The last two entries are there to be dropped: "x" is no tile id, and 7 holds a number instead
  // of an object. Were either kept, the comparison with the listed form would fail.
  const std::string keyed = R"({"tilesets":[{"firstgid":1,"name":"old","tilewidth":8,"tileheight":8,"tiles":{)"
                            R"("0":{"image":"a.png"},"3":)" +
                            tile3 + R"(,"x":{"image":"c.png"},"7":5}}]})";
  const JsonRead a = ReadTmj(listed), b = ReadTmj(keyed);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.map.tilesets.size(), 1u);
  const TiledTileset& old = b.map.tilesets[0];
  EXPECT_EQ(old.tileImages, (std::map<uint32_t, std::string>{{0, "a.png"}, {3, "b.png"}}));
  EXPECT_EQ(old.animations.at(3), (std::vector<TiledFrame>{{1, 100}, {3, 50}}));
  ASSERT_EQ(old.collisions.at(3).size(), 1u);
  EXPECT_EQ(old.collisions.at(3)[0].w, 4);
  // Compares the whole tile set, so a difference in a member not checked above shows up too.
  EXPECT_EQ(old, a.map.tilesets[0]);
}

// A map whose one tile set keeps its tiles' properties in Tiled 1.0's form:
// "tileproperties" keyed by the tile id, their types in "tilepropertytypes".
// `tiles` goes in as the tile set's "tiles" member when not empty.
std::string OldTilePropertiesMap(const std::string& tiles = "") {
  // Tiles 0 and 3 have type words, while tile 1 has none and must be typed by its values. `tiles`
  // is pasted in as raw JSON followed by a comma, so it must be one complete value.
  return R"({"type":"map","version":1,"tiledversion":"1.0.3","orientation":"orthogonal",)"
         R"("renderorder":"right-down","width":2,"height":1,"tilewidth":8,"tileheight":8,"nextobjectid":1,)"
         R"("infinite":false,"layers":[{"type":"tilelayer","name":"a","width":2,"height":1,"x":0,"y":0,)"
         R"("opacity":1,"visible":true,"data":[1,2]}],"tilesets":[{"firstgid":1,"name":"s","tilewidth":8,)"
         R"("tileheight":8,"tilecount":4,"columns":2,"image":"t.png","imagewidth":16,"imageheight":16,)"
         R"("margin":0,"spacing":0,)" +
         (tiles.empty() ? std::string() : R"("tiles":)" + tiles + ",") +
         R"("tileproperties":{"0":{"solid":true,"name":"grass","speed":1.5,"hp":3,"tint":"#ff00ff00"},)"
         R"("3":{"door":"file.txt"},"1":{"n":2,"f":2.5,"b":false,"s":"x"}},)"
         R"("tilepropertytypes":{"0":{"solid":"bool","name":"string","speed":"float","hp":"int","tint":"color"},)"
         R"("3":{"door":"file"}}}]})";
}

// Tiled before 1.2 keeps a tile set's tile properties apart from its tiles:
// read as the newer form's properties are, with untyped values typed by
// what they hold, and a tile given properties in the newer form keeps those.
TEST(TmjReader, TilePropertiesKeptApartAsOlderFilesKeepThem) {
  // The same properties in the newer form, in the same order within a tile, since the lists are
  // compared in order. The order of the tiles doesn't matter: the result is a map keyed by tile
  // id.
  const std::string newer =
      R"({"tilesets":[{"firstgid":1,"name":"s","tilewidth":8,"tileheight":8,"tiles":[)"
      R"({"id":0,"properties":[{"name":"solid","type":"bool","value":true},{"name":"name","type":"string",)"
      R"("value":"grass"},{"name":"speed","type":"float","value":1.5},{"name":"hp","type":"int","value":3},)"
      R"({"name":"tint","type":"color","value":"#ff00ff00"}]},)"
      R"({"id":3,"properties":[{"name":"door","type":"file","value":"file.txt"}]},)"
      R"({"id":1,"properties":[{"name":"n","type":"int","value":2},{"name":"f","type":"float","value":2.5},)"
      R"({"name":"b","type":"bool","value":false},{"name":"s","type":"string","value":"x"}]}]}]})";
  const JsonRead old = ReadTmj(OldTilePropertiesMap()), want = ReadTmj(newer);
  ASSERT_TRUE(old.ok) << old.error;
  ASSERT_TRUE(want.ok) << want.error;
  ASSERT_EQ(old.map.tilesets.size(), 1u);
  const auto& props = old.map.tilesets[0].tileProperties;
  EXPECT_EQ(props, want.map.tilesets[0].tileProperties);
  ASSERT_EQ(props.count(0), 1u);
  ASSERT_EQ(props.at(0).size(), 5u);
  // Properties keep the order of the file, so "solid" comes first, with its value stored as the
  // text "true".
  EXPECT_EQ(props.at(0)[0], (Property{"solid", PropertyKind::Bool, "", "true", {}}));
  // Tile 1 has no type words: 2 becomes an Int and 2.5 a Float. Tile 3's value is a plain string
  // in the file, and its type word "file" makes it a File.
  EXPECT_EQ(props.at(1)[0].kind, PropertyKind::Int);
  EXPECT_EQ(props.at(1)[1].kind, PropertyKind::Float);
  EXPECT_EQ(props.at(3)[0].kind, PropertyKind::File);

  // Both forms: the newer one's properties win for its tile; the others stay.
  const JsonRead both = ReadTmj(
      OldTilePropertiesMap(R"([{"id":0,"properties":[{"name":"hp","type":"int","value":9}]},{"id":3,"image":"d.png"}])"));
  ASSERT_TRUE(both.ok) << both.error;
  const auto& mixed = both.map.tilesets[0].tileProperties;
  // The forms are merged by tile, not by property: tile 0 ends up with just hp = 9, and its older
  // solid, name, speed and tint are gone. Tile 3 is in the newer list too, but without properties,
  // so it keeps its older ones.
  EXPECT_EQ(mixed.at(0), (std::vector<Property>{{"hp", PropertyKind::Int, "", "9", {}}}));
  EXPECT_EQ(mixed.at(3), props.at(3));
  EXPECT_EQ(mixed.at(1), props.at(1));

  // Keys that name no tile, and values of no property kind, are left out.
  const JsonRead odd = ReadTmj(R"({"tilesets":[{"firstgid":1,"name":"s","tilewidth":8,"tileheight":8,)"
                               R"("tileproperties":{"x":{"a":1},"2":{"a":null,"b":[1],"c":{}},"4":5,)"
                               R"("5":{"k":"v"}},"tilepropertytypes":{"5":"int"}}]})");
  ASSERT_TRUE(odd.ok) << odd.error;
  // Tile 2 gets no entry at all, not an empty list, because null, an array and an object are each
  // no property. The types for tile 5 are a string instead of an object, so they are passed over
  // and "v" is typed by its value.
  EXPECT_EQ(odd.map.tilesets[0].tileProperties,
            (std::map<uint32_t, std::vector<Property>>{{5, {{"k", PropertyKind::String, "", "v", {}}}}}));
}

// Tiled's own converter (Debian's "tiled" package) turns such a file into
// the newer form: both read the same.
TEST(TmjReader, OldTilePropertiesReadAsTiledConvertsThem) {
  if (std::system("command -v tiled >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tiled isn't installed (Debian package \"tiled\"): its conversion isn't compared.";
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder; what an
  // earlier process with the same id left is cleared first.
  const fs::path folder = fs::temp_directory_path() / ("qrl_tmj_old_properties_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "run");
  // Qt expects the runtime folder to be open to its owner alone.
  fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string text = OldTilePropertiesMap(R"({"3":{"image":"d.png"}})");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // command starts.
  std::ofstream(folder / "old.json") << text;
  const std::string f = folder.string();
  // The offscreen platform lets tiled run without a display. HOME and the XDG folders point into
  // the test's folder, so the user's own Tiled settings neither affect the result nor get changed.
  const std::string command = "cd '" + f + "' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + f + "/run' HOME='" + f +
                              "' XDG_CONFIG_HOME='" + f + "' tiled --export-map json old.json new.json >tiled.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::stringstream converted;
  converted << std::ifstream(folder / "new.json").rdbuf();
  // Makes sure the converter really changed the form. Had it copied the older members through, the
  // comparison below would test the older form against itself.
  ASSERT_NE(converted.str().find("\"properties\""), std::string::npos) << converted.str();
  ASSERT_EQ(converted.str().find("tileproperties"), std::string::npos) << converted.str();
  JsonRead ours = ReadTmj(text), tiled = ReadTmj(converted.str());
  ASSERT_TRUE(ours.ok) << ours.error;
  ASSERT_TRUE(tiled.ok) << tiled.error;
  ASSERT_EQ(ours.map.tilesets.size(), 1u);
  ASSERT_EQ(tiled.map.tilesets.size(), 1u);
  // Tiled writes a tile's properties sorted by name, and a whole number it
  // had no type for with Qt's type word ("qlonglong"), read as a whole number.
  auto sorted = [](std::map<uint32_t, std::vector<Property>> all) {
    for (auto& [id, list] : all)
      std::sort(list.begin(), list.end(), [](const Property& a, const Property& b) { return a.name < b.name; });
    return all;
  };
  EXPECT_EQ(sorted(ours.map.tilesets[0].tileProperties), sorted(tiled.map.tilesets[0].tileProperties));
  EXPECT_EQ(ours.map.tilesets[0].tileProperties.size(), 3u);
  EXPECT_EQ(tiled.map.tilesets[0].tileImages.at(3), "d.png");
  // Reached when no ASSERT has stopped the test; after a failed one the folder stays, with
  // old.json and whatever tiled.log and new.json hold.
  fs::remove_all(folder);
}

// Entries that can't be read are dropped with a note and the later ones move up, so positions in
// `tilesets` don't match positions in the JSON list.
TEST(TmjReader, TileSetsInlineAndExternal) {
  MemoryFiles files;
  // Values out of range are pulled in, not refused. Wang colours are cut to whole numbers and held
  // to 0..255, so 300, -5, 2.9 become 255, 0, 2. The second wang tile has seven numbers where
  // eight are needed and is dropped. Tile ids below 0 become 0, and a frame's missing or zero
  // duration becomes 1.
  files.files["sets/trees.tsj"] = R"({"name":"trees","tilewidth":16,"tileheight":16,
      "wangsets":[{"name":"w","type":"Edge","colors":[{"name":"c"}],
        "wangtiles":[{"tileid":1,"wangid":[300,-5,2.9,0,0,0,0,0]},{"tileid":2,"wangid":[1,1,1,1,1,1,1]}]}],
      "tiles":[{"id":-1,"image":"oak.png","properties":[]},
               {"id":3,"animation":[{"tileid":-3},{"tileid":2,"duration":0}],
                "objectgroup":{"objects":[{"x":1,"ellipse":true}]},"properties":[{"name":"p","value":"v"}]}]})";
  files.files["x.tsx"] = R"(<tileset name="xml"><image source="x.png" trans="00ff80"/></tileset>)";
  // XML just as x.tsx is, but under an upper-case ending: it yields a note and no tile set.
  files.files["caps.TSX"] = R"(<tileset name="xml"/>)";
  JsonRead r = ReadTmj(R"({"tilesets":[
      {"firstgid":1,"source":"sets/trees.tsj"},
      {"firstgid":10,"source":"x.tsx"},
      {"firstgid":20,"source":"caps.TSX"},
      {"firstgid":30,"source":"gone.tsj"},
      {"firstgid":40,"name":"inline","image":"in/line.png","imagewidth":32,"margin":1,"transparentcolor":"#ff00ff",
       "tileoffset":{"x":-32,"y":16}},
      5,
      {"firstgid":50,"source":"sets/trees.tsj"}]})",
                       &files);
  ASSERT_TRUE(r.ok) << r.error;
  // Seven entries less caps.TSX and gone.tsj. What remains is trees, x.tsx, the inline set, the
  // bare 5, and trees again.
  ASSERT_EQ(r.map.tilesets.size(), 5u);
  const TiledTileset& trees = r.map.tilesets[0];
  EXPECT_TRUE(trees.isCollection);
  // The picture path is written relative to the tile set's file, so its folder "sets/" goes in
  // front. The inline set's path further down stays as it is.
  EXPECT_EQ(trees.tileImages.at(0), "sets/oak.png");
  // An empty property list leaves no entry for the tile.
  EXPECT_EQ(trees.tileProperties.count(0), 0u);
  EXPECT_EQ(trees.tileProperties.count(3), 1u);
  EXPECT_EQ(trees.animations.at(3), (std::vector<TiledFrame>{{0, 1}, {2, 1}}));
  EXPECT_EQ(trees.collisions.at(3)[0].kind, MapObject::kEllipse);
  ASSERT_EQ(trees.wangSets.size(), 1u);
  // "Edge" with a capital isn't taken as the edge kind, and the set falls back to Corner. Its
  // colour gives no "color" and comes out red.
  EXPECT_EQ(trees.wangSets[0].kind, WangSetKind::Corner);
  EXPECT_EQ(trees.wangSets[0].colours[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(trees.wangSets[0].wangIds.size(), 1u);
  EXPECT_EQ(trees.wangSets[0].wangIds.at(1), (WangId{255, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.map.tilesets[1].image, "x.png");
  EXPECT_EQ(r.map.tilesets[1].transparentColour, (Rgb{0, 255, 128}));  // Tiled's picture-wide see-through colour
  EXPECT_EQ(r.map.tilesets[2].transparentColour, (Rgb{255, 0, 255}));
  EXPECT_EQ(r.map.tilesets[2].tileOffsetX, -32);  // where Tiled draws the tiles from their cells
  EXPECT_EQ(r.map.tilesets[2].tileOffsetY, 16);
  EXPECT_EQ(r.map.tilesets[1].tileOffsetX, 0);
  EXPECT_FALSE(trees.transparentColour);
  EXPECT_EQ(r.map.tilesets[2].image, "in/line.png");
  EXPECT_EQ(r.map.tilesets[2].imageWidth, 32);
  TiledTileset defaults;
  defaults.isCollection = true;  // no picture
  EXPECT_EQ(r.map.tilesets[3], defaults);  // an entry that is not an object
  EXPECT_EQ(r.map.tilesets[4].firstGid, 50);
  // A tile set named twice is asked for twice; templates, by contrast, are asked for once per
  // path.
  EXPECT_EQ(files.asked["sets/trees.tsj"], 2);
  ASSERT_EQ(r.map.notes.size(), 2u);
  EXPECT_EQ(r.map.notes[0].rfind("caps.TSX: ", 0), 0u);
  EXPECT_EQ(r.map.notes[1], "The tile set file gone.tsj wasn't found.");
}

// Long arrays of plain integers are taken out of the text before it is
// parsed and read exactly as the JSON reader reads them; everything else
// stays in the text.
TEST(TmjReader, LongCellArraysAreLiftedAndReadTheSame) {
  struct Case {
    std::string array;
    bool lifted;
  };
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += (i ? "," : "") + std::to_string(i * 977);
  // The second case mixes in spaces, a line break, a negative number and values beyond 32 bits,
  // which must not keep an array from being lifted. The refused ones show that a single unsuitable
  // number keeps the whole array in the text.
  const Case cases[] = {
      {"[" + wide + "]", true},
      {"[ 2147483649 , -1,\n0,4294967297,  5,6,7,8,9,10,11,12,13 ]", true},
      {"[1,2,3]", false},                                              // short
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,1.5]", false},               // a fraction
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,1e3]", false},               // an exponent
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,\"7\"]", false},            // a string
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,07]", false},                // not JSON
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,1234567890123456]", false},  // past a double's exact digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    // The layer also has a property whose name is "data" and whose value looks like an array.
    // There "data" is a value and not a key, so it must stay in the text; the property count
    // checked below would show damage.
    const std::string text = R"({"width":64,"height":1,"layers":[{"type":"tilelayer","name":"a","data":)" + c.array +
                             R"(,"properties":[{"name":"data","type":"string","value":"[1,2]"}]}]})";
    std::string rest;
    TiledLiftedCells lifted;
    // Called directly just to learn whether the array is lifted. ReadTmj then reads the original
    // text on its own, so both outcomes are held to the same expected cells.
    EXPECT_EQ(LiftTmjCellArrays(text, rest, lifted), c.lifted);
    JsonRead r = ReadTmj(text);
    // The array parsed by the plain JSON reader is the yardstick for the cells.
    json::Value plain;
    if (!json::Parse(c.array, plain)) {
      EXPECT_FALSE(r.ok);  // "07" is no JSON: the map is refused as before
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    // The layer is 64 cells wide and the arrays are shorter, so the cells after the last number
    // must be 0. An item that isn't a number, such as "7", also counts as 0.
    std::vector<uint32_t> expected(64, 0);
    for (size_t i = 0; i < plain.items.size() && i < 64; ++i)
      expected[i] = plain.items[i].type == json::Type::Number ? TmjTileNumber(plain.items[i].number) : 0;
    ASSERT_EQ(r.layers.size(), 1u);
    EXPECT_EQ(r.layers[0].chunks[0].cells, expected);
    ASSERT_EQ(r.layers[0].properties.size(), 1u);
  }
  // A text that already holds the marker is read as it stands.
  const std::string marked = R"({"width":2,"height":1,"layers":[{"type":"tilelayer","data":"\u0001qrl-cells:0"},)"
                             R"({"type":"tilelayer","data":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]}]})";
  std::string rest;
  TiledLiftedCells lifted;
  EXPECT_FALSE(LiftTmjCellArrays(marked, rest, lifted));
  EXPECT_FALSE(ReadTmj(marked).ok);
}

// Groups vanish into their children: names are joined with slashes, opacities multiplied, offsets
// added, and a hidden group hides what is in it.
TEST(TmjReader, LayersFlattenAndCellsRead) {
  const std::string zlib = Base64(Deflate(CellBytes({1, 2, 3, 4})));
  JsonRead r = ReadTmj(R"({"width":2,"height":2,"layers":[
      {"type":"group","name":"Level","opacity":0.5,"offsetx":10.5,"visible":false,"layers":[
        {"type":"group","name":"Walls","layers":[
          {"type":"tilelayer","name":"a","opacity":0.5,"offsetx":0.4,"visible":true,"data":[1,2,3]},
          {"type":"imagelayer","name":"Sky"}]}]},
      {"type":"tilelayer","name":"b","data":[2147483649,-1,"7",4,5]},
      {"type":"tilelayer","name":"c","encoding":"base64","compression":"zlib","data":")" +
                       zlib + R"("},
      {"type":"tilelayer","name":"d","chunks":[],"data":[1,1,1,1]},
      {"type":"unknown","name":"skipped"},
      7,
      {"type":"objectgroup","name":"o","color":"#00ff00","locked":true,
       "objects":[{"id":1},{"id":2,"qrl-template":"t.json"},{"id":3}]},
      {"type":"imagelayer","name":"far","image":"far.png","repeaty":true}]})");
  ASSERT_TRUE(r.ok) << r.error;
  // The layers a, b, c, d, o and far. "Sky" has no picture and leaves a note; the unknown type and
  // the bare 7 are dropped without one.
  ASSERT_EQ(r.layers.size(), 6u);
  EXPECT_EQ(r.layers[0].name, "Level/Walls/a");
  // Layer a is visible itself, but its outermost group isn't. The opacity is 0.5 x 0.5, with the
  // middle group giving none, and the offset 10.5 + 0.4 = 10.9 is stored as 11.
  EXPECT_FALSE(r.layers[0].visible);
  EXPECT_FLOAT_EQ(r.layers[0].opacity, 0.25f);
  EXPECT_EQ(r.layers[0].offsetX, 11);
  // A number array of the wrong length is fitted to the 2 x 2 layer: three numbers are filled up
  // with 0, and layer b's fifth is ignored. In b, -1 wraps to 4294967295 and the string "7"
  // becomes 0.
  EXPECT_EQ(r.layers[0].chunks[0].cells, (std::vector<uint32_t>{1, 2, 3, 0}));
  EXPECT_EQ(r.layers[1].chunks[0].cells, (std::vector<uint32_t>{2147483649u, 4294967295u, 0, 4}));
  EXPECT_EQ(r.layers[2].chunks[0].cells, (std::vector<uint32_t>{1, 2, 3, 4}));
  // A "chunks" member wins over "data" even when it is empty.
  EXPECT_TRUE(r.layers[3].chunks.empty());
  // Runs parallel to the layer's objects, with an empty string for those without a template.
  EXPECT_EQ(r.layers[4].objectTemplates, (std::vector<std::string>{"", "t.json", ""}));
  EXPECT_EQ(r.layers[4].color, (Rgb{0, 255, 0}));
  EXPECT_TRUE(r.layers[4].locked);
  EXPECT_TRUE(r.layers[5].repeatY);
  ASSERT_EQ(r.map.notes.size(), 1u);
  EXPECT_EQ(r.map.notes[0], "The image layer \"Sky\" has no picture: left out.");
}

// Cell data is where the reader gives up on the whole map instead of leaving a note.
TEST(TmjReader, UnreadableCellDataStopsTheRead) {
  const std::string unreadable = "A layer's data isn't in a form that can be read.";
  // A string needs the encoding "base64" in exactly that spelling. Too few cells are an error
  // here, unlike in a number array, which is filled up with zeros. The size is checked as well, so
  // a width of 70000 fails although its array is empty.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"tilelayer","data":"AQAAAA=="})", unreadable},
      {R"({"type":"tilelayer","encoding":"csv","data":"1,2"})", unreadable},
      {R"({"type":"tilelayer","encoding":"Base64","data":"AQAAAA=="})", unreadable},
      {R"({"type":"tilelayer","data":5})", unreadable},
      {R"({"type":"tilelayer","chunks":[{"width":1,"height":1}]})", unreadable},
      {R"({"type":"tilelayer","encoding":"base64","data":"AQAAAA=="})", "A layer has fewer cells than its size says."},
      {R"({"type":"tilelayer","width":70000,"data":[]})", "The map's size can't be used."},
  };
  for (const auto& [layer, error] : cases) {
    SCOPED_TRACE(layer);
    JsonRead r = ReadTmj(R"({"width":2,"height":2,"layers":[)" + layer + "]}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, error);
  }
}

// Members of the wrong type fall back to their defaults, and ReadTmjObject still returns an
// object.
TEST(TmjObjects, MemberRulesOfObjects) {
  struct Case {
    const char* json;
    int32_t id;
    const char* className;
    uint8_t kind;
    int32_t tile;
    bool visible;
    uint32_t overrides;
  };
  // A "class" that is present but no string still keeps "type" from being used. "visible" hides
  // the object just for a real false, not for 0. A gid beside "ellipse" sets the tile but leaves
  // the kind alone, and its top bit makes the stored int32_t negative. A negative "qrl-own" counts
  // as 0.
  const Case cases[] = {
      {R"({"id":-4})", 0, "", MapObject::kRectangle, -1, true, 0},
      {R"({"id":2.5,"class":5,"type":"door"})", 3, "", MapObject::kRectangle, -1, true, 0},
      {R"({"id":"7","type":"door","visible":0})", 0, "door", MapObject::kRectangle, -1, true, 0},
      {R"({"visible":false,"gid":"5"})", 0, "", MapObject::kRectangle, -1, false, 0},
      {R"({"gid":2147483649,"ellipse":true})", 0, "", MapObject::kEllipse, int32_t(2147483649u), true, 0},
      {R"({"ellipse":false,"point":1})", 0, "", MapObject::kRectangle, -1, true, 0},
      {R"({"text":"Hello"})", 0, "", MapObject::kRectangle, -1, true, 0},
      {R"({"qrl-own":-3})", 0, "", MapObject::kRectangle, -1, true, 0},
      {R"({"qrl-own":5})", 0, "", MapObject::kRectangle, -1, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const MapObject o = ReadTmjObject(JsonText(c.json));
    EXPECT_EQ(o.id, c.id);
    EXPECT_EQ(o.className, c.className);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.tile, c.tile);
    EXPECT_EQ(o.visible, c.visible);
    EXPECT_EQ(o.overrides, c.overrides);
  }
  // With both members present the points are appended in turn and the later kind stays. An entry
  // that isn't an object still makes a point, (0, 0), and a missing coordinate is 0.
  const MapObject poly = ReadTmjObject(JsonText(R"({"polygon":[{"x":1,"y":2},3,{"x":5}],"polyline":[{"y":1}]})"));
  EXPECT_EQ(poly.kind, MapObject::kPolyline);
  EXPECT_EQ(poly.points, (std::vector<MapPoint>{{1, 2}, {0, 0}, {5, 0}, {0, 1}}));
  const MapObject text = ReadTmjObject(JsonText(
      R"({"text":{"pixelsize":12.5,"halign":"left","valign":"center","color":"#0000ff","bold":true},)"
      "\"qrl-ownprops\":\"hp\\u001f\\u001fspeed\"}"));
  EXPECT_EQ(text.kind, MapObject::kText);
  EXPECT_EQ(text.textSize, 13);
  EXPECT_EQ(text.alignH, 0);
  EXPECT_EQ(text.alignV, 1);
  EXPECT_EQ(text.colourB, 255);
  EXPECT_TRUE(text.bold);
  // The names come as one string with the control character U+001F between them, and it is split
  // there.
  EXPECT_EQ(text.ownProps, (std::vector<std::string>{"hp", "speed"}));
  // An empty "text" object is enough to make a text, with the default size 16, whereas the string
  // "Hello" in the cases above is not.
  const MapObject empty = ReadTmjObject(JsonText(R"({"text":{}})"));
  EXPECT_EQ(empty.kind, MapObject::kText);
  EXPECT_EQ(empty.textSize, 16);
}

// A template fills in what the object leaves out. `overrides` and `ownProps` record what the
// object wrote itself.
TEST(TmjTemplates, ObjectsTakeTheTemplatesMembers) {
  MemoryFiles files;
  files.files["templates/door.tx"] = R"(<template><tileset firstgid="1" source="../tiles.tsx"/>
      <object id="9" name="door" type="gate" width="16" height="32" gid="2147483651" visible="1">
        <properties><property name="hp" type="int" value="7"/><property name="speed" type="float" value="1.5"/>
          <property name="open" type="bool" value="1"/><property name="say">hello</property></properties>
      </object></template>)";
  files.files["templates/box.json"] = R"({"type":"template","object":{"name":"box","ellipse":true}})";
  files.files["list.json"] = R"([1,2])";
  files.files["tiles.tsx"] = R"(<tileset name="tiles"/>)";
  files.files["root.tx"] = R"(<object/>)";
  JsonRead r = ReadTmj(R"({"tilesets":[{"firstgid":101,"source":"tiles.tsx"}],"layers":[
      {"type":"objectgroup","objects":[
        {"id":1,"x":1,"y":2,"template":"templates/door.tx"},
        {"id":2,"name":"mine","width":4,"visible":true,"template":"templates/door.tx",
         "properties":[{"name":"hp","type":"int","value":1}]},
        {"id":3,"gid":5,"template":"templates/door.tx"},
        {"id":4,"template":"missing.json"},
        {"id":5,"template":"missing.json"},
        {"id":6,"template":"list.json"},
        {"id":7,"template":"root.tx"}]},
      {"type":"group","layers":[{"type":"objectgroup","objects":[{"template":"templates/box.json"}]}]}]})",
                       &files);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(files.asked["templates/door.tx"], 1);
  EXPECT_EQ(files.asked["missing.json"], 1);
  ASSERT_EQ(r.map.templates.size(), 2u);
  EXPECT_EQ(r.map.templates[0].source, "templates/door.tx");
  // 2147483651 is the flip bit plus 3. The template numbers its set from 1, so 3 is that set's
  // tile 2, and the map numbers the same set from 101: 101 + 2 = 103, with the flip bit put back.
  // The sets are matched although the template writes the path as ../tiles.tsx from its own
  // folder.
  EXPECT_EQ(uint32_t(r.map.templates[0].object.tile), 103u | kTiledFlipX);
  EXPECT_EQ(r.map.templates[1].source, "templates/box.json");
  const std::vector<MapObject>& objects = r.layers[0].objects;
  ASSERT_EQ(objects.size(), 7u);
  EXPECT_EQ(objects[0].id, 1);
  EXPECT_EQ(objects[0].name, "door");
  EXPECT_EQ(objects[0].className, "gate");
  EXPECT_EQ(uint32_t(objects[0].tile), 103u | kTiledFlipX);
  // The object's id and position are its own in any case and don't count as overrides.
  EXPECT_EQ(objects[0].overrides, 0u);
  ASSERT_EQ(objects[0].properties.size(), 4u);
  EXPECT_EQ(objects[0].properties[0].value, "7");
  EXPECT_EQ(objects[0].properties[2].value, "false");  // bool "1" is not "true"
  EXPECT_EQ(objects[0].properties[3].value, "hello");
  // An override means the member was written, not that it differs: "visible" is true in the
  // template as well. Width alone is enough to mark the size.
  EXPECT_EQ(objects[1].overrides,
            MapObject::kOverrideName | MapObject::kOverrideSize | MapObject::kOverrideVisible);
  EXPECT_EQ(objects[1].ownProps, (std::vector<std::string>{"hp"}));
  // The object's hp takes the place of the template's, in the same position, and the other three
  // are added from the template.
  ASSERT_EQ(objects[1].properties.size(), 4u);
  EXPECT_EQ(objects[1].properties[0].value, "1");
  // A gid written in the map already uses the map's numbering, so 5 is not shifted the way the
  // template's is.
  EXPECT_EQ(objects[2].tile, 5);
  EXPECT_EQ(objects[2].overrides, MapObject::kOverrideTile);
  // Objects whose template couldn't be read get an empty string, so the list still matches the
  // seven objects.
  EXPECT_EQ(r.layers[0].objectTemplates,
            (std::vector<std::string>{"templates/door.tx", "templates/door.tx", "templates/door.tx", "", "", "", ""}));
  EXPECT_EQ(r.layers[1].objects[0].kind, MapObject::kEllipse);
  const std::string missing = "couldn't be read: objects made from it come in as written in the map.";
  // missing.json is asked for once but noted twice, as the notes go by object and not by file.
  ASSERT_EQ(r.map.notes.size(), 4u);
  EXPECT_EQ(r.map.notes[0], "The template missing.json " + missing);
  EXPECT_EQ(r.map.notes[1], "The template missing.json " + missing);
  EXPECT_EQ(r.map.notes[2], "The template list.json " + missing);
  EXPECT_EQ(r.map.notes[3], "The template root.tx " + missing);
}

// This map has no tile sets, so a template's tile has nothing it could be renumbered to.
TEST(TmjTemplates, TileSetsTheMapLacks) {
  MemoryFiles files;
  files.files["t.tx"] = R"(<template><tileset firstgid="1" source="gone.tsx"/><object gid="2"/></template)"
                        R"(>)";
  files.files["a.TX"] = R"(<template><object/></template>)";
  JsonRead r = ReadTmj(R"({"layers":[{"type":"objectgroup","objects":[{"template":"t.tx"},{"template":"t.tx","gid":3},
      {"template":"a.TX"}]}]})",
                       &files);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.map.notes.size(), 2u);  // the copy with its own tile gets none; a.TX is parsed as JSON
  EXPECT_EQ(r.map.notes[0], "The template t.tx uses a tile set this map doesn't: its tile is left out.");
  EXPECT_EQ(r.map.notes[1],
            "The template a.TX couldn't be read: objects made from it come in as written in the map.");
  // The tile that can't be placed becomes 0, not the -1 of an object that has no gid.
  EXPECT_EQ(r.map.templates[0].object.tile, 0);
  EXPECT_EQ(r.layers[0].objects[0].kind, MapObject::kRectangle);
}

// XML attributes are all text, so the conversion has to give them JSON types: "1.5" becomes a
// number and "0" becomes false for "visible" and "wrap", while the colour stays a string. The tile
// set's missing firstgid is written as 1, points become x/y objects, and the unknown <other/> is
// dropped. The result is compared as text, so the order of members counts too.
TEST(TmjTemplates, TxTemplatesInJsonForm) {
  const json::Value v = TxTemplateToJson(XmlText(R"(<template><tileset source="a.tsx"/>
      <object x="1.5" visible="0" name="n" gid="7"><polygon points="0,0 2,3"/>
        <text pixelsize="12" wrap="0" color="#fff">Hi</text></object><other/></template>)"));
  EXPECT_EQ(json::Write(v),
            R"({"type":"template","tileset":{"firstgid":1,"source":"a.tsx"},"object":{"x":1.5,"visible":false,)"
            R"("name":"n","gid":7,"polygon":[{"x":0,"y":0},{"x":2,"y":3}],)"
            R"("text":{"text":"Hi","pixelsize":12,"wrap":false,"color":"#fff"}}})");
}

}  // namespace
}  // namespace qrl
