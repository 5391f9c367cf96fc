// What the export module adds to the program: the print commands.
#include "app/exports/export_module.h"
#include "app/module.h"

namespace qrl {

void ExportModule::Register(ModuleContext& context) {
  context.AddCommands("printing", [this] { printing.Register(); });
}

}  // namespace qrl
