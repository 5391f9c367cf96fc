#include "render/png_capture.h"

#include <lodepng.h>

#include "platform/safe_file.h"

namespace qrl {

bool WritePngCapture(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
                     uint32_t height, std::string& error) {
  std::vector<unsigned char> png;
  unsigned code = lodepng::encode(png, rgba, width, height, LCT_RGBA, 8);
  if (code) {
    error = std::string("The picture could not be encoded: ") + lodepng_error_text(code) + ".";
    return false;
  }
  return WriteFileSafely(path, png, error);
}

}  // namespace qrl
