/*
 * Turns the open tile set, the active map layer and the palette into Mega Drive and SNES data, and
 * gathers the warnings for the map rows. The row functions are thin: they choose an encoder and a
 * comment text and leave the rest to the helpers in console_rows_detail. There the needed part of
 * the source is looked up, encoded into a buffer of its own and then passed through AsData, where
 * the path's extension decides the form and its name gives the symbol. The tile and map rows can
 * fail with a message, while the colour rows always return true.
 */
#include "export/export_console_rows.h"

#include "document/document.h"
#include "export/export_rows.h"
#include "retro/console_tiles.h"
#include "retro/image.h"

namespace qrl {

namespace console_rows_detail {

const char* const kNoTileSet = "This map's tile set isn't open.";
const char* const kNoMapLayer =
    "Needs a tile map: open one, or make one with Tiles > Make tile set (with \"Also open a map\").";

// Returns a pointer into the source's own list, good for as long as that list is unchanged, or
// null when the index is out of range. The test for a negative index comes first because the cast
// to size_t would turn -1 into a huge number.
const MapLayerInfo* ActiveLayer(const ExportSource& source) {
  if (source.activeMapLayer < 0 || size_t(source.activeMapLayer) >= source.mapLayers.size()) return nullptr;
  return &source.mapLayers[size_t(source.activeMapLayer)];
}

// Whole 8 x 8 tiles in the tile set; 0 without one.
int32_t TileCount(const ExportSource& source) {
  // Each division rounds down before the product, so part tiles at the right and bottom edges
  // don't count: 130 x 20 pixels give 2 x 16 = 32 tiles.
  const Document* tileSet = source.tileSetDocument;
  return tileSet == nullptr ? 0 : (tileSet->height / 8) * (tileSet->width / 8);
}

// The tile set's first palette, or the document's chosen one for a map whose
// tile set isn't open.
std::vector<Rgb> PaletteOf(const ExportSource& source) {
  // An open tile set wins over the document, even if the document has another palette chosen. With
  // neither a tile set nor a palette the list is empty, and the colour rows encode that without an
  // error.
  if (source.tileSetDocument != nullptr) return exporter::TileSetColours(source);
  if (source.document == nullptr || source.document->palettes.empty()) return {};
  return source.document->PaletteColours(source.paletteSet);
}

std::vector<uint8_t> AsData(const std::vector<uint8_t>& bytes, const std::filesystem::path& path, const char* comment) {
  return exporter::WriteDataText(bytes, SourceKindFromExtension(path), SymbolNameFromPath(path), comment);
}

// A tile writer over the tile set's pixels, its output as data.
template <typename Encode>
bool WriteTileSet(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                  std::string& error, const char* comment, Encode encode) {
  // The encoder is called with pixels, width, height, output and error, and returns false to
  // refuse.
  const Document* tileSet = source.tileSetDocument;
  if (tileSet == nullptr) {
    error = kNoTileSet;
    return false;
  }
  // Encoding goes to a local buffer, so a refusal leaves the caller's bytes as they were; they are
  // replaced once the encoder has succeeded.
  std::vector<uint8_t> encoded;
  if (!encode(exporter::TileSetPixels(source), tileSet->width, tileSet->height, encoded, error)) return false;
  bytes = AsData(encoded, path, comment);
  return true;
}

// The map's counterpart of WriteTileSet. A plain function pointer is enough here because both map
// encoders share one signature and need no extra setting.
bool WriteActiveLayer(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                      std::string& error, const char* comment,
                      bool (*encode)(const TileMap&, std::vector<uint8_t>&, std::string&)) {
  const MapLayerInfo* layer = ActiveLayer(source);
  if (layer == nullptr) {
    error = kNoMapLayer;
    return false;
  }
  std::vector<uint8_t> encoded;
  if (!encode(layer->map, encoded, error)) return false;
  bytes = AsData(encoded, path, comment);
  return true;
}

}  // namespace console_rows_detail

ExportChecker SnesMapChecker() {
  return [](const ExportSource& source) -> std::vector<std::string> {
    const MapLayerInfo* layer = console_rows_detail::ActiveLayer(source);
    if (layer == nullptr) return {};
    // A closed tile set doesn't stop the check: the tile count is then passed as 0.
    return exporter::CheckSnesMapSize(layer->map, console_rows_detail::TileCount(source),
                                      exporter::TileSetColours(source));
  };
}

namespace exporter {

bool WriteMegaDriveTilesRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                            bool&, std::string& error) {
  return console_rows_detail::WriteTileSet(source, path, bytes, error, "Mega Drive tiles, 4 bits a pixel",
                                           CheckMegaDriveTiles);
}

bool WriteMegaDrivePlaneRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                            bool&, std::string& error) {
  return console_rows_detail::WriteActiveLayer(source, path, bytes, error,
                                               "Mega Drive plane, 16-bit big-endian entries", CheckMegaDrivePlane);
}

// The flag and the error stay unnamed because nothing here can fail; an empty palette is encoded
// like any other.
bool WriteMegaDriveCramRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                           bool&, std::string&) {
  bytes = console_rows_detail::AsData(MegaDriveCram(console_rows_detail::PaletteOf(source)), path, "Mega Drive CRAM");
  return true;
}

// The encoder takes the bit depth as an extra argument that WriteTileSet doesn't know, so the
// lambda carries it along and slips it in after the height.
bool WriteSnesTilesRow(int32_t bits, const ExportSource& source, const std::filesystem::path& path,
                       std::vector<uint8_t>& bytes, bool&, std::string& error) {
  return console_rows_detail::WriteTileSet(
      source, path, bytes, error, "SNES tiles, bitplanes",
      [bits](const std::vector<uint8_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
             std::string& why) { return CheckSnesTiles(pixels, width, height, bits, out, why); });
}

bool WriteSnesMapRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
                     std::string& error) {
  return console_rows_detail::WriteActiveLayer(source, path, bytes, error,
                                               "SNES map, 16-bit little-endian entries, 32 x 32 screens", CheckSnesMap);
}

bool WriteSnesCgramRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                       bool&, std::string&) {
  bytes = console_rows_detail::AsData(SnesCgram(console_rows_detail::PaletteOf(source)), path, "SNES CGRAM");
  return true;
}

std::vector<std::string> WarnMegaDrivePlane(const ExportSource& source) {
  std::vector<std::string> warnings;
  // Without an active layer this part is skipped, but the column scroll check below still runs, as
  // it looks at the whole list of layers. Its warnings come after the plane's.
  if (const MapLayerInfo* layer = console_rows_detail::ActiveLayer(source))
    warnings = CheckMegaDrivePlaneSize(layer->map, console_rows_detail::TileCount(source), TileSetColours(source));
  std::vector<std::string> columns = CheckMegaDriveColumnScroll(source.mapLayers);
  warnings.insert(warnings.end(), columns.begin(), columns.end());
  return warnings;
}

}  // namespace exporter
}  // namespace qrl
