// The Colour cycling window's range editor drawn by Dear ImGui without a
// screen: what its controls read.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "palette/colour_cycle.h"
#include "panels/headless_imgui.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {
namespace {

class CycleEditorFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started);
    Open(testing::PalettePicture(8, 8, std::vector<Rgb>(16, Rgb{10, 20, 30})));
    testing::StartHeadlessImGui(1280, 800);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // The text one frame of the editor shows for the range.
  std::string EditorText(CycleRange range) {
    std::string text;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 700));
    ImGui::Begin("Cycle editor test");
    ImGui::LogToBuffer();
    DrawCycleRangeEditor(app, range, 0, 16);
    text = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    ImGui::Render();
    return text;
  }
};

TEST_F(CycleEditorFrames, TheEndsOfARangeReadFromAndTo) {
  for (uint8_t kind : {uint8_t(0), uint8_t(3)}) {
    SCOPED_TRACE(int(kind));
    CycleRange range;
    range.kind = kind;
    range.firstSlot = 4;
    range.lastSlot = 7;
    const std::string text = EditorText(range);
    EXPECT_NE(text.find("From 4"), std::string::npos) << text;
    EXPECT_NE(text.find("to 7"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace qrl
