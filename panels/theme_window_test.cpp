// The theme's rules, the splash's size and the interface font size: pure
// rules of the window side, tested without opening a window.
#include <gtest/gtest.h>

#include "app/theme.h"
#include "app/ui_fonts.h"
#include "panels/splash.h"

namespace qrl {
namespace {

TEST(Theme, FollowsTheSettingOrTheDesktop) {
  EXPECT_TRUE(ThemeIsDark(2, nullptr));
  EXPECT_FALSE(ThemeIsDark(1, "Adwaita:dark"));
  EXPECT_FALSE(ThemeIsDark(0, nullptr));  // nothing said: light
  EXPECT_TRUE(ThemeIsDark(0, "Adwaita:dark"));
  EXPECT_FALSE(ThemeIsDark(0, "Adwaita"));
  EXPECT_FALSE(ThemeIsDark(0, "dark"));
}

TEST(Theme, AdjustsTheAccentForTheTheme) {
  const float blue[3] = {0, 0, 1};
  ImVec4 dark = AdjustAccent(blue, true);
  EXPECT_FLOAT_EQ(dark.x, 63.75f / 255.0f);
  EXPECT_FLOAT_EQ(dark.y, 63.75f / 255.0f);
  EXPECT_FLOAT_EQ(dark.z, 1.0f);
  EXPECT_FLOAT_EQ(dark.w, 1.0f);
  ImVec4 light = AdjustAccent(blue, false);
  EXPECT_FLOAT_EQ(light.x, 0.0f);
  EXPECT_FLOAT_EQ(light.y, 0.0f);
  EXPECT_FLOAT_EQ(light.z, 0.9f);
}

TEST(Theme, BuildsTheStyleWholeAndSetsTheBackdrop) {
  ImGui::CreateContext();
  ApplyTheme(2, 1.0f);
  EXPECT_TRUE(g_isDark);
  EXPECT_FLOAT_EQ(g_backdropColour[0], 32 / 255.0f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 39 / 255.0f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 8.0f);
  ApplyTheme(1, 2.0f);
  EXPECT_FALSE(g_isDark);
  EXPECT_FLOAT_EQ(g_backdropColour[0], 243 / 255.0f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 16.0f);  // scaled, not scaled twice
  EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].x, 26 / 255.0f);
  ImGui::DestroyContext();
}

TEST(Splash, TakesAtMost860PixelsOrMoreThanHalfTheScreen) {
  int w = 0, h = 0;
  ASSERT_TRUE(SplashSize(1720, 860, 1.0f, 1920, 1040, w, h));
  EXPECT_EQ(w, 860);
  EXPECT_EQ(h, 430);
  ASSERT_TRUE(SplashSize(1720, 860, 1.0f, 1280, 984, w, h));
  EXPECT_EQ(w, 704);  // 55% of 1280
  EXPECT_EQ(h, 352);
  ASSERT_TRUE(SplashSize(400, 200, 1.0f, 1920, 1040, w, h));
  EXPECT_EQ(w, 400);  // a narrower picture stays as it is
  EXPECT_EQ(h, 200);
  EXPECT_FALSE(SplashSize(860, 900, 1.0f, 1920, 1000, w, h));  // taller than 80% of the screen
  EXPECT_FALSE(SplashSize(0, 100, 1.0f, 1920, 1000, w, h));
}

TEST(Fonts, TheInterfaceSizeStaysInItsRange) {
  float size = DesktopFontSize();
  EXPECT_GE(size, 12.0f);
  EXPECT_LE(size, 32.0f);
}

}  // namespace
}  // namespace qrl
