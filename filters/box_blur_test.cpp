// The three-box blur against a plain running window written pixel by pixel:
// the same floats, bit for bit, on the pictures where the row and strip
// passes take their different paths (full rows and strips, rows with holes,
// empty rows, strips cut short, radii past the picture's sides); and both
// blurs the same on one thread as on all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "base/rgb.h"
#include "base/worker_pool.h"
#include "filters/filter_maths.h"

namespace qrl {
namespace {

// Holds a reference blur, and generated masks and pictures on which the filter code is compared
// with it. PlainBoxBlur does three rounds of a row pass from px into work and a column pass back
// into px, sliding a sum and a count of unmasked pixels along. MakeMask and MakePixels start from
// constant seeds, so the same sides give the same input again. The tests run the blurs and colour
// conversions under a forced vector level or thread count and compare the results with plain code
// or with another run. An override outlasts the call it was set for, so it is put back after the
// work under test.
void PlainBoxBlur(std::vector<Rgbf>& px, const std::vector<uint8_t>& m, int32_t w, int32_t h, int32_t r) {
  std::vector<Rgbf> work(px.size());
  auto at = [w](int32_t x, int32_t y) { return size_t(y) * size_t(w) + size_t(x); };
  for (int pass = 0; pass < 3; ++pass) {
    for (int32_t y = 0; y < h; ++y) {
      double s[3] = {0, 0, 0};
      int64_t n = 0;
      auto take = [&](int32_t x, double sign) {
        // Skipping happens alike on adding and on taking away, so n stays the number of unmasked
        // pixels inside the window and the edges need no case of their own. With w = 5, r = 1 and
        // a full mask, n runs 2, 3, 3, 3, 2.
        if (x < 0 || x >= w || !m[at(x, y)]) return;
        const Rgbf& p = px[at(x, y)];
        s[0] += sign * double(p.r), s[1] += sign * double(p.g), s[2] += sign * double(p.b);
        n += int64_t(sign);
      };
      for (int32_t x = 0; x <= std::min(r, w - 1); ++x) take(x, 1);
      for (int32_t x = 0; x < w; ++x) {
        const double d = double(n);
        // Masked-out pixels get a mean here too, but the column pass neither reads nor writes
        // them, so it goes no further.
        work[at(x, y)] = n > 0 ? Rgbf{float(s[0] / d), float(s[1] / d), float(s[2] / d)} : px[at(x, y)];
        // The entering pixel is added before the leaving one is taken away. The sums round, so the
        // other order could change the last bits and break the bitwise comparison.
        take(x + r + 1, 1);
        take(x - r, -1);
      }
    }
    for (int32_t x = 0; x < w; ++x) {
      double s[3] = {0, 0, 0};
      int64_t n = 0;
      auto take = [&](int32_t y, double sign) {
        if (y < 0 || y >= h || !m[at(x, y)]) return;
        // Reading from work lets px be overwritten in place: the value taken away later is still
        // the one that was added.
        const Rgbf& p = work[at(x, y)];
        s[0] += sign * double(p.r), s[1] += sign * double(p.g), s[2] += sign * double(p.b);
        n += int64_t(sign);
      };
      for (int32_t y = 0; y <= std::min(r, h - 1); ++y) take(y, 1);
      for (int32_t y = 0; y < h; ++y) {
        const double d = double(n);
        // A pixel whose mask is zero keeps its input value through all three rounds.
        if (m[at(x, y)] && n > 0) px[at(x, y)] = {float(s[0] / d), float(s[1] / d), float(s[2] / d)};
        take(y + r + 1, 1);
        take(y - r, -1);
      }
    }
  }
}

enum class Mask { All, Holes, Lone, EmptyRows, None };

std::vector<uint8_t> MakeMask(Mask kind, int32_t w, int32_t h) {
  std::vector<uint8_t> m(size_t(w) * size_t(h), kind == Mask::None || kind == Mask::Lone ? 0 : 1);
  uint32_t s = 77;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Steps for every pixel whatever the kind, wrapping modulo 2^32, so the holes depend on the
      // sides alone.
      s = s * 1664525u + 1013904223u;
      uint8_t& b = m[size_t(y) * size_t(w) + size_t(x)];
      // The top three bits give 0 to 7, so about one pixel in eight becomes a hole and another one
      // in eight gets an odd byte other than plain 1.
      if (kind == Mask::Holes && (s >> 29) == 0) b = 0;
      if (kind == Mask::Holes && (s >> 29) == 1) b = uint8_t(s >> 8) | 1;  // any non-zero byte counts
      // Clears rows 1, 4, 7 and so on, plus the middle column, which splits the remaining rows in
      // two. At width 1 that column is the whole picture, so the mask is empty.
      if (kind == Mask::EmptyRows && (y % 3 == 1 || x == w / 2)) b = 0;
    }
  // For 7 x 5 this is index 17, the pixel at x = 3, y = 2. It needs a picture with at least one
  // pixel.
  if (kind == Mask::Lone) m[m.size() / 2] = 1;
  return m;
}

std::vector<Rgbf> MakePixels(int32_t w, int32_t h) {
  std::vector<Rgbf> px(size_t(w) * size_t(h));
  uint32_t s = 12345;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Whole bytes, fractions, and blue as large values beside tiny ones:
      // the sums round while the large ones are in the window, and what
      // they leave behind shows in the means of the tiny ones, so another
      // order of additions or an inexact division gives other floats.
      const bool large = x < w / 3 || y < h / 3;
      // The braces fix the order of the calls from left to right, and blue draws one number on
      // either branch, so the sequence is the same with any compiler.
      px[size_t(y) * size_t(w) + size_t(x)] = {float(next() % 256), float(next() % 25600) / 100.0f,
                                               large ? 255.0f - float(next() % 3) : 1e-7f * float(next() % 100)};
    }
  return px;
}

TEST(BoxBlur, GivesThePlainRunningWindowsFloatsBitForBit) {
  struct Case {
    int32_t w, h;
    float radius;
  };
  const Case cases[] = {{1, 1, 1},   {1, 9, 2},    {9, 1, 2},    {7, 5, 0.3f}, {64, 3, 1},   {67, 9, 3},
                        {130, 21, 8}, {131, 40, 8}, {33, 17, 40}, {200, 2, 150}, {3, 70, 8}};
  const Mask masks[] = {Mask::All, Mask::Holes, Mask::Lone, Mask::EmptyRows, Mask::None};
  for (int level : {0, 1, 2})  // each instruction set the machine has
    for (const Case& c : cases)
      for (Mask mk : masks) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " radius " + std::to_string(c.radius) +
                     " mask " + std::to_string(int(mk)) + " level " + std::to_string(level));
        const std::vector<uint8_t> m = MakeMask(mk, c.w, c.h);
        std::vector<Rgbf> ours = MakePixels(c.w, c.h), plain = ours;
        OverrideBlurVectorLevel(level);
        BlurRgb(ours, m, c.w, c.h, c.radius);
        // Put back before the assertion, since a failed ASSERT leaves the test at once and later
        // tests would run at the forced level.
        OverrideBlurVectorLevel(-1);
        // BlurRgb gets the raw radius, so the reference has to reach the same whole one: 0.3
        // becomes 1, and 40 on a 33 x 17 picture becomes 33.
        const int32_t r = std::clamp(int32_t(std::round(std::max(c.radius, 1.0f))), 1, std::max(c.w, c.h));
        PlainBoxBlur(plain, m, c.w, c.h, r);
        // Comparing bytes is stricter than comparing floats with ==, which takes 0.0 and -0.0 as
        // equal.
        ASSERT_EQ(std::memcmp(ours.data(), plain.data(), ours.size() * sizeof(Rgbf)), 0);
      }
}

TEST(BoxBlur, ABandOfRowsAtATimeGivesTheSameFloats) {
  struct Case {
    int32_t w, h;
    float radius;
    Mask mask;
  };
  // The radii are whole numbers of at least 1 and below the longer side, because the reference run
  // further down gets them by a bare cast, without rounding or clamping.
  std::vector<Case> cases = {{67, 650, 1, Mask::All},  {67, 700, 8, Mask::Holes}, {130, 840, 40, Mask::EmptyRows},
                             {5, 901, 15, Mask::Lone}, {64, 1000, 3, Mask::All}, {3, 640, 1, Mask::Holes}};
  // Every radius the filter window offers by default, on odd sides whose
  // last block and last strip are cut short.
  for (int32_t r = 1; r <= 8; ++r) cases.push_back({131 + 2 * r, 641 + 37 * r, float(r), r % 2 ? Mask::Holes : Mask::All});
  for (int threads : {1, 3, 0})  // the tasks shared out differently
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " radius " + std::to_string(c.radius) +
                   " threads " + std::to_string(threads));
      WorkerPool::OverrideThreadCount(threads);
      const std::vector<uint8_t> m = MakeMask(c.mask, c.w, c.h);
      const std::vector<Rgbf> in = MakePixels(c.w, c.h);
      std::vector<Rgbf> whole = in, banded(in.size());
      std::vector<int> seen(size_t(c.h), 0);
      BlurRgb(whole, m, c.w, c.h, c.radius);
      const size_t w = size_t(c.w);
      // The first callback supplies the mask of one row, the second loads pixels and masks for
      // rows y0 up to but not including y1, and the third receives finished rows with their masks.
      ASSERT_TRUE(BlurRgbStreamed(
          c.w, c.h, c.radius,
          [&](int32_t y, uint8_t* row) { std::copy(&m[size_t(y) * w], &m[size_t(y + 1) * w], row); },
          [&](int32_t y0, int32_t y1, Rgbf* rows, uint8_t* masks) {
            std::copy(&in[size_t(y0) * w], &in[size_t(y1) * w], rows);
            std::copy(&m[size_t(y0) * w], &m[size_t(y1) * w], masks);
          },
          [&](int32_t y0, int32_t y1, Rgbf* rows, const uint8_t* masks) {
            std::copy(rows, rows + size_t(y1 - y0) * w, &banded[size_t(y0) * w]);
            EXPECT_TRUE(std::equal(masks, masks + size_t(y1 - y0) * w, &m[size_t(y0) * w]));
            for (int32_t y = y0; y < y1; ++y) ++seen[size_t(y)];
          }));
      WorkerPool::OverrideThreadCount(0);
      // A row left out counts 0 and one delivered twice counts 2, so the number of ones equals the
      // height only if each row came exactly once.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), c.h) << "every row leaves once";
      EXPECT_EQ(std::memcmp(whole.data(), banded.data(), whole.size() * sizeof(Rgbf)), 0);
      std::vector<Rgbf> plain = in;
      PlainBoxBlur(plain, m, c.w, c.h, int32_t(c.radius));
      EXPECT_EQ(std::memcmp(plain.data(), banded.data(), plain.size() * sizeof(Rgbf)), 0);
    }
  // A sink that fails part way: the failure comes back to the caller, no
  // thread is left waiting, and the next blur runs whole.
  for (int threads : {1, 3, 0}) {
    SCOPED_TRACE("failing sink, threads " + std::to_string(threads));
    WorkerPool::OverrideThreadCount(threads);
    const int32_t w = 40, h = 700;
    // Atomic because the sink may run on several threads at once.
    std::atomic<int32_t> rowsOut{0};
    auto blur = [&](int32_t failAt) {
      return BlurRgbStreamed(
          w, h, 4, [&](int32_t, uint8_t* row) { std::fill(row, row + w, 1); },
          [&](int32_t y0, int32_t y1, Rgbf* rows, uint8_t* masks) {
            std::fill(rows, rows + size_t(y1 - y0) * w, Rgbf{1, 2, 3});
            std::fill(masks, masks + size_t(y1 - y0) * w, 1);
          },
          [&](int32_t y0, int32_t y1, Rgbf*, const uint8_t*) {
            // Throws for the band that holds row failAt. With -1 no band matches, as y0 starts at
            // 0, so the same lambda also gives the run without failure.
            if (y0 <= failAt && failAt < y1) throw std::bad_alloc();
            rowsOut += y1 - y0;
          });
    };
    EXPECT_THROW(blur(333), std::bad_alloc);
    // Bands finished before the throw may already have been counted.
    rowsOut = 0;
    EXPECT_TRUE(blur(-1));
    EXPECT_EQ(rowsOut.load(), h);
    WorkerPool::OverrideThreadCount(0);
  }
  // Too short for a band to save anything: the caller blurs the whole picture.
  const std::vector<uint8_t> m(40 * 300, 1);
  // The callbacks are null, so the refusal has to come before any of them is used.
  EXPECT_FALSE(BlurRgbStreamed(40, 300, 8, nullptr, nullptr, nullptr));
}

TEST(BoxBlur, BothBlursGiveTheSameFloatsOnOneThread) {
  const int32_t w = 301, h = 97;
  const std::vector<uint8_t> m = MakeMask(Mask::Holes, w, h);
  std::vector<Rgbf> many = MakePixels(w, h), one = many, smoothMany = many, smoothOne = many;
  BlurRgb(many, m, w, h, 8);
  BilateralSmooth(smoothMany, m, w, h, 3, 30);
  WorkerPool::OverrideThreadCount(1);
  BlurRgb(one, m, w, h, 8);
  BilateralSmooth(smoothOne, m, w, h, 3, 30);
  WorkerPool::OverrideThreadCount(0);
  EXPECT_EQ(std::memcmp(many.data(), one.data(), many.size() * sizeof(Rgbf)), 0);
  EXPECT_EQ(std::memcmp(smoothMany.data(), smoothOne.data(), many.size() * sizeof(Rgbf)), 0);
  // Guards against an empty pass: a smoothing that changed nothing would also agree with itself on
  // any number of threads.
  EXPECT_NE(std::memcmp(smoothMany.data(), MakePixels(w, h).data(), many.size() * sizeof(Rgbf)), 0);
}

TEST(BoxBlur, ColourConversionsGiveThePlainBytesAtEveryLevel) {
  // Guns at the rounding and clamping edges; lengths around the sixteen
  // pixels the vector code takes at once.
  const float edges[] = {0.49999997f, 0.5f,     2.5f,      254.49998f, 254.5f, 255.5f, 1e9f,  -0.5f,
                         -1e-30f,     NAN,      INFINITY,  -INFINITY,  127.5f, 1e-30f, 253.5f, 100.0f, 7.0f};
  auto gun = [](float v) -> uint32_t {
    // Written as a negation so that NaN, for which every comparison is false, gives 0 along with
    // zero and the negatives.
    if (!(v > 0)) return 0;
    // The sum is taken in double because 0.49999997f + 0.5f rounds up to 1 in float. The cap comes
    // before the cast, as infinity doesn't fit an integer.
    return uint32_t(std::min(std::floor(double(v) + 0.5), 255.0));
  };
  for (int level : {0, 1, 2})
    for (size_t n : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(51)})
      for (bool fill : {false, true}) {
        SCOPED_TRACE("level " + std::to_string(level) + " length " + std::to_string(n) + (fill ? " fill" : ""));
        std::vector<uint32_t> colours(n);
        std::vector<Rgbf> guns(n);
        std::vector<uint8_t> write(n);
        uint32_t s = 5;
        for (size_t i = 0; i < n; ++i) {
          s = s * 1664525u + 1013904223u;
          const uint8_t alphas[] = {0, 127, 128, 255};
          // The four alphas sit at the ends and on both sides of the opacity threshold of 128.
          colours[i] = (s & 0xFFFFFFu) | uint32_t(alphas[(s >> 24) % 4]) << 24;
          // Since 3 and 17 share no factor, 17 pixels bring every edge value to every channel, and
          // 51 pair each of them with all three write bytes as well.
          guns[i] = {edges[(3 * i) % 17], edges[(3 * i + 1) % 17], edges[(3 * i + 2) % 17]};
          // 0x80 has its low bit clear, so code that tested that bit instead of the whole byte
          // would miss the pixel.
          write[i] = uint8_t(i % 3 == 1 ? 0 : i % 3 == 2 ? 0x80 : 1);
        }
        OverrideBlurVectorLevel(level);
        // The conversion can give neither -1 nor, for opacity, 9, so an element it left untouched
        // shows up below.
        std::vector<Rgbf> floats(n, Rgbf{-1, -1, -1});
        std::vector<uint8_t> opaque(n, 9);
        RgbaToRgbf(colours.data(), n, floats.data(), opaque.data());
        std::vector<uint8_t> opacity(n, 9);
        RgbaOpacity(colours.data(), n, opacity.data());
        EXPECT_EQ(opacity, opaque);
        std::vector<uint32_t> out(n, 0xDEADBEEFu);
        RgbfToRgba(guns.data(), write.data(), colours.data(), n, out.data(), fill);
        OverrideBlurVectorLevel(-1);
        for (size_t i = 0; i < n; ++i) {
          const uint32_t c = colours[i];
          ASSERT_EQ(floats[i], (Rgbf{float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))})) << i;
          ASSERT_EQ(opaque[i], AlphaOf(c) >= 128 ? 1 : 0) << i;
          // A written pixel takes its guns from the floats and its alpha from the source: guns
          // 2.5, 0.5 and 254.5 over alpha 0x7F give 0x7FFF0103. An unwritten one becomes the
          // source colour with fill, and otherwise keeps what out held before.
          const uint32_t expected = write[i] ? gun(guns[i].r) | gun(guns[i].g) << 8 | gun(guns[i].b) << 16 |
                                                   (c & 0xFF000000u)
                                             : fill ? c : 0xDEADBEEFu;
          ASSERT_EQ(out[i], expected) << i;
        }
      }
}

}  // namespace
}  // namespace qrl
