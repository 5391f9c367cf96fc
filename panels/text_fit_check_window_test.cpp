// The text-fit record drawn by Dear ImGui without a screen: a label wider
// than its button, a line past its window's edge, a row of buttons hidden past
// the edge and a dialog too short for what it holds are found; the same texts
// with room, a row that wraps and a list that scrolls are not.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "app/widgets.h"
#include "panels/headless_imgui.h"
#include "panels/text_fit_check.h"

namespace qrl {
namespace {

class TextFitFrames : public ::testing::Test {
 protected:
  void SetUp() override { testing::StartHeadlessImGui(800, 600); }
  void TearDown() override { ImGui::DestroyContext(); }

  // The cut texts of the second frame of `draw` inside a window of 200 x 150.
  std::vector<std::string> CutsOf(const std::function<void()>& draw, ImGuiWindowFlags flags = 0) {
    std::vector<CutText> cuts;
    for (int frame = 0; frame < 2; ++frame) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(10, 10));
      ImGui::SetNextWindowSize(ImVec2(200, 150));
      ImGui::Begin("Panel", nullptr, flags);
      draw();
      ImGui::End();
      ImGui::Render();
      cuts = FindCutTexts(*ImGui::GetDrawData());
    }
    std::vector<std::string> lines;
    for (const CutText& cut : cuts) lines.push_back(cut.how + ": " + cut.text);
    return lines;
  }
};

TEST_F(TextFitFrames, FindsTextsWiderThanTheirSpace) {
  const ImGuiWindowFlags plain = ImGuiWindowFlags_NoTitleBar;
  // A label cut by its own button, a line cut by the window's edge.
  const std::vector<std::string> button = CutsOf([] { ImGui::Button("Apply with the mask", ImVec2(63, 0)); }, plain);
  ASSERT_EQ(button.size(), 1u);
  EXPECT_EQ(button[0].rfind("cut: Apply w", 0), 0u) << button[0];
  // A line past the window's edge: its rest is hidden (and a glyph is cut
  // when one straddles the edge).
  const std::vector<std::string> line =
      CutsOf([] { ImGui::TextUnformatted("Map layers, top first. All draw from the same tile set."); }, plain);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back().rfind("wide: Panel", 0), 0u) << line.back();
  // Buttons wholly past the edge: no glyph is cut, the window is too wide.
  const std::vector<std::string> row = CutsOf(
      [] {
        ImGui::Button("Load...", ImVec2(170, 0));
        ImGui::SameLine(0, 40);
        ImGui::Button("Arrange...");
      },
      plain);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].rfind("wide: Panel", 0), 0u) << row[0];
  // A dialog whose button lies below its bottom edge.
  const std::vector<std::string> tall = CutsOf([] {
    for (int i = 0; i < 12; ++i) ImGui::TextUnformatted("A line of help");
    ImGui::Button("Run");
  });
  EXPECT_EQ(tall, std::vector<std::string>{"below: Panel"});
}

TEST_F(TextFitFrames, TextsWithRoomWrappedOrScrolledAreFine) {
  const ImGuiWindowFlags plain = ImGuiWindowFlags_NoTitleBar;
  EXPECT_TRUE(CutsOf([] { ImGui::Button("Apply with the mask"); }, plain).empty());
  EXPECT_TRUE(CutsOf([] { ImGui::TextWrapped("Map layers, top first. All draw from the same tile set."); }, plain)
                  .empty());
  EXPECT_TRUE(CutsOf(
                  [] {
                    ImGui::Button("Load...", ImVec2(170, 0));
                    SameLineIfFits(ButtonWidth("Arrange..."));
                    ImGui::Button("Arrange...");
                  },
                  plain)
                  .empty());
  // A docked list may scroll: rows cut at its top and bottom are no fault.
  EXPECT_TRUE(CutsOf(
                  [] {
                    for (int i = 0; i < 40; ++i) ImGui::Selectable(("Row " + std::to_string(i)).c_str());
                  },
                  plain)
                  .empty());
}

}  // namespace
}  // namespace qrl
