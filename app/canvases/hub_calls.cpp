// The hub's own calls (app/app.h): the canvases' and the files' entry points
// by the names the rest of the program uses, and the status line, the warning
// box and command lines.
#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/files/files_module.h"

namespace qrl {

Session* App::AddSession(std::unique_ptr<Document> document) { return canvases->AddSession(std::move(document)); }
View* App::NewView(Session* session, const View* copyFrom) { return canvases->NewView(session, copyFrom); }
void App::CloseView(View* view) { canvases->CloseView(view); }

Session* App::OpenFile(const std::string& path) { return files->OpenFile(path); }
bool App::SaveSession(Session* session) { return files->SaveSession(session); }
bool App::SaveSessionAs(Session* session) { return files->SaveSessionAs(session); }

Session* App::ActiveSession() const { return workspace.activeView ? workspace.activeView->session : nullptr; }

void App::SetStatus(const std::string& text) {
  shell.status.text = text;
  shell.status.until = UiTime() + 5.0;
}

void App::ShowWarning(const std::string& caption, const std::string& text) {
  if (shell.hooks.showMessage) shell.hooks.showMessage(MessageKind::Warning, caption, text);
}

cmd::Result App::RunCommandLine(const std::string& line) {
  cmd::Result result = commands.registry.RunLine(line);
  if (!result.ok || !result.message.empty()) SetStatus(result.message);
  return result;
}

}  // namespace qrl
