// The Dragon and CoCo 1 / 2 screens: which screen each size and mode makes,
// the Semigraphics 4 characters, the artifact colours, the PMODE the viewer
// sets and the viewer's bytes.
#include "retro/coco_encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/tests/test_pictures.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter {
namespace {

// A picture of w x h in colour 0 with a palette of its own; `modeName` names
// its document's screen mode (none when empty).
struct CocoPicture {
  std::unique_ptr<Document> document;
  Image image;

  CocoPicture(int32_t w, int32_t h, std::vector<Rgb> palette, const std::string& modeName = {}) {
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * size_t(h), 0);
    image.palette = std::move(palette);
    if (!modeName.empty()) {
      document = qrl::testing::BlankPicture(w, h, 256, modeName);
      image.document = document.get();
    }
  }
  uint8_t& At(int32_t x, int32_t y) { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)]; }
};

// The Dragon's colours: black, then the chip's colour codes 0-7.
const std::vector<Rgb> kCocoChip = {{0, 0, 0},     {7, 255, 0},   {255, 255, 0},  {59, 8, 255}, {204, 0, 59},
                                {255, 255, 255}, {7, 227, 153}, {255, 28, 255}, {255, 129, 0}};
const Rgb kCocoBlack = kCocoChip[0], kCocoGreen = kCocoChip[1], kCocoBlue = kCocoChip[3], kCocoRed = kCocoChip[4];
const char* const kCocoSizeMessage =
    "A Dragon or CoCo screen needs an image of 256 x 192, 128 x 192, 128 x 96, or 64 x 32 big pixels "
    "(Semigraphics 4); this one is %d x %d.";

std::string CocoSizeMessage(int32_t w, int32_t h) {
  char text[256];
  std::snprintf(text, sizeof text, kCocoSizeMessage, int(w), int(h));
  return text;
}

TEST(CocoScreen, SemigraphicsCharactersTakeTheirColourFromTheLastLitQuarter) {
  // Palette: black, red, green, a near-buff, blue; colour 9 is past its end.
  CocoPicture picture(64, 32, {kCocoBlack, kCocoRed, kCocoGreen, {250, 240, 245}, kCocoBlue});
  const struct {
    int32_t column, row;
    uint8_t quarters[4];  // top left, top right, bottom left, bottom right
    uint8_t expected;
  } cases[] = {
      {0, 0, {0, 0, 0, 0}, 0x80},   // all black
      {1, 0, {0, 0, 0, 1}, 0xB1},   // one red quarter: code 3, bit 0
      {2, 0, {1, 0, 0, 0}, 0xB8},   // red at the top left: bit 3
      {3, 0, {2, 2, 2, 2}, 0x8F},   // green is code 0
      {4, 0, {0, 3, 3, 0}, 0xC6},   // the nearest colour is buff, code 4
      {31, 15, {9, 0, 0, 4}, 0xA1}, // past the palette is black; blue is code 2
      {5, 7, {9, 9, 9, 9}, 0x80},
  };
  for (const auto& c : cases) {
    picture.At(c.column * 2, c.row * 2) = c.quarters[0];
    picture.At(c.column * 2 + 1, c.row * 2) = c.quarters[1];
    picture.At(c.column * 2, c.row * 2 + 1) = c.quarters[2];
    picture.At(c.column * 2 + 1, c.row * 2 + 1) = c.quarters[3];
  }
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteCocoScreen(picture.image, out, error)) << error;
  ASSERT_EQ(out.size(), 512u);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "character " << c.column << ", " << c.row);
    EXPECT_EQ(out[size_t(c.row * 32 + c.column)], c.expected);
  }
  EXPECT_EQ(out[33], 0x80);
}

TEST(CocoScreen, SemigraphicsCountsCharactersOfTwoColours) {
  CocoPicture picture(64, 32, {kCocoBlack, kCocoRed, kCocoBlue}, "Semigraphics 4 64 x 32 big pixels (2 x 2: a colour and black)");
  picture.At(0, 0) = 1;
  picture.At(1, 1) = 2;
  std::vector<uint8_t> out = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(WriteCocoScreen(picture.image, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error,
            "1 cell uses more colours than the hardware allows (one colour and black per 2 x 2 character). Use Fix in "
            "the Attribute cells section of the Tools panel, or repaint them, then export again.");
  // A second clash, far away: the count says both.
  picture.At(62, 30) = 2;
  picture.At(63, 30) = 1;
  EXPECT_FALSE(WriteCocoScreen(picture.image, out, error));
  EXPECT_EQ(error.substr(0, 55), "2 cells use more colours than the hardware allows (one ");
}

TEST(CocoScreen, SizeAndModeChooseThePmodeAndItsBits) {
  const std::vector<Rgb> four = {kCocoBlack, {255, 255, 0}, kCocoBlue, kCocoRed};
  const struct {
    int32_t w, h;
    size_t palette;
    const char* mode;
    size_t bytes;  // 0: refused for its size
  } cases[] = {
      {256, 192, 2, "PMODE 4 256 x 192 (black and green)", 6144},
      {128, 192, 4, "PMODE 3 128 x 192 (green, yellow, blue, red)", 6144},
      {128, 192, 2, "PMODE 2 128 x 192 (black and green)", 3072},
      {128, 96, 4, "PMODE 1 128 x 96 (green, yellow, blue, red)", 3072},
      {128, 96, 2, "PMODE 1 128 x 96 (green, yellow, blue, red)", 3072},  // odd: 2 bits even for two colours
      {128, 96, 4, "PMODE 0 128 x 96", 1536},                          // even: 1 bit, colours 0 and 1 used
      {128, 96, 2, "", 1536},                                          // no mode: the colours decide
      {128, 96, 3, "", 3072},
      {128, 192, 4, "Made for it", 6144},
      {128, 192, 4, "PMODE 4 artifact colours 128 x 192 (black, blue, orange, white)", 6144},
      {256, 192, 4, "PMODE 4 artifact colours", 6144},
      {128, 96, 4, "PMODE 4 artifact colours", 0},
      {64, 32, 2, "PMODE 4 artifact colours", 512},
      {256, 191, 2, "", 0},
      {64, 48, 2, "", 0},
      {0, 0, 2, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " " << c.mode);
    CocoPicture picture(c.w, c.h, std::vector<Rgb>(four.begin(), four.begin() + long(c.palette)), c.mode);
    if (c.w > 1) picture.At(1, 0) = 1;
    std::vector<uint8_t> out = {7};
    std::string error;
    const bool ok = WriteCocoScreen(picture.image, out, error);
    EXPECT_EQ(ok, c.bytes > 0) << error;
    EXPECT_EQ(out.size(), c.bytes);
    if (!ok) {
      EXPECT_EQ(error, CocoSizeMessage(c.w, c.h));
    }
    // The viewer's PMODE agrees with what the encoder wrote.
    int32_t colourSet = -1;
    const int32_t pmode = PmodeForLoader(picture.image, colourSet);
    const size_t pmodeBytes[] = {1536, 3072, 3072, 6144, 6144};
    if (ok) {
      EXPECT_EQ(pmode < 0 ? 512u : pmodeBytes[pmode], c.bytes);
    }
  }
}

TEST(CocoScreen, PmodeScreensPackFromTheTopBitAndCheckTheirRange) {
  CocoPicture picture(256, 192, {kCocoBlack, kCocoGreen}, "PMODE 4 256 x 192 (black and green)");
  picture.At(0, 0) = 1;
  picture.At(9, 1) = 1;
  picture.At(255, 191) = 1;
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteCocoScreen(picture.image, out, error)) << error;
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[33], 0x40);
  EXPECT_EQ(out[6143], 0x01);

  // Four colours, two bits a pixel, the first pixel in bits 7-6.
  CocoPicture four(128, 96, {kCocoGreen, {255, 255, 0}, kCocoBlue, kCocoRed}, "PMODE 1 128 x 96 (green, yellow, blue, red)");
  for (int32_t x = 0; x < 4; ++x) four.At(x, 2) = uint8_t(3 - x);
  ASSERT_TRUE(WriteCocoScreen(four.image, out, error)) << error;
  EXPECT_EQ(out[64], 0xE4);

  // PMODE 0 has two colours: colour 2 is refused, whatever the palette holds.
  CocoPicture two(128, 96, {kCocoGreen, {255, 255, 0}, kCocoBlue, kCocoRed}, "PMODE 0 128 x 96 (black and green)");
  two.At(5, 5) = 2;
  out = {1};
  EXPECT_FALSE(WriteCocoScreen(two.image, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(error, "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2.");
  CocoPicture green(256, 192, {kCocoBlack, kCocoGreen, kCocoBlue}, "PMODE 4 256 x 192 (black and green)");
  green.At(100, 100) = 2;
  EXPECT_FALSE(WriteCocoScreen(green.image, out, error));
  EXPECT_EQ(error, "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2.");
}

TEST(CocoScreen, ArtifactPicturesTakeTheNearestArtifactColour) {
  // Near black, blue, orange and white, in an order of their own.
  const std::vector<Rgb> palette = {{250, 250, 250}, {20, 100, 250}, {5, 5, 5}, {250, 110, 20}};
  const uint8_t pixels[8] = {2, 1, 3, 0, 2, 1, 3, 0};  // artifact colours 0, 1, 2, 3, ...

  // 256 wide: the low bit of each artifact colour.
  CocoPicture wide(256, 192, palette, "PMODE 4 artifact colours 128 x 192 (black, blue, orange, white)");
  for (int32_t x = 0; x < 8; ++x) wide.At(x, 0) = pixels[x];
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteCocoScreen(wide.image, out, error)) << error;
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(out[1], 0xFF);  // colour 0 of the palette is white: 1

  // 128 wide: both bits.
  CocoPicture narrow(128, 192, palette, "PMODE 4 artifact colours 128 x 192 (black, blue, orange, white)");
  for (int32_t x = 0; x < 4; ++x) narrow.At(x, 0) = pixels[x];
  ASSERT_TRUE(WriteCocoScreen(narrow.image, out, error)) << error;
  EXPECT_EQ(out[0], 0x1B);  // 00 01 10 11
  EXPECT_EQ(out[1], 0xFF);
  // Colours past the palette are black in an artifact mode, never refused.
  narrow.At(0, 1) = 200;
  ASSERT_TRUE(WriteCocoScreen(narrow.image, out, error)) << error;
  EXPECT_EQ(out[32], 0x3F);
}

TEST(CocoViewer, PmodeAndColourSetFollowTheSizeAndTheModesName) {
  const struct {
    int32_t w, h;
    size_t palette;
    const char* mode;
    int32_t pmode, colourSet;
  } cases[] = {
      {64, 32, 2, "Semigraphics 4 (buff)", -1, 0},
      {256, 192, 2, "PMODE 4 256 x 192 (black and buff)", 4, 1},
      {256, 192, 2, "PMODE 4 256 x 192 (black and green)", 4, 0},
      {256, 192, 2, "", 4, 0},
      {128, 192, 4, "PMODE 3 128 x 192 (buff, cyan, magenta, orange)", 3, 1},
      {128, 192, 4, "PMODE 3 128 x 192 (green, yellow, blue, red)", 3, 0},
      {128, 192, 2, "PMODE 2 128 x 192 (black and green)", 2, 0},
      {128, 96, 4, "PMODE 1 128 x 96 (green, yellow, blue, red)", 1, 0},
      {128, 96, 4, "PMODE 0 128 x 96", 0, 0},
      {128, 96, 2, "", 0, 0},
      {128, 96, 4, "", 1, 0},
      {128, 192, 3, "cyan", 3, 1},
      {128, 192, 4, "PMODE 4 artifact colours 128 x 192 (black, blue, orange, white)", 4, 1},
      {100, 100, 2, "PMODE 4 artifact colours", 4, 1},
      {100, 100, 2, "PMODE 4 256 x 192 (black and buff)", -2, 1},
      {256, 96, 2, "", -2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " " << c.mode);
    CocoPicture picture(c.w, c.h, std::vector<Rgb>(c.palette, kCocoBlack), c.mode);
    int32_t colourSet = -1;
    EXPECT_EQ(PmodeForLoader(picture.image, colourSet), c.pmode);
    EXPECT_EQ(colourSet, c.colourSet);
  }
}

TEST(CocoViewer, ViewerSetsTheChipTheAddressGeneratorAndLoops) {
  // PMODE 4, colour set 1, the screen at 0x0E00.
  const std::array<uint8_t, 44> pmode4 = {
      0x1A, 0x50,                                            // ORCC #$50
      0xB6, 0xFF, 0x22, 0x84, 0x07, 0x8A, 0xF8, 0xB7, 0xFF, 0x22,  // $FF22 := $F8 | low bits
      0xB7, 0xFF, 0xC0, 0xB7, 0xFF, 0xC3, 0xB7, 0xFF, 0xC5,  // SAM mode 6
      0xB7, 0xFF, 0xC7, 0xB7, 0xFF, 0xC9, 0xB7, 0xFF, 0xCB, 0xB7, 0xFF, 0xCC,  // offset 7
      0xB7, 0xFF, 0xCE, 0xB7, 0xFF, 0xD0, 0xB7, 0xFF, 0xD2,  //
      0x20, 0xFE};                                           // BRA *
  EXPECT_EQ(CocoViewerCode(4, 1, 0x0E00), pmode4);

  const struct {
    int32_t pmode, colourSet;
    uint16_t start;
    uint8_t port;
    uint8_t sam[3];
    uint8_t offset[7];
  } cases[] = {
      {-1, 0, 0x0400, 0x00, {0xC0, 0xC2, 0xC4}, {0xC6, 0xC9, 0xCA, 0xCC, 0xCE, 0xD0, 0xD2}},
      {0, 0, 0x0E00, 0xB0, {0xC1, 0xC3, 0xC4}, {0xC7, 0xC9, 0xCB, 0xCC, 0xCE, 0xD0, 0xD2}},
      {1, 1, 0x0E00, 0xC8, {0xC0, 0xC2, 0xC5}, {0xC7, 0xC9, 0xCB, 0xCC, 0xCE, 0xD0, 0xD2}},
      {2, 0, 0x0C00, 0xD0, {0xC1, 0xC2, 0xC5}, {0xC6, 0xC9, 0xCB, 0xCC, 0xCE, 0xD0, 0xD2}},
      {3, 0, 0xFE00, 0xE0, {0xC0, 0xC3, 0xC5}, {0xC7, 0xC9, 0xCB, 0xCD, 0xCF, 0xD1, 0xD3}},
      {4, 0, 0x0600, 0xF0, {0xC0, 0xC3, 0xC5}, {0xC7, 0xC9, 0xCA, 0xCC, 0xCE, 0xD0, 0xD2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "PMODE " << c.pmode << " at " << c.start);
    const std::array<uint8_t, 44> code = CocoViewerCode(c.pmode, c.colourSet, c.start);
    EXPECT_EQ(code[8], c.port);
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(code[12 + i * 3], 0xB7);
      EXPECT_EQ(code[13 + i * 3], 0xFF);
      EXPECT_EQ(code[14 + i * 3], i < 3 ? c.sam[i] : c.offset[i - 3]) << i;
    }
    EXPECT_EQ(code[42], 0x20);
    EXPECT_EQ(code[43], 0xFE);
  }
}

TEST(CocoScreen, ConvertedPicturesOfEveryMc6847ModeEncode) {
  // Each screen mode of both machines, a picture of its size in its own
  // palette: the encoder takes it and the viewer's PMODE agrees.
  for (const SystemProfile& machine : BuiltInSystems()) {
    if (machine.name != "32 / 64" && machine.name != "Color Computer 1 / 2") continue;
    for (const ScreenMode& mode : machine.modes) {
      SCOPED_TRACE(machine.name + " / " + mode.name);
      auto document = MakeDocument(machine, mode);
      document->layers[0].pixels.assign(document->PixelCount(), 0);
      for (size_t i = 0; i < document->PixelCount(); i += 7)
        document->layers[0].pixels[i] = uint8_t(i % size_t(std::min(mode.maxColours, 4)));
      std::vector<uint8_t> out;
      std::string error;
      const bool semigraphics = mode.name.rfind("Semigraphics", 0) == 0;
      if (semigraphics) {
        // One colour a character: a lit quarter at each top left.
        for (uint8_t& p : document->layers[0].pixels) p = 0;
        for (int32_t y = 0; y < 32; y += 2)
          for (int32_t c = 0; c < 32; ++c) document->layers[0].pixels[size_t(y * 64 + c * 2)] = uint8_t(1 + c % 8);
      }
      const Image picture(document.get(), 1, 0);
      ASSERT_TRUE(WriteCocoScreen(picture, out, error)) << error;
      int32_t colourSet = 0;
      const int32_t pmode = PmodeForLoader(picture, colourSet);
      EXPECT_NE(pmode, -2);
      EXPECT_EQ(semigraphics, pmode == -1);
      if (semigraphics) {
        for (int32_t c = 0; c < 32; ++c) EXPECT_EQ(out[size_t(c)], 0x88 | ((c % 8) << 4)) << c;
      }
      EXPECT_EQ(colourSet == 1, mode.name.find("buff") != std::string::npos ||
                                    mode.name.find("artifact") != std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qrl::exporter
