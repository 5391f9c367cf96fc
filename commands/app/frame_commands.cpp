// The frame commands: fronts to the App's frame operations, each of which
// makes its change and its undo step.
#include <string>

#include "commands/app/app_command_frame.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

template <class A> constexpr bool kHasAdd = requires(A& a) { a.CmdAddFrame(true); };
template <class A> constexpr bool kHasDelete = requires(A& a) { a.CmdDeleteFrame(); };
template <class A> constexpr bool kHasGo = requires(A& a) { a.GoToFrame(1); };
template <class A> constexpr bool kHasDuration = requires(A& a) { a.CmdSetFrameDuration(100, false); };

const char kNotBuilt[] = "the frame operations aren't part of this build yet.";

template <class A>
Result Add(A& app, const Args& args) {
  if constexpr (kHasAdd<A>) {
    const Document& document = *app.ActiveSession()->document;
    const int32_t before = document.FrameCount();
    app.CmdAddFrame(args.Bool("copy"));
    // The operation refuses at the frame limit with its own status line.
    if (document.FrameCount() == before) return Result::Fail("No frame was added.");
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Delete(A& app, const Args&) {
  if constexpr (kHasDelete<A>) {
    if (app.ActiveSession()->document->FrameCount() <= 1)
      return Result::Fail("A picture always keeps at least one frame.");
    app.CmdDeleteFrame();
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Go(A& app, const Args& args) {
  if constexpr (kHasGo<A>) {
    const Document& document = *app.ActiveSession()->document;
    const int32_t index = args.Int("index");
    if (index >= document.FrameCount())
      return Result::Fail("The picture has " + std::to_string(document.FrameCount()) + " frames.");
    app.GoToFrame(index - document.currentFrame);
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

template <class A>
Result Duration(A& app, const Args& args) {
  if constexpr (kHasDuration<A>) {
    app.CmdSetFrameDuration(args.Int("ms"), args.Bool("all"));
    return Result::Ok();
  } else {
    return Result::Fail(kNotBuilt);
  }
}

}  // namespace

void AddFrameCommands(App& app) {
  cmd::Registry& r = app.registry;
  auto pixel = [&app] { return app.PixelPictureReadyCheck(); };
  auto check = [&](bool built) { return WithOperation(pixel, built, kNotBuilt); };
  auto handler = [](bool built, cmd::Handler h) { return built ? std::move(h) : cmd::Handler(); };
  using P = ParamType;
  Register(r, "frame.add", "New frame", "Adds an animation frame after the current one and goes to it.",
           {MakeParam("copy", P::TrueOrFalse, "A copy of the current frame (or empty).", "true", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           handler(kHasAdd<App>, [&app](const Args& a) { return Add(app, a); }), check(kHasAdd<App>),
           Flags::Recorded);
  Register(r, "frame.delete", "Delete frame", "Removes the current frame (a picture keeps at least one).", {},
           handler(kHasDelete<App>, [&app](const Args& a) { return Delete(app, a); }), check(kHasDelete<App>),
           Flags::Recorded);
  Register(r, "frame.go", "Go to a frame", "Shows an animation frame (0 is the first).",
           {MakeParam("index", P::WholeNumber, "The frame.", "", true, 0, 1000000, {})},
           handler(kHasGo<App>, [&app](const Args& a) { return Go(app, a); }), check(kHasGo<App>), Flags::Recorded);
  // Replaces the shared document command of the same name in its place, once
  // the App's own timing operation (with its merge key) is in the build; until
  // then the shared command keeps working.
  if (!kHasDuration<App>) return;
  Register(r, "frame.duration", "Frame duration", "How long the current frame (or every frame) shows, in milliseconds.",
           {MakeParam("ms", P::WholeNumber, "Milliseconds.", "", true, 1, 65535, {}),
            MakeParam("all", P::TrueOrFalse, "Every frame, not just this one.", "false", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           handler(kHasDuration<App>, [&app](const Args& a) { return Duration(app, a); }), check(kHasDuration<App>),
           Flags::Recorded);
}

}  // namespace qrl::appcmd
