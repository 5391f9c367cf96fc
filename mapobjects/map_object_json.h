#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/map_object.h"

namespace qrl {

// A list of map objects as one compact JSON array, the form the project file
// keeps object layers, templates and tile collision shapes in. Members that
// hold their default are left out (see the reader); an empty list gives "[]".
std::string MapObjectsToJson(const std::vector<MapObject>& objects);

// Reads a text written by MapObjectsToJson into `objects` (emptied first).
// An empty text is an empty list. Returns false, with `objects` empty and
// `error` (when given) set to the reason, when the text is not JSON or its top
// value is not an array. Bad elements and members never stop the reading:
// elements that are not objects are skipped, members of the wrong type keep
// the defaults of a new object.
bool MapObjectsFromJson(std::string_view text, std::vector<MapObject>& objects,
                        std::string* error = nullptr);

}  // namespace qrl
