/*
 * Checks the conversions against known values, by round trips and against Python's colorsys. The
 * first tests cover wrapping, clamping, NaN and unknown vision modes in memory. The last one
 * writes its results and a small script to a temporary folder and runs the script, so it needs
 * /usr/bin/python3.
 */
#include "palette/colour_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qrl {
namespace {

TEST(ColourConvert, RgbToHsv) {
  Hsv red = RgbToHsv({255, 0, 0});
  EXPECT_FLOAT_EQ(red.h, 0);
  EXPECT_FLOAT_EQ(red.s, 1);
  EXPECT_FLOAT_EQ(red.v, 1);
  Hsv blue = RgbToHsv({0, 0, 255});
  EXPECT_FLOAT_EQ(blue.h, 240);
  EXPECT_FLOAT_EQ(blue.s, 1);
  // Byte 128 is slightly more than half of 255, so the hue is about 329.9 and needs the tolerance.
  EXPECT_NEAR(RgbToHsv({255, 0, 128}).h, 330, 0.2);
  Hsv grey = RgbToHsv({128, 128, 128});
  EXPECT_FLOAT_EQ(grey.h, 0);
  EXPECT_FLOAT_EQ(grey.s, 0);
  EXPECT_NEAR(grey.v, 0.502, 0.001);
  Hsv black = RgbToHsv({0, 0, 0});
  EXPECT_EQ(black, (Hsv{0, 0, 0}));
}

TEST(ColourConvert, HsvToRgb) {
  EXPECT_EQ(HsvToRgb(-30, 1, 1), HsvToRgb(330, 1, 1));
  EXPECT_EQ(HsvToRgb(720 + 120, 1, 1), (Rgb{0, 255, 0}));
  EXPECT_EQ(HsvToRgb(0, 1.5f, 1), HsvToRgb(0, 1, 1));
  EXPECT_EQ(HsvToRgb(200, 1, -0.2f), (Rgb{0, 0, 0}));
  EXPECT_EQ(HsvToRgb(0, 0.6f, 1), (Rgb{255, 102, 102}));
  EXPECT_EQ(HsvToRgb(NAN, NAN, NAN), (Rgb{0, 0, 0}));
  // Every byte colour survives the round trip.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        // Steps of 15 include both 0 and 255, giving 18 values a gun and 5832 colours.
        Rgb c{uint8_t(r), uint8_t(g), uint8_t(b)};
        EXPECT_EQ(HsvToRgb(RgbToHsv(c)), c);
      }
}

TEST(ColourConvert, SrgbTransfer) {
  EXPECT_EQ(LinearToSrgb(0.5), 188);
  EXPECT_EQ(LinearToSrgb(-1), 0);
  EXPECT_EQ(LinearToSrgb(2), 255);
  EXPECT_EQ(LinearToSrgbByte(0.5f), 188);
  EXPECT_EQ(LinearToSrgbByte(-1.0f), 0);
  EXPECT_EQ(LinearToSrgbByte(2.0f), 255);
  // Encoding must undo decoding for all 256 bytes, in the double pair and in the float pair.
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(LinearToSrgb(SrgbToLinear(v)), v);
    EXPECT_EQ(LinearToSrgbByte(SrgbToLinearF(float(v))), v);
  }
}

TEST(ColourConvert, ColourVision) {
  Rgb c{12, 200, 99};
  EXPECT_EQ(SimulateColourVision(c, ColourVision::Normal), c);
  // 17 names no mode, so this takes the default branch; the enum's fixed underlying type makes the
  // cast valid.
  EXPECT_EQ(SimulateColourVision(c, ColourVision(17)), c);
  EXPECT_EQ(SimulateColourVision({255, 0, 0}, ColourVision::Monochrome), (Rgb{127, 127, 127}));
  Rgb protan = SimulateColourVision({255, 0, 0}, ColourVision::Protanopia);
  EXPECT_NEAR(protan.r, 109, 1);
  EXPECT_NEAR(protan.g, 95, 1);
  EXPECT_EQ(protan.b, 0);
  EXPECT_STREQ(ColourVisionName(ColourVision::Deuteranopia), "deuteranopia (no green cones)");
}

TEST(ColourConvert, HsvAgreesWithPythonColorsys) {
  namespace fs = std::filesystem;
  // The process number keeps test runs going on at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("qrl-hsv-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    // The enclosing block closes this stream, so the lines are flushed before Python reads them.
    std::ofstream out(dir / "ours.txt");
    char line[96];
    for (int r = 0; r < 256; r += 17)
      for (int g = 0; g < 256; g += 17)
        for (int b = 0; b < 256; b += 17) {
          Hsv h = RgbToHsv({uint8_t(r), uint8_t(g), uint8_t(b)});
          std::snprintf(line, sizeof line, "%d %d %d %.6f %.6f %.6f\n", r, g, b, h.h, h.s, h.v);
          out << line;
        }
  }
  // The temporary stream is destroyed at the end of this statement, so the script is complete on
  // disk before it runs.
  std::ofstream(dir / "check.py") << "import colorsys, sys\n"
                                     "for l in open(sys.argv[1]):\n"
                                     "  r, g, b, h, s, v = l.split()\n"
                                     "  H, S, V = colorsys.rgb_to_hsv(int(r) / 255, int(g) / 255, int(b) / 255)\n"
                                     "  assert abs(H * 360 - float(h)) < 1e-3 and abs(S - float(s)) < 1e-5 and abs(V - float(v)) < 1e-5, l\n"
                                     "  back = colorsys.hsv_to_rgb(float(h) / 360, float(s), float(v))\n"
                                     "  assert tuple(round(c * 255) for c in back) == (int(r), int(g), int(b)), l\n";
  std::string command = "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + (dir / "ours.txt").string() + "'";
  // A failed assert makes Python exit with a nonzero status, which std::system passes on.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // EXPECT_EQ does not end the test, so the folder is removed after a mismatch too.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qrl
