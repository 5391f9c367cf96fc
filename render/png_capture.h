#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// Writes RGBA rows (top to bottom) as a PNG file. False with a sentence in
// error when it could not be encoded or written.
bool WritePngCapture(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width,
                     uint32_t height, std::string& error);

}  // namespace qrl
