/*
 * Checks the built-in fonts and the text layout over them. The font tests compare metrics and the
 * set of code points with fixed values, and each glyph's bits with the dump of a Python script run
 * through a pipe. The layout tests check bitmap sizes from a table of cases, then compare the
 * pixels of odd input with those of known glyphs, and of overlapping lines with the glyphs' own
 * bits.
 */
#include "base/pixel_fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

namespace qrl {
namespace {

const PixelFont& Font(int index) { return PixelFonts()[size_t(index)]; }

TEST(PixelFonts, TheThreeFonts) {
  const struct {
    const char* name;
    int32_t ascent, descent, width;
  } fonts[] = {{"Spleen 5 x 8", 7, 1, 5}, {"Spleen 6 x 12", 9, 3, 6}, {"Spleen 8 x 16", 12, 4, 8}};
  // Fatal on failure, since the loop below indexes the fonts without a check.
  ASSERT_EQ(PixelFonts().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(fonts[i].name);
    const PixelFont& f = Font(i);
    EXPECT_EQ(f.name, fonts[i].name);
    EXPECT_EQ(f.ascent, fonts[i].ascent);
    EXPECT_EQ(f.descent, fonts[i].descent);
    EXPECT_EQ(f.glyphs.size(), 191u);
    for (const auto& [cp, g] : f.glyphs) {
      EXPECT_TRUE((cp >= 32 && cp <= 126) || (cp >= 160 && cp <= 255)) << cp;
      EXPECT_EQ(g.advance, fonts[i].width);
      EXPECT_EQ(g.width, fonts[i].width);
      EXPECT_EQ(g.height, f.ascent + f.descent);
      EXPECT_EQ(g.yOffset, -f.descent);
      EXPECT_EQ(g.bits.size(), size_t(g.width * g.height));
    }
  }
}

// FreeType, reading Debian's fonts-spleen files, is the judge of every glyph.
TEST(PixelFonts, EveryGlyphIsWhatFreeTypeRendersFromTheSpleenFiles) {
  const std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/base/tools/make_pixel_fonts.py --dump";
  // unique_ptr calls pclose only for a non-null pipe, so a failed popen is reported below without
  // closing anything.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe) << command;
  std::string text;
  std::array<char, 65536> buffer;
  for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) text.append(buffer.data(), n);
  std::istringstream lines(text);
  const char* sizes[] = {"5x8", "6x12", "8x16"};
  size_t compared = 0;
  std::string size, bits;
  int32_t cp;
  // Each dump line is a size, a decimal code point and the bits as one word; reading stops at the
  // first line that doesn't parse.
  while (lines >> size >> cp >> bits) {
    const int index = size == sizes[0] ? 0 : size == sizes[1] ? 1 : 2;
    const auto it = Font(index).glyphs.find(cp);
    // Fatal, because the next line dereferences the iterator; differing bits are not, so one run
    // lists every glyph that differs.
    ASSERT_NE(it, Font(index).glyphs.end()) << size << " " << cp;
    EXPECT_EQ(it->second.bits, bits) << size << " " << cp;
    ++compared;
  }
  // Without this count a script that prints nothing would pass, as the loop above would never run.
  EXPECT_EQ(compared, 3u * 191u) << "needs fonts-spleen and python3-freetype (scripts/setup)";
}

TEST(LayoutText, Sizes) {
  const struct {
    const char* name;
    int font;
    std::string text;
    int32_t letter, line, width, height;
  } cases[] = {
      {"empty", 0, "", 0, 0, 1, 8},
      {"empty, 6 x 12", 1, "", 0, 0, 1, 12},
      {"empty, 8 x 16", 2, "", 0, 0, 1, 16},
      {"A", 0, "A", 0, 0, 5, 8},
      {"AB spaced 2", 0, "AB", 2, 0, 12, 8},
      {"A, B with line spacing 3", 0, "A\nB", 0, 3, 5, 19},
      {"two line feeds", 1, "\n\n", 0, 2, 1, 3 * 12 + 2 * 2},
      {"carriage returns dropped", 0, "A\r\nB\r", 0, 0, 5, 16},
      {"letter spacing -5", 0, "ABC", -5, 0, 5, 8},
      {"line spacing -24", 2, "A\nB\nC", 0, -24, 8, 1},
      {"euro sign", 0, "\xE2\x82\xAC", 0, 0, 5, 8},
  };
  // Heights follow n lines plus n - 1 gaps: "A\nB" at 3 gives 2 * 8 + 3 = 19. Three 16-row lines
  // at -24 give 48 - 48 = 0, which is held to 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> bitmap = LayoutText(Font(c.font), c.text, c.letter, c.line, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(bitmap.size(), size_t(w) * size_t(h));
  }
}

TEST(LayoutText, StrayBytesAndMissingCharacters) {
  const PixelFont& f = Font(0);
  // Passes the code point as a single byte, so above 127 it leans on the stray-byte rule that the
  // first check below tests.
  auto glyphBits = [&](int32_t cp) {
    int32_t w, h;
    const std::vector<uint8_t> b = LayoutText(f, std::string(1, char(cp)), 0, 0, w, h);
    return std::string(b.begin(), b.end());
  };
  auto laid = [&](const std::string& text) {
    int32_t w, h;
    const std::vector<uint8_t> b = LayoutText(f, text, 0, 0, w, h);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(laid("\xA9"), glyphBits(0xA9));          // not UTF-8: the character of the byte's value
  EXPECT_EQ(laid("\xC2\xA9"), glyphBits(0xA9));      // the same character, properly encoded
  EXPECT_EQ(laid("\xC3"), glyphBits('?'));           // a lead byte at the end: code point 3
  EXPECT_EQ(laid("\t"), glyphBits('?'));
  EXPECT_EQ(laid("\xE2\x82\xAC"), glyphBits('?'));   // the euro sign
  // The ink sits where the glyph's bits say: row r of "A" is bits r*5..r*5+4.
  const std::string a = glyphBits('A');
  const std::string& bits = f.glyphs.at('A').bits;
  // One glyph alone fills its whole bitmap, so the indices match; the layout holds the values 0
  // and 1, the glyph the characters '0' and '1'.
  for (size_t i = 0; i < bits.size(); ++i) EXPECT_EQ(a[i], bits[i] == '1' ? 1 : 0);
  // A height cut to one row keeps what lands on it: line 0's top row and,
  // lines starting 8 rows apart upwards, row 8 of line 1.
  int32_t w, h;
  const std::vector<uint8_t> top = LayoutText(Font(2), "A\nB\nC", 0, -24, w, h);
  const std::string& aBits = Font(2).glyphs.at('A').bits;
  const std::string& bBits = Font(2).glyphs.at('B').bits;
  for (size_t x = 0; x < 8; ++x) EXPECT_EQ(top[x], aBits[x] == '1' || bBits[64 + x] == '1' ? 1 : 0);
}

}  // namespace
}  // namespace qrl
