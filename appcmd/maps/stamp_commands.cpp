// The stamp commands: keeping the map brush as a named stamp and its
// variations, bringing a stamp or a quick stamp back as the brush, picking a
// brush up by numbers, and the map layer lock and focus.
#include <functional>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_layer_panel.h"
#include "app/maps/maps_module.h"
#include "app/maps/tiles_panel.h"
#include "app/edit_state.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_object_groups.h"
#include "tileset/stamp.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Keeps the tile brush as a named stamp or in a quick slot, brings it back, and sets switches on a
// map's layers. The brush is state shared through the edit part; the handlers that replace it do
// so through UseBrush. Commands that change the stamp list alter it in memory first and then call
// SaveStamps, while the quick slots are only filled in memory here. The layer commands go through
// OnMapLayer, which settles the layer and passes on a refusal. No ready check is registered with
// these commands, so the handlers that need a map in front test for it themselves.
constexpr const char* kPutMapInFront = "Put a tile map in front.";

// One wording for the three commands that need an existing stamp: adding a variation, using and
// deleting.
std::string NoStampCalled(const std::string& name) { return "There's no stamp called \"" + name + "\"."; }

std::string SizeText(const TileBrush& brush) {
  return std::to_string(brush.width) + " x " + std::to_string(brush.height);
}

// A successful save's message, with the save's own sentence when it moved an
// unread file aside.
Result SavedWith(std::string message, const std::string& saveNote) {
  return Result::Ok(saveNote.empty() ? message : message + " " + saveNote);
}

// Makes `brush` the tile brush, as every choice of a new brush does: random
// tiles go off.
void UseBrush(const MapCommandParts& parts, TileBrush brush) {
  // The brush is taken by value and moved in, so passing a quick slot leaves that slot filled.
  parts.edit.tileBrush = std::move(brush);
  parts.edit.randomTilesOn = false;
}

Result SaveStamp(const MapCommandParts& parts, const Args& args) {
  // Tested before the library is touched, so an unsuitable brush can't replace a stamp of the same
  // name.
  if (const std::string problem = parts.objects.StampBrushProblem(); !problem.empty())
    return Result::Fail("Can't save a stamp: " + problem);
  const std::string name = args.Text("name");
  if (name.empty()) return Result::Fail("Give the stamp a name.");
  Stamp* stamp = parts.objects.FindStamp(name);
  if (!stamp) {
    // The pointer is taken only after the push, since a growing vector may move its elements. The
    // new stamp starts without variations and gets its first one below.
    parts.objects.stampLibrary.list.push_back(Stamp{name, {}});
    stamp = &parts.objects.stampLibrary.list.back();
  }
  // The whole list is replaced, not added to: saving over a stamp that has 5 variations leaves it
  // with 1.
  stamp->variations = {parts.edit.tileBrush.PlainCopy()};
  // Set after the copy was taken, so the name goes on the brush in use and not into the variation
  // just stored.
  parts.edit.tileBrush.name = name;
  std::string message;
  // The message has two uses: the reason when the save fails, and a note, possibly empty, when it
  // succeeds.
  if (!parts.objects.SaveStamps(message)) return Result::Fail(message);
  return SavedWith("Stamp \"" + name + "\", " + SizeText(parts.edit.tileBrush) + ".", message);
}

Result AddStampVariation(const MapCommandParts& parts, const Args& args) {
  if (const std::string problem = parts.objects.StampBrushProblem(); !problem.empty())
    return Result::Fail("Can't add a variation: " + problem);
  const std::string name = args.Text("name");
  Stamp* stamp = parts.objects.FindStamp(name);
  if (!stamp) return Result::Fail(NoStampCalled(name));
  // The limit is tested before the push, so a stamp already at the limit is refused and one below
  // it can still grow by one.
  if (stamp->variations.size() >= kMostStampVariations) return Result::Fail("A stamp has 64 variations at most.");
  // The pointer is tested first because a plain brush may have no variation list. A variation is
  // one plain brush, so a brush that carries several can't be added as one.
  if (parts.edit.tileBrush.variations && !parts.edit.tileBrush.variations->empty())
    return Result::Fail("The brush is a stamp with variations: pick up a plain brush to add.");
  stamp->variations.push_back(parts.edit.tileBrush.PlainCopy());
  std::string message;
  if (!parts.objects.SaveStamps(message)) return Result::Fail(message);
  // The brush becomes the whole stamp with its variations, so a plain brush has to be picked up
  // again before the next one can be added.
  UseBrush(parts, BrushFromStamp(*stamp));
  return SavedWith("\"" + name + "\" has " + std::to_string(stamp->variations.size()) + " variations.", message);
}

Result UseStamp(const MapCommandParts& parts, const Args& args) {
  const std::string name = args.Text("name");
  const Stamp* stamp = parts.objects.FindStamp(name);
  if (!stamp) return Result::Fail(NoStampCalled(name));
  UseBrush(parts, BrushFromStamp(*stamp));
  const size_t count = stamp->variations.size();
  // A stamp with one variation or none gets the short wording, since there is nothing to choose
  // among.
  std::string status = count <= 1 ? "Brush: the stamp \"" + name + "\"."
                                  : "Brush: the stamp \"" + name + "\", " + std::to_string(count) + " variations.";
  // A note about the stamp's tile set doesn't stop its use. It only follows the status text.
  if (const std::string note = parts.objects.StampTileSetNote(*stamp); !note.empty()) status += " " + note;
  // The sentence goes to the status and the result stays empty, while the other named-stamp
  // commands answer through their result.
  parts.context.SetStatus(status);
  return Result::Ok();
}

Result DeleteStamp(const MapCommandParts& parts, const Args& args) {
  const std::string name = args.Text("name");
  // An unknown name is refused here, so it never leads to a save.
  if (!parts.objects.FindStamp(name)) return Result::Fail(NoStampCalled(name));
  std::vector<Stamp>& list = parts.objects.stampLibrary.list;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->name == name) {
      // Erasing invalidates the iterator, so the loop has to end here and must not go on to its
      // increment.
      list.erase(it);
      break;
    }
  std::string message;
  if (!parts.objects.SaveStamps(message)) return Result::Fail(message);
  // Empty after an ordinary save, otherwise the save's own note.
  return Result::Ok(message);
}

Result ListStamps(const MapCommandParts& parts) {
  // The listing reads the library directly and not through FindStamp, so it has to load it first.
  // Without this, a listing asked for before any load would find nothing.
  if (!parts.objects.stampLibrary.loaded) parts.objects.LoadStamps();
  std::string text;
  for (const Stamp& stamp : parts.objects.stampLibrary.list) {
    if (!text.empty()) text += "\n";
    // Calling front() on an empty list is undefined, so a default brush takes its place. The size
    // shown is the first variation's, and the others may differ from it.
    const TileBrush first = stamp.variations.empty() ? TileBrush{} : stamp.variations.front();
    const size_t n = stamp.variations.size();
    text += stamp.name + ": " + SizeText(first) + ", " + std::to_string(n) + (n == 1 ? " variation" : " variations");
  }
  // Has to come before the read note is added, so that a list with no stamps still says so above
  // the note.
  if (text.empty()) text = "No stamps.";
  // Why the list may be short: the file was not read whole.
  if (!parts.objects.stampLibrary.readNote.empty()) text += "\n" + parts.objects.stampLibrary.readNote;
  return Result::Ok(text);
}

Result QuickStamp(const MapCommandParts& parts, const Args& args) {
  const int32_t slot = args.Int("slot");
  // Slots count from 1 for the person and from 0 in the arrays: slot 9 is index 8. The parameter's
  // range of 1 to 9 keeps the index in bounds.
  const size_t i = size_t(slot - 1);
  StampLibrary& library = parts.objects.stampLibrary;
  if (args.Bool("use")) {
    // A separate flag tells a filled slot from an unused one, so an unused slot is refused and the
    // present brush stays.
    if (!library.quickFilled[i]) return Result::Fail("Quick stamp " + std::to_string(slot) + " is empty.");
    UseBrush(parts, library.quick[i]);
    return Result::Ok();
  }
  // Only keeping a brush is refused. Bringing one back has already returned above, and it turns
  // random tiles off.
  if (parts.edit.RandomTilesActive())
    return Result::Fail("The brush is random tiles: quick stamps keep plain brushes.");
  // The slot takes the brush as it is, not through PlainCopy as a saved stamp does. A brush kept
  // there earlier is replaced without asking.
  library.quick[i] = parts.edit.tileBrush;
  library.quickFilled[i] = true;
  return Result::Ok("Quick stamp " + std::to_string(slot) + ": " + SizeText(library.quick[i]) + ".");
}

// The result may be null, so callers test it before they use the map.
Session* MapInFront(const MapCommandParts& parts) { return FrontWith(parts.context, ContentPart::Map); }

Result PickUpMapBrush(const MapCommandParts& parts, const Args& args) {
  Session* s = MapInFront(parts);
  if (!s) return Result::Fail(kPutMapInFront);
  // The rectangle is held to the map by the pick-up itself.
  const int32_t x = args.Int("x"), y = args.Int("y");
  // Both corners are part of the rectangle, which is why 1 is taken off: x = 4 with w = 3 picks up
  // columns 4 to 6, and w = 1 picks up a single column.
  UseBrush(parts, TileBrush::FromMapArea(s->map->liveMap, x, y, x + args.Int("w") - 1, y + args.Int("h") - 1));
  // The size is read from the brush that was made and not from w and h, which may reach past the
  // map's edge.
  return Result::Ok("Brush: " + SizeText(parts.edit.tileBrush) + ".");
}

// A map layer's own switch (its lock, its showing, its grid, following the
// map it shows): `set` on the map in front's layer the arguments name (left
// out: the active one), or the refusal it gives.
Result OnMapLayer(const MapCommandParts& parts, const Args& args,
                  const std::function<std::string(Session& map, int32_t layer)>& set) {
  Session* s = MapInFront(parts);
  if (!s) return Result::Fail(kPutMapInFront);
  // Layer 0 is a real layer, so only Given can tell it from a layer left out.
  const int32_t layer = args.Given("layer") ? args.Int("layer") : s->map->activeLayer;
  // The parameter allows 0 to 15 whatever the map holds, and the active layer comes from no
  // argument, so either one is tested against this map. With 3 layers, 0 to 2 pass.
  if (layer < 0 || size_t(layer) >= s->map->layers.size())
    return Result::Fail("There's no layer " + std::to_string(layer) + ".");
  if (std::string refusal = set(*s, layer); !refusal.empty()) return Result::Fail(refusal);
  return Result::Ok();
}

Result FocusMap(const MapCommandParts& parts, const Args& args) {
  // The flag belongs to the layers panel and not to a session, so it isn't tied to one map and can
  // be set with no map in front.
  parts.maps.layersPanel.focusActiveLayer = args.Bool("on");
  return Result::Ok();
}

cmd::Param TextParam(const char* name, const char* help) {
  return MakeParam(name, ParamType::Text, help, "", true, cmd::kNoMin, cmd::kNoMax, {});
}

}  // namespace

void AddStampCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  Register(r, "tiles.stamp_save", "Save a stamp",
           "Keeps the map brush (picked up from a map, or a block of tiles) as a named stamp (Tiled's stamps), saved "
           "for every map in the person's own folder (stamps.json). A stamp of that name already: the brush replaces "
           "it.",
           {TextParam("name", "Its name.")}, [parts](const Args& a) { return SaveStamp(parts, a); }, {},
           Flags::Recorded);
  Register(r, "tiles.stamp_add_variation", "Add a stamp variation",
           "Adds the map brush to a stamp as another variation: wherever the stamp is placed, one of its variations "
           "is, at random (rock clusters, trees, cracks that don't repeat).",
           {TextParam("name", "The stamp.")}, [parts](const Args& a) { return AddStampVariation(parts, a); }, {},
           Flags::Recorded);
  Register(r, "tiles.stamp_use", "Use a stamp",
           "Makes a saved stamp the map brush (with its variations, one at random per placement).",
           {TextParam("name", "The stamp.")}, [parts](const Args& a) { return UseStamp(parts, a); }, {},
           Flags::Recorded);
  Register(r, "tiles.stamp_delete", "Forget a stamp", "Forgets a saved stamp.", {TextParam("name", "The stamp.")},
           [parts](const Args& a) { return DeleteStamp(parts, a); }, {}, Flags::Recorded);
  Register(r, "tiles.stamps", "List stamps", "The saved stamps: each one's name, size and how many variations.", {},
           [parts](const Args&) { return ListStamps(parts); }, {}, Flags::Recorded);
  Register(r, "tiles.quick_stamp", "Quick stamp",
           "Keeps the map brush as quick stamp 1-9 (as Ctrl+1-9 on a map), or with use = true makes quick stamp 1-9 "
           "the brush (as 1-9).",
           {WholeParam("slot", "1 to 9.", "", true, 1, 9),
            FlagParam("use", "Bring it back (true) rather than keep the brush.", "false")},
           [parts](const Args& a) { return QuickStamp(parts, a); }, {}, Flags::Recorded);
  Register(r, "map.brush", "Pick up a map brush",
           "Makes the map brush the cells of a rectangle of the active map layer, as a right-drag on the map picks "
           "them up (then tiles.stamp_save keeps it, or tiles.quick_stamp).",
           {WholeParam("x", "Column.", "", true, 0, 65535), WholeParam("y", "Row.", "", true, 0, 65535),
            WholeParam("w", "Columns wide.", "1", false, 1, 256), WholeParam("h", "Rows high.", "1", false, 1, 256)},
           [parts](const Args& a) { return PickUpMapBrush(parts, a); }, {}, Flags::Recorded);
  Register(r, "map.brush_clear", "Clear the map brush",
           "The map brush keeps its size and holds clear cells: painting with it erases (as the Tiles panel's "
           "Clear).",
           {},
           [parts](const Args&) {
             // Clears the brush in place and not through UseBrush, so the random tiles switch
             // isn't set here.
             ClearTileBrush(parts.edit.tileBrush);
             return Result::Ok();
           },
           {}, Flags::Recorded);
  const cmd::Param layerParam = WholeParam("layer", "The layer (left out: the active one).", "", false, 0, 15);
  // A layer's switch set by one flag through `set`.
  const auto layerSwitch = [&](const char* name, const char* title, const char* help, cmd::Param flag,
                               void (*set)(Session&, int32_t, bool)) {
    // Copied before the flag is moved into the parameter list on the next line. The stored handler
    // needs a string of its own, since it outlives this function.
    const std::string flagName = flag.name;
    Register(r, name, title, help, {layerParam, std::move(flag)},
             [parts, flagName, set](const Args& a) {
               // References are enough for this inner function, as OnMapLayer calls it before
               // returning. The handler around it is stored, so it captures by value.
               return OnMapLayer(parts, a, [&](Session& map, int32_t layer) {
                 set(map, layer, a.Bool(flagName));
                 // The setters return nothing, so a switch adds no refusal to those OnMapLayer
                 // gives.
                 return std::string();
               });
             },
             {}, Flags::Recorded);
  };
  // The flag defaults to true, so the command without arguments locks the active layer, and
  // unlocking needs locked = false.
  layerSwitch("map.layer_lock", "Lock a map layer",
              "Locks a map layer (or unlocks it), so painting, filling, map.set and automapping leave it alone "
              "(Tiled's layer lock); saved with the map.",
              FlagParam("locked", "Locked (true) or not.", "true"), SetMapLayerLocked);
  layerSwitch("map.layer_show", "Show a map layer",
              "Shows a map layer (or hides it, shown = false), as its eye in the Map layers panel does; saved with "
              "the map.",
              FlagParam("shown", "Shown (true) or hidden.", "true"), SetMapLayerVisible);
  layerSwitch("map.layer_grid", "A map layer's grid",
              "Shows a map layer's grid of cells over the map (or not), in the layer's own colour, as the # in the "
              "Map layers panel does.",
              FlagParam("on", "Its grid shown (true) or not.", "true"), SetMapLayerGrid);
  Register(r, "map.layer_own", "Make a shown map's layer this map's own",
           "A layer that shows another map stops following it and keeps the cells it shows now, to be painted.",
           {layerParam},
           [parts](const Args& a) {
             return OnMapLayer(parts, a, [](Session& map, int32_t layer) -> std::string {
               // OnMapLayer has already checked the layer, so the index is in bounds. A shownMapId
               // of 0 means the layer follows no other map, and then there is nothing to take
               // over.
               if (map.map->layers[size_t(layer)].shownMapId == 0)
                 return "Layer " + std::to_string(layer) + " shows no other map.";
               KeepShownMapCells(map, layer);
               return {};
             });
           },
           {}, Flags::Recorded);
  Register(r, "map.focus", "Focus on the layer",
           "Dims the map's other layers so the active one stands out (Ctrl+H on a map), or shows them as they are.",
           {FlagParam("on", "Focus (true) or not.", "true")}, [parts](const Args& a) { return FocusMap(parts, a); }, {},
           Flags::Recorded);
}

}  // namespace qrl::appcmd
