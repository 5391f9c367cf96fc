/*
 * Turns attribute texts from Tiled files into numbers, colours, paths and map objects, taking what
 * can be read from the start of a text and falling back to 0, black or the caller's value instead
 * of reporting an error. The attribute readers look a name up and hand its text to the number
 * readers; the object reader builds a whole MapObject from those together with the point, colour
 * and property readers. Template ids are matched to the map's tile sets by comparing paths that
 * have both been normalised. Nothing is kept between calls.
 */
#include "interchange/tiled_common.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "interchange/tiled_map.h"
#include "interchange/tiled_properties.h"

namespace qrl {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a real number at the start of `text`; `used` is how many characters
// it took (0 when there is no number).
double RealPrefix(std::string_view text, size_t& used) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  // from_chars takes no leading "+", so the sign is read here and put back at the return. A second
  // sign fails the digit test below, so "+-5" gives no number.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Only digits or a point followed by a digit start a number (no "inf",
  // "nan" or hexadecimal forms).
  if (i >= text.size() || !(IsDigit(text[i]) || (text[i] == '.' && i + 1 < text.size() && IsDigit(text[i + 1])))) {
    used = 0;
    return 0.0;
  }
  double value = 0.0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) {
    used = 0;
    return 0.0;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small: from_chars leaves the value alone; find the end
    // and give a saturated or zero value.
    size_t end = i;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
    // The value counts as tiny when the rest of the text has no digit from 1 to 9, or when a
    // negative exponent follows the digits. So "1e-999" gives 0 and "1e999" the largest finite
    // double, never infinity.
    const bool tiny = text.substr(i).find_first_of("123456789") == std::string_view::npos ||
                      (end < text.size() && (text[end] == 'e' || text[end] == 'E') && end + 1 < text.size() &&
                       text[end + 1] == '-');
    value = tiny ? 0.0 : std::numeric_limits<double>::max();
  }
  // The end pointer is past the whole number even when it was out of range. Counting from the
  // start of `text` includes the leading spaces and sign, so ReadPoints can go on exactly where
  // the number stopped.
  used = size_t(result.ptr - text.data());
  return negative ? -value : value;
}

// The points text of a polygon or polyline: "x,y x,y ...".
void ReadPoints(std::string_view text, std::vector<MapPoint>& points) {
  // Pairs read before a bad one stay in `points`. The comma must follow x directly, so "3 ,4" ends
  // the list, while spaces after the comma are skipped by RealPrefix.
  size_t i = 0;
  while (i < text.size()) {
    size_t used = 0;
    const double x = RealPrefix(text.substr(i), used);
    if (used == 0) return;
    i += used;
    if (i >= text.size() || text[i] != ',') return;
    ++i;
    const double y = RealPrefix(text.substr(i), used);
    if (used == 0) return;
    i += used;
    points.push_back(MapPoint{x, y});
    while (i < text.size() && text[i] == ' ') ++i;
  }
}

}  // namespace

int32_t TiledInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + (text[i++] - '0');
    // Holding the value at 2^32 after each digit keeps the next multiplication within 64 bits. It
    // is still beyond both 32-bit limits, so the clamps below work for any length of digits.
    if (value > int64_t(1) << 32) value = int64_t(1) << 32;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

double TiledReal(std::string_view text) {
  size_t used = 0;
  return RealPrefix(text, used);
}

uint32_t TiledUnsigned(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  // A minus sign isn't taken here: "-1" stops before its first digit and gives 0.
  if (i < text.size() && text[i] == '+') ++i;
  uint64_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + uint64_t(text[i++] - '0');
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  return uint32_t(value);
}

int32_t RoundTiledInt(double value) {
  if (!std::isfinite(value)) return 0;
  const double r = std::round(value);  // halves away from 0
  // Both limits are exact as doubles, so the cast below can't overflow. 2147483647.5 rounds to
  // 2147483648 and gives 0, where TiledInt would clamp.
  if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max())) return 0;
  return int32_t(r);
}

int32_t TmxInt(const XmlElement& element, std::string_view name, int32_t fallback) {
  const std::string* v = element.FindAttribute(name);
  return v ? TiledInt(*v) : fallback;
}

double TmxReal(const XmlElement& element, std::string_view name, double fallback) {
  const std::string* v = element.FindAttribute(name);
  return v ? TiledReal(*v) : fallback;
}

uint32_t TmxUnsigned(const XmlElement& element, std::string_view name, uint32_t fallback) {
  const std::string* v = element.FindAttribute(name);
  return v ? TiledUnsigned(*v) : fallback;
}

bool TmxFlag(const XmlElement& element, std::string_view name, bool fallback) {
  const std::string* v = element.FindAttribute(name);
  return v ? TiledInt(*v) != 0 : fallback;
}

MapObject ReadTmxObject(const XmlElement& e) {
  MapObject o;
  o.id = std::max(TmxInt(e, "id", 0), 0);
  o.name = e.Attribute("name");
  // The presence of "class" decides, not its content: an empty class still wins over a filled
  // "type".
  const std::string* className = e.FindAttribute("class");
  o.className = className ? *className : e.Attribute("type");
  o.x = TmxReal(e, "x", 0.0);
  o.y = TmxReal(e, "y", 0.0);
  o.w = TmxReal(e, "width", 0.0);
  o.h = TmxReal(e, "height", 0.0);
  o.rotation = TmxReal(e, "rotation", 0.0);
  o.visible = TmxFlag(e, "visible", true);
  if (const std::string* gid = e.FindAttribute("gid")) {
    o.kind = MapObject::kTile;
    // The flag bits stay in the id, so a flipped tile can be negative here: 2147483653 is kept as
    // -2147483643. Cast back to uint32_t before masking.
    o.tile = int32_t(TiledUnsigned(*gid));
  }
  // A shape child replaces the kind set by the gid but leaves `tile` as it is. With several shape
  // children the last one decides the kind.
  for (const XmlElement& child : e.children) {
    if (child.name == "ellipse") {
      o.kind = MapObject::kEllipse;
    } else if (child.name == "point") {
      o.kind = MapObject::kPoint;
    } else if (child.name == "polygon" || child.name == "polyline") {
      o.kind = child.name == "polygon" ? MapObject::kPolygon : MapObject::kPolyline;
      ReadPoints(child.Attribute("points"), o.points);
    } else if (child.name == "text") {
      o.kind = MapObject::kText;
      o.text = child.text;
      o.textSize = TmxInt(child, "pixelsize", 16);
      o.wrap = TmxFlag(child, "wrap", false);
      o.bold = TmxFlag(child, "bold", false);
      o.italic = TmxFlag(child, "italic", false);
      if (const std::string* colour = child.FindAttribute("color")) {
        const Rgb c = ParseTiledColour(*colour);
        o.colourR = c.r;
        o.colourG = c.g;
        o.colourB = c.b;
      }
      const std::string halign = child.Attribute("halign"), valign = child.Attribute("valign");
      o.alignH = halign == "center" ? 1 : halign == "right" ? 2 : 0;
      o.alignV = valign == "center" ? 1 : valign == "bottom" ? 2 : 0;
    }
  }
  ReadTmxProperties(e, o.properties);
  o.overrides = TmxUnsigned(e, "qrl-own", 0);
  for (std::string& name : SplitOwnPropertyNames(e.Attribute("qrl-ownprops"))) o.ownProps.push_back(std::move(name));
  return o;
}

Rgb ParseTiledColour(std::string_view text) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  // Alpha comes first in the eight-digit form, so "80ff0000" becomes "ff0000".
  if (text.size() == 8) text.remove_prefix(2);
  uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // Short texts fill from the low end: "fff" is 0x000FFF, which gives red 0, green 15 and blue
    // 255.
    value = value << 4 | uint32_t(digit);
  }
  return Rgb{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

std::string JoinTiledPath(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':')) return path;
  return folder + "/" + path;
}

std::string TiledPathFolder(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos || last == 0) return {};
  return path.substr(0, last);
}

std::string NormaliseTiledPath(const std::string& path) {
  std::vector<std::string> kept;
  size_t start = 0;
  // The loop runs one step past the end so that the last part is closed like the others.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string part = path.substr(start, i - start);
    start = i + 1;
    // The empty part before a leading "/" goes too, so the result no longer tells an absolute path
    // from a relative one.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept must not be taken away by the next: "../../x/../y" has to give
      // "../../y".
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else kept.push_back(part);
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  return out;
}

uint32_t MapTemplateGid(uint32_t gid, int32_t templateFirstGid, const std::string& templateTileset,
                        const TiledTemplateTilesets& tilesets, bool& matched) {
  const std::string wanted = NormaliseTiledPath(templateTileset);
  for (const auto& [source, firstGid] : tilesets) {
    if (NormaliseTiledPath(source) != wanted) continue;
    matched = true;
    // The flags are masked off before the sum and put back after it, so the sum works on the bare
    // id. Id 2 with template first gid 1 and map first gid 33 gives 2 + 33 - 1 = 34.
    const uint32_t id = (gid & kTiledIdMask) + uint32_t(firstGid) - uint32_t(templateFirstGid);
    return id | (gid & kTiledFlagMask);
  }
  matched = false;
  return 0;
}

std::vector<std::string> SplitOwnPropertyNames(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\x1f') continue;
    if (i > start) out.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

}  // namespace qrl
