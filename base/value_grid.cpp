/*
 * Reshapes grids of values by copying whole values into a new grid that starts out see-through.
 * Scaling, perspective and rotation go through the target pixels and look up the source pixel for
 * each, so enlarging leaves no holes. Shearing and bending go through the source instead and push
 * each row or column by a whole number of pixels, so no two pixels land on the same place. The
 * transforms share no state and leave their input as it was.
 */
#include "base/value_grid.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"

namespace qrl {

namespace {

// Filled with -1, so a target pixel that no transform writes stays see-through.
ValueGrid Blank(int32_t w, int32_t h) { return ValueGrid{w, h, std::vector<int32_t>(size_t(w) * size_t(h), -1)}; }

}  // namespace

ValueGrid ScaleGrid(const ValueGrid& g, int32_t newWidth, int32_t newHeight) {
  if (!g.Valid()) return g;
  const int32_t nw = std::clamp(newWidth, 1, kMaxGridSide), nh = std::clamp(newHeight, 1, kMaxGridSide);
  ValueGrid out = Blank(nw, nh);
  for (int32_t y = 0; y < nh; ++y) {
    // The half takes the target pixel's centre: 3 rows scaled to 2 read rows floor(0.75) = 0 and
    // floor(2.25) = 2. The min keeps rounding from reaching one row past the end.
    const int32_t sy = std::min(int32_t(std::floor(double(g.height) * (y + 0.5) / nh)), g.height - 1);
    for (int32_t x = 0; x < nw; ++x) {
      const int32_t sx = std::min(int32_t(std::floor((x + 0.5) * g.width / nw)), g.width - 1);
      out.values[size_t(y) * nw + x] = g.values[size_t(sy) * g.width + sx];
    }
  }
  return out;
}

// With 3 rows and a factor of 1 the middle row is 1, d is 1, and the rows slide by -1, 0 and 1 in
// a grid 2 wider.
ValueGrid ShearGrid(const ValueGrid& g, double s) {
  if (!g.Valid() || !std::isfinite(s)) return g;
  const double m = (g.height - 1) / 2.0;
  // The widening is kept within the transforms' size limit.
  const int32_t d = int32_t(std::min<double>(std::ceil(std::fabs(s) * m), kMaxGridSide));
  ValueGrid out = Blank(g.width + 2 * d, g.height);
  for (int32_t y = 0; y < g.height; ++y) {
    // Clamped before rounding, so a huge factor still gives a number that fits the integer.
    const int64_t f = RoundHalfAway(std::clamp((y - m) * s, -1e9, 1e9));
    for (int32_t x = 0; x < g.width; ++x) {
      const int64_t nx = d + f + x;
      // The slide can exceed d only when d was cut to kMaxGridSide; pixels pushed outside are then
      // dropped.
      if (nx >= 0 && nx < out.width) out.values[size_t(y) * out.width + size_t(nx)] = g.values[size_t(y) * g.width + x];
    }
  }
  return out;
}

ValueGrid BendGrid(const ValueGrid& g, double amount, bool columns) {
  if (!g.Valid() || !std::isfinite(amount) || std::fabs(amount) < 0.5) return g;
  const double bend = std::clamp(amount, -double(kMaxGridSide), double(kMaxGridSide));
  const int32_t e = int32_t(std::ceil(std::fabs(bend)));
  const int32_t nw = columns ? g.width : g.width + e, nh = columns ? g.height + e : g.height;
  // A negative bend moves pixels towards lower coordinates, so everything first shifts by e to
  // stay at 0 or above.
  const int32_t base = bend < 0 ? e : 0;
  ValueGrid out = Blank(nw, nh);
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) {
      const int32_t v = g.values[size_t(y) * g.width + x];
      if (v < 0) continue;
      int64_t nx = x, ny = y;
      if (!columns) {
        // t is 0 at the middle and nears 1 at the ends. With 4 rows and a bend of 4, row 0 has t =
        // 0.5625 and moves round(1.75) = 2, while row 1 has t = 0.0625 and moves 4.
        const double t = std::pow(2 * (y + 0.5) / g.height - 1, 2);
        nx = x + RoundHalfAway((1 - t) * bend) + base;
      } else {
        const double t = std::pow(2 * (x + 0.5) / g.width - 1, 2);
        ny = y + RoundHalfAway((1 - t) * bend) + base;
      }
      if (nx >= 0 && ny >= 0 && nx < nw && ny < nh) out.values[size_t(ny) * nw + size_t(nx)] = v;
    }
  return out;
}

// Works in two passes: the four corners are projected to find the box of the result, then each
// pixel of that box is traced back to the flat source. The source is centred on the origin, with
// the eye at distance D.
ValueGrid PerspectiveGrid(const ValueGrid& g, double tilt, double turn, double distance) {
  if (!g.Valid() || !std::isfinite(tilt) || !std::isfinite(turn) || std::isnan(distance)) return g;
  if (std::fabs(tilt) < 0.01 && std::fabs(turn) < 0.01) return g;
  const double a = -std::clamp(tilt, -85.0, 85.0) * M_PI / 180, be = -std::clamp(turn, -85.0, 85.0) * M_PI / 180;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(be), sb = std::sin(be);
  const double W = g.width, H = g.height;
  const double D = std::max(W, H) * std::clamp(distance, 1.0, 1e6);
  double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
  for (double X : {-W / 2, W / 2})
    for (double Y : {-H / 2, H / 2}) {
      // Keeps the depth above zero, so a corner level with the eye or behind it cannot divide by
      // zero or flip sign.
      const double z = std::max(Y * sa * cb - X * sb + D, 1e-6);
      const double px = (X * cb + Y * sa * sb) * D / z, py = Y * ca * D / z;
      minx = std::min(minx, px);
      maxx = std::max(maxx, px);
      miny = std::min(miny, py);
      maxy = std::max(maxy, py);
    }
  // The small slack stops rounding noise from adding an empty column or row when an edge falls on
  // a whole number.
  auto side = [](double hi, double lo0) {
    return int32_t(std::clamp(std::ceil(hi - 1e-6) - lo0, 1.0, double(kMaxGridSide)));
  };
  const double X0 = std::floor(std::clamp(minx + 1e-6, -1e9, 1e9)), Y0 = std::floor(std::clamp(miny + 1e-6, -1e9, 1e9));
  const int32_t nw = side(std::clamp(maxx, -1e9, 1e9), X0), nh = side(std::clamp(maxy, -1e9, 1e9), Y0);
  ValueGrid out = Blank(nw, nh);
  for (int32_t i = 0; i < nh; ++i)
    for (int32_t j = 0; j < nw; ++j) {
      const double px = X0 + j + 0.5, py = Y0 + i + 0.5;
      const double den = px * sb * ca - py * sa + cb * ca * D;
      // Here the line of sight runs almost along the tilted plane and has no usable crossing; a k
      // of zero or less below would put the crossing behind the eye.
      if (std::fabs(den) < 1e-9) continue;
      const double k = cb * ca * D / den;
      if (k <= 0) continue;
      // The 1e-9 keeps a point that rounding left just under a pixel's edge in that pixel.
      const double fx = std::floor(k * px * cb - (k * D - D) * sb + W / 2 + 1e-9);
      const double fy = std::floor(k * px * sb * sa + k * py * ca + (k * D - D) * sa * cb + H / 2 + 1e-9);
      if (fx >= 0 && fx < W && fy >= 0 && fy < H) out.values[size_t(i) * nw + j] = g.values[size_t(fy) * g.width + size_t(fx)];
    }
  return out;
}

ValueGrid RotateGrid(const ValueGrid& g, double degrees) {
  if (!g.Valid() || !std::isfinite(degrees)) return g;
  const double th = std::fmod(degrees, 360.0) * M_PI / 180;
  const double c = std::cos(th), s = std::sin(th);
  const double W = g.width, H = g.height;
  // Half the width and height of the box around the turned rectangle.
  const double gx = (H * std::fabs(s) + W * std::fabs(c)) / 2, gy = (H * std::fabs(c) + W * std::fabs(s)) / 2;
  const int32_t nw = int32_t(std::max<int64_t>(1, RoundHalfAway(2 * gx)));
  const int32_t nh = int32_t(std::max<int64_t>(1, RoundHalfAway(2 * gy)));
  ValueGrid out = Blank(nw, nh);
  const double mx = (W - 1) / 2, my = (H - 1) / 2, nx = (nw - 1) / 2.0, ny = (nh - 1) / 2.0;
  for (int32_t i = 0; i < nh; ++i)
    for (int32_t j = 0; j < nw; ++j) {
      const double dx = j - nx, dy = i - ny;
      // Turns the target's offset from its centre back into the source. A 3 x 2 grid turned by 90
      // degrees becomes 2 x 3, and its top left pixel reads column 0, row 1, the old bottom left.
      const int64_t sx = RoundHalfAway(dx * c + dy * s + mx), sy = RoundHalfAway(my - dx * s + dy * c);
      if (sx >= 0 && sy >= 0 && sx < g.width && sy < g.height)
        out.values[size_t(i) * nw + j] = g.values[size_t(sy) * g.width + size_t(sx)];
    }
  return out;
}

}  // namespace qrl
