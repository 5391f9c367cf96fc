#pragma once
#include <cstdint>

namespace qrl {

// A run of pixels on one row with what to paint there. Readers take
// min(x0, x1)..max(x0, x1).
struct ColourSpan {
  int32_t y = 0;
  int32_t x0 = 0;
  int32_t x1 = 0;
  // A colour number; with `rgb` a packed 24-bit colour; in a true-colour
  // picture before blending, -2 and -3 stand for the two drawing colours. After
  // blending: final 32-bit colours (true colour) or colour numbers.
  int32_t colour = 0;
  int32_t blend = -1;    // strength percent for Blend mode; -1: the options' strength
  bool rgb = false;
  int32_t strength = 255;  // coverage 0..255
  bool operator==(const ColourSpan&) const = default;
};

}  // namespace qrl
