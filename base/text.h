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

// Walks a text line by line without copying it. Each line comes without its
// line feed and without a carriage return just before it; a line feed at the
// very end of the text starts no further line.
//   LineReader lines(text);
//   for (std::string_view line; lines.Next(line);) ...
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  // The next line into `line`; false once the text is used up.
  bool Next(std::string_view& line);
  // The number of the line Next gave last, counting from 1.
  size_t Number() const { return number_; }

 private:
  std::string_view rest_;
  size_t number_ = 0;
};

// The words of a text: its runs of characters other than white space.
std::vector<std::string_view> SplitWords(std::string_view text);

inline bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Base64 of either alphabet ("+" and "/", or "-" and "_"): every other
// character, white space included, is skipped; with `stopAtPadding` the
// first "=" ends the text, otherwise "=" is skipped too.
std::string DecodeBase64Text(std::string_view text, bool stopAtPadding);

// The text with A-Z made a-z (other bytes, UTF-8 included, as they are).
std::string LowerCaseAscii(std::string text);

// Exactly six hexadecimal digits (either case) as a colour, RRGGBB; false for
// anything else.
bool SixHexDigits(std::string_view word, Rgb& out);
// The value of a hexadecimal digit (either case), or -1.
int HexDigit(char c);

}  // namespace qrl
