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
  uint8_t turn = 0;         // turned 90 degrees clockwise (before the flips); on
                            // hexagonal maps bit 0 turns 60 and bit 1 120 degrees
                            // (after the flips), see HexTurnSource
  uint8_t priority = 0;     // the hardware priority bit of machines that have one
  uint8_t attributes = 0;   // eight bits for the game's own use; never drawn

  bool IsEmpty() const { return tile < 0; }
  // The cell in 64 bits, as map undo steps keep it: tile in bits 0-19
  // (0xFFFFF for an empty cell), flipX 20, flipY 21, turn 22, priority 23,
  // bank 24-31, attributes 32-39, the second turn bit (the 120-degree turn
  // of hexagonal maps) 53. A tile number above 1,048,574 sets bit 52 and
  // keeps its low 20 bits in bits 0-19 and the next 12 in bits 40-51;
  // otherwise bits 40-52 are 0. Every cell with flags of 0 or 1 (turn 0 to
  // 3) comes back whole from Unpack, whatever its tile number.
  uint64_t Pack() const;
  // The cell back from its packed form; bits 54-63 are not read, nor bits
  // 40-51 unless bit 52 is set. A wide number past the 32-bit range is held
  // at its top.
  static TileCell Unpack(uint64_t packed);
  bool operator==(const TileCell&) const = default;
};

// A tile as the Tiles panel hands it to a drop and as block maps list their
// tiles: the same seven fields as a cell.
using TileRef = TileCell;

// The turns of a cell on a hexagonal map, in its `turn` (Tiled's bits 29 and
// 28 of a global tile id there).
constexpr uint8_t kHexTurn60 = 1;
constexpr uint8_t kHexTurn120 = 2;

// Where a tile of w x h art pixels, drawn on a hexagonal map through the
// cell's flips and then turned clockwise about its centre by the cell's hex
// turns, takes the colour of the drawn pixel (x, y), counted from the tile's
// unturned top-left corner (it may lie outside the tile: a turned tile
// reaches past its rectangle by HexTurnReach on every side). Sets (sx, sy)
// to the art pixel, before any flip, and returns true; false where the turned
// tile shows nothing. Without hex turns the pixel is read through the flips
// alone.
bool HexTurnSource(const TileCell& cell, int32_t w, int32_t h, int64_t x, int64_t y, int32_t& sx, int32_t& sy);
// How far a turned tile of w x h reaches past its rectangle on each side.
int32_t HexTurnReach(int32_t w, int32_t h);

// The empty cell: tile -1, every other field 0.
constexpr TileCell EmptyTileCell() { return TileCell{-1, 0, 0, 0, 0, 0, 0}; }

// A pixel position or size in a layer's own space, (0, 0) at the top-left of
// the map's bounding box, y down. 64 bits wide, so that no cell number or step
// that fits in 32 bits can overflow it.
struct MapPixel {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const MapPixel&) const = default;
};

// A cell's column and row; may lie outside the map, negative included.
struct MapCell {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const MapCell&) const = default;
};

// The cells that share an edge with a cell: four or six, in a fixed order.
struct CellNeighbours {
  int32_t count = 0;
  MapCell cells[6];
  const MapCell* begin() const { return cells; }
  const MapCell* end() const { return cells + count; }
};

// A corner of a cell's outline, relative to the cell's origin.
struct CellCorner {
  float x = 0;
  float y = 0;
  bool operator==(const CellCorner&) const = default;
};

// The corners of a cell's outline: four or six, clockwise from the top.
struct CellOutline {
  int32_t count = 0;
  CellCorner corners[6];
  const CellCorner* begin() const { return corners; }
  const CellCorner* end() const { return corners + count; }
};

// The shape of a map's grid.
//
// The geometry below works in a layer's own pixels with a cell step of w x h
// (the layer's tileWidth and tileHeight). A step below 2 acts as 1, a negative
// hexSide as 0 and a map side below 1 as 1, so every input has an answer;
// arithmetic is 64-bit, so none overflows. Cell numbers that would pass the
// 32-bit range are held at its ends by PixelToCell and left out by Neighbours.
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

  // The top-left corner of cell (x, y)'s box, for a map `mapHeight` cells
  // high (isometric maps place their cells by it).
  MapPixel CellOrigin(int32_t w, int32_t h, int32_t mapHeight, int32_t x, int32_t y) const;
  // Width and height of the bounding box of a whole map of
  // mapWidth x mapHeight cells.
  MapPixel PixelSize(int32_t w, int32_t h, int32_t mapWidth, int32_t mapHeight) const;
  // The cell that pixel (px, py) lies in; not clipped to the map, so pixels
  // outside it give cells outside it. Ties between cells go to the earlier
  // one (rows first, then columns).
  MapCell PixelToCell(int32_t w, int32_t h, int32_t mapHeight, int32_t px, int32_t py) const;
  // How far the point (dx, dy), measured from a cell's origin, lies from the
  // cell's centre, scaled so that the cell's outline is at 1.
  float CellDistance(int32_t w, int32_t h, float dx, float dy) const;
  // The cells sharing an edge with (x, y): right, down, left, up on square
  // and isometric maps; the four diagonal neighbours of a staggered cell,
  // plus the two across the straight sides of a hexagonal one.
  CellNeighbours Neighbours(int32_t x, int32_t y) const;
  // The corners of a cell's outline relative to its origin: clockwise from
  // the top (the top-left corner for squares and flat-topped hexagons).
  CellOutline CellCorners(int32_t w, int32_t h) const;
  // True when column x (axis x) or row x (axis y) is shifted by half a step.
  bool IsShifted(int64_t x) const { return 1 - (x & 1) == int64_t(staggerIndex); }

  bool operator==(const MapShape&) const = default;
};

// Sets `kind` from a shape word ("square" or "orthogonal", "isometric",
// "staggered", "hexagonal" or "hex"; exact and case-sensitive) and returns
// true; returns false for any other word and leaves `kind` alone.
bool ParseMapShapeKind(std::string_view word, uint8_t& kind);
// "isometric", "staggered", "hexagonal" for kinds 1 to 3, else "square".
const char* MapShapeName(uint8_t kind);

// The cells a screen rectangle can show: first and last column and row, and
// whether there are any.
struct CellRange {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool any = false;
  // How many cells the range holds (0 when empty).
  int64_t Count() const { return any ? (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) : 0; }
};

// A cell's outline on the screen: four or six corners, clockwise from the top.
struct ScreenPolygon {
  int32_t count = 0;
  float x[6] = {}, y[6] = {};
};

// The grid of one map layer.
struct TileMap {
  static constexpr int32_t kMaxSide = 65535;
  static constexpr int32_t kMaxCells = 16777216;
  static constexpr int32_t kMaxPixelSide = 67108864;  // a map's width or height in pixels
  static constexpr int32_t kMaxCellPixels = 65535;    // a cell's or tile's width or height in pixels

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
  // A new map of the given size with every cell empty and this map's cell
  // size, bank size and shape (not its tile-art size).
  TileMap EmptyLike(int32_t newWidth, int32_t newHeight) const;

  // On a screen where layer pixel (0, 0) lies at (originX, originY) and a
  // layer pixel is zoomX x zoomY screen pixels: the cells the rectangle
  // (left, top)-(right, bottom) can show, from its four corners' cells widened
  // by one on every side, cut to the map unless `unclipped`.
  CellRange VisibleCellRange(float originX, float originY, float zoomX, float zoomY, float left, float top,
                             float right, float bottom, bool unclipped) const;
  // The screen corners of cell (x, y) on such a screen.
  ScreenPolygon CellPolygon(float originX, float originY, float zoomX, float zoomY, int32_t x, int32_t y) const;

  bool operator==(const TileMap&) const = default;
};

// When the grid is no map a layer may have, the sentence that says why;
// else empty. A sound map has 1 to 65535 cells a side and at most 16,777,216
// in all, a cell list of width x height cells, cells and tile art of at most
// 65535 pixels a side (cells at least 1; tile art of 0 or less is the cell
// size), a palette bank of 1 to 256 colours, one of the four shapes with a
// side length of 0 or more, and a pixel size of at most 67,108,864 a side.
std::string TileMapProblem(const TileMap& map);

// Holds a requested map size to what a map in use may have: each side to
// 1..65535, then, when the product is still above 16,777,216 cells, the height
// to 16,777,216 / width.
void ClampMapSize(int32_t& width, int32_t& height);

}  // namespace qrl
