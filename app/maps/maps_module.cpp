// The MapModule's life. The App's names for its methods are in
// app/map_forwarders.cpp.
#include "app/maps/maps_module.h"

#include "app/maps/map_content.h"

namespace qrl {

MapModule::MapModule(ModuleContext& context, PaintTools& tools, EditState& edit)
    : context_(context), tools_(tools), edit_(edit) {
  HandOverMapFileSteps(*this, context);
}
MapModule::~MapModule() = default;

}  // namespace qrl
