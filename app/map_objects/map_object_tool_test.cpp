// The object tool on a map view, driven through the map strokes of a headless
// App: placing, choosing, moving, sizing, turning and reshaping objects, with
// and without snapping, on square and other map shapes, and its keys.
#include "app/map_objects/map_object_tool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/shortcut_keys.h"
#include "app/tests/headless_app.h"
#include "app/tools/canvas_tool.h"
#include "document/tests/test_pictures.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// Gestures and keys go in through ToolMap, and the results are read back from the layer's objects,
// the chosen id, the undo labels, the status text and the recorded command lines. A test that
// needs a map builds its own ToolMap, so its undo list starts empty. Objects added with Put skip
// the undo list, which leaves only the tool's own steps in Labels. Modifier flags are plain fields
// that stay set until a test clears them, so their order around a gesture matters. The
// ObjectEditor tests skip the mouse and call the editing functions directly.
const std::vector<Rgb> kObjectToolColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 10 x 6 map of square cells (16 pixels unless told) whose layer 1, an
// object layer, is active; the view shows one map pixel per screen pixel, so
// the pick radius is 5 pixels.
struct ToolMap : testing::HeadlessApp {
  Session* map = nullptr;
  View* mapView = nullptr;

  explicit ToolMap(int32_t cellW = 16, int32_t cellH = 16, uint8_t shape = MapShape::kSquare,
                   const App::HeadlessOptions& options = testing::NoSettingsNoCanvas())
      : HeadlessApp(options) {
    // The picture is 160 x 96, which is 10 x 6 cells of 16 pixels; it stays that size when a test
    // asks for other cells. The session goes into the base's pointer as well as this one.
    map = session = app.AddSession(testing::PalettePicture(160, 96, kObjectToolColours));
    map->SetKind(MapContent());
    map->map->liveMap.tileWidth = cellW;
    map->map->liveMap.tileHeight = cellH;
    map->map->liveMap.shape.kind = shape;
    map->map->liveMap.Reset(10, 6);
    map->map->layers.resize(2);
    map->map->layers[0].name = "Ground";
    map->map->layers[1].name = "Objects 1";
    // Objects() dereferences the object part of this layer, so the part has to be in place before
    // any test asks for the list.
    map->map->layers[1].content = ObjectLayerPart{};
    map->map->activeLayer = 1;
    mapView = app.NewView(map);
    mapView->zoom = 4;
    app.workspace.activeView = mapView;
  }
  std::vector<MapObject>& Objects() { return map->map->layers[1].ObjectPart()->objects; }
  // Needs at least one object, since back() on an empty vector is undefined; the placing tests
  // assert the size first.
  MapObject& Last() { return Objects().back(); }
  void Press(int32_t x, int32_t y, bool right = false) { app.strokes->PressTool(mapView, x, y, right); }
  // Takes no view: the stroke begun by Press already belongs to one, so a Press has to come first.
  void Move(int32_t x, int32_t y) { app.strokes->DragTool(x, y); }
  void Release() { app.strokes->ReleaseTool(); }
  // Sends no Move between press and release, unlike DragFromTo, which sends one even when both
  // points are equal.
  void Click(int32_t x, int32_t y) {
    Press(x, y);
    Release();
  }
  void DragFromTo(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Press(x0, y0);
    Move(x1, y1);
    Release();
  }
  // The labels come oldest first, one for each undo step, so a merged run of edits shows as a
  // single entry.
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : map->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
  // Writes straight to the layer: no undo step, no new id and no change of the chosen object. The
  // reference holds only until the vector grows again.
  MapObject& Put(MapObject o) {
    Objects().push_back(std::move(o));
    return Objects().back();
  }
  // Presses `key` (nothing else) through the shortcut rules.
  bool Key(int32_t key, bool ctrl = false, bool shift = false) {
    KeyInput k;
    k.ctrl = ctrl;
    k.shift = shift;
    // Answers true for the one key whatever the second argument asks, while Ctrl and Shift travel
    // in their own fields.
    k.pressed = [key](int32_t asked, bool) { return asked == key; };
    // The result tells whether a shortcut took the key, so a test can also check that a key was
    // left alone.
    return RunShortcuts(app, k);
  }
};

// Leaves the kind at its default, which is the rectangle, as the list label test shows; callers
// set other fields afterwards.
MapObject Rect(int32_t id, double x, double y, double w, double h, double rotation = 0) {
  MapObject o;
  o.id = id;
  o.x = x;
  o.y = y;
  o.w = w;
  o.h = h;
  o.rotation = rotation;
  return o;
}

TEST(ObjectTool, EachModePlacesItsObjectAsOneStep) {
  struct Case {
    const char* what;
    int32_t mode;
    bool snap;
    Point press, release;
    uint8_t kind;
    double x, y, w, h;
  };
  // Snapped values go to the nearest multiple of 16. The drag from (37, 21) to (70, 50) becomes
  // (32, 16) to (64, 48), so 32 x 32; the point (41, 39) becomes (48, 32). The ellipse is dragged
  // backwards, yet its place is the smaller corner (37, 21) and its size stays positive: 70 - 37 =
  // 33 and 50 - 21 = 29.
  const Case cases[] = {
      {"a click with Rectangle: one cell", ObjectTool::kRectangle, false, {37, 21}, {37, 21}, MapObject::kRectangle,
       37, 21, 16, 16},
      {"a rectangle dragged out, snapped", ObjectTool::kRectangle, true, {37, 21}, {70, 50}, MapObject::kRectangle, 32,
       16, 32, 32},
      {"an ellipse dragged up and left", ObjectTool::kEllipse, false, {70, 50}, {37, 21}, MapObject::kEllipse, 37, 21,
       33, 29},
      {"a point placed and dragged", ObjectTool::kPoint, false, {40, 40}, {45, 52}, MapObject::kPoint, 45, 52, 0, 0},
      {"a point placed on the snap", ObjectTool::kPoint, true, {41, 39}, {41, 39}, MapObject::kPoint, 48, 32, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh map for each case, so the new object's id is 1 every time.
    ToolMap f;
    f.app.mapObjects->objectTool.mode = c.mode;
    f.app.mapObjects->objectTool.snap = c.snap;
    f.DragFromTo(c.press.x, c.press.y, c.release.x, c.release.y);
    ASSERT_EQ(f.Objects().size(), 1u);
    const MapObject& o = f.Last();
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.id, 1);
    EXPECT_EQ(f.map->chosenObject, 1);
    EXPECT_DOUBLE_EQ(o.x, c.x);
    EXPECT_DOUBLE_EQ(o.y, c.y);
    EXPECT_DOUBLE_EQ(o.w, c.w);
    EXPECT_DOUBLE_EQ(o.h, c.h);
    EXPECT_EQ(f.Labels(), std::vector<std::string>{"New object"});
    EXPECT_FALSE(f.app.strokes->tools.strokeActive);
    // One undo must empty the layer, which shows that press, drag and release together made a
    // single step.
    f.undo().Undo();
    EXPECT_TRUE(f.Objects().empty());
  }
}

TEST(ObjectTool, TextTileAndTemplatePlacing) {
  {
    SCOPED_TRACE("text on 8-pixel cells");
    // Cells of 8 pixels instead of 16, to go with the text size of 8 expected below.
    ToolMap f(8, 8);
    f.app.mapObjects->objectTool.mode = ObjectTool::kText;
    f.Click(20, 20);
    ASSERT_EQ(f.Objects().size(), 1u);
    EXPECT_EQ(f.Last().text, "Text");
    EXPECT_EQ(f.Last().textSize, 8);
    // Lower bounds only, so the exact measured size of the text is left open.
    EXPECT_GE(f.Last().w, 32);
    EXPECT_GE(f.Last().h, 10);
  }
  {
    SCOPED_TRACE("a tile from the brush grows up from the press");
    ToolMap f;
    f.app.mapObjects->objectTool.mode = ObjectTool::kTile;
    f.app.strokes->edit.tileBrush = TileBrush{};
    // Tile -1 means no tile: the click must place nothing and say why in the status line.
    f.app.strokes->edit.tileBrush.cells[0] = TileCell{-1};
    f.Click(30, 30);
    EXPECT_TRUE(f.Objects().empty());
    EXPECT_EQ(f.app.shell.status.text,
              "Pick a tile first (the Tiles panel, or right-click one on a map layer): it's placed as an object.");
    f.app.strokes->edit.tileBrush.cells[0] = TileCell{5, 1, 0};
    f.Click(30, 30);
    ASSERT_EQ(f.Objects().size(), 1u);
    EXPECT_EQ(f.Last().kind, MapObject::kTile);
    EXPECT_EQ(f.Last().tile, 5);
    EXPECT_TRUE(f.Last().flipX);
    EXPECT_DOUBLE_EQ(f.Last().x, 30);
    // A tile's place is its lower left corner, and its local box runs from (0, -h) to (w, 0). With
    // h = 16 the place is y = 30 + 16 = 46, so the tile covers 30 to 46 in both directions and the
    // press is its top left corner.
    EXPECT_DOUBLE_EQ(f.Last().y, 46);
    EXPECT_DOUBLE_EQ(f.Last().w, 16);
  }
  {
    SCOPED_TRACE("a copy of the current template");
    ToolMap f;
    f.app.mapObjects->objectTool.mode = ObjectTool::kTemplate;
    f.Click(30, 30);
    EXPECT_EQ(f.app.shell.status.text, "Choose a template first (Templates, below the objects).");
    MapObject t = Rect(3, 0, 0, 20, 10);
    t.name = "Door";
    t.properties.push_back(Property{"hp", PropertyKind::Int, "", "5", {}});
    f.head().templates.push_back(t);
    // This holds the template's id, not its index: the only template has id 3 and sits at index 0.
    f.app.mapObjects->objectTool.currentTemplate = 3;
    f.Click(30, 31);
    f.Click(60, 31);
    ASSERT_EQ(f.Objects().size(), 2u);
    for (const MapObject& o : f.Objects()) {
      EXPECT_EQ(o.templateId, 3);
      EXPECT_EQ(o.name, "Door");
      EXPECT_EQ(o.properties, t.properties);
      // Snapping is off unless a test turns it on; with it on, 31 would have become 32.
      EXPECT_DOUBLE_EQ(o.y, 31);
    }
    // The ids count the layer's objects alone: the template's id 3 does not push them up, and the
    // first click, which was refused, used none.
    EXPECT_EQ(f.Objects()[1].id, 2);
    EXPECT_EQ(f.Labels(), (std::vector<std::string>{"New object", "New object"}));
  }
}

TEST(ObjectTool, SnapCellCtrlAndMapShapes) {
  struct Case {
    const char* what;
    int32_t cellW, cellH;
    uint8_t shape;
    bool snap, ctrl;
    double x, y;  // where a point pressed at (21, 13) lands
  };
  // Ctrl reverses the snap setting for the gesture. On square cells (21, 13) goes to (16, 16). The
  // other shapes snap to half a cell each way: 32 x 16 gives steps of 16 and 8, so 21 goes to 16
  // and 13 to 16, where a whole cell would have put x at 32; 14 x 12 gives steps of 7 and 6, so 21
  // stays and 13 goes to 12.
  const Case cases[] = {
      {"snap on, Ctrl held: no snapping", 16, 16, MapShape::kSquare, true, true, 21, 13},
      {"snap off, Ctrl held: snapping", 16, 16, MapShape::kSquare, false, true, 16, 16},
      {"isometric 32 x 16: half cells", 32, 16, MapShape::kIsometric, true, false, 16, 16},
      {"staggered 32 x 16: half cells", 32, 16, MapShape::kStaggered, true, false, 16, 16},
      {"hexagonal 14 x 12: half cells", 14, 12, MapShape::kHexagonal, true, false, 21, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolMap f(c.cellW, c.cellH, c.shape);
    f.app.mapObjects->objectTool.mode = ObjectTool::kPoint;
    f.app.mapObjects->objectTool.snap = c.snap;
    // Set before the click, because the press already decides where the point lands.
    f.app.strokes->tools.objectDrag.ctrl = c.ctrl;
    f.Click(21, 13);
    ASSERT_EQ(f.Objects().size(), 1u);
    EXPECT_DOUBLE_EQ(f.Last().x, c.x);
    EXPECT_DOUBLE_EQ(f.Last().y, c.y);
    // Moving it by the arrow keys and choosing it back work on every shape.
    f.app.mapObjects->objectTool.mode = ObjectTool::kChoose;
    // Placing the point chose it, so the choice is cleared first; otherwise the check below would
    // pass without a hit.
    f.map->chosenObject = 0;
    // 8 pixels above the point's place is further than the pick radius of 5, so a point can also
    // be hit above its place, not just near it.
    f.Press(int32_t(c.x), int32_t(c.y) - 8);
    EXPECT_EQ(f.map->chosenObject, 1);
    f.Release();
  }
}

TEST(ObjectTool, ChooseMovesSizesAndTurns) {
  ToolMap f;
  f.Put(Rect(1, 16, 16, 32, 16));
  f.Put(Rect(2, 100, 50, 20, 10, 30));
  // A click on empty ground chooses nothing; on an object, chooses and moves it.
  f.Click(150, 90);
  EXPECT_EQ(f.map->chosenObject, 0);
  f.app.mapObjects->objectTool.snap = true;
  f.DragFromTo(20, 20, 37, 29);
  EXPECT_EQ(f.map->chosenObject, 1);
  EXPECT_EQ(f.app.shell.status.text, "Rectangle, id 1: drag to move it, its corner to size it; Delete removes it.");
  // The drag of (17, 9) would take the place from (16, 16) to (33, 25); the nearest grid corner is
  // (32, 32).
  EXPECT_DOUBLE_EQ(f.Objects()[0].x, 32);
  EXPECT_DOUBLE_EQ(f.Objects()[0].y, 32);
  // Its size corner (64, 48) snaps while the object is not turned.
  f.DragFromTo(64, 48, 90, 70);
  // The pointer at (90, 70) is nearest to the grid corner (96, 64); less the place (32, 32) that
  // leaves 64 x 32.
  EXPECT_DOUBLE_EQ(f.Objects()[0].w, 64);
  EXPECT_DOUBLE_EQ(f.Objects()[0].h, 32);
  // A turned object's corner does not snap.
  f.map->chosenObject = 2;
  const MapPoint corner = ObjectSizeHandle(f.Objects()[1]);
  // A copy, because the drag changes the object while the expected size must be worked out from
  // its frame before the drag.
  const MapObject start = f.Objects()[1];
  const MapPoint target = ObjectToLayer(start, 30, 15);
  // The tool takes whole pixels, so the target is rounded here and the rounded pixel is turned
  // back into the local frame below to get the expected size.
  const int32_t tx = int32_t(std::lround(target.x)), ty = int32_t(std::lround(target.y));
  f.DragFromTo(int32_t(std::lround(corner.x)), int32_t(std::lround(corner.y)), tx, ty);
  const MapPoint local = LayerToObject(start, tx, ty);
  // Guards the test itself: if the expected width were a multiple of 16, a snapped and an
  // unsnapped result would look alike. Here it is 30.
  EXPECT_NE(std::fmod(std::round(local.x), 16.0), 0.0);
  EXPECT_DOUBLE_EQ(f.Objects()[1].w, std::round(local.x));
  EXPECT_DOUBLE_EQ(f.Objects()[1].h, std::round(local.y));
  // The click on empty ground and the change of choice leave no step.
  EXPECT_EQ(f.Labels(), (std::vector<std::string>{"Move object", "Size object", "Size object"}));
}

TEST(ObjectTool, TurningKeepsTheCentreAndStepsWithShift) {
  struct Case {
    const char* what;
    Point to;
    bool shift;
    double angle;
  };
  // The rectangle 40 x 20 at (100, 100): its centre is (120, 110).
  const Case cases[] = {
      {"to the right: 90", {180, 110}, false, 90},
      {"to the left: 270 is -90", {60, 110}, false, -90},
      {"straight down: 180", {120, 170}, false, 180},
      {"with Shift: a multiple of 15", {170, 80}, true, 60},
      {"without Shift: a whole degree", {170, 80}, false, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolMap f;
    f.Put(Rect(1, 100, 100, 40, 20));
    f.map->chosenObject = 1;
    // With no turn yet, the handle lies at (120, 100 - 18) = (120, 82). The lift of 18 has to
    // match the tool's own closely enough for the press to hit the handle.
    const MapPoint knob = ObjectTurnHandle(f.Objects()[0], 18);
    f.app.strokes->tools.shiftHeld = c.shift;
    f.DragFromTo(int32_t(knob.x), int32_t(knob.y), c.to.x, c.to.y);
    const MapObject& o = f.Objects()[0];
    // Angles run clockwise from straight up. (170, 80) is 50 right of and 30 above the centre,
    // which is 59.04 degrees: 59 as a whole degree, 60 as the nearest multiple of 15. Straight
    // down is 180, never -180.
    EXPECT_DOUBLE_EQ(o.rotation, c.angle);
    // (20, 10) is the middle of the 40 x 20 box. Turning moves the object's place, so the centre
    // is what stays put; the sine and cosine leave tiny errors, hence the tolerance.
    const MapPoint centre = ObjectToLayer(o, 20, 10);
    EXPECT_NEAR(centre.x, 120, 1e-9);
    EXPECT_NEAR(centre.y, 110, 1e-9);
    EXPECT_EQ(f.Labels(), std::vector<std::string>{"Turn object"});
  }
}

TEST(ObjectTool, PolygonsArePointedFinishedAndReshaped) {
  ToolMap f;
  f.app.mapObjects->objectTool.mode = ObjectTool::kPolygon;
  f.Click(10, 10);
  f.Click(50, 10);
  EXPECT_EQ(f.app.shell.status.text, "2 points: double-click, Enter or right-click finishes; Escape drops it.");
  f.Click(10, 40);
  EXPECT_TRUE(f.Key(kKeyEnter));
  ASSERT_EQ(f.Objects().size(), 1u);
  EXPECT_EQ(f.Last().kind, MapObject::kPolygon);
  // Points are kept relative to the first one clicked, which becomes the object's place: (50, 10)
  // less (10, 10) is (40, 0).
  EXPECT_EQ(f.Last().points, (std::vector<MapPoint>{{0, 0}, {40, 0}, {0, 30}}));
  // The clicks that only gathered points made no steps; the finished shape is one.
  EXPECT_EQ(f.Labels(), std::vector<std::string>{"New polygon"});

  // A polyline of one point makes nothing; Escape drops the points.
  f.app.mapObjects->objectTool.mode = ObjectTool::kPolyline;
  f.Click(100, 80);
  // A right press finishes the shape at once, before any release.
  f.Press(0, 0, true);
  EXPECT_TRUE(f.app.mapObjects->objectTool.pending.empty());
  f.Click(100, 80);
  EXPECT_TRUE(f.Key(kKeyEscape));
  EXPECT_EQ(f.app.shell.status.text, "Dropped.");
  // Choosing another mode drops them too.
  f.Click(100, 80);
  // Goes through the function because assigning the mode field, as the lines above do, leaves the
  // pending points alone.
  SetObjectToolMode(*f.app.mapObjects, ObjectTool::kChoose);
  EXPECT_TRUE(f.app.mapObjects->objectTool.pending.empty());
  EXPECT_EQ(f.Objects().size(), 1u);

  // Alt-click on a corner of the triangle: too few points.
  f.map->chosenObject = 1;
  f.app.strokes->tools.altHeld = true;
  // (50, 10) on the layer is the corner (40, 0) of the triangle placed at (10, 10).
  f.Click(50, 10);
  EXPECT_EQ(f.app.shell.status.text, "It needs at least 3 points.");
  EXPECT_EQ(f.Last().points.size(), 3u);
  // Cleared before the next gesture, which would otherwise try to take a point away.
  f.app.strokes->tools.altHeld = false;
  // A double-click on the closing side (0, 30)-(0, 0) puts a point after the last.
  f.app.strokes->tools.doubleClick = true;
  // The press at (10, 25) lies on the closing side, and the new point follows the drag to (4, 25),
  // which is (-6, 15) from the place (10, 10).
  f.DragFromTo(10, 25, 4, 25);
  f.app.strokes->tools.doubleClick = false;
  EXPECT_EQ(f.Last().points, (std::vector<MapPoint>{{0, 0}, {40, 0}, {0, 30}, {-6, 15}}));
  // Dragging a corner moves it; Alt-click now takes one away.
  f.DragFromTo(50, 10, 60, 12);
  // The pointer less the place: (60, 12) - (10, 10) = (50, 2).
  EXPECT_EQ(f.Last().points[1], (MapPoint{50, 2}));
  f.app.strokes->tools.altHeld = true;
  f.Click(60, 12);
  f.app.strokes->tools.altHeld = false;
  EXPECT_EQ(f.Last().points, (std::vector<MapPoint>{{0, 0}, {0, 30}, {-6, 15}}));
  // Putting a point in and dragging it is one step with the same label as moving one. The refused
  // Alt-click and the dropped polylines left none.
  EXPECT_EQ(f.Labels(),
            (std::vector<std::string>{"New polygon", "Move a point", "Move a point", "Take a point away"}));
}

// The chosen object's keys run commands, so a macro records them: the
// arrows nudge it (10 pixels with Shift) as one step, Escape lets it go,
// Delete deletes it, before the selection's keys.
TEST(ObjectTool, KeysDeleteNudgeAndKeepToTheirLayer) {
  ToolMap f(16, 16, MapShape::kSquare, testing::NoSettingsNoCanvas());
  ASSERT_TRUE(f.started);
  f.Put(Rect(4, 16, 16, 16, 16));
  EXPECT_FALSE(f.Key(kKeyRight));  // nothing chosen
  // The command refuses with the same condition that made the key do nothing. It runs before
  // recording starts, so it is not in the list checked at the end.
  EXPECT_EQ(f.app.RunCommandLine("map.object_nudge dx=1").message,
            "Nudge object: no object on the active object layer is chosen.");
  cmd::Registry& registry = f.app.commands.registry;
  registry.recording = true;
  f.map->chosenObject = 4;
  EXPECT_TRUE(f.Key(kKeyRight));
  EXPECT_TRUE(f.Key(kKeyDown, false, true));
  EXPECT_TRUE(f.Key(kKeyLeft));
  // x goes 16, 17 and back to 16, while Shift and Down add 10 to y. The three nudges of the same
  // object merge into one step.
  EXPECT_DOUBLE_EQ(f.Objects()[0].x, 16);
  EXPECT_DOUBLE_EQ(f.Objects()[0].y, 26);
  EXPECT_EQ(f.Labels(), std::vector<std::string>{"Nudge object"});
  // With Ctrl, Delete is not the object's key, whereas Escape further down still works with Ctrl
  // held.
  EXPECT_FALSE(f.Key(kKeyDelete, true));
  EXPECT_EQ(f.Objects().size(), 1u);
  // The chosen object on another layer: the keys do nothing.
  f.map->map->activeLayer = 0;
  EXPECT_FALSE(f.Key(kKeyRight));
  f.map->map->activeLayer = 1;
  EXPECT_TRUE(f.Key(kKeyEscape, true));
  EXPECT_EQ(f.map->chosenObject, 0);
  f.map->chosenObject = 4;
  // With cells selected too, Delete is the object's.
  f.map->selection = Selection::Rectangle(0, 0, 1, 1, 10, 6);
  EXPECT_TRUE(f.Key(kKeyDelete));
  EXPECT_TRUE(f.Objects().empty());
  EXPECT_EQ(f.map->chosenObject, 0);
  EXPECT_FALSE(f.map->selection.Empty());
  EXPECT_EQ(f.Labels(), (std::vector<std::string>{"Nudge object", "Delete object"}));
  // Each nudge is recorded on its own even though undo merges them, and keys that did nothing
  // leave no line.
  EXPECT_EQ(registry.recorded, (std::vector<std::string>{"map.object_nudge dx=1 dy=0", "map.object_nudge dx=0 dy=10",
                                                         "map.object_nudge dx=-1 dy=0", "map.object_deselect",
                                                         "map.object_delete id=4"}));
  // The first undo brings the object back, the second takes back all three nudges at once, so y
  // returns to 16.
  f.undo().Undo();
  f.undo().Undo();
  EXPECT_DOUBLE_EQ(f.Objects()[0].y, 16);
}

// What a finished gesture leaves in a macro being recorded is its command
// line, one a gesture: played back on a fresh map, the objects come out the
// same; the drag's own live changes are no part of it.
TEST(ObjectTool, EachGestureIsOneCommandLineAMacroPlaysBack) {
  ToolMap f;
  cmd::Registry& registry = f.app.commands.registry;
  registry.recording = true;
  f.app.mapObjects->objectTool.mode = ObjectTool::kRectangle;
  f.DragFromTo(37, 21, 70, 50);  // a rectangle, id 1
  f.app.mapObjects->objectTool.mode = ObjectTool::kChoose;
  f.DragFromTo(40, 30, 50, 35);  // moved
  // Taken afresh after the move: the place is now (47, 26) and the size 33 x 29, so the corner is
  // at (80, 55). The turn handle below is likewise computed after the sizing.
  const MapPoint corner = ObjectSizeHandle(f.Objects()[0]);
  f.DragFromTo(int32_t(corner.x), int32_t(corner.y), int32_t(corner.x) + 6, int32_t(corner.y) + 4);  // sized
  const MapPoint knob = ObjectTurnHandle(f.Objects()[0], 18);
  f.DragFromTo(int32_t(knob.x), int32_t(knob.y), int32_t(knob.x) + 40, int32_t(knob.y) + 30);  // turned
  f.Click(150, 90);  // nothing there: no line
  f.app.mapObjects->objectTool.mode = ObjectTool::kPolygon;
  f.Click(10, 60);
  f.Click(50, 60);
  f.Click(10, 90);
  EXPECT_TRUE(f.Key(kKeyEnter));  // a triangle, id 2
  f.app.mapObjects->objectTool.mode = ObjectTool::kChoose;
  f.map->chosenObject = 2;
  f.DragFromTo(50, 60, 60, 62);  // a corner moved
  f.app.strokes->tools.doubleClick = true;
  f.DragFromTo(10, 75, 4, 75);  // a point put in on the closing side
  f.app.strokes->tools.doubleClick = false;
  f.app.strokes->tools.altHeld = true;
  f.Click(60, 62);  // the moved corner taken away
  f.app.strokes->tools.altHeld = false;
  // Stops before the checks and the undo below, so that the recorded lines are the gestures alone.
  registry.recording = false;
  EXPECT_EQ(f.Labels(), (std::vector<std::string>{"New object", "Move object", "Size object", "Turn object",
                                                  "New polygon", "Move a point", "Move a point",
                                                  "Take a point away"}));
  ASSERT_EQ(registry.recorded.size(), 8u);
  const std::vector<std::string> commands = {"map.object",       "map.object_move",  "map.object_size",
                                             "map.object_turn",  "map.object_path",  "map.object_point",
                                             "map.object_point", "map.object_point"};
  std::string text;
  for (size_t i = 0; i < registry.recorded.size(); ++i) {
    // Compares only the command name, up to the first space; the arguments are proved by playing
    // the lines back.
    EXPECT_EQ(registry.recorded[i].substr(0, registry.recorded[i].find(' ')), commands[i]) << registry.recorded[i];
    text += registry.recorded[i] + "\n";
  }
  ToolMap played;
  // The lines run on a map where no mode was set and nothing was chosen by hand, so they must
  // carry all they need themselves.
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.Objects(), f.Objects());
  EXPECT_EQ(played.Labels(), f.Labels());
  // One undo takes back one gesture.
  const std::vector<MapPoint> points = f.Objects()[1].points;
  f.undo().Undo();
  // The last gesture took a point away, so undoing it alone gives one point more than the copy
  // made just before.
  EXPECT_EQ(f.Objects()[1].points.size(), points.size() + 1);
}

TEST(ObjectTool, ALockedLayerRefusesWithASentence) {
  ToolMap f;
  f.map->map->layers[1].locked = true;
  f.app.mapObjects->objectTool.mode = ObjectTool::kRectangle;
  f.Click(30, 30);
  EXPECT_TRUE(f.Objects().empty());
  EXPECT_FALSE(f.app.shell.status.text.empty());
  // The refusal comes at the press: no stroke is left running and no step is made.
  EXPECT_FALSE(f.app.strokes->tools.strokeActive);
  EXPECT_TRUE(f.Labels().empty());
}

TEST(ObjectTool, EscapeDuringADragPutsTheObjectsBack) {
  ToolMap f;
  f.Put(Rect(1, 16, 16, 16, 16));
  f.Press(20, 20);
  f.Move(80, 60);
  // The object already moves during the drag, before any release: 16 + (80 - 20) = 76. Cancelling
  // therefore has to put the old state back.
  EXPECT_DOUBLE_EQ(f.Objects()[0].x, 76);
  f.app.strokes->CancelStroke();
  EXPECT_DOUBLE_EQ(f.Objects()[0].x, 16);
  EXPECT_FALSE(f.app.strokes->tools.strokeActive);
  f.app.mapObjects->objectTool.mode = ObjectTool::kRectangle;
  f.Press(90, 70);
  f.app.strokes->CancelStroke();
  EXPECT_EQ(f.Objects().size(), 1u);
  // The cancelled rectangle must not stay chosen, since no object with its id is left.
  EXPECT_EQ(f.map->chosenObject, 0);
  EXPECT_TRUE(f.Labels().empty());
}

TEST(ObjectEditor, EditsAreOneStepEach) {
  ToolMap f;
  f.Put(Rect(1, 16, 16, 16, 16));
  // Typing a name letter by letter: one step.
  for (const char* name : {"D", "Do", "Door"}) {
    // The edit is made on a copy, which then replaces the object with the same id on layer index
    // 1.
    MapObject edited = f.Objects()[0];
    edited.name = name;
    EXPECT_TRUE(ChangeObjectFromPanel(*f.app.mapObjects, *f.map, 1, edited));
  }
  EXPECT_EQ(f.Labels(), std::vector<std::string>{"Change object"});
  EXPECT_EQ(DuplicateMapObject(*f.app.mapObjects, *f.map, 1, f.Objects()[0]), 2);
  // One cell to the right: 16 + 16 = 32.
  EXPECT_DOUBLE_EQ(f.Objects()[1].x, 32);
  EXPECT_EQ(f.map->chosenObject, 2);
  EXPECT_TRUE(MapObjectToTop(*f.app.mapObjects, *f.map, 1, 1));
  // Later in the list means drawn later, so id 1 now comes after its duplicate, id 2.
  EXPECT_EQ(f.Objects()[1].id, 1);
  EXPECT_FALSE(ObjectBackToTemplate(*f.app.mapObjects, *f.map, 1, 1));  // no copy
  EXPECT_FALSE(DeleteMapObjectById(*f.app.mapObjects, *f.map, 1, 99));
  // The two refused edits above added no step.
  EXPECT_EQ(f.Labels(), (std::vector<std::string>{"Change object", "Duplicate object", "Object to the top"}));

  // A copy of a template that was deleted: "(gone)", and As the template does nothing.
  MapObject copy = Rect(5, 0, 0, 8, 8);
  copy.templateId = 9;
  f.Put(copy);
  EXPECT_EQ(FindTemplate(*f.map, 9), nullptr);
  EXPECT_FALSE(ObjectBackToTemplate(*f.app.mapObjects, *f.map, 1, 5));
  EXPECT_EQ(ObjectOwnedText(copy), "only its place");
  // Put took its own copy, so this changes the local object only and the one on the map still has
  // no overrides.
  copy.overrides = MapObject::kOverrideName | MapObject::kOverrideSize;
  copy.ownProps = {"hp"};
  // Override labels come first, in bit order, and the object's own property names follow them.
  EXPECT_EQ(ObjectOwnedText(copy), "name, size, hp");
  // Works though template 9 does not exist, because the copy already holds its own values; only
  // the link is cut.
  EXPECT_TRUE(CutObjectLoose(*f.app.mapObjects, *f.map, 1, 5));
  EXPECT_EQ(f.Objects().back().templateId, 0);
}

TEST(ObjectEditor, ListLabelsAndFieldLimits) {
  MapObject o = Rect(1, 0, 0, 4, 4);
  // The space after the kind stays even when the name is empty, which is also why the next label
  // has two spaces before the colon.
  EXPECT_EQ(ObjectListLabel(o), "Rectangle ");
  o.className = "Door";
  EXPECT_EQ(ObjectListLabel(o), "Rectangle  : Door");
  o.visible = false;
  o.name = std::string(300, 'n');
  // Uncut it would be 9 + 10 + 300 + 7 = 326 bytes. At 159 the two prefixes leave room for 140
  // letters of the name, and the class is cut off entirely.
  EXPECT_EQ(ObjectListLabel(o).size(), 159u);
  o.textSize = 1000;
  o.tile = -7;
  o.w = -3;
  KeepObjectFieldsInRange(o);
  EXPECT_EQ(o.textSize, 512);
  EXPECT_EQ(o.tile, -1);
  EXPECT_EQ(o.w, 0);
  MapObject t = Rect(1, 0, 0, 0, 10);
  ChooseObjectKind(t, MapObject::kPolyline);
  // The width of 0 is replaced by 16, while the height of 10 is above 0 and is kept.
  EXPECT_EQ(t.points, (std::vector<MapPoint>{{0, 0}, {16, 0}, {0, 10}}));
}

TEST(ObjectEditor, DeletingATemplateLeavesItsCopiesAsTheyAre) {
  ToolMap f;
  MapObject t = Rect(2, 0, 0, 10, 10);
  t.className = "Crate";
  f.head().templates.push_back(t);
  MapObject copy = t;
  copy.id = 1;
  copy.x = 40;
  copy.templateId = 2;
  copy.overrides = MapObject::kOverrideName;
  f.Put(copy);
  f.app.mapObjects->objectTool.currentTemplate = 2;
  EXPECT_EQ(TemplateCopyCount(*f.map, 2), 1);
  EXPECT_TRUE(DeleteTemplateKeepCopies(*f.app.mapObjects, *f.map, 2));
  EXPECT_TRUE(f.head().templates.empty());
  EXPECT_EQ(f.Objects()[0].templateId, 0);
  // The class was not among the copy's overrides, yet it stays, because the copy carries the value
  // itself.
  EXPECT_EQ(f.Objects()[0].className, "Crate");
  // The tool must not go on pointing at an id that no template has; 0 means none.
  EXPECT_EQ(f.app.mapObjects->objectTool.currentTemplate, 0);
  f.undo().Undo();
  // One undo restores both the template and the copy's link to it, so the two can't come apart.
  EXPECT_EQ(f.head().templates.size(), 1u);
  EXPECT_EQ(f.Objects()[0].templateId, 2);
}

}  // namespace
}  // namespace qrl
