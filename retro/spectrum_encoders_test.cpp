// The Spectrum family's encoders against layouts worked out by hand: the ULA
// screen's line order and attribute bytes, the ULAplus and ULANext cell rules
// and ink masks, the Next's palette bytes, Layer 2 column order, sprite
// patterns, 4-bit tiles and tilemap warnings.
#include "retro/spectrum_encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/compositing.h"
#include "document/tests/test_pictures.h"
#include "machines/colour_model.h"
#include "retro/picture_encoders.h"
#include "tilemap/tile_map.h"

namespace qrl::exporter {
namespace spectrum_test {

// The palette size is set apart from the pixels, so a test can use colour numbers past the
// palette's end. The default of 16 entries is what the Spectrum screen asks for. Entry i is the
// grey (i, i, i), which keeps up to 256 entries distinct.
Image Picture(int32_t width, int32_t height, uint8_t fill = 0, size_t paletteSize = 16) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), fill);
  for (size_t i = 0; i < paletteSize; ++i) image.palette.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  return image;
}

// There is no bounds check: an x at or past the width lands in a later row, and a y past the
// height writes outside the vector. Callers keep to the picture.
void Set(Image& image, int32_t x, int32_t y, uint8_t colour) {
  image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
}

// Paints the 8 x 8 cell at cell column `cx`, cell row `cy`: the first
// `firstCount` pixels in reading order in `first`, the rest in `second`.
void PaintCell(Image& image, int32_t cx, int32_t cy, uint8_t first, int32_t firstCount, uint8_t second) {
  // Pixel i of the cell is i % 8 across and i / 8 down, so a `firstCount` of 20 fills two rows and
  // half of the third with `first`. With 64 the second colour is not painted at all.
  for (int32_t i = 0; i < 64; ++i) Set(image, cx * 8 + i % 8, cy * 8 + i / 8, i < firstCount ? first : second);
}

// The bitmap bit of pixel (x, y) of a ULA screen, found the way the screen is
// described: the third of the screen (2,048 bytes each), the pixel line within
// the character row (256 bytes apart), the character row within the third
// (32 bytes apart), then the byte across.
int32_t UlaBit(const std::vector<uint8_t>& screen, int32_t x, int32_t y) {
  // Row 100, x 136 gives 1 * 2048 + 4 * 256 + 4 * 32 + 17 = 3217. Plain division and remainder are
  // used rather than the masks and shifts of the header, so the layout is checked by a second
  // route.
  const int32_t offset = (y / 64) * 2048 + (y % 8) * 256 + ((y % 64) / 8) * 32 + x / 8;
  return (screen[size_t(offset)] >> (7 - x % 8)) & 1;
}

// Attributes run straight on, 32 a row, without the bitmap's interleaving: cell column 3, row 2 is
// byte 6144 + 64 + 3 = 6211.
uint8_t UlaAttribute(const std::vector<uint8_t>& screen, int32_t cx, int32_t cy) {
  return screen[size_t(6144 + 32 * cy + cx)];
}

// Sets the user's colour rounding for one test and puts the old one back.
struct RoundingScope {
  // Member initialisers run before the constructor's body, so this reads the rounding before
  // SetColourRounding changes it. The destructor also runs when a failed ASSERT leaves the test
  // early, so later tests get the old rounding.
  int32_t saved = ColourRounding();
  explicit RoundingScope(int32_t method) { SetColourRounding(method); }
  ~RoundingScope() { SetColourRounding(saved); }
};

// The rule in the middle of the refusal sentence. CellClashMessage puts the cell count and the
// advice around it.
const char* const kSpectrumRule = "2 per 8 x 8 cell, both normal or both BRIGHT";

TEST(SpectrumScreen, BitmapBytesFollowTheScreensLineOrder) {
  struct Case {
    int32_t row, column;
    size_t offset;
  };
  // The rows are chosen where the parts of the offset change: the next pixel line (256), the next
  // character row (32) and the next third (2,048). Row 63, column 5 is the last line of the first
  // third: 7 * 256 + 7 * 32 + 5 = 2021.
  const std::vector<Case> cases = {
      {0, 0, 0}, {1, 0, 256}, {8, 0, 32}, {64, 0, 2048}, {63, 5, 2021}, {100, 17, 2048 + 4 * 256 + 4 * 32 + 17},
      {191, 31, 6143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    // White paper everywhere; four pixels of red ink on one row of one cell.
    Image image = Picture(256, 192, 7);
    // The four leftmost pixels of the byte are bits 7-4, hence 0xF0 below. Four red pixels against
    // 60 white ones make red the ink and white the paper.
    for (int32_t x = 0; x < 4; ++x) Set(image, c.column * 8 + x, c.row, 2);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteSpectrumScreen(image, out, error)) << error;
    ASSERT_EQ(out.size(), 6912u);
    // The whole bitmap is compared, so a byte written at a wrong offset fails as surely as one
    // that is missing.
    for (size_t i = 0; i < 6144; ++i) EXPECT_EQ(out[i], i == c.offset ? 0xF0 : 0) << "byte " << i;
    for (int32_t cell = 0; cell < 768; ++cell) {
      const bool inked = cell == (c.row / 8) * 32 + c.column;
      // Paper is worth 8 in the attribute and ink 1: the inked cell is 7 * 8 + 2 = 58. A cell of
      // white alone has white for both, 63.
      EXPECT_EQ(out[size_t(6144 + cell)], inked ? 7 * 8 + 2 : 7 * 8 + 7) << "cell " << cell;
    }
  }
}

TEST(SpectrumScreen, CellColoursGiveAttributeAndBitmap) {
  // The cell at column 3, row 2 holds `more` on its first `count` pixels and
  // `fewer` on the rest; everything else is black.
  enum Bits { kNoBits, kMoreSet, kFewerSet };
  struct Case {
    uint8_t more;
    int32_t count;
    uint8_t fewer;
    bool accepted;
    // BRIGHT adds 64, the paper colour counts 8 times and the ink once. It is 0 and not looked at
    // when the cell is refused.
    uint8_t attribute;
    // Which pixels must have their bit set. A cell that shows a single colour has no set bits,
    // since that colour is the paper.
    Bits bits;
  };
  // The counts matter as much as the colours: 33 against 31 is enough to make colour 9 the paper,
  // while 32 against 32 falls to the lower number. Bright black (8) with 12 gives paper 0, ink 4
  // and BRIGHT, 64 + 4 = 68, yet 0 with 8 stays at attribute 0.
  const std::vector<Case> cases = {
      {10, 40, 0, true, 64 + 2 * 8 + 0, kFewerSet},  // bright red and black: BRIGHT, ink black
      {10, 40, 1, false, 0, kNoBits},                 // bright red with normal blue
      {0, 40, 8, true, 0, kNoBits},                   // black and bright black are one colour
      {5, 64, 5, true, 5 * 8 + 5, kNoBits},           // one colour: paper and ink alike
      {0, 64, 0, true, 0, kNoBits},
      {2, 40, 6, true, 2 * 8 + 6, kFewerSet},         // the more used colour is the paper
      {6, 24, 2, true, 2 * 8 + 6, kMoreSet},          // the same cell counted the other way
      {0, 40, 3, true, 3, kFewerSet},                 // black paper
      {3, 40, 0, true, 3 * 8, kFewerSet},             // black ink
      {8, 40, 12, true, 64 + 4, kFewerSet},           // bright black counts as black, BRIGHT
      {9, 33, 10, true, 64 + 1 * 8 + 2, kFewerSet},
      {1, 32, 2, true, 1 * 8 + 2, kFewerSet},         // a tie: the lower colour number is the paper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.more) << " x" << c.count << " with " << int(c.fewer));
    Image image = Picture(256, 192, 0);
    PaintCell(image, 3, 2, c.more, c.count, c.fewer);
    std::vector<uint8_t> out;
    std::string error;
    // ASSERT rather than EXPECT, because an unexpected refusal leaves `out` empty and the reads
    // below would run past its end.
    ASSERT_EQ(WriteSpectrumScreen(image, out, error), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_TRUE(out.empty());
      // The sentence is written out in full here, with the singular "1 cell uses", so the wording
      // itself is tested and not just compared with CellClashMessage's own result.
      EXPECT_EQ(error,
                "1 cell uses more colours than the hardware allows (2 per 8 x 8 cell, both normal or both BRIGHT). "
                "Use Fix in the Attribute cells section of the Tools panel, or repaint them, then export again.");
      continue;
    }
    EXPECT_EQ(UlaAttribute(out, 3, 2), c.attribute);
    for (int32_t i = 0; i < 64; ++i) {
      const bool isMore = i < c.count;
      const int32_t expected = c.bits == kMoreSet ? isMore : c.bits == kFewerSet ? !isMore : 0;
      // Cell column 3, row 2 begins at pixel (24, 16).
      EXPECT_EQ(UlaBit(out, 24 + i % 8, 16 + i / 8), expected) << "pixel " << i;
    }
  }
}

TEST(SpectrumScreen, RefusalsCountEveryCellAndLeaveNothing) {
  Image image = Picture(256, 192, 0);
  // The three bad cells are the first, the last and one in the middle, so a count of 3 shows that
  // the scan neither stops at the first clash nor misses the end of the screen.
  PaintCell(image, 0, 0, 1, 40, 9);      // normal with BRIGHT
  PaintCell(image, 31, 23, 1, 30, 2);    // three colours
  // Pixel (255, 191) is the last one of cell (31, 23), which already holds 1 and 2; this is its
  // third colour.
  Set(image, 255, 191, 3);
  PaintCell(image, 16, 12, 2, 32, 10);
  // Old bytes are put in `out` before a call that must fail, so finding it empty shows that the
  // writer cleared it. The later refusals do the same.
  std::vector<uint8_t> out = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(WriteSpectrumScreen(image, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, CellClashMessage(3, kSpectrumRule));
  // The first 40 characters are checked literally because the plural "cells use" differs from the
  // single-cell sentence tested above.
  EXPECT_EQ(error.substr(0, 40), "3 cells use more colours than the hardwa");

  out = {1};
  EXPECT_FALSE(WriteSpectrumScreen(Picture(256, 191), out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "A Spectrum screen needs an image of exactly 256 x 192 pixels; this one is 256 x 191.");

  out = {1};
  // The pixels are all 0 and the size is right, so a palette one entry short is the sole cause for
  // refusal.
  EXPECT_FALSE(WriteSpectrumScreen(Picture(256, 192, 0, 15), out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "A Spectrum screen needs the 16-colour Spectrum palette.");
}

TEST(SpectrumScreen, EveryPixelComesBackThroughTheScreenLayout) {
  // Each cell gets a random paper and ink of one brightness and random pixels
  // of the two; reading the screen back through its layout gives every pixel
  // its colour again (black alike in both brightnesses).
  std::mt19937 random(35);
  // The fixed seed gives the same picture on each run, so a failure can be repeated.
  Image image = Picture(256, 192, 0);
  for (int32_t cy = 0; cy < 24; ++cy)
    for (int32_t cx = 0; cx < 32; ++cx) {
      // Brightness is drawn once for the cell and added to both colours, which keeps the cell
      // within the rule. The writer must therefore accept the whole picture.
      const uint8_t bright = random() % 2 ? 8 : 0;
      const uint8_t a = uint8_t(random() % 8 + bright), b = uint8_t(random() % 8 + bright);
      // About two pixels in three get `a`, so `a` is usually the paper, but the test does not rely
      // on it. The two colours can also be equal, which covers cells of one colour.
      for (int32_t i = 0; i < 64; ++i) Set(image, cx * 8 + i % 8, cy * 8 + i / 8, random() % 3 ? a : b);
    }
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteSpectrumScreen(image, out, error)) << error;
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const uint8_t attribute = UlaAttribute(out, x / 8, y / 8);
      // A set bit shows the ink from bits 2-0, a clear one the paper from bits 5-3. Both are 0-7,
      // so brightness is compared apart from them.
      const int32_t shown = UlaBit(out, x, y) ? attribute & 7 : (attribute >> 3) & 7;
      const uint8_t colour = image.pixels[size_t(y * 256 + x)];
      ASSERT_EQ(shown, colour % 8) << x << ", " << y;
      // Black looks the same at either brightness, so BRIGHT is checked on the other colours: 1-7
      // need bit 6 clear and 9-15 need it set.
      if (colour % 8 != 0) {
        ASSERT_EQ((attribute & 64) != 0, colour >= 8) << x << ", " << y;
      }
      // Bit 7 is the Spectrum's FLASH bit, which would swap ink and paper on screen, so it must
      // stay clear.
      ASSERT_EQ(attribute & 128, 0);
    }
}

// The cell screens list their cells one way at the processor's best vector
// level and another at the basic one; both write the same bytes, or refuse
// with the same sentence, over cells of one to four colours (blacks of both
// brightnesses, colours past the machines' ranges) and Koala backgrounds.
TEST(CellScreens, EveryVectorLevelWritesTheSameBytes) {
  using Write = std::function<bool(const Image&, std::vector<uint8_t>&, std::string&)>;
  // The list gives the five writers one signature, so a single loop can run them. The ULANext
  // writer has an extra `inkMask` argument and needs the wrapper.
  const std::vector<std::pair<const char*, Write>> encoders = {
      {"Spectrum", WriteSpectrumScreen},
      {"ULAplus", WriteUlaPlusScreen},
      {"ULANext",
       [](const Image& i, std::vector<uint8_t>& o, std::string& e) {
         int32_t mask = 0;
         const bool written = WriteUlaNextScreen(i, o, mask, e);
         // The mask goes on the end of the bytes so that it is compared between the two levels as
         // well. After a refusal the vector therefore holds one byte, 0, instead of being empty.
         o.push_back(uint8_t(mask));
         return written;
       }},
      {"Koala", WriteKoala},
      {"Art Studio", WriteArtStudio},
  };
  // The first set mixes both blacks with normal and BRIGHT colours. The third lies in ULAplus
  // groups 1 to 3 (16 is an ink, the others are papers), and the last straddles ULANext's border
  // between ink 127 and paper 128.
  const std::vector<std::vector<uint8_t>> sets = {{0, 8, 1, 9, 7, 15}, {0, 8, 16, 17, 3}, {16, 24, 31, 40, 63},
                                                  {127, 128, 129, 255, 0}};
  std::mt19937 random(11);
  const VectorLevel saved = CurrentVectorLevel();
  // Each writer gets each size. The ULA screens take 256 x 192 alone, so at the other two sizes it
  // is their refusals that are compared.
  for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{256, 192}, {160, 200}, {320, 200}})
    for (size_t set = 0; set < sets.size(); ++set)
      for (int32_t most : {1, 2, 3, 4}) {
        Image image = Picture(width, height, 0);
        // The 160-pixel picture has cells four pixels wide, so it too is 40 cells across.
        const int32_t cellWidth = width == 160 ? 4 : 8;
        for (int32_t cy = 0; cy < height / 8; ++cy)
          for (int32_t cx = 0; cx < width / cellWidth; ++cx) {
            // Mostly cells the machines keep, a few with more colours.
            const int32_t count = random() % 16 == 0 ? most : std::min(most, cellWidth == 4 ? 3 : 2);
            // Four colours are always drawn, but the pixels pick among the first `count`. The draw
            // can repeat a colour, so `count` is an upper limit and a cell may hold fewer.
            uint8_t colours[4];
            for (uint8_t& c : colours) c = sets[set][random() % sets[set].size()];
            for (int32_t i = 0; i < 8 * cellWidth; ++i)
              Set(image, cx * cellWidth + i % cellWidth, cy * 8 + i / cellWidth, colours[random() % size_t(count)]);
          }
        for (const auto& [name, write] : encoders) {
          SCOPED_TRACE(::testing::Message() << name << " on " << width << " x " << height << ", colours " << set
                                            << ", up to " << most << " a cell");
          std::vector<uint8_t> best, basic;
          std::string bestError, basicError;
          // The level is a setting outside the writer and stays until the next override, so it is
          // set again just before each of the two calls.
          OverrideVectorLevel(BestVectorLevel());
          const bool bestWritten = write(image, best, bestError);
          OverrideVectorLevel(VectorLevel::Basic);
          EXPECT_EQ(write(image, basic, basicError), bestWritten);
          EXPECT_EQ(basic, best);
          EXPECT_EQ(basicError, bestError);
        }
      }
  // The checks in the loops are EXPECTs, which carry on after a failure, so the level is put back
  // even when the encoders disagree. An ASSERT there would return with the Basic level still set.
  OverrideVectorLevel(saved);
}

TEST(UlaPlusScreen, CellRulesAttributesAndBits) {
  struct Case {
    uint8_t more;
    int32_t count;
    uint8_t fewer;
    bool accepted;
    uint8_t attribute;
    // With -1 no colour matches, so the cell's bits must all be 0.
    int32_t ink;  // the colour whose pixels are set
  };
  // The group goes in bits 7-6, the paper less 8 in bits 5-3 and the ink in bits 2-0. Colours 63
  // and 48 are both in group 3, as paper 15 and ink 0: 0xC0 | (7 << 3) | 0 = 0xF8. Which of the
  // two is used more makes no difference here, as the first two cases show.
  const std::vector<Case> cases = {
      {17, 40, 25, true, 0x40 | (1 << 3) | 1, 17},  // group 1: ink 1, paper 1
      {25, 40, 17, true, 0x40 | (1 << 3) | 1, 17},
      {17, 40, 41, false, 0, -1},                   // two groups
      {64, 40, 72, false, 0, -1},                   // past the 64 colours
      {1, 40, 2, false, 0, -1},                     // two inks
      {8, 40, 15, false, 0, -1},                    // two papers
      {25, 64, 25, true, 0x40 | (1 << 3), -1},      // paper alone: ink 16 shows nowhere
      {50, 64, 50, true, 0xC0 | 2, 50},             // ink alone: paper 56
      {0, 64, 0, true, 0, 0},
      {63, 20, 48, true, 0xC0 | (7 << 3), 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.more) << " x" << c.count << " with " << int(c.fewer));
    Image image = Picture(256, 192, 0);
    PaintCell(image, 5, 20, c.more, c.count, c.fewer);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_EQ(WriteUlaPlusScreen(image, out, error), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(error, CellClashMessage(1, "an ink from the first eight and a paper from the second eight of one "
                                           "group of 16 per 8 x 8 cell"));
      continue;
    }
    ASSERT_EQ(out.size(), 6976u);
    EXPECT_EQ(UlaAttribute(out, 5, 20), c.attribute);
    // The neighbour is filled with colour 0, an ink. It must stay at group 0 whatever group the
    // painted cell uses.
    EXPECT_EQ(UlaAttribute(out, 4, 20), 0) << "a black cell: ink 0, paper 8 of group 0";
    for (int32_t i = 0; i < 64; ++i) {
      const uint8_t colour = i < c.count ? c.more : c.fewer;
      // Cell column 5, row 20 begins at pixel (40, 160). The bit follows the colour's place in its
      // group, so a cell of colour 50 alone has all 64 bits set.
      EXPECT_EQ(UlaBit(out, 40 + i % 8, 160 + i / 8), colour == c.ink) << "pixel " << i;
    }
  }
}

TEST(UlaPlusScreen, PaletteRegistersAreGreenRedBlue332) {
  // The register bytes depend on the user's rounding, so it is fixed for the test.
  const RoundingScope rounding(kRoundNearest);
  Image image = Picture(256, 192, 0, 0);
  image.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {109, 146, 85}};
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteUlaPlusScreen(image, out, error)) << error;
  ASSERT_EQ(out.size(), 6976u);
  // 109 -> red 3, 146 -> green 4, 85 -> blue 1.
  const std::vector<uint8_t> registers(out.begin() + 6912, out.begin() + 6917);
  // Green is in bits 7-5, red in bits 4-2 and blue in bits 1-0, so pure red is 7 << 2 = 0x1C. To
  // the nearest step, 109 * 7 / 255 is 2.99, 146 * 7 / 255 is 4.01 and 85 * 3 / 255 is 1.
  EXPECT_EQ(registers, (std::vector<uint8_t>{0x1C, 0xE0, 0x03, 0xFF, (4 << 5) | (3 << 2) | 1}));
  for (size_t i = 6917; i < out.size(); ++i) EXPECT_EQ(out[i], 0) << "past the palette: black";

  EXPECT_FALSE(WriteUlaPlusScreen(Picture(255, 192), out, error));
  EXPECT_EQ(error, "A ULAplus screen needs an image of exactly 256 x 192 pixels; this one is 255 x 192.");
}

TEST(UlaNextScreen, ChoosesTheSmallestInkMaskThatHoldsEveryColour) {
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> cells;  // ink and paper of cells 0, 1, ...
    // A mask of n one-bits leaves the other 8 - n bits to the paper: inks 0 to the mask, and 256
    // >> n papers.
    int32_t mask;                                     // 0: no mask fits
    std::string error;
  };
  // Ink 15 needs four bits and leaves 16 papers, so paper 143 (number 15) just fits. Ink 16 needs
  // five and leaves 8 papers: 135 (number 7) fits under mask 31, 143 does not. Ink 2 takes mask 3,
  // since a mask is a run of ones from bit 0.
  const std::vector<Case> cases = {
      {{{15, 128 + 15}, {3, 130}}, 15, ""},
      {{{1, 128}}, 1, ""},
      {{{2, 128}}, 3, ""},
      {{{0, 255}}, 1, ""},                       // a paper of 127 leaves one ink bit
      {{{127, 128}}, 127, ""},
      {{{16, 128 + 7}}, 31, ""},
      {{{16, 128 + 15}}, 0,
       "No ink mask holds these colours (inks up to 16, papers up to 143): the more inks a mask allows, the fewer "
       "papers. Use fewer inks or papers."},
      {{{127, 130}}, 0,
       "No ink mask holds these colours (inks up to 127, papers up to 130): the more inks a mask allows, the fewer "
       "papers. Use fewer inks or papers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask " << c.mask);
    Image image = Picture(256, 192, 0, 256);
    // The cells lie side by side along the top row, with 20 ink pixels and 44 of paper. The rest
    // of the picture is ink 0, which fits under any mask and so does not affect the choice.
    for (size_t i = 0; i < c.cells.size(); ++i) PaintCell(image, int32_t(i), 0, c.cells[i].first, 20, c.cells[i].second);
    std::vector<uint8_t> out;
    std::string error;
    // The value -1 is neither a mask nor the 0 of a refusal, so the writer must have set it in
    // both outcomes.
    int32_t mask = -1;
    ASSERT_EQ(WriteUlaNextScreen(image, out, mask, error), c.mask != 0) << error;
    EXPECT_EQ(mask, c.mask);
    if (c.mask == 0) {
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_EQ(out.size(), 6912u + 1 + 512);
    EXPECT_EQ(out[6912], c.mask);
    // Counts the mask's one-bits, which is how far the paper number is shifted: mask 15 gives 4.
    // Ink 3 with paper 130 then makes (2 << 4) | 3 = 35.
    int32_t bits = 0;
    while ((1 << bits) - 1 < c.mask) ++bits;
    for (size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(UlaAttribute(out, int32_t(i), 0), ((c.cells[i].second - 128) << bits) | c.cells[i].first);
  }
}

TEST(UlaNextScreen, CellsBitsPaletteAndRefusals) {
  // Paper 150 is number 22, and the picture's highest ink will be 5. Together they allow three ink
  // bits and no fewer, which is mask 7.
  Image image = Picture(256, 192, 150, 256);  // paper 150 alone everywhere
  PaintCell(image, 0, 0, 3, 10, 130);
  PaintCell(image, 1, 0, 5, 64, 5);            // ink alone
  std::vector<uint8_t> out;
  std::string error;
  int32_t mask = 0;
  ASSERT_TRUE(WriteUlaNextScreen(image, out, mask, error)) << error;
  EXPECT_EQ(mask, 7);  // inks up to 5; papers up to 150 - 128 = 22 < 256 >> 3
  EXPECT_EQ(UlaAttribute(out, 0, 0), (2 << 3) | 3);
  // A cell of ink alone has paper number 0 in its upper bits, so the attribute is the plain ink
  // number.
  EXPECT_EQ(UlaAttribute(out, 1, 0), 5);
  EXPECT_EQ(UlaAttribute(out, 2, 0), 22 << 3);
  // One loop reads three neighbouring cells: ink on the first ten pixels, ink everywhere, and
  // paper everywhere.
  for (int32_t i = 0; i < 64; ++i) {
    EXPECT_EQ(UlaBit(out, i % 8, i / 8), i < 10 ? 1 : 0) << "pixel " << i;
    EXPECT_EQ(UlaBit(out, 8 + i % 8, i / 8), 1) << "pixel " << i;
    EXPECT_EQ(UlaBit(out, 16 + i % 8, i / 8), 0) << "pixel " << i;
  }
  // The palette follows the screen and the mask byte, from byte 6913 on. Both sides are made under
  // the same rounding, so the comparison holds whichever one the user has set.
  const std::vector<uint8_t> palette = NextPaletteBytes(image, true);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 6913, out.end()), palette);

  // Two inks in one cell, two papers in another.
  PaintCell(image, 0, 0, 3, 10, 4);
  // Both kinds of clash are counted together: cell (0, 0) now has inks 3 and 4, cell (9, 9) has
  // papers 130 and 131.
  PaintCell(image, 9, 9, 130, 10, 131);
  out = {1};
  EXPECT_FALSE(WriteUlaNextScreen(image, out, mask, error));
  EXPECT_TRUE(out.empty());
  // The mask was 7 after the successful call above, so this shows that a refusal resets it.
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(error, CellClashMessage(2, "an ink from colours 0-127 and a paper from 128-255 per 8 x 8 cell"));

  EXPECT_FALSE(WriteUlaNextScreen(Picture(256, 193), out, mask, error));
  EXPECT_EQ(error, "A ULANext screen needs an image of exactly 256 x 192 pixels; this one is 256 x 193.");
}

TEST(NextPalette, NineAndEightBitBytesFollowTheRounding) {
  struct Case {
    int32_t rounding;
    Rgb colour;
    uint8_t high, low;
  };
  // Masking keeps the top three bits of a gun: 200, 100, 50 become 6, 3, 1, and the first byte is
  // (6 << 5) | (3 << 2) | (1 >> 1) = 0xCC with the low blue bit 1 in the second. Rounding to the
  // nearest step makes 200 a 5 (5.49), hence 0xAC.
  const std::vector<Case> cases = {
      {kRoundMask, {200, 100, 50}, 0xCC, 0x01},      // 6, 3, 1
      {kRoundNearest, {200, 100, 50}, 0xAC, 0x01},   // 5, 3, 1
      {kRoundNearest, {255, 255, 255}, 0xFF, 0x01},
      {kRoundNearest, {0, 0, 255}, 0x03, 0x01},
      {kRoundMask, {0, 0, 128}, 0x02, 0x00},          // blue 4: high bits 10, low bit 0
      {kRoundMask, {0, 0, 160}, 0x02, 0x01},          // blue 5
      {kRoundNearest, {0, 0, 0}, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b)
                                      << " rounding " << c.rounding);
    // The scope ends with each pass of the loop, so the user's rounding is back before the next
    // case sets its own.
    const RoundingScope rounding(c.rounding);
    Image image;
    // The tested colour is entry 1, so it must appear at bytes 2 and 3 of the nine-bit form and at
    // byte 1 of the other. An index that forgot the two-byte step would read the wrong entry.
    image.palette = {{9, 9, 9}, c.colour};
    const std::vector<uint8_t> nine = NextPaletteBytes(image, true), eight = NextPaletteBytes(image, false);
    ASSERT_EQ(nine.size(), 512u);
    ASSERT_EQ(eight.size(), 256u);
    EXPECT_EQ(nine[2], c.high);
    EXPECT_EQ(nine[3], c.low);
    EXPECT_EQ(eight[1], c.high);
    // The palette has two entries, so from entry 2 on the bytes are padding and must be 0.
    for (size_t i = 2; i < 256; ++i) {
      EXPECT_EQ(eight[i], 0) << "entry " << i;
      EXPECT_EQ(nine[2 * i], 0) << "entry " << i;
      EXPECT_EQ(nine[2 * i + 1], 0) << "entry " << i;
    }
  }
}

TEST(NextLayer2, RowsColumnsAndPixelPairs) {
  std::vector<uint8_t> out;
  std::string error;

  Image rows = Picture(256, 192, 0);
  Set(rows, 1, 0, 9);
  Set(rows, 0, 1, 200);
  Set(rows, 255, 191, 255);
  ASSERT_TRUE(WriteNextLayer2(rows, out, error)) << error;
  // At this size the file order is the picture's own row order, so the pixels come out unchanged.
  // Colours 200 and 255 pass although the palette has 16 entries.
  EXPECT_EQ(out, rows.pixels);

  Image columns = Picture(320, 256, 0);
  // Pixels (0, 1) and (1, 0) get different colours, so swapping rows and columns would show. Pixel
  // (2, 5) belongs at 2 * 256 + 5 = 517.
  Set(columns, 0, 1, 11);
  Set(columns, 1, 0, 22);
  Set(columns, 2, 5, 33);
  Set(columns, 319, 255, 44);
  ASSERT_TRUE(WriteNextLayer2(columns, out, error)) << error;
  ASSERT_EQ(out.size(), 81920u);
  EXPECT_EQ(out[1], 11);
  EXPECT_EQ(out[256], 22);
  EXPECT_EQ(out[517], 33);
  EXPECT_EQ(out[81919], 44);
  // The four marked pixels account for every byte that is not 0, so nothing was written twice or
  // in the wrong place.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 81920 - 4);

  Image pairs = Picture(640, 256, 0);
  // A pair shares the byte 256 * (x / 2) + y. Pixels (0, 0) and (1, 0) make 0x12; (2, 0) starts
  // the next column at byte 256; (639, 255) is the right half of byte 319 * 256 + 255 = 81919.
  Set(pairs, 0, 0, 1);
  Set(pairs, 1, 0, 2);
  Set(pairs, 2, 0, 3);
  Set(pairs, 1, 7, 15);
  Set(pairs, 639, 255, 14);
  ASSERT_TRUE(WriteNextLayer2(pairs, out, error)) << error;
  ASSERT_EQ(out.size(), 81920u);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[256], 0x30);
  EXPECT_EQ(out[7], 0x0F);
  EXPECT_EQ(out[81919], 0x0E);
  // Five pixels were set, but the first two share a byte, so four bytes are not 0.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 81920 - 4);

  // The first colour that does not fit in four bits. One such pixel is enough to refuse the
  // picture.
  Set(pairs, 300, 100, 16);
  out = {1};
  EXPECT_FALSE(WriteNextLayer2(pairs, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "The 640 x 256 Layer 2 mode only has colours 0 to 15.");

  // Three of the sizes have one side from a valid mode and the other wrong, so width and height
  // must be checked as a pair. The last is an empty picture.
  for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{256, 256}, {320, 192}, {640, 255}, {0, 0}}) {
    out = {1};
    EXPECT_FALSE(WriteNextLayer2(Picture(size.first, size.second), out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error, "Layer 2 data needs an image of 256 x 192, 320 x 256 or 640 x 256 pixels.");
  }
}

TEST(NextSprites, PatternsInReadingOrder) {
  // Four patterns; each pattern's top-left pixel tells which it is, and a
  // pixel pair in pattern 3 shows the 4-bit packing.
  Image image = Picture(32, 32, 0);
  Set(image, 0, 0, 1);
  Set(image, 16, 0, 2);
  Set(image, 0, 16, 3);
  Set(image, 16, 16, 4);
  Set(image, 17, 16, 5);
  // The bottom right pixel is the last of the last pattern: byte 1023 with a byte a pixel, and the
  // right half of byte 511 with two.
  Set(image, 31, 31, 6);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteNextSprites(image, false, out, error)) << error;
  ASSERT_EQ(out.size(), 4u * 256);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[256], 2);
  EXPECT_EQ(out[512], 3);
  EXPECT_EQ(out[768], 4);
  EXPECT_EQ(out[769], 5);
  EXPECT_EQ(out[1023], 6);

  // `out` still holds the 8-bit patterns, so the exact size also shows that a writer replaces old
  // bytes rather than adding to them.
  ASSERT_TRUE(WriteNextSprites(image, true, out, error)) << error;
  ASSERT_EQ(out.size(), 4u * 128);
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[128], 0x20);
  EXPECT_EQ(out[256], 0x30);
  EXPECT_EQ(out[384], 0x45);
  EXPECT_EQ(out[511], 0x06);

  // Colour 16 is valid in an 8-bit pattern and too high for a 4-bit one, so the same picture
  // passes once and fails once.
  Set(image, 20, 20, 16);
  ASSERT_TRUE(WriteNextSprites(image, false, out, error)) << error;
  out = {1};
  EXPECT_FALSE(WriteNextSprites(image, true, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "4-bit sprites can only use colours 0 to 15.");
}

TEST(NextSprites, SizeAndPatternLimits) {
  struct Case {
    int32_t width, height;
    bool fourBit;
    size_t bytes;  // 0: refused
    const char* error;
  };
  const char* const kMultiples = "The image width and height must be multiples of 16 to cut it into sprites.";
  const char* const kTooMany = "That's more than the Next's 128 sprite patterns.";
  // 128 patterns is the limit in both depths, reached in one row and in a block of 16 x 8. The 43
  // x 3 block makes 129, so the product is what counts, not either side.
  const std::vector<Case> cases = {
      {16 * 128, 16, true, 16384, ""},
      {16 * 129, 16, true, 0, kTooMany},
      {16 * 16, 16 * 8, false, 32768, ""},
      {16 * 43, 48, false, 0, kTooMany},
      {17, 16, false, 0, kMultiples},
      {16, 40, true, 0, kMultiples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << (c.fourBit ? " 4-bit" : " 8-bit"));
    std::vector<uint8_t> out = {1};
    std::string error;
    // The fill of 15 is the highest 4-bit colour, so the colour check cannot be what refuses a
    // 4-bit case.
    EXPECT_EQ(WriteNextSprites(Picture(c.width, c.height, 15), c.fourBit, out, error), c.bytes != 0);
    EXPECT_EQ(out.size(), c.bytes);
    if (c.bytes == 0) {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(NextSprites, EveryFrameInOrderUnderOneLimit) {
  auto d = qrl::testing::PalettePicture(32, 16, std::vector<Rgb>(32), 2);
  d->layers[0].pixels.assign(d->PixelCount(), 1);
  // The calls below pass layer mask 1, bit 0 alone, so these 9s must not appear in the patterns.
  d->layers[1].pixels.assign(d->PixelCount(), 9);  // hidden by the mask below
  for (int32_t frame = 1; frame < 3; ++frame) {
    d->AddFrame(frame, false);
    d->SetCurrentFrame(frame);
    // After SetCurrentFrame the layer's pixels are those of the new frame: frame 1 is filled with
    // 2, frame 2 with 3.
    d->layers[0].pixels.assign(d->PixelCount(), uint8_t(frame + 1));
    // Index 16 in a row of 32 is the top left pixel of the right-hand pattern. It becomes 5 in
    // frame 1 and 6 in frame 2, which tells the two patterns of a frame apart.
    d->layers[0].pixels[16] = uint8_t(frame + 4);  // the second pattern's first pixel
  }
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteNextSpritesAllFrames(*d, 1u, false, out, error)) << error;
  ASSERT_EQ(out.size(), 6u * 256);
  const std::vector<uint8_t> firsts = {out[0], out[256], out[512], out[768], out[1024], out[1280]};
  EXPECT_EQ(firsts, (std::vector<uint8_t>{1, 1, 2, 5, 3, 6}));
  ASSERT_TRUE(WriteNextSpritesAllFrames(*d, 1u, true, out, error)) << error;
  EXPECT_EQ(out.size(), 6u * 128);
  // The third pattern is the first of frame 1, all colour 2. The fourth begins with the 5 and then
  // a 2, packed as 0x52.
  EXPECT_EQ(out[2 * 128 + 1], 0x22);
  EXPECT_EQ(out[3 * 128], 0x52);

  // A colour above 15 in the last frame alone stops the 4-bit patterns.
  d->layers[0].pixels[5] = 16;
  out = {1};
  EXPECT_FALSE(WriteNextSpritesAllFrames(*d, 1u, true, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "4-bit sprites can only use colours 0 to 15.");

  // 43 patterns a frame: three frames are 129 patterns, two are 86.
  auto wide = qrl::testing::PalettePicture(16 * 43, 16, std::vector<Rgb>(2));
  wide->AddFrame(1, true);
  ASSERT_TRUE(WriteNextSpritesAllFrames(*wide, 1u, true, out, error)) << error;
  EXPECT_EQ(out.size(), 86u * 128);
  wide->AddFrame(2, true);
  EXPECT_FALSE(WriteNextSpritesAllFrames(*wide, 1u, true, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "That's more than the Next's 128 sprite patterns.");

  auto odd = qrl::testing::PalettePicture(24, 16, std::vector<Rgb>(2));
  EXPECT_FALSE(WriteNextSpritesAllFrames(*odd, 1u, false, out, error));
  EXPECT_EQ(error, "The image width and height must be multiples of 16 to cut it into sprites.");
}

TEST(NextTiles, FourBitTilesInReadingOrder) {
  std::vector<uint8_t> out;
  std::string error;

  // 16 x 16: tile 1 is the top right one; partial tiles at the edges of a
  // 20 x 19 set are left out.
  for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{16, 16}, {20, 19}}) {
    const int32_t w = size.first, h = size.second;
    std::vector<uint8_t> pixels(size_t(w * h), 0);
    pixels[0] = 1;
    pixels[1] = 2;
    pixels[8] = 3;
    // The offsets use the set's own width, so the marks fall on the same pixels of the same tiles
    // in both sizes, and one list of expected bytes serves for both.
    pixels[size_t(8 * w + 1)] = 4;
    pixels[size_t(15 * w + 15)] = 5;
    // Pixel (19, 18) lies in the partial column and row at the edge. Its 6 would upset the count
    // of zero bytes below if it were exported.
    if (w > 16) pixels[size_t(w * h - 1)] = 6;  // in no whole tile
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    ASSERT_TRUE(WriteNextTiles(pixels, w, h, out, error)) << error;
    ASSERT_EQ(out.size(), 4u * 32);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[32], 0x30);
    EXPECT_EQ(out[64], 0x04);
    EXPECT_EQ(out[127], 0x05);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 128 - 4);
  }

  // 32 x 2 tiles, with colour 7 in both halves of each byte. The next call has exactly 512 tiles,
  // the largest set accepted.
  ASSERT_TRUE(WriteNextTiles(std::vector<uint8_t>(256 * 16, 7), 256, 16, out, error)) << error;
  EXPECT_EQ(out, std::vector<uint8_t>(64 * 32, 0x77));
  ASSERT_TRUE(WriteNextTiles(std::vector<uint8_t>(8 * 512 * 8, 1), 8 * 512, 8, out, error)) << error;
  EXPECT_EQ(out.size(), 512u * 32);
}

TEST(NextTiles, Refusals) {
  struct Case {
    int32_t width, height;
    int32_t x, y;    // where `colour` goes
    uint8_t colour;
    std::string error;
  };
  // Tiles are numbered in reading order: in a set 24 wide, pixel (17, 3) is in tile 17 / 8 = 2,
  // and (8, 9) is in the second row, 3 + 1 = tile 4.
  const std::vector<Case> cases = {
      {4, 4, 0, 0, 0, "The tile set is smaller than one 8 x 8 tile."},
      {16, 7, 0, 0, 0, "The tile set is smaller than one 8 x 8 tile."},
      {8 * 513, 8, 0, 0, 0, "A Next tile set can hold at most 512 tiles."},
      {24, 8, 17, 3, 20,
       "Next tiles have 16 colours (0 to 15); tile 2 uses colour 20. Use the cell's palette offset for higher "
       "colours."},
      {24, 16, 8, 9, 255,
       "Next tiles have 16 colours (0 to 15); tile 4 uses colour 255. Use the cell's palette offset for higher "
       "colours."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<uint8_t> pixels(size_t(c.width * c.height), 3);
    // The cases that fail on size give colour 0, and the maximum leaves the fill of 3 there. Their
    // colours are valid, so the size must be the reason for refusal.
    pixels[size_t(c.y * c.width + c.x)] = std::max<uint8_t>(c.colour, 3);
    std::vector<uint8_t> out = {1};
    std::string error;
    EXPECT_FALSE(WriteNextTiles(pixels, c.width, c.height, out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(NextTilemap, Warnings) {
  const std::string kSize4132 =
      "The Next shows a tilemap of 40 x 32 or 80 x 32 cells; this map is 41 x 32. That's fine if your program "
      "scrolls through it, but it won't fit the hardware's map memory as it is.";
  const std::string k512Mode =
      "This uses more than 256 tiles: the Next needs its 512-tile mode, which takes the attribute bit that "
      "otherwise puts the screen in front of the tilemap.";
  const std::string kBanks = "The Next has 16 palette banks; some cells use a higher bank.";
  struct Case {
    const char* name;
    int32_t width, height, bankSize;
    // The highest tile in use decides the 512-tile warning, so it is set apart from the size of
    // the tile set.
    int32_t highestTile;  // on the last cell; the others count up from 0 and wrap below it (-1: all empty)
    int32_t tileCount;
    uint8_t bank;         // of the first cell
    std::vector<std::string> warnings;
  };
  // A set of 300 tiles gives no warning while the map stops at tile 10; tile 300 in use does. The
  // limit of 512 looks at both: tile 512 counts as 513 tiles even with a set of 100, and a set of
  // 600 is too many although 11 are used.
  const std::vector<Case> cases = {
      {"tiles 0-300 of 301", 40, 32, 16, 300, 301, 0, {k512Mode}},
      {"fits", 80, 32, 16, 255, 600 - 344, 15, {}},
      {"all empty", 40, 32, 16, -1, 0, 0, {}},
      {"the set is larger than the map uses", 40, 32, 16, 10, 300, 0, {}},
      {"511 of 512", 40, 32, 16, 511, 512, 0, {k512Mode}},
      {"tile 512", 40, 32, 16, 512, 100, 0, {"The Next can hold at most 512 tiles; this uses 513."}},
      {"a set of 600", 40, 32, 16, 10, 600, 0, {"The Next can hold at most 512 tiles; this uses 600."}},
      {"everything", 41, 32, 4, 300, 301, 16,
       {kSize4132, k512Mode, "Next tiles use palette banks of 16 colours; this map's banks are 4.", kBanks}},
      {"40 x 31", 40, 31, 16, 0, 1, 0,
       {"The Next shows a tilemap of 40 x 32 or 80 x 32 cells; this map is 40 x 31. That's fine if your program "
        "scrolls through it, but it won't fit the hardware's map memory as it is."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map;
    map.width = c.width;
    map.height = c.height;
    map.bankSize = c.bankSize;
    // The cells start out empty, and a highest tile of -1 leaves them so. Such a map must give no
    // tile warning.
    map.cells.assign(size_t(c.width * c.height), EmptyTileCell());
    if (c.highestTile >= 0) {
      // With a highest tile of 300 the numbers run from 0 to 300 and start again at cell 301. The
      // last cell is then set by hand, so the highest number is present whatever the remainder.
      for (size_t i = 0; i < map.cells.size(); ++i) map.cells[i].tile = int32_t(i % size_t(c.highestTile + 1));
      map.cells.back().tile = c.highestTile;
    }
    // Bank 15 is the last that fits and 16 the first that does not. One cell is enough for the
    // warning.
    map.cells[0].bank = c.bank;
    // Whole lists are compared, so the order counts too: size, tiles, bank size, then banks. A map
    // that fits must give an empty list.
    EXPECT_EQ(CheckNextTilemap(map, c.tileCount), c.warnings);
  }
}

}  // namespace spectrum_test
}  // namespace qrl::exporter
