// The Palette window laid out by Dear ImGui without a screen: the order of
// the sections under the colour grid.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {
namespace {

class PaletteSectionFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started);
    Open(testing::PalettePicture(8, 8, std::vector<Rgb>(16, Rgb{40, 80, 120})));
    testing::StartHeadlessImGui(1920, 1600);
    Frames(2);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      app.DefaultDockLayout();
      DrawPaletteWindow(app);
      app.FinishDockFrame();
      ImGui::Render();
    }
  }
  // The height in the Palette window where the header's row lies: the
  // pointer is walked down the window until the header is under it.
  float HeaderY(const char* label) {
    const ImGuiWindow* window = ImGui::FindWindowByName("Palette");
    if (!window) return -1;
    const ImGuiID id = ImHashStr(label, 0, window->ID);
    const float x = window->Pos.x + window->Size.x / 2;
    for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 3) {
      ImGui::GetIO().MousePos = ImVec2(x, y);
      Frames(1);
      if (ImGui::GetCurrentContext()->HoveredId == id) return y;
    }
    return -1;
  }
};

TEST_F(PaletteSectionFrames, TheMixerThenTheColourBlindCheckThenTheColourDepth) {
  const float mixer = HeaderY("Mixer"), blind = HeaderY("Colour-blind check"), depth = HeaderY("Colour depth");
  ASSERT_GE(mixer, 0);
  ASSERT_GE(blind, 0);
  ASSERT_GE(depth, 0);
  EXPECT_LT(mixer, blind);
  EXPECT_LT(blind, depth);
}

}  // namespace
}  // namespace qrl
