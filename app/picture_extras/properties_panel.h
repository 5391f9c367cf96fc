#pragma once
// What the Properties and Property types windows keep for the life of the
// process: the add-property popup's name and chosen type, and whether the
// Property types window is open.
#include <cstdint>
#include <string>

namespace qrl {

struct PropertiesPanel {
  std::string addName;  // at most 63 bytes
  int32_t addType = 3;  // an entry of PropertyTypeNames: "text (string)"
  bool typesOpen = false;
  bool docked = false;  // the window has been docked beside the Layers window
  int32_t goTo = 0;     // a map-object value's "Go" was pressed: the object's id
};

}  // namespace qrl
