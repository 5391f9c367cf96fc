// The application's command set. So far: the commands every picture shares,
// reaching the active canvas; the application's own groups join here.
#include "app/app.h"
#include "commands/document_commands.h"

namespace qrl {

void App::RegisterCommands() {
  cmd::DocAccess access;
  access.document = [this]() -> Document* {
    Session* session = ActiveSession();
    // A stroke under way owns the canvas until it ends; tile maps take their
    // own commands.
    if (!session || session->isTileMap || tools.strokeActive) return nullptr;
    return session->document.get();
  };
  access.undo = [this]() -> UndoStack* {
    Session* session = ActiveSession();
    return session ? &session->undo : nullptr;
  };
  access.selection = [this]() -> const Selection* {
    Session* session = ActiveSession();
    return session ? &session->selection : nullptr;
  };
  access.changed = [this] {
    Session* session = ActiveSession();
    if (session && session->document) {
      session->document->changed = true;
      ++session->editCounter;
    }
  };
  cmd::AddDocumentCommands(registry, access);
  RegisterHistoryCommands();
}

}  // namespace qrl
