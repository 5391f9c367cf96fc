#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/property.h"

namespace qrl {

// A property list as compact JSON: an array of objects with "name", "type",
// "propertytype" (only when the property names a type) and "value" (always a
// string), or "members" for a class.
std::string PropertiesToJson(const std::vector<Property>& list);

// Reads a property list written by PropertiesToJson into `list` (emptied
// first). An empty text is an empty list. Returns false, with `list` empty and
// `error` (when given) set to the reason, when the text is not JSON or not an
// array. Values are taken as stored; malformed members read as empty texts or
// kind string, and elements that are not objects are skipped.
bool PropertiesFromJson(std::string_view text, std::vector<Property>& list,
                        std::string* error = nullptr);

// A document's property types as compact JSON:
// {"enums":[{"name":..,"values":[..],"flags":..}],"classes":[{"name":..,"members":[..]}]}.
std::string PropertyTypesToJson(const PropertyTypes& types);

// Reads property types written by PropertyTypesToJson into `types` (both lists
// emptied first). An empty text means no types. Returns false, with no types
// and `error` (when given) set to the reason, when the text is not JSON or not
// an object; missing or malformed parts add nothing.
bool PropertyTypesFromJson(std::string_view text, PropertyTypes& types,
                           std::string* error = nullptr);

}  // namespace qrl
