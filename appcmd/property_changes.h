#pragma once
// One property of a list changed the way the property commands' lines say:
// prop.set and map.template_property take the same name, type and value.
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"
#include "mapobjects/property.h"

namespace qrl::appcmd {

// A type word: a kind's name (ParsePropertyKind), else a custom enum, else a
// custom class, which then carries the word as its type name. False when the
// word names none of them, or names only the class `notClass`.
bool ReadPropertyType(const std::string& word, const PropertyTypes& types, std::string_view notClass,
                      PropertyKind& kind, std::string& typeName);

// The refusal of a value that isn't of its type: "\"x\" isn't a int.".
cmd::Result NotAValueOf(std::string_view value, std::string_view type);

// Sets the property `name` of `list` ("wave.count": the member count of the
// class property wave) from the arguments "type" (left out: as it is, or
// text for a new one) and "value" (a class takes none): a new one is added
// at the end, one of another type is made afresh. The property as
// FormatProperty writes it, or a refusal (`list` may then be part-changed:
// callers change a copy and keep it only on success).
cmd::Result SetPropertyIn(std::vector<Property>& list, const PropertyTypes& types, const std::string& name,
                          const cmd::Args& args);

// Takes the property `name` out of `list`; a refusal when it has none.
cmd::Result RemovePropertyFrom(std::vector<Property>& list, const std::string& name);

}  // namespace qrl::appcmd
