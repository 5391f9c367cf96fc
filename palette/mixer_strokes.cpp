/*
 * Spaces the dabs of a drag and finds the palette entry closest to a mixed colour. The difference
 * that NearestColourSeen reports is the number DifferenceWords puts into words.
 */
#include "palette/mixer_strokes.h"

#include <algorithm>
#include <cmath>

#include "palette/colour_convert.h"

namespace qrl {

std::vector<MixPoint> MixStrokePoints(MixPoint last, MixPoint now, double size) {
  const double dx = now.x - last.x, dy = now.y - last.y;
  const double step = std::max(size / 3.0, 0.5);
  const double steps = std::floor(std::hypot(dx, dy) / step);
  // Clamping before the cast keeps the value in int32_t range, and the minimum of 1 makes a click
  // without movement still lay a dab.
  const int32_t n = int32_t(std::clamp(steps, 1.0, 100000.0));
  std::vector<MixPoint> points;
  points.reserve(size_t(n));
  for (int32_t i = 1; i <= n; ++i) {
    const double t = double(i) / n;
    points.push_back({last.x + t * dx, last.y + t * dy});
  }
  return points;
}

int32_t NearestColourSeen(const std::vector<Rgb>& palette, Rgb colour, double& difference) {
  difference = 1e30;
  int32_t best = 0;
  const Lab target = RgbToLab(colour.r, colour.g, colour.b);
  for (size_t i = 0; i < palette.size(); ++i) {
    const Rgb c = palette[i];
    const double d = Ciede2000(target, RgbToLab(c.r, c.g, c.b));
    // The strict comparison keeps the earlier of two equal colours.
    if (d < difference) {
      difference = d;
      best = int32_t(i);
    }
  }
  return best;
}

const char* DifferenceWords(double difference) {
  if (difference < 1) return ", too close to see";
  if (difference < 2.3) return ", hard to see";
  return "";
}

}  // namespace qrl
