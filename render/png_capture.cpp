/*
 * Encodes the picture to PNG in memory first and only then hands it to the file writer, so an
 * encoding failure, including too few bytes for the stated size, returns before any writing
 * starts.
 */
#include "render/png_capture.h"

#include "document/png_file.h"
#include "platform/safe_file.h"

namespace qrl {

bool WritePngCapture(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
                     uint32_t height, std::string& error) {
  std::vector<unsigned char> png;
  // Code 84 is LodePNG's for too few pixels.
  const unsigned code = rgba.size() / 4 < size_t(width) * size_t(height)
                            ? 84
                            : EncodePngPlain(rgba.data(), width, height, true, png);
  if (code) {
    error = "The picture could not be encoded: " + PngErrorText(code) + ".";
    return false;
  }
  return WriteFileSafely(path, png, error);
}

}  // namespace qrl
