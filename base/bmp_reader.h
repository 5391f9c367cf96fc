#pragma once
// The BMP reader itself, below the picture documents so that the model
// textures read BMP as the picture files do (export/simple_pictures.h wraps it).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct BmpPicture {
  int32_t width = 0;
  int32_t height = 0;
  bool isPalette = false;        // `indices` and `palette` hold the picture
  std::vector<uint8_t> indices;  // one colour number a pixel, rows from the top
  std::vector<Rgb> palette;
  std::vector<uint32_t> rgba;    // one PackRgba colour a pixel, rows from the top
};

// Asked with the header's width and height before any pixel is made: true to
// go on, or false with a sentence in `error`.
using BmpSizeCheck = std::function<bool(int32_t width, int32_t height, std::string& error)>;

// 1, 2, 4 and 8 bits a pixel (8-bit and 4-bit run-length too) as colour
// numbers with their palette; 16, 24 and 32 bits (bit fields too) as RGBA.
// OS/2 1.x headers too. False with a sentence in `error`.
bool DecodeBmp(const std::vector<uint8_t>& bytes, const BmpSizeCheck& sizeOk, BmpPicture& picture, std::string& error);

}  // namespace qrl
