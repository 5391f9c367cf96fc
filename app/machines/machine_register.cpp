// What the machine module adds to the program: the picture kind commands and
// the outline and HAM dialogs' commands.
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "formats/file_kinds.h"

namespace qrl {

void MachineModule::AddFileKinds() { context_.AddFileKinds(MachineProfileFileKinds()); }

void MachineModule::Register(ModuleContext& context) {
  context.AddCommands("picture_kind", [this] { RegisterPictureKindCommands(); });
  context.AddCommands("picture_kind", [this] { RegisterDialogCommands(); });
}

}  // namespace qrl
