#pragma once
// Fonts installed on the computer: fontconfig lists the families and finds
// the file for a family, weight and slant; FreeType draws the text into a
// coverage mask (one byte a pixel, cut to the inked pixels). Two renderers:
// upright text, and text drawn through a 2 x 2 transform that also reports
// where the upright text's centre lands, so a transformed text stays put.
//
// Metrics: the size is the character height (the font's em square) in
// pixels, as the Windows renderer takes a negative font height; lines are the
// font's line height apart (ascender - descender + line gap) and letters are
// placed by their advances without kerning, as that renderer does. A family
// without a bold or italic face is made bold by thickening its outlines and
// slanted by a shear of 0.2, where Windows would draw its own synthetic style,
// so such masks differ by a pixel or two in width.
//
// Main thread. Every failure answers false with a sentence in `error`.
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// What is to be drawn.
struct SystemTextRequest {
  std::string text;   // UTF-8; "\n" starts a line, "\r" is dropped
  std::string face;   // font family name
  int32_t size = 16;  // character height in pixels, clamped to 4..512
  bool bold = false, italic = false;
  int32_t align = 0;  // 0 left, 1 centre, 2 right
  bool smooth = false;  // greyscale edges; off: 0 or 1 a pixel
};

// The inked rectangle as a mask; for a transformed text also where the
// upright text's centre lands in the mask and the upright mask's size.
struct SystemTextMask {
  std::vector<uint8_t> mask;
  int32_t width = 0, height = 0;
  double anchorX = 0, anchorY = 0;
  int32_t uprightWidth = 0, uprightHeight = 0;
};

// Every family name, each once (a font with several names gives each),
// sorted byte by byte through tolower, a prefix first. Made on the first
// call and kept.
const std::vector<std::string>& SystemFontFamilies();

// The file (and face index in it) that draws the family in that style. False
// with "There's no font called \"<face>\" on this computer." when no
// installed family has that name (compared without regard to case).
bool FindSystemFont(const std::string& face, bool bold, bool italic, std::string& path, int32_t& index,
                    bool& fakeBold, bool& fakeItalic, std::string& error);

// Draws upright text. False when the text is empty, the font is missing or
// nothing was inked.
bool RenderSystemText(const SystemTextRequest& request, SystemTextMask& out, std::string& error);

// Draws the text through m = {m11, m12, m21, m22}: x' = m11 x + m12 y,
// y' = m21 x + m22 y (pixels, y down). False as above, or when the
// transformed canvas would pass 8192 a side.
bool RenderSystemTextTransformed(const SystemTextRequest& request, const double m[4], SystemTextMask& out,
                                 std::string& error);

}  // namespace qrl
