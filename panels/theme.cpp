/*
 * Turns a theme setting, the GTK_THEME environment variable and a display scale into the live Dear
 * ImGui style. ApplyTheme drives it: it settles light or dark, derives the accent from that, fills
 * a fresh style with sizes and colours, scales it and copies it over the current one. The result
 * also goes into four globals, so code outside the style can match it. SetStyleColours reads the
 * dark flag from its global, not from a parameter, so that flag has to be set first.
 */
#include "app/theme.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qrl {

bool g_isDark = false;
// Red sits in the lowest byte and alpha in the highest: this value is red 0, green 0x78, blue
// 0xD4, opaque.
uint32_t g_accentColour = 0xFFD47800;
float g_backdropColour[4] = {0.125f, 0.125f, 0.125f, 1.0f};
ImVec4 g_dockEmptyColour = {230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1.0f};

namespace {

ImVec4 Grey(int level, float alpha = 1.0f) {
  float v = float(level) / 255.0f;
  return ImVec4(v, v, v, alpha);
}

ImVec4 WithAlpha(ImVec4 c, float alpha) {
  c.w = alpha;
  return c;
}

// A share of 0 keeps the colour and 1 lands on the target. alphaTarget counts only with alphaToo;
// otherwise alpha stays as it was.
ImVec4 Toward(const ImVec4& c, float target, float share, bool alphaToo, float alphaTarget) {
  ImVec4 out(c.x + (target - c.x) * share, c.y + (target - c.y) * share,
             c.z + (target - c.z) * share, c.w);
  if (alphaToo) out.w = c.w + (alphaTarget - c.w) * share;
  return out;
}

}  // namespace

// 2 forces dark and 1 forces light; any other value follows the GTK theme name, where null means
// light.
bool ThemeIsDark(int32_t themeSetting, const char* gtkTheme) {
  if (themeSetting == 2) return true;
  if (themeSetting == 1) return false;
  if (!gtkTheme) return false;
  size_t n = std::strlen(gtkTheme);
  // The length test keeps the pointer from starting before the string. "Adwaita:dark" has 12
  // characters, so the comparison starts at 7.
  return n >= 5 && std::strcmp(gtkTheme + n - 5, ":dark") == 0;
}

// On dark, a channel of 0.4 rises a quarter of the way to white, to 0.55; on light it loses a
// tenth, to 0.36.
ImVec4 AdjustAccent(const float rgb[3], bool dark) {
  ImVec4 c(rgb[0], rgb[1], rgb[2], 1.0f);
  if (dark) return Toward(c, 1.0f, 0.25f, false, 1.0f);
  return ImVec4(c.x - c.x * 0.1f, c.y - c.y * 0.1f, c.z - c.z * 0.1f, 1.0f);
}

// The style must already hold a base palette: colours not set here keep it, and two below change
// only their alpha.
void SetStyleColours(ImGuiStyle& style, const ImVec4& accent) {
  const bool d = g_isDark;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = Grey(d ? 255 : 26);
  c[ImGuiCol_TextDisabled] = Grey(d ? 138 : 154);
  c[ImGuiCol_WindowBg] = c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocusedActive] = Grey(d ? 39 : 249);
  c[ImGuiCol_ChildBg] = Grey(d ? 39 : 249, 0.0f);
  c[ImGuiCol_PopupBg] = Grey(d ? 44 : 252);
  c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_TableBorderStrong] = Grey(d ? 58 : 218);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = Grey(d ? 45 : 255);
  c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_ButtonHovered] = Grey(d ? 53 : 240);
  c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonActive] = Grey(d ? 41 : 232);
  c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] =
      c[ImGuiCol_MenuBarBg] = c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = Grey(d ? 32 : 243);
  c[ImGuiCol_ScrollbarGrab] = Grey(d ? 90 : 189);
  c[ImGuiCol_ScrollbarGrabHovered] = Grey(d ? 110 : 168);
  c[ImGuiCol_ScrollbarGrabActive] = Grey(d ? 128 : 148);
  c[ImGuiCol_HeaderHovered] = Grey(d ? 56 : 233);
  c[ImGuiCol_HeaderActive] = Grey(d ? 64 : 224);
  c[ImGuiCol_TabHovered] = Grey(d ? 53 : 234);
  c[ImGuiCol_TableHeaderBg] = Grey(d ? 45 : 238);
  c[ImGuiCol_TableBorderLight] = Grey(d ? 50 : 230);
  c[ImGuiCol_BorderShadow] = WithAlpha(c[ImGuiCol_BorderShadow], 0.0f);
  c[ImGuiCol_ScrollbarBg] = WithAlpha(c[ImGuiCol_ScrollbarBg], 0.0f);
  c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, d ? 0.5f : 0.3f);
  for (ImGuiCol col : {ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SeparatorHovered,
                       ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive, ImGuiCol_PlotLines,
                       ImGuiCol_PlotHistogram, ImGuiCol_DragDropTarget, ImGuiCol_NavHighlight})
    c[col] = accent;
  c[ImGuiCol_SliderGrabActive] =
      d ? Toward(accent, 1.0f, 0.2f, true, 1.0f) : Toward(accent, 0.0f, 0.2f, true, 1.0f);
  c[ImGuiCol_Header] = WithAlpha(accent, d ? 0.28f : 0.22f);
  c[ImGuiCol_ResizeGripHovered] = WithAlpha(accent, 0.6f);
  c[ImGuiCol_TextSelectedBg] = WithAlpha(accent, 0.4f);
  g_dockEmptyColour = Grey(d ? 26 : 230);
}

void ApplyTheme(int32_t themeSetting, float dpiScale) {
  g_isDark = ThemeIsDark(themeSetting, std::getenv("GTK_THEME"));
  ImVec4 accent = AdjustAccent(kDefaultAccent, g_isDark);
  // Adding 0.5 rounds to the nearest byte. A channel above 1 would spill into its neighbour's
  // bits.
  g_accentColour = uint32_t(accent.x * 255.0f + 0.5f) | uint32_t(accent.y * 255.0f + 0.5f) << 8 |
                   uint32_t(accent.z * 255.0f + 0.5f) << 16 | 0xFF000000u;

  // Starting from a new style keeps the scaling below from compounding when the theme is applied
  // again.
  ImGuiStyle style;
  if (g_isDark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  style.WindowPadding = ImVec2(10, 10);
  style.WindowRounding = 8;
  style.WindowBorderSize = 1;
  style.WindowTitleAlign = ImVec2(0.0f, 0.5f);
  style.WindowMenuButtonPosition = ImGuiDir_None;
  style.ChildRounding = 4;
  style.ChildBorderSize = 1;
  style.PopupRounding = 8;
  style.PopupBorderSize = 1;
  style.FramePadding = ImVec2(10, 5);
  style.FrameRounding = 4;
  style.FrameBorderSize = 1;
  style.ItemSpacing = ImVec2(8, 6);
  style.ItemInnerSpacing = ImVec2(6, 4);
  style.CellPadding = ImVec2(6, 4);
  style.IndentSpacing = 18;
  style.ScrollbarSize = 12;
  style.ScrollbarRounding = 6;
  style.GrabMinSize = 12;
  style.GrabRounding = 4;
  style.TabRounding = 4;
  style.TabBorderSize = 0;
  SetStyleColours(style, accent);
  float backdrop = (g_isDark ? 32.0f : 243.0f) / 255.0f;
  g_backdropColour[0] = g_backdropColour[1] = g_backdropColour[2] = backdrop;
  g_backdropColour[3] = 1.0f;
  // Scaling comes after the sizes are set, since it multiplies what is there: at 1.5, a padding of
  // 10 becomes 15.
  style.ScaleAllSizes(dpiScale);
  ImGui::GetStyle() = style;
}

}  // namespace qrl
