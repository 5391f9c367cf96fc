// The Properties window drawn by Dear ImGui without a screen, typed into and
// clicked as a user would: which edits join one undo step.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/tests/headless_pointer.h"
#include "panels/picture_extras/picture_extras_windows.h"

namespace qrl {
namespace {

// Its edits run command lines: the command groups are registered.
class PropertiesFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  PropertiesFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    Open(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}}));
    Property title, flag;
    title.name = "title";
    title.kind = PropertyKind::String;
    flag.name = "flag";
    flag.kind = PropertyKind::Bool;
    flag.value = "false";
    head().properties = {title, flag};
    testing::StartHeadlessImGui(1280, 800);
    Frames(2);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 500));
      picture_extras_windows::DrawPropertiesWindow(app);
      ImGui::Render();
    }
  }
  // The value editor of property `index` of the picture's list.
  static ImGuiID ValueId(int index, const char* name) {
    return testing::PropertyValueId("Properties", "doc", index, name);
  }
  ImVec2 FindItem(ImGuiID id, float x) { return pointer.Find(id, x); }
  void Click(ImVec2 at) { pointer.Click(at); }
  void Type(ImVec2 field, const std::string& text) { pointer.Type(field, text); }

  testing::HeadlessPointer pointer{[this](int count) { Frames(count); }};
};

TEST_F(PropertiesFrames, TypingIsOneStepAndATickAfterItIsAnother) {
  Type(FindItem(ValueId(0, "title"), 300), "abc");
  EXPECT_EQ(head().properties[0].value, "abc");
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Properties"});
  Click(FindItem(ValueId(1, "flag"), 125));
  EXPECT_EQ(head().properties[1].value, "true");
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Properties", "Properties"}));
  session->undo.Undo();
  EXPECT_EQ(head().properties[0].value, "abc");
  EXPECT_EQ(head().properties[1].value, "false");
}

}  // namespace
}  // namespace qrl
