// The CGA, EGA, Sam Coupe, CoCo 3 and Enterprise screens: which sizes each
// takes and how long its output is, where pixels land, and the palette
// registers each derives from the picture's colours.
#include "retro/palette_register_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter::palreg_test {

using Bytes = std::vector<uint8_t>;

// Every pixel starts at `fill`, which need not be inside the palette, and no document is attached.
// Members not assigned here keep Image's defaults, so a test that needs a particular machine must
// set `document` itself.
Image Picture(int32_t width, int32_t height, std::vector<Rgb> palette, uint8_t fill = 0) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), fill);
  image.palette = std::move(palette);
  return image;
}

// There is no range check: an x at or past the width lands on a later line. The last pixel of a
// 320 x 200 picture is 199 x 320 + 319 = 63,999.
void Put(Image& image, int32_t x, int32_t y, uint8_t colour) {
  image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
}

// The cast wraps from the nineteenth entry on: i = 17 gives 255, but i = 18 gives 270, stored as
// 14. As 15 is odd, the 256 entries of the longest palette used here are still all different,
// though not in rising order.
std::vector<Rgb> Greys(int32_t n) {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < n; ++i) colours.push_back({uint8_t(i * 15), uint8_t(i * 15), uint8_t(i * 15)});
  return colours;
}

// A missing profile is recorded as a failure without stopping the test, because gtest's fatal
// checks can't be used in a function that returns a value. The first profile then stands in, so
// the built-in list must not be empty.
const SystemProfile& Machine(const char* group, const char* name) {
  for (const SystemProfile& s : BuiltInSystems())
    if (s.group == group && s.name == name) return s;
  ADD_FAILURE() << group << " " << name << " isn't built in";
  return BuiltInSystems().front();
}

// Register values depend on the rounding setting: these tests take the
// nearest level, and leave the setting as they found it.
class PalRegScreens : public ::testing::Test {
 protected:
  // The old setting must be read before it is replaced, or TearDown would put back kRoundNearest
  // instead of what was there.
  void SetUp() override {
    saved_ = ColourRounding();
    SetColourRounding(kRoundNearest);
  }
  // gtest also runs this after a failed ASSERT, so a test that stops early doesn't leak its
  // rounding into others.
  void TearDown() override { SetColourRounding(saved_); }

 private:
  int32_t saved_ = kRoundNearest;
};

// These three wrappers give the writers with extra parameters the same signature as the others, so
// that one table of function pointers can hold them all.
bool Cga(const Image& i, Bytes& o, std::string& e) { return WriteCgaScreen(i, false, o, e); }
bool CgaBsave(const Image& i, Bytes& o, std::string& e) { return WriteCgaScreen(i, true, o, e); }
bool Enterprise(const Image& i, Bytes& o, std::string& e) {
  // Starting at -1 shows that the writer sets the count itself. The check below also runs after a
  // refusal, so a refused picture has to report 0 too, and a picture with real mismatches must not
  // come through this wrapper.
  int32_t mismatches = -1;
  const bool ok = WriteEnterpriseScreen(i, o, mismatches, e);
  EXPECT_EQ(mismatches, 0);
  return ok;
}

// One row of the size table: a picture of colour 0 throughout, and either the exact output length
// with an empty message or 0 with the exact refusal text.
struct SizeCase {
  const char* name;
  bool (*encode)(const Image&, Bytes&, std::string&);
  int32_t width, height, paletteLength;
  size_t bytes;  // 0: refused with the size message
  const char* message;
};

TEST_F(PalRegScreens, EachScreenTakesItsSizesAndRefusesOthersWithTheSizeMessage) {
  // Lengths are pixel bytes plus registers. CGA is 16,384 rather than 200 x 80 = 16,000 because
  // each of its two banks takes 8,192 bytes. Sam is 256 x 192 / 2 + 16 = 24,592. Enterprise is 80
  // x 256 = 20,480 alone at 80 wide, 8 more with the palette colours and 9 with FIXBIAS as well.
  const SizeCase cases[] = {
      {"CGA 320", Cga, 320, 200, 4, 16384, ""},
      {"CGA 640", Cga, 640, 200, 2, 16384, ""},
      {"CGA BSAVE", CgaBsave, 320, 200, 4, 16391, ""},
      {"CGA 320 x 201", Cga, 320, 201, 4, 0,
       "A CGA screen needs an image of 320 x 200 or 640 x 200; this one is 320 x 201."},
      {"CGA 160 x 200", CgaBsave, 160, 200, 4, 0,
       "A CGA screen needs an image of 320 x 200 or 640 x 200; this one is 160 x 200."},
      {"EGA 350", WriteEgaScreen, 640, 350, 16, 4 * 28000 + 16, ""},
      {"EGA 640 x 200", WriteEgaScreen, 640, 200, 16, 4 * 16000 + 16, ""},
      {"EGA 320 x 200", WriteEgaScreen, 320, 200, 16, 4 * 8000 + 16, ""},
      {"EGA 320 x 350", WriteEgaScreen, 320, 350, 16, 0,
       "An EGA screen needs an image of 640 x 350, 640 x 200 or 320 x 200; this one is 320 x 350."},
      {"Sam", WriteSamMode4, 256, 192, 16, 24592, ""},
      {"Sam 256 x 193", WriteSamMode4, 256, 193, 16, 0,
       "A Sam Coupe mode 4 screen needs an image of exactly 256 x 192; this one is 256 x 193."},
      {"CoCo 3 320 x 200", WriteCoco3Screen, 320, 200, 16, 32016, ""},
      {"CoCo 3 320 x 225", WriteCoco3Screen, 320, 225, 16, 36016, ""},
      {"CoCo 3 256 x 192", WriteCoco3Screen, 256, 192, 16, 24592, ""},
      {"CoCo 3 160 x 225", WriteCoco3Screen, 160, 225, 16, 18016, ""},
      {"CoCo 3 640 x 200, 4 colours", WriteCoco3Screen, 640, 200, 4, 32016, ""},
      {"CoCo 3 640 x 200, 2 colours", WriteCoco3Screen, 640, 200, 2, 16016, ""},
      {"CoCo 3 640 x 225", WriteCoco3Screen, 640, 225, 16, 18016, ""},
      {"CoCo 3 640 x 192", WriteCoco3Screen, 640, 192, 2, 0,
       "A CoCo 3 screen needs an image of 320, 256 or 160 x 200 / 225 / 192 (16 colours) or 640 x 200 / 225; this "
       "one is 640 x 192."},
      {"CoCo 3 200 x 200", WriteCoco3Screen, 200, 200, 2, 0,
       "A CoCo 3 screen needs an image of 320, 256 or 160 x 200 / 225 / 192 (16 colours) or 640 x 200 / 225; this "
       "one is 200 x 200."},
      {"Enterprise 80", Enterprise, 80, 256, 256, 20480, ""},
      {"Enterprise 160", Enterprise, 160, 256, 16, 20489, ""},
      {"Enterprise 320", Enterprise, 320, 256, 4, 20488, ""},
      {"Enterprise 640", Enterprise, 640, 256, 2, 20488, ""},
      {"Enterprise 640 x 200", Enterprise, 640, 200, 2, 0,
       "An Enterprise screen needs an image of 640, 320, 160 or 80 x 256; this one is 640 x 200."},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = Picture(c.width, c.height, Greys(c.paletteLength));
    // The two stale bytes show that a writer replaces the buffer: appending would make the length
    // 2 too great, and a refusal has to leave it empty.
    Bytes out = {9, 9};
    std::string error;
    const bool ok = c.encode(image, out, error);
    EXPECT_EQ(ok, c.bytes > 0);
    EXPECT_EQ(out.size(), c.bytes);
    EXPECT_EQ(error, c.message);
  }
}

// This sweep checks the contract and not the contents: for any size, palette length and colour
// numbers in the lists, a writer either succeeds with bytes and no error, or fails with an empty
// buffer and a message shaped like a sentence.
TEST_F(PalRegScreens, EveryScreenGivesBytesOrOneSentenceForAwkwardPictures) {
  bool (*const encoders[])(const Image&, Bytes&, std::string&) = {Cga,           CgaBsave,         WriteEgaScreen,
                                                                  WriteSamMode4, WriteCoco3Screen, Enterprise};
  // The list mixes sizes that some writers take with an empty picture, a single pixel and near
  // misses such as 81 x 256, so each picture is refused by at least some of the six writers.
  const int32_t sizes[][2] = {{0, 0},     {1, 1},     {320, 200}, {640, 200}, {640, 350}, {320, 350}, {256, 192},
                              {160, 192}, {640, 225}, {80, 256},  {160, 256}, {320, 256}, {640, 256}, {81, 256}};
  for (const auto& size : sizes)
    for (int32_t colours : {0, 1, 16, 256})
      for (bool spread : {false, true}) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + ", " + std::to_string(colours) +
                     (spread ? " colours, every number" : " colours, colour 0"));
        Image image = Picture(size[0], size[1], Greys(colours));
        // Numbers run up to 255 whatever the palette's length, so both the mode's limit and
        // lookups past the palette's end are exercised. Pixel 0 always gets colour 0, which leaves
        // the 1 x 1 picture unchanged.
        if (spread)
          for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t((i * 7 + i / 13) & 255);
        for (auto encode : encoders) {
          Bytes out = {1, 2, 3};
          std::string error;
          if (encode(image, out, error)) {
            EXPECT_FALSE(out.empty());
            EXPECT_EQ(error, "");
          } else {
            EXPECT_TRUE(out.empty());
            // This has to stop the test when it fails, since front() and back() below are
            // undefined on an empty string.
            ASSERT_GT(error.size(), 2u);
            // The cast matters because isupper is undefined for a negative char.
            EXPECT_TRUE(std::isupper(uint8_t(error.front())));
            EXPECT_EQ(error.back(), '.');
          }
        }
      }
}

TEST_F(PalRegScreens, CgaInterleavesTheLinesBehindAnOptionalBsaveHeader) {
  Image image = Picture(320, 200, Greys(4));
  // Line 1 starts with colour 3, line 2 with colours 1, 2 in its first byte.
  Put(image, 0, 1, 3);
  Put(image, 0, 2, 1);
  Put(image, 1, 2, 2);
  Put(image, 319, 199, 3);
  for (bool header : {false, true}) {
    SCOPED_TRACE(header ? "with the header" : "without");
    Bytes out;
    std::string error;
    ASSERT_TRUE(WriteCgaScreen(image, header, out, error)) << error;
    // Pixel offsets below are counted from the end of the header, so the same checks serve both
    // forms.
    const size_t at = header ? 7 : 0;
    EXPECT_EQ(out[at + 8192], 0xC0);
    EXPECT_EQ(out[at + 80], 0x60);
    EXPECT_EQ(out[at + 0], 0x00);
    EXPECT_EQ(out[at + 8192 + 99 * 80 + 79], 0x03);  // line 199's last pixel
    // Just the three bytes checked above may differ from zero. This also covers the 192 bytes left
    // over in each bank after its 100 lines of 80 bytes.
    EXPECT_EQ(std::count(out.begin() + long(at), out.end(), 0), long(16384 - 3));
    if (header) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), (Bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40}));
    }
  }
  // 640 wide: one bit a pixel, two colours.
  Image wide = Picture(640, 200, Greys(2));
  Put(wide, 9, 3, 1);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteCgaScreen(wide, false, out, error)) << error;
  EXPECT_EQ(out[8192 + 80 + 1], 0x40);
}

TEST_F(PalRegScreens, ColourNumbersPastTheModeAreRefusedWithNothingWritten) {
  struct RangeCase {
    const char* name;
    bool (*encode)(const Image&, Bytes&, std::string&);
    int32_t width, height;
    uint8_t colour;
    const char* message;
  };
  const RangeCase cases[] = {
      {"CGA 320", Cga, 320, 200, 4, "This mode has 4 colours (palette colours 0-3), and the picture uses colour 4."},
      {"CGA 640", CgaBsave, 640, 200, 2,
       "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2."},
      {"EGA 350", WriteEgaScreen, 640, 350, 16,
       "This mode has 16 colours (palette colours 0-15), and the picture uses colour 16."},
      {"Sam", WriteSamMode4, 256, 192, 20,
       "This mode has 16 colours (palette colours 0-15), and the picture uses colour 20."},
      {"CoCo 3 640 x 225", WriteCoco3Screen, 640, 225, 2,
       "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2."},
      {"Enterprise 320", Enterprise, 320, 256, 4,
       "This mode has 4 colours (palette colours 0-3), and the picture uses colour 4."},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The palette has 32 entries, so each offending colour does exist in it: the refusal comes
    // from the mode's limit and not from a short palette.
    Image image = Picture(c.width, c.height, Greys(32));
    // The bad colour sits in the very last pixel, so a range check that stops early would miss it.
    Put(image, c.width - 1, c.height - 1, c.colour);
    Bytes out = {1};
    std::string error;
    EXPECT_FALSE(c.encode(image, out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error, c.message);
  }
  // The 200-line EGA modes take any colour number: the nearest CGA colour.
  Image image = Picture(320, 200, Greys(32));
  Put(image, 0, 0, 31);
  Bytes out;
  std::string error;
  EXPECT_TRUE(WriteEgaScreen(image, out, error)) << error;
}

// Plane p's bit for pixel (x, y) of an EGA screen.
int EgaBit(const Bytes& out, int32_t width, int32_t height, int32_t p, int32_t x, int32_t y) {
  // Planes follow one another whole, not line by line. For plane 1 of a 640 x 350 screen, pixel
  // (13, 349) is in byte 28,000 + 349 x 80 + 1 = 55,921, at bit 7 - 5 = 2.
  const size_t plane = size_t(width / 8) * size_t(height);
  return (out[size_t(p) * plane + size_t(y) * size_t(width / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

TEST_F(PalRegScreens, EgaPlanesHoldTheColourBitsAndTheRegistersFollowTheLineCount) {
  // 350 lines: colour numbers as they are, registers from the palette.
  std::vector<Rgb> palette = {{0, 0, 0},  {0, 0, 170},  {255, 255, 255}, {85, 85, 85}, {170, 0, 0}, {0, 170, 0},
                              {0, 0, 85}, {255, 85, 0}, {0, 0, 0},       {0, 0, 0},    {0, 0, 0},   {0, 0, 0},
                              {0, 0, 0},  {0, 0, 0},    {0, 0, 0},       {0, 0, 0}};
  Image tall = Picture(640, 350, palette);
  // 11 is binary 1011, and leaving out the red bit shows that the planes aren't swapped or all
  // filled alike.
  Put(tall, 13, 349, 11);  // blue, green and intensity planes
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteEgaScreen(tall, out, error)) << error;
  EXPECT_EQ(EgaBit(out, 640, 350, 0, 13, 349), 1);
  EXPECT_EQ(EgaBit(out, 640, 350, 1, 13, 349), 1);
  EXPECT_EQ(EgaBit(out, 640, 350, 2, 13, 349), 0);
  EXPECT_EQ(EgaBit(out, 640, 350, 3, 13, 349), 1);
  EXPECT_EQ(out[28000 + 349 * 80 + 1], 0x04);  // green plane's byte
  const Bytes registers(out.end() - 16, out.end());
  // rgbRGB: bits 0-2 the high bits of blue, green and red, bits 3-5 the low.
  const Bytes want = {0x00, 0x01, 0x3F, 0x38, 0x04, 0x02, 0x08, 0x34, 0, 0, 0, 0, 0, 0, 0, 0};
  // Gun values 0, 85, 170 and 255 are levels 0 to 3. For {255, 85, 0}, red's level 3 sets bits 2
  // and 5 and green's level 1 sets bit 4: 0x04 + 0x20 + 0x10 = 0x34.
  EXPECT_EQ(registers, want);

  // 200 lines: the nearest CGA colour, and the fixed registers whatever the
  // palette.
  Image low = Picture(640, 200, {{0, 0, 0}, {250, 250, 80}, {160, 90, 10}});
  // The picture's own number is 1, but what reaches the planes is the number of the closest CGA
  // colour. The two pixels are neighbours in one byte, so a slip of one bit position would show.
  Put(low, 8, 0, 1);  // light yellow, 14
  Put(low, 9, 0, 2);  // brown, 6
  ASSERT_TRUE(WriteEgaScreen(low, out, error)) << error;
  // 4 x 16,000 + 16. The buffer still held the longer 350-line screen, so this also shows that it
  // was replaced.
  EXPECT_EQ(out.size(), 64016u);
  for (int32_t p = 0; p < 4; ++p) {
    EXPECT_EQ(EgaBit(out, 640, 200, p, 8, 0), (14 >> p) & 1) << p;
    EXPECT_EQ(EgaBit(out, 640, 200, p, 9, 0), (6 >> p) & 1) << p;
  }
  EXPECT_EQ(Bytes(out.end() - 16, out.end()), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST_F(PalRegScreens, ShortPalettesGiveBlackOrZeroRegisters) {
  const std::vector<Rgb> three = {{255, 255, 255}, {0, 0, 170}, {170, 0, 0}};
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteSamMode4(Picture(256, 192, three), out, error)) << error;
  // Three of the 16 registers come from the palette, which leaves 13 to be zero.
  EXPECT_EQ(Bytes(out.end() - 13, out.end()), Bytes(13, 0));
  ASSERT_TRUE(WriteCoco3Screen(Picture(320, 200, three), out, error)) << error;
  // The same three colours are used for the CoCo 3 and the EGA, whose registers order the bits
  // differently: pure blue at level 2 is 0x08 here and 0x01 in the EGA check below, and red is
  // 0x20 against 0x04.
  EXPECT_EQ(Bytes(out.end() - 16, out.end() - 13), (Bytes{0x3F, 0x08, 0x20}));
  EXPECT_EQ(Bytes(out.end() - 13, out.end()), Bytes(13, 0));
  ASSERT_TRUE(WriteEgaScreen(Picture(640, 350, three), out, error)) << error;
  EXPECT_EQ(Bytes(out.end() - 16, out.end() - 13), (Bytes{0x3F, 0x01, 0x04}));
  EXPECT_EQ(Bytes(out.end() - 13, out.end()), Bytes(13, 0));
}

TEST_F(PalRegScreens, SamPacksTwoPixelsAByteAndNamesTheNearestSamColours) {
  const std::vector<Rgb> sam = MachineColours("MGT", "Sam Coupe");
  // The picks below index up to 127, so a shorter list must stop the test here.
  ASSERT_EQ(sam.size(), 128u);
  // Exact Sam colours give their own numbers (the first of equal ones).
  const int32_t picks[] = {0, 127, 42, 100, 7, 64};
  std::vector<Rgb> palette;
  std::vector<uint8_t> want;
  for (int32_t k : picks) {
    palette.push_back(sam[size_t(k)]);
    // Different Sam numbers can show the same colour, so the expected register is the first match,
    // which may be lower than k.
    want.push_back(uint8_t(std::find(sam.begin(), sam.end(), sam[size_t(k)]) - sam.begin()));
  }
  Image image = Picture(256, 192, palette);
  Put(image, 0, 1, 5);
  Put(image, 1, 1, 3);
  Put(image, 255, 191, 4);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteSamMode4(image, out, error)) << error;
  EXPECT_EQ(out[128], 0x53);
  EXPECT_EQ(out[24575], 0x04);
  EXPECT_EQ(Bytes(out.begin() + 24576, out.begin() + 24582), want);
  // Looking up the first match would hide a wrong duplicate, so this pins one number outright:
  // colour 127 has no earlier equal.
  EXPECT_EQ(out[24576 + 1], 127);
}

TEST_F(PalRegScreens, Coco3BitsComeFromTheSizeThePaletteAndTheColoursUsed) {
  struct BitsCase {
    int32_t width, height, paletteLength;
    std::vector<uint8_t> used;  // colours of the first pixels
    int32_t bits;
  };
  // At 640 x 200 either a longer palette or a third colour in use is enough for 2 bits. At 640 x
  // 225 a palette of 16 still gives 1 bit, and the narrower sizes give 4 bits even with a palette
  // of two.
  const BitsCase cases[] = {
      {640, 200, 4, {0, 1}, 2},                                // the palette's four colours choose 2 bits
      {640, 200, 2, {0, 1}, 1},  {640, 200, 2, {0, 1, 2}, 2},  // three colours used
      {640, 225, 16, {0, 1}, 1}, {160, 200, 2, {0, 1}, 4},    {256, 225, 16, {15, 1}, 4},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", palette " +
                 std::to_string(c.paletteLength) + ", uses " + std::to_string(c.used.size()));
    Image image = Picture(c.width, c.height, Greys(c.paletteLength));
    std::copy(c.used.begin(), c.used.end(), image.pixels.begin());
    Bytes out;
    std::string error;
    ASSERT_TRUE(WriteCoco3Screen(image, out, error)) << error;
    EXPECT_EQ(out.size(), size_t(c.width * c.bits / 8) * size_t(c.height) + 16);
    // The first pixels from the top of the first byte.
    uint32_t first = 0;
    // Each case's colours must fit in one byte, or the shift would go negative. Colours 0, 1, 2 at
    // 2 bits give 0 << 6 | 1 << 4 | 2 << 2 = 0x18, and 15, 1 at 4 bits give 0xF1.
    for (size_t i = 0; i < c.used.size(); ++i) first |= uint32_t(c.used[i]) << (8 - c.bits * int32_t(i + 1));
    EXPECT_EQ(out[0], first & 0xFF);
  }
}

TEST_F(PalRegScreens, Coco3RegistersAreGimeRgbOrTheNearestCompositeColour) {
  // RGB: bits 5-3 the high bits of red, green, blue, bits 2-0 the low ones.
  const std::vector<Rgb> palette = {{255, 255, 255}, {170, 0, 0}, {85, 0, 0},    {0, 0, 255},
                                    {0, 170, 85},    {0, 0, 0},   {90, 170, 250}};
  Image image = Picture(320, 200, palette);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteCoco3Screen(image, out, error)) << error;
  // The last colour, {90, 170, 250}, falls between levels and relies on the fixture's nearest
  // rounding: levels 1, 2 and 3 give 0x04 + 0x10 + 0x09 = 0x1D.
  EXPECT_EQ(Bytes(out.end() - 16, out.end() - 9), (Bytes{0x3F, 0x20, 0x04, 0x09, 0x11, 0x00, 0x1D}));

  // Made for the composite set: each register the first of the 64 composite
  // colours equal to (or, here, nearest) the palette colour.
  const SystemProfile& composite = Machine("Tandy", "Color Computer 3 (composite TV)");
  ASSERT_EQ(composite.table.size(), 64u);
  // The image will hold a bare pointer to this document, so it has to stay alive until the last
  // write that uses it.
  auto document = MakeDocument(composite, composite.modes[0]);
  std::vector<Rgb> tv;
  Bytes want;
  for (size_t k : {63u, 0u, 17u, 30u, 45u, 52u}) {
    tv.push_back(composite.table[k]);
    // The composite table has repeats, so as with the Sam colours the first equal entry is
    // expected: entry 63 is the same white as entry 48.
    want.push_back(uint8_t(std::find(composite.table.begin(), composite.table.end(), composite.table[k]) -
                           composite.table.begin()));
  }
  EXPECT_EQ(want[0], 48);  // white first shows as the brightest grey
  Image onTv = Picture(320, 200, tv);
  // The document is what ties the picture to its machine. Without it the same writer produced RGB
  // registers above.
  onTv.document = document.get();
  ASSERT_TRUE(WriteCoco3Screen(onTv, out, error)) << error;
  const Bytes registers(out.end() - 16, out.end());
  EXPECT_EQ(Bytes(registers.begin(), registers.begin() + 6), want);
  EXPECT_EQ(Bytes(registers.begin() + 6, registers.end()), Bytes(10, 0));  // black past the palette
  for (uint8_t r : registers) EXPECT_LT(r, 64);
}

// The colour whose Nick byte is `nick`: each gun's level expanded back.
Rgb FromNick(uint8_t nick) {
  // Each gun's bits are spread over the byte with the lowest bit nearest the top, so they are
  // gathered one at a time. 0x49 has bits 6, 3 and 0 set, which makes red 1 + 2 + 4 = 7 and the
  // other guns 0: full red.
  const auto bit = [nick](int n) { return (nick >> n) & 1; };
  const int32_t g = bit(7) | bit(4) << 1 | bit(1) << 2;
  const int32_t r = bit(6) | bit(3) << 1 | bit(0) << 2;
  const int32_t b = bit(5) | bit(2) << 1;
  return {uint8_t(ExpandLevel(r, 3)), uint8_t(ExpandLevel(g, 3)), uint8_t(ExpandLevel(b, 2))};
}

TEST_F(PalRegScreens, EnterpriseNickColoursAndPixelBits) {
  // G0 R0 B0 G1 R1 B1 G2 R2 from bit 7 down.
  const std::vector<Rgb> palette = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                    {0, 0, 85},      {0, 0, 0},   {36, 0, 0},  {0, 0, 170}};
  // Green and red have three bits and blue two. Red 36 is level 1 of 7, so just R0 is set, 0x40.
  // Blue 85 is level 1 of 3, B0 or 0x20, and blue 170 is level 2, B1 or 0x04.
  const Bytes nick = {0xFF, 0x49, 0x92, 0x24, 0x20, 0x00, 0x40, 0x04};
  {
    Image image = Picture(80, 256, palette);
    for (uint8_t c = 0; c < 8; ++c) Put(image, c, 0, c);
    Put(image, 79, 255, 200);  // past the palette: black
    Put(image, 78, 255, 0);
    Bytes out;
    int32_t mismatches = -1;
    std::string error;
    ASSERT_TRUE(WriteEnterpriseScreen(image, out, mismatches, error)) << error;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), nick);
    // 255 x 80 + 78 = 20,478. Colour 0 is white in this palette, so 0xFF here beside 0x00 in the
    // next byte separates a palette lookup from the black used past its end.
    EXPECT_EQ(out[20478], 0xFF);
    EXPECT_EQ(out[20479], 0x00);
  }
  struct PixelCase {
    int32_t width, x;
    uint8_t colour;
    size_t byte;
    uint8_t value;
  };
  // A pixel's colour bits are not side by side. In 4 colours, bit 0 goes to the high half of the
  // byte and bit 1 to the low half. In 16 colours, the left pixel's bits 0 to 3 go to byte bits 7,
  // 3, 5 and 1, so colour 15 is 0xAA, and the right pixel sits one bit lower, 0x55.
  const PixelCase cases[] = {
      {640, 0, 1, 0, 0x80}, {640, 13, 1, 1, 0x04}, {320, 0, 1, 0, 0x80},  {320, 0, 2, 0, 0x08},
      {320, 6, 3, 1, 0x22}, {160, 0, 1, 0, 0x80},  {160, 0, 2, 0, 0x08},  {160, 0, 4, 0, 0x20},
      {160, 0, 8, 0, 0x02}, {160, 3, 15, 1, 0x55}, {160, 2, 15, 1, 0xAA},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, pixel " + std::to_string(c.x) + " colour " +
                 std::to_string(c.colour));
    Image image = Picture(c.width, 256, Greys(16));
    Put(image, c.x, 5, c.colour);
    Bytes out;
    int32_t mismatches = -1;
    std::string error;
    ASSERT_TRUE(WriteEnterpriseScreen(image, out, mismatches, error)) << error;
    EXPECT_EQ(out[5 * 80 + c.byte], c.value);
    // One pixel was set, so one byte differs from zero. The count stops at 20,480 to leave out the
    // colours that follow the pixels.
    EXPECT_EQ(std::count(out.begin(), out.begin() + 20480, 0), 20479);
  }
  // The line parameter table's colours follow the pixels: 0-7, black past the
  // palette, and FIXBIAS only at 16 colours.
  Image four = Picture(320, 256, {palette[1], palette[2]});
  Bytes out;
  int32_t mismatches = -1;
  std::string error;
  ASSERT_TRUE(WriteEnterpriseScreen(four, out, mismatches, error)) << error;
  // Red and green, then six blacks. Comparing up to the end of the buffer also proves that no
  // FIXBIAS byte follows in 4 colours.
  EXPECT_EQ(Bytes(out.begin() + 20480, out.end()), (Bytes{0x49, 0x92, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PalRegScreens, EnterpriseFixBiasAndTheColoursItCannotShow) {
  constexpr int32_t kBias = 21;
  std::vector<Rgb> palette = Greys(8);
  // FIXBIAS picks a block of eight consecutive Nick colours for colours 8-15: 21 x 8 = 168, so
  // these are 168 to 175, in order. Building them from their Nick bytes makes each one an exact
  // match.
  for (int32_t k = 8; k < 16; ++k) palette.push_back(FromNick(uint8_t(kBias * 8 + (k - 8))));
  Image image = Picture(160, 256, palette);
  // Each colour gets exactly one pixel, so overwriting that pixel later is enough to make the
  // colour unused.
  for (uint8_t c = 0; c < 16; ++c) Put(image, c, 0, c);
  Bytes out;
  int32_t mismatches = -1;
  std::string error;
  ASSERT_TRUE(WriteEnterpriseScreen(image, out, mismatches, error)) << error;
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(out[20488], kBias);

  // Colour 9 out of the block: one mismatch while a pixel uses it, none
  // when no pixel does.
  image.palette[9] = {255, 255, 255};
  ASSERT_TRUE(WriteEnterpriseScreen(image, out, mismatches, error)) << error;
  EXPECT_EQ(mismatches, 1);
  Put(image, 9, 0, 0);
  ASSERT_TRUE(WriteEnterpriseScreen(image, out, mismatches, error)) << error;
  // The count was 1 before this call, so the writer has to start it afresh instead of adding to
  // it.
  EXPECT_EQ(mismatches, 0);

  // A palette of eight colours: FIXBIAS from black, colours 8-15 not counted
  // since the palette doesn't have them.
  Image eight = Picture(160, 256, Greys(8), 12);
  ASSERT_TRUE(WriteEnterpriseScreen(eight, out, mismatches, error)) << error;
  EXPECT_EQ(out[20488], 0);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace qrl::exporter::palreg_test
