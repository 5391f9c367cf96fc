// The Timeline window's buttons as commands: an animation added or deleted,
// a step added (of a cel), duplicated, deleted, or its piece moves cleared.
// Each names the sprite, animation, step or cel it acts on (left out: what
// the window has chosen), makes them the window's choice, and is one undo
// step under the window's label (app/timeline.h). The App's command table
// adds them at the place "frames".
#include <string>

#include "app/app.h"
#include "app/module.h"
#include "app/module_host.h"
#include "app/session.h"
#include "app/sprites/sprite_module.h"
#include "app/timeline.h"
#include "commands/command_parts.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::Flags;
using cmd::Register;
using cmd::Result;
using cmd::WholeParam;

// The sprite commands' choice of a sprite, animation, step or cel.
constexpr auto Choose = ChooseIndex;

// The sprite and animation the call names (or the chosen ones), made the
// chosen ones; with `step`, the step too, which must be there. The refusal,
// or empty.
std::string ChooseTimeline(App& app, const Args& args, bool step) {
  // Each choice is counted against the one before it: the sprite must be settled before its
  // animations can be counted, and the animation before its steps. Swapping the blocks would check
  // a number against the wrong list.
  SpriteEditState& e = app.sprites->edits;
  const size_t sprites = app.ActiveSession()->document->sprites.sprites.size();
  if (std::string why = Choose(args, "sprite", sprites, "sprite", "sprites", "The picture", e.chosenSprite);
      !why.empty())
    return why;
  // Looked up after the choice above, so that it is the sprite the call named and not the one
  // chosen before. Null here means there is no sprite to go on with.
  Sprite* sprite = app.sprites->ChosenSprite();
  if (!sprite) return "The picture in front has no sprites.";
  if (std::string why =
          Choose(args, "animation", sprite->animations.size(), "animation", "animations", sprite->name,
                 e.chosenAnimation);
      !why.empty())
    return why;
  // Takes no index: it goes by the choice in the App, which the check above has just brought up to
  // date.
  Animation* animation = TimelineAnimation(app);
  if (!animation) return sprite->name + " has no animations.";
  // An animation without steps passes when `step` is false. StepAdd relies on that to put the
  // first step into an empty animation.
  if (!step) return {};
  if (std::string why = Choose(args, "step", animation->steps.size(), "step", "steps", animation->name, e.chosenStep);
      !why.empty())
    return why;
  // With "step" left out the choice comes from the window and may not fit this animation: a chosen
  // step 2 in an animation of two steps is refused here, as is any choice in an empty one. Callers
  // that passed `step` as true can therefore index the steps with chosenStep unchecked.
  if (e.chosenStep < 0 || size_t(e.chosenStep) >= animation->steps.size()) return animation->name + " has no steps.";
  return {};
}

// Settles the sprite itself and leaves ChooseTimeline alone, because that refuses a sprite with no
// animations, and adding one needs none to be there.
Result AnimationAdd(App& app, const Args& args) {
  SpriteEditState& e = app.sprites->edits;
  const size_t sprites = app.ActiveSession()->document->sprites.sprites.size();
  if (std::string why = Choose(args, "sprite", sprites, "sprite", "sprites", "The picture", e.chosenSprite);
      !why.empty())
    return Result::Fail(why);
  if (!app.sprites->ChosenSprite()) return Result::Fail("The picture in front has no sprites.");
  NewTimelineAnimation(app);
  return Result::Ok();
}

Result AnimationDelete(App& app, const Args& args) {
  if (std::string why = ChooseTimeline(app, args, false); !why.empty()) return Result::Fail(why);
  const Sprite& sprite = *app.sprites->ChosenSprite();
  // Refused here because DeleteTimelineAnimation leaves a last animation alone without a word, and
  // the command would then report success with nothing deleted.
  if (sprite.animations.size() < 2) return Result::Fail(sprite.name + "'s only animation stays.");
  DeleteTimelineAnimation(app);
  return Result::Ok();
}

Result StepAdd(App& app, const Args& args) {
  if (std::string why = ChooseTimeline(app, args, false); !why.empty()) return Result::Fail(why);
  const Sprite& sprite = *app.sprites->ChosenSprite();
  // A new step has to show a cel, so a sprite without cels is turned away before a cel number is
  // looked at.
  if (sprite.cels.empty()) return Result::Fail(sprite.name + " has no cels.");
  // The cel goes into chosenCel, which is where AddTimelineStep reads the cel for the new step.
  // The animation may still be empty, hence the false above.
  if (std::string why =
          Choose(args, "cel", sprite.cels.size(), "cel", "cels", sprite.name, app.sprites->edits.chosenCel);
      !why.empty())
    return Result::Fail(why);
  AddTimelineStep(app);
  return Result::Ok();
}

// The chosen step duplicated, deleted, or its piece moves cleared.
Result StepEdit(App& app, const Args& args, void (*edit)(App&)) {
  // `edit` is given the App alone, so the step reaches it through chosenStep. The true makes sure
  // that index is in range before `edit` runs.
  if (std::string why = ChooseTimeline(app, args, true); !why.empty()) return Result::Fail(why);
  edit(app);
  return Result::Ok();
}

// The Timeline's name field of an animation.
Result AnimationRename(App& app, const Args& args) {
  if (std::string why = ChooseTimeline(app, args, false); !why.empty()) return Result::Fail(why);
  // Writes straight into the document, unlike the commands that call a Timeline function. That is
  // why the next line marks the session's head as changed, and why AddTimelineCommands gives this
  // command its undo step with ScopeStep.
  TimelineAnimation(app)->name = args.Text("name");
  app.ActiveSession()->Head().changed = true;
  return Result::Ok();
}

// The Timeline's fields of the chosen step: the cel it shows, how long, and
// how far from its usual place.
Result StepSet(App& app, const Args& args) {
  if (std::string why = ChooseTimeline(app, args, true); !why.empty()) return Result::Fail(why);
  const Sprite& sprite = *app.sprites->ChosenSprite();
  // Checked before the first write, so a refused call leaves the step as it was, its other fields
  // included. With three cels, cel 2 is the last one accepted and cel 3 is refused.
  if (args.Given("cel") && size_t(args.Int("cel")) >= sprite.cels.size())
    return Result::Fail(sprite.name + " has " + std::to_string(sprite.cels.size()) +
                        (sprite.cels.size() == 1 ? " cel." : " cels."));
  // The index was range-checked by ChooseTimeline. The reference points into the steps vector, so
  // nothing between here and the last write may add or remove steps.
  AnimationStep& step = TimelineAnimation(app)->steps[size_t(app.sprites->edits.chosenStep)];
  // Given tells a field that was left out from one set to 0, so offset_x=0 does put the step back
  // in its usual column while a missing offset_x changes nothing.
  if (args.Given("cel")) step.cel = args.Int("cel");
  if (args.Given("frames")) step.frames = args.Int("frames");
  if (args.Given("offset_x")) step.offsetX = args.Int("offset_x");
  if (args.Given("offset_y")) step.offsetY = args.Int("offset_y");
  app.ActiveSession()->Head().changed = true;
  return Result::Ok();
}

}  // namespace

// Writes the chosen numbers out in full, so that the line names its own target and does not depend
// on what is chosen when it is run. `step` is false for commands that act on a whole animation.
std::string TimelineLine(const std::string& name, const SpriteEditState& e, bool step) {
  cmd::ArgMap args{{"sprite", std::to_string(e.chosenSprite)}, {"animation", std::to_string(e.chosenAnimation)}};
  if (step) args["step"] = std::to_string(e.chosenStep);
  return cmd::FormatLine(name, args);
}

void AddTimelineCommands(App& app) {
  ModuleContext& context = ModuleHost::Of(app).Context();
  cmd::Registry& r = context.Registry();
  // Shared by the commands below as their readiness check. The general picture check goes first,
  // and its reason wins; the sprite list is looked at once that has passed. It holds `context` by
  // reference, so the context must outlive the registered commands.
  auto ready = [&context] {
    if (std::string why = context.ReadyCheck(CanvasNeed::PixelPicture); !why.empty()) return why;
    return context.ActiveSession()->document->sprites.sprites.empty()
               ? std::string("the picture in front has no sprites.")
               : std::string();
  };
  // The upper end is left open because the number of sprites depends on the picture in front;
  // Choose compares the number with the real count when the command runs. The same goes for
  // animations, steps and cels.
  const cmd::Param sprite =
      WholeParam("sprite", "The sprite's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax);
  const cmd::Param animation = WholeParam("animation", "The animation's number from 0 (left out: the chosen one).",
                                          "", false, 0, cmd::kNoMax);
  const cmd::Param step =
      WholeParam("step", "The step's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax);
  // The handlers copy this pointer and run long after this function has returned, so the App has
  // to outlive the registry's commands.
  App* a = &app;
  Register(r, "sprite.animation_add", "New animation", "Adds an empty looping animation to a sprite and chooses it.",
           {sprite}, [a](const Args& args) { return AnimationAdd(*a, args); }, ready, Flags::Recorded);
  Register(r, "sprite.animation_delete", "Delete animation",
           "Takes an animation away from a sprite (never its last one).", {sprite, animation},
           [a](const Args& args) { return AnimationDelete(*a, args); }, ready, Flags::Recorded);
  Register(r, "sprite.step_add", "Add step",
           "Adds a step showing a cel (6 frames long) to the end of an animation and chooses it.",
           {sprite, animation,
            WholeParam("cel", "The cel's number from 0 (left out: the chosen one).", "", false, 0, cmd::kNoMax)},
           [a](const Args& args) { return StepAdd(*a, args); }, ready, Flags::Recorded);
  Register(r, "sprite.step_duplicate", "Duplicate step", "Puts a copy of an animation's step right after it.",
           {sprite, animation, step}, [a](const Args& args) { return StepEdit(*a, args, DuplicateTimelineStep); },
           ready, Flags::Recorded);
  Register(r, "sprite.step_delete", "Delete step", "Takes a step out of an animation.", {sprite, animation, step},
           [a](const Args& args) { return StepEdit(*a, args, DeleteTimelineStep); }, ready, Flags::Recorded);
  Register(r, "sprite.animation_rename", "Rename animation", "Gives an animation of a sprite a name.",
           {sprite, animation,
            cmd::MakeParam("name", cmd::ParamType::Text, "Its name.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [a](const Args& args) { return AnimationRename(*a, args); }, ready, Flags::Recorded);
  Register(r, "sprite.step_set", "Change a step",
           "An animation step's fields as the Timeline edits them: the cel it shows, how many frames it lasts, and "
           "how far it is drawn from its usual place. What's left out stays as it is.",
           {sprite, animation, step, WholeParam("cel", "The cel it shows, from 0.", "", false, 0, cmd::kNoMax),
            WholeParam("frames", "How many of the game's frames it lasts.", "", false, 1, 9999),
            WholeParam("offset_x", "Drawn this far across.", "", false, -1024, 1024),
            WholeParam("offset_y", "Drawn this far down.", "", false, -1024, 1024)},
           [a](const Args& args) { return StepSet(*a, args); }, ready, Flags::Recorded);
  // These two commands edit the document directly, so their undo steps are declared here, over the
  // sprites. The names must match the ones registered above.
  cmd::ScopeStep(r, "sprite.animation_rename", cmd::UndoScope::Sprites, cmd::FixedText("Rename animation"));
  // One call can set several fields but gets one label, and the first match wins: cel, then
  // frames, then the offsets. A call with frames=10 and offset_x=2 is labelled "Change duration".
  cmd::ScopeStep(r, "sprite.step_set", cmd::UndoScope::Sprites, [](const Args& args) {
    return std::string(args.Given("cel") ? "Change cel" : args.Given("frames") ? "Change duration" : "Move step");
  });
  Register(r, "sprite.step_clear_moves", "Clear piece moves",
           "Forgets the piece moves of a step that shows a pose: the pose shows as it is.", {sprite, animation, step},
           [a](const Args& args) { return StepEdit(*a, args, ClearTimelineStepMoves); }, ready, Flags::Recorded);
}

}  // namespace qrl
