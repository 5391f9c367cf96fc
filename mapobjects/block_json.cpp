/*
 * Builds the block map's JSON text by appending to one string, in a fixed member order.
 * WriteBlockMapJson writes the sizes, the blocks and the layout, then the optional chunk sections,
 * and last the map cells that differ from their placed blocks. The Put helpers append cells,
 * placements and line breaks to the caller's string, so the order of calls is the order of the
 * text. Members after the sizes bring their own leading comma, which lets the chunk sections drop
 * out without leaving a stray one.
 */
#include "mapobjects/block_json.h"

namespace qrl {
namespace {

void PutNumber(std::string& out, int64_t n) { out += std::to_string(n); }

// Packs the four switches into one number: a cell flipped in x with priority gives 1 + 8 = 9. The
// bit values must agree with the "cell" legend and with the spot changes below.
void PutCell(std::string& out, const TileCell& c) {
  const int32_t flags = (c.flipX ? 1 : 0) | (c.flipY ? 2 : 0) | (c.turn ? 4 : 0) | (c.priority ? 8 : 0);
  out += '[';
  PutNumber(out, c.tile);
  out += ',';
  PutNumber(out, flags);
  out += ',';
  PutNumber(out, c.bank);
  out += ',';
  PutNumber(out, c.attributes);
  out += ']';
}

// Uses the same bits 1 and 2 for the flips as a cell does, so a reader can combine the two flag
// numbers directly.
void PutPlacement(std::string& out, const BlockPlacement& p) {
  out += '[';
  PutNumber(out, p.block);
  out += ',';
  PutNumber(out, (p.flipX ? 1 : 0) | (p.flipY ? 2 : 0));
  out += ',';
  PutNumber(out, p.paletteAdd);
  out += ',';
  PutNumber(out, p.attributes);
  out += ']';
}

// A chunk entry as a placement; an empty entry is always none with zeros.
void PutChunkEntry(std::string& out, const TileCell& c) {
  PutPlacement(out, c.IsEmpty() ? BlockPlacement{} : PlacementFromCell(c));
}

// Before entry i of a list of one entry a line.
void PutEntryBreak(std::string& out, size_t i) { out += i == 0 ? "\n    " : ",\n    "; }

// A placement list, `perLine` entries a line.
void PutLayout(std::string& out, const std::vector<BlockPlacement>& list, int32_t perLine) {
  // A grid without blocks passes 0 here; raising it to 1 keeps the remainder below from dividing
  // by zero.
  const size_t row = perLine < 2 ? 1 : size_t(perLine);
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 0)
      out += "\n    ";
    else if (i % row == 0)
      out += ",\n    ";
    else
      out += ',';
    PutPlacement(out, list[i]);
  }
  out += "\n  ]";
}

}  // namespace

std::string WriteBlockMapJson(const TileMap& map, const BlockMap& blocks, const std::vector<BlockPlacement>& placements,
                              int32_t banks, const BlockMap* chunks,
                              const std::vector<BlockPlacement>* chunkPlacements) {
  std::string out;
  out += "{\n  \"format\": \"Quorel block map\",\n";
  out += "  \"cell\": \"[tile (-1 empty), flags (1 flip x, 2 flip y, 4 turned, 8 priority), palette bank, attributes]\",\n";
  out += "  \"placement\": \"[block (-1 none: plain cells), flags (1 flip x, 2 flip y), palette add, attributes]\",\n";
  int32_t across = 0, down = 0;
  // A block cut by the map's edge still takes a grid place: a map 5 cells wide in blocks of 2
  // gives 3 across.
  blocks.GridSize(map.width, map.height, across, down);
  out += "  \"mapWidth\": " + std::to_string(map.width) + ", \"mapHeight\": " + std::to_string(map.height) +
         ", \"blockWidth\": " + std::to_string(blocks.width) + ", \"blockHeight\": " + std::to_string(blocks.height) +
         ", \"across\": " + std::to_string(across) + ", \"down\": " + std::to_string(down);
  out += ",\n  \"blocks\": [";
  for (size_t i = 0; i < blocks.blocks.size(); ++i) {
    PutEntryBreak(out, i);
    out += '[';
    const std::vector<TileCell>& cells = blocks.blocks[i].cells;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c) out += ',';
      PutCell(out, cells[c]);
    }
    out += ']';
  }
  out += "\n  ],\n  \"layout\": [";
  // Breaking lines at the grid's width makes one text line equal one row of blocks.
  PutLayout(out, placements, across);
  if (chunks && chunkPlacements && chunks->width > 0 && chunks->height > 0) {
    int32_t chunksAcross = 0, chunksDown = 0;
    BlockGridChunks(blocks, *chunks, map.width, map.height, chunksAcross, chunksDown);
    out += ",\n  \"chunkWidth\": " + std::to_string(chunks->width) + ", \"chunkHeight\": " +
           std::to_string(chunks->height) + ", \"chunksAcross\": " + std::to_string(chunksAcross) +
           ", \"chunksDown\": " + std::to_string(chunksDown) + ",\n";
    out += "  \"chunk\": \"a chunk's block placements, in rows; the layout above is then each block's placement as "
           "drawn\",\n  \"chunks\": [";
    for (size_t i = 0; i < chunks->blocks.size(); ++i) {
      PutEntryBreak(out, i);
      out += '[';
      const std::vector<TileCell>& cells = chunks->blocks[i].cells;
      for (size_t c = 0; c < cells.size(); ++c) {
        if (c) out += ',';
        PutChunkEntry(out, cells[c]);
      }
      out += ']';
    }
    out += "\n  ],\n  \"chunkLayout\": [";
    PutLayout(out, *chunkPlacements, chunksAcross);
    out += ",\n  \"blockSpotChanges\": [";
    // Counts entries written, not grid places visited, so the first change found gets no comma
    // wherever it lies.
    size_t n = 0;
    for (int32_t by = 0; by < down; ++by)
      for (int32_t bx = 0; bx < across; ++bx) {
        if (!IsBlockSpotChange(map, blocks, placements, *chunks, *chunkPlacements, bx, by, banks)) continue;
        PutEntryBreak(out, n++);
        const size_t i = size_t(by) * size_t(across) + size_t(bx);
        out += '[' + std::to_string(bx) + ',' + std::to_string(by) + ',';
        // The placement list may be shorter than the grid; a place past its end is written as a
        // default placement instead of being read.
        PutPlacement(out, i < placements.size() ? placements[i] : BlockPlacement{});
        out += ']';
      }
    out += "\n  ]";
  }
  out += ",\n  \"spots\": \"[x, y, tile, flags, palette bank, attributes]: map cells that differ from their block as "
         "placed\",\n  \"spotChanges\": [";
  size_t n = 0;
  // Without a block size there is no block for a cell to differ from, so the list stays empty.
  if (blocks.width > 0 && blocks.height > 0)
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x) {
        if (!IsSpotChange(map, blocks, placements, x, y, banks)) continue;
        PutEntryBreak(out, n++);
        // The map's finished cell is written, not the difference, so a reader simply overwrites
        // what it rebuilt from the blocks.
        const TileCell c = map.At(x, y);
        const int32_t flags = (c.flipX ? 1 : 0) | (c.flipY ? 2 : 0) | (c.turn ? 4 : 0) | (c.priority ? 8 : 0);
        out += '[' + std::to_string(x) + ',' + std::to_string(y) + ',' + std::to_string(c.tile) + ',' +
               std::to_string(flags) + ',' + std::to_string(c.bank) + ',' + std::to_string(c.attributes) + ']';
      }
  out += "\n  ]";
  out += "\n}\n";
  return out;
}

}  // namespace qrl
