// The Spectrum Next rows' own writers: the .nxi picture, the palette files,
// the tile definitions, the sprites and the tilemap's warnings.
#include "document/document.h"
#include "export/export_rows.h"
#include "retro/spectrum_encoders.h"

namespace qrl {

namespace {

const char* const kNextRowNoImage = "No image open.";

// Tiles a tile-set picture holds: whole 8 x 8 squares.
int32_t NextRowTileCount(const ExportSource& source) {
  // Rounds each side down on its own, so 20 x 17 pixels give 2 * 2 = 4 tiles and the odd strips
  // count for nothing. A missing tile set gives 0.
  const Document* tileSet = source.tileSetDocument;
  return tileSet == nullptr ? 0 : (tileSet->width / 8) * (tileSet->height / 8);
}

}  // namespace

ExportWriter NxiRowWriter() {
  // The null test has to come first because the image below is built from the document.
  return [](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    if (source.document == nullptr) {
      error = kNextRowNoImage;
      return false;
    }
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    // Any other size stops here with the error filled in and bytes untouched.
    if (!exporter::NeedExactSize(image, 256, 192, "A Next .nxi (Layer 2)", error)) return false;
    // The palette goes first, in the form NextPaletteRowWriter gives for nineBit true. The
    // assignment replaces whatever bytes held, so the pixels can only be appended after it.
    bytes = exporter::NextPaletteBytes(image, true);
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    return true;
  };
}

ExportWriter NextPaletteRowWriter(bool nineBit) {
  // The flag is captured by value, so the writer keeps it after this call returns.
  return [nineBit](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
                   std::string&) {
    // Without a picture every entry is past the palette's end: all zeros.
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    bytes = exporter::NextPaletteBytes(image, nineBit);
    return true;
  };
}

ExportWriter NextTilesRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    // Takes its picture from the tile set, not from source.document; the null test guards the
    // width and height read below.
    const Document* tileSet = source.tileSetDocument;
    if (tileSet == nullptr) {
      error = "This map's tile set isn't open.";
      return false;
    }
    return exporter::WriteNextTiles(exporter::TileSetPixels(source), tileSet->width, tileSet->height, bytes, error);
  };
}

ExportWriter NextSpritesRowWriter(bool fourBit) {
  return [fourBit](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
                   std::string& error) {
    // More than one frame hands over the whole document, while a single frame is first made into
    // an image with the chosen palette set.
    const Document* document = source.document;
    if (document == nullptr) {
      error = kNextRowNoImage;
      return false;
    }
    // One sprite a frame when the picture has frames.
    if (document->FrameCount() > 1)
      return exporter::WriteNextSpritesAllFrames(*document, source.layerMask, fourBit, bytes, error);
    const exporter::Image image(document, source.layerMask, source.paletteSet);
    return exporter::WriteNextSprites(image, fourBit, bytes, error);
  };
}

ExportChecker NextTilemapChecker() {
  return [](const ExportSource& source) -> std::vector<std::string> {
    // Tests the index before the layer list is read: with 3 layers just 0 to 2 pass, and a
    // negative or larger one gives no warnings.
    if (source.activeMapLayer < 0 || size_t(source.activeMapLayer) >= source.mapLayers.size()) return {};
    return exporter::CheckNextTilemap(source.mapLayers[size_t(source.activeMapLayer)].map, NextRowTileCount(source));
  };
}

}  // namespace qrl
