// The stamp commands: keeping the map brush as a named stamp and its
// variations, bringing a stamp or a quick stamp back as the brush, picking a
// brush up by numbers, and the map layer lock and focus.
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_layer_panel.h"
#include "app/maps/maps_module.h"
#include "commands/app/app_command_frame.h"
#include "app/tilesets/tilesets_module.h"
#include "tileset/stamp.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Moves tile brushes between the map brush in hand, the named stamps and the nine quick stamps,
// and sets a map layer's lock and the layer focus. The brush in app.strokes->edit is the meeting
// point: saving copies from it, while using a stamp, a quick stamp or a map area replaces it
// through UseBrush. Named stamps are written out with SaveStamps after a change; quick stamps are
// just set in the library in memory. The commands are registered with no ready check, so a handler
// that needs a brush, a stamp or a map tests for it and fails with a sentence.
constexpr const char* kPutMapInFront = "Put a tile map in front.";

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
void UseBrush(App& app, TileBrush brush) {
  // The brush came in by value, so moving it here leaves the caller's own, such as a quick stamp's
  // slot, as it was.
  app.strokes->edit.tileBrush = std::move(brush);
  app.strokes->edit.randomTilesOn = false;
}

// Makes the stamp if the name is new, otherwise replaces what it held. The brush and the name are
// tested before the library is touched, so a refused save leaves no empty stamp behind.
Result SaveStamp(App& app, const Args& args) {
  if (const std::string problem = app.StampBrushProblem(); !problem.empty())
    return Result::Fail("Can't save a stamp: " + problem);
  const std::string name = args.Text("name");
  if (name.empty()) return Result::Fail("Give the stamp a name.");
  Stamp* stamp = app.FindStamp(name);
  if (!stamp) {
    // The pointer is taken after push_back because growing the list can move its stamps in memory.
    // For the same reason, a Stamp pointer from before this point mustn't be used after it.
    app.mapObjects->stampLibrary.list.push_back(Stamp{name, {}});
    stamp = &app.mapObjects->stampLibrary.list.back();
  }
  // Assigns a list of one, so a stamp that had three variations has one after this. Adding to a
  // stamp is AddStampVariation's work.
  stamp->variations = {app.strokes->edit.tileBrush.PlainCopy()};
  app.strokes->edit.tileBrush.name = name;
  // One string with two uses: when SaveStamps returns false it holds the reason, and when it
  // returns true it holds a note for SavedWith, or nothing.
  std::string message;
  if (!app.SaveStamps(message)) return Result::Fail(message);
  return SavedWith("Stamp \"" + name + "\", " + SizeText(app.strokes->edit.tileBrush) + ".", message);
}

// The tests all come before the push_back, so a refusal leaves the stamp as it was. The new
// variation isn't compared with those already there: the same brush added twice counts as two.
Result AddStampVariation(App& app, const Args& args) {
  if (const std::string problem = app.StampBrushProblem(); !problem.empty())
    return Result::Fail("Can't add a variation: " + problem);
  const std::string name = args.Text("name");
  Stamp* stamp = app.FindStamp(name);
  if (!stamp) return Result::Fail(NoStampCalled(name));
  // A stamp one short of the limit still takes a variation; one at the limit doesn't. The 64 in
  // the sentence is written by hand and has to follow kMostStampVariations if that changes.
  if (stamp->variations.size() >= kMostStampVariations) return Result::Fail("A stamp has 64 variations at most.");
  // Tests that the brush has a variations list before looking inside it; a list that is there but
  // empty still counts as a plain brush.
  if (app.strokes->edit.tileBrush.variations && !app.strokes->edit.tileBrush.variations->empty())
    return Result::Fail("The brush is a stamp with variations: pick up a plain brush to add.");
  stamp->variations.push_back(app.strokes->edit.tileBrush.PlainCopy());
  std::string message;
  if (!app.SaveStamps(message)) return Result::Fail(message);
  // Comes after the save, so a failed save leaves the brush that was being added in hand. From
  // here the brush is the whole stamp, not the piece just added.
  UseBrush(app, BrushFromStamp(*stamp));
  return SavedWith("\"" + name + "\" has " + std::to_string(stamp->variations.size()) + " variations.", message);
}

// Tells its outcome in the status line and returns an Ok without text, unlike the save commands,
// whose sentence is in the result.
Result UseStamp(App& app, const Args& args) {
  const std::string name = args.Text("name");
  const Stamp* stamp = app.FindStamp(name);
  if (!stamp) return Result::Fail(NoStampCalled(name));
  UseBrush(app, BrushFromStamp(*stamp));
  const size_t count = stamp->variations.size();
  std::string status = count <= 1 ? "Brush: the stamp \"" + name + "\"."
                                  : "Brush: the stamp \"" + name + "\", " + std::to_string(count) + " variations.";
  if (const std::string note = app.mapObjects->StampTileSetNote(*stamp); !note.empty()) status += " " + note;
  app.SetStatus(status);
  return Result::Ok();
}

Result DeleteStamp(App& app, const Args& args) {
  const std::string name = args.Text("name");
  if (!app.FindStamp(name)) return Result::Fail(NoStampCalled(name));
  std::vector<Stamp>& list = app.mapObjects->stampLibrary.list;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->name == name) {
      // Erasing makes the iterator invalid, so the loop has to stop here rather than step on. It
      // takes out the first stamp of that name.
      list.erase(it);
      break;
    }
  std::string message;
  if (!app.SaveStamps(message)) return Result::Fail(message);
  return Result::Ok(message);
}

Result ListStamps(App& app) {
  // The list is read directly here, not through FindStamp, so a library that isn't loaded yet has
  // to be loaded first or saved stamps would be missing from the answer.
  if (!app.mapObjects->stampLibrary.loaded) app.LoadStamps();
  std::string text;
  for (const Stamp& stamp : app.mapObjects->stampLibrary.list) {
    if (!text.empty()) text += "\n";
    // Calling front() on an empty list is undefined, so a stamp without variations shows a default
    // brush's size and "0 variations". A stamp "rock" with one brush of 3 by 2 reads "rock: 3 x 2,
    // 1 variation".
    const TileBrush first = stamp.variations.empty() ? TileBrush{} : stamp.variations.front();
    const size_t n = stamp.variations.size();
    text += stamp.name + ": " + SizeText(first) + ", " + std::to_string(n) + (n == 1 ? " variation" : " variations");
  }
  // Filled in before the note is added, so an empty list and the reason for it can both be shown.
  if (text.empty()) text = "No stamps.";
  // Why the list may be short: the file was not read whole.
  if (!app.mapObjects->stampLibrary.readNote.empty()) text += "\n" + app.mapObjects->stampLibrary.readNote;
  return Result::Ok(text);
}

Result QuickStamp(App& app, const Args& args) {
  const int32_t slot = args.Int("slot");
  // Slots count from 1 and the arrays from 0: slot 1 is index 0, slot 9 is index 8. Slot 0 would
  // wrap round to a huge index, so the 1 to 9 range at registration is what keeps this in bounds.
  const size_t i = size_t(slot - 1);
  StampLibrary& library = app.mapObjects->stampLibrary;
  if (args.Bool("use")) {
    if (!library.quickFilled[i]) return Result::Fail("Quick stamp " + std::to_string(slot) + " is empty.");
    UseBrush(app, library.quick[i]);
    return Result::Ok();
  }
  // Tested after the use branch, so a quick stamp can be brought back while random tiles are on;
  // UseBrush then turns them off.
  if (app.tilesets->RandomTilesActive())
    return Result::Fail("The brush is random tiles: quick stamps keep plain brushes.");
  // Keeps the brush as it stands, not its PlainCopy as the named stamps do. quickFilled is set
  // with it, as that flag is how the use branch knows an empty slot.
  library.quick[i] = app.strokes->edit.tileBrush;
  library.quickFilled[i] = true;
  return Result::Ok("Quick stamp " + std::to_string(slot) + ": " + SizeText(library.quick[i]) + ".");
}

Session* MapInFront(App& app) { return FrontWith(app, ContentPart::Map); }

Result PickUpMapBrush(App& app, const Args& args) {
  Session* s = MapInFront(app);
  if (!s) return Result::Fail(kPutMapInFront);
  // The rectangle is held to the map by the pick-up itself.
  const int32_t x = args.Int("x"), y = args.Int("y");
  // Both corners are part of the area, hence the - 1: x 5 with w 3 takes columns 5, 6 and 7, and
  // the default w of 1 takes column x alone.
  UseBrush(app, TileBrush::FromMapArea(s->map.liveMap, x, y, x + args.Int("w") - 1, y + args.Int("h") - 1));
  return Result::Ok("Brush: " + SizeText(app.strokes->edit.tileBrush) + ".");
}

Result LockMapLayer(App& app, const Args& args) {
  Session* s = MapInFront(app);
  if (!s) return Result::Fail(kPutMapInFront);
  const int32_t layer = args.Given("layer") ? args.Int("layer") : s->map.activeLayer;
  // The active layer doesn't pass through the argument's range, and the range's top of 15 may be
  // more than the map has. With three layers, 0 to 2 are taken and 3 is refused.
  if (layer < 0 || size_t(layer) >= s->map.layers.size())
    return Result::Fail("There's no layer " + std::to_string(layer) + ".");
  SetMapLayerLocked(*s, layer, args.Bool("locked"));
  return Result::Ok();
}

// Sets a flag of the layers panel, not of a session, so it needs no map in front and changes
// nothing in the map itself.
Result FocusMap(App& app, const Args& args) {
  app.maps->layersPanel.focusActiveLayer = args.Bool("on");
  return Result::Ok();
}

cmd::Param TextParam(const char* name, const char* help) {
  return MakeParam(name, ParamType::Text, help, "", true, cmd::kNoMin, cmd::kNoMax, {});
}

}  // namespace

void AddStampCommands(App& app) {
  cmd::Registry& r = app.commands.registry;
  Register(r, "tiles.stamp_save", "Save a stamp",
           "Keeps the map brush (picked up from a map, or a block of tiles) as a named stamp (Tiled's stamps), saved "
           "for every map in the person's own folder (stamps.json). A stamp of that name already: the brush replaces "
           "it.",
           {TextParam("name", "Its name.")}, [&app](const Args& a) { return SaveStamp(app, a); }, {}, Flags::Recorded);
  Register(r, "tiles.stamp_add_variation", "Add a stamp variation",
           "Adds the map brush to a stamp as another variation: wherever the stamp is placed, one of its variations "
           "is, at random (rock clusters, trees, cracks that don't repeat).",
           {TextParam("name", "The stamp.")}, [&app](const Args& a) { return AddStampVariation(app, a); }, {},
           Flags::Recorded);
  Register(r, "tiles.stamp_use", "Use a stamp",
           "Makes a saved stamp the map brush (with its variations, one at random per placement).",
           {TextParam("name", "The stamp.")}, [&app](const Args& a) { return UseStamp(app, a); }, {}, Flags::Recorded);
  Register(r, "tiles.stamp_delete", "Forget a stamp", "Forgets a saved stamp.", {TextParam("name", "The stamp.")},
           [&app](const Args& a) { return DeleteStamp(app, a); }, {}, Flags::Recorded);
  Register(r, "tiles.stamps", "List stamps", "The saved stamps: each one's name, size and how many variations.", {},
           [&app](const Args&) { return ListStamps(app); }, {}, Flags::Recorded);
  Register(r, "tiles.quick_stamp", "Quick stamp",
           "Keeps the map brush as quick stamp 1-9 (as Ctrl+1-9 on a map), or with use = true makes quick stamp 1-9 "
           "the brush (as 1-9).",
           {WholeParam("slot", "1 to 9.", "", true, 1, 9),
            FlagParam("use", "Bring it back (true) rather than keep the brush.", "false")},
           [&app](const Args& a) { return QuickStamp(app, a); }, {}, Flags::Recorded);
  Register(r, "map.brush", "Pick up a map brush",
           "Makes the map brush the cells of a rectangle of the active map layer, as a right-drag on the map picks "
           "them up (then tiles.stamp_save keeps it, or tiles.quick_stamp).",
           {WholeParam("x", "Column.", "", true, 0, 65535), WholeParam("y", "Row.", "", true, 0, 65535),
            WholeParam("w", "Columns wide.", "1", false, 1, 256), WholeParam("h", "Rows high.", "1", false, 1, 256)},
           [&app](const Args& a) { return PickUpMapBrush(app, a); }, {}, Flags::Recorded);
  Register(r, "map.layer_lock", "Lock a map layer",
           "Locks a map layer (or unlocks it), so painting, filling, map.set and automapping leave it alone (Tiled's "
           "layer lock); saved with the map.",
           {WholeParam("layer", "The layer (left out: the active one).", "", false, 0, 15),
            FlagParam("locked", "Locked (true) or not.", "true")},
           [&app](const Args& a) { return LockMapLayer(app, a); }, {}, Flags::Recorded);
  Register(r, "map.focus", "Focus on the layer",
           "Dims the map's other layers so the active one stands out (Ctrl+H on a map), or shows them as they are.",
           {FlagParam("on", "Focus (true) or not.", "true")}, [&app](const Args& a) { return FocusMap(app, a); }, {},
           Flags::Recorded);
}

}  // namespace qrl::appcmd

namespace qrl {

// The handlers keep a reference to this App, so it has to stay at the same address for as long as
// its commands can run.
void App::RegisterStampCommands() { appcmd::AddStampCommands(*this); }

}  // namespace qrl
