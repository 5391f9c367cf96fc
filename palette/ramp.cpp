#include "palette/ramp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qrl {

void BlendRamp(std::vector<Rgb>& colours, size_t from, size_t to) {
  const size_t lo = std::min(from, to), hi = std::max(from, to);
  if (hi >= colours.size() || hi - lo < 2) return;
  const Rgb start = colours[lo], end = colours[hi];
  const auto mix = [](uint8_t s, uint8_t e, double t) {
    const double v = s + t * (double(e) - double(s));
    return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
  };
  for (size_t i = lo + 1; i < hi; ++i) {
    const double t = double(i - lo) / double(hi - lo);
    colours[i] = Rgb{mix(start.r, end.r, t), mix(start.g, end.g, t), mix(start.b, end.b, t)};
  }
}

}  // namespace qrl
