/*
 * Checks how Tiled's property notations become Property values and which types are learned on the
 * way. Each test sets up a Learning before it reads anything and afterwards looks into its types
 * for the enums and classes that were met. The tests go from single values through enum learning
 * to whole TMX and JSON property lists, and several depend on the order of their calls, since a
 * type learned by one reading shapes the next.
 */
#include "interchange/tiled_properties.h"

#include <gtest/gtest.h>

#include "interchange/tests/tiled_test_support.h"

namespace qrl {
namespace {

using namespace tiled_test;

TEST(TiledProperties, MakeTiledPropertyByTypeWord) {
  Learning learning;
  struct Case {
    const char* type;
    const char* propertyType;
    const char* value;
    PropertyKind kind;
    const char* typeName;
    const char* stored;
  };
  // The first two rows differ in the type name alone: with one, the text stays "+7"; without, " 7"
  // is parsed and comes back as "7". The colour rows show the default for empty text and the
  // keeping of text that is no colour, and the two rows after them that an unknown or empty type
  // word means a string.
  const Case cases[] = {
      {"int", "Level", "+7", PropertyKind::Int, "Level", "+7"},
      {"int", "", " 7", PropertyKind::Int, "", "7"},
      {"bool", "", "true", PropertyKind::Bool, "", "true"},
      {"color", "", "", PropertyKind::Color, "", "#000000"},
      {"color", "", "tomato", PropertyKind::Color, "", "tomato"},
      {"nonsense", "", "x", PropertyKind::String, "", "x"},
      {"", "", "x", PropertyKind::String, "", "x"},
      {"class", "Door", "ignored", PropertyKind::Class, "Door", ""},
      {"string", "Dir", "north", PropertyKind::Enum, "Dir", "north"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    const Property p = MakeTiledProperty("p", c.type, c.propertyType, c.value);
    EXPECT_EQ(p.name, "p");
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.typeName, c.typeName);
    EXPECT_EQ(p.value, c.stored);
  }
  EXPECT_EQ(learning.types.FindEnum("Level"), nullptr);  // an int learns no enum
}

// The calls build on each other: the first sets the flags mark, the second adds a name without
// clearing it, and the third repeats a name and ends in a comma, whose empty piece must not become
// a name.
TEST(TiledProperties, EnumsAreLearnedFromTheirValues) {
  Learning learning;
  MakeTiledProperty("a", "string", "Walk", "swim,fly");
  MakeTiledProperty("b", "string", "Walk", "run");
  MakeTiledProperty("c", "string", "Walk", "fly,");
  // An empty value still makes the enum known, but with no names.
  MakeTiledProperty("d", "string", "Empty", "");
  const PropertyEnum* walk = learning.types.FindEnum("Walk");
  ASSERT_NE(walk, nullptr);
  EXPECT_TRUE(walk->flags);
  EXPECT_EQ(walk->values, (std::vector<std::string>{"swim", "fly", "run"}));
  const PropertyEnum* empty = learning.types.FindEnum("Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->values.empty());
  EXPECT_FALSE(empty->flags);
}

TEST(TiledProperties, TmxClassesAreLearnedFromTheFirstValue) {
  Learning learning;
  std::vector<Property> list;
  // The second Door has a member x that the first lacks, which must not change the learned class.
  // The last two properties cover the value attribute against element text, and text with a line
  // break.
  ReadTmxProperties(XmlText(R"(<object><properties>
      <property name="door" type="class" propertytype="Door"><properties>
        <property name="open" type="bool" value="true"/>
        <property name="lock" type="class" propertytype="Lock"><properties><property name="code" value="12"/></properties></property>
      </properties></property>
      <property name="other" type="class" propertytype="Door"><properties><property name="x" type="int" value="1"/></properties></property>
      <property name="note" value="attr">text wins not</property>
      <property name="long">line one
line two</property>
    </properties></object>)"),
                    list);
  // Nested properties belong to their class value, so only the four outer ones count here.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].members.size(), 2u);
  EXPECT_EQ(list[2].value, "attr");
  EXPECT_EQ(list[3].value, "line one\nline two");
  ASSERT_EQ(learning.types.classes.size(), 2u);
  EXPECT_EQ(learning.types.classes[0].name, "Lock");  // inner classes first
  const PropertyClass* door = learning.types.FindClass("Door");
  ASSERT_NE(door, nullptr);
  ASSERT_EQ(door->members.size(), 2u);
  EXPECT_EQ(door->members[0].name, "open");
  EXPECT_EQ(door->members[0].value, "true");
}

TEST(TiledProperties, TmjPropertiesAndClassMembers) {
  Learning learning;
  std::vector<Property> list;
  ReadTmjProperties(JsonText(R"({"properties":[
      {"name":"hp","type":"int","value":5},
      {"name":"ok","type":"bool","value":true},
      {"name":"speed","type":"float","value":2.5},
      {"name":"box","type":"class","propertytype":"Box","value":{"n":2,"f":2.5,"b":false,"s":"x","inner":{"q":1}}},
      {"name":"none"},
      7
    ]})"),
                    list);
  // The bare 7 in the array counts as well: it becomes a string property with an empty name.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].value, "5");
  EXPECT_EQ(list[1].value, "true");
  EXPECT_EQ(list[2].kind, PropertyKind::Float);
  const Property& box = list[3];
  ASSERT_EQ(box.members.size(), 5u);
  EXPECT_EQ(box.members[0].kind, PropertyKind::Int);
  EXPECT_EQ(box.members[1].kind, PropertyKind::Float);
  EXPECT_EQ(box.members[2].kind, PropertyKind::Bool);
  EXPECT_EQ(box.members[3].kind, PropertyKind::String);
  EXPECT_EQ(box.members[4].kind, PropertyKind::Class);
  // Nothing learned so far names the class of `inner`, so its type name stays empty.
  EXPECT_EQ(box.members[4].typeName, "");
  EXPECT_NE(learning.types.FindClass("Box"), nullptr);
  EXPECT_EQ(list[4].kind, PropertyKind::String);
  EXPECT_EQ(list[5].name, "");

  // Members of a known class take its members' kinds.
  std::vector<Property> members;
  // Relies on Box having been learned above, with n as an int and s as a string; the JSON types
  // are swapped on purpose to show that the learned kinds win.
  ReadTiledClassMembers(JsonText(R"({"n":"7","s":3})"), "Box", members);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].kind, PropertyKind::Int);
  EXPECT_EQ(members[0].value, "7");
  EXPECT_EQ(members[1].kind, PropertyKind::String);
  EXPECT_EQ(members[1].value, "3");
  // Not an object, or no array: nothing.
  list.clear();
  // Covers a "properties" member that is an object and a root that is an array; both must leave
  // the list untouched.
  ReadTmjProperties(JsonText(R"({"properties":{}})"), list);
  ReadTmjProperties(JsonText(R"([1])"), list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qrl
