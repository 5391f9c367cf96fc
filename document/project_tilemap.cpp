// The tile map of a canvas and its map layers inside a project file: the live
// map (map layer 0's grid), every layer's record and own grid, and the
// per-layer tails that later versions added (block and chunk maps, block
// formats, cell-size overrides, object and image layers).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/byte_io.h"
#include "document/project_blocks.h"
#include "document/project_file.h"
#include "document/map_data.h"
#include "mapobjects/map_object_json.h"

namespace qrl {
namespace {

// Bounds a file may not break; breaking one is damage.
constexpr uint32_t kMaxStoredMapLayers = 64;
constexpr uint32_t kMaxBlocks = 1000000;
constexpr uint32_t kMaxPlacements = 16777216;
constexpr int32_t kMaxBlockSide = 256;
constexpr int32_t kMaxFormatNumber = 1073741824;
constexpr int32_t kMaxMapPixels = 67108864;
constexpr int32_t kMaxCellOverride = 4096;
constexpr size_t kBlockRefBytes = 7;

// Bytes of one cell as a file of `version` stores it.
size_t CellBytes(uint32_t version) {
  return (version >= 18 ? 4 : 2) + 2 + (version >= 35 ? 1 : 0);
}

// The map layers the file keeps: the records beyond the limit of a map are
// never written, so a file always reads back whole.
size_t StoredLayerCount(const MapData& map) {
  return std::min(map.layers.size(), size_t(MapLayerInfo::kMaxLayers));
}

// ---------------------------------------------------------------------------
// Cells

void PutCell(ByteSink& out, const TileCell& c) {
  PutS32(out, c.tile < 0 ? -1 : c.tile);
  uint8_t flags = 0;
  if (c.flipX) flags |= 1;
  if (c.flipY) flags |= 2;
  if (c.turn & 1) flags |= 4;
  if (c.priority) flags |= 8;
  if (c.turn & 2) flags |= 16;  // the 120-degree turn of hexagonal maps
  out.push_back(flags);
  out.push_back(c.bank);
  out.push_back(c.attributes);
}

TileCell ReadCell(ByteReader& in, uint32_t version) {
  TileCell c;
  if (version >= 18) {
    c.tile = in.S32();
    if (c.tile < 0) c.tile = -1;
  } else {
    const uint16_t t = in.U16();
    c.tile = t == 65535 ? -1 : int32_t(t);
  }
  const uint8_t flags = in.U8();
  c.flipX = flags & 1;
  c.flipY = (flags >> 1) & 1;
  c.turn = uint8_t(((flags >> 2) & 1) | ((flags >> 3) & 2));
  c.priority = (flags >> 3) & 1;
  c.bank = in.U8();
  if (version >= 35) c.attributes = in.U8();
  return c;
}

// Reads `count` cells, refusing (ok cleared, nothing allocated) a count the
// bytes left cannot hold.
void ReadCells(ByteReader& in, uint32_t version, size_t count, std::vector<TileCell>& cells) {
  cells.clear();
  if (!in.Fits(count, CellBytes(version))) return;
  cells.resize(count);
  for (size_t i = 0; i < count && in.ok; ++i) cells[i] = ReadCell(in, version);
  if (!in.ok) cells.clear();
}

// The size a grid is written with: each side 1..65535 and at most 16,777,216
// cells, so that the reader never refuses what the writer made.
void StoredMapSize(const TileMap& map, int32_t& width, int32_t& height) {
  width = map.width;
  height = map.height;
  ClampMapSize(width, height);
}

void PutCells(ByteSink& out, const TileMap& map, int32_t width, int32_t height) {
  const bool exact = width == map.width && height == map.height &&
                     map.cells.size() == size_t(width) * size_t(height);
  if (exact) {
    for (const TileCell& c : map.cells) PutCell(out, c);
    return;
  }
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) PutCell(out, map.At(x, y));
}

// Reads a map size; false (ok cleared) when a side is 0 or the map has more
// cells than any map may.
bool ReadMapSize(ByteReader& in, int32_t& width, int32_t& height) {
  width = in.U16();
  height = in.U16();
  if (!in.ok) return false;
  if (width < 1 || height < 1 || int64_t(width) * height > TileMap::kMaxCells) return in.Fail();
  return true;
}

// The cell size and the size of the tiles in the tile set, as the file keeps
// them: the tile size in the grid's own fields and, only where the cell
// differs from the tile, the cell size as an override (0: the tile's size).
uint16_t StoredTileWidth(const TileMap& m) { return ClampU16(m.artWidth > 0 ? m.artWidth : m.tileWidth); }
uint16_t StoredTileHeight(const TileMap& m) { return ClampU16(m.artHeight > 0 ? m.artHeight : m.tileHeight); }
uint16_t StoredCellWidth(const TileMap& m) {
  return m.artWidth > 0 ? uint16_t(std::clamp(m.tileWidth, 0, kMaxCellOverride)) : 0;
}
uint16_t StoredCellHeight(const TileMap& m) {
  return m.artHeight > 0 ? uint16_t(std::clamp(m.tileHeight, 0, kMaxCellOverride)) : 0;
}
void ApplyCellOverride(TileMap& m, uint16_t cellWidth, uint16_t cellHeight) {
  if (cellWidth > 0) {
    m.artWidth = m.tileWidth;
    m.tileWidth = cellWidth;
  }
  if (cellHeight > 0) {
    m.artHeight = m.tileHeight;
    m.tileHeight = cellHeight;
  }
}

// ---------------------------------------------------------------------------
// Block references and placements

uint8_t FlipFlags(uint8_t flipX, uint8_t flipY) { return uint8_t((flipX ? 1 : 0) | (flipY ? 2 : 0)); }

void PutBlockRef(ByteSink& out, const BlockPlacement& p) {
  if (p.IsNone()) {
    PutS32(out, -1);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    return;
  }
  PutS32(out, p.block);
  out.push_back(FlipFlags(p.flipX, p.flipY));
  out.push_back(p.paletteAdd);
  out.push_back(p.attributes);
}

BlockPlacement ReadBlockRef(ByteReader& in) {
  BlockPlacement p;
  p.block = in.S32();
  const uint8_t flags = in.U8();
  p.flipX = flags & 1;
  p.flipY = (flags >> 1) & 1;
  p.paletteAdd = in.U8();
  p.attributes = in.U8();
  if (p.block < 0) p = BlockPlacement{};
  return p;
}

bool HasChunkMap(const MapLayerInfo& layer) { return !layer.chunks.Empty(); }

// ---------------------------------------------------------------------------
// Map-layer records

// `grid` is the layer's grid, wherever the map keeps it.
void PutLayerRecord(ByteSink& out, const MapLayerInfo& layer, const TileMap& grid, size_t index, size_t count) {
  PutString(out, layer.name);
  uint8_t flags = 0;
  if (layer.visible) flags |= 1;
  if (layer.showGrid) flags |= 2;
  if (layer.wrap) flags |= 4;
  if (layer.ownColours) flags |= 8;
  if (layer.locked) flags |= 16;
  out.push_back(flags);
  PutS32(out, layer.scrollX);
  PutS32(out, layer.scrollY);
  const bool linked = layer.linkedLayer >= 0 && size_t(layer.linkedLayer) < count;
  PutPlusOneU16(out, linked ? layer.linkedLayer : -1);
  PutFixedS32(out, layer.ratioX, 1000);
  PutFixedS32(out, layer.ratioY, 1000);
  PutString(out, layer.tileSetPath);
  PutU16(out, uint16_t(std::clamp(layer.columnWidth, 1, 65535)));
  const size_t columns = std::min<size_t>(layer.columnScrolls.size(), 65535);
  PutU16(out, uint16_t(columns));
  for (size_t i = 0; i < columns; ++i) PutS16(out, layer.columnScrolls[i]);
  PutFixedS32(out, layer.columnSpeed, 100);
  out.push_back(layer.columnsFollow);
  out.push_back(uint8_t(std::clamp(layer.opacity, 0, 100)));
  if (index > 0) {
    int32_t w = 0, h = 0;
    StoredMapSize(grid, w, h);
    PutU16(out, std::max<uint16_t>(1, StoredTileWidth(grid)));
    PutU16(out, std::max<uint16_t>(1, StoredTileHeight(grid)));
    PutU16(out, uint16_t(w));
    PutU16(out, uint16_t(h));
    PutU16(out, ClampU16(grid.bankSize));
    PutCells(out, grid, w, h);
  }
}

// False when the layer list has to end (a bad own map).
bool ReadLayerRecord(ByteReader& in, uint32_t version, size_t index, MapLayerInfo& layer) {
  layer.name = in.String();
  const uint8_t flags = in.U8();
  layer.visible = flags & 1;
  layer.showGrid = (flags >> 1) & 1;
  layer.wrap = (flags >> 2) & 1;
  layer.ownColours = (flags >> 3) & 1;
  layer.locked = (flags >> 4) & 1;
  layer.scrollX = in.S32();
  layer.scrollY = in.S32();
  layer.linkedLayer = in.PlusOneU16();
  layer.ratioX = in.FixedS32(1000);
  layer.ratioY = in.FixedS32(1000);
  if (version >= 15) layer.tileSetPath = in.String();
  if (version >= 16) {
    layer.columnWidth = std::max<int32_t>(1, in.U16());
    const uint16_t k = in.U16();
    if (!in.Fits(k, 2)) return false;
    layer.columnScrolls.resize(k);
    for (uint16_t i = 0; i < k && in.ok; ++i) layer.columnScrolls[i] = in.S16();
    layer.columnSpeed = in.FixedS32(100);
  }
  if (version >= 17) layer.columnsFollow = std::min<uint8_t>(in.U8(), 2);
  if (version >= 40) layer.opacity = std::min<int32_t>(in.U8(), 100);
  if (index > 0) {
    TileMap& map = layer.map;
    map.tileWidth = in.U16();
    map.tileHeight = in.U16();
    int32_t w = 0, h = 0;
    const bool sized = ReadMapSize(in, w, h);
    map.bankSize = std::clamp<int32_t>(in.U16(), 2, 256);
    if (!sized || map.tileWidth < 1 || map.tileHeight < 1) return in.Fail();
    map.width = w;
    map.height = h;
    ReadCells(in, version, size_t(w) * size_t(h), map.cells);
  }
  return in.ok;
}

// ---------------------------------------------------------------------------
// Per-layer tails

// True when the layer's block map is written (its blocks are no larger than
// a file may hold).
bool WritesBlockMap(const MapLayerInfo& layer) {
  return layer.IsBlockMap() && layer.blocks.width <= kMaxBlockSide && layer.blocks.height <= kMaxBlockSide;
}

// A map of named pieces, blocks of cells or chunks of block references: its
// piece size, the pieces (each a name and width x height entries, written by
// `putEntry` from the piece's cell or, past its end, from none), then the
// placements, each written by `putPlacement`.
template <class PutEntry, class PutPlacement>
void PutPieceMap(ByteSink& out, const BlockMap& m, const std::vector<BlockPlacement>& placed,
                 PutEntry putEntry, PutPlacement putPlacement) {
  PutU16(out, uint16_t(m.width));
  PutU16(out, uint16_t(m.height));
  const size_t pieces = std::min<size_t>(m.blocks.size(), kMaxBlocks);
  const size_t entriesEach = size_t(m.width) * size_t(m.height);
  PutU32(out, uint32_t(pieces));
  for (size_t i = 0; i < pieces; ++i) {
    const Block& piece = m.blocks[i];
    PutString(out, piece.name);
    for (size_t e = 0; e < entriesEach; ++e)
      putEntry(e < piece.cells.size() ? &piece.cells[e] : nullptr);
  }
  const size_t placements = std::min<size_t>(placed.size(), kMaxPlacements);
  PutU32(out, uint32_t(placements));
  for (size_t i = 0; i < placements; ++i) putPlacement(placed[i]);
}

void PutBlockMap(ByteSink& out, const MapLayerInfo& layer) {
  const bool has = WritesBlockMap(layer);
  PutBool(out, has);
  if (!has) return;
  PutPieceMap(
      out, layer.blocks, layer.blockPlacements,
      [&](const TileCell* cell) { PutCell(out, cell ? *cell : EmptyTileCell()); },
      [&](const BlockPlacement& p) {
        PutS32(out, p.block);
        out.push_back(FlipFlags(p.flipX, p.flipY));
        out.push_back(p.paletteAdd);
      });
}

void ReadBlockMap(ByteReader& in, uint32_t version, MapLayerInfo& layer) {
  if (!in.Bool()) return;
  const int32_t bw = in.U16();
  const int32_t bh = in.U16();
  if (!in.ok) return;
  if (bw < 1 || bw > kMaxBlockSide || bh < 1 || bh > kMaxBlockSide) {
    in.Fail();
    return;
  }
  const size_t cellsEach = size_t(bw) * size_t(bh);
  const uint32_t blocks = in.Count(kMaxBlocks, uint32_t(4 + cellsEach * CellBytes(version)));
  if (!in.ok) return;
  layer.blocks.width = bw;
  layer.blocks.height = bh;
  layer.blocks.blocks.resize(blocks);
  for (uint32_t i = 0; i < blocks; ++i) {
    if (!in.ok) return;
    Block& block = layer.blocks.blocks[i];
    block.name = in.String();
    ReadCells(in, version, cellsEach, block.cells);
  }
  const uint32_t placements = in.Count(kMaxPlacements, 6);
  layer.blockPlacements.resize(placements);
  for (uint32_t i = 0; i < placements && in.ok; ++i) {
    BlockPlacement& p = layer.blockPlacements[i];
    p.block = in.S32();
    const uint8_t flags = in.U8();
    p.flipX = flags & 1;
    p.flipY = (flags >> 1) & 1;
    p.paletteAdd = in.U8();
  }
}

// The format's twelve numbers in the order the file keeps them, and its
// twelve flags: the seven that come first and the five that come last in its
// list of settings.
template <class Format>
auto FormatNumbers(Format& f) {
  return std::array{&f.tileWidth,  &f.tileHeight,  &f.blockWidth, &f.blockHeight,
                    &f.chunkWidth, &f.chunkHeight, &f.mostTiles,  &f.mostBlocks,
                    &f.mostChunks, &f.layoutMostAcross, &f.layoutMostDown, &f.banks};
}
template <class Format>
auto FormatFlags(Format& f) {
  return std::array{&f.tileFlips,   &f.tilePriority,     &f.blockFlips, &f.chunkFlips,
                    &f.paletteAdds, &f.onePaletteABlock, &f.spotChanges, &f.inColumns,
                    &f.bigEndian,   &f.chunkZeroEmpty,   &f.chunkZeroWritten, &f.blockZeroEmpty};
}

void PutChunksAndFormat(ByteSink& out, const MapLayerInfo& layer) {
  if (WritesBlockMap(layer)) {
    const size_t placements = std::min<size_t>(layer.blockPlacements.size(), kMaxPlacements);
    for (size_t i = 0; i < placements; ++i) out.push_back(layer.blockPlacements[i].attributes);
  }
  const BlockMap& c = layer.chunks;
  const bool has = HasChunkMap(layer) && c.width <= kMaxBlockSide && c.height <= kMaxBlockSide;
  PutBool(out, has);
  if (has) {
    PutPieceMap(
        out, c, layer.chunkPlacements,
        [&](const TileCell* cell) { PutBlockRef(out, cell ? PlacementFromCell(*cell) : BlockPlacement{}); },
        [&](const BlockPlacement& p) { PutBlockRef(out, p); });
  } else {
    PutU32(out, 0);
    PutU32(out, 0);
  }
  const BlockFormat& f = layer.blockFormat;
  PutString(out, f.id);
  for (const int32_t* n : FormatNumbers(f)) PutS32(out, std::clamp(*n, 0, kMaxFormatNumber));
  uint32_t bits = 0;
  int bit = 0;
  for (const uint8_t* flag : FormatFlags(f)) bits |= (*flag ? 1u : 0u) << bit++;
  PutU32(out, bits);
  out.push_back(f.cellWord);
  out.push_back(f.blockWord);
  out.push_back(f.layoutKind);
}

void ReadChunksAndFormat(ByteReader& in, MapLayerInfo& layer) {
  if (layer.IsBlockMap()) {
    if (!in.Fits(layer.blockPlacements.size(), 1)) return;
    for (BlockPlacement& p : layer.blockPlacements) p.attributes = in.U8();
  }
  const bool has = in.Bool();
  int32_t cw = 0, ch = 0;
  if (has) {
    cw = in.U16();
    ch = in.U16();
    if (!in.ok) return;
    if (cw < 1 || cw > kMaxBlockSide || ch < 1 || ch > kMaxBlockSide) {
      in.Fail();
      return;
    }
  }
  const size_t refsEach = size_t(cw) * size_t(ch);
  const uint32_t chunks = in.Count(kMaxBlocks, uint32_t(4 + refsEach * kBlockRefBytes));
  if (!in.ok) return;
  layer.chunks.width = cw;
  layer.chunks.height = ch;
  layer.chunks.blocks.resize(chunks);
  for (uint32_t i = 0; i < chunks; ++i) {
    if (!in.ok) return;
    Block& chunk = layer.chunks.blocks[i];
    chunk.name = in.String();
    chunk.cells.resize(refsEach);
    for (size_t r = 0; r < refsEach && in.ok; ++r) chunk.cells[r] = CellFromBlockCell(ReadBlockRef(in));
  }
  const uint32_t placements = in.Count(kMaxPlacements, kBlockRefBytes);
  layer.chunkPlacements.resize(placements);
  for (uint32_t i = 0; i < placements && in.ok; ++i) layer.chunkPlacements[i] = ReadBlockRef(in);

  BlockFormat& f = layer.blockFormat;
  f.id = in.String();
  for (int32_t* n : FormatNumbers(f)) *n = std::clamp(in.S32(), 0, kMaxFormatNumber);
  const uint32_t bits = in.U32();
  int bit = 0;
  for (uint8_t* flag : FormatFlags(f)) *flag = (bits >> bit++) & 1;
  f.cellWord = in.U8();
  f.blockWord = in.U8();
  f.layoutKind = in.U8();
}

// Versions 54 and 55: the compression and art settings of the format, each
// held to the values the format knows.
void PutFormatPacking(ByteSink& out, const BlockFormat& f) {
  out.push_back(std::min<uint8_t>(f.blocksPack, 4));
  out.push_back(std::min<uint8_t>(f.chunksPack, 4));
  out.push_back(std::min<uint8_t>(f.layoutPack, 4));
}
void ReadFormatPacking(ByteReader& in, BlockFormat& f) {
  f.blocksPack = std::min<uint8_t>(in.U8(), 4);
  f.chunksPack = std::min<uint8_t>(in.U8(), 4);
  f.layoutPack = std::min<uint8_t>(in.U8(), 4);
}
void PutFormatArt(ByteSink& out, const BlockFormat& f) {
  out.push_back(std::min<uint8_t>(f.artKind, 3));
  out.push_back(std::min<uint8_t>(f.artPack, 4));
  out.push_back(std::min<uint8_t>(f.paletteKind, 2));
}
void ReadFormatArt(ByteReader& in, BlockFormat& f) {
  f.artKind = std::min<uint8_t>(in.U8(), 3);
  f.artPack = std::min<uint8_t>(in.U8(), 4);
  f.paletteKind = std::min<uint8_t>(in.U8(), 2);
}

// A layer may follow another's scroll, but never (through others) its own:
// such a loop would have no offset. Links that leave the list are dropped,
// and a loop is broken at the first of its layers.
void RepairLinks(std::vector<MapLayerInfo>& layers) {
  const int32_t n = int32_t(layers.size());
  for (MapLayerInfo& l : layers)
    if (l.linkedLayer < -1 || l.linkedLayer >= n) l.linkedLayer = -1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t at = layers[size_t(i)].linkedLayer;
    for (int32_t steps = 0; at >= 0 && steps <= n; ++steps) {
      if (at == i) {
        layers[size_t(i)].linkedLayer = -1;
        break;
      }
      at = layers[size_t(at)].linkedLayer;
    }
  }
}

// Placements and chunk entries name blocks (and chunk placements name chunks)
// by their number in the layer's lists; a number past its list names none.
void RepairBlockNumbers(MapLayerInfo& layer) {
  const int64_t blocks = int64_t(layer.blocks.blocks.size());
  const int64_t chunks = int64_t(layer.chunks.blocks.size());
  for (BlockPlacement& p : layer.blockPlacements)
    if (p.block >= blocks) p.block = -1;
  for (Block& chunk : layer.chunks.blocks)
    for (TileCell& c : chunk.cells)
      if (c.tile >= blocks) c = EmptyTileCell();
  for (BlockPlacement& p : layer.chunkPlacements)
    if (p.block >= chunks) p = BlockPlacement{};
}

}  // namespace

void WriteTileMapBlock(ByteSink& out, const SavedSessionState& state) {
  const MapData& map = state.map;
  // The file keeps layer 0's grid first, whichever layer is active.
  const TileMap& first = *map.LayerGrid(0);
  int32_t w = 0, h = 0;
  StoredMapSize(first, w, h);
  PutU16(out, std::max<uint16_t>(1, StoredTileWidth(first)));
  PutU16(out, std::max<uint16_t>(1, StoredTileHeight(first)));
  PutU16(out, uint16_t(w));
  PutU16(out, uint16_t(h));
  PutCells(out, first, w, h);
  PutString(out, map.tileSetPath);
  PutU16(out, ClampU16(first.bankSize));

  const size_t m = StoredLayerCount(map);
  auto grid = [&](size_t i) -> const TileMap& { return *map.LayerGrid(int32_t(i)); };
  PutU16(out, uint16_t(m));
  PutU16(out, uint16_t(std::clamp<int64_t>(map.activeLayer, 0, 65535)));
  for (size_t i = 0; i < m; ++i) PutLayerRecord(out, map.layers[i], grid(i), i, m);

  PutU32(out, uint32_t(std::max(map.pixelWidth, 0)));
  PutU32(out, uint32_t(std::max(map.pixelHeight, 0)));
  out.push_back(uint8_t(first.shape.Pack()));
  PutU16(out, ClampU16(first.shape.hexSide));

  for (size_t i = 0; i < m; ++i) PutBlockMap(out, map.layers[i]);
  for (size_t i = 0; i < m; ++i) PutChunksAndFormat(out, map.layers[i]);
  for (size_t i = 0; i < m; ++i) PutFormatPacking(out, map.layers[i].blockFormat);
  for (size_t i = 0; i < m; ++i) PutFormatArt(out, map.layers[i].blockFormat);
  for (size_t i = 0; i < m; ++i) {
    PutU16(out, StoredCellWidth(grid(i)));
    PutU16(out, StoredCellHeight(grid(i)));
  }
  // Every layer keeps an object flag, a colour and an object list (empty
  // unless it is an object layer), then an image flag and its wrap axes.
  for (size_t i = 0; i < m; ++i) {
    const MapLayerInfo& layer = map.layers[i];
    const ObjectLayerPart* objects = layer.ObjectPart();
    PutBool(out, objects != nullptr);
    PutRgb(out, layer.ObjectColour());
    PutString(out, objects ? MapObjectsToJson(objects->objects) : std::string());
  }
  for (size_t i = 0; i < m; ++i) {
    const MapLayerInfo& layer = map.layers[i];
    PutBool(out, layer.IsImageLayer());
    out.push_back(uint8_t(std::clamp<int>(layer.wrapAxes, 1, 3)));
  }
}

void ReadTileMapBlock(ByteReader& in, uint32_t version, SavedSessionState& state) {
  if (version < 3) return;
  MapData& map = state.map;
  // Layer 0's grid comes first; the active layer's grid goes live at the end.
  TileMap first;
  first.tileWidth = in.U16();
  first.tileHeight = in.U16();
  int32_t w = 0, h = 0;
  if (!ReadMapSize(in, w, h)) return;
  if (first.tileWidth < 1 || first.tileHeight < 1) {
    in.Fail();
    return;
  }
  first.width = w;
  first.height = h;
  ReadCells(in, version, size_t(w) * size_t(h), first.cells);
  map.tileSetPath = in.String();
  if (version >= 6) first.bankSize = std::clamp<int32_t>(in.U16(), 2, 256);
  if (!in.ok) {
    map.liveMap = std::move(first);
    return;
  }
  // From here on the map is kept whatever the rest of the block holds.
  std::vector<MapLayerInfo>& layers = map.layers;
  layers.clear();
  map.activeLayer = 0;
  auto finish = [&] {
    // A map holds at most 16 layers; a file may name more (older files
    // allowed up to 64), and those past the limit are read over and left out.
    if (layers.size() > size_t(MapLayerInfo::kMaxLayers)) layers.resize(MapLayerInfo::kMaxLayers);
    RepairLinks(layers);
    for (MapLayerInfo& layer : layers) RepairBlockNumbers(layer);
    map.activeLayer = std::clamp<int32_t>(map.activeLayer, 0, std::max<int32_t>(0, int32_t(layers.size()) - 1));
    if (layers.empty()) {
      map.liveMap = std::move(first);
      return;
    }
    layers[0].map = std::move(first);
    map.liveMap = std::move(layers[size_t(map.activeLayer)].map);
    layers[size_t(map.activeLayer)].map = TileMap();
  };

  if (version >= 10) {
    const uint16_t m = in.U16();
    if (m > kMaxStoredMapLayers) {
      in.Fail();
      map.liveMap = std::move(first);
      return;
    }
    map.activeLayer = in.U16();
    layers.reserve(m);
    for (uint16_t i = 0; i < m && in.ok; ++i) {
      layers.emplace_back();
      if (!ReadLayerRecord(in, version, i, layers.back())) break;
    }
    map.activeLayer = std::clamp<int32_t>(map.activeLayer, 0, std::max<int32_t>(0, m - 1));
  }
  if (version >= 41) {
    map.pixelWidth = int32_t(std::min<uint32_t>(in.U32(), kMaxMapPixels));
    map.pixelHeight = int32_t(std::min<uint32_t>(in.U32(), kMaxMapPixels));
  }
  if (version >= 51) {
    const uint8_t packed = in.U8();
    const int32_t side = in.U16();
    if (in.ok) {
      first.shape = MapShape::Unpack(packed, side);
      for (MapLayerInfo& layer : layers) layer.map.shape = first.shape;
    }
  }
  if (version >= 52)
    for (size_t i = 0; i < layers.size() && in.ok; ++i) ReadBlockMap(in, version, layers[i]);
  if (version >= 53)
    for (size_t i = 0; i < layers.size() && in.ok; ++i) ReadChunksAndFormat(in, layers[i]);
  if (version >= 54)
    for (size_t i = 0; i < layers.size() && in.ok; ++i) ReadFormatPacking(in, layers[i].blockFormat);
  if (version >= 55)
    for (size_t i = 0; i < layers.size() && in.ok; ++i) ReadFormatArt(in, layers[i].blockFormat);
  if (version >= 56) {
    for (size_t i = 0; i < layers.size() && in.ok; ++i) {
      const uint16_t cw = in.U16();
      const uint16_t ch = in.U16();
      if (!in.ok) break;
      // The writer keeps cell sizes to kMaxCellOverride: a larger one is damage.
      if (cw > kMaxCellOverride || ch > kMaxCellOverride) {
        in.Fail();
        break;
      }
      ApplyCellOverride(i == 0 ? first : layers[i].map, cw, ch);
    }
  }
  if (version >= 57) {
    for (size_t i = 0; i < layers.size() && in.ok; ++i) {
      MapLayerInfo& layer = layers[i];
      const bool isObjects = in.Bit0();
      const Rgb colour = in.Rgb();
      const std::string json = in.String();
      if (!in.ok || !isObjects) continue;
      ObjectLayerPart part;
      part.colour = colour;
      MapObjectsFromJson(json, part.objects);
      layer.content = std::move(part);
    }
  }
  if (version >= 58) {
    for (size_t i = 0; i < layers.size() && in.ok; ++i) {
      // A layer marked as both objects and an image stays an object layer,
      // so that its objects are kept.
      const bool isImage = in.Bit0();
      layers[i].wrapAxes = std::clamp<uint8_t>(in.U8(), 1, 3);
      if (isImage && !layers[i].IsObjectLayer()) layers[i].content = ImageLayerPart{};
    }
  }
  finish();
}

}  // namespace qrl
