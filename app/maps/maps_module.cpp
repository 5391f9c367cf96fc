// The MapModule's life.
#include "app/maps/maps_module.h"

#include "app/maps/map_content.h"

namespace qrl {

// Keeps references to its three arguments, not copies, so they must outlive the module.
MapModule::MapModule(ModuleContext& context, PaintTools& tools, EditState& edit)
    : context_(context), tools_(tools), edit_(edit) {
  // The references are already bound when the module hands itself over.
  HandOverMapFileSteps(*this, context);
}
MapModule::~MapModule() = default;

}  // namespace qrl
