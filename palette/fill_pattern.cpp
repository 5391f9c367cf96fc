/*
 * Turns a pixel position and a seed into repeatable grain. Start folds both into one word and
 * Finish scrambles it into a fraction below 1; PatternNoise blends four such fractions from the
 * surrounding lattice points. PatternValue combines them with weights that add up to 1, which
 * keeps its results below 1.
 */
#include "palette/fill_pattern.h"

#include <cmath>

namespace qrl {

namespace {

constexpr uint32_t kX = 374761393u, kY = 668265263u, kSeed = 2048144777u;

double Finish(uint32_t h) {
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return double(h & 0xFFFFu) / 65536.0;
}

// Unsigned wrap-around keeps this linear in x and y, so adding kX to a result gives the word for x
// + 1. PatternNoise relies on that for its corners.
uint32_t Start(int32_t x, int32_t y, uint32_t seed) { return uint32_t(x) * kX + uint32_t(y) * kY - seed * kSeed; }

}  // namespace

double PatternHash(int32_t x, int32_t y, uint32_t seed) { return Finish(Start(x, y, seed)); }

double PatternNoise(double u, double v, uint32_t seed) {
  double fx = std::floor(u), fy = std::floor(v);
  double tx = u - fx, ty = v - fy;
  uint32_t h = Start(int32_t(int64_t(fx)), int32_t(int64_t(fy)), seed);
  double c00 = Finish(h), c10 = Finish(h + kX), c01 = Finish(h + kY), c11 = Finish(h + kX + kY);
  double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  return (c00 + (c10 - c00) * sx) * (1 - sy) + (c01 + (c11 - c01) * sx) * sy;
}

double PatternValue(PatternKind kind, int32_t x, int32_t y) {
  switch (kind) {
    case PatternKind::Paper: return 0.35 * PatternNoise(x / 3.0, y / 3.0, 2) + 0.65 * PatternHash(x, y, 1);
    case PatternKind::Canvas: {
      int32_t qx = x / 4, qy = y / 4;
      // Adding 4 brings negative remainders into 0..3: x = -5 gives -1, then 3.
      int32_t mx = ((x % 4) + 4) % 4, my = ((y % 4) + 4) % 4;
      bool across = ((int64_t(qx) + qy) & 1) != 0;
      int32_t m = across ? mx : my;
      double thread = (m == 0 || m == 3) ? 0.75 : 0.2;
      return 0.85 * thread + 0.15 * PatternHash(x, y, 3);
    }
    case PatternKind::Chalk:
      return 0.5 * PatternNoise(x / 2.5, y / 2.5, 5) + 0.25 * PatternHash(x, y, 4) +
             0.25 * PatternNoise(x / 7.0, y / 7.0, 6);
    default: return 0;
  }
}

}  // namespace qrl
