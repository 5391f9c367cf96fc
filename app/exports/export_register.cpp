// What the export module adds to the program: the print commands.
#include "app/exports/export_module.h"
#include "app/module.h"
#include "formats/file_kinds.h"

namespace qrl {

void ExportModule::AddFileKinds() { context_.AddFileKinds(ExportFileKinds()); }

void ExportModule::Register(ModuleContext& context) {
  context.AddCommands("printing", [this] { printing.Register(); });
}

}  // namespace qrl
