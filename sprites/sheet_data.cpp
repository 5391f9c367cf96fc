/*
 * Holds the overlap check on a sheet's placements and the text, number and file-name helpers. The
 * parsers work on local copies and write their outputs only on success, so a caller may try one
 * and fall back on false. Sprite names are split after ExtensionDot has found a real extension,
 * while the numbered files of a set are split at the first dot by SplitNumberedName, on which
 * FindMultipackSet builds. Nothing is kept between calls, and letters and digits are judged as
 * ASCII whatever the locale.
 */
#include "sprites/sheet_data.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <system_error>

namespace qrl {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Bytes outside ASCII must match exactly; only A-Z and a-z are folded.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Replaces every `from` by the one character `to`, searching again from just
// after each replacement. One pass over the text, so a long text full of
// entities takes no longer than it is long.
void ReplaceEvery(std::string& text, const std::string& from, char to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  // Everything before `copied` is already in `out` or replaced. The search resumes there in the
  // old text, so a replacement is never matched again. `from` must not be empty, or `copied` would
  // stop advancing.
  size_t copied = 0;
  for (; at != std::string::npos; at = text.find(from, copied)) {
    out.append(text, copied, at - copied);
    out += to;
    copied = at + from.size();
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

}  // namespace

bool SheetData::FindOverlap(std::string& first, std::string& second) const {
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SheetSprite& a = sprites[i];
    // A quarter turn swaps the sides on the sheet. The sums below are made in 64 bits so that a
    // large position plus a size can't overflow.
    const int64_t aw = a.rotated ? a.h : a.w, ah = a.rotated ? a.w : a.h;
    for (size_t j = i + 1; j < sprites.size(); ++j) {
      const SheetSprite& b = sprites[j];
      if (a.page != b.page) continue;
      const int64_t bw = b.rotated ? b.h : b.w, bh = b.rotated ? b.w : b.h;
      if (a.x == b.x && a.y == b.y && aw == bw && ah == bh) continue;  // one picture under two names
      // Strict comparisons let rectangles share an edge: with x = 0 and width 10, a neighbour at x
      // = 10 fails 10 < 10 and doesn't overlap.
      const bool across = int64_t(a.x) < b.x + bw && int64_t(b.x) < a.x + aw;
      const bool down = int64_t(a.y) < b.y + bh && int64_t(b.y) < a.y + ah;
      if (across && down) {
        first = a.name;
        second = b.name;
        return true;
      }
    }
  }
  return false;
}

bool ScanSheetInteger(std::string_view text, size_t& at, int64_t& value, bool skipBlanks) {
  // Work on a copy, so that `at` stays put when only blanks or a lone sign are found.
  size_t i = at;
  if (skipBlanks)
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  // Once past 2^40 the value stops growing, though further digits are still consumed. The last
  // step taken gives at most about 1.1e13, far inside 64 bits.
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v > (int64_t(1) << 40) ? v : v * 10 + (text[i] - '0');  // beyond 2^40 it stays huge
  value = negative ? -v : v;
  at = i;
  return true;
}

std::string SheetNumberText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  std::string text = buffer;
  for (char& c : text)
    if (c == ',') c = '.';  // whatever the C library's locale
  return text;
}

double SheetFraction(std::string_view text) {
  // The number is rebuilt here in a form from_chars accepts; unlike strtod, that function ignores
  // the locale's decimal sign.
  std::string digits;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits += text[i++];
  size_t mantissa = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits.size() < 400) digits += text[i++], ++mantissa;
  if (i < text.size() && text[i] == '.') {
    digits += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits.size() < 800) digits += text[i++], ++mantissa;
  }
  if (mantissa == 0) return 0.0;
  // An exponent counts only with a digit in it: "2e" and "2e+" both read as 2.
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] == '0') ++j;
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
        if (exponent.size() < 13) exponent += text[j];
      digits += exponent;
    }
  }
  // from_chars takes a minus sign but no plus.
  if (digits[0] == '+') digits.erase(0, 1);
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars leaves `value` untouched when out of range, so the exponent's sign decides:
  // "1e-999" gives 0, "1e999" infinity.
  if (read.ec == std::errc::result_out_of_range)
    return digits.find("e-") != std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
  return value;
}

std::string TrimSheetText(const std::string& text) {
  // The end is cut first and then bounds the search from the front, so a text of blanks comes out
  // empty.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
    --end;
  size_t begin = 0;
  while (begin < end) {
    const unsigned char c = static_cast<unsigned char>(text[begin]);
    if (c != ' ' && c != '\t' && c != 0xEF && c != 0xBB && c != 0xBF) break;
    ++begin;
  }
  return text.substr(begin, end - begin);
}

std::optional<size_t> ExtensionDot(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const size_t after = name.size() - dot - 1;
  if (after < 1 || after > 9) return std::nullopt;
  // Requiring a letter keeps a frame number from passing as an extension: "run.03" has none,
  // "clip.mp3" has one.
  bool letter = false;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (IsAsciiLetter(c))
      letter = true;
    else if (!IsAsciiDigit(c))
      return std::nullopt;  // a slash or backslash after it included
  }
  if (!letter) return std::nullopt;
  return dot;
}

std::string NameWithoutExtension(const SheetSprite& sprite) {
  const std::optional<size_t> dot = ExtensionDot(sprite.name);
  return dot ? sprite.name.substr(0, *dot) : sprite.name;
}

bool SplitTrailingNumber(const std::string& name, std::string& base, int32_t& number) {
  const std::optional<size_t> dot = ExtensionDot(name);
  const std::string stem = dot ? name.substr(0, *dot) : name;
  size_t digits = 0;
  while (digits < stem.size() && IsAsciiDigit(stem[stem.size() - 1 - digits])) ++digits;
  // Nine digits at most, as 999999999 still fits in 32 bits.
  if (digits == 0 || digits > 9) return false;
  int32_t value = 0;
  for (size_t i = stem.size() - digits; i < stem.size(); ++i) value = value * 10 + (stem[i] - '0');
  std::string rest = stem.substr(0, stem.size() - digits);
  // All separators before the number go, so "run_03", "run - 03" and "run/03" share the base
  // "run". A name such as "_07" has nothing left and is refused.
  while (!rest.empty()) {
    const char c = rest.back();
    if (c != '_' && c != '-' && c != ' ' && c != '/' && c != '.' && c != '\\') break;
    rest.pop_back();
  }
  if (rest.empty()) return false;
  base = rest;
  number = value;
  return true;
}

std::string DecodeXmlEntities(const std::string& text) {
  std::string out = text;
  ReplaceEvery(out, "&lt;", '<');
  ReplaceEvery(out, "&gt;", '>');
  ReplaceEvery(out, "&quot;", '"');
  ReplaceEvery(out, "&apos;", '\'');
  // The ampersand must come last: "&amp;lt;" then ends as the text "&lt;" instead of being decoded
  // twice into "<".
  ReplaceEvery(out, "&amp;", '&');
  return out;
}

bool SplitNumberedName(const std::string& fileName, std::string& prefix, std::string& extension, int32_t& number) {
  // The first dot, so a compound ending stays whole: "hero-1.atlas.json" gives "hero-",
  // ".atlas.json" and 1. The prefix keeps its separator and may be empty, as in "2.json".
  const size_t dot = fileName.find('.');
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  size_t digits = 0;
  while (digits < stem.size() && IsAsciiDigit(stem[stem.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > 6) return false;
  int32_t value = 0;
  for (size_t i = stem.size() - digits; i < stem.size(); ++i) value = value * 10 + (stem[i] - '0');
  prefix = stem.substr(0, stem.size() - digits);
  extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
  number = value;
  return true;
}

std::vector<std::string> FindMultipackSet(const std::string& fileName, const std::vector<std::string>& candidates) {
  std::string prefix, extension;
  int32_t number = 0;
  if (!SplitNumberedName(fileName, prefix, extension, number)) return {};
  // One file a number: the first met in the candidates' order stays.
  std::map<int32_t, std::string> byNumber;
  for (const std::string& candidate : candidates) {
    std::string otherPrefix, otherExtension;
    int32_t otherNumber = 0;
    if (!SplitNumberedName(candidate, otherPrefix, otherExtension, otherNumber)) continue;
    if (!SameIgnoringAsciiCase(otherPrefix, prefix) || !SameIgnoringAsciiCase(otherExtension, extension)) continue;
    // emplace keeps an existing entry, so of "sheet1.json" and "sheet01.json" the earlier
    // candidate stays. The map orders by number, which puts sheet2 before sheet10.
    byNumber.emplace(otherNumber, candidate);
  }
  // `fileName` itself counts only if it is among the candidates.
  if (byNumber.size() < 2) return {};
  std::vector<std::string> set;
  for (const auto& [n, name] : byNumber) set.push_back(name);
  return set;
}

}  // namespace qrl
