#pragma once
// The application's side of plugins: the one plugin manager, loaded at start
// and on request; the Plugins menu and the "Plugin filters" entries as menu
// data; what the Plugins window does; a plugin reloaded when the console
// saves one of its files; and the steps of the plugin filter dialog (open,
// run, preview, apply, cancel), which the window side only draws
// (panels/plugins/plugin_windows.cpp). Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/menu_items.h"
#include "app/module.h"
#include "plugins/plugin_manager.h"

namespace qrl {

class App;
class ModuleContext;
class ScriptModule;
struct Session;

// The plugin filter dialog's state: one for the whole application.
struct PluginFilterDialog {
  std::string pluginId;
  uint64_t filter = 0;
  PluginManager::Values values;
  std::vector<uint8_t> layerCopy;  // the active layer when the dialog opened
  std::vector<uint8_t> result;     // of the last run that succeeded
  Session* session = nullptr;      // not owned; checked against the open sessions before use
  bool preview = true;
  bool dirty = true;         // the settings changed since the last run
  bool openRequest = false;  // the next frame opens the popup
  bool previewShown = false; // the layer holds the result, written without an undo step
  std::string error;
};

class PluginModule : public Module {
 public:
  // Reaches the canvases, the registry, the settings and the status line
  // through the context; runs the plugins in the scripts module's engine,
  // and tells it what a plugin's file reaches and reloads a plugin whose
  // file the console saved.
  PluginModule(ModuleContext& context, ScriptModule& scripts);

  // Null until Load first runs; made again only when the script engine was.
  std::shared_ptr<PluginManager> manager;
  bool showWindow = false;  // the Plugins window
  PluginFilterDialog dialog;
  std::array<char, 64> newName{};  // the Plugins window's "New plugin..." name

  // Adds the Plugins menu's commands (plugins.manage, plugins.reload,
  // plugins.open_folder, plugins.filter, plugins.filter_apply, plugins.panel).
  void Register(ModuleContext& context) override;
  void RegisterCommands();
  // The line the filter dialog's Apply runs: its filter with its settings.
  static std::string FilterApplyLine(const PluginFilterDialog& dialog);

  // Makes the engine and the manager when missing and reads the plugins
  // folder again with the plugins the settings turn off.
  void Load();
  // Unloads every plugin (at shutdown).
  void Release();
  // Reloads the plugin whose folder holds the file, when it is on.
  void ReloadFile(const std::filesystem::path& file);
  // The plugin whose folder holds the file, or null.
  PluginManager::Plugin* HoldingPlugin(const std::filesystem::path& file) const;
  // Adds what a plugin's files reach besides a script's (the `plugin`
  // table) to the names the script checker knows.
  static void AddPluginNames(std::map<std::string, std::vector<std::string>>& names);

  // The Plugins menu's entries, and the plugin filters' entries (each opens
  // the dialog) for the Image menu's "Plugin filters" and the Plugins menu's
  // "Filters".
  std::vector<MenuEntry> MenuEntries();
  std::vector<MenuEntry> FilterEntries();

  // What the Plugins window does.
  void SetEnabled(PluginManager::Plugin& plugin, bool on);
  void ReloadOne(PluginManager::Plugin& plugin);
  void ReloadAll();
  void AddExamples();
  // True when the plugin was made (its main file is then open in the console).
  bool MakeNewPlugin(const std::string& name);
  void OpenFolder();

  // The plugin filter dialog's steps.
  void OpenFilterDialog(const std::string& pluginId, size_t filter);
  // The dialog's filter while its plugin, filter and session are all there.
  const PluginManager::Filter* DialogFilter();
  // Runs the filter on the layer copy; the result or the error kept.
  bool DialogRun();
  // Runs it when the settings changed and Preview is on, and shows it.
  void DialogPreview();
  void DialogSetPreview(bool on);
  // Apply: false while the run fails (the dialog stays open).
  bool DialogApply();
  // Cancel, Escape, or the plugin or picture gone: the layer's own pixels back.
  void DialogClose();

  // The window side, once a frame (panels/plugins/plugin_windows.cpp): the
  // open panels' windows, the Plugins window and the filter dialog.
  void Draw(App& app);

 private:
  template <typename Record>
  std::vector<Record> InPluginOrder(std::vector<Record> records) const;
  Session* DialogSession() const;
  std::string WriteToDialogPicture(const std::vector<uint8_t>& bytes, const char* label);
  ModuleContext& context_;
  ScriptModule& scripts_;
  std::vector<Session*> steps_;  // the canvases the open plugin steps are on
};

}  // namespace qrl
