/*
 * Converts 32-bit numbers to and from bytes, lowest first, by shifts, so the host's own byte order
 * does not matter to the integers.
 */
#pragma once
// Little-endian numbers in the model files' bytes.
#include <cstdint>
#include <cstring>
#include <vector>

namespace qrl::le {

// Needs four readable bytes at `p`, at any alignment.
inline uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float F32(const uint8_t* p) {
  const uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(out, u);
}

}  // namespace qrl::le
