// The history commands: the undo history of the canvas in front written out,
// stepped to any point, and its oldest or redo steps forgotten.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/canvases/history_steps.h"
#include "commands/app/app_command_frame.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// History() sets `done` to how many steps are in effect. Numbers start at 1, so the entry whose
// number equals `done` is the current one: with 5 entries and 3 done, step 3 gets the star and 4
// and 5 read "(undone)". With none done, no entry is starred.
Result List(App& app) {
  size_t done = 0;
  const std::vector<UndoStack::HistoryEntry> entries = app.ActiveSession()->undo.History(done);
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

// `step` is an absolute position, not a distance. With 3 steps to undo and 2 to redo the total is
// 5, so 0 to 5 are accepted and 6 fails.
Result GoTo(App& app, const Args& args) {
  Session& session = *app.ActiveSession();
  const size_t total = session.undo.UndoList().size() + session.undo.RedoList().size();
  const int32_t step = args.Int("step");
  if (step < 0 || size_t(step) > total) return Result::Fail("The history has " + std::to_string(total) + " steps.");
  app.GoToHistoryStep(session, step);
  return Result::Ok();
}

// Succeeds even when nothing was removed; the count in the text tells the caller. The clamp to 0
// matters because a negative number cast to size_t would become a huge count.
Result Forget(App& app, const Args& args) {
  UndoStack& undo = app.ActiveSession()->undo;
  const bool busy = undo.StrokeOpen() || undo.GroupDepth() > 0;
  const size_t removed = undo.ForgetOldest(size_t(std::max(0, args.Int("steps"))));
  std::string text = "Forgot " + std::to_string(removed) + " old steps of the history.";
  // Set before the note on a busy history is added, so the status line shows the count alone and
  // only the caller's result carries the explanation.
  app.SetStatus(text);
  // Whoever called it is told what happened, and why nothing did.
  if (busy) text += " None can go while a step is being made (a stroke, a script or an AI request).";
  return Result::Ok(text);
}

// Reports the same message whether or not there was anything to redo.
Result ClearRedo(App& app) {
  UndoStack& undo = app.ActiveSession()->undo;
  undo.ClearRedo();
  app.SetStatus("The redo steps are cleared.");
  return Result::Ok();
}

}  // namespace

// The handlers hold `app` by reference, so it must outlive the registry's use of them.
void AddHistoryCommands(App& app) {
  cmd::Registry& r = app.commands.registry;
  // All four handlers dereference the active session untested; this check is what rules out a null
  // one. It also refuses them, the listing included, while a stroke is held.
  auto canvas = [&app] { return app.CanvasReadyCheck(); };
  using P = ParamType;
  Register(r, "history.list", "List the undo history",
           "Every undo step, oldest first: its number, name, the layer painted on, when (the clock time), and a * "
           "on the current one (steps after it can be redone).",
           {}, [&app](const Args&) { return List(app); }, canvas, Flags::ChangesNothing);
  // The upper bound is only a coarse limit; GoTo compares the step with the real length of the
  // history.
  Register(r, "history.goto", "Go to a step of the history",
           "Undoes or redoes until `step` steps are done (0: the start of the history), as clicking a step in the "
           "History panel.",
           {MakeParam("step", P::WholeNumber, "How many steps done (history.list numbers them).", "", true, 0, 1000000,
                      {})},
           [&app](const Args& a) { return GoTo(app, a); }, canvas, Flags::Neither);
  Register(r, "history.forget", "Forget old history steps",
           "Forgets the oldest steps of the undo history (frees their memory; the picture stays as it is). Can't "
           "be undone.",
           {MakeParam("steps", P::WholeNumber, "How many of the oldest done steps to forget.", "", true, 1, 1000000,
                      {})},
           [&app](const Args& a) { return Forget(app, a); }, canvas, Flags::Neither);
  Register(r, "history.clearredo", "Clear the redo steps", "Forgets the steps Redo would bring back. Can't be undone.",
           {}, [&app](const Args&) { return ClearRedo(app); }, canvas, Flags::Neither);
}

}  // namespace qrl::appcmd
