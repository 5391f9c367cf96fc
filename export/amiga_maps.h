#pragma once
// The tile maps of the two Amiga map editors, Ame and Tame: read from the
// files that make one map (the cells, the size and colours, the tile
// pictures, each maybe PowerPacked) into one plain record, and written back
// from a map layer and its tile-set picture. Nothing here touches the file
// system: reading asks a file reader for each file by name, and writing gives
// back the files' names and bytes.
//
// Three families of files:
//   0  Ame's Chr map: Map?.chr with its tile pictures Chr?1.iff ... (or .pc1,
//      .pi1, .raw; or the tiles themselves in Chr?.chr)
//   1  Ame's map: Ame?.inf (size and colours), Ame?.map, Ame?.blk
//   2  Tame's map: <stem>.dat (size and colours), <stem>.map, <stem>.blk,
//      in 2,048-tile mode (format 2, palettes A and B) or 4,096-tile mode
//      (format 3, one palette); the files don't say which.
// Every number of more than one byte is big-endian; colours are 0x0RGB words.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"
#include "tilemap/tile_map.h"

namespace qrl {

// A 16 x 16 tile picture: 256 colour numbers, row by row.
using AmigaTile = std::vector<uint8_t>;

struct AmigaMap {
  uint8_t format = 2;        // 0 Ame Chr, 1 Ame .inf, 2 Tame 2,048 tiles, 3 Tame 4,096 tiles
  bool wideCells = false;    // Ame Chr cells: 11-bit tile, 4 attribute bits and a palette bit
  uint32_t chrSet = 0;       // the sixth header byte of an Ame Chr map; kept, not used
  TileMap map;               // 16 x 16 pixel cells after a successful read
  int32_t tileWidth = 8;     // 16 after a successful read
  int32_t tileHeight = 8;
  std::vector<AmigaTile> tiles;  // tile 0 first
  std::vector<Rgb> palette;      // 16 colours, or 32 with palettes A and B
  int32_t attributeBits = 4;     // 6 for Ame's ordinary cells
  std::vector<std::string> notes;  // what did not come across, in the order met

  // A map of width x height cells of 16 x 16 pixels, every cell tile 0.
  void SetSize(int32_t width, int32_t height);
  // Adds "N cells use tiles beyond the T there are (they show as empty)."
  // when some cells name tiles the record does not hold.
  void NoteMissingTiles();
  // True when the cells are 16 x 16 pixels and every tile pixel is a colour
  // number from 0 to 15; false with the sentence otherwise.
  bool CheckTilePictures(std::string& error) const;
};

// One file of a written map: its name (no folder) and its whole contents.
struct AmigaMapFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Gives the whole file of that name (the loader asks only for lower-case
// names: the reader matches names whatever their case), or false when there
// is no such file or it cannot be read.
using AmigaFileReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;

// Decodes an IFF ILBM or Degas picture (`extension` lower case with its dot)
// into its size, colour numbers and palette; false with the reader's sentence
// (empty when it gave none). The loader uses it for Ame's Chr?n.iff, .pc1 and
// .pi1 tile pictures; without one those pictures are not read.
using AmigaPictureDecoder =
    std::function<bool(const std::vector<uint8_t>& bytes, const std::string& extension, int32_t& width,
                       int32_t& height, std::vector<uint8_t>& pixels, std::vector<Rgb>& palette, std::string& error)>;

// Reads the map that the file `name` (any case, no folder) belongs to. `mode`
// matters only for Tame maps: 0 lets the cells decide, 2048 and 4096 force
// that mode. True with the record filled (maybe with notes); false with the
// sentence in `error`.
bool LoadAmigaMap(const std::string& name, const AmigaFileReader& reader, AmigaMap& out, std::string& error,
                  int32_t mode, const AmigaPictureDecoder& pictures = {});

// Whether a lower-case file name names a file of one of the families, which
// one (0, 1 or 2) and its base: the one character for Ame, the stem for Tame.
bool DetectAmigaMapName(std::string_view lowerName, int32_t& family, std::string& base);

// The readers of the three families (LoadAmigaMap's steps), given the base
// and a reader that already unpacks PowerPacked files.
bool ReadAmeChrMap(const std::string& base, const AmigaFileReader& reader, AmigaMap& out, std::string& error,
                   const AmigaPictureDecoder& pictures = {});
bool ReadAmeMap(const std::string& base, const AmigaFileReader& reader, AmigaMap& out, std::string& error);
bool ReadTameMap(const std::string& stem, const AmigaFileReader& reader, AmigaMap& out, std::string& error,
                 int32_t mode);

// A 128-byte planar tile record (16 rows of four plane words) to 256 colour
// numbers, and back (pixels a short tile lacks count as 0).
AmigaTile DecodePlanarTile(const uint8_t* record);
std::array<uint8_t, 128> EncodePlanarTile(const AmigaTile& tile);
// Replaces the record's tiles with the buffer's whole 128-byte records, all-zero
// records at the end dropped but never record `keep` or one before it.
void ReadPlanarTiles(const std::vector<uint8_t>& bytes, AmigaMap& out, int32_t keep);

// A ".raw" picture: 320 x 200 colour numbers from four 8,000-byte planes, and
// the 16 colour words after them when present; false under 32,000 bytes.
bool ReadAmeRawPicture(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels, std::vector<Rgb>& palette);
// Appends the picture's 16 x 16 tiles, 20 across and 12 down from its top
// left, until the list holds 2,160.
void CutAmeTilePicture(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                       std::vector<AmigaTile>& tiles);
// The stems whose ".dat" and ".blk" a Tame map of this stem may share:
// level12 gives level00, level0, level01, level1, level.
std::vector<std::string> TameSharedNames(const std::string& stem);

// Fills the record from a map layer and its tile-set picture (colour numbers,
// row by row), checking what every Amiga map needs.
bool EncodeAmeChrMap(const TileMap& map, const std::vector<uint8_t>& tilePixels, int32_t pictureWidth,
                     int32_t pictureHeight, const std::vector<Rgb>& palette, AmigaMap& out, std::string& error);
// Tame's three files (mode 0: 2,048 tiles, 1: 4,096): stem.dat, .map, .blk.
bool EncodeTameMap(const AmigaMap& record, int32_t mode, const std::string& stem, std::vector<AmigaMapFile>& files,
                   std::string& error);
// Ame's Map<L>.chr and its tile pictures Chr<L>1.iff ... (`letter` an
// upper-case letter or a digit).
bool EncodeAmeMap(const AmigaMap& record, char letter, std::vector<AmigaMapFile>& files, std::string& error);

}  // namespace qrl
