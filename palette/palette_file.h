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

// How the format readers below treat what is not a colour. `Whole` (the
// palette library): a damaged count or line refuses the file, and a palette
// holds at most kMaxPaletteFileColours colours. `Import` (a machine's colours
// taken from a file): every line is trimmed, lines that are no colour are
// skipped, channels are clamped to 0..255, and more than 256 colours refuse
// the file with "That palette has more than 256 colours.".
enum class PaletteReading { Whole, Import };

// One reader for each format. True with the colours in the file's order (in
// `Import` possibly none), or false with `colours` empty and a sentence in
// `error`. Lines are split at line feeds; empty lines and lines beginning with
// ";" are skipped in every format.
// JASC text: the header, version and count lines, then one colour a line.
bool ReadJascPalette(std::string_view text, PaletteReading how, std::vector<Rgb>& colours, std::string& error);
// GIMP text: "GIMP Palette", then "Name:", "Columns:", "#" comments and one
// colour a line (three numbers, then an optional colour name).
bool ReadGimpPalette(std::string_view text, PaletteReading how, std::vector<Rgb>& colours, std::string& name,
                     std::string& error);
// One RRGGBB colour a line, with an optional leading "#" (in `Whole` also
// "0x", and "//" comments).
bool ReadHexPalette(std::string_view text, PaletteReading how, std::vector<Rgb>& colours, std::string& error);
// An Adobe colour table: 256 red, green, blue triplets, and in a file of
// exactly 772 bytes a big-endian colour count at byte 768 (clamped to 1..256
// in `Import`, refused outside it in `Whole`). Fewer than 768 bytes are
// refused; a longer table is cut to its first 256 colours, and `note` (when
// given) then says so; it is emptied otherwise.
bool ReadAdobeColourTable(std::string_view bytes, PaletteReading how, std::vector<Rgb>& colours,
                          std::string& error, std::string* note = nullptr);

}  // namespace qrl
