/*
 * Pins down the colour arithmetic with values worked out by hand, then compares the colour-science
 * conversions with known figures and with an outside script. Two helpers build small table and hue
 * machines, and a scope guard switches the rounding preference. That preference is shared by the
 * whole process, so a test that changes it must put it back, or later tests would round
 * differently. The remaining tests follow a colour from its levels through snapping and naming to
 * whole start palettes.
 */
#include "machines/colour_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <sstream>
#include <string>

#include "machines/system_profile.h"
#include "palette/colour_convert.h"

namespace qrl {
namespace {

// Sets the rounding preference for one test and puts the default back.
class Rounding {
 public:
  explicit Rounding(int32_t method) { SetColourRounding(method); }
  // This restores the default and not the earlier setting, so nested guards would leave the outer
  // scope on nearest.
  ~Rounding() { SetColourRounding(kRoundNearest); }
};

// Entry i is (10i, 20i, i), which keeps entries distinct and easy to predict. Green passes 255
// from the fourteenth entry on, so counts should stay small.
SystemProfile TableMachine(int count) {
  SystemProfile s;
  s.model = ColourModel::Table;
  for (int i = 0; i < count; ++i) s.table.push_back({uint8_t(i * 10), uint8_t(i * 20), uint8_t(i)});
  return s;
}

// Sixteen hues put the levels 22.5 degrees apart, and two saturation steps leave only grey and the
// top saturation of 0.6.
SystemProfile HsvMachine() {
  SystemProfile s;
  s.model = ColourModel::Hsv;
  s.hues = 16;
  s.saturations = 2;
  s.brightnesses = 8;
  s.topSaturation = 0.6f;
  return s;
}

TEST(ColourModel, RoundToBits) {
  EXPECT_EQ(RoundToBits(255, 3), 7);
  // 18 and 19 lie on either side of a rounding step: 18 x 7 + 127 = 253 stays below 255, while 19
  // x 7 + 127 = 260 reaches it.
  EXPECT_EQ(RoundToBits(18, 3), 0);
  EXPECT_EQ(RoundToBits(19, 3), 1);
  EXPECT_EQ(RoundToBits(-5, 3), 0);
  EXPECT_EQ(RoundToBits(300, 8), 255);
  EXPECT_EQ(RoundToBits(77, 12), 77);
  EXPECT_EQ(RoundToBits(200, 0), 1);  // no bits counts as one
}

TEST(ColourModel, ExpandLevel) {
  // The steps alternate between 36 and 37 because 255 does not divide evenly by 7; level 3 is (765
  // + 3) / 7 = 109.
  const int three[] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ExpandLevel(i, 3), three[i]);
  const int two[] = {0, 85, 170, 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ExpandLevel(i, 2), two[i]);
  EXPECT_EQ(ExpandLevel(5, 3), 182);
  EXPECT_EQ(ExpandLevel(9, 3), 255);
  EXPECT_EQ(ExpandLevel(-1, 3), 0);
  EXPECT_EQ(ExpandLevel(300, 8), 255);
  EXPECT_EQ(ExpandLevel(1, 0), 255);  // no bits counts as one, never a division by zero
}

TEST(ColourModel, ReduceToBitsByPreference) {
  {
    Rounding mask(kRoundMask);
    // Green 0x1F tells the methods apart: masking gives 31 >> 5 = 0, while the same colour below
    // rounds to (217 + 127) / 255 = 1.
    EXPECT_EQ(ReduceToBits({0xFF, 0x1F, 0x00}, 3, 3, 3), (GunLevels{7, 0, 0}));
    EXPECT_EQ(ReduceToBits({0xFF, 0x1F, 0x80}, 8, 8, 1), (GunLevels{0xFF, 0x1F, 1}));
  }
  // Shows that the guard's destructor has run, which the next check relies on.
  EXPECT_EQ(ColourRounding(), kRoundNearest);
  EXPECT_EQ(ReduceToBits({0xFF, 0x1F, 0x00}, 3, 3, 3), (GunLevels{7, 1, 0}));
  {
    Rounding seen(kRoundNearestSeen);
    // With 8 bits a gun the search has one candidate, so even a perceptual match must return the
    // colour unchanged.
    for (Rgb c : {Rgb{0, 0, 0}, Rgb{12, 200, 99}, Rgb{255, 255, 255}})
      EXPECT_EQ(ReduceToBits(c, 8, 8, 8), (GunLevels{c.r, c.g, c.b}));
    // Every gun lies within one level of its own nearest level.
    GunLevels l = ReduceToBits({200, 30, 120}, 2, 3, 1);
    // Only the search window is checked here, because which neighbour wins depends on the L*a*b*
    // distances.
    EXPECT_NEAR(l.r, RoundToBits(200, 2), 1);
    EXPECT_NEAR(l.g, RoundToBits(30, 3), 1);
    EXPECT_NEAR(l.b, RoundToBits(120, 1), 1);
    // Exact levels are already the nearest colour.
    EXPECT_EQ(ReduceToBits({85, 170, 255}, 2, 2, 2), (GunLevels{1, 2, 3}));
  }
}

TEST(ColourModel, RoundingPreferenceIsClamped) {
  SetColourRounding(9);
  EXPECT_EQ(ColourRounding(), kRoundNearestSeen);
  SetColourRounding(-3);
  EXPECT_EQ(ColourRounding(), kRoundMask);
  // Puts the default back by hand, since no guard is used in this test.
  SetColourRounding(kRoundNearest);
}

TEST(ColourModel, Lab) {
  Lab white = RgbToLab(255, 255, 255);
  EXPECT_NEAR(white.l, 100.0, 0.01);
  EXPECT_NEAR(white.a, 0.0, 0.01);
  EXPECT_NEAR(white.b, 0.0, 0.01);
  Lab black = RgbToLab(0, 0, 0);
  EXPECT_NEAR(black.l, 0.0, 1e-9);
  Lab red = RgbToLab(255, 0, 0);
  EXPECT_NEAR(red.l, 53.24, 0.05);
  EXPECT_NEAR(red.a, 80.09, 0.05);
  EXPECT_NEAR(red.b, 67.20, 0.05);

  // RgbToOklab takes linear components from 0 to 1, unlike RgbToLab above, which takes sRGB values
  // from 0 to 255.
  Lab ok = RgbToOklab(1, 1, 1);
  EXPECT_NEAR(ok.l, 1.0, 1e-4);
  EXPECT_NEAR(ok.a, 0.0, 1e-4);
  EXPECT_NEAR(ok.b, 0.0, 1e-4);
  Lab okRed = RgbToOklab(1, 0, 0);
  EXPECT_NEAR(okRed.l, 0.6279, 1e-3);
  EXPECT_NEAR(okRed.a, 0.2249, 1e-3);
  EXPECT_NEAR(okRed.b, 0.1258, 1e-3);
}

TEST(ColourModel, Ciede2000PublishedPairs) {
  struct Pair {
    double l1, a1, b1, l2, a2, b2, expected;
  };
  const Pair pairs[] = {
      {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
      {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
      {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
      {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
      {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
      {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
      {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
      {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
  };
  for (const Pair& p : pairs) {
    // Each pair is measured in both directions, because the difference must not depend on which
    // colour comes first.
    EXPECT_NEAR(Ciede2000(p.l1, p.a1, p.b1, p.l2, p.a2, p.b2), p.expected, 1e-4);
    EXPECT_NEAR(Ciede2000(p.l2, p.a2, p.b2, p.l1, p.a1, p.b1), p.expected, 1e-4);
  }
  // Identical colours must give exactly 0, with no tolerance for rounding.
  EXPECT_EQ(Ciede2000(Lab{40, 10, -5}, Lab{40, 10, -5}), 0.0);
}

// L*a*b* and CIEDE2000 of 300 colour pairs against scikit-image, and Oklab
// against the published matrices, computed in Python by
// machines/tests/colour_science.py.
TEST(ColourModel, LabOklabAndCiede2000AgainstAnOutsideImplementation) {
  // Error output is merged into the pipe so that a Python import failure can be recognised in the
  // text.
  const std::string command =
      std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/machines/tests/colour_science.py 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  // Only a missing Python module skips the test. Other failures go on to the parsing and the final
  // count, and fail there.
  if (text.find("No module named") != std::string::npos) GTEST_SKIP() << text;
  std::istringstream lines(text);
  std::string line;
  int compared = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    // A line holds 16 numbers: two sRGB colours, their two L*a*b* triples, the difference between
    // them, and the Oklab values of the first colour.
    double c[6], lab[6], d, ok[3];
    for (double& v : c) in >> v;
    for (double& v : lab) in >> v;
    in >> d >> ok[0] >> ok[1] >> ok[2];
    // Stops at the first line that is not all numbers, before half-read values are compared.
    ASSERT_FALSE(in.fail());
    // Our sRGB-to-XYZ matrix and scikit-image's are two published roundings
    // of the same one (0.4124564 against 0.412453, ...), which moves L*a*b* in
    // the third decimal; the rest of the chain is the same maths.
    const Lab x = RgbToLab(c[0], c[1], c[2]), y = RgbToLab(c[3], c[4], c[5]);
    for (const auto& [ours, theirs] : {std::pair{x.l, lab[0]}, {x.a, lab[1]}, {x.b, lab[2]}, {y.l, lab[3]},
                                       {y.a, lab[4]}, {y.b, lab[5]}})
      EXPECT_NEAR(ours, theirs, 5e-3);
    // Our difference of skimage's own L*a*b* values, so the two parts are
    // judged apart.
    EXPECT_NEAR(Ciede2000(lab[0], lab[1], lab[2], lab[3], lab[4], lab[5]), d, 1e-6);
    // The sRGB values are made linear first, as RgbToOklab expects.
    const Lab o = RgbToOklab(SrgbToLinear(c[0]), SrgbToLinear(c[1]), SrgbToLinear(c[2]));
    EXPECT_NEAR(o.l, ok[0], 1e-6);
    EXPECT_NEAR(o.a, ok[1], 1e-6);
    EXPECT_NEAR(o.b, ok[2], 1e-6);
    ++compared;
  }
  // Without this count, a script that ended early or printed nothing would pass.
  EXPECT_EQ(compared, 300) << text.substr(0, 500);
}

TEST(ColourModel, NearestTableIndex) {
  SystemProfile s;
  s.model = ColourModel::Table;
  // An empty table still answers 0.
  EXPECT_EQ(s.NearestTableIndex({1, 2, 3}), 0);
  s.table = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {250, 250, 250}};
  EXPECT_EQ(s.NearestTableIndex({10, 10, 10}), 0);  // first of equals wins
  EXPECT_EQ(s.NearestTableIndex({252, 252, 252}), 3);
  // Green weighs most: a green miss is worse than a blue one of the same size.
  s.table = {{0, 10, 0}, {0, 0, 12}};
  // The weighted distances are 4 x 100 = 400 for the green entry and 2 x 144 = 288 for the blue
  // one, so blue wins although it is further off in plain value.
  EXPECT_EQ(s.NearestTableIndex({0, 0, 0}), 1);
}

TEST(ColourModel, SnapToSystemColour) {
  SystemProfile emptyTable;
  emptyTable.model = ColourModel::Table;
  // With no table to choose from, the colour comes back unchanged instead of the table being read
  // at index 0.
  EXPECT_EQ(SnapToSystemColour(emptyTable, {1, 2, 3}), (Rgb{1, 2, 3}));
  EXPECT_EQ(emptyTable.ColourName({1, 2, 3}), "Table colour 0");

  SystemProfile table = TableMachine(4);
  EXPECT_EQ(SnapToSystemColour(table, {21, 41, 2}), table.table[2]);

  SystemProfile full;
  // A profile left at its defaults has full guns, so nothing is rounded.
  EXPECT_EQ(SnapToSystemColour(full, {1, 2, 3}), (Rgb{1, 2, 3}));

  SystemProfile rgb333;
  rgb333.bits = 3;
  // 19 rounds up to level 1, which expands to 36, while 18 falls to level 0.
  EXPECT_EQ(SnapToSystemColour(rgb333, {255, 19, 18}), (Rgb{255, 36, 0}));
  SystemProfile rgb332 = rgb333;
  rgb332.blueBits = 2;
  // Blue has its own 2 bits here: 100 becomes (300 + 127) / 255 = level 1, which expands to 85.
  EXPECT_EQ(SnapToSystemColour(rgb332, {0, 0, 100}), (Rgb{0, 0, 85}));
}

TEST(ColourModel, HsvMachine) {
  SystemProfile s = HsvMachine();
  EXPECT_EQ(SystemHsvLevels(s, {255, 0, 0}), (HsvLevels{0, 1, 7}));
  EXPECT_EQ(SnapToSystemColour(s, {255, 0, 0}), HsvToRgb(0.0f, 0.6f, 1.0f));
  // At full brightness and saturation 0.6 the two weaker guns are 255 x 0.4 = 102.
  EXPECT_EQ(SnapToSystemColour(s, {255, 0, 0}), (Rgb{255, 102, 102}));
  EXPECT_EQ(s.ColourName({255, 0, 0}), "Hue 0, saturation 1, brightness 7");
  // Blue: 240 degrees is hue level 240 / 22.5 = 10.67, rounded to 11.
  EXPECT_EQ(SystemHsvLevels(s, {0, 0, 255}).hue, 11);
  // A hue just below 360 wraps round to level 0.
  EXPECT_EQ(SystemHsvLevels(s, {255, 0, 2}).hue, 0);

  // Levels out of range wrap (hue) or clamp.
  EXPECT_EQ(SystemHsvColour(s, {-16, 9, 99}), SystemHsvColour(s, {0, 1, 7}));

  // One saturation step gives the top saturation; a brightness count below 3
  // counts as 2.
  s.saturations = 1;
  s.brightnesses = 1;
  // The saturation level is 0 because there is just one step, yet the next check shows that level
  // 0 still gives the top saturation.
  EXPECT_EQ(SystemHsvLevels(s, {255, 0, 0}), (HsvLevels{0, 0, 1}));
  EXPECT_EQ(SystemHsvColour(s, {0, 0, 1}), (Rgb{255, 102, 102}));
  // A top saturation of 0 gives greys at level 0.
  s = HsvMachine();
  s.topSaturation = 0;
  EXPECT_EQ(SystemHsvLevels(s, {255, 0, 0}).saturation, 0);
  // Without saturation only brightness is left, so pure red turns white.
  EXPECT_EQ(SnapToSystemColour(s, {255, 0, 0}), (Rgb{255, 255, 255}));
  // One hue (or none) means hue level 0.
  s.hues = 0;
  EXPECT_EQ(SystemHsvLevels(s, {0, 0, 255}).hue, 0);
}

TEST(ColourModel, ColourNames) {
  SystemProfile full;
  EXPECT_EQ(full.ColourName({0xFF, 0x80, 0x0A}), "#FF800A");
  SystemProfile rgb333;
  rgb333.bits = 3;
  EXPECT_EQ(rgb333.ColourName({255, 19, 0}), "RGB333  7, 1, 0");
  SystemProfile table = TableMachine(4);
  EXPECT_EQ(table.ColourName({30, 60, 3}), "Table colour 3");
}

TEST(ColourModel, StartPaletteOfTable) {
  SystemProfile s = TableMachine(9);
  EXPECT_EQ(s.StartPalette(16), s.table);
  EXPECT_EQ(s.StartPalette(9), s.table);
  std::vector<Rgb> three = s.StartPalette(3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], s.table[0]);
  // The middle pick is (1 x 8 + 1) / 2 = 4, so three picks from nine entries include both ends and
  // the centre.
  EXPECT_EQ(three[1], s.table[4]);
  EXPECT_EQ(three[2], s.table[8]);
  std::vector<Rgb> one = s.StartPalette(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], s.table[0]);
}

TEST(ColourModel, StartPaletteOfOtherMachines) {
  SystemProfile full;
  std::vector<Rgb> sixteen = full.StartPalette(16);
  ASSERT_EQ(sixteen.size(), 16u);
  EXPECT_EQ(sixteen[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(sixteen[1], (Rgb{255, 255, 255}));
  EXPECT_EQ(sixteen[5], (Rgb{0xCC, 0x22, 0x22}));
  EXPECT_EQ(sixteen[15], (Rgb{0xEE, 0xBB, 0x99}));

  std::vector<Rgb> eighteen = full.StartPalette(18);
  ASSERT_EQ(eighteen.size(), 18u);
  // Two greys after the standard colours are just the ends of the ramp, black and white.
  EXPECT_EQ(eighteen[16], (Rgb{0, 0, 0}));
  EXPECT_EQ(eighteen[17], (Rgb{255, 255, 255}));
  EXPECT_EQ(full.StartPalette(17)[16], (Rgb{128, 128, 128}));

  std::vector<Rgb> one = full.StartPalette(1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(full.StartPalette(0).size(), 1u);
  EXPECT_EQ(full.StartPalette(999).size(), 256u);

  std::vector<Rgb> cube = full.StartPalette(256);
  EXPECT_EQ(cube[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(cube[255], (Rgb{255, 255, 255}));
  // The binary index reads as rrrgggbb: all red bits set give pure red, and a lone blue bit gives
  // 85, one third of full blue.
  EXPECT_EQ(cube[0b11100000], (Rgb{255, 0, 0}));
  EXPECT_EQ(cube[0b00000001], (Rgb{0, 0, 85}));

  // Colours are snapped to the machine; equal results all stay.
  SystemProfile mono;
  mono.bits = 1;
  std::vector<Rgb> snapped = mono.StartPalette(16);
  // One bit a gun allows only eight colours, so 16 entries must contain repeats, and the size
  // shows that they are kept.
  ASSERT_EQ(snapped.size(), 16u);
  for (Rgb c : snapped) {
    EXPECT_TRUE(c.r == 0 || c.r == 255);
    EXPECT_TRUE(c.g == 0 || c.g == 255);
    EXPECT_TRUE(c.b == 0 || c.b == 255);
  }
}

}  // namespace
}  // namespace qrl
