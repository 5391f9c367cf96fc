/*
 * Tests the TMX and TSX readers and the merging of TX templates, on small texts written into the
 * tests. ReadTmx runs ParseTmx and keeps everything it gives in a Read, while MemoryFiles stands
 * in for the files a map names and counts how often each is asked for. The checks cover both what
 * is read and what is refused, with the exact notes where the reader words them itself. Together
 * they pin the line between a failed read and one that only loses a part.
 */
#include "interchange/tmx_reader.h"

#include <gtest/gtest.h>

#include "interchange/tests/tiled_test_support.h"
#include "interchange/tiled_properties.h"

namespace qrl {
namespace {

using namespace tiled_test;

// Everything one ParseTmx call gives. The layers are still pending, with decoded chunks but no
// placed cells.
struct Read {
  TiledMap map;
  std::vector<PendingLayer> layers;
  std::string error;
  bool ok = false;
};

// CurrentTiledTypes is shared state that must point at this map's types during the parse and be
// cleared before the result leaves. Without `files` the reader is empty, so any external tile set
// or template counts as missing.
Read ReadTmx(const std::string& text, MemoryFiles* files = nullptr) {
  Read r;
  CurrentTiledTypes = &r.map.propertyTypes;
  r.ok = ParseTmx(text, files ? files->Reader() : TiledFileReader(), r.map, r.error, r.layers);
  CurrentTiledTypes = nullptr;
  return r;
}

// CSV cells are taken out of the text before the XML is parsed and read as
// the element's text would be; a text holding the lifted word anywhere (the
// comment below) is read the plain way, which the lifted read must equal.
TEST(TmxReader, CsvCellsAreLiftedAndReadTheSame) {
  // Sixteen cells, from 1 up to 15 * 4099 + 1 = 61486, with a comma after the last. `wide` holds
  // two such rows and one more number, 33 cells; that number is 2^32 + 3, so both ways of reading
  // must treat a value beyond 32 bits alike.
  std::string row;
  for (int i = 0; i < 16; ++i) row += std::to_string(i * 4099 + 1) + ",";
  const std::string wide = row + "\n" + row + "4294967299";
  struct Case {
    std::string layer;
    int lifted;  // places lifted
  };
  // The cases differ in what decides the lifting: spaces and quote styles in the tag, a ">" inside
  // a quoted attribute, too few cells, a character reference in the text, another encoding, an
  // empty element, and chunks, which are lifted one by one.
  const Case cases[] = {
      {R"(<layer name="a" width="33" height="1"><data encoding="csv">)" + wide + "</data></layer>", 1},
      {R"(<layer name="a" width="33" height="1"><data compression='' encoding = 'csv' >)" + wide + "</data></layer>",
       1},
      {R"(<layer name="a" width="40" height="1"><data encoding="csv">)" + wide + "</data></layer>", 1},  // short
      {R"(<layer name="a" width="3" height="1"><data encoding="csv">1,2,3</data></layer>)", 0},  // small
      {R"(<layer name="a" width="33" height="1"><data encoding="csv">&#49;)" + wide + "</data></layer>", 0},
      {R"(<layer name="a" width="2" height="1"><data encoding="base64">AQAAAAIAAAA=</data></layer>)", 0},
      {R"(<layer name="a" width="2" height="1"><data encoding="csv"/></layer>)", 0},
      {R"(<layer name="a" width="16" height="1"><data title="a>b" encoding="csv">)" + row + "</data></layer>", 1},
      {R"(<layer name="a" width="16" height="2"><data encoding="csv">)"
       R"(<chunk x="0" y="0" width="16" height="1">)" + row + R"(</chunk>)"
       R"( <chunk x="0" y="1" width="16" height="1">)" + row + R"(</chunk></data></layer>)",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    const std::string text = R"(<map width="33" height="1" tilewidth="8" tileheight="8">)" + c.layer + "</map>";
    std::string rest;
    TiledLiftedCells lifted;
    // The return value must say whether anything was lifted, because ParseTmx picks the text to
    // parse by it.
    EXPECT_EQ(LiftTmxCsvCells(text, rest, lifted), c.lifted > 0);
    EXPECT_EQ(int(lifted.arrays.size()), c.lifted);
    const Read read = ReadTmx(text);
    const Read plain = ReadTmx(text + "<!-- qrl-cells: -->");
    // Success itself isn't required, only the same outcome: a case may fail as long as both reads
    // fail with the same error.
    EXPECT_EQ(read.ok, plain.ok);
    EXPECT_EQ(read.error, plain.error);
    // An assertion that stops here, since the loop indexes both lists by the same number.
    ASSERT_EQ(read.layers.size(), plain.layers.size());
    for (size_t i = 0; i < read.layers.size(); ++i) EXPECT_EQ(read.layers[i].chunks, plain.layers[i].chunks);
  }
}

TEST(TmxReader, MapAttributesAndRefusals) {
  Read r = ReadTmx(R"(<map width="20" height="10" tilewidth="16" tileheight="8" infinite="1"/>)");
  ASSERT_TRUE(r.ok);
  // The map states no orientation, so this is the default.
  EXPECT_EQ(r.map.orientation, "orthogonal");
  EXPECT_EQ(r.map.shape.kind, MapShape::kSquare);
  EXPECT_EQ(r.map.width, 20);
  EXPECT_EQ(r.map.tileHeight, 8);
  EXPECT_TRUE(r.map.infinite);

  // "hex" is taken as a hexagonal shape, while the orientation keeps the text as the map wrote it.
  Read hex = ReadTmx(R"(<map orientation="hex" staggeraxis="x" staggerindex="even" hexsidelength="6"/>)");
  EXPECT_EQ(hex.map.orientation, "hex");
  EXPECT_EQ(hex.map.shape.kind, MapShape::kHexagonal);
  EXPECT_EQ(hex.map.shape.hexSide, 6);

  // Well-formed XML with the wrong root is refused with the reader's own sentence.
  Read tileset = ReadTmx(R"(<tileset name="x"/>)");
  EXPECT_FALSE(tileset.ok);
  EXPECT_EQ(tileset.error, "It isn't a Tiled map (no <map>).");
  Read broken = ReadTmx(R"(<map><layer>)");
  EXPECT_FALSE(broken.ok);
  // Only checked for being there, as the wording comes from the XML parser.
  EXPECT_FALSE(broken.error.empty());
}

TEST(TmxReader, TileSetsInlineExternalAndMissing) {
  // Nine tile sets are named and each failing one fails differently: not there, broken JSON, the
  // wrong root element, and JSON under a suffix the reader doesn't take for JSON. Five remain.
  MemoryFiles files;
  files.files["sets/forest.tsx"] = R"(<tileset name="forest" tilewidth="16" tileheight="16" tilecount="4" columns="2">
      <image source="forest.png" width="32" height="32"/></tileset>)";
  files.files["sets/abs.tsx"] = R"(<tileset name="abs"><image source="/art/a.png"/></tileset>)";
  files.files["sets/drive.tsx"] = R"(<tileset name="drive"><image source="C:/art/a.png"/></tileset>)";
  files.files["trees.tsj"] = R"({"name":"trees","tiles":[{"id":0,"image":"oak.png"}]})";
  files.files["broken.json"] = R"({"name":)";
  files.files["wrong.tsx"] = R"(<map/>)";
  files.files["caps.TSJ"] = R"({"name":"caps"})";
  Read r = ReadTmx(R"(<map tilewidth="16" tileheight="16">
      <tileset firstgid="1" name="inline" tilewidth="8" tileheight="8" margin="1" spacing="2"><image source="in/line.png"/></tileset>
      <tileset firstgid="5" source="sets/forest.tsx"/>
      <tileset firstgid="9" source="missing.tsx"/>
      <tileset firstgid="10" source="sets/abs.tsx"/>
      <tileset firstgid="11" source="sets/drive.tsx"/>
      <tileset firstgid="12" source="trees.tsj"/>
      <tileset firstgid="13" source="broken.json"/>
      <tileset firstgid="14" source="wrong.tsx"/>
      <tileset firstgid="15" source="caps.TSJ"/>
    </map>)",
                   &files);
  // The read succeeds although four tile sets are lost.
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.map.tilesets.size(), 5u);
  EXPECT_EQ(r.map.tilesets[0].image, "in/line.png");
  EXPECT_EQ(r.map.tilesets[0].margin, 1);
  EXPECT_EQ(r.map.tilesets[0].spacing, 2);
  EXPECT_FALSE(r.map.tilesets[0].isCollection);
  EXPECT_EQ(r.map.tilesets[1].firstGid, 5);
  // The picture is written relative to the tile set file, so its folder is put in front. The two
  // absolute paths below, one with a drive letter, must stay as they are.
  EXPECT_EQ(r.map.tilesets[1].image, "sets/forest.png");
  EXPECT_EQ(r.map.tilesets[1].imageWidth, 32);
  EXPECT_EQ(r.map.tilesets[1].tileCount, 4);
  EXPECT_EQ(r.map.tilesets[2].image, "/art/a.png");
  EXPECT_EQ(r.map.tilesets[3].image, "C:/art/a.png");
  // firstGid comes from the map's element, not from the file, and the lost sets between don't
  // shift it.
  EXPECT_EQ(r.map.tilesets[4].firstGid, 12);
  EXPECT_TRUE(r.map.tilesets[4].isCollection);
  EXPECT_EQ(r.map.tilesets[4].tileImages.at(0), "oak.png");
  ASSERT_EQ(r.map.notes.size(), 4u);
  // Notes follow the order of the tile sets in the map.
  EXPECT_EQ(r.map.notes[0], "The tile set file missing.tsx wasn't found.");
  EXPECT_EQ(r.map.notes[1].rfind("broken.json: ", 0), 0u);
  // Something must follow the prefix: the JSON parser's message is passed on.
  EXPECT_GT(r.map.notes[1].size(), std::string("broken.json: ").size());
  EXPECT_EQ(r.map.notes[2], "wrong.tsx isn't a Tiled tile set.");
  // The suffix test is case-sensitive, so this JSON text goes to the XML parser and is refused
  // there.
  EXPECT_EQ(r.map.notes[3], "caps.TSJ isn't a Tiled tile set.");
}

TEST(TsxReader, CollectionsTerrainsAnimationsAndShapes) {
  TiledTileset set;
  // Set as a caller would, to show that reading the element leaves it alone.
  set.firstGid = 7;
  ASSERT_TRUE(ReadTsxTileset(XmlText(R"(<tileset name="c" tilewidth="32" tileheight="48">
      <wangsets>
        <wangset name="ground"><wangcolor name="grass"/>
          <wangtile tileid="0" wangid="0,1,0,1,0,1,0,1"/>
          <wangtile tileid="1" wangid="0,1,0,1,0,1,0"/>
          <wangtile tileid="2" wangid="300,-4,1,1,1,1,1,1"/>
          <wangtile tileid="-3" wangid="0x21"/>
        </wangset>
        <wangset name="roads" type="edge"><wangcolor name="r" color="#00ff00" probability="0.5"/></wangset>
      </wangsets>
      <tile id="0"><image source="a.png"/><properties><property name="hp" type="int" value="2"/></properties>
        <animation><frame tileid="1" duration="0"/><frame tileid="-2"/></animation>
        <objectgroup><object x="1" y="2" width="3" height="4"/><object><ellipse/></object></objectgroup></tile>
      <tile id="3"><image source=""/><properties></properties><animation/></tile>
    </tileset>)"),
                             "sets", set));
  EXPECT_EQ(set.firstGid, 7);
  EXPECT_TRUE(set.isCollection);
  // Tile 3 has an empty picture path, no properties and no frames, so it adds nothing to any
  // table.
  EXPECT_EQ(set.tileImages.size(), 1u);
  EXPECT_EQ(set.tileImages.at(0), "sets/a.png");
  ASSERT_EQ(set.wangSets.size(), 2u);
  const WangSet& ground = set.wangSets[0];
  EXPECT_EQ(ground.kind, WangSetKind::Corner);
  ASSERT_EQ(ground.colours.size(), 1u);
  // The colour states neither value, so red and 1.0 are the defaults.
  EXPECT_EQ(ground.colours[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(ground.colours[0].probability, 1.0f);
  // The seven-number id is left out; tile -3 counts as 0 and replaces it.
  EXPECT_EQ(ground.wangIds.size(), 2u);
  // 300 is clamped to 255 and -4 to 0.
  EXPECT_EQ(ground.wangIds.at(2), (WangId{255, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(ground.wangIds.at(0), (WangId{1, 2, 0, 0, 0, 0, 0, 0}));  // legacy id on tile -3 -> 0
  EXPECT_EQ(set.wangSets[1].kind, WangSetKind::Edge);
  EXPECT_EQ(set.wangSets[1].colours[0].probability, 0.5f);
  EXPECT_EQ(set.tileProperties.size(), 1u);
  ASSERT_EQ(set.animations.size(), 1u);
  // The first frame's duration 0 becomes 1. The second states none, which also gives 1, and its
  // tile -2 becomes 0.
  EXPECT_EQ(set.animations.at(0), (std::vector<TiledFrame>{{1, 1}, {0, 1}}));
  ASSERT_EQ(set.collisions.at(0).size(), 2u);
  // A shape child decides the kind even when the object states no size.
  EXPECT_EQ(set.collisions.at(0)[1].kind, MapObject::kEllipse);
}

TEST(TmxReader, GroupsFlattenIntoNamedLayers) {
  Read r = ReadTmx(R"(<map width="4" height="3" tilewidth="8" tileheight="8">
      <group name="Level" opacity="0.5" offsetx="10.5" parallaxx="0.5">
        <group name="Walls" visible="0">
          <layer name="Bricks" visible="1" opacity="0.5" offsetx="0.4" width="2" height="1" locked="1">
            <data encoding="csv">1,2</data><properties><property name="a" value="b"/></properties></layer>
        </group>
        <objectgroup name="Things" color="#00ff00"><object id="1"/><object id="2" qrl-template="t.tx"/><object id="3"/></objectgroup>
      </group>
      <group><imagelayer name="Sky"/></group>
      <imagelayer name="Far" repeatx="1"><image source="a.png"/><image source="far.png"/></imagelayer>
      <layer name="NoWidth"><data encoding="csv">1,2,3,4,5,6,7,8,9,10,11,12</data></layer>
      <properties><property name="m" value="1"/></properties>
    </map>)");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.layers.size(), 4u);
  const PendingLayer& bricks = r.layers[0];
  // Layer names carry the path of their groups.
  EXPECT_EQ(bricks.name, "Level/Walls/Bricks");
  // The layer says visible="1", but its group Walls is hidden, and that wins.
  EXPECT_FALSE(bricks.visible);
  // 0.5 from Level times its own 0.5; Walls states no opacity and changes nothing.
  EXPECT_FLOAT_EQ(bricks.opacity, 0.25f);
  // 10.5 from the group and 0.4 of its own come to 11 whole pixels.
  EXPECT_EQ(bricks.offsetX, 11);
  EXPECT_FLOAT_EQ(bricks.parallaxX, 0.5f);
  EXPECT_TRUE(bricks.locked);
  EXPECT_EQ(bricks.width, 2);
  ASSERT_EQ(bricks.chunks.size(), 1u);
  EXPECT_EQ(bricks.chunks[0].cells, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(bricks.properties.size(), 1u);
  // ParseTmx leaves the cells in the chunks; placing them is a later step.
  EXPECT_TRUE(bricks.cells.empty());
  const PendingLayer& things = r.layers[1];
  EXPECT_TRUE(things.isObjectLayer);
  EXPECT_EQ(things.name, "Level/Things");
  EXPECT_EQ(things.color, (Rgb{0, 255, 0}));
  // Object layers state no size here and take the map's.
  EXPECT_EQ(things.width, 4);
  // Entries line up with the three objects, so those without a template need an empty string
  // between.
  EXPECT_EQ(things.objectTemplates, (std::vector<std::string>{"", "t.tx", ""}));
  const PendingLayer& far = r.layers[2];
  EXPECT_TRUE(far.isImageLayer);
  // The layer has two pictures and the last one counts.
  EXPECT_EQ(far.image, "far.png");
  EXPECT_TRUE(far.repeatX);
  // Without a size of its own the layer takes the map's 4 by 3, which fits its twelve cells.
  EXPECT_EQ(r.layers[3].width, 4);
  EXPECT_EQ(r.layers[3].height, 3);
  // Sky is left out of the four layers with a note. Its group has no name, and none shows up in
  // the quoted one.
  ASSERT_EQ(r.map.notes.size(), 1u);
  EXPECT_EQ(r.map.notes[0], "The image layer \"Sky\" has no picture: left out.");
  EXPECT_EQ(r.map.properties.size(), 1u);
}

// Undecodable cells end the whole read with an error, where a lost tile set is only a note. Just
// the start of the sentence is pinned.
TEST(TmxReader, BadLayerDataStopsTheRead) {
  Read r = ReadTmx(R"(<map width="2" height="2"><layer><data encoding="base64" compression="lz4">AAAA</data></layer></map>)");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Layers compressed with lz4", 0), 0u);
}

// Each object tries one case: 1 states only its place, 2 has its own name, property and shape, 3
// names a missing file, 4 uses a tile set that is only inline in the map, 5 has its own tile, and
// 6 sits in a group so that the walk has to descend.
const char* kTemplateMap = R"(<map width="2" height="2" tilewidth="8" tileheight="8">
    <tileset firstgid="1" name="inline" tilewidth="8" tileheight="8"/>
    <tileset firstgid="33" source="forest.tsx"/>
    <objectgroup name="o">
      <object id="1" template="templates/tree.tx" x="5" y="6"/>
      <object id="2" template="templates/tree.tx" name="mine" x="1" y="1">
        <properties><property name="hp" type="int" value="9"/></properties><polygon points="0,0 1,1"/></object>
      <object id="3" template="missing.tx"/>
      <object id="4" template="templates/inline.tx"/>
      <object id="5" template="templates/tree.tx" gid="2"/>
    </objectgroup>
    <group><objectgroup><object id="6" template="templates/tree.tx"/></objectgroup></group>
  </map>)";

TEST(TmxTemplates, CopiesTakeTheTemplateWhereTheyStateNothing) {
  MemoryFiles files;
  files.files["forest.tsx"] = R"(<tileset name="forest" tilewidth="8" tileheight="8" tilecount="64"/>)";
  // The gid is 2^31 + 2: the horizontal flip bit and tile number 2, counted from the template's
  // firstgid 1. The map has the same file at 33, so the result is 34 with the flip bit.
  files.files["templates/tree.tx"] = R"(<template><tileset firstgid="1" source="../forest.tsx"/>
      <object id="99" name="tree" type="plant" width="8" height="16" gid="2147483650">
        <properties><property name="hp" type="int" value="3"/><property name="kind" value="oak"/></properties>
        <ellipse/></object></template>)";
  files.files["templates/inline.tx"] = R"(<template><tileset firstgid="1" source="inline.tsx"/>
      <object name="lamp" gid="1"/></template>)";
  Read r = ReadTmx(kTemplateMap, &files);
  ASSERT_TRUE(r.ok) << r.error;
  // Four objects name this template, yet the cache asks for it once; the missing file is
  // remembered in the same way.
  EXPECT_EQ(files.asked["templates/tree.tx"], 1);
  EXPECT_EQ(files.asked["missing.tx"], 1);
  // The unreadable template is not recorded.
  ASSERT_EQ(r.map.templates.size(), 2u);
  EXPECT_EQ(r.map.templates[0].source, "templates/tree.tx");
  EXPECT_EQ(uint32_t(r.map.templates[0].object.tile), 34u | kTiledFlipX);
  EXPECT_EQ(r.map.templates[0].object.name, "tree");
  EXPECT_EQ(r.map.templates[1].object.tile, 0);  // its tile set is only inline in the map

  ASSERT_EQ(r.layers.size(), 2u);
  const std::vector<MapObject>& objects = r.layers[0].objects;
  ASSERT_EQ(objects.size(), 5u);
  const MapObject& plain = objects[0];
  // The template's id 99 must not replace the object's own.
  EXPECT_EQ(plain.id, 1);
  EXPECT_EQ(plain.x, 5.0);
  EXPECT_EQ(plain.name, "tree");
  EXPECT_EQ(plain.className, "plant");
  EXPECT_EQ(plain.kind, MapObject::kEllipse);
  EXPECT_EQ(uint32_t(plain.tile), 34u | kTiledFlipX);
  // x and y are stated but have no override bit.
  EXPECT_EQ(plain.overrides, 0u);
  EXPECT_EQ(plain.properties.size(), 2u);
  const MapObject& own = objects[1];
  EXPECT_EQ(own.name, "mine");
  EXPECT_EQ(own.kind, MapObject::kPolygon);  // its own shape, none of the template's
  EXPECT_EQ(own.overrides, MapObject::kOverrideName | MapObject::kOverrideShape);
  // Lists only what the object states itself, although two properties are present after the merge.
  EXPECT_EQ(own.ownProps, (std::vector<std::string>{"hp"}));
  ASSERT_EQ(own.properties.size(), 2u);
  // The object's 9 wins over the template's 3, and the template's remaining property follows
  // behind it.
  EXPECT_EQ(own.properties[0].value, "9");
  EXPECT_EQ(own.properties[1].name, "kind");
  EXPECT_EQ(objects[4].overrides, MapObject::kOverrideTile);
  // The object's own gid is already in the map's numbering, so it must not be shifted.
  EXPECT_EQ(objects[4].tile, 2);
  // The third is empty because its template couldn't be read and the object never got its link.
  EXPECT_EQ(r.layers[0].objectTemplates,
            (std::vector<std::string>{"templates/tree.tx", "templates/tree.tx", "", "templates/inline.tx",
                                      "templates/tree.tx"}));
  EXPECT_EQ(r.layers[1].objectTemplates, (std::vector<std::string>{"templates/tree.tx"}));
  // Object 4 gives a single note: recording the template with tile 0 is silent, and only the merge
  // reports the lost tile.
  ASSERT_EQ(r.map.notes.size(), 2u);
  EXPECT_EQ(r.map.notes[0],
            "The template missing.tx couldn't be read: objects made from it come in as written in the map.");
  EXPECT_EQ(r.map.notes[1],
            "The template templates/inline.tx uses a tile set this map doesn't: its tile is left out.");
}

// Covers two unusable files: a.tx has the wrong root and b.tx is a template without an object.
TEST(TmxTemplates, UnusableTemplatesLeaveCopiesAsWritten) {
  MemoryFiles files;
  files.files["a.tx"] = R"(<object name="not a template"/>)";
  files.files["b.tx"] = R"(<template><tileset source="x.tsx"/></template>)";
  Read r = ReadTmx(R"(<map><objectgroup><object id="1" template="a.tx" name="keep"/><object template="a.tx"/>
      <object template="b.tx"/></objectgroup><tileset firstgid="1" name="t"><tile id="0"><objectgroup>
      <object template="a.tx"/></objectgroup></tile></tileset></map>)",
                   &files);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.map.notes.size(), 3u);  // one note a copy; tile shapes are not visited
  // A rejected file is cached as well, so the second object doesn't fetch it again.
  EXPECT_EQ(files.asked["a.tx"], 1);
  EXPECT_EQ(r.layers[0].objects[0].name, "keep");
  // The object still names a.tx in the map, but without a merge there is no link to carry on.
  EXPECT_EQ(r.layers[0].objectTemplates[0], "");
  EXPECT_TRUE(r.map.templates.empty());
}

}  // namespace
}  // namespace qrl
