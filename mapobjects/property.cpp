/*
 * Turns typed text into the canonical text of each property kind, builds default properties, looks
 * up and merges enum and class types, and renders properties for display. ParsePropertyValue hands
 * the text to one parser per kind and stores the result only on success, so a refused text leaves
 * the property untouched. Enum parsing needs the PropertyTypes; the other parsers work from the
 * text alone. MakeProperty copies class members by value, so later changes to a class don't reach
 * properties made earlier.
 */
#include "mapobjects/property.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/json.h"

namespace qrl {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and must not outlive it. A text of nothing but white
// space comes back empty.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Changes only A to Z, so the bytes of UTF-8 sequences pass through and the locale plays no part.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the whole text as a base-10 signed 64-bit integer with an optional
// sign; numbers beyond the range read as the nearest limit.
bool ReadWholeInt64(std::string_view text, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches both an empty text and a lone sign, since neither leaves a digit to read.
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    uint64_t d = uint64_t(text[i] - '0');
    // The test comes before the multiplication so that a wrap is caught before it happens. The
    // loop then goes on, because a later character that isn't a digit must still refuse the text;
    // the flag stays set, so what magnitude holds by then no longer matters.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) saturated = true;
    else magnitude = magnitude * 10 + d;
  }
  constexpr uint64_t kMaxPositive = uint64_t(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The lowest integer has a magnitude one above kMaxPositive, hence the + 1. Subtracting from
    // zero in unsigned arithmetic negates without signed overflow: for 5 it wraps to 2^64 - 5,
    // which converts to -5.
    out = saturated || magnitude > kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                                    : int64_t(0 - magnitude);
  } else {
    out = saturated || magnitude > kMaxPositive ? std::numeric_limits<int64_t>::max()
                                                : int64_t(magnitude);
  }
  return true;
}

// Reads the whole text as a decimal real number. Hexadecimal forms and the
// words inf and nan are not numbers here.
bool ReadWholeReal(std::string_view text, double& out) {
  if (text.empty()) return false;
  // strtod would also take hexadecimal, the infinity words and leading white space, so the
  // characters are checked before it runs.
  for (char c : text)
    if (!IsDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return false;
  // strtod needs a terminating zero, which a string_view doesn't promise.
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it can't use, so end must reach the end of the text: "1e"
  // and "1.2.3" pass the filter above but fail here. A text too large for a double, such as
  // "1e999", comes through as infinity, which the callers refuse with isfinite.
  if (end != s.c_str() + s.size() || end == s.c_str()) return false;
  out = v;
  return true;
}

std::string FloatText(double v) {
  char buf[64];
  // Whole numbers below 1e15 get no point or exponent, so 3.0 becomes "3". The rest get 17
  // significant digits, enough to read back the same double, which makes 0.1
  // "0.10000000000000001".
  if (v == std::floor(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool ParseBool(std::string_view t, std::string& out) {
  std::string s = Lower(t);
  if (s == "true" || s == "yes" || s == "on" || s == "1") { out = "true"; return true; }
  if (s == "false" || s == "no" || s == "off" || s == "0" || s.empty()) { out = "false"; return true; }
  return false;
}

// The integer reading comes first because it is exact over 64 bits, where a double rounds above
// 2^53. Texts it refuses are tried as reals and kept when whole: "1e3" stores "1000", "2.5" is
// refused. Plain digits beyond the range are clamped by the first reading and never reach the
// second, while "1e20" is refused.
bool ParseInt(std::string_view t, std::string& out) {
  if (t.empty()) { out = "0"; return true; }
  int64_t n = 0;
  if (ReadWholeInt64(t, n)) { out = std::to_string(n); return true; }
  double d = 0;
  if (!ReadWholeReal(t, d) || !std::isfinite(d) || std::floor(d) != d) return false;
  // A whole real outside the 64-bit range has no integer to store.
  if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
  out = std::to_string(int64_t(d));
  return true;
}

bool ParseFloat(std::string_view t, std::string& out) {
  if (t.empty()) { out = "0"; return true; }
  double d = 0;
  if (!ReadWholeReal(t, d) || !std::isfinite(d)) return false;
  out = FloatText(d);
  return true;
}

// Brings a colour to "#" and six or eight upper-case digits. Three digits are doubled, so "#f80"
// becomes "#FF8800", and an opaque alpha in front is dropped, so "FFFF8800" gives the same text.
bool ParseColor(std::string_view t, std::string& out) {
  if (!t.empty() && t.front() == '#') t.remove_prefix(1);
  std::string digits;
  if (t.size() == 3) {
    for (char c : t) digits += {c, c};
  } else {
    digits = std::string(t);
  }
  if (digits.size() != 6 && digits.size() != 8) return false;
  for (char& c : digits) {
    if (!IsHex(c)) return false;
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  }
  // Has to follow the loop that raises the digits to upper case, or an alpha typed as "ff"
  // wouldn't match.
  if (digits.size() == 8 && digits.compare(0, 2, "FF") == 0) digits.erase(0, 2);
  out = "#" + digits;
  return true;
}

bool ParseEnum(std::string_view t, const std::string& typeName, const PropertyTypes& types,
               std::string& out) {
  const PropertyEnum* e = types.FindEnum(typeName);
  // Without the enum there is nothing to check against, so the trimmed text is kept as it is.
  if (!e) { out = std::string(t); return true; }
  if (e->flags) {
    // One unknown name refuses the whole text. An empty text has no names, so it passes and stores
    // an empty set.
    for (const std::string& name : SplitFlagNames(t)) {
      bool known = false;
      for (const std::string& v : e->values) known = known || v == name;
      if (!known) return false;
    }
    // Going through the bits sorts the names into value order and drops duplicates: with values a,
    // b, c, the text "c|a,a" gives bits 5 and is stored as "a,c".
    out = e->FlagsToText(e->FlagsFromText(t));
    return true;
  }
  // Names are tried before positions, so a value that is itself called "1" wins over the value at
  // position 1.
  for (const std::string& v : e->values)
    if (v == t) { out = v; return true; }
  if (t.empty()) return false;
  uint64_t n = 0;
  for (char c : t) {
    if (!IsDigit(c)) return false;
    n = n * 10 + uint64_t(c - '0');
    // Checking after each digit keeps n below the number of values, so a long text can't overflow
    // it and the index below is in range. With three values "2" picks the last and "3" is refused.
    if (n >= e->values.size()) return false;
  }
  out = e->values[size_t(n)];
  return true;
}

bool ParseObjectId(std::string_view t, std::string& out) {
  if (t.empty()) { out = "0"; return true; }
  int64_t n = 0;
  // Ids above 32 bits are refused, not clamped; the limits ReadWholeInt64 clamps to lie outside
  // this range, so clamped numbers are refused too.
  if (!ReadWholeInt64(t, n) || n < 0 || n > 4294967295LL) return false;
  out = std::to_string(n);
  return true;
}

}  // namespace

uint32_t PropertyEnum::FlagsFromText(std::string_view text) const {
  uint32_t bits = 0;
  for (const std::string& name : SplitFlagNames(text)) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] != name) continue;
      // Shifting a 32-bit number by 32 or more is undefined, hence the test. The break below means
      // that only the first value of a repeated name gives its bit.
      if (i < 32) bits |= 1u << i;
      break;
    }
  }
  return bits;
}

std::string PropertyEnum::FlagsToText(uint32_t bits) const {
  std::string out;
  // Keeps the shift below within 32 bits. Bits past the last value have no name and are left out.
  size_t n = std::min<size_t>(values.size(), 32);
  for (size_t i = 0; i < n; ++i) {
    if (!(bits & (1u << i))) continue;
    if (!out.empty()) out += ",";
    out += values[i];
  }
  return out;
}

// The pointer leads into the vector, so adding or removing enums can invalidate it.
const PropertyEnum* PropertyTypes::FindEnum(std::string_view name) const {
  for (const PropertyEnum& e : enums)
    if (e.name == name) return &e;
  return nullptr;
}

const PropertyClass* PropertyTypes::FindClass(std::string_view name) const {
  for (const PropertyClass& c : classes)
    if (c.name == name) return &c;
  return nullptr;
}

PropertyEnum* PropertyTypes::FindEnum(std::string_view name) {
  // The cast to const picks the const overload; without it the function would call itself forever.
  // Casting const away again is allowed because this overload is chosen only for a non-const
  // object.
  return const_cast<PropertyEnum*>(static_cast<const PropertyTypes*>(this)->FindEnum(name));
}

PropertyClass* PropertyTypes::FindClass(std::string_view name) {
  return const_cast<PropertyClass*>(static_cast<const PropertyTypes*>(this)->FindClass(name));
}

const char* PropertyKindName(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Bool: return "bool";
    case PropertyKind::Int: return "int";
    case PropertyKind::Float: return "float";
    case PropertyKind::String: return "string";
    case PropertyKind::Color: return "color";
    case PropertyKind::File: return "file";
    case PropertyKind::Enum: return "enum";
    case PropertyKind::Class: return "class";
    case PropertyKind::Object: return "object";
  }
  return "string";
}

bool ParsePropertyKind(std::string_view word, PropertyKind& kind) {
  std::string w = Lower(TrimView(word));
  // Comparing with PropertyKindName keeps the words read and written in step. The bound is the
  // number of the last kind and must grow with the enum.
  for (int k = 0; k <= 8; ++k) {
    if (w == PropertyKindName(PropertyKind(k))) { kind = PropertyKind(k); return true; }
  }
  static const struct { const char* word; PropertyKind kind; } kPlain[] = {
      {"colour", PropertyKind::Color},      {"text", PropertyKind::String},
      {"number", PropertyKind::Float},      {"whole number", PropertyKind::Int},
      {"integer", PropertyKind::Int},       {"true / false", PropertyKind::Bool},
      {"boolean", PropertyKind::Bool},
  };
  for (const auto& p : kPlain) {
    if (w == p.word) { kind = p.kind; return true; }
  }
  return false;
}

const Property* FindProperty(const std::vector<Property>& list, std::string_view name) {
  for (const Property& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

Property* FindProperty(std::vector<Property>& list, std::string_view name) {
  for (Property& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

// An enum or class that the types don't hold keeps an empty value and no members. A flags enum
// also starts empty, which stands for no flags set.
Property MakeProperty(const std::string& name, PropertyKind kind, const std::string& typeName,
                      const PropertyTypes& types, int depth) {
  // Class members may name their own class; eight levels is where expansion stops.
  constexpr int kMaxDepth = 8;
  Property p;
  p.name = name;
  p.kind = kind;
  p.typeName = typeName;
  switch (kind) {
    case PropertyKind::Bool: p.value = "false"; break;
    case PropertyKind::Int:
    case PropertyKind::Float:
    case PropertyKind::Object: p.value = "0"; break;
    case PropertyKind::Color: p.value = "#000000"; break;
    case PropertyKind::Enum: {
      const PropertyEnum* e = types.FindEnum(typeName);
      if (e && !e->flags && !e->values.empty()) p.value = e->values.front();
      break;
    }
    case PropertyKind::Class: {
      const PropertyClass* c = types.FindClass(typeName);
      if (c && depth < kMaxDepth) {
        p.members = c->members;
        for (Property& m : p.members) {
          // Only a class member without members of its own is expanded, so defaults set inside the
          // class definition are kept. The depth ends the recursion when a class contains itself:
          // the property made at depth 8 gets no members.
          if (m.kind == PropertyKind::Class && m.members.empty())
            m = MakeProperty(m.name, PropertyKind::Class, m.typeName, types, depth + 1);
        }
      }
      break;
    }
    default: break;
  }
  return p;
}

bool ParsePropertyValue(Property& property, std::string_view text, const PropertyTypes& types) {
  // A separate result lets text be a view of property.value itself, since that string is replaced
  // only after parsing ends.
  std::string out;
  std::string_view t = TrimView(text);
  bool ok = false;
  switch (property.kind) {
    case PropertyKind::Bool: ok = ParseBool(t, out); break;
    case PropertyKind::Int: ok = ParseInt(t, out); break;
    case PropertyKind::Float: ok = ParseFloat(t, out); break;
    case PropertyKind::Color: ok = ParseColor(t, out); break;
    case PropertyKind::Enum: ok = ParseEnum(t, property.typeName, types, out); break;
    case PropertyKind::Object: ok = ParseObjectId(t, out); break;
    case PropertyKind::Class: ok = false; break;
    default:  // string, file and unknown kinds keep the text as typed
      out = std::string(text);
      ok = true;
      break;
  }
  if (ok) property.value = std::move(out);
  return ok;
}

std::vector<std::string> SplitFlagNames(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the final name as a
  // separator would. "a, |b" is cut into "a", a blank and "b", and the blank is dropped.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',' && text[i] != '|') continue;
    std::string_view item = TrimView(text.substr(start, i - start));
    if (!item.empty()) names.emplace_back(item);
    start = i + 1;
  }
  return names;
}

std::string FormatProperty(const Property& property) {
  std::string out = property.name + " (" +
                    (property.typeName.empty() ? PropertyKindName(property.kind) : property.typeName) +
                    ")";
  if (property.kind == PropertyKind::Class) {
    // A class without members comes out with empty braces, as in "door (Door) { }".
    out += " {";
    for (size_t i = 0; i < property.members.size(); ++i) {
      out += i == 0 ? " " : "; ";
      out += FormatProperty(property.members[i]);
    }
    out += " }";
    return out;
  }
  bool textual = property.kind == PropertyKind::String || property.kind == PropertyKind::File ||
                 uint8_t(property.kind) > 8;
  out += " = ";
  out += textual ? json::QuoteString(property.value) : property.value;
  return out;
}

namespace {

// Needs only a name field, so it serves enums and classes alike. The search also covers entries
// appended earlier in the loop: when from holds a new name twice, the later one replaces the
// earlier.
template <typename T>
void MergeByName(std::vector<T>& into, const std::vector<T>& from) {
  for (const T& type : from) {
    auto same = std::find_if(into.begin(), into.end(), [&](const T& t) { return t.name == type.name; });
    if (same != into.end())
      *same = type;
    else
      into.push_back(type);
  }
}

}  // namespace

void MergePropertyTypes(PropertyTypes& into, const PropertyTypes& from) {
  MergeByName(into.enums, from.enums);
  MergeByName(into.classes, from.classes);
}

void StoreTileProperties(std::map<int32_t, std::vector<Property>>& tiles, PropertyTypes& types, int32_t tile,
                         std::vector<Property> list, const PropertyTypes& mapTypes) {
  // Erasing a tile that has no entry does nothing, so clearing twice is harmless.
  if (list.empty())
    tiles.erase(tile);
  else
    tiles[tile] = std::move(list);
  // Runs on both paths, so even clearing a tile's properties brings in the map's types.
  MergePropertyTypes(types, mapTypes);
}

}  // namespace qrl
