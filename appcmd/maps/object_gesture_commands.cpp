// The map object tool's gestures as commands (appcmd/maps/map_object_groups.h):
// an object moved, sized or turned, a point of a polygon or polyline moved,
// put in or taken away, and a polygon or polyline drawn point by point. The
// tool runs one of these lines when a drag ends, so a macro records what the
// drag did; each is one step of the map's objects, made by the registry.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/map_objects/map_object_tool.h"
#include "app/map_objects/object_templates.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_object_groups.h"
#include "appcmd/maps/template_commands.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Carries out what the object tool's drags and clicks did, one object at a time. Move, Size, Turn
// and Point each pass a small edit to ChangeObject, which finds the object, runs the edit on a
// copy and writes the copy back only when it was accepted and differs. Path goes another way: it
// builds a new object and hands it to PlaceOrChangeMapObject. The handlers use the active session
// without testing it, so they need the ready check that is registered with each command. The
// registration ends by tying each command to an undo step of the map's objects.
bool IsPathObject(const MapObject& o) { return o.kind == MapObject::kPolygon || o.kind == MapObject::kPolyline; }

// Changes object `id` of the map in front through `edit` (a refusal's
// sentence, or empty when it changed the copy it is given); a template's
// copy makes what it changes its own.
Result ChangeObject(const MapCommandParts& parts, const Args& args,
                    const std::function<std::string(MapObject& object)>& edit) {
  Session& map = *parts.context.ActiveSession();
  // The search is given the map's whole layer list, so the object needn't be on the active layer.
  const std::optional<MapObjectPlace> at = FindMapObject(map.map->layers, ObjectIdArgument(args, "id"));
  // A failed search, a layer without an object part and an index past the list's end all give the
  // same answer, before anything is dereferenced.
  ObjectLayerPart* part = at ? map.map->layers[size_t(at->layer)].ObjectPart() : nullptr;
  if (!part || at->index >= part->objects.size()) return Result::Fail("There's no object " + args.Text("id") + ".");
  MapObject& object = part->objects[at->index];
  // The edit gets a copy, so one that refuses after setting some fields still leaves the map's
  // object as it was.
  MapObject edited = object;
  if (std::string refusal = edit(edited); !refusal.empty()) return Result::Fail(refusal);
  // Has to run before the copy is moved back, because it needs the object as it stood before the
  // edit. A templateId of 0 means the object comes from no template.
  if (edited.templateId != 0) edited.NoteOverrides(object);
  // An edit that ends where it began, such as a move to the present x and y, doesn't mark the map
  // as changed.
  if (!(edited == object)) {
    object = std::move(edited);
    map.Head().changed = true;
  }
  // Reached even when nothing changed, so a gesture without effect still chooses its object. A
  // refusal returns earlier and leaves the choice alone.
  map.chosenObject = object.id;
  return Result::Ok();
}

Result Move(const MapCommandParts& parts, const Args& args) {
  // x and y are the new place, not an offset. A polygon's points are kept relative to that place,
  // so the whole shape follows without its points being touched.
  return ChangeObject(parts, args, [&args](MapObject& o) {
    o.x = args.Number("x");
    o.y = args.Number("y");
    return std::string();
  });
}

Result Size(const MapCommandParts& parts, const Args& args) {
  return ChangeObject(parts, args, [&args](MapObject& o) -> std::string {
    // Tested before w and h are written, so kinds without a size corner are refused. The object's
    // place isn't changed here.
    if (!ObjectHasSizeCorner(o)) return "Points, polygons and polylines have no size to change.";
    o.w = args.Number("w");
    o.h = args.Number("h");
    return {};
  });
}

Result Turn(const MapCommandParts& parts, const Args& args) {
  return ChangeObject(parts, args, [&args](MapObject& o) -> std::string {
    if (o.kind == MapObject::kPoint) return "A point doesn't turn.";
    // The turn writes to the object it starts from, so the state before it is kept in a separate
    // copy. The rotation given is the angle to end at, not an amount to add.
    const MapObject start = o;
    TurnObjectAbout(o, start, args.Number("rotation"));
    return {};
  });
}

Result Point(const MapCommandParts& parts, const Args& args) {
  return ChangeObject(parts, args, [&args](MapObject& o) -> std::string {
    if (!IsPathObject(o)) return "Only polygons and polylines have points.";
    const int32_t point = args.Int("point");
    const bool insert = args.Bool("insert"), remove = args.Bool("remove");
    if (insert && remove) return "Give insert or remove, not both.";
    const size_t count = o.points.size();
    // With 4 points, an insert takes 0 to 4, where 4 puts the new point after the last, while
    // moving or removing takes 0 to 3. The cast relies on the parameter's lower bound of 0.
    if (size_t(point) > count || (!insert && size_t(point) == count))
      return "It has " + std::to_string(count) + " points (0 to " + std::to_string(count == 0 ? 0 : count - 1) + ").";
    if (remove) {
      // The count is tested before the point goes: a polygon of 3 refuses, and a polyline of 3 may
      // drop to 2.
      const size_t least = o.kind == MapObject::kPolygon ? 3 : 2;
      if (count <= least) return "It needs at least " + std::to_string(least) + " points.";
      // The object's x and y stay as they are, even when point 0 is the one removed, so the other
      // points don't shift on the map.
      o.points.erase(o.points.begin() + std::ptrdiff_t(point));
      return {};
    }
    // Both are optional at registration because removing a point needs neither, so moving and
    // inserting have to ask for them here.
    if (!args.Given("x") || !args.Given("y")) return "Give x and y, the point's place.";
    const MapPoint p{args.Number("x"), args.Number("y")};
    if (insert)
      o.points.insert(o.points.begin() + std::ptrdiff_t(point), p);
    else
      o.points[size_t(point)] = p;
    return {};
  });
}

// A polygon or polyline from points given in the layer's pixels: its place
// is the first, its points are kept from there.
Result Path(const MapCommandParts& parts, const Args& args) {
  std::vector<MapPoint> points;
  std::string error;
  if (!ParseObjectPoints(args.Text("points"), points, error)) return Result::Fail(error);
  const bool polygon = args.Text("shape") != "polyline";
  if (points.size() < (polygon ? 3u : 2u))
    return Result::Fail(polygon ? "A polygon needs 3 points or more." : "A polyline needs 2 points or more.");
  MapObjectChange c;
  c.kind = polygon ? MapObject::kPolygon : MapObject::kPolyline;
  // The first point becomes the object's place and is itself kept as 0,0. Points 10,20 30,20 30,50
  // give the place 10,20 and the points 0,0 20,0 20,30. The count test above makes sure there is a
  // first point.
  c.x = points[0].x;
  c.y = points[0].y;
  std::vector<MapPoint> local;
  for (const MapPoint& p : points) local.push_back({p.x - points[0].x, p.y - points[0].y});
  c.points = std::move(local);
  // The 0 names no existing object, so a new one is placed. A layer of -1 stands for the active
  // one.
  return PlaceOrChangeMapObject(parts.objects, *parts.context.ActiveSession(), 0,
                                args.Given("layer") ? args.Int("layer") : -1, c);
}

cmd::Param Id() { return WholeParam("id", "The object.", "", true, 1, 4000000000.0); }
// Negative places are allowed, as an object may lie left of or above its layer's corner. Only
// map.object_point passes false for required.
cmd::Param Place(const char* name, const char* help, bool required = true) {
  return MakeParam(name, ParamType::Number, help, "", required, -1000000000.0, 1000000000.0, {});
}

}  // namespace

void AddObjectGestureCommands(const MapCommandParts& parts) {
  const cmd::ReadyCheck ready = MapObjectsReadyCheck(parts);
  cmd::Registry& r = parts.context.Registry();
  Register(r, "map.object_move", "Move object",
           "Puts an object at a place of its layer (in its pixels: a rectangle's top-left, a point itself, a "
           "polygon's first point, a tile object's bottom-left), as the object tool's drag does; it becomes the "
           "chosen one.",
           {Id(), Place("x", "Across."), Place("y", "Down.")}, [parts](const Args& a) { return Move(parts, a); },
           ready, Flags::Recorded);
  Register(r, "map.object_size", "Size object",
           "Gives a rectangle, ellipse, tile or text object a width and height, its place kept, as dragging its "
           "corner does.",
           {Id(), MakeParam("w", ParamType::Number, "Width.", "", true, 0, 10000000, {}),
            MakeParam("h", ParamType::Number, "Height.", "", true, 0, 10000000, {})},
           [parts](const Args& a) { return Size(parts, a); }, ready, Flags::Recorded);
  Register(r, "map.object_turn", "Turn object",
           "Turns an object to an angle (clockwise, degrees) about its middle, as dragging the circle above it does.",
           {Id(), MakeParam("rotation", ParamType::Number, "Turned clockwise, degrees.", "", true, -360, 360, {})},
           [parts](const Args& a) { return Turn(parts, a); }, ready, Flags::Recorded);
  Register(r, "map.object_point", "Move a point",
           "Moves a point of a polygon or polyline to x, y (from the object's place, as its points are written), "
           "puts a new one there before point number `point` (insert = true; the number of points: after the "
           "last), or takes the point away (remove = true; a polygon keeps 3, a polyline 2).",
           {Id(), WholeParam("point", "The point's number, from 0.", "", true, 0, 100000000),
            Place("x", "Across, from the object's place.", false), Place("y", "Down.", false),
            FlagParam("insert", "Put a new point there."), FlagParam("remove", "Take the point away.")},
           [parts](const Args& a) { return Point(parts, a); }, ready, Flags::Recorded);
  Register(r, "map.object_path", "New polygon",
           "A polygon or polyline through points given in the layer's pixels (the first is its place), as the "
           "object tool draws one click by click; it becomes the chosen one. Returns its id.",
           {MakeParam("shape", ParamType::Choice, "polygon or polyline.", "polygon", false, cmd::kNoMin, cmd::kNoMax,
                      {"polygon", "polyline"}),
            MakeParam("points", ParamType::Text, "\"x,y x,y ...\": a polygon 3 or more, a polyline 2.", "", true,
                      cmd::kNoMin, cmd::kNoMax, {}),
            WholeParam("layer", "Its layer (from 0; left out: the active one).", "", false, 0, 255)},
           [parts](const Args& a) { return Path(parts, a); }, ready, Flags::Recorded);
  cmd::ScopeSteps(r, cmd::UndoScope::MapObjects,
                  {{"map.object_move", "Move object"}, {"map.object_size", "Size object"},
                   {"map.object_turn", "Turn object"}});
  // The step's title depends on the arguments, so a function gives it in place of the fixed titles
  // above.
  cmd::ScopeStep(r, "map.object_point", cmd::UndoScope::MapObjects, [](const Args& a) {
    return std::string(a.Bool("remove") ? "Take a point away" : "Move a point");
  });
  // A shape left out isn't "polyline", so it is titled as a polygon, the same fallback that Path
  // uses.
  cmd::ScopeStep(r, "map.object_path", cmd::UndoScope::MapObjects, [](const Args& a) {
    return std::string(a.Text("shape") == "polyline" ? "New polyline" : "New polygon");
  });
}

}  // namespace qrl::appcmd
