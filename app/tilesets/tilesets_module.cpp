#include "app/tilesets/tilesets_module.h"

namespace qrl {

TileSetModule::TileSetModule(App& app) : app_(app) {}

}  // namespace qrl
