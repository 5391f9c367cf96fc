// Selection commands, the wand and the copy on a tile map, on a headless App.
#include "app/maps/map_cells.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "app/brush_actions.h"
#include "app/canvases/canvas_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/selection/selection_module.h"
#include "document/tests/test_pictures.h"
#include "app/maps/maps_module.h"
#include "app/module_host.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {
namespace {

// Runs the selection commands, the magic wand, clipboard copies and the tile brush on one small
// map, and checks what they leave behind: cells, undo steps, status text and clipboard pixels.
// MapApp builds that map anew for each test, from a sheet session and a map session that draws
// from the sheet's tile set. Tests write cells to the live map, which stands for the active layer,
// while the other layers keep theirs in their own records. The order of these colours matters,
// because tests look up the expected colour by its index.
const std::vector<Rgb> kMapColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// A 4 x 2 map of 8 x 8 cells on a tile set of two tiles: tile 0 colour 1
// with colour 2 in its top-left pixel, tile 1 all colour 3.
struct MapApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  // The last picture put on the clipboard, four bytes a pixel. It stays empty until a copy
  // succeeds, which the refusal tests rely on.
  std::vector<uint8_t> clip;
  uint32_t clipW = 0, clipH = 0;

  MapApp() {
    // Catches the picture in place of a real clipboard, and returns true as if it had been taken.
    // The lambda holds this, so the fixture must stay where it was built.
    app.strokes->edit.putImage = [this](const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
      clip = rgba, clipW = w, clipH = h;
      return true;
    };
    auto sheet = testing::PalettePicture(16, 8, kMapColours);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) sheet->layers[0].pixels[size_t(y) * 16 + x] = x < 8 ? 1 : 3;
    sheet->layers[0].pixels[0] = 2;
    tiles = app.AddSession(std::move(sheet));
    auto level = testing::PalettePicture(32, 16, kMapColours);
    // The level gives the session its size of 32 x 16 and its palette. Its pixels are dropped,
    // since the map's art comes from its cells.
    level->layers[0].pixels.clear();
    map = app.AddSession(std::move(level));
    map->SetKind(MapContent());
    // Tile numbers on the map now mean the sheet's 8 x 8 tiles: 0 is its left half and 1 its right
    // half.
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(4, 2);
    // With one colour to a bank, bank 1 raises a colour index by 1, which the copy test uses to
    // turn 3 into 4.
    map->map->liveMap.bankSize = 1;
    app.NewView(map);
  }
  TileMap& cells() { return map->map->liveMap; }
  // Corners are in cells and both are included: 1, 0 to 2, 1 selects four cells. The 4 and 2 are
  // the map's size.
  void Select(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { map->selection = Selection::Rectangle(x0, y0, x1, y1, 4, 2); }
  // ASSERT_TRUE needs a function that returns void, and when it fails it leaves this helper, not
  // the test that called it.
  void Undo() { ASSERT_TRUE(map->undo.Undo()); }
  void Redo() { ASSERT_TRUE(map->undo.Redo()); }
};

TEST(MapSelectionCommands, DeleteIsOneStepThatUndoesAndRedoes) {
  MapApp t;
  // The flip on this cell lets the check after the undo show that whole cells come back, not just
  // tile numbers.
  t.cells().Set(1, 0, TileCell{1, 1});
  t.cells().Set(2, 1, TileCell{0});
  const std::vector<TileCell> before = t.cells().cells;
  t.Select(1, 0, 2, 1);
  t.app.selection->DeleteSelection("Delete selection");
  ASSERT_EQ(t.map->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.map->undo.UndoList().back().label, "Delete selection");
  EXPECT_EQ(t.cells().At(1, 0), EmptyTileCell());
  EXPECT_EQ(t.cells().At(2, 1), EmptyTileCell());
  EXPECT_TRUE(t.map->Head().changed);
  t.Undo();
  EXPECT_EQ(t.cells().cells, before);
  t.Redo();
  EXPECT_EQ(t.cells().At(1, 0), EmptyTileCell());

  // Deleting cells that are already empty pushes nothing.
  t.app.selection->DeleteSelection("Delete selection");
  EXPECT_EQ(t.map->undo.UndoList().size(), 1u);
}

TEST(MapSelectionCommands, LockedLayerRefusesWithItsName) {
  MapApp t;
  t.map->map->layers.resize(2);
  t.map->map->layers[1].name = "Walls";
  t.map->map->layers[1].locked = true;
  // The live map now stands for layer 1, so the tile set below belongs to the locked layer.
  t.map->map->activeLayer = 1;
  t.cells().Set(0, 0, TileCell{1});
  t.Select(0, 0, 3, 1);
  const std::string text = "\"Walls\" is locked: unlock it in the Map layers panel to change it.";
  for (int fill = 0; fill < 2; ++fill) {
    SCOPED_TRACE(fill ? "fill" : "delete");
    // Cleared first, so the second pass can't succeed on the text left by the first.
    t.app.SetStatus("");
    if (fill) t.app.selection->FillSelectionWithTiles();
    else t.app.selection->DeleteSelection("Delete selection");
    EXPECT_EQ(t.app.shell.status.text, text);
    EXPECT_EQ(t.cells().At(0, 0).tile, 1);
    EXPECT_TRUE(t.map->undo.UndoList().empty());
  }
  // Layer 1 is still locked, but the message goes by the active layer, and layer 0 is open.
  t.map->map->activeLayer = 0;
  EXPECT_EQ(MapLayerLockMessage(*t.map), "");
}

// Cells of a layer that takes no tiles are not filled or deleted, and the
// status line says why, as a press would.
TEST(MapSelectionCommands, LayersThatTakeNoTilesRefuseWithTheirReason) {
  struct Case {
    const char* what;
    std::function<void(MapLayerInfo&)> make;
    std::string status;
  } cases[] = {
      {"object layer", [](MapLayerInfo& l) { l.content = ObjectLayerPart{}; },
       "This is an object layer: select and delete its objects with the Object tool, or choose a tile layer."},
      {"image layer", [](MapLayerInfo& l) { l.content = ImageLayerPart{}; },
       "This is an image layer (one picture): move it with \"Scroll by dragging the map\", or paint on another "
       "layer."},
      {"showing another map", [](MapLayerInfo& l) { l.shownMapId = 999; },
       "This layer shows another map (superimposed): paint on that map, or another layer here (Map layers panel: "
       "\"Make it this map's own\" to paint on it)."},
  };
  for (const Case& c : cases) {
    for (int fill = 0; fill < 2; ++fill) {
      SCOPED_TRACE(std::string(c.what) + (fill ? ", fill" : ", delete"));
      // A new map for each pass, so a tile or an undo step left by one can't hide in the next.
      MapApp t;
      t.map->map->layers.resize(1);
      c.make(t.map->map->layers[0]);
      t.cells().Set(0, 0, TileCell{1});
      // The brush holds tile 0 while the first cell holds tile 1 and its neighbour is empty, so a
      // fill that got through would change both.
      t.app.strokes->edit.tileBrush.cells = {TileCell{0}};
      t.Select(0, 0, 3, 1);
      if (fill) t.app.selection->FillSelectionWithTiles();
      else t.app.selection->DeleteSelection("Delete selection");
      EXPECT_EQ(t.app.shell.status.text, c.status);
      EXPECT_EQ(t.cells().At(0, 0).tile, 1);
      EXPECT_EQ(t.cells().At(1, 0), EmptyTileCell());
      EXPECT_TRUE(t.map->undo.UndoList().empty());
    }
  }
}

TEST(MapSelectionCommands, StepsFollowTheirLayerAndSkipLayersThatAreGone) {
  MapApp t;
  t.map->map->layers.resize(2);
  t.Select(0, 0, 0, 0);
  t.app.strokes->edit.tileBrush.cells = {TileCell{1}};
  t.app.selection->FillSelectionWithTiles();  // on layer 0, live
  ASSERT_EQ(t.map->undo.UndoList().size(), 1u);
  // Layer 1 becomes active: layer 0's cells go to its record.
  t.map->map->layers[0].map = t.cells();
  t.cells().Reset(4, 2);
  // Tile 3 marks the live cells as layer 1's. The undo below must change layer 0's record and
  // leave this tile alone.
  t.cells().Set(0, 0, TileCell{3});
  t.map->map->activeLayer = 1;
  t.Undo();
  EXPECT_EQ(t.map->map->layers[0].map.At(0, 0), EmptyTileCell());
  EXPECT_EQ(t.cells().At(0, 0).tile, 3);
  t.Redo();
  EXPECT_EQ(t.map->map->layers[0].map.At(0, 0).tile, 1);
  // With the layer gone the step does nothing.
  const std::vector<TileCell> live = t.cells().cells;
  t.map->map->layers.resize(0);
  // The exclusive or of two packed cells turns either one into the other, so one delta can go both
  // ways. Layer 1 is no longer in the list here, so applying it must not touch the live cells.
  t.map->map->ApplyLayerDelta(1, CellDelta{{TileCell{}.Pack() ^ TileCell{1}.Pack(), 8}});
  EXPECT_EQ(t.cells().cells, live);
}

TEST(MapSelectionCommands, FillRepeatsTheTileBrushFromTheSelectionCorner) {
  MapApp t;
  t.app.strokes->edit.tileBrush.width = 2;
  t.app.strokes->edit.tileBrush.cells = {TileCell{0}, TileCell{1, 0, 1}};
  t.Select(1, 0, 3, 1);
  // EffectiveMapBrush takes the seed for random tiles from this counter. Moving it on with each
  // fill gives the next fill a new seed.
  const uint32_t counter = t.app.strokes->edit.randomTileCounter;
  t.app.selection->FillSelectionWithTiles();
  EXPECT_EQ(t.app.shell.status.text, "Filled the selection with the tile brush.");
  EXPECT_EQ(t.map->undo.UndoList().back().label, "Fill selection");
  EXPECT_EQ(t.app.strokes->edit.randomTileCounter, counter + 1);
  // The pattern starts at the selection's corner in column 1, not at the map's edge: columns 1, 2
  // and 3 take tiles 0, 1 and 0, and the brush's single row repeats downwards. Column 0 lies
  // outside the selection and keeps -1, the empty cell.
  const int32_t want[2][4] = {{-1, 0, 1, 0}, {-1, 0, 1, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.cells().At(x, y).tile, want[y][x]) << x << "," << y;
  // Filling again changes nothing: no step, but the text and counter still.
  t.app.selection->FillSelectionWithTiles();
  EXPECT_EQ(t.map->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.app.strokes->edit.randomTileCounter, counter + 2);
}

TEST(MapSelectionCommands, RandomTilesPaintThroughTheEffectiveBrush) {
  MapApp t;
  t.app.strokes->edit.tileBrush.keepAttributes = true;
  // Both flips, the bank, the turn and the last field are all set, so the base cell checked below
  // shows which of them are cleared.
  t.app.strokes->edit.tileBrush.cells = {TileCell{1, 1, 1, 2, 1, 0, 5}};
  // A weight of 0 leaves nothing to draw from, so the tile brush is used even with random tiles
  // on.
  t.app.strokes->edit.randomTiles.entries = {{0, 0.0f}};
  t.app.strokes->edit.randomTilesOn = true;
  EXPECT_EQ(t.app.maps->EffectiveMapBrush().cells, t.app.strokes->edit.tileBrush.cells);  // no weight: the tile brush
  t.app.strokes->edit.randomTiles.entries = {{1, 1.0f}};
  const TileBrush b = t.app.maps->EffectiveMapBrush();
  ASSERT_TRUE(b.randomTiles);
  EXPECT_TRUE(b.keepAttributes);
  EXPECT_EQ(b.randomTiles->seed, t.app.strokes->edit.randomTileCounter);
  // The base is the brush's first cell that isn't empty, with its flips and turn cleared. The bank
  // of 2 and the last field of 5 stay.
  EXPECT_EQ(b.randomTiles->baseCell, (TileCell{1, 0, 0, 2, 0, 0, 5}));
  t.Select(0, 0, 3, 1);
  t.app.selection->FillSelectionWithTiles();
  // The random brush carries keepAttributes over from the tile brush, so the 5 in the base cell
  // isn't painted and the map's 0 remains. The bank of 2 is painted.
  EXPECT_EQ(t.cells().At(3, 1), (TileCell{1, 0, 0, 2, 0, 0, 0}));  // the map's attributes kept
}

TEST(MapSelectionCommands, SelectionBecomesTheTileBrushAndTheWandSelectsCells) {
  MapApp t;
  for (int x = 0; x < 4; ++x) t.cells().Set(x, 0, TileCell{x < 2 ? 1 : 0});
  t.app.strokes->edit.randomTilesOn = true;
  Selection l = Selection::Rectangle(1, 0, 2, 1, 4, 2);
  // Takes out the lower right cell, which leaves three cells in an L.
  l.Subtract(Selection::Rectangle(2, 1, 2, 1, 4, 2));
  t.map->selection = l;
  t.app.selection->SelectionToBrush();
  EXPECT_EQ(t.app.shell.status.text, "The selected cells are the tile brush (2 x 2).");
  // If this stayed on, EffectiveMapBrush could go on giving random tiles in place of the new
  // brush.
  EXPECT_FALSE(t.app.strokes->edit.randomTilesOn);
  // The box around the L is 2 x 2. Its top row gives tiles 1 and 0. Cell 1, 1 is empty on the map
  // and cell 2, 1 is outside the selection, and both become empty brush cells.
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells,
            (std::vector<TileCell>{TileCell{1}, TileCell{0}, EmptyTileCell(), EmptyTileCell()}));

  t.app.strokes->tools.wandJoined = true;
  t.app.selection->MagicWandAt(*t.map, 0, 0, 0);
  // The top row holds 1, 1, 0, 0, so the wand at 0, 0 takes the two joined cells of tile 1.
  EXPECT_EQ(t.map->selection.Count(), 2u);
  EXPECT_EQ(t.app.shell.status.text,
            "Selected 2 cells. Shift adds, Alt takes away, Shift+Alt keeps the overlap; Ctrl+D deselects.");
  // The place is given in cells: column 9 is past a map of 4 columns, although pixel 9 would be on
  // it.
  t.app.selection->MagicWandAt(*t.map, 9, 0, 0);  // beside the map deselects
  EXPECT_TRUE(t.map->selection.Empty());
}

TEST(MapCopy, DrawsTheMapClearsTheSelectionAndReleasesThePixels) {
  MapApp t;
  t.cells().Set(0, 0, TileCell{0, 1});           // flipped across: colour 2 at (7, 0)
  t.cells().Set(1, 1, TileCell{1, 0, 0, 1});     // bank 1 of 1 colour: 3 becomes 4
  t.cells().Set(3, 1, TileCell{7});              // past the sheet: nothing drawn
  t.app.strokes->tools.paint.brush = Brush::FromPixels(1, 1, {3});
  t.Select(0, 0, 1, 1);
  t.app.selection->CopyToClipboard();
  EXPECT_EQ(t.app.shell.status.text, "Copied the map, as this canvas shows it, to the clipboard.");
  // The selection covers 2 x 2 cells, 16 pixels across, yet the copy is the whole canvas of 32 x
  // 16.
  ASSERT_EQ(t.clipW, 32u);
  ASSERT_EQ(t.clipH, 16u);
  auto colourAt = [&](int x, int y) {
    // Rows are 32 pixels of four bytes, so pixel 7, 0 starts at byte 28.
    const size_t at = (size_t(y) * 32 + x) * 4;
    return Rgb{t.clip[at], t.clip[at + 1], t.clip[at + 2]};
  };
  EXPECT_EQ(colourAt(7, 0), kMapColours[2]);
  EXPECT_EQ(colourAt(0, 0), kMapColours[1]);
  EXPECT_EQ(colourAt(8, 8), kMapColours[4]);
  EXPECT_TRUE(t.map->selection.Empty());
  EXPECT_FALSE(t.app.strokes->tools.paint.brush.ownColours);
  EXPECT_EQ(t.map->document, nullptr);  // the map holds no picture, not even for the copy
}

// A layer drawn in its own tile set's colours copies in those colours, over
// the layers in the map's colours.
TEST(MapCopy, ALayerInItsOwnTileSetsColoursCopiesInThem) {
  MapApp t;
  const Rgb yellow{255, 255, 0};
  // Index 1 is yellow here but red in the map's list, so a copy through the wrong palette would
  // show.
  auto sheet = testing::PalettePicture(16, 8, {{0, 0, 0}, yellow});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) sheet->layers[0].pixels[size_t(y) * 16 + x] = x < 4 ? 1 : 0;
  Session* other = t.app.AddSession(std::move(sheet));
  t.map->map->layers.resize(2);
  t.cells().Set(0, 0, TileCell{1});  // all blue, in the map's colours
  MapLayerInfo& top = t.map->map->layers[1];
  top.ownColours = true;
  top.tileSet = other->tileSetHandle;
  // A layer that isn't active draws from its own record, so its cell size and grid have to be set
  // here.
  top.map.tileWidth = top.map.tileHeight = 8;
  top.map.Reset(4, 2);
  top.map.Set(0, 0, TileCell{0});  // yellow on its left half, see-through on its right
  t.app.selection->CopyToClipboard();
  EXPECT_EQ(t.app.shell.status.text, "Copied the map, as this canvas shows it, to the clipboard.");
  ASSERT_EQ(t.clipW, 32u);
  auto colourAt = [&](int x, int y) {
    const size_t at = (size_t(y) * 32 + x) * 4;
    return Rgb{t.clip[at], t.clip[at + 1], t.clip[at + 2]};
  };
  EXPECT_EQ(colourAt(1, 0), yellow);
  // Index 0 of the top layer's tile is see-through, so the blue cell of the layer below shows at
  // column 6.
  EXPECT_EQ(colourAt(6, 0), kMapColours[3]);
  // Pixel 20, 8 is in column 2 of row 1, where neither layer has a tile. The fourth byte is the
  // alpha.
  EXPECT_EQ(t.clip[(size_t(8) * 32 + 20) * 4 + 3], 0);  // nothing there: see-through
  EXPECT_EQ(t.map->document, nullptr);  // the map holds no picture, not even for the copy
}

TEST(MapCopy, CutCopiesTheMapAndDeletesTheSelectedCells) {
  MapApp t;
  t.cells().Set(0, 0, TileCell{1});
  t.cells().Set(3, 1, TileCell{1});
  t.Select(0, 0, 1, 1);
  t.app.selection->CutSelection();
  EXPECT_EQ(t.clipW, 32u);
  // The picture takes in the whole map, but the delete keeps to the selection: cell 0, 0 goes and
  // cell 3, 1 stays.
  EXPECT_EQ(t.cells().At(0, 0), EmptyTileCell());
  EXPECT_EQ(t.cells().At(3, 1), TileCell{1});
  // Just the delete makes an undo step; copying changes no cells.
  ASSERT_EQ(t.map->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.map->undo.UndoList().back().label, "Cut");
  EXPECT_TRUE(t.map->selection.Empty());
}

TEST(MapCopy, LayersDrawBottomFirstAndHiddenOnesAreLeftOut) {
  MapApp t;
  t.map->map->layers.resize(3);
  t.map->map->activeLayer = 1;
  // Copied while still empty, to give layer 0's record the size of the live map.
  t.map->map->layers[0].map = t.cells();
  t.map->map->layers[0].map.Set(0, 0, TileCell{0});
  t.cells().Set(0, 0, TileCell{1});  // the live map of layer 1 covers layer 0
  t.cells().Set(1, 0, TileCell{0});
  // Copied after the two cells above were set, so layer 2 starts with layer 1's cells and then
  // differs at 1, 0.
  t.map->map->layers[2].map = t.cells();
  t.map->map->layers[2].map.Set(1, 0, TileCell{1});
  t.map->map->layers[2].visible = false;
  std::string error;
  std::vector<uint8_t> p;
  ASSERT_TRUE(t.app.maps->MapToOnePicture(*t.map, p, error));
  // The picture holds one colour index a pixel. Column 0 shows tile 1 of layer 1 as 3, where layer
  // 0 alone would give 2. Column 8 is the corner of tile 0, so 2, and hidden layer 2 would have
  // made it 3. Column 16 has no tile and stays 0.
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[8], 2);
  EXPECT_EQ(p[16], 0);
}

TEST(MapCopy, TooLargeOrPastColour255IsRefused) {
  struct Case { const char* name; int32_t w, h, bank; bool ok; };
  // With 16 colours to a bank, bank 15 ends at 15 x 16 + 15 = 255, the last index a byte can hold,
  // and bank 16 ends at 16 x 16 + 15 = 271.
  const Case cases[] = {
      {"bank 15 of 16 reaches 255", 32, 16, 15, true},
      {"bank 16 of 16 reaches 271", 32, 16, 16, false},
      {"one pixel over 8192 x 8192", 8193, 8192, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapApp t;
    t.cells().bankSize = 16;
    t.cells().Set(0, 0, TileCell{0, 0, 0, uint8_t(c.bank)});
    t.map->Head().width = c.w;  // the size alone decides; nothing that large is made
    t.map->Head().height = c.h;
    std::string error;
    std::vector<uint8_t> picture;
    EXPECT_EQ(t.app.maps->MapToOnePicture(*t.map, picture, error), c.ok);
    if (!c.ok) {
      // The copy must pass on the same reason that MapToOnePicture gave, and put nothing on the
      // clipboard.
      t.app.selection->CopyToClipboard();
      EXPECT_EQ(t.app.shell.status.text, error);
      EXPECT_TRUE(t.clip.empty());
      // The width tells the two refusals apart: just the oversized case is wider than 32.
      EXPECT_NE(error.find(c.w > 32 ? "too large" : "more than 256 colours"), std::string::npos);
    }
  }
}

// The picture's layer edits and the spare page say on a tile map why it takes
// none, changing nothing; the brush keys act on the tile brush, saying when it
// can't turn.
TEST(MapCanvas, RefusesThePicturesEditsAndTurnsTheTileBrush) {
  // Calls the general TurnBrush, which is also given the pixel brush's tools, so the test covers
  // its choice of the tile brush on a map.
  auto turn = [](MapApp& t, BrushTurn how) {
    TurnBrush(ModuleHost::Of(t.app).Context(), *t.app.maps, t.app.strokes->tools,
              t.app.pictureExtras->animation.animBrush, how);
  };
  struct Case {
    const char* name;
    std::function<void(MapApp&)> act;
    const char* status;
  };
  const Case cases[] = {
      {"paste as new layer", [](MapApp& t) { t.app.selection->PasteAsNewLayer(); },
       "Tile maps have no layers: paste onto the tile set instead."},
      {"a picture placed as a new layer",
       [](MapApp& t) {
         EXPECT_FALSE(t.app.selection->PlaceRgbaAsLayer(*t.app.workspace.activeView, std::vector<uint8_t>(4, 255), 1,
                                                        1, 0, 0, "Dropped", "Drop"));
       },
       "Tile maps have no layers: put pictures on the tile set instead."},
      {"the spare page with no tile set to go to",
       [](MapApp& t) {
         t.map->map->tileSet = TileSetHandle();
         t.app.workspace.previousView = nullptr;
         t.app.canvases->SwapSparePage();
       },
       "The spare page isn't available from a tile map."},
      {"a quarter turn on cells that aren't square",
       [&turn](MapApp& t) {
         // Makes the cells 8 x 4, so TurnMapBrush returns false and the reason goes to the status
         // line.
         t.cells().tileHeight = 4;
         turn(t, BrushTurn::QuarterTurn);
       },
       "The tile brush can't turn on this map: its cells aren't square, or its rows are staggered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapApp t;
    // Counted before the action, so a session or layer added by a refused edit would show.
    const size_t sessions = t.app.workspace.sessions.size(), layers = size_t(t.map->map->LayerCount());
    c.act(t);
    EXPECT_EQ(t.app.shell.status.text, c.status);
    EXPECT_EQ(t.app.workspace.sessions.size(), sessions);
    EXPECT_EQ(size_t(t.map->map->LayerCount()), layers);
    EXPECT_TRUE(t.map->undo.UndoList().empty());
  }

  MapApp t;
  t.app.strokes->edit.tileBrush = TileBrush::FromMapArea(t.cells(), 0, 0, 1, 0);
  // The area gives a brush of 2 x 1, but its cells are empty and alike. Two different tiles make
  // the flip visible.
  t.app.strokes->edit.tileBrush.cells = {TileCell{0}, TileCell{1}};
  const std::vector<TileCell> before = t.app.strokes->edit.tileBrush.cells;
  const int32_t pictureBrush = t.app.strokes->tools.brushVersion;
  turn(t, BrushTurn::FlipAcross);
  EXPECT_NE(t.app.strokes->edit.tileBrush.cells, before);
  // An unchanged version number shows that the flip went to the tile brush and left the pixel
  // brush alone.
  EXPECT_EQ(t.app.strokes->tools.brushVersion, pictureBrush);
}

}  // namespace
}  // namespace qrl
