#pragma once
// Palette files (JASC ".pal", GIMP ".gpl", hex lists ".hex"/".txt", Adobe
// ".act") and the built-in palettes the palette library offers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// One palette of the library's built-in table.
struct PalettePreset {
  std::string group;
  std::string name;
  std::string description;
  std::vector<Rgb> colours;
};

// The 19 built-in palettes, made on first use (thread-safe) and kept for the
// run.
const std::vector<PalettePreset>& PalettePresets();

// Colours from hexadecimal RRGGBB values separated by spaces (a leading "#"
// allowed); anything that is not one is skipped.
std::vector<Rgb> RgbListFromHex(std::string_view text);

// The file-dialog filter of palette files: (label, patterns) pairs.
const std::vector<std::pair<std::string, std::string>>& PaletteFileFilters();

// The bytes of a palette file in the format the path's extension names
// (without regard to case): ".act", ".gpl", ".hex" or ".txt", and JASC text
// for any other. Empty for an empty colour list.
std::string PaletteFileBytes(const std::vector<Rgb>& colours, const std::string& name,
                             const std::filesystem::path& path);

// The most colours a palette file may hold: 256 colours and 3,840 bank colours.
constexpr size_t kMaxPaletteFileColours = 4096;
// The biggest palette file read.
constexpr uint64_t kMaxPaletteFileBytes = 4u << 20;

// Reads the colours of a palette file, by its content: JASC text
// ("JASC-PAL"), GIMP text ("GIMP Palette"), an Adobe colour table (768 or 772
// bytes) or a hex list. `name` gets the palette's own name when the file
// gives one. Every count is checked before anything is made of it. False with
// a sentence in `error` for a damaged, empty or too-big file.
bool ReadPaletteBytes(std::string_view bytes, std::vector<Rgb>& colours, std::string& name, std::string& error);

}  // namespace qrl
