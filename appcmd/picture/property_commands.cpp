// The custom property and type commands: the properties of one owner (the
// map or picture, a map layer, a tile, a map object or an object template)
// read and changed through a copy, and the enums and classes of the document
// in front. Each change is one undo step made by the operation that owns the
// owner's data.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "app/module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/picture/picture_groups.h"
#include "appcmd/property_changes.h"
#include "mapobjects/property_editing.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::EchoValue;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

using Where = PropertyOwner;

// A record with its error set has no usable owner or list, so callers test `error` before they
// touch anything else in it.
Where Refused(std::string error) {
  Where where;
  where.error = std::move(error);
  return where;
}

// Hands the kind's own steps the two modules they work through, instead of all the parts.
PropertyOwnerModules OwnerModules(const PictureCommandParts& parts) {
  return {parts.extras, parts.mapObjects};
}

// The owners beyond the canvas's own and its tiles' are its kind's; a
// picture has none.
bool KindsOwnTarget(const std::string& target) {
  // FindWhere and StoreWhere both branch on this, so that a list is stored by the same route it
  // was found. A new owner of a kind has to be added here and to the choices of the "target"
  // parameter.
  return target == "layer" || target == "template" || target == "object";
}

// Gives a copy of the owner's properties along with where they came from, so callers can change
// the list freely and StoreWhere can put it back. The session is used without a null test: that
// rests on the ready check each command here is registered with.
Where FindWhere(const PictureCommandParts& parts, const Args& args) {
  Session& canvas = *parts.context.ActiveSession();
  const std::string& target = args.Text("target");
  const KindCommandSteps& steps = CommandStepsOf(canvas.Kind());
  Where where;
  if (KindsOwnTarget(target)) {
    // The kind gets the arguments whole, as it reads for itself which layer, object or template is
    // meant. A kind without this step falls through to the refusals for pictures below.
    if (steps.findPropertyOwner) return steps.findPropertyOwner(OwnerModules(parts), canvas, target, args);
    if (target == "layer") return Refused("Pictures have no map layers: use target = map.");
    if (target == "template") return Refused("Pictures have no object templates.");
    return Refused("Pictures have no map objects.");
  } else if (target == "tile") {
    // The registry can't require this argument, since only target = tile needs it. Given() is
    // asked rather than the value, because 0 is a valid tile number.
    if (!args.Given("tile")) return Refused("Give tile, the tile's number.");
    Session* tileSet = &canvas;
    // The tile's properties may belong to another canvas than the one in front. The kind's step
    // finds that canvas, or returns null with the reason in `error`; a kind without the step keeps
    // its tiles' properties on the canvas itself.
    if (steps.tilePropertyCanvas) {
      std::string error;
      tileSet = steps.tilePropertyCanvas(parts.context, canvas, error);
      if (!tileSet) return Refused(std::move(error));
    }
    where.session = tileSet;
    where.tile = uint32_t(args.Int("tile"));
    // Looked up with find, so that reading doesn't create an entry. A tile without one gives an
    // empty list and no error, which is how prop.set can give a tile its first property.
    const auto& table = tileSet->Head().tileProperties;
    const auto entry = table.find(int32_t(where.tile));
    if (entry != table.end()) where.properties = entry->second;
    return where;
  } else {
    where.properties = canvas.Head().properties;
  }
  where.session = &canvas;
  return where;
}

// Puts the record's list back into its owner as one undo step. Every step
// has its own: none joins another.
void StoreWhere(const PictureCommandParts& parts, const Args& args, const Where& where, const std::string& label) {
  // Callers come here only with a record free of errors and after the change to its list went
  // through, so a refused change makes no undo step.
  Session& canvas = *parts.context.ActiveSession();
  const std::string& target = args.Text("target");
  const std::vector<Property>& list = where.properties;
  if (KindsOwnTarget(target)) {
    // Found by the kind's steps (FindWhere), so the kind has them.
    CommandStepsOf(canvas.Kind()).storePropertyOwner(OwnerModules(parts), canvas, target, where, label);
  } else if (target == "tile") {
    // A tile set carries the types its tiles' properties use: one that has
    // none of its own takes the map's, in the same step.
    const PropertyTypes mapTypes = canvas.Head().propertyTypes;
    // The edit below captures the tile, the list and the types by value. `list` is a reference to
    // the caller's record, and the capture makes a copy of it, so the edit doesn't depend on that
    // record staying alive.
    const int32_t tile = int32_t(where.tile);
    parts.extras.EditDocProperties(
        *where.session, label,
        [tile, list, mapTypes](CanvasHead& doc) {
          // A tile without properties has no entry in the table: taking the last property from
          // tile 5 removes key 5 instead of leaving an empty list there.
          if (list.empty())
            doc.tileProperties.erase(tile);
          else
            doc.tileProperties[tile] = list;
          // Types the tile set already has are left as they are. When the tile set is the canvas
          // in front, this assigns it its own empty types, which changes nothing.
          if (doc.propertyTypes.Empty()) doc.propertyTypes = mapTypes;
        },
        "");
  } else {
    parts.extras.EditDocProperties(canvas, label, [list](CanvasHead& doc) { doc.properties = list; }, "");
  }
}

Result ListProperties(const PictureCommandParts& parts, const Args& args) {
  const Where where = FindWhere(parts, args);
  if (!where.error.empty()) return Result::Fail(where.error);
  if (where.properties.empty()) return Result::Ok("No properties.");
  std::string lines;
  for (const Property& p : where.properties) {
    // The line break goes between properties, so the answer doesn't end with an empty line.
    if (!lines.empty()) lines += "\n";
    lines += FormatProperty(p);
  }
  return Result::Ok(std::move(lines));
}

Result SetProperty(const PictureCommandParts& parts, const Args& args) {
  Where where = FindWhere(parts, args);
  if (!where.error.empty()) return Result::Fail(where.error);
  // These are the types of the canvas in front, even when the tile's list lives in another
  // session. That is why StoreWhere may have to pass them on to the tile set.
  const PropertyTypes& types = parts.context.ActiveSession()->Head().propertyTypes;

  // Works on the copy in `where`: a value that can't be read returns here with the owner as it
  // was.
  Result set = SetPropertyIn(where.properties, types, args.Text("name"), args);
  if (!set.ok) return set;
  StoreWhere(parts, args, where, "Set property");
  return set;
}

Result RemoveProperty(const PictureCommandParts& parts, const Args& args) {
  Where where = FindWhere(parts, args);
  if (!where.error.empty()) return Result::Fail(where.error);
  Result removed = RemovePropertyFrom(where.properties, args.Text("name"));
  if (removed.ok) StoreWhere(parts, args, where, "Remove property");
  return removed;
}

// The Properties window's change of the map's (or picture's) own list: the
// property set as prop.set sets it, or taken out.
Result EditOwnProperty(const PictureCommandParts& parts, const Args& args) {
  // Writes to the head directly, without EditDocProperties: the undo step comes from the ScopeStep
  // that AddPropertyCommands declares for prop.edit. That is also what lets a run of changes share
  // one step.
  CanvasHead& head = parts.context.ActiveSession()->Head();
  // Changed as a copy and moved back only on success, so a refusal leaves both the properties and
  // the `changed` mark alone.
  std::vector<Property> list = head.properties;
  Result result = args.Bool("remove") ? RemovePropertyFrom(list, args.Text("name"))
                                      : SetPropertyIn(list, head.propertyTypes, args.Text("name"), args);
  if (!result.ok) return result;
  head.properties = std::move(list);
  head.changed = true;
  return result;
}

// The Property types window's change of a class's members, as prop.edit
// changes a list; a member's type may be any enum or another class.
Result EditClassMember(const PictureCommandParts& parts, const Args& args) {
  CanvasHead& head = parts.context.ActiveSession()->Head();
  const std::string& className = args.Text("class");
  // A copy of the types from which the class itself is taken out below. A member's type is looked
  // up in that copy, so a class "Wave" can't be given a member of type "Wave".
  PropertyTypes others = head.propertyTypes;
  const auto owner = std::find_if(others.classes.begin(), others.classes.end(),
                                  [&](const PropertyClass& c) { return c.name == className; });
  if (owner == others.classes.end())
    return Result::Fail("There's no class called \"" + EchoValue(className) + "\".");
  // Has to be copied before the erase, which removes the element that `owner` points to.
  std::vector<Property> members = owner->members;
  others.classes.erase(owner);
  Result result = args.Bool("remove") ? RemovePropertyFrom(members, args.Text("name"))
                                      : SetPropertyIn(members, others, args.Text("name"), args);
  if (!result.ok) return result;
  // Written to the real types, not to the copy that lacks the class. The list is moved into the
  // match, which relies on class names being unique.
  for (PropertyClass& c : head.propertyTypes.classes)
    if (c.name == className) c.members = std::move(members);
  head.changed = true;
  return result;
}

// The Property types window's "+ Add enum" and "+ Add class": an enum of
// the values First and Second, or a class with no members yet, under the
// first free name ("Enum", "Enum2" ...).
Result AddType(const PictureCommandParts& parts, const Args& args) {
  CanvasHead& head = parts.context.ActiveSession()->Head();
  const bool isClass = args.Text("what") == "class";
  // Asked before the type is added, because afterwards the name would be taken: with "Enum"
  // present this gives "Enum2", and once that exists, "Enum3". The add functions aren't handed the
  // name, so the answer relies on them picking the same first free one.
  const std::string name = FreeTypeName(head.propertyTypes, isClass ? "Class" : "Enum");
  if (isClass)
    AddClassType(head.propertyTypes);
  else
    AddEnumType(head.propertyTypes);
  head.changed = true;
  return Result::Ok(name);
}

// Strips the space character only; tabs and line breaks stay. The result points into the caller's
// text, so it is valid only as long as that text is.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The pieces of `text` between the separators, without the spaces around
// them; empty pieces are left out.
std::vector<std::string> Pieces(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Runs one past the last character, so the end of the text closes the last piece as a separator
  // would; the size test comes first, so nothing is read there. "First,,Second" closes pieces at
  // 5, 6 and 13: "First", an empty one that is dropped, and "Second".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != separator) continue;
    const std::string_view piece = TrimSpaces(text.substr(start, i - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = i + 1;
  }
  return pieces;
}

Result MakeEnum(const PictureCommandParts& parts, const Args& args) {
  const std::string name = args.Text("name");
  const bool flags = args.Bool("flags");
  const bool attributes = args.Bool("attributes");
  std::vector<std::string> values = Pieces(args.Text("values"), ',');
  // Tested on the pieces, not on the raw text: values of " , " leave no piece and are refused as
  // well.
  if (name.empty() || values.empty()) return Result::Fail("Give a name and at least one value.");
  if (attributes && !flags) return Result::Fail("Only a flags enum can name the attribute bits (flags = true).");
  parts.extras.EditDocProperties(
      *parts.context.ActiveSession(), "Property types",
      [name, values, flags, attributes](CanvasHead& doc) {
        // An enum of that name is changed where it stands and so keeps its place in the list; a
        // new one goes to the end.
        bool found = false;
        for (PropertyEnum& e : doc.propertyTypes.enums) {
          if (e.name != name) continue;
          e.values = values;
          e.flags = flags;
          found = true;
        }
        if (!found) doc.propertyTypes.enums.push_back(PropertyEnum{name, values, flags});
        // Only ever set here: making the enum again without `attributes` leaves the document's
        // choice as it was.
        if (attributes) doc.attributeEnum = name;
      },
      "");
  return Result::Ok();
}

// One member of "count:int=3": its name up to the first ":" or "=", its
// type after the ":" up to an "=" (text when there's no ":"), its default
// after the first "=".
Result ReadMember(std::string_view entry, const std::string& className, const PropertyTypes& types,
                  Property& member) {
  // In "count:int=3" the colon is at 5 and the equals sign at 9, so the name is the first 5
  // characters, the type the 9 - 5 - 1 = 3 after the colon, and the value what follows 9. A sign
  // that is missing gives npos, the largest size_t, so min picks the other one; with both missing
  // the whole entry is the name.
  const size_t colon = entry.find(':');
  const size_t equals = entry.find('=');
  const std::string name(TrimSpaces(entry.substr(0, std::min(colon, equals))));
  std::string typeText = "string";
  if (colon != std::string_view::npos) {
    const size_t end = entry.find('=', colon + 1);
    typeText = std::string(TrimSpaces(entry.substr(colon + 1, end == std::string_view::npos ? end : end - colon - 1)));
  }
  PropertyKind kind = PropertyKind::String;
  std::string typeName;
  if (!ReadPropertyType(typeText, types, className, kind, typeName))
    return Result::Fail("There's no type called \"" + EchoValue(typeText) + "\".");
  // Gives the member a starting value for its type, which stays when the entry has no "=".
  member = MakeProperty(name, kind, typeName, types);
  // A member of a class type takes its values from that class, so text after its "=" isn't read.
  // For the others the value starts at the first "=" and may hold more of them: "a=b=c" is a text
  // member "a" with the default "b=c".
  if (equals != std::string_view::npos && kind != PropertyKind::Class) {
    const std::string_view value = TrimSpaces(entry.substr(equals + 1));
    if (!ParsePropertyValue(member, value, types)) return NotAValueOf(value, typeText);
  }
  return Result::Ok();
}

Result MakeClass(const PictureCommandParts& parts, const Args& args) {
  const std::string name = args.Text("name");
  const PropertyTypes& types = parts.context.ActiveSession()->Head().propertyTypes;
  std::vector<Property> members;
  // All entries are read before anything is edited, so one bad member refuses the whole command
  // and the class stays as it was. Their types are looked up in the document as it is now, so an
  // enum or class has to exist before a member can use it.
  for (const std::string& entry : Pieces(args.Text("members"), ';')) {
    Property member;
    Result read = ReadMember(entry, name, types, member);
    if (!read.ok) return read;
    members.push_back(std::move(member));
  }
  if (name.empty()) return Result::Fail("Give the class a name.");
  // From here on the edit uses its own copies of the name and members, not the `types` reference
  // into the head it is changing.
  parts.extras.EditDocProperties(
      *parts.context.ActiveSession(), "Property types",
      [name, members](CanvasHead& doc) {
        // The member list is replaced, not merged: a member the class had and the text doesn't
        // name is gone afterwards.
        bool found = false;
        for (PropertyClass& c : doc.propertyTypes.classes) {
          if (c.name != name) continue;
          c.members = members;
          found = true;
        }
        if (!found) doc.propertyTypes.classes.push_back(PropertyClass{name, members});
      },
      "");
  return Result::Ok();
}

Result RemoveType(const PictureCommandParts& parts, const Args& args) {
  const std::string name = args.Text("name");
  const PropertyTypes& types = parts.context.ActiveSession()->Head().propertyTypes;
  // Tested before the edit, so an unknown name is refused without leaving an empty step in the
  // history.
  if (!types.FindEnum(name) && !types.FindClass(name))
    return Result::Fail("There's no enum or class called \"" + EchoValue(name) + "\".");
  // Properties of the type keep their kind, type name and value.
  parts.extras.EditDocProperties(
      *parts.context.ActiveSession(), "Property types",
      [name](CanvasHead& doc) {
        // The name is taken out of both lists, as the command doesn't say whether an enum or a
        // class is meant.
        std::erase_if(doc.propertyTypes.enums, [&](const PropertyEnum& e) { return e.name == name; });
        std::erase_if(doc.propertyTypes.classes, [&](const PropertyClass& c) { return c.name == name; });
        // Otherwise the document would go on naming its attribute bits after an enum it no longer
        // has.
        if (doc.attributeEnum == name) doc.attributeEnum.clear();
      },
      "");
  return Result::Ok();
}

}  // namespace

// The handlers and the ready check capture `parts` by value. It is a struct of references, so they
// outlive the caller's struct, but the modules it refers to must live as long as the commands can
// run.
void AddPropertyCommands(const PictureCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  auto check = [parts] { return parts.context.ReadyCheck(CanvasNeed::Canvas); };
  using P = ParamType;
  const cmd::Param target = MakeParam(
      "target", P::Choice, "Whose: the map's (or picture's) own, a map layer's, a tile's, or a map object's.", "map",
      false, cmd::kNoMin, cmd::kNoMax, {"map", "layer", "tile", "object", "template"});
  // This and the next two are optional for the registry, because which of them counts depends on
  // `target`; their help texts say so, and the lookup of the owner deals with one left out.
  const cmd::Param layer = MakeParam("layer", P::WholeNumber,
                                     "target = layer: which (from 0, the bottom; left out: the active one).", "",
                                     false, 0, 255, {});
  // The upper limit keeps the number within the int32_t that FindWhere and StoreWhere turn it
  // into: 1,000,000,000 is below 2,147,483,647.
  const cmd::Param tile = MakeParam("tile", P::WholeNumber,
                                    "target = tile: the tile's number (in the active layer's tile set).", "", false, 0,
                                    1e9, {});
  // Ids start at 1, unlike the tile and layer numbers, and 4e9 fits 32 bits only when unsigned, so
  // code that reads this must not narrow it to int32_t.
  const cmd::Param object = MakeParam(
      "object", P::WholeNumber,
      "target = object: the object's id (left out: the chosen one); target = template: the template's.", "", false, 1,
      4e9, {});
  const auto text = [](const char* name, const char* help, bool required) {
    return MakeParam(name, P::Text, help, "", required, cmd::kNoMin, cmd::kNoMax, {});
  };
  const cmd::Param propertyName = text("name", "The property's name.", true);
  const cmd::Param typeName = text("name", "Its name.", true);
  const auto yesNo = [](const char* name, const char* help) {
    return MakeParam(name, P::TrueOrFalse, help, "false", false, cmd::kNoMin, cmd::kNoMax, {});
  };
  const cmd::Param value = text("value", "Its value (flags: values joined by commas).", false);
  const cmd::Param type = text("type", "Its type (left out: as it is, or text for a new one).", false);

  Register(r, "prop.list", "List properties",
           "The properties of the map (or picture), a map layer, a tile or a map object: a line each, name (type) = "
           "value; a class's members in braces.",
           {target, layer, tile, object}, [parts](const Args& a) { return ListProperties(parts, a); }, check,
           Flags::ChangesNothing);
  Register(r, "prop.set", "Set a property",
           "Gives the map (or picture), a map layer, a tile or a map object a property, or changes one's value. A "
           "class's member: name it \"wave.count\". type is bool, int, float, string, color, file, or the name of an "
           "enum or class (Property types); left out, an existing property keeps its type, and a new one is text.",
           {target, propertyName, value, type, layer, tile, object},
           [parts](const Args& a) { return SetProperty(parts, a); }, check, Flags::Recorded);
  Register(r, "prop.remove", "Remove a property",
           "Takes a property away from the map (or picture), a map layer, a tile or a map object.",
           {target, propertyName, layer, tile, object}, [parts](const Args& a) { return RemoveProperty(parts, a); },
           check, Flags::Recorded);
  // Defaults to false, so prop.edit and types.member set a value unless they are told to take it
  // out.
  const cmd::Param remove = yesNo("remove", "Take it out.");
  Register(r, "prop.edit", "Change a property",
           "The Properties window's change of the map's (or picture's) own properties: a property set (as prop.set "
           "sets it) or taken out (remove = true). The same property changed again at once is the same undo step, "
           "as a field typed in is.",
           {propertyName, value, type, remove}, [parts](const Args& a) { return EditOwnProperty(parts, a); }, check,
           Flags::Recorded);
  Register(r, "types.member", "Change a class's member",
           "A member of a class for properties set (its default value; a class's member: name it \"wave.count\"; "
           "type as prop.set takes it, any enum or another class) or taken out (remove = true). The same member "
           "changed again at once is the same undo step.",
           {text("class", "The class.", true), text("name", "The member's name.", true), value, type, remove},
           [parts](const Args& a) { return EditClassMember(parts, a); }, check, Flags::Recorded);
  Register(r, "types.add", "Add an enum or class",
           "A new enum of the values First and Second, or a class with no members yet, under the first free name "
           "(\"Enum\", \"Enum2\" ... or \"Class\" ...), as the Property types window's \"+ Add\" buttons make "
           "them. Answers the name.",
           {MakeParam("what", P::Choice, "enum or class.", "", true, cmd::kNoMin, cmd::kNoMax, {"enum", "class"})},
           [parts](const Args& a) { return AddType(parts, a); }, check, Flags::Recorded);
  // types.add, prop.edit and types.member have handlers that write to the head themselves, so
  // their undo step is declared here. The other commands that change something get theirs from
  // EditDocProperties or the kind's store step. This one has no key, as each added type is a
  // change of its own.
  cmd::ScopeStep(r, "types.add", cmd::UndoScope::DocProperties, cmd::FixedText("Property types"));
  // A run of changes of one property (a number dragged, a text typed) stays
  // one step; the window ends the run when the field is let go.
  cmd::ScopeStep(r, "prop.edit", cmd::UndoScope::DocProperties, cmd::FixedText("Properties"),
                 [](const Args& a) { return "own-property:" + a.Text("name"); });
  // The key holds the class as well as the member, so changing "count" in one class and then
  // "count" in another makes two steps, not one.
  cmd::ScopeStep(r, "types.member", cmd::UndoScope::DocProperties, cmd::FixedText("Property types"),
                 [](const Args& a) { return "class-member:" + a.Text("class") + ":" + a.Text("name"); });
  // That `attributes` needs `flags` can't be said in the parameters; MakeEnum checks it when the
  // command runs.
  Register(r, "types.enum", "Make an enum",
           "Makes (or changes) an enum for properties: one of a list of values, or with flags = true, any of them at "
           "once (as bits). Kept with the map or picture in front.",
           {typeName, text("values", "Its values, joined by commas.", true),
            yesNo("flags", "Any of the values at once."),
            yesNo("attributes", "(Maps, flags) name the cells' 8 attribute bits with it.")},
           [parts](const Args& a) { return MakeEnum(parts, a); }, check, Flags::Recorded);
  // Members are separated by semicolons, where an enum's values use commas, so a member's default
  // can itself hold commas, as the value of a flags enum does.
  Register(r, "types.class", "Make a class",
           "Makes (or changes) a class for properties: named members with their default values, written "
           "\"count:int=3; kind:Kind=Enemy; first:Spawn\" (a member of a class type takes that class's members).",
           {typeName, text("members", "Its members (see above).", true)},
           [parts](const Args& a) { return MakeClass(parts, a); }, check, Flags::Recorded);
  Register(r, "types.remove", "Remove an enum or class",
           "Takes an enum or class away (properties of that type keep their values).", {typeName},
           [parts](const Args& a) { return RemoveType(parts, a); }, check, Flags::Recorded);
}

}  // namespace qrl::appcmd
