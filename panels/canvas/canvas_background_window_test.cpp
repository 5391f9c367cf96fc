// A window's background kept only below an opaque fill that covers its top,
// as the canvas windows draw it: on the rectangle Dear ImGui's Begin really
// draws, and left alone wherever the fill would not hide the difference.
#include <gtest/gtest.h>
#include <imgui.h>

#include "panels/canvas/canvas_windows.h"
#include "panels/headless_imgui.h"

namespace qrl {
namespace {

TEST(CanvasBackground, KeptBelowAnOpaqueFillOnlyWhereTheFillHidesTheRest) {
  const ImU32 opaque = IM_COL32(200, 200, 200, 255);
  struct Case {
    const char* what;
    ImVec2 fillMin, fillMax;
    ImU32 fill;
    float top;  // where the background's top edge is afterwards (the window's top when kept whole)
  };
  // The window covers (100, 50) to (500, 350).
  const Case cases[] = {
      {"the top across the whole width", {100, 50}, {500, 320}, opaque, 320},
      {"wider and higher than the window", {90, 40}, {510, 300}, opaque, 300},
      {"all of it", {100, 50}, {500, 350}, opaque, 350},
      {"beyond its foot", {100, 50}, {500, 400}, opaque, 350},
      {"a see-through fill", {100, 50}, {500, 320}, IM_COL32(200, 200, 200, 254), 50},
      {"narrower than the window", {101, 50}, {500, 320}, opaque, 50},
      {"below its top", {100, 51}, {500, 320}, opaque, 50},
      {"between pixels", {100, 50}, {500, 320.5f}, opaque, 50},
      {"nothing of it", {100, 50}, {500, 50}, opaque, 50},
  };
  testing::StartHeadlessImGui(800, 600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(100, 50));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("Canvas", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImU32 background = ImGui::GetColorU32(ImGuiCol_WindowBg);
    ASSERT_GE(draw.VtxBuffer.Size, 4);
    canvas_windows::KeepBackgroundBelowFill(draw, background, c.fillMin, c.fillMax, c.fill);
    const ImDrawVert* v = draw.VtxBuffer.Data;
    EXPECT_EQ(v[0].pos.x, 100);
    EXPECT_EQ(v[0].pos.y, c.top);
    EXPECT_EQ(v[1].pos.x, 500);
    EXPECT_EQ(v[1].pos.y, c.top);
    EXPECT_EQ(v[2].pos.x, 500);
    EXPECT_EQ(v[2].pos.y, 350);
    EXPECT_EQ(v[3].pos.x, 100);
    EXPECT_EQ(v[3].pos.y, 350);
    ImGui::End();
    ImGui::EndFrame();
  }
  // A window without a background: what its list begins with is its own.
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("Bare", nullptr, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoTitleBar);
  ImDrawList& bare = *ImGui::GetWindowDrawList();
  bare.AddRectFilled(ImVec2(0, 0), ImVec2(400, 300), IM_COL32(1, 2, 3, 255));
  const ImVector<ImDrawVert> before = bare.VtxBuffer;
  canvas_windows::KeepBackgroundBelowFill(bare, ImGui::GetColorU32(ImGuiCol_WindowBg), ImVec2(0, 0), ImVec2(400, 5),
                                          opaque);
  ASSERT_EQ(bare.VtxBuffer.Size, before.Size);
  for (int i = 0; i < before.Size; ++i) EXPECT_EQ(bare.VtxBuffer[i].pos.y, before[i].pos.y) << i;
  ImGui::End();
  ImGui::EndFrame();
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace qrl
