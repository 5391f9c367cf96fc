#pragma once
#include <string>
#include <vector>

#include "base/json.h"
#include "base/xml.h"
#include "mapobjects/property.h"

// Custom properties of Tiled's files. Tiled keeps its enum and class types in
// its project file, so the readers learn them from the values they meet, into
// the types that CurrentTiledTypes points at.
namespace qrl {

// The property types being learned on this thread: the loader points it at
// the map it fills. It is never reset; with none set, what is learned goes
// to a scratch list of the thread.
inline thread_local PropertyTypes* CurrentTiledTypes = nullptr;

// One property from its name, type word ("int", "class", ...), property-type
// name and value text. A property type named on a non-class value makes it an
// enum value (learning the enum and its names), except for "int", which keeps
// the number text as written with the type name.
Property MakeTiledProperty(const std::string& name, const std::string& type, const std::string& propertyType,
                           const std::string& value);
// Learns the class of a class property the first time its type name is met.
void LearnTiledClass(const Property& property);
// Appends the properties of every `properties` child of `element`. Never fails.
void ReadTmxProperties(const XmlElement& element, std::vector<Property>& list);
// Appends the properties of the "properties" array of a JSON object. Never fails.
void ReadTmjProperties(const json::Value& value, std::vector<Property>& list);
// Appends the properties of Tiled 1.0's JSON form: `values`, an object of
// name to value, with `types` (null when there is none), an object of name
// to type word, beside it. A name without a type takes it from its value:
// "bool", "int" for a whole number, "float" for another, else "string";
// values that are objects, arrays or null are left out. Never fails.
void ReadTmjPropertyObject(const json::Value& values, const json::Value* types, std::vector<Property>& list);
// Appends the members of a JSON class value of type `className`.
void ReadTiledClassMembers(const json::Value& object, const std::string& className, std::vector<Property>& members);

}  // namespace qrl
