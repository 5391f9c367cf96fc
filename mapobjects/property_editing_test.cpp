/*
 * Checks the naming of new types, the order and labels of the type list, and the conversions of
 * enum and colour texts. Each test builds its own data, so they can run in any order.
 */
#include "mapobjects/property_editing.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(PropertyEditing, NewEnumsAndClassesTakeTheFirstFreeName) {
  PropertyTypes types;
  for (int i = 0; i < 3; ++i) AddEnumType(types);
  ASSERT_EQ(types.enums.size(), 3u);
  const char* names[] = {"Enum", "Enum2", "Enum3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(types.enums[i].name, names[i]);
    EXPECT_EQ(types.enums[i].values, (std::vector<std::string>{"First", "Second"}));
    EXPECT_FALSE(types.enums[i].flags);
  }
  PropertyTypes withClass;
  // A class already called "Enum" pushes the new enum to "Enum2", and the enum called "Class"
  // below does the same to the new class: a name is taken whichever list holds it.
  withClass.classes.push_back({"Enum", {}});
  AddEnumType(withClass);
  EXPECT_EQ(withClass.enums[0].name, "Enum2");
  withClass.enums.push_back({"Class", {}, false});
  AddClassType(withClass);
  EXPECT_EQ(withClass.classes.back().name, "Class2");
  EXPECT_TRUE(withClass.classes.back().members.empty());
}

TEST(PropertyEditing, TheTypeListHasTheFixedKindsThenEnumsThenClasses) {
  PropertyTypes types;
  types.enums = {{"Door", {"open"}, false}, {"Bits", {"a"}, true}};
  types.classes = {{"Item", {}}};
  const auto list = PropertyTypeNames(types);
  // Seven fixed kinds, two enums and one class make ten. ASSERT ends the test on a mismatch,
  // before the indexing below could run past the list.
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[3].label, "text (string)");
  EXPECT_EQ(list[6].label, "a map object (object)");
  EXPECT_EQ(list[6].kind, uint8_t(PropertyKind::Object));
  EXPECT_EQ(list[7], (PropertyTypeChoice{uint8_t(PropertyKind::Enum), "Door", "Door (enum)"}));
  EXPECT_EQ(list[8].label, "Bits (flags)");
  EXPECT_EQ(list[9], (PropertyTypeChoice{uint8_t(PropertyKind::Class), "Item", "Item (class)"}));
}

TEST(PropertyEditing, ValueTextsOfEnumsAndColours) {
  EXPECT_EQ(EnumValuesFromText("a\n\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(EnumValuesFromText("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(EnumValuesToText({"a", "b"}), "a\nb");
  struct Case {
    const char* value;
    // Channels are in the order alpha, red, green, blue; hexadecimal 80 is 128.
    std::array<float, 4> argb;
  } cases[] = {{"#FF8000", {1, 1, 128 / 255.0f, 0}},
               {"#80FF0000", {128 / 255.0f, 1, 0, 0}},
               {"", {1, 0, 0, 0}},
               {"#", {1, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto got = ColourValueChannels(c.value);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[k], c.argb[k]);
  }
  EXPECT_EQ(ColourValueText({1, 1, 128 / 255.0f, 0}), "#FFFF8000");
  // Wrapping the expected name in std::string compares the characters, not two pointers.
  EXPECT_EQ(ObjectShapeName(6), std::string("text"));
  EXPECT_EQ(ObjectShapeName(9), std::string("rectangle"));
}

}  // namespace
}  // namespace qrl
