#pragma once
// Palette files loaded and saved through the registry's palette entries
// (formats/palette_formats.cpp): the palette library, the palette panel's
// Load and Save, and the machine wizard's colours.
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// Reads the colours of a palette file with the reader of the registry's
// palette entry for its extension, else of the entry whose opening bytes the
// file starts with. Any other file is read as a palette file of its name
// (machines/palette_file.h: a PNG picture's colours, a list of colours). True
// with at least one colour; false with `colours` empty and a sentence in
// `error`. `note`, when given, gets the reader's remark or is emptied.
bool LoadPaletteColours(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& error,
                        std::string* note = nullptr);

// Writes the colours with the writer of the registry's palette entry for the
// path's extension, else of its first palette entry that writes; each writes
// the kind its name asks for (document/palette_files.h), through the safe
// writer. False with a sentence in `error` ("The palette is empty.").
bool SavePaletteColours(const std::vector<Rgb>& colours, const std::string& name, const std::filesystem::path& path,
                        std::string& error);

}  // namespace qrl
