// The layer commands: thin, checked fronts to the picture module's layer
// operations, each of which makes its change and its own undo step.
#include <cmath>
#include <filesystem>
#include <string>

#include "app/module.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "document/document.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"
#include "filters/cube_lut.h"
#include "filters/filter_settings.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// The order is a rule: Blend turns a name's position straight into a BlendMode, so "multiply" at
// position 1 becomes BlendMode(1). A name added, removed or moved here has to match the enum, or
// layers get another mode than the one asked for. The list is built once, at the first call, and
// shared as a constant.
const std::vector<std::string>& BlendNames() {
  static const std::vector<std::string> names = {"normal", "multiply", "screen",   "overlay",   "add",
                                                 "subtract", "darken", "lighten", "difference"};
  return names;
}

// Shared by the commands that take an optional layer index, so that an index outside the stack
// gets the same sentence from each of them.
Result LayerCountFault(const Document& document) {
  return Result::Fail("The picture has " + std::to_string(document.layers.size()) + " layers.");
}

// The operation answers with its own refusal; a layer count that did not
// grow is a refusal too, whatever it said.
Result Added(const PictureCommandParts& parts, size_t before, Result result) {
  if (!result.ok) return result;
  const Document& document = *parts.context.ActiveSession()->document;
  // `before` must have been counted ahead of the operation, since the document is the live one.
  // This catches an operation that reports success without adding a layer.
  if (document.layers.size() <= before) return Result::Fail("No layer was added.");
  // The name is read from the active layer, which relies on the operation having made the new
  // layer active. With no active layer the name is simply left empty instead of a null pointer
  // being followed.
  const Layer* layer = document.ActiveLayer();
  return Result::Ok("Added " + (layer ? layer->name : std::string()) + ".");
}

Result AddLayer(const PictureCommandParts& parts, const Args& args) {
  // Counted in a statement of its own, so it is certain to be read before the layer is added;
  // inside the argument list of Added the order of evaluation would not be fixed.
  const size_t before = parts.context.ActiveSession()->document->layers.size();
  return Added(parts, before, parts.picture.CmdAddLayer(args.Text("name")));
}

Result Duplicate(const PictureCommandParts& parts, const Args&) {
  // Taken before the copy is made, for the same comparison in Added.
  const size_t before = parts.context.ActiveSession()->document->layers.size();
  return Added(parts, before, parts.picture.CmdDuplicateLayer());
}

// The layer operations refuse in their own words (the status line's).
Result DeleteLayer(const PictureCommandParts& parts, const Args&) { return parts.picture.CmdDeleteLayer(); }

// Serves both layer.up (+1) and layer.down (-1). Place 0 is the bottom, so the top layer is the
// one whose place plus one reaches the count: with 3 layers, place 2 can't go up and place 0 can't
// go down. Moves that pass go to the operation, which may still refuse in its own words.
Result Move(const PictureCommandParts& parts, int32_t offset) {
  const Document& document = *parts.context.ActiveSession()->document;
  if (offset > 0 && document.currentLayer + 1 >= int32_t(document.layers.size()))
    return Result::Fail("It's already the top layer.");
  if (offset < 0 && document.currentLayer == 0) return Result::Fail("It's already the bottom layer.");
  return parts.picture.CmdMoveLayer(offset);
}

Result MergeDown(const PictureCommandParts& parts, const Args&) { return parts.picture.CmdMergeDown(); }

Result Rename(const PictureCommandParts& parts, const Args& args) {
  const Document& document = *parts.context.ActiveSession()->document;
  // Without an index the active layer is meant. The chosen value is checked after this line, so a
  // given index and the active one go through the same range test; the parameter's limit of 255
  // says nothing about how many layers the picture has.
  const int32_t index = args.Given("index") ? args.Int("index") : document.currentLayer;
  if (index < 0 || index >= int32_t(document.layers.size())) return LayerCountFault(document);
  return parts.picture.CmdRenameLayer(index, args.Text("name"));
}

// Starts from the layer's present mode and opacity and replaces what was given, so either can be
// set without disturbing the other. With neither given, the operation is called with the values
// the layer already has.
Result Blend(const PictureCommandParts& parts, const Args& args) {
  const Document& document = *parts.context.ActiveSession()->document;
  const int32_t index = args.Given("index") ? args.Int("index") : document.currentLayer;
  if (index < 0 || index >= int32_t(document.layers.size())) return LayerCountFault(document);
  const Layer& layer = document.layers[size_t(index)];
  // Tested before any value is worked out, so an adjustment layer is refused even when just an
  // opacity was given.
  if (layer.kind == LayerKind::Adjustment)
    return Result::Fail("An adjustment layer adjusts what's beneath; it has no blend mode.");
  // A name that matches nothing in the list would leave the layer's present mode; the Choice
  // parameter is built from the same list, which keeps the two in agreement.
  BlendMode mode = layer.blend;
  if (args.Given("mode"))
    for (size_t i = 0; i < BlendNames().size(); ++i)
      if (BlendNames()[i] == args.Text("mode")) mode = BlendMode(i);
  int32_t opacity = layer.opacity;
  // The percentage times 2.55, halves away from zero, in whole numbers (50 gives 128).
  if (args.Given("opacity")) opacity = (args.Int("opacity") * 255 + 50) / 100;
  return parts.picture.CmdSetLayerBlend(index, mode, opacity, true);
}

// A filter's kind as an adjustment layer, or with `lut` a colour look-up
// layer of the table read from that file and named after it.
Result AddAdjustment(const PictureCommandParts& parts, const Args& args) {
  const int32_t kind = args.Int("kind");
  const std::string& path = args.Text("lut");
  // Without a file the layer is made from the kind alone. A look-up layer can't be made that way
  // because it has no table to work from, so that kind is refused here.
  if (path.empty()) {
    if (kind == int32_t(FilterKind::ColourLookUp))
      return Result::Fail("A colour look-up layer needs its table: give lut=, the .cube file.");
    return parts.picture.CmdAddAdjustmentLayer(kind, nullptr, {});
  }
  // Once a file is given, `kind` is no longer consulted: the layer is a colour look-up layer
  // whatever number came with it.
  FilterSettings lut = FilterSettings::ForKind(int32_t(FilterKind::ColourLookUp));
  lut.a = 100;
  std::string error;
  // The table is read before the operation is called, so a file that can't be read leaves the
  // picture without a new layer.
  if (!LoadRequestedCubeFile(path, lut, error)) return Result::Fail("Couldn't read the look-up table: " + error);
  // The layer's name is the file name without folder or extension, as "looks/warm.cube" gives
  // "warm". It is taken from the path held in the settings after loading, not from the argument.
  return parts.picture.CmdAddAdjustmentLayer(int32_t(FilterKind::ColourLookUp), &lut,
                                             std::filesystem::path(lut.lut).stem().string());
}

// A colour look-up layer's table read afresh from another .cube file (its
// strength and mix kept), one step of the layers' adjustments.
Result AdjustmentLut(const PictureCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  const Document& document = *session.document;
  const int32_t index = args.Given("index") ? args.Int("index") : document.currentLayer;
  if (index < 0 || index >= int32_t(document.layers.size())) return LayerCountFault(document);
  const Layer& layer = document.layers[size_t(index)];
  // Both tests are needed: the first makes sure the layer is an adjustment at all, the second that
  // its filter is the look-up, since other adjustments have no table to replace.
  if (layer.kind != LayerKind::Adjustment || layer.adjustment.kind != int32_t(FilterKind::ColourLookUp))
    return Result::Fail("\"" + layer.name + "\" isn't a colour look-up layer.");
  // A copy of the layer's settings is loaded into, not the layer itself. The settings that the
  // loader doesn't touch carry over, and a failed read leaves the layer as it was.
  FilterSettings lut = layer.adjustment;
  std::string error;
  if (!LoadRequestedCubeFile(args.Text("lut"), lut, error))
    return Result::Fail("Couldn't read the look-up table: " + error);
  // The layer is changed through EditAdjust and not directly, which is what gives the change its
  // undo step under this label. The function passed in refers to the local `lut`, so it may be run
  // during this call but must not be kept for later.
  parts.picture.EditAdjust(session, index, "Change look-up table", {}, [&lut](FilterSettings& f) { f = lut; });
  return Result::Ok();
}

// A layer locked (nothing paints on it) or unlocked; left out, the other
// way round. Like the Layers window's lock it makes no undo step.
Result Lock(const PictureCommandParts& parts, const Args& args) {
  // Not const here, unlike in the neighbouring functions: the lock is written straight into the
  // document instead of through a picture module operation.
  Document& document = *parts.context.ActiveSession()->document;
  const int32_t index = args.Given("index") ? args.Int("index") : document.currentLayer;
  if (index < 0 || index >= int32_t(document.layers.size())) return LayerCountFault(document);
  Layer& layer = document.layers[size_t(index)];
  // With `locked` left out the state is turned round, so running the command twice restores it;
  // with it given, repeating the command has no further effect.
  const bool locked = args.Given("locked") ? args.Bool("locked") : !layer.locked;
  // The document is marked as changed when the lock really differs, so locking a layer that is
  // already locked doesn't make the picture count as modified.
  if (layer.locked != locked) {
    layer.locked = locked;
    document.changed = true;
  }
  return Result::Ok();
}

// The Layers window's drag of a layer to another place, and the object
// layer's "Turn it into a pixel layer".
Result MoveTo(const PictureCommandParts& parts, const Args& args) {
  const int32_t from = args.Int("from"), to = args.Int("to");
  const int32_t count = int32_t(parts.context.ActiveSession()->document->layers.size());
  // Both places start at 0 by their parameters, so the upper end is what remains to test. In a
  // picture of 3 layers, places 0 to 2 are accepted.
  if (from >= count || to >= count)
    return Result::Fail("The picture has " + std::to_string(count) + (count == 1 ? " layer." : " layers."));
  // A layer already in its place counts as success, and the operation isn't called; this differs
  // from layer.up and layer.down, which fail at the ends of the stack.
  if (from == to) return Result::Ok("It's there already.");
  const Result moved = parts.picture.CmdMoveLayerTo(from, to);
  // The operation can refuse without saying why. An empty failure gets a general sentence here so
  // the caller isn't left without a reason; a refusal that has its own words is passed on
  // unchanged.
  if (!moved.ok && moved.message.empty()) return Result::Fail("That layer can't move there.");
  return moved;
}

Result FlattenObjects(const PictureCommandParts& parts) {
  Session& session = *parts.context.ActiveSession();
  const Layer* layer = session.document->ActiveLayer();
  // Needed because the ready check of this command asks for a pixel picture and nothing about the
  // active layer, which may be missing or of another kind.
  if (!layer || layer->kind != LayerKind::Objects) return Result::Fail("The active layer holds no objects.");
  parts.picture.FlattenObjectLayer(session);
  return Result::Ok();
}

}  // namespace

void AddLayerCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // Handlers above dereference the active session and its document without testing them, so a
  // layer command registered here must be given this check. It holds a copy of `parts`, since it
  // runs after this function has returned.
  auto check = [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); };
  using P = ParamType;
  const std::vector<cmd::Param> none;

  Register(r, "layer.add", "New layer", "A new empty layer above the active one (it becomes active).",
           {MakeParam("name", P::Text, "Its name (left out: Layer 2, 3...).", "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return AddLayer(parts, a); }, check,
           Flags::Recorded);
  Register(r, "layer.object_layer", "New object layer",
           "A new object layer above the active one (it becomes active): text and shapes kept as descriptions that "
           "can be changed later, not just pixels.",
           none, [parts](const Args&) { return parts.picture.CmdAddObjectLayer(); }, check, Flags::Recorded);
  WholePictureStep(r, "layer.object_layer");
  // The upper limit for `kind` comes from the number of filter kinds, so the range follows when a
  // kind is added. `kind` has a default of 0 and `lut` is optional, which is why the handler looks
  // at the path first.
  Register(r, "layer.adjustment", "New adjustment layer",
           "A new adjustment layer above the active one (it becomes active): a filter that changes how the layers "
           "beneath look, never their pixels. With lut, a colour look-up layer of that .cube file.",
           {WholeParam("kind", "The filter's number (as filter.open takes it).", "0", false, 0, kFilterKindCount - 1),
            MakeParam("lut", P::FilePath, "A colour look-up table (.cube) for a colour look-up layer.", "", false,
                      cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return AddAdjustment(parts, a); }, check, Flags::Recorded);
  WholePictureStep(r, "layer.adjustment");
  Register(r, "layer.duplicate", "Duplicate layer", "A copy of the active layer above it.", none,
           [parts](const Args& a) { return Duplicate(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.delete", "Delete layer", "Removes the active layer (a picture keeps at least one).", none,
           [parts](const Args& a) { return DeleteLayer(parts, a); }, check,
           Flags::Recorded);
  Register(r, "layer.move_to", "Move a layer to a place",
           "Layer `from` goes to place `to` in the stack (0 is the bottom), the others closing up: the Layers "
           "window's drag.",
           {MakeParam("from", P::WholeNumber, "The layer's place (from 0).", "", true, 0, 100000, {}),
            MakeParam("to", P::WholeNumber, "Its new place (from 0).", "", true, 0, 100000, {})},
           [parts](const Args& a) { return MoveTo(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.flatten_objects", "Turn an object layer into pixels",
           "The active object layer's objects become its pixels (no longer editable as objects).", none,
           [parts](const Args&) { return FlattenObjects(parts); }, check, Flags::Recorded);
  // Shares its handler with layer.down; the sign of the offset is the sole difference between the
  // two.
  Register(r, "layer.up", "Move layer up", "Moves the active layer one place up the stack.", none,
           [parts](const Args&) { return Move(parts, +1); }, check,
           Flags::Recorded);
  Register(r, "layer.down", "Move layer down", "Moves the active layer one place down the stack.", none,
           [parts](const Args&) { return Move(parts, -1); }, check,
           Flags::Recorded);
  Register(r, "layer.rename", "Rename layer", "Gives a layer a new name.",
           {MakeParam("name", P::Text, "The new name.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("index", P::WholeNumber, "Which layer from the bottom (left out: the active one).", "", false,
                      0, 255, {})},
           [parts](const Args& a) { return Rename(parts, a); }, check,
           Flags::Recorded);
  // The shared list is constant, so a copy is made for the parameter and then moved in. Handing
  // out the same names that Blend searches keeps the accepted choices and the lookup from drifting
  // apart.
  std::vector<std::string> modes = BlendNames();
  Register(r, "layer.blend", "Layer blend and opacity",
           "Sets how a layer's colours go onto the layers beneath: its blend mode and opacity. Palette pictures "
           "draw each mix in the nearest palette colour.",
           {MakeParam("mode", P::Choice, "The blend mode (left out: as it is).", "", false, cmd::kNoMin, cmd::kNoMax,
                      std::move(modes)),
            MakeParam("opacity", P::WholeNumber, "How much shows, 0-100 percent (left out: as it is).", "", false, 0,
                      100, {}),
            MakeParam("index", P::WholeNumber, "Which layer from the bottom (left out: the active one).", "", false,
                      0, 255, {})},
           [parts](const Args& a) { return Blend(parts, a); }, check,
           Flags::Recorded);
  // One description of the optional index, used by the two commands that follow. Having no
  // default, it lets the handlers tell a layer that was named from one left out.
  const cmd::Param which = MakeParam("index", P::WholeNumber, "Which layer from the bottom (left out: the active one).",
                                     "", false, 0, 255, {});
  Register(r, "layer.lock", "Lock a layer",
           "Locks a layer (nothing paints on it or changes it) or unlocks it; left out \"locked\", the other way "
           "round.",
           {MakeParam("locked", P::TrueOrFalse, "Locked or not (left out: the other way round).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {}),
            which},
           [parts](const Args& a) { return Lock(parts, a); }, check, Flags::Recorded);
  // No undo scope is attached to this command below; its step comes from the EditAdjust call in
  // its handler.
  Register(r, "layer.adjustment_lut", "Change look-up table",
           "A colour look-up layer takes its table from another .cube file (kept in the picture, so it still works "
           "if the file moves); its strength stays. One undo step.",
           {MakeParam("lut", P::FilePath, "The .cube file.", "", true, cmd::kNoMin, cmd::kNoMax, {}), which},
           [parts](const Args& a) { return AdjustmentLut(parts, a); }, check, Flags::Recorded);
  Register(r, "layer.merge_down", "Merge down", "Merges the active layer into the one below it.", none,
           [parts](const Args& a) { return MergeDown(parts, a); }, check,
           Flags::Recorded);
  // Their steps are the registry's, of only what they change; merge down
  // makes its own step of the whole picture once it knows there's room for
  // the two copies.
  cmd::ScopeSteps(r, cmd::UndoScope::LayerFrameOrder,
                  {{"layer.up", "Move layer up"}, {"layer.down", "Move layer down"}, {"layer.move_to", "Move layer"}});
  // A new name or blend alters a layer's settings and not its pixels, so these two use a narrower
  // scope than the commands that add or remove layers.
  cmd::ScopeSteps(r, cmd::UndoScope::LayerSettings, {{"layer.rename", "Rename layer"}, {"layer.blend", "Layer blend"}});
  // The handlers of both commands end in Added, and both are undone by the same scope, since each
  // puts one more layer in the stack.
  cmd::ScopeSteps(r, cmd::UndoScope::LayersAdded, {{"layer.add", "New layer"}, {"layer.duplicate", "Duplicate layer"}});
  cmd::ScopeStep(r, "layer.delete", cmd::UndoScope::ActiveLayerTakenOut, cmd::FixedText("Delete layer"));
  // Flattening replaces objects with pixels, so its step covers the whole picture. The label is
  // given explicitly here, unlike for the object and adjustment layers above.
  WholePictureStep(r, "layer.flatten_objects", cmd::FixedText("Flatten to pixels"));
}

}  // namespace qrl::appcmd
