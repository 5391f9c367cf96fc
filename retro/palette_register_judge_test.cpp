// An outside reader of the palette-register and Thomson screens: a small
// Python decoder in retro/tests scans each file the way the machine's video
// hardware does and gives back the colour number of every pixel and the gun
// levels of every palette register, which must be the picture's. Skips when
// there is no Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/document.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"
#include "retro/palette_register_screens.h"
#include "retro/screen_helpers.h"
#include "retro/tests/judge_support.h"
#include "retro/thomson_encoders.h"

namespace qrl::exporter::palreg_judge {

using Bytes = std::vector<uint8_t>;
using Levels = std::vector<std::vector<int32_t>>;  // one line a register
// SetUp looks for this path before a test runs, and DecodeScreen puts the same path first on its
// command line, so the interpreter checked for is the one started.
constexpr const char* kPalRegPython = "/usr/bin/python3";

// What the decoder read back. The pixels are colour numbers in the picture's own order, so they
// compare directly with Image::pixels. Each register is one line of numbers; tests that want gun
// levels skip the first number and expect red, green and blue after it.
struct Decoded {
  Bytes pixels;
  Levels registers;
};

// Writes the screen, runs the decoder on it and reads what it gives back.
bool DecodeScreen(const judge::ScratchFolder& folder, const std::string& kind, const Image& image, const Bytes& screen,
                  Decoded& decoded) {
  // The names depend on the kind alone, so two cases of one kind in a test, such as CGA at 320 and
  // at 640, go through the same three paths.
  const judge::fs::path in = folder.path / (kind + ".bin");
  const judge::fs::path pixels = folder.path / (kind + ".pixels");
  const judge::fs::path registers = folder.path / (kind + ".registers");
  judge::WriteFile(in, screen);
  const std::string command = std::string(kPalRegPython) + " " + QRL_SOURCE_DIR +
                              "/retro/tests/palreg_screens_decode.py " + kind + " " + std::to_string(image.width) +
                              " " + std::to_string(image.height) + " '" + in.string() + "' '" + pixels.string() +
                              "' '" + registers.string() + "'";
  // ADD_FAILURE records the failure but does not leave the function, and the ASSERT macros can't
  // be used in one that returns a value. The false result lets the caller's ASSERT_TRUE stop
  // before it compares registers that were never read.
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "the decoder refused " << kind;
    return false;
  }
  decoded.pixels = judge::ReadFile(pixels);
  std::ifstream text(registers);
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream values(line);
    std::vector<int32_t> numbers;
    int32_t v = 0;
    while (values >> v) numbers.push_back(v);
    // Lines are appended, while the pixels above are replaced. Each call therefore needs a fresh
    // Decoded: one used for two screens of 16 registers would hold 32 lines.
    decoded.registers.push_back(numbers);
  }
  return true;
}

// The low byte of three draws a colour. A braced list is evaluated left to right, so the order of
// the draws, and with it the palette, is the same with every compiler.
std::vector<Rgb> RandomColours(std::mt19937& random, size_t n) {
  std::vector<Rgb> colours;
  for (size_t i = 0; i < n; ++i) colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  return colours;
}

// Pixels take numbers 0 to colours - 1, whatever the palette's length, so a short palette leaves
// some pixels with numbers past its end. A palette made by RandomColours in the call is drawn
// before the pixels, since arguments are evaluated before the body runs.
Image RandomPicture(std::mt19937& random, int32_t width, int32_t height, int32_t colours, std::vector<Rgb> palette) {
  Image image;
  image.width = width;
  image.height = height;
  image.palette = std::move(palette);
  image.pixels.resize(size_t(width) * size_t(height));
  for (uint8_t& p : image.pixels) p = uint8_t(random() % uint32_t(colours));
  return image;
}

// Two colours for each 8 x 1 group, any pixel either of them.
Image GroupPicture(std::mt19937& random, std::vector<Rgb> palette) {
  // With one colour every pixel is 0, as a number modulo 1 is; the loop then overwrites them all.
  // 320 is a multiple of 8, so no group runs over the end of a row.
  Image image = RandomPicture(random, 320, 200, 1, std::move(palette));
  for (size_t group = 0; group < image.pixels.size() / 8; ++group) {
    // Both draws may give the same number, which makes a group of a single colour.
    const uint8_t colours[2] = {uint8_t(random() % 16), uint8_t(random() % 16)};
    for (size_t k = 0; k < 8; ++k) image.pixels[group * 8 + k] = colours[random() % 2];
  }
  return image;
}

// The levels expected of a register, in the order the decoder lists them. The EGA, GIME and Nick
// writers reduce with the same ReduceToBits, so comparing with these checks where the bits are
// put, not how a colour is rounded.
std::vector<int32_t> GunLevelsOf(Rgb colour, int32_t r, int32_t g, int32_t b) {
  const GunLevels levels = ReduceToBits(colour, r, g, b);
  return {levels.r, levels.g, levels.b};
}

// Follows the writers' rule for registers past the palette's end, so pictures with fewer colours
// than registers can be checked over all of them.
Rgb PaletteColour(const Image& image, size_t i) { return i < image.palette.size() ? image.palette[i] : Rgb{}; }

const SystemProfile& BuiltIn(const char* group, const char* name) {
  for (const SystemProfile& s : BuiltInSystems())
    if (s.group == group && s.name == name) return s;
  // The failure is recorded, but a reference must still be returned, so the first system stands in
  // and the test goes on.
  ADD_FAILURE() << name;
  return BuiltInSystems().front();
}

class PalRegJudge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the skip, because GoogleTest runs TearDown even when SetUp skips; saved later,
    // a skipped test would put back the member's initial value instead of the setting it found.
    saved_ = ColourRounding();
    if (!judge::fs::exists(kPalRegPython)) GTEST_SKIP() << "no Python to decode with";
    // The writers and GunLevelsOf both reduce colours during the test, so the rounding is fixed
    // here and does not depend on what was set before.
    SetColourRounding(kRoundNearest);
  }
  void TearDown() override { SetColourRounding(saved_); }

  judge::ScratchFolder folder_{"palreg_judge"};
  // GoogleTest builds a new fixture for each test, so each starts from this seed and draws the
  // same pictures whichever other tests run. Within a test the cases share the generator: adding
  // one changes the pictures of those after it.
  std::mt19937 random_{20261215};

 private:
  int32_t saved_ = kRoundNearest;
};

TEST_F(PalRegJudge, CgaAndEgaScreensDecodeToThePicturesColours) {
  const std::vector<Rgb> cga = MachineColours("IBM PC", "CGA");
  struct Case {
    const char* kind;
    int32_t width, height, colours;
    bool header;
  };
  for (const Case& c : {Case{"cga", 320, 200, 4, false}, Case{"cga-bsave", 640, 200, 2, true},
                        Case{"cga-bsave", 320, 200, 4, true}, Case{"cga", 640, 200, 2, false}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width));
    const Image image = RandomPicture(random_, c.width, c.height, c.colours, RandomColours(random_, 4));
    Bytes screen;
    std::string error;
    ASSERT_TRUE(WriteCgaScreen(image, c.header, screen, error)) << error;
    Decoded decoded;
    ASSERT_TRUE(DecodeScreen(folder_, c.kind, image, screen, decoded));
    EXPECT_EQ(decoded.pixels, image.pixels);
  }
  // The 200-line EGA modes show the CGA's colours with fixed registers; the
  // 350-line mode any 16 of 64.
  const int32_t sizes[3][2] = {{640, 350}, {640, 200}, {320, 200}};
  for (const auto& size : sizes) {
    SCOPED_TRACE("EGA " + std::to_string(size[0]) + " x " + std::to_string(size[1]));
    const bool tall = size[1] == 350;
    // Twelve colours for sixteen registers, so the 350-line case also checks that registers 12 to
    // 15 come out black. The 200-line modes are given the CGA's own colours because the writer
    // fits a picture to that list, and other colours could change their numbers.
    const Image image = RandomPicture(random_, size[0], size[1], 16, tall ? RandomColours(random_, 12) : cga);
    Bytes screen;
    std::string error;
    ASSERT_TRUE(WriteEgaScreen(image, screen, error)) << error;
    Decoded decoded;
    ASSERT_TRUE(DecodeScreen(folder_, "ega", image, screen, decoded));
    EXPECT_EQ(decoded.pixels, image.pixels);
    ASSERT_EQ(decoded.registers.size(), 16u);
    for (size_t j = 0; j < 16; ++j) {
      SCOPED_TRACE(j);
      if (tall) {
        // The line's first number is the register's value, which the 200-line branch below
        // compares; the gun levels follow it.
        const std::vector<int32_t> levels(decoded.registers[j].begin() + 1, decoded.registers[j].end());
        EXPECT_EQ(levels, GunLevelsOf(PaletteColour(image, j), 2, 2, 2));
      } else {
        // The CGA's sixteen colours as a 200-line EGA monitor takes them:
        // registers 0-7, then 16-23.
        EXPECT_EQ(decoded.registers[j][0], int32_t(j < 8 ? j : j + 8));
      }
    }
  }
}

TEST_F(PalRegJudge, SamAndCoco3ScreensDecodeToThePicturesColours) {
  const std::vector<Rgb> sam = MachineColours("MGT", "Sam Coupe");
  std::vector<Rgb> samPalette;
  std::vector<int32_t> samNumbers;
  for (int32_t k : {0, 127, 9, 33, 66, 99, 120, 3, 17, 80, 45, 101, 64, 2, 77, 126}) {
    samPalette.push_back(sam[size_t(k)]);
    // The number expected is the first place in the list that holds the colour, which is not k if
    // the same colour also stands earlier.
    samNumbers.push_back(int32_t(std::find(sam.begin(), sam.end(), sam[size_t(k)]) - sam.begin()));
  }
  const Image samImage = RandomPicture(random_, 256, 192, 16, samPalette);
  Bytes screen;
  std::string error;
  ASSERT_TRUE(WriteSamMode4(samImage, screen, error)) << error;
  Decoded decoded;
  ASSERT_TRUE(DecodeScreen(folder_, "sam", samImage, screen, decoded));
  EXPECT_EQ(decoded.pixels, samImage.pixels);
  ASSERT_EQ(decoded.registers.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(decoded.registers[i][0], samNumbers[i]) << i;

  struct Case {
    const char* kind;
    int32_t width, height, colours, paletteLength;
  };
  // The number at the end of the kind is the bits a pixel that the decoder is told to expect. At
  // 640 x 200 the palette's length decides it: four colours give 2 bits, two give 1. At 640 x 225
  // it stays 1 even with sixteen. The palette of 11 leaves registers 11 to 15 black.
  for (const Case& c :
       {Case{"coco3-4", 320, 225, 16, 16}, Case{"coco3-4", 160, 192, 16, 11}, Case{"coco3-2", 640, 200, 4, 4},
        Case{"coco3-1", 640, 225, 2, 16}, Case{"coco3-1", 640, 200, 2, 2}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
    const Image image =
        RandomPicture(random_, c.width, c.height, c.colours, RandomColours(random_, size_t(c.paletteLength)));
    Decoded coco;
    ASSERT_TRUE(WriteCoco3Screen(image, screen, error)) << error;
    ASSERT_TRUE(DecodeScreen(folder_, c.kind, image, screen, coco));
    EXPECT_EQ(coco.pixels, image.pixels);
    ASSERT_EQ(coco.registers.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
      const std::vector<int32_t> levels(coco.registers[i].begin() + 1, coco.registers[i].end());
      EXPECT_EQ(levels, GunLevelsOf(PaletteColour(image, i), 2, 2, 2)) << i;
    }
  }
}

TEST_F(PalRegJudge, EnterpriseScreensDecodeToThePicturesColours) {
  // The widths whose pixels are colour numbers. At 80 the writer stores the colours themselves and
  // adds no registers to compare.
  for (const int32_t width : {640, 320, 160}) {
    SCOPED_TRACE(width);
    const int32_t colours = width == 640 ? 2 : width == 320 ? 4 : 16;
    const Image image = RandomPicture(random_, width, 256, colours, RandomColours(random_, size_t(colours)));
    Bytes screen;
    int32_t mismatches = -1;
    std::string error;
    ASSERT_TRUE(WriteEnterpriseScreen(image, screen, mismatches, error)) << error;
    Decoded decoded;
    ASSERT_TRUE(DecodeScreen(folder_, "enterprise", image, screen, decoded));
    EXPECT_EQ(decoded.pixels, image.pixels);
    // Eight palette registers, and for sixteen colours a ninth line for the fixed bias. Colours 8
    // to 15 all follow from that one value, so random ones can't be matched exactly and only the
    // first eight are compared.
    ASSERT_EQ(decoded.registers.size(), colours == 16 ? 9u : 8u);
    for (size_t i = 0; i < 8; ++i) {
      const std::vector<int32_t> levels(decoded.registers[i].begin() + 1, decoded.registers[i].end());
      EXPECT_EQ(levels, GunLevelsOf(PaletteColour(image, i), 3, 3, 2)) << i;
    }
  }
}

TEST_F(PalRegJudge, ThomsonScreensDecodeToThePicturesColours) {
  const std::vector<Rgb> mo5 = MachineColours("Thomson", "MO5 / TO7-70");
  ASSERT_EQ(mo5.size(), 16u);
  const Image mo5Image = GroupPicture(random_, mo5);
  Bytes screen;
  std::string error;
  ASSERT_TRUE(WriteMo5Screen(mo5Image, screen, error)) << error;
  Decoded decoded;
  ASSERT_TRUE(DecodeScreen(folder_, "mo5", mo5Image, screen, decoded));
  EXPECT_EQ(decoded.pixels, mo5Image.pixels);

  const SystemProfile& to8 = BuiltIn("Thomson", "TO8 / TO9+");
  auto groupsMode = MakeDocument(to8, to8.modes[0]);
  // The mode is picked by its place in the list, so its name is checked in case the order changes.
  ASSERT_TRUE(groupsMode->mode.name.starts_with("320 x 200 (8 x 1"));
  struct Case {
    const char* kind;
    int32_t width, colours;
  };
  for (const Case& c : {Case{"to8-groups", 320, 16}, Case{"to8-bitmap16", 160, 16}, Case{"to8-bitmap4", 320, 4},
                        Case{"to8-80", 640, 2}}) {
    SCOPED_TRACE(c.kind);
    const std::vector<Rgb> palette = RandomColours(random_, 13);
    Image image = c.width == 320 && c.colours == 16 ? GroupPicture(random_, palette)
                                                    : RandomPicture(random_, c.width, 200, c.colours, palette);
    // The groups case and the 4-colour bitmap are both 320 x 200; only the first carries a
    // document with its mode. The image holds a plain pointer, so groupsMode is declared outside
    // the loop and outlives it.
    if (c.colours == 16 && c.width == 320) image.document = groupsMode.get();
    Decoded to8Decoded;
    ASSERT_TRUE(WriteTo8Screen(image, screen, error)) << error;
    ASSERT_TRUE(DecodeScreen(folder_, c.kind, image, screen, to8Decoded));
    EXPECT_EQ(to8Decoded.pixels, image.pixels);
    ASSERT_EQ(to8Decoded.registers.size(), 16u);
    // The palette has 13 colours, so registers 13 to 15 must decode as black.
    for (size_t i = 0; i < 16; ++i) {
      const std::vector<int32_t> levels(to8Decoded.registers[i].begin() + 1, to8Decoded.registers[i].end());
      EXPECT_EQ(levels, GunLevelsOf(PaletteColour(image, i), 4, 4, 4)) << i;
    }
  }
}

}  // namespace qrl::exporter::palreg_judge
