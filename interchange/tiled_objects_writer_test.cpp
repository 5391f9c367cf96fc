/*
 * Pins the exact text the Tiled object and property writers produce, mostly by comparing whole
 * strings, so a changed space, attribute order or number format fails a test. The property tests
 * call the writers directly, while the object tests go through two small helpers and a shared
 * orthogonal context with two tile sets. The template tests add a fixture whose tables are linked
 * by pointers, and show when an object becomes a linked copy and when it is written whole. Some
 * outputs are also parsed again, and the last test runs the whole map writer to show that it
 * passes the template record on.
 */
#include "interchange/tiled_objects_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/xml.h"
#include "interchange/tiled_text.h"
#include "interchange/tiled_writer.h"

namespace qrl {
namespace tiled_objects_writer_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The type comes last here because few kinds need one, but Property itself holds type before
// value, so the two swap places in the initializer. Members start empty; class properties get
// theirs afterwards.
Property Prop(const std::string& name, PropertyKind kind, const std::string& value, const std::string& type = "") {
  return Property{name, kind, type, value, {}};
}

// The writer appends to its output, so starting from an empty string makes the result exactly one
// list's text.
std::string Tmx(const std::vector<Property>& list, const std::string& indent = "") {
  std::string out;
  WriteTmxProperties{}(out, list, indent);
  return out;
}

// In TMX a plain string has no type attribute, while JSON names the type for it too. Enums and
// flags go as type string with their own type name in propertytype. A kind outside the known ones,
// here 12, falls back to string, and unlike a plain string it does say so in TMX.
TEST(TiledProperties, KindsInBothForms) {
  struct Case {
    const char* what;
    Property property;
    const char* tmx;  // the property element
    const char* tmj;  // the JSON object
  };
  // TMX copies a value as it stands apart from escaping and the colour form, so "True" and "+5"
  // survive there. JSON has to stay parseable: a number goes unquoted only if it fits JSON's
  // number grammar, so -1.25e-3 is bare, while "+5", ".5" and "lots" are quoted. An empty float
  // becomes 0, and a bool other than exactly "true" becomes false.
  const Case cases[] = {
      {"int", Prop("hp", PropertyKind::Int, "5"), "<property name=\"hp\" type=\"int\" value=\"5\"/>",
       "{ \"name\": \"hp\", \"type\": \"int\", \"value\": 5 }"},
      {"string", Prop("s", PropertyKind::String, "hi"), "<property name=\"s\" value=\"hi\"/>",
       "{ \"name\": \"s\", \"type\": \"string\", \"value\": \"hi\" }"},
      {"enum", Prop("d", PropertyKind::Enum, "n", "Dir"),
       "<property name=\"d\" type=\"string\" propertytype=\"Dir\" value=\"n\"/>",
       "{ \"name\": \"d\", \"type\": \"string\", \"propertytype\": \"Dir\", \"value\": \"n\" }"},
      {"flags", Prop("f", PropertyKind::Enum, "a,c", "Flags"),
       "<property name=\"f\" type=\"string\" propertytype=\"Flags\" value=\"a,c\"/>",
       "{ \"name\": \"f\", \"type\": \"string\", \"propertytype\": \"Flags\", \"value\": \"a,c\" }"},
      {"colour", Prop("c", PropertyKind::Color, "#102030"), "<property name=\"c\" type=\"color\" value=\"#ff102030\"/>",
       "{ \"name\": \"c\", \"type\": \"color\", \"value\": \"#ff102030\" }"},
      {"colour with alpha", Prop("c", PropertyKind::Color, "#80AABBCC"),
       "<property name=\"c\" type=\"color\" value=\"#80aabbcc\"/>",
       "{ \"name\": \"c\", \"type\": \"color\", \"value\": \"#80aabbcc\" }"},
      {"bool", Prop("b", PropertyKind::Bool, "true"), "<property name=\"b\" type=\"bool\" value=\"true\"/>",
       "{ \"name\": \"b\", \"type\": \"bool\", \"value\": true }"},
      {"bool not exactly true", Prop("b", PropertyKind::Bool, "True"),
       "<property name=\"b\" type=\"bool\" value=\"True\"/>",
       "{ \"name\": \"b\", \"type\": \"bool\", \"value\": false }"},
      {"float", Prop("x", PropertyKind::Float, "0.5"), "<property name=\"x\" type=\"float\" value=\"0.5\"/>",
       "{ \"name\": \"x\", \"type\": \"float\", \"value\": 0.5 }"},
      {"empty float", Prop("x", PropertyKind::Float, ""), "<property name=\"x\" type=\"float\" value=\"\"/>",
       "{ \"name\": \"x\", \"type\": \"float\", \"value\": 0 }"},
      {"object", Prop("o", PropertyKind::Object, "12"), "<property name=\"o\" type=\"object\" value=\"12\"/>",
       "{ \"name\": \"o\", \"type\": \"object\", \"value\": 12 }"},
      {"int holding a word", Prop("hp", PropertyKind::Int, "lots"),
       "<property name=\"hp\" type=\"int\" value=\"lots\"/>",
       "{ \"name\": \"hp\", \"type\": \"int\", \"value\": \"lots\" }"},
      {"int with a plus sign", Prop("hp", PropertyKind::Int, "+5"),
       "<property name=\"hp\" type=\"int\" value=\"+5\"/>",
       "{ \"name\": \"hp\", \"type\": \"int\", \"value\": \"+5\" }"},
      {"float without its whole part", Prop("x", PropertyKind::Float, ".5"),
       "<property name=\"x\" type=\"float\" value=\".5\"/>",
       "{ \"name\": \"x\", \"type\": \"float\", \"value\": \".5\" }"},
      {"float with an exponent", Prop("x", PropertyKind::Float, "-1.25e-3"),
       "<property name=\"x\" type=\"float\" value=\"-1.25e-3\"/>",
       "{ \"name\": \"x\", \"type\": \"float\", \"value\": -1.25e-3 }"},
      {"file", Prop("f", PropertyKind::File, "a\\b.png"), "<property name=\"f\" type=\"file\" value=\"a\\b.png\"/>",
       "{ \"name\": \"f\", \"type\": \"file\", \"value\": \"a\\\\b.png\" }"},
      {"unknown kind", Prop("u", PropertyKind(12), "v"), "<property name=\"u\" type=\"string\" value=\"v\"/>",
       "{ \"name\": \"u\", \"type\": \"string\", \"value\": \"v\" }"},
      {"escaped texts", Prop("a&b", PropertyKind::String, "<\"x\">\nend"),
       "<property name=\"a&amp;b\" value=\"&lt;&quot;x&quot;&gt;&#10;end\"/>",
       "{ \"name\": \"a&b\", \"type\": \"string\", \"value\": \"<\\\"x\\\">\\nend\" }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The given indent of two spaces applies to the list element, and the property inside it sits
    // one space deeper, hence three.
    EXPECT_EQ(Tmx({c.property}, "  "), std::string("  <properties>\n   ") + c.tmx + "\n  </properties>\n");
    EXPECT_EQ(WriteTmjProperties({c.property}), std::string("[ ") + c.tmj + " ]");
    json::Value parsed;
    // The comparison above would also pass if the expected text were itself malformed, so the JSON
    // form is parsed as well.
    EXPECT_TRUE(json::Parse(WriteTmjProperties({c.property}), parsed));
  }
}

// An empty list differs by form: TMX gets no element at all, but JSON still needs a value and gets
// "[ ]".
TEST(TiledProperties, ListsAndClasses) {
  EXPECT_EQ(Tmx({}, " "), "");
  EXPECT_EQ(WriteTmjProperties({}), "[ ]");
  // A class has no value text of its own; what it holds is in its members, which TMX nests as a
  // second list and JSON turns into an object keyed by member name.
  Property door = Prop("door", PropertyKind::Class, "", "Door");
  door.members = {Prop("open", PropertyKind::Bool, "false"), Prop("width", PropertyKind::Int, "2")};
  const std::vector<Property> list = {Prop("a", PropertyKind::Int, "1"), door};
  // With a start indent of one space the class property lands at two, its nested list at three and
  // the members at four. This is the step of two from the outer list to the inner one.
  EXPECT_EQ(Tmx(list, " "),
            " <properties>\n"
            "  <property name=\"a\" type=\"int\" value=\"1\"/>\n"
            "  <property name=\"door\" type=\"class\" propertytype=\"Door\">\n"
            "   <properties>\n"
            "    <property name=\"open\" type=\"bool\" value=\"false\"/>\n"
            "    <property name=\"width\" type=\"int\" value=\"2\"/>\n"
            "   </properties>\n"
            "  </property>\n"
            " </properties>\n");
  EXPECT_EQ(WriteTmjProperties(list),
            "[ { \"name\": \"a\", \"type\": \"int\", \"value\": 1 }, { \"name\": \"door\", \"type\": \"class\", "
            "\"propertytype\": \"Door\", \"value\": { \"open\": false, \"width\": 2 } } ]");
  // A class without members keeps its opening and closing tags in TMX, with nothing between them
  // because the nested list is empty. In JSON the value must still be an object, so it is "{ }"
  // and not null or an empty string.
  Property empty = Prop("e", PropertyKind::Class, "", "Empty");
  EXPECT_EQ(TmjPropertyValue{}(empty), "{ }");
  EXPECT_EQ(Tmx({empty}), "<properties>\n <property name=\"e\" type=\"class\" propertytype=\"Empty\">\n </property>\n"
                          "</properties>\n");
  // Both written forms read back with the program's own readers.
  XmlElement root;
  std::string error;
  EXPECT_TRUE(ParseXml(Tmx(list), root, error)) << error;
  json::Value v;
  EXPECT_TRUE(json::Parse(WriteTmjProperties(list), v, &error)) << error;
}

// Alpha is added only to the six-digit form. Eight digits already carry it, so "#80A0B0C0" is just
// lower-cased, and a text without "#" such as "red" gets no alpha either.
TEST(TiledProperties, ColourText) {
  EXPECT_EQ(TiledColourText("#AABBCC"), "#ffaabbcc");
  EXPECT_EQ(TiledColourText("#80102030"), "#80102030");
  EXPECT_EQ(TiledColourText("#80A0B0C0"), "#80a0b0c0");
  EXPECT_EQ(TiledColourText("red"), "red");
}

// The first tile set covers gids 1 to 16 and the second 17 to 20. The shape is orthogonal, both
// shifts are 0 and there is no template record, so by default positions come out unchanged and
// nothing is linked.
TiledWriteContext Context() {
  TiledWriteContext c;
  c.tileWidth = 16;
  c.tileHeight = 16;
  c.mapHeight = 10;
  c.tilesets = {TiledGidRange{1, 16}, TiledGidRange{17, 4}};
  return c;
}

// The TMX writer is told its template file by the caller, so the link is looked up here first, and
// a test gets a linked or a whole object purely from the context and the object. The id and
// position are always asked for.
std::string TmxObject(const TiledWriteContext& c, const MapObject& o, int32_t position = 0) {
  std::string out;
  WriteTmxObject{c}(out, o, position, TiledTemplateLink(c, o), true, "  ");
  return out;
}

// The JSON writer takes no template file and decides on linking itself from the context, so the
// template tests also check that both forms come to the same decision.
std::string TmjObject(const TiledWriteContext& c, const MapObject& o, int32_t position = 0) {
  std::string out;
  WriteTmjObject(out, c, o, position);
  return out;
}

// At default values the two forms differ: TMX leaves out name, class, rotation and visibility,
// while JSON writes them even when empty, 0 or true.
TEST(TiledObjects, UnlinkedRectangle) {
  const TiledWriteContext c = Context();
  MapObject o;
  o.id = 5;
  o.x = 1.5;
  o.y = 2;
  o.w = 10;
  o.h = 20;
  EXPECT_EQ(TmxObject(c, o), "  <object id=\"5\" x=\"1.5\" y=\"2\" width=\"10\" height=\"20\"/>\n");
  EXPECT_EQ(TmjObject(c, o), "{ \"id\": 5, \"name\": \"\", \"type\": \"\", \"x\": 1.5, \"y\": 2, \"width\": 10, "
                             "\"height\": 20, \"rotation\": 0, \"visible\": true }");
  // Whole objects write a name, class, rotation and visibility only when they
  // say something.
  o.name = "n";
  o.className = "c";
  o.rotation = 0.1;
  o.visible = false;
  EXPECT_EQ(TmxObject(c, o), "  <object id=\"5\" name=\"n\" type=\"c\" x=\"1.5\" y=\"2\" width=\"10\" height=\"20\" "
                             "rotation=\"0.1\" visible=\"0\"/>\n");
}

// Numbers go as the shortest text that reads back as the same value, as
// Tiled writes them, in both forms.
TEST(TiledObjects, NumbersAreTheShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{12.3, "12.3"},        {0.1 + 0.2, "0.30000000000000004"}, {100000, "100000"}, {-2.5, "-2.5"},
               {1.0 / 3, "0.3333333333333333"}, {1e-7, "1e-07"},          {1e20, "1e+20"},   {0, "0"}};
  const TiledWriteContext c = Context();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(TiledNumber(k.value), k.text);
    const std::string text = TiledNumber(k.value);
    // Starts at a value that is not in the table, so a failed parse, which leaves it untouched,
    // cannot pass as a match, not even for 0.
    double back = -1;
    // The end pointer shows that the whole text was read and not just a leading part of it.
    EXPECT_EQ(std::from_chars(text.data(), text.data() + text.size(), back).ptr, text.data() + text.size());
    EXPECT_EQ(back, k.value);
    MapObject o;
    o.id = 1;
    o.x = k.value;
    o.y = 4;
    EXPECT_EQ(TmxObject(c, o), std::string("  <object id=\"1\" x=\"") + k.text + "\" y=\"4\" width=\"0\" height=\"0\"/>\n");
    EXPECT_THAT(TmjObject(c, o), HasSubstr(std::string("\"x\": ") + k.text + ", "));
  }
  // Widened to double first, 0.3f would need many more digits, about 0.3000000119, so a float has
  // to be formatted as a float.
  EXPECT_EQ(TiledNumber(0.3f), "0.3");  // a float's own shortest text
}

// Points and polylines have no size in TMX, but JSON writes width and height for them as 0. A tile
// object has no child element; its gid alone marks it, so without a gid it looks like a plain
// rectangle.
TEST(TiledObjects, ShapesTilesAndTexts) {
  const TiledWriteContext c = Context();
  struct Case {
    const char* what;
    MapObject object;
    int32_t position;
    const char* tmx;
    const char* tmj;
  };
  MapObject ellipse;
  ellipse.id = 1;
  ellipse.kind = MapObject::kEllipse;
  ellipse.w = ellipse.h = 4;
  MapObject point;
  point.id = 2;
  point.kind = MapObject::kPoint;
  point.x = 3;
  point.y = 4;
  MapObject line;
  line.id = 3;
  line.kind = MapObject::kPolyline;
  line.x = 10;
  line.points = {{0, 0}, {5, -2.25}};
  // In the second tile set this tile gets gid 17 + 2 = 19. The vertical flip sets bit 30, which is
  // 1073741824, and together they give the expected 1073741843.
  MapObject tile;
  tile.id = 4;
  tile.kind = MapObject::kTile;
  tile.tile = 2;
  tile.flipY = true;
  tile.w = tile.h = 16;
  // Tile indexes count from 0, so a set of 4 tiles ends at index 3 and index 4 is the first one
  // outside. Such a tile gets no gid; 17 + 4 = 21 would lie beyond the range of its set.
  MapObject pastTiles = tile;
  pastTiles.tile = 4;
  // The colour is written as six hex digits without alpha: red 255 and green 8 with blue left at
  // its default give "#ff0800".
  MapObject text;
  text.id = 6;
  text.kind = MapObject::kText;
  text.text = "Hi & <bye>";
  text.textSize = 12;
  text.colourR = 255;
  text.colourG = 8;
  text.wrap = true;
  text.alignH = 1;
  text.alignV = 2;
  text.w = 40;
  text.h = 10;
  const Case cases[] = {
      {"ellipse", ellipse, 0,
       "  <object id=\"1\" x=\"0\" y=\"0\" width=\"4\" height=\"4\">\n   <ellipse/>\n  </object>\n",
       "{ \"id\": 1, \"name\": \"\", \"type\": \"\", \"x\": 0, \"y\": 0, \"width\": 4, \"height\": 4, \"rotation\": 0, "
       "\"visible\": true, \"ellipse\": true }"},
      {"point", point, 0, "  <object id=\"2\" x=\"3\" y=\"4\">\n   <point/>\n  </object>\n",
       "{ \"id\": 2, \"name\": \"\", \"type\": \"\", \"x\": 3, \"y\": 4, \"width\": 0, \"height\": 0, \"rotation\": 0, "
       "\"visible\": true, \"point\": true }"},
      {"polyline", line, 0,
       "  <object id=\"3\" x=\"10\" y=\"0\">\n   <polyline points=\"0,0 5,-2.25\"/>\n  </object>\n",
       "{ \"id\": 3, \"name\": \"\", \"type\": \"\", \"x\": 10, \"y\": 0, \"width\": 0, \"height\": 0, \"rotation\": "
       "0, "
       "\"visible\": true, \"polyline\": [ { \"x\": 0, \"y\": 0 }, { \"x\": 5, \"y\": -2.25 } ] }"},
      {"tile of the second tile set", tile, 1,
       "  <object id=\"4\" gid=\"1073741843\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>\n",
       "{ \"id\": 4, \"name\": \"\", \"type\": \"\", \"x\": 0, \"y\": 0, \"width\": 16, \"height\": 16, \"rotation\": "
       "0, "
       "\"visible\": true, \"gid\": 1073741843 }"},
      {"tile past its tile set", pastTiles, 1, "  <object id=\"4\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>\n",
       "{ \"id\": 4, \"name\": \"\", \"type\": \"\", \"x\": 0, \"y\": 0, \"width\": 16, \"height\": 16, \"rotation\": "
       "0, "
       "\"visible\": true }"},
      {"tile without a tile set", tile, -1, "  <object id=\"4\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>\n",
       "{ \"id\": 4, \"name\": \"\", \"type\": \"\", \"x\": 0, \"y\": 0, \"width\": 16, \"height\": 16, \"rotation\": "
       "0, "
       "\"visible\": true }"},
      {"text", text, 0,
       "  <object id=\"6\" x=\"0\" y=\"0\" width=\"40\" height=\"10\">\n   <text pixelsize=\"12\" color=\"#ff0800\" "
       "wrap=\"1\" halign=\"center\" valign=\"bottom\">Hi &amp; &lt;bye&gt;</text>\n  </object>\n",
       "{ \"id\": 6, \"name\": \"\", \"type\": \"\", \"x\": 0, \"y\": 0, \"width\": 40, \"height\": 10, \"rotation\": "
       "0, "
       "\"visible\": true, \"text\": { \"text\": \"Hi & <bye>\", \"pixelsize\": 12, \"color\": \"#ff0800\", \"wrap\": "
       "true, \"bold\": false, \"italic\": false, \"halign\": \"center\", \"valign\": \"bottom\" } }"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(TmxObject(c, k.object, k.position), k.tmx);
    EXPECT_EQ(TmjObject(c, k.object, k.position), k.tmj);
  }
  // Alignment words: 0 and unknown values are left and top.
  text.alignH = 7;
  // With the vertical alignment at 0 TMX leaves valign out, as the expected tag ends right after
  // halign, while JSON spells out "top". Wrap is also missing from TMX once it is false, and bold
  // and italic appear only when set.
  text.alignV = 0;
  text.bold = text.italic = true;
  text.wrap = false;
  EXPECT_THAT(TmxObject(c, text), HasSubstr("<text pixelsize=\"12\" color=\"#ff0800\" bold=\"1\" italic=\"1\" "
                                            "halign=\"left\">"));
  EXPECT_THAT(TmjObject(c, text), HasSubstr("\"halign\": \"left\", \"valign\": \"top\""));
}

// The map's top corner lies at x = mapHeight * tileWidth / 2 = 160. From there a point is measured
// in half tiles, a = (x - 160) / 16 and b = y / 8, and becomes ((b + a) / 2, (b - a) / 2) times
// the tile height. For (176, 8) both are 1, which gives cell (1, 0) and so (16, 0).
TEST(TiledObjects, IsometricPositions) {
  TiledWriteContext c = Context();
  c.isometric = true;
  c.tileWidth = 32;
  c.tileHeight = 16;
  c.mapHeight = 10;
  struct Case {
    double x, y, wx, wy;
  };
  const Case cases[] = {{160, 0, 0, 0}, {160, 16, 16, 16}, {176, 8, 16, 0}, {144, 8, 0, 16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
    MapObject o;
    o.x = k.x;
    o.y = k.y;
    const TiledObjectPlace p = TiledObjectGeometry(c, o, 0);
    EXPECT_DOUBLE_EQ(p.x, k.wx);
    EXPECT_DOUBLE_EQ(p.y, k.wy);
  }
  // A tile object is placed by its bottom centre; points turn with the map.
  MapObject t;
  // Half the width is added to x before turning: 144 + 16 = 160, and (160, 16) turns into (16, 16)
  // as in the table above. Turning the left edge instead would give another place.
  t.kind = MapObject::kTile;
  t.x = 144;
  t.y = 16;
  t.w = 32;
  EXPECT_DOUBLE_EQ(TiledObjectGeometry(c, t, 0).x, 16);
  EXPECT_DOUBLE_EQ(TiledObjectGeometry(c, t, 0).y, 16);
  MapObject poly;
  poly.kind = MapObject::kPolygon;
  poly.x = 160;
  // Points are relative to the object, so they turn without the 160 offset: (16, 8) becomes (16,
  // 0) and (-16, 8) becomes (0, 16). Subtracting the offset again would move the shape away from
  // its object.
  poly.points = {{0, 0}, {16, 8}, {-16, 8}};
  const TiledObjectPlace p = TiledObjectGeometry(c, poly, 0);
  // Stops the test here on a wrong count, since the next lines index the points.
  ASSERT_EQ(p.points.size(), 3u);
  EXPECT_EQ(p.points[0], (MapPoint{0, 0}));
  EXPECT_EQ(p.points[1], (MapPoint{16, 0}));
  EXPECT_EQ(p.points[2], (MapPoint{0, 16}));
  // Tiny tiles count as 1 pixel each way.
  c.tileWidth = 0;
  c.tileHeight = 1;
  MapObject o;
  o.x = 5;  // H x tw / 2 = 5
  o.y = 2;
  EXPECT_DOUBLE_EQ(TiledObjectGeometry(c, o, 0).x, 2);
  EXPECT_DOUBLE_EQ(TiledObjectGeometry(c, o, 0).y, 2);
}

// Holds one template for each outcome: 3 can be linked, 4 has a file name but is a tile object,
// and 5 has no file name. The record points at this object's own tables and the context at its
// record, so tests may change the tables in place, but a copied fixture would still point into the
// one it came from.
struct TemplateFixture {
  std::vector<MapObject> templates;
  std::map<uint32_t, std::string> files;
  std::map<uint32_t, std::string> texts;
  TiledTemplateOut out{&templates, &files, &texts};
  TiledWriteContext context = Context();
  TemplateFixture() {
    MapObject door;
    door.id = 3;
    door.name = "door";
    door.w = 16;
    door.h = 32;
    door.properties = {Prop("locked", PropertyKind::Bool, "true")};
    MapObject coin;
    coin.id = 4;
    coin.kind = MapObject::kTile;
    coin.tile = 1;
    MapObject orphan;  // has no file name
    orphan.id = 5;
    templates = {door, coin, orphan};
    files = {{3, "level door.tx"}, {4, "level coin.tx"}};
    context.templates = &out;
  }
};

// The override mask decides which field groups a linked copy writes, not whether a value differs
// from the template. The id, the template file and the position are written in any case.
TEST(TiledObjects, LinkedCopyWritesOnlyItsOwnFields) {
  TemplateFixture f;
  MapObject copy = f.templates[0];
  copy.id = 9;
  copy.templateId = 3;
  copy.x = 48;
  copy.y = 64;
  copy.name = "";
  // Differs from the template, but its group is not in the mask, so no rotation appears in the
  // expected text. The empty name does appear, because its group is set and a reader would
  // otherwise take "door" from the template.
  copy.rotation = 30;
  copy.overrides = MapObject::kOverrideName;
  copy.properties.push_back(Prop("key", PropertyKind::String, "red"));
  // Properties are picked by this list of names. "locked" came with the template and is not named
  // here, so only "key" is written.
  copy.ownProps = {"key"};
  EXPECT_EQ(TmxObject(f.context, copy),
            "  <object id=\"9\" template=\"level door.tx\" name=\"\" x=\"48\" y=\"64\">\n"
            "   <properties>\n    <property name=\"key\" value=\"red\"/>\n   </properties>\n  </object>\n");
  EXPECT_EQ(TmjObject(f.context, copy),
            "{ \"id\": 9, \"template\": \"level door.tx\", \"name\": \"\", \"x\": 48, \"y\": 64, \"properties\": "
            "[ { \"name\": \"key\", \"type\": \"string\", \"value\": \"red\" } ] }");
  // Every group of the mask: rotation and visibility are written even at
  // their defaults, and the class even when empty.
  copy.overrides = 0xFFFF;
  copy.rotation = 0;
  // The full mask does not bring properties back: with no own names the list to write is empty,
  // and the element closes without children even though the copy still holds two properties.
  copy.ownProps.clear();
  EXPECT_EQ(TmxObject(f.context, copy),
            "  <object id=\"9\" template=\"level door.tx\" name=\"\" type=\"\" x=\"48\" y=\"64\" width=\"16\" "
            "height=\"32\" rotation=\"0\" visible=\"1\"/>\n");
  EXPECT_EQ(TmjObject(f.context, copy),
            "{ \"id\": 9, \"template\": \"level door.tx\", \"name\": \"\", \"type\": \"\", \"x\": 48, \"y\": 64, "
            "\"width\": 16, \"height\": 32, \"rotation\": 0, \"visible\": true }");
  EXPECT_TRUE(TiledObjectProperties(copy, true).empty());
  EXPECT_EQ(TiledObjectProperties(copy, false).size(), 2u);
}

// A copy that cannot be linked must carry its own data, or a reader would lose it. The mask then
// has no effect: the name group is set below, yet the empty name is left out as for an ordinary
// object.
TEST(TiledObjects, CopiesWrittenWhole) {
  TemplateFixture f;
  struct Case {
    const char* what;
    int32_t templateId;
  };
  // A tile template, a template without a file, a number no template has
  // but with a file name.
  f.files[8] = "level gone.tx";
  const Case cases[] = {{"tile template", 4}, {"no file", 5}, {"unknown", 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MapObject copy;
    copy.id = 10;
    copy.templateId = k.templateId;
    copy.overrides = MapObject::kOverrideName;
    copy.w = 2;
    copy.h = 2;
    EXPECT_EQ(TiledTemplateLink(f.context, copy), nullptr);
    EXPECT_EQ(TmxObject(f.context, copy), "  <object id=\"10\" x=\"0\" y=\"0\" width=\"2\" height=\"2\"/>\n");
    EXPECT_THAT(TmjObject(f.context, copy), Not(HasSubstr("template")));
  }
  MapObject linked;
  linked.templateId = 8;  // a file but no template of that number: linked
  // Stops the test on null, as the next line reads through the pointer.
  ASSERT_NE(TiledTemplateLink(f.context, linked), nullptr);
  EXPECT_EQ(*TiledTemplateLink(f.context, linked), "level gone.tx");
  // Without the file-name table nothing is linked.
  f.out.fileNames = nullptr;
  linked.templateId = 3;
  EXPECT_EQ(TiledTemplateLink(f.context, linked), nullptr);
}

// Template texts have no id, x or y, since each copy supplies its own. Of the four templates here
// only 3 and 6 get a text: 4 is a tile object and 5 has no file name.
TEST(TiledObjects, TemplateTexts) {
  TemplateFixture f;
  MapObject unnamed;
  unnamed.id = 6;
  unnamed.kind = MapObject::kEllipse;
  unnamed.x = 99;  // the position is not written
  unnamed.w = 8;
  unnamed.h = 8;
  f.templates.push_back(unnamed);
  f.files[6] = "level 6.tx";
  MakeTiledTemplateTexts(f.context);
  ASSERT_EQ(f.texts.size(), 2u);  // the tile template gets none
  EXPECT_EQ(f.texts[3],
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template>\n"
            " <object name=\"door\" width=\"16\" height=\"32\">\n"
            "  <properties>\n   <property name=\"locked\" type=\"bool\" value=\"true\"/>\n  </properties>\n"
            " </object>\n</template>\n");
  EXPECT_EQ(f.texts[6],
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template>\n"
            " <object width=\"8\" height=\"8\">\n  <ellipse/>\n </object>\n</template>\n");
  XmlElement root;
  std::string error;
  ASSERT_TRUE(ParseXml(f.texts[3], root, error)) << error;
  EXPECT_EQ(root.name, "template");

  // A later template of the same number replaces the earlier text.
  MapObject second = f.templates[0];
  second.name = "gate";
  f.templates.push_back(second);
  // Runs into the table that is still filled from the first call, so this also shows that an
  // existing text is overwritten and not kept.
  MakeTiledTemplateTexts(f.context);
  EXPECT_THAT(f.texts[3], HasSubstr("name=\"gate\""));

  // Nothing without every table, or with no file names.
  struct Case {
    const char* what;
    bool templates, files, texts;
  };
  for (const Case& k : {Case{"no templates", false, true, true}, Case{"no texts", true, true, false},
                        Case{"no files", true, false, true}}) {
    SCOPED_TRACE(k.what);
    // A fresh table for each case, so texts from the calls above cannot hide a result. In the case
    // without a texts table it is never handed over, and what counts there is that the call
    // returns.
    std::map<uint32_t, std::string> texts;
    TiledTemplateOut out{k.templates ? &f.templates : nullptr, k.files ? &f.files : nullptr,
                         k.texts ? &texts : nullptr};
    TiledWriteContext c = Context();
    c.templates = &out;
    MakeTiledTemplateTexts(c);
    EXPECT_TRUE(texts.empty());
  }
}

// The copy overrides nothing and names no own properties, so the map holds just its id, template
// file and position, although the object itself carries the door's name, size and property.
TEST(TiledObjects, LinkedCopiesInAWrittenMap) {
  TemplateFixture f;
  MapObject copy = f.templates[0];
  copy.id = 2;
  copy.templateId = 3;
  copy.overrides = 0;
  MapLayerInfo layer;
  layer.name = "objects";
  layer.content = ObjectLayerPart{{copy}};
  const std::string tmx = WriteTiledMap({layer}, {}, {}, 16, 16, false, nullptr, nullptr, nullptr, &f.out);
  EXPECT_THAT(tmx, HasSubstr("  <object id=\"2\" template=\"level door.tx\" x=\"0\" y=\"0\"/>\n"));
  EXPECT_EQ(f.texts.size(), 1u);
  // Cleared so that the count after the JSON run proves that run filled the table too. The
  // template texts are needed in both map forms, because the JSON objects refer to the same ".tx"
  // files.
  f.texts.clear();
  const std::string tmj = WriteTiledMap({layer}, {}, {}, 16, 16, true, nullptr, nullptr, nullptr, &f.out);
  EXPECT_THAT(tmj, HasSubstr("{ \"id\": 2, \"template\": \"level door.tx\", \"x\": 0, \"y\": 0 }"));
  EXPECT_EQ(f.texts.size(), 1u);
}

}  // namespace
}  // namespace tiled_objects_writer_test
}  // namespace qrl
