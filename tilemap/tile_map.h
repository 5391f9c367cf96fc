#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// One cell of a map. A cell made without values is all zero (tile 0, no
// flags); the empty cell has tile -1 and every other field 0.
struct TileCell {
  int32_t tile = 0;         // tile number in the layer's tile set; -1 empty
  uint8_t flipX = 0;        // mirrored across
  uint8_t flipY = 0;        // mirrored down
  uint8_t bank = 0;         // palette bank: colour numbers raised by bank x bankSize
  uint8_t turn = 0;         // turned 90 degrees clockwise (before the flips)
  uint8_t priority = 0;     // the hardware priority bit of machines that have one
  uint8_t attributes = 0;   // eight bits for the game's own use; never drawn

  bool IsEmpty() const { return tile < 0; }
  // The cell in 64 bits: tile in bits 0-19 (0xFFFFF for an empty cell,
  // numbers above 1,048,574 held as 1,048,574), flipX 20, flipY 21, turn 22,
  // priority 23, bank 24-31, attributes 32-39; bits 40-63 are 0.
  uint64_t Pack() const;
  // The cell back from its packed form; bits 40-63 are not read.
  static TileCell Unpack(uint64_t packed);
  bool operator==(const TileCell&) const = default;
};

// A tile as the Tiles panel hands it to a drop and as block maps list their
// tiles: the same seven fields as a cell.
using TileRef = TileCell;

// The empty cell: tile -1, every other field 0.
constexpr TileCell EmptyTileCell() { return TileCell{-1, 0, 0, 0, 0, 0, 0}; }

// The shape of a map's grid.
struct MapShape {
  static constexpr uint8_t kSquare = 0;
  static constexpr uint8_t kIsometric = 1;
  static constexpr uint8_t kStaggered = 2;
  static constexpr uint8_t kHexagonal = 3;

  uint8_t kind = kSquare;
  uint8_t staggerAxis = 0;   // 1: the columns are staggered (axis x); 0: the rows
  uint8_t staggerIndex = 0;  // 1: the even rows (columns) are shifted; 0: the odd ones
  int32_t hexSide = 0;       // straight side of a hexagonal cell, pixels

  // True for staggered and hexagonal maps, the only kinds that use the
  // stagger fields.
  bool HasStagger() const { return kind == kStaggered || kind == kHexagonal; }
  // The hex side when the map is hexagonal and the side is positive, else 0.
  int32_t HexSideLength() const { return kind == kHexagonal && hexSide > 0 ? hexSide : 0; }
  // The shape as one number: the kind in the low bits, 16 for the stagger
  // axis, 32 for the stagger index (the side length is stored apart).
  uint32_t Pack() const;
  // The shape from a packed number and a stored side length: a kind above 3
  // reads as square, a negative side as 0. Never fails.
  static MapShape Unpack(uint32_t packed, int32_t side);

  bool operator==(const MapShape&) const = default;
};

// Sets `kind` from a shape word ("square" or "orthogonal", "isometric",
// "staggered", "hexagonal" or "hex"; exact and case-sensitive) and returns
// true; returns false for any other word and leaves `kind` alone.
bool ParseMapShapeKind(std::string_view word, uint8_t& kind);
// "isometric", "staggered", "hexagonal" for kinds 1 to 3, else "square".
const char* MapShapeName(uint8_t kind);

// The grid of one map layer.
struct TileMap {
  static constexpr int32_t kMaxSide = 65535;
  static constexpr int32_t kMaxCells = 16777216;

  int32_t tileWidth = 8;    // cell width in pixels: the grid step across
  int32_t tileHeight = 8;   // cell height in pixels: the grid step down
  int32_t bankSize = 16;    // colours in one palette bank
  int32_t width = 0;        // cells across
  int32_t height = 0;       // cells down
  std::vector<TileCell> cells;  // width x height, row by row
  MapShape shape;
  int32_t artWidth = 0;     // size of the layer's tiles in its tile set; 0 or
  int32_t artHeight = 0;    // less: the cell size (larger makes tall tiles)

  // The size tiles are cut from the tile-set picture at: the tile-art size
  // when above 0, else the cell size.
  int32_t ArtWidth() const { return artWidth > 0 ? artWidth : tileWidth; }
  int32_t ArtHeight() const { return artHeight > 0 ? artHeight : tileHeight; }

  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // The cell at (x, y); the empty cell when (x, y) is outside the map or the
  // cell list is shorter than the map.
  TileCell At(int32_t x, int32_t y) const;
  // Writes the cell at (x, y); false, changing nothing, when (x, y) is outside
  // the map or the cell list is shorter than the map.
  bool Set(int32_t x, int32_t y, const TileCell& cell);
  // Makes the map the given size (clamped by ClampMapSize) with every cell
  // empty. Cell size, bank size, shape and tile-art size are kept.
  void Reset(int32_t newWidth, int32_t newHeight);

  bool operator==(const TileMap&) const = default;
};

// Holds a requested map size to what a map in use may have: each side to
// 1..65535, then, when the product is still above 16,777,216 cells, the height
// to 16,777,216 / width.
void ClampMapSize(int32_t& width, int32_t& height);

}  // namespace qrl
