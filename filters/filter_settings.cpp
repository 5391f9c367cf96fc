/*
 * Turns a filter record into one line of key=value text and back, and holds the name and default
 * values of each kind. Writing appends the keys in a fixed order to one string. Reading splits the
 * text at white space, passes each value to a small reader and fills a fresh record, which
 * replaces the caller's only once the whole text is read and has named a good kind. The readers
 * give 0 or the nearest limit instead of reporting an error, so the kind alone can make a read
 * fail.
 */
#include "filters/filter_settings.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "base/text.h"

namespace qrl {

namespace {

// Indexed by kind number, so the order must follow FilterKind. FindFilterKind matches these same
// strings, so rewording one also changes the text that finds it.
const char* const kFilterNames[kFilterKindCount] = {
    "Brightness and contrast",
    "Hue and saturation",
    "Colour balance",
    "Posterise",
    "Invert",
    "Greyscale",
    "Fit to palette",
    "Blur",
    "Sharpen",
    "Noise",
    "Pixelate",
    "Outline",
    "Drop shadow",
    "Clean up stray pixels",
    "Grow or shrink",
    "Levels",
    "Curves",
    "Replace colours",
    "Gradient map",
    "Rotate",
    "Auto-shade",
    "Exposure",
    "White balance",
    "Vibrance",
    "Shadows and highlights",
    "Split toning",
    "Sepia",
    "Duotone",
    "Selective colour",
    "Colour look-up (.cube)",
    "Film grain",
    "Vignette",
    "Smooth, keeping edges",
    "Oil paint",
    "Toon (cel shading)",
    "Pencil or ink sketch",
    "Halftone",
    "Posterise smoothly",
    "Punch for few colours",
};

// --- writing ---

void PutFloat(std::string& out, double v) {
  // to_chars ignores the locale, so the decimal mark is always a point and cannot be confused with
  // the commas between list items. Six significant digits are kept: 0.1234567 is written as
  // 0.123457 and reads back as that.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

template <typename Int>
void PutInt(std::string& out, Int v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void PutLutPath(std::string& out, const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  // Read as unsigned so that UTF-8 bytes, 0x80 and up, pass through unescaped and the shift below
  // gives an index of 0 to 15. White space must be escaped because reading splits there, and "%"
  // because ReadLutPath would take it for the start of an escape.
  for (unsigned char ch : path) {
    if (ch <= 0x20 || ch == '%' || ch == '=') {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    } else {
      out += char(ch);
    }
  }
}

// --- reading ---

// Leading digits of a signed decimal, saturated to the 32-bit range; 0 when
// nothing is readable.
int32_t ReadInt(std::string_view s) {
  bool negative = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(1) << 32) v = int64_t(1) << 32;  // far past either end; keep it bounded
  }
  if (negative) v = -v;
  // Clamped only after the sign is applied: "-2147483648" is gathered as 2147483648, which is past
  // the positive end but fits once negated.
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
}

// Leading digits of an unsigned decimal, saturated to 32 bits; 0 when nothing
// is readable or the number is negative.
uint32_t ReadUnsigned(std::string_view s) {
  size_t i = 0;
  // A minus sign is not skipped, so the loop below stops at once and "-5" gives 0.
  if (i < s.size() && s[i] == '+') ++i;
  uint64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + uint64_t(s[i] - '0');
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  return uint32_t(v);
}

// The leading decimal number of the text; 0 when nothing is readable.
// Numbers past a float's range saturate, and "nan" reads as 0, so a record
// always equals itself.
float ReadFloat(std::string_view s) {
  size_t start = 0;
  // from_chars takes a leading "-" but not a "+", so the plus is stepped over here.
  if (!s.empty() && s[0] == '+') start = 1;
  const char* first = s.data() + start;
  const char* last = s.data() + s.size();
  double v = 0;
  // Stops at the first character that cannot belong to the number, so "2.5x" gives 2.5.
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  // On this error from_chars leaves `v` as it was, so the text itself has to tell which end was
  // passed: "1e99999" becomes FLT_MAX and "1e-99999" becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    // Too small rounds to 0; too big saturates. Which it is shows in the
    // exponent's sign, or without one in whether the whole part is 0.
    std::string_view number(first, size_t(r.ptr - first));
    bool negative = !number.empty() && number[0] == '-';
    size_t e = number.find_first_of("eE");
    bool tiny;
    if (e != std::string_view::npos) {
      tiny = e + 1 < number.size() && number[e + 1] == '-';
    } else {
      // Without an exponent, "0." followed by hundreds of zeros and a 1 has a whole part of 0 and
      // is tiny, while a number of hundreds of digits is huge.
      std::string_view whole = number.substr(negative ? 1 : 0);
      whole = whole.substr(0, whole.find('.'));
      tiny = whole.find_first_not_of('0') == std::string_view::npos;
    }
    if (tiny) return 0.0f;
    return negative ? -FLT_MAX : FLT_MAX;
  }
  if (r.ec != std::errc()) return 0.0f;
  if (std::isnan(v)) return 0.0f;
  // Also catches "inf", which from_chars accepts, and doubles such as 1e300 that a float cannot
  // hold.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return float(v);
}

std::string ReadLutPath(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape needs two characters after the "%". If they are missing or not hex digits, the "%"
    // is kept and the following characters are read as ordinary ones.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

template <typename T, typename Read>
void ReadList(std::string_view s, std::vector<T>& out, Read read) {
  // The curve list starts with four default values, so it must be emptied first; "curve=" then
  // gives an empty list.
  out.clear();
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) comma = s.size();
    std::string_view piece = s.substr(start, comma - start);
    // An empty piece is dropped, not read as 0: "0,,10,20" gives three values. A piece with
    // unreadable text still counts, as 0.
    if (!piece.empty()) out.push_back(T(read(piece)));
    start = comma + 1;
  }
}

}  // namespace

FilterSettings FilterSettings::ForKind(int32_t kind) {
  FilterSettings s;
  s.kind = kind;
  // The enum has a fixed underlying type, so casting a number outside 0..38 is well defined and
  // lands in the default case.
  switch (FilterKind(kind)) {
    case FilterKind::HueSaturation:
    case FilterKind::ColourBalance: s.c = 0; break;
    case FilterKind::Posterise: s.n = 4; break;
    case FilterKind::Blur: s.a = 1; break;
    case FilterKind::Sharpen: s.a = 100; s.b = 1; break;
    case FilterKind::Noise: s.a = 20; s.flag = true; break;
    case FilterKind::Pixelate: s.n = 4; break;
    case FilterKind::Outline: s.n = 1; break;
    case FilterKind::CleanUpStrayPixels: s.n = 0; break;
    case FilterKind::GrowOrShrink: s.n = 1; break;
    case FilterKind::Rotate: s.a = 15; s.flag = true; break;
    case FilterKind::AutoShade: s.a = 135; s.b = 2; s.n = 4; break;
    case FilterKind::SplitToning: s.a = 215; s.b = 35; s.c = 0; s.n = 30; break;
    case FilterKind::Sepia: s.a = 100; break;
    case FilterKind::Duotone: s.a = 230; s.b = 45; s.c = 60; break;
    case FilterKind::SelectiveColour: s.c = 0; s.n = 0; break;
    case FilterKind::ColourLookUp: s.a = 100; break;
    case FilterKind::FilmGrain: s.a = 25; s.b = 1.5f; break;
    case FilterKind::Vignette: s.a = 50; s.b = 40; s.c = 60; break;
    case FilterKind::SmoothKeepingEdges: s.n = 3; s.a = 30; break;
    case FilterKind::OilPaint: s.n = 3; break;
    case FilterKind::Toon: s.n = 4; s.a = 60; s.b = 85; s.c = 2; break;
    case FilterKind::Sketch: s.n = 0; s.a = 4; s.b = 40; break;
    case FilterKind::Halftone: s.n = 0; s.a = 6; s.b = 45; break;
    case FilterKind::PosteriseSmoothly: s.n = 4; s.c = 3; s.a = 30; s.flag = true; break;
    case FilterKind::PunchForFewColours: s.a = 30; s.b = 30; s.c = 50; break;
    default: break;
  }
  return s;
}

bool FilterSettings::HasLut() const {
  if (lutsize < 2) return false;
  // Widened before multiplying: 1000 steps a side need 3,000,000,000 values, more than an int32_t
  // holds.
  const uint64_t side = uint64_t(lutsize);
  return uint64_t(lutdata.size()) == side * side * side * 3;
}

const char* FilterName(int32_t kind) {
  if (kind < 0 || kind >= kFilterKindCount) return "Filter";
  return kFilterNames[kind];
}

int32_t FindFilterKind(const std::string& name) {
  for (int32_t k = 0; k < kFilterKindCount; ++k)
    if (name == kFilterNames[k]) return k;
  return kFilterKindCount;
}

bool FilterIsColourOnly(int32_t kind) {
  // Kinds are listed by number, so a new kind counts as not colour-only until it is added here.
  return (kind >= 0 && kind <= 5) || kind == 15 || kind == 16 || (kind >= 21 && kind <= 29) ||
         kind == 38;
}

std::string FilterSettingsToText(const FilterSettings& s) {
  std::string out;
  out.reserve(256);
  auto key = [&out](const char* k) {
    if (!out.empty()) out += ' ';
    out += k;
    out += '=';
  };
  key("kind"); PutInt(out, s.kind);
  key("a"); PutFloat(out, s.a);
  key("b"); PutFloat(out, s.b);
  key("c"); PutFloat(out, s.c);
  key("n"); PutInt(out, s.n);
  key("colour"); PutInt(out, s.colour);
  key("dx"); PutInt(out, s.dx);
  key("dy"); PutInt(out, s.dy);
  // Cast to int because to_chars has no overload for bool.
  key("flag"); PutInt(out, int(s.flag));
  key("eight"); PutInt(out, int(s.eight));
  key("dither"); PutInt(out, s.dither);
  key("strength"); PutFloat(out, s.strength);
  key("mix"); PutFloat(out, s.mix);
  key("range"); PutInt(out, int(s.range));
  key("first"); PutInt(out, s.first);
  key("last"); PutInt(out, s.last);
  key("seed"); PutInt(out, s.seed);
  key("channel"); PutInt(out, s.channel);
  key("inblack"); PutFloat(out, s.inblack);
  key("inwhite"); PutFloat(out, s.inwhite);
  key("outblack"); PutFloat(out, s.outblack);
  key("outwhite"); PutFloat(out, s.outwhite);
  // Written even when the list is empty. Reading starts from the default curve, so a missing key
  // would bring 0,0,255,255 back.
  key("curve");
  for (size_t i = 0; i < s.curve.size(); ++i) {
    if (i) out += ',';
    PutFloat(out, s.curve[i]);
  }
  key("replace");
  for (size_t i = 0; i < s.replace.size(); ++i) {
    if (i) out += ',';
    PutInt(out, s.replace[i]);
  }
  if (!s.lut.empty()) {
    key("lut");
    PutLutPath(out, s.lut);
  }
  return out;
}

bool FilterSettingsFromText(const std::string& text, FilterSettings& settings) {
  // Filled apart from `settings`, so an early return leaves the caller's record as it was.
  FilterSettings s;
  bool sawKind = false;
  std::string_view all(text);
  size_t pos = 0;
  auto isSpace = [](char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
  };
  while (pos < all.size()) {
    while (pos < all.size() && isSpace(all[pos])) ++pos;
    size_t end = pos;
    while (end < all.size() && !isSpace(all[end])) ++end;
    std::string_view token = all.substr(pos, end - pos);
    pos = end;
    size_t eq = token.find('=');
    if (token.empty() || eq == std::string_view::npos) continue;
    // Split at the first "="; later ones belong to the value.
    std::string_view k = token.substr(0, eq), v = token.substr(eq + 1);
    if (k == "kind") {
      int32_t kind = ReadInt(v);
      // Fails at once, even after a good kind: "kind=3 kind=40" is refused. An unreadable value
      // reads as 0, so "kind=" names kind 0.
      if (kind < 0 || kind >= kFilterKindCount) return false;
      s.kind = kind;
      sawKind = true;
    } else if (k == "a") { s.a = ReadFloat(v);
    } else if (k == "b") { s.b = ReadFloat(v);
    } else if (k == "c") { s.c = ReadFloat(v);
    } else if (k == "n") { s.n = ReadInt(v);
    } else if (k == "colour") { s.colour = ReadInt(v);
    } else if (k == "dx") { s.dx = ReadInt(v);
    } else if (k == "dy") { s.dy = ReadInt(v);
    } else if (k == "flag") { s.flag = ReadInt(v) != 0;
    } else if (k == "eight") { s.eight = ReadInt(v) != 0;
    } else if (k == "dither") { s.dither = std::clamp(ReadInt(v), 0, 3);
    } else if (k == "strength") { s.strength = ReadFloat(v);
    } else if (k == "mix") { s.mix = ReadFloat(v);
    } else if (k == "range") { s.range = ReadInt(v) != 0;
    } else if (k == "first") { s.first = ReadInt(v);
    } else if (k == "last") { s.last = ReadInt(v);
    } else if (k == "seed") { s.seed = ReadUnsigned(v);
    } else if (k == "channel") { s.channel = std::clamp(ReadInt(v), 0, 3);
    } else if (k == "inblack") { s.inblack = ReadFloat(v);
    } else if (k == "inwhite") { s.inwhite = ReadFloat(v);
    } else if (k == "outblack") { s.outblack = ReadFloat(v);
    } else if (k == "outwhite") { s.outwhite = ReadFloat(v);
    } else if (k == "curve") { ReadList(v, s.curve, ReadFloat);
    } else if (k == "replace") { ReadList(v, s.replace, ReadUnsigned);
    } else if (k == "lut") { s.lut = ReadLutPath(v);
    }
  }
  if (!sawKind) return false;
  // Replaces the whole record, so a look-up table the caller had loaded goes too and HasLut()
  // turns false.
  settings = std::move(s);
  return true;
}

}  // namespace qrl
