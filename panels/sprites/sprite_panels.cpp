// The App's sprite windows, each handing over to its drawing in
// panels/sprites/.
#include "panels/sprites/sprite_panels.h"

#include <imgui.h>

#include <cstdint>

#include "app/app.h"

namespace qrl {

}  // namespace qrl
