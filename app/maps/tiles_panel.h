#pragma once
// The Tiles panel's rules that need no window: the size of its grid, the
// brush a right-drag pick makes, the line that describes the brush, the zoom
// steps and the bank slider's range (panels/maps/tiles_panel.cpp draws them).
#include <cstdint>
#include <string>

#include "tileset/random_tiles.h"
#include "tileset/tile_brush.h"

namespace qrl {

// Whole tiles of a tile-set picture cut in steps of stepW x stepH pixels:
// (height / stepH) x (width / stepW); 0 for a step below 1.
int32_t TileSetTileCount(int32_t sheetWidth, int32_t sheetHeight, int32_t stepW, int32_t stepH);
// Tiles across the tile-set picture: width / stepW, at least 1.
int32_t TileSetColumns(int32_t sheetWidth, int32_t stepW);

// The automatic zoom: the whole number below uiScale x 28 / the larger step
// side, at least 1 (about 28 pixels a tile).
int32_t TilesPanelAutoZoom(float uiScale, int32_t stepW, int32_t stepH);
// The zoom in force: `stored` (1 to 16) or, when 0, the automatic one.
int32_t TilesPanelZoomInForce(int32_t stored, float uiScale, int32_t stepW, int32_t stepH);
// "-": z - 1 from 3 up, else 1. "+": z + 1 below 15, else 16.
int32_t TilesPanelZoomSmaller(int32_t z);
int32_t TilesPanelZoomBigger(int32_t z);
// "Fit": as big as four tiles across the available width allow, 1 to 16.
int32_t TilesPanelFitZoom(float availableWidth, float uiScale, int32_t stepW);

// Columns of the grid: the whole number of (available + spacing) /
// (cell + spacing), at least 1.
int32_t TilesPanelColumns(float availableWidth, float cellWidth, float spacing);

// The brush a right-drag pick from tile `startTile` to tile `endTile` makes
// in a grid of `columns` columns whose position 0 is the empty slot and
// position i + 1 tile i: the rectangle of rows and columns between the two
// positions, each cell the tile at its position with `bank` (an empty cell
// at the empty slot and past the last tile).
TileBrush PickedTilesBrush(int32_t startTile, int32_t endTile, int32_t columns, int32_t tileCount, uint8_t bank);
// Whether grid position `position` lies in the rectangle that a pick from
// tile `startTile` to `endTile` spans.
bool PickCovers(int32_t startTile, int32_t endTile, int32_t columns, int32_t position);

// The line that describes the current brush ("Brush: tile 5", ...).
std::string DescribeTileBrush(const TileBrush& brush, const RandomTiles& random, bool randomOn);

// The last palette bank the slider offers: (256 + bankColours) / bankSize
// (2 when bankSize is below 3) minus one, within 0..255.
int32_t LastPaletteBank(int32_t bankColours, int32_t bankSize);

// The brush settings the panel edits: the value shown is the first
// non-empty cell's (0 when every cell is empty); setting one writes it into
// every cell.
enum class BrushField { kBank, kPriority, kAttributes };
int32_t BrushFieldValue(const TileBrush& brush, BrushField field);
void SetBrushField(TileBrush& brush, BrushField field, int32_t value);
// Every cell of the brush made empty; its size stays (a clear brush erases).
void ClearTileBrush(TileBrush& brush);
// A 1 x 1 brush holding `tile` with `bank` and nothing else set.
TileBrush SingleTileBrush(int32_t tile, uint8_t bank);

// The tile a brush of exactly one cell holds; -1 for any other brush or an
// empty cell (the Properties window edits that tile's properties).
int32_t PickedTile(const TileBrush& brush);

// Whether a tile dropped on tile `onto` of a set of `tileCount` tiles asks
// for a move: the dropped tile is not -1, lies below the count and differs.
bool IsTileMoveDrop(int32_t dropped, int32_t onto, int32_t tileCount);

}  // namespace qrl
