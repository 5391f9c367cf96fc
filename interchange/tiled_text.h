#pragma once
// Small pieces of text that both Tiled writers put together.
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

// "#rrggbb" in lower-case hex.
inline std::string TiledHexColour(uint8_t r, uint8_t g, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

}  // namespace qrl
