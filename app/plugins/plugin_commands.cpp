// The Plugins menu's commands: the Plugins window, reloading, the plugins
// folder, a plugin filter's dialog and its Apply, and a plugin panel shown or
// hidden, so a macro or an outside client does what the menu does.
#include <charconv>
#include <string>
#include <system_error>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "commands/command_parts.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::Result;
using Plugin = PluginManager::Plugin;

constexpr const char* kPictureFirst = "Plugin filters work on a picture's active layer: open a picture first.";

// The loaded plugin the call names, or null with the reason in `error`.
Plugin* NamedPlugin(PluginModule& plugins, const Args& args, std::string& error) {
  const std::string id = args.Text("plugin");
  Plugin* p = plugins.manager ? plugins.manager->Find(id) : nullptr;
  if (!p) error = "There's no plugin \"" + id + "\".";
  else if (!p->loaded) error = "The plugin " + p->name + " isn't loaded.";
  return p && p->loaded ? p : nullptr;
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The loaded plugin with the filter `index` names, when a picture is in
// front for it; null with the reason in `error`.
Plugin* NamedFilter(PluginModule& plugins, const ModuleContext& context, const Args& args, std::string& error) {
  Plugin* p = NamedPlugin(plugins, args, error);
  if (!p) return nullptr;
  if (args.Int("index") >= int64_t(p->filters.size())) {
    error = "The plugin " + p->name + " has " + Count(p->filters.size(), "filter", "filters") + ".";
    return nullptr;
  }
  const Session* s = FrontWith(context, ContentPart::Pixels);
  if (!s || !s->document) {
    error = kPictureFirst;
    return nullptr;
  }
  return p;
}

Result OpenFilter(PluginModule& plugins, ModuleContext& context, const Args& args) {
  std::string error;
  Plugin* p = NamedFilter(plugins, context, args, error);
  if (!p) return Result::Fail(error);
  plugins.OpenFilterDialog(p->id, size_t(args.Int("index")));
  return Result::Ok();
}

// Every plugin, or the one named (a plugin that is off stays as it is).
Result Reload(PluginModule& plugins, const Args& args) {
  if (!args.Given("plugin")) return plugins.ReloadAll(), Result::Ok();
  Plugin* p = plugins.manager ? plugins.manager->Find(args.Text("plugin")) : nullptr;
  if (!p) return Result::Fail("There's no plugin \"" + args.Text("plugin") + "\".");
  if (!p->enabled) return Result::Ok();  // as its Reload in the Plugins window: nothing to run
  plugins.ReloadOne(*p);
  return p->loaded ? Result::Ok() : Result::Fail(p->name + " didn't load: " + p->error);
}

Result ShowPanel(PluginModule& plugins, const Args& args) {
  std::string error;
  Plugin* p = NamedPlugin(plugins, args, error);
  if (!p) return Result::Fail(error);
  const int32_t index = args.Int("index");
  if (index >= int64_t(p->panels.size()))
    return Result::Fail("The plugin " + p->name + " has " + Count(p->panels.size(), "panel", "panels") + ".");
  bool& open = p->panels[size_t(index)].open;
  open = args.Given("on") ? args.Bool("on") : !open;
  return Result::Ok();
}

// The `values` text of plugins.filter_apply: "name=value" for each setting,
// joined by ";", the shortest numbers that read back the same.
std::string ValuesText(const PluginManager::Values& values) {
  std::string text;
  for (const auto& [name, value] : values) {
    char number[32];
    const std::to_chars_result end = std::to_chars(number, number + sizeof number, value);
    if (!text.empty()) text += ';';
    text += name + "=" + std::string(number, end.ptr);
  }
  return text;
}

// Reads a `values` text into the filter's settings; false with the reason
// when a setting is not the filter's or a value is no number.
bool ReadValues(const std::string& text, const PluginManager::Filter& filter, PluginManager::Values& values,
                std::string& error) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    at = end + 1;
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    const std::string name = pair.substr(0, equals);
    const PluginManager::Setting* setting = nullptr;
    for (const PluginManager::Setting& s : filter.settings)
      if (s.name == name) setting = &s;
    if (!setting) {
      error = "The filter " + filter.name + " has no setting \"" + name + "\".";
      return false;
    }
    const std::string number = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
    double value = 0;
    const std::from_chars_result read = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || read.ec != std::errc() || read.ptr != number.data() + number.size()) {
      error = "The setting \"" + name + "\" takes a number.";
      return false;
    }
    values[name] = value;
  }
  return true;
}

// The filter dialog's Apply: the filter named, on the picture in front, with
// the settings given (the others as the dialog has them, or their defaults),
// as one undo step.
Result ApplyFilter(PluginModule& plugins, ModuleContext& context, const Args& args) {
  std::string error;
  Plugin* p = NamedFilter(plugins, context, args, error);
  if (!p) return Result::Fail(error);
  const int32_t index = args.Int("index");
  const Session* s = context.ActiveSession();
  PluginFilterDialog& d = plugins.dialog;
  const bool open = d.pluginId == p->id && d.filter == uint64_t(index) && d.session == s;
  PluginManager::Values values = open ? d.values : PluginManager::Values();
  if (!ReadValues(args.Text("values"), p->filters[size_t(index)], values, error)) return Result::Fail(error);
  if (!open) {
    plugins.OpenFilterDialog(p->id, size_t(index));
    d.openRequest = false;
  }
  for (const auto& [name, value] : values) {
    if (d.values[name] == value) continue;
    d.values[name] = value;
    d.dirty = true;
  }
  if (!plugins.DialogApply()) return Result::Fail(d.error.empty() ? "The filter didn't run." : d.error);
  return Result::Ok();
}

}  // namespace

std::string PluginModule::FilterApplyLine(const PluginFilterDialog& dialog) {
  return cmd::FormatLine("plugins.filter_apply", {{"plugin", dialog.pluginId},
                                                  {"index", std::to_string(dialog.filter)},
                                                  {"values", ValuesText(dialog.values)}});
}

void PluginModule::RegisterCommands() {
  using cmd::Flags;
  using cmd::Register;
  using cmd::ParamType;
  cmd::Registry& r = context_.Registry();
  const cmd::Param plugin = cmd::MakeParam("plugin", ParamType::Text, "The plugin's id (its folder's name).", "",
                                           true, cmd::kNoMin, cmd::kNoMax, {});
  Register(r, "plugins.manage", "Manage plugins",
           "Opens the Plugins window: turn plugins on and off, reload them after editing, make a new one or add the "
           "examples.",
           {}, [this](const Args&) { return showWindow = true, Result::Ok(); }, {}, Flags::Neither);
  Register(r, "plugins.reload", "Reload plugins",
           "Reads the plugins folder again and runs every plugin that is on afresh; with a plugin named, runs only "
           "that one afresh, as its Reload in the Plugins window does.",
           {cmd::MakeParam("plugin", ParamType::Text, "The plugin's id (left out: every plugin).", "", false,
                           cmd::kNoMin, cmd::kNoMax, {})},
           [this](const Args& a) { return Reload(*this, a); }, {}, Flags::Recorded);
  Register(r, "plugins.open_folder", "Open the plugins folder",
           "Shows the plugins folder (made when missing) in the desktop's file manager.", {},
           [this](const Args&) { return OpenFolder(), Result::Ok(); }, {}, Flags::Neither);
  // Which plugins' code runs is the person's choice: no assistant may turn
  // one on or off.
  Register(r, "plugins.enable", "Turn a plugin on or off",
           "Turns a plugin on (its main.luau runs) or off (its menu items, panels, filters and commands go), as its "
           "box in the Plugins window does; remembered across runs.",
           {plugin, cmd::FlagParam("on", "On or off.", "true")},
           [this](const Args& a) {
             Plugin* p = manager ? manager->Find(a.Text("plugin")) : nullptr;
             if (!p) return Result::Fail("There's no plugin \"" + a.Text("plugin") + "\".");
             SetEnabled(*p, a.Bool("on"));
             return Result::Ok();
           },
           {}, Flags::Recorded);
  r.commands.back().user_only = true;
  // They write plugins into the plugins folder and run them, or open one's
  // file: not recorded, so an assistant needs the highest access for them.
  Register(r, "plugins.add_examples", "Add the example plugins",
           "Puts the example plugins (Star tools, Retro filters and Layer tools) into the plugins folder, leaving "
           "ones already there as they are, and reloads the plugins.",
           {}, [this](const Args&) { return AddExamples(), Result::Ok(); }, {}, Flags::Neither);
  Register(r, "plugins.new", "New plugin",
           "Makes a plugin from the template, with a menu item, a panel and a filter to start from, and opens its "
           "main.luau in the script console.",
           {cmd::MakeParam("name", ParamType::Text, "The plugin's name.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [this](const Args& a) {
             if (MakeNewPlugin(a.Text("name"))) return Result::Ok();
             return Result::Fail(a.Text("name").find_first_not_of(' ') == std::string::npos
                                     ? std::string("A new plugin needs a name.")
                                     : context_.StatusText());
           },
           {}, Flags::Neither);
  Register(r, "plugins.edit", "Edit a plugin",
           "Opens the plugin's main.luau in the script console (saving it there reloads the plugin).", {plugin},
           [this](const Args& a) {
             Plugin* p = manager ? manager->Find(a.Text("plugin")) : nullptr;
             if (!p) return Result::Fail("There's no plugin \"" + a.Text("plugin") + "\".");
             scripts_.OpenScriptInConsole(p->folder / PathFromUtf8(p->main));
             return Result::Ok();
           },
           {}, Flags::Neither);
  Register(r, "plugins.filter", "Plugin filter",
           "Opens the dialog of a plugin's filter on the active layer of the picture in front; its Apply is one "
           "undo step.",
           {plugin, cmd::WholeParam("index", "The filter's number in the plugin, from 0.", "0", false, 0,
                                       cmd::kNoMax)},
           [this](const Args& a) { return OpenFilter(*this, context_, a); }, {}, Flags::Neither);
  Register(r, "plugins.filter_apply", "Apply a plugin filter",
           "Runs a plugin's filter on the active layer of the picture in front with the settings given, as its "
           "dialog's Apply does: one undo step.",
           {plugin, cmd::WholeParam("index", "The filter's number in the plugin, from 0.", "0", false, 0,
                                       cmd::kNoMax),
            cmd::MakeParam("values", ParamType::Text,
                           "The settings, \"name=value\" joined by \";\" (left out: as the dialog has them, or the "
                           "defaults).",
                           "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [this](const Args& a) { return ApplyFilter(*this, context_, a); }, {}, Flags::Recorded);
  Register(r, "plugins.panel", "Show a plugin panel",
           "Shows or hides one of a plugin's panels (left out \"on\": the other way round).",
           {plugin, cmd::WholeParam("index", "The panel's number in the plugin, from 0.", "0", false, 0,
                                       cmd::kNoMax),
            cmd::FlagParam("on", "Shown or hidden (left out: the other way round).", "")},
           [this](const Args& a) { return ShowPanel(*this, a); }, {}, Flags::Recorded);
}

void PluginModule::Register(ModuleContext& context) {
  context.AddCommands("plugins", [this] { RegisterCommands(); });
}

}  // namespace qrl
