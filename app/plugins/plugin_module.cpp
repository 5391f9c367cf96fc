#include "app/plugins/plugin_module.h"

#include <algorithm>
#include <system_error>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "base/utf8.h"
#include "platform/settings.h"
#include "plugins/example_plugins.h"

namespace qrl {

namespace fs = std::filesystem;
using Plugin = PluginManager::Plugin;

namespace {

constexpr const char* kNoPlugins = "No plugins yet: Manage plugins adds the examples or makes a new one.";

// An entry that runs the command line `line` through the context.
MenuEntry MenuItemEntry(ModuleContext& context, std::string label, std::string id, std::string tooltip,
                        std::string line) {
  MenuEntry e;
  e.label = std::move(label);
  e.id = std::move(id);
  e.tooltip = std::move(tooltip);
  e.command = line;
  e.action = [&context, line](App&) { context.RunCommandLine(line); };
  return e;
}

MenuEntry SubmenuEntry(std::string label, std::vector<MenuEntry> children, std::string id = {}) {
  MenuEntry e;
  e.kind = MenuEntry::Kind::Submenu;
  e.label = std::move(label);
  e.children = std::move(children);
  e.id = std::move(id);
  return e;
}

MenuEntry KindEntry(MenuEntry::Kind kind, std::string label = {}) {
  MenuEntry e;
  e.kind = kind;
  e.label = std::move(label);
  e.ready = kind != MenuEntry::Kind::Text;
  return e;
}

// The path made absolute with "." and ".." resolved and the links of its
// existing part followed; empty when that fails.
fs::path Normalised(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return {};
  fs::path normal = fs::weakly_canonical(absolute, ec);
  return ec ? fs::path() : normal;
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

PluginModule::PluginModule(ModuleContext& context, ScriptModule& scripts) : context_(context), scripts_(scripts) {
  ScriptModule::Extension extension;
  // A plugin's file also reaches the `plugin` table.
  extension.fileNames = [this](const fs::path& file, ScriptNameIndex& names) {
    if (HoldingPlugin(file)) AddPluginNames(names);
  };
  extension.fileSaved = [this](const fs::path& file) { ReloadFile(file); };
  scripts.AddExtension(std::move(extension));
}

void PluginModule::Load() {
  if (!scripts_.engine) scripts_.BuildScriptEngine();
  if (!manager) {
    // Each plugin step is an undo group on the canvas in front when it
    // began, closed on the same canvas (when it is still open).
    auto begin = [this](const std::string& label) {
      Session* s = context_.ActiveSession();
      steps_.push_back(s);
      if (s) s->undo.BeginGroup(label, false);
    };
    auto end = [this] {
      if (steps_.empty()) return;
      Session* s = steps_.back();
      steps_.pop_back();
      for (const auto& open : context_.Sessions()) {
        if (open.get() == s) s->undo.EndGroup();
      }
    };
    auto report = [this](const std::string& text, bool error) {
      scripts_.ScriptLog(text, error ? 1 : 0);
      if (error) context_.SetStatus("Plugin: " + text);
    };
    manager = std::make_shared<PluginManager>(*scripts_.engine, context_, begin, end, report);
  }
  manager->ReadFolder(PluginsFolder(), ParsePluginsOff(context_.UserSettings().plugins_off));
}

void PluginModule::Release() { manager.reset(); }

PluginManager::Plugin* PluginModule::HoldingPlugin(const fs::path& file) const {
  if (!manager) return nullptr;
  const fs::path path = Normalised(file);
  if (path.empty()) return nullptr;
  for (const auto& p : manager->Plugins()) {
    const fs::path folder = Normalised(p->folder);
    if (folder.empty()) continue;
    const fs::path relative = path.lexically_relative(folder);
    if (!relative.empty() && relative.native().rfind("..", 0) != 0) return p.get();
  }
  return nullptr;
}

void PluginModule::ReloadFile(const fs::path& file) {
  Plugin* p = HoldingPlugin(file);
  if (!p || !p->enabled) return;
  if (manager->Reload(*p)) {
    context_.SetStatus("Reloaded the plugin " + p->name + ".");
  } else {
    context_.SetStatus("The plugin " + p->name + " didn't load: " + p->error);
  }
}

void PluginModule::AddPluginNames(std::map<std::string, std::vector<std::string>>& names) {
  std::vector<std::string>& globals = names[""];
  if (std::find(globals.begin(), globals.end(), "plugin") == globals.end()) {
    globals.insert(std::upper_bound(globals.begin(), globals.end(), std::string("plugin")), "plugin");
  }
  names["plugin"] = {"filter", "id", "menu", "name", "on", "panel", "version"};
}

// The menu items, filters and panels come as the plugins registered them
// (commands/registration.h), in the order of the plugins' list (a plugin
// reloaded keeps its place), each plugin's in the order it added them.
template <typename Record>
std::vector<Record> PluginModule::InPluginOrder(std::vector<Record> records) const {
  if (!manager) return records;
  const auto& plugins = manager->Plugins();
  const auto rank = [&plugins](const Record& r) {
    for (size_t i = 0; i < plugins.size(); ++i)
      if (plugins[i]->id == r.owner) return i;
    return plugins.size();
  };
  std::stable_sort(records.begin(), records.end(),
                   [&rank](const Record& a, const Record& b) { return rank(a) < rank(b); });
  return records;
}

std::vector<MenuEntry> PluginModule::FilterEntries() {
  std::vector<MenuEntry> entries;
  for (const FilterRecord& f : InPluginOrder(context_.Filters()))
    if (!f.owner.empty()) entries.push_back(MenuItemEntry(context_, f.label, f.id, f.tooltip, f.line));
  return entries;
}

std::vector<MenuEntry> PluginModule::MenuEntries() {
  std::vector<MenuEntry> entries;
  // A plugin's one item stands on its own; several go into a submenu of the
  // plugin's name.
  const std::vector<MenuItemRecord> added = InPluginOrder(context_.MenuItemsAt("Plugins"));
  for (size_t i = 0; i < added.size();) {
    size_t end = i + 1;
    while (end < added.size() && !added[i].owner.empty() && added[end].owner == added[i].owner) ++end;
    std::vector<MenuEntry> items;
    for (size_t k = i; k < end; ++k)
      items.push_back(MenuItemEntry(context_, added[k].label, added[k].line, added[k].tooltip, added[k].line));
    if (items.size() == 1) entries.push_back(std::move(items[0]));
    else entries.push_back(SubmenuEntry(added[i].ownerName, std::move(items), added[i].owner));
    i = end;
  }
  std::vector<MenuEntry> panelItems;
  for (const PanelRecord& p : InPluginOrder(context_.Panels())) {
    if (p.owner.empty()) continue;  // a built-in window's, listed in its own menu
    MenuEntry e = MenuItemEntry(context_, p.title, p.id, {}, p.line);
    e.checkable = true;
    e.ticked = p.shown && p.shown();
    panelItems.push_back(std::move(e));
  }
  const std::vector<MenuEntry> filterItems = FilterEntries();
  const bool filters = !filterItems.empty(), panels = !panelItems.empty();
  const bool items = !entries.empty();
  if (items && (filters || panels)) entries.push_back(KindEntry(MenuEntry::Kind::Separator));
  if (filters) entries.push_back(SubmenuEntry("Filters", filterItems));
  if (panels) entries.push_back(SubmenuEntry("Panels", std::move(panelItems)));
  if (!items && !filters && !panels) entries.push_back(KindEntry(MenuEntry::Kind::Text, kNoPlugins));
  entries.push_back(KindEntry(MenuEntry::Kind::Separator));
  entries.push_back(MenuItemEntry(context_, "Manage plugins...", {},
                                  "Turn plugins on and off, reload them after editing, make a new one or add the "
                                  "examples.",
                                  "plugins.manage"));
  entries.push_back(MenuItemEntry(context_, "Reload plugins", {}, {}, "plugins.reload"));
  entries.push_back(MenuItemEntry(context_, "Open the plugins folder", {}, {}, "plugins.open_folder"));
  return entries;
}

// ---- the Plugins window ----

void PluginModule::SetEnabled(Plugin& plugin, bool on) {
  plugin.enabled = on;
  if (on) manager->RunMain(plugin);
  else manager->Unload(plugin);
  context_.UserSettings().plugins_off = PluginsOffText(manager->Plugins());
  context_.SaveSettings();
}

void PluginModule::ReloadOne(Plugin& plugin) {
  if (!plugin.enabled) return;
  if (manager->Reload(plugin)) context_.SetStatus("Reloaded " + plugin.name + ".");
  else context_.SetStatus(plugin.name + " didn't load: " + plugin.error);
}

void PluginModule::ReloadAll() {
  Load();
  context_.SetStatus("Plugins reloaded.");
}

void PluginModule::AddExamples() {
  WritePluginFiles(ExamplePlugins(), false);
  Load();
  context_.SetStatus("Added the example plugins: Star tools, Retro filters and Layer tools.");
}

bool PluginModule::MakeNewPlugin(const std::string& name) {
  if (Blank(name)) return false;
  const std::vector<PluginFile> files = NewPluginTemplate(name, "");
  const std::string folderName = files.front().path.substr(0, files.front().path.find('/'));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(PluginsFolder() / PathFromUtf8(folderName), ec))) {
    context_.SetStatus("There's already a plugin folder called " + folderName + ".");
    return false;
  }
  WritePluginFiles(files, true);
  Load();
  scripts_.OpenScriptInConsole(PluginsFolder() / PathFromUtf8(files.back().path));
  context_.SetStatus("Made the plugin " + name + ": its main.luau is open in the script console.");
  newName.fill(0);
  return true;
}

void PluginModule::OpenFolder() {
  const fs::path folder = PluginsFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (context_.Hooks().openExternal) context_.Hooks().openExternal(PathToUtf8(folder));
}

// ---- the plugin filter dialog ----

void PluginModule::OpenFilterDialog(const std::string& pluginId, size_t filter) {
  Plugin* p = manager ? manager->Find(pluginId) : nullptr;
  if (!p || !p->loaded || filter >= p->filters.size()) return;
  Session* s = FrontWith(context_, ContentPart::Pixels);
  if (!s || !s->document) {
    context_.SetStatus("Plugin filters work on a picture's active layer: open a picture first.");
    return;
  }
  DialogClose();  // a preview of an earlier filter never stays behind
  dialog = PluginFilterDialog();
  dialog.pluginId = pluginId;
  dialog.filter = filter;
  for (const PluginManager::Setting& setting : p->filters[filter].settings) dialog.values[setting.name] = setting.value;
  dialog.session = s;
  ActiveLayerBytes(*s->document, dialog.layerCopy);
  dialog.openRequest = true;
}

Session* PluginModule::DialogSession() const {
  for (const auto& open : context_.Sessions()) {
    if (open.get() == dialog.session && open->document) return open.get();
  }
  return nullptr;
}

const PluginManager::Filter* PluginModule::DialogFilter() {
  Plugin* p = manager ? manager->Find(dialog.pluginId) : nullptr;
  if (!p || !p->loaded || dialog.filter >= p->filters.size()) return nullptr;
  Session* s = DialogSession();
  if (!s || context_.ActiveSession() != s) return nullptr;
  return &p->filters[size_t(dialog.filter)];
}

// Writes into the dialog's own picture, whichever canvas is in front: the
// preview and the layer's own pixels go back where they were taken from.
std::string PluginModule::WriteToDialogPicture(const std::vector<uint8_t>& bytes, const char* label) {
  Session* s = DialogSession();
  if (!s) return "the picture has gone.";
  Document* doc = s->document.get();
  ScriptEngine::Host host;
  host.activeDocument = [doc] { return doc; };
  host.selection = [s]() -> const Selection* { return &s->selection; };
  host.undoStack = [s] { return &s->undo; };
  if (label) host.redraw = [doc] { doc->changed = true; };
  return SetActiveLayerBytes(host, bytes.data(), bytes.size(), label);
}

bool PluginModule::DialogRun() {
  Plugin* p = manager ? manager->Find(dialog.pluginId) : nullptr;
  Session* s = DialogSession();
  cmd::Result r = cmd::Result::Fail("The plugin isn't loaded.");
  std::vector<uint8_t> out;
  if (p && s) {
    const Document& doc = *s->document;
    r = manager->RunFilter(*p, size_t(dialog.filter), dialog.values, dialog.layerCopy, doc.width, doc.height,
                           doc.IsTrueColour(), doc.PaletteSize(), out);
  }
  if (r.ok) {
    dialog.error.clear();
    dialog.result = std::move(out);
  } else {
    dialog.error = r.message;
    dialog.result.clear();
  }
  return r.ok;
}

void PluginModule::DialogPreview() {
  if (!dialog.dirty || !dialog.preview) return;
  dialog.dirty = false;
  if (!DialogRun()) return;
  std::string error = WriteToDialogPicture(dialog.result, nullptr);
  if (error.empty()) dialog.previewShown = true;
  else dialog.error = error;
}

void PluginModule::DialogSetPreview(bool on) {
  dialog.preview = on;
  if (!on) {
    if (dialog.previewShown) WriteToDialogPicture(dialog.layerCopy, nullptr);
    dialog.previewShown = false;
  }
  dialog.dirty = true;
}

bool PluginModule::DialogApply() {
  const PluginManager::Filter* filter = DialogFilter();
  if (!filter) {
    DialogClose();
    return true;
  }
  const std::string name = filter->name;
  bool have = dialog.preview && !dialog.dirty && !dialog.result.empty();
  if (!have) have = DialogRun();
  const std::vector<uint8_t> output = have ? dialog.result : std::vector<uint8_t>();
  DialogClose();
  if (!have) return false;
  Session* s = DialogSession();
  const std::string label = "Plugin filter: " + name;
  s->undo.BeginGroup(label, false);
  const std::string error = WriteToDialogPicture(output, label.c_str());
  s->undo.EndGroup();
  context_.SetStatus(error.empty() ? name + " applied (one undo step)." : name + ": " + error);
  return true;
}

void PluginModule::DialogClose() {
  if (dialog.previewShown && DialogSession()) WriteToDialogPicture(dialog.layerCopy, nullptr);
  dialog.previewShown = false;
}

}  // namespace qrl
