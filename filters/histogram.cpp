/*
 * Clears the 256 counts, then adds one for each pixel that passes the selection and opacity tests,
 * at the bin of its channel value. The checks before the loops choose the source once: 32-bit
 * colours are measured pixel by pixel, colour numbers go through a table built from the palette.
 */
#include "filters/histogram.h"

#include <algorithm>

namespace qrl {
namespace {

uint8_t ChannelValue(uint8_t r, uint8_t g, uint8_t b, int32_t channel) {
  switch (channel) {
    case 1: return r;
    case 2: return g;
    case 3: return b;
    default: break;
  }
  // The half rounds to the nearest level: pure red gives 76.245 + 0.5, cut to 76.
  const float v = 0.299f * r + 0.587f * g + 0.114f * b + 0.5f;
  return uint8_t(std::clamp(int32_t(v), 0, 255));
}

}  // namespace

void Histogram(const FilterImage& image, int32_t channel, std::array<uint32_t, 256>& counts) {
  counts.fill(0);
  const int32_t w = image.width, h = image.height;
  if (w < 1 || h < 1) return;
  const size_t count = size_t(w) * size_t(h);
  const bool rgba = image.rgba && image.rgba->size() == count;
  const size_t colours = image.palette.size() / 3;
  if (!rgba && (colours == 0 || !image.pixels || image.pixels->size() != count)) return;
  // A table of each colour number's value saves a lookup a pixel.
  std::array<uint8_t, 256> byNumber{};
  for (size_t n = 0; n < 256 && !rgba; ++n) {
    // At least one colour is certain here, so the subtraction can't wrap. With 3 colours, number 9
    // reads entry 2, which starts at byte 6.
    const size_t k = std::min(n, colours - 1) * 3;
    byNumber[n] = ChannelValue(image.palette[k], image.palette[k + 1], image.palette[k + 2], channel);
  }
  const bool restricted = image.selection && !image.selection->Empty();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (restricted && !image.selection->Inside(x, y)) continue;
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (rgba) {
        const uint32_t c = (*image.rgba)[i];
        if ((c >> 24) < 128) continue;
        ++counts[ChannelValue(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), channel)];
      } else {
        const uint8_t n = (*image.pixels)[i];
        if (n != image.transparent) ++counts[byNumber[n]];
      }
    }
}

}  // namespace qrl
