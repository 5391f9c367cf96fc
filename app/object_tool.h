#pragma once
#include <cstdint>

namespace qrl {

// What the map object tool keeps for every map view alike.
struct ObjectTool {
  // The template that placing copies uses and the template editors show: a
  // template number, 0 none. Application state: undo leaves it alone, and a
  // number no template has any more shows nothing.
  int32_t currentTemplate = 0;
};

}  // namespace qrl
