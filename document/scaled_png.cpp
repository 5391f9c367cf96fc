/*
 * Enlarges the current frame by a whole factor, so that each pixel becomes a square block, and
 * encodes the result as a PNG. Each row is widened once and then copied down as often as the
 * factor says.
 */
#include <lodepng.h>

#include <algorithm>
#include <cstring>

#include "document/document.h"

namespace qrl {

bool Document::ScaledPng(int32_t scale, int32_t bound, std::vector<uint8_t>& png, std::string& error,
                         int32_t& pngWidth, int32_t& pngHeight) const {
  png.clear();
  if (width <= 0 || height <= 0) {
    error = "The picture is empty.";
    return false;
  }
  const int32_t longer = std::max(width, height);
  // A scale below 1 asks for the smallest factor that brings the longer side to at least 256: for
  // 100 it is (256 + 99) / 100 = 3.
  if (scale < 1) scale = std::max(1, (256 + longer - 1) / longer);
  const int32_t fit = std::max(1, bound / longer);
  // The bound limits the enlarging but never shrinks: a picture already longer than the bound
  // keeps factor 1.
  const int32_t f = std::max(1, std::min(scale, fit));

  const std::vector<uint32_t> pixels = FlattenFrameRgba(currentFrame, VisibleLayerMask());
  const size_t outWidth = size_t(width) * size_t(f), outHeight = size_t(height) * size_t(f);
  std::vector<uint8_t> rgba(outWidth * outHeight * 4);
  std::vector<uint8_t> row(outWidth * 4);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = row.data();
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
      const uint8_t bytes[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
      for (int32_t i = 0; i < f; ++i, out += 4) std::memcpy(out, bytes, 4);
    }
    for (int32_t i = 0; i < f; ++i)
      std::memcpy(rgba.data() + (size_t(y) * size_t(f) + size_t(i)) * row.size(), row.data(), row.size());
  }

  lodepng::State state;
  // Otherwise lodepng may choose a smaller colour type than the RGBA set below.
  state.encoder.auto_convert = 0;
  state.info_raw.colortype = LCT_RGBA;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = LCT_RGBA;
  state.info_png.color.bitdepth = 8;
  if (lodepng::encode(png, rgba.data(), unsigned(outWidth), unsigned(outHeight), state) != 0) {
    png.clear();
    error = "The picture couldn't be made into a PNG.";
    return false;
  }
  pngWidth = int32_t(outWidth);
  pngHeight = int32_t(outHeight);
  return true;
}

}  // namespace qrl
