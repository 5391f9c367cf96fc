// The Map layers panel's object-layer section drawn by Dear ImGui without a
// screen: its mode choice, the chosen object's buttons and the templates
// list act through the App's steps, one undo step each.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/map_objects/map_object_windows.h"

namespace qrl {
namespace {

class ObjectSectionFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  ObjectSectionFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    // In front, as the Layers window draws it: its buttons run commands on the map in front.
    map = Open(testing::BlankPicture(128, 96));
    map->SetKind(MapContent());
    map->map->liveMap.tileWidth = map->map->liveMap.tileHeight = 16;
    map->map->liveMap.Reset(8, 6);
    map->map->layers.resize(2);
    map->map->layers[1].content = ObjectLayerPart{};
    map->map->activeLayer = 1;
    MapObject o;
    o.id = 5;
    o.w = o.h = 16;
    o.name = "Door";
    Objects().push_back(o);
    map->chosenObject = 5;
    testing::StartHeadlessImGui(800, 900);
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }
  std::vector<MapObject>& Objects() { return map->map->layers[1].ObjectPart()->objects; }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 880));
      ImGui::Begin("Object section test");
      DrawObjectLayerSection(app, *map);
      ImGui::End();
      ImGui::Render();
    }
  }
  // Presses the item whose label (with its ## id) is `label`.
  void Press(const std::string& label) {
    ImGui::ActivateItem(ImHashStr(label.c_str(), 0, ImGui::FindWindowByName("Object section test")->ID));
    Frames(2);
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  Session* map = nullptr;
};

TEST_F(ObjectSectionFrames, TheChosenObjectsButtonsMakeOneStepEach) {
  Frames(2);
  Press("Duplicate##odup");
  ASSERT_EQ(Objects().size(), 2u);
  EXPECT_EQ(Objects()[1].id, 6);
  EXPECT_DOUBLE_EQ(Objects()[1].x, 16);
  EXPECT_EQ(map->chosenObject, 6);
  map->chosenObject = 5;
  Frames(1);
  Press("To the top##otop");
  EXPECT_EQ(Objects().back().id, 5);
  Press("Delete##odel");
  ASSERT_EQ(Objects().size(), 1u);
  EXPECT_EQ(map->chosenObject, 0);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Duplicate object", "Object to the top", "Delete object"}));
  // A chosen id that has gone is forgotten by the section.
  map->chosenObject = 99;
  Frames(1);
  EXPECT_EQ(map->chosenObject, 0);
}

// A name typed into the chosen object's editor: each letter a map.object line
// (what a macro records), all of them one undo step "Change object".
TEST_F(ObjectSectionFrames, TypingANameRunsLinesOfOneStep) {
  Frames(2);
  cmd::Registry& registry = app.commands.registry;
  registry.recording = true;
  const ImGuiWindow* window = ImGui::FindWindowByName("Object section test");
  const ImGuiID field = ImHashStr("##oname", 0, ImHashStr("o", 0, window->ID));
  // The field taken for keyboard input, as Enter on it would.
  ImGui::NewFrame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  g.NavActivateId = g.NavActivateInputId = field;
  g.NavInputSource = ImGuiInputSource_Keyboard;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(600, 880));
  ImGui::Begin("Object section test");
  DrawObjectLayerSection(app, *map);
  ImGui::End();
  ImGui::Render();
  Frames(1);
  for (const char letter : std::string("way")) {
    ImGui::GetIO().AddInputCharacter(letter);
    Frames(1);
  }
  registry.recording = false;
  const std::string name = Objects()[0].name;
  ASSERT_GE(name.size(), 3u);
  EXPECT_EQ(name.substr(name.size() - 3), "way");
  ASSERT_EQ(registry.recorded.size(), 3u);
  EXPECT_EQ(registry.recorded.back(), cmd::FormatLine("map.object", {{"id", "5"}, {"name", name}}));
  EXPECT_EQ(Labels(), std::vector<std::string>{"Change object"});
  ASSERT_TRUE(map->undo.Undo());
  EXPECT_EQ(Objects()[0].name, "Door");
}

TEST_F(ObjectSectionFrames, ModesDropPendingPointsAndTemplatesAreChosenFromTheList) {
  app.mapObjects->objectTool.mode = ObjectTool::kPolygon;
  app.mapObjects->objectTool.pending = {{0, 0}, {16, 0}};
  Frames(2);
  Press("Rectangle");
  EXPECT_EQ(app.mapObjects->objectTool.mode, ObjectTool::kRectangle);
  EXPECT_TRUE(app.mapObjects->objectTool.pending.empty());

  MapObject t;
  t.id = 3;
  t.kind = MapObject::kEllipse;
  head().templates.push_back(t);
  Objects()[0].templateId = 3;
  Frames(1);
  Press("Template 3 (Ellipse), 1 copy##tpl3");
  EXPECT_EQ(app.mapObjects->objectTool.currentTemplate, 3);
  EXPECT_EQ(app.mapObjects->objectTool.mode, ObjectTool::kTemplate);
  Press("Delete the template");
  EXPECT_TRUE(head().templates.empty());
  EXPECT_EQ(Objects()[0].templateId, 0);
  EXPECT_EQ(app.mapObjects->objectTool.currentTemplate, 0);
  EXPECT_EQ(Labels(), std::vector<std::string>{"Delete template"});
}

}  // namespace
}  // namespace qrl
