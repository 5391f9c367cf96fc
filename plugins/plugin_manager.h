#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registration.h"
#include "commands/registry.h"
#include "script/script_engine.h"

namespace qrl {

class PluginUi;

// The plugins: folders in the plugins folder, each with "plugin.json" and a
// Luau main file. The manager reads the folder, runs each enabled plugin's
// main file once in an environment of its own inside the one script engine,
// and keeps what it declared through the `plugin` table: menu items, panels
// and filters. A loaded plugin's menu items and filters are commands of the
// registry ("plugin.<id>_<label>"), so menus, the palette, macros, scripts,
// MCP and the assistant run them alike. Its commands, menu items, panels and
// filters reach the program through the Registration it is handed (the App's
// module context, commands/registration.h), by the calls a built-in module
// makes, under the plugin's id as their owner. Unloading takes all of it
// away again: commands, records, handlers and tasks, stored functions and
// the environment.
//
// A plugin reaches the editor only through `qrl`, `plugin` and `ui`: the
// engine's sandbox has no files, processes or loaders. Every call into a
// plugin runs under a time limit as the owner "plugin:<id>". Nothing here
// throws; a plugin that fails keeps its reason in its error text and every
// other plugin goes on working. Main thread only.
class PluginManager : public std::enable_shared_from_this<PluginManager> {
 public:
  enum class SettingType : int32_t { Number = 0, Int = 1, Bool = 2, Colour = 3, Choice = 4 };

  struct Setting {
    std::string name, label, help;
    SettingType type = SettingType::Number;
    double min = 0, max = 100;
    double value = 0;  // the default; for a choice the index of the default choice
    std::vector<std::string> choices;
  };
  struct MenuItem {
    std::string label, help;
    std::string command;  // the registered command's name; empty until registered
    int32_t run = 0;      // registry reference of the run function
  };
  struct Panel {
    std::string title;
    int32_t draw = 0;
    bool open = true;   // the panel's window starts open
    std::string error;  // of the draw that failed; while set the panel isn't drawn
  };
  struct Filter {
    std::string name, help, command;
    std::vector<Setting> settings;
    int32_t apply = 0;
  };
  struct Plugin {
    std::string id;  // from the folder's name; unique in the list
    std::string name, version, author, description;
    std::string main = "main.luau";  // relative to the folder, UTF-8
    std::filesystem::path folder;
    bool enabled = true;
    bool loaded = false;
    std::string error;        // why it isn't loaded
    int32_t environment = 0;  // its environment in the engine; 0 none
    int32_t ui = 0;           // registry reference of its `ui` table; 0 none
    std::vector<MenuItem> menuItems;
    std::vector<Panel> panels;
    std::vector<Filter> filters;
    std::vector<int32_t> references;  // every stored function, released on unload
  };
  // A filter's values by setting name.
  using Values = std::map<std::string, double>;

  using BeginStep = std::function<void(const std::string& label)>;
  using EndStep = std::function<void()>;
  using Report = std::function<void(const std::string& text, bool error)>;

  // Main time limits, in seconds.
  static constexpr double kLoadLimit = 5;
  static constexpr double kRunLimit = 30;
  static constexpr double kDrawLimit = 0.5;

  PluginManager(ScriptEngine& engine, Registration& host, BeginStep beginStep, EndStep endStep, Report report);
  // Unloads every plugin in list order.
  ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Forgets every plugin and lists the folder again (real sub-folders only,
  // never links; in code order of their names), then loads every enabled
  // plugin without an error.
  void ReadFolder(const std::filesystem::path& folder, const std::set<std::string>& off);
  Plugin* Find(std::string_view id);
  const std::vector<std::unique_ptr<Plugin>>& Plugins() const { return plugins_; }

  // Runs the main file in a new environment; true when it loaded, else the
  // error text says why. Whatever it had loaded before goes first.
  bool RunMain(Plugin& plugin);
  ScriptEngine::RunResult Load(Plugin& plugin, const std::string& mainText);
  // Safe on a plugin that isn't loaded; keeps enabled and error.
  void Unload(Plugin& plugin);
  // Reads the manifest again (a bad one changes nothing) and runs main.
  bool Reload(Plugin& plugin);

  // The free command name for a record's label ("plugin.<id>_<label>", then
  // "_2", "_3" ... while taken).
  std::string CommandId(const Plugin& plugin, const std::string& label) const;
  cmd::Result RunMenuItem(Plugin& plugin, size_t index);
  // Draws a panel through `ui`; a failure goes into the panel's error text.
  void DrawPanel(Plugin& plugin, size_t index, PluginUi& ui);
  // Runs a filter on a copy of layer bytes; on success `out` holds as many
  // bytes as `in`. Opens no undo step.
  cmd::Result RunFilter(Plugin& plugin, size_t index, const Values& values, const std::vector<uint8_t>& in,
                        int32_t width, int32_t height, bool trueColour, int32_t colours, std::vector<uint8_t>& out);
  // Runs a filter on the active picture's active layer and writes it back.
  cmd::Result RunFilterCommand(Plugin& plugin, size_t index, const Values& values);

  ScriptEngine& engine;
  Registration& host;

 private:
  void Register(Plugin& plugin);
  cmd::Command FilterCommand(const Plugin& plugin, size_t index);
  void Begin(const std::string& label) const;
  void End() const;

  BeginStep beginStep_;
  EndStep endStep_;
  Report report_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The plugin whose main file runs now; null at all other times.
extern PluginManager::Plugin* LoadingPlugin;
// The widget interface of the panel being drawn; null at all other times.
extern PluginUi* CurrentPluginUi;

// The command lines of a plugin's filter and panel as the program's menus
// run them: the filter's dialog opened ("plugins.filter"), the panel shown
// or hidden ("plugins.panel").
std::string PluginFilterLine(const std::string& pluginId, size_t filter);
std::string PluginPanelLine(const std::string& pluginId, size_t panel);

// An id from a folder or label: ASCII letters and digits in lower case, any
// run of other bytes one underscore (none leading or trailing); "plugin"
// when nothing is left.
std::string PluginId(std::string_view text);
// The same with another joiner and fallback (PluginFolderName uses "-").
std::string SlugText(std::string_view text, char joiner, std::string_view fallback);
// The whole file, byte for byte; false when it can't be opened or isn't a
// regular file, or is larger than 16 MB.
bool ReadTextFile(const std::filesystem::path& path, std::string& out);
// "%.0f" of a whole value below 1e15, else "%g".
std::string ShortNumberText(double value);
// The ids in a "plugins_off" text: the non-empty pieces between commas.
std::set<std::string> ParsePluginsOff(std::string_view text);
// The "plugins_off" text of a list: ids of the plugins turned off, by commas.
std::string PluginsOffText(const std::vector<std::unique_ptr<PluginManager::Plugin>>& plugins);
// What a plugin adds: "1 menu item, 1 panel", "2 filters", "nothing yet".
std::string PluginSummary(const PluginManager::Plugin& plugin);
// The plugins folder: "plugins" in the user-data folder.
std::filesystem::path PluginsFolder();

// Puts the `plugin` global and the `ui` table of a plugin into its
// environment's thread (plugins/plugin_tables.cpp); false when Luau couldn't.
bool PushPluginTables(ScriptEngine& engine, lua_State* thread, PluginManager::Plugin& plugin);

}  // namespace qrl
