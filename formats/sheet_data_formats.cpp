// Sprite-sheet data files: every engine's data beside a packed sheet picture.
// They all read through one reader, which tells the format from the file's
// first characters; each kind writes its own format through the safe writer.
#include "formats/entries.h"
#include "formats/file_kinds.h"
#include "platform/safe_file.h"
#include "sprites/sheet_data.h"

namespace qrl {
namespace {

// Sheet data past this is no sprite sheet's: refused before it is read.
constexpr uint64_t kLargestSheetDataBytes = uint64_t(64) << 20;

bool ReadSheetDataBytes(const std::vector<uint8_t>& bytes, ReadResult& out) {
  if (bytes.size() > kLargestSheetDataBytes) {
    out.error = "The data file is too big for a sprite sheet's data (the most is 64 MB).";
    return false;
  }
  return ReadSheetData(std::string(bytes.begin(), bytes.end()), out.sheet, out.error);
}

// The format key a file of `extension` is written in: a ".json" file keeps
// the JSON form the sheet names (TexturePacker hash or list, Phaser,
// Aseprite), a hash when it names another.
std::string KeyToWrite(const std::string& ownKey, const SheetData& sheet) {
  if (ownKey != "json-hash") return ownKey;
  for (const char* form : {"json-hash", "json-array", "phaser", "aseprite"})
    if (sheet.format == form) return sheet.format;
  return ownKey;
}

FileFormat SheetDataFile(std::string name, std::string key, std::string extension) {
  FileFormat f;
  f.kind = name;
  f.name = std::move(name);
  f.content = FileContent::SpriteSheetData;
  f.extensions = {std::move(extension)};
  f.largestBytes = kLargestSheetDataBytes;
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    // One byte past the limit is enough to refuse a longer file.
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, out.error, kLargestSheetDataBytes + 1)) return false;
    return ReadSheetDataBytes(bytes, out);
  };
  f.readBytes = ReadSheetDataBytes;
  f.write = [key](const std::filesystem::path& path, const WriteSource& source, std::string& error) {
    if (source.sheet == nullptr) {
      error = "There is no sprite sheet to write.";
      return false;
    }
    std::string text;
    error = WriteSheetData(*source.sheet, KeyToWrite(key, *source.sheet), text);
    if (!error.empty()) return false;
    return WriteFileSafely(path, std::string_view(text), error);
  };
  return f;
}

}  // namespace

void AddSheetDataFormats(std::vector<FileFormat>& formats) {
  formats.push_back(SheetDataFile("Sprite sheet JSON", "json-hash", ".json"));
  formats.push_back(SheetDataFile("Gideros texture pack", "gideros", ".txt"));
  formats.push_back(SheetDataFile("libGDX atlas", "libgdx", ".atlas"));
  formats.push_back(SheetDataFile("Unity sprite sheet", "unity", ".tpsheet"));
  formats.push_back(SheetDataFile("Godot SpriteFrames", "godot", ".tres"));
}

// A sprite packer's project names its data file and pictures; the program
// opens them together (SpriteModule::OpenSheetSet).
FileFormat SheetProjectFileFormat() {
  FileFormat f;
  f.name = "TexturePacker project";
  f.content = FileContent::SheetProject;
  f.extensions = {".tps"};
  f.kind = "TexturePacker project";
  return f;
}

std::vector<FileFormat> SheetFileKinds() {
  std::vector<FileFormat> kinds;
  AddSheetDataFormats(kinds);
  kinds.push_back(SheetProjectFileFormat());
  return kinds;
}

void RegisterSheetFileKinds() {
  static std::once_flag once;
  RegisterKindsOnce(once, SheetFileKinds);
}

}  // namespace qrl
