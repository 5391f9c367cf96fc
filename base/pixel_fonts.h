#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qrl {

// One glyph of a bitmap font.
struct PixelGlyph {
  int32_t advance = 0;  // pixels the pen moves right after the glyph
  int32_t width = 0, height = 0;
  int32_t xOffset = 0;  // from the pen to the bitmap's left edge
  int32_t yOffset = 0;  // from the baseline up to the bitmap's bottom edge
  std::string bits;     // width x height of '1' (ink) and '0', row by row from the top
};

// A bitmap font: a text line is ascent + descent rows high.
struct PixelFont {
  std::string name;
  int32_t ascent = 0, descent = 0;
  std::map<int32_t, PixelGlyph> glyphs;
};

// The three built-in fonts, "Spleen 5 x 8", "Spleen 6 x 12" and
// "Spleen 8 x 16", each with the 191 printable characters of ISO 8859-1.
// Built on the first call (from any thread) and kept to the end.
const std::vector<PixelFont>& PixelFonts();

// The text (UTF-8, read leniently: a stray byte is the character of its own
// value) laid out in the font, one byte a pixel, 1 where there is ink. Lines
// break at line feeds; a character the font lacks is drawn as "?" (or
// skipped without one). width and height are set, each at least 1.
std::vector<uint8_t> LayoutText(const PixelFont& font, const std::string& text, int32_t letterSpacing,
                                int32_t lineSpacing, int32_t& width, int32_t& height);

}  // namespace qrl
