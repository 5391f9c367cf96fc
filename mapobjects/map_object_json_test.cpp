/*
 * Checks the JSON form of map objects from both sides: the exact text written, and what reading
 * does with good, damaged and odd input. The exact-text tests fix member names, their order and
 * which defaults are left out, so a change to the writer shows up here first. The round-trip tests
 * compare whole objects, which catches a member that is written but not read back. FullObject
 * supplies the richest sample.
 */
#include "mapobjects/map_object_json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qrl {
namespace {

// An object whose optional members are all set away from what the writer leaves out, so each one
// appears in the text. A new optional member should be set here too, or the round trip won't
// notice when it is lost.
MapObject FullObject() {
  MapObject o;
  o.id = 7;
  o.name = "sign \"A\"";
  o.className = "npc";
  o.kind = MapObject::kText;
  o.x = 1.5;
  o.y = -2;
  o.w = 0.1;
  o.h = 3;
  o.rotation = 45;
  o.visible = false;
  o.points = {{1, 2}, {3, 4.25}};
  // The top bit makes this negative as an int32_t; the text must show 2147483653.
  o.tile = int32_t(0x80000005u);  // a Tiled id with its flip bit
  o.flipX = true;
  o.flipY = true;
  o.text = "Hello\nthere";
  o.textSize = 12;
  o.colourR = 10;
  o.colourG = 200;
  o.colourB = 255;
  o.wrap = o.bold = o.italic = true;
  o.alignH = 1;
  o.alignV = 2;
  o.properties = {{"hp", PropertyKind::Int, "", "5", {}}};
  o.templateId = 3;
  o.overrides = 0x81;
  // The repeated name is deliberate input: order and duplicates must survive, as the names are
  // kept as a plain list.
  o.ownProps = {"hp", "hp"};
  return o;
}

// Position, size, id and shape are written even at their defaults, as x and y of 0 show here.
TEST(MapObjectJson, PlainRectangleWritesOnlyTheNeededMembers) {
  MapObject o;
  o.id = 4;
  o.w = 16;
  o.h = 8;
  EXPECT_EQ(MapObjectsToJson({o}), R"([{"id":4,"shape":"rectangle","x":0,"y":0,"w":16,"h":8}])");
  EXPECT_EQ(MapObjectsToJson({}), "[]");
}

// The text is compared byte for byte. 0.1 appears with 17 significant digits, 0x81 as 129, and the
// quotes of the nested property text are escaped.
TEST(MapObjectJson, FullObjectWritesEveryMemberInOrder) {
  EXPECT_EQ(MapObjectsToJson({FullObject()}),
            R"([{"id":7,"shape":"text","name":"sign \"A\"","class":"npc","x":1.5,"y":-2,)"
            R"("w":0.10000000000000001,"h":3,"rotation":45,"visible":false,"points":[1,2,3,4.25],)"
            R"("tile":2147483653,"flipX":true,"flipY":true,"text":"Hello\nthere","size":12,)"
            R"("colour":[10,200,255],"align":[1,2],"wrap":true,"bold":true,"italic":true,)"
            R"("properties":"[{\"name\":\"hp\",\"type\":\"int\",\"value\":\"5\"}]",)"
            R"("templ":3,"overrides":129,"ownProps":["hp","hp"]}])");
}

// The default object and the hidden one cover members being absent and visible being written as
// false.
TEST(MapObjectJson, ListsReadBackEqual) {
  MapObject hidden;
  hidden.visible = false;
  MapObject copy;
  copy.templateId = 2;  // empty own names still written as []
  std::vector<MapObject> list = {FullObject(), MapObject(), hidden, copy};
  std::vector<MapObject> back;
  ASSERT_TRUE(MapObjectsFromJson(MapObjectsToJson(list), back));
  EXPECT_EQ(back, list);
  EXPECT_NE(MapObjectsToJson({copy}).find(R"("ownProps":[])"), std::string::npos);
}

// Changing the kind leaves the text members set in memory, yet they don't reach the reader's
// result: the text is empty and the size is back at the default 16.
TEST(MapObjectJson, OnlyTextObjectsKeepTextSettings) {
  MapObject o = FullObject();
  o.kind = MapObject::kRectangle;
  std::vector<MapObject> back;
  ASSERT_TRUE(MapObjectsFromJson(MapObjectsToJson({o}), back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].text, "");
  EXPECT_EQ(back[0].textSize, 16);
  EXPECT_FALSE(back[0].bold);
}

TEST(MapObjectJson, NoOverridesWithoutATemplate) {
  MapObject o;
  o.overrides = 5;
  std::string text = MapObjectsToJson({o});
  EXPECT_EQ(text.find("overrides"), std::string::npos);
  EXPECT_EQ(text.find("ownProps"), std::string::npos);
}

// What was read writes a text that reads back equal: text settings on another
// shape, and what a copy changed without a template, are not read (the writer
// leaves them out, so they were lost at the next save).
TEST(MapObjectJson, WhatWasReadReadsBackEqual) {
  for (const char* text : {R"([{"id":1,"shape":"point","text":"hi","size":30,"colour":[1,2,3],"bold":true}])",
                           R"([{"id":2,"overrides":7,"ownProps":["hp"]}])"}) {
    // Names the failing input in the output, as both texts share the same assertions.
    SCOPED_TRACE(text);
    std::vector<MapObject> read, back;
    ASSERT_TRUE(MapObjectsFromJson(text, read));
    ASSERT_TRUE(MapObjectsFromJson(MapObjectsToJson(read), back));
    EXPECT_EQ(back, read);
  }
}

// NaN has no JSON number form, so it is written as null. The reader wants a number there and
// leaves the default 0.
TEST(MapObjectJson, NanRotationComesBackAsZero) {
  MapObject o;
  o.rotation = NAN;
  std::string text = MapObjectsToJson({o});
  EXPECT_NE(text.find(R"("rotation":null)"), std::string::npos);
  std::vector<MapObject> back;
  ASSERT_TRUE(MapObjectsFromJson(text, back));
  EXPECT_EQ(back[0].rotation, 0);
}

TEST(MapObjectJson, ReadingOddTexts) {
  // Starts with elements in the list, so the check shows that reading empties it and doesn't just
  // add nothing.
  std::vector<MapObject> back(3);
  EXPECT_TRUE(MapObjectsFromJson("", back));
  EXPECT_TRUE(back.empty());

  std::string error;
  back.resize(2);
  EXPECT_FALSE(MapObjectsFromJson(R"({"id":1})", back, &error));
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(error, "The map objects couldn't be read: the text isn't a list.");
  EXPECT_FALSE(MapObjectsFromJson("12", back));
  EXPECT_FALSE(MapObjectsFromJson(R"([{"id":1,}])", back, &error));
  // Column 10 is the closing brace after the comma, counted from 1, where another member name was
  // due.
  EXPECT_EQ(error,
            "The map objects couldn't be read: a member name expected at line 1, column 10.");

  // The 1 is skipped, while {} counts as an object and gives one with its defaults.
  ASSERT_TRUE(MapObjectsFromJson("[1,{}]", back));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], MapObject());
}

// The first object is a rectangle, because "Ellipse" with a capital isn't a known shape name, so
// its text settings are dropped. The second repeats them on a text object to show how they are
// converted.
TEST(MapObjectJson, MembersOfTheWrongKindKeepTheDefaults) {
  std::vector<MapObject> back;
  ASSERT_TRUE(MapObjectsFromJson(
      R"([{"id":-5,"shape":"Ellipse","tile":-1,"points":[1,2,3],"visible":0,"flipX":1,)"
      R"("colour":[300,"x",-1],"align":[1],"size":20.9,"properties":"not json",)"
      R"("templ":4294967297,"overrides":-3,"ownProps":["a",2,"a"],"x":"4"},)"
      R"({"shape":"text","colour":[300,"x",-1],"align":[1],"size":20.9,"bold":1}])",
      back));
  ASSERT_EQ(back.size(), 2u);
  const MapObject& o = back[0];
  EXPECT_EQ(o.id, 0);
  EXPECT_EQ(o.kind, MapObject::kRectangle);
  EXPECT_EQ(o.tile, -1);
  EXPECT_EQ(o.points, (std::vector<MapPoint>{{1, 2}}));
  EXPECT_TRUE(o.visible);
  EXPECT_FALSE(o.flipX);
  // Text settings on a shape that is no text are not kept.
  EXPECT_EQ(o.colourR, 0);
  EXPECT_EQ(o.textSize, 16);
  const MapObject& text = back[1];
  // 300 - 256 = 44; the "x" beside it gives 0, and -1 gives 255.
  EXPECT_EQ(text.colourR, 44);  // kept in 8 bits
  EXPECT_EQ(text.colourG, 0);
  EXPECT_EQ(text.colourB, 255);
  EXPECT_EQ(text.alignH, 0);
  EXPECT_EQ(text.textSize, 20);
  EXPECT_FALSE(text.bold);
  EXPECT_TRUE(o.properties.empty());
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. That is not 0, so overrides and ownProps are
  // read as well.
  EXPECT_EQ(o.templateId, 1);
  EXPECT_EQ(o.overrides, 0u);
  EXPECT_EQ(o.ownProps, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(o.x, 0);
}

// 4294967295 has the same 32 bits as -1, so even a text that spells the tile out reads as no tile.
TEST(MapObjectJson, TileOfMinusOneMeansNoTile) {
  MapObject o;
  o.tile = -1;
  EXPECT_EQ(MapObjectsToJson({o}).find("tile"), std::string::npos);
  std::vector<MapObject> back;
  ASSERT_TRUE(MapObjectsFromJson(R"([{"tile":4294967295}])", back));
  EXPECT_EQ(back[0].tile, -1);
}

}  // namespace
}  // namespace qrl
