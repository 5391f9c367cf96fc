#pragma once
// Colours written as text: "#RRGGBB" and the forms a user may type.
#include <string>
#include <string_view>

#include "base/rgb.h"

namespace qrl {

// Reads a typed colour: every hexadecimal digit is collected in order and
// everything else ("#", spaces, other letters) is ignored. Exactly 6 digits
// give red, green and blue (two digits each, most significant first); exactly
// 3 are doubled one by one (#f0a is FF00AA). Any other count fails and leaves
// `colour` alone.
bool ParseHexRgb(std::string_view text, Rgb& colour);

// "#RRGGBB" in capitals.
std::string HexText(Rgb colour);

}  // namespace qrl
