// Custom properties and property types on a headless App: each edit one undo
// step (typing under one key joins), and typed properties kept through a
// saved project.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/project_file.h"
#include "document/tests/test_pictures.h"
#include "mapobjects/property_editing.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {
namespace {

// Runs property edits through the module on an 8 x 8 picture and checks the undo list and the
// saved file. The first test counts steps with and without a merge key, then undoes and redoes the
// joined one. The second fills types, properties and a tile's list, saves the project and compares
// what is read back with the document's own set.
struct PropsApp : testing::HeadlessApp {
  PropsApp() { Open(testing::BlankPicture(8, 8)); }
};

TEST(CustomProperties, AddingEnumsAndTypingAreUndoStepsThatJoinByKey) {
  PropsApp t;
  // An empty key keeps the three edits apart, hence three steps. The first enum is called "Enum"
  // and the third "Enum3".
  for (int i = 0; i < 3; ++i)
    t.app.pictureExtras->EditDocProperties(*t.session, "Property types", [](CanvasHead& d) { AddEnumType(d.propertyTypes); }, {});
  ASSERT_EQ(t.head().propertyTypes.enums.size(), 3u);
  EXPECT_EQ(t.head().propertyTypes.enums[2].name, "Enum3");
  EXPECT_EQ(t.session->undo.UndoList().size(), 3u);

  // Typing a new name letter by letter under one key is one step; undo
  // brings the old name back.
  const std::string key = std::to_string(t.session->id) + "en0";
  // Three edits under one key add a single step, 3 + 1 = 4, whose undo goes back past "D" and "Do"
  // to "Enum".
  for (const char* name : {"D", "Do", "Door"})
    t.app.pictureExtras->EditDocProperties(*t.session, "Property types",
                            [name](CanvasHead& d) { d.propertyTypes.enums[0].name = name; }, key);
  EXPECT_EQ(t.session->undo.UndoList().size(), 4u);
  EXPECT_EQ(t.head().propertyTypes.enums[0].name, "Door");
  // Cleared so that the check after the undo shows that undoing marks the document as changed too.
  t.head().changed = false;
  ASSERT_TRUE(t.session->undo.Undo());
  EXPECT_EQ(t.head().propertyTypes.enums[0].name, "Enum");
  EXPECT_TRUE(t.head().changed);
  ASSERT_TRUE(t.session->undo.Redo());
  EXPECT_EQ(t.head().propertyTypes.enums[0].name, "Door");
}

TEST(CustomProperties, TypedPropertiesComeBackFromASavedProject) {
  PropsApp t;
  t.app.pictureExtras->EditDocProperties(*t.session, "Property types", [](CanvasHead& d) {
    // The two enums differ in their last field: "Door" is later given one value, while "Bits",
    // with true, is given two at once.
    d.propertyTypes.enums.push_back({"Door", {"open", "shut"}, false});
    d.propertyTypes.enums.push_back({"Bits", {"solid", "ladder", "water"}, true});
    d.propertyTypes.classes.push_back({"Item", {MakeProperty("hp", PropertyKind::Int, "", {})}});
    d.attributeEnum = "Bits";
  }, {});
  // A second edit, because the properties are made from types the document must already hold.
  t.app.pictureExtras->EditDocProperties(*t.session, "Properties", [](CanvasHead& d) {
    Property door = MakeProperty("door", PropertyKind::Enum, "Door", d.propertyTypes);
    // A failed ASSERT leaves only this lambda, not the test. The list would then stay empty, and
    // the count of four after reading catches that.
    ASSERT_TRUE(ParsePropertyValue(door, "shut", d.propertyTypes));
    Property bits = MakeProperty("tile", PropertyKind::Enum, "Bits", d.propertyTypes);
    ASSERT_TRUE(ParsePropertyValue(bits, "water,solid", d.propertyTypes));
    Property tint = MakeProperty("tint", PropertyKind::Color, "", d.propertyTypes);
    ASSERT_TRUE(ParsePropertyValue(tint, ColourValueText({1, 1, 0.5f, 0}), d.propertyTypes));
    d.properties = {door, bits, tint, MakeProperty("item", PropertyKind::Class, "Item", d.propertyTypes)};
    d.tileProperties[3] = {MakeProperty("speed", PropertyKind::Float, "", d.propertyTypes)};
  }, {});
  const auto path = std::filesystem::temp_directory_path() / "qrl_props_roundtrip.qrx";
  t.head().path = path;
  ASSERT_TRUE(t.app.SaveSession(t.session));
  const DocProperties saved = t.head().TakeProperties();
  std::string error;
  std::unique_ptr<Document> back = ReadProjectFile(path, error);
  ASSERT_TRUE(back) << error;
  // Compares the whole set at once: properties, types, tile lists and the attribute enum.
  EXPECT_EQ(back->TakeProperties(), saved);
  EXPECT_EQ(back->properties.size(), 4u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qrl
