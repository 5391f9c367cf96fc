// The map-object commands: object and image layers, placing, changing,
// finding, listing and deleting the active map's objects, and (in
// template_commands.cpp) its object templates. All share one ready
// check and change the map through the edits of app/map_objects/object_templates.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/map_objects/object_templates.h"
#include "app/map_objects/map_object_tool.h"
#include "app/map_objects/map_objects_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_object_groups.h"
#include "appcmd/maps/template_commands.h"
#include "appcmd/property_changes.h"
#include "mapobjects/map_layer.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// The object layer and object commands' help texts, as their callers see them.
constexpr const char* kObjectLayerHelp =
    "A new object layer above the active map layer (it becomes the active one): game objects - rectangles, "
    "ellipses, points, polygons, polylines, tiles placed anywhere, text - with names, classes and properties, "
    "shown over the map and saved with it (and in Tiled's maps as an object group).";
constexpr const char* kImageLayerHelp =
    "A new image layer above the active map layer: one picture (an open one by its name, or a file, which is "
    "opened) as a background or foreground, in its own colours, scrolling, linking and repeating (across, down "
    "or both) as any layer does; Tiled's image layers.";
constexpr const char* kObjectHelp =
    "Places an object on an object layer, or changes one (give its id): what's left out stays as it is (a new "
    "one: a rectangle one cell big). Places are the layer's pixels: a rectangle's, ellipse's or text's top-left, "
    "a point itself, a polygon's first point (its points from there), a tile object's bottom-left. Returns its "
    "id.";

// Dereferences the active session without a check, so it may only be called from handlers
// registered with MapObjectsReadyCheck, which has already refused when no view is active or its
// session isn't a map.
Session& ObjMap(const MapCommandParts& parts) { return *parts.context.ActiveSession(); }

// An optional text parameter with no default. The handlers ask args.Given before reading it, which
// is how a field left out differs from one given as an empty text.
cmd::Param ObjText(const char* name, const char* help) {
  return MakeParam(name, ParamType::Text, help, "", false, cmd::kNoMin, cmd::kNoMax, {});
}
// Optional like ObjText, and unbounded unless a range is passed: x and y take any number, while w
// and h are held to 0 to 10000000 and rotation to -360 to 360.
cmd::Param ObjNumber(const char* name, const char* help, double min = cmd::kNoMin, double max = cmd::kNoMax) {
  return MakeParam(name, ParamType::Number, help, "", false, min, max, {});
}

// Checks the limit, works out the colour, then lets AddObjectLayer make the layer. The answer is
// read back from the map, since the new layer's number and its default name are only known once it
// exists.
Result ObjNewObjectLayer(const MapCommandParts& parts, const Args& args) {
  Session& map = ObjMap(parts);
  EnsureMapLayer(map);
  // Tested before adding: with 15 layers the sixteenth is still made, with 16 the command refuses
  // and the map keeps its layers.
  if (map.map->layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return Result::Fail("A map has 16 layers at most.");
  // The colour goes into the step with the layer, so that undoing and
  // redoing its making brings it back in that colour.
  Rgb colour = MapLayerInfo::kDefaultObjectColour;
  if (args.Given("colour")) {
    // A colour that doesn't parse leaves the default in place instead of failing the command.
    // "#102030" gives 0x10, 0x20, 0x30.
    uint8_t rgb[3] = {0, 0, 0};
    if (cmd::ParseColour(args.Text("colour"), rgb)) colour = Rgb{rgb[0], rgb[1], rgb[2]};
  }
  // An empty name asks for the default one: the first object layer on a map with one tile layer
  // becomes "Objects 1".
  if (!parts.objects.AddObjectLayer(map, args.Given("name") ? args.Text("name") : std::string(), colour))
    return Result::Fail("The object layer couldn't be added.");
  // The new layer is the active one by now, so activeLayer is its number. It has to be read after
  // the adding, or the answer would name the layer that was active before.
  const int32_t active = map.map->activeLayer;
  const MapLayerInfo& layer = map.map->layers[size_t(active)];
  return Result::Ok("Object layer " + std::to_string(active) + ", \"" + layer.name + "\".");
}

// Finds or opens the picture, puts the map back in front and only then adds the layer. The order
// matters because opening a file can change which session is active, and ObjMap would then no
// longer give the map.
Result ObjNewImageLayer(const MapCommandParts& parts, const Args& args) {
  // The id is kept, not a reference, because the map is looked up again once a file may have been
  // opened.
  const int32_t mapId = ObjMap(parts).id;
  // Comes before the picture is looked for, so a full map is refused without opening a file first.
  if (ObjMap(parts).map->layers.size() >= size_t(MapLayerInfo::kMaxLayers))
    return Result::Fail("A map has 16 layers at most.");
  Session* picture = nullptr;
  if (args.Given("picture")) {
    // Only sessions with pixels and a document count, so the map's own name is refused like an
    // unknown one. The loop doesn't stop at a match: with two pictures of the same name, the later
    // in the list is used. When both picture and path are given, picture wins and the path is
    // never opened.
    for (const auto& s : parts.context.Sessions())
      if (s->Kind().Has(ContentPart::Pixels) && s->document && s->DisplayName() == args.Text("picture"))
        picture = s.get();
    if (!picture) return Result::Fail("There's no open picture called \"" + args.Text("picture") + "\".");
  } else if (args.Given("path")) {
    picture = parts.context.OpenFile(args.Text("path"));
    // A file may open as something other than a picture, so having a session isn't enough: it
    // needs pixels and a document, as an open picture does above.
    if (!picture || !picture->Kind().Has(ContentPart::Pixels) || !picture->document)
      return Result::Fail("That picture couldn't be opened.");
  } else {
    return Result::Fail("Give picture (an open one's name) or path.");
  }
  // From here on the map is reached through this pointer and not through ObjMap, as the active
  // session may be the picture just opened.
  Session* map = FindSession(parts.context.Sessions(), mapId);
  if (!map) return Result::Fail("The map was closed.");
  // The map keeps the focus, not the picture just opened. Each view of it is
  // made active before it comes to the front, so the one remembered as before
  // stays as it was.
  for (const auto& v : parts.context.Views()) {
    // Only the picture's views lose the focus and only the map's are brought forward; views of
    // other sessions are left as they are.
    if (v->session == picture) v->focus = false;
    if (v->session != map) continue;
    v->focus = true;
    parts.context.SetActiveView(v.get());
    parts.context.BringViewToFront(v.get());
  }
  // The size answered is that of the picture asked for. A true-colour picture gets a 256-colour
  // copy in a session of its own, and the layer draws from that copy, but the answer still gives
  // the size of the one named, such as 20 x 10.
  const int32_t width = picture->Head().width, height = picture->Head().height;
  if (!parts.objects.AddImageLayer(*map, *picture, args.Bool("repeat_x"), args.Bool("repeat_y"),
                                   args.Given("name") ? args.Text("name") : std::string())) {
    // The status text may be about something else, so it is passed on only if it begins with the
    // words for a picture that couldn't be used; rfind from position 0 compares just the start.
    // Otherwise the general refusal is given.
    const std::string& status = parts.context.StatusText();
    return Result::Fail(status.rfind("The picture couldn't", 0) == 0 ? status : "The image layer couldn't be added.");
  }
  return Result::Ok("Image layer " + std::to_string(map->map->activeLayer) + ", " + std::to_string(width) + " x " +
                    std::to_string(height) + ".");
}

// Looks the object up first so that a wrong id gives a refusal; the result of GoToObject itself
// isn't used. GoToObject makes the object's layer active, chooses the object and centres the views
// on it.
Result ObjGoTo(const MapCommandParts& parts, const Args& args) {
  const int32_t id = ObjectIdArgument(args, "id");
  Session& map = ObjMap(parts);
  if (!FindMapObject(map.map->layers, id)) return Result::Fail("There's no object " + args.Text("id") + ".");
  parts.objects.GoToObject(map, id);
  return Result::Ok();
}

// Gathers only the fields given into a MapObjectChange, so that what's left out can stay as it is.
// ReadObjectChange doesn't read x, y or template, so they are read here. A failed read returns
// before the map is touched.
Result ObjPlaceOrChange(const MapCommandParts& parts, const Args& args) {
  MapObjectChange c;
  if (Result read = ReadObjectChange(args, c); !read.ok) return read;
  if (args.Given("x")) c.x = args.Number("x");
  if (args.Given("y")) c.y = args.Number("y");
  if (args.Given("template")) c.templateNumber = ObjectIdArgument(args, "template");
  Session& map = ObjMap(parts);
  // With an id, the object is changed on whichever layer holds it: a layer argument is ignored, so
  // "id=1 layer=0" still changes object 1 on layer 1.
  if (args.Given("id")) {
    const int32_t id = ObjectIdArgument(args, "id");
    EnsureMapLayer(map);
    if (!FindMapObject(map.map->layers, id)) return Result::Fail("There's no object " + args.Text("id") + ".");
    return PlaceOrChangeMapObject(parts.objects, map, id, -1, c);
  }
  // Id 0 asks for a new object, and layer -1 stands for the active layer.
  return PlaceOrChangeMapObject(parts.objects, map, 0, args.Given("layer") ? args.Int("layer") : -1, c);
}

Result ObjDelete(const MapCommandParts& parts, const Args& args) {
  const int32_t id = ObjectIdArgument(args, "id");
  if (!FindMapObject(ObjMap(parts).map->layers, id)) return Result::Fail("There's no object " + args.Text("id") + ".");
  return DeleteMapObject(parts.objects, ObjMap(parts), id);
}

// The object editor's "Duplicate" and "To the top", each one step of the
// objects (the edit pushes it).
Result ObjDuplicate(const MapCommandParts& parts, const Args& args) {
  Session& map = ObjMap(parts);
  const std::optional<MapObjectPlace> at = FindMapObject(map.map->layers, ObjectIdArgument(args, "id"));
  if (!at) return Result::Fail("There's no object " + args.Text("id") + ".");
  const ObjectLayerPart* part = map.map->layers[size_t(at->layer)].ObjectPart();
  // ObjectPart is null for a layer that isn't an object layer, and the index is checked before it
  // is used to reach into the list.
  if (!part || at->index >= part->objects.size()) return Result::Fail("There's no object " + args.Text("id") + ".");
  // A copy and not a reference: the duplicate is added to this same list, and growing a vector can
  // move its elements, which would leave a reference dangling.
  const MapObject working = part->objects[at->index];
  const int32_t made = DuplicateMapObject(parts.objects, map, at->layer, working);
  if (made == 0) return Result::Fail("Object " + args.Text("id") + " isn't on an object layer.");
  return Result::Ok(std::to_string(made));
}

Result ObjToTop(const MapCommandParts& parts, const Args& args) {
  Session& map = ObjMap(parts);
  const int32_t id = ObjectIdArgument(args, "id");
  const std::optional<MapObjectPlace> at = FindMapObject(map.map->layers, id);
  // The lookup is tested first, so at is only read when it holds a place; a failed move gives the
  // same refusal as an unknown id.
  if (!at || !MapObjectToTop(parts.objects, map, at->layer, id))
    return Result::Fail("There's no object " + args.Text("id") + ".");
  return Result::Ok();
}

// The Properties window's object section: one custom property of an object
// set (as prop.set sets one) or taken out; a template's copy makes it its own.
Result ObjProperty(const MapCommandParts& parts, const Args& args) {
  // Works on a copy of the object and puts it back only when the property change succeeded, so a
  // refusal such as a value of the wrong type leaves the map as it was. The undo step isn't made
  // here but by the ScopeStep set up for map.object_property below.
  Session& map = ObjMap(parts);
  const std::optional<MapObjectPlace> at = FindMapObject(map.map->layers, ObjectIdArgument(args, "id"));
  ObjectLayerPart* part = at ? map.map->layers[size_t(at->layer)].ObjectPart() : nullptr;
  if (!part || at->index >= part->objects.size()) return Result::Fail("There's no object " + args.Text("id") + ".");
  MapObject& object = part->objects[at->index];
  MapObject edited = object;
  Result changed = args.Bool("remove") ? RemovePropertyFrom(edited.properties, args.Text("name"))
                                       : SetPropertyIn(edited.properties, map.Head().propertyTypes,
                                                       args.Text("name"), args);
  if (!changed.ok) return changed;
  // Compares the edited object with the old one to note what the copy now has as its own, for
  // example "speed" in ownProps. It must come before the assignment below, after which the old
  // state is gone.
  if (edited.templateId != 0) edited.NoteOverrides(object);
  object = std::move(edited);
  // The object was written directly, not through one of the shared edits, so the map is marked as
  // changed here.
  map.Head().changed = true;
  return changed;
}

Result ObjList(const MapCommandParts& parts, const Args& args) {
  // No layer means every object layer. A layer that holds no objects, or doesn't exist, is not
  // refused: the answer is "No objects."
  return Result::Ok(ListMapObjects(ObjMap(parts).map->layers,
                                   args.Given("layer") ? std::optional<int32_t>(args.Int("layer")) : std::nullopt));
}

// The upper bound lies above 2147483647 because ids are taken as unsigned 32-bit numbers, though
// they are stored in an int32_t; ObjectIdArgument does the conversion.
cmd::Param ObjIdParam(const char* help, bool required) {
  return WholeParam("id", help, "", required, 1, 4000000000.0);
}

}  // namespace

// Sets a field of the change only when its argument was given, so the others keep meaning "leave
// as it is". Only points can make it fail; a shape or colour that doesn't parse is left unset.
// After a failure the change may be partly filled, so callers must drop it, as ObjPlaceOrChange
// does.
Result ReadObjectChange(const Args& args, MapObjectChange& c) {
  if (args.Given("shape")) {
    uint8_t kind = 0;
    if (ParseMapObjectShape(args.Text("shape"), kind)) c.kind = kind;
  }
  if (args.Given("name")) c.name = args.Text("name");
  if (args.Given("class")) c.className = args.Text("class");
  if (args.Given("w")) c.w = args.Number("w");
  if (args.Given("h")) c.h = args.Number("h");
  if (args.Given("rotation")) c.rotation = args.Number("rotation");
  if (args.Given("visible")) c.visible = args.Bool("visible");
  if (args.Given("points")) {
    // Parsed into a local list first, so that a bad one such as "0,0 5,x 0,5" never reaches the
    // change.
    std::vector<MapPoint> points;
    std::string error;
    if (!ParseObjectPoints(args.Text("points"), points, error)) return Result::Fail(error);
    c.points = std::move(points);
  }
  if (args.Given("tile")) c.tile = args.Int("tile");
  if (args.Given("flip_x")) c.flipX = args.Bool("flip_x");
  if (args.Given("flip_y")) c.flipY = args.Bool("flip_y");
  if (args.Given("text")) c.text = args.Text("text");
  if (args.Given("size")) c.textSize = args.Int("size");
  if (args.Given("text_colour")) {
    uint8_t rgb[3] = {0, 0, 0};
    if (cmd::ParseColour(args.Text("text_colour"), rgb)) c.textColour = Rgb{rgb[0], rgb[1], rgb[2]};
  }
  if (args.Given("wrap")) c.wrap = args.Bool("wrap");
  if (args.Given("bold")) c.bold = args.Bool("bold");
  // Turns each alignment word into its index in its table, 0 to 2. A word found in neither place
  // leaves that alignment unset, so the choices offered by TextLookParams have to match the
  // tables' spelling.
  for (int32_t i = 0; i < 3; ++i) {
    if (args.Given("align_x") && args.Text("align_x") == kObjectAlignAcross[i]) c.alignH = i;
    if (args.Given("align_y") && args.Text("align_y") == kObjectAlignDown[i]) c.alignV = i;
  }
  return Result::Ok();
}

// The flags get an empty default, not "false" as the remove flag of map.object_property does:
// ReadObjectChange goes by whether a flag was given, and leaving one out must not switch it off.
std::vector<cmd::Param> TextLookParams() {
  return {MakeParam("text_colour", ParamType::Colour, "Text objects: the words' colour.", "", false, cmd::kNoMin,
                    cmd::kNoMax, {}),
          FlagParam("wrap", "Text objects: the words wrap at the box's width.", ""),
          FlagParam("bold", "Text objects: bold.", ""),
          MakeParam("align_x", ParamType::Choice, "Text objects: left, centre or right in the box.", "", false,
                    cmd::kNoMin, cmd::kNoMax, {"left", "centre", "right"}),
          MakeParam("align_y", ParamType::Choice, "Text objects: top, middle or bottom in the box.", "", false,
                    cmd::kNoMin, cmd::kNoMax, {"top", "middle", "bottom"})};
}

// Names the fields given, without their values and in the list's order, so "y=2 x=1" and "x=5 y=6"
// both give ":x:y". It forms part of the merge key of map.object. A field missing from the list
// doesn't show in the key, so changes that differ only in that field would share one undo step.
std::string ObjectFieldsKey(const Args& args) {
  std::string key;
  for (const char* field : {"shape", "name", "class", "x", "y", "w", "h", "rotation", "points", "tile", "flip_x",
                            "flip_y", "text", "size", "text_colour", "wrap", "bold", "align_x", "align_y", "visible"})
    if (args.Given(field)) key += std::string(":") + field;
  return key;
}

int32_t ObjectIdArgument(const cmd::Args& args, std::string_view name) {
  const double v = args.Number(name);
  // Written as !(v >= 0) so that NaN is caught along with negative numbers. Both tests must
  // precede the cast, since converting a double outside the target's range is undefined; 0 is the
  // answer for an unusable id.
  if (!(v >= 0) || v > 4294967295.0) return 0;
  // Goes through uint32_t so that large ids keep their 32 bits: 4000000000 becomes -294967296,
  // which is how such an id is stored and compared.
  return int32_t(uint32_t(v));
}

cmd::ReadyCheck MapObjectsReadyCheck(const MapCommandParts& parts) {
  // Captures parts by value, because the check is kept by the commands and runs long after this
  // function has returned. The reasons start in lower case as the command's title is put before
  // them: "New object layer: this isn't a tile map."
  return [parts]() -> std::string {
    const Session* session = parts.context.ActiveView() ? parts.context.ActiveView()->session : nullptr;
    // The session is tested before its kind is read, and the drawing check comes last, so that a
    // missing or wrong document is named before an unfinished stroke.
    if (!session) return "there's no map open.";
    if (!session->Kind().Has(ContentPart::Map)) return "this isn't a tile map.";
    return DrawingRefusal(parts.tools);
  };
}

// Registers the commands with one shared ready check, then attaches undo steps by name to
// map.object, map.object_delete and map.object_property. The commands that change the map or the
// choice are recorded for macros; map.objects only reads and is marked so.
void AddMapObjectCommands(const MapCommandParts& parts) {
  const cmd::ReadyCheck ready = MapObjectsReadyCheck(parts);
  Register(parts.context.Registry(), "map.object_layer", "New object layer", kObjectLayerHelp,
           {ObjText("name", "Its name (left out: Objects 1, 2...)."),
            MakeParam("colour", ParamType::Colour, "The colour its objects are drawn in.", "", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           [parts](const Args& a) { return ObjNewObjectLayer(parts, a); }, ready, Flags::Recorded);
  Register(parts.context.Registry(), "map.image_layer", "New image layer", kImageLayerHelp,
           {ObjText("picture", "An open picture's name (as on its tab)."),
            MakeParam("path", ParamType::FilePath, "Or a picture file to open.", "", false, cmd::kNoMin, cmd::kNoMax,
                      {}),
            FlagParam("repeat_x", "Repeat it across."), FlagParam("repeat_y", "Repeat it down."),
            ObjText("name", "The layer's name (left out: the picture's).")},
           [parts](const Args& a) { return ObjNewImageLayer(parts, a); }, ready, Flags::Recorded);
  Register(parts.context.Registry(), "map.object_go", "Go to an object",
           "Chooses an object (its layer becomes the active one) and brings it into view.",
           {ObjIdParam("The object.", true)}, [parts](const Args& a) { return ObjGoTo(parts, a); }, ready,
           Flags::Recorded);
  // Called at this point because the order of registration is kept: the tests expect the template
  // commands between map.object_go and map.object.
  AddTemplateCommands(parts, ready);
  std::vector<cmd::Param> objectParams = {ObjIdParam("The object to change (left out: a new one).", false),
            WholeParam("layer", "A new one's layer (from 0; left out: the active one).", "", false, 0, 255),
            MakeParam("shape", ParamType::Choice,
                      "rectangle, ellipse, point, polygon, polyline, tile or text (a new object; left out: a "
                      "rectangle).",
                      "", false, cmd::kNoMin, cmd::kNoMax,
                      {"rectangle", "ellipse", "point", "polygon", "polyline", "tile", "text"}),
            ObjText("name", "Its name."), ObjText("class", "Its class (what kind of thing: Enemy, Door...)."),
            ObjNumber("x", "Across, in the layer's pixels."), ObjNumber("y", "Down."),
            ObjNumber("w", "Width.", 0, 10000000), ObjNumber("h", "Height.", 0, 10000000),
            ObjNumber("rotation", "Turned clockwise, degrees.", -360, 360),
            ObjText("points", "Polygons and polylines: \"x,y x,y ...\" from its place."),
            WholeParam("tile", "Tile objects: the tile's number.", "", false, 0, 1000000000),
            FlagParam("flip_x", "Tile objects: mirrored.", ""), FlagParam("flip_y", "Tile objects: upside down.", ""),
            ObjText("text", "Text objects: the words."),
            WholeParam("size", "Text objects: pixels high.", "", false, 4, 512),
            FlagParam("visible", "Shown.", "")};
  // The parameters can be moved out because the list is a temporary that lives just as long as
  // this loop.
  for (cmd::Param& p : TextLookParams()) objectParams.push_back(std::move(p));
  objectParams.push_back(WholeParam("template", "A new one: a copy of this template (what else is given is its own).",
                                    "", false, 1, 4000000000.0));
  Register(parts.context.Registry(), "map.object", "Place or change an object", kObjectHelp, std::move(objectParams),
           [parts](const Args& a) { return ObjPlaceOrChange(parts, a); }, ready, Flags::Recorded);
  Register(parts.context.Registry(), "map.object_delete", "Delete an object",
           "Removes an object from its object layer.", {ObjIdParam("The object.", true)},
           [parts](const Args& a) { return ObjDelete(parts, a); }, ready, Flags::Recorded);
  // Has no ScopeStep below, and neither has map.object_top: their edits push their own undo step,
  // and a second one from the registry would double it.
  Register(parts.context.Registry(), "map.object_duplicate", "Duplicate an object",
           "A copy of an object with the next free id, one cell to the right on its layer, chosen; answers with "
           "the copy's id. One undo step.",
           {ObjIdParam("The object.", true)}, [parts](const Args& a) { return ObjDuplicate(parts, a); }, ready,
           Flags::Recorded);
  Register(parts.context.Registry(), "map.object_top", "Object to the top",
           "The object is drawn last on its layer, over the others. One undo step.", {ObjIdParam("The object.", true)},
           [parts](const Args& a) { return ObjToTop(parts, a); }, ready, Flags::Recorded);
  Register(parts.context.Registry(), "map.objects", "List objects",
           "The objects on an object layer (or every one): a line each, id shape \"name\" class at x,y size w x h "
           "(and its tile, points or text).",
           {WholeParam("layer", "The layer (from 0; left out: every object layer).", "", false, 0, 255)},
           [parts](const Args& a) { return ObjList(parts, a); }, ready, Flags::ChangesNothing);
  Register(parts.context.Registry(), "map.object_property", "An object's property",
           "Gives a map object a custom property, changes one's value or type, or takes one out (remove = true); a "
           "template's copy keeps it as its own. A class's member: name it \"wave.count\". type is bool, int, "
           "float, string, color, file, object, or the name of an enum or class; left out, an existing property "
           "keeps its type, and a new one is text. The same property changed again at once is the same undo step.",
           {ObjIdParam("The object.", true),
            MakeParam("name", ParamType::Text, "The property's name.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            ObjText("value", "Its value (flags: values joined by commas)."),
            ObjText("type", "Its type (left out: as it is, or text for a new one)."),
            FlagParam("remove", "Take the property out.", "false")},
           [parts](const Args& a) { return ObjProperty(parts, a); }, ready, Flags::Recorded);
  // A change of the objects is one step of them, made by the registry.
  // A change of the same fields of one object again at once (a name typed,
  // a size dragged in the object editor) joins the step it began.
  cmd::ScopeStep(
      parts.context.Registry(), "map.object", cmd::UndoScope::MapObjects,
      [](const Args& a) { return std::string(a.Given("id") ? "Change object" : "New object"); },
      [](const Args& a) {
        // Changes with equal keys in a row join one step: typing "D", "Do", "Door" as the name of
        // object 1 gives "object:1:name" three times, while a width after it gives "object:1:w"
        // and begins a new step. A new object has an empty key, as there is no earlier change of
        // it to join.
        return a.Given("id") ? "object:" + a.Text("id") + ObjectFieldsKey(a) : std::string();
      });
  cmd::ScopeStep(parts.context.Registry(), "map.object_delete", cmd::UndoScope::MapObjects,
                 cmd::FixedText("Delete object"));
  // A run of changes of one object's property (a number dragged, a text
  // typed) stays one step; the window ends the run when the field is let go.
  cmd::ScopeStep(parts.context.Registry(), "map.object_property", cmd::UndoScope::MapObjects,
                 cmd::FixedText("Object properties"),
                 [](const Args& a) { return "object-property:" + a.Text("id") + ":" + a.Text("name"); });
}

}  // namespace qrl::appcmd
