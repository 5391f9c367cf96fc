#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/property.h"

namespace qrl {

// One object of an object layer, or one object template.
struct MapObject {
  int32_t id = 0;
  std::string name;
  std::string className;
  std::vector<Property> properties;
  bool operator==(const MapObject&) const = default;
};

}  // namespace qrl
