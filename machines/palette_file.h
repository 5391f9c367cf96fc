#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"

// Palette files of the kinds the program reads: the colours of a PNG picture,
// JASC ".pal" text, the Spectrum Next's binary ".pal", Adobe ".act", GIMP
// ".gpl" and lists of hexadecimal colours (any other name).

namespace qrl {

// Files longer than this are refused before they are read.
constexpr uint64_t kMaxImportedPaletteBytes = 64ull << 20;
// PNG pictures with more pixels than this are refused before they are decoded.
constexpr uint64_t kMaxPalettePngPixels = 8192ull * 8192ull;

// Reads the colours of a palette file, at most 256, in the file's order. True
// with at least one colour, or false with `colours` empty and a sentence in
// `error`. The kind is chosen by the extension, in any case. Never writes.
// When the colours were read with a change the user should hear of (an
// Adobe table of more than 256 colours cut to 256), `note` (when given)
// gets the sentence; it is emptied otherwise.
bool LoadPaletteFile(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& error,
                     std::string* note = nullptr);

// The same from the file's bytes; `extension` is the file's (".gpl").
bool ReadPaletteBytes(const std::vector<uint8_t>& bytes, const std::string& extension,
                      std::vector<Rgb>& colours, std::string& error, std::string* note = nullptr);

// The 256 colours of a Spectrum Next palette: 512 bytes of nine-bit colours
// (RRRGGGBB then the lowest blue bit), or 256 bytes of RRRGGGBB. Empty for
// any other size.
std::vector<Rgb> ReadNextPalette(const std::vector<uint8_t>& bytes);

}  // namespace qrl
