// The MapModule's life. The App's names for its methods are in
// app/map_forwarders.cpp.
#include "app/maps/maps_module.h"

namespace qrl {

MapModule::~MapModule() = default;

}  // namespace qrl
