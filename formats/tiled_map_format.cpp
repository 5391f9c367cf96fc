// Tiled's maps in the registry: read into a map record, which the
// application opens as tile-set pictures and a map canvas. Never written
// here: saving a map for Tiled writes its pictures beside it as well.
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "formats/entries.h"
#include "interchange/tiled_loader.h"

namespace qrl {

FileFormat TiledMapFileFormat() {
  FileFormat f;
  f.name = "Tiled map";
  f.content = FileContent::TileMap;
  f.extensions = {".tmx", ".tmj"};
  f.kind = "Tiled map";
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

}  // namespace qrl
