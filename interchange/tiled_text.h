#pragma once
// Small pieces of text that both Tiled writers put together.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qrl {

// Text for a TMX attribute: & < > and " escaped; line feeds, tabs and
// carriage returns as "&#10;", "&#9;" and "&#13;" when `lineFeeds` (texts
// that must come back as they were), else copied. The other control
// characters below 32 can't stand in an XML file at all, not even as
// references, and are left out: one of them would make the whole map
// unreadable.
inline std::string TiledXmlEscape(std::string_view text, bool lineFeeds) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n':
      case '\t':
      case '\r':
        if (lineFeeds) out += c == '\n' ? "&#10;" : c == '\t' ? "&#9;" : "&#13;";
        else out += c;
        break;
      default:
        if (static_cast<unsigned char>(c) >= 32) out += c;
    }
  }
  return out;
}

// ` name="value"`, the value as it stands (the caller escapes it).
inline void TiledXmlAttr(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// One member of a one-line JSON object: " " before the first, ", " before
// the others; the value as it stands.
inline void TiledJsonMember(std::string& out, bool& first, const char* key, std::string_view value) {
  out += first ? " " : ", ";
  first = false;
  out += '"';
  out += key;
  out += "\": ";
  out += value;
}

// A number as Tiled writes it: the shortest text that reads back as the
// same value (12.3, not 12.300000000000001); whole numbers below 1e15 in
// magnitude without a fraction, other numbers from 1e-4 up in plain
// decimals; NaN and infinity as "null". The float form gives the float's
// shortest text (0.3 for 0.3f).
template <typename Real>
inline std::string TiledNumberOf(Real value) {
  if (!std::isfinite(value)) return "null";
  char text[400];
  const Real magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || (magnitude >= Real(1e-4) && magnitude < Real(1e15));
  const std::to_chars_result r = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                       : std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}
inline std::string TiledNumber(double value) { return TiledNumberOf(value); }
inline std::string TiledNumber(float value) { return TiledNumberOf(value); }

// "#rrggbb" in lower-case hex.
inline std::string TiledHexColour(uint8_t r, uint8_t g, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

}  // namespace qrl
