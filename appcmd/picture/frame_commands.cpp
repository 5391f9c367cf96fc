// The frame commands: fronts to the picture module's frame operations, each of
// which makes its change and its undo step (playing the frames makes none).
#include <string>

#include "app/module.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"
#include "document/memory_needs.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Judges success by counting frames before and after, because the outcome of CmdAddFrame isn't
// read from the call itself. `document` is a reference to the live document, so the second
// FrameCount() sees the change.
Result Add(const PictureCommandParts& parts, const Args& args) {
  const Document& document = *parts.context.ActiveSession()->document;
  const int32_t before = document.FrameCount();
  // The room check comes before the operation, so a refusal for want of room gives its own
  // sentence and leaves the picture untouched.
  if (const std::string room = FrameRoomRefusal(document); !room.empty()) return Result::Fail(room);
  parts.picture.CmdAddFrame(args.Bool("copy"));
  // The operation refuses at the frame limit with its own status line.
  if (document.FrameCount() == before)
    return Result::Fail(before >= Document::kMaxFrames ? Document::FrameLimitMessage() : "No frame was added.");
  return Result::Ok();
}

// Refuses in a picture of one frame before the operation is called, so the caller gets a failure
// with a reason and the last frame stays.
Result Delete(const PictureCommandParts& parts, const Args&) {
  if (parts.context.ActiveSession()->document->FrameCount() <= 1)
    return Result::Fail("A picture always keeps at least one frame.");
  parts.picture.CmdDeleteFrame();
  return Result::Ok();
}

Result Go(const PictureCommandParts& parts, const Args& args) {
  const Document& document = *parts.context.ActiveSession()->document;
  // The parameter's lower bound is 0, so just the upper end is tested here: with 8 frames, 7 is
  // the last index accepted.
  const int32_t index = args.Int("index");
  if (index >= document.FrameCount())
    return Result::Fail("The picture has " + std::to_string(document.FrameCount()) + " frames.");
  // GoToFrame takes a distance, not a place, so the index is made relative to the current frame:
  // from frame 5, index 2 gives -3. An index equal to the current frame gives 0.
  parts.picture.GoToFrame(index - document.currentFrame);
  return Result::Ok();
}

// The current frame changes places with the frame `by` places later (earlier
// when below 0), which becomes the current one.
Result MoveFrame(const PictureCommandParts& parts, const Args& args) {
  const Document& document = *parts.context.ActiveSession()->document;
  const int32_t by = args.Int("by");
  // A move by 0 would change nothing, so it is answered as a failure before the operation is
  // reached.
  if (by == 0) return Result::Fail("It's already there.");
  // The target must lie inside the picture; there is no wrapping round at the ends. With 4 frames
  // and frame 1 current, `by` 2 gives place 3 and passes, while 3 gives place 4 and -2 gives -1,
  // both refused. The parameter's limits of a million either way keep the sum well inside 32 bits.
  const int32_t to = document.currentFrame + by;
  if (to < 0 || to >= document.FrameCount())
    return Result::Fail("The picture has " + std::to_string(document.FrameCount()) + " frames.");
  parts.picture.CmdMoveFrame(by);
  return Result::Ok();
}

// Nothing is checked here beyond the parameter's own range, and success is reported whatever the
// operation does with the value.
Result Duration(const PictureCommandParts& parts, const Args& args) {
  parts.picture.CmdSetFrameDuration(args.Int("ms"), args.Bool("all"));
  return Result::Ok();
}

}  // namespace

void AddFrameCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // The lambdas capture `parts` by value, because the registry keeps them and runs them after this
  // function has returned; a captured reference to the argument could dangle by then. This same
  // check is handed to the commands that edit or show frames, which lets their handlers
  // dereference the active session and document without testing them.
  auto pixel = [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); };
  using P = ParamType;
  Register(r, "frame.add", "New frame", "Adds an animation frame after the current one and goes to it.",
           {MakeParam("copy", P::TrueOrFalse, "A copy of the current frame (or empty).", "true", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           [parts](const Args& a) { return Add(parts, a); }, pixel, Flags::Recorded);
  Register(r, "frame.delete", "Delete frame", "Removes the current frame (a picture keeps at least one).", {},
           [parts](const Args& a) { return Delete(parts, a); }, pixel, Flags::Recorded);
  Register(r, "frame.go", "Go to a frame", "Shows an animation frame (0 is the first).",
           {MakeParam("index", P::WholeNumber, "The frame.", "", true, 0, 1000000, {})},
           [parts](const Args& a) { return Go(parts, a); }, pixel, Flags::Recorded);
  Register(r, "frame.move", "Move frame",
           "The current frame changes places with the frame that many places later (earlier when below 0), and "
           "stays the current one.",
           {MakeParam("by", P::WholeNumber, "Places later (earlier when below 0).", "", true, -1000000, 1000000, {})},
           [parts](const Args& a) { return MoveFrame(parts, a); }, pixel, Flags::Recorded);
  // The scopes are attached by command name, so the name here must match the one registered above.
  // A change of order, a frame added and a frame taken out each get a scope of their own.
  cmd::ScopeStep(r, "frame.move", cmd::UndoScope::LayerFrameOrder, cmd::FixedText("Move frame"));
  // The label is worked out from the arguments of the call, so the history tells a copied frame
  // from an empty one; the other two labels here are fixed.
  cmd::ScopeStep(r, "frame.add", cmd::UndoScope::FramesAdded,
                 [](const Args& a) { return std::string(a.Bool("copy") ? "New frame (copy)" : "New frame"); });
  cmd::ScopeStep(r, "frame.delete", cmd::UndoScope::CurrentFrameTakenOut, cmd::FixedText("Delete frame"));
  // The Frames window's "This frame has its own palette": a step of the
  // whole picture; the body says what changed.
  Register(r, "frame.own_palette", "Frame's own palette",
           "The current frame gets a palette of its own (on), a copy of the main one to change without touching "
           "the other frames, or uses the shared palette again (off).",
           {MakeParam("on", P::TrueOrFalse, "Its own palette (true) or the shared one.", "true", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           [parts](const Args& a) { return parts.picture.CmdSetOwnPalette(a.Bool("on")), Result::Ok(); }, pixel,
           Flags::Recorded);
  // The label follows the same `on` argument as the handler, so turning the palette on and turning
  // it off read differently in the history.
  WholePictureStep(r, "frame.own_palette", [](const Args& a) {
    return std::string(a.Bool("on") ? "Own palette for this frame" : "Shared palette for this frame");
  });
  // Playing says itself why it can't start (no frames to play).
  Register(r, "frame.play_toggle", "Play or stop", "Plays the animation in front, or stops the one playing.", {},
           [parts](const Args&) { return parts.picture.TogglePlayback(), Result::Ok(); }, {}, Flags::Recorded);
}

// Stands in the shared document command's place: the picture's timing keeps a
// drag or typed number one step.
cmd::Command FrameDurationCommand(const PictureCommandParts& parts) {
  using P = ParamType;
  // Built as a value and returned instead of registered here, so the undo fields that the other
  // commands get through ScopeStep are filled in directly on the command.
  cmd::Command command =
      MakeCommand("frame.duration", "Frame duration",
                  "How long the current frame (or every frame) shows, in milliseconds (10 to 60000).",
                  {MakeParam("ms", P::WholeNumber, "Milliseconds.", "", true, 1, 65535, {}),
                   MakeParam("all", P::TrueOrFalse, "Every frame, not just this one.", "false", false, cmd::kNoMin,
                             cmd::kNoMax, {})},
                  [parts](const Args& a) { return Duration(parts, a); },
                  [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Recorded);
  // Its step is the registry's, one frame's times merged into one step.
  command.changes = cmd::UndoScope::FrameTiming;
  // Chosen by the same `all` argument that Duration passes on, so the label matches which frames
  // were changed.
  command.undo_label = [](const Args& a) {
    return std::string(a.Bool("all") ? "Timing of all frames" : "Frame timing");
  };
  command.undo_merge = [parts](const Args& a) {
    const Session* session = parts.context.ActiveSession();
    // The order of the tests matters: the session and its document are checked for null before the
    // document is dereferenced. A change to all frames gets an empty key, so it doesn't share the
    // key of a single frame's timing.
    return a.Bool("all") || !session || !session->document ? std::string()
                                                           : FrameTimingMergeKey(*session->document);
  };
  return command;
}

}  // namespace qrl::appcmd
