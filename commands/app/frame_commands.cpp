// The frame commands: fronts to the App's frame operations, each of which
// makes its change and its undo step (playing the frames makes none).
#include <string>

#include "commands/app/app_command_frame.h"
#include "document/memory_needs.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

Result Add(App& app, const Args& args) {
  const Document& document = *app.ActiveSession()->document;
  const int32_t before = document.FrameCount();
  if (const std::string room = FrameRoomRefusal(document); !room.empty()) return Result::Fail(room);
  app.CmdAddFrame(args.Bool("copy"));
  // The operation refuses at the frame limit with its own status line.
  if (document.FrameCount() == before)
    return Result::Fail(before >= Document::kMaxFrames ? Document::FrameLimitMessage() : "No frame was added.");
  return Result::Ok();
}

Result Delete(App& app, const Args&) {
  if (app.ActiveSession()->document->FrameCount() <= 1)
    return Result::Fail("A picture always keeps at least one frame.");
  app.CmdDeleteFrame();
  return Result::Ok();
}

Result Go(App& app, const Args& args) {
  const Document& document = *app.ActiveSession()->document;
  const int32_t index = args.Int("index");
  if (index >= document.FrameCount())
    return Result::Fail("The picture has " + std::to_string(document.FrameCount()) + " frames.");
  app.GoToFrame(index - document.currentFrame);
  return Result::Ok();
}

Result Duration(App& app, const Args& args) {
  app.CmdSetFrameDuration(args.Int("ms"), args.Bool("all"));
  return Result::Ok();
}

}  // namespace

void AddFrameCommands(App& app) {
  cmd::Registry& r = app.commands.registry;
  auto pixel = [&app] { return app.PixelPictureReadyCheck(); };
  using P = ParamType;
  Register(r, "frame.add", "New frame", "Adds an animation frame after the current one and goes to it.",
           {MakeParam("copy", P::TrueOrFalse, "A copy of the current frame (or empty).", "true", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           [&app](const Args& a) { return Add(app, a); }, pixel, Flags::Recorded);
  Register(r, "frame.delete", "Delete frame", "Removes the current frame (a picture keeps at least one).", {},
           [&app](const Args& a) { return Delete(app, a); }, pixel, Flags::Recorded);
  Register(r, "frame.go", "Go to a frame", "Shows an animation frame (0 is the first).",
           {MakeParam("index", P::WholeNumber, "The frame.", "", true, 0, 1000000, {})},
           [&app](const Args& a) { return Go(app, a); }, pixel, Flags::Recorded);
  // Playing says itself why it can't start (no frames to play).
  Register(r, "frame.play_toggle", "Play or stop", "Plays the animation in front, or stops the one playing.", {},
           [&app](const Args&) { return app.TogglePlayback(), Result::Ok(); }, {}, Flags::Recorded);
}

// Stands in the shared document command's place: the App's timing keeps a
// drag or typed number one step.
cmd::Command FrameDurationCommand(App& app) {
  using P = ParamType;
  return MakeCommand("frame.duration", "Frame duration",
                     "How long the current frame (or every frame) shows, in milliseconds (10 to 60000).",
                     {MakeParam("ms", P::WholeNumber, "Milliseconds.", "", true, 1, 65535, {}),
                      MakeParam("all", P::TrueOrFalse, "Every frame, not just this one.", "false", false,
                                cmd::kNoMin, cmd::kNoMax, {})},
                     [&app](const Args& a) { return Duration(app, a); },
                     [&app] { return app.PixelPictureReadyCheck(); }, Flags::Recorded);
}

}  // namespace qrl::appcmd
