// The Properties window's section of a map's template drawn by Dear ImGui
// without a screen, typed into and clicked as a user would: each change is a
// map.template_property line, typing one step and a tick after it another,
// and a macro recorded around them plays back to the same template.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/map_objects/map_object_tool.h"
#include "app/maps/maps_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/tests/headless_pointer.h"
#include "panels/map_objects/map_object_windows.h"

namespace qrl {
namespace {

class TemplatePropertiesFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  TemplatePropertiesFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    map = NewMap();
    testing::StartHeadlessImGui(1280, 800);
    Frames(2);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // A map in front with a template (id 1) of a text "title" and a flag, and
  // a copy of it.
  Session* NewMap() {
    Session* tiles = Open(testing::BlankPicture(64, 32, 16));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = grid.height = 4;
    Session* made = app.maps->NewMapSession(*tiles, grid);
    session = made;
    for (const char* line : {"map.object_layer", "map.object name=Crate", "map.template_make object=1",
                             "map.template_property template=1 name=title",
                             "map.template_property template=1 name=flag type=bool"})
      EXPECT_TRUE(app.RunCommandLine(line).ok) << line;
    return made;
  }
  const std::vector<Property>& Properties() const { return FindTemplate(*map, 1)->properties; }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 500));
      ImGui::Begin("Template section");
      DrawTemplateProperties(app, *map);
      ImGui::End();
      ImGui::Render();
    }
  }
  // The value editor of property `index` of the list.
  ImVec2 ValueAt(int index, const char* name, float x) {
    return pointer.Find(testing::PropertyValueId("Template section", "template", index, name), x);
  }

  testing::HeadlessPointer pointer{[this](int count) { Frames(count); }};

  Session* map = nullptr;
};

TEST_F(TemplatePropertiesFrames, TypingIsOneStepATickAnotherAndAMacroPlaysThemBack) {
  const size_t steps = UndoLabels().size();
  ASSERT_TRUE(app.RunCommandLine("macro.record").ok);
  pointer.Type(ValueAt(0, "title", 300), "abc");
  EXPECT_EQ(Properties()[0].value, "abc");
  EXPECT_EQ(UndoLabels().size(), steps + 1);
  EXPECT_EQ(LastLabel(), "Template properties");
  pointer.Click(ValueAt(1, "flag", 125));
  EXPECT_EQ(Properties()[1].value, "true");
  EXPECT_EQ(UndoLabels().size(), steps + 2);
  const std::vector<std::string> recorded = app.commands.registry.recorded;
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(recorded.back(), "map.template_property name=flag template=1 value=true");
  EXPECT_EQ(recorded.front(), "map.template_property name=title template=1 value=a");  // a line a key typed
  std::string text;
  for (const std::string& line : recorded) text += line + "\n";
  ASSERT_TRUE(app.RunCommandLine("macro.stop").ok);
  // The copy follows its template.
  const MapObject& copy = map->map->layers[1].ObjectPart()->objects.at(0);
  EXPECT_EQ(copy.properties, Properties());
  const std::vector<Property> changed = Properties();

  session->undo.Undo();
  EXPECT_EQ(Properties()[0].value, "abc");
  EXPECT_EQ(Properties()[1].value, "false");
  session->undo.Undo();
  EXPECT_EQ(Properties()[0].value, "");

  // Played on another copy of the map.
  map = NewMap();
  const cmd::Result r = app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Properties(), changed);
}

}  // namespace
}  // namespace qrl
