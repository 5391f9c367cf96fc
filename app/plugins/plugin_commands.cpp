// The Plugins menu's commands: the Plugins window, reloading, the plugins
// folder, a plugin filter's dialog and a plugin panel shown or hidden, so a
// macro or an outside client does what the menu does.
#include <string>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/plugins/plugin_module.h"
#include "app/session.h"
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

Result OpenFilter(PluginModule& plugins, ModuleContext& context, const Args& args) {
  std::string error;
  Plugin* p = NamedPlugin(plugins, args, error);
  if (!p) return Result::Fail(error);
  const int32_t index = args.Int("index");
  if (index >= int64_t(p->filters.size()))
    return Result::Fail("The plugin " + p->name + " has " + Count(p->filters.size(), "filter", "filters") + ".");
  const Session* s = context.ActiveSession();
  if (!s || s->Kind().Has(ContentPart::Map) || !s->document) return Result::Fail(kPictureFirst);
  plugins.OpenFilterDialog(p->id, size_t(index));
  return Result::Ok();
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

}  // namespace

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
           "Reads the plugins folder again and runs every plugin that is on afresh.", {},
           [this](const Args&) { return ReloadAll(), Result::Ok(); }, {}, Flags::Recorded);
  Register(r, "plugins.open_folder", "Open the plugins folder",
           "Shows the plugins folder (made when missing) in the desktop's file manager.", {},
           [this](const Args&) { return OpenFolder(), Result::Ok(); }, {}, Flags::Neither);
  Register(r, "plugins.filter", "Plugin filter",
           "Opens the dialog of a plugin's filter on the active layer of the picture in front; its Apply is one "
           "undo step.",
           {plugin, cmd::WholeParam("index", "The filter's number in the plugin, from 0.", "0", false, 0,
                                       cmd::kNoMax)},
           [this](const Args& a) { return OpenFilter(*this, context_, a); }, {}, Flags::Neither);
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
