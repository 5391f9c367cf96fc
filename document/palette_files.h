#pragma once
// Reading and writing palette files on disk (the formats are in
// palette/palette_file.h).
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "palette/palette_file.h"

namespace qrl {

// Writes a palette file through the safe writer, so an existing file stays
// whole when the write fails. False with a sentence in `error`: "The palette
// is empty." or the writer's sentence.
bool WritePaletteFile(const std::vector<Rgb>& colours, const std::string& name, const std::filesystem::path& path,
                      std::string& error);

// Reads a palette file of at most kMaxPaletteFileBytes; a pipe or device is
// refused at once. False with a sentence in `error`.
bool ReadPaletteFile(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& name,
                     std::string& error);


}  // namespace qrl
