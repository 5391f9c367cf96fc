/*
 * Works out where an animated brush goes and how it looks on the way: position, turn, size and
 * fade for each step, evenly spaced points along lines, turned and scaled brush pixels, and faded
 * stamps. The functions keep no state between calls. MotionPathPoints builds on Ease and
 * CatmullRom, LinePathPoints on ResamplePath, and StampFadedBrush writes what ForEachFadedPixel
 * lets through.
 */
#include "paint/motion_paths.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "document/document.h"
#include "base/rounding.h"

namespace qrl {

double Ease(double t, bool in, bool out) {
  if (in && out) return t * t * (3 - 2 * t);
  if (in) return t * t;
  if (out) return 1 - (1 - t) * (1 - t);
  return t;
}

// At t = 0 this is exactly b and at t = 1 exactly c; a and d only bend the curve between them, the
// slope at b being (c - a) / 2.
double CatmullRom(double a, double b, double c, double d, double t) {
  return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
}

std::vector<MoveStep> MotionPathPoints(const AnimatedMove& move) {
  const int32_t n = std::clamp(move.frames, 1, Document::kMaxFrames);
  std::vector<MoveKey> keys = move.keys;
  // Works on a copy, as the caller may give the keys in any order. Keys on the same frame keep
  // their given order.
  std::stable_sort(keys.begin(), keys.end(), [](const MoveKey& a, const MoveKey& b) { return a.frame < b.frame; });
  std::vector<MoveStep> steps;
  steps.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    // For 4 frames t runs 0, 1/3, 2/3, 1 with reachEnd and 0, 1/4, 1/2, 3/4 without. A single
    // frame stays at the start, which also avoids dividing by n - 1 = 0.
    double t = n == 1 ? 0 : (move.reachEnd ? double(i) / (n - 1) : double(i) / n);
    MoveStep s;
    // The fade follows the plain t, not the eased one, with or without keys.
    s.fade = std::clamp((move.fadeFrom + (move.fadeTo - move.fadeFrom) * t) / 100, 0.0, 1.0);
    // A path needs two keys; a lone key is ignored and the start and "move by" settings apply.
    if (keys.size() < 2) {
      const double e = Ease(t, move.easeIn, move.easeOut);
      s.x = move.startX + e * move.moveX;
      s.y = move.startY + e * move.moveY;
      s.turn = e * move.degrees;
      s.size = (move.sizeFrom + (move.sizeTo - move.sizeFrom) * e) / 100;
    } else {
      // Steps before the first key or after the last hold at that key. Easing acts on the whole
      // stretch of keys, not on each part: with keys at 0 and 10 and easeIn, step 5 looks up frame
      // 2.5. The span g is at least 1 so that keys on one frame don't divide by zero.
      const double f = keys.front().frame, g = std::max(1.0, double(keys.back().frame) - f);
      const double h = std::clamp((i - f) / g, 0.0, 1.0);
      const double o = f + g * Ease(h, move.easeIn, move.easeOut);
      // Finds the pair of keys around o, stopping at the last pair. With keys at 0, 4 and 10, o =
      // 4 stays in the first pair and o = 5 is in the second.
      size_t j = 0;
      while (j + 2 < keys.size() && o > keys[j + 1].frame) ++j;
      const MoveKey& k0 = keys[j];
      const MoveKey& k1 = keys[j + 1];
      const double u = k0.frame < k1.frame ? std::clamp((o - k0.frame) / double(k1.frame - k0.frame), 0.0, 1.0) : 0.0;
      s.x = k0.x + (k1.x - k0.x) * u;
      s.y = k0.y + (k1.y - k0.y) * u;
      s.turn = k0.turn + (k1.turn - k0.turn) * u;
      s.size = k0.size + (k1.size - k0.size) * u;
      if (move.smoothPath) {
        // At either end of the path the missing neighbour is replaced by the end key itself. Only
        // the position is curved; turn and size stay linear.
        const MoveKey& km = j == 0 ? k0 : keys[j - 1];
        const MoveKey& k2 = j + 2 < keys.size() ? keys[j + 2] : k1;
        s.x = CatmullRom(km.x, k0.x, k1.x, k2.x, u);
        s.y = CatmullRom(km.y, k0.y, k1.y, k2.y, u);
      }
    }
    steps.push_back(s);
  }
  return steps;
}

std::vector<PathPoint> ResamplePath(const std::vector<PathPoint>& points, double spacing) {
  std::vector<PathPoint> out;
  if (points.empty()) return out;
  const double N = std::isfinite(spacing) ? std::max(spacing, 1.0) : 1.0;
  out.push_back(points.front());
  // The distance walked since the last point placed, carried over corners. With spacing 2 and two
  // sides of 3, the first side leaves 1 over, so the second gets points at 1 and 3.
  double b = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const PathPoint P = points[i - 1], Q = points[i];
    const double d = std::hypot(Q.x - P.x, Q.y - P.y);
    double s = N - b, last = -1;
    // The small allowance keeps a point that rounding puts just past the end of the segment.
    for (; s <= d + 1e-9; s += N) {
      out.push_back(PathPoint{P.x + (Q.x - P.x) * s / d, P.y + (Q.y - P.y) * s / d});
      last = s;
    }
    b = last < 0 ? b + d : d - last;
  }
  return out;
}

std::vector<PathPoint> LinePathPoints(double x0, double y0, double x1, double y1, double spacing) {
  return ResamplePath({PathPoint{x0, y0}, PathPoint{x1, y1}}, spacing);
}

std::vector<int32_t> TurnBrushPixels(const std::vector<int32_t>& pixels, int32_t width, int32_t height,
                                     double degrees, double scale, int32_t& outWidth, int32_t& outHeight) {
  outWidth = outHeight = 1;
  if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height)) return {-1};
  double deg = std::isfinite(degrees) ? std::fmod(degrees, 360.0) : 0.0;
  if (deg < 0) deg += 360;
  const double a = deg * M_PI / 180;
  // cos(90 degrees) comes out as a tiny number instead of 0; snapping keeps quarter turns exact.
  auto snap = [](double v) {
    for (double t : {0.0, 1.0, -1.0})
      if (std::fabs(v - t) < 1e-9) return t;
    return v;
  };
  const double c = snap(std::cos(a)), s = snap(std::sin(a));
  const double sc = std::isfinite(scale) ? std::max(scale, 0.01) : 1.0;
  const double u = width / 2.0, v = height / 2.0;
  // Half the width and height of the box around the turned brush, taken from its four corners.
  double mx = 0, my = 0;
  for (double x : {-u, u})
    for (double y : {-v, v}) {
      mx = std::max(mx, std::fabs(x * c - y * s));
      my = std::max(my, std::fabs(y * c + x * s));
    }
  outWidth = int32_t(std::clamp<int64_t>(RoundHalfAway(2 * sc * mx), 1, 4096));
  outHeight = int32_t(std::clamp<int64_t>(RoundHalfAway(2 * sc * my), 1, 4096));
  std::vector<int32_t> out(size_t(outWidth) * outHeight, -1);
  for (int32_t r = 0; r < outHeight; ++r)
    for (int32_t col = 0; col < outWidth; ++col) {
      // Goes backwards from each result pixel's centre to the brush pixel under it, so the result
      // has no holes. Pixels that land outside the brush stay -1.
      const double rx = (col + 0.5 - outWidth / 2.0) / sc, ry = (r + 0.5 - outHeight / 2.0) / sc;
      const double sx = std::floor(rx * c + ry * s + u + 1e-9), sy = std::floor(ry * c - rx * s + v + 1e-9);
      if (sx >= 0 && sy >= 0 && sx < width && sy < height)
        out[size_t(r) * outWidth + col] = pixels[size_t(sy) * width + size_t(sx)];
    }
  return out;
}

void ForEachFadedPixel(int32_t planeWidth, int32_t planeHeight, double cx, double cy,
                       const std::vector<int32_t>& pixels, int32_t width, int32_t height, double fade,
                       const std::function<void(size_t at, int32_t value)>& visit) {
  static constexpr int32_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  if (!(fade > 0) || width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height)) return;
  // Limited before the conversion, because a double too large for int64_t has no defined result. A
  // width of 3 at cx = 4 covers 3 to 5.
  const int64_t left = int64_t(std::floor(std::clamp(cx - width / 2.0 + 0.5, -1e12, 1e12)));
  const int64_t top = int64_t(std::floor(std::clamp(cy - height / 2.0 + 0.5, -1e12, 1e12)));
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      const int32_t v = pixels[size_t(j) * width + i];
      const int64_t x = left + i, y = top + j;
      if (v < 0 || x < 0 || y < 0 || x >= planeWidth || y >= planeHeight) continue;
      // The pattern is tied to the plane, not the brush, so overlapping stamps of one fade drop
      // the same pixels. At 0.5 the entries 0 to 7 pass, 8 of 16. The bounds check above must come
      // first, as a negative x or y would give a negative index.
      if (fade < 1 && !(fade > (kBayer4[y % 4][x % 4] + 0.5) / 16)) continue;
      visit(size_t(y) * size_t(planeWidth) + size_t(x), v);
    }
}

void StampFadedBrush(std::vector<uint8_t>& plane, int32_t planeWidth, int32_t planeHeight, double cx, double cy,
                     const std::vector<int32_t>& pixels, int32_t width, int32_t height, double fade) {
  // A plane that doesn't fit its stated size is left untouched, since the indices handed to the
  // visitor are checked only against width and height.
  if (plane.size() != size_t(std::max(planeWidth, 0)) * size_t(std::max(planeHeight, 0))) return;
  ForEachFadedPixel(planeWidth, planeHeight, cx, cy, pixels, width, height, fade,
                    [&](size_t at, int32_t v) { plane[at] = uint8_t(v & 255); });
}

}  // namespace qrl
