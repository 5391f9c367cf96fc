/*
 * Turns the bytes of a palette file into a list of RGB colours, from disk or from memory.
 * LoadPaletteFile caps the size and passes the bytes and extension to ReadPaletteBytes, which
 * picks one reader by extension, length and opening text. A false return comes with a message in
 * `error`; the refusals made here also leave the colour list empty.
 */
#include "machines/palette_file.h"

#include <lodepng.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/text.h"
#include "palette/palette_file.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

constexpr size_t kMaxColours = 256;

// Spreads 0-7 over 0-255, rounded to nearest: 1 gives 258 / 7 = 36, 4 gives 146, 7 gives 255.
uint8_t Widen3(int v) { return uint8_t((v * 255 + 3) / 7); }

bool Refuse(std::vector<Rgb>& colours, std::string& error, const char* message) {
  colours.clear();
  error = message;
  return false;
}

// Collects distinct colours in order of first appearance, scanning rows from the top. It appends,
// so `colours` must come in empty.
bool ReadPngColours(const std::vector<uint8_t>& bytes, std::vector<Rgb>& colours, std::string& error) {
  lodepng::State state;
  unsigned w = 0, h = 0;
  // Only the header is read here, so an oversized picture is turned down before its pixels are
  // decoded.
  if (lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size()))
    return Refuse(colours, error, "That PNG couldn't be read.");
  // Widened to 64 bits first, as the product of two 32-bit sides could wrap and pass the limit.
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
    // Reached only for a new colour, so 256 distinct ones pass and the 257th refuses the image.
    if (colours.size() == kMaxColours)
      return Refuse(colours, error, "That image has more than 256 colours.");
    colours.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
  }
  return true;
}

// Text palettes: the kind is decided once by the first line, and the
// palette library's readers take lines that are no colour as skipped.
bool ReadTextColours(std::string_view text, std::vector<Rgb>& colours, std::string& error) {
  const PaletteReading how = PaletteReading::Import;
  if (StartsWith(text, "JASC-PAL")) return ReadJascPalette(text, how, colours, error);
  std::string name;
  if (StartsWith(text, "GIMP Palette")) return ReadGimpPalette(text, how, colours, name, error);
  return ReadHexPalette(text, how, colours, error);
}

}  // namespace

std::vector<Rgb> ReadNextPalette(const std::vector<uint8_t>& bytes) {
  std::vector<Rgb> colours;
  if (bytes.size() != 512 && bytes.size() != 256) return colours;
  const bool nineBit = bytes.size() == 512;
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t first = bytes[nineBit ? i * 2 : i];
    const int twoBlue = first & 3;
    // With one byte a colour, blue has two bits and its third is set when either is: 0, 1, 2, 3
    // become 0, 3, 5, 7. With two bytes, the third is the low bit of the second byte.
    const int blue = nineBit ? twoBlue << 1 | (bytes[i * 2 + 1] & 1) : twoBlue * 2 + (twoBlue ? 1 : 0);
    colours.push_back({Widen3(first >> 5), Widen3((first >> 2) & 7), Widen3(blue)});
  }
  return colours;
}

bool ReadPaletteBytes(const std::vector<uint8_t>& bytes, const std::string& extension,
                      std::vector<Rgb>& colours, std::string& error, std::string* note) {
  colours.clear();
  if (note) note->clear();
  const std::string kind = LowerCaseAscii(extension);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool read = true;
  if (kind == ".png") {
    read = ReadPngColours(bytes, colours, error);
  } else if (kind == ".act") {
    // A JASC text file can happen to be 256 or 512 bytes long, so its signature is ruled out
    // before the length is taken to mean raw entries.
    read = ReadAdobeColourTable(text, PaletteReading::Import, colours, error, note);
  } else if (kind == ".pal" && (bytes.size() == 256 || bytes.size() == 512) && !StartsWith(text, "JASC-PAL")) {
    colours = ReadNextPalette(bytes);
  } else {
    read = ReadTextColours(text, colours, error);
  }
  if (!read) return false;
  // A fully see-through PNG, for one, reads without error yet yields nothing.
  if (colours.empty()) return Refuse(colours, error, "No colours were found in that file.");
  return true;
}

bool LoadPaletteFile(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& error,
                     std::string* note) {
  colours.clear();
  if (note) note->clear();
  std::vector<uint8_t> bytes;
  // Asking for one byte past the limit lets the check below tell an oversized file from one
  // exactly at it.
  if (!ReadFileBytes(path, bytes, error, kMaxImportedPaletteBytes + 1)) return false;
  if (bytes.size() > kMaxImportedPaletteBytes)
    return Refuse(colours, error, "That file is too big to be a palette.");
  return ReadPaletteBytes(bytes, LowerExtension(path), colours, error, note);
}

}  // namespace qrl
