// The TMS9918 tables: which colour of an 8 x 1 line is background and which
// foreground, the refusals, the sprites' quarter order and colour, the
// multicolour names and patterns, and the MSX BLOAD file and cassette image
// byte for byte.
#include "retro/tms9918_encoders.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machines/builtin_systems.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter::tms_test {

using Bytes = std::vector<uint8_t>;

// Built on the first call and then kept, so the reference stays good for the whole run.
const std::vector<Rgb>& TmsTable() {
  static const std::vector<Rgb> table = MachineColours("Texas Instruments", "TI-99/4A");
  return table;
}

// A picture on the chip's own colours, every pixel `fill`.
Image TmsPicture(int32_t width, int32_t height, uint8_t fill) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), fill);
  // With the chip's own table as the palette, a pixel's number is also its chip colour. The
  // exception is 1: it is the same black as 0 and maps to 0, which WriteTmsScreen then turns back
  // into 1.
  image.palette = TmsTable();
  return image;
}

// No bounds check: x and y must lie inside the picture.
void Put(Image& image, int32_t x, int32_t y, uint8_t colour) {
  image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
}

// Several expectations below rest on colours 0 and 1 being the same black, and on 15 being pure
// white.
TEST(TmsScreen, TheMachineTableIsTheChipsSixteen) {
  ASSERT_EQ(TmsTable().size(), 16u);
  EXPECT_EQ(TmsTable()[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(TmsTable()[1], (Rgb{0, 0, 0}));
  EXPECT_EQ(TmsTable()[15], (Rgb{255, 255, 255}));
}

// One 8 x 1 line at character row 13, column 7, line 5 of a white screen.
TEST(TmsScreen, LineColoursAndTheirBytes) {
  struct Case {
    const char* what;
    std::array<uint8_t, 8> line;
    uint8_t pattern;
    uint8_t colour;
  } cases[] = {
      {"four black, four white, alternating: equal counts, the lower is background",
       {1, 15, 1, 15, 1, 15, 1, 15}, 0x55, 0xF1},
      {"white then black, equal counts", {15, 15, 15, 15, 1, 1, 1, 1}, 0xF0, 0xF1},
      {"one colour: pattern 0 and equal halves", {7, 7, 7, 7, 7, 7, 7, 7}, 0x00, 0x77},
      {"transparent is written as black", {0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0x11},
      {"transparent and black are one colour", {0, 1, 0, 1, 4, 4, 0, 1}, 0x0C, 0x41},
      {"the most used is background, whatever its number", {12, 12, 12, 12, 12, 2, 2, 2}, 0x07, 0x2C},
      {"six of a higher colour over two of a lower", {9, 3, 9, 9, 9, 3, 9, 9}, 0x44, 0x39},
  };
  const size_t at = size_t((13 * 32 + 7) * 8 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = TmsPicture(256, 192, 15);
    for (int32_t i = 0; i < 8; ++i) Put(image, 7 * 8 + i, 13 * 8 + 5, c.line[size_t(i)]);
    Bytes patterns, colours;
    std::string error;
    ASSERT_TRUE(WriteTmsScreen(image, patterns, colours, error)) << error;
    ASSERT_EQ(patterns.size(), 6144u);
    ASSERT_EQ(colours.size(), 6144u);
    EXPECT_EQ(patterns[at], c.pattern);
    EXPECT_EQ(colours[at], c.colour);
    // Every other line is plain white.
    for (size_t i = 0; i < patterns.size(); ++i) {
      // The changed line was checked above. The other bytes must show that it had no effect
      // outside its own place: pattern 0, colour 15 x 16 + 15 = 0xFF.
      if (i == at) continue;
      if (patterns[i] != 0 || colours[i] != 0xFF) {
        ADD_FAILURE() << "byte " << i;
        // Stops at the first wrong byte, as a misplaced table could otherwise report thousands.
        break;
      }
    }
  }
}

TEST(TmsScreen, ColoursMapToTheNearestOfTheChips) {
  Image image = TmsPicture(256, 192, 0);
  image.palette = {{250, 250, 250}, {10, 200, 60}, {210, 80, 75}};
  // Palette entry 1 is the green and 2 the red. Two greens on the left are the foreground: pattern
  // 0xC0, colour 2 x 16 + 6 = 0x26. Background and foreground follow the chip's numbers, not the
  // palette's.
  for (int32_t x = 0; x < 8; ++x) Put(image, x, 0, uint8_t(x < 2 ? 1 : 2));
  Bytes patterns, colours;
  std::string error;
  ASSERT_TRUE(WriteTmsScreen(image, patterns, colours, error)) << error;
  // Near white 15 elsewhere; the line: six of medium red (6), two of green (2).
  EXPECT_EQ(patterns[0], 0xC0);
  EXPECT_EQ(colours[0], 0x26);
  EXPECT_EQ(colours[1], 0xFF);
}

// The two MSX writers must pass on the same message as WriteTmsScreen and leave their output empty
// too. One and three clashes cover both the singular and the plural wording.
TEST(TmsScreen, ThreeColoursInALineAreRefusedEverywhere) {
  struct Case {
    int32_t lines;
    const char* error;
  } cases[] = {
      {1, "1 cell uses more colours than the hardware allows (2 per 8 x 1 row of each cell). Use Fix in the Attribute "
          "cells section of the Tools panel, or repaint them, then export again."},
      {3, "3 cells use more colours than the hardware allows (2 per 8 x 1 row of each cell). Use Fix in the "
          "Attribute cells section of the Tools panel, or repaint them, then export again."},
  };
  for (const Case& c : cases) {
    Image image = TmsPicture(256, 192, 4);
    for (int32_t i = 0; i < c.lines; ++i) {
      Put(image, 100, 37 * i, 9);
      Put(image, 101, 37 * i, 15);
    }
    // Filled beforehand, so the empty checks prove that the refusals clear old bytes.
    Bytes patterns{1}, colours{2}, file{3}, tape{4};
    std::string error, fileError, tapeError;
    EXPECT_FALSE(WriteTmsScreen(image, patterns, colours, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(patterns.empty());
    EXPECT_TRUE(colours.empty());
    EXPECT_FALSE(WriteMsxScreen2File(image, file, fileError));
    EXPECT_EQ(fileError, c.error);
    EXPECT_TRUE(file.empty());
    EXPECT_FALSE(WriteMsxTape(image, "PIC", tape, tapeError));
    EXPECT_EQ(tapeError, c.error);
    EXPECT_TRUE(tape.empty());
  }
}

// Every encoder at sizes it can't take: the message, and nothing written.
TEST(TmsScreen, SizeRefusals) {
  using Two = bool (*)(const Image&, Bytes&, Bytes&, std::string&);
  using One = bool (*)(const Image&, Bytes&, std::string&);
  // Gives WriteMsxTape the same shape as the other one-output encoder by fixing the name. It
  // captures nothing, so it converts to the plain function pointer `One`.
  const auto tape = [](const Image& image, Bytes& out, std::string& error) {
    return WriteMsxTape(image, "NAME", out, error);
  };
  // Each case sets exactly one of `two` and `one`, and the other is null; the call below picks by
  // that.
  struct Case {
    int32_t width, height;
    Two two;
    One one;
    const char* error;
  } cases[] = {
      {255, 192, WriteTmsScreen, nullptr,
       "A TMS9918 Graphics II screen needs an image of exactly 256 x 192; this one is 255 x 192."},
      {256, 193, nullptr, WriteMsxScreen2File,
       "A TMS9918 Graphics II screen needs an image of exactly 256 x 192; this one is 256 x 193."},
      {0, 0, nullptr, tape, "A TMS9918 Graphics II screen needs an image of exactly 256 x 192; this one is 0 x 0."},
      {40, 16, WriteTmsSprites, nullptr,
       "TMS9918 sprites needs an image of a multiple of 16 x 16; this one is 40 x 16."},
      {16, 8, WriteTmsSprites, nullptr, "TMS9918 sprites needs an image of a multiple of 16 x 16; this one is 16 x 8."},
      {0, 16, WriteTmsSprites, nullptr, "TMS9918 sprites needs an image of a multiple of 16 x 16; this one is 0 x 16."},
      {64, 47, WriteTmsMulticolour, nullptr,
       "A TMS9918 multicolour screen needs an image of exactly 64 x 48 big pixels; this one is 64 x 47."},
      {256, 192, WriteTmsMulticolour, nullptr,
       "A TMS9918 multicolour screen needs an image of exactly 64 x 48 big pixels; this one is 256 x 192."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Image image = TmsPicture(c.width, c.height, 5);
    Bytes a{1}, b{2};
    std::string error;
    const bool ok = c.two ? c.two(image, a, b, error) : c.one(image, a, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(a.empty());
    // An encoder with one output never receives `b`, which then keeps its byte, so the check is
    // skipped for it.
    EXPECT_TRUE(b.empty() || c.one);
  }
}

// The 16 x 0 picture is accepted and gives no sprites, while SizeRefusals expects a width of 0 to
// be refused.
TEST(TmsSprites, CountsAndSizes) {
  struct Case {
    int32_t width, height;
    size_t sprites;
  } cases[] = {{16, 16, 1}, {32, 16, 2}, {48, 16, 3}, {32, 48, 6}, {16, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Image image = TmsPicture(c.width, c.height, 0);
    Bytes patterns, colours;
    std::string error;
    ASSERT_TRUE(WriteTmsSprites(image, patterns, colours, error)) << error;
    // Clear sprites aren't left out: each still takes 32 pattern bytes and a colour byte, so
    // sprite n stays at n x 32.
    EXPECT_EQ(patterns.size(), c.sprites * 32);
    // All see-through: zero patterns, colour 1.
    EXPECT_EQ(patterns, Bytes(c.sprites * 32, 0));
    EXPECT_EQ(colours, Bytes(c.sprites, 1));
  }
}

// Within a sprite the byte is 16 for the right half plus the line, and the bit is 0x80 shifted
// right by x % 8. For (9, 10) that is byte 26 and 0x80 >> 1 = 0x40.
TEST(TmsSprites, QuartersInTheChipsOrder) {
  struct Case {
    int32_t x, y;
    size_t byte;
    uint8_t bits;
  } cases[] = {
      {0, 0, 0, 0x80},    // top left, first line
      {7, 3, 3, 0x01},    // top left, line 3
      {0, 15, 15, 0x80},  // bottom left, last line
      {8, 0, 16, 0x80},   // top right
      {15, 15, 31, 0x01}, // bottom right, last line
      {9, 10, 26, 0x40},  // bottom right, line 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // The second sprite of a 32 x 16 picture.
    Image image = TmsPicture(32, 16, 0);
    // Using the second sprite also checks that sprites follow one another: its bytes start at 32.
    Put(image, 16 + c.x, c.y, 9);
    Bytes patterns, colours;
    std::string error;
    ASSERT_TRUE(WriteTmsSprites(image, patterns, colours, error)) << error;
    // The first sprite is fully see-through, so its 32 bytes stay 0 and its colour is 1.
    Bytes expected(64, 0);
    expected[32 + c.byte] = c.bits;
    EXPECT_EQ(patterns, expected);
    EXPECT_EQ(colours, (Bytes{1, 9}));
  }
}

// The limit applies to the chip's colours after mapping, so two palette numbers that both end up
// black may share a sprite.
TEST(TmsSprites, OneColourASpriteBlackAsOne) {
  struct Case {
    const char* what;
    std::vector<uint8_t> solid;  // colour numbers of solid pixels along the top line
    bool ok;
    uint8_t colour;
  } cases[] = {
      {"one colour", {13, 13, 13}, true, 13},
      {"black (colour 1) stays 1", {1, 1}, true, 1},
      {"a palette colour that maps to transparent shows black", {16}, true, 1},
      {"black and a palette colour mapping to transparent are both 1", {1, 16}, true, 1},
      {"two colours", {13, 6}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = TmsPicture(16, 16, 0);
    image.palette.push_back({0, 0, 0});  // colour 16: black, nearest to the chip's colour 0
    for (size_t i = 0; i < c.solid.size(); ++i) Put(image, int32_t(i) * 3, 4, c.solid[i]);
    Bytes patterns, colours;
    std::string error;
    EXPECT_EQ(WriteTmsSprites(image, patterns, colours, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(colours, Bytes{c.colour});
      ASSERT_EQ(patterns.size(), 32u);
      // Colour 1 is also what an empty sprite gets, so the colour byte alone wouldn't show that
      // the pixels were drawn.
      EXPECT_NE(patterns[4], 0);
    } else {
      EXPECT_EQ(error,
                "1 cell uses more colours than the hardware allows (one colour per sprite, with colour 0 see-through). "
                "Use Fix in the Attribute cells section of the Tools panel, or repaint them, then export again.");
      EXPECT_TRUE(patterns.empty());
      EXPECT_TRUE(colours.empty());
    }
  }
}

TEST(TmsMulticolour, NamesAndPatternBytes) {
  Image image = TmsPicture(64, 48, 0);
  // Name row 5, column 3: big pixels (6, 10), (7, 10), (6, 11), (7, 11).
  Put(image, 6, 10, 4);
  Put(image, 7, 10, 9);
  Put(image, 6, 11, 15);
  Put(image, 7, 11, 1);  // black maps to the chip's first black: 0
  Bytes patterns, names;
  std::string error;
  ASSERT_TRUE(WriteTmsMulticolour(image, patterns, names, error)) << error;
  ASSERT_EQ(patterns.size(), 1536u);
  ASSERT_EQ(names.size(), 768u);
  for (int32_t row = 0; row < 24; ++row)
    for (int32_t column = 0; column < 32; ++column)
      EXPECT_EQ(names[size_t(row * 32 + column)], (row / 4) * 32 + column) << row << ", " << column;
  // Row 5 is in the second group of four rows, so its names run from 32 to 63.
  EXPECT_EQ(names[5 * 32], 32);
  EXPECT_EQ(names[5 * 32 + 31], 63);
  Bytes expected(1536, 0);
  // Row 5, column 3 has name (5 / 4) x 32 + 3 = 35. As the second row of its group it uses bytes 2
  // and 3 of that pattern: 4 and 9 make 0x49, 15 and 0 make 0xF0.
  expected[35 * 8 + 2] = 0x49;
  expected[35 * 8 + 3] = 0xF0;
  EXPECT_EQ(patterns, expected);
}

// The colours run from 2 to 15, leaving out 0 and 1, which both map to 0, so pixel numbers can be
// compared directly with the table. Neighbours in a line are 7 steps of 14 apart, so swapped
// halves of a byte would show.
TEST(TmsMulticolour, EveryBigPixelHasItsPlace) {
  Image image = TmsPicture(64, 48, 0);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) Put(image, x, y, uint8_t(2 + (x * 7 + y * 3) % 14));
  Bytes patterns, names;
  std::string error;
  ASSERT_TRUE(WriteTmsMulticolour(image, patterns, names, error)) << error;
  // Name row b shows big-pixel rows 2b and 2b + 1.
  for (int32_t b = 0; b < 24; ++b) {
    for (int32_t l = 0; l < 32; ++l) {
      // Finds the pattern through the name table, as the chip does, so the two tables are checked
      // against each other and not just one by one.
      const size_t at = size_t(names[size_t(b * 32 + l)]) * 8 + size_t(b % 4) * 2;
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t y = 2 * b + half;
        const uint8_t left = image.pixels[size_t(y * 64 + 2 * l)], right = image.pixels[size_t(y * 64 + 2 * l + 1)];
        ASSERT_EQ(patterns[at + size_t(half)], uint8_t(left << 4 | right)) << b << ", " << l;
      }
    }
  }
}

// A screen whose lines use two colours each.
Image TmsTwoColourScreen() {
  Image image = TmsPicture(256, 192, 0);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) Put(image, x, y, uint8_t(((x * 3 + y) / 8 % 2) ? 2 + (x / 8 + y) % 14 : 1));
  return image;
}

TEST(MsxScreen2File, LayoutByteForByte) {
  const Image image = TmsTwoColourScreen();
  Bytes patterns, colours, file;
  std::string error;
  // The tables made here are the reference, so this test covers the file's layout; the tables' own
  // contents are tested above.
  ASSERT_TRUE(WriteTmsScreen(image, patterns, colours, error)) << error;
  ASSERT_TRUE(WriteMsxScreen2File(image, file, error)) << error;
  // A 7-byte header and 0x3800 = 14,336 bytes of video memory.
  ASSERT_EQ(file.size(), 14343u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), (Bytes{0xFE, 0x00, 0x00, 0xFF, 0x37, 0x00, 0x00}));
  EXPECT_EQ(Bytes(file.begin() + 7, file.begin() + 7 + 6144), patterns);
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(file[7 + 0x1800 + i], uint8_t(i % 256)) << i;
  // 32 entries of four bytes, with 0xD0 as the first byte of each.
  for (size_t i = 0; i < 128; ++i) ASSERT_EQ(file[7 + 0x1B00 + i], i % 4 == 0 ? 0xD0 : 0) << i;
  EXPECT_EQ(Bytes(file.begin() + 7 + 0x1B80, file.begin() + 7 + 0x2000), Bytes(1152, 0));
  EXPECT_EQ(Bytes(file.begin() + 7 + 0x2000, file.end()), colours);
}

TEST(MsxTape, LayoutByteForByte) {
  const Image image = TmsTwoColourScreen();
  Bytes patterns, colours, tape;
  std::string error;
  ASSERT_TRUE(WriteTmsScreen(image, patterns, colours, error)) << error;
  ASSERT_TRUE(WriteMsxTape(image, "LEVEL1", tape, error)) << error;
  // 24 bytes of name block, 8 of header, 6 of addresses, 42 of viewer and 12,288 of tables.
  ASSERT_EQ(tape.size(), 12368u);
  const Bytes header{0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
  Bytes expected = header;
  expected.insert(expected.end(), 10, 0xD0);
  for (char c : std::string("LEVEL1")) expected.push_back(uint8_t(c));
  expected.insert(expected.end(), header.begin(), header.end());
  // Start, inclusive end and run address, low byte first: 0x9000, 0xC029 and 0x9000.
  expected.insert(expected.end(), {0x00, 0x90, 0x29, 0xC0, 0x00, 0x90});
  // The viewer's two source addresses are 0x902A for the patterns, right after its 42 bytes, and
  // 0xA82A for the colours.
  const Bytes viewer{0x3E, 0x01, 0x32, 0xEA, 0xF3, 0x32, 0xEB, 0xF3, 0x3E, 0x02, 0xCD, 0x5F, 0x00, 0xCD,
                     0x62, 0x00, 0x21, 0x2A, 0x90, 0x11, 0x00, 0x00, 0x01, 0x00, 0x18, 0xCD, 0x5C, 0x00,
                     0x21, 0x2A, 0xA8, 0x11, 0x00, 0x20, 0x01, 0x00, 0x18, 0xCD, 0x5C, 0x00, 0x18, 0xFE};
  ASSERT_EQ(viewer.size(), 42u);
  expected.insert(expected.end(), viewer.begin(), viewer.end());
  expected.insert(expected.end(), patterns.begin(), patterns.end());
  expected.insert(expected.end(), colours.begin(), colours.end());
  EXPECT_EQ(tape, expected);
}

TEST(MsxTape, TheNameIsSixCharactersPaddedWithSpaces) {
  struct Case {
    std::string given;
    std::string written;
  } cases[] = {{"LEVEL1", "LEVEL1"}, {"AB", "AB    "}, {"", "      "}, {"PICTURES", "PICTUR"}, {"a b", "a b   "}};
  const Image image = TmsPicture(256, 192, 3);
  for (const Case& c : cases) {
    Bytes tape;
    std::string error;
    ASSERT_TRUE(WriteMsxTape(image, c.given, tape, error)) << error;
    // The name follows the 8-byte header and ten type bytes, so it takes bytes 18 to 23. The
    // image's length doesn't depend on the name given.
    EXPECT_EQ(std::string(tape.begin() + 18, tape.begin() + 24), c.written);
    EXPECT_EQ(tape.size(), 12368u);
  }
}

}  // namespace qrl::exporter::tms_test
