// The Apple II screens: where each line lies in memory, which dots a hi-res
// colour lights on which column and its palette bit, the byte clash and the
// column count, the lo-res nibbles and the double hi-res dots of each bank.
#include "retro/apple2_encoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retro/screen_helpers.h"

namespace qrl::exporter::apple_test {

using Bytes = std::vector<uint8_t>;

// A picture whose palette is `table`, every pixel `fill`.
Image ApplePicture(int32_t width, int32_t height, const std::vector<Rgb>& table, uint8_t fill = 0) {
  Image image;
  image.width = width;
  image.height = height;
  // Both factors are widened before the multiplication, and pixel (x, y) lies at y x width + x. A
  // 0 x 0 picture gets an empty pixel vector, which the size refusals rely on.
  image.pixels.assign(size_t(width) * size_t(height), fill);
  image.palette = table;
  return image;
}

// The function-local static runs the lookup on the first call and hands out the same table by
// reference afterwards. The third argument picks the eight hi-res colours; LoResTable leaves it
// out and gets the sixteen.
const std::vector<Rgb>& HiResTable() {
  static const std::vector<Rgb> table = MachineColours("Apple", "II", "Hi-res");
  return table;
}

const std::vector<Rgb>& LoResTable() {
  static const std::vector<Rgb> table = MachineColours("Apple", "II");
  return table;
}

void Put(Image& image, int32_t x, int32_t y, uint8_t colour) {
  image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
}

TEST(AppleScreens, TheMachineTables) {
  ASSERT_EQ(HiResTable().size(), 8u);
  // Colours 3 and 7 share one RGB value, as do 0 and 4, so a nearest-colour search can't tell the
  // twins apart. That is why the dot cases below expect both whites to leave the palette bit
  // clear.
  EXPECT_EQ(HiResTable()[3], HiResTable()[7]);
  EXPECT_EQ(HiResTable()[0], HiResTable()[4]);
  ASSERT_EQ(LoResTable().size(), 16u);
}

TEST(AppleHiRes, EachLineStartsWhereTheMachineReadsIt) {
  struct Case {
    int32_t y;
    size_t start;
  } cases[] = {{0, 0}, {1, 1024}, {7, 7168}, {8, 128}, {63, 7 * 1024 + 7 * 128}, {64, 40}, {65, 1064},
               {128, 80}, {191, 7 * 1024 + 7 * 128 + 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    Image image = ApplePicture(280, 192, HiResTable());
    // White lights its dot on either kind of column, so both ends of the line can be marked. Pixel
    // 0 is bit 0 of byte 0; pixel 279 = 7 x 39 + 6 is bit 6 of byte 39, hence 0x40.
    Put(image, 0, c.y, 3);
    Put(image, 279, c.y, 3);
    Bytes out;
    std::string error;
    ASSERT_TRUE(WriteAppleHiRes(image, out, error)) << error;
    ASSERT_EQ(out.size(), 8192u);
    // Comparing the whole page also catches a stray write to another line or to the eight unused
    // bytes after each 120.
    Bytes expected(8192, 0);
    expected[c.start] = 0x01;
    expected[c.start + 39] = 0x40;
    EXPECT_EQ(out, expected);
  }
}

TEST(AppleHiRes, DotsAndThePaletteBitOfOneByte) {
  // The blue row traced: blue at x = 0, 1 and 6 lights bits 0 and 6 (0x41), the palette bit adds
  // 0x80 to make 0xC1, and the blue on odd column 1 stays dark and is the one wrong column. For
  // orange at 0, 1 and 2 just bit 1 lights, giving 0x82 and two wrong columns.
  struct Case {
    const char* what;
    std::vector<uint8_t> pixels;  // from x = 0
    uint8_t byte;
    int32_t wrongColumns;
  } cases[] = {
      {"violet on even columns lights bits 0, 2, 4, 6", {2, 0, 2, 0, 2, 0, 2}, 0x55, 0},
      {"violet on odd columns lights nothing", {0, 2, 0, 2, 0, 2, 0}, 0x00, 3},
      {"green on odd columns", {0, 1, 0, 1, 0, 1, 0}, 0x2A, 0},
      {"green on even columns lights nothing", {1, 0, 1, 0, 1, 0, 1}, 0x00, 4},
      {"blue on even columns, and the palette bit", {6, 6, 0, 0, 0, 0, 6}, 0xC1, 1},
      {"orange on odd columns, and the palette bit", {5, 5, 5, 0, 0, 0, 0}, 0x82, 2},
      {"white with orange: no clash, palette bit set", {3, 5, 0, 0, 0, 0, 0}, 0x83, 0},
      {"both whites light their dots", {3, 7, 0, 0, 0, 0, 7}, 0x43, 0},
      {"the second black is black", {4, 4, 4, 4, 4, 4, 4}, 0x00, 0},
      {"white alone leaves the palette bit clear", {3, 3, 3, 3, 3, 3, 3}, 0x7F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = ApplePicture(280, 192, HiResTable());
    // The other pixels stay colour 0, which can't clash, so the count over the whole picture
    // equals the count in these seven.
    for (size_t i = 0; i < c.pixels.size(); ++i) Put(image, int32_t(i), 0, c.pixels[i]);
    Bytes out;
    std::string error;
    // A colour on the wrong column is no refusal: the encoder succeeds with the dot dark, and the
    // loss shows up just in CountAppleColumnClashes.
    ASSERT_TRUE(WriteAppleHiRes(image, out, error)) << error;
    EXPECT_EQ(out[0], c.byte);
    EXPECT_EQ(CountAppleColumnClashes(image), c.wrongColumns);
  }
}

TEST(AppleHiRes, ColumnCountOfAWholeLineAndOtherSizes) {
  Image image = ApplePicture(280, 192, HiResTable());
  // The odd columns 1 to 279 are 140 pixels. Violet lights none of them and sets no palette bit,
  // so the page comes out as zeros.
  for (int32_t x = 1; x < 280; x += 2) Put(image, x, 100, 2);
  EXPECT_EQ(CountAppleColumnClashes(image), 140);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteAppleHiRes(image, out, error)) << error;
  EXPECT_EQ(out, Bytes(8192, 0));
  // Not a hi-res picture: nothing to count.
  Image other = ApplePicture(279, 192, HiResTable(), 2);
  // The picture is violet throughout, odd columns included, so the 0 comes from the size check and
  // not from a lack of clashes.
  EXPECT_EQ(CountAppleColumnClashes(other), 0);
  // The colours count as mapped: a violet-ish colour on odd columns counts too.
  image.palette[2] = {200, 40, 210};
  EXPECT_EQ(CountAppleColumnClashes(image), 140);
}

TEST(AppleHiRes, GroupClashesAreRefused) {
  // The part shared by the singular and plural messages; it starts with a space because "uses" or
  // "use" is put in front of it.
  const std::string rule =
      " more colours than the hardware allows (green and violet, or orange and blue, per 7 pixels). Use Fix in the "
      "Attribute cells section of the Tools panel, or repaint them, then export again.";
  // xs[i] gets colours[i], in no particular order. In the third row x = 7 and 8 fall in byte 1 and
  // x = 14 and 20 in byte 2, so two cells clash. The orange at 14 sits on an even column where it
  // can't light, yet it still counts towards its byte's clash.
  struct Case {
    const char* what;
    std::vector<int32_t> xs;
    std::vector<uint8_t> colours;
    std::string error;
  } cases[] = {
      {"green and orange in one byte", {1, 3}, {1, 5}, "1 cell uses" + rule},
      {"violet and blue in one byte", {0, 6}, {2, 6}, "1 cell uses" + rule},
      {"green and blue in two bytes", {7, 8, 20, 14}, {1, 6, 2, 5}, "2 cells use" + rule},
      {"green then orange in the next byte is fine", {6, 7}, {1, 5}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = ApplePicture(280, 192, HiResTable());
    for (size_t i = 0; i < c.xs.size(); ++i) Put(image, c.xs[i], 50, c.colours[i]);
    // The leftover byte proves that a refusal empties `out`. An empty expected error marks the row
    // that must succeed.
    Bytes out{1};
    std::string error;
    EXPECT_EQ(WriteAppleHiRes(image, out, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out.empty(), !c.error.empty());
  }
}

TEST(AppleScreens, SizeRefusals) {
  using Encode = bool (*)(const Image&, Bytes&, std::string&);
  // One table drives the three encoders through a function pointer. The last row gives double
  // hi-res a picture of the hi-res size, so an encoder can't pass by accepting a sibling's size.
  struct Case {
    int32_t width, height;
    Encode encode;
    const char* error;
  } cases[] = {
      {280, 191, WriteAppleHiRes,
       "An Apple II hi-res screen needs an image of exactly 280 x 192; this one is 280 x 191."},
      {0, 0, WriteAppleHiRes, "An Apple II hi-res screen needs an image of exactly 280 x 192; this one is 0 x 0."},
      {41, 48, WriteAppleLoRes,
       "An Apple II lo-res screen needs an image of exactly 40 x 48 big pixels; this one is 41 x 48."},
      {280, 192, WriteAppleDoubleHiRes,
       "An Apple II double hi-res screen needs an image of exactly 140 x 192; this one is 280 x 192."},
  };
  for (const Case& c : cases) {
    const Image image = ApplePicture(c.width, c.height, LoResTable(), 1);
    Bytes out{1};
    std::string error;
    EXPECT_FALSE(c.encode(image, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
  }
}

TEST(AppleLoRes, TwoBigPixelsAByteOnTheTextPage) {
  // Text row r is y / 2, and an odd y goes to the high four bits. For (0, 47), r = 23: 23 mod 8 =
  // 7 gives 896 and 23 / 8 = 2 gives 80, so colour 9 appears as 0x90 in byte 976.
  struct Case {
    int32_t x, y;
    size_t byte;
    uint8_t value;  // colour 9 there
  } cases[] = {
      {0, 0, 0, 0x09},   {0, 1, 0, 0x90},   {0, 2, 128, 0x09}, {0, 3, 128, 0x90},
      {39, 15, 7 * 128 + 39, 0x90}, {5, 16, 40 + 5, 0x09}, {0, 47, 7 * 128 + 80, 0x90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    Image image = ApplePicture(40, 48, LoResTable());
    Put(image, c.x, c.y, 9);
    Bytes out;
    std::string error;
    ASSERT_TRUE(WriteAppleLoRes(image, out, error)) << error;
    Bytes expected(1024, 0);
    expected[c.byte] = c.value;
    EXPECT_EQ(out, expected);
  }
}

TEST(AppleLoRes, ColoursMapToTheNearestOfTheMachines) {
  // Palette numbers 0 and 1 must come out as machine colours 15 and 9, so an encoder that wrote
  // the picture's own numbers would fail here.
  Image image = ApplePicture(40, 48, {{250, 250, 250}, {250, 100, 0}});
  Put(image, 3, 0, 1);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteAppleLoRes(image, out, error)) << error;
  EXPECT_EQ(out[3], 0xF9);  // white below, orange above
  EXPECT_EQ(out[4], 0xFF);
  EXPECT_EQ(out[120], 0);  // no row covers the last eight of each 128
}

TEST(AppleDoubleHiRes, DotsGoToTheirBanks) {
  // Dot d goes to byte d / 7 of the line, even bytes to the auxiliary bank and odd ones to the
  // main bank. Pixel 3 has dots 12 to 15: 12 and 13 are bits 5 and 6 of main byte 0 (0x60), 14 and
  // 15 are bits 0 and 1 of auxiliary byte 1 (0x03).
  struct Case {
    const char* what;
    int32_t x;
    uint8_t colour;
    std::vector<std::pair<size_t, uint8_t>> bytes;  // offset in the 16K, value
  } cases[] = {
      {"pixel 0, colour 15: bits 0-3 of auxiliary byte 0", 0, 15, {{0, 0x0F}}},
      {"pixel 1, colour 1: bit 4 of auxiliary byte 0", 1, 1, {{0, 0x10}}},
      {"pixel 2, colour 1: bit 1 of main byte 0", 2, 1, {{8192, 0x02}}},
      {"pixel 1, colour 8: dot 5", 1, 8, {{0, 0x20}}},
      {"pixel 1, colour 2: dot 7, the first of main byte 0", 1, 2, {{8192, 0x01}}},
      {"pixel 3, colour 15 spans main 0 and auxiliary 1", 3, 15, {{8192, 0x60}, {1, 0x03}}},
      {"pixel 139, colour 15: the last dots of main byte 39", 139, 15, {{8192 + 39, 0x78}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = ApplePicture(140, 192, LoResTable());
    Put(image, c.x, 0, c.colour);
    Bytes out;
    std::string error;
    ASSERT_TRUE(WriteAppleDoubleHiRes(image, out, error)) << error;
    Bytes expected(16384, 0);
    // Main bank offsets have 8192 added, since that bank follows the auxiliary one in the output.
    for (const auto& b : c.bytes) expected[b.first] = b.second;
    EXPECT_EQ(out, expected);
  }
  // Line 65 starts at 1024 + 40 in both banks.
  Image image = ApplePicture(140, 192, LoResTable(), 0);
  Put(image, 0, 65, 15);
  Put(image, 2, 65, 15);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteAppleDoubleHiRes(image, out, error)) << error;
  EXPECT_EQ(out[1064], 0x0F);
  // Pixel 2 covers dots 8 to 11, which are bits 1 to 4 of the line's first main byte: 0x1E.
  EXPECT_EQ(out[8192 + 1064], 0x1E);
}

}  // namespace qrl::exporter::apple_test
