/*
 * Reads and writes the map files of Ame and Tame through one common record, AmigaMap. Loading
 * starts from a file name: its family is detected, the caller's reader is wrapped so that
 * PowerPacked files arrive unpacked, and the family's own reader fills the record, putting smaller
 * troubles into its notes. Writing goes in two steps: a tile map and its tile picture are first
 * cut into a record, which is then encoded as a list of named files in memory. Nothing here
 * touches the disk. Tiles are 16 x 16 with 16 colours, and limits are checked before cells are
 * packed, because an oversized number would spill into neighbouring bits.
 */
#include "export/amiga_maps.h"

#include <algorithm>
#include <cstring>

#include "retro/image.h"
#include "retro/picture_encoders.h"
#include "retro/powerpacker.h"

namespace qrl {

namespace {

constexpr int32_t kAmigaTileSide = 16;
constexpr size_t kAmigaTilePixels = 256;
// 16 rows of 4 planes, each a 2-byte word: 16 x 4 x 2 = 128 bytes a tile.
constexpr size_t kPlanarRecord = 128;
constexpr int64_t kAmigaMaxCells = 16777216;
constexpr size_t kAmeMaxTiles = 2160;  // 9 screens of 20 x 12 tiles

// Words are stored high byte first. Reading past the end gives 0, so a truncated file needs no
// separate check at each word.
uint32_t AmigaWord(const std::vector<uint8_t>& bytes, size_t at) {
  return at + 1 < bytes.size() ? uint32_t(bytes[at]) * 256u + bytes[at + 1] : 0u;
}

// Keeps the low 16 bits; callers must have checked that the value fits.
void PutWord(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(uint8_t(word >> 8));
  out.push_back(uint8_t(word));
}

// Each colour has 4 bits a channel, red highest. Multiplying by 17 spreads 0-15 evenly over 0-255:
// 8 becomes 136 and 15 becomes 255.
Rgb ColourFromWord(uint32_t word) {
  return Rgb{uint8_t(((word >> 8) & 15) * 17), uint8_t(((word >> 4) & 15) * 17), uint8_t((word & 15) * 17)};
}

// Rounds to the nearest of the 16 steps, undoing ColourFromWord exactly: 136 gives (2040 + 127) /
// 255 = 8.
uint32_t WordFromColour(const Rgb& c) {
  const auto four = [](uint8_t v) { return (uint32_t(v) * 15 + 127) / 255; };
  return (four(c.r) << 8) | (four(c.g) << 4) | four(c.b);
}

// Appends `count` colour words read from `at`.
void AppendColourWords(const std::vector<uint8_t>& bytes, size_t at, int32_t count, std::vector<Rgb>& palette) {
  for (int32_t i = 0; i < count; ++i) palette.push_back(ColourFromWord(AmigaWord(bytes, at + size_t(i) * 2)));
}

std::string LowerAsciiName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

// Gives -1 when there are no cells or all of them are empty.
int32_t LargestCellTile(const TileMap& map) {
  int32_t largest = -1;
  for (const TileCell& cell : map.cells) largest = std::max(largest, cell.tile);
  return largest;
}

// The reader the family readers use: every file PowerPacked on disk comes
// back unpacked, and the loader learns which were and what went wrong.
struct UnpackingReader {
  // Held by reference, so this struct must not outlive the reader it wraps.
  const AmigaFileReader& reader;
  std::vector<std::string> unpacked;
  std::string problem;

  // A missing file and a failed unpacking both return false, but the second also records a
  // problem. The caller needs that difference, since the family readers see just the false.
  bool Read(const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!reader || !reader(name, bytes)) return false;
    const bool packed = bytes.size() >= 4 && (std::memcmp(bytes.data(), "PP20", 4) == 0 ||
                                              std::memcmp(bytes.data(), "PX20", 4) == 0);
    if (!packed) return true;
    std::vector<uint8_t> plain;
    std::string reason;
    if (!DecrunchPowerPacker(bytes, plain, reason)) {
      problem = name + ": " + reason;
      bytes.clear();
      return false;
    }
    // The packed bytes are replaced only after unpacking has succeeded, so a reader never sees
    // half-unpacked data.
    bytes = std::move(plain);
    unpacked.push_back(name);
    return true;
  }
};

// Also true for a zero or negative side. The 64-bit parameters keep the product of two 16-bit
// sizes from overflowing.
bool SizeTooLarge(int64_t width, int64_t height) {
  return width <= 0 || height <= 0 || width * height > kAmigaMaxCells || width > TileMap::kMaxSide ||
         height > TileMap::kMaxSide;
}

bool TileAllZero(const AmigaTile& tile) {
  return std::all_of(tile.begin(), tile.end(), [](uint8_t v) { return v == 0; });
}

// True when the tiles are 16 x 16; otherwise it fills in the error sentence for the caller to
// return.
bool CellSizeSentence(const TileMap& map, std::string& error) {
  if (map.tileWidth == kAmigaTileSide && map.tileHeight == kAmigaTileSide) return true;
  error = "These maps have 16 x 16 tiles; this map's tiles are " + std::to_string(map.tileWidth) + " x " +
          std::to_string(map.tileHeight) + ".";
  return false;
}

}  // namespace

// ---- The record --------------------------------------------------------------

void AmigaMap::SetSize(int32_t width, int32_t height) {
  // Rebuilds the grid from nothing: earlier cells, shape and art size are dropped, so it must run
  // before cells are filled in. A bank is 16 colours, which is why a second palette sits at
  // entries 16-31.
  map.tileWidth = kAmigaTileSide;
  map.tileHeight = kAmigaTileSide;
  map.bankSize = 16;
  map.width = width;
  map.height = height;
  map.cells.assign(size_t(std::max(0, width)) * size_t(std::max(0, height)), TileCell{});
  map.shape = MapShape{};
  map.artWidth = 0;
  map.artHeight = 0;
}

// Compares the cells with the tile count, so it has to run after both are filled in; the readers
// call it last. Negative tile numbers are empty cells and aren't counted.
void AmigaMap::NoteMissingTiles() {
  const int64_t count = int64_t(tiles.size());
  int64_t beyond = 0;
  for (const TileCell& cell : map.cells)
    if (cell.tile >= 0 && cell.tile >= count) ++beyond;
  if (beyond > 0)
    notes.push_back(std::to_string(beyond) + " cells use tiles beyond the " + std::to_string(count) +
                    " there are (they show as empty).");
}

// Both file encoders call this first. A planar tile has 4 bits a pixel, so colour 17 would lose
// its top bit and come back as 1.
bool AmigaMap::CheckTilePictures(std::string& error) const {
  if (!CellSizeSentence(map, error)) return false;
  for (size_t t = 0; t < tiles.size(); ++t)
    for (const uint8_t colour : tiles[t])
      if (colour > 15) {
        error = "Tile " + std::to_string(t) + " uses colour " + std::to_string(colour) +
                "; these maps' tiles have 16 colours (0-15).";
        return false;
      }
  return true;
}

// ---- Pieces ------------------------------------------------------------------

AmigaTile DecodePlanarTile(const uint8_t* record) {
  // The record must hold 128 bytes; the length isn't checked here. The planes are interleaved row
  // by row, so row 2 of plane 1 starts at byte 2 x 8 + 1 x 2 = 18.
  AmigaTile tile(kAmigaTilePixels, 0);
  for (int32_t y = 0; y < kAmigaTileSide; ++y)
    for (int32_t plane = 0; plane < 4; ++plane) {
      const uint8_t* at = record + y * 8 + plane * 2;
      const uint32_t word = uint32_t(at[0]) * 256u + at[1];
      // The highest bit is the leftmost pixel, and each plane adds one bit to the colour number: a
      // pixel set in planes 0 and 2 has colour 5.
      for (int32_t x = 0; x < kAmigaTileSide; ++x)
        if (word & (1u << (15 - x))) tile[size_t(y * kAmigaTileSide + x)] |= uint8_t(1u << plane);
    }
  return tile;
}

// The reverse of DecodePlanarTile, with the same row and plane order. Pixels missing from a short
// tile are written as colour 0.
std::array<uint8_t, 128> EncodePlanarTile(const AmigaTile& tile) {
  std::array<uint8_t, 128> record{};
  for (int32_t y = 0; y < kAmigaTileSide; ++y)
    for (int32_t plane = 0; plane < 4; ++plane) {
      uint32_t word = 0;
      for (int32_t x = 0; x < kAmigaTileSide; ++x) {
        const size_t i = size_t(y * kAmigaTileSide + x);
        const uint8_t colour = i < tile.size() ? tile[i] : 0;
        if (colour & (1u << plane)) word |= 1u << (15 - x);
      }
      record[size_t(y * 8 + plane * 2)] = uint8_t(word >> 8);
      record[size_t(y * 8 + plane * 2 + 1)] = uint8_t(word);
    }
  return record;
}

void ReadPlanarTiles(const std::vector<uint8_t>& bytes, AmigaMap& out, int32_t keep) {
  out.tileWidth = kAmigaTileSide;
  out.tileHeight = kAmigaTileSide;
  out.tiles.clear();
  // An incomplete record at the end of the file is ignored by the division.
  int64_t count = int64_t(bytes.size() / kPlanarRecord);
  // Blank tiles at the end are dropped, but never one numbered `keep` or lower, so that cells
  // using a blank tile still find it. With 10 records, 3 to 9 blank and keep = 5, tiles 0 to 5
  // remain.
  const auto allZero = [&](int64_t record) {
    const uint8_t* at = bytes.data() + size_t(record) * kPlanarRecord;
    return std::all_of(at, at + kPlanarRecord, [](uint8_t v) { return v == 0; });
  };
  while (count > 0 && count - 1 > keep && allZero(count - 1)) --count;
  out.tiles.reserve(size_t(count));
  for (int64_t r = 0; r < count; ++r) out.tiles.push_back(DecodePlanarTile(bytes.data() + size_t(r) * kPlanarRecord));
}

bool ReadAmeRawPicture(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels, std::vector<Rgb>& palette) {
  // One plane is 200 lines of 40 bytes, 8 pixels a byte. Unlike in the tile records, the four
  // planes lie whole, one after another.
  constexpr size_t kPlane = 8000;
  pixels.clear();
  palette.clear();
  if (bytes.size() < 4 * kPlane) return false;
  pixels.assign(320 * 200, 0);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      uint8_t colour = 0;
      // Pixel x = 10 is in byte 1 of its line, at bit 7 - 2 = 5, in each of the four planes.
      for (int32_t p = 0; p < 4; ++p)
        if (bytes[size_t(p) * kPlane + size_t(y) * 40 + size_t(x / 8)] & (1u << (7 - x % 8))) colour |= uint8_t(1u << p);
      pixels[size_t(y) * 320 + size_t(x)] = colour;
    }
  // The colours after the planes are optional; without them the palette stays empty and a later
  // picture may supply it.
  if (bytes.size() >= 4 * kPlane + 32) AppendColourWords(bytes, 4 * kPlane, 16, palette);
  return true;
}

void CutAmeTilePicture(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                       std::vector<AmigaTile>& tiles) {
  // 12 rows of 20 make 240 tiles a picture; the last 8 of 200 lines are left over. Tiles are
  // appended, so calling this picture by picture numbers them in sequence.
  for (int32_t y = 0; y <= 176; y += kAmigaTileSide)
    for (int32_t x = 0; x <= 304; x += kAmigaTileSide) {
      if (tiles.size() >= kAmeMaxTiles) return;
      AmigaTile tile(kAmigaTilePixels, 0);
      for (int32_t j = 0; j < kAmigaTileSide; ++j)
        for (int32_t i = 0; i < kAmigaTileSide; ++i) {
          const int32_t px = x + i, py = y + j;
          // Parts outside a smaller picture stay colour 0. The tile is still added, so the next
          // picture's numbers start 240 further on whatever this one's size.
          if (px >= width || py >= height) continue;
          const size_t at = size_t(py) * size_t(width) + size_t(px);
          if (at < pixels.size()) tile[size_t(j * kAmigaTileSide + i)] = pixels[at] & 15;
        }
      tiles.push_back(std::move(tile));
    }
}

// Replaces the number at the end of a name with the likely ones of a shared file: level07 gives
// level00, level0, level01, level1 and level, in that order of preference. The name itself and
// repeats are left out, and a name without digits, or made of nothing else, has no shared names.
std::vector<std::string> TameSharedNames(const std::string& stem) {
  size_t digits = 0;
  while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' && stem[stem.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0 || digits == stem.size()) return {};
  const std::string p = stem.substr(0, stem.size() - digits);
  std::vector<std::string> names;
  for (const std::string& candidate :
       {p + std::string(digits, '0'), p + "0", p + "00", p + "01", p + "1", p}) {
    if (candidate == stem || std::find(names.begin(), names.end(), candidate) != names.end()) continue;
    names.push_back(candidate);
  }
  return names;
}

// Expects a name already in lower case and splits it at the first dot, so level.1.map isn't
// recognised. On false, family and base are left as they were.
bool DetectAmigaMapName(std::string_view lowerName, int32_t& family, std::string& base) {
  const size_t dot = lowerName.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view stem = lowerName.substr(0, dot);
  const std::string_view extension = lowerName.substr(dot);
  if (extension.size() != 4) return false;
  if (extension == ".chr") {
    if (stem.size() != 4 || stem.substr(0, 3) != "map") return false;
    family = 0;
    base = std::string(1, stem[3]);
    return true;
  }
  // Ame and Tame share .map and .blk, so Ame's stricter pattern is tried first: ame3.blk is family
  // 1 with base "3", while ame3.dat and level3.blk are family 2 with the whole stem as base.
  const bool mapOrBlk = extension == ".map" || extension == ".blk";
  if ((mapOrBlk || extension == ".inf") && stem.size() == 4 && stem.substr(0, 3) == "ame") {
    family = 1;
    base = std::string(1, stem[3]);
    return true;
  }
  if (mapOrBlk || extension == ".dat") {
    family = 2;
    base = std::string(stem);
    return true;
  }
  return false;
}

// ---- Reading -------------------------------------------------------------------

bool ReadAmeChrMap(const std::string& base, const AmigaFileReader& reader, AmigaMap& out, std::string& error,
                   const AmigaPictureDecoder& pictures) {
  // The file is a 6-byte header followed by the cells. The tile pictures are read before the
  // cells, because the number of tiles helps decide how a cell's bits are divided.
  const std::string mapName = "map" + base + ".chr";
  std::vector<uint8_t> bytes;
  if (!reader(mapName, bytes)) {
    error = "The map (" + mapName + ") couldn't be read.";
    return false;
  }
  if (bytes.size() < 6) {
    error = "That map file is too short.";
    return false;
  }
  const uint32_t magic = AmigaWord(bytes, 0);
  if (magic == 0x0123) {
    error = "That's an 8 x 8 tile map; only Ame's 16 x 16 tile maps are read.";
    return false;
  }
  if (magic != 0x1234) {
    error = "That isn't an Ame map (it should start with $1234).";
    return false;
  }
  // A side has 8 low bits in a byte of its own and 2 high bits in byte 4: 44 with high bits 1 is
  // 300. Stored 0 and 1 mean 256 and 257, so a side is at least 2 and the division by rowBytes
  // below can't be by zero.
  const auto tenBits = [](uint32_t low, uint32_t high) {
    const int32_t v = int32_t(low | (high << 8));
    return v == 0 ? 256 : v == 1 ? 257 : v;
  };
  const int32_t width = tenBits(bytes[2], (bytes[4] >> 6) & 3);
  const int32_t height = tenBits(bytes[3], (bytes[4] >> 4) & 3);
  const size_t cellSize = (bytes[4] & 15) == 1 ? 1 : 2;
  out.format = 0;
  out.chrSet = bytes[5];
  const size_t rowBytes = size_t(width) * cellSize;
  int32_t rows = height;
  // Only whole rows are taken from a short file. The map keeps its stated height, and the rows
  // that weren't read stay empty.
  if (bytes.size() - 6 < rowBytes * size_t(height)) {
    rows = int32_t((bytes.size() - 6) / rowBytes);
    if (rows < 1) {
      error = "That map file has no cells.";
      return false;
    }
    out.notes.push_back("The map file is shorter than its size says: " + std::to_string(rows) + " of " +
                        std::to_string(height) + " rows read.");
  }

  // The tile pictures: Chr<c>1 to Chr<c>9 of the first kind that gives tiles.
  out.tileWidth = kAmigaTileSide;
  out.tileHeight = kAmigaTileSide;
  // The kinds are tried in this order and never mixed once one has given tiles.
  for (const char* extension : {".iff", ".pc1", ".pi1", ".raw"}) {
    for (int32_t n = 1; n <= 9; ++n) {
      const std::string name = "chr" + base + std::to_string(n) + extension;
      std::vector<uint8_t> picture;
      // The first missing number ends the kind. Skipping a gap would shift the later pictures'
      // tiles to wrong numbers.
      if (!reader(name, picture)) break;
      int32_t w = 0, h = 0;
      std::vector<uint8_t> pixels;
      std::vector<Rgb> colours;
      std::string reason;
      bool decoded = false;
      if (std::strcmp(extension, ".raw") == 0) {
        decoded = ReadAmeRawPicture(picture, pixels, colours);
        w = 320;
        h = 200;
      } else if (pictures) {
        decoded = pictures(picture, extension, w, h, pixels, colours, reason);
      }
      if (!decoded) {
        // An undecodable picture costs a note, not the whole map; tiles cut from the pictures
        // before it are kept.
        out.notes.push_back("Chr" + base + std::to_string(n) + extension + " couldn't be read" +
                            (reason.empty() ? std::string(".") : ": " + reason));
        break;
      }
      // The first palette found serves all the pictures.
      if (out.palette.empty()) out.palette = colours;
      CutAmeTilePicture(w, h, pixels, out.tiles);
    }
    if (!out.tiles.empty()) break;
  }
  if (out.tiles.empty()) {
    std::vector<uint8_t> records;
    if (reader("chr" + base + ".chr", records)) ReadPlanarTiles(records, out, 0);
    if (out.tiles.empty())
      out.notes.push_back("The tile pictures (Chr" + base + "1.iff ...) weren't found beside the map.");
  }

  const size_t cellCount = size_t(width) * size_t(rows);
  // A cell word has two layouts: 6 attribute bits and 10 tile bits, or a bank bit, 4 attribute
  // bits and 11 tile bits. The header doesn't say which, so the words are searched for hints.
  bool anyBit15 = false, anyBit10 = false;
  if (cellSize == 2)
    for (size_t i = 0; i < cellCount; ++i) {
      const uint32_t word = AmigaWord(bytes, 6 + i * 2);
      anyBit15 |= (word & 0x8000u) != 0;
      anyBit10 |= (word & 0x0400u) != 0;
    }
  // More than 1,024 tiles need the 11-bit layout. Otherwise bit 10 decides: in the wide layout it
  // is the top tile bit, which stays clear with so few tiles, so bit 15 in use while bit 10 never
  // is points to a bank bit.
  out.wideCells = out.tiles.size() > 1024 || (cellSize == 2 && anyBit15 && !anyBit10);
  out.attributeBits = out.wideCells ? 4 : 6;

  out.SetSize(width, height);
  for (size_t i = 0; i < cellCount; ++i) {
    TileCell& cell = out.map.cells[i];
    if (cellSize == 1) {
      cell.tile = bytes[6 + i];
      continue;
    }
    const uint32_t word = AmigaWord(bytes, 6 + i * 2);
    if (out.wideCells) {
      // Word $8C05 read wide is bank 1, attributes 1, tile 1029; read narrow it would be
      // attributes 35, tile 5.
      cell.bank = uint8_t(word >> 15);
      cell.attributes = uint8_t((word >> 11) & 0xF);
      cell.tile = int32_t(word & 0x7FF);
    } else {
      cell.tile = int32_t(word & 0x3FF);
      cell.attributes = uint8_t(word >> 10);
    }
  }
  // Exactly 16 colours first, so that the copies for the second bank land at 16-31. The pictures
  // give one palette, so both banks show the same colours.
  out.palette.resize(16, Rgb{0, 0, 0});
  if (out.wideCells)
    for (int32_t i = 0; i < 16; ++i) out.palette.push_back(out.palette[size_t(i)]);
  out.NoteMissingTiles();
  return true;
}

bool ReadAmeMap(const std::string& base, const AmigaFileReader& reader, AmigaMap& out, std::string& error) {
  std::vector<uint8_t> inf, cells, blocks;
  // 40 bytes are 8 of header, with the width at 2 and the height at 4, then 16 colour words.
  if (!reader("ame" + base + ".inf", inf) || inf.size() < 40) {
    error = "Ame" + base + ".inf (the map's size and colours) couldn't be read.";
    return false;
  }
  if (!reader("ame" + base + ".map", cells)) {
    error = "Ame" + base + ".map couldn't be read.";
    return false;
  }
  // The tiles are optional: without them the map still opens, with a note.
  const bool haveBlocks = reader("ame" + base + ".blk", blocks);
  out.format = 1;
  out.attributeBits = 6;
  const int32_t width = int32_t(AmigaWord(inf, 2));
  const int32_t height = int32_t(AmigaWord(inf, 4));
  // Checked before SetSize, which allocates a cell for each position.
  if (SizeTooLarge(width, height)) {
    error = "Ame" + base + ".inf has a size the map can't be.";
    return false;
  }
  out.SetSize(width, height);
  // A short cell file leaves the remaining cells empty, and extra words in a long one are ignored.
  const size_t words = std::min(out.map.cells.size(), cells.size() / 2);
  int32_t largest = 0;
  for (size_t i = 0; i < words; ++i) {
    const uint32_t word = AmigaWord(cells, i * 2);
    // Ten tile bits sit above six attribute bits: $00C5 is tile 3, attributes 5.
    out.map.cells[i].tile = int32_t(word >> 6);
    out.map.cells[i].attributes = uint8_t(word & 0x3F);
    largest = std::max(largest, int32_t(word >> 6));
  }
  AppendColourWords(inf, 8, 16, out.palette);
  out.tileWidth = kAmigaTileSide;
  out.tileHeight = kAmigaTileSide;
  // The largest tile number seen keeps blank tiles that cells still refer to from being trimmed.
  if (haveBlocks) ReadPlanarTiles(blocks, out, largest);
  if (out.tiles.empty()) out.notes.push_back("Ame" + base + ".blk (the tiles) wasn't found.");
  out.NoteMissingTiles();
  return true;
}

bool ReadTameMap(const std::string& stem, const AmigaFileReader& reader, AmigaMap& out, std::string& error,
                 int32_t mode) {
  std::vector<uint8_t> cells, dat, blocks;
  if (!reader(stem + ".map", cells)) {
    error = stem + ".map couldn't be read.";
    return false;
  }
  // Maps of one series can share their size, colours and tiles, so these names are tried when the
  // map lacks files of its own.
  const std::vector<std::string> shared = TameSharedNames(stem);
  std::string datName = stem;
  // 68 bytes are the width, the height and 32 colour words. A .dat shorter than that is treated
  // like a missing one.
  if (!reader(stem + ".dat", dat) || dat.size() < 68) {
    bool found = false;
    for (const std::string& name : shared)
      if (reader(name + ".dat", dat) && dat.size() >= 68) {
        datName = name;
        found = true;
        break;
      }
    if (!found) {
      error = stem + ".dat (the map's size and colours) couldn't be read, nor a shared one (such as " +
              (shared.empty() ? stem : shared.front()) + ".dat).";
      return false;
    }
    out.notes.push_back("It has no " + stem + ".dat of its own: the size and colours are " + datName + ".dat's.");
  }
  bool haveBlocks = reader(stem + ".blk", blocks);
  // Searched for separately from the .dat, so the tiles may come from a different shared name than
  // the size.
  if (!haveBlocks)
    for (const std::string& name : shared)
      if (reader(name + ".blk", blocks)) {
        haveBlocks = true;
        out.notes.push_back("The tiles are " + name + ".blk's (it has no " + stem + ".blk).");
        break;
      }
  const int32_t width = int32_t(AmigaWord(dat, 0));
  const int32_t height = int32_t(AmigaWord(dat, 2));
  // A borrowed size may belong to another map, and the length of the cell file is the one thing
  // here to test it against. A mismatch is noted and reading goes on.
  if (datName != stem && cells.size() != size_t(width) * size_t(height) * 2)
    out.notes.push_back(datName + ".dat's size (" + std::to_string(width) + " x " + std::to_string(height) +
                        ") doesn't match this map's length; check it.");
  if (SizeTooLarge(width, height)) {
    error = stem + ".dat has a size the map can't be.";
    return false;
  }
  const size_t count = size_t(width) * size_t(height);
  if (cells.size() / 2 < count)
    out.notes.push_back("The map file is shorter than its size says (the rest is left empty).");
  std::vector<uint32_t> words(count, 0);
  // The largest tile number is tracked for both readings of a word, 12 tile bits or 11, because
  // the mode is settled only after all the words are seen.
  uint32_t largest4 = 0, largest5 = 0;
  for (size_t i = 0; i < count && i < cells.size() / 2; ++i) {
    words[i] = AmigaWord(cells, i * 2);
    largest4 = std::max(largest4, words[i] >> 4);
    largest5 = std::max(largest5, words[i] >> 5);
  }
  bool tiles4096 = mode == 4096;
  // With no mode given, the tile count decides. Over 2,048 tiles means 4096 mode. Otherwise the
  // 12-bit reading must fit the tiles and reach their upper half while the 11-bit one stays in the
  // lower half: with 1,000 tiles and a largest word of 900 x 16, the readings are 900 and 450, so
  // 4096 mode is chosen. Without tiles it is 2048 mode.
  if (mode != 4096 && mode != 2048) {
    const uint32_t t = haveBlocks ? uint32_t(blocks.size() / kPlanarRecord) : 0u;
    tiles4096 = t > 2048 || (largest4 < t && t > 1 && largest5 < t / 2 && largest4 >= t / 2);
  }
  out.format = tiles4096 ? 3 : 2;
  out.attributeBits = 4;
  out.SetSize(width, height);
  int32_t largest = 0;
  for (size_t i = 0; i < count; ++i) {
    TileCell& cell = out.map.cells[i];
    const uint32_t w = words[i];
    // Word $0035 is tile 1, bank 1, attributes 5 in 2048 mode, and tile 3, attributes 5 in 4096
    // mode, where the bank bit belongs to the tile number.
    cell.tile = int32_t(tiles4096 ? w >> 4 : w >> 5);
    cell.bank = tiles4096 ? 0 : uint8_t((w >> 4) & 1);
    cell.attributes = uint8_t(w & 0xF);
    largest = std::max(largest, cell.tile);
  }
  AppendColourWords(dat, 4, 32, out.palette);
  // 4096 mode has no bank bit to select a second palette, so the other 16 colours are dropped.
  if (tiles4096) out.palette.resize(16);
  out.tileWidth = kAmigaTileSide;
  out.tileHeight = kAmigaTileSide;
  if (haveBlocks) ReadPlanarTiles(blocks, out, largest);
  if (out.tiles.empty()) out.notes.push_back(stem + ".blk (the tiles) wasn't found.");
  out.NoteMissingTiles();
  return true;
}

// The result is reset first, so nothing of an earlier map survives. The readers get the base in
// lower case and ask for lower-case names, which the caller's reader must be able to match.
bool LoadAmigaMap(const std::string& name, const AmigaFileReader& reader, AmigaMap& out, std::string& error,
                  int32_t mode, const AmigaPictureDecoder& pictures) {
  out = AmigaMap{};
  error.clear();
  int32_t family = -1;
  std::string base;
  if (!DetectAmigaMapName(LowerAsciiName(name), family, base)) {
    error = "That isn't one of Ame's or Tame's map files.";
    return false;
  }
  UnpackingReader unpacking{reader, {}, {}};
  // The wrapper refers to the local unpacking state, so it must not be kept beyond this call.
  const AmigaFileReader wrapped = [&unpacking](const std::string& file, std::vector<uint8_t>& bytes) {
    return unpacking.Read(file, bytes);
  };
  const bool read = family == 0   ? ReadAmeChrMap(base, wrapped, out, error, pictures)
                    : family == 1 ? ReadAmeMap(base, wrapped, out, error)
                                  : ReadTameMap(base, wrapped, out, error, mode);
  if (!read) {
    // The family reader can say just that a file couldn't be read; a failed unpacking adds the
    // real reason here.
    if (!unpacking.problem.empty()) error += " (" + unpacking.problem + ")";
    return false;
  }
  if (!unpacking.unpacked.empty()) {
    std::string note = "Unpacked from PowerPacker: ";
    for (size_t i = 0; i < unpacking.unpacked.size(); ++i) note += (i ? ", " : "") + unpacking.unpacked[i];
    out.notes.insert(out.notes.begin(), note + ".");
  }
  return true;
}

// ---- Writing ---------------------------------------------------------------------

bool EncodeAmeChrMap(const TileMap& map, const std::vector<uint8_t>& tilePixels, int32_t pictureWidth,
                     int32_t pictureHeight, const std::vector<Rgb>& palette, AmigaMap& out, std::string& error) {
  // Fills the record that both file encoders start from. The tile picture is cut left to right and
  // top to bottom, so a tile's place in the picture is its number in the cells.
  out = AmigaMap{};
  if (!CellSizeSentence(map, error)) return false;
  out.map = map;
  out.tileWidth = kAmigaTileSide;
  out.tileHeight = kAmigaTileSide;
  // Partial tiles at the right and bottom edges are ignored: a picture 330 pixels wide has 20
  // tiles across.
  const int64_t across = std::max(0, pictureWidth) / kAmigaTileSide;
  const int64_t down = std::max(0, pictureHeight) / kAmigaTileSide;
  const int64_t total = across * down;
  // Used twice: it must lie within the tile set, and blank tiles at the end are later trimmed no
  // further than this number, so that each cell's tile stays.
  const int32_t largest = LargestCellTile(map);
  if (largest >= total) {
    error = "The map uses tile " + std::to_string(largest) + " but its tile set has " + std::to_string(total) + ".";
    return false;
  }
  out.tiles.reserve(size_t(total));
  for (int64_t t = 0; t < total; ++t) {
    AmigaTile tile(kAmigaTilePixels, 0);
    const int64_t left = (t % across) * kAmigaTileSide, top = (t / across) * kAmigaTileSide;
    for (int32_t y = 0; y < kAmigaTileSide; ++y)
      for (int32_t x = 0; x < kAmigaTileSide; ++x) {
        const size_t at = size_t((top + y) * pictureWidth + left + x);
        if (at < tilePixels.size()) tile[size_t(y * kAmigaTileSide + x)] = tilePixels[at];
      }
    out.tiles.push_back(std::move(tile));
  }
  while (int64_t(out.tiles.size()) > int64_t(largest) + 1 && TileAllZero(out.tiles.back())) out.tiles.pop_back();
  out.palette = palette;
  // Always two palettes of 16, padded with black or cut, so bank 1 has entries to point at.
  out.palette.resize(32, Rgb{0, 0, 0});
  bool smallAttributes = true, otherBank = false;
  for (const TileCell& cell : map.cells) {
    smallAttributes &= cell.attributes < 16;
    otherBank |= cell.bank != 0;
  }
  // Notes the smallest layout that holds the cells: 4 attribute bits when all fit. A second bank
  // or more than 1,024 tiles calls for the wide cells.
  out.attributeBits = smallAttributes ? 4 : 6;
  out.wideCells = out.tiles.size() > 1024 || otherBank;
  return true;
}

// Builds the three files in local buffers and adds them to the list at the end, so a refused map
// returns an empty list. Whatever a cell word can't express is refused with a sentence, not
// dropped.
bool EncodeTameMap(const AmigaMap& record, int32_t mode, const std::string& stem, std::vector<AmigaMapFile>& files,
                   std::string& error) {
  files.clear();
  if (!record.CheckTilePictures(error)) return false;
  const bool tiles4096 = mode == 1;
  const size_t capacity = tiles4096 ? 4096 : 2048;
  const std::string modeName = tiles4096 ? "4096" : "2048";
  if (record.tiles.size() > capacity) {
    error = "Tame's " + modeName + " mode holds " + std::to_string(capacity) + " tiles; this map has " +
            std::to_string(record.tiles.size()) + ".";
    return false;
  }
  std::vector<uint8_t> cells;
  cells.reserve(record.map.cells.size() * 2);
  for (const TileCell& cell : record.map.cells) {
    if (cell.flipX || cell.flipY || cell.turn) {
      error = "Tame's maps can't mirror or turn tiles; make the turned tiles tiles of their own first.";
      return false;
    }
    if (cell.attributes > 15) {
      error = "Tame keeps 4 attribute bits a cell (0-15); a cell has " + std::to_string(cell.attributes) + ".";
      return false;
    }
    if (tiles4096 && cell.bank != 0) {
      error = "Tame's 4096 mode has one palette; some cells use another.";
      return false;
    }
    if (!tiles4096 && cell.bank > 1) {
      error = "Tame has palettes A and B; some cells use a third.";
      return false;
    }
    // The format has no empty cell, so one is written as tile 0 and reads back as tile 0.
    const uint32_t tile = uint32_t(std::max(0, cell.tile));
    // A cell word has no room for a larger number: it would come back as another tile.
    if (tile >= capacity) {
      error = "Tame's " + modeName + " mode holds " + std::to_string(capacity) + " tiles; a cell uses tile " +
              std::to_string(tile) + ".";
      return false;
    }
    // The reverse of ReadTameMap's split: tile 3, bank 1, attributes 5 is (3 x 2 + 1) x 16 + 5 =
    // 117 in 2048 mode; tile 3, attributes 5 is 53 in 4096 mode.
    PutWord(cells, tiles4096 ? tile * 16 + cell.attributes : (tile * 2 + cell.bank) * 16 + cell.attributes);
  }
  std::vector<uint8_t> blocks;
  blocks.reserve(record.tiles.size() * kPlanarRecord);
  for (const AmigaTile& tile : record.tiles) {
    const std::array<uint8_t, 128> planar = EncodePlanarTile(tile);
    blocks.insert(blocks.end(), planar.begin(), planar.end());
  }
  std::vector<uint8_t> dat;
  PutWord(dat, uint32_t(record.map.width));
  PutWord(dat, uint32_t(record.map.height));
  // The .dat has a fixed layout, so 32 colour words are written even when the palette is shorter.
  for (size_t j = 0; j < 32; ++j) PutWord(dat, j < record.palette.size() ? WordFromColour(record.palette[j]) : 0u);
  dat.push_back(0);
  dat.push_back(0);
  files.push_back({stem + ".dat", std::move(dat)});
  files.push_back({stem + ".map", std::move(cells)});
  files.push_back({stem + ".blk", std::move(blocks)});
  return true;
}

// Writes the cells as one .chr file and the tiles as numbered ILBM screens, under the names
// ReadAmeChrMap looks for once they are in lower case.
bool EncodeAmeMap(const AmigaMap& record, char letter, std::vector<AmigaMapFile>& files, std::string& error) {
  files.clear();
  if (!record.CheckTilePictures(error)) return false;
  const int32_t width = record.map.width, height = record.map.height;
  // A side has 10 bits in the header, so 1,023 is the largest that fits.
  if (width > 1023 || height > 1023) {
    error = "Ame's maps are at most 1,023 cells each way.";
    return false;
  }
  // A side of 1 is stored as 1, which Ame reads as 257: the map would come back another size.
  if (width < 2 || height < 2) {
    error = "Ame's maps are at least 2 cells each way.";
    return false;
  }
  if (record.tiles.size() > kAmeMaxTiles) {
    error = "Ame's tile pictures hold 2,160 tiles (9 screens); this map has " + std::to_string(record.tiles.size()) +
            ".";
    return false;
  }
  const bool wide = record.wideCells || record.tiles.size() > 1024;
  // For a width of 300 the third byte is 44 and the top two bits of the fifth are 1. The low 2
  // there marks two-byte cells; the reader takes 1 as one-byte cells.
  std::vector<uint8_t> map{0x12, 0x34, uint8_t(width), uint8_t(height),
                           uint8_t((((width >> 8) & 3) << 6) | (((height >> 8) & 3) << 4) | 2), uint8_t(letter - '1')};
  map.reserve(6 + record.map.cells.size() * 2);
  for (const TileCell& cell : record.map.cells) {
    if (cell.flipX || cell.flipY || cell.turn) {
      error = "Ame's maps can't mirror or turn tiles; make the turned tiles tiles of their own first.";
      return false;
    }
    const uint32_t tile = uint32_t(std::max(0, cell.tile));
    if (wide) {
      if (cell.attributes > 15) {
        error = "With more than 1,024 tiles a cell keeps 4 attribute bits (0-15); a cell has " +
                std::to_string(cell.attributes) + ".";
        return false;
      }
      // Eleven bits of tile number: a larger one would come back as another tile.
      if (tile > 0x7FF) {
        error = "Ame's cells hold tile numbers up to 2,047; a cell uses tile " + std::to_string(tile) + ".";
        return false;
      }
      // Bank 1, attributes 1, tile 1029 gives 17 x 2048 + 1029 = $8C05, which the wide reading
      // splits back into the same three values.
      PutWord(map, (uint32_t(cell.bank & 1) * 16 + cell.attributes) * 2048 + tile);
    } else {
      if (cell.attributes > 63) {
        error = "Ame keeps 6 attribute bits a cell (0-63); a cell has " + std::to_string(cell.attributes) + ".";
        return false;
      }
      if (cell.bank != 0) {
        error = "Ame's maps have one palette; some cells use palette B.";
        return false;
      }
      if (tile > 0x3FF) {
        error = "Ame's cells hold tile numbers up to 1,023 with one palette; a cell uses tile " +
                std::to_string(tile) + ".";
        return false;
      }
      // Six attribute bits above ten tile bits: attributes 35 with tile 5 also give $8C05, so a
      // word alone doesn't tell its layout.
      PutWord(map, uint32_t(cell.attributes) * 1024 + tile);
    }
  }
  files.push_back({std::string("Map") + letter + ".chr", std::move(map)});

  // Rounds up to screens of 240 tiles, so 241 tiles need 2. Without tiles one blank screen is
  // still written, which carries the palette. The 2,160-tile limit keeps this at 9 or less, so the
  // number in the file name stays one digit.
  const size_t screens = std::max<size_t>(1, (record.tiles.size() + 239) / 240);
  std::vector<Rgb> colours = record.palette;
  colours.resize(16, Rgb{0, 0, 0});
  for (size_t i = 0; i < screens; ++i) {
    exporter::Image screen;
    screen.width = 320;
    screen.height = 200;
    screen.pixels.assign(320 * 200, 0);
    screen.palette = colours;
    for (size_t j = 0; j < 240 && i * 240 + j < record.tiles.size(); ++j) {
      const AmigaTile& tile = record.tiles[i * 240 + j];
      // The same 20 x 12 grid that CutAmeTilePicture reads, so tile numbers survive the round
      // trip; the 8 lines below it stay colour 0.
      const size_t left = (j % 20) * 16, top = (j / 20) * 16;
      for (size_t y = 0; y < 16; ++y)
        for (size_t x = 0; x < 16; ++x) {
          const size_t at = y * 16 + x;
          screen.pixels[(top + y) * 320 + left + x] = at < tile.size() ? tile[at] : 0;
        }
    }
    std::vector<uint8_t> iff;
    if (!exporter::WriteIlbm(screen, iff, error)) {
      // Drops the map and the screens already encoded, so a failure never hands back part of a
      // set.
      files.clear();
      return false;
    }
    files.push_back({std::string("Chr") + letter + char('1' + i) + ".iff", std::move(iff)});
  }
  return true;
}

}  // namespace qrl
