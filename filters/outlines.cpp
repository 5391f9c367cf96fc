/*
 * Marks outline pixels by one of three tests, each reading the untouched input and writing a
 * separate result, so the order of pixels doesn't matter. Brightness is worked out once for the
 * whole picture, since two of the tests look at it again for many neighbours. Unpainted pixels are
 * never marked.
 */
#include "filters/outlines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qrl {

std::vector<uint8_t> ExtractOutlines(const std::vector<Rgb>& pixels, const std::vector<uint8_t>& mask, int32_t width,
                                     int32_t height, int32_t kind, float threshold) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> out(count, 0);
  if (pixels.size() != count || mask.size() != count) return out;
  std::vector<float> lum(count);
  for (size_t i = 0; i < count; ++i) lum[i] = 0.299f * pixels[i].r + 0.587f * pixels[i].g + 0.114f * pixels[i].b;
  auto at = [width](int32_t x, int32_t y) { return size_t(y) * size_t(width) + size_t(x); };
  auto painted = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < width && y < height && mask[at(x, y)]; };
  std::vector<float> window;
  window.reserve(81);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = at(x, y);
      if (!mask[i]) continue;
      const float l = lum[i];
      if (kind == int32_t(OutlineKind::ShapeEdges)) {
        out[i] = !painted(x + 1, y) || !painted(x - 1, y) || !painted(x, y + 1) || !painted(x, y - 1);
      } else if (kind == int32_t(OutlineKind::Edges)) {
        float v[3][3];
        float sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            // A missing neighbour takes the centre's brightness, so the border of the painted area
            // is no edge in itself.
            v[dy + 1][dx + 1] = painted(x + dx, y + dy) ? lum[at(x + dx, y + dy)] : l;
            sum += v[dy + 1][dx + 1];
          }
        const float gx = (v[0][2] + 2 * v[1][2] + v[2][2]) - (v[0][0] + 2 * v[1][0] + v[2][0]);
        const float gy = (v[2][0] + 2 * v[2][1] + v[2][2]) - (v[0][0] + 2 * v[0][1] + v[0][2]);
        // A step of 10 between two flat sides sums to 40, so dividing by 4 puts the threshold in
        // brightness levels.
        if (threshold >= std::sqrt(gx * gx + gy * gy) / 4) continue;
        // Keeps the darker side of the step, which makes the line thinner.
        out[i] = l <= sum / 9;
      } else {
        window.clear();
        for (int32_t dy = -4; dy <= 4; ++dy)
          for (int32_t dx = -4; dx <= 4; ++dx)
            if (painted(x + dx, y + dy)) window.push_back(lum[at(x + dx, y + dy)]);
        // The centre is painted, so the window is never empty and its middle element exists.
        std::nth_element(window.begin(), window.begin() + ptrdiff_t(window.size() / 2), window.end());
        out[i] = window[window.size() / 2] - threshold > l;
      }
    }
  return out;
}

}  // namespace qrl
