// Map painting strokes, tile drops and opening a cell's tile, on a headless App.
#include "app/content_kind.h"
#include "app/maps/map_strokes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/canvas_view_maths.h"
#include "app/tests/headless_app.h"
#include "app/tools/canvas_tool.h"
#include "document/tests/test_pictures.h"
#include "app/strokes/strokes_module.h"
#include "app/module_host.h"

namespace qrl {
namespace {

// Drives map strokes, tile drops and tile opening through a headless App, and checks the cells,
// undo labels, status text and selection they leave behind. The fixture pairs a small map with a
// tile set and sends presses, drags and releases to the strokes module in canvas pixels, while
// drops go to the maps module in window positions. Tools and held keys are set straight on the
// shared tool state and stay set until a test changes them. Most checks read the live grid, which
// is the active layer's, so choosing another layer changes what they see.
const std::vector<Rgb> kStrokeColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 10 x 6 map of 16 x 16 cells, all empty, with one layer "Ground", on a
// tile set 128 x 64 pixels (8 x 4 tiles of 16 x 16).
struct StrokeApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;
  View* mapView = nullptr;

  // The 160 x 96 picture matches 10 x 6 cells of 16 pixels. The session is made a map before its
  // map part is filled in, and the starting brush is tile 7, so painted cells stand out from the
  // empty ones.
  explicit StrokeApp(const App::HeadlessOptions& options = App::HeadlessOptions::Bare())
      : HeadlessApp(options) {
    tiles = app.AddSession(testing::PalettePicture(128, 64, kStrokeColours));
    map = app.AddSession(testing::PalettePicture(160, 96, kStrokeColours));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.tileWidth = map->map->liveMap.tileHeight = 16;
    map->map->liveMap.Reset(10, 6);
    map->map->layers.resize(1);
    map->map->layers[0].name = "Ground";
    mapView = app.NewView(map);
    app.workspace.activeView = mapView;
    Brush(7);
  }
  TileMap& cells() { return map->map->liveMap; }
  // Starts from a fresh brush, so the size and cells of an earlier, larger one don't linger.
  void Brush(int32_t tile) {
    app.strokes->edit.tileBrush = TileBrush{};
    app.strokes->edit.tileBrush.cells[0] = TileCell{tile};
  }
  // Canvas pixels at the middle of a cell.
  static int32_t Mid(int32_t c) { return c * 16 + 8; }
  void Press(int32_t cx, int32_t cy, bool right = false) { app.strokes->PressTool(mapView, Mid(cx), Mid(cy), right); }
  // Takes no view: a drag belongs to the stroke that the last press started.
  void Move(int32_t cx, int32_t cy) { app.strokes->DragTool(Mid(cx), Mid(cy)); }
  void Release() { app.strokes->ReleaseTool(); }
  // The first cell is the press, so the list must not be empty; a list of one cell is a plain
  // click.
  void Drag(std::vector<Point> cellsPassed, bool right = false) {
    Press(cellsPassed[0].x, cellsPassed[0].y, right);
    for (size_t i = 1; i < cellsPassed.size(); ++i) Move(cellsPassed[i].x, cellsPassed[i].y);
    Release();
  }
  // The newest step comes last, which is why tests look at back().
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  // The cells holding a tile, in row order.
  std::vector<Point> Painted() {
    // Tests compare this list element by element, so the cells they expect must run left to right,
    // then down.
    std::vector<Point> out;
    for (int32_t y = 0; y < cells().height; ++y)
      for (int32_t x = 0; x < cells().width; ++x)
        if (!cells().At(x, y).IsEmpty()) out.push_back({x, y});
    return out;
  }
  std::string Status() const { return app.shell.status.text; }
};

TEST(MapStrokes, AQuickDragPaintsTheLineBetweenItsEndsAsOneStep) {
  StrokeApp t;
  t.Press(0, 0);
  EXPECT_TRUE(t.app.strokes->tools.strokeActive);
  // A stroke under way keeps other map commands out, and this is the reason they are given.
  EXPECT_EQ(ModuleHost::Of(t.app).Context().ReadyCheck(CanvasNeed::Map), "finish what's being drawn first.");
  t.Move(5, 2);
  // The live map shows the stroke before the release.
  const std::vector<Point> line = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  // The pointer reported only two positions; the cells between are filled in. Five across and two
  // down gives rows 0, 0.4, 0.8, 1.2, 1.6 and 2, rounded to 0, 0, 1, 1, 2, 2.
  EXPECT_EQ(t.Painted().size(), 6u);
  t.Release();
  EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  // The line only runs right and down, so its drawing order is also row order and the two lists
  // can be compared directly.
  std::vector<Point> inRowOrder = line;
  EXPECT_EQ(t.Painted(), inRowOrder);
  EXPECT_EQ(t.cells().At(2, 1), TileCell{7});
  EXPECT_EQ(t.Labels(), std::vector<std::string>{"Paint tiles"});
  EXPECT_TRUE(t.map->Head().changed);
  ASSERT_TRUE(t.map->undo.Undo());
  EXPECT_TRUE(t.Painted().empty());
  ASSERT_TRUE(t.map->undo.Redo());
  EXPECT_EQ(t.Painted(), inRowOrder);

  // Painting the same cells again with what they hold pushes nothing.
  t.Drag({{0, 0}, {5, 2}});
  // Still the one step from the first drag: a stroke whose cells all end as they began leaves no
  // undo step.
  EXPECT_EQ(t.Labels().size(), 1u);
}

TEST(MapStrokes, EscapeAndClosingTheViewPutTheCellsBack) {
  for (int closing = 0; closing < 2; ++closing) {
    SCOPED_TRACE(closing ? "closing the view" : "Escape");
    StrokeApp t;
    t.app.NewView(t.map);  // the map stays open when the stroke's view closes
    // This cell lies on the line drawn below, so the stroke has to bring back tile 2 here and not
    // just empty the cells it touched.
    t.cells().Set(3, 1, TileCell{2});
    const std::vector<TileCell> before = t.cells().cells;
    t.Press(0, 0);
    t.Move(5, 2);
    // Without this check a stroke that painted nothing would pass the comparison below.
    ASSERT_NE(t.cells().cells, before);
    if (closing)
      t.app.canvases->CloseViewWithoutAsking(t.mapView);
    else
      t.app.strokes->CancelStroke();
    EXPECT_EQ(t.cells().cells, before);
    EXPECT_FALSE(t.app.strokes->tools.strokeActive);
    EXPECT_TRUE(t.Labels().empty());
    // A later stroke starts afresh.
    if (!closing) {
      // The single label belongs to this click alone, and (0, 0), painted by the cancelled stroke,
      // stays empty. The closing case can't go on, as its view is gone.
      t.Drag({{1, 1}});
      EXPECT_EQ(t.Labels(), std::vector<std::string>{"Paint tiles"});
      EXPECT_EQ(t.cells().At(0, 0), EmptyTileCell());
    }
  }
}

TEST(MapStrokes, ALargerBrushPaintsOnlyWherethePointerArrived) {
  StrokeApp t;
  TileBrush brush;
  brush.width = brush.height = 2;
  brush.cells = {TileCell{1}, TileCell{2}, TileCell{3}, TileCell{4}};
  t.app.strokes->edit.tileBrush = brush;
  t.Drag({{0, 0}, {6, 0}});
  // With a one-cell brush the cells between would be filled as well; a 2 x 2 brush is stamped only
  // at columns 0 and 6.
  EXPECT_EQ(t.Painted(), (std::vector<Point>{{0, 0}, {1, 0}, {6, 0}, {7, 0}, {0, 1}, {1, 1}, {6, 1}, {7, 1}}));
  // Brush cells run row by row: index 3 is one right and one down, so tile 4 lands at (6 + 1, 0 +
  // 1).
  EXPECT_EQ(t.cells().At(7, 1), TileCell{4});
}

TEST(MapStrokes, RectanglesAndFillsTakeTheirToolsLabels) {
  struct Case {
    Tool tool;
    std::vector<Point> drag;
    std::vector<Point> painted;
    const char* label;
  };
  // The first drag passes (3, 2) on its way to (3, 3), and only the final outline may remain, with
  // (2, 2) left empty. The second runs right to left, so the corners have to be sorted. Line is
  // listed to show that it paints from the press and keeps the ordinary label.
  const Case cases[] = {
      {Tool::Rectangle, {{1, 1}, {3, 2}, {3, 3}}, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}},
       "Rectangle of tiles"},
      {Tool::FilledRectangle, {{2, 1}, {1, 2}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}, "Rectangle of tiles"},
      {Tool::Line, {{0, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}, "Paint tiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StrokeApp t;
    t.app.strokes->tools.tool = c.tool;
    t.Press(c.drag[0].x, c.drag[0].y);
    if (c.tool != Tool::Line) {
      EXPECT_TRUE(t.Painted().empty());  // the rectangle waits for the release
    }
    for (size_t i = 1; i < c.drag.size(); ++i) t.Move(c.drag[i].x, c.drag[i].y);
    t.Release();
    EXPECT_EQ(t.Painted(), c.painted);
    EXPECT_EQ(t.Labels(), std::vector<std::string>{c.label});
  }

  // Fill acts at the press, inside the selection only.
  StrokeApp t;
  t.app.strokes->tools.tool = Tool::Fill;
  // A map's selection is measured in cells, not pixels: corners 0 to 1 each way, on a 10 x 6 grid,
  // make four cells.
  t.map->selection = Selection::Rectangle(0, 0, 1, 1, 10, 6);
  t.Press(5, 5);  // outside the selection: nothing
  EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  EXPECT_TRUE(t.Labels().empty());
  t.Press(1, 0);
  EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  // All 60 cells are empty and joined, so only the selection keeps the fill to these four.
  EXPECT_EQ(t.Painted(), (std::vector<Point>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(t.Labels(), std::vector<std::string>{"Fill tiles"});
}

TEST(MapStrokes, TheRightButtonPicksUpTheCellsAsTheBrush) {
  StrokeApp t;
  t.cells().Set(3, 3, TileCell{5, 1});
  t.cells().Set(2, 2, TileCell{6});
  t.app.strokes->edit.randomTilesOn = true;
  // The drag runs up and to the left; the box it spans is columns 1 to 3 and rows 2 to 3, whatever
  // the direction.
  t.Drag({{3, 3}, {1, 2}}, true);
  EXPECT_EQ(t.app.strokes->edit.tileBrush.width, 3);
  EXPECT_EQ(t.app.strokes->edit.tileBrush.height, 2);
  // In the 3 x 2 brush the cell (2, 2) is one right of the corner (1, 2), so index 1. The cell (3,
  // 3) is two right and one down, so 1 * 3 + 2 = 5, and it keeps its second value too.
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[1], TileCell{6});
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[5], (TileCell{5, 1}));
  // Picking up turns random tiles off, so the next stroke paints the cells just taken.
  EXPECT_FALSE(t.app.strokes->edit.randomTilesOn);
  EXPECT_EQ(t.Status(), "Picked up a 3 x 2 tile brush. X and Y flip it.");
  EXPECT_TRUE(t.Labels().empty());

  // With Shift the size of the box is taken but not its tiles.
  t.app.strokes->tools.shiftHeld = true;
  t.Drag({{3, 3}, {1, 2}}, true);
  EXPECT_EQ(t.Status(), "A clear brush, 3 x 2 cells: the left button erases that much at a time.");
  for (const TileCell& c : t.app.strokes->edit.tileBrush.cells) EXPECT_TRUE(c.IsEmpty());
  t.app.strokes->tools.shiftHeld = false;

  // Back without Shift: a single empty cell has a message of its own, unlike the clear brush
  // above.
  t.Drag({{0, 0}}, true);
  EXPECT_EQ(t.Status(), "Picked up an empty cell: the left button now erases.");
  // Pick colour with the left button picks up too.
  t.app.strokes->tools.tool = Tool::PickColour;
  t.Drag({{2, 2}});
  EXPECT_EQ(t.Status(), "Picked up tile 6.");
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], TileCell{6});
}

TEST(MapStrokes, SelectionStrokesSelectCellsByTheirMode) {
  StrokeApp t;
  t.app.strokes->tools.tool = Tool::SelectRectangle;
  t.Drag({{1, 1}, {2, 2}, {3, 2}});
  // Columns 1 to 3 by rows 1 to 2. Only the press and the last cell count for the box.
  EXPECT_EQ(t.map->selection.Count(), 6u);
  EXPECT_EQ(t.Labels().back(), "Select box");
  // A click with Shift changes nothing; a plain click clears.
  t.app.strokes->tools.shiftHeld = true;
  // A click that never leaves its cell selects nothing, not even that cell. Adding nothing keeps
  // the six, while replacing with nothing clears them.
  t.Drag({{8, 5}});
  EXPECT_EQ(t.map->selection.Count(), 6u);
  t.app.strokes->tools.shiftHeld = false;
  t.Drag({{8, 5}});
  EXPECT_TRUE(t.map->selection.Empty());

  // A lasso through two cells: add keeps the selection, replace clears it.
  t.app.strokes->tools.tool = Tool::SelectLasso;
  // Two lasso cells enclose no area, so the stroke yields an empty shape. Adding it leaves these
  // two cells; replacing leaves none.
  t.map->selection = Selection::Rectangle(0, 0, 1, 0, 10, 6);
  t.app.strokes->tools.shiftHeld = true;
  t.Drag({{4, 4}, {5, 4}});
  EXPECT_EQ(t.map->selection.Count(), 2u);
  t.app.strokes->tools.shiftHeld = false;
  t.Drag({{4, 4}, {5, 4}});
  EXPECT_TRUE(t.map->selection.Empty());
  // Three cells make a triangle.
  t.Drag({{0, 0}, {4, 0}, {0, 4}});
  // The slanted edge runs through the cells where x + y is 4: (1, 1) is inside it and (4, 4) well
  // beyond.
  EXPECT_TRUE(t.map->selection.Selected(1, 1));
  EXPECT_FALSE(t.map->selection.Selected(4, 4));
  EXPECT_EQ(t.Labels().back(), "Select lasso");
  EXPECT_TRUE(t.Painted().empty());
}

TEST(MapStrokes, TheMagicWandSelectsAtThePress) {
  StrokeApp t(testing::NoSettingsNoCanvas());
  t.cells().Set(0, 0, TileCell{3});
  t.cells().Set(1, 0, TileCell{3});
  t.cells().Set(5, 5, TileCell{3});
  t.app.strokes->tools.tool = Tool::MagicWand;
  t.app.strokes->tools.wandJoined = true;
  t.Press(0, 0);
  EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  // The joined wand stops at the pair in the top row; the same tile at (5, 5) touches neither.
  EXPECT_EQ(t.map->selection.Count(), 2u);
  t.app.strokes->tools.wandJoined = false;
  // With the wand, Alt means take away, whereas with the starting tool it opens the cell's tile in
  // its tile set.
  t.app.strokes->tools.altHeld = true;  // take away
  t.Press(5, 5);
  // Not joined, the wand matches tile 3 anywhere, so a press at (5, 5) also takes away the two
  // cells selected at the far corner.
  EXPECT_EQ(t.map->selection.Count(), 0u);
}

TEST(MapStrokes, RefusalsSayWhyAndPaintNothing) {
  struct Case {
    const char* name;
    void (*setUp)(StrokeApp&);
    std::string message;
  };
  // The texts are spelled out here, so new wording in map_strokes.h has to be repeated in these
  // cases and in those of the drop test further down. For the superimposed layer any id other than
  // 0 will do, which is why the tile set's own id serves.
  const Case cases[] = {
      {"locked", [](StrokeApp& t) { t.map->map->layers[0].locked = true; },
       "\"Ground\" is locked: unlock it in the Map layers panel to change it."},
      {"superimposed", [](StrokeApp& t) { t.map->map->layers[0].shownMapId = t.tiles->id; },
       "This layer shows another map (superimposed): paint on that map, or another layer here (Map layers panel: "
       "\"Make it this map's own\" to paint on it)."},
      {"image layer", [](StrokeApp& t) { t.map->map->layers[0].content = ImageLayerPart{}; },
       "This is an image layer (one picture): move it with \"Scroll by dragging the map\", or paint on another "
       "layer."},
      {"tile set closed", [](StrokeApp& t) { t.map->map->tileSet = TileSetHandle(); },
       "This layer's tile set isn't open, so there are no tiles to paint with."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeApp t;
    c.setUp(t);
    // The move and the release still arrive after the refused press, and with no stroke under way
    // they must change nothing.
    t.Drag({{0, 0}, {3, 0}});
    EXPECT_EQ(t.Status(), c.message);
    EXPECT_TRUE(t.Painted().empty());
    EXPECT_TRUE(t.Labels().empty());
    EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  }
  // Selecting on a locked layer works.
  StrokeApp t;
  // The lock guards the layer's tiles; a selection doesn't touch them.
  t.map->map->layers[0].locked = true;
  t.app.strokes->tools.tool = Tool::SelectRectangle;
  t.Drag({{0, 0}, {1, 1}});
  EXPECT_EQ(t.map->selection.Count(), 4u);
}

TEST(MapStrokes, APressOutsideAScrolledLayerSaysSoButGoesOn) {
  StrokeApp t;
  t.map->map->layers[0].scrollX = 32;  // two cells scrolled off the left
  t.app.strokes->PressTool(t.mapView, 150, 8, false);  // layer pixel 182: past the map
  EXPECT_EQ(t.Status(), "That's outside this layer's map (it's scrolled): scroll it back, or turn on Wrap.");
  // The press paints nothing, yet the stroke stays open, so dragging back onto the layer can still
  // paint.
  EXPECT_TRUE(t.app.strokes->tools.strokeActive);
  t.Move(0, 0);  // canvas cell 0 is layer cell 2
  t.Release();
  EXPECT_FALSE(t.Painted().empty());
  // The middle of canvas cell 0 is pixel 8; with the scroll of 32 it is layer pixel 40, and 40 /
  // 16 gives column 2.
  EXPECT_EQ(t.cells().At(2, 0), TileCell{7});
}

TEST(MapStrokes, ScrollByDraggingMovesTheLayerUnderThePointer) {
  StrokeApp t;
  t.map->map->layers.resize(2);
  t.map->map->layers[1].name = "Sky";
  // Copying the ground's grid first carries over its tile size; the Reset then shrinks the copy.
  t.map->map->layers[1].map = t.cells();
  t.map->map->layers[1].map.Reset(2, 2);  // 32 x 32 pixels at the top-left
  t.app.maps->layersPanel.scrollByDragging = true;
  t.app.strokes->PressTool(t.mapView, 10, 10, false);
  // The press chooses the layer: (10, 10) lies within both, and the one later in the list wins.
  EXPECT_EQ(t.map->map->activeLayer, 1);
  EXPECT_EQ(t.cells().width, 2);  // the chosen layer's grid is live
  t.app.strokes->DragTool(4, 7);
  // The scroll is its value at the press plus the press position less the pointer: 0 + 10 - 4 = 6
  // across and 0 + 10 - 7 = 3 down. Dragging left therefore raises it.
  EXPECT_EQ(t.map->map->layers[1].scrollX, 6);
  EXPECT_EQ(t.map->map->layers[1].scrollY, 3);
  t.Release();
  EXPECT_TRUE(t.map->Head().changed);
  // Scrolling marks the map as changed but adds no undo step.
  EXPECT_TRUE(t.Labels().empty());
  // Outside the small layer the pointer finds the ground.
  t.app.strokes->PressTool(t.mapView, 100, 50, false);
  EXPECT_EQ(t.map->map->activeLayer, 0);
  t.app.strokes->DragTool(90, 50);
  EXPECT_EQ(t.map->map->layers[0].scrollX, 10);
  t.app.strokes->CancelStroke();  // Escape puts the scroll back
  EXPECT_EQ(t.map->map->layers[0].scrollX, 0);
}

TEST(MapStrokes, EveryReleaseMovesTheStrokeCounterOn) {
  StrokeApp t;
  const uint32_t before = t.app.strokes->edit.randomTileCounter;
  t.Drag({{0, 0}});
  t.Drag({{0, 0}}, true);
  t.app.strokes->tools.tool = Tool::Fill;
  t.Press(4, 4);
  // The paint stroke, the pick-up and the fill count once each. The pick-up counts though it
  // changes no cell, and the fill counts though it is over at the press.
  EXPECT_EQ(t.app.strokes->edit.randomTileCounter, before + 3);
}

TEST(MapStrokes, MapsDrawnFromFindsTheMapsOfATileSet) {
  StrokeApp t;
  Session* other = t.app.AddSession(testing::PalettePicture(16, 16, kStrokeColours));
  Session* second = t.app.AddSession(testing::PalettePicture(16, 16, kStrokeColours));
  second->SetKind(MapContent());
  second->map->tileSet = other->tileSetHandle;
  second->map->layers.resize(2);
  // The second map draws from `other` by its own tile set and from `tiles` only by its second
  // layer, so it has to be found both ways.
  second->map->layers[1].tileSet = t.tiles->tileSetHandle;
  EXPECT_EQ(MapsDrawnFrom(*t.app.maps, *t.tiles), (std::vector<Session*>{t.map, second}));
  EXPECT_EQ(MapsDrawnFrom(*t.app.maps, *other), std::vector<Session*>{second});
  EXPECT_TRUE(MapsDrawnFrom(*t.app.maps, *t.map).empty());
}

// ---- Dropping a tile and opening a cell's tile ----------------------------

// The window position of the middle of a cell in the map's view.
void CellOnScreen(const View& view, int32_t cx, int32_t cy, float& mx, float& my) {
  const PixelScale scale = ViewPixelScale(view);
  mx = view.areaX0 + view.panX + float(cx * 16 + 8) * scale.x;
  my = view.areaY0 + view.panY + float(cy * 16 + 8) * scale.y;
}

// With the map's cells drawn apart, a tile dropped near a cell's far edge
// lands in that cell, not in the one the plain zoom arithmetic would give.
TEST(MapTileDrops, ADropOnAViewWithCellGapsLandsInTheCellDrawnThere) {
  StrokeApp t;
  View* v = t.mapView;
  v->zoom = 8;  // six screen pixels a canvas pixel
  v->fit = false;
  // With pan and area at zero, window positions are distances from the canvas corner.
  v->panX = v->panY = 0;
  v->areaX0 = v->areaY0 = 0;
  t.app.maps->grid.settings.gap = 12;
  // Canvas pixel (63, 31), the last of cell (3, 1), is drawn 3 gaps across
  // and 1 gap down from where it would be without gaps.
  t.app.maps->DropTileOnMap(v, TileCell{5}, 6 * 63 + 3 * 12 + 3, 6 * 31 + 12 + 3);
  EXPECT_EQ(t.cells().At(3, 1), TileCell{5});
  // The drop is at (417, 201). Divided by six without regard to the gaps that is pixel (69, 33),
  // which lies in cell (4, 2), so this cell shows whether the gaps were counted.
  EXPECT_EQ(t.cells().At(4, 2), EmptyTileCell());
}

TEST(MapTileDrops, ADropPlacesTheTileAndMakesItTheBrush) {
  StrokeApp t;
  View* second = t.app.NewView(t.map);
  // The other view is made active first, so the later check proves that the drop switched to the
  // view it landed on.
  t.app.workspace.activeView = t.mapView;
  t.cells().Set(2, 1, TileCell{12});
  float mx = 0, my = 0;
  CellOnScreen(*second, 2, 1, mx, my);
  t.app.maps->DropTileOnMap(second, TileCell{12}, mx, my);
  EXPECT_TRUE(t.Labels().empty());  // the cell held it already
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], TileCell{12});
  CellOnScreen(*second, 3, 1, mx, my);
  // The drop carries the whole cell value, not just the tile number.
  TileCell flipped{9, 1};
  t.app.maps->DropTileOnMap(second, flipped, mx, my);
  EXPECT_EQ(t.cells().At(3, 1), flipped);
  EXPECT_EQ(t.Labels(), std::vector<std::string>{"Drop tile"});
  EXPECT_EQ(t.app.workspace.activeView, second);
  EXPECT_EQ(t.Status(), "Tile 9 placed (it's the tile brush now).");
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], flipped);
  ASSERT_TRUE(t.map->undo.Undo());
  EXPECT_EQ(t.cells().At(3, 1), EmptyTileCell());

  // Refusals: outside the map, a closed tile set; nothing during a stroke.
  t.app.maps->DropTileOnMap(second, TileCell{1}, mx + 5000, my);
  EXPECT_EQ(t.Status(), "That's outside this layer's map.");
  // The flag is set by hand to stand for a stroke under way; the drop then returns before it
  // touches the map.
  t.app.strokes->tools.strokeActive = true;
  t.app.maps->DropTileOnMap(second, TileCell{1}, mx, my);
  EXPECT_EQ(t.cells().At(3, 1), EmptyTileCell());
  t.app.strokes->tools.strokeActive = false;
  // The position used next is a good one, so only the closed tile set can cause the refusal.
  t.map->map->tileSet = TileSetHandle();
  t.app.maps->DropTileOnMap(second, TileCell{1}, mx, my);
  EXPECT_EQ(t.Status(), "This layer's tile set isn't open.");
  EXPECT_EQ(t.cells().At(3, 1), EmptyTileCell());
}

TEST(MapTileDrops, ALayerThatTakesNoTilesRefusesTheDropAsAPressDoes) {
  struct Case {
    const char* what;
    // The superimposed case uses an id that belongs to no session here: the refusal looks only at
    // whether it is 0.
    std::function<void(MapLayerInfo&)> make;
    std::string status;
  } cases[] = {
      {"locked", [](MapLayerInfo& l) { l.locked = true; },
       "\"Ground\" is locked: unlock it in the Map layers panel to change it."},
      {"showing another map", [](MapLayerInfo& l) { l.shownMapId = 999; },
       "This layer shows another map (superimposed): paint on that map, or another layer here (Map layers panel: "
       "\"Make it this map's own\" to paint on it)."},
      {"object layer", [](MapLayerInfo& l) { l.content = ObjectLayerPart{}; },
       "This is an object layer: drop the tile on a tile layer."},
      {"image layer", [](MapLayerInfo& l) { l.content = ImageLayerPart{}; },
       "This is an image layer (one picture): move it with \"Scroll by dragging the map\", or paint on another "
       "layer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrokeApp t;
    c.make(t.map->map->layers[0]);
    float mx = 0, my = 0;
    CellOnScreen(*t.mapView, 2, 1, mx, my);
    t.app.maps->DropTileOnMap(t.mapView, TileCell{9}, mx, my);
    EXPECT_EQ(t.cells().At(2, 1), EmptyTileCell());
    EXPECT_TRUE(t.Labels().empty());
    EXPECT_EQ(t.Status(), c.status);
    // A refused drop returns before the brush is replaced, so the fixture's tile 7 is still there.
    EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], TileCell{7});
  }
}

TEST(MapTileDrops, UndoingADropAfterTilesSwappedGivesTheFormerTileItsNewNumber) {
  StrokeApp t;
  t.cells().Set(4, 4, TileCell{1});
  float mx = 0, my = 0;
  CellOnScreen(*t.mapView, 4, 4, mx, my);
  t.app.maps->DropTileOnMap(t.mapView, TileCell{3}, mx, my);
  ASSERT_EQ(t.cells().At(4, 4), TileCell{3});
  // Tiles 1 and 5 change places in the tile set. The undo step recorded tile 1 as the cell's
  // former content, so the swap has to renumber the recorded cells along with the live ones.
  ASSERT_TRUE(t.app.maps->MoveTile(*t.tiles, 16, 16, 1, 5, true));
  ASSERT_TRUE(t.map->undo.Undo());
  EXPECT_EQ(t.cells().At(4, 4), TileCell{5});
}

TEST(MapTileDrops, AltWithAPressOpensTheCellsTileInItsTileSet) {
  StrokeApp t;
  t.cells().Set(1, 0, TileCell{9});
  t.app.strokes->tools.altHeld = true;
  t.Press(1, 0);
  EXPECT_FALSE(t.app.strokes->tools.strokeActive);
  // Tile 9 is the second tile of the second row, and both corners are inclusive.
  EXPECT_EQ(t.tiles->selection.bounds, (IntRect{16, 16, 31, 31}));
  EXPECT_EQ(t.tiles->undo.UndoList().back().label, "Select tile");
  ASSERT_NE(t.app.workspace.activeView, nullptr);
  EXPECT_EQ(t.app.workspace.activeView->session, t.tiles);
  EXPECT_EQ(t.app.workspace.focusView, t.app.workspace.activeView);  // its window takes the focus
  EXPECT_TRUE(t.app.workspace.activeView->zoomRequest);
  // The 16 x 16 block in an 800 x 600 area: 16 times is 256 pixels; 24 times
  // would be 384, past 60 per cent of 600.
  EXPECT_EQ(t.app.workspace.activeView->requestedZoom, 11);
  // The middle of the block: 16 + 16 / 2.
  EXPECT_EQ(t.app.workspace.activeView->requestX, 24.0f);
  EXPECT_EQ(t.app.workspace.activeView->requestY, 24.0f);
  EXPECT_EQ(t.Status(),
            "Editing tile 9 (stored the right way round). Painting stays inside it; the map shows each change. "
            "Ctrl+D lets go.");

  struct Case {
    int32_t tile;
    const char* message;
  };
  // The sheet holds 8 x 4 tiles, numbered 0 to 31, so 32 is the first number past its end.
  for (const Case& c : {Case{-1, "That cell is empty: there's no tile to edit."},
                        Case{32, "That tile is outside the tile set."}}) {
    SCOPED_TRACE(c.tile);
    t.cells().Set(2, 0, TileCell{c.tile});
    // Pixel (40, 8) is in cell (2, 0), the one just set.
    t.app.maps->EditTileAt(t.mapView, 40, 8);
    EXPECT_EQ(t.Status(), c.message);
  }
  t.map->map->tileSet = TileSetHandle();
  // This is cell (1, 0), which still holds the valid tile 9, so the message can only come from the
  // closed tile set.
  t.app.maps->EditTileAt(t.mapView, 24, 8);
  EXPECT_EQ(t.Status(), "This layer's tile set isn't open.");
}

}  // namespace
}  // namespace qrl
