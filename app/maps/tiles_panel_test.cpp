// The Tiles panel's rules: grid layout, picks, the brush line, zoom steps,
// the bank slider, tile moves from drops and tile properties.
#include "app/maps/tiles_panel.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {
namespace {

// Checks the grid arithmetic, the brush rules and the map module's handling of picks, drops and
// tile properties. The first tests call the free functions directly and compare worked numbers,
// with BrushTiles reducing a brush to its tile numbers row by row. The later ones build a
// TilesPanelApp, a headless app holding a small tile set and a map that draws from it, and read
// the results from the shared brush, the status line, the map's cells and the undo lists. Within a
// test the steps build on each other, so their order matters.
std::vector<int32_t> BrushTiles(const TileBrush& b) {
  std::vector<int32_t> t;
  for (const TileCell& c : b.cells) t.push_back(c.tile);
  return t;
}

// Each case is run with bank 3, which must appear in the cells that hold a tile and be absent from
// the empty ones.
TEST(TilesPanelGrid, PickRectanglesGiveTheTilesAsTheyLie) {
  struct Case {
    int32_t from, to, columns, count;
    int32_t width, height;
    std::vector<int32_t> tiles;
  };
  const Case cases[] = {
      {2, 5, 4, 20, 2, 2, {1, 2, 5, 6}},   // position 3 (row 0, column 3) to 6 (row 1, column 2)
      {5, 2, 4, 20, 2, 2, {1, 2, 5, 6}},   // either direction
      {3, 0, 4, 20, 2, 2, {-1, 0, 3, 4}},  // the empty slot gives an empty cell
      {5, 2, 4, 6, 2, 2, {1, 2, 5, -1}},   // past the last tile: empty
      {7, 7, 4, 20, 1, 1, {7}},
      {0, 9, 1, 20, 1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    const TileBrush b = PickedTilesBrush(c.from, c.to, c.columns, c.count, 3);
    EXPECT_EQ(b.width, c.width) << c.from << "->" << c.to;
    EXPECT_EQ(b.height, c.height) << c.from << "->" << c.to;
    EXPECT_EQ(BrushTiles(b), c.tiles) << c.from << "->" << c.to;
    for (const TileCell& cell : b.cells)
      if (!cell.IsEmpty()) EXPECT_EQ(cell, (TileCell{cell.tile, 0, 0, 3, 0, 0, 0}));
      else EXPECT_EQ(cell, EmptyTileCell());
  }
  // The pick spans columns 2 to 3 of rows 0 and 1. Positions 4 and 5 lie between its ends 3 and 6
  // by number, but in columns 0 and 1, so they are outside: the pick is a rectangle, not a run.
  EXPECT_TRUE(PickCovers(2, 5, 4, 7));
  EXPECT_TRUE(PickCovers(2, 5, 4, 2));
  EXPECT_FALSE(PickCovers(2, 5, 4, 5));
  EXPECT_FALSE(PickCovers(2, 5, 4, 4));
}

TEST(TilesPanelGrid, ColumnsTileCountAndZoom) {
  EXPECT_EQ(TilesPanelColumns(100, 24, 3), 3);  // (100 + 3) / 27
  EXPECT_EQ(TilesPanelColumns(105, 24, 3), 4);  // exactly four fit
  EXPECT_EQ(TilesPanelColumns(104, 24, 3), 3);
  // 13 / 27 rounds down to 0 and is raised to one column; the next line has cell and spacing both
  // 0, which must not divide.
  EXPECT_EQ(TilesPanelColumns(10, 24, 3), 1);
  EXPECT_EQ(TilesPanelColumns(100, 0, 0), 1);
  // 33 / 8 = 4 across and 17 / 8 = 2 down; the odd pixel at each edge makes no tile.
  EXPECT_EQ(TileSetTileCount(33, 17, 8, 8), 8);  // whole tiles only
  EXPECT_EQ(TileSetTileCount(33, 17, 0, 8), 0);
  EXPECT_EQ(TileSetColumns(7, 8), 1);
  EXPECT_EQ(TileSetColumns(64, 16), 4);

  EXPECT_EQ(TilesPanelAutoZoom(1, 8, 8), 3);
  // 28 / 32 is below 1, so the lower limit applies.
  EXPECT_EQ(TilesPanelAutoZoom(1, 32, 32), 1);
  EXPECT_EQ(TilesPanelAutoZoom(2, 16, 8), 3);
  // The pairs sit around the points where the formulas switch, 2 and 3 going down and 14 and 15
  // going up, and at both ends of the range.
  const std::pair<int32_t, int32_t> smaller[] = {{2, 1}, {1, 1}, {3, 2}, {16, 15}};
  for (auto [z, want] : smaller) EXPECT_EQ(TilesPanelZoomSmaller(z), want) << z;
  const std::pair<int32_t, int32_t> bigger[] = {{14, 15}, {15, 16}, {16, 16}, {1, 2}};
  for (auto [z, want] : bigger) EXPECT_EQ(TilesPanelZoomBigger(z), want) << z;
  EXPECT_EQ(TilesPanelZoomInForce(0, 1, 8, 8), 3);
  EXPECT_EQ(TilesPanelZoomInForce(7, 1, 8, 8), 7);
  EXPECT_EQ(TilesPanelFitZoom(140, 1, 8), 4);   // (140 - 12) / 4 / 8
  // The quarter width left is 2 pixels for a 64-pixel tile, so zoom 1; the next line works out at
  // 124 and is held to 16.
  EXPECT_EQ(TilesPanelFitZoom(20, 1, 64), 1);
  EXPECT_EQ(TilesPanelFitZoom(4000, 1, 8), 16);
}

TEST(TilesPanelBrush, DescribesTheBrush) {
  RandomTiles none;
  // A rule tile is an ordinary single cell to the brush; only its number, 0xFFF00 + 2, makes the
  // line name it.
  TileBrush rule = SingleTileBrush(0xFFF02, 0);
  EXPECT_EQ(DescribeTileBrush(rule, none, false), "Brush: the rule tile NonEmpty");
  // Positions 1 to 7 in 4 columns cover columns 1 to 3 of two rows, so the brush holds tiles 0, 1,
  // 2, 4, 5 and 6.
  TileBrush clear = PickedTilesBrush(0, 6, 4, 20, 0);  // 3 x 2
  ASSERT_EQ(clear.width, 3);
  ClearTileBrush(clear);
  EXPECT_EQ(clear.height, 2);
  EXPECT_EQ(DescribeTileBrush(clear, none, false), "Brush: clear, 3 x 2 (erases)");
  EXPECT_EQ(DescribeTileBrush(PickedTilesBrush(0, 6, 4, 20, 0), none, false), "Brush: 3 x 2 tiles");
  EXPECT_EQ(DescribeTileBrush(SingleTileBrush(5, 0), none, false), "Brush: tile 5");
  TileBrush empty;
  empty.cells[0] = EmptyTileCell();
  EXPECT_EQ(DescribeTileBrush(empty, none, false), "Brush: empty (erases)");
  TileBrush stamp = PickedTilesBrush(0, 6, 4, 20, 0);
  // The same 3 x 2 brush as above; the name alone changes the line.
  stamp.name = "tree";
  EXPECT_EQ(DescribeTileBrush(stamp, none, false), "Brush: the stamp tree, 3 x 2");
  stamp.variations = std::make_shared<std::vector<TileBrush>>(2);
  EXPECT_EQ(DescribeTileBrush(stamp, none, false), "Brush: the stamp tree, 3 x 2, 2 variations");
  RandomTiles random;
  // Tile 2 has weight 0 yet is counted in the "2 tiles" of the line; one entry with weight is
  // enough for the random line.
  random.entries = {{1, 1.0f}, {2, 0.0f}};
  EXPECT_EQ(DescribeTileBrush(SingleTileBrush(5, 0), random, true), "Brush: random, 2 tiles");
  // Flipping one way is enough to add "turned at random".
  random.flipY = true;
  EXPECT_EQ(DescribeTileBrush(SingleTileBrush(5, 0), random, true), "Brush: random, 2 tiles, turned at random");
  EXPECT_EQ(DescribeTileBrush(SingleTileBrush(5, 0), random, false), "Brush: tile 5");
  random.entries = {{1, 0.0f}};  // no weight: the brush as it is
  EXPECT_EQ(DescribeTileBrush(SingleTileBrush(5, 0), random, true), "Brush: tile 5");
}

TEST(TilesPanelBrush, BankRangeAndFieldsReadTheFirstTileAndWriteEveryCell) {
  EXPECT_EQ(LastPaletteBank(0, 16), 15);
  EXPECT_EQ(LastPaletteBank(3840, 16), 255);
  EXPECT_EQ(LastPaletteBank(0, 2), 127);
  EXPECT_EQ(LastPaletteBank(0, 1), 127);  // below 3 counts as 2
  // 256 / 512 is 0, and one less would be negative, so the result is held at 0.
  EXPECT_EQ(LastPaletteBank(0, 512), 0);

  TileBrush b = PickedTilesBrush(-1, 2, 4, 20, 0);  // empty, 0, 1, 2
  // Cell 0 is the empty slot, so cell 1 is the first that holds a tile: its bank 2 is the value
  // read, not the 5 of the next cell.
  b.cells[1].bank = 2;
  b.cells[2].bank = 5;
  EXPECT_EQ(BrushFieldValue(b, BrushField::kBank), 2);
  SetBrushField(b, BrushField::kBank, 7);
  // The empty cell takes the bank as well, though reading skips it.
  for (const TileCell& c : b.cells) EXPECT_EQ(c.bank, 7);
  SetBrushField(b, BrushField::kAttributes, 0x5A);
  SetBrushField(b, BrushField::kPriority, 1);
  EXPECT_EQ(BrushFieldValue(b, BrushField::kAttributes), 0x5A);
  EXPECT_EQ(BrushFieldValue(b, BrushField::kPriority), 1);
  ClearTileBrush(b);
  // With no tile left in the brush the value falls back to 0, whatever bank was set before.
  EXPECT_EQ(BrushFieldValue(b, BrushField::kBank), 0);
}

// A tile set of four 8 x 8 tiles in a row (tile k all colour k + 1) and a
// 3 x 1 map drawing tiles 0, 2 and 3 from it.
struct TilesPanelApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  TilesPanelApp() {
    auto sheet = testing::PalettePicture(32, 8, {{0, 0, 0}, {9, 9, 9}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}});
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) sheet->layers[0].pixels[size_t(y) * 32 + x] = uint8_t(x / 8 + 1);
    tiles = app.AddSession(std::move(sheet));
    map = app.AddSession(testing::PalettePicture(24, 8, {{0, 0, 0}}));
    map->SetKind(MapContent());
    // The link by handle is what makes the map count as a user of the tile set, so that its cells
    // are renumbered when tiles move.
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(3, 1);
    map->map->liveMap.Set(0, 0, TileCell{0});
    // Tile 1 is on no cell of the map, but moving tiles across it still shifts the others.
    map->map->liveMap.Set(1, 0, TileCell{2});
    map->map->liveMap.Set(2, 0, TileCell{3});
  }
  std::vector<int32_t> Tiles() const {
    std::vector<int32_t> t;
    for (const TileCell& c : map->map->liveMap.cells) t.push_back(c.tile);
    return t;
  }
};

TEST(TilesPanelApp, ClicksPicksAndRandomTiles) {
  TilesPanelApp t;
  App& app = t.app;
  // Random tiles are on before the click, so the click has something to switch off. The entry for
  // tile 1 survives both clicks and is still there when tile 2 is added below.
  app.strokes->edit.randomTiles.entries = {{1, 1.0f}};
  app.strokes->edit.randomTilesOn = true;
  app.maps->PickTileAsBrush(3, 2);
  EXPECT_FALSE(app.strokes->edit.randomTilesOn);  // a plain click switches them off
  EXPECT_EQ(app.strokes->edit.tileBrush.cells, (std::vector<TileCell>{TileCell{3, 0, 0, 2, 0, 0, 0}}));
  EXPECT_EQ(PickedTile(app.strokes->edit.tileBrush), 3);
  app.maps->PickTileAsBrush(-1, 0);
  EXPECT_EQ(app.strokes->edit.tileBrush.cells, (std::vector<TileCell>{EmptyTileCell()}));
  EXPECT_EQ(PickedTile(app.strokes->edit.tileBrush), -1);

  app.tilesets->RandomTilesStatus(2);
  EXPECT_TRUE(app.strokes->edit.randomTilesOn);
  EXPECT_EQ(app.strokes->edit.randomTiles.entries.size(), 2u);
  app.tilesets->RandomTilesStatus(2);  // Ctrl+click again takes it out
  EXPECT_EQ(app.strokes->edit.randomTiles.entries, (std::vector<RandomTiles::Entry>{{1, 1.0f}}));

  app.shell.status.text.clear();
  // Start and end are set by hand in place of a drag.
  app.maps->tilesPanel.pickRangeStart = app.maps->tilesPanel.pickRangeEnd = 1;
  app.maps->EndTilePick(4, 4, 0);
  EXPECT_EQ(BrushTiles(app.strokes->edit.tileBrush), (std::vector<int32_t>{1}));
  EXPECT_EQ(app.shell.status.text, "");  // a single tile says nothing
  app.maps->tilesPanel.pickRangeStart = 2;
  app.maps->tilesPanel.pickRangeEnd = 5;
  // Six tiles fill positions 1 to 6, so the fourth cell, position 7, comes out empty. Both ends of
  // the range must read -1 again afterwards.
  app.maps->EndTilePick(4, 6, 1);
  EXPECT_EQ(BrushTiles(app.strokes->edit.tileBrush), (std::vector<int32_t>{1, 2, 5, -1}));
  EXPECT_EQ(app.shell.status.text, "Picked up 2 x 2 tiles as a brush, as they lie in the Tiles panel.");
  EXPECT_EQ(app.maps->tilesPanel.pickRangeStart, -1);
  EXPECT_EQ(app.maps->tilesPanel.pickRangeEnd, -1);
}

TEST(TilesPanelApp, DropsOnTilesMoveOrSwapThemOnceThePanelIsDrawn) {
  TilesPanelApp t;
  App& app = t.app;
  app.maps->AskTileMove(*t.tiles, 2, 2, 4, false);  // onto itself
  app.maps->AskTileMove(*t.tiles, -1, 1, 4, false);
  app.maps->AskTileMove(*t.tiles, 4, 1, 4, false);  // past the last tile
  // None of the three drops may leave a request behind, so running finds no tile set and reports
  // false.
  EXPECT_EQ(app.maps->tilesPanel.pendingTileMove.tileSetId, 0);
  EXPECT_FALSE(app.maps->RunPendingTileMove(8, 8));

  app.maps->AskTileMove(*t.tiles, 0, 3, 4, true);  // Shift: swap
  EXPECT_EQ(app.maps->tilesPanel.pendingTileMove.tileSetId, t.tiles->id);
  EXPECT_TRUE(app.maps->RunPendingTileMove(8, 8));
  EXPECT_EQ(app.maps->tilesPanel.pendingTileMove.tileSetId, 0);
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{3, 2, 0}));
  // Checks the picture along with the map: the pixels must have moved, not only the numbers in the
  // cells.
  EXPECT_EQ(t.tiles->document->layers[0].pixels[0], 4);  // tile 3's colour now first

  app.maps->AskTileMove(*t.tiles, 0, 2, 4, false);  // a move: 0 goes to place 2, 1 and 2 move down one
  EXPECT_TRUE(app.maps->RunPendingTileMove(8, 8));
  // The map held 3, 2, 0 after the swap. Tile 3 stays, 2 becomes 1 and 0 becomes 2.
  EXPECT_EQ(t.Tiles(), (std::vector<int32_t>{3, 1, 2}));
}

TEST(TilesPanelApp, TileSwitchesHoldForThePaintingBrush) {
  TilesPanelApp t;
  App& app = t.app;
  app.maps->tilesPanel.paintAttributesOnly = true;
  EXPECT_TRUE(app.maps->EffectiveMapBrush().attributesOnly);
  EXPECT_FALSE(app.maps->EffectiveMapBrush().keepAttributes);
  app.maps->tilesPanel.keepCellAttributes = true;
  app.strokes->edit.randomTiles.entries = {{1, 1.0f}};
  app.strokes->edit.randomTilesOn = true;
  // The switches and the random tiles must come together in the one brush that painting uses.
  const TileBrush random = app.maps->EffectiveMapBrush();
  EXPECT_TRUE(random.randomTiles != nullptr);
  EXPECT_TRUE(random.keepAttributes);
  EXPECT_FALSE(app.strokes->edit.tileBrush.attributesOnly);  // the brush itself is left alone
}

TEST(TilesPanelApp, TilePropertiesAreOneStepOfTheTileSet) {
  TilesPanelApp t;
  App& app = t.app;
  // Gives the map a type that the tile set lacks, so the comparison below can only hold if the
  // types were copied over.
  t.map->Head().propertyTypes.enums.push_back(PropertyEnum{"Solid", {"wall", "floor"}, false});
  Property p;
  p.name = "hits";
  p.kind = PropertyKind::Int;
  p.value = "3";
  app.maps->EditTileProperties(*t.map, *t.tiles, 2, {p}, "", *app.pictureExtras);
  Document& tileSet = *t.tiles->document;
  ASSERT_EQ(tileSet.tileProperties.count(2), 1u);
  EXPECT_EQ(tileSet.tileProperties[2][0].value, "3");
  EXPECT_EQ(tileSet.propertyTypes, t.map->Head().propertyTypes);
  EXPECT_TRUE(tileSet.changed);
  ASSERT_EQ(t.tiles->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.tiles->undo.UndoList().back().label, "Tile properties");
  // The edit belongs to the tile set's history, although it was started from the map.
  EXPECT_TRUE(t.map->undo.UndoList().empty());

  app.maps->EditTileProperties(*t.map, *t.tiles, 2, {}, "", *app.pictureExtras);  // an empty list removes the entry
  EXPECT_EQ(tileSet.tileProperties.count(2), 0u);
  // The first undo brings back the entry the empty list removed; the second takes back the edit
  // that added it, along with the property types copied with it.
  t.tiles->undo.Undo();
  EXPECT_EQ(tileSet.tileProperties.count(2), 1u);
  t.tiles->undo.Undo();
  EXPECT_EQ(tileSet.tileProperties.count(2), 0u);
  EXPECT_TRUE(tileSet.propertyTypes.enums.empty());
}

}  // namespace
}  // namespace qrl
