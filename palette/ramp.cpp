/*
 * Works out the colours between two ends: RampColour gives a single step, straight in RGB or round
 * the hue, and BlendRamp fills a run of list entries with straight steps.
 */
#include "palette/ramp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "palette/colour_convert.h"

namespace qrl {

void BlendRamp(std::vector<Rgb>& colours, size_t from, size_t to) {
  const size_t lo = std::min(from, to), hi = std::max(from, to);
  if (hi >= colours.size() || hi - lo < 2) return;
  const Rgb start = colours[lo], end = colours[hi];
  for (size_t i = lo + 1; i < hi; ++i) colours[i] = RampColour(start, end, double(i - lo) / double(hi - lo), false);
}


Rgb RampColour(Rgb start, Rgb end, double t, bool roundTheHue) {
  if (!roundTheHue) {
    const auto mix = [t](uint8_t s, uint8_t e) {
      const double v = s + t * (double(e) - double(s));
      return uint8_t(std::clamp(std::round(v), 0.0, 255.0));
    };
    return Rgb{mix(start.r, end.r), mix(start.g, end.g), mix(start.b, end.b)};
  }
  Hsv a = RgbToHsv(start), b = RgbToHsv(end);
  if (a.s <= 0.0001f) a.h = b.h;
  if (b.s <= 0.0001f) b.h = a.h;
  double dh = double(b.h) - a.h;
  if (dh > 180) dh -= 360;
  else if (dh < -180) dh += 360;
  // Red to blue is 0 to 240, so dh becomes -120 and halfway is -60: HsvToRgb has to take hues
  // outside 0..360.
  const double h = a.h + t * dh;
  return HsvToRgb(float(h), float(a.s + t * (double(b.s) - a.s)), float(a.v + t * (double(b.v) - a.v)));
}

}  // namespace qrl
