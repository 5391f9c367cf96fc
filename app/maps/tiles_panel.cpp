// The Tiles panel's rules without a window, and the App's side of its grid:
// picking tiles as the brush, the random set, the end of a right-drag pick
// and the tile move a drop asked for.
#include "app/maps/tiles_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/edit_state.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"

namespace qrl {

// Works out the layout, zoom and picks of a tile grid, and describes and edits the current brush.
// Grid positions run one ahead of tile numbers because position 0 is the empty slot, so PickSpanOf
// adds 1 to both ends of a pick and PickedTilesBrush subtracts it again. The MapModule methods
// carry out what the grid asks for: EndTilePick turns the pick range held in tilesPanel into
// edit_.tileBrush. A drop takes two calls, as AskTileMove only stores the request and
// RunPendingTileMove later takes it out and hands it to MoveTile.
int32_t TileSetTileCount(int32_t sheetWidth, int32_t sheetHeight, int32_t stepW, int32_t stepH) {
  if (stepW < 1 || stepH < 1 || sheetWidth < 1 || sheetHeight < 1) return 0;
  const int64_t count = int64_t(sheetHeight / stepH) * int64_t(sheetWidth / stepW);
  return int32_t(std::min<int64_t>(count, INT32_MAX));
}

int32_t TileSetColumns(int32_t sheetWidth, int32_t stepW) {
  return stepW < 1 ? 1 : std::max(1, sheetWidth / stepW);
}

int32_t TilesPanelAutoZoom(float uiScale, int32_t stepW, int32_t stepH) {
  // The 1 in the list keeps the division below from dividing by zero. At uiScale 2 a 16 x 8 step
  // gives 56 / 16 = 3.5, so zoom 3.
  const int32_t side = std::max({stepW, stepH, 1});
  return std::max(1, int32_t(std::floor(uiScale * 28.0f / float(side))));
}

int32_t TilesPanelZoomInForce(int32_t stored, float uiScale, int32_t stepW, int32_t stepH) {
  // A negative stored zoom counts as automatic too, and one above 16 is held to 16.
  return stored > 0 ? std::clamp(stored, 1, 16) : TilesPanelAutoZoom(uiScale, stepW, stepH);
}

int32_t TilesPanelZoomSmaller(int32_t z) { return z >= 3 ? z - 1 : 1; }
// The inner max brings a zoom below 0 straight up to 1.
int32_t TilesPanelZoomBigger(int32_t z) { return z < 15 ? std::max(z + 1, 1) : 16; }

int32_t TilesPanelFitZoom(float availableWidth, float uiScale, int32_t stepW) {
  // Takes 12 scaled pixels off the width, then a quarter of the rest for each tile: (140 - 12) / 4
  // / 8 = 4.
  const float z = (availableWidth - 12.0f * uiScale) * 0.25f / float(std::max(stepW, 1));
  return std::clamp(int32_t(z), 1, 16);
}

int32_t TilesPanelColumns(float availableWidth, float cellWidth, float spacing) {
  // n cells have only n - 1 gaps between them, so one spacing is added to the width before
  // dividing: cells of 24 with gaps of 3 fit four times in 105, as 108 / 27 = 4.
  const float per = cellWidth + spacing;
  // Written as a negation so that a NaN width also ends here instead of reaching the cast.
  if (!(per > 0)) return 1;
  return std::max(1, int32_t(std::floor((availableWidth + spacing) / per)));
}

namespace {

struct TilePickSpan {
  int32_t col0, col1, row0, row1;
};

TilePickSpan PickSpanOf(int32_t startTile, int32_t endTile, int32_t columns) {
  columns = std::max(columns, 1);
  // Tiles 2 and 5 in 4 columns are positions 3 (row 0, column 3) and 6 (row 1, column 2). Columns
  // and rows are sorted separately, giving columns 2 to 3 and rows 0 to 1 whichever corner the
  // pick began at.
  const int32_t a = startTile + 1, b = endTile + 1;
  return {std::min(a % columns, b % columns), std::max(a % columns, b % columns), std::min(a / columns, b / columns),
          std::max(a / columns, b / columns)};
}

}  // namespace

TileBrush PickedTilesBrush(int32_t startTile, int32_t endTile, int32_t columns, int32_t tileCount, uint8_t bank) {
  columns = std::max(columns, 1);
  // Ends below -1 are taken as the empty slot; a negative position would give negative remainders
  // and so a wrong rectangle.
  const TilePickSpan span = PickSpanOf(std::max(startTile, -1), std::max(endTile, -1), columns);
  TileBrush brush;
  brush.width = span.col1 - span.col0 + 1;
  brush.height = span.row1 - span.row0 + 1;
  // Every cell starts empty, so the positions skipped below need no further work.
  brush.cells.assign(size_t(brush.width) * size_t(brush.height), EmptyTileCell());
  for (int32_t r = 0; r < brush.height; ++r)
    for (int32_t c = 0; c < brush.width; ++c) {
      // Computed in 64 bits so that a large row times the columns can't overflow. Row 1, column 2
      // of 4 columns is position 6, which holds tile 5.
      const int64_t position = int64_t(span.row0 + r) * columns + span.col0 + c;
      if (position < 1 || position > tileCount) continue;
      TileCell& cell = brush.cells[size_t(r) * size_t(brush.width) + size_t(c)];
      cell = TileCell{};
      cell.tile = int32_t(position - 1);
      cell.bank = bank;
    }
  return brush;
}

bool PickCovers(int32_t startTile, int32_t endTile, int32_t columns, int32_t position) {
  columns = std::max(columns, 1);
  const TilePickSpan span = PickSpanOf(startTile, endTile, columns);
  const int32_t col = position % columns, row = position / columns;
  return col >= span.col0 && col <= span.col1 && row >= span.row0 && row <= span.row1;
}

namespace {

bool BrushAllEmpty(const TileBrush& brush) {
  // A brush without cells counts as all empty as well.
  return std::all_of(brush.cells.begin(), brush.cells.end(), [](const TileCell& c) { return c.IsEmpty(); });
}

}  // namespace

std::string DescribeTileBrush(const TileBrush& brush, const RandomTiles& random, bool randomOn) {
  static const char* const kRuleTiles[] = {"Empty", "Ignore", "NonEmpty", "Other", "Negate"};
  const bool single = brush.width == 1 && brush.height == 1 && !brush.cells.empty();
  // Rule tiles are tested first, so their names win over a stamp name or random tiles. The table's
  // order must follow the tile numbers: 0xFFF02 gives index 2, "NonEmpty".
  if (single && brush.cells[0].tile >= 0xFFF00 && brush.cells[0].tile <= 0xFFF04)
    return std::string("Brush: the rule tile ") + kRuleTiles[brush.cells[0].tile - 0xFFF00];
  char line[256];
  if (!brush.name.empty()) {
    std::string variations;
    if (brush.variations && !brush.variations->empty())
      variations = ", " + std::to_string(brush.variations->size()) + " variations";
    // A long stamp name is cut to fit the buffer.
    std::snprintf(line, sizeof line, "Brush: the stamp %s, %d x %d%s", brush.name.c_str(), brush.width, brush.height,
                  variations.c_str());
    return line;
  }
  // Entries whose weights are all zero fall through to the plain brush. The count shown includes
  // entries of zero weight.
  if (randomOn && random.HasWeight()) {
    std::snprintf(line, sizeof line, "Brush: random, %d tiles%s", int(random.entries.size()),
                  random.flipX || random.flipY || random.rotate ? ", turned at random" : "");
    return line;
  }
  if (single) {
    if (brush.cells[0].IsEmpty()) return "Brush: empty (erases)";
    return "Brush: tile " + std::to_string(brush.cells[0].tile);
  }
  if (BrushAllEmpty(brush)) {
    std::snprintf(line, sizeof line, "Brush: clear, %d x %d (erases)", brush.width, brush.height);
    return line;
  }
  std::snprintf(line, sizeof line, "Brush: %d x %d tiles", brush.width, brush.height);
  return line;
}

int32_t LastPaletteBank(int32_t bankColours, int32_t bankSize) {
  // 256 / 16 - 1 is 15; a bank size of 512 would give -1, which the clamp turns into 0.
  const int32_t size = bankSize < 3 ? 2 : bankSize;
  return std::clamp((256 + std::max(bankColours, 0)) / size - 1, 0, 255);
}

int32_t BrushFieldValue(const TileBrush& brush, BrushField field) {
  for (const TileCell& c : brush.cells)
    if (!c.IsEmpty()) switch (field) {
        case BrushField::kBank: return c.bank;
        case BrushField::kPriority: return c.priority;
        case BrushField::kAttributes: return c.attributes;
      }
  return 0;
}

void SetBrushField(TileBrush& brush, BrushField field, int32_t value) {
  // Clamped before narrowing, so 300 becomes 255 rather than wrapping to 44.
  const uint8_t v = uint8_t(std::clamp(value, 0, 255));
  for (TileCell& c : brush.cells) switch (field) {
      case BrushField::kBank: c.bank = v; break;
      case BrushField::kPriority: c.priority = v ? 1 : 0; break;
      case BrushField::kAttributes: c.attributes = v; break;
    }
}

void ClearTileBrush(TileBrush& brush) {
  // The name and variations stay too, so DescribeTileBrush still calls a cleared stamp by its
  // name.
  for (TileCell& c : brush.cells) c = EmptyTileCell();
}

TileBrush SingleTileBrush(int32_t tile, uint8_t bank) {
  TileBrush brush;
  // Relies on a default TileBrush already having one cell.
  brush.cells[0] = TileCell{};
  brush.cells[0].tile = tile;
  brush.cells[0].bank = bank;
  return brush;
}

int32_t PickedTile(const TileBrush& brush) {
  if (brush.width != 1 || brush.height != 1 || brush.cells.size() != 1 || brush.cells[0].IsEmpty()) return -1;
  return brush.cells[0].tile;
}

bool IsTileMoveDrop(int32_t dropped, int32_t onto, int32_t tileCount) {
  return dropped != -1 && dropped >= 0 && dropped < tileCount && dropped != onto;
}

// ---- The map module's side of the grid --------------------------------------------

void MapModule::PickTileAsBrush(int32_t tile, uint8_t bank) {
  edit_.tileBrush = tile < 0 ? TileBrush{} : SingleTileBrush(tile, bank);
  if (tile < 0) edit_.tileBrush.cells[0] = EmptyTileCell();
  // Picking the empty slot leaves the random tiles switched as they were.
  if (tile >= 0) edit_.randomTilesOn = false;
}

void MapModule::EndTilePick(int32_t columns, int32_t tileCount, uint8_t bank) {
  if (tilesPanel.pickRangeStart < 0) return;
  TileBrush brush = PickedTilesBrush(tilesPanel.pickRangeStart, tilesPanel.pickRangeEnd, columns, tileCount, bank);
  // Reset only after the brush is built from the range, and so that a second call does nothing.
  tilesPanel.pickRangeStart = tilesPanel.pickRangeEnd = -1;
  edit_.tileBrush = std::move(brush);
  const TileBrush& b = edit_.tileBrush;
  if (b.width * b.height >= 2)
    context_.SetStatus("Picked up " + std::to_string(b.width) + " x " + std::to_string(b.height) +
              " tiles as a brush, as they lie in the Tiles panel.");
}

void MapModule::AskTileMove(const Session& tileSet, int32_t dropped, int32_t onto, int32_t tileCount, bool swap) {
  if (!IsTileMoveDrop(dropped, onto, tileCount)) return;
  // Holds the session's id rather than a pointer, so a tile set closed before the move runs is
  // simply not found.
  tilesPanel.pendingTileMove = PendingTileMove{tileSet.id, dropped, onto, swap};
}

bool MapModule::RunPendingTileMove(int32_t stepW, int32_t stepH) {
  const PendingTileMove move = tilesPanel.pendingTileMove;
  // Cleared before the move is tried, so a refused request isn't tried again on the next call.
  tilesPanel.pendingTileMove = PendingTileMove{};
  Session* tileSet = FindSession(context_.Sessions(), move.tileSetId);
  if (!tileSet) return false;
  return MoveTile(*tileSet, stepW, stepH, move.from, move.to, move.swap);
}

void MapModule::EditTileProperties(const Session& map, Session& tileSet, int32_t tile, std::vector<Property> list,
                                   const std::string& key, PictureExtrasModule& extras) {
  if (!tileSet.document || tile < 0) return;
  const PropertyTypes types = map.Head().propertyTypes;
  // The callback keeps its own copies of the list and types, so it doesn't depend on the map
  // session staying open.
  extras.EditDocProperties(
      tileSet, "Tile properties",
      [tile, list = std::move(list), types](CanvasHead& doc) {
        if (list.empty()) doc.tileProperties.erase(tile);
        else doc.tileProperties[tile] = list;
        // The tile set carries the types its tiles' properties use.
        doc.propertyTypes = types;
      },
      key);
}

}  // namespace qrl
