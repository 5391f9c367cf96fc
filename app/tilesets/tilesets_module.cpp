/*
 * Builds the module by binding references only, so everything passed in must outlive it.
 */
#include "app/tilesets/tilesets_module.h"

namespace qrl {

TileSetModule::TileSetModule(ModuleContext& context, PaintTools& tools, EditState& edit, MapModule& maps,
                             MapObjectModule& mapObjects)
    : context_(context), tools_(tools), edit_(edit), maps_(maps), mapObjects_(mapObjects) {}

}  // namespace qrl
