// Opening and saving canvases, and files dropped on the main window. Until
// the picture files are built, each says that it cannot be done yet.
#include <cstdio>

#include "app/app.h"
#include "base/utf8.h"

namespace qrl {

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

}  // namespace qrl
