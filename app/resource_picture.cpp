/*
 * Decoding, scaling and rounding run in one pass order: PNG bytes become 8-bit RGBA, then
 * premultiplied doubles, then, if too wide, a horizontal and a vertical shrink that share one
 * weighting helper. Rounding to bytes waits until the end, so the two shrinks don't add up
 * rounding errors.
 */
#include "app/resource_picture.h"

#include <lodepng.h>

#include <algorithm>

namespace qrl {
namespace {

// Calls f(source index, weight) for the source cells that destination cell i
// of `to` cells covers when `from` cells shrink to `to`; the weights add to 1.
template <typename F>
void ForCover(int32_t from, int32_t to, int32_t i, F&& f) {
  // From 5 cells to 2, share is 2.5; cell 1 covers 2.5 to 5, so sources 2, 3 and 4 weigh 0.2, 0.4
  // and 0.4.
  const double share = double(from) / double(to), start = i * share, end = (i + 1) * share;
  for (int32_t s = int32_t(start); s < from && s < end; ++s)
    f(s, (std::min(end, double(s + 1)) - std::max(start, double(s))) / share);
}

}  // namespace

bool DecodeResourcePicture(const uint8_t* png, size_t size, int32_t widthLimit, ResourcePicture& out) {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  if (!png || size == 0 || lodepng::decode(rgba, w, h, png, size, LCT_RGBA, 8) != 0) return false;
  if (w == 0 || h == 0) return false;
  int32_t width = int32_t(w), height = int32_t(h);
  // Premultiplied blue, green, red and alpha, as doubles while scaling.
  std::vector<double> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const double a = rgba[i + 3];
    // Weighting by alpha before averaging keeps the hidden colour of transparent pixels from
    // bleeding into visible edges.
    pixels[i + 0] = rgba[i + 2] * a / 255.0;
    pixels[i + 1] = rgba[i + 1] * a / 255.0;
    pixels[i + 2] = rgba[i + 0] * a / 255.0;
    pixels[i + 3] = a;
  }
  if (widthLimit > 0 && width > widthLimit) {
    const int32_t newWidth = widthLimit;
    // The product is taken in 64 bits so it can't overflow; 1000 x 5 limited to 100 gives 0,
    // raised to 1.
    const int32_t newHeight = std::max<int32_t>(1, int32_t(int64_t(widthLimit) * height / width));
    std::vector<double> across(size_t(newWidth) * size_t(height) * 4, 0.0);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < newWidth; ++x)
        ForCover(width, newWidth, x, [&](int32_t s, double weight) {
          for (int c = 0; c < 4; ++c)
            across[(size_t(y) * size_t(newWidth) + size_t(x)) * 4 + size_t(c)] +=
                pixels[(size_t(y) * size_t(width) + size_t(s)) * 4 + size_t(c)] * weight;
        });
    std::vector<double> down(size_t(newWidth) * size_t(newHeight) * 4, 0.0);
    for (int32_t y = 0; y < newHeight; ++y)
      ForCover(height, newHeight, y, [&](int32_t s, double weight) {
        for (size_t i = 0; i < size_t(newWidth) * 4; ++i)
          down[size_t(y) * size_t(newWidth) * 4 + i] += across[size_t(s) * size_t(newWidth) * 4 + i] * weight;
      });
    pixels.swap(down);
    width = newWidth;
    height = newHeight;
  }
  out.width = width;
  out.height = height;
  out.bgra.resize(pixels.size());
  // Adding 0.5 makes the truncating cast round to nearest: 100.39 stores 100, 127.5 stores 128.
  for (size_t i = 0; i < pixels.size(); ++i) out.bgra[i] = uint8_t(std::min(255.0, pixels[i] + 0.5));
  return true;
}

}  // namespace qrl
