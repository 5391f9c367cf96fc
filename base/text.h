#pragma once
// Small helpers for reading the program's own text formats: white space is the
// C locale's (space, tab, line feed, vertical tab, form feed, carriage return),
// whatever the user's locale says.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/extension.h"
#include "base/rgb.h"

namespace qrl {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without white space at either end.
std::string_view TrimBlanks(std::string_view text);

// The words of a text: its runs of characters other than white space.
std::vector<std::string_view> SplitWords(std::string_view text);

inline bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The text with A-Z made a-z (other bytes, UTF-8 included, as they are).
std::string LowerCaseAscii(std::string text);

// Exactly six hexadecimal digits (either case) as a colour, RRGGBB; false for
// anything else.
bool SixHexDigits(std::string_view word, Rgb& out);
// The value of a hexadecimal digit (either case), or -1.
int HexDigit(char c);

}  // namespace qrl
