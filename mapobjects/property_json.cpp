/*
 * Converts property lists and property types to and from JSON text. Writing builds a json::Value
 * tree and passes it to json::Write; reading goes through ParseTop, which checks the outermost
 * type, and then picks the members out one by one. Classes nest, so PropertyValue and
 * PropertyListValue call each other and ReadPropertyList calls itself. Below the top level,
 * missing or wrongly typed members fall back to defaults instead of failing. Both readers clear
 * their output first, so a failed read leaves it empty.
 */
#include "mapobjects/property_json.h"

#include "base/json.h"

namespace qrl {
namespace {

// Declared ahead because PropertyValue calls it for class members, while it calls PropertyValue
// for each entry.
json::Value PropertyListValue(const std::vector<Property>& list);

json::Value PropertyValue(const Property& p) {
  json::Value o = json::MakeObject();
  o.Add("name", json::MakeString(p.name));
  o.Add("type", json::MakeString(PropertyKindName(p.kind)));
  if (!p.typeName.empty()) o.Add("propertytype", json::MakeString(p.typeName));
  if (p.kind == PropertyKind::Class) o.Add("members", PropertyListValue(p.members));
  else o.Add("value", json::MakeString(p.value));
  return o;
}

json::Value PropertyListValue(const std::vector<Property>& list) {
  json::Value a = json::MakeArray();
  for (const Property& p : list) a.Push(PropertyValue(p));
  return a;
}

// A missing member and one of another type both give an empty text, so callers can't tell them
// apart.
std::string StringMember(const json::Value& o, std::string_view name) {
  const json::Value* v = o.Find(name);
  return v && v->type == json::Type::String ? v->text : std::string();
}

void ReadPropertyList(const json::Value& array, std::vector<Property>& out) {
  for (const json::Value& item : array.items) {
    // An entry that isn't an object is skipped without an error, and the rest of the list is still
    // read.
    if (item.type != json::Type::Object) continue;
    Property p;
    p.name = StringMember(item, "name");
    const json::Value* type = item.Find("type");
    // ParsePropertyKind leaves kind alone for a word it doesn't know, so this start value is what
    // makes unknown types strings.
    PropertyKind kind = PropertyKind::String;
    ParsePropertyKind(type && type->type == json::Type::String ? std::string_view(type->text)
                                                                : std::string_view("string"),
                      kind);
    p.kind = kind;
    p.typeName = StringMember(item, "propertytype");
    // A class holds members and no value, every other kind a value and no
    // members, whatever else the text carries.
    if (p.kind == PropertyKind::Class) {
      const json::Value* members = item.Find("members");
      if (members && members->type == json::Type::Array) ReadPropertyList(*members, p.members);
    } else {
      p.value = StringMember(item, "value");
    }
    out.push_back(std::move(p));
  }
}

// The error pointer may be null when no message is wanted. The wording covers two outer types, so
// wanted should be Array or Object; what opens the sentence, as in "The property types couldn't be
// read: the text isn't an object."
bool ParseTop(std::string_view text, json::Type wanted, json::Value& root, std::string* error,
              const char* what) {
  std::string message;
  if (!json::Parse(text, root, &message)) {
    if (error) *error = std::string(what) + " couldn't be read: " + message + ".";
    return false;
  }
  if (root.type != wanted) {
    if (error)
      *error = std::string(what) + " couldn't be read: the text isn't " +
               (wanted == json::Type::Array ? "a list." : "an object.");
    return false;
  }
  return true;
}

}  // namespace

std::string PropertiesToJson(const std::vector<Property>& list) {
  return json::Write(PropertyListValue(list));
}

bool PropertiesFromJson(std::string_view text, std::vector<Property>& list, std::string* error) {
  list.clear();
  // An empty text isn't valid JSON but stands for no properties, so it has to be caught before
  // parsing.
  if (text.empty()) return true;
  json::Value root;
  if (!ParseTop(text, json::Type::Array, root, error, "The custom properties")) return false;
  ReadPropertyList(root, list);
  return true;
}

std::string PropertyTypesToJson(const PropertyTypes& types) {
  json::Value root = json::MakeObject();
  json::Value enums = json::MakeArray();
  for (const PropertyEnum& e : types.enums) {
    json::Value o = json::MakeObject();
    o.Add("name", json::MakeString(e.name));
    json::Value values = json::MakeArray();
    for (const std::string& v : e.values) values.Push(json::MakeString(v));
    o.Add("values", std::move(values));
    o.Add("flags", json::MakeBool(e.flags));
    enums.Push(std::move(o));
  }
  json::Value classes = json::MakeArray();
  for (const PropertyClass& c : types.classes) {
    json::Value o = json::MakeObject();
    o.Add("name", json::MakeString(c.name));
    // Written in the same form as a property list, which lets ReadPropertyList read both.
    o.Add("members", PropertyListValue(c.members));
    classes.Push(std::move(o));
  }
  root.Add("enums", std::move(enums));
  root.Add("classes", std::move(classes));
  return json::Write(root);
}

bool PropertyTypesFromJson(std::string_view text, PropertyTypes& types, std::string* error) {
  types.enums.clear();
  types.classes.clear();
  if (text.empty()) return true;
  json::Value root;
  if (!ParseTop(text, json::Type::Object, root, error, "The property types")) return false;
  // A missing enums member, or one that isn't an array, just leaves no enums; the classes are
  // still read.
  if (const json::Value* enums = root.Find("enums"); enums && enums->type == json::Type::Array) {
    for (const json::Value& item : enums->items) {
      PropertyEnum e;
      e.name = StringMember(item, "name");
      const json::Value* values = item.Find("values");
      if (values && values->type == json::Type::Array) {
        // A value that isn't a string becomes an empty one and isn't skipped, because a value's
        // position is its number and its bit: dropping one would shift all that follow.
        for (const json::Value& v : values->items)
          e.values.push_back(v.type == json::Type::String ? v.text : std::string());
      }
      const json::Value* flags = item.Find("flags");
      // Only a JSON true makes a flags enum; a missing member or another type gives a plain one.
      e.flags = flags && flags->type == json::Type::Bool && flags->boolean;
      types.enums.push_back(std::move(e));
    }
  }
  if (const json::Value* classes = root.Find("classes");
      classes && classes->type == json::Type::Array) {
    for (const json::Value& item : classes->items) {
      PropertyClass c;
      c.name = StringMember(item, "name");
      const json::Value* members = item.Find("members");
      if (members && members->type == json::Type::Array) ReadPropertyList(*members, c.members);
      types.classes.push_back(std::move(c));
    }
  }
  return true;
}

}  // namespace qrl
