/*
 * Turns tables of '1' and '0' strings into fonts, and text into one-byte-per-pixel bitmaps. The
 * fonts are built once and shared read-only. Layout decodes the text to code points, looks each up
 * as a glyph, measures the lines to fix the bitmap's size, then stamps the glyphs line by line,
 * clipping at the edges.
 */
#include "base/pixel_fonts.h"

#include <algorithm>
#include <cstddef>

namespace qrl {

namespace {

#include "base/pixel_font_glyphs.inc"

// `cells` holds one string for each code point kept, in rising order: 32 to 126, then 160 to 255,
// 191 in all. The index moves only for those, so 'A' (65) takes cell 33 and 160 takes cell 95.
PixelFont MakeFont(const char* name, int32_t width, int32_t height, int32_t ascent, const char* const* cells) {
  PixelFont font;
  font.name = name;
  font.ascent = ascent;
  font.descent = height - ascent;
  size_t i = 0;
  for (int32_t cp = 32; cp <= 255; ++cp) {
    if (cp > 126 && cp < 160) continue;
    font.glyphs.emplace(cp, PixelGlyph{width, width, height, 0, -font.descent, cells[i++]});
  }
  return font;
}

}  // namespace

const std::vector<PixelFont>& PixelFonts() {
  static const std::vector<PixelFont> fonts{MakeFont("Spleen 5 x 8", 5, 8, 7, kSpleen5x8),
                                            MakeFont("Spleen 6 x 12", 6, 12, 9, kSpleen6x12),
                                            MakeFont("Spleen 8 x 16", 8, 16, 12, kSpleen8x16)};
  return fonts;
}

namespace {

// Continuation bytes are masked without a check, and a sequence cut off by the end keeps the bits
// it has: E2 82 AC gives 0x20AC, a final C3 gives 3.
std::vector<int32_t> DecodeLenient(const std::string& text) {
  std::vector<int32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    size_t length = 1;
    int32_t cp = lead;
    if (lead >= 0xF0) { length = 4; cp = lead & 7; }
    else if (lead >= 0xE0) { length = 3; cp = lead & 15; }
    else if (lead >= 0xC0) { length = 2; cp = lead & 31; }
    for (size_t k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (uint8_t(text[i + k]) & 63);
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> LayoutText(const PixelFont& font, const std::string& text, int32_t letterSpacing,
                                int32_t lineSpacing, int32_t& width, int32_t& height) {
  // Lines of glyphs: a missing character becomes "?" or is skipped.
  std::vector<std::vector<const PixelGlyph*>> lines(1);
  const auto question = font.glyphs.find(63);
  for (int32_t cp : DecodeLenient(text)) {
    if (cp == 10) { lines.emplace_back(); continue; }
    if (cp == 13) continue;
    auto it = font.glyphs.find(cp);
    if (it == font.glyphs.end()) it = question;
    if (it != font.glyphs.end()) lines.back().push_back(&it->second);
  }
  const int64_t lineHeight = int64_t(font.ascent) + font.descent;
  int64_t widest = 0;
  for (const auto& line : lines) {
    int64_t total = 0;
    // Spacing goes between glyphs only: two 5 wide, 2 apart, make 12.
    for (size_t i = 0; i < line.size(); ++i) total += line[i]->advance + (i + 1 < line.size() ? letterSpacing : 0);
    widest = std::max(widest, total);
  }
  const int64_t n = int64_t(lines.size());
  const int64_t tall = n * lineHeight + int64_t(lineSpacing) * (n - 1);
  // A bitmap beyond 2^31 bytes is no text anyone lays out: held to 32768 a side.
  width = int32_t(std::clamp<int64_t>(widest, 1, 32768));
  // Negative line spacing can bring the sum to zero or below, hence the floor of one row.
  height = int32_t(tall < 2 ? 1 : std::min<int64_t>(tall, 32768));
  std::vector<uint8_t> bitmap(size_t(width) * size_t(height), 0);
  for (int64_t i = 0; i < n; ++i) {
    const int64_t baseline = font.ascent + i * (lineHeight + lineSpacing);
    int64_t pen = 0;
    for (const PixelGlyph* g : lines[size_t(i)]) {
      const int64_t top = baseline - g->yOffset - g->height;
      for (int32_t r = 0; r < g->height; ++r) {
        const int64_t y = top + r;
        if (y < 0 || y >= height) continue;
        for (int32_t c = 0; c < g->width; ++c) {
          const int64_t x = pen + g->xOffset + c;
          // Ink is only ever added, so glyphs overlapping through negative spacing merge.
          if (x >= 0 && x < width && g->bits[size_t(r) * g->width + c] == '1') bitmap[size_t(y) * width + size_t(x)] = 1;
        }
      }
      pen += g->advance + letterSpacing;
    }
  }
  return bitmap;
}

}  // namespace qrl
