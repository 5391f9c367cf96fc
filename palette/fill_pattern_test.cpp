/*
 * Checks the hash against a hand-computed value, the noise against the hash at and between lattice
 * points, and each pattern's range over a grid that spans negative coordinates. The canvas weave
 * is then probed pixel by pixel.
 */
#include "palette/fill_pattern.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(FillPattern, HashAndNoise) {
  EXPECT_EQ(PatternHash(0, 0, 0), 0.0);
  // With y and seed 0, the word for x = 1 is the x multiplier itself.
  uint32_t h = 374761393u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  EXPECT_EQ(PatternHash(1, 0, 0), double(h & 0xFFFF) / 65536.0);
  for (int32_t x : {-7, 0, 3, 1000000}) {
    SCOPED_TRACE(x);
    // At whole coordinates both fractions are 0, so only the first corner counts.
    EXPECT_DOUBLE_EQ(PatternNoise(x, x * 2 - 1, 9), PatternHash(x, x * 2 - 1, 9));
  }
  double mid = PatternNoise(0.5, 0.5, 9);
  double corners[4] = {PatternHash(0, 0, 9), PatternHash(1, 0, 9), PatternHash(0, 1, 9), PatternHash(1, 1, 9)};
  // The smoothing curve maps 0.5 to 0.5, which weights the four corners equally.
  EXPECT_DOUBLE_EQ(mid, (corners[0] + corners[1] + corners[2] + corners[3]) / 4);
  EXPECT_LT(PatternHash(-1, -1, 0xFFFFFFFFu), 1.0);
}

TEST(FillPattern, Patterns) {
  const double canvasTop = 0.85 * 0.75 + 0.15 * 65535.0 / 65536.0;
  for (int32_t y = -40; y < 40; ++y)
    for (int32_t x = -40; x < 40; ++x) {
      EXPECT_EQ(PatternValue(PatternKind::None, x, y), 0);
      EXPECT_EQ(PatternValue(PatternKind(4), x, y), 0);
      for (PatternKind k : {PatternKind::Paper, PatternKind::Chalk}) {
        double v = PatternValue(k, x, y);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 1);
        ASSERT_EQ(v, PatternValue(k, x, y));
      }
      double c = PatternValue(PatternKind::Canvas, x, y);
      // The lower thread value alone gives 0.85 * 0.2 = 0.17.
      ASSERT_GE(c, 0.17);
      ASSERT_LE(c, canvasTop);
    }
  // Block (0, 0) has horizontal threads (first and last rows), block (1, 0) vertical ones.
  EXPECT_GE(PatternValue(PatternKind::Canvas, 1, 0), 0.6375);
  // 0.6375 is 0.85 * 0.75, the least a raised thread gives; the lower one reaches at most 0.17 +
  // 0.15 = 0.32.
  EXPECT_LT(PatternValue(PatternKind::Canvas, 1, 1), 0.6375);
  EXPECT_GE(PatternValue(PatternKind::Canvas, 4, 1), 0.6375);
  EXPECT_LT(PatternValue(PatternKind::Canvas, 5, 0), 0.6375);
  // Negative coordinates: x = -1 lies in block 0 (rounded towards zero), x = -5
  // in block -1 with vertical threads, mx = 3.
  EXPECT_LT(PatternValue(PatternKind::Canvas, -1, 1), 0.6375);
  EXPECT_GE(PatternValue(PatternKind::Canvas, -5, 1), 0.6375);
}

}  // namespace
}  // namespace qrl
