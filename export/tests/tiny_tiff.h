#pragma once
// A hand-made TIFF for the readers' tests: a little-endian file whose first
// directory holds the entries given (tag, type, count, value), sorted as
// written, followed by 64 bytes of 0x55 for whatever offsets point at.
#include <array>
#include <cstdint>
#include <vector>

namespace qrl::testing {

inline std::vector<uint8_t> TinyTiff(const std::vector<std::array<uint32_t, 4>>& entries) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  put16(uint32_t(entries.size()));
  for (const auto& e : entries) {
    put16(e[0]), put16(e[1]), put32(e[2]);
    if (e[1] == 3 && e[2] == 1) put16(e[3]), put16(0);
    else put32(e[3]);
  }
  put32(0);
  b.resize(b.size() + 64, 0x55);
  return b;
}

}  // namespace qrl::testing
