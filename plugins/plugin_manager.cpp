/*
 * Finds plugin folders, runs their main files and joins what they declared to the host's commands,
 * menus, panels and filters. ReadFolder builds the whole list first and then hands the enabled
 * plugins without an error to RunMain, which clears old state, loads the text and calls Register
 * only on success. The handlers Register makes keep an id and an index, look the plugin up again
 * through Find, and end in RunMenuItem or RunFilterCommand. Unload undoes these steps and also
 * cleans up after a failed load. Calls into Luau go through an OwnerScope, so the engine can tell
 * whose handlers to stop.
 */
#include "plugins/plugin_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/json.h"
#include "base/utf8.h"
#include "document/document.h"
#include "commands/command_line.h"
#include "platform/folders.h"
#include "plugins/plugin_ui.h"
#include "script/script_internal.h"

namespace qrl {

// RunMain saves the old value and puts it back, so a load started inside another load leaves the
// outer plugin's pointer in place.
PluginManager::Plugin* LoadingPlugin = nullptr;
PluginUi* CurrentPluginUi = nullptr;

namespace {

// The limit is inclusive: a file of exactly 16 << 20 = 16777216 bytes is still read. The cast
// gives it the type file_size returns.
constexpr uintmax_t kMaxPluginFile = uintmax_t(16) << 20;
constexpr const char* kNotLoaded = "The plugin isn't loaded.";

// Built from the id alone, so two plugins with one id would share an owner. RunMain and Unload
// therefore check which of them Find returns before they touch the engine.
std::string Owner(const PluginManager::Plugin& plugin) { return "plugin:" + plugin.id; }

// Swaps the plugin's owner in for as long as it lives.
struct OwnerScope {
  // The swap happens while `previous` is initialised, so nested scopes each hold the owner they
  // replaced and restore it in reverse order.
  OwnerScope(ScriptEngine& e, const PluginManager::Plugin& plugin) : engine(e), previous(e.SwapOwner(Owner(plugin))) {}
  ~OwnerScope() { engine.SwapOwner(previous); }
  ScriptEngine& engine;
  std::string previous;
};

// Fills the manifest's fields when the text is a JSON object; the parser's
// message (empty for a value that isn't an object) otherwise.
bool ReadManifest(const std::string& text, PluginManager::Plugin& plugin, const std::string& defaultName,
                  std::string& message) {
  json::Value value;
  std::string error;
  if (!json::Parse(text, value, &error)) {
    message = error;
    return false;
  }
  if (value.type != json::Type::Object) {
    message.clear();
    return false;
  }
  // The id isn't read here: it stays the one made from the folder's name, whatever the manifest
  // calls the plugin.
  plugin.name = value.GetString("name", defaultName);
  plugin.version = value.GetString("version", "");
  plugin.author = value.GetString("author", "");
  plugin.description = value.GetString("description", "");
  plugin.main = value.GetString("main", "main.luau");
  return true;
}

std::string InvalidManifest(const std::string& message) { return "plugin.json isn't valid JSON: " + message + "."; }
std::string DuplicateIdText(const std::string& id) { return "another plugin has the id \"" + id + "\"."; }

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// A joiner is added only after a kept character, so none can lead and a run gives just one; a
// trailing one is popped at the end. With '_', "Star Tools!" becomes "star_tools_" and then
// "star_tools". The test below 128 keeps the bytes of a multi-byte UTF-8 character away from
// isalnum, whose answer for them depends on the locale.
std::string SlugText(std::string_view text, char joiner, std::string_view fallback) {
  std::string slug;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 128 && std::isalnum(c)) {
      slug += char(std::tolower(c));
    } else if (!slug.empty() && slug.back() != joiner) {
      slug += joiner;
    }
  }
  while (!slug.empty() && slug.back() == joiner) slug.pop_back();
  return slug.empty() ? std::string(fallback) : slug;
}

std::string PluginId(std::string_view text) { return SlugText(text, '_', "plugin"); }

// A regular file over the size plugin files may have.
static bool TooLargeToRead(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return !ec && size > kMaxPluginFile;
}

bool ReadTextFile(const std::filesystem::path& path, std::string& out) {
  std::error_code ec;
  // A pipe or a device named like a plugin file is never waited on.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPluginFile) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(size_t(size), '\0');
  in.read(out.data(), std::streamsize(size));
  // The file may have shrunk since its size was taken; cutting to the count really read keeps
  // padding zeros out of the text.
  out.resize(size_t(in.gcount()));
  return true;
}

// Gives 50 as "50", 0.25 as "0.25" and 1e15 as "1e+15". The other branch also takes infinities and
// NaN, and rounds to six significant digits, so 0.1234567 becomes "0.123457".
std::string ShortNumberText(double value) {
  char buf[64];
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%g", value);
  }
  return buf;
}

std::set<std::string> ParsePluginsOff(std::string_view text) {
  std::set<std::string> ids;
  size_t start = 0;
  // The end is included so that the piece after the last comma is seen. For "a,,b" the pieces
  // start at 0, 2 and 3; the middle one is empty and skipped, and start = 5 then ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) ids.emplace(text.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

// Commas need no escaping, since PluginId leaves only letters, digits and underscores in an id.
// ParsePluginsOff reads the text back, and its set drops an id that two folders share.
std::string PluginsOffText(const std::vector<std::unique_ptr<PluginManager::Plugin>>& plugins) {
  std::string text;
  for (const auto& p : plugins) {
    if (p->enabled) continue;
    if (!text.empty()) text += ",";
    text += p->id;
  }
  return text;
}

std::string PluginSummary(const PluginManager::Plugin& plugin) {
  std::vector<std::string> parts;
  if (!plugin.menuItems.empty()) parts.push_back(Plural(plugin.menuItems.size(), "menu item", "menu items"));
  if (!plugin.panels.empty()) parts.push_back(Plural(plugin.panels.size(), "panel", "panels"));
  if (!plugin.filters.empty()) parts.push_back(Plural(plugin.filters.size(), "filter", "filters"));
  if (parts.empty()) return "nothing yet";
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

std::string PluginFilterLine(const std::string& pluginId, size_t filter) {
  return cmd::FormatLine("plugins.filter", {{"plugin", pluginId}, {"index", std::to_string(filter)}});
}

std::string PluginPanelLine(const std::string& pluginId, size_t panel) {
  return cmd::FormatLine("plugins.panel", {{"plugin", pluginId}, {"index", std::to_string(panel)}});
}

std::filesystem::path PluginsFolder() { return UserDataDir() / "plugins"; }

// ---- the manager ----

PluginManager::PluginManager(ScriptEngine& e, Registration& h, BeginStep beginStep, EndStep endStep, Report report)
    : engine(e),
      host(h),
      beginStep_(std::move(beginStep)),
      endStep_(std::move(endStep)),
      report_(std::move(report)) {}

// Unload calls into the engine and the host, which are held by reference, so both must outlive the
// manager.
PluginManager::~PluginManager() {
  for (auto& p : plugins_) Unload(*p);
}

// Either step callback may be left empty; calling an empty std::function would throw.
void PluginManager::Begin(const std::string& label) const {
  if (beginStep_) beginStep_(label);
}

void PluginManager::End() const {
  if (endStep_) endStep_();
}

// Returns the first match in list order. Comparing the result with a plugin's own address is how
// RunMain and Unload recognise a later plugin with the same id.
PluginManager::Plugin* PluginManager::Find(std::string_view id) {
  for (auto& p : plugins_) {
    if (p->id == id) return p.get();
  }
  return nullptr;
}

void PluginManager::ReadFolder(const std::filesystem::path& folder, const std::set<std::string>& off) {
  // Unload must come before the clear: it looks each plugin up in plugins_ and would otherwise
  // leave commands and references behind. The clear then ends every Plugin pointer taken earlier.
  for (auto& p : plugins_) Unload(*p);
  plugins_.clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;

  std::vector<std::filesystem::path> folders;
  std::filesystem::directory_iterator it(folder, ec), end;
  // The error_code forms don't throw. A failure to open or advance ends the loop, and the folders
  // found so far are still used.
  for (; !ec && it != end; it.increment(ec)) {
    // A link is never taken, also one to a folder: a plugin lives in the
    // plugins folder itself.
    std::error_code sec;
    if (it->symlink_status(sec).type() == std::filesystem::file_type::directory) folders.push_back(it->path());
  }
  // Directory order is unspecified, and the order here decides which folder keeps a shared id.
  // "Star-Tools" and "star tools" both give "star_tools"; the capital S sorts first, so
  // "Star-Tools" gets it.
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
    return a.filename().native() < b.filename().native();
  });

  for (const std::filesystem::path& path : folders) {
    auto plugin = std::make_unique<Plugin>();
    plugin->folder = path;
    std::string folderName = PathToUtf8(path.filename());
    if (folderName.empty()) folderName = "plugin";
    // Set before the manifest is read, so a plugin with a broken manifest or none still has a name
    // and id to be listed under.
    plugin->name = folderName;
    plugin->id = PluginId(folderName);
    std::string text;
    if (ReadTextFile(path / "plugin.json", text)) {
      std::string message;
      if (!ReadManifest(text, *plugin, folderName, message)) plugin->error = InvalidManifest(message);
    } else if (TooLargeToRead(path / "plugin.json")) {
      // Listed with its reason, not taken for a plugin without a manifest.
      plugin->error = "plugin.json is larger than 16 MB, so it wasn't read.";
    } else {
      std::error_code mec;
      // Without a manifest a folder counts as a plugin only when it holds the default main file;
      // others are passed over without an entry.
      if (!std::filesystem::exists(path / "main.luau", mec)) continue;
    }
    // The first folder in sorted order keeps an id; a later one with the same
    // id is listed with the reason it doesn't load.
    if (Find(plugin->id)) plugin->error = DuplicateIdText(plugin->id);
    plugin->enabled = !off.count(plugin->id);
    plugins_.push_back(std::move(plugin));
  }
  // Loading waits until the list is complete, so every duplicate is already marked before the
  // first main runs.
  for (size_t i = 0; i < plugins_.size(); ++i) {
    Plugin& p = *plugins_[i];
    if (p.enabled && p.error.empty()) RunMain(p);
  }
}

bool PluginManager::RunMain(Plugin& plugin) {
  if (Find(plugin.id) != &plugin) {
    // Another plugin has the id: this one never loads (and never stops the
    // other's handlers, which share the owner).
    plugin.error = DuplicateIdText(plugin.id);
    return false;
  }
  // Drops the menu items, panels and filters of an earlier run, so that running main again doesn't
  // add them twice. It has to follow the duplicate check above.
  Unload(plugin);
  plugin.error.clear();
  // A main that leaves the folder, names a drive, or starts at the root is refused.
  if (plugin.main.find("..") != std::string::npos || plugin.main.find(':') != std::string::npos ||
      (!plugin.main.empty() && (plugin.main[0] == '/' || plugin.main[0] == '\\'))) {
    // Any ".." counts, even inside a name: "lib/main.luau" passes, while "../main.luau",
    // "a..b.luau" and "C:main.luau" are refused.
    plugin.error = "main should be a file in the plugin's folder.";
    return false;
  }
  std::string text;
  if (!ReadTextFile(plugin.folder / PathFromUtf8(plugin.main), text)) {
    plugin.error = plugin.main + " couldn't be read.";
    return false;
  }
  // Stored in the plugin at once, so that Unload can remove the environment if a later step fails.
  plugin.environment = engine.MakeEnvironment();
  lua_State* thread = engine.EnvironmentThread(plugin.environment);
  if (!thread || !PushPluginTables(engine, thread, plugin)) {
    Unload(plugin);
    plugin.error = "Luau couldn't make room for it.";
    return false;
  }
  PluginManager::Plugin* outer = LoadingPlugin;
  LoadingPlugin = &plugin;
  ScriptEngine::RunResult result = Load(plugin, text);
  LoadingPlugin = outer;
  if (result.ok) {
    // Registered only once main has run to its end, so a main that fails halfway leaves no
    // commands behind in the host. The handlers refuse to run until `loaded` is set just after.
    Register(plugin);
    plugin.loaded = true;
    engine.RefreshNames();
    return true;
  }
  // Main may have stored functions and declared records before it failed, and these go here. Their
  // command names are still empty, so no command is removed from the host.
  Unload(plugin);
  plugin.error = result.message;
  if (report_) report_(plugin.name + ": " + result.message, true);
  return false;
}

ScriptEngine::RunResult PluginManager::Load(Plugin& plugin, const std::string& mainText) {
  // Main runs under the plugin's owner, so what it leaves running in the engine can be found again
  // by StopOwner in Unload.
  OwnerScope owner(engine, plugin);
  return engine.LoadIntoEnvironment(plugin.environment, mainText, plugin.id + "/" + plugin.main, kLoadLimit);
}

void PluginManager::Unload(Plugin& plugin) {
  // A plugin listed under another's id never loaded: nothing of it runs.
  if (Find(plugin.id) != &plugin) return;
  // Handlers and tasks stop before the functions and the environment they may use are released
  // below.
  engine.StopOwner(Owner(plugin));
  for (const MenuItem& m : plugin.menuItems) {
    // An empty name means Register never reached this record.
    if (!m.command.empty()) host.RemoveCommand(m.command);
  }
  for (const Filter& f : plugin.filters) {
    if (!f.command.empty()) host.RemoveCommand(f.command);
  }
  // Takes away the records that Register added under the plain id, without the "plugin:" prefix
  // used for the engine's owner.
  host.RemoveOwned(plugin.id);
  // Without a main state there is no registry to release into, but the plugin's own fields are
  // still reset below.
  if (lua_State* L = engine.MainState()) {
    // The `run`, `draw` and `apply` numbers are in this list too, so it alone is released; freeing
    // them from the records as well would release a reference twice.
    for (int32_t ref : plugin.references) {
      if (ref > 0) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
    if (plugin.ui > 0) luaL_unref(L, LUA_REGISTRYINDEX, plugin.ui);
  }
  plugin.references.clear();
  plugin.ui = 0;
  if (plugin.environment != 0) engine.RemoveEnvironment(plugin.environment);
  plugin.environment = 0;
  plugin.menuItems.clear();
  plugin.panels.clear();
  plugin.filters.clear();
  plugin.loaded = false;
  engine.RefreshNames();
}

bool PluginManager::Reload(Plugin& plugin) {
  std::string text;
  if (ReadTextFile(plugin.folder / "plugin.json", text)) {
    // Works on a copy and takes back only the manifest's fields. The current name is the default,
    // so a manifest without a name keeps it, while a missing version becomes empty and a missing
    // main becomes "main.luau".
    Plugin read = plugin;
    std::string message;
    if (ReadManifest(text, read, plugin.name, message)) {
      plugin.name = read.name;
      plugin.version = read.version;
      plugin.author = read.author;
      plugin.description = read.description;
      plugin.main = read.main;
    }
  }
  return RunMain(plugin);
}

// ---- commands ----

std::string PluginManager::CommandId(const Plugin& plugin, const std::string& label) const {
  // For the id "star_tools" and the label "Add star" this gives "plugin.star_tools_add_star". Only
  // names already in the host count as taken, so a command must be added before the next name is
  // asked for, as Register does.
  const std::string base = "plugin." + plugin.id + "_" + PluginId(label);
  if (!host.FindCommand(base)) return base;
  for (int n = 2;; ++n) {
    std::string name = base + "_" + std::to_string(n);
    if (!host.FindCommand(name)) return name;
  }
}

// Reads filter.command, so Register sets that first. Settings become parameters in their own
// order, and each one's default is passed as text.
cmd::Command PluginManager::FilterCommand(const Plugin& plugin, size_t index) {
  const Filter& filter = plugin.filters[index];
  std::vector<cmd::Param> params;
  for (const Setting& s : filter.settings) {
    std::string help = s.label + (s.help.empty() ? "" : ": " + s.help);
    cmd::ParamType type = cmd::ParamType::Number;
    double min = s.min, max = s.max;
    std::string def = ShortNumberText(s.value);
    std::vector<std::string> choices;
    switch (s.type) {
      case SettingType::Number: break;
      case SettingType::Int: type = cmd::ParamType::WholeNumber; break;
      case SettingType::Bool:
        type = cmd::ParamType::TrueOrFalse;
        min = cmd::kNoMin;
        max = cmd::kNoMax;
        def = s.value != 0 ? "true" : "false";
        break;
      case SettingType::Colour:
        type = cmd::ParamType::WholeNumber;
        // Replaces the setting's own min and max: a colour parameter takes 0 to 255 whatever the
        // plugin declared.
        min = 0;
        max = 255;
        break;
      case SettingType::Choice: {
        type = cmd::ParamType::Choice;
        min = cmd::kNoMin;
        max = cmd::kNoMax;
        choices = s.choices;
        // The default of a choice is an index, held within the list: with three choices, 1 gives
        // the second and 5 gives the third.
        size_t at = size_t(std::clamp(s.value, 0.0, double(s.choices.size() - 1)));
        def = s.choices.empty() ? std::string() : s.choices[at];
        break;
      }
    }
    params.push_back(cmd::MakeParam(s.name, type, help, def, false, min, max, std::move(choices)));
  }
  std::string help = (filter.help.empty() ? std::string("A filter") : filter.help) + " (From the plugin " +
                     plugin.name + ".)";
  // A weak pointer keeps the command from holding the manager alive. It needs the manager to be
  // owned by a shared_ptr; otherwise lock gives null and each run answers that the plugin isn't
  // loaded.
  std::weak_ptr<PluginManager> self = weak_from_this();
  std::string id = plugin.id;
  cmd::Handler handler = [self, id, index](const cmd::Args& args) -> cmd::Result {
    std::shared_ptr<PluginManager> manager = self.lock();
    Plugin* p = manager ? manager->Find(id) : nullptr;
    // The plugin is looked up at each run because ReadFolder may have destroyed it, and the index
    // is checked because a reload may have left fewer filters.
    if (!p || !p->loaded || index >= p->filters.size()) return cmd::Result::Fail(kNotLoaded);
    Values values;
    for (const Setting& s : p->filters[index].settings) {
      double v = 0;
      if (s.type == SettingType::Bool) {
        v = args.Bool(s.name) ? 1 : 0;
      } else if (s.type == SettingType::Choice) {
        // Starts from the default, which stays if no choice matches. The comparison ignores case,
        // so "soft" finds "Soft", and the value passed on is the choice's index, as RunFilter
        // expects.
        v = s.value;
        const std::string& given = args.Text(s.name);
        for (size_t c = 0; c < s.choices.size(); ++c) {
          const std::string& choice = s.choices[c];
          if (choice.size() == given.size() &&
              std::equal(choice.begin(), choice.end(), given.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              })) {
            v = double(c);
          }
        }
      } else {
        v = args.Number(s.name);
      }
      values[s.name] = v;
    }
    return manager->RunFilterCommand(*p, index, values);
  };
  return cmd::MakeCommand(filter.command, filter.name, help, std::move(params), std::move(handler));
}

void PluginManager::Register(Plugin& plugin) {
  std::weak_ptr<PluginManager> self = weak_from_this();
  for (size_t i = 0; i < plugin.menuItems.size(); ++i) {
    MenuItem& item = plugin.menuItems[i];
    // CommandId runs inside the loop, after the item before it was added, so two items with the
    // same label get different names.
    item.command = CommandId(plugin, item.label);
    std::string help = item.help.empty() ? "From the plugin " + plugin.name + "."
                                         : item.help + " (From the plugin " + plugin.name + ".)";
    std::string id = plugin.id;
    cmd::Handler handler = [self, id, i](const cmd::Args&) -> cmd::Result {
      std::shared_ptr<PluginManager> manager = self.lock();
      Plugin* p = manager ? manager->Find(id) : nullptr;
      if (!p || !p->loaded) return cmd::Result::Fail(kNotLoaded);
      return manager->RunMenuItem(*p, i);
    };
    host.AddCommand(cmd::MakeCommand(item.command, item.label, help, {}, std::move(handler)));
    host.AddMenuItem({"Plugins", item.label, item.command, "", item.help, plugin.id, plugin.name});
  }
  for (size_t i = 0; i < plugin.panels.size(); ++i) {
    std::string id = plugin.id;
    host.AddPanel({plugin.id, plugin.panels[i].title, plugin.id + "/panel/" + std::to_string(i),
                   PluginPanelLine(plugin.id, i), [self, id, i] {
                     // Answers whether the panel is open at the time of asking, and false once the
                     // manager, the plugin or the panel is gone.
                     std::shared_ptr<PluginManager> manager = self.lock();
                     Plugin* p = manager ? manager->Find(id) : nullptr;
                     return p && p->loaded && i < p->panels.size() && p->panels[i].open;
                   }});
  }
  for (size_t j = 0; j < plugin.filters.size(); ++j) {
    Filter& filter = plugin.filters[j];
    // Must be set before FilterCommand, which copies the name into the command, and Unload later
    // removes the command by it.
    filter.command = CommandId(plugin, filter.name);
    host.AddCommand(FilterCommand(plugin, j));
    // The menu record carries the line that opens the filter's dialog, not the command added
    // above, which runs the filter at once with the values given.
    host.AddFilter({plugin.id, filter.name + "...",
                    filter.help.empty() ? plugin.name : filter.help + " (" + plugin.name + ")",
                    plugin.id + "/filter/" + std::to_string(j), PluginFilterLine(plugin.id, j)});
  }
}

cmd::Result PluginManager::RunMenuItem(Plugin& plugin, size_t index) {
  if (!plugin.loaded || index >= plugin.menuItems.size()) return cmd::Result::Fail(kNotLoaded);
  // Copied because the script may unload or reload its own plugin through a command, which clears
  // the list this item lives in.
  const MenuItem item = plugin.menuItems[index];
  const std::string name = plugin.name;
  Begin("Plugin: " + item.label);
  ScriptEngine::RunResult result;
  {
    OwnerScope owner(engine, plugin);
    result = engine.CallStored(plugin.environment, item.run, {}, 0, {}, kRunLimit, true);
  }
  // Reached after a failure too, since CallStored reports one in its result; each Begin is matched
  // by one End. The inner block has already restored the previous owner.
  End();
  if (result.ok) return cmd::Result::Ok();
  if (report_) report_(name + ": " + result.message, true);
  return cmd::Result::Fail(item.label + ": " + result.message);
}

void PluginManager::DrawPanel(Plugin& plugin, size_t index, PluginUi& ui) {
  // A panel whose draw failed is skipped, so the same error isn't reported at every draw. Running
  // main again makes new panels with empty error texts.
  if (!plugin.loaded || index >= plugin.panels.size() || !plugin.panels[index].error.empty()) return;
  // Everything the call needs is copied first, as the draw may clear the panel list.
  const std::string title = plugin.panels[index].title;
  const int32_t draw = plugin.panels[index].draw;
  const int32_t uiRef = plugin.ui;
  const std::string id = plugin.id;
  PluginUi* outer = CurrentPluginUi;
  CurrentPluginUi = &ui;
  Begin("Plugin: " + title);
  ScriptEngine::RunResult result;
  {
    OwnerScope owner(engine, plugin);
    // Gives the draw function its single argument, the plugin's `ui` table.
    auto pusher = [uiRef](lua_State* L) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, uiRef);
      return 1;
    };
    result = engine.CallStored(plugin.environment, draw, pusher, 0, {}, kDrawLimit, false);
  }
  End();
  CurrentPluginUi = outer;
  if (result.ok) return;
  // The draw may have unloaded the plugin (through a command); find it again.
  Plugin* p = Find(id);
  if (p && index < p->panels.size()) p->panels[index].error = result.message;
  if (report_) report_(plugin.name + " (" + title + "): " + result.message, true);
}

cmd::Result PluginManager::RunFilter(Plugin& plugin, size_t index, const Values& values,
                                     const std::vector<uint8_t>& in, int32_t width, int32_t height, bool trueColour,
                                     int32_t colours, std::vector<uint8_t>& out) {
  using namespace script_internal;
  if (!plugin.loaded || index >= plugin.filters.size()) return cmd::Result::Fail(kNotLoaded);
  const Filter filter = plugin.filters[index];
  const std::string name = plugin.name;
  // Stays LUA_NOREF if the pusher never runs, and the release after the call is then skipped.
  int bufferRef = LUA_NOREF;
  std::string error;
  auto pusher = [&](lua_State* L) {
    void* data = PushBuffer(L, in.size());
    if (!in.empty()) std::memcpy(data, in.data(), in.size());
    RecordBufferSize(L, -1, in.size());
    lua_pushvalue(L, -1);
    // A second hold on the pixel buffer. It lets the reader find a buffer the filter changed in
    // place, and keeps it from being collected during the call.
    bufferRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    lua_createtable(L, 0, int(filter.settings.size()));
    for (const Setting& s : filter.settings) {
      // A value the caller left out falls back to the setting's default.
      auto found = values.find(s.name);
      double v = found == values.end() ? s.value : found->second;
      switch (s.type) {
        case SettingType::Number: lua_pushnumber(L, v); break;
        case SettingType::Int:
        // Rounds to the nearest whole number with halves going up: 2.5 becomes 3, 2.4 becomes 2
        // and -1.5 becomes -1.
        case SettingType::Colour: lua_pushinteger(L, lua_Integer(std::floor(v + 0.5))); break;
        case SettingType::Bool: lua_pushboolean(L, v != 0); break;
        case SettingType::Choice: {
          // The script gets the choice's text, not its index. The index is held within the list
          // and cut to a whole number: with three choices, 7 gives the third and 1.9 the second.
          double at = std::clamp(v, 0.0, double(s.choices.size()) - 1);
          size_t c = at > 0 ? size_t(at) : 0;
          const std::string& text = c < s.choices.size() ? s.choices[c] : std::string();
          lua_pushlstring(L, text.data(), text.size());
          break;
        }
      }
      lua_setfield(L, -2, s.name.c_str());
    }
    lua_createtable(L, 0, 3);
    lua_pushboolean(L, trueColour);
    lua_setfield(L, -2, "truecolour");
    lua_pushinteger(L, colours);
    lua_setfield(L, -2, "colours");
    lua_pushinteger(L, trueColour ? 4 : 1);
    lua_setfield(L, -2, "bytes");
    // The five arguments are the buffer, width, height, the settings table and the table
    // describing the pixels.
    return 5;
  };
  auto reader = [&](lua_State* L) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // IsBuffer pushes while it reads: it is given absolute places.
    if (!IsBuffer(L, lua_gettop(L), &data, &size)) {
      // The filter returned something other than a buffer, or nothing, so the buffer it was given
      // is taken as the result. Popping it afterwards doesn't free it, because bufferRef still
      // holds it while the bytes are copied.
      lua_rawgeti(L, LUA_REGISTRYINDEX, bufferRef);
      IsBuffer(L, lua_gettop(L), &data, &size);
      lua_pop(L, 1);
    }
    if (data && size == in.size()) {
      out.assign(data, data + size);
    } else {
      // A result of another length is refused whole: for 4096 bytes in and 1024 back, `out` is
      // left alone and the error names both numbers.
      error = "the filter gave back " + std::to_string(size) + " bytes, not " + std::to_string(in.size()) + ".";
    }
  };
  ScriptEngine::RunResult result;
  {
    OwnerScope owner(engine, plugin);
    result = engine.CallStored(plugin.environment, filter.apply, pusher, 1, reader, kRunLimit, true);
  }
  // Released only after the call has returned, because the reader may still need it.
  if (bufferRef != LUA_NOREF && engine.MainState()) luaL_unref(engine.MainState(), LUA_REGISTRYINDEX, bufferRef);
  if (result.ok && error.empty()) return cmd::Result::Ok();
  if (result.ok) return cmd::Result::Fail(filter.name + ": " + error);
  if (report_) report_(name + " (" + filter.name + "): " + result.message, true);
  return cmd::Result::Fail(filter.name + ": " + result.message);
}

cmd::Result PluginManager::RunFilterCommand(Plugin& plugin, size_t index, const Values& values) {
  if (!plugin.loaded || index >= plugin.filters.size()) return cmd::Result::Fail(kNotLoaded);
  // This local is the script engine's host, with the document access, and hides the member `host`,
  // the Registration.
  const ScriptEngine::Host& host = engine.HostRef();
  Document* doc = host.activeDocument ? host.activeDocument() : nullptr;
  if (!doc) return cmd::Result::Fail("There's no picture open.");
  std::vector<uint8_t> in, out;
  ActiveLayerBytes(*doc, in);
  const std::string filterName = plugin.filters[index].name;
  const std::string label = "Plugin filter: " + filterName;
  Begin(label);
  // The filter gets a copy of the layer's bytes, and this method writes to the layer only if it
  // succeeds.
  cmd::Result result = RunFilter(plugin, index, values, in, doc->width, doc->height, doc->IsTrueColour(),
                                 doc->PaletteSize(), out);
  if (result.ok) {
    // Writing back can fail as well; a non-empty text turns the success into a failure.
    std::string error = SetActiveLayerBytes(host, out.data(), out.size(), label.c_str());
    if (!error.empty()) result = cmd::Result::Fail(filterName + ": " + error);
  }
  // The early returns all come before Begin, so each step opened here is closed here, also when
  // the filter fails.
  End();
  return result;
}

}  // namespace qrl
