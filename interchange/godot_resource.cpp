/*
 * Cuts a Godot text resource into sections of raw key and value strings, and decodes single values
 * when a caller asks. LoadGodotResource reads the text, ParseGodotResourceText splits it, and
 * IndexGodotResource then builds the look-ups, which hold positions in the section list and so
 * must be rebuilt when that list changes. GodotScanValue decides where a value ends and leans on
 * SkipGodotString, so that brackets and line feeds inside strings do not count. The value
 * functions share no state; those that want numbers get them from ForEachGodotNumber and so agree
 * on what a number is.
 */
#include "interchange/godot_resource.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "interchange/tiled_loader.h"

namespace qrl {

namespace {

bool GodotSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// White space other than a line feed.
bool GodotBlank(char c) { return c != '\n' && GodotSpace(c); }
bool GodotLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool GodotDigit(char c) { return c >= '0' && c <= '9'; }
bool GodotWordChar(char c) { return GodotLetter(c) || GodotDigit(c) || c == '_'; }

std::string_view GodotTrim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && GodotSpace(text[a])) ++a;
  while (b > a && GodotSpace(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// Past the string whose opening quote is at `at`: after the next quote that
// no backslash escapes, or the end of the text.
size_t SkipGodotString(std::string_view text, size_t at) {
  size_t i = at + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      // A backslash at the very end takes i one past the text. The loop then stops and the return
      // below gives text.size(), so callers can use the result as a position without a check.
      i += 2;
      continue;
    }
    if (text[i] == '"') return i + 1;
    ++i;
  }
  return text.size();
}

size_t SkipGodotBlanks(std::string_view text, size_t i) {
  while (i < text.size() && GodotBlank(text[i])) ++i;
  return i;
}

// Calls `take` with every number of a value text, in order.
template <typename Take>
void ForEachGodotNumber(std::string_view text, Take&& take) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    // Names are passed over whole, otherwise the 2 in Vector2i would come out as a number.
    if (GodotLetter(c) || c == '_') {
      while (i < n && GodotWordChar(text[i])) ++i;
      continue;
    }
    if (c == '"') {
      i = SkipGodotString(text, i);
      continue;
    }
    const bool starts = GodotDigit(c) ||
                        ((c == '+' || c == '-') && i + 1 < n && (GodotDigit(text[i + 1]) || text[i + 1] == '.')) ||
                        (c == '.' && i + 1 < n && GodotDigit(text[i + 1]));
    if (!starts) {
      ++i;
      continue;
    }
    size_t j = i;
    bool negative = false;
    // The sign is read here because from_chars takes no leading plus; it gets the text from body
    // on, and the sign is put back when the value is handed over.
    if (text[j] == '+' || text[j] == '-') negative = text[j++] == '-';
    const size_t body = j;
    size_t digits = 0;
    while (j < n && GodotDigit(text[j])) ++j, ++digits;
    if (j < n && text[j] == '.') {
      ++j;
      while (j < n && GodotDigit(text[j])) ++j, ++digits;
    }
    if (digits == 0) {  // a sign and a point without digits
      i = j;
      continue;
    }
    if (j < n && (text[j] == 'e' || text[j] == 'E')) {
      size_t k = j + 1;
      if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
      // The exponent is taken only when a digit follows it. In "2em" the number is 2, and "em" is
      // then skipped as a name.
      if (k < n && GodotDigit(text[k])) {
        while (k < n && GodotDigit(text[k])) ++k;
        j = k;
      }
    }
    double value = 0;
    const auto [end, problem] = std::from_chars(text.data() + body, text.data() + j, value);
    (void)end;
    if (problem == std::errc::result_out_of_range) {
      // Too large comes out infinite, too small 0.
      const std::string_view number = text.substr(body, j - body);
      const size_t e = number.find_first_of("eE");
      const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    take(negative ? -value : value);
    i = j > i ? j : i + 1;
  }
}

// The low `bits` bits of a number truncated toward zero (0 when not finite).
uint64_t GodotLowBits(double value, double modulus) {
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::trunc(value), modulus);
  // fmod keeps the sign of its input, so -1 with modulus 256 gives -1 here and becomes 255. The
  // cast below needs this, as converting a negative double to an unsigned type is undefined.
  if (low < 0) low += modulus;
  return uint64_t(low);
}

int GodotBase64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

const std::string* GodotSection::FindAttribute(std::string_view key) const {
  for (const auto& [k, v] : attributes)
    if (k == key) return &v;
  return nullptr;
}

const std::string* GodotSection::FindProperty(std::string_view key) const {
  for (const auto& [k, v] : properties)
    if (k == key) return &v;
  return nullptr;
}

size_t GodotScanValue(std::string_view text, size_t start, bool header) {
  size_t i = start;
  int64_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = SkipGodotString(text, i);
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      // The bracket itself is not consumed: in a header it is the "]" that the parser still has to
      // see to close the section.
      if (depth == 0) return i;
      // Depth counts all three kinds of bracket together, so any closing bracket ends the
      // innermost open one. A bracket left open makes the value run to the end of the text.
      --depth;
    } else if (depth == 0 && (c == '\n' || (header && (c == ' ' || c == '\t')))) {
      return i;
    }
    ++i;
  }
  return text.size();
}

bool ParseGodotResourceText(std::string_view text, std::vector<GodotSection>& sections) {
  sections.clear();
  const size_t n = text.size();
  size_t i = 0;
  while (true) {
    while (i < n && (GodotSpace(text[i]) || text[i] == ';')) {
      if (text[i] == ';') {
        while (i < n && text[i] != '\n') ++i;
      } else {
        ++i;
      }
    }
    if (i >= n) return true;
    if (text[i] == '[') {
      ++i;
      if (i >= n) return false;
      GodotSection section;
      const size_t nameStart = i;
      while (i < n && GodotWordChar(text[i])) ++i;
      section.name = std::string(text.substr(nameStart, i - nameStart));
      // Attributes may spread over several lines, so a line feed is stepped over here instead of
      // ending the header. The section is added once its "]" is found; a text that ends before
      // that returns false with the earlier sections still in the list.
      while (true) {
        i = SkipGodotBlanks(text, i);
        if (i >= n) return false;
        if (text[i] == ']') {
          ++i;
          sections.push_back(std::move(section));
          break;
        }
        if (text[i] == '\n') {
          ++i;
          continue;
        }
        const size_t keyStart = i;
        while (i < n && text[i] != '=' && text[i] != ']' && !GodotSpace(text[i])) ++i;
        const std::string key(text.substr(keyStart, i - keyStart));
        i = SkipGodotBlanks(text, i);
        // A word without "=" is dropped: "[node a b=1]" yields only the attribute b.
        if (i < n && text[i] == '=') {
          i = SkipGodotBlanks(text, i + 1);
          const size_t end = GodotScanValue(text, i, true);
          section.attributes.emplace_back(key, std::string(GodotTrim(text.substr(i, end - i))));
          i = end;
        }
      }
      continue;
    }
    // A property line.
    std::string key;
    if (text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? n : close;
      key = std::string(GodotTrim(text.substr(i + 1, end - i - 1)));
      i = close == std::string_view::npos ? n : close + 1;
    } else {
      const size_t keyStart = i;
      while (i < n && text[i] != '=' && text[i] != '\n') ++i;
      key = std::string(GodotTrim(text.substr(keyStart, i - keyStart)));
    }
    i = SkipGodotBlanks(text, i);
    if (i >= n || text[i] != '=') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    i = SkipGodotBlanks(text, i + 1);
    const size_t end = GodotScanValue(text, i, false);
    std::string value(GodotTrim(text.substr(i, end - i)));
    i = end;
    // The scan may have stopped at a stray closing bracket instead of a line feed. It is stepped
    // over and the rest of the line is read afresh, so "a = 1) b = 2" gives both a and b.
    if (i < n && text[i] != '\n') ++i;
    // Properties before the first header need a section to go in; this nameless one then takes
    // index 0 and moves the others up by one.
    if (sections.empty()) sections.emplace_back();
    sections.back().properties.emplace_back(std::move(key), std::move(value));
  }
}

void IndexGodotResource(GodotResource& resource) {
  resource.extResources.clear();
  resource.subResources.clear();
  resource.resourceIndex = -1;
  for (size_t s = 0; s < resource.sections.size(); ++s) {
    const GodotSection& section = resource.sections[s];
    const std::string* id = section.FindAttribute("id");
    if (section.name == "ext_resource" && id) {
      const std::string* path = section.FindAttribute("path");
      // Assignment through the index operator lets a later section with the same id replace the
      // earlier one. An ext_resource without a path is still entered, with empty text, so its id
      // can be found.
      resource.extResources[GodotUnquote(*id)] = path ? GodotUnquote(*path) : std::string();
    } else if (section.name == "sub_resource" && id) {
      resource.subResources[GodotUnquote(*id)] = s;
    } else if (section.name == "resource") {
      resource.resourceIndex = int64_t(s);
    }
  }
}

bool LoadGodotResource(const std::filesystem::path& path, GodotResource& resource, const GodotTextReader& read) {
  resource.path = path;
  std::string text;
  // Calling an empty std::function throws, so a missing reader is turned into a plain failure
  // first.
  if (!read || !read(path, text)) return false;
  if (!ParseGodotResourceText(text, resource.sections)) return false;
  // Indexing follows only a successful parse. After a false return the look-ups still hold their
  // earlier contents and need not match the sections, so a resource is usable only after true.
  IndexGodotResource(resource);
  return true;
}

bool LoadGodotResource(const std::filesystem::path& path, GodotResource& resource) {
  return LoadGodotResource(path, resource, [](const std::filesystem::path& p, std::string& text) {
    return ReadFileText(PathToUtf8(p), text);
  });
}

std::string GodotUnquote(std::string_view value) {
  std::string_view text = GodotTrim(value);
  if (!text.empty() && text[0] == '&') text.remove_prefix(1);
  if (text.size() < 2 || text[0] != '"') return std::string(text);
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size()) {
      const char next = inner[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
      continue;
    }
    out += inner[i];
  }
  return out;
}

std::vector<double> GodotNumbers(std::string_view value) {
  std::vector<double> numbers;
  ForEachGodotNumber(value, [&](double v) { numbers.push_back(v); });
  return numbers;
}

int32_t GodotInt(const std::string* value, int32_t fallback) {
  if (!value) return fallback;
  bool found = false;
  double first = 0;
  ForEachGodotNumber(*value, [&](double v) {
    if (!found) first = v;
    found = true;
  });
  if (!found) return fallback;
  const double rounded = std::round(first);
  // The range is tested after rounding and before the cast, which is undefined outside it. So
  // 2147483647.4 still fits, while 2147483647.5 rounds up to 2147483648 and gives 0.
  if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<int32_t>::min()) ||
      rounded > double(std::numeric_limits<int32_t>::max()))
    return 0;
  return int32_t(rounded);
}

bool GodotBool(const std::string* value, bool fallback) {
  if (!value) return fallback;
  return GodotTrim(*value) == "true";
}

bool GodotResourceRef(std::string_view value, char& kind, std::string& id) {
  const std::string_view text = GodotTrim(value);
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return false;
  const std::string_view word = text.substr(0, open);
  if (word == "ExtResource") {
    kind = 'E';
  } else if (word == "SubResource") {
    kind = 'S';
  } else {
    return false;
  }
  size_t close = text.rfind(')');
  // A missing closing parenthesis is tolerated and the id then runs to the end of the text. This
  // also keeps the length below from wrapping around.
  if (close == std::string_view::npos || close < open) close = text.size();
  id = GodotUnquote(text.substr(open + 1, close - open - 1));
  return true;
}

bool GodotPackedBytes(std::string_view value, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const std::string_view text = GodotTrim(value);
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  // A ")" before the "(" must be refused here, as the unsigned length taken from the two positions
  // would wrap around.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  const std::string_view type = text.substr(0, open);
  const std::string_view inner = GodotTrim(text.substr(open + 1, close - open - 1));
  if (type == "PackedByteArray") {
    if (!inner.empty() && inner[0] == '"') {
      const std::string base64 = GodotUnquote(inner);
      bytes.reserve(base64.size() / 4 * 3 + 3);
      uint32_t pending = 0;
      int bits = 0;
      for (char c : base64) {
        if (c == '=' || GodotSpace(c)) continue;
        const int v = GodotBase64Value(c);
        if (v < 0) return false;
        // Each character adds six bits and a byte leaves as soon as eight are there. For "AAEC"
        // the values are 0, 0, 4, 2: after the second, byte 0 leaves and four bits stay; the third
        // makes ten bits, giving byte 1; the fourth makes eight, giving byte 2. Bits left over at
        // the end are dropped, so the "=" padding is not needed.
        pending = (pending << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
          bits -= 8;
          bytes.push_back(uint8_t(pending >> bits));
          pending &= (1u << bits) - 1;
        }
      }
      return true;
    }
    ForEachGodotNumber(inner, [&](double v) { bytes.push_back(uint8_t(GodotLowBits(v, 256.0))); });
    return true;
  }
  if (type == "PackedInt32Array") {
    ForEachGodotNumber(inner, [&](double v) {
      const uint32_t word = uint32_t(GodotLowBits(v, 4294967296.0));
      // Shifting keeps the byte order the same on every machine: 65536 gives 0, 0, 1, 0.
      for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(word >> (8 * k)));
    });
    return true;
  }
  return false;
}

}  // namespace qrl
