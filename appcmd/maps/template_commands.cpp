// The object-template commands: making a template of an object, placing,
// changing and listing templates, and putting a copy back to its template or
// cutting it loose.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/maps/map_layers.h"
#include "app/map_objects/map_object_steps.h"
#include "app/map_objects/map_object_tool.h"
#include "app/map_objects/object_templates.h"
#include "app/map_objects/map_objects_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_object_groups.h"
#include "appcmd/maps/template_commands.h"
#include "appcmd/property_changes.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Turns the text arguments of the template commands into calls on the map-object module, which
// does the work on the map. A handler first looks up the template or object it's given, so that a
// wrong id is refused by name, then hands the id and any fields on and passes back the answer. The
// handlers reach the map through TplMap, which dereferences the active session untested: they
// depend on the ready check they're registered with having found a tile map in front. Registration
// comes last, along with the undo labels and the keys that join repeated changes into one step.
Session& TplMap(const MapCommandParts& parts) { return *parts.context.ActiveSession(); }

// A required id. The upper limit is beyond what a positive int32_t holds (2147483647), so the
// handlers read it with ObjectIdArgument and not with Args::Int.
cmd::Param TplId(const char* name, const char* help) { return WholeParam(name, help, "", true, 1, 4000000000.0); }
// Optional text with an empty fallback and no limits. Where left out and empty must differ, the
// handler has to ask Given.
cmd::Param TplWords(const char* name, const char* help) {
  return MakeParam(name, ParamType::Text, help, "", false, cmd::kNoMin, cmd::kNoMax, {});
}
// An optional number. Without a fallback, a left-out one has no value and the reader must ask
// Given first; map.template_place passes "0" for x and y, so TplPlace can read both straight away.
cmd::Param TplAmount(const char* name, const char* help, double min, double max, const char* fallback = "") {
  return MakeParam(name, ParamType::Number, help, fallback, false, min, max, {});
}

// The template argument's refusal when no template has it; empty otherwise.
std::string TplMissingTemplate(const MapCommandParts& parts, const Args& args) {
  const Session& map = TplMap(parts);
  if (FindTemplate(map.Head().templates, ObjectIdArgument(args, "template"))) return {};
  // Quotes the argument's text and not the converted id, since an id above 2147483647 can't be
  // shown as a positive int32_t.
  return "There's no template " + args.Text("template") + ".";
}

// The object argument's refusal when no object has it; empty otherwise.
std::string TplMissingObject(const MapCommandParts& parts, const Args& args, const char* name) {
  // The argument's name is passed in because the commands differ: map.template_make calls it
  // "object", map.object_reset and map.object_detach call it "id".
  if (FindMapObject(TplMap(parts).map->layers, ObjectIdArgument(args, name))) return {};
  return "There's no object " + args.Text(name) + ".";
}

Result TplMake(const MapCommandParts& parts, const Args& args) {
  if (std::string fault = TplMissingObject(parts, args, "object"); !fault.empty()) return Result::Fail(fault);
  // A left-out name goes on as nullopt and a given one as a string, even an empty one, so
  // MakeTemplate can tell "use the object's name" from a name that was typed.
  return MakeTemplate(parts.objects, TplMap(parts), ObjectIdArgument(args, "object"),
                      args.Given("name") ? std::optional<std::string>(args.Text("name")) : std::nullopt);
}

Result TplPlace(const MapCommandParts& parts, const Args& args) {
  Session& map = TplMap(parts);
  // Runs before activeLayer and the layer list are read, so the checks below see the layers as
  // this call leaves them.
  EnsureMapLayer(map);
  // The layer is looked at before the template.
  const int32_t layer = args.Given("layer") ? args.Int("layer") : map.map->activeLayer;
  // The cast to size_t covers both ends with one comparison: a layer of -1 becomes a huge number
  // and fails like one past the end. With three layers, 2 goes on to the IsObjectLayer test and 3
  // is refused. The bounds test must stay first, as it keeps the indexing after it in range.
  if (size_t(layer) >= map.map->layers.size() || !map.map->layers[size_t(layer)].IsObjectLayer())
    return Result::Fail("That isn't an object layer.");
  // Both refusals come before PlaceTemplateCopy, so no copy is made with a wrong layer or
  // template.
  if (std::string fault = TplMissingTemplate(parts, args); !fault.empty()) return Result::Fail(fault);
  return PlaceTemplateCopy(parts.objects, map, ObjectIdArgument(args, "template"), args.Number("x"), args.Number("y"),
                           layer);
}

Result TplSet(const MapCommandParts& parts, const Args& args) {
  // The template is looked up before the fields are read, so with both a wrong id and bad points
  // the answer is about the id.
  if (std::string fault = TplMissingTemplate(parts, args); !fault.empty()) return Result::Fail(fault);
  MapObjectChange c;
  // A refusal of the points returns here, before ChangeTemplateFields is called, so the template
  // keeps its other fields too and no half of a change is applied.
  if (Result read = ReadObjectChange(args, c); !read.ok) return read;
  return ChangeTemplateFields(parts.objects, TplMap(parts), ObjectIdArgument(args, "template"), c);
}

// The Properties window's template section: one property of a template set
// (as prop.set sets one) or taken out, and every copy brought up to date.
Result TplProperty(const MapCommandParts& parts, const Args& args) {
  if (std::string fault = TplMissingTemplate(parts, args); !fault.empty()) return Result::Fail(fault);
  Session& map = TplMap(parts);
  const int32_t id = ObjectIdArgument(args, "template");
  // A copy by value: the property is edited here and the map's own template stays untouched until
  // UpdateTemplate. The dereference relies on the missing-template check above.
  MapObject edited = *FindTemplate(map, id);
  // remove falls back to "false", so it's read without asking Given. When it's true, the name
  // alone is used, and a value or type given with it is ignored. Setting needs the map's property
  // types as well, since a type may be the name of an enum or class.
  const Result changed = args.Bool("remove") ? RemovePropertyFrom(edited.properties, args.Text("name"))
                                             : SetPropertyIn(edited.properties, map.Head().propertyTypes,
                                                             args.Text("name"), args);
  // Skipped on a refusal, which drops the edited copy and leaves the template and its copies as
  // they were. The refusal itself is what's returned.
  if (changed.ok) UpdateTemplate(parts.objects, map, id, edited, "Template properties", {});
  return changed;
}

Result TplList(const MapCommandParts& parts) {
  const Session& map = TplMap(parts);
  static const std::vector<MapObject> kNone;
  // The layers go along with the templates because each line tells how many copies a template has,
  // and the copies are objects on the layers.
  return Result::Ok(ListTemplates(map.Head().templates, map.map->layers));
}

Result TplReset(const MapCommandParts& parts, const Args& args) {
  if (std::string fault = TplMissingObject(parts, args, "id"); !fault.empty()) return Result::Fail(fault);
  // The check above proves no more than that the object exists. What happens with an object that
  // isn't a template's copy is for ResetToTemplate to answer, and its result is returned as it is.
  return ResetToTemplate(parts.objects, TplMap(parts), ObjectIdArgument(args, "id"));
}

Result TplDetach(const MapCommandParts& parts, const Args& args) {
  if (std::string fault = TplMissingObject(parts, args, "id"); !fault.empty()) return Result::Fail(fault);
  // Works on the one object given, whereas map.template_delete frees the copies of a whole
  // template. As with the reset, the answer for an object that isn't a copy comes from the call.
  return DetachFromTemplate(parts.objects, TplMap(parts), ObjectIdArgument(args, "id"));
}

// The Templates list's "Delete the template": its copies stay, one step.
Result TplDelete(const MapCommandParts& parts, const Args& args) {
  if (std::string fault = TplMissingTemplate(parts, args); !fault.empty()) return Result::Fail(fault);
  // No result is read from this call, so the check before it is what gives the command its
  // refusal.
  DeleteTemplate(parts.objects, TplMap(parts), ObjectIdArgument(args, "template"));
  return Result::Ok();
}

}  // namespace

// The handlers capture parts by value, because they run long after this call and its reference are
// gone. The undo steps at the end find their commands by the same name strings, so a command
// renamed in one place must be renamed in both.
void AddTemplateCommands(const MapCommandParts& parts, const cmd::ReadyCheck& ready) {
  Register(parts.context.Registry(), "map.template_make", "Make a template",
           "Keeps an object as a template of the map: copies of it can be placed anywhere (map.template_place), "
           "and changing the template (map.template_set) changes every copy except what a copy has changed "
           "itself. The object becomes its first copy. Returns the template's id.",
           {TplId("object", "The object."), TplWords("name", "The template's name (left out: the object's).")},
           [parts](const Args& a) { return TplMake(parts, a); }, ready, Flags::Recorded);
  // The range of layer is just a first sieve: 200 passes here, and TplPlace then refuses it in a
  // map with three layers.
  Register(parts.context.Registry(), "map.template_place", "Place a template's copy",
           "Places a copy of a template on an object layer: it follows the template in everything but its place "
           "(and what it's given its own: map.object). Returns its id.",
           {TplId("template", "The template."), TplAmount("x", "Across, in the layer's pixels.", cmd::kNoMin, cmd::kNoMax, "0"),
            TplAmount("y", "Down (a tile's: its bottom-left).", cmd::kNoMin, cmd::kNoMax, "0"),
            WholeParam("layer", "The object layer (from 0; left out: the active one).", "", false, 0, 255)},
           [parts](const Args& a) { return TplPlace(parts, a); }, ready, Flags::Recorded);
  // The names must match those ReadObjectChange reads. Apart from the template, the fields are
  // optional with empty fallbacks, so a width given as 0 differs from a width left out. There's no
  // x or y, as a place belongs to each copy.
  std::vector<cmd::Param> setParams = {TplId("template", "The template."), TplWords("name", "Its name."), TplWords("class", "Its class."),
            TplAmount("w", "Width.", 0, 10000000), TplAmount("h", "Height.", 0, 10000000),
            TplAmount("rotation", "Turned, degrees.", -360, 360),
            WholeParam("tile", "Tile templates: the tile.", "", false, 0, 1000000000),
            TplWords("text", "Text templates: the words."), FlagParam("visible", "Shown.", ""),
            MakeParam("shape", ParamType::Choice, "rectangle, ellipse, point, polygon, polyline, tile or text.", "",
                      false, cmd::kNoMin, cmd::kNoMax,
                      {"rectangle", "ellipse", "point", "polygon", "polyline", "tile", "text"}),
            TplWords("points", "Polygons and polylines: \"x,y x,y ...\" from its place."),
            FlagParam("flip_x", "Tile templates: mirrored.", ""), FlagParam("flip_y", "Tile templates: upside down.", ""),
            WholeParam("size", "Text templates: pixels high.", "", false, 4, 512)};
  // Appended from the shared list, so the text look's arguments are the same here as for
  // map.object. The list is a temporary that lives as long as the loop, so its entries can be
  // moved out.
  for (cmd::Param& p : TextLookParams()) setParams.push_back(std::move(p));
  Register(parts.context.Registry(), "map.template_set", "Change a template",
           "Changes a template, and with it every copy (except what a copy has changed itself). What's left out "
           "stays as it is; the same fields changed again at once are the same undo step.",
           std::move(setParams), [parts](const Args& a) { return TplSet(parts, a); }, ready, Flags::Recorded);
  // value isn't required, since a call with remove = true has no use for it.
  Register(parts.context.Registry(), "map.template_property", "A template's property",
           "Gives a template a property, changes one's value or type, or takes one out (remove = true), and with "
           "it every copy that hasn't a value of its own. A class's member: name it \"wave.count\". type is bool, "
           "int, float, string, color, file, object, or the name of an enum or class; left out, an existing "
           "property keeps its type, and a new one is text. The same property changed again at once is the same "
           "undo step.",
           {TplId("template", "The template."),
            MakeParam("name", ParamType::Text, "The property's name.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            TplWords("value", "Its value (flags: values joined by commas)."),
            TplWords("type", "Its type (left out: as it is, or text for a new one)."),
            FlagParam("remove", "Take the property out.", "false")},
           [parts](const Args& a) { return TplProperty(parts, a); }, ready, Flags::Recorded);
  // The one command here that's marked as changing nothing, so it has no undo step below.
  Register(parts.context.Registry(), "map.templates", "List templates",
           "The map's object templates: a line each, id shape \"name\" class, size, and how many copies.", {},
           [parts](const Args&) { return TplList(parts); }, ready, Flags::ChangesNothing);
  Register(parts.context.Registry(), "map.object_reset", "Back to the template",
           "A template's copy as the template is again: what it changed is dropped (its place kept).",
           {TplId("id", "The copy.")}, [parts](const Args& a) { return TplReset(parts, a); }, ready, Flags::Recorded);
  Register(parts.context.Registry(), "map.object_detach", "Cut loose from the template",
           "A template's copy made an ordinary object with what it has now: the template no longer changes it.",
           {TplId("id", "The copy.")}, [parts](const Args& a) { return TplDetach(parts, a); }, ready, Flags::Recorded);
  Register(parts.context.Registry(), "map.template_delete", "Delete a template",
           "Removes a template from the map; its copies stay, as ordinary objects with what they have now. One "
           "undo step.",
           {TplId("template", "The template.")}, [parts](const Args& a) { return TplDelete(parts, a); }, ready,
           Flags::Recorded);
  // Each change is one step of the map's objects and templates, made by the registry.
  // A change of the same fields of one template again at once (a name
  // typed in the Templates list) joins the step it began.
  cmd::ScopeStep(parts.context.Registry(), "map.template_set", cmd::UndoScope::MapObjects,
                 cmd::FixedText("Change template"),
                 [](const Args& a) { return "template:" + a.Text("template") + ObjectFieldsKey(a); });
  // These have no merge key, unlike map.template_set: placing a template twice gives two steps to
  // undo.
  cmd::ScopeSteps(parts.context.Registry(), cmd::UndoScope::MapObjects, {
    {"map.template_make", "Make a template"},
    {"map.template_place", "Place a template's copy"},
    {"map.object_reset", "Back to the template"},
    {"map.object_detach", "Cut loose from the template"},
  });
  // A run of changes of one template's property (a number dragged, a text
  // typed) stays one step; the window ends the run when the field is let go.
  cmd::ScopeStep(parts.context.Registry(), "map.template_property", cmd::UndoScope::MapObjects,
                 cmd::FixedText("Template properties"), [](const Args& a) {
                   // Property "speed" of template 7 gives "template-property:7:speed". Another
                   // name or template gives another key and so a new step. The value isn't part of
                   // it, or each typed letter would be a step of its own. The prefix keeps these
                   // runs apart from map.template_set's, whose keys begin with "template:".
                   return "template-property:" + a.Text("template") + ":" + a.Text("name");
                 });
}

}  // namespace qrl::appcmd
