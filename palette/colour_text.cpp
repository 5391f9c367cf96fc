/*
 * Turns typed text into a colour by gathering up to six digits before deciding, and a colour back
 * into text that the parser accepts.
 */
#include "palette/colour_text.h"

#include <cstdio>

#include "base/text.h"

namespace qrl {
bool ParseHexRgb(std::string_view text, Rgb& colour) {
  int digits[6];
  size_t count = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) continue;
    if (count == 6) return false;  // a seventh digit: no colour of ours
    digits[count++] = d;
  }
  if (count == 3) {
    // Times 17 repeats a digit: f is 15, and 15 * 17 = 255 = 0xFF.
    colour = Rgb{uint8_t(digits[0] * 17), uint8_t(digits[1] * 17), uint8_t(digits[2] * 17)};
    return true;
  }
  if (count == 6) {
    colour = Rgb{uint8_t(digits[0] * 16 + digits[1]), uint8_t(digits[2] * 16 + digits[3]),
                 uint8_t(digits[4] * 16 + digits[5])};
    return true;
  }
  return false;
}

std::string HexText(Rgb colour) {
  char text[8];
  // Seven characters and the closing zero fill the eight bytes exactly.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return text;
}

}  // namespace qrl
