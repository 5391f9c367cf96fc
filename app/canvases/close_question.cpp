// The question asked before the program closes, and every question's way to
// the user.
#include <memory>

#include "app/app.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

// Asks about the canvases of `ids` from `next` on, one after the other's answer.
void AskFrom(App& app, std::shared_ptr<const std::vector<int32_t>> ids, size_t next,
             std::function<void(bool)> then) {
  for (; next < ids->size(); ++next) {
    Session* session = FindSession(app.workspace.sessions, (*ids)[next]);
    if (!session || !session->Head().changed) continue;
    app.canvases->AskSaveChanges(session, [&app, ids, next, then](bool mayClose) {
      if (!mayClose) return then(false);
      AskFrom(app, ids, next + 1, then);
    });
    return;
  }
  then(true);
}

}  // namespace

void CanvasModule::AskSaveAll(std::function<void(bool mayClose)> then) {
  auto ids = std::make_shared<std::vector<int32_t>>();
  for (const auto& session : app_.workspace.sessions) ids->push_back(session->id);
  AskFrom(app_, ids, 0, std::move(then));
}

void CanvasModule::Ask(const std::string& caption, const std::string& text, std::function<void(MessageAnswer)> then,
                       const std::string& key) {
  if (app_.shell.hooks.askYesNoCancel) {
    then(app_.shell.hooks.askYesNoCancel(caption, text));
    return;
  }
  app_.shell.messageBoxes.Ask(caption, text, std::move(then), key);
}

}  // namespace qrl
