/*
 * Cuts text into pieces and turns digits into numbers without consulting the locale. TrimBlanks,
 * LineReader and SplitWords return views into the caller's text, so that text must outlive them,
 * while the base64 and lower-case helpers build new strings. Only LineReader keeps state between
 * calls: the unread rest and a line count.
 */
#include "base/text.h"

namespace qrl {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool LineReader::Next(std::string_view& line) {
  if (rest_.empty()) return false;
  const size_t end = rest_.find('\n');
  line = rest_.substr(0, end);
  // "one\n" leaves an empty rest here, so the next call returns false instead of giving an empty
  // last line.
  rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // Blanks at the end of the text leave i equal to start, and no empty word is added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string DecodeBase64Text(std::string_view text, bool stopAtPadding) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' && stopAtPadding) break;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else continue;
    accumulator = (accumulator << 6) | uint32_t(v);
    bits += 6;
    // At most one byte is ready per character. "TWE=" brings 18 bits: "M" leaves after the second
    // character, "a" after the third, and the 2 bits left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((accumulator >> bits) & 0xFF));
    }
  }
  return out;
}

std::string LowerCaseAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool SixHexDigits(std::string_view word, Rgb& out) {
  if (word.size() != 6) return false;
  int v[6];
  for (int i = 0; i < 6; ++i)
    if ((v[i] = HexDigit(word[size_t(i)])) < 0) return false;
  // Written only once all six digits have parsed, so a failure leaves out untouched.
  out = {uint8_t(v[0] * 16 + v[1]), uint8_t(v[2] * 16 + v[3]), uint8_t(v[4] * 16 + v[5])};
  return true;
}

}  // namespace qrl
