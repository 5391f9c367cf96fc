// The App's named entry points into the canvases' module, and the App's own
// small calls beside them.
#include "app/app.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

// Passes the App's canvas calls on to its canvas module, and adds small calls that work on the
// App's own state. Documents and callbacks are moved along, so the App keeps no hold on them.
Session* App::AddSession(std::unique_ptr<Document> document) { return canvases->AddSession(std::move(document)); }
View* App::NewView(Session* session, const View* copyFrom) { return canvases->NewView(session, copyFrom); }
void App::AskSaveChanges(Session* session, std::function<void(bool mayClose)> then) {
  canvases->AskSaveChanges(session, std::move(then));
}
void App::CloseView(View* view) { canvases->CloseView(view); }
uint32_t App::ViewLayerMask(const View* view) const { return canvases->ViewLayerMask(view); }
std::vector<Rgb> App::ShownPalette(const View* view) const { return canvases->ShownPalette(view); }
std::vector<uint8_t> App::ViewPictureRgba(const View* view) const { return canvases->ViewPictureRgba(view); }
std::string App::ViewWindowTitle(const View* view) const { return canvases->ViewWindowTitle(view); }
void App::UpdateWindowTitle() { canvases->UpdateWindowTitle(); }
void App::NewViewOfImage() { canvases->NewViewOfImage(); }
void App::SwapSparePage() { canvases->SwapSparePage(); }
bool App::GoToHistoryStep(Session& session, int64_t position) { return canvases->GoToHistoryStep(session, position); }
bool App::BranchFromHistoryStep(Session& session, int64_t position) {
  return canvases->BranchFromHistoryStep(session, position);
}

// Null when no view is active or when the active view has no session.
Session* App::ActiveSession() const { return workspace.activeView ? workspace.activeView->session : nullptr; }

// A new text replaces the last and starts its own five seconds: set at 20, it ends at 25.
void App::SetStatus(const std::string& text) {
  shell.status.text = text;
  shell.status.until = UiTime() + 5.0;
}

// Without a showMessage hook the warning is dropped.
void App::ShowWarning(const std::string& caption, const std::string& text) {
  if (shell.hooks.showMessage) shell.hooks.showMessage(MessageKind::Warning, caption, text);
}

void App::SwapColours() { strokes->tools.SwapColours(); }

cmd::Result App::RunCommandLine(const std::string& line) {
  cmd::Result result = commands.registry.RunLine(line);
  // A command that succeeds without a message leaves the status alone; a failed one sets it even
  // when its message is empty.
  if (!result.ok || !result.message.empty()) SetStatus(result.message);
  return result;
}

}  // namespace qrl
