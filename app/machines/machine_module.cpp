// The machine module's start, and the App's entry points that reach it.
#include "app/machines/machine_module.h"

#include "app/app.h"

namespace qrl {

MachineModule::MachineModule(App& app) : app_(app) {}

void App::LoadUserSystems() { machines->LoadUserSystems(); }
void App::RegisterPictureKindCommands() { machines->RegisterPictureKindCommands(); }
std::string App::ChangePictureKind(Session* session, int32_t kind, int32_t dither) {
  return machines->ChangePictureKind(session, kind, dither);
}
std::string App::LockColours(Session* session, int32_t colours) { return machines->LockColours(session, colours); }
void App::ApplyCellMode(Session* session, std::vector<ColourSpan>& spans) { machines->ApplyCellMode(session, spans); }

}  // namespace qrl
