// The export rows' writers that need no machine encoder: the PNG, the
// pictures of the built-in and the platform codecs, the copper PNG and the
// Next tilemap; and the tile set a map row reads.
#include "export/export_rows.h"

#include <utility>

#include "document/compositing.h"
#include "document/document.h"
#include "document/png_file.h"
#include "export/export_formats.h"
#include "export/simple_pictures.h"

namespace qrl {

// Builds the writer functions that the export rows call. They share one contract: read everything
// from the ExportSource, then either fill `bytes` or write to the path and set `wroteFiles`, and
// on failure return false with a sentence in `error`. Writers that need palette numbers read
// `document`, while those that write full colour go through ExportPicture, which prefers the open
// true-colour picture. The tile-set helpers read a third document, the map's tile set, and give
// empty results without one.
const char* const kExportNotYet = "Quorel doesn't write this kind of file yet.";

namespace {

const char* const kExportNoImage = "No image open.";

// The picture's pixels as the rows that write full colour read them: the open
// true-colour picture beside its palette copy, else the document itself.
const Document* ExportPicture(const ExportSource& source) {
  return source.openDocument != nullptr ? source.openDocument : source.document;
}

bool ExportCopperShows(const Document& document) {
  // Both halves matter: a copper that is switched on but has no changes counts as not showing, so
  // the plain palette is used instead.
  return document.copper.on && !document.copper.changes.empty();
}

}  // namespace

ExportWriter NotYetWriter() {
  return [](const ExportSource&, const std::filesystem::path&, std::vector<uint8_t>&, bool&, std::string& error) {
    error = kExportNotYet;
    return false;
  };
}

ExportWriter PngRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>&, bool& wroteFiles,
            std::string& error) {
    const Document* picture = ExportPicture(source);
    if (picture == nullptr) {
      error = kExportNoImage;
      return false;
    }
    // Set before encoding starts, so it stays true even if EncodePng fails; only the return value
    // tells success.
    wroteFiles = true;
    return picture->EncodePng(path, source.transparentSeeThrough, source.paletteSet, source.layerMask, error);
  };
}

ExportWriter BuiltInPictureWriter(std::string extension) {
  // The extension is moved into the closure, so the writer owns its string and can run long after
  // this factory has returned.
  return [extension = std::move(extension)](const ExportSource& source, const std::filesystem::path&,
                                            std::vector<uint8_t>& bytes, bool&, std::string& error) {
    const Document* document = source.document;
    if (document == nullptr) {
      error = kExportNoImage;
      return false;
    }
    // Reads `document` even when a true-colour picture is open, because this path needs one
    // palette number a pixel to go with the colours of the chosen set.
    const std::vector<uint8_t> numbers = document->FlattenCurrentFrame(source.layerMask);
    return WriteSimplePicture(extension, document->width, document->height, numbers,
                              document->PaletteColours(source.paletteSet), bytes, error);
  };
}

ExportWriter PlatformPictureWriter(codec::PlatformFormat format) {
  return [format](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                  bool& wroteFiles, std::string& error) {
    return exporter::WritePlatformPicture(format, source, path, bytes, wroteFiles, error);
  };
}

bool WriteNextTilemap(const TileMap& map, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (map.tileWidth != 8 || map.tileHeight != 8) {
    error = "Next tilemaps use 8 x 8 tiles.";
    return false;
  }
  // Both factors are widened before multiplying so the product can't overflow 32 bits. A 40 x 32
  // map has 1,280 cells and gives 2,560 bytes.
  const size_t cells = size_t(map.width) * size_t(map.height);
  bytes.reserve(cells * 2);
  for (int32_t y = 0; y < map.height; ++y) {
    for (int32_t x = 0; x < map.width; ++x) {
      const TileCell cell = map.At(x, y);
      // An empty cell is written as tile 0, so in the output it names the same tile as a cell that
      // really uses 0. Its bank and flips still go into the attribute below.
      const int32_t tile = cell.IsEmpty() ? 0 : cell.tile;
      // The entry has nine bits for the tile, so 511 is the last that fits. Entries of earlier
      // cells are already in `bytes` here, hence the second clear.
      if (tile > 511) {
        bytes.clear();
        error = "A Next tilemap can use at most 512 tiles.";
        return false;
      }
      // Tile 300 in bank 3 with a horizontal flip gives 0x30 | 0x08 | 0x01 = 0x39 here, and the
      // low byte 300 & 0xFF = 0x2C goes out before it.
      uint8_t attribute = uint8_t(cell.bank << 4);
      if (cell.flipX) attribute |= 0x08;
      if (cell.flipY) attribute |= 0x04;
      if (cell.turn) attribute |= 0x02;
      if (tile & 0x100) attribute |= 0x01;
      bytes.push_back(uint8_t(tile & 0xFF));
      bytes.push_back(attribute);
    }
  }
  return true;
}

ExportWriter NextTilemapRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    // Also refuses a source without map layers: the default index 0 is then already past the end
    // of the list.
    if (source.activeMapLayer < 0 || size_t(source.activeMapLayer) >= source.mapLayers.size()) {
      error = "Needs a tile map: open one, or make one with Tiles > Make tile set (with \"Also open a map\").";
      return false;
    }
    return WriteNextTilemap(source.mapLayers[size_t(source.activeMapLayer)].map, bytes, error);
  };
}

namespace exporter {

std::vector<uint8_t> TileSetPixels(const ExportSource& source) {
  const Document* tileSet = source.tileSetDocument;
  if (tileSet == nullptr) return {};
  // Uses the tile set's own mask, since `source.layerMask` selects layers of the picture being
  // exported.
  return tileSet->FlattenCurrentFrame(tileSet->VisibleLayerMask());
}

std::vector<Rgb> TileSetColours(const ExportSource& source) {
  const Document* tileSet = source.tileSetDocument;
  if (tileSet == nullptr || tileSet->palettes.empty()) return {};
  // Takes the first palette whatever `source.paletteSet` says, and returns a copy of its colours.
  return tileSet->palettes[0].colours;
}

bool WritePlatformPicture(codec::PlatformFormat format, const ExportSource& source, const std::filesystem::path& path,
                          std::vector<uint8_t>&, bool& wroteFiles, std::string& error) {
  const Document* document = source.document;
  if (document == nullptr) {
    error = kExportNoImage;
    return false;
  }
  // Can't be null here: `document` was checked above, and ExportPicture falls back to it.
  const Document& picture = *ExportPicture(source);
  const int32_t width = picture.width, height = picture.height;
  const size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> rgb;
  rgb.reserve(count * 3);
  // The order of the cases decides what is shown: true colour wins, then the copper, then the
  // plain palette. Each branch appends three bytes a pixel, so `rgb` ends up in the same layout.
  if (source.openDocument != nullptr || document->IsTrueColour()) {
    for (const uint32_t colour : picture.FlattenCurrentFrameRgba(source.layerMask)) {
      rgb.push_back(RedOf(colour));
      rgb.push_back(GreenOf(colour));
      rgb.push_back(BlueOf(colour));
    }
  } else if (ExportCopperShows(*document)) {
    const std::vector<uint8_t> rgba = WithCopperApplied(*document, source.layerMask, source.paletteSet);
    // Copies red, green and blue of each four-byte pixel and leaves out the alpha.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  } else {
    const std::vector<Rgb>& colours = document->PaletteColours(source.paletteSet);
    for (const uint8_t number : document->FlattenCurrentFrame(source.layerMask)) {
      Rgb colour;
      // A number past the end of the palette takes the last colour: with 16 colours, number 20
      // gives colour 15. With no colours at all, `colour` keeps its default value.
      if (!colours.empty()) colour = number < colours.size() ? colours[number] : colours.back();
      rgb.push_back(colour.r);
      rgb.push_back(colour.g);
      rgb.push_back(colour.b);
    }
  }
  wroteFiles = true;
  return codec::WriteWithPlatform(path, format, width, height, rgb, 0.95f, error);
}

bool WriteCopperPng(const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes, bool&,
                    std::string& error) {
  const Document* picture = ExportPicture(source);
  // Both are needed: the pixels come from the open picture if there is one, but the width and
  // height come from `document`.
  if (picture == nullptr || source.document == nullptr) {
    error = kExportNoImage;
    return false;
  }
  if (!ExportCopperShows(*picture)) {
    error = "This picture has no copper changes: use PNG.";
    return false;
  }
  std::vector<uint8_t> rgba = WithCopperApplied(*picture, source.layerMask, source.paletteSet);
  if (!source.transparentSeeThrough) {
    // Alpha is the fourth byte of each pixel, so starting at 3 and stepping by 4 makes every pixel
    // opaque without touching its colour.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  }
  const int32_t width = source.document->width, height = source.document->height;
  std::string ignored;
  // The size is tested first, so the encoder runs only when the buffer covers the whole picture;
  // 320 x 256 needs 327,680 bytes. The encoder's own message is dropped for the one sentence
  // below.
  if (rgba.size() < size_t(width) * size_t(height) * 4 || !EncodePngRgba8(rgba, width, height, bytes, ignored)) {
    bytes.clear();
    error = "Couldn't encode the PNG.";
    return false;
  }
  return true;
}

}  // namespace exporter
}  // namespace qrl
