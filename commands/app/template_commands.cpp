// The object-template commands: making a template of an object, placing,
// changing and listing templates, and putting a copy back to its template or
// cutting it loose.
#include <optional>
#include <string>

#include "app/maps/map_layers.h"
#include "app/map_objects/object_templates.h"
#include "commands/app/app_command_frame.h"
#include "commands/app/template_commands.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Checks the arguments of the object-template commands and hands the work to the template
// functions, passing on their Result. A handler first makes sure that the template or object it
// was given exists, so a wrong id gets a sentence naming it, then calls the function that makes,
// places, changes, resets or detaches. They work on the session in front, which is used here
// without a null test: the ready check passed to AddTemplateCommands has to refuse when there is
// none. Listing goes straight to ListTemplates, as it takes no id.
Session& TplMap(App& app) { return *app.ActiveSession(); }

// The top of 4000000000 is past a signed 32-bit number's 2147483647, so the handlers read ids with
// ObjectIdArgument, not args.Int. The range starts at 1, which leaves out 0 as an id.
cmd::Param TplId(const char* name, const char* help) { return WholeParam(name, help, "", true, 1, 4000000000.0); }
// Not required and without a fallback, so the handlers can ask Given and tell a text left out from
// one given as empty.
cmd::Param TplWords(const char* name, const char* help) {
  return MakeParam(name, ParamType::Text, help, "", false, cmd::kNoMin, cmd::kNoMax, {});
}
// With the empty fallback, a left-out amount means "leave as it is" and has to be tested with
// Given. With "0", as for x and y, the handler can read the number straight away.
cmd::Param TplAmount(const char* name, const char* help, double min, double max, const char* fallback = "") {
  return MakeParam(name, ParamType::Number, help, fallback, false, min, max, {});
}

// The template argument's refusal when no template has it; empty otherwise.
std::string TplMissingTemplate(App& app, const Args& args) {
  const Session& map = TplMap(app);
  // A map without a document has no templates, so it gets the same refusal as an unknown id; the
  // order of the test keeps the null document from being followed.
  if (map.document && FindTemplate(map.document->templates, ObjectIdArgument(args, "template"))) return {};
  return "There's no template " + args.Text("template") + ".";
}

// The object argument's refusal when no object has it; empty otherwise.
std::string TplMissingObject(App& app, const Args& args, const char* name) {
  if (FindMapObject(TplMap(app).map.layers, ObjectIdArgument(args, name))) return {};
  return "There's no object " + args.Text(name) + ".";
}

Result TplMake(App& app, const Args& args) {
  if (std::string fault = TplMissingObject(app, args, "object"); !fault.empty()) return Result::Fail(fault);
  // No name and an empty name are passed on as different things: nullopt when the argument is left
  // out, an empty string when it was given as empty.
  return MakeTemplate(*app.mapObjects, TplMap(app), ObjectIdArgument(args, "object"),
                      args.Given("name") ? std::optional<std::string>(args.Text("name")) : std::nullopt);
}

Result TplPlace(App& app, const Args& args) {
  Session& map = TplMap(app);
  // Runs before the active layer is read below, since making sure of a layer may change which one
  // that is.
  EnsureMapLayer(map);
  // The layer is looked at before the template.
  const int32_t layer = args.Given("layer") ? args.Int("layer") : map.map.activeLayer;
  // One comparison covers both ends: a negative layer turns into a huge size_t and fails it, so -1
  // is refused as a layer past the end is. It has to stand first, as the second half indexes the
  // list.
  if (size_t(layer) >= map.map.layers.size() || !map.map.layers[size_t(layer)].IsObjectLayer())
    return Result::Fail("That isn't an object layer.");
  if (std::string fault = TplMissingTemplate(app, args); !fault.empty()) return Result::Fail(fault);
  return PlaceTemplateCopy(*app.mapObjects, map, ObjectIdArgument(args, "template"), args.Number("x"), args.Number("y"), layer);
}

Result TplSet(App& app, const Args& args) {
  if (std::string fault = TplMissingTemplate(app, args); !fault.empty()) return Result::Fail(fault);
  // Starts with nothing set and gets just the fields that were given: with w 32 and visible false,
  // those two are set and the other six stay unset. Without the Given tests a left-out width
  // couldn't be told from a width of 0, which the range allows.
  MapObjectChange c;
  if (args.Given("name")) c.name = args.Text("name");
  if (args.Given("class")) c.className = args.Text("class");
  if (args.Given("w")) c.w = args.Number("w");
  if (args.Given("h")) c.h = args.Number("h");
  if (args.Given("rotation")) c.rotation = args.Number("rotation");
  if (args.Given("tile")) c.tile = args.Int("tile");
  if (args.Given("text")) c.text = args.Text("text");
  if (args.Given("visible")) c.visible = args.Bool("visible");
  return ChangeTemplateFields(*app.mapObjects, TplMap(app), ObjectIdArgument(args, "template"), c);
}

Result TplList(App& app) {
  const Session& map = TplMap(app);
  // A named empty list lets the choice below pass a reference in both cases. A temporary in its
  // place would make the expression copy the whole template list.
  static const std::vector<MapObject> kNone;
  return Result::Ok(ListTemplates(map.document ? map.document->templates : kNone, map.map.layers));
}

// Tests that the object exists, not that it is a template's copy; that question is left to
// ResetToTemplate. TplDetach does the same with DetachFromTemplate.
Result TplReset(App& app, const Args& args) {
  if (std::string fault = TplMissingObject(app, args, "id"); !fault.empty()) return Result::Fail(fault);
  return ResetToTemplate(*app.mapObjects, TplMap(app), ObjectIdArgument(args, "id"));
}

Result TplDetach(App& app, const Args& args) {
  if (std::string fault = TplMissingObject(app, args, "id"); !fault.empty()) return Result::Fail(fault);
  return DetachFromTemplate(*app.mapObjects, TplMap(app), ObjectIdArgument(args, "id"));
}

}  // namespace

// The same ready check goes to all six commands, and the handlers count on it for the session in
// front. Five are registered as Recorded; map.templates just reads, so it is ChangesNothing.
void AddTemplateCommands(App& app, const cmd::ReadyCheck& ready) {
  Register(app.commands.registry, "map.template_make", "Make a template",
           "Keeps an object as a template of the map: copies of it can be placed anywhere (map.template_place), "
           "and changing the template (map.template_set) changes every copy except what a copy has changed "
           "itself. The object becomes its first copy. Returns the template's id.",
           {TplId("object", "The object."), TplWords("name", "The template's name (left out: the object's).")},
           [&app](const Args& a) { return TplMake(app, a); }, ready, Flags::Recorded);
  // The layer's range to 255 is wider than a map need be, so TplPlace still tests the number
  // against the map's own layers.
  Register(app.commands.registry, "map.template_place", "Place a template's copy",
           "Places a copy of a template on an object layer: it follows the template in everything but its place "
           "(and what it's given its own: map.object). Returns its id.",
           {TplId("template", "The template."), TplAmount("x", "Across, in the layer's pixels.", cmd::kNoMin, cmd::kNoMax, "0"),
            TplAmount("y", "Down (a tile's: its bottom-left).", cmd::kNoMin, cmd::kNoMax, "0"),
            WholeParam("layer", "The object layer (from 0; left out: the active one).", "", false, 0, 255)},
           [&app](const Args& a) { return TplPlace(app, a); }, ready, Flags::Recorded);
  // Visible has an empty fallback on purpose: with "true" there, changing just a width could also
  // show a hidden template.
  Register(app.commands.registry, "map.template_set", "Change a template",
           "Changes a template, and with it every copy (except what a copy has changed itself). What's left out "
           "stays as it is.",
           {TplId("template", "The template."), TplWords("name", "Its name."), TplWords("class", "Its class."),
            TplAmount("w", "Width.", 0, 10000000), TplAmount("h", "Height.", 0, 10000000),
            TplAmount("rotation", "Turned, degrees.", -360, 360),
            WholeParam("tile", "Tile templates: the tile.", "", false, 0, 1000000000),
            TplWords("text", "Text templates: the words."), FlagParam("visible", "Shown.", "")},
           [&app](const Args& a) { return TplSet(app, a); }, ready, Flags::Recorded);
  Register(app.commands.registry, "map.templates", "List templates",
           "The map's object templates: a line each, id shape \"name\" class, size, and how many copies.", {},
           [&app](const Args&) { return TplList(app); }, ready, Flags::ChangesNothing);
  Register(app.commands.registry, "map.object_reset", "Back to the template",
           "A template's copy as the template is again: what it changed is dropped (its place kept).",
           {TplId("id", "The copy.")}, [&app](const Args& a) { return TplReset(app, a); }, ready, Flags::Recorded);
  Register(app.commands.registry, "map.object_detach", "Cut loose from the template",
           "A template's copy made an ordinary object with what it has now: the template no longer changes it.",
           {TplId("id", "The copy.")}, [&app](const Args& a) { return TplDetach(app, a); }, ready, Flags::Recorded);
}

}  // namespace qrl::appcmd
