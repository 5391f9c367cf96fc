#pragma once
#include <string>

#include <imgui.h>

// The interface fonts: the desktop's sans-serif face for everything, and a
// monospaced face for code, both found through fontconfig and loaded once a
// process (again only when the interface scale changes).
namespace qrl {

extern float g_uiFontSize;   // interface font size in pixels at 96 DPI, 12 to 32
extern bool g_iconsLoaded;   // an icon font was merged into the interface font
extern ImFont* g_monoFont;   // the monospaced face (the default font when none was found)

// The desktop's interface font size at 96 DPI as fontconfig gives it for
// "sans-serif" (12 points come to 16 pixels), kept within 12 to 32; 16 when
// fontconfig says nothing.
float DesktopFontSize();

// The file of the font that fontconfig picks for a pattern ("sans-serif",
// "monospace"), when it is a TrueType or OpenType file; empty otherwise.
std::string FindFontFile(const char* pattern);

// Chooses the atlas's rasteriser: FreeType with light hinting, or Dear ImGui's
// own. The glyphs are made again the next time the atlas is built.
void ApplyFontLoader(bool freetype);

// Loads the interface fonts into the current context's atlas (emptied first),
// sized for the interface scale. A face that cannot be found or read falls back
// to Dear ImGui's built-in font.
void LoadUiFonts(bool freetype, float dpiScale);

// Starts loading the interface fonts into an atlas of their own, and making
// its glyphs, on another thread while the window opens. Before any Dear ImGui
// context exists, once a process.
void PrepareUiFonts(bool freetype, float dpiScale);

// Creates the Dear ImGui context with the interface fonts loaded: the atlas
// PrepareUiFonts made (waiting for it), when it was made for the same
// rasteriser and scale, or else the fonts loaded now as LoadUiFonts does.
void CreateUiContext(bool freetype, float dpiScale);

}  // namespace qrl
