/*
 * Turns a level's blocks, chunks, layout grids, art and palette into a set of machine files told
 * apart by suffix, and reads such a set back. The BlockFormat decides the bit layouts, the byte
 * order, and whether number 0 stands for an empty block or chunk; each word packer has an unpacker
 * that must keep the same bits. Writing builds the files plain and packs them in one last pass,
 * while reading unpacks a file before parsing it. Reading goes from blocks to chunks to layout,
 * because one layout kind needs the column offsets and the chunk count found earlier. A failed
 * required step ends the read with a message in the error string.
 */
#include "retro/block_level_files.h"

#include <algorithm>

#include "mapobjects/level_layouts.h"
#include "retro/level_pack.h"

namespace qrl {
namespace {

// Words of a level file: a byte, or two bytes in the format's byte order.
void PutLevelWord(std::vector<uint8_t>& out, uint32_t v, bool oneByte, bool bigEndian) {
  // Higher bits are dropped without notice: 0x1234 becomes 0x34 as one byte, 0x12 0x34 in
  // big-endian order and 0x34 0x12 in little-endian order.
  if (oneByte) {
    out.push_back(uint8_t(v & 0xFF));
  } else if (bigEndian) {
    out.push_back(uint8_t((v >> 8) & 0xFF));
    out.push_back(uint8_t(v & 0xFF));
  } else {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
  }
}

// The index counts words, not bytes. Bytes past the end read as 0, so callers may run over a short
// file; a lone last byte 0x12 reads as 0x1200 big-endian and 0x0012 little-endian.
uint32_t LevelWordAt(const std::vector<uint8_t>& in, size_t i, bool oneByte, bool bigEndian) {
  if (oneByte) return i < in.size() ? in[i] : 0;
  const size_t at = i * 2;
  const uint32_t a = at < in.size() ? in[at] : 0, b = at + 1 < in.size() ? in[at + 1] : 0;
  return bigEndian ? (a << 8 | b) : (b << 8 | a);
}

// Packs a tile cell into the format's word. An empty cell writes 0, the same word as a plain tile
// 0, so it comes back from CellFromWord as tile 0 and not as empty.
uint32_t CellWord(int32_t kind, const TileCell& c) {
  if (c.tile < 0) return 0;
  const uint32_t t = uint32_t(c.tile);
  switch (kind) {
    // Tile 5 in bank 2 with flipY gives 0x4000 + 0x1000 + 5 = 0x5005. Eleven bits hold the tile,
    // and a larger number loses its upper bits.
    case 0:
      return (c.priority ? 0x8000u : 0) | (uint32_t(c.bank & 3) << 13) | (c.flipY ? 0x1000u : 0) |
             (c.flipX ? 0x0800u : 0) | (t & 0x7FF);
    // The flips sit above the priority here and the bank has three bits, so the same tile 5, bank
    // 2, flipY gives 0x8000 + 0x0800 + 5 = 0x8805. Tiles go up to 1023.
    case 1:
      return (c.flipY ? 0x8000u : 0) | (c.flipX ? 0x4000u : 0) | (c.priority ? 0x2000u : 0) |
             (uint32_t(c.bank & 7) << 10) | (t & 0x3FF);
    case 2: return t & 0xFF;
    default: return t & 0xFFFF;
  }
}

// Undoes CellWord, so a changed shift or mask in one has to be changed in the other. Kinds other
// than 0 and 1 carry just the tile number, and the flips, bank and priority stay as EmptyTileCell
// sets them.
TileCell CellFromWord(int32_t kind, uint32_t w) {
  TileCell c = EmptyTileCell();
  switch (kind) {
    case 0:
      c.tile = int32_t(w & 0x7FF);
      c.flipX = (w >> 11) & 1;
      c.flipY = (w >> 12) & 1;
      c.bank = uint8_t((w >> 13) & 3);
      c.priority = (w >> 15) & 1;
      break;
    case 1:
      c.tile = int32_t(w & 0x3FF);
      c.bank = uint8_t((w >> 10) & 7);
      c.priority = (w >> 13) & 1;
      c.flipX = (w >> 14) & 1;
      c.flipY = (w >> 15) & 1;
      break;
    default: c.tile = int32_t(w); break;
  }
  return c;
}

// Packs one cell of a chunk, which names a block. When the format keeps number 0 for the empty
// block, block k is stored as k + 1; otherwise an empty cell and block 0 both write 0.
uint32_t BlockWord(const BlockFormat& f, const TileCell& cell) {
  const BlockPlacement p = PlacementFromCell(cell);
  if (p.IsNone()) return 0;
  const uint32_t n = uint32_t(p.block) + (f.blockZeroEmpty ? 1 : 0);
  switch (f.blockWord) {
    // Block 4 with attributes 1 and flipX, in a format with an empty block 0, gives 0x2000 +
    // 0x0800 + 5 = 0x2805. The number has ten bits, and the bit between it and flipX stays clear.
    case 0: return (uint32_t(p.attributes & 3) << 13) | (p.flipY ? 0x1000u : 0) | (p.flipX ? 0x0800u : 0) | (n & 0x3FF);
    // Four attribute bits move the flips down by one place compared with kind 0: the same block
    // gives 0x1000 + 0x0400 + 5 = 0x1405.
    case 1: return (uint32_t(p.attributes & 15) << 12) | (p.flipY ? 0x800u : 0) | (p.flipX ? 0x400u : 0) | (n & 0x3FF);
    case 2: return n & 0xFF;
    default: return n & 0xFFFF;
  }
}

// Undoes BlockWord. Kinds 2 and up have no flag bits, so the whole word is the number.
TileCell CellFromBlockWord(const BlockFormat& f, uint32_t w) {
  BlockPlacement p;
  uint32_t n = w;
  switch (f.blockWord) {
    case 0:
      n = w & 0x3FF;
      p.flipX = (w >> 11) & 1;
      p.flipY = (w >> 12) & 1;
      p.attributes = uint8_t((w >> 13) & 3);
      break;
    case 1:
      n = w & 0x3FF;
      p.flipX = (w >> 10) & 1;
      p.flipY = (w >> 11) & 1;
      p.attributes = uint8_t((w >> 12) & 15);
      break;
    default: break;
  }
  // The test looks at the number after the flags are masked off, so a word with flips or
  // attributes but number 0 still counts as empty.
  if (f.blockZeroEmpty && n == 0) return EmptyTileCell();
  p.block = int32_t(n) - (f.blockZeroEmpty ? 1 : 0);
  return CellFromBlockCell(p);
}

// The order of a block's (or chunk's) cells in its file: rows, or columns.
size_t CellIndex(int32_t n, int32_t w, int32_t h, bool inColumns) {
  // Maps the n-th cell in the file to its place in the row-ordered cell list. For 2 x 3 cells kept
  // in columns, n = 4 is x = 1, y = 1, which is index 3. The height must not be 0 for columns.
  if (!inColumns) return size_t(n);
  const int32_t x = n / h, y = n % h;
  return size_t(y) * size_t(w) + size_t(x);
}

// Layout numbers name chunks when the format has them and blocks when it doesn't, so the matching
// empty-zero flag is the one to obey.
bool ZeroEmptyForLayout(const BlockFormat& f) {
  return f.chunkWidth >= 1 && f.chunkHeight >= 1 ? f.chunkZeroEmpty != 0 : f.blockZeroEmpty != 0;
}

// Without an empty number 0, a cell with no placement is written like number 0 and reads back as
// the first block or chunk.
uint32_t LayoutNumber(const BlockFormat& f, const BlockPlacement& p) {
  if (p.IsNone()) return 0;
  return uint32_t(p.block) + (ZeroEmptyForLayout(f) ? 1 : 0);
}

// Undoes LayoutNumber: with an empty number 0, a 0 leaves the default placement and 5 becomes
// block 4.
BlockPlacement PlacementFromNumber(const BlockFormat& f, uint32_t v) {
  BlockPlacement p;
  if (ZeroEmptyForLayout(f)) {
    if (v > 0) p.block = int32_t(v - 1);
  } else {
    p.block = int32_t(v);
  }
  return p;
}

std::vector<uint8_t> SimpleLayoutBytes(const BlockFormat& f, const LayoutGrid& g) {
  std::vector<uint8_t> out;
  // Kind 0 stores each size less one, so a byte can say 1 to 256. The other kinds written here
  // have no header, and the reader needs the width from its caller.
  if (f.layoutKind == 0) {
    out.push_back(uint8_t(std::max(g.across - 1, 0) & 0xFF));
    out.push_back(uint8_t(std::max(g.down - 1, 0) & 0xFF));
  }
  for (int32_t y = 0; y < g.down; ++y)
    for (int32_t x = 0; x < g.across; ++x) {
      const BlockPlacement p = g.At(x, y);
      const uint32_t n = LayoutNumber(f, p);
      // The low attribute bit shares the byte with a 7-bit number: number 5 with the attribute set
      // is 0x85.
      if (f.layoutKind == 0)
        out.push_back(uint8_t((p.IsNone() ? 0 : (p.attributes & 1) << 7) | (n & 0x7F)));
      else
        PutLevelWord(out, n, f.layoutKind != 3, f.bigEndian != 0);
    }
  return out;
}

std::vector<uint8_t> Sonic2LayoutBytes(const BlockFormat& f, const LayoutGrid& fg, const LayoutGrid* bg) {
  // The size is fixed at 16 rows of 256 bytes. Cells beyond 128 x 16 are left out, a smaller grid
  // is still asked for all of its 128 x 16 cells, and the right half stays 0 when there is no
  // background.
  std::vector<uint8_t> out(4096, 0);
  for (int32_t r = 0; r < 16; ++r)
    for (int32_t x = 0; x < 128; ++x) {
      out[size_t(256 * r + x)] = uint8_t(LayoutNumber(f, fg.At(x, r)) & 0xFF);
      if (bg) out[size_t(256 * r + 128 + x)] = uint8_t(LayoutNumber(f, bg->At(x, r)) & 0xFF);
    }
  return out;
}

std::vector<uint8_t> Sonic3LayoutBytes(const BlockFormat& f, const LayoutGrid& fg, const LayoutGrid* bg) {
  // The pointer table has room for 32 rows a grid, so further rows are cut off here, before any
  // offset is worked out from the sizes.
  const int32_t fgAcross = std::clamp(fg.across, 0, 65535), fgRows = std::clamp(fg.down, 0, 32);
  const int32_t bgAcross = bg ? std::clamp(bg->across, 0, 65535) : 0, bgRows = bg ? std::clamp(bg->down, 0, 32) : 0;
  std::vector<uint8_t> out;
  // ReadSonic3Layout expects this order: both widths, then both heights. These words are
  // big-endian whatever the format's own byte order is.
  for (int32_t v : {fgAcross, bgAcross, fgRows, bgRows}) PutLevelWord(out, uint32_t(v), false, true);
  // The row data starts after 8 bytes of sizes and 32 pairs of 2-byte pointers: 8 + 32 x 4 = 136.
  size_t at = 136;
  for (int32_t r = 0; r < 32; ++r) {
    // Pointers are file offsets plus 0x8000, and 0 marks an absent row. With a 10 x 2 foreground
    // and a background, foreground row 1 is at 0x8000 + 136 + 10 = 0x8092 and background row 0 at
    // 0x809C, after all the foreground rows.
    PutLevelWord(out, r < fgRows ? uint32_t(0x8000 + at + size_t(r) * size_t(fgAcross)) : 0, false, true);
    PutLevelWord(out, r < bgRows ? uint32_t(0x8000 + at + size_t(fgRows) * size_t(fgAcross) + size_t(r) * size_t(bgAcross)) : 0,
                 false, true);
  }
  for (int32_t r = 0; r < fgRows; ++r)
    for (int32_t x = 0; x < fgAcross; ++x) out.push_back(uint8_t(LayoutNumber(f, fg.At(x, r)) & 0xFF));
  for (int32_t r = 0; r < bgRows; ++r)
    for (int32_t x = 0; x < bgAcross; ++x) out.push_back(uint8_t(LayoutNumber(f, bg->At(x, r)) & 0xFF));
  return out;
}

// Reads a layout of a byte (or word) a placement, as kinds 0, 2 and 3 keep it.
bool ReadSimpleLayout(const BlockFormat& f, const std::vector<uint8_t>& bytes, int32_t acrossHint,
                      std::vector<BlockPlacement>& out, int32_t& across, int32_t& down, std::string& error) {
  out.clear();
  size_t first = 0;
  bool oneByte = true;
  if (f.layoutKind == 0) {
    if (bytes.size() < 2) {
      error = "The layout is too short.";
      return false;
    }
    across = bytes[0] + 1;
    down = bytes[1] + 1;
    first = 2;
  } else {
    oneByte = f.layoutKind != 3;
    const size_t entries = bytes.size() / (oneByte ? 1 : 2);
    // With no width in the file, the caller's hint decides it, or all entries make one row. The
    // lower limit of 1 keeps the division below valid for an empty file, which then gets 0 rows.
    across = acrossHint >= 1 ? std::min(acrossHint, 65535) : int32_t(std::clamp<size_t>(entries, 1, 16777216));
    // Rounds up so a part row is kept: 10 entries at 4 across give 3 rows, and the last two places
    // are filled as number 0.
    down = int32_t((entries + size_t(across) - 1) / size_t(across));
  }
  out.reserve(size_t(across) * size_t(down));
  for (size_t i = 0; i < size_t(across) * size_t(down); ++i) {
    if (f.layoutKind == 0) {
      const uint8_t b = first + i < bytes.size() ? bytes[first + i] : 0;
      BlockPlacement p = PlacementFromNumber(f, b & 0x7F);
      // An empty placement keeps its default attributes even when bit 7 is set.
      if (!p.IsNone()) p.attributes = b >> 7;
      out.push_back(p);
    } else {
      out.push_back(PlacementFromNumber(f, LevelWordAt(bytes, i, oneByte, f.bigEndian != 0)));
    }
  }
  return true;
}

}  // namespace

// Files are gathered unpacked in a list, each part adding its own. An empty block or chunk 0 has
// to be put in front wherever the numbers written elsewhere were raised by one, or they would
// point one entry too low.
std::vector<MachineFile> WriteBlockMapFiles(const BlockFormat& f, const BlockMap& blocks, const BlockMap& chunks,
                                            const LayoutGrid& layout, const LayoutGrid* background,
                                            const LevelArt* art) {
  std::vector<MachineFile> files;
  const bool bigEndian = f.bigEndian != 0;
  const int32_t bw = std::max(blocks.width, 0), bh = std::max(blocks.height, 0);
  const int32_t blockCells = bw * bh;

  // Blocks.
  MachineFile blockFile{".blocks.bin", {}};
  const bool cellByte = f.cellWord == 2;
  if (f.blockZeroEmpty)
    for (int32_t i = 0; i < blockCells; ++i) PutLevelWord(blockFile.bytes, 0, cellByte, bigEndian);
  for (const Block& b : blocks.blocks)
    for (int32_t n = 0; n < blockCells; ++n) {
      const size_t i = CellIndex(n, bw, bh, f.inColumns != 0);
      // A block with too few cells is filled up with empty ones. The file has no block sizes or
      // separators, so a short block would shift all that follow it.
      const TileCell c = i < b.cells.size() ? b.cells[i] : EmptyTileCell();
      PutLevelWord(blockFile.bytes, CellWord(f.cellWord, c), cellByte, bigEndian);
    }
  files.push_back(std::move(blockFile));

  // One palette a block.
  if (f.onePaletteABlock) {
    MachineFile palettes{".palettes.bin", {}};
    if (f.blockZeroEmpty) palettes.bytes.push_back(0);
    for (const Block& b : blocks.blocks) {
      // The palette is the bank of the first cell that has a tile, and a block with none gets 0.
      // Other banks within the block are not kept in this file.
      uint8_t bank = 0;
      for (const TileCell& c : b.cells)
        if (c.tile >= 0) {
          bank = c.bank;
          break;
        }
      palettes.bytes.push_back(bank);
    }
    files.push_back(std::move(palettes));
  }

  // Chunks.
  const bool formatChunks = f.chunkWidth >= 1 && f.chunkHeight >= 1;
  const bool layerChunks = chunks.width > 0 && chunks.height > 0;
  // Kind 5 gets its chunks through ZeldaLevelFiles below, so it writes no chunks file here.
  if (formatChunks && layerChunks && f.layoutKind != 5) {
    MachineFile chunkFile{".chunks.bin", {}};
    const bool blockByte = f.blockWord == 2;
    const int32_t chunkCells = chunks.width * chunks.height;
    // Some formats number chunks from 1 without storing the empty one. The layout numbers are the
    // same in both cases; just the file's first entry differs.
    if (f.chunkZeroEmpty && f.chunkZeroWritten)
      for (int32_t i = 0; i < chunkCells; ++i) PutLevelWord(chunkFile.bytes, 0, blockByte, bigEndian);
    for (const Block& c : chunks.blocks)
      for (int32_t n = 0; n < chunkCells; ++n) {
        const size_t i = CellIndex(n, chunks.width, chunks.height, f.inColumns != 0);
        const TileCell cell = i < c.cells.size() ? c.cells[i] : EmptyTileCell();
        PutLevelWord(chunkFile.bytes, BlockWord(f, cell), blockByte, bigEndian);
      }
    files.push_back(std::move(chunkFile));
  }

  // The layout.
  switch (f.layoutKind) {
    case 1: files.push_back({".layout.bin", Sonic2LayoutBytes(f, layout, background)}); break;
    case 4: files.push_back({".layout.bin", Sonic3LayoutBytes(f, layout, background)}); break;
    case 5:
      for (MachineFile& file : ZeldaLevelFiles(chunks, layout)) files.push_back(std::move(file));
      break;
    case 6:
      for (MachineFile& file : MetroidLevelFiles(BuildMetroidRooms(layout))) files.push_back(std::move(file));
      break;
    default:
      files.push_back({".layout.bin", SimpleLayoutBytes(f, layout)});
      // A background gets its own file for these kinds. Kinds 1 and 4 put it in the layout file,
      // and kinds 5 and 6 don't write it here.
      if (background) files.push_back({".bg.layout.bin", SimpleLayoutBytes(f, *background)});
      break;
  }

  // Art and palette.
  if (art && !art->pixels.empty() && f.artKind != 0) {
    std::vector<uint8_t> bytes = EncodeLevelArt(f.artKind, *art);
    if (!bytes.empty()) files.push_back({".art.bin", std::move(bytes)});
  }
  // The encoder is asked for 16 colours a bank, with at least one bank, whatever number of colours
  // the art's palette holds.
  if (art && f.paletteKind != 0 && !art->palette.empty())
    files.push_back(
        {".palette.bin", EncodeLevelPalette(f.paletteKind, art->palette, std::max(1, f.banks) * 16)});

  // Packing comes last and is chosen by suffix, so the code above can work on plain bytes.
  for (MachineFile& file : files) file.bytes = PackLevelFile(f.PackFor(file.suffix), file.bytes);
  return files;
}

// Fetches one file and unpacks it, leaving `bytes` empty on failure. A missing optional file
// returns false without touching `error`, but data that won't unpack sets it even when optional;
// callers that don't mind pass a throwaway string.
bool ReadLevelFile(const BlockFormat& f, const LevelFileReader& reader, const std::string& suffix,
                   std::vector<uint8_t>& bytes, bool required, std::string& error) {
  std::vector<uint8_t> raw;
  bytes.clear();
  if (!reader || !reader(suffix, raw)) {
    if (required) error = "The " + suffix + " file isn't there.";
    return false;
  }
  const int32_t kind = f.PackFor(suffix);
  if (!UnpackLevelFile(kind, raw, bytes)) {
    error = "The " + suffix + " file isn't " + BlockPackName(kind) + " data.";
    bytes.clear();
    return false;
  }
  return true;
}

// Cuts empty columns on the right and empty rows at the bottom, so the remaining placements keep
// their coordinates. A 128 x 16 grid whose furthest used column is 9 and row is 2 becomes 10 x 3.
void TrimLayoutGrid(std::vector<BlockPlacement>& placements, int32_t& across, int32_t& down) {
  int32_t usedAcross = 0, usedDown = 0;
  for (int32_t y = 0; y < down; ++y)
    for (int32_t x = 0; x < across; ++x) {
      const size_t i = size_t(y) * size_t(across) + size_t(x);
      if (i < placements.size() && !placements[i].IsNone()) {
        usedAcross = std::max(usedAcross, x + 1);
        usedDown = std::max(usedDown, y + 1);
      }
    }
  // A grid with no placements keeps its size instead of shrinking to nothing.
  if (usedAcross == 0) return;
  std::vector<BlockPlacement> cut;
  cut.reserve(size_t(usedAcross) * size_t(usedDown));
  for (int32_t y = 0; y < usedDown; ++y)
    for (int32_t x = 0; x < usedAcross; ++x) {
      // Still indexes with the old width; `across` may change only after the copy is done.
      const size_t i = size_t(y) * size_t(across) + size_t(x);
      cut.push_back(i < placements.size() ? placements[i] : BlockPlacement{});
    }
  placements = std::move(cut);
  across = usedAcross;
  down = usedDown;
}

namespace {

// A list of blocks (or chunks) of w x h cells, one word a cell, named
// "<name> 0", "<name> 1"... in order; `cellOf` makes a cell of a word.
template <class CellOf>
BlockMap BlocksFromWords(const std::vector<uint8_t>& bytes, int32_t w, int32_t h, bool byteWords, bool bigEndian,
                         bool inColumns, const char* name, CellOf cellOf) {
  const size_t words = size_t(w) * size_t(h);
  // Divides rounding down, so an unfinished block at the end is dropped: 2 x 2 cells of two bytes
  // take 8 bytes, and 20 bytes give 2 blocks. Width and height must be at least 1.
  const size_t count = bytes.size() / (byteWords ? 1 : 2) / words;
  BlockMap map{w, h, {}};
  map.blocks.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    Block b;
    b.name = std::string(name) + " " + std::to_string(k);
    b.cells.assign(words, EmptyTileCell());
    for (size_t n = 0; n < words; ++n)
      b.cells[CellIndex(int32_t(n), w, h, inColumns)] = cellOf(LevelWordAt(bytes, k * words + n, byteWords, bigEndian));
    map.blocks.push_back(std::move(b));
  }
  return map;
}

// Drops the first block, the empty one the files keep, and names the rest
// from 0 again.
void DropEmptyFirstBlock(BlockMap& map, const char* name) {
  // The list must hold at least one block, which both callers check first.
  map.blocks.erase(map.blocks.begin());
  for (size_t k = 0; k < map.blocks.size(); ++k) map.blocks[k].name = std::string(name) + " " + std::to_string(k);
}

// The blocks, with their palettes when each block has one, and the empty
// block 0 left out.
bool ReadLevelBlocks(const BlockFormat& f, const LevelFileReader& reader, LevelFiles& files, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadLevelFile(f, reader, ".blocks.bin", bytes, true, error)) return false;
  // A size of 0 would make BlocksFromWords divide by zero.
  const int32_t bw = std::max(1, f.blockWidth), bh = std::max(1, f.blockHeight);
  files.blocks = BlocksFromWords(bytes, bw, bh, f.cellWord == 2, f.bigEndian != 0, f.inColumns != 0, "Block",
                                 [&f](uint32_t word) { return CellFromWord(f.cellWord, word); });
  if (files.blocks.blocks.empty()) {
    error = "The blocks file holds no blocks.";
    return false;
  }

  // One palette a block.
  std::string quiet;
  // The palettes file has an entry for the empty block too, so this must run before that block is
  // dropped, or each block would get its neighbour's palette. Without the file the banks from the
  // cell words stay.
  if (f.onePaletteABlock && ReadLevelFile(f, reader, ".palettes.bin", bytes, false, quiet))
    for (size_t k = 0; k < files.blocks.blocks.size() && k < bytes.size(); ++k)
      for (TileCell& c : files.blocks.blocks[k].cells) c.bank = bytes[k];

  // The check for no blocks came earlier, so a file with just the empty block is accepted and
  // leaves an empty list.
  if (f.blockZeroEmpty) DropEmptyFirstBlock(files.blocks, "Block");
  return true;
}

// The chunks of blocks, for formats that have them: a column list for the
// Zelda layout (with each column's offset), a chunks file for the others.
bool ReadLevelChunks(const BlockFormat& f, const LevelFileReader& reader, LevelFiles& files,
                     std::vector<size_t>& columnOffsets, std::string& error) {
  if (f.chunkWidth < 1 || f.chunkHeight < 1) return true;
  std::vector<uint8_t> bytes;
  // The column offsets are passed out because ReadZeldaLayout needs them later.
  if (f.layoutKind == 5) {
    if (!ReadLevelFile(f, reader, ".columns.bin", bytes, true, error)) return false;
    return ReadZeldaColumns(bytes, f.chunkHeight, files.chunks, columnOffsets, error);
  }
  if (!ReadLevelFile(f, reader, ".chunks.bin", bytes, true, error)) return false;
  files.chunks = BlocksFromWords(bytes, f.chunkWidth, f.chunkHeight, f.blockWord == 2, f.bigEndian != 0,
                                 f.inColumns != 0, "Chunk", [&f](uint32_t word) { return CellFromBlockWord(f, word); });
  if (files.chunks.blocks.empty()) {
    error = "The chunks file holds no chunks.";
    return false;
  }
  // Dropping a chunk the file doesn't store would lose a real one, so both flags are needed.
  if (f.chunkZeroEmpty && f.chunkZeroWritten) DropEmptyFirstBlock(files.chunks, "Chunk");
  return true;
}

// Sonic 2's layout: two grids of 128 x 16 side by side, rows of 256 bytes,
// the foreground's half first.
void ReadSonic2Layout(const BlockFormat& f, const std::vector<uint8_t>& bytes, LevelFiles& files) {
  for (int32_t side = 0; side < 2; ++side) {
    std::vector<BlockPlacement>& out = side == 0 ? files.layout : files.background;
    int32_t& across = side == 0 ? files.across : files.backgroundAcross;
    int32_t& down = side == 0 ? files.down : files.backgroundDown;
    across = 128;
    down = 16;
    out.clear();
    for (int32_t r = 0; r < 16; ++r)
      for (int32_t x = 0; x < 128; ++x) {
        // Row 2, column 3 of the background is byte 512 + 128 + 3 = 643. A short file reads as 0
        // from its end on.
        const size_t i = size_t(256 * r + 128 * side + x);
        out.push_back(PlacementFromNumber(f, i < bytes.size() ? bytes[i] : 0));
      }
    // The file doesn't say how much of the fixed grid is used, so the size comes from the
    // placements. Where 0 is a real chunk, the full 128 x 16 stays.
    if (f.chunkZeroEmpty) TrimLayoutGrid(out, across, down);
  }
}

// Sonic 3 & Knuckles' layout: a header of both grids' sizes and a pointer a
// row, foreground and background in turn.
bool ReadSonic3Layout(const BlockFormat& f, const std::vector<uint8_t>& bytes, LevelFiles& files, std::string& error) {
  if (bytes.size() < 136) {
    error = "The layout is too short for Sonic 3 & Knuckles' header.";
    return false;
  }
  auto be16 = [&](size_t at) { return int32_t(bytes[at]) << 8 | bytes[at + 1]; };
  files.across = be16(0);
  files.backgroundAcross = be16(2);
  // With at most 32 rows, the last pointer read is at 8 + 4 x 31 + 2 = 134, within the 136 bytes
  // checked above.
  files.down = std::min(be16(4), 32);
  files.backgroundDown = std::min(be16(6), 32);
  for (int32_t side = 0; side < 2; ++side) {
    std::vector<BlockPlacement>& out = side == 0 ? files.layout : files.background;
    const int32_t across = side == 0 ? files.across : files.backgroundAcross;
    const int32_t down = side == 0 ? files.down : files.backgroundDown;
    out.clear();
    out.reserve(size_t(across) * size_t(down));
    for (int32_t r = 0; r < down; ++r) {
      const int32_t pointer = be16(size_t(8 + 4 * r + 2 * side));
      const bool present = (pointer & 0x8000) != 0;
      // A pointer below 0x8000 wraps round to a huge offset here, so `present` has to be tested
      // before the offset is used. 0x8092 gives offset 146.
      const size_t offset = size_t(pointer - 0x8000);
      for (int32_t x = 0; x < across; ++x) {
        const size_t i = offset + size_t(x);
        out.push_back(PlacementFromNumber(f, present && i < bytes.size() ? bytes[i] : 0));
      }
    }
  }
  // A background with one size of 0 holds no cells, so both sizes go to 0 and callers see one form
  // of "no background".
  if (files.backgroundAcross < 1 || files.backgroundDown < 1) {
    files.background.clear();
    files.backgroundAcross = files.backgroundDown = 0;
  }
  return true;
}

// The art and the palette, when the format has them and the files are there.
bool ReadLevelArtAndPalette(const BlockFormat& f, const LevelFileReader& reader, LevelFiles& files,
                            std::string& error) {
  if (f.artKind != 0) {
    std::vector<uint8_t> raw, bytes;
    // A missing art file is accepted, but one that doesn't unpack fails the whole read. The reader
    // can be called directly because an empty one would have failed at the blocks file.
    if (reader(".art.bin", raw)) {
      if (!UnpackLevelFile(f.artPack, raw, bytes)) {
        error = std::string("The .art.bin file isn't ") + BlockPackName(f.artPack) + " data.";
        return false;
      }
      files.artTiles = DecodeLevelArt(f.artKind, bytes);
    }
  }
  if (f.paletteKind != 0) {
    std::vector<uint8_t> raw;
    if (reader(".palette.bin", raw)) files.palette = DecodeLevelPalette(f.paletteKind, raw);
  }
  return true;
}

}  // namespace

// Clears `files` and then fills it step by step, so after a failure it may hold the parts read so
// far. `acrossHint` matters to layouts that don't store their width.
bool ReadBlockMapFiles(const BlockFormat& f, const LevelFileReader& reader, int32_t acrossHint, LevelFiles& files,
                       std::string& error) {
  files.Clear();
  // 1-3. Blocks, their palettes, the empty block 0; 4. chunks.
  std::vector<size_t> columnOffsets;
  if (!ReadLevelBlocks(f, reader, files, error) || !ReadLevelChunks(f, reader, files, columnOffsets, error))
    return false;

  // 5. The layout.
  std::vector<uint8_t> bytes;
  if (!ReadLevelFile(f, reader, ".layout.bin", bytes, true, error)) return false;
  switch (f.layoutKind) {
    case 1: ReadSonic2Layout(f, bytes, files); break;
    case 4:
      if (!ReadSonic3Layout(f, bytes, files, error)) return false;
      break;
    case 5: {
      std::vector<uint8_t> screens, dirs;
      if (!ReadLevelFile(f, reader, ".screens.bin", screens, true, error)) return false;
      std::string quiet;
      // The directions are optional: when the file is missing, `dirs` is empty and the layout is
      // read with that.
      ReadLevelFile(f, reader, ".column_dirs.bin", dirs, false, quiet);
      LayoutGrid grid = ReadZeldaLayout(bytes, screens, dirs, columnOffsets, int32_t(files.chunks.blocks.size()),
                                        acrossHint);
      files.layout = std::move(grid.placements);
      files.across = grid.across;
      files.down = grid.down;
      break;
    }
    case 6: {
      std::vector<uint8_t> rooms, roomPointers, structures, structurePointers;
      if (!ReadLevelFile(f, reader, ".rooms.bin", rooms, true, error) ||
          !ReadLevelFile(f, reader, ".room_ptrs.bin", roomPointers, true, error) ||
          !ReadLevelFile(f, reader, ".structures.bin", structures, true, error) ||
          !ReadLevelFile(f, reader, ".structure_ptrs.bin", structurePointers, true, error))
        return false;
      LayoutGrid grid;
      if (!ReadMetroidLayout(bytes, rooms, roomPointers, structures, structurePointers, grid, error)) return false;
      files.layout = std::move(grid.placements);
      files.across = grid.across;
      files.down = grid.down;
      break;
    }
    default: {
      if (!ReadSimpleLayout(f, bytes, acrossHint, files.layout, files.across, files.down, error)) return false;
      // The background the writer puts beside a layout of these kinds.
      std::vector<uint8_t> bg;
      std::string ignored;
      // The size test asks for the two header bytes of kind 0, or one byte otherwise. A missing or
      // unreadable background doesn't fail the level.
      if (ReadLevelFile(f, reader, ".bg.layout.bin", bg, false, ignored) && bg.size() >= (f.layoutKind == 0 ? 2u : 1u))
        ReadSimpleLayout(f, bg, acrossHint, files.background, files.backgroundAcross, files.backgroundDown, ignored);
      if (files.backgroundAcross < 1 || files.backgroundDown < 1) {
        files.background.clear();
        files.backgroundAcross = files.backgroundDown = 0;
      }
      break;
    }
  }
  // One check for all layout kinds, since some readers can succeed with a grid of no rows or
  // columns, such as Sonic 3's with a width of 0 in its header.
  if (files.across < 1 || files.down < 1) {
    error = "The layout is empty.";
    return false;
  }

  // 6-7. Art and palette.
  return ReadLevelArtAndPalette(f, reader, files, error);
}

}  // namespace qrl

