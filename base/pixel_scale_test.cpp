// The Scale2x family and nearest-pixel turning, by hand-worked cases and
// against ImageMagick (its scale2x magnify, point resize and quarter turns).
#include "base/pixel_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "base/tests/magick_judge.h"

namespace qrl {
namespace {

using Plane = std::vector<uint8_t>;

Plane Rows(std::initializer_list<std::initializer_list<int>> rows) {
  Plane p;
  for (const auto& r : rows)
    for (int v : r) p.push_back(uint8_t(v));
  return p;
}

Plane RandomPlane(int32_t w, int32_t h, int colours, uint32_t seed) {
  std::mt19937 random(seed);
  Plane p(size_t(w) * size_t(h));
  for (auto& v : p) v = uint8_t(random() % uint32_t(colours) * 40);
  return p;
}

// An n x n picture of 0 with a diagonal line of 1 from (1, 1) to
// (n - 2, n - 2), away from the corners, enlarged k times by the rule the
// enlargers promise: each line pixel a k x k block, and the background pixel
// right of it its bottom-left corner, the one below it its top-right corner.
Plane Diagonal(int32_t n) {
  Plane p(size_t(n) * size_t(n), 0);
  for (int32_t i = 1; i + 1 < n; ++i) p[size_t(i) * size_t(n + 1)] = 1;
  return p;
}

Plane DiagonalExpected(int32_t n, int32_t k) {
  const int32_t s = n * k;
  Plane p(size_t(s) * size_t(s), 0);
  auto set = [&](int32_t x, int32_t y) { p[size_t(y) * size_t(s) + size_t(x)] = 1; };
  for (int32_t i = 1; i + 1 < n; ++i) {
    for (int32_t y = 0; y < k; ++y)
      for (int32_t x = 0; x < k; ++x) set(i * k + x, i * k + y);
    if (i + 2 < n) {
      set((i + 1) * k, i * k + k - 1);
      set(i * k + k - 1, (i + 1) * k);
    }
  }
  return p;
}

TEST(PixelScale, EnlargersOnHandWorkedPictures) {
  struct Case {
    const char* what;
    Plane in;
    int32_t w, h;
    bool three;
    Plane want;
  };
  const Plane diagonal = Diagonal(8);
  const Case cases[] = {
      {"one pixel, Scale2x", {7}, 1, 1, false, Plane(4, 7)},
      {"one pixel, Scale3x", {7}, 1, 1, true, Plane(9, 7)},
      {"diagonal, Scale2x", diagonal, 8, 8, false, DiagonalExpected(8, 2)},
      {"diagonal, Scale3x", diagonal, 8, 8, true, DiagonalExpected(8, 3)},
      // The corner pixel's edge neighbours are itself, so its inner quarter
      // takes the background where the two inner neighbours agree.
      {"corner, Scale2x", Rows({{1, 0}, {0, 0}}), 2, 2, false,
       Rows({{1, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}})},
      {"corner, Scale3x", Rows({{1, 0}, {0, 0}}), 2, 2, true,
       Rows({{1, 1, 1, 0, 0, 0},
             {1, 1, 0, 0, 0, 0},
             {1, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0}})},
      {"a plane that does not match its size", {1, 2, 3}, 2, 2, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.three ? Scale3x(c.in, c.w, c.h) : Scale2x(c.in, c.w, c.h), c.want);
  }
}

// The enlargers' rules pixel by pixel with every neighbour read through a
// clamp, as plainly as they can be written: the judge of the vector loops
// and of the one-pass Scale4x.
Plane PlainEnlarge(const Plane& p, int32_t w, int32_t h, int32_t k) {
  auto at = [&](int32_t x, int32_t y) {
    return p[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
  };
  Plane out(size_t(w) * size_t(h) * size_t(k * k));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t a = at(x - 1, y - 1), b = at(x, y - 1), c = at(x + 1, y - 1), d = at(x - 1, y), e = at(x, y),
                    f = at(x + 1, y), g = at(x - 1, y + 1), hh = at(x, y + 1), i = at(x + 1, y + 1);
      const bool on = b != hh && d != f;
      uint8_t cell[3][3];
      if (k == 2) {
        cell[0][0] = on && d == b ? d : e;
        cell[0][1] = on && b == f ? f : e;
        cell[1][0] = on && d == hh ? d : e;
        cell[1][1] = on && hh == f ? f : e;
      } else {
        cell[0][0] = on && d == b ? d : e;
        cell[0][1] = on && ((d == b && e != c) || (b == f && e != a)) ? b : e;
        cell[0][2] = on && b == f ? f : e;
        cell[1][0] = on && ((d == b && e != g) || (d == hh && e != a)) ? d : e;
        cell[1][1] = e;
        cell[1][2] = on && ((b == f && e != i) || (hh == f && e != c)) ? f : e;
        cell[2][0] = on && d == hh ? d : e;
        cell[2][1] = on && ((d == hh && e != i) || (hh == f && e != g)) ? hh : e;
        cell[2][2] = on && hh == f ? f : e;
      }
      for (int32_t v = 0; v < k; ++v)
        for (int32_t u = 0; u < k; ++u) out[size_t(y * k + v) * size_t(w * k) + size_t(x * k + u)] = cell[v][u];
    }
  return out;
}

// Pictures of few colours, so that every branch of the rules is taken, in
// sizes around the 16- and 32-pixel steps of the vector loops.
TEST(PixelScale, EnlargersMatchThePlainRules) {
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{1, 1},  {1, 9},  {9, 1},  {2, 2},  {3, 5},  {16, 4},  {17, 3},
                       {18, 7}, {33, 2}, {35, 6}, {64, 5}, {71, 9}, {120, 3}};
  for (const Size s : sizes)
    for (int colours : {2, 3, 5}) {
      SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", colours " + std::to_string(colours));
      const Plane p = RandomPlane(s.w, s.h, colours, uint32_t(s.w * 131 + s.h * 7 + colours));
      const Plane twice = Scale2x(p, s.w, s.h);
      ASSERT_EQ(twice, PlainEnlarge(p, s.w, s.h, 2));
      EXPECT_EQ(Scale3x(p, s.w, s.h), PlainEnlarge(p, s.w, s.h, 3));
      const Plane fourTimes = PlainEnlarge(twice, 2 * s.w, 2 * s.h, 2);
      EXPECT_EQ(Scale4x(p, s.w, s.h), fourTimes);
      int32_t w = 0, h = 0;
      EXPECT_EQ(ScaleColourNumbers(p, s.w, s.h, ResizeKind::Scale4x, w, h), fourTimes);
    }
}

// A new result is not cleared before it is written: each must write every
// pixel even into a big block that held other bytes (a freed plane of the
// same size, handed out again as it stood). 0xEE is no colour of the inputs.
TEST(PixelScale, ResultsWriteEveryPixelOfMemoryThatHeldOtherBytes) {
  struct Case {
    ResizeKind kind;
    int32_t w, h, newW, newH;
  };
  const Case cases[] = {
      {ResizeKind::Scale2x, 301, 257, 602, 514}, {ResizeKind::Scale3x, 173, 190, 519, 570},
      {ResizeKind::Scale4x, 131, 129, 524, 516}, {ResizeKind::Scale4x, 1, 700, 4, 2800},
      {ResizeKind::Nearest, 97, 61, 811, 503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.kind) << ": " << c.w << " x " << c.h);
    const Plane p = RandomPlane(c.w, c.h, 3, uint32_t(c.w + c.h));
    const size_t size = size_t(c.newW) * size_t(c.newH);
    for (int i = 0; i < 2; ++i) {
      Plane dirty(size, 0xEE);
      asm volatile("" : : "r"(dirty.data()) : "memory");  // the fill stays
    }
    int32_t w = c.newW, h = c.newH;
    const Plane out = ScaleColourNumbers(p, c.w, c.h, c.kind, w, h);
    ASSERT_EQ(out.size(), size);
    if (c.kind == ResizeKind::Nearest) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(out[size_t(y) * size_t(w) + size_t(x)],
                    p[size_t(y * c.h / h) * size_t(c.w) + size_t(x * c.w / w)])
              << x << ", " << y;
    } else if (c.kind == ResizeKind::Scale4x) {
      EXPECT_EQ(out, PlainEnlarge(PlainEnlarge(p, c.w, c.h, 2), 2 * c.w, 2 * c.h, 2));
    } else {
      EXPECT_EQ(out, PlainEnlarge(p, c.w, c.h, c.kind == ResizeKind::Scale2x ? 2 : 3));
    }
  }
}

TEST(PixelScale, ScaleColourNumbersSetsTheSizeOrResamplesToIt) {
  const Plane p = Rows({{1, 2, 3}, {4, 5, 6}});
  struct Case {
    ResizeKind kind;
    int32_t w, h;  // asked
    int32_t wantW, wantH;
    Plane want;  // empty: only the size is checked
  };
  const Case cases[] = {
      {ResizeKind::Scale2x, 1, 1, 6, 4, {}},
      {ResizeKind::Scale3x, 1, 1, 9, 6, {}},
      {ResizeKind::Scale4x, 1, 1, 12, 8, {}},
      // Source column x * 3 / 2 and row y * 2 / 1: truncated.
      {ResizeKind::Nearest, 2, 1, 2, 1, {1, 2}},
      {ResizeKind::Nearest, 6, 1, 6, 1, {1, 1, 2, 2, 3, 3}},
      {ResizeKind::Shrink, 1, 3, 1, 3, {1, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    int32_t w = c.w, h = c.h;
    const Plane out = ScaleColourNumbers(p, 3, 2, c.kind, w, h);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    EXPECT_EQ(out.size(), size_t(w) * size_t(h));
    if (!c.want.empty()) {
      EXPECT_EQ(out, c.want);
    }
  }
}

TEST(PixelScale, RotatePixelsCases) {
  const Plane p = Rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // Nothing moves at 0 degrees: each sample is its own pixel's centre.
  EXPECT_EQ(RotatePixels(p, 3, 3, 0, 1.5, 1.5, false, 0), p);
  // Clockwise: the left column comes to the top.
  EXPECT_EQ(RotatePixels(p, 3, 3, 90, 1.5, 1.5, false, 0), Rows({{7, 4, 1}, {8, 5, 2}, {9, 6, 3}}));
  // A source point exactly on the right edge (sx = width) is outside.
  EXPECT_EQ(RotatePixels({1, 2}, 2, 1, 180, 1.25, 0.5, false, 9), Plane({9, 2}));
  // Turned off the picture: everything takes the fill.
  EXPECT_EQ(RotatePixels(p, 3, 3, 0, 40, 1.5, false, 0), p) << "centre alone moves nothing at 0";
  EXPECT_EQ(RotatePixels(p, 3, 3, 180, 40, 1.5, true, 0), Plane(9, 0));

  // Four quarter turns come back exactly, plain and clean.
  const Plane r = RandomPlane(9, 9, 3, 5);
  for (bool clean : {false, true}) {
    SCOPED_TRACE(clean);
    Plane q = r;
    for (int i = 0; i < 4; ++i) q = RotatePixels(q, 9, 9, 90, 4.5, 4.5, clean, 0);
    EXPECT_EQ(q, r);
  }
  // A clean turn copies colours that were there, and the fill.
  const Plane clean = RotatePixels(r, 9, 9, 33, 4.5, 4.5, true, 7);
  for (uint8_t v : clean) EXPECT_TRUE(v == 0 || v == 40 || v == 80 || v == 7) << int(v);
}

// The clean turn samples the eight-times enlargement point by point; it must
// give what sampling the whole enlargement (Scale2x three times) gives.
TEST(PixelScale, CleanTurnMatchesTheWholeEnlargement) {
  struct Case {
    int32_t w, h;
    int colours;
    float degrees;
  } cases[] = {{1, 1, 2, 30}, {2, 7, 3, 45}, {9, 9, 3, 33}, {17, 11, 4, -12.5f}, {24, 24, 2, 1}, {13, 20, 5, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " turned " + std::to_string(c.degrees));
    const Plane p = RandomPlane(c.w, c.h, c.colours, uint32_t(c.w * 7 + c.h));
    const Plane big = Scale2x(Scale2x(Scale2x(p, c.w, c.h), 2 * c.w, 2 * c.h), 4 * c.w, 4 * c.h);
    const double cx = c.w * 0.5, cy = c.h * 0.5, a = double(c.degrees) * 3.14159265358979323846 / 180.0;
    Plane expected(p.size(), 9);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double sx = cx + dx * std::cos(a) + dy * std::sin(a), sy = cy - dx * std::sin(a) + dy * std::cos(a);
        if (sx >= 0 && sx < c.w && sy >= 0 && sy < c.h)
          expected[size_t(y) * size_t(c.w) + size_t(x)] =
              big[size_t(std::floor(8 * sy)) * size_t(8 * c.w) + size_t(std::floor(8 * sx))];
      }
    EXPECT_EQ(RotatePixels(p, c.w, c.h, c.degrees, cx, cy, true, 9), expected);
  }
}

TEST(PixelScale, CleanTurnFitsItsLimit) {
  struct Case {
    int64_t w, h;
    bool fits;
  } cases[] = {{1, 1, true}, {1024, 1024, true}, {1440, 1440, true}, {1450, 1450, false}, {2043, 1, true},
               {2045, 1, false}, {4096, 4096, false}, {0, 5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(CleanTurnFits(c.w, c.h), c.fits);
  }
}

using testing::HaveImageMagick;
using testing::Magick;

TEST(PixelScale, AgreesWithImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Size {
    int32_t w, h;
  };
  for (const Size s : {Size{1, 1}, Size{7, 5}, Size{16, 3}, Size{13, 13}}) {
    for (int colours : {3}) {
      SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", colours " + std::to_string(colours));
      const Plane p = RandomPlane(s.w, s.h, colours, uint32_t(s.w * 31 + colours));
      int32_t w = 0, h = 0;
      EXPECT_EQ(Scale2x(p, s.w, s.h), Magick(p, s.w, s.h, "-define magnify:method=scale2x -magnify", w, h));
      // Whole-number enlargements by nearest neighbour.
      int32_t nw = s.w * 3, nh = s.h * 2;
      const Plane ours = ScaleColourNumbers(p, s.w, s.h, ResizeKind::Nearest, nw, nh);
      EXPECT_EQ(ours, Magick(p, s.w, s.h,
                             "-filter point -resize " + std::to_string(nw) + "x" + std::to_string(nh) + "!", w, h));
      // Quarter and half turns of square pictures about their middle.
      if (s.w != s.h) continue;
      const double c = s.w * 0.5;
      for (int degrees : {90, -90, 180}) {
        SCOPED_TRACE(degrees);
        EXPECT_EQ(RotatePixels(p, s.w, s.h, float(degrees), c, c, false, 0),
                  Magick(p, s.w, s.h, "-rotate " + std::to_string(degrees), w, h));
      }
    }
  }
}

}  // namespace
}  // namespace qrl
