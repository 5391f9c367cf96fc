/*
 * Turns the custom properties of Tiled's files, from TMX elements and from two JSON forms, into
 * Property values, and gathers the enum and class types those values imply. The readers walk their
 * container and hand plain values to MakeTiledProperty as text, while class values are read member
 * by member, by recursion, and then passed to LearnTiledClass. The learned types are one list
 * shared by the whole thread, so reading order matters: the first value of a class fixes its
 * members, and JSON members met later take their kinds from it.
 */
#include "interchange/tiled_properties.h"

#include <cmath>

#include "interchange/tiled_text.h"

namespace qrl {
namespace {

// The reference leads into the caller's own types when CurrentTiledTypes is set, so that object
// must outlive the reading. Otherwise it leads into a list that stays for the thread's life and
// keeps growing across calls.
PropertyTypes& Learning() {
  thread_local PropertyTypes scratch;
  return CurrentTiledTypes ? *CurrentTiledTypes : scratch;
}

// Objects, arrays and null have no text form here and give an empty string; the number 5.0 gives
// "5".
std::string JsonValueText(const json::Value& v) {
  switch (v.type) {
    case json::Type::String: return v.text;
    case json::Type::Bool: return v.boolean ? "true" : "false";
    case json::Type::Number: return TiledNumber(v.number);
    default: return {};
  }
}

}  // namespace

Property MakeTiledProperty(const std::string& name, const std::string& type, const std::string& propertyType,
                           const std::string& value) {
  Property p;
  p.name = name;
  p.kind = PropertyKind::String;
  PropertyTypes& types = Learning();
  if (!propertyType.empty() && type != "class") {
    // Returned before any parsing, so "+7" with a type name stays "+7", and no enum is learned
    // from it.
    if (type == "int") {
      p.kind = PropertyKind::Int;
      p.typeName = propertyType;
      p.value = value;
      return p;
    }
    PropertyEnum* e = types.FindEnum(propertyType);
    // The push may move the whole vector, so the pointer is taken afresh from its end. A new enum
    // starts without names and not as flags, and stays that way if its value is empty.
    if (!e) {
      types.enums.push_back(PropertyEnum{propertyType, {}, false});
      e = &types.enums.back();
    }
    if (!value.empty()) {
      std::vector<std::string> pieces;
      size_t start = 0;
      // Splits at each comma and keeps empty pieces: "fly," gives "fly" and "". Two pieces are
      // enough to mark the enum as flags, though the empty one is not learned as a name.
      for (;;) {
        const size_t comma = value.find(',', start);
        pieces.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (pieces.size() >= 2) e->flags = true;
      for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        bool known = false;
        // Names are kept once, in the order they are met: "swim,fly" and then "run" give swim,
        // fly, run.
        for (const std::string& v : e->values) known = known || v == piece;
        if (!known) e->values.push_back(piece);
      }
    }
    p.kind = PropertyKind::Enum;
    p.typeName = propertyType;
    p.value = value;
    return p;
  }
  // Parsed into a variable of its own, so an unknown type word leaves p.kind at String.
  PropertyKind kind = PropertyKind::String;
  // Tiled writes a whole number it had no type for (an older file's tile
  // property, converted) with Qt's word for its type.
  if (type == "qlonglong")
    p.kind = PropertyKind::Int;
  else if (!type.empty() && ParsePropertyKind(type, kind))
    p.kind = kind;
  // The value text is dropped and the members are left empty; the caller fills them from the
  // nested properties.
  if (p.kind == PropertyKind::Class) {
    p.typeName = propertyType;
    return p;
  }
  if (p.kind == PropertyKind::Color && value.empty()) {
    p.value = "#000000";
    return p;
  }
  // Text that doesn't parse for its kind is kept as written, so nothing of the file is lost.
  if (!ParsePropertyValue(p, value, types)) p.value = value;
  return p;
}

// Copies the members as they are at the call, so call it once they have all been read.
void LearnTiledClass(const Property& property) {
  if (property.kind != PropertyKind::Class || property.typeName.empty()) return;
  PropertyTypes& types = Learning();
  if (types.FindClass(property.typeName)) return;
  types.classes.push_back(PropertyClass{property.typeName, property.members});
}

void ReadTmxProperties(const XmlElement& element, std::vector<Property>& list) {
  for (const XmlElement& group : element.children) {
    if (group.name != "properties") continue;
    for (const XmlElement& item : group.children) {
      if (item.name != "property") continue;
      // An attribute that is present wins even when empty; the element's text counts when there is
      // none, which is how values of several lines are read.
      const std::string* value = item.FindAttribute("value");
      Property p = MakeTiledProperty(item.Attribute("name"), item.Attribute("type", "string"),
                                     item.Attribute("propertytype"), value ? *value : item.text);
      if (p.kind == PropertyKind::Class) {
        // The members come before the learning: the class is copied with them, and inner classes
        // enter the list ahead of the outer one.
        ReadTmxProperties(item, p.members);
        LearnTiledClass(p);
      }
      list.push_back(std::move(p));
    }
  }
}

void ReadTmjProperties(const json::Value& value, std::vector<Property>& list) {
  if (value.type != json::Type::Object) return;
  const json::Value* array = value.Find("properties");
  if (!array || array->type != json::Type::Array) return;
  for (const json::Value& item : array->items) {
    const std::string type = item.GetString("type", "string");
    const std::string propertyType = item.GetString("propertytype", "");
    const json::Value* v = item.Find("value");
    // A class value is a JSON object, not text, so it can't go through MakeTiledProperty. One
    // without an object as its value still gives a property, with no members.
    if (type == "class") {
      Property p;
      p.name = item.GetString("name", "");
      p.kind = PropertyKind::Class;
      p.typeName = propertyType;
      if (v && v->type == json::Type::Object) ReadTiledClassMembers(*v, propertyType, p.members);
      LearnTiledClass(p);
      list.push_back(std::move(p));
      continue;
    }
    list.push_back(MakeTiledProperty(item.GetString("name", ""), type, propertyType, v ? JsonValueText(*v) : ""));
  }
}

void ReadTmjPropertyObject(const json::Value& values, const json::Value* types, std::vector<Property>& list) {
  if (values.type != json::Type::Object) return;
  for (const auto& [name, v] : values.members) {
    const char* guess = v.type == json::Type::Bool     ? "bool"
                        : v.type == json::Type::String ? "string"
                        : v.type != json::Type::Number ? nullptr
                        : v.number == std::floor(v.number) ? "int"
                                                           : "float";
    if (!guess) continue;
    // A type given in the file wins over the guess: the number 3 listed as "float" is read as a
    // float.
    const std::string type = types ? types->GetString(name, guess) : guess;
    list.push_back(MakeTiledProperty(name, type, "", JsonValueText(v)));
  }
}

void ReadTiledClassMembers(const json::Value& object, const std::string& className, std::vector<Property>& members) {
  if (object.type != json::Type::Object) return;
  // Copied: learning may grow the class list while the members are read.
  const PropertyClass* found = Learning().FindClass(className);
  const PropertyClass known = found ? *found : PropertyClass{};
  for (const auto& [key, x] : object.members) {
    const Property* member = FindProperty(known.members, key);
    if (x.type == json::Type::Object) {
      Property p;
      p.name = key;
      p.kind = PropertyKind::Class;
      // The JSON of a nested object doesn't name its class, so the name comes from the outer class
      // if that is known, else it stays empty.
      if (member) p.typeName = member->typeName;
      ReadTiledClassMembers(x, p.typeName, p.members);
      members.push_back(std::move(p));
    } else if (member && member->kind != PropertyKind::Class) {
      // The known member's kind decides, not the JSON type: "7" for an int member gives an Int, 3
      // for a string member gives the String "3".
      std::string text;
      if (x.type == json::Type::String) text = x.text;
      else if (x.type == json::Type::Bool) text = x.boolean ? "true" : "false";
      else text = TiledNumber(x.type == json::Type::Number ? x.number : 0.0);
      // The type name goes along for enums alone, which sends the value down the enum path and
      // lets it add names there.
      members.push_back(MakeTiledProperty(key, PropertyKindName(member->kind),
                                          member->kind == PropertyKind::Enum ? member->typeName : "", text));
    } else if (x.type == json::Type::Bool) {
      members.push_back(MakeTiledProperty(key, "bool", "", x.boolean ? "true" : "false"));
    } else if (x.type == json::Type::Number) {
      members.push_back(MakeTiledProperty(key, x.number == std::floor(x.number) ? "int" : "float", "",
                                          TiledNumber(x.number)));
    } else {
      // Null and arrays end up here too, as an empty string.
      members.push_back(MakeTiledProperty(key, "string", "", x.type == json::Type::String ? x.text : ""));
    }
  }
}

}  // namespace qrl
