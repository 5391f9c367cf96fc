#include "document/tile_moves.h"

#include <gtest/gtest.h>

#include "document/project_file.h"

namespace qrl {
namespace {

constexpr TileSetHandle kSheetId(40), kOtherId(41);

// A tile set of 3 x 2 tiles of 2 x 2 pixels and a one-pixel strip on the
// right: every pixel of tile t holds colour number t + 1, the strip 99.
std::unique_ptr<Document> Sheet() {
  const int32_t w = 7, h = 4;
  std::vector<uint8_t> numbers(size_t(w) * h, 99);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < 6; ++x) numbers[size_t(y) * w + x] = uint8_t((y / 2) * 3 + x / 2 + 1);
  return DocumentFromImage(w, h, std::move(numbers));
}

// The tile whose picture lies at place `place` (-1 when the block is mixed).
int32_t PictureAt(const std::vector<uint8_t>& pixels, int32_t place) {
  const int32_t x0 = place % 3 * 2, y0 = place / 3 * 2;
  const uint8_t v = pixels[size_t(y0) * 7 + x0];
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x)
      if (pixels[size_t(y0 + y) * 7 + x0 + x] != v) return -1;
  return int32_t(v) - 1;
}

std::vector<int32_t> Pictures(const Document& d) {
  std::vector<int32_t> out;
  for (int32_t t = 0; t < 6; ++t) out.push_back(PictureAt(d.layers[0].pixels, t));
  return out;
}

// A one-layer map drawing from the sheet, one row of the given tiles.
MapData MapOf(std::vector<int32_t> tiles, TileSetHandle tileSetId = kSheetId) {
  MapData map;
  map.tileSet = tileSetId;
  map.liveMap.Reset(int32_t(tiles.size()), 1);
  for (size_t i = 0; i < tiles.size(); ++i) map.liveMap.Set(int32_t(i), 0, TileCell{tiles[i]});
  return map;
}

// The label of the newest done step.
std::string LastStep(const UndoStack& undo) {
  size_t position = 0;
  const auto history = undo.History(position);
  return position == 0 ? std::string() : history[position - 1].label;
}

std::vector<int32_t> CellTiles(const TileMap& grid) {
  std::vector<int32_t> out;
  for (const TileCell& c : grid.cells) out.push_back(c.tile);
  return out;
}

TEST(TileMoves, PlanRefusesOrDoesNothing) {
  auto sheet = Sheet();
  struct Case {
    const char* what;
    int32_t from, to;
    std::vector<std::string> closed;
    bool moves;
    std::string refusal;
  } cases[] = {
      {"a move", 0, 5, {}, true, ""},
      {"equal places", 2, 2, {}, false, ""},
      {"past the tiles", 0, 6, {}, false, ""},
      {"negative", -1, 3, {}, false, ""},
      {"a closed map",
       0,
       1,
       {"level1.qrl"},
       false,
       "Tiles can't move while a map that isn't open uses this tile set (\"level1.qrl\"): it would keep the old "
       "numbers and show the wrong tiles. Open it first, and it is renumbered with the move."},
      {"closed maps",
       0,
       1,
       {"a.qrl", "b.qrl", "c.qrl"},
       false,
       "Tiles can't move while maps that aren't open use this tile set (\"a.qrl\", \"b.qrl\" and \"c.qrl\"): they "
       "would keep the old numbers and show the wrong tiles. Open them first, and they are renumbered with the "
       "move."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TileMovePlan plan = PlanTileMove(*sheet, 2, 2, c.from, c.to, false, c.closed);
    EXPECT_EQ(plan.moves, c.moves);
    EXPECT_EQ(plan.refusal, c.refusal);
  }
  const TileMovePlan plan = PlanTileMove(*sheet, 2, 2, 3, 1, true, {});
  EXPECT_EQ(plan.table, (TileTable{0, 3, 2, 1, 4, 5}));
  EXPECT_EQ(plan.inverse, plan.table);
  // Steps that cut no whole tile leave nothing to move.
  EXPECT_FALSE(PlanTileMove(*sheet, 0, 2, 0, 1, false, {}).moves);
  sheet->layers[0].name = "Tiles";
  sheet->layers[0].locked = true;
  EXPECT_EQ(PlanTileMove(*sheet, 2, 2, 0, 1, false, {}).refusal, "\"Tiles\" is locked.");
}

TEST(TileMoves, StatusLines) {
  EXPECT_EQ(TileMoveStatus(3, 7, false, 2),
            "Moved tile 3 to 7, and renumbered 2 open maps to match. Maps that aren't open aren't changed. Undo puts "
            "it back.");
  EXPECT_EQ(TileMoveStatus(3, 7, true, 1),
            "Swapped tiles 3 and 7, and renumbered 1 open map to match. Maps that aren't open aren't changed. Undo "
            "puts it back.");
  EXPECT_EQ(TileMoveStatus(0, 4, false, 0), "Moved tile 0 to 4. Maps that aren't open aren't changed. Undo puts it back.");
}

TEST(TileMoves, TheTileSetPictureFramesAnimationsAndCollisionsMove) {
  auto sheet = Sheet();
  const std::vector<uint8_t> before = sheet->layers[0].pixels;
  // A stored frame picture, a colour plane, an animation and a collision shape.
  sheet->frames.resize(2);
  sheet->frames[1].cels[sheet->layers[0].id] = before;
  sheet->layers[0].rgba.assign(before.begin(), before.end());
  sheet->tileAnimations[0] = TileAnimation{{{1, 100}, {0, 100}}};
  sheet->tileCollisions[2] = {MapObject{}};
  const uint64_t layers = sheet->layersVersion, palette = sheet->paletteVersion;

  ApplyTileTableToDocument(*sheet, 2, 2, MakeTileMoveTable(6, 0, 4, false));
  // Old tile 0 at place 4, tiles 1 to 4 one place earlier.
  EXPECT_EQ(Pictures(*sheet), (std::vector<int32_t>{1, 2, 3, 4, 0, 5}));
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(sheet->layers[0].pixels[size_t(y) * 7 + 6], 99);
  EXPECT_EQ(sheet->frames[1].cels[sheet->layers[0].id], sheet->layers[0].pixels);
  EXPECT_EQ(std::vector<uint8_t>(sheet->layers[0].rgba.begin(), sheet->layers[0].rgba.end()),
            sheet->layers[0].pixels);
  ASSERT_EQ(sheet->tileAnimations.count(4), 1u);
  EXPECT_EQ(sheet->tileAnimations[4].frames[0].tile, 0u);
  EXPECT_EQ(sheet->tileAnimations[4].frames[1].tile, 4u);
  EXPECT_EQ(sheet->tileCollisions.count(1), 1u);
  EXPECT_GT(sheet->layersVersion, layers);
  EXPECT_GT(sheet->paletteVersion, palette);
  EXPECT_TRUE(sheet->changed);

  ApplyTileTableToDocument(*sheet, 2, 2, InvertTileTable(MakeTileMoveTable(6, 0, 4, false)));
  EXPECT_EQ(sheet->layers[0].pixels, before);
  EXPECT_EQ(sheet->frames[1].cels[sheet->layers[0].id], before);
}

// A swap renumbers the open maps' cells and undo swaps them back, each undo
// and redo reaching the maps open at that time.
TEST(TileMoves, SwapRenumbersOpenMapsAndUndoPutsItBack) {
  auto sheet = Sheet();
  UndoStack undo;
  MapData a = MapOf({3, 5, 1, -1, 3}), b = MapOf({5, 0}), other = MapOf({3, 5}, kOtherId);
  std::vector<MapData*> open = {&a, &b, &other};
  const TileMoveOutcome outcome =
      MoveTileInTileSet(undo, *sheet, kSheetId, 2, 2, 3, 5, true, [&] { return open; }, {});
  ASSERT_TRUE(outcome.moved);
  EXPECT_EQ(outcome.renumberedMaps, 2);
  EXPECT_EQ(outcome.message,
            "Swapped tiles 3 and 5, and renumbered 2 open maps to match. Maps that aren't open aren't changed. "
            "Undo puts it back.");
  EXPECT_EQ(CellTiles(a.liveMap), (std::vector<int32_t>{5, 3, 1, -1, 5}));
  EXPECT_EQ(CellTiles(b.liveMap), (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(CellTiles(other.liveMap), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(Pictures(*sheet), (std::vector<int32_t>{0, 1, 2, 5, 4, 3}));
  EXPECT_EQ(a.tileRenumberings.size(), 1u);
  EXPECT_TRUE(other.tileRenumberings.empty());
  EXPECT_EQ(LastStep(undo), "Swap tiles");

  open = {&a};  // b was closed meanwhile
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(CellTiles(a.liveMap), (std::vector<int32_t>{3, 5, 1, -1, 3}));
  EXPECT_EQ(CellTiles(b.liveMap), (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(Pictures(*sheet), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a.tileRenumberings.size(), 2u);  // the undo is logged too
  ASSERT_TRUE(undo.Redo());
  EXPECT_EQ(CellTiles(a.liveMap), (std::vector<int32_t>{5, 3, 1, -1, 5}));

  // A closed map that uses the tile set refuses the move; nothing changes.
  const std::vector<uint8_t> pixels = sheet->layers[0].pixels;
  const TileMoveOutcome refused =
      MoveTileInTileSet(undo, *sheet, kSheetId, 2, 2, 0, 1, false, [&] { return open; }, {"b.qrl"});
  EXPECT_FALSE(refused.moved);
  EXPECT_NE(refused.message.find("\"b.qrl\""), std::string::npos);
  EXPECT_EQ(sheet->layers[0].pixels, pixels);
  EXPECT_EQ(CellTiles(a.liveMap), (std::vector<int32_t>{5, 3, 1, -1, 5}));
  EXPECT_EQ(LastStep(undo), "Swap tiles");
}

// Painting a cell, moving tiles, then undoing the paint gives the cell its
// former tile under the tile's new number; redo paints the painted tile's new
// number.
TEST(TileMoves, APaintUndoneAfterAMoveKeepsItsPictures) {
  auto sheet = Sheet();
  UndoStack sheetUndo, mapUndo;
  MapData map = MapOf({2, 4, 0});
  uint64_t edits = 0;
  CellJournal journal = CellJournal::For(map.liveMap);
  journal.Touch(map.liveMap, 0, 0);
  map.liveMap.Set(0, 0, TileCell{4});
  PushMapCellStep(mapUndo, map, edits, journal, "Paint");

  MoveTileInTileSet(sheetUndo, *sheet, kSheetId, 2, 2, 1, 4, false, [&] { return std::vector<MapData*>{&map}; }, {});
  // 0 1 2 3 4 5 -> 0 4 1 2 3 5
  EXPECT_EQ(CellTiles(map.liveMap), (std::vector<int32_t>{3, 3, 0}));
  ASSERT_TRUE(mapUndo.Undo());
  EXPECT_EQ(CellTiles(map.liveMap), (std::vector<int32_t>{1, 3, 0}));  // old tile 2
  ASSERT_TRUE(mapUndo.Redo());
  EXPECT_EQ(CellTiles(map.liveMap), (std::vector<int32_t>{3, 3, 0}));  // old tile 4
  // Undoing the move, then the paint, gives the map as it first was.
  ASSERT_TRUE(sheetUndo.Undo());
  ASSERT_TRUE(mapUndo.Undo());
  EXPECT_EQ(CellTiles(map.liveMap), (std::vector<int32_t>{2, 4, 0}));
}

}  // namespace
}  // namespace qrl
