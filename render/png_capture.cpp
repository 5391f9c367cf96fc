#include "render/png_capture.h"

#include <lodepng.h>

#include <fstream>

namespace qrl {

bool WritePngCapture(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
                     uint32_t height, std::string& error) {
  std::vector<unsigned char> png;
  unsigned code = lodepng::encode(png, rgba, width, height, LCT_RGBA, 8);
  if (code) {
    error = std::string("The picture could not be encoded: ") + lodepng_error_text(code) + ".";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  if (!out) {
    error = "Could not write " + path + ".";
    return false;
  }
  return true;
}

}  // namespace qrl
