// What the machine module adds to the program: the picture kind commands.
#include "app/machines/machine_module.h"
#include "app/module.h"

namespace qrl {

void MachineModule::Register(ModuleContext& context) {
  context.AddCommands("picture_kind", [this] { RegisterPictureKindCommands(); });
}

}  // namespace qrl
