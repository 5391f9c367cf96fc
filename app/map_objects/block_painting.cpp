// Placing blocks and chunks with the map tools, and carrying a stroke's
// change into every copy of a block or chunk (app/map_objects/block_painting.h).
#include "app/map_objects/block_painting.h"

#include <algorithm>
#include <map>
#include <string>

#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/session.h"
#include "document/map_data.h"

namespace qrl {

namespace {

// Null stands for no layers or an active index outside the list. Code that has already seen
// ActiveLayerIsBlockMap return true can use the result without a null test.
const MapLayerInfo* BpActiveRecord(const Session& s) {
  const MapData& map = *s.map;
  if (map.layers.empty() || map.activeLayer < 0 || size_t(map.activeLayer) >= map.layers.size()) return nullptr;
  return &map.layers[size_t(map.activeLayer)];
}

MapLayerInfo* BpActiveRecord(Session& s) {
  // Casting const away is valid here because the session came in as non-const.
  return const_cast<MapLayerInfo*>(BpActiveRecord(static_cast<const Session&>(s)));
}

// A size of zero in either direction means the layer has no chunks. EditChunkEveryCopy relies on
// this before it divides by both sizes.
bool BpHasChunks(const MapLayerInfo& layer) { return layer.chunks.width > 0 && layer.chunks.height > 0; }

// The remainder of a negative number is negative in C++, so banks is added before the second
// remainder. With 4 banks, 1 - 3 = -2 wraps to 2. The count must be at least 1.
int32_t BpWrap(int32_t a, int32_t banks) { return (banks + a % banks) % banks; }

void BpMarkChanged(Session& s, const IntRect& rect) {
  if (rect.Empty()) return;
  MarkMapLayerChanged(*s.map, s.map->activeLayer, rect);
  ++s.editCounter;
}

}  // namespace

bool ActiveLayerIsBlockMap(const Session& session) {
  // The kind is tested first because BpActiveRecord dereferences the session's map.
  const MapLayerInfo* layer = session.Kind().Has(ContentPart::Map) ? BpActiveRecord(session) : nullptr;
  return layer && layer->IsBlockMap();
}

BlockMapMenuReady BlockMapMenuItemsReady(const Session* session) {
  BlockMapMenuReady ready;
  const MapLayerInfo* layer = session && session->Kind().Has(ContentPart::Map) ? BpActiveRecord(*session) : nullptr;
  if (!layer) return ready;
  const bool machine = !layer->blockFormat.id.empty();
  ready.exportJson = layer->IsBlockMap();
  ready.exportFiles = layer->IsBlockMap() && machine;
  // Reading files in needs only the format, so a plain layer with a machine format can import
  // although it has nothing to export.
  ready.importFiles = machine;
  return ready;
}

int32_t BlockLayerBanks(const MapLayerInfo& layer, const TileMap& grid) {
  const BlockFormat& f = layer.blockFormat;
  if (layer.IsBlockMap() && !f.id.empty() && f.banks > 0) return SoundBankCount(f.banks);
  // A bank of 16 colours gives 256 banks and one of 64 gives 64. The floor of 2 prevents a
  // division by zero, and the lower limit of 1 keeps later remainders by the bank count valid.
  return std::clamp(4096 / std::max(2, grid.bankSize), 1, 256);
}

int32_t BlockPaletteBanks(const Session& session) {
  if (ActiveLayerIsBlockMap(session)) return BlockLayerBanks(*BpActiveRecord(session), session.map->liveMap);
  return std::clamp(4096 / std::max(2, session.map->liveMap.bankSize), 1, 256);
}

std::string BlockLevelBasePath(const std::string& path) {
  auto endsWith = [&](const std::string& end) {
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  // The longer ending has to be tried first, since it also ends in ".bin": otherwise
  // "/l/ghz.layout.bin" would become "/l/ghz.layout".
  if (endsWith(".layout.bin")) return path.substr(0, path.size() - 11);
  if (endsWith(".bin")) return path.substr(0, path.size() - 4);
  return path;
}

bool MapObjectModule::CanPaintChunks(const Session& s) const {
  const BlockPainting& b = blockPainting;
  if (!b.paintBlocks || !b.paintChunks || !ActiveLayerIsBlockMap(s)) return false;
  const MapLayerInfo& layer = *BpActiveRecord(s);
  // The brush may be -1, which erases placements. With two chunks, -1, 0 and 1 pass and 2 doesn't.
  return BpHasChunks(layer) && b.chunkBrush.block >= -1 && b.chunkBrush.block < int32_t(layer.chunks.blocks.size());
}

bool MapObjectModule::CanPaintBlocks(const Session& s) const {
  const BlockPainting& b = blockPainting;
  if (!b.paintBlocks || !ActiveLayerIsBlockMap(s)) return false;
  // Chunk mode never falls back to blocks: on a layer without chunks nothing can be painted until
  // the mode is off.
  if (b.paintChunks) return CanPaintChunks(s);
  return b.blockBrush.block >= -1 && b.blockBrush.block < int32_t(BpActiveRecord(s)->blocks.blocks.size());
}

Point MapObjectModule::BlockPaintStep(const Session& s) const {
  if (!ActiveLayerIsBlockMap(s)) return {1, 1};
  const MapLayerInfo& layer = *BpActiveRecord(s);
  Point step{layer.blocks.width, layer.blocks.height};
  // Blocks of 2 x 2 cells in chunks of 3 x 1 blocks give a step of 6 x 2 cells.
  if (CanPaintChunks(s)) {
    step.x *= layer.chunks.width;
    step.y *= layer.chunks.height;
  }
  return step;
}

void MapObjectModule::PlaceBlocksInRect(Session& s, Point a, Point b, bool filled) {
  if (!ActiveLayerIsBlockMap(s)) return;
  MapLayerInfo& layer = *BpActiveRecord(s);
  TileMap& map = s.map->liveMap;
  const bool chunks = CanPaintChunks(s);
  const Point step = BlockPaintStep(s);
  const int32_t banks = BlockPaletteBanks(s);
  BlockPainting& bp = blockPainting;
  // A fresh journal makes touchedRect cover this call alone.
  bp.journal = CellJournal::For(map);
  const int32_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int32_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  const Selection& selection = s.selection;
  bool changed = false;
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x) {
      // An outline skips positions off all four edges: 3 x 3 places eight, and 1 x 1 still places
      // its one.
      if (!filled && y != top && y != bottom && x != left && x != right) continue;
      if (!selection.Empty()) {
        // A position counts as selected by its top left cell alone: with a step of 2, position (3,
        // 1) tests cell (6, 2). The product is 64 bits wide and is held against the bounds before
        // it is narrowed, so far positions can't overflow.
        const int64_t cx = int64_t(x) * step.x, cy = int64_t(y) * step.y;
        if (cx < selection.bounds.x0 || cx > selection.bounds.x1 || cy < selection.bounds.y0 ||
            cy > selection.bounds.y1 || !selection.Selected(int32_t(cx), int32_t(cy)))
          continue;
      }
      if (chunks)
        changed = PlaceChunkAt(map, layer.blocks, layer.blockPlacements, layer.chunks, layer.chunkPlacements, x, y,
                               bp.chunkBrush, &bp.journal, banks) ||
                  changed;
      else
        changed = PlaceBlockAt(map, layer.blocks, layer.blockPlacements, x, y, bp.blockBrush, &bp.journal, banks) ||
                  changed;
    }
  if (!changed) return;
  BpMarkChanged(s, bp.journal.touchedRect);
  bp.journal = CellJournal::For(map);
  s.Head().changed = true;
}

void MapObjectModule::EditBlockEveryCopy(Session& s, const CellJournal& stroke) {
  if (!blockPainting.editBlocksInPlace || !ActiveLayerIsBlockMap(s) || stroke.touchedRect.Empty()) return;
  MapLayerInfo& layer = *BpActiveRecord(s);
  TileMap& map = s.map->liveMap;
  // The blocks as the stroke leaves them, put in as one step below.
  BlockMap blocks = layer.blocks;
  const int32_t w = blocks.width, h = blocks.height, banks = BlockPaletteBanks(s);
  int32_t across = 0, down = 0;
  blocks.GridSize(map.width, map.height, across, down);
  std::map<int32_t, Block> old;  // each block met, as it was
  const IntRect r = stroke.touchedRect;
  for (int32_t y = std::max(0, r.y0); y <= r.y1 && y < map.height; ++y)
    for (int32_t x = std::max(0, r.x0); x <= r.x1 && x < map.width; ++x) {
      // The journal saves whole squares of cells, so the rectangle can include squares that were
      // never saved and saved cells that were never painted. Both are passed over.
      auto saved = stroke.savedBlocks.find(stroke.BlockIndex(x, y));
      if (saved == stroke.savedBlocks.end()) continue;
      const TileCell was = saved->second[size_t(y % CellJournal::kBlockSide) * CellJournal::kBlockSide +
                                         size_t(x % CellJournal::kBlockSide)];
      TileCell cell = map.At(x, y);
      if (cell == was) continue;
      // With 2 x 2 blocks, six across, cell (4, 1) belongs to placement 0 * 6 + 2 = 2.
      const size_t i = size_t(y / h) * size_t(across) + size_t(x / w);
      if (i >= layer.blockPlacements.size()) continue;
      const BlockPlacement p = layer.blockPlacements[i];
      if (p.block < 0 || size_t(p.block) >= blocks.blocks.size()) continue;
      Block& block = blocks.blocks[size_t(p.block)];
      // The first meeting keeps the block before any write; try_emplace leaves that copy alone at
      // the block's later cells. If two copies were painted at the same block cell, the one
      // scanned last wins.
      old.try_emplace(p.block, block);
      // A mirrored copy is read backwards: with width 2, map column 10 is the copy's column 0 and
      // the block's column 1.
      const int32_t sx = p.flipX ? w - 1 - x % w : x % w;
      const int32_t sy = p.flipY ? h - 1 - y % h : y % h;
      // The placement's flips and palette add are undone so that the block holds the cell in its
      // own terms. Empty cells have nothing to turn back.
      if (!cell.IsEmpty()) {
        if (p.flipX) cell.flipX = cell.flipX ? 0 : 1;
        if (p.flipY) cell.flipY = cell.flipY ? 0 : 1;
        if (p.paletteAdd != 0) cell.bank = uint8_t(BpWrap(int32_t(cell.bank) - p.paletteAdd, banks));
      }
      block.cells.resize(size_t(w) * size_t(h), EmptyTileCell());
      block.cells[size_t(sy) * size_t(w) + size_t(sx)] = cell;
    }
  int32_t count = 0;
  // Only blocks that really differ count, so a stroke that leaves them equal makes no undo step.
  for (const auto& [n, was] : old)
    if (!(blocks.blocks[size_t(n)] == was)) ++count;
  if (count == 0) return;
  context_.UndoAround(cmd::UndoScope::MapLayers, &s, count == 1 ? "Edit block (every copy)" : "Edit blocks (every copy)",
                      {}, [&] {
                        // The new blocks go in before the copies are refreshed, as the refresh
                        // needs both the new block and the old one. The local list is moved from
                        // here on, so the comparison below reads the layer's.
                        layer.blocks = std::move(blocks);
                        CellJournal journal = CellJournal::For(map);
                        for (const auto& [n, was] : old)
                          if (!(layer.blocks.blocks[size_t(n)] == was))
                            RefreshBlockCopies(map, layer.blocks, layer.blockPlacements, n, was, &journal, banks);
                        BpMarkChanged(s, journal.touchedRect);
                        s.Head().changed = true;
                      });
  context_.SetStatus(std::to_string(count) + (count == 1 ? " block" : " blocks") +
            " changed, and every copy with it (Ctrl+Z once leaves the stroke as spot changes; twice takes it away).");
}

void MapObjectModule::EditChunkEveryCopy(Session& s, const std::vector<BlockPlacement>& before) {
  if (!blockPainting.editChunksInPlace || !ActiveLayerIsBlockMap(s)) return;
  MapLayerInfo& layer = *BpActiveRecord(s);
  if (!BpHasChunks(layer)) return;
  TileMap& map = s.map->liveMap;
  BlockMap& chunks = layer.chunks;
  const int32_t cw = chunks.width, ch = chunks.height, banks = BlockPaletteBanks(s);
  int32_t across = 0, down = 0, chunksAcross = 0, chunksDown = 0;
  // The grids nest: 12 x 6 cells make 6 x 3 blocks of 2 x 2, which make 2 x 3 chunks of 3 x 1.
  layer.blocks.GridSize(map.width, map.height, across, down);
  chunks.GridSize(across, down, chunksAcross, chunksDown);
  std::map<int32_t, Block> old;
  for (int32_t by = 0; by < down; ++by)
    for (int32_t bx = 0; bx < across; ++bx) {
      const size_t i = size_t(by) * size_t(across) + size_t(bx);
      // Either list may be shorter than the grid; a position past its end counts as a default
      // placement.
      const BlockPlacement now = i < layer.blockPlacements.size() ? layer.blockPlacements[i] : BlockPlacement{};
      const BlockPlacement was = i < before.size() ? before[i] : BlockPlacement{};
      if (SamePlacement(now, was)) continue;
      const size_t c = size_t(by / ch) * size_t(chunksAcross) + size_t(bx / cw);
      if (c >= layer.chunkPlacements.size()) continue;
      const BlockPlacement q = layer.chunkPlacements[c];
      if (q.block < 0 || size_t(q.block) >= chunks.blocks.size()) continue;
      Block& chunk = chunks.blocks[size_t(q.block)];
      old.try_emplace(q.block, chunk);
      const int32_t sx = q.flipX ? cw - 1 - bx % cw : bx % cw;
      const int32_t sy = q.flipY ? ch - 1 - by % ch : by % ch;
      BlockPlacement p = now;
      TileCell cell = EmptyTileCell();
      if (p.block >= 0) {
        if (q.flipX) p.flipX = p.flipX ? 0 : 1;
        if (q.flipY) p.flipY = p.flipY ? 0 : 1;
        if (q.paletteAdd != 0) p.paletteAdd = uint8_t(BpWrap(int32_t(p.paletteAdd) - q.paletteAdd, banks));
        // A chunk is kept as a block whose cells encode block placements. A position without a
        // block stays an empty cell.
        cell = CellFromBlockCell(p);
      }
      chunk.cells.resize(size_t(cw) * size_t(ch), EmptyTileCell());
      chunk.cells[size_t(sy) * size_t(cw) + size_t(sx)] = cell;
    }
  int32_t count = 0;
  CellJournal journal = CellJournal::For(map);
  for (const auto& [n, was] : old) {
    if (chunks.blocks[size_t(n)] == was) continue;
    ++count;
    // The grid is built anew for each chunk because the previous round may have changed the
    // placements. It is scratch, so its refresh takes no journal; the map's own cells are recorded
    // when the grid is applied.
    TileMap grid = PlacementGridAsTileMap(layer.blocks, layer.blockPlacements, map.width, map.height);
    if (RefreshBlockCopies(grid, chunks, layer.chunkPlacements, n, was, nullptr, banks))
      ApplyPlacementGrid(map, layer.blocks, layer.blockPlacements, grid, &journal, banks);
  }
  if (count == 0) return;
  BpMarkChanged(s, journal.touchedRect);
  context_.SetStatus(std::to_string(count) + (count == 1 ? " chunk" : " chunks") + " changed, and every copy with it.");
}

std::string MapObjectModule::BlockMapReadyCheck() const {
  std::string reason = context_.ReadyCheck(CanvasNeed::Map);
  // The general check comes first, since the active session is dereferenced right after it.
  if (!reason.empty()) return reason;
  if (!ActiveLayerIsBlockMap(*context_.ActiveSession())) return "the active map layer isn't a block map (block.make makes it one).";
  return {};
}

}  // namespace qrl
