// Tiled's maps in the registry: read into a map record, which the
// application opens as tile-set pictures and a map canvas. Never written
// here: saving a map for Tiled writes its pictures beside it as well.
#include <string>
#include <string_view>
#include <vector>

#include "base/extension.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "formats/entries.h"
#include "formats/file_kinds.h"
#include "interchange/tiled_loader.h"

namespace qrl {

FileFormat TiledMapFileFormat() {
  FileFormat f;
  f.name = "Tiled map";
  f.content = FileContent::TileMap;
  f.extensions = {".tmx", ".tmj"};
  f.kind = "Tiled map";
  f.inOpenList = true;
  // A ".json" file is a map when its content says so (read through the
  // reader that refuses pipes and devices); sheet data shares the extension.
  f.sharedExtensions = {".json"};
  f.owns = [](const std::filesystem::path& path) {
    if (LowerExtension(path) != ".json") return true;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) return false;
    return LooksLikeTiledJsonMap(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  f.refusal = [](const std::string& fileName, const std::string& error) {
    return "The map " + fileName + " can't be opened: " + error;
  };
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    return LoadTiledMap(PathToUtf8(path), out.map, out.error);
  };
  // Bytes alone have no folder: the tile sets and templates they name are
  // not found (each a note).
  f.readBytes = [](const std::vector<uint8_t>& bytes, ReadResult& out) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool json = first != std::string_view::npos && text[first] == '{';
    const TiledFileReader nothingBeside = [](const std::string&, std::string&) { return false; };
    return ReadTiledMapText(text, json, nothingBeside, out.map, out.error);
  };
  return f;
}

std::vector<FileFormat> MapFileKinds() {
  std::vector<FileFormat> kinds;
  kinds.push_back(TiledMapFileFormat());
  kinds.push_back(GodotSceneFileFormat());
  kinds.push_back(AmigaMapFileFormat());
  return kinds;
}

void RegisterMapFileKinds() {
  static std::once_flag once;
  RegisterKindsOnce(once, MapFileKinds);
}

}  // namespace qrl
