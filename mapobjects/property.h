#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// A typed custom property of a picture, a map, a layer, a tile or an object.
struct Property {
  std::string name;
  std::string kind;        // "string", "int", "float", "bool", "color", "file", "object", "class"
  std::string customType;  // name of an enum or class type, or empty
  std::string value;       // the value as text
  std::vector<Property> members;  // members of a class value
  bool operator==(const Property&) const = default;
};

// A document's custom enum and class types.
struct PropertyTypes {
  bool operator==(const PropertyTypes&) const = default;
};

}  // namespace qrl
