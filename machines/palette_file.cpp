#include "machines/palette_file.h"

#include <lodepng.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "machines/system_profile_file.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

constexpr size_t kMaxColours = 256;
constexpr const char* kTooMany = "That palette has more than 256 colours.";

uint8_t Widen3(int v) { return uint8_t((v * 255 + 3) / 7); }

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// A whole decimal number, optionally signed, within 32 bits.
std::optional<int32_t> WholeNumber(std::string_view word) {
  const char* begin = word.data();
  const char* end = word.data() + word.size();
  if (begin != end && *begin == '+') ++begin;
  int32_t value = 0;
  auto [stop, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || stop != end || begin == end) return std::nullopt;
  return value;
}

uint8_t ClampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

bool Refuse(std::vector<Rgb>& colours, std::string& error, const char* message) {
  colours.clear();
  error = message;
  return false;
}

bool ReadPngColours(const std::vector<uint8_t>& bytes, std::vector<Rgb>& colours, std::string& error) {
  lodepng::State state;
  unsigned w = 0, h = 0;
  if (lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size()))
    return Refuse(colours, error, "That PNG couldn't be read.");
  if (uint64_t(w) * h > kMaxPalettePngPixels)
    return Refuse(colours, error, "That PNG is too big to take a palette from.");
  std::vector<uint8_t> rgba;
  if (lodepng::decode(rgba, w, h, bytes, LCT_RGBA, 8) || rgba.size() < size_t(w) * h * 4)
    return Refuse(colours, error, "That PNG couldn't be read.");
  std::unordered_set<uint32_t> seen;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] < 128) continue;
    const uint32_t key = uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
    if (!seen.insert(key).second) continue;
    if (colours.size() == kMaxColours)
      return Refuse(colours, error, "That image has more than 256 colours.");
    colours.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
  }
  return true;
}

void ReadActColours(const std::vector<uint8_t>& bytes, std::vector<Rgb>& colours) {
  size_t count = 256;
  if (bytes.size() >= 772) {
    count = size_t(bytes[768]) << 8 | bytes[769];
    count = count == 0 ? 1 : std::min<size_t>(count, 256);
  }
  for (size_t i = 0; i < count; ++i)
    colours.push_back({bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]});
}

enum class TextKind { Jasc, Gimp, Hex };

// One line of a text palette, already trimmed; nothing when it is no colour.
std::optional<Rgb> TextLineColour(TextKind kind, std::string_view line, size_t lineNumber) {
  if (kind == TextKind::Jasc) {
    if (line[0] == '#' || lineNumber <= 3) return std::nullopt;
    std::vector<std::string_view> words = Words(line);
    if (words.size() < 3) return std::nullopt;
    int32_t v[3] = {};
    for (size_t i = 0; i < words.size(); ++i) {
      std::optional<int32_t> n = WholeNumber(words[i]);
      if (!n) return std::nullopt;
      if (i < 3) v[i] = *n;
    }
    return Rgb{ClampByte(v[0]), ClampByte(v[1]), ClampByte(v[2])};
  }
  if (kind == TextKind::Gimp) {
    if (line[0] == '#' || StartsWith(line, "GIMP") || StartsWith(line, "Name:") ||
        StartsWith(line, "Columns:"))
      return std::nullopt;
    // Three whole numbers read in turn, as a text stream would: white space
    // before each, and whatever follows the third (a colour name) ignored.
    int32_t v[3] = {};
    const char* at = line.data();
    const char* end = line.data() + line.size();
    for (int32_t& number : v) {
      while (at != end && IsBlank(*at)) ++at;
      if (at != end && *at == '+') ++at;
      auto [stop, ec] = std::from_chars(at, end, number);
      if (ec != std::errc() || stop == at) return std::nullopt;
      at = stop;
    }
    return Rgb{ClampByte(v[0]), ClampByte(v[1]), ClampByte(v[2])};
  }
  return ParseHexColour(line);
}

bool ReadTextColours(const std::vector<uint8_t>& bytes, std::vector<Rgb>& colours, std::string& error) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const TextKind kind = StartsWith(text, "JASC-PAL")       ? TextKind::Jasc
                        : StartsWith(text, "GIMP Palette") ? TextKind::Gimp
                                                           : TextKind::Hex;
  size_t at = 0, lineNumber = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == ';') continue;
    if (std::optional<Rgb> colour = TextLineColour(kind, line, lineNumber)) {
      colours.push_back(*colour);
      if (colours.size() > kMaxColours) return Refuse(colours, error, kTooMany);
    }
  }
  return true;
}

}  // namespace

std::vector<Rgb> ReadNextPalette(const std::vector<uint8_t>& bytes) {
  std::vector<Rgb> colours;
  if (bytes.size() != 512 && bytes.size() != 256) return colours;
  const bool nineBit = bytes.size() == 512;
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t first = bytes[nineBit ? i * 2 : i];
    const int twoBlue = first & 3;
    const int blue = nineBit ? twoBlue << 1 | (bytes[i * 2 + 1] & 1) : twoBlue * 2 + (twoBlue ? 1 : 0);
    colours.push_back({Widen3(first >> 5), Widen3((first >> 2) & 7), Widen3(blue)});
  }
  return colours;
}

bool ReadPaletteBytes(const std::vector<uint8_t>& bytes, const std::string& extension,
                      std::vector<Rgb>& colours, std::string& error) {
  colours.clear();
  const std::string kind = LowerCase(extension);
  bool read = true;
  if (kind == ".png") {
    read = ReadPngColours(bytes, colours, error);
  } else if (kind == ".act") {
    if (bytes.size() < 768) return Refuse(colours, error, "An .act file holds 768 bytes of colours.");
    ReadActColours(bytes, colours);
  } else if (kind == ".pal" && (bytes.size() == 256 || bytes.size() == 512) &&
             !StartsWith(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         "JASC-PAL")) {
    colours = ReadNextPalette(bytes);
  } else {
    read = ReadTextColours(bytes, colours, error);
  }
  if (!read) return false;
  if (colours.empty()) return Refuse(colours, error, "No colours were found in that file.");
  return true;
}

bool LoadPaletteFile(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& error) {
  colours.clear();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error, kMaxPaletteFileBytes + 1)) return false;
  if (bytes.size() > kMaxPaletteFileBytes)
    return Refuse(colours, error, "That file is too big to be a palette.");
  return ReadPaletteBytes(bytes, path.extension().string(), colours, error);
}

}  // namespace qrl
