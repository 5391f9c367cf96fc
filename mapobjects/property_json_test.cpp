/*
 * Pins down the JSON text form of property lists and property types, both as exact text and as
 * values read back. The writers' output goes straight into the readers in the round trips, while
 * other tests feed the readers hand-written texts that are cut short or hold the wrong kinds of
 * value. Output arguments are often filled beforehand, so a reader that failed to empty them would
 * be caught.
 */
#include "mapobjects/property_json.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// The "say" value has quotes, a newline, a backslash and outer spaces, so a round trip fails if
// escaping is wrong or values are trimmed. The class entry brings in nested members.
std::vector<Property> SampleList() {
  Property door{"door", PropertyKind::Class, "Door", "",
                {{"open", PropertyKind::Bool, "", "true", {}},
                 {"tint", PropertyKind::Color, "", "#80FF0000", {}}}};
  return {{"hp", PropertyKind::Int, "", "5", {}},
          {"say", PropertyKind::String, "", " \"quoted\"\n\\ ", {}},
          {"dir", PropertyKind::Enum, "Dir", "s", {}},
          door};
}

TEST(PropertyJson, WritesCompactTextInMemberOrder) {
  // Kind 12 is not a named kind; it has to come out as "string" with its value kept.
  std::vector<Property> list = {{"hp", PropertyKind::Int, "", "5", {}},
                                {"k", PropertyKind::Class, "K", "", {}},
                                {"odd", PropertyKind(12), "", "x", {}}};
  EXPECT_EQ(PropertiesToJson(list),
            R"([{"name":"hp","type":"int","value":"5"},)"
            R"({"name":"k","type":"class","propertytype":"K","members":[]},)"
            R"({"name":"odd","type":"string","value":"x"}])");
  EXPECT_EQ(PropertiesToJson({}), "[]");
}

TEST(PropertyJson, ListsReadBackEqual) {
  std::vector<Property> list = SampleList();
  std::vector<Property> back;
  ASSERT_TRUE(PropertiesFromJson(PropertiesToJson(list), back));
  EXPECT_EQ(back, list);
}

TEST(PropertyJson, EmptyTextIsAnEmptyList) {
  std::vector<Property> back = SampleList();
  EXPECT_TRUE(PropertiesFromJson("", back));
  EXPECT_TRUE(back.empty());
}

TEST(PropertyJson, BadTextFailsWithAMessageAndNoEntries) {
  // In order: cut off inside an object, JSON that is not an array, blanks only (not the same as an
  // empty text), and a comma with nothing after it.
  for (const char* text : {"[{\"name\":", "{\"name\":\"a\"}", "  ", "[1,]"}) {
    std::vector<Property> back = SampleList();
    std::string error;
    EXPECT_FALSE(PropertiesFromJson(text, back, &error)) << text;
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  std::vector<Property> back;
  // Columns count from 1: "[", "1" and "," take 1 to 3, so the "]" found where a value is due is
  // column 4.
  PropertiesFromJson("[1,]", back, &error);
  EXPECT_EQ(error,
            "The custom properties couldn't be read: an unexpected character at line 1, column 4.");
}

TEST(PropertyJson, MalformedMembersReadAsDefaults) {
  std::vector<Property> back;
  // The bare 7 is skipped, leaving two entries. The unknown type "list" falls back to string,
  // "INT" matches whatever its case, and members given as a text add none.
  ASSERT_TRUE(PropertiesFromJson(
      R"([7,{"name":3,"type":"list","value":12},{"type":"INT","value":"4","members":"no"}])", back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "");
  EXPECT_EQ(back[0].kind, PropertyKind::String);
  EXPECT_EQ(back[0].value, "");
  EXPECT_EQ(back[1].kind, PropertyKind::Int);
  EXPECT_EQ(back[1].value, "4");
  EXPECT_TRUE(back[1].members.empty());
}

// A class keeps only its members and any other kind only its value, so what
// was read writes a text that reads back equal (members on a text property
// were read, then dropped by the writer).
TEST(PropertyJson, ValuesAndMembersBelongToTheirKinds) {
  // The first object names no type, so it reads as a string and its members must go.
  const char* text =
      R"([{"name":"a","members":[{"name":"b","value":"1"}]},)"
      R"({"name":"c","type":"class","value":"x","members":[{"name":"d","type":"int","value":"2"}]}])";
  std::vector<Property> list;
  ASSERT_TRUE(PropertiesFromJson(text, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, PropertyKind::String);
  EXPECT_TRUE(list[0].members.empty());
  EXPECT_EQ(list[1].kind, PropertyKind::Class);
  EXPECT_EQ(list[1].value, "");
  ASSERT_EQ(list[1].members.size(), 1u);
  std::vector<Property> back;
  ASSERT_TRUE(PropertiesFromJson(PropertiesToJson(list), back));
  EXPECT_EQ(back, list);
}

TEST(PropertyJson, TypesRoundTrip) {
  PropertyTypes types;
  types.enums.push_back({"Dir", {"n", "e"}, false});
  types.enums.push_back({"Abc", {"a"}, true});
  types.classes.push_back({"Door", {{"open", PropertyKind::Bool, "", "false", {}}}});
  std::string text = PropertyTypesToJson(types);
  EXPECT_EQ(text,
            R"({"enums":[{"name":"Dir","values":["n","e"],"flags":false},)"
            R"({"name":"Abc","values":["a"],"flags":true}],)"
            R"("classes":[{"name":"Door","members":[{"name":"open","type":"bool","value":"false"}]}]})");
  PropertyTypes back;
  ASSERT_TRUE(PropertyTypesFromJson(text, back));
  EXPECT_EQ(back, types);
}

TEST(PropertyJson, TypesFromOddTexts) {
  PropertyTypes back;
  back.enums.push_back({"x", {}, false});
  EXPECT_TRUE(PropertyTypesFromJson("", back));
  EXPECT_TRUE(back.Empty());

  std::string error;
  EXPECT_FALSE(PropertyTypesFromJson("[]", back, &error));
  EXPECT_EQ(error, "The property types couldn't be read: the text isn't an object.");

  // Unlike a property list, the enum list keeps an element that is not an object: 5 becomes an
  // enum without a name. The 1 among the values becomes an empty text, so later values keep their
  // positions.
  ASSERT_TRUE(PropertyTypesFromJson(
      R"({"enums":[{"name":"E","values":["a",1],"flags":1},5],"classes":{"x":1}})", back));
  ASSERT_EQ(back.enums.size(), 2u);
  EXPECT_EQ(back.enums[0].values, (std::vector<std::string>{"a", ""}));
  EXPECT_FALSE(back.enums[0].flags);  // only the JSON value true sets it
  EXPECT_EQ(back.enums[1].name, "");
  EXPECT_TRUE(back.classes.empty());
}

}  // namespace
}  // namespace qrl
