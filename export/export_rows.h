#pragma once
// The writers and checkers the export table binds to its rows, beside the
// factories of export_formats.h: the picture and animation writers, the
// Spectrum Next writers, the raw pixels and the rows that pick which pixels
// an encoder sees (the open true-colour picture, the copper's colours, a
// map's tile set).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "export/export_source.h"
#include "export/platform_codecs.h"
#include "retro/image.h"

namespace qrl {

struct TileMap;

// The sentence of a row whose writer isn't part of this build.
extern const char* const kExportNotYet;
// A writer that always fails with kExportNotYet.
ExportWriter NotYetWriter();

// "PNG": the open picture (a true-colour one in full colour) as a PNG file;
// writes the file itself.
ExportWriter PngRowWriter();
// "GIF" and "Colour cycling as GIF": the frames, or the palette's colour
// cycling as frames; the see-through colour transparent when the source says.
ExportWriter GifRowWriter();
ExportWriter CyclingGifRowWriter();
// "Frames as a sprite sheet (PNG)": every frame on one sheet; writes the file
// itself.
ExportWriter FrameSheetRowWriter();

// The Spectrum Next rows.
ExportWriter NxiRowWriter();
ExportWriter NextPaletteRowWriter(bool nineBit);
ExportWriter NextTilesRowWriter();
ExportWriter NextTilemapRowWriter();
ExportWriter NextSpritesRowWriter(bool fourBit);
ExportChecker NextTilemapChecker();
// The active map layer's cells as Next tilemap entries: the tile's low eight
// bits, then palette bank << 4 | flip x 8 | flip y 4 | turned 2 | tile bit 8.
// False with an empty `bytes` for tiles other than 8 x 8 or a tile above 511.
bool WriteNextTilemap(const TileMap& map, std::vector<uint8_t>& bytes, std::string& error);

// "Raw pixels": the fewest bits a pixel that hold the picture's colours, as
// bytes, a C array or assembler data by the path's extension.
ExportWriter RawPixelsRowWriter();

namespace exporter {

// The tile-set document's current frame, its own visible layers flattened;
// empty without a tile-set document.
std::vector<uint8_t> TileSetPixels(const ExportSource& source);
// The tile-set document's first palette; empty without one.
std::vector<Rgb> TileSetColours(const ExportSource& source);

// JPEG or TIFF of the picture as the screen shows it: the open true-colour
// picture, the copper's colours, or the palette's; writes the file itself.
bool WritePlatformPicture(codec::PlatformFormat format, const ExportSource& source, const std::filesystem::path& path,
                          std::vector<uint8_t>& bytes, bool& wroteFiles, std::string& error);

// "PNG with the copper (true colour)": the copper applied, as an RGBA PNG.
bool WriteCopperPng(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                    bool& wroteFiles, std::string& error);

// The HAM6 or HAM8 rows: the picture as an HAM IFF ILBM.
bool WriteHamRow(bool ham8, const ExportSource& source, const std::filesystem::path& path,
                 std::vector<uint8_t>& bytes, bool& wroteFiles, std::string& error);

// One file per visible map layer, "<stem>_layer<i><extension>" beside the
// chosen path (i counts every layer from 1), each as bytes, a C array or
// assembler data with `comment`. Sets wroteFiles first; files written before
// a failure stay.
bool WriteMapLayerFiles(const MapEncoder& encoder, const std::string& comment, const ExportSource& source,
                        const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool& wroteFiles,
                        std::string& error);

}  // namespace exporter
}  // namespace qrl
