// The commands that set up a tile map's layers: tall tiles, a layer's scroll,
// wrap and name, a new empty layer, the active layer deleted or moved, and
// another map's layers superimposed.
#include <string>

#include "app/maps/map_layer_panel.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_groups.h"
#include "appcmd/property_changes.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Registers the commands that add, remove, reorder and set up a map's layers, and carries them
// out. A handler finds its map, checks layer numbers and limits, passes the work to the layer
// functions or the maps module, and turns their answer into a Result. Where a command takes a
// layer number, leaving it out means the active layer. The commands share one ready check for a
// map, except map.superimpose, which can name its target and so does its own checks. LayerProperty
// edits a copy of the property list and stores it when the edit succeeds.
cmd::Param LayerParam() {
  return MakeParam("layer", ParamType::WholeNumber, "The map layer (from 0; left out: the active one).", "", false, 0,
                   255, {});
}

// Passes -1 for a layer left out, which SetMapTileArt takes as the active one, and returns that
// function's Result unchanged. The sizes are required parameters of 1 to 1024, so they need no
// check here.
Result TileArt(const MapCommandParts& parts, const Args& args) {
  Session* session = parts.context.ActiveSession();
  if (!session) return Result::Fail({});
  return SetMapTileArt(parts.maps, *session, args.Given("layer") ? args.Int("layer") : -1, args.Int("w"), args.Int("h"));
}

Result LayerSettings(const MapCommandParts& parts, const Args& args) {
  Session* session = parts.context.ActiveSession();
  if (!session) return Result::Fail({});
  // Comes before the index and the reference below are taken: if it adds to map.layers, the vector
  // may move its elements, and an earlier reference would dangle.
  EnsureMapLayer(*session);
  MapData& map = *session->map;
  const int32_t index = args.Given("layer") ? args.Int("layer") : map.activeLayer;
  // The parameter allows 0 to 255 whatever the map holds, so the real count is tested here: on a
  // map of two layers, layer=2 is refused with "There's no layer 2."
  if (index < 0 || index >= int32_t(map.layers.size()))
    return Result::Fail("There's no layer " + std::to_string(index) + ".");
  MapLayerInfo& layer = map.layers[size_t(index)];
  // An empty name is skipped, so a layer can't lose its name this way. The Given tests in this
  // block are what leave a setting alone when its parameter is left out.
  if (args.Given("name") && !args.Text("name").empty()) layer.name = args.Text("name");
  if (args.Given("wrap")) layer.wrap = args.Text("wrap") == "true";
  if (args.Given("scroll_x")) layer.scrollX = args.Int("scroll_x");
  if (args.Given("scroll_y")) layer.scrollY = args.Int("scroll_y");
  session->Head().changed = true;
  // Runs after the new scroll and wrap are stored, so that the canvas is fitted to the new
  // settings and not the old ones.
  parts.maps.FitMapCanvas(session);
  // The fit moves every layer's scroll with the canvas: report what the layer has now.
  const MapLayerInfo& now = map.layers[size_t(index)];
  // For layer 1, repeating and scrolled to 16, -8 after the fit, this reads "Layer 1: repeats,
  // scrolled 16, -8." The numbers can differ from the ones that were asked for.
  return Result::Ok("Layer " + std::to_string(index) + (now.wrap ? ": repeats" : ": doesn't repeat") +
                    ", scrolled " + std::to_string(now.scrollX) + ", " + std::to_string(now.scrollY) + ".");
}

// The answer when AddMapLayerWithTileSet returns false. The layer limit and an unknown picture
// name are tested before that call, so they get messages of their own.
constexpr const char* kStrokeHeldLayers = "The layers can't change while a stroke is under way.";

// An empty name is passed on when none is given, and the layer then gets a numbered one. The new
// layer is the active one once the call returns, which is why the answer reads activeLayer
// afterwards, as in: Layer 2, "Sky".
Result LayerAdd(const MapCommandParts& parts, const Args& args) {
  Session* session = parts.context.ActiveSession();
  if (!session) return Result::Fail({});
  EnsureMapLayer(*session);
  // Counted after EnsureMapLayer, so a layer made there is included. The 16 in the message is
  // fixed text and has to be kept in step with kMaxLayers.
  if (session->map->layers.size() >= size_t(MapLayerInfo::kMaxLayers))
    return Result::Fail("A map has 16 layers at most.");
  if (!AddEmptyMapLayer(parts.maps, *session, args.Given("name") ? args.Text("name") : std::string()))
    return Result::Fail({});
  const MapData& map = *session->map;
  return Result::Ok("Layer " + std::to_string(map.activeLayer) + ", \"" + map.layers[size_t(map.activeLayer)].name +
                    "\".");
}

// The Map layers window's "New map layer" dialog's Make: a layer drawing
// from another open picture's tiles (left out: the map's own), at its own
// tile size and number of cells.
Result LayerAddTiles(const MapCommandParts& parts, const Args& args) {
  // The same opening steps as LayerAdd: the session, at least one layer, then the limit. The tile
  // and map sizes are required parameters with ranges of their own, so they go on unchecked.
  Session* session = parts.context.ActiveSession();
  if (!session) return Result::Fail({});
  EnsureMapLayer(*session);
  if (session->map->layers.size() >= size_t(MapLayerInfo::kMaxLayers))
    return Result::Fail("A map has 16 layers at most.");
  // 0 stands for the map's own tile set. It also means "not found" in the search below, so a name
  // that matches nothing must return there, or the layer would quietly draw from the map's own
  // tiles.
  int32_t tiles = 0;
  if (args.Given("tiles")) {
    // Skips the map itself and sessions without pixels or a document. The loop doesn't stop at a
    // match, so of two pictures with the same name the later one in the list is used.
    for (const auto& s : parts.context.Sessions())
      if (s.get() != session && s->Kind().Has(ContentPart::Pixels) && s->document &&
          s->DisplayName() == args.Text("tiles"))
        tiles = s->id;
    if (tiles == 0) return Result::Fail("There's no open picture called \"" + args.Text("tiles") + "\".");
  }
  if (!AddMapLayerWithTileSet(parts.maps, *session, tiles, args.Int("tile_w"), args.Int("tile_h"), args.Int("w"),
                              args.Int("h")))
    return Result::Fail(kStrokeHeldLayers);
  // Read after the call, when activeLayer already points at the new layer.
  const MapData& map = *session->map;
  return Result::Ok("Layer " + std::to_string(map.activeLayer) + ", \"" + map.layers[size_t(map.activeLayer)].name +
                    "\".");
}

// The Superimpose maps dialog: another open map's layers copied in as the
// target's own, or shown over it as overlay layers that follow it.
Result SuperimposeMap(const MapCommandParts& parts, const Args& args) {
  // Passing true makes the search accept maps alone, so a picture with the same name isn't taken
  // for either side.
  const auto find = [&parts](const std::string& name) { return CanvasNamed(parts, name, true); };
  // A target that was named but not found is refused on the next line and doesn't fall back to the
  // map in front. The test after that covers what's left: no canvas in front, or one that isn't a
  // map.
  Session* target = args.Given("target") ? find(args.Text("target")) : parts.context.ActiveSession();
  if (args.Given("target") && !target) return Result::Fail("There's no open map called \"" + args.Text("target") + "\".");
  if (!target || !target->Kind().Has(ContentPart::Map)) return Result::Fail("Put a tile map in front, or name it (target).");
  Session* other = find(args.Text("other"));
  if (!other) return Result::Fail("There's no open map called \"" + args.Text("other") + "\".");
  // Where the other map's top-left cell goes, as the dialog holds it.
  parts.maps.superimpose.cellX = args.Int("cell_x");
  parts.maps.superimpose.cellY = args.Int("cell_y");
  // opacity counts just for an overlay and close just for a copy; the other one is ignored. Both
  // calls answer with the reason for a refusal, and an empty text means it worked.
  const std::string refused = args.Text("as") == "overlay"
                                  ? parts.maps.Superimpose(*target, *other, true, args.Int("opacity"))
                                  : parts.maps.CopyMapInAsLayers(*target, *other, args.Bool("close"));
  if (!refused.empty()) return Result::Fail("The maps couldn't be superimposed: " + refused);
  return Result::Ok();
}

// map.layer_delete and map.layer_move: the Map layers window's x, ^ and v on
// the active layer, each the window's one undo step.
constexpr const char* kStrokeHeld = "The layers can't change while a stroke is under way.";

// Takes the active session and its map without a null check, so it must stay registered with the
// ready check for a map. LayerMove relies on the same.
Result LayerDelete(const MapCommandParts& parts) {
  Session& session = *parts.context.ActiveSession();
  // A map keeps at least one layer, and this is tested before the call so that a false answer from
  // DeleteMapLayer can be reported as a held stroke.
  if (session.map->layers.size() < 2) return Result::Fail("The map's only layer stays.");
  if (!DeleteMapLayer(parts.maps, session)) return Result::Fail(kStrokeHeld);
  return Result::Ok();
}

Result LayerMove(const MapCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  const bool up = args.Text("to") == "up";
  const int32_t at = session.map->activeLayer, n = int32_t(session.map->layers.size());
  // Up means a higher index, since later layers are drawn in front. With three layers, layer 2
  // can't go up (2 + 1 >= 3) and layer 0 can't go down (0 < 1), while layer 0 going up becomes
  // layer 1.
  if (up ? at + 1 >= n : at < 1) return Result::Fail(up ? "The layer is the top one." : "The layer is the bottom one.");
  if (!MoveMapLayerOnePlace(parts.maps, session, up)) return Result::Fail(kStrokeHeld);
  return Result::Ok();
}

// The Properties window's layer section: one custom property of a map layer
// set (as prop.set sets one) or taken out.
Result LayerProperty(const MapCommandParts& parts, const Args& args) {
  Session* session = parts.context.ActiveSession();
  if (!session) return Result::Fail({});
  MapData& map = *session->map;
  // The same rule as in LayerSettings: the number given or else the active layer, tested against
  // the layers the map really has.
  const int32_t index = args.Given("layer") ? args.Int("layer") : map.activeLayer;
  if (index < 0 || index >= int32_t(map.layers.size()))
    return Result::Fail("There's no layer " + std::to_string(index) + ".");
  // A copy, so a refused change, such as a value that doesn't suit its type, leaves the layer's
  // own list as it was.
  std::vector<Property> list = map.layers[size_t(index)].properties;
  // Setting passes the whole args on, since value and type are both optional there, along with the
  // document's property types, by which a type name can be an enum or a class.
  Result changed = args.Bool("remove") ? RemovePropertyFrom(list, args.Text("name"))
                                       : SetPropertyIn(list, session->Head().propertyTypes, args.Text("name"), args);
  // The list is stored and the document marked as changed on success alone. The Result goes back
  // either way, with the helper's own message.
  if (changed.ok) {
    map.layers[size_t(index)].properties = std::move(list);
    session->Head().changed = true;
  }
  return changed;
}

}  // namespace

Session* CanvasNamed(const MapCommandParts& parts, const std::string& name, bool map) {
  Session* found = nullptr;
  // The kind has to match in both directions: asked for a picture, the search passes over maps.
  // The map or document itself must be there as well, so a caller can use it without another test.
  // There's no early exit, which is how the last match wins.
  for (const auto& s : parts.context.Sessions())
    if (s->Kind().Has(ContentPart::Map) == map && (map ? bool(s->map) : bool(s->document)) && s->DisplayName() == name)
      found = s.get();
  return found;
}

void AddMapLayerCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // Holds a copy of the parts, not a reference to this function's argument, because the check runs
  // long after this call has returned.
  const auto ready = [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); };
  Register(r, "map.tile_art", "Tall tiles",
           "Sets the size of the active layer's tiles in its tile set, when it isn't the cell's: bigger makes tall "
           "tiles (walls, trees, buildings on an isometric map), each drawn whole from its cell's bottom-left, "
           "overhanging up (and right), the ones lower down in front, as Tiled draws them. The cell's own size: "
           "ordinary tiles.",
           {MakeParam("w", ParamType::WholeNumber, "The tiles' width in the tile set.", "", true, 1, 1024, {}),
            MakeParam("h", ParamType::WholeNumber, "Their height.", "", true, 1, 1024, {}), LayerParam()},
           [parts](const Args& a) { return TileArt(parts, a); }, ready, Flags::Recorded);
  // The optional settings have no default value, so Given in LayerSettings can tell a setting left
  // out from one set to 0 or false.
  Register(r, "map.layer", "Map layer settings",
           "Sets a map layer's scroll (the layer pixel shown at the map's top-left) and whether it repeats in every "
           "direction (wrap: any shape; isometric maps repeat along their diamond's sides, staggered and hex maps "
           "seamlessly with an even number of shifted rows or columns). What's left out stays as it is.",
           {LayerParam(), MakeParam("wrap", ParamType::TrueOrFalse, "Repeat in every direction.", "", false,
                                    cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("scroll_x", ParamType::WholeNumber, "Its scroll across.", "", false, -1000000, 1000000, {}),
            MakeParam("scroll_y", ParamType::WholeNumber, "Its scroll down.", "", false, -1000000, 1000000, {}),
            MakeParam("name", ParamType::Text, "Its name.", "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return LayerSettings(parts, a); }, ready, Flags::Recorded);
  Register(r, "map.layer_add", "New map layer",
           "A new, empty tile layer above the active one (the same size and tiles), which becomes the active layer.",
           {MakeParam("name", ParamType::Text, "Its name (left out: Layer n).", "", false, cmd::kNoMin, cmd::kNoMax,
                      {})},
           [parts](const Args& a) { return LayerAdd(parts, a); }, ready, Flags::Recorded);
  // The tile and map sizes are required, as another picture's tiles needn't fit the map's own
  // grid; just the picture may be left out.
  Register(r, "map.layer_add_tiles", "New map layer with another tile set",
           "A new, empty tile layer above the active one, drawing from another open picture's tiles (left out: the "
           "map's own) at its own tile size, w x h cells; it becomes the active layer. Every layer shares the "
           "map's palette.",
           {MakeParam("tiles", ParamType::Text, "The open picture whose tiles it draws (as on its tab).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {}),
            cmd::WholeParam("tile_w", "Its tiles' width in pixels.", "", true, 1, 256),
            cmd::WholeParam("tile_h", "Its tiles' height in pixels.", "", true, 1, 256),
            cmd::WholeParam("w", "Cells across.", "", true, 1, 65535),
            cmd::WholeParam("h", "Cells down.", "", true, 1, 65535)},
           [parts](const Args& a) { return LayerAddTiles(parts, a); }, ready, Flags::Recorded);
  // Registered with an empty ready check, because a run that names its target works with a plain
  // picture in front. Negative cell positions are allowed, for a map that starts left of or above
  // the target's corner.
  Register(r, "map.superimpose", "Superimpose maps",
           "Another open map's visible layers added on top of a map's, each keeping its own size: copied in as its "
           "own layers (with its tile sets), or shown over it as see-through overlay layers that follow the other "
           "map as it's painted.",
           {MakeParam("other", ParamType::Text, "The open map whose layers are added (as on its tab).", "", true,
                      cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("target", ParamType::Text, "The map that receives them (left out: the map in front).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("as", ParamType::Choice, "Copied in, or shown as an overlay.", "copy", false, cmd::kNoMin,
                      cmd::kNoMax, {"copy", "overlay"}),
            cmd::WholeParam("opacity", "An overlay's opacity, per cent.", "50", false, 5, 100),
            cmd::WholeParam("cell_x", "Where its top-left cell goes, in the map's cells across.", "0", false, -65535,
                            65535),
            cmd::WholeParam("cell_y", "And down.", "0", false, -65535, 65535),
            FlagParam("close", "A copy: close the other map afterwards (one with unsaved changes stays open).",
                      "false")},
           [parts](const Args& a) { return SuperimposeMap(parts, a); }, {}, Flags::Recorded);
  Register(r, "map.layer_delete", "Delete map layer",
           "Deletes the active map layer (a map keeps at least one); the one below becomes active, and layers that "
           "followed it are unlinked.",
           {}, [parts](const Args&) { return LayerDelete(parts); }, ready, Flags::Recorded);
  // The choice is required and has two words, so LayerMove tests for "up" and takes the rest as
  // down.
  Register(r, "map.layer_move", "Move map layer",
           "Moves the active map layer one place up (drawn later, in front) or down, staying active.",
           {MakeParam("to", ParamType::Choice, "Up or down.", "", true, cmd::kNoMin, cmd::kNoMax, {"up", "down"})},
           [parts](const Args& a) { return LayerMove(parts, a); }, ready, Flags::Recorded);
  // Shortens the property command's plain text parameters, which have no default and no limits.
  const auto words = [](const char* name, const char* help, bool required) {
    return MakeParam(name, ParamType::Text, help, "", required, cmd::kNoMin, cmd::kNoMax, {});
  };
  // The undo run below is keyed by layer and name: layer=1 name=speed gives
  // "layer-property:1:speed". A change to another property, or to the same one on another layer
  // number, has a different key and so isn't joined to that run.
  Register(r, "map.layer_property", "A map layer's property",
           "Gives a map layer a custom property, changes one's value or type, or takes one out (remove = true). A "
           "class's member: name it \"wave.count\". type is bool, int, float, string, color, file, object, or the "
           "name of an enum or class; left out, an existing property keeps its type, and a new one is text. The "
           "same property changed again at once is the same undo step.",
           {LayerParam(), words("name", "The property's name.", true),
            words("value", "Its value (flags: values joined by commas).", false),
            words("type", "Its type (left out: as it is, or text for a new one).", false),
            FlagParam("remove", "Take the property out.", "false")},
           [parts](const Args& a) { return LayerProperty(parts, a); }, ready, Flags::Recorded);
  // A run of changes of one layer's property (a number dragged, a text
  // typed) stays one step; the window ends the run when the field is let go.
  cmd::ScopeStep(r, "map.layer_property", cmd::UndoScope::MapLayerProperties, cmd::FixedText("Layer properties"),
                 [](const Args& a) { return "layer-property:" + a.Text("layer") + ":" + a.Text("name"); });
}

}  // namespace qrl::appcmd
