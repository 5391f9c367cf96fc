// The Filter window drawn by Dear ImGui without a screen: Blur opened on a
// palette picture, its preview shown, and Apply pressed by its id makes one
// undo step "Blur" and closes the window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/filters/filter_windows.h"

namespace qrl {
namespace {

class FilterWindowFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started);
    std::vector<Rgb> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(Rgb{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5)});
    auto picture = testing::PalettePicture(24, 16, colours);
    for (size_t i = 0; i < picture->PixelCount(); ++i) picture->layers[0].pixels[i] = uint8_t(1 + (i * 7) % 15);
    Open(std::move(picture));
    testing::StartHeadlessImGui(1280, 800);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      filter_windows::DrawFilterWindow(app);
      ImGui::Render();
    }
  }
};

TEST_F(FilterWindowFrames, ApplyMakesOneBlurStep) {
  app.filtering->OpenFilterWindow(7);  // Blur
  ASSERT_TRUE(app.filtering->state.filterOpen);
  Frames(2);
  ImGuiWindow* window = ImGui::FindWindowByName("Blur###filter");
  ASSERT_NE(window, nullptr);
  EXPECT_GT(app.filtering->state.previewChangeCount, 0u);
  EXPECT_FLOAT_EQ(window->Size.x, 340.0f);
  ImGui::ActivateItem(ImHashStr("Apply", 0, window->ID));
  Frames(2);
  EXPECT_FALSE(app.filtering->state.filterOpen);
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Blur"});
  EXPECT_EQ(app.shell.status.text.rfind("Blur: ", 0), 0u) << app.shell.status.text;
}

}  // namespace
}  // namespace qrl
