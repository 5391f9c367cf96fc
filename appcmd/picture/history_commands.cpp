// The history commands: the undo history of the canvas in front written out,
// stepped to any point or opened as it was there as a new picture, and its
// oldest or redo steps forgotten.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/canvases/canvas_module.h"
#include "app/canvases/history_steps.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Writes a heading and then one line for each entry, numbered from 1 so that a number can be given
// straight to history.goto or history.branch as its `step`.
Result List(const PictureCommandParts& parts) {
  size_t done = 0;
  // History fills `done` through its argument, so this call must come before the heading is built
  // from it.
  const std::vector<UndoStack::HistoryEntry> entries = parts.context.ActiveSession()->undo.History(done);
  std::string text = std::to_string(entries.size()) + " steps, " + std::to_string(done) + " done.";
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t number = i + 1;
    text += "\n" + std::to_string(number) + (number == done ? "* " : "  ") + entries[i].label;
    if (!entries[i].layerName.empty()) text += " (" + entries[i].layerName + ")";
    text += "  " + DescribeClock(entries[i].time);
    if (number > done) text += "  (undone)";
  }
  return Result::Ok(text);
}

Result GoTo(const PictureCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  // Done and undone steps together make up the history, so `step` may run from 0 (all undone) to
  // this total (all redone). With 7 steps to undo and 3 to redo, 10 is accepted and 11 refused.
  const size_t total = session.undo.UndoList().size() + session.undo.RedoList().size();
  const int32_t step = args.Int("step");
  // The test for a negative number must come before the cast, which would turn -1 into a huge
  // unsigned value.
  if (step < 0 || size_t(step) > total) return Result::Fail("The history has " + std::to_string(total) + " steps.");
  parts.canvases.GoToHistoryStep(session, step);
  return Result::Ok();
}

// The picture as it was after `step` steps, opened as a new picture; the
// original and its history stay as they are (no undo step of its own).
Result Branch(const PictureCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  const size_t total = session.undo.UndoList().size() + session.undo.RedoList().size();
  const int32_t step = args.Int("step");
  // There is no separate test for a negative step: the parameter starts at 0, and a negative value
  // cast to size_t would be larger than the total and be refused here as well.
  if (size_t(step) > total) return Result::Fail("The history has " + std::to_string(total) + " steps.");
  // A step inside the range can still fail to open, so the result is checked and the step named in
  // the answer.
  if (!parts.canvases.BranchFromHistoryStep(session, step))
    return Result::Fail("The picture as it was at step " + std::to_string(step) + " couldn't be opened.");
  return Result::Ok();
}

Result Forget(const PictureCommandParts& parts, const Args& args) {
  UndoStack& undo = parts.context.ActiveSession()->undo;
  // Read before the call, so it describes the state in which ForgetOldest was asked. It doesn't
  // stop the call; it just decides whether the reason is added to the answer below.
  const bool busy = undo.StrokeOpen() || undo.GroupDepth() > 0;
  // The clamp to 0 keeps a negative count from wrapping to a huge size_t, which would ask for the
  // whole history to go. The answer is worded from the number really removed, which can differ
  // from the number asked for.
  const size_t removed = undo.ForgetOldest(size_t(std::max(0, args.Int("steps"))));
  std::string text =
      "Forgot " + std::to_string(removed) + (removed == 1 ? " old step" : " old steps") + " of the history.";
  // The status line gets the short sentence; the explanation added next goes to the caller alone,
  // so this must stay ahead of it.
  parts.context.SetStatus(text);
  // Whoever called it is told what happened, and why nothing did.
  if (busy) text += " None can go while a step is being made (a stroke, a script or an AI request).";
  return Result::Ok(text);
}

Result ClearRedo(const PictureCommandParts& parts) {
  UndoStack& undo = parts.context.ActiveSession()->undo;
  // Done without asking whether there is anything to redo, so an empty redo list gives the same
  // success and status text.
  undo.ClearRedo();
  parts.context.SetStatus("The redo steps are cleared.");
  return Result::Ok();
}

}  // namespace

void AddHistoryCommands(const PictureCommandParts& parts) {
  // The commands that step through, branch from or trim the history are registered as Neither, not
  // Recorded, and none is given an undo scope: they work on the history itself instead of adding a
  // step to it. Listing is marked as changing nothing.
  cmd::Registry& r = parts.context.Registry();
  // Listing, stepping and trimming ask for a canvas of some kind, while history.branch below has a
  // stricter check of its own, for a pixel picture.
  auto canvas = [parts] { return parts.context.ReadyCheck(CanvasNeed::Canvas); };
  using P = ParamType;
  Register(r, "history.list", "List the undo history",
           "Every undo step, oldest first: its number, name, the layer painted on, when (the clock time), and a * "
           "on the current one (steps after it can be redone).",
           {}, [parts](const Args&) { return List(parts); }, canvas, Flags::ChangesNothing);
  Register(r, "history.goto", "Go to a step of the history",
           "Undoes or redoes until `step` steps are done (0: the start of the history), as clicking a step in the "
           "History panel.",
           {MakeParam("step", P::WholeNumber, "How many steps done (history.list numbers them).", "", true, 0, 1000000,
                      {})},
           [parts](const Args& a) { return GoTo(parts, a); }, canvas, Flags::Neither);
  Register(r, "history.branch", "Open the picture as it was at a step",
           "Opens the picture as it was after `step` steps of its history as a new picture, as the History panel's "
           "Branch does; the original and its history stay as they were.",
           {MakeParam("step", P::WholeNumber, "How many steps done (history.list numbers them).", "", true, 0, 1000000,
                      {})},
           [parts](const Args& a) { return Branch(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Neither);
  Register(r, "history.forget", "Forget old history steps",
           "Forgets the oldest steps of the undo history (frees their memory; the picture stays as it is). Can't "
           "be undone.",
           {MakeParam("steps", P::WholeNumber, "How many of the oldest done steps to forget.", "", true, 1, 1000000,
                      {})},
           [parts](const Args& a) { return Forget(parts, a); }, canvas, Flags::Neither);
  Register(r, "history.clearredo", "Clear the redo steps", "Forgets the steps Redo would bring back. Can't be undone.",
           {}, [parts](const Args&) { return ClearRedo(parts); }, canvas, Flags::Neither);
}

}  // namespace qrl::appcmd
