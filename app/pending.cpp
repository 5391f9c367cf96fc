// Start, stop and file work of parts of the program not built yet. Each body
// here is a placeholder that keeps the start-up order whole; the part that
// builds one defines it in its own file and deletes it here.
#include <cstdio>

#include "app/app.h"
#include "base/utf8.h"

namespace qrl {

void App::InstallPlatformHooks() {}
void App::ListAutosaves() {}
void App::RegisterScriptCommands() {}
void App::RegisterModelCommands() {}
void App::RegisterVoxelCommands() {}
void App::RegisterSheetCommands() {}
void App::RegisterObjectCommands() {}
void App::RegisterTileAnimationCommands() {}
void App::RegisterRandomTileCommands() {}
void App::RegisterTileCollisionCommands() {}
void App::RegisterAutomapCommands() {}
void App::RegisterStampCommands() {}
void App::RegisterPictureKindCommands() {}
void App::BuildScriptEngine() {}
void App::LoadPlugins() {}
void App::NoteUpdateInstalled() {}
void App::StartUpdateCheck(const std::string&) {}
void App::StartMcp() {}
void App::StopMcp() {}
void App::ReleasePlugins() {}

// Painting tools: a stroke only marks itself under way until they are built.
void App::BeginStroke(View* view, int32_t, int32_t, bool rightButton) {
  strokeActive = true;
  strokeView = view;
  strokeButton = rightButton ? 1 : 0;
}
void App::UpdateStroke(int32_t, int32_t) {}
void App::EndStroke() {
  strokeActive = false;
  strokeView = nullptr;
}
void App::RecordStroke() {}

void App::OpenFile(const std::string& path) {
  std::string name = PathToUtf8(PathFromUtf8(path).filename());
  std::string text = "Quorel can't open files yet, so " + name + " was not opened.";
  std::fprintf(stderr, "Quorel: %s\n", text.c_str());
  SetStatus(text);
}

void App::ChooseAndOpenFile() { SetStatus("Quorel can't open files yet."); }

bool App::SaveSession(Session* session) {
  ShowWarning("Quorel", "Quorel can't save pictures yet, so " +
                            (session ? session->DisplayName() : std::string("the picture")) +
                            " was not saved.");
  return false;
}

void App::DropFiles(const std::vector<std::string>& paths, float, float) {
  if (paths.empty()) return;
  SetStatus("Quorel can't open dropped files yet.");
}

}  // namespace qrl
