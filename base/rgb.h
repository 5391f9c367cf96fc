#pragma once
#include <cstdint>

namespace qrl {

// A colour of a palette or a machine: three bytes.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// 32-bit colours hold red in the lowest byte, then green, blue and alpha.
inline uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}
inline uint32_t PackRgba(Rgb c, uint8_t a = 255) { return PackRgba(c.r, c.g, c.b, a); }
inline uint8_t RedOf(uint32_t c) { return uint8_t(c); }
inline uint8_t GreenOf(uint32_t c) { return uint8_t(c >> 8); }
inline uint8_t BlueOf(uint32_t c) { return uint8_t(c >> 16); }
inline uint8_t AlphaOf(uint32_t c) { return uint8_t(c >> 24); }

// The weighted distance of two colours that the whole program uses to find a
// nearest colour: 3 dr^2 + 4 dg^2 + 2 db^2 (the eye is most sensitive to
// green, least to blue); 0 for equal colours.
inline int32_t ColourDistance(Rgb a, Rgb b) {
  const int32_t dr = int32_t(a.r) - b.r, dg = int32_t(a.g) - b.g, db = int32_t(a.b) - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace qrl
