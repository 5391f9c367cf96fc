// Buttons' icons with the program's own fonts, built as at start: a glyph the
// icon font lacks leaves the text alone rather than a box.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "app/ui_fonts.h"
#include "app/widgets.h"
#include "panels/headless_imgui.h"

namespace qrl {
namespace {

TEST(IconText, ShowsOnlyGlyphsTheIconFontHas) {
  ImGuiIO& io = testing::StartHeadlessImGui(640, 480);
  LoadUiFonts(false, 1.0f);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::NewFrame();
  ASSERT_TRUE(g_iconsLoaded);
  const std::string plus = "\xee\x84\xbd";  // U+E13D, in the font
  EXPECT_EQ(IconText(plus.c_str(), "New"), plus + "  New");
  // U+E247 and U+E3E8 (the References window's "Add a picture..." and
  // "Paste") are not in the font.
  EXPECT_EQ(IconText("\xee\x89\x87", "Add a picture..."), "Add a picture...");
  EXPECT_EQ(IconText("\xee\x8f\xa8", "Paste"), "Paste");
  ImGui::EndFrame();
  ImGui::DestroyContext();
  // The fonts went with the context: later tests start without them.
  g_monoFont = nullptr;
  g_iconsLoaded = false;
}

}  // namespace
}  // namespace qrl
