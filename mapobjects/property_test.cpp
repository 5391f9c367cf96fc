/*
 * Exercises the property model without any file format: turning typed text into stored values,
 * kind words, flag enums, defaults for new properties, display text and the merging of type lists.
 * A shared set of enum types feeds the parsing and default tests, and the class tests build their
 * own types. Parsing is checked for its result and for what it leaves in the property, since a
 * refused text must not change the value.
 */
#include "mapobjects/property.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// One row of the parsing table: the property's kind and type name, the text typed, and the
// expected result.
struct ValueCase {
  PropertyKind kind;
  const char* typeName;
  const char* text;
  bool ok;
  const char* stored;  // the value after the call (the old one when refused)
};

// Dir allows one choice and Abc a set of flags. Many has 40 flag names, more than the 32 bits of a
// flag mask, to reach the names that have no bit.
PropertyTypes SomeTypes() {
  PropertyTypes t;
  t.enums.push_back({"Dir", {"n", "e", "s", "w"}, false});
  t.enums.push_back({"Abc", {"a", "b", "c"}, true});
  PropertyEnum many{"Many", {}, true};
  for (int i = 0; i < 40; ++i) many.values.push_back("v" + std::to_string(i));
  t.enums.push_back(many);
  return t;
}

TEST(Property, ParsesTextsIntoCanonicalValues) {
  // Things to note in the rows: a whole number too big for 64 bits stops at the largest one, while
  // 1e300 is refused. Floats keep 17 significant digits, so 0.1 grows a tail. Three colour digits
  // are doubled, and an alpha of ff is dropped. A plain enum also takes a position, so "2" gives
  // "s" and "4" is past the end. Flags are stored in the enum's order, not the typed one, and an
  // enum type that isn't known takes the trimmed text as it is.
  const ValueCase cases[] = {
      {PropertyKind::Bool, "", " Yes ", true, "true"},
      {PropertyKind::Bool, "", "", true, "false"},
      {PropertyKind::Bool, "", "maybe", false, "old"},
      {PropertyKind::Int, "", "1.0", true, "1"},
      {PropertyKind::Int, "", "+7", true, "7"},
      {PropertyKind::Int, "", "1.5", false, "old"},
      {PropertyKind::Int, "", "", true, "0"},
      {PropertyKind::Int, "", "99999999999999999999", true, "9223372036854775807"},
      {PropertyKind::Int, "", "1e300", false, "old"},
      {PropertyKind::Float, "", "0.1", true, "0.10000000000000001"},
      {PropertyKind::Float, "", "2.50", true, "2.5"},
      {PropertyKind::Float, "", "1e15", true, "1000000000000000"},
      {PropertyKind::Float, "", "inf", false, "old"},
      {PropertyKind::Float, "", "0x10", false, "old"},
      {PropertyKind::Color, "", "abc", true, "#AABBCC"},
      {PropertyKind::Color, "", "#ff102030", true, "#102030"},
      {PropertyKind::Color, "", "#80102030", true, "#80102030"},
      {PropertyKind::Color, "", "#12345", false, "old"},
      {PropertyKind::Color, "", "#", false, "old"},
      {PropertyKind::Enum, "Dir", "s", true, "s"},
      {PropertyKind::Enum, "Dir", "2", true, "s"},
      {PropertyKind::Enum, "Dir", "4", false, "old"},
      {PropertyKind::Enum, "Dir", "S", false, "old"},
      {PropertyKind::Enum, "Abc", "c | a, a", true, "a,c"},
      {PropertyKind::Enum, "Abc", "", true, ""},
      {PropertyKind::Enum, "Abc", "d", false, "old"},
      {PropertyKind::Enum, "Many", "v34, v1", true, "v1"},  // v34 has no bit
      {PropertyKind::Enum, "Gone", "  anything  ", true, "anything"},
      {PropertyKind::Object, "", "-1", false, "old"},
      {PropertyKind::Object, "", "4294967296", false, "old"},
      {PropertyKind::Object, "", "12", true, "12"},
      {PropertyKind::String, "", "  spaced  ", true, "  spaced  "},
      {PropertyKind::File, "", " a.png", true, " a.png"},
      {PropertyKind(20), "", " odd ", true, " odd "},
      {PropertyKind::Class, "", "x", false, "old"},
  };
  PropertyTypes types = SomeTypes();
  for (const ValueCase& c : cases) {
    // Each row gets a fresh property holding "old", so a refused text shows up as "old" still
    // being there.
    Property p;
    p.kind = c.kind;
    p.typeName = c.typeName;
    p.value = "old";
    EXPECT_EQ(ParsePropertyValue(p, c.text, types), c.ok) << c.text;
    EXPECT_EQ(p.value, c.stored) << c.text;
  }
}

TEST(Property, KindWords) {
  PropertyKind k = PropertyKind::Bool;
  EXPECT_TRUE(ParsePropertyKind("  Colour ", k));
  EXPECT_EQ(k, PropertyKind::Color);
  EXPECT_TRUE(ParsePropertyKind("whole number", k));
  EXPECT_EQ(k, PropertyKind::Int);
  EXPECT_TRUE(ParsePropertyKind("True / False", k));
  EXPECT_EQ(k, PropertyKind::Bool);
  // An unknown word must leave the kind as it was, here Bool from the call before.
  EXPECT_FALSE(ParsePropertyKind("list", k));
  EXPECT_EQ(k, PropertyKind::Bool);
  EXPECT_STREQ(PropertyKindName(PropertyKind(9)), "string");
}

TEST(Property, FlagsBitsAndSplitting) {
  PropertyEnum e{"Abc", {"a", "b", "c"}, true};
  // Bits follow the order of the values: a is 1, b is 2, c is 4. So "c|x,a" is 4 + 1 = 5, with the
  // unknown x ignored.
  EXPECT_EQ(e.FlagsFromText("c|x,a"), 5u);
  EXPECT_EQ(e.FlagsToText(5u), "a,c");
  // Bits beyond the three names are ignored.
  EXPECT_EQ(e.FlagsToText(0xFFFFFFFFu), "a,b,c");
  // Both separators split, blank pieces vanish, and a repeated name is kept.
  EXPECT_EQ(SplitFlagNames(" a ,, b|a "), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(Property, NewPropertiesTakeTheirKindsDefaults) {
  PropertyTypes types = SomeTypes();
  EXPECT_EQ(MakeProperty("c", PropertyKind::Color, "", types).value, "#000000");
  // A single-choice enum starts at its first value; a flag enum starts with none set.
  EXPECT_EQ(MakeProperty("d", PropertyKind::Enum, "Dir", types).value, "n");
  EXPECT_EQ(MakeProperty("f", PropertyKind::Enum, "Abc", types).value, "");
  EXPECT_EQ(MakeProperty("o", PropertyKind::Object, "", types).value, "0");
}

TEST(Property, SelfNestingClassStopsEightLevelsDown) {
  PropertyTypes types;
  Property inner;
  inner.name = "next";
  inner.kind = PropertyKind::Class;
  inner.typeName = "Node";
  Property hp;
  hp.name = "hp";
  hp.kind = PropertyKind::Int;
  hp.value = "3";
  // Node holds a member of its own type, so filling in defaults would never end without a depth
  // limit.
  types.classes.push_back({"Node", {hp, inner}});

  Property p = MakeProperty("root", PropertyKind::Class, "Node", types);
  const Property* at = &p;
  int depth = 0;
  // Follows members[1], the nested Node, down from the root. Eight properties have members, and
  // the ninth is still a class but empty, which ends the loop.
  while (!at->members.empty()) {
    EXPECT_EQ(at->members[0].value, "3");
    at = &at->members[1];
    ++depth;
  }
  EXPECT_EQ(depth, 8);
  EXPECT_EQ(at->kind, PropertyKind::Class);
}

TEST(Property, DisplayForms) {
  Property hp{"hp", PropertyKind::Int, "", "5", {}};
  EXPECT_EQ(FormatProperty(hp), "hp (int) = 5");
  Property s{"say", PropertyKind::String, "", "a \"b\"", {}};
  EXPECT_EQ(FormatProperty(s), "say (string) = \"a \\\"b\\\"\"");
  Property door{"door", PropertyKind::Class, "Door", "",
                {{"open", PropertyKind::Bool, "", "false", {}},
                 {"width", PropertyKind::Int, "", "2", {}}}};
  // A class shows its type name where other kinds show the kind word; without a type name it shows
  // "class".
  EXPECT_EQ(FormatProperty(door), "door (Door) { open (bool) = false; width (int) = 2 }");
  Property empty{"e", PropertyKind::Class, "", "", {}};
  EXPECT_EQ(FormatProperty(empty), "e (class) { }");
}

// A tile set edited from a map takes the map's types and keeps those only
// it defines; a type both define takes the map's form.
TEST(Property, TileEditedFromMapKeepsTheTileSetsOwnTypes) {
  PropertyTypes tileSet;
  tileSet.enums.push_back({"Surface", {"grass", "rock"}, false});
  tileSet.enums.push_back({"Dir", {"n", "s"}, false});
  tileSet.classes.push_back({"Loot", {Property{"gold", PropertyKind::Int, "", "0", {}}}});
  PropertyTypes map;
  map.enums.push_back({"Dir", {"n", "e", "s", "w"}, false});
  map.enums.push_back({"Team", {"red", "blue"}, false});
  map.classes.push_back({"Door", {}});

  std::map<int32_t, std::vector<Property>> tiles;
  // Stores the list under tile 7 and merges the map's types into the tile set's in the same call.
  StoreTileProperties(tiles, tileSet, 7, {Property{"team", PropertyKind::Enum, "Team", "red", {}}}, map);
  ASSERT_EQ(tileSet.enums.size(), 3u);
  EXPECT_EQ(tileSet.enums[0].name, "Surface");
  EXPECT_EQ(tileSet.enums[1], map.enums[0]);  // replaced in place by the map's form
  EXPECT_EQ(tileSet.enums[2].name, "Team");
  ASSERT_EQ(tileSet.classes.size(), 2u);
  EXPECT_EQ(tileSet.classes[0].name, "Loot");
  EXPECT_EQ(tileSet.classes[1].name, "Door");
  ASSERT_EQ(tiles.count(7), 1u);

  // Merging again changes nothing; an empty list removes the tile's entry.
  const PropertyTypes once = tileSet;
  // The types must stay even though the only property using Team is removed here.
  StoreTileProperties(tiles, tileSet, 7, {}, map);
  EXPECT_EQ(tileSet, once);
  EXPECT_EQ(tiles.count(7), 0u);
}

}  // namespace
}  // namespace qrl
