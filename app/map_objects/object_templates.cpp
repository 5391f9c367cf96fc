// Map objects and object templates: placing, changing, deleting, templates
// made, placed, changed, reset, cut loose and deleted, each one undo step.
#include "app/map_objects/object_templates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/session.h"
#include "app/map_objects/map_objects_module.h"
#include "app/map_objects/map_object_steps.h"
#include "app/maps/map_layers.h"
#include "base/json.h"

namespace qrl {
namespace {

// Checks and carries out edits of a map's objects and templates, and writes objects as command
// arguments, labels and lists. An edit finds its target by number and answers with a failure
// before the undo step starts; the writing then happens in a callback to ChangeMapObjects, or in
// UpdateTemplate for a template's fields. Objects live in the layers of session.map and templates
// in session.Head().templates, tied by templateId, where 0 means an ordinary object. overrides and
// ownProps mark what a copy holds as its own, so they are cleared whenever that tie is made, reset
// or cut. The chosen object and the tool's current template are set after the step, outside the
// callback.
std::string ObjIdText(int32_t id) { return std::to_string(uint32_t(id)); }

// The id goes through ObjIdText, so one held as -1 is named 4294967295 to the user, the same
// digits the results and lists show.
std::string ObjNoObject(int32_t id) { return "There's no object " + ObjIdText(id) + "."; }
std::string ObjNoTemplate(int32_t number) { return "There's no template " + ObjIdText(number) + "."; }

// "%g" of a number, as the lists write them.
std::string ObjG(double v) {
  // %g keeps six significant digits: 16.5 stays 16.5, but 1234567 becomes 1.23457e+06. That suits
  // a list to read; MapObjectChangeArgs uses json::FormatNumber for values that a command reads
  // back.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Sets on `o` what the change gives. A kind given by a tile or a text only
// counts for a new object whose kind was not given.
void ObjApply(MapObject& o, const MapObjectChange& c, bool isNew) {
  // The kind comes first, and the tile and text branches below look at whether it was given. Each
  // field is copied as it is, with no range check here; callers test what they need afterwards.
  if (c.kind) o.kind = *c.kind;
  if (c.name) o.name = *c.name;
  if (c.className) o.className = *c.className;
  if (c.x) o.x = *c.x;
  if (c.y) o.y = *c.y;
  if (c.w) o.w = *c.w;
  if (c.h) o.h = *c.h;
  if (c.rotation) o.rotation = *c.rotation;
  if (c.visible) o.visible = *c.visible;
  if (c.points) o.points = *c.points;
  // For a new object without a given kind, a tile number makes a tile object. The text branch
  // comes later, so when both are given the object ends as a text object that also holds the tile
  // number. On an existing object or a template the number is stored and the kind stays.
  if (c.tile) {
    o.tile = *c.tile;
    if (isNew && !c.kind) o.kind = MapObject::kTile;
  }
  if (c.flipX) o.flipX = *c.flipX;
  if (c.flipY) o.flipY = *c.flipY;
  if (c.text) {
    o.text = *c.text;
    if (isNew && !c.kind) o.kind = MapObject::kText;
  }
  if (c.textSize) o.textSize = *c.textSize;
  if (c.textColour) {
    o.colourR = c.textColour->r;
    o.colourG = c.textColour->g;
    o.colourB = c.textColour->b;
  }
  if (c.wrap) o.wrap = *c.wrap;
  if (c.bold) o.bold = *c.bold;
  if (c.alignH) o.alignH = *c.alignH;
  if (c.alignV) o.alignV = *c.alignV;
}

}  // namespace

// Compares field by field and writes a differing field with its value from `after`, so equal
// objects give just the id. The id is taken from `after`. templateId, overrides and ownProps are
// not compared: a difference in those alone doesn't show in the result.
cmd::ArgMap MapObjectChangeArgs(const MapObject& before, const MapObject& after) {
  cmd::ArgMap args{{"id", ObjIdText(after.id)}};
  // The comparison is exact, without a tolerance: a move by a tiny fraction of a pixel is still
  // written.
  const auto number = [&args](const char* name, double was, double now) {
    if (was != now) args[name] = json::FormatNumber(now);
  };
  const auto flag = [&args](const char* name, bool was, bool now) {
    if (was != now) args[name] = now ? "true" : "false";
  };
  // The upper bound keeps the index inside kObjectShapeWords, whose last word belongs to kText; a
  // higher kind is left out of the arguments.
  if (before.kind != after.kind && after.kind <= MapObject::kText) args["shape"] = kObjectShapeWords[after.kind];
  if (before.name != after.name) args["name"] = after.name;
  if (before.className != after.className) args["class"] = after.className;
  number("x", before.x, after.x);
  number("y", before.y, after.y);
  number("w", before.w, after.w);
  number("h", before.h, after.h);
  number("rotation", before.rotation, after.rotation);
  // The whole list is written even when one point moved, as "0,0 16,8" for two points. A list that
  // became empty gives an empty text, which ParseObjectPoints reads back as no points.
  if (before.points != after.points) {
    std::string points;
    for (const MapPoint& p : after.points)
      points += (points.empty() ? "" : " ") + json::FormatNumber(p.x) + "," + json::FormatNumber(p.y);
    args["points"] = points;
  }
  if (before.tile != after.tile) args["tile"] = std::to_string(after.tile);
  flag("flip_x", before.flipX, after.flipX);
  flag("flip_y", before.flipY, after.flipY);
  if (before.text != after.text) args["text"] = after.text;
  if (before.textSize != after.textSize) args["size"] = std::to_string(after.textSize);
  if (before.colourR != after.colourR || before.colourG != after.colourG || before.colourB != after.colourB) {
    // Eight bytes hold "#", six hex digits and the ending zero. A change of one channel writes all
    // three: 255, 128, 0 becomes #ff8000.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", after.colourR, after.colourG, after.colourB);
    args["text_colour"] = hex;
  }
  flag("wrap", before.wrap, after.wrap);
  flag("bold", before.bold, after.bold);
  // The clamp keeps the table index in 0 to 2, so an alignment number outside that range is
  // written as the nearest end word: 5 gives "right".
  if (before.alignH != after.alignH) args["align_x"] = kObjectAlignAcross[std::clamp(after.alignH, 0, 2)];
  if (before.alignV != after.alignV) args["align_y"] = kObjectAlignDown[std::clamp(after.alignV, 0, 2)];
  flag("visible", before.visible, after.visible);
  return args;
}

// Walks the text with strtod, one pair a round. "0,0 16,8" reads 0, steps over the comma, reads 0,
// skips the blank and does the same for 16 and 8. Pairs gather in a local list, so `points` keeps
// its old content on failure. A text that is empty or all blanks succeeds with no points.
bool ParseObjectPoints(std::string_view text, std::vector<MapPoint>& points, std::string& error) {
  constexpr double kLimit = 1e9;
  const std::string s(text);  // strtod needs the text to end
  const char* p = s.c_str();
  const char* end = p + s.size();
  std::vector<MapPoint> read;
  auto unreadable = [&] {
    error = "points: \"x,y x,y ...\".";
    return false;
  };
  for (;;) {
    while (p < end && *p == ' ') ++p;
    if (p >= end) break;
    char* after = nullptr;
    const double x = std::strtod(p, &after);
    // strtod leaves `after` at `p` when it finds no number. The comma must follow the first number
    // directly: "1 ,2" fails, and so does a lone "1".
    if (after == p || after > end || *after != ',') return unreadable();
    p = after + 1;
    const double y = std::strtod(p, &after);
    if (after == p || after > end) return unreadable();
    p = after;
    // The tests are written as "not within the limit" because a comparison with NaN is false:
    // fabs(x) > kLimit would let NaN through. Infinity fails here too.
    if (!(std::fabs(x) <= kLimit) || !(std::fabs(y) <= kLimit)) {
      error = "points: every coordinate must be a number from -1000000000 to 1000000000.";
      return false;
    }
    read.push_back({x, y});
  }
  points = std::move(read);
  return true;
}

cmd::Result PlaceOrChangeMapObject(MapObjectModule& mapObjects, Session& session, int32_t id, int32_t layer,
                                   const MapObjectChange& change) {
  // Comes before the layer index is checked and a reference into a layer's objects is taken, so
  // neither has to outlast what it does to the map.
  EnsureMapLayer(session);
  MapData& map = *session.map;
  const bool isNew = id == 0;
  size_t index = 0;
  if (isNew) {
    // A negative layer stands for the active one. If the index is still negative, the size_t cast
    // makes it huge and the range check refuses it.
    if (layer < 0) layer = map.activeLayer;
    if (size_t(layer) >= map.layers.size())
      return cmd::Result::Fail("The map has " + std::to_string(map.layers.size()) + " layers.");
    if (!map.layers[size_t(layer)].IsObjectLayer())
      return cmd::Result::Fail("Layer " + std::to_string(layer) +
                               " isn't an object layer (map.object_layer makes one).");
  } else {
    const std::optional<MapObjectPlace> place = FindMapObject(map.layers, id);
    if (!place) return cmd::Result::Fail(ObjNoObject(id));
    // The layer found here replaces the caller's `layer`, so changing an object can't move it to
    // another layer.
    layer = place->layer;
    index = place->index;
  }
  std::vector<MapObject>& objects = map.layers[size_t(layer)].ObjectPart()->objects;
  MapObject working;
  std::optional<MapObject> copied;  // a template's copy as it comes
  // Starts from a full copy of the template, then ties it to the template with nothing marked as
  // its own. `copied` is taken after that and before ObjApply, so NoteOverrides compares the
  // object with the template's values and marks only what this change altered.
  if (change.templateNumber) {
    const MapObject* templ = isNew ? FindTemplate(session.Head().templates, *change.templateNumber) : nullptr;
    if (!isNew) return cmd::Result::Fail("A template's copy is a new object: leave id out.");
    if (!templ) return cmd::Result::Fail(ObjNoTemplate(*change.templateNumber));
    working = *templ;
    working.templateId = *change.templateNumber;
    working.overrides = 0;
    working.ownProps.clear();
    working.id = MaxMapObjectId(map.layers);
    copied = working;
  } else if (isNew) {
    const TileMap& grid = LayerTileMap(map, layer);
    working.id = MaxMapObjectId(map.layers);
    working.w = grid.tileWidth;
    working.h = grid.tileHeight;
  } else {
    working = objects[index];
  }
  // A template's copy counts as not new here, so a tile number or text given with it doesn't
  // change the kind it took from the template.
  ObjApply(working, change, isNew && !copied);
  if (copied) working.NoteOverrides(*copied);
  // The picture's size replaces the cell size only when neither w nor h is given. With w = 20
  // alone, the object is 20 wide and keeps the cell's height. A template's copy keeps the
  // template's size.
  if (isNew && !copied && working.kind == MapObject::kTile && !change.w && !change.h) {
    const TileMap& grid = LayerTileMap(map, layer);
    working.w = grid.ArtWidth();
    working.h = grid.ArtHeight();
  }
  // The point counts are tested on the finished working object, so they also refuse a change that
  // turns a rectangle into a polygon without points, or leaves a polygon with two. The map still
  // holds the old object at this point.
  if (working.kind == MapObject::kPolygon && working.points.size() < 3)
    return cmd::Result::Fail("A polygon needs points (\"x,y x,y ...\": a polygon 3 or more, a polyline 2).");
  if (working.kind == MapObject::kPolyline && working.points.size() < 2)
    return cmd::Result::Fail("A polyline needs points (\"x,y x,y ...\": a polygon 3 or more, a polyline 2).");

  // A template's copy makes the fields and properties it changes its own.
  if (!isNew && working.templateId != 0 && working.templateId == objects[index].templateId)
    working.NoteOverrides(objects[index]);
  // `working` is moved into the list by the callback, so it must not be read after this call; the
  // id is taken from the list or the parameter instead.
  mapObjects.ChangeMapObjects(session, isNew ? "New object" : "Change object", [&] {
    if (isNew)
      objects.push_back(std::move(working));
    else
      objects[index] = std::move(working);
  });
  const int32_t madeId = isNew ? objects.back().id : id;
  session.chosenObject = madeId;
  return cmd::Result::Ok(ObjIdText(madeId));
}

cmd::Result DeleteMapObject(MapObjectModule& mapObjects, Session& session, int32_t id) {
  // session.map is used without a test here, so the caller must pass a session that has a map.
  const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, id);
  if (!place) return cmd::Result::Fail(ObjNoObject(id));
  std::vector<MapObject>& objects = session.map->layers[size_t(place->layer)].ObjectPart()->objects;
  mapObjects.ChangeMapObjects(session, "Delete object",
                              [&] { objects.erase(objects.begin() + std::ptrdiff_t(place->index)); });
  // Without this, chosenObject would go on naming an id that was just removed.
  if (session.chosenObject == id) session.chosenObject = 0;
  return cmd::Result::Ok();
}

// The loop runs to the end on purpose, so the last of several equal numbers wins. The pointer
// leads into the vector and is lost when templates are added or removed.
const MapObject* FindTemplate(const std::vector<MapObject>& templates, int32_t number) {
  const MapObject* found = nullptr;
  for (const MapObject& t : templates)
    if (t.id == number) found = &t;
  return found;
}

// Copies are counted on each given layer, hidden objects included. The number 0 would count the
// ordinary objects, since their templateId is 0.
int32_t CountTemplateCopies(const std::vector<MapLayerInfo>& layers, int32_t number) {
  int32_t count = 0;
  for (const MapLayerInfo& layer : layers)
    for (const MapObject& o : MapLayerObjects(layer)) count += o.templateId == number ? 1 : 0;
  return count;
}

std::string TemplateRowLabel(const MapObject& templ, int32_t copies) {
  std::string label = TemplateDisplayName(templ) + " (" + MapObjectKindLabel(templ.kind);
  if (!templ.className.empty()) label += ", " + templ.className;
  return label + "), " + std::to_string(copies) + (copies == 1 ? " copy" : " copies");
}

cmd::Result MakeTemplate(MapObjectModule& mapObjects, Session& session, int32_t id, const std::optional<std::string>& name) {
  const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, id);
  if (!place) return cmd::Result::Fail(ObjNoObject(id));
  MapObject& object = session.map->layers[size_t(place->layer)].ObjectPart()->objects[place->index];
  // A copy has one templateId, so making a template of it would overwrite its tie to the first
  // one.
  if (object.templateId != 0)
    return cmd::Result::Fail("It's a copy of a template already (cut it loose first: map.object_detach).");
  MapObject templ = object;
  templ.id = NextTemplateId(session.Head().templates);
  templ.x = templ.y = 0;
  templ.templateId = 0;
  templ.overrides = 0;
  templ.ownProps.clear();
  if (name) templ.name = *name;
  // Kept apart because `templ` is moved into the list by the callback, while the number is still
  // needed afterwards.
  const int32_t number = templ.id;
  mapObjects.ChangeMapObjects(session, "Make a template", [&] {
    object.templateId = number;
    // The object keeps its own name when the template gets a different one, and the mark records
    // that difference. An object "chest" kept as template "box" stays "chest" with kOverrideName
    // set; with no name given, or the same one, nothing is marked.
    object.overrides = name && *name != object.name ? MapObject::kOverrideName : 0;
    object.ownProps.clear();
    session.Head().templates.push_back(std::move(templ));
  });
  mapObjects.objectTool.currentTemplate = number;
  return cmd::Result::Ok(ObjIdText(number));
}

cmd::Result PlaceTemplateCopy(MapObjectModule& mapObjects, Session& session, int32_t number, double x, double y, int32_t layer) {
  EnsureMapLayer(session);
  MapData& map = *session.map;
  if (layer < 0) layer = map.activeLayer;
  if (size_t(layer) >= map.layers.size() || !map.layers[size_t(layer)].IsObjectLayer())
    return cmd::Result::Fail("That isn't an object layer.");
  const MapObject* templ = FindTemplate(session.Head().templates, number);
  if (!templ) return cmd::Result::Fail(ObjNoTemplate(number));
  std::vector<MapObject>& objects = map.layers[size_t(layer)].ObjectPart()->objects;
  MapObject copy = *templ;
  copy.id = MaxMapObjectId(map.layers);
  copy.templateId = number;
  copy.overrides = 0;
  copy.ownProps.clear();
  // Replaces the template's position after the full copy. NoteOverrides isn't called here, so the
  // copy starts with nothing marked as its own, its position included.
  copy.x = x;
  copy.y = y;
  mapObjects.ChangeMapObjects(session, "Place a template's copy", [&] { objects.push_back(std::move(copy)); });
  const int32_t id = objects.back().id;
  session.chosenObject = id;
  return cmd::Result::Ok(ObjIdText(id));
}

cmd::Result ChangeTemplateFields(MapObjectModule& mapObjects, Session& session, int32_t number, const MapObjectChange& change) {
  const MapObject* templ = FindTemplate(session.Head().templates, number);
  if (!templ) return cmd::Result::Fail(ObjNoTemplate(number));
  // Edits a separate copy, leaving the stored template as it was until UpdateTemplate gets both
  // its number and the new values. ObjApply runs with isNew false, so a tile number or a text
  // doesn't change the template's kind. change.templateNumber is not looked at.
  MapObject edited = *templ;
  ObjApply(edited, change, false);
  UpdateTemplate(mapObjects, session, number, edited, "Change template", {});
  // Counts the template's copies as they stand, including those that hold the changed field as
  // their own.
  const int32_t n = CountTemplateCopies(session.map->layers, number);
  return cmd::Result::Ok(std::to_string(n) + (n == 1 ? " copy" : " copies") + " brought up to date.");
}

namespace {

// The copy `id`, or the sentence that says why it can't be taken.
MapObject* ObjFindCopy(Session& session, int32_t id, int32_t& layer, std::string& fault) {
  // `fault` must come in empty, because it decides the result: a text left in it would give null
  // even for a good copy. On success the pointer leads into the layer's object list, so adding or
  // erasing objects there can make it stale.
  MapObject* object = FindMapObjectById(session, id, &layer);
  if (!object) fault = ObjNoObject(id);
  else if (object->templateId == 0) fault = "It isn't a template's copy.";
  return fault.empty() ? object : nullptr;
}

}  // namespace

cmd::Result ResetToTemplate(MapObjectModule& mapObjects, Session& session, int32_t id) {
  int32_t layer = 0;
  std::string fault;
  MapObject* copy = ObjFindCopy(session, id, layer, fault);
  if (!copy) return cmd::Result::Fail(fault);
  const MapObject* templ = FindTemplate(session.Head().templates, copy->templateId);
  if (!templ) return cmd::Result::Ok();  // its template is gone: it keeps what it has
  mapObjects.ChangeMapObjects(session, "Back to the template", [&] {
    // The marks are cleared before ApplyTemplate, so that no field or property still counts as the
    // copy's own when the template's values are put in.
    copy->overrides = 0;
    copy->ownProps.clear();
    copy->ApplyTemplate(*templ);
  });
  return cmd::Result::Ok();
}

cmd::Result DetachFromTemplate(MapObjectModule& mapObjects, Session& session, int32_t id) {
  int32_t layer = 0;
  std::string fault;
  MapObject* copy = ObjFindCopy(session, id, layer, fault);
  if (!copy) return cmd::Result::Fail(fault);
  mapObjects.ChangeMapObjects(session, "Cut loose from the template", [&] {
    // Only the tie and its marks go; the object's values are left alone. The template isn't looked
    // up, so this also works for a copy whose template is gone.
    copy->templateId = 0;
    copy->overrides = 0;
    copy->ownProps.clear();
  });
  return cmd::Result::Ok();
}

void DeleteTemplate(MapObjectModule& mapObjects, Session& session, int32_t number) {
  // An unknown number ends here, so objects that still carry the number of a missing template keep
  // their templateId.
  if (!FindTemplate(session.Head().templates, number)) return;
  mapObjects.ChangeMapObjects(session, "Delete template", [&] {
    // Removes each template with this number, not just the one FindTemplate gives. The copies are
    // cut loose in the same callback, so one undo step holds both and undoing it brings back the
    // template together with its ties.
    std::erase_if(session.Head().templates, [&](const MapObject& t) { return t.id == number; });
    for (MapLayerInfo& layer : session.map->layers)
      if (ObjectLayerPart* part = layer.ObjectPart())
        for (MapObject& o : part->objects)
          if (o.templateId == number) {
            o.templateId = 0;
            o.overrides = 0;
            o.ownProps.clear();
          }
  });
  if (mapObjects.objectTool.currentTemplate == number) mapObjects.objectTool.currentTemplate = 0;
}

std::string ListMapObjects(const std::vector<MapLayerInfo>& layers, std::optional<int32_t> only) {
  std::string out;
  for (size_t l = 0; l < layers.size(); ++l) {
    // An index that names no object layer isn't an error: every layer is skipped and the answer is
    // "No objects.".
    if (!layers[l].IsObjectLayer() || (only && *only != int32_t(l))) continue;
    for (const MapObject& o : MapLayerObjects(layers[l])) {
      if (!out.empty()) out += "\n";
      out += ObjIdText(o.id) + " " + MapObjectShapeName(o.kind) + " \"" + o.name + "\"";
      if (!o.className.empty()) out += " " + o.className;
      out += " at " + ObjG(o.x) + "," + ObjG(o.y);
      // Points, polygons and polylines are listed without a size, though their w and h may be set.
      // Coordinates follow further down when the list isn't empty, whatever the kind.
      if (o.kind != MapObject::kPoint && o.kind != MapObject::kPolygon && o.kind != MapObject::kPolyline)
        out += " size " + ObjG(o.w) + " x " + ObjG(o.h);
      if (o.rotation != 0) out += " turned " + ObjG(o.rotation);
      // The tile number -1 means no tile and is written as "none"; other numbers appear as they
      // are.
      if (o.kind == MapObject::kTile) out += " tile " + (o.tile == -1 ? std::string("none") : std::to_string(o.tile));
      if (o.kind == MapObject::kText) out += " text \"" + o.text + "\"";
      if (!o.points.empty()) {
        out += " points";
        for (const MapPoint& p : o.points) out += " " + ObjG(p.x) + "," + ObjG(p.y);
      }
      if (o.templateId != 0) out += " copy of template " + ObjIdText(o.templateId);
      out += " (layer " + std::to_string(l) + (o.visible ? ")" : ", hidden)");
    }
  }
  return out.empty() ? "No objects." : out;
}

std::string ListTemplates(const std::vector<MapObject>& templates, const std::vector<MapLayerInfo>& layers) {
  std::string out;
  for (const MapObject& t : templates) {
    if (!out.empty()) out += "\n";
    out += ObjIdText(t.id) + " " + MapObjectShapeName(t.kind) + " \"" + t.name + "\"";
    if (!t.className.empty()) out += " " + t.className;
    out += " size " + ObjG(t.w) + " x " + ObjG(t.h);
    // Goes through the objects of all layers again for each template, so the work grows with
    // templates times objects. The size above is written for every kind, unlike in ListMapObjects.
    const int32_t n = CountTemplateCopies(layers, t.id);
    out += ", " + std::to_string(n) + (n == 1 ? " copy" : " copies");
  }
  return out.empty() ? "No templates." : out;
}

}  // namespace qrl
