#pragma once
#include <cstdint>

#include <imgui.h>

// The interface's look: light or dark, tinted with an accent colour, at the
// monitor's scale. The style is built whole from Dear ImGui's defaults each
// time something changes (theme setting, desktop preference, scale), never
// patched.
namespace qrl {

extern bool g_isDark;                 // the dark theme is in use
extern uint32_t g_accentColour;       // the adjusted accent, packed (red in the low byte)
extern float g_backdropColour[4];     // what the back buffer is cleared to each frame
extern ImVec4 g_dockEmptyColour;      // panel areas with nothing in them

// The accent used when the desktop names none: red 0, green 120, blue 212.
inline constexpr float kDefaultAccent[3] = {0.0f, 120.0f / 255.0f, 212.0f / 255.0f};

// True when the theme setting (0 follow the desktop, 1 light, 2 dark) comes
// to the dark theme. Following the desktop reads GTK_THEME: a name ending in
// ":dark" means dark; anything else, or nothing, light.
bool ThemeIsDark(int32_t themeSetting, const char* gtkTheme);

// The accent as the theme shows it: with the dark theme each of red, green and
// blue moved a quarter of the way to 1, with the light theme a tenth of the way
// to 0; alpha 1.
ImVec4 AdjustAccent(const float rgb[3], bool dark);

// Builds the style for the theme setting and the interface scale, installs it
// in the current Dear ImGui context and sets the globals above.
void ApplyTheme(int32_t themeSetting, float dpiScale);

// The theme's colours over a style, for the given (adjusted) accent; reads
// g_isDark.
void SetStyleColours(ImGuiStyle& style, const ImVec4& accent);

}  // namespace qrl
