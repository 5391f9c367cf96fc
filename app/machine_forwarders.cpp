// The App's entry points into the machine module (app/machines/), which
// reaches the rest of the program only through its context.
#include "app/app.h"
#include "app/machines/machine_module.h"

namespace qrl {

void App::LoadUserSystems() { machines->LoadUserSystems(); }
void App::RegisterPictureKindCommands() { machines->RegisterPictureKindCommands(); }
std::string App::ChangePictureKind(Session* session, int32_t kind, int32_t dither) {
  return machines->ChangePictureKind(session, kind, dither);
}
std::string App::LockColours(Session* session, int32_t colours) { return machines->LockColours(session, colours); }
void App::ApplyCellMode(Session* session, std::vector<ColourSpan>& spans) { machines->ApplyCellMode(session, spans); }

}  // namespace qrl
