// The layer commands: thin, checked fronts to the App's layer operations, each
// of which makes its change and its own undo step.
#include <cmath>
#include <string>

#include "commands/app/app_command_frame.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Blend turns a name's place in this list straight into a BlendMode, so the order must stay that
// of the enum: "screen", at index 2, becomes BlendMode(2). The same list supplies the choices of
// layer.blend.
const std::vector<std::string>& BlendNames() {
  static const std::vector<std::string> names = {"normal", "multiply", "screen",   "overlay",   "add",
                                                 "subtract", "darken", "lighten", "difference"};
  return names;
}

// The App's layer operations, each present once its part is built.
template <class A> constexpr bool kHasAdd = requires(A& a) { a.CmdAddLayer(std::string()); };
// Each of these tests whether the call compiles for A. Because A is a template parameter, an App
// without the member makes the constant false instead of stopping the build.
template <class A> constexpr bool kHasDuplicate = requires(A& a) { a.CmdDuplicateLayer(); };
template <class A> constexpr bool kHasDelete = requires(A& a) { a.CmdDeleteLayer(); };
template <class A> constexpr bool kHasMove = requires(A& a) { a.CmdMoveLayer(1); };
template <class A> constexpr bool kHasRename = requires(A& a) { a.CmdRenameLayer(0, std::string()); };
// The argument types count too: a CmdSetLayerBlend that can't take an index, a BlendMode, an
// opacity and a bool makes this false.
template <class A>
constexpr bool kHasBlend = requires(A& a) { a.CmdSetLayerBlend(0, BlendMode::Normal, 255, true); };
template <class A> constexpr bool kHasMerge = requires(A& a) { a.CmdMergeDown(); };

// Given both by the handlers' fallback branches and by the ready check, so the user reads the same
// reason either way.
const char kNotBuilt[] = "the layer operations aren't part of this build yet.";

// The shared answer of Rename and Blend to an index outside the stack; it tells how many layers
// there are, so 3 layers mean indices 0 to 2.
Result LayerCountFault(const Document& document) {
  return Result::Fail("The picture has " + std::to_string(document.layers.size()) + " layers.");
}

// A template although it's only called with App: if constexpr drops the untaken branch only inside
// a template, so a plain function would have to compile the call even where App lacks it. The
// other operations here do the same.
template <class A>
Result Add(A& app, const Args& args) {
  if constexpr (kHasAdd<A>) {
    Document& document = *app.ActiveSession()->document;
    // Taken as a number before the call, since `document` is a reference and shows the new count
    // afterwards. Comparing the two is how a refused addition is noticed.
    const size_t before = document.layers.size();
    app.CmdAddLayer(args.Text("name"));
    if (document.layers.size() == before) return Result::Fail("No layer was added.");
    // Read only after the addition, when the new layer is the active one, so the answer names the
    // layer just made, even if the name was left out.
    const Layer* layer = document.ActiveLayer();
    return Result::Ok("Added " + (layer ? layer->name : std::string()) + ".");
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Duplicate(A& app, const Args&) {
  if constexpr (kHasDuplicate<A>) {
    Document& document = *app.ActiveSession()->document;
    const size_t before = document.layers.size();
    app.CmdDuplicateLayer();
    // No growth in the count is the only sign of failure looked at here.
    if (document.layers.size() <= before) return Result::Fail("No layer was added.");
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Delete(A& app, const Args&) {
  if constexpr (kHasDelete<A>) {
    // Checked before the call, so the last layer is refused with a reason.
    if (app.ActiveSession()->document->layers.size() <= 1)
      return Result::Fail("A picture always keeps at least one layer.");
    app.CmdDeleteLayer();
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

// Serves layer.up with +1 and layer.down with -1. Layers count from 0 at the bottom, so a positive
// offset goes up.
template <class A>
Result Move(A& app, int32_t offset) {
  if constexpr (kHasMove<A>) {
    const Document& document = *app.ActiveSession()->document;
    // With 3 layers and layer 2 active, 2 + 1 >= 3 refuses the move. The size is cast to a signed
    // type to compare like with like.
    if (offset > 0 && document.currentLayer + 1 >= int32_t(document.layers.size()))
      return Result::Fail("It's already the top layer.");
    if (offset < 0 && document.currentLayer == 0) return Result::Fail("It's already the bottom layer.");
    app.CmdMoveLayer(offset);
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result MergeDown(A& app, const Args&) {
  if constexpr (kHasMerge<A>) {
    // Layer 0 is the bottom one and has nothing to merge into.
    if (app.ActiveSession()->document->currentLayer == 0) return Result::Fail("There's no layer below it.");
    app.CmdMergeDown();
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Rename(A& app, const Args& args) {
  if constexpr (kHasRename<A>) {
    const Document& document = *app.ActiveSession()->document;
    // Given is asked first, so an index of 0 means the bottom layer and isn't taken for one left
    // out.
    const int32_t index = args.Given("index") ? args.Int("index") : document.currentLayer;
    if (index < 0 || index >= int32_t(document.layers.size())) return LayerCountFault(document);
    app.CmdRenameLayer(index, args.Text("name"));
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Blend(A& app, const Args& args) {
  if constexpr (kHasBlend<A>) {
    const Document& document = *app.ActiveSession()->document;
    const int32_t index = args.Given("index") ? args.Int("index") : document.currentLayer;
    if (index < 0 || index >= int32_t(document.layers.size())) return LayerCountFault(document);
    const Layer& layer = document.layers[size_t(index)];
    // Refused before anything is set, so an opacity alone is turned down for an adjustment layer
    // as well.
    if (layer.kind == LayerKind::Adjustment)
      return Result::Fail("An adjustment layer adjusts what's beneath; it has no blend mode.");
    // Mode and opacity start from the layer's own values, so whichever is left out is handed back
    // unchanged by the single call below.
    BlendMode mode = layer.blend;
    if (args.Given("mode"))
      for (size_t i = 0; i < BlendNames().size(); ++i)
        if (BlendNames()[i] == args.Text("mode")) mode = BlendMode(i);
    // Held as 0 to 255, while the argument is a percentage: 100 gives 25550 / 100 = 255, and 0
    // gives 50 / 100 = 0.
    int32_t opacity = layer.opacity;
    // The percentage times 2.55, halves away from zero, in whole numbers (50 gives 128).
    if (args.Given("opacity")) opacity = (args.Int("opacity") * 255 + 50) / 100;
    app.CmdSetLayerBlend(index, mode, opacity, true);
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

}  // namespace

// Registers each command whether or not its operation is there; one without it gets an empty
// handler and a ready check that explains why.
void AddLayerCommands(App& app) {
  cmd::Registry& r = app.registry;
  auto pixel = [&app] { return app.PixelPictureReadyCheck(); };
  auto check = [&](bool built) { return WithOperation(pixel, built, kNotBuilt); };
  // A handler only once its operation is in the build; until then the ready
  // check says why the command cannot run.
  auto handler = [](bool built, cmd::Handler h) { return built ? std::move(h) : cmd::Handler(); };
  using P = ParamType;
  const std::vector<cmd::Param> none;

  Register(r, "layer.add", "New layer", "A new empty layer above the active one (it becomes active).",
           {MakeParam("name", P::Text, "Its name (left out: Layer 2, 3...).", "", false, cmd::kNoMin, cmd::kNoMax, {})},
           handler(kHasAdd<App>, [&app](const Args& a) { return Add(app, a); }), check(kHasAdd<App>),
           Flags::Recorded);
  Register(r, "layer.duplicate", "Duplicate layer", "A copy of the active layer above it.", none,
           handler(kHasDuplicate<App>, [&app](const Args& a) { return Duplicate(app, a); }),
           check(kHasDuplicate<App>), Flags::Recorded);
  Register(r, "layer.delete", "Delete layer", "Removes the active layer (a picture keeps at least one).", none,
           handler(kHasDelete<App>, [&app](const Args& a) { return Delete(app, a); }), check(kHasDelete<App>),
           Flags::Recorded);
  Register(r, "layer.up", "Move layer up", "Moves the active layer one place up the stack.", none,
           handler(kHasMove<App>, [&app](const Args&) { return Move(app, +1); }), check(kHasMove<App>),
           Flags::Recorded);
  Register(r, "layer.down", "Move layer down", "Moves the active layer one place down the stack.", none,
           handler(kHasMove<App>, [&app](const Args&) { return Move(app, -1); }), check(kHasMove<App>),
           Flags::Recorded);
  Register(r, "layer.rename", "Rename layer", "Gives a layer a new name.",
           {MakeParam("name", P::Text, "The new name.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("index", P::WholeNumber, "Which layer from the bottom (left out: the active one).", "", false,
                      0, 255, {})},
           handler(kHasRename<App>, [&app](const Args& a) { return Rename(app, a); }), check(kHasRename<App>),
           Flags::Recorded);
  // A copy, because BlendNames returns its shared list by const reference and the parameter below
  // takes over its vector by move.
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
           handler(kHasBlend<App>, [&app](const Args& a) { return Blend(app, a); }), check(kHasBlend<App>),
           Flags::Recorded);
  Register(r, "layer.merge_down", "Merge down", "Merges the active layer into the one below it.", none,
           handler(kHasMerge<App>, [&app](const Args& a) { return MergeDown(app, a); }), check(kHasMerge<App>),
           Flags::Recorded);
}

}  // namespace qrl::appcmd
