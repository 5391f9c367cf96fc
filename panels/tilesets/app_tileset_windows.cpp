// The App's tile-set sections and windows, each drawn by panels/tilesets/.
#include <cstdint>

#include "app/app.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {

}  // namespace qrl
