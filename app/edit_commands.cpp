// The history commands of the Edit menu and the keys: undo and redo on the
// active canvas. Registered after the application's other commands, and only
// where no other part of the program has registered them.
#include "app/app.h"

namespace qrl {

namespace {

cmd::Command HistoryCommand(App& app, bool redo) {
  cmd::Command c;
  c.name = redo ? "edit.redo" : "edit.undo";
  c.title = redo ? "Redo" : "Undo";
  c.help = redo ? "Does again the last step that was undone on the active canvas."
                : "Takes back the last step on the active canvas.";
  c.record = false;  // a macro replays commands, not the history
  c.ready = [&app]() -> std::string {
    const Session* session = app.ActiveSession();
    if (!session || !session->document) return "there's no picture open.";
    if (app.tools.strokeActive || session->undo.strokeOpen) return "something is being drawn.";
    return {};
  };
  c.handler = [&app, redo](const cmd::Args&) {
    Session* session = app.ActiveSession();
    UndoStack& undo = session->undo;
    const std::string label = redo ? (undo.redoList.empty() ? "" : undo.redoList.back().label)
                                   : (undo.undoList.empty() ? "" : undo.undoList.back().label);
    if (!(redo ? undo.Redo(*session->document) : undo.Undo(*session->document)))
      return cmd::Result::Fail(redo ? "Nothing to redo." : "Nothing to undo.");
    session->document->changed = true;
    ++session->editCounter;
    return cmd::Result::Ok(std::string(redo ? "Redone: " : "Undone: ") + label + ".");
  };
  return c;
}

}  // namespace

void App::RegisterHistoryCommands() {
  if (!registry.Find("edit.undo")) registry.Add(HistoryCommand(*this, false));
  if (!registry.Find("edit.redo")) registry.Add(HistoryCommand(*this, true));
}

}  // namespace qrl
