#pragma once
#include <string>

namespace qrl {

// The last Tame map opened, for the Tiles menu's "Open the Tame map again":
// Tame's files don't say which of its two modes they use. Empty until a
// Tame map is opened; opening an Ame map leaves it alone.
struct TameReopen {
  std::string path;
  bool tiles4096 = false;  // it was read in 4,096-tile mode
};

}  // namespace qrl
