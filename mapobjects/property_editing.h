#pragma once
// What the property editors need beside the records of property.h: the list
// of types a new property may take, the free name of a new enum or class, the
// values text of an enum, and the colour value's channels.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/property.h"

namespace qrl {

// One entry of the type list of a new property.
struct PropertyTypeChoice {
  uint8_t kind = 0;      // a PropertyKind
  std::string typeName;  // the enum's or class's name; empty for the fixed kinds
  std::string label;
  bool operator==(const PropertyTypeChoice&) const = default;
};

// The seven fixed kinds (true / false, whole number, number, text, colour,
// file, map object), then every enum and every class of the types in order.
std::vector<PropertyTypeChoice> PropertyTypeNames(const PropertyTypes& types);

// `base` when no enum or class has that name, else base followed by 2, 3 and
// so on, the first that none has.
std::string FreeTypeName(const PropertyTypes& types, const std::string& base);

// Appends an enum "Enum" (or the next free name) with the values "First" and
// "Second", not flags; a class "Class" (or the next free name) with no
// members.
void AddEnumType(PropertyTypes& types);
void AddClassType(PropertyTypes& types);

// The values of an enum from a text of one a line: the non-empty lines in
// order (a carriage return before the line end is dropped). And back, joined
// by line ends.
std::vector<std::string> EnumValuesFromText(std::string_view text);
std::string EnumValuesToText(const std::vector<std::string>& values);

// A colour value's channels alpha, red, green, blue as 0..1: the text less
// its first character read as hexadecimal AARRGGBB; six digits are opaque;
// a value shorter than 2 characters is opaque black. And the value
// "#AARRGGBB" (upper case) of four channels, each x 255 + 0.5 cut.
std::array<float, 4> ColourValueChannels(std::string_view value);
std::string ColourValueText(const std::array<float, 4>& argb);

// The name of a map object's shape number: "rectangle", "ellipse", "point",
// "polygon", "polyline", "tile", "text"; "rectangle" above 6.
const char* ObjectShapeName(int32_t shape);

// The word a property's tooltip gives its type: the type name when it has
// one, else the kind's word ("bool", "int", ...).
std::string PropertyTypeWord(const Property& property);

}  // namespace qrl
