// The Thomson MO5 and TO8 screens: the sizes, the paper and ink of each 8 x 1
// group, which TO8 mode a picture is written in, each mode's layout over the
// two memories, and the TO8 palette.
#include "retro/thomson_encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "document/document.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter::thomson_test {

using Bytes = std::vector<uint8_t>;

// Sets no document: a test that needs a certain screen mode assigns image.document afterwards.
Image Picture(int32_t width, int32_t height, std::vector<Rgb> palette, uint8_t fill = 0) {
  Image image;
  image.width = width;
  image.height = height;
  // The casts make the product in size_t rather than in 32 bits. A 0 x 0 picture gets an empty
  // pixel list.
  image.pixels.assign(size_t(width) * size_t(height), fill);
  image.palette = std::move(palette);
  return image;
}

// Eight pixels from (8c, y) on.
void PutGroup(Image& image, int32_t c, int32_t y, const std::vector<uint8_t>& colours) {
  std::copy(colours.begin(), colours.end(),
            image.pixels.begin() + long(size_t(y) * size_t(image.width) + size_t(c) * 8));
}

// The tests below use machine colour numbers up to 15 as pixel values, so the table must have 16
// entries. The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value.
std::vector<Rgb> Mo5Colours() {
  std::vector<Rgb> table = MachineColours("Thomson", "MO5 / TO7-70");
  EXPECT_EQ(table.size(), 16u);
  return table;
}

// Greys 15 apart, so colour i is distinct from its neighbours. The byte holds i x 15 up to i = 17
// (255); a longer list would wrap round and no longer rise.
std::vector<Rgb> Greys(int32_t n) {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < n; ++i) colours.push_back({uint8_t(i * 15), uint8_t(i * 15), uint8_t(i * 15)});
  return colours;
}

// The colour rounding is a setting outside the fixture, and these tests expect nearest-colour
// results. SetUp saves the setting before changing it and TearDown puts it back, so tests that run
// later in the same process see what was there before.
class ThomsonScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ColourRounding();
    SetColourRounding(kRoundNearest);
  }
  void TearDown() override { SetColourRounding(saved_); }

 private:
  int32_t saved_ = kRoundNearest;
};

// The expected byte count also says whether the export should succeed: 0 marks a refusal. Two
// greys with every pixel 0 suit each TO8 mode, so the size alone decides the result.
TEST_F(ThomsonScreens, SizesAndTheSizeMessage) {
  struct SizeCase {
    bool to8;
    int32_t width, height;
    size_t bytes;
    const char* message;
  };
  const SizeCase cases[] = {
      {false, 320, 200, 16000, ""},
      {false, 321, 200, 0, "A Thomson MO5 screen needs an image of exactly 320 x 200; this one is 321 x 200."},
      {false, 160, 200, 0, "A Thomson MO5 screen needs an image of exactly 320 x 200; this one is 160 x 200."},
      {true, 320, 200, 16032, ""},
      {true, 160, 200, 16032, ""},
      {true, 640, 200, 16032, ""},
      {true, 320, 201, 0, "A Thomson TO8 screen needs an image of 320, 160 or 640 x 200; this one is 320 x 201."},
      {true, 0, 0, 0, "A Thomson TO8 screen needs an image of 320, 160 or 640 x 200; this one is 0 x 0."},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(c.to8 ? "TO8 " : "MO5 ") + std::to_string(c.width) + " x " + std::to_string(c.height));
    const Image image = Picture(c.width, c.height, Greys(2));
    // Starts with one stale byte, so a refusal has to clear the output and a success has to
    // replace it rather than append to it.
    Bytes out = {7};
    std::string error;
    const bool ok = c.to8 ? WriteTo8Screen(image, out, error) : WriteMo5Screen(image, out, error);
    EXPECT_EQ(ok, c.bytes > 0);
    EXPECT_EQ(out.size(), c.bytes);
    EXPECT_EQ(error, c.message);
  }
}

// One group of eight pixels and the bytes it should give on both machines. In `form` the leftmost
// pixel is the top bit: 4 3 4 4 4 4 3 4 has its ink at pixels 1 and 6, which is 0x40 + 0x02 =
// 0x42.
struct GroupCase {
  const char* name;
  std::vector<uint8_t> colours;  // MO5 colour numbers
  // The MO5 byte is ink x 16 + paper. The TO8 byte has the paper's low three bits at the bottom,
  // the ink with its bit 3 inverted above them, and bit 7 set when the paper is below 8. Ink 3 on
  // paper 4 gives 0x80 + (11 << 3) + 4 = 0xDC.
  uint8_t form, mo5Colour, to8Colour;
};

// Blue 4, yellow 3, red 1, green 2, light grey 8, orange 15.
const GroupCase kGroups[] = {
    {"six blue, two yellow", {4, 3, 4, 4, 4, 4, 3, 4}, 0x42, 0x34, 0x80 | (3 ^ 8) << 3 | 4},
    {"four and four: the lower is paper", {2, 1, 2, 1, 2, 1, 2, 1}, 0xAA, 0x21, 0x80 | (2 ^ 8) << 3 | 1},
    {"one colour", {5, 5, 5, 5, 5, 5, 5, 5}, 0x00, 0x55, 0xED},
    {"a bright paper", {8, 8, 15, 8, 8, 8, 8, 8}, 0x20, 0xF8, 0x00 | (15 ^ 8) << 3 | 0},
    {"one bright colour", {12, 12, 12, 12, 12, 12, 12, 12}, 0x00, 0xCC, 0x24},
    {"a tie with the higher colour first", {7, 7, 6, 6, 6, 6, 7, 7}, 0xC3, 0x76, 0x80 | (7 ^ 8) << 3 | 6},
};

// Returns a reference into the built-in list, not a copy. When the machine isn't found, the test
// is marked as failed and the first system stands in, so the list must not be empty.
const SystemProfile& To8Machine() {
  for (const SystemProfile& s : BuiltInSystems())
    if (s.group == "Thomson" && s.name == "TO8 / TO9+") return s;
  ADD_FAILURE() << "no TO8";
  return BuiltInSystems().front();
}

// Matches the start of the mode's name, so the tests needn't spell out the rest; the first match
// wins.
const ScreenMode& To8Mode(const char* start) {
  for (const ScreenMode& m : To8Machine().modes)
    if (m.name.starts_with(start)) return m;
  ADD_FAILURE() << start;
  return To8Machine().modes.front();
}

// The picture keeps a bare pointer to the document, so groupsMode has to outlive the images made
// in the loops.
TEST_F(ThomsonScreens, GroupsTakeTheMostUsedColourAsPaperAndTheNextAsInk) {
  // A picture made for the TO8's 8 x 1 mode, whatever colours it uses.
  auto groupsMode = MakeDocument(To8Machine(), To8Mode("320 x 200 (8 x 1"));
  for (bool to8 : {false, true}) {
    SCOPED_TRACE(to8 ? "TO8" : "MO5");
    for (const GroupCase& g : kGroups) {
      SCOPED_TRACE(g.name);
      Image image = Picture(320, 200, Mo5Colours(), 7);
      image.document = groupsMode.get();
      PutGroup(image, 3, 17, g.colours);
      Bytes out;
      std::string error;
      const bool ok = to8 ? WriteTo8Screen(image, out, error) : WriteMo5Screen(image, out, error);
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(out[17 * 40 + 3], g.form);
      EXPECT_EQ(out[8000 + 17 * 40 + 3], to8 ? g.to8Colour : g.mo5Colour);
      // Every other group is one colour, white (7).
      EXPECT_EQ(out[0], 0x00);
      // A group of one colour has that colour as both ink and paper: 0x77 on the MO5, and 0x80 +
      // 0x78 + 7 = 0xFF on the TO8.
      EXPECT_EQ(out[8000], to8 ? 0x80 | (7 ^ 8) << 3 | 7 : 0x77);
    }
  }
}

// The message counts groups, not surplus colours: three colours in the first group and five in the
// last make 2 cells. Using the very first and last groups also shows that the count covers the
// picture's ends.
TEST_F(ThomsonScreens, GroupsWithMoreThanTwoColoursRefuseTheExport) {
  Image image = Picture(320, 200, Mo5Colours());
  PutGroup(image, 0, 0, {1, 2, 3, 1, 1, 1, 1, 1});
  PutGroup(image, 39, 199, {0, 0, 0, 0, 4, 5, 6, 7});
  for (bool to8 : {false, true}) {
    Bytes out = {1};
    std::string error;
    EXPECT_FALSE(to8 ? WriteTo8Screen(image, out, error) : WriteMo5Screen(image, out, error));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(error,
              "2 cells use more colours than the hardware allows (2 per 8 x 1 row). Use Fix in the Attribute cells "
              "section of the Tools panel, or repaint them, then export again.");
  }
}

TEST_F(ThomsonScreens, Mo5MapsThePaletteToTheNearestMachineColour) {
  // Palette colours near MO5 red (1), blue (4) and orange (15); colour 3 is
  // past the palette and maps to black.
  Image image = Picture(320, 200, {{250, 10, 0}, {0, 0, 240}, {230, 180, 10}});
  // Six pixels map to red and two to blue, so the paper is 1 and the ink 4: form 0x03, colour
  // 0x41. The counts are made on machine colours, not on palette positions.
  PutGroup(image, 0, 0, {0, 0, 0, 0, 0, 0, 1, 1});
  PutGroup(image, 1, 0, {2, 2, 2, 2, 2, 2, 2, 3});
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteMo5Screen(image, out, error)) << error;
  EXPECT_EQ(out[0], 0x03);
  EXPECT_EQ(out[8000], 0x41);
  EXPECT_EQ(out[1], 0x01);
  EXPECT_EQ(out[8001], 0x0F);
  EXPECT_EQ(out.size(), 16000u);
}

// At 320 x 200 a mode named 8 x 1 or Bitmap 4 is binding, and a picture that doesn't fit it is
// refused. Otherwise the colours decide: numbers up to 3 give bitmap 4, and a higher one gives the
// 8 x 1 mode. The 80-column document counts as no choice here, since its width isn't the
// picture's.
TEST_F(ThomsonScreens, To8ModeComesFromTheWidthTheModeNameAndTheColoursUsed) {
  auto groups = MakeDocument(To8Machine(), To8Mode("320 x 200 (8 x 1"));
  auto bitmap4 = MakeDocument(To8Machine(), To8Mode("Bitmap 4"));
  auto columns = MakeDocument(To8Machine(), To8Mode("80 columns"));

  // Five colours: groups 0 and 1 use 0-1, group 2 uses 2-3, group 3 uses 4.
  Image five = Picture(320, 200, Greys(16));
  PutGroup(five, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0});
  PutGroup(five, 2, 0, {2, 3, 3, 3, 3, 3, 3, 3});
  PutGroup(five, 3, 0, {4, 4, 4, 4, 4, 4, 4, 4});
  Bytes out;
  std::string error;
  five.document = bitmap4.get();
  EXPECT_FALSE(WriteTo8Screen(five, out, error));
  EXPECT_EQ(error, "This mode has 4 colours (palette colours 0-3), and the picture uses colour 4.");
  EXPECT_TRUE(out.empty());
  for (const Document* document : std::vector<const Document*>{nullptr, columns.get(), groups.get()}) {
    SCOPED_TRACE(document ? document->mode.name : "no document");
    five.document = document;
    ASSERT_TRUE(WriteTo8Screen(five, out, error)) << error;
    EXPECT_EQ(out[0], 0x80);                        // form: colour 1 is the ink
    EXPECT_EQ(out[8000], 0x80 | (1 ^ 8) << 3 | 0);  // paper 0, ink 1
    EXPECT_EQ(out[8002], 0x80 | (2 ^ 8) << 3 | 3);  // paper 3, ink 2
    EXPECT_EQ(out[8003], 0x80 | (4 ^ 8) << 3 | 4);  // one colour
  }

  // Four colours: bitmap 4 unless the mode is the 8 x 1 one.
  Image four = Picture(320, 200, Greys(4));
  // As two-bit numbers the pixels are 11 10 01 00 00 00 00 01. The high bits make 11000000 (0xC0)
  // for RAM A, the low bits 10100001 (0xA1) for RAM B.
  PutGroup(four, 0, 0, {3, 2, 1, 0, 0, 0, 0, 1});
  for (const Document* document : std::vector<const Document*>{nullptr, bitmap4.get(), columns.get()}) {
    four.document = document;
    ASSERT_TRUE(WriteTo8Screen(four, out, error)) << error;
    EXPECT_EQ(out[0], 0xC0);     // bit 1 of each colour
    EXPECT_EQ(out[8000], 0xA1);  // bit 0
  }
  four.document = groups.get();
  // The same first group holds four colours, which the 8 x 1 mode can't show, so the named mode
  // refuses it. Nine characters are enough to tell the singular "1 cell uses" from the plural.
  EXPECT_FALSE(WriteTo8Screen(four, out, error));
  EXPECT_EQ(error.substr(0, 9), "1 cell us");
}

TEST_F(ThomsonScreens, To8BitmapAndColumnLayouts) {
  // Bitmap 16: four pixels a column, two in RAM A and two in RAM B.
  Image wide16 = Picture(160, 200, Greys(16));
  PutGroup(wide16, 0, 5, {0xA, 0xB, 0xC, 0xD, 0x1, 0x2, 0x3, 0x4});
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteTo8Screen(wide16, out, error)) << error;
  EXPECT_EQ(out[200], 0xAB);
  EXPECT_EQ(out[8200], 0xCD);
  EXPECT_EQ(out[201], 0x12);
  EXPECT_EQ(out[8201], 0x34);
  EXPECT_EQ(out.size(), 16032u);

  // 80 columns: pixels 16c to 16c + 7 in RAM B, the next eight in RAM A.
  Image columns = Picture(640, 200, Greys(2));
  columns.pixels[3 * 640 + 0] = 1;
  columns.pixels[3 * 640 + 8] = 1;
  // Pixel 639 is 16 x 39 + 15, the last pixel of the RAM A half of column 39, hence bit 0 of byte
  // 120 + 39.
  columns.pixels[3 * 640 + 639] = 1;
  ASSERT_TRUE(WriteTo8Screen(columns, out, error)) << error;
  EXPECT_EQ(out[8000 + 120], 0x80);
  EXPECT_EQ(out[120], 0x80);
  EXPECT_EQ(out[120 + 39], 0x01);
  EXPECT_EQ(out[8000 + 120 + 39], 0x00);
  columns.pixels[0] = 2;
  EXPECT_FALSE(WriteTo8Screen(columns, out, error));
  EXPECT_EQ(error, "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2.");
}

// Each gun goes from 8 bits to 4, in steps of 17: 136 becomes 8 and 255 becomes 15. For {17, 34,
// 51} the guns are 1, 2 and 3, so the bytes are 0x03 (blue) and 2 x 16 + 1 = 0x21.
TEST_F(ThomsonScreens, To8PaletteIsBlueThenGreenAndRedAtFourBitsAGun) {
  struct PaletteCase {
    Rgb colour;
    uint8_t first, second;
  };
  const PaletteCase cases[] = {
      {{255, 255, 255}, 0x0F, 0xFF}, {{255, 0, 0}, 0x00, 0x0F},  {{0, 0, 255}, 0x0F, 0x00},
      {{0, 136, 0}, 0x00, 0x80},     {{17, 34, 51}, 0x03, 0x21}, {{0, 0, 0}, 0x00, 0x00},
  };
  std::vector<Rgb> palette;
  for (const PaletteCase& c : cases) palette.push_back(c.colour);
  Bytes out;
  std::string error;
  ASSERT_TRUE(WriteTo8Screen(Picture(160, 200, palette), out, error)) << error;
  ASSERT_EQ(out.size(), 16032u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[16000 + 2 * i], cases[i].first);
    EXPECT_EQ(out[16000 + 2 * i + 1], cases[i].second);
  }
  // Past the palette's end: black.
  EXPECT_EQ(Bytes(out.begin() + 16000 + 2 * long(std::size(cases)), out.end()), Bytes(32 - 2 * std::size(cases), 0));
}

}  // namespace qrl::exporter::thomson_test
