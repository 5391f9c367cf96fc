#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tileset/random_tiles.h"
#include "tilemap/cell_journal.h"
#include "tilemap/tile_map.h"

namespace qrl {

// A block of cells to paint with: the current brush, picked-up brushes,
// stamps and their variations. Copies share the random tiles and the
// variations (both immutable); whoever changes a brush's variations puts a new
// list in place, so copies never see each other's changes.
struct TileBrush {
  int32_t width = 1;
  int32_t height = 1;
  std::vector<TileCell> cells = std::vector<TileCell>(1);  // width x height, row by row
  bool attributesOnly = false;  // painting sets only the cells' attributes
  bool keepAttributes = false;  // painting sets everything but the cells' attributes
  uint8_t staggerParity = 0;    // parity of the first row (column) on the map it came from
  std::vector<uint8_t> skipMask;  // empty, or one byte a cell: nonzero is not painted
  std::shared_ptr<const RandomTiles> randomTiles;  // when set, cells take a weighted tile
  std::shared_ptr<const std::vector<TileBrush>> variations;  // a stamp's variations
  std::string name;             // the stamp's name

  // The brush of the rectangle between two cells (corners in any order,
  // clipped to the map); a 1 x 1 brush holding the empty cell when nothing of
  // it lies on the map. Stagger parity from the left column on maps staggered
  // across, else from the top row; no switches, mask or random tiles.
  static TileBrush FromMapArea(const TileMap& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The brush as a stamp keeps it: size, cells, stagger parity and skip
  // mask; no random tiles, no variations, no name, both switches off.
  TileBrush PlainCopy() const;
  // The brush cell that a brush anchored at (ax, ay) gives map cell (x, y):
  // the brush repeats across any area, also left of and above the anchor.
  const TileCell& CellFor(int32_t x, int32_t y, int32_t ax, int32_t ay) const;
  // True when the skip mask leaves brush cell (c, r) unpainted. A mask that
  // does not have one byte a cell skips nothing.
  bool Skips(int32_t c, int32_t r) const;

  // Mirrors the brush across in place: rows reversed (cells and skip mask),
  // every non-empty cell's flipX toggled. On a staggered or hexagonal shape
  // the stagger parity changes as the mirrored brush lands on the other kind
  // of line. Variations are mirrored into a new list.
  void FlipX(const MapShape* shape = nullptr);
  // Mirrors the brush down in place, as FlipX does across.
  void FlipY(const MapShape* shape = nullptr);
  // Turns the brush 90 degrees clockwise in place: its layout, the skip mask
  // and every non-empty cell's orientation. The stagger parity stays;
  // variations are turned into a new list.
  void Turn();
};

// A brush and the cell to stamp it at.
struct PlacedBrush {
  TileBrush brush;
  int32_t x = 0;
  int32_t y = 0;
};

// The brush rearranged so that it keeps its shape on a staggered or
// hexagonal grid when stamped at (x, y), with the cell to stamp it at: the
// brush and (x, y) as they are on other shapes, or when the target's line
// has the brush's stagger parity. A rearranged brush is the bounding box of
// the moved cells; the cells between them are skipped.
PlacedBrush StaggeredBrushAt(const TileBrush& brush, const MapShape& shape, int32_t x, int32_t y);

// A copy of the brush whose arrangement is turned 60 degrees on a staggered
// or hexagonal grid; the cells keep their own orientation. A copy on other
// shapes.
TileBrush TurnBrushForShape(const TileBrush& brush, const MapShape& shape);

// Writes `source` into map cell (x, y) by the brush's switches: with
// `attributesOnly` only the attributes, with `keepAttributes` everything but
// the attributes, else the whole cell. Touches the journal (when given) only
// for a write that changes the cell; true when it changed. Cells outside the
// map are left alone.
bool WriteBrushCell(TileMap& map, int32_t x, int32_t y, const TileCell& source, const TileBrush& brush,
                    CellJournal* journal);

// The cell that random tiles paint at map cell (x, y): a pure function of
// the place, the seed and the entries.
inline TileCell PickRandomTile(const RandomTiles& random, int32_t x, int32_t y) {
  return random.Pick(uint32_t(x), uint32_t(y));
}

}  // namespace qrl
