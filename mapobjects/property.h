#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// The kind of a custom property. A number above 8 is written and shown as
// "string" and its values are treated as string values.
enum class PropertyKind : uint8_t {
  Bool = 0, Int = 1, Float = 2, String = 3, Color = 4, File = 5, Enum = 6, Class = 7, Object = 8
};

// A typed custom property of a picture, a map, a layer, a tile or an object.
// The value is always held as the canonical text of its kind.
struct Property {
  std::string name;                     // compared exactly
  PropertyKind kind = PropertyKind::String;
  std::string typeName;                 // enum or class type; empty for other kinds
  std::string value;                    // canonical text; empty for a class
  std::vector<Property> members;        // the member values of a class

  bool operator==(const Property&) const = default;
};

// One enum type: plain (one value) or flags (a set of values; only the first
// 32 values have a bit).
struct PropertyEnum {
  std::string name;
  std::vector<std::string> values;  // a value's position is its number and its bit
  bool flags = false;

  // The bit set named by a flags text: names that are not values of this
  // type, or sit at position 32 or beyond, add nothing.
  uint32_t FlagsFromText(std::string_view text) const;
  // The names of the set bits in value order, joined by ",".
  std::string FlagsToText(uint32_t bits) const;

  bool operator==(const PropertyEnum&) const = default;
};

// One class type: members whose values are the defaults of new properties.
struct PropertyClass {
  std::string name;
  std::vector<Property> members;
  bool operator==(const PropertyClass&) const = default;
};

// A document's custom enum and class types. Lookups are exact and return the
// first match; duplicate names are not refused.
struct PropertyTypes {
  std::vector<PropertyEnum> enums;
  std::vector<PropertyClass> classes;

  const PropertyEnum* FindEnum(std::string_view name) const;
  const PropertyClass* FindClass(std::string_view name) const;
  PropertyEnum* FindEnum(std::string_view name);
  PropertyClass* FindClass(std::string_view name);

  bool Empty() const { return enums.empty() && classes.empty(); }
  bool operator==(const PropertyTypes&) const = default;
};

// Takes the types of `from` into `into`: a type whose name `into` already has
// (an enum by enum name, a class by class name) is replaced by the one of
// `from`; the others are appended in `from`'s order. Types that only `into`
// holds are kept where they are. Used when a tile set takes the types of a map
// whose properties it now carries.
void MergePropertyTypes(PropertyTypes& into, const PropertyTypes& from);

// A tile's properties edited from a map that uses the tile set: stores the
// list as the tile's entry of `tiles` (removing the entry when the list is
// empty) and merges the map's types into the tile set's `types`, so the tile
// set carries the types its properties use and keeps its own.
void StoreTileProperties(std::map<int32_t, std::vector<Property>>& tiles, PropertyTypes& types, int32_t tile,
                         std::vector<Property> list, const PropertyTypes& mapTypes);

// "bool", "int", "float", "string", "color", "file", "enum", "class",
// "object"; "string" for a kind above 8.
const char* PropertyKindName(PropertyKind kind);

// Reads a kind word (trimmed, any case): the nine kind names and the plain
// words "colour", "text", "number", "whole number", "integer", "true / false"
// and "boolean". Returns false, leaving `kind` alone, for any other word.
bool ParsePropertyKind(std::string_view word, PropertyKind& kind);

// The first property of exactly this name, or null.
const Property* FindProperty(const std::vector<Property>& list, std::string_view name);
Property* FindProperty(std::vector<Property>& list, std::string_view name);

// A new property with its kind's default value: an existing plain enum's
// first value, and for an existing class a copy of the class's members with
// member classes expanded down to eight levels. Callers pass depth 0.
Property MakeProperty(const std::string& name, PropertyKind kind, const std::string& typeName,
                      const PropertyTypes& types, int depth = 0);

// Sets the property's value from a text typed by a user, a command or a file,
// by its kind and type. Returns false, leaving the value as it was, when the
// text does not fit the kind (a class value never parses).
bool ParsePropertyValue(Property& property, std::string_view text, const PropertyTypes& types);

// The names of a flags text: cut at "," and "|", each trimmed, empty names
// dropped, duplicates kept.
std::vector<std::string> SplitFlagNames(std::string_view text);

// The one-line display form, such as: hp (int) = 5, or
// door (Door) { open (bool) = false; width (int) = 2 }.
std::string FormatProperty(const Property& property);

}  // namespace qrl
