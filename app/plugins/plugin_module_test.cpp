// Plugins in the application: the examples added and used from the menus,
// the same commands through an MCP client, the filter dialog's steps,
// turning plugins off across starts, and a plugin reloaded when the console
// saves its file.
#include "app/plugins/plugin_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/module_host.h"
#include "app/online/online_module.h"
#include "app/scripting/script_module.h"
#include "base/json.h"
#include "base/utf8.h"
#include "formats/registry.h"
#include "document/tests/test_pictures.h"
#include "online/mcp/server.h"
#include "online/mcp/tests/loopback_port.h"
#include "plugins/example_plugins.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

struct PluginApp {
  fs::path data;
  App app;
  std::vector<std::string> opened;

  explicit PluginApp(const std::string& name, bool mcp = false) {
    data = fs::temp_directory_path() / ("qrl-plugin-app-" + std::to_string(::getpid())) / name;
    fs::remove_all(data);
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    app.InitHeadless(options);
    app.shell.hooks.openExternal = [this](const std::string& target) {
      opened.push_back(target);
      return true;
    };
    if (mcp) {
      app.settings.mcp_enabled = true;
      app.settings.mcp_access = 2;
      app.settings.mcp_port = uint32_t(testing::FreeLoopbackPort());
      app.settings.mcp_token = std::string(48, 'a');
      app.online->ai.socketPath = (fs::temp_directory_path() / ("qrl-plugin-mcp-" + std::to_string(::getpid()))).string();
      app.online->StartMcp();
    }
  }
  ~PluginApp() {
    app.Shutdown();
    fs::remove_all(data);
  }
  PluginModule& plugins() { return *app.plugins; }
  Session& Picture(std::unique_ptr<Document> doc) {
    Session* s = app.AddSession(std::move(doc));
    app.workspace.activeView = app.NewView(s);
    return *s;
  }
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> bytes;
    ActiveLayerBytes(*app.ActiveSession()->document, bytes);
    return bytes;
  }
  // The entry of the Plugins menu (or its submenus) with that label.
  const MenuEntry* Entry(const std::vector<MenuEntry>& entries, const std::string& label) {
    for (const MenuEntry& e : entries) {
      if (e.label == label) return &e;
      if (const MenuEntry* inner = Entry(e.children, label)) return inner;
    }
    return nullptr;
  }
  bool Choose(const std::string& label) {
    const std::vector<MenuEntry> entries = plugins().MenuEntries();
    const MenuEntry* e = Entry(entries, label);
    if (!e || !e->action) return false;
    e->action(app);
    return true;
  }
  json::Value Mcp(const std::string& request) {
    json::Value reply;
    EXPECT_TRUE(json::Parse(app.online->ai.server->Handle(request), reply));
    return reply;
  }
};

std::unique_ptr<Document> Stripes(int w, int h) {
  auto doc = testing::PalettePicture(w, h, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) doc->layers[0].pixels[size_t(y * w + x)] = uint8_t((x + y) % 4);
  return doc;
}

TEST(PluginApp, ExamplesFromTheWindowWorkFromMenusAndFromAnMcpClient) {
  PluginApp f("examples", true);
  // No plugins folder yet: the menu says how to get some.
  std::vector<MenuEntry> entries = f.plugins().MenuEntries();
  ASSERT_NE(f.Entry(entries, "No plugins yet: Manage plugins adds the examples or makes a new one."), nullptr);
  ASSERT_TRUE(f.Choose("Open the plugins folder"));
  EXPECT_EQ(f.opened, (std::vector<std::string>{PathToUtf8(PluginsFolder())}));
  EXPECT_TRUE(fs::is_directory(PluginsFolder()));

  f.plugins().AddExamples();
  EXPECT_EQ(f.app.shell.status.text, "Added the example plugins: Star tools, Retro filters and Layer tools.");
  ASSERT_EQ(f.plugins().manager->Plugins().size(), 3u);
  for (const auto& p : f.plugins().manager->Plugins()) EXPECT_TRUE(p->loaded) << p->id << ": " << p->error;
  entries = f.plugins().MenuEntries();
  // One item stands alone; two make a submenu named after the plugin.
  ASSERT_NE(f.Entry(entries, "Scatter stars"), nullptr);
  const MenuEntry* layerTools = f.Entry(entries, "Layer tools");
  ASSERT_NE(layerTools, nullptr);
  EXPECT_EQ(layerTools->children.size(), 2u);
  ASSERT_NE(f.Entry(entries, "Filters"), nullptr);
  EXPECT_EQ(f.Entry(entries, "Filters")->children[0].label, "Scanlines...");
  ASSERT_NE(f.Entry(entries, "Panels"), nullptr);
  EXPECT_TRUE(f.Entry(entries, "Stars")->ticked);
  const std::vector<Menu> menus = MainMenus(f.app);  // kept while the entry is read
  const MenuEntry* imageFilters = FindMenuEntry(menus, "Image", "Plugin filters");
  ASSERT_NE(imageFilters, nullptr);
  EXPECT_EQ(imageFilters->children.size(), 2u);

  // Star tools' menu item on a picture: one undo step.
  Session& canvas = f.Picture(testing::PalettePicture(32, 32, std::vector<Rgb>(16)));
  ASSERT_TRUE(f.Choose("Scatter stars"));
  ASSERT_EQ(canvas.undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.undo.UndoList().back().label, "Plugin: Scatter stars");

  // Mirror from the menu, then the same from an MCP client's tools/call.
  Session& stripes = f.Picture(Stripes(6, 3));
  ASSERT_TRUE(f.Choose("Mirror the left half"));
  const std::vector<uint8_t> fromMenu = f.Bytes();
  EXPECT_EQ(fromMenu[5], fromMenu[0]);
  stripes.undo.Undo();
  EXPECT_NE(f.Bytes(), fromMenu);

  json::Value list = f.Mcp(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  std::vector<std::string> tools;
  for (const json::Value& tool : list.Find("result")->Find("tools")->items) tools.push_back(tool.GetString("name", ""));
  for (const char* name : {"plugin_star_tools_scatter_stars", "plugin_layer_tools_mirror_the_left_half",
                           "plugin_layer_tools_colour_usage", "plugin_retro_filters_scanlines",
                           "plugin_retro_filters_colour_shift"}) {
    EXPECT_NE(std::find(tools.begin(), tools.end(), name), tools.end()) << name;
  }
  json::Value reply = f.Mcp(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"plugin_layer_tools_mirror_the_left_half","arguments":{}}})");
  ASSERT_NE(reply.Find("result"), nullptr);
  EXPECT_FALSE(reply.Find("result")->GetBool("isError", false));
  EXPECT_EQ(f.Bytes(), fromMenu);

  // A filter through MCP with its settings, and the same through the dialog.
  stripes.undo.Undo();
  const std::vector<uint8_t> before = f.Bytes();
  const size_t steps = stripes.undo.UndoList().size();
  reply = f.Mcp(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"plugin_retro_filters_scanlines","arguments":{"every":2,"colour":3}}})");
  EXPECT_FALSE(reply.Find("result")->GetBool("isError", true));
  const std::vector<uint8_t> fromMcp = f.Bytes();
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(fromMcp[size_t(x)], 3);
    EXPECT_EQ(fromMcp[size_t(12 + x)], 3);
    EXPECT_EQ(fromMcp[size_t(6 + x)], before[size_t(6 + x)]);
  }
  EXPECT_EQ(stripes.undo.UndoList().size(), steps + 1);  // one step, named by the MCP server
  stripes.undo.Undo();
  EXPECT_EQ(f.Bytes(), before);
  f.plugins().OpenFilterDialog("retro_filters", 0);
  f.plugins().dialog.values["colour"] = 3;
  f.plugins().DialogPreview();
  ASSERT_TRUE(f.plugins().DialogApply());
  EXPECT_EQ(f.Bytes(), fromMcp);
}

TEST(PluginApp, FilterDialogPreviewsAndAppliesOneStep) {
  PluginApp f("dialog");
  f.plugins().AddExamples();
  PluginModule& m = f.plugins();
  PluginFilterDialog& d = m.dialog;

  // No picture: only the status line says so.
  m.OpenFilterDialog("retro_filters", 0);
  EXPECT_FALSE(d.openRequest);
  EXPECT_EQ(f.app.shell.status.text, "Plugin filters work on a picture's active layer: open a picture first.");

  Session& canvas = f.Picture(Stripes(4, 4));
  const std::vector<uint8_t> before = f.Bytes();
  m.OpenFilterDialog("retro_filters", 0);
  ASSERT_TRUE(d.openRequest);
  EXPECT_EQ(d.values, (PluginManager::Values{{"colour", 0}, {"every", 2}, {"darken", 50}}));
  ASSERT_NE(m.DialogFilter(), nullptr);
  m.DialogPreview();
  EXPECT_TRUE(d.previewShown);
  const std::vector<uint8_t> previewed = f.Bytes();
  EXPECT_NE(previewed, before);
  EXPECT_TRUE(canvas.undo.UndoList().empty());  // a preview is no step
  // Preview off: the layer's own pixels at once; on again: run again.
  m.DialogSetPreview(false);
  EXPECT_EQ(f.Bytes(), before);
  m.DialogSetPreview(true);
  m.DialogPreview();
  EXPECT_EQ(f.Bytes(), previewed);
  // Cancel: as it was, with nothing in the history.
  m.DialogClose();
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_TRUE(canvas.undo.UndoList().empty());

  // With a selection both the preview and Apply stay inside it.
  canvas.selection = Selection::Rectangle(0, 0, 1, 3, 4, 4);
  m.OpenFilterDialog("retro_filters", 0);
  m.DialogPreview();
  ASSERT_TRUE(m.DialogApply());
  EXPECT_EQ(f.app.shell.status.text, "Scanlines applied (one undo step).");
  const std::vector<uint8_t> applied = f.Bytes();
  EXPECT_EQ(applied[0], 0);
  EXPECT_EQ(applied[2], before[2]);  // outside the selection
  ASSERT_EQ(canvas.undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.undo.UndoList().back().label, "Plugin filter: Scanlines");
  canvas.undo.Undo();
  EXPECT_EQ(f.Bytes(), before);
  canvas.selection = Selection();

  // A filter that fails in true colour: the message stays, Apply keeps the dialog.
  Session& photo = f.Picture(testing::PhotoPicture(4, 4));
  const std::vector<uint8_t> rgba = f.Bytes();
  m.OpenFilterDialog("retro_filters", 1);
  m.DialogPreview();
  EXPECT_NE(d.error.find("Colour shift is for palette pictures."), std::string::npos) << d.error;
  EXPECT_FALSE(m.DialogApply());
  EXPECT_NE(d.error.find("Colour shift is for palette pictures."), std::string::npos);
  EXPECT_EQ(f.Bytes(), rgba);
  EXPECT_TRUE(photo.undo.UndoList().empty());

  // The plugin turned off while the dialog shows a preview: it closes and
  // the preview is taken back.
  f.app.workspace.activeView = f.app.workspace.views.front().get();
  m.OpenFilterDialog("retro_filters", 0);
  m.DialogPreview();
  EXPECT_NE(f.Bytes(), before);
  m.SetEnabled(*m.manager->Find("retro_filters"), false);
  EXPECT_EQ(m.DialogFilter(), nullptr);
  m.DialogClose();
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_EQ(f.app.settings.plugins_off, "retro_filters");
}

// The dialog's Apply as a command line: the filter with the dialog's
// settings as one undo step, the line a macro records playing back to the
// same pixels, and bad calls refused with nothing changed.
TEST(PluginApp, TheFilterDialogsApplyRunsItsLine) {
  PluginApp f("apply");
  f.plugins().AddExamples();
  PluginModule& m = f.plugins();
  Session& canvas = f.Picture(Stripes(6, 3));
  const std::vector<uint8_t> before = f.Bytes();
  m.OpenFilterDialog("retro_filters", 0);
  m.dialog.values["colour"] = 3;
  const std::string line = PluginModule::FilterApplyLine(m.dialog);
  EXPECT_EQ(line, "plugins.filter_apply index=0 plugin=retro_filters values=\"colour=3;darken=50;every=2\"");
  ASSERT_TRUE(f.app.RunCommandLine("macro.record").ok);
  const cmd::Result r = f.app.RunCommandLine(line);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.app.shell.status.text, "Scanlines applied (one undo step).");
  const std::vector<std::string> recorded = f.app.commands.registry.recorded;
  f.app.RunCommandLine("macro.stop");
  EXPECT_EQ(recorded, std::vector<std::string>{line});
  const std::vector<uint8_t> applied = f.Bytes();
  EXPECT_NE(applied, before);
  ASSERT_EQ(canvas.undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.undo.UndoList().back().label, "Plugin filter: Scanlines");

  // Played on a fresh copy with no dialog open, the line does the same.
  Session& copy = f.Picture(Stripes(6, 3));
  ASSERT_TRUE(f.app.RunCommandLine(line).ok);
  EXPECT_EQ(f.Bytes(), applied);
  EXPECT_EQ(copy.undo.UndoList().size(), 1u);

  const struct {
    const char* line;
    const char* message;
  } refusals[] = {
      {"plugins.filter_apply plugin=nowhere", "There's no plugin \"nowhere\"."},
      {"plugins.filter_apply plugin=retro_filters index=9", "The plugin Retro filters has 2 filters."},
      {"plugins.filter_apply plugin=retro_filters values=loud=1", "The filter Scanlines has no setting \"loud\"."},
      {"plugins.filter_apply plugin=retro_filters values=every=x", "The setting \"every\" takes a number."},
  };
  const std::vector<uint8_t> kept = f.Bytes();
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(f.app.RunCommandLine(c.line).message, c.message);
    EXPECT_EQ(f.Bytes(), kept);
    EXPECT_EQ(copy.undo.UndoList().size(), 1u);
  }
}

TEST(PluginApp, OffPluginsStayOffAndSavedFilesReload) {
  PluginApp f("reload");
  f.plugins().AddExamples();
  PluginModule& m = f.plugins();
  m.SetEnabled(*m.manager->Find("star_tools"), false);
  EXPECT_EQ(f.app.commands.registry.Find("plugin.star_tools_scatter_stars"), nullptr);
  EXPECT_EQ(f.app.settings.plugins_off, "star_tools");
  EXPECT_NE(f.app.settings.ToText().find("plugins_off=star_tools"), std::string::npos);
  m.ReloadAll();  // a fresh read keeps it off
  EXPECT_FALSE(m.manager->Find("star_tools")->enabled);
  EXPECT_EQ(f.Entry(m.MenuEntries(), "Scatter stars"), nullptr);
  m.SetEnabled(*m.manager->Find("star_tools"), true);
  EXPECT_EQ(f.app.settings.plugins_off, "");
  EXPECT_NE(f.app.commands.registry.Find("plugin.star_tools_scatter_stars"), nullptr);

  // A new plugin from the template, changed in the console and saved: it reloads.
  ASSERT_FALSE(m.MakeNewPlugin("   "));
  ASSERT_TRUE(m.MakeNewPlugin("My Plugin!"));
  EXPECT_EQ(f.app.shell.status.text, "Made the plugin My Plugin!: its main.luau is open in the script console.");
  PluginManager::Plugin* made = m.manager->Find("my_plugin");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->loaded) << made->error;
  EXPECT_EQ(PluginSummary(*made), "1 menu item, 1 panel, 1 filter");
  EXPECT_EQ(PathFromUtf8(f.app.scripts->consolePath), PluginsFolder() / "my-plugin" / "main.luau");
  // The checker knows the plugin table in a plugin's file, and no more.
  f.app.scripts->CheckConsoleScript();
  EXPECT_TRUE(f.app.scripts->problems.empty()) << f.app.scripts->problems[0].message;
  f.app.scripts->consoleText += "plugin.menus{}\n";
  f.app.scripts->CheckConsoleScript();
  ASSERT_EQ(f.app.scripts->problems.size(), 1u);
  EXPECT_NE(f.app.scripts->problems[0].message.find("plugin.menus doesn't exist."), std::string::npos)
      << f.app.scripts->problems[0].message;
  EXPECT_FALSE(m.MakeNewPlugin("My Plugin"));
  EXPECT_EQ(f.app.shell.status.text, "There's already a plugin folder called my-plugin.");

  f.app.scripts->consoleText = "plugin.menu{ label = 'Hello', run = function() print('hello') end }\n";
  ASSERT_TRUE(f.app.scripts->SaveConsoleScript(false));
  EXPECT_EQ(f.app.shell.status.text, "Reloaded the plugin My Plugin!.");
  EXPECT_NE(f.app.commands.registry.Find("plugin.my_plugin_hello"), nullptr);
  EXPECT_EQ(f.app.commands.registry.Find("plugin.my_plugin_draw_a_square"), nullptr);
  // A broken save shows why on the status line; the error stays in its row.
  f.app.scripts->consoleText = "plugin.menu{ label = \n";
  ASSERT_TRUE(f.app.scripts->SaveConsoleScript(false));
  EXPECT_EQ(f.app.shell.status.text.rfind("The plugin My Plugin! didn't load: my_plugin/main.luau:", 0), 0u)
      << f.app.shell.status.text;
}

// The records a plugin added (those with an owner).
template <typename Record>
std::vector<Record> PluginOwned(const std::vector<Record>& all) {
  std::vector<Record> owned;
  for (const Record& r : all)
    if (!r.owner.empty()) owned.push_back(r);
  return owned;
}

// A module added after the start: its menu item and its file kind, through
// the registration the plugins use.
class SharedCallsModule : public Module {
 public:
  void Register(ModuleContext& context) override {
    context.AddMenuItem({"Plugins", "Reload them", "plugins.reload", "", "", "", ""});
    FileFormat kind;
    kind.name = "Shared calls copy";
    kind.content = FileContent::ExportCopy;
    kind.extensions = {".qrlshared"};
    kind.write = [](const std::filesystem::path&, const WriteSource&, std::string&) { return true; };
    added = context.AddFileKind(kind);
    again = context.AddFileKind(kind);
    refused = context.AddFileKind(FileFormat{});
  }
  std::string added = "?", again = "?", refused;
};

// A plugin adds through the calls a module makes: the plugin manager is
// handed the App's module context, and a plugin's command, menu item, panel
// and filter arrive there as a module's do, beside a module's own item at the
// same place, and go from there into the Plugins and Image menus. Turning the
// plugin off takes its own away and leaves the module's. A module's file kind
// comes by the same registration, into the one registry of file kinds, where
// the App's modules put theirs.
TEST(PluginApp, APluginsCommandMenuItemPanelAndFilterArriveThroughTheSharedCalls) {
  PluginApp f("shared");
  ModuleContext& context = ModuleHost::Of(f.app).Context();
  auto made = std::make_unique<SharedCallsModule>();
  SharedCallsModule& module = *made;
  ModuleHost::Of(f.app).Add(f.app, std::move(made));
  EXPECT_EQ(module.added, "");
  EXPECT_EQ(module.again, "") << "the same kind again is the one there";
  EXPECT_EQ(module.refused, "A file kind needs a name.");
  const FileFormat* kind = FindFormatByExtension(".qrlshared", kAllContents, FormatUse::Write);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->name, "Shared calls copy");
  EXPECT_EQ(std::count_if(FileFormats().begin(), FileFormats().end(),
                          [](const FileFormat& k) { return k.name == "Shared calls copy"; }),
            1);
  EXPECT_EQ(&ProjectFormat(), &FileFormats().front()) << "the modules' kinds came first, in their order";
  ASSERT_NE(FindFormatToOpen("level.tmx", kOpenedContents), nullptr);
  EXPECT_EQ(FindFormatToOpen("level.tmx", kOpenedContents)->content, FileContent::TileMap);

  ASSERT_TRUE(f.plugins().MakeNewPlugin("Shared calls"));
  ASSERT_EQ(&f.plugins().manager->host, static_cast<Registration*>(&context));
  PluginManager::Plugin& plugin = *f.plugins().manager->Find("shared_calls");
  ASSERT_TRUE(plugin.loaded) << plugin.error;

  const cmd::Command* command = context.FindCommand("plugin.shared_calls_draw_a_square");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command, f.app.commands.registry.Find("plugin.shared_calls_draw_a_square"));
  EXPECT_NE(context.FindCommand("plugin.shared_calls_invert_colour_numbers"), nullptr);

  const std::vector<MenuItemRecord> items = context.MenuItemsAt("Plugins");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, "Reload them");
  EXPECT_EQ(items[1].label, "Draw a square");
  EXPECT_EQ(items[1].line, "plugin.shared_calls_draw_a_square");
  EXPECT_EQ(items[1].owner, "shared_calls");
  // The panels' one list: the built-in windows first (no owner, at the View
  // and Window menus), then the plugin's.
  const auto ownedPanels = [&context] { return PluginOwned(context.Panels()); };
  ASSERT_EQ(ownedPanels().size(), 1u);
  EXPECT_EQ(ownedPanels()[0].title, "Shared calls");
  EXPECT_EQ(ownedPanels()[0].line, "plugins.panel index=0 plugin=shared_calls");
  EXPECT_TRUE(ownedPanels()[0].shown());
  ASSERT_FALSE(context.Panels().empty());
  EXPECT_EQ(context.Panels().front().owner, "");
  EXPECT_EQ(context.Panels().front().place, "View");
  EXPECT_EQ(context.Panels()[1].title, "Sprite timeline");
  EXPECT_EQ(context.Panels()[1].place, "Window");
  EXPECT_EQ(context.Panels().back().owner, "shared_calls");
  // The filters' one list: the built-in filters first (no owner, each at its
  // submenu of the Image menu), then the plugin's.
  const auto owned = [&context] { return PluginOwned(context.Filters()); };
  ASSERT_EQ(owned().size(), 1u);
  EXPECT_EQ(owned()[0].label, "Invert colour numbers...");
  EXPECT_EQ(owned()[0].line, "plugins.filter index=0 plugin=shared_calls");
  ASSERT_FALSE(context.Filters().empty());
  EXPECT_EQ(context.Filters().front().owner, "");
  EXPECT_EQ(context.Filters().front().place, "Adjust colours");
  EXPECT_EQ(context.Filters().back().owner, "shared_calls");

  // The menus show what arrived and run its lines.
  Session& canvas = f.Picture(testing::PalettePicture(16, 16, std::vector<Rgb>(4)));
  std::vector<MenuEntry> entries = f.plugins().MenuEntries();
  ASSERT_NE(f.Entry(entries, "Reload them"), nullptr);
  EXPECT_EQ(f.Entry(entries, "Draw a square")->command, "plugin.shared_calls_draw_a_square");
  EXPECT_TRUE(f.Entry(entries, "Shared calls")->ticked);
  ASSERT_TRUE(f.Choose("Draw a square"));
  EXPECT_EQ(canvas.undo.UndoList().size(), 1u);
  ASSERT_TRUE(f.Choose("Shared calls"));
  EXPECT_FALSE(ownedPanels()[0].shown());
  EXPECT_FALSE(f.Entry(f.plugins().MenuEntries(), "Shared calls")->ticked);
  const std::vector<Menu> menus = MainMenus(f.app);
  const MenuEntry* imageFilters = FindMenuEntry(menus, "Image", "Plugin filters");
  ASSERT_NE(imageFilters, nullptr);
  ASSERT_EQ(imageFilters->children.size(), 1u);
  EXPECT_EQ(imageFilters->children[0].command, "plugins.filter index=0 plugin=shared_calls");
  const MenuEntry* timeline = FindMenuEntry(menus, "Window", "Sprite timeline");
  ASSERT_NE(timeline, nullptr);
  EXPECT_FALSE(timeline->ticked);
  EXPECT_EQ(timeline->command, "window.show on=true what=timeline");
  ASSERT_TRUE(timeline->action);
  timeline->action(f.app);
  EXPECT_EQ(FindMenuEntry(MainMenus(f.app), "Window", "Sprite timeline")->command,
            "window.show on=false what=timeline");
  EXPECT_TRUE(FindMenuEntry(MainMenus(f.app), "Window", "Sprite timeline")->ticked);
  EXPECT_EQ(FindMenuEntry(MainMenus(f.app), "Plugins", "Sprite timeline"), nullptr) << "a built-in's own menu";
  const MenuEntry* blur = FindMenuEntry(menus, "Image", "Blur...");
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->command, "filter.open kind=7");
  ASSERT_TRUE(blur->action && blur->ready);
  blur->action(f.app);
  EXPECT_TRUE(FindMenuEntry(MainMenus(f.app), "Image", "Blur...")->ticked) << "ticked while its window is open";

  f.plugins().SetEnabled(plugin, false);
  EXPECT_EQ(context.FindCommand("plugin.shared_calls_draw_a_square"), nullptr);
  EXPECT_EQ(context.FindCommand("plugin.shared_calls_invert_colour_numbers"), nullptr);
  ASSERT_EQ(context.MenuItemsAt("Plugins").size(), 1u);
  EXPECT_EQ(context.MenuItemsAt("Plugins")[0].label, "Reload them");
  EXPECT_TRUE(ownedPanels().empty());
  EXPECT_TRUE(owned().empty());
  EXPECT_NE(FindMenuEntry(MainMenus(f.app), "Window", "Sprite timeline"), nullptr) << "the built-in windows stay";
  EXPECT_NE(FindMenuEntry(MainMenus(f.app), "Image", "Blur..."), nullptr) << "the built-in filters stay";
}

}  // namespace
}  // namespace qrl
