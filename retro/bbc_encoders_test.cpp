// The BBC Micro screens: which mode a picture is written in, where each pixel
// goes in bitmap screen memory, and how teletext draws (or can't draw) each
// character of mosaic blocks.
#include "retro/bbc_encoders.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "machines/builtin_systems.h"
#include "retro/tests/judge_support.h"

namespace qrl::exporter {
namespace bbc_test {

const SystemProfile& BbcMachine() {
  for (const SystemProfile& s : BuiltInSystems())
    if (s.group == "Acorn" && s.name == "BBC Micro / Electron") return s;
  ADD_FAILURE() << "no BBC Micro";
  return BuiltInSystems()[0];
}

// A picture of one colour number with `colours` palette entries, made for the
// screen mode named `modeName` (no document when empty).
struct BbcPicture {
  std::unique_ptr<Document> document;
  Image image;

  BbcPicture(int32_t width, int32_t height, std::vector<Rgb> palette, const std::string& modeName = {}) {
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), 0);
    image.palette = std::move(palette);
    if (!modeName.empty()) {
      document = MakeDocument(BbcMachine(), BbcMachine().modes[0]);
      document->mode.name = modeName;
      image.document = document.get();
    }
  }
  void Set(int32_t x, int32_t y, uint8_t colour) { image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour; }
};

std::vector<Rgb> Greys(int32_t n) {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < n; ++i) colours.push_back({uint8_t(i * 12), uint8_t(i * 12), uint8_t(i * 12)});
  return colours;
}

TEST(BbcScreen, ModeFromTheNameTheWidthAndTheColours) {
  struct Case {
    int32_t width, height;
    std::string name;
    int32_t paletteSize;
    int32_t usedColour;  // one pixel of this colour
    int32_t mode;
  };
  const std::vector<Case> cases = {
      {80, 75, "", 2, 1, 7},
      {80, 75, "Mode 1 320 x 256 (4 colours)", 16, 9, 7},
      {320, 200, "", 4, 0, -1},
      {320, 256, "Mode 1 320 x 256 (4 colours)", 2, 1, 1},
      {320, 256, "Mode 2 160 x 256 (8 colours)", 2, 1, 4},  // the name doesn't fit the width
      {320, 256, "Mode 4 320 x 256 (2 colours)", 16, 1, 4},
      {320, 256, "", 4, 1, 1},
      {320, 256, "", 2, 1, 4},
      {160, 256, "", 4, 3, 5},
      {160, 256, "", 5, 0, 2},
      {160, 256, "", 16, 12, 2},
      {160, 256, "Mode 5 160 x 256 (4 colours)", 16, 12, 5},
      {640, 256, "", 16, 1, 0},
      {640, 256, "Mode 7 teletext 80 x 75 (2 x 3 mosaics)", 2, 1, 0},
      {300, 256, "", 2, 1, -1},
      {300, 256, "Mode 1", 2, 1, -1},
  };
  for (const Case& c : cases) {
    BbcPicture picture(c.width, c.height, Greys(c.paletteSize), c.name);
    picture.Set(0, 0, uint8_t(c.usedColour));
    EXPECT_EQ(BbcModeName(picture.image), c.mode) << c.width << " x " << c.height << " '" << c.name << "' palette "
                                                  << c.paletteSize << " colour " << c.usedColour;
  }
  // Three colours used with a palette of two: the larger number counts.
  BbcPicture three(320, 256, Greys(2));
  three.Set(1, 0, 1);
  three.Set(2, 0, 2);
  EXPECT_EQ(BbcModeName(three.image), 1);
}

TEST(BbcScreen, EachPixelGoesToItsCellsByteAndBits) {
  struct Case {
    int32_t width;
    int32_t paletteSize;
    int32_t x, y;
    uint8_t colour;
    size_t screenSize, byte;
    uint8_t value;
  };
  const std::vector<Case> cases = {
      {640, 2, 0, 9, 1, 20480, 641, 0x80},
      {640, 2, 13, 0, 1, 20480, 8, 0x04},
      {640, 2, 639, 255, 1, 20480, 20479, 0x01},
      {320, 2, 319, 255, 1, 10240, 10239, 0x01},  // mode 4
      {320, 2, 8, 7, 1, 10240, 15, 0x80},
      {320, 4, 1, 0, 3, 20480, 0, 0x44},  // mode 1: bits 6 and 2
      {320, 4, 2, 0, 2, 20480, 0, 0x20},
      {320, 4, 3, 8, 1, 20480, 640, 0x01},
      {160, 4, 7, 17, 2, 10240, 649, 0x10},  // mode 5
      {160, 16, 1, 0, 15, 20480, 0, 0x55},  // mode 2: bits 6, 4, 2 and 0
      {160, 16, 0, 0, 10, 20480, 0, 0x88},
      {160, 16, 159, 255, 5, 20480, 20479, 0x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    BbcPicture picture(c.width, 256, Greys(c.paletteSize));
    picture.Set(c.x, c.y, c.colour);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteBbcScreen(picture.image, out, error)) << error;
    ASSERT_EQ(out.size(), c.screenSize);
    EXPECT_EQ(out[c.byte], c.value);
    size_t others = 0;
    for (size_t i = 0; i < out.size(); ++i) others += i != c.byte && out[i] != 0;
    EXPECT_EQ(others, 0u);
  }
}

TEST(BbcScreen, ColoursBeyondTheModeAreRefusedExceptInModeTwo) {
  std::vector<uint8_t> out = {1, 2, 3};
  std::string error;
  BbcPicture named(320, 256, Greys(2), "Mode 1 320 x 256 (4 colours)");
  named.Set(5, 5, 1);
  EXPECT_TRUE(WriteBbcScreen(named.image, out, error)) << error;
  EXPECT_EQ(out.size(), 20480u);  // mode 1 by its name, though two colours would do for mode 4
  named.document->mode.name = "Mode 2 160 x 256 (8 colours)";
  EXPECT_TRUE(WriteBbcScreen(named.image, out, error)) << error;
  EXPECT_EQ(out.size(), 10240u);

  BbcPicture wide(640, 256, Greys(4));
  wide.Set(3, 3, 3);
  EXPECT_FALSE(WriteBbcScreen(wide.image, out, error));
  EXPECT_EQ(error, "This mode has 2 colours (palette colours 0-1), and the picture uses colour 3.");
  EXPECT_TRUE(out.empty());

  BbcPicture four(320, 256, Greys(8), "Mode 1 320 x 256 (4 colours)");
  four.Set(0, 0, 5);
  out = {1};
  EXPECT_FALSE(WriteBbcScreen(four.image, out, error));
  EXPECT_EQ(error, "This mode has 4 colours (palette colours 0-3), and the picture uses colour 5.");
  EXPECT_TRUE(out.empty());

  // Mode 2 with colour 16 and up: every colour goes to the nearest of the
  // eight physical ones, the logical numbers of the rest too.
  std::vector<Rgb> palette = Greys(20);
  palette[1] = {0, 0, 250};   // blue, 4
  palette[17] = {240, 10, 0};  // red, 1
  palette[3] = {250, 250, 250};  // white, 7
  BbcPicture many(160, 256, palette);
  many.Set(0, 0, 17);
  many.Set(1, 0, 1);
  many.Set(0, 1, 3);
  ASSERT_EQ(BbcModeName(many.image), 2);
  ASSERT_TRUE(WriteBbcScreen(many.image, out, error)) << error;
  ASSERT_EQ(out.size(), 20480u);
  EXPECT_EQ(out[0], 0x02 | 0x10);  // red (0001) on the left, blue (0100) on the right
  EXPECT_EQ(out[1], 0x2A);         // white (0111) on the left
  // Colours 8-15 are mode 2's own: colour 12 (1100) stays logical colour 12.
  many.Set(0, 0, 12);
  many.Set(1, 0, 0);
  many.Set(0, 1, 0);
  ASSERT_TRUE(WriteBbcScreen(many.image, out, error)) << error;
  EXPECT_EQ(out[0], 0xA0);
  EXPECT_EQ(out[1], 0x00);
}

TEST(BbcScreen, SizesNoModeHoldsAreRefused) {
  std::vector<uint8_t> out = {9};
  std::string error;
  BbcPicture picture(300, 256, Greys(2));
  EXPECT_FALSE(WriteBbcScreen(picture.image, out, error));
  EXPECT_EQ(error,
            "A BBC Micro screen needs an image of 640, 320 or 160 x 256 (modes 0, 1, 4, 2 and 5); this one is 300 x "
            "256.");
  EXPECT_TRUE(out.empty());
  BbcPicture teletext(80, 76, Greys(2));
  int32_t count = 5;
  out = {9};
  EXPECT_FALSE(WriteTeletextScreen(teletext.image, out, count, error));
  EXPECT_EQ(error, "A mode 7 (teletext) screen needs an image of exactly 80 x 75 mosaic blocks; this one is 80 x 76.");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(count, 0);
}

// ---- Teletext ----

// Colours of the eight BBC colours, by their numbers.
constexpr uint8_t K = 0, R = 1, G = 2, W = 7;
using Blocks = std::array<uint8_t, 6>;  // top-left, top-right, middle-left, middle-right, bottom-left, bottom-right
constexpr Blocks kBlank = {K, K, K, K, K, K};
constexpr Blocks kRed = {R, R, R, R, R, R};
constexpr Blocks kGreen = {G, G, G, G, G, G};
constexpr uint8_t kFull = 0xA0 + 0x5F;  // every block

BbcPicture TeletextRow(const std::vector<Blocks>& row, int32_t r = 0) {
  BbcPicture picture(80, 75, BbcColours());
  for (size_t c = 0; c < row.size(); ++c)
    for (int32_t b = 0; b < 6; ++b) picture.Set(int32_t(2 * c) + b % 2, 3 * r + b / 2, row[c][size_t(b)]);
  return picture;
}

TEST(Teletext, ColourCodesTakeTheBlankBeforeOrTheCharacterItself) {
  struct Case {
    const char* what;
    std::vector<Blocks> row;
    std::vector<uint8_t> start;  // the row's first characters
    int32_t count;
  };
  const std::vector<Case> cases = {
      {"red first", {kRed}, {0x91, 32}, 1},
      {"blank, then red", {kBlank, kRed}, {0x91, kFull, 32}, 0},
      {"red then green", {kBlank, kRed, kGreen, kGreen}, {0x91, kFull, 0x92, kFull}, 1},
      {"a blank before green", {kBlank, kRed, kBlank, kGreen}, {0x91, kFull, 0x92, kFull}, 0},
      {"red again after a blank", {kBlank, kRed, kBlank, kRed}, {0x91, kFull, 32, kFull}, 0},
      {"three red, three white", {kBlank, {R, R, R, W, W, W}}, {0x91, 0xA0 + 1 + 2 + 4}, 1},
      {"white wins on more pixels", {kBlank, {R, W, W, W, R, K}}, {0x97, 0xA0 + 2 + 4 + 8}, 1},
      {"black blocks left out", {kBlank, {R, K, K, R, K, R}}, {0x91, 0xA0 + 1 + 8 + 64}, 0},
      {"two colours, first of the row", {{R, G, K, K, K, K}}, {0x91, 32}, 1},  // counted once
      {"lost, then drawn in its colour", {kRed, kRed}, {0x91, kFull}, 1},
      {"lost character then a change", {kRed, kGreen}, {0x91, 0x92}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BbcPicture picture = TeletextRow(c.row);
    std::vector<uint8_t> out;
    int32_t count = -1;
    std::string error;
    ASSERT_TRUE(WriteTeletextScreen(picture.image, out, count, error)) << error;
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.start.size())), c.start);
    EXPECT_EQ(count, c.count);
    for (size_t i = 40; i < out.size(); ++i) ASSERT_EQ(out[i], 32) << i;
  }
}

TEST(Teletext, EveryRowStartsWithoutAColourAndPaletteColoursGoToTheNearest) {
  std::vector<Rgb> palette(3);
  palette[1] = {230, 20, 20};  // red
  palette[2] = {20, 200, 210};  // cyan
  BbcPicture picture(80, 75, palette);
  // Rows 0 and 24: a blank, then a character; the colour set on row 0 is gone on row 24.
  for (const int32_t r : {0, 24})
    for (int32_t b = 0; b < 6; ++b) picture.Set(2 + b % 2, 3 * r + b / 2, r == 0 ? 1 : 2);
  picture.Set(79, 74, 1);  // the last character's bottom-right block, after blanks
  std::vector<uint8_t> out;
  int32_t count = -1;
  std::string error;
  ASSERT_TRUE(WriteTeletextScreen(picture.image, out, count, error));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out[0], 0x91);
  EXPECT_EQ(out[1], kFull);
  EXPECT_EQ(out[960], 0x96);
  EXPECT_EQ(out[961], kFull);
  EXPECT_EQ(out[998], 0x91);
  EXPECT_EQ(out[999], 0xA0 + 64);
  // The screen row writes the same characters for a teletext picture.
  std::vector<uint8_t> screen;
  ASSERT_TRUE(WriteBbcScreen(picture.image, screen, error));
  EXPECT_EQ(screen, out);
}

// ---- The outside judge ----

// A decoder of screen memory written from the machine's layout gives back
// every pixel of pictures in each mode: bitmaps of noise, and a teletext
// picture that keeps to teletext's rules.
TEST(BbcScreenJudge, ADecoderOfScreenMemoryGivesBackEveryPixel) {
  if (judge::FindTool("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  judge::ScratchFolder folder("bbc_screen_judge");
  const std::string script = std::string(QRL_SOURCE_DIR) + "/retro/tests/bbc_screen_decode.py";
  struct Case {
    int32_t width, height, colours, mode;
  };
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (const Case& c : std::vector<Case>{{640, 256, 2, 0}, {320, 256, 4, 1}, {160, 256, 16, 2}, {320, 256, 2, 4},
                                         {160, 256, 4, 5}, {80, 75, 8, 7}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    BbcPicture picture(c.width, c.height, c.mode == 7 ? BbcColours() : Greys(c.colours));
    if (c.mode != 7) {
      for (uint8_t& pixel : picture.image.pixels) pixel = uint8_t(next(uint32_t(c.colours)));
    } else {
      // Runs of one colour, each after a blank character that takes its code.
      for (int32_t r = 0; r < 25; ++r) {
        int32_t colour = 0;
        for (int32_t ch = 0; ch < 40; ++ch) {
          if (colour == 0 || next(5) == 0) {
            colour = ch + 1 < 40 ? int32_t(next(7)) + 1 : 0;
            continue;
          }
          for (int32_t b = 0; b < 6; ++b)
            if (next(2)) picture.Set(2 * ch + b % 2, 3 * r + b / 2, uint8_t(colour));
        }
      }
    }
    ASSERT_EQ(BbcModeName(picture.image), c.mode);
    std::vector<uint8_t> screen;
    std::string error;
    ASSERT_TRUE(WriteBbcScreen(picture.image, screen, error)) << error;
    if (c.mode == 7) {
      int32_t count = -1;
      ASSERT_TRUE(WriteTeletextScreen(picture.image, screen, count, error));
      EXPECT_EQ(count, 0);
    }
    const std::filesystem::path file = folder.path / ("mode" + std::to_string(c.mode) + ".bin");
    judge::WriteFile(file, screen);
    const std::filesystem::path output = file.string() + ".txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' " + std::to_string(c.mode) + " " +
                           std::to_string(c.width) + " '" + file.string() + "' > '" + output.string() + "'")
                              .c_str()),
              0);
    const std::vector<uint8_t> text = judge::ReadFile(output);
    std::vector<uint8_t> decoded;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
      decoded.push_back(uint8_t(std::stoi(std::string(text.begin() + long(i), text.begin() + long(i) + 2), nullptr, 16)));
    ASSERT_EQ(decoded.size(), picture.image.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < decoded.size(); ++i) differ += decoded[i] != picture.image.pixels[i];
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace bbc_test
}  // namespace qrl::exporter
