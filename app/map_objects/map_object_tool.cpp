// The object tool on a map view: a press chooses, places or starts an object,
// a drag moves, sizes, reshapes or turns it as it goes, and the release puts
// the objects back as they were and runs the gesture's command line (its one
// undo step, and what a macro records); a few keys finish a shape, delete or
// nudge.
#include "app/map_objects/map_object_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/map_objects/map_objects_module.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/edit_state.h"
#include "app/maps/map_layers.h"
#include "app/map_objects/object_templates.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/shortcut_keys.h"
#include "base/json.h"
#include "commands/command_line.h"
#include "document/layer_placement.h"

namespace qrl {

namespace {

constexpr double kObjectToolPi = 3.141592653589793;

// What the tool's steps reach: the module (the tool's state, its undo
// steps), the tools' state (the object drag is a stroke; the keys held) and
// the status line.
struct ToolReach {
  MapObjectModule& module;
  PaintTools& tools;
  const ModuleContext& context;
};

// ---- The measures of the press ----------------------------------------------

struct ObjectToolMeasures {
  double r = 5;         // the pick radius, layer pixels
  double lift = 18;     // the turn handle's height over the box, layer pixels
  double pinHigh = 16;  // a point's pin above its place
  double pinWide = 6;   // half a pin's width
  double cw = 1, ch = 1;  // the snap cell
  int32_t ox = 0, oy = 0;  // the active layer's offset
};

// Handle sizes are fixed in screen pixels, so they are divided by the view's scale to get layer
// pixels: at scale 2 the pick radius is 5 / 2 = 2.5 and the turn handle stands 18 / 2 = 9 above
// the box. Without a view the scale counts as 1.
ObjectToolMeasures MeasuresFor(const Session& s, const View* view) {
  ObjectToolMeasures m;
  float sx = 1, sy = 1;
  if (view && view->session) {
    const PixelScale scale = ViewPixelScale(*view);
    sx = scale.x;
    sy = scale.y;
  }
  // The floor of 0.01 keeps the divisions below from dividing by zero at a tiny scale.
  const double px = std::max(double(sx), 0.01), py = std::max(double(sy), 0.01);
  m.r = 5 / px;
  m.lift = 18 / py;
  m.pinHigh = 16 / py;
  m.pinWide = std::max(6 / px, 2 * m.r);
  const TileMap& live = s.map->liveMap;
  int32_t cw = live.tileWidth, ch = live.tileHeight;
  // Maps that aren't square snap to half cells, so a 64 by 32 tile gives steps of 32 by 16.
  // Halving a size of 1 gives 0, which the max below lifts back to 1, so the cell is never empty.
  if (live.shape.kind != MapShape::kSquare) {
    cw /= 2;
    ch /= 2;
  }
  m.cw = std::max(cw, 1);
  m.ch = std::max(ch, 1);
  MapLayerOffset(s.map->layers, s.map->activeLayer, m.ox, m.oy);
  return m;
}

// Ctrl reverses the setting for as long as it is held: with snapping on it places freely, with
// snapping off it snaps.
bool Snapping(const ToolReach& reach) { return reach.module.objectTool.snap != reach.tools.objectDrag.ctrl; }

// A layer point snapped to the cell when snapping, else rounded.
MapPoint Placed(const ToolReach& reach, const ObjectToolMeasures& m, double x, double y) {
  if (Snapping(reach)) return {SnapToCell(x, m.cw), SnapToCell(y, m.ch)};
  return {RoundMapCoord(x), RoundMapCoord(y)};
}

// Null for an index outside the map's layers and for a layer that holds no objects, so callers can
// test both cases at once.
std::vector<MapObject>* LayerObjects(Session& s, int32_t layer) {
  if (layer < 0 || size_t(layer) >= s.map->layers.size()) return nullptr;
  ObjectLayerPart* part = s.map->layers[size_t(layer)].ObjectPart();
  return part ? &part->objects : nullptr;
}

// The chosen object when it lies on `layer`; null otherwise. A chosen id that
// is on no layer any more is forgotten.
MapObject* ChosenOn(Session& s, int32_t layer) {
  // Id 0 stands for no choice.
  if (s.chosenObject == 0) return nullptr;
  const std::optional<MapObjectPlace> place = FindMapObject(s.map->layers, s.chosenObject);
  if (!place) {
    s.chosenObject = 0;
    return nullptr;
  }
  if (place->layer != layer) return nullptr;
  // The pointer leads into the layer's vector, so it must not be kept across anything that adds or
  // removes objects or replaces the list.
  return &(*LayerObjects(s, layer))[place->index];
}

bool Near(const MapPoint& a, double x, double y, double d) {
  return std::fabs(a.x - x) <= d && std::fabs(a.y - y) <= d;
}

bool IsPath(const MapObject& o) { return o.kind == MapObject::kPolygon || o.kind == MapObject::kPolyline; }

std::string ChosenStatus(const MapObject& o) {
  std::string text = MapObjectKindLabel(o.kind);
  if (!o.name.empty()) text += " \"" + o.name + "\"";
  text += ", id " + std::to_string(o.id) + ": drag to move it";
  if (ObjectHasSizeCorner(o)) text += ", its corner to size it";
  return text + "; Delete removes it.";
}

std::string Coord(double v) { return json::FormatNumber(v); }

// Runs a gesture's command line, so a macro records it and its undo step is
// the registry's; only a refusal goes to the status line.
void RunGestureLine(const ToolReach& reach, const std::string& command, const cmd::ArgMap& args) {
  const cmd::Result result = reach.context.Registry().RunLine(cmd::FormatLine(command, args));
  if (!result.ok) reach.context.SetStatus(result.message);
}

// The map.object arguments of a new object the tool made on `layer`: a
// template's copy by its template and place, any other by its shape, place,
// size and what its kind has.
cmd::ArgMap NewObjectArgs(const MapObject& o, int32_t layer) {
  // The coordinates go through the JSON number format, so the line a macro records holds them as
  // text.
  cmd::ArgMap args{{"layer", std::to_string(layer)}, {"x", Coord(o.x)}, {"y", Coord(o.y)}};
  // A copy returns early with only its layer, place and template; size and content are left to the
  // template.
  if (o.templateId != 0) {
    args["template"] = std::to_string(uint32_t(o.templateId));
    return args;
  }
  // Kinds beyond kText use the word of kText, which keeps the index inside the table.
  args["shape"] = kObjectShapeWords[std::min<size_t>(o.kind, MapObject::kText)];
  args["w"] = Coord(o.w);
  args["h"] = Coord(o.h);
  if (o.kind == MapObject::kTile) {
    args["tile"] = std::to_string(o.tile);
    args["flip_x"] = o.flipX ? "true" : "false";
    args["flip_y"] = o.flipY ? "true" : "false";
  } else if (o.kind == MapObject::kText) {
    args["text"] = o.text;
    args["size"] = std::to_string(o.textSize);
  }
  return args;
}

// The drag starts on `object` (already in the layer and chosen).
void StartObjectDrag(const ToolReach& reach, View* view, const MapObject& object, int32_t kind, int32_t point) {
  // The start is a copy, because the drag works out each new state from it while the object itself
  // changes. `tool.before` must already hold the layer's list, since the release compares with it
  // and puts it back. Marking the stroke active with its view is what lets DragMapObject find the
  // session.
  ObjectTool& tool = reach.module.objectTool;
  tool.start = object;
  tool.drag = kind;
  tool.dragPoint = point;
  reach.tools.strokeActive = true;
  reach.tools.strokeView = view;
  reach.tools.strokeButton = 0;
  reach.tools.mapStroke.mode = MapStrokeMode::ObjectDrag;
  reach.tools.mapStroke.rightButton = false;
}

// Finishes the polygon or polyline being drawn: a new object when there are
// enough points; the points are dropped either way.
void FinishPendingShape(const ToolReach& reach, Session& s) {
  ObjectTool& tool = reach.module.objectTool;
  // The points are taken out before the checks, so a shape with too few of them is dropped as
  // well, and nothing is pending while the command runs.
  std::vector<MapPoint> points = std::move(tool.pending);
  tool.pending.clear();
  const bool polygon = tool.mode == ObjectTool::kPolygon;
  // The shape goes to the layer its points were placed on, and needs three points for a polygon or
  // two for a polyline.
  std::vector<MapObject>* objects = LayerObjects(s, tool.pendingLayer);
  if (!objects || points.size() < (polygon ? 3u : 2u)) return;
  std::string text;
  // Builds pairs parted by spaces, such as "0,0 16,0 16,16".
  for (const MapPoint& p : points) text += (text.empty() ? "" : " ") + Coord(p.x) + "," + Coord(p.y);
  RunGestureLine(reach, "map.object_path",
                 {{"shape", polygon ? "polygon" : "polyline"},
                  {"points", text},
                  {"layer", std::to_string(tool.pendingLayer)}});
}

// The Choose mode's press on the chosen object's handles; true when one was
// hit (or the press ended there).
bool PressHandles(const ToolReach& reach, View* view, Session& s, int32_t layer, const ObjectToolMeasures& m, double px,
                  double py) {
  // The handles are tried in a fixed order, and the first hit wins: turn handle, Alt on a point,
  // double-click on a side, drag of a point, size corner. Alt and double-click come before the
  // plain point drag because that one would otherwise take the same press.
  MapObject* chosen = ChosenOn(s, layer);
  if (!chosen) return false;
  MapObject& o = *chosen;
  ObjectTool& tool = reach.module.objectTool;
  const double r = m.r;
  // The turn handle gets a reach half as large again as the others, 7.5 screen pixels instead of 5
  // at the same scale on both axes. A point object has no handle to turn.
  if (o.kind != MapObject::kPoint && Near(ObjectTurnHandle(o, m.lift), px, py, 1.5 * r)) {
    StartObjectDrag(reach, view, o, ObjectTool::kTurn, -1);
    return true;
  }
  if (IsPath(o) && reach.tools.altHeld) {
    for (size_t i = 0; i < o.points.size(); ++i) {
      if (!Near(ObjectToLayer(o, o.points[i].x, o.points[i].y), px, py, r)) continue;
      const size_t least = o.kind == MapObject::kPolygon ? 3 : 2;
      // A refused removal still returns true, so the press ends here and doesn't go on to pick or
      // move an object.
      if (o.points.size() <= least) {
        reach.context.SetStatus("It needs at least " + std::to_string(least) + " points.");
        return true;
      }
      RunGestureLine(reach, "map.object_point",
                     {{"id", std::to_string(uint32_t(o.id))}, {"point", std::to_string(i)}, {"remove", "true"}});
      return true;
    }
  }
  if (IsPath(o) && reach.tools.doubleClick && !o.points.empty()) {
    // The press is brought into the object's own coordinates, since its points are stored unturned
    // and relative to its place.
    const MapPoint local = LayerToObject(o, px, py);
    const size_t n = o.points.size();
    // A polygon has a closing side from its last point to its first, a polyline has not: four
    // points give 4 sides or 3. The test for empty points above keeps n - 1 from wrapping round.
    const size_t sides = o.kind == MapObject::kPolygon ? n : n - 1;
    for (size_t i = 0; i < sides; ++i) {
      const MapPoint& a = o.points[i];
      const MapPoint& b = o.points[(i + 1) % n];
      if (PointSegmentDistance(local.x, local.y, a.x, a.y, b.x, b.y) > r) continue;
      // The new point goes in after the side's first end and is dragged at once. `tool.before` was
      // taken earlier and lacks it, so the release sees one point more and sends the command with
      // "insert".
      o.points.insert(o.points.begin() + std::ptrdiff_t(i + 1), MapPoint{RoundMapCoord(local.x), RoundMapCoord(local.y)});
      StartObjectDrag(reach, view, o, ObjectTool::kMovePoint, int32_t(i + 1));
      return true;
    }
  }
  if (IsPath(o)) {
    for (size_t i = 0; i < o.points.size(); ++i)
      if (Near(ObjectToLayer(o, o.points[i].x, o.points[i].y), px, py, r)) {
        StartObjectDrag(reach, view, o, ObjectTool::kMovePoint, int32_t(i));
        return true;
      }
  }
  if (ObjectHasSizeCorner(o) && Near(ObjectSizeHandle(o), px, py, r)) {
    StartObjectDrag(reach, view, o, ObjectTool::kSize, -1);
    return true;
  }
  return false;
}

// The topmost visible object of the layer under (px, py), or null.
MapObject* PickObject(std::vector<MapObject>& objects, const ObjectToolMeasures& m, double px, double py) {
  // Later objects lie on top, so the search runs from the end of the list and the first hit is the
  // topmost one.
  for (size_t i = objects.size(); i-- > 0;) {
    MapObject& o = objects[i];
    if (!o.visible) continue;
    if (o.kind == MapObject::kPoint) {
      // A point has no area, so its pin counts too: a box from pinHigh above the place to pinWide
      // below it, and pinWide to either side.
      const double u = m.pinWide;
      if (std::fabs(px - o.x) <= u && py >= o.y - m.pinHigh && py <= o.y + u) return &o;
      if (o.HitTest(px, py, u)) return &o;
    } else if (o.HitTest(px, py, m.r)) {
      return &o;
    }
  }
  return nullptr;
}

}  // namespace

// ---- Geometry -----------------------------------------------------------------

LocalBox ObjectLocalBox(const MapObject& o) {
  LocalBox box;
  if (o.kind == MapObject::kTile) {
    // A tile object's place is its bottom left corner, so its box reaches up from y = -h to 0,
    // while other boxes reach down from the place.
    box = {0, -o.h, o.w, 0};
  } else if (IsPath(o)) {
    for (const MapPoint& p : o.points) {
      box.x0 = std::min(box.x0, p.x);
      box.y0 = std::min(box.y0, p.y);
      box.x1 = std::max(box.x1, p.x);
      box.y1 = std::max(box.y1, p.y);
    }
  } else {
    box = {0, 0, o.w, o.h};
  }
  return box;
}

// Turns the local point about the object's origin, then adds its place. With rotation 90 and the
// place at (100, 50), local (10, 0) becomes (100, 60): y grows downwards, so positive angles turn
// clockwise.
MapPoint ObjectToLayer(const MapObject& o, double lx, double ly) {
  const double r = o.rotation * kObjectToolPi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  return {lx * c - ly * s + o.x, lx * s + ly * c + o.y};
}

// The inverse of ObjectToLayer: it takes the place off first, then turns by the negative angle, so
// (100, 60) in that function's example comes back as (10, 0).
MapPoint LayerToObject(const MapObject& o, double px, double py) {
  const double r = -o.rotation * kObjectToolPi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  const double dx = px - o.x, dy = py - o.y;
  return {dx * c - dy * s, dx * s + dy * c};
}

// The handle is lifted in local coordinates and then turned with the object, so it stays over the
// box's own top edge at whatever angle.
MapPoint ObjectTurnHandle(const MapObject& o, double lift) {
  const LocalBox b = ObjectLocalBox(o);
  return ObjectToLayer(o, (b.x0 + b.x1) / 2, b.y0 - lift);
}

// This is the corner opposite the object's place: bottom right for most kinds, top right for a
// tile, whose height goes upwards.
MapPoint ObjectSizeHandle(const MapObject& o) {
  return ObjectToLayer(o, o.w, o.kind == MapObject::kTile ? -o.h : o.h);
}

bool ObjectHasSizeCorner(const MapObject& o) {
  return o.kind == MapObject::kRectangle || o.kind == MapObject::kEllipse || o.kind == MapObject::kTile ||
         o.kind == MapObject::kText || o.kind > MapObject::kText;
}

double RoundMapCoord(double v) { return std::round(v); }

// Goes to the nearest multiple of the cell: with a cell of 16, 23 gives 16 and 24 gives 32. Halves
// round away from zero, so -24 gives -32. A cell of 0 or less falls back to whole numbers.
double SnapToCell(double v, double cell) { return cell > 0 ? RoundMapCoord(v / cell) * cell : RoundMapCoord(v); }

double TurnAngle(double cx, double cy, double px, double py, bool steps) {
  // atan2 gives 0 for a pointer to the right; adding 90 makes straight up the zero, where the turn
  // handle of an unturned object stands. To the right is then 90 and to the left 270, which the
  // loops below bring to -90.
  double angle = std::atan2(py - cy, px - cx) * 180.0 / kObjectToolPi + 90.0;
  // With `steps` the angle goes to the nearest multiple of 15, so 100 becomes 105; without it, to
  // a whole degree.
  angle = steps ? RoundMapCoord(angle / 15.0) * 15.0 : RoundMapCoord(angle);
  while (angle > 180) angle -= 360;
  while (angle <= -180) angle += 360;
  return angle;
}

// Turning is about the object's place, so the place must move to keep the box's centre still. The
// centre is found at the start's angle, then where it would lie at the new angle with the place at
// (0, 0), and the difference is the new place. A 20 by 10 rectangle at (0, 0) has its centre at
// (10, 5); at 90 degrees the offset is (-5, 10), so the place becomes (15, -5).
void TurnObjectAbout(MapObject& object, const MapObject& start, double angle) {
  const LocalBox b = ObjectLocalBox(start);
  const double mx = (b.x0 + b.x1) / 2, my = (b.y0 + b.y1) / 2;
  const MapPoint centre = ObjectToLayer(start, mx, my);
  MapObject turned = start;
  turned.rotation = angle;
  turned.x = 0;
  turned.y = 0;
  const MapPoint offset = ObjectToLayer(turned, mx, my);
  object.rotation = angle;
  object.x = centre.x - offset.x;
  object.y = centre.y - offset.y;
}

std::string ObjectListLabel(const MapObject& o) {
  std::string text = o.visible ? "" : "(hidden) ";
  text += MapObjectKindLabel(o.kind);
  text += " " + o.name;
  if (!o.className.empty()) text += " : " + o.className;
  if (text.size() > 159) text.resize(159);
  return text;
}

std::string ObjectOwnedText(const MapObject& o) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  // Walks the override bits one at a time up to and including kOverrideVisible; the names of the
  // object's own properties follow.
  for (uint32_t bit = 1; bit <= MapObject::kOverrideVisible; bit <<= 1)
    if (o.overrides & bit) add(OverrideBitLabel(bit));
  for (const std::string& name : o.ownProps) add(name);
  return text.empty() ? "only its place" : text;
}

void SetObjectToolMode(MapObjectModule& mapObjects, int32_t mode) {
  // A mode out of range goes to the nearest valid one. Pending points are dropped because
  // FinishPendingShape reads the mode to tell a polygon from a polyline, and a switch halfway
  // would finish them as the other kind.
  mapObjects.objectTool.mode = std::clamp(mode, 0, int32_t(ObjectTool::kTemplate));
  mapObjects.objectTool.pending.clear();
}

// The tool works on the active layer alone, so this is its common gate: -1 when there's no map,
// the index is out of range or the layer holds no objects.
int32_t ActiveObjectLayer(const Session& s) {
  if (!s.map) return -1;
  const int32_t a = s.map->activeLayer;
  if (a < 0 || size_t(a) >= s.map->layers.size() ||
      !s.map->layers[size_t(a)].IsObjectLayer())
    return -1;
  return a;
}

// ---- The press --------------------------------------------------------------

void MapObjectModule::ObjectToolPress(View* view, int32_t mx, int32_t my, int32_t button) {
  const ToolReach reach{*this, tools_, context_};
  Session* sp = view ? view->session : nullptr;
  if (!sp || !sp->Kind().Has(ContentPart::Map) || (button != 0 && button != 1)) return;
  Session& s = *sp;
  const int32_t layer = ActiveObjectLayer(s);
  if (layer < 0) return;
  ObjectTool& tool = objectTool;
  // Points begun on another layer don't carry over: the first press on a new layer drops them.
  if (tool.pendingLayer != layer) {
    tool.pending.clear();
    tool.pendingLayer = layer;
  }
  if (button == 1) {
    if (!tool.pending.empty()) FinishPendingShape(reach, s);
    return;
  }
  std::vector<MapObject>& objects = *LayerObjects(s, layer);
  const ObjectToolMeasures m = MeasuresFor(s, view);
  // The layer's offset turns the map position of the press into the coordinates the objects are
  // stored in.
  const double px = double(mx) + m.ox, py = double(my) + m.oy;
  // The list must be copied before the handles are tried, since a double-click on a side inserts a
  // point at once, and both the release and a cancel return to this copy.
  tool.before = objects;
  tool.pressX = px;
  tool.pressY = py;
  // Cleared first, so a press that only finishes a shape, removes a point or hits nothing leaves
  // no drag behind.
  tool.drag = ObjectTool::kNoDrag;
  tool.dragPoint = -1;

  switch (tool.mode) {
    case ObjectTool::kChoose: {
      // The chosen object's handles come before picking, so they can be grabbed even where another
      // object lies over them or where they stand outside the object.
      if (PressHandles(reach, view, s, layer, m, px, py)) return;
      MapObject* hit = PickObject(objects, m, px, py);
      if (!hit) {
        s.chosenObject = 0;
        return;
      }
      s.chosenObject = hit->id;
      StartObjectDrag(reach, view, *hit, ObjectTool::kMove, -1);
      context_.SetStatus(ChosenStatus(*hit));
      return;
    }
    case ObjectTool::kPolygon:
    case ObjectTool::kPolyline: {
      // The first press of the double-click has already added its point, so the second one only
      // finishes the shape.
      if (tools_.doubleClick && !tool.pending.empty()) {
        FinishPendingShape(reach, s);
        return;
      }
      tool.pending.push_back(Snapping(reach) ? MapPoint{SnapToCell(px, m.cw), SnapToCell(py, m.ch)}
                                             : MapPoint{RoundMapCoord(px), RoundMapCoord(py)});
      context_.SetStatus(std::to_string(tool.pending.size()) +
                " points: double-click, Enter or right-click finishes; Escape drops it.");
      return;
    }
    default:
      break;
  }

  const MapPoint at = Placed(reach, m, px, py);
  MapObject object;
  // Points, tiles and template copies follow the pointer until the release; rectangles, ellipses
  // and texts are sized out from the press instead.
  int32_t drag = ObjectTool::kMove;
  const TileMap& live = s.map->liveMap;
  switch (tool.mode) {
    case ObjectTool::kRectangle:
      drag = ObjectTool::kSizeNew;
      break;
    case ObjectTool::kEllipse:
      object.kind = MapObject::kEllipse;
      drag = ObjectTool::kSizeNew;
      break;
    case ObjectTool::kPoint:
      object.kind = MapObject::kPoint;
      break;
    case ObjectTool::kTile: {
      const TileBrush& brush = edit_.tileBrush;
      // The brush's first cell is the tile that gets placed; an empty brush or a negative tile
      // ends the press before anything is added.
      if (brush.cells.empty() || brush.cells[0].tile < 0) {
        context_.SetStatus("Pick a tile first (the Tiles panel, or right-click one on a map layer): it's placed as an object.");
        return;
      }
      object.kind = MapObject::kTile;
      object.tile = brush.cells[0].tile;
      object.flipX = brush.cells[0].flipX != 0;
      object.flipY = brush.cells[0].flipY != 0;
      object.w = std::max(live.ArtWidth(), 1);
      object.h = std::max(live.ArtHeight(), 1);
      break;
    }
    case ObjectTool::kText:
      object.kind = MapObject::kText;
      object.text = "Text";
      object.textSize = std::max(live.tileHeight, 8);
      drag = ObjectTool::kSizeNew;
      break;
    case ObjectTool::kTemplate: {
      const MapObject* templ = nullptr;
      if (tool.currentTemplate != 0)
        for (const MapObject& t : s.Head().templates)
          if (t.id == tool.currentTemplate) {
            templ = &t;
            break;
          }
      if (!templ) {
        context_.SetStatus("Choose a template first (Templates, below the objects).");
        return;
      }
      object = *templ;
      // The copy starts without overrides or properties of its own, so later template changes
      // reach all its fields that templates share.
      object.templateId = templ->id;
      object.overrides = 0;
      object.ownProps.clear();
      break;
    }
    default:
      return;
  }
  object.id = MaxMapObjectId(s.map->layers);
  object.x = at.x;
  object.y = at.y;
  // The press marks the tile's top edge, but a tile's place is its bottom, so the height is added.
  // The move in DragMapObject snaps the same edge.
  if (object.kind == MapObject::kTile) object.y += object.h;
  // The object goes into the layer right away so the drag can show it, but no undo step is made
  // yet. FinishObjectDrag takes it out again and lets a command add it.
  objects.push_back(std::move(object));
  s.chosenObject = objects.back().id;
  s.Head().changed = true;
  StartObjectDrag(reach, view, objects.back(), drag, -1);
}

// ---- The drag -----------------------------------------------------------------

void MapObjectModule::DragMapObject(int32_t mx, int32_t my) {
  const ToolReach reach{*this, tools_, context_};
  ObjectTool& tool = objectTool;
  View* view = tools_.strokeView;
  Session* sp = view ? view->session : nullptr;
  if (!sp || tool.drag == ObjectTool::kNoDrag) return;
  Session& s = *sp;
  const int32_t layer = ActiveObjectLayer(s);
  // The object is looked up by its id on each movement, so no pointer into the list has to stay
  // valid between events.
  MapObject* chosen = layer >= 0 ? ChosenOn(s, layer) : nullptr;
  if (!chosen) return;
  MapObject& o = *chosen;
  const MapObject& st = tool.start;
  const ObjectToolMeasures m = MeasuresFor(s, view);
  const double px = double(mx) + m.ox, py = double(my) + m.oy;
  const bool snapping = Snapping(reach);
  switch (tool.drag) {
    case ObjectTool::kMove: {
      // The place comes from the start plus the whole way since the press, not from the last
      // movement, so rounding and snapping don't add up.
      double x = st.x + (px - tool.pressX), y = st.y + (py - tool.pressY);
      if (snapping) {
        x = SnapToCell(x, m.cw);
        // A tile snaps by its top edge: with height 24, cell 16 and y = 50, the top at 26 goes to
        // 32 and y becomes 56.
        y = st.kind == MapObject::kTile ? SnapToCell(y - st.h, m.ch) + st.h : SnapToCell(y, m.ch);
      } else {
        x = RoundMapCoord(x);
        y = RoundMapCoord(y);
      }
      o.x = x;
      o.y = y;
      break;
    }
    case ObjectTool::kSize: {
      const MapPoint local = LayerToObject(st, px, py);
      // A tile grows upwards from its place, so its height is the negative of the local y.
      double lx = local.x, ly = st.kind == MapObject::kTile ? -local.y : local.y;
      // What is snapped is the far edge on the layer, not the size: a place at 10 with width 20
      // ends at 30, which goes to 32, so the width is 22. A turned object is left out because its
      // sides don't run along the cells.
      if (snapping && st.rotation == 0) {
        lx = SnapToCell(st.x + lx, m.cw) - st.x;
        ly = st.kind == MapObject::kTile ? st.y - SnapToCell(st.y - ly, m.ch) : SnapToCell(st.y + ly, m.ch) - st.y;
      }
      // The size stays at least 1, so dragging past the place can't turn the box inside out.
      o.w = std::max(RoundMapCoord(lx), 1.0);
      o.h = std::max(RoundMapCoord(ly), 1.0);
      break;
    }
    case ObjectTool::kSizeNew: {
      // Both corners are placed again on each movement, so they follow the same snapping even when
      // Ctrl changes during the drag.
      const MapPoint a = Placed(reach, m, tool.pressX, tool.pressY);
      const MapPoint b = Placed(reach, m, px, py);
      // The drag may go in either direction on both axes: from (32, 32) to (16, 48) the place is
      // (16, 32) and the size 16 by 16.
      o.w = std::fabs(b.x - a.x);
      o.h = std::fabs(b.y - a.y);
      o.x = std::min(a.x, b.x);
      o.y = std::min(a.y, b.y);
      break;
    }
    case ObjectTool::kMovePoint: {
      if (tool.dragPoint < 0 || size_t(tool.dragPoint) >= o.points.size()) break;
      const MapPoint p = Placed(reach, m, px, py);
      // The pointer is snapped on the layer's grid first and only then brought into the object's
      // coordinates, where points are stored as whole numbers.
      const MapPoint local = LayerToObject(st, p.x, p.y);
      o.points[size_t(tool.dragPoint)] = {RoundMapCoord(local.x), RoundMapCoord(local.y)};
      break;
    }
    case ObjectTool::kTurn: {
      const LocalBox b = ObjectLocalBox(st);
      // The angle is measured about the centre at the start of the drag, the same point that
      // TurnObjectAbout holds still. Shift gives steps of 15 degrees.
      const MapPoint c = ObjectToLayer(st, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
      TurnObjectAbout(o, st, TurnAngle(c.x, c.y, px, py, tools_.shiftHeld));
      break;
    }
    default:
      break;
  }
  s.Head().changed = true;
}

// ---- The release -------------------------------------------------------------

void MapObjectModule::FinishObjectDrag(Session& s) {
  const ToolReach reach{*this, tools_, context_};
  ObjectTool& tool = objectTool;
  // The drag's kind and point are kept in locals and the shared state is cleared before the early
  // returns and before a command runs, so the tool is idle whichever way this ends.
  const int32_t kind = tool.drag;
  const int32_t dragPoint = tool.dragPoint;
  tool.drag = ObjectTool::kNoDrag;
  tool.dragPoint = -1;
  tools_.strokeActive = false;
  tools_.strokeView = nullptr;
  const int32_t layer = ActiveObjectLayer(s);
  std::vector<MapObject>* objects = layer >= 0 ? LayerObjects(s, layer) : nullptr;
  if (!objects || kind == ObjectTool::kNoDrag) return;
  MapObject* o = ChosenOn(s, layer);
  // A click with hardly any drag would leave an object too small to see, so each side is raised to
  // a default: a tile's size, or for text of size 16 a box of 64 by 18. A side that was drawn
  // longer keeps its length.
  if (kind == ObjectTool::kSizeNew && o && (o->w < 2 || o->h < 2)) {
    if (o->kind == MapObject::kText) {
      o->w = std::max(o->w, 4.0 * o->textSize);
      o->h = std::max(o->h, double(o->textSize) + 2);
    } else {
      o->w = std::max(o->w, double(std::max(s.map->liveMap.tileWidth, 1)));
      o->h = std::max(o->h, double(std::max(s.map->liveMap.tileHeight, 1)));
    }
  }
  // A press and release that moved nothing ends here, so merely choosing an object runs no command
  // and makes no undo step.
  if (!o || *objects == tool.before) return;
  // The drag changed the object as it went: the layer's objects go back as
  // they were at the press, and the gesture's command line makes the change.
  const MapObject now = *o;
  // The result is held as a copy, since `o` points into the list that is about to be replaced.
  // `was` stays null when the object isn't in the list from before the press, which means the
  // press made it.
  const MapObject* was = nullptr;
  for (const MapObject& b : tool.before)
    if (b.id == now.id) was = &b;
  *objects = tool.before;
  // Ids are written unsigned, so one stored as -1 reads 4294967295.
  const std::string id = std::to_string(uint32_t(now.id));
  if (!was) {
    RunGestureLine(reach, "map.object", NewObjectArgs(now, layer));
    return;
  }
  switch (kind) {
    case ObjectTool::kSize:
      RunGestureLine(reach, "map.object_size", {{"id", id}, {"w", Coord(now.w)}, {"h", Coord(now.h)}});
      break;
    case ObjectTool::kTurn:
      RunGestureLine(reach, "map.object_turn", {{"id", id}, {"rotation", Coord(now.rotation)}});
      break;
    case ObjectTool::kMovePoint: {
      if (dragPoint < 0 || size_t(dragPoint) >= now.points.size()) break;
      cmd::ArgMap args{{"id", id},
                       {"point", std::to_string(dragPoint)},
                       {"x", Coord(now.points[size_t(dragPoint)].x)},
                       {"y", Coord(now.points[size_t(dragPoint)].y)}};
      // One point more than before means the drag began with a double-click on a side, so the
      // command has to insert the point and not move an existing one.
      if (now.points.size() > was->points.size()) args["insert"] = "true";
      RunGestureLine(reach, "map.object_point", args);
      break;
    }
    default:
      RunGestureLine(reach, "map.object_move", {{"id", id}, {"x", Coord(now.x)}, {"y", Coord(now.y)}});
      break;
  }
}

void MapObjectModule::CancelObjectDrag(Session& s) {
  ObjectTool& tool = objectTool;
  const int32_t layer = ActiveObjectLayer(s);
  // Putting back the list from the press also removes an object that press had added; its id is
  // then on no layer, so the choice is dropped with it.
  if (tool.drag != ObjectTool::kNoDrag && layer >= 0) {
    *LayerObjects(s, layer) = tool.before;
    if (!FindMapObject(s.map->layers, s.chosenObject)) s.chosenObject = 0;
  }
  tool.drag = ObjectTool::kNoDrag;
  tool.dragPoint = -1;
}

// ---- Keys ---------------------------------------------------------------------

namespace {

// The canvas in front when its active layer is an object layer and the tool
// holds no press; `layer` is that layer.
Session* ObjectKeysSession(const ModuleContext& context, const PaintTools& tools, const ObjectTool& tool,
                           int32_t& layer) {
  // While a stroke or drag is under way the keys find no session, so they can't change the list
  // the release is going to put back.
  if (tools.strokeActive || tool.drag != ObjectTool::kNoDrag) return nullptr;
  Session* s = context.ActiveView() ? context.ActiveView()->session : nullptr;
  if (!s) return nullptr;
  layer = ActiveObjectLayer(*s);
  return layer >= 0 ? s : nullptr;
}

}  // namespace

bool MapObjectModule::ObjectShapeKeys(const KeyInput& k) {
  const ToolReach reach{*this, tools_, context_};
  int32_t layer = -1;
  Session* s = k.pressed ? ObjectKeysSession(context_, tools_, objectTool, layer) : nullptr;
  ObjectTool& tool = objectTool;
  // The keys are left to others unless points are pending on this very layer. That also guarantees
  // there is a point for Backspace to take off.
  if (!s || tool.pendingLayer != layer || tool.pending.empty()) return false;
  if (k.pressed(kKeyEscape, false)) {
    tool.pending.clear();
    context_.SetStatus("Dropped.");
    return true;
  }
  if (k.pressed(kKeyEnter, false) || k.pressed(kKeyKeypadEnter, false)) {
    FinishPendingShape(reach, *s);
    return true;
  }
  if (k.pressed(kKeyBackspace, true)) {
    tool.pending.pop_back();
    return true;
  }
  return false;
}

MapObjectModule::ChosenMapObject MapObjectModule::ChosenForKeys() {
  ChosenMapObject chosen;
  chosen.session = ObjectKeysSession(context_, tools_, objectTool, chosen.layer);
  chosen.object = chosen.session ? ChosenOn(*chosen.session, chosen.layer) : nullptr;
  // All or nothing: without an object the session and layer are reset too, so callers need to test
  // just the object.
  if (!chosen.object) chosen = {};
  return chosen;
}

bool MapObjectModule::NudgeChosenObject(int32_t dx, int32_t dy) {
  const ChosenMapObject chosen = ChosenForKeys();
  if (!chosen.object) return false;
  MapObject& o = *chosen.object;
  // The state before the move is kept so NoteOverrides can tell what changed. The key names the
  // session and the object, for example "objs:4:nudge7", so a run of nudges of one object joins
  // into one undo step while another object starts its own.
  ChangeMapObjects(
      *chosen.session, "Nudge object",
      [&o, dx, dy] {
        const MapObject was = o;
        o.x += dx;
        o.y += dy;
        o.NoteOverrides(was);
      },
      "objs:" + std::to_string(chosen.session->id) + ":nudge" + std::to_string(o.id));
  return true;
}

// ---- The object editor's edits ------------------------------------------------

namespace {

MapObject* ObjectById(std::vector<MapObject>& objects, int32_t id) {
  for (MapObject& o : objects)
    if (o.id == id) return &o;
  return nullptr;
}

}  // namespace

bool ChangeObjectFromPanel(MapObjectModule& mapObjects, Session& s, int32_t layer, const MapObject& edited) {
  std::vector<MapObject>* objects = LayerObjects(s, layer);
  // The edited object is matched by its id on this layer alone; false means it is no longer there
  // and nothing was changed.
  MapObject* target = objects ? ObjectById(*objects, edited.id) : nullptr;
  if (!target) return false;
  // A template's copy makes the fields and properties it changes its own.
  MapObject changed = edited;
  // The comparison must come before the target is overwritten. It is skipped when the edit changed
  // which template the object belongs to, because differences from the old object say nothing
  // about the new template.
  if (changed.templateId != 0 && changed.templateId == target->templateId) changed.NoteOverrides(*target);
  // Edits to one object share a key, so typing in the panel joins into one step.
  mapObjects.ChangeMapObjects(s, "Change object", [&] { *target = std::move(changed); },
                              "objs:" + std::to_string(s.id) + ":panel" + std::to_string(edited.id));
  return true;
}

bool DeleteMapObjectById(MapObjectModule& mapObjects, Session& s, int32_t layer, int32_t id) {
  std::vector<MapObject>* objects = LayerObjects(s, layer);
  // Checked first, so an unknown id makes no step and leaves the choice as it was.
  if (!objects || !ObjectById(*objects, id)) return false;
  mapObjects.ChangeMapObjects(s, "Delete object",
                              [&] { std::erase_if(*objects, [id](const MapObject& o) { return o.id == id; }); });
  s.chosenObject = 0;
  return true;
}

int32_t DuplicateMapObject(MapObjectModule& mapObjects, Session& s, int32_t layer, const MapObject& working) {
  std::vector<MapObject>* objects = LayerObjects(s, layer);
  if (!objects) return 0;
  // The active layer's grid is read from liveMap, other layers' from their own map.
  const TileMap& grid = layer == s.map->activeLayer ? s.map->liveMap : s.map->layers[size_t(layer)].map;
  MapObject copy = working;
  copy.id = MaxMapObjectId(s.map->layers);
  // The copy is moved one tile to the right so it doesn't hide the original; without a usable tile
  // width it moves by 8.
  copy.x += grid.tileWidth < 1 ? 8 : grid.tileWidth;
  mapObjects.ChangeMapObjects(s, "Duplicate object", [&] { objects->push_back(copy); });
  s.chosenObject = copy.id;
  return copy.id;
}

bool MapObjectToTop(MapObjectModule& mapObjects, Session& s, int32_t layer, int32_t id) {
  std::vector<MapObject>* objects = LayerObjects(s, layer);
  if (!objects) return false;
  auto it = std::find_if(objects->begin(), objects->end(), [id](const MapObject& o) { return o.id == id; });
  if (it == objects->end()) return false;
  // The rotation takes the object to the end of the list, which is the top, and keeps the others
  // in order: moving B in A, B, C, D gives A, C, D, B.
  mapObjects.ChangeMapObjects(s, "Object to the top", [&] { std::rotate(it, it + 1, objects->end()); });
  return true;
}

const MapObject* FindTemplate(const Session& s, int32_t number) {
  // Number 0 means that an object has no template, so it's answered without a search.
  return number != 0 ? FindTemplate(s.Head().templates, number) : nullptr;
}

bool ObjectBackToTemplate(MapObjectModule& mapObjects, Session& s, int32_t layer, int32_t id) {
  std::vector<MapObject>* objects = LayerObjects(s, layer);
  MapObject* o = objects ? ObjectById(*objects, id) : nullptr;
  // Both the object on this layer and its template must exist, since the reset takes the object's
  // id without a layer.
  if (!o || o->templateId == 0 || !FindTemplate(s, o->templateId)) return false;
  return ResetToTemplate(mapObjects, s, id).ok;
}

bool CutObjectLoose(MapObjectModule& mapObjects, Session& s, int32_t layer, int32_t id) {
  std::vector<MapObject>* objects = LayerObjects(s, layer);
  MapObject* o = objects ? ObjectById(*objects, id) : nullptr;
  // Here the template itself isn't looked for: a number on the object is enough to let it be cut
  // loose.
  if (!o || o->templateId == 0) return false;
  return DetachFromTemplate(mapObjects, s, id).ok;
}

bool DeleteTemplateKeepCopies(MapObjectModule& mapObjects, Session& s, int32_t number) {
  // The result says whether the template was there to be deleted; an unknown number or 0 changes
  // nothing.
  if (!FindTemplate(s, number)) return false;
  DeleteTemplate(mapObjects, s, number);
  return true;
}

int32_t TemplateCopyCount(const Session& s, int32_t number) { return CountTemplateCopies(s.map->layers, number); }

void ChooseObjectKind(MapObject& o, uint8_t kind) {
  o.kind = kind;
  // A path needs points to be seen and grabbed, so one with fewer than three gets a triangle over
  // its box, with 16 for a side that isn't positive: width 0 and height 40 give (0, 0), (16, 0)
  // and (0, 40). Three or more points are kept, so switching between polygon and polyline loses
  // nothing.
  if ((kind == MapObject::kPolygon || kind == MapObject::kPolyline) && o.points.size() < 3) {
    const double w = o.w > 0 ? o.w : 16, h = o.h > 0 ? o.h : 16;
    o.points = {{0, 0}, {w, 0}, {0, h}};
  }
}

void KeepObjectFieldsInRange(MapObject& o) {
  // Written as a negated test so that NaN, which fails every comparison, also becomes 0 along with
  // negative sizes.
  if (!(o.w >= 0)) o.w = 0;
  if (!(o.h >= 0)) o.h = 0;
  o.textSize = std::clamp(o.textSize, 4, 512);
  // Negative tile numbers are all brought to -1, the one value kept for no tile.
  if (o.tile < 0) o.tile = -1;
}

}  // namespace qrl
