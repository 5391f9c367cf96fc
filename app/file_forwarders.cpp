// The App's one-line forwarders into the file module (app/files/), whose
// folder reaches the rest of the program only through its context and so
// doesn't include app/app.h.
#include "app/app.h"
#include "app/files/autosave.h"
#include "app/files/files_module.h"

namespace qrl {

// The App's names for the module's work.
void App::OpenWithDialog() { files->OpenWithDialog(); }
Session* App::OpenFile(const std::string& path) { return files->OpenFile(path); }
bool App::SaveSession(Session* session) { return files->SaveSession(session); }
bool App::SaveSessionAs(Session* session) { return files->SaveSessionAs(session); }
bool App::SaveMapWithTileSet(Session* session, const std::filesystem::path& path, std::string& error) {
  return files->SaveMapWithTileSet(session, path, error);
}
void App::DropFiles(const std::vector<std::string>& paths, float x, float y) { files->DropFiles(paths, x, y); }
void App::OpenRecent(uint64_t index) { files->OpenRecent(index); }
SavedSessionState App::CaptureSessionState(Session* session) { return files->CaptureSessionState(session); }
void App::RestoreViewLayouts(Session* session, const std::vector<ViewLayout>& layouts) {
  files->RestoreViewLayouts(session, layouts);
}
void App::ApplyGridDefaults() { files->ApplyGridDefaults(); }
void App::ListAutosaves() { files->ListAutosaves(); }
void App::AutosaveTick() { files->AutosaveTick(); }

void NameUnsavedTileSets(const App& app, const Session& map, SavedSessionState& state) {
  NameUnsavedTileSets(app.workspace.sessions, map, state);
}

}  // namespace qrl
