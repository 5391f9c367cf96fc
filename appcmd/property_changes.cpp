// One property of a list changed as the property commands' lines say. See
// appcmd/property_changes.h.
#include "appcmd/property_changes.h"

#include <utility>

#include "commands/command_line.h"

namespace qrl::appcmd {

using cmd::EchoValue;
using cmd::Result;

// Built-in kind names are tried first, then enums, then classes, so a custom type that shares a
// kind's name can't be reached by that word.
bool ReadPropertyType(const std::string& word, const PropertyTypes& types, std::string_view notClass,
                      PropertyKind& kind, std::string& typeName) {
  // Cleared up front so a built-in kind comes back with an empty type name; SetPropertyIn compares
  // that name to decide whether the type changed.
  typeName.clear();
  if (ParsePropertyKind(word, kind)) return true;
  if (types.FindEnum(word)) {
    kind = PropertyKind::Enum;
  } else if (types.FindClass(word) && word != notClass) {
    kind = PropertyKind::Class;
  } else {
    return false;
  }
  typeName = word;
  return true;
}

Result NotAValueOf(std::string_view value, std::string_view type) {
  return Result::Fail("\"" + EchoValue(value) + "\" isn't a " + std::string(type) + ".");
}

Result SetPropertyIn(std::vector<Property>& properties, const PropertyTypes& types, const std::string& name,
                     const cmd::Args& args) {
  // "wave.count" is the member count of the class property wave.
  std::vector<std::string> names;
  // "wave.count" finds its dot at 4, stores "wave" and restarts at 5, where no dot is left, so
  // "count" ends the loop. Even a name without dots gives one part, which keeps names.back()
  // valid.
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    names.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // Walks down through every part but the last. Owners must already exist, as only the last part
  // can be added.
  std::vector<Property>* list = &properties;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    Property* owner = FindProperty(*list, names[i]);
    if (!owner || owner->kind != PropertyKind::Class)
      return Result::Fail("\"" + EchoValue(names[i]) + "\" isn't a class property here.");
    list = &owner->members;
  }
  Property* property = FindProperty(*list, names.back());

  if (args.Given("type") || !property) {
    const std::string typeText = args.Given("type") ? args.Text("type") : "string";
    PropertyKind kind = PropertyKind::String;
    std::string typeName;
    if (!ReadPropertyType(typeText, types, {}, kind, typeName))
      return Result::Fail("There's no type called \"" + EchoValue(typeText) +
                          "\" (bool, int, float, string, color, file, or an enum or class).");
    // Naming the type it already has keeps the value and members; int to float, say, replaces both
    // with those of a fresh property.
    if (!property || property->kind != kind || property->typeName != typeName) {
      Property made = MakeProperty(names.back(), kind, typeName, types);
      if (property) {
        // Overwritten field by field, so the property keeps its place in the list.
        property->kind = made.kind;
        property->typeName = std::move(made.typeName);
        property->value = std::move(made.value);
        property->members = std::move(made.members);
      } else {
        list->push_back(std::move(made));
        // Taken after the push_back, which may move the elements.
        property = &list->back();
      }
    }
  }
  // A class has members, not a value: a value given for one is passed over.
  if (property->kind != PropertyKind::Class && args.Given("value") &&
      !ParsePropertyValue(*property, args.Text("value"), types))
    return NotAValueOf(args.Text("value"),
                       property->typeName.empty() ? PropertyKindName(property->kind) : property->typeName);
  return Result::Ok(FormatProperty(*property));
}

// The name is compared whole, dots included, with this list's own entries; members aren't
// searched.
Result RemovePropertyFrom(std::vector<Property>& list, const std::string& name) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->name != name) continue;
    // Erasing invalidates the iterator, hence the immediate return; only the first match goes.
    list.erase(it);
    return Result::Ok();
  }
  return Result::Fail("There's no property called \"" + EchoValue(name) + "\".");
}

}  // namespace qrl::appcmd
