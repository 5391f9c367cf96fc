/*
 * Checks, repairs and writes UTF-8 byte by byte. ValidUtf8Length holds the rules for what is well
 * formed; IsValidUtf8 and SanitiseUtf8 walk a text by the lengths it returns and differ only in
 * what they do at a 0. The path helpers check nothing, so bad bytes pass through them.
 */
#include "base/utf8.h"

namespace qrl {

size_t ValidUtf8Length(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  // char may be signed, so bytes are compared as unsigned values.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms, so they fall through to the final return 0 with the
  // stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // This must come before the reads below, which would otherwise run past the end of a cut-off
  // sequence.
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidUtf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string SanitiseUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidUtf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on one byte only, so a good sequence right after a bad byte is still found.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  // A char string is the native encoding on Linux and is taken byte for byte;
  // going through char8_t would make the library check and convert it.
  return std::filesystem::path(std::string(text));
}

std::string PathToUtf8(const std::filesystem::path& path) { return path.native(); }

// The leading byte takes the top bits and each later byte six more: U+00E9 gives 0xC0 | 3 = C3,
// then 0x80 | 0x29 = A9. Surrogates are not refused here, though ValidUtf8Length rejects the bytes
// they make.
void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace qrl
