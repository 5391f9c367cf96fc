/*
 * Compares the snapping with a slow reference that weighs each pixel against each colour in turn,
 * so a shortcut that changes a result shows up as a differing number. Pictures and colour lists
 * come from generators with fixed seeds, which makes a failure repeat on the next run. The
 * comparison runs with one thread and with four, since the result must not depend on how the work
 * is split. Refused and empty calls are checked through a prefilled buffer.
 */
#include "palette/colour_snap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "palette/colour_convert.h"

namespace qrl {
namespace {

// Every pixel weighed against every colour, the first of equals kept.
std::vector<uint8_t> PlainSnap(const std::vector<uint32_t>& pixels, const std::vector<Rgb>& colours,
                               int32_t clearNumber) {
  std::vector<uint8_t> out;
  for (uint32_t p : pixels) {
    // A clearNumber of -1 fails the first test, so even a pixel of alpha 0 is then weighed by its
    // red, green and blue.
    if (clearNumber >= 0 && AlphaOf(p) == 0) {
      out.push_back(uint8_t(clearNumber));
      continue;
    }
    const Lab lab = RgbToLab(RedOf(p), GreenOf(p), BlueOf(p));
    double best = 1e300;
    uint8_t number = 0;
    for (size_t k = 0; k < colours.size(); ++k) {
      const double d = Ciede2000(lab, RgbToLab(colours[k].r, colours[k].g, colours[k].b));
      // Strictly less, so an equal later colour never displaces an earlier one: with red, blue,
      // red, blue a blue pixel gets 1, not 3.
      if (d < best) {
        best = d;
        number = uint8_t(k);
      }
    }
    out.push_back(number);
  }
  return out;
}

// A photograph-like picture: smooth ramps with noise, so that colours repeat
// a few times each, and some pixels see-through.
std::vector<uint32_t> Photo(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t n = random();
      // About one pixel in eleven gets alpha 0. Alpha 1 is mixed in because it must still be
      // weighed: only exactly 0 counts as see-through.
      const uint8_t alpha = n % 11 == 0 ? 0 : n % 13 == 0 ? 1 : 255;
      out.push_back(PackRgba(uint8_t(x * 255 / w + (n >> 8) % 3), uint8_t(y * 255 / h),
                             uint8_t((x + y) % 256 / 2 + (n >> 12) % 4), alpha));
    }
  return out;
}

const std::vector<Rgb> kSixteen = {{0, 0, 0},       {255, 255, 255}, {136, 0, 0},    {170, 255, 238},
                                   {204, 68, 204},  {0, 204, 85},    {0, 0, 170},    {238, 238, 119},
                                   {221, 136, 85},  {102, 68, 0},    {255, 119, 119}, {51, 51, 51},
                                   {119, 119, 119}, {170, 255, 102}, {0, 136, 255},  {187, 187, 187}};

// Many colours, some repeated and some of one lightness, so that colours are
// weighed out of their order and passed over.
std::vector<Rgb> ManyColours() {
  std::mt19937 random(21);
  std::vector<Rgb> out;
  for (int i = 0; i < 60; ++i) out.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  // Once the grey is inserted below, colour 40 stands at 41 with its copy at 61, colour 3 has its
  // copy at 62, and the greys are at 5 and 63. In each pair the lower number has to win.
  out.push_back(out[40]);
  out.push_back(out[3]);
  out.push_back({128, 128, 128});
  out.insert(out.begin() + 5, Rgb{128, 128, 128});
  return out;
}

TEST(ColourSnap, MatchesEveryPixelAgainstEveryColour) {
  const std::vector<uint32_t> photo = Photo(130, 131, 3);  // more than one block of pixels
  const std::vector<uint32_t> small = Photo(7, 3, 9);  // weighed pixel by pixel
  const std::vector<uint32_t> medium = Photo(60, 50, 4);
  const Rgb red{200, 0, 0}, blue{0, 0, 200};
  struct Case {
    const char* what;
    const std::vector<uint32_t>& pixels;
    std::vector<Rgb> colours;
    int32_t clearNumber;
  };
  const Case cases[] = {
      {"a photo, sixteen colours", photo, kSixteen, -1},
      {"see-through pixels take their number", photo, kSixteen, 7},
      {"a few pixels", small, kSixteen, 200},
      {"sixty-four colours", medium, ManyColours(), -1},
      {"one colour", small, {blue}, -1},
      {"the first of two equal colours wins", small, {red, blue, red, blue}, 3},
      {"whichever comes first", medium, {blue, red, blue, red}, -1},
  };
  for (int threads : {1, 4}) {
    WorkerPool::OverrideThreadCount(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      // 0xEE is 238, a number no case can produce, so a pixel left unwritten fails the comparison.
      std::vector<uint8_t> numbers(c.pixels.size(), 0xEE);
      ASSERT_TRUE(SnapToColoursCiede2000(c.pixels.data(), c.pixels.size(), c.colours, numbers.data(), c.clearNumber));
      EXPECT_EQ(numbers, PlainSnap(c.pixels, c.colours, c.clearNumber));
    }
  }
  WorkerPool::OverrideThreadCount(0);
}

TEST(ColourSnap, RefusesNoColoursOrTooManyAndWritesNothing) {
  const std::vector<uint32_t> pixels = {PackRgba(1, 2, 3, 255), PackRgba(9, 9, 9, 0)};
  for (size_t n : {size_t(0), size_t(257)}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> numbers(2, 0xEE);
    // The second pixel has alpha 0 and the clear number is 0, so even a pixel that needs no
    // weighing must stay unwritten.
    EXPECT_FALSE(SnapToColoursCiede2000(pixels.data(), pixels.size(), std::vector<Rgb>(n), numbers.data(), 0));
    EXPECT_EQ(numbers, std::vector<uint8_t>(2, 0xEE));
  }
  std::vector<uint8_t> numbers(2, 0xEE);
  EXPECT_TRUE(SnapToColoursCiede2000(pixels.data(), 0, kSixteen, numbers.data()));
  EXPECT_EQ(numbers, std::vector<uint8_t>(2, 0xEE));
}

}  // namespace
}  // namespace qrl
