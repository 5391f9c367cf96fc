// Opening the maps of the Amiga map editors Ame and Tame: their files are read
// from the map's folder (names matched whatever their case) into one record,
// which becomes two canvases, the tile set as a picture and the map drawn
// from it.
#include <algorithm>

#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "document/document.h"
#include "export/amiga_map_files.h"
#include "export/amiga_maps.h"
#include "platform/settings.h"

namespace qrl {

namespace {

// The most tiles one tile-set picture holds: 20 a row, 8,192 pixels down.
constexpr size_t kAmigaPictureTiles = size_t(Document::kMaxSide / 16) * 20;

const char* AmigaMapKind(uint8_t format) {
  switch (format) {
    case 0: return "Ame / Tiertex ST map";
    case 1: return "Ame map";
    case 2: return "Tame map (2,048 tiles, two palettes)";
    default: return "Tame map (4,096 tiles)";
  }
}

}  // namespace

Session* MapModule::OpenAmigaMap(const std::string& pathText, int32_t mode) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  const FolderListing listing = ListFolderFiles(path.parent_path().empty() ? "." : path.parent_path());
  AmigaMap record;
  std::string error;
  const AmigaFileReader reader = [&listing](const std::string& name, std::vector<uint8_t>& bytes) {
    return ReadListedFile(listing, name, bytes);
  };
  const std::string fileName = PathToUtf8(path.filename());
  if (!LoadAmigaMap(fileName, reader, record, error, mode, NativeAmigaPictures())) {
    context_.ShowWarning("Could not open the map", error);
    return nullptr;
  }
  if (record.tiles.empty()) {
    context_.ShowWarning("Could not open the map", record.notes.empty()
                                                   ? "Its tiles (the blocks file) weren't found beside it."
                                                   : record.notes.front());
    return nullptr;
  }
  // A .blk can hold more records than one picture can show; those past it are
  // left out and said so (the files themselves are untouched).
  if (record.tiles.size() > kAmigaPictureTiles) {
    record.notes.push_back("Only the first " + std::to_string(kAmigaPictureTiles) + " of its " +
                           std::to_string(record.tiles.size()) + " tiles fit in one tile picture.");
    record.tiles.resize(kAmigaPictureTiles);
  }

  const std::string stem = PathToUtf8(path.stem());
  Session* replaced = context_.ReplaceableStartCanvas();
  Session* tiles = context_.OpenCanvas(AmigaTileSetDocument(record), stem + " tiles", false);
  tiles->gridWidth = 16;
  tiles->gridHeight = 16;
  tiles->gridShown = true;
  tiles->MarkUnchanged();

  Session* map = NewMapSession(*tiles, record.map);
  if (map) {
    // A new map starts empty: the cells read take its place.
    map->map->liveMap.cells = record.map.cells;
    map->name = stem + " map";
  }
  const bool attributes =
      std::any_of(record.map.cells.begin(), record.map.cells.end(), [](const TileCell& c) { return c.attributes != 0; });
  tilesPanel.showAttributes = attributes;
  tilesPanel.keepCellAttributes = attributes;

  std::string status = "Opened " + fileName + " as " + AmigaMapKind(record.format) + ": " +
                       std::to_string(record.map.width) + " x " + std::to_string(record.map.height) +
                       " cells of map, " + std::to_string(record.tiles.size()) + " tiles" +
                       (attributes ? ", attributes shown (Tiles panel)." : ".") +
                       " J swaps between the map and its tiles.";
  for (const std::string& note : record.notes) status += " " + note;
  context_.SetStatus(status);

  if (replaced) context_.CloseViewsOf(replaced);
  context_.UserSettings().AddRecent(pathText);
  context_.SaveSettings();
  if (record.format >= 2) {
    tameReopen.path = pathText;
    tameReopen.tiles4096 = record.format == 3;
  }
  return map;
}

}  // namespace qrl
