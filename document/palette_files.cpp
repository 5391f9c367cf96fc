/*
 * Connects the palette format code with the disk: writing turns colours into bytes and hands them
 * to the safe writer, reading does the reverse.
 */
#include "document/palette_files.h"

#include "platform/safe_file.h"

namespace qrl {

bool WritePaletteFile(const std::vector<Rgb>& colours, const std::string& name, const std::filesystem::path& path,
                      std::string& error) {
  // Refused before the path is touched, so a file already there stays.
  if (colours.empty()) {
    error = "The palette is empty.";
    return false;
  }
  return WriteFileSafely(path, std::string_view(PaletteFileBytes(colours, name, path)), error);
}

bool ReadPaletteFile(const std::filesystem::path& path, std::vector<Rgb>& colours, std::string& name,
                     std::string& error) {
  std::vector<uint8_t> bytes;
  // Emptied first, so a failed file read leaves no earlier colours or name.
  colours.clear();
  name.clear();
  if (!ReadFileBytes(path, bytes, error, kMaxPaletteFileBytes + 1)) return false;
  return ReadPaletteBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), colours,
                          name, error);
}

}  // namespace qrl
