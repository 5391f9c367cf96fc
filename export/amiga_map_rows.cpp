// The export rows of the Amiga map editors: the active map layer and its
// tile set written as Tame's or Ame's files beside the file the user chose.
#include <cctype>

#include "base/utf8.h"
#include "document/document.h"
#include "export/amiga_maps.h"
#include "export/export_formats.h"
#include "retro/image.h"

namespace qrl {

// The tile set document is flattened to an image, cut into a common record by EncodeAmeChrMap, and
// the row then picks the encoder. The row is captured by value, so the writer can outlive this
// call.
ExportWriter AmigaMapRowWriter(AmigaMapRow row) {
  return [row](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>&,
               bool& wroteFiles, std::string& error) {
    if (source.activeMapLayer < 0 || size_t(source.activeMapLayer) >= source.mapLayers.size() ||
        source.tileSetDocument == nullptr) {
      error = "This needs a tile map.";
      return false;
    }
    const MapLayerInfo& layer = source.mapLayers[size_t(source.activeMapLayer)];
    const exporter::Image tiles(source.tileSetDocument, 0xFFFFFFFFu, 0);
    AmigaMap record;
    if (!EncodeAmeChrMap(layer.map, tiles.pixels, tiles.width, tiles.height, tiles.palette, record, error))
      return false;
    std::vector<AmigaMapFile> files;
    const std::string stem = PathToUtf8(path.stem());
    if (row == AmigaMapRow::Ame) {
      // Ame's file names carry one letter or digit, taken from the end of the chosen name: "mapc"
      // gives C, and an empty name gives 1.
      const char letter = stem.empty() ? '1' : char(std::toupper(static_cast<unsigned char>(stem.back())));
      // What isalnum accepts depends on the locale, so bytes above 127 are refused separately.
      if (!std::isalnum(static_cast<unsigned char>(letter)) || static_cast<unsigned char>(letter) > 127) {
        error = "Name the file Map0.chr to Map9.chr or MapA.chr to MapZ.chr: the last letter names its tile pictures.";
        return false;
      }
      if (!EncodeAmeMap(record, letter, files, error)) return false;
    } else if (!EncodeTameMap(record, row == AmigaMapRow::Tame4096 ? 1 : 0, stem, files, error)) {
      return false;
    }
    // Set before the first write, so it is also true when a later file fails; files written before
    // the failure stay on disk.
    wroteFiles = true;
    for (const AmigaMapFile& file : files)
      if (!WriteFileViaTemp(path.parent_path() / PathFromUtf8(file.name), file.bytes, error)) return false;
    return true;
  };
}

}  // namespace qrl
