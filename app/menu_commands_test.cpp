// The menus as command lines: a walk of every menu counting the entries that
// run a registered command against those that run code directly, and the
// File, View, Image and Window menus' commands doing what their entries did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/menu_items.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Settings the commands save go to a folder of the test's own.
struct OwnSettingsFolder {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quorel_menu_commands_" + std::to_string(::getpid()));
  OwnSettingsFolder() {
    std::filesystem::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~OwnSettingsFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

struct MenuCanvas : OwnSettingsFolder, testing::HeadlessApp {
  MenuCanvas() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(8, 6, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}}, 2));
    app.NewView(session);  // a second view, so the Window menu lists views
  }
};

struct Counts {
  int32_t byCommand = 0, direct = 0;
  std::vector<std::string> directLabels;
};

void Count(const std::vector<MenuEntry>& entries, Counts& counts) {
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntry::Kind::Submenu) Count(e.children, counts);
    if (e.kind != MenuEntry::Kind::Item) continue;
    if (!e.command.empty()) {
      ++counts.byCommand;
    } else {
      ++counts.direct;
      counts.directLabels.push_back(e.label);
    }
  }
}

TEST(MenuWalk, FileImageViewLayerAndWindowRunOnlyCommands) {
  MenuCanvas c;
  ASSERT_TRUE(c.started);
  c.app.settings.recent = {"/nowhere/a.png"};  // so File > Open recent lists a file
  for (const Menu& menu : MainMenus(c.app)) {
    Counts counts;
    Count(menu.entries, counts);
    std::printf("%-7s by command %3d, direct %3d\n", menu.name.c_str(), counts.byCommand, counts.direct);
    if (menu.name == "File" || menu.name == "View" || menu.name == "Layer" || menu.name == "Image" ||
        menu.name == "Window") {
      SCOPED_TRACE(menu.name);
      EXPECT_GT(counts.byCommand, 0);
      EXPECT_EQ(counts.directLabels, std::vector<std::string>{});
    }
  }
}

// Each entry runs its line; the line, played on its own, does what the entry
// does, and a macro being recorded writes it down.
TEST(MenuCommands, EntriesRunTheirLinesAndMacrosRecordThem) {
  MenuCanvas c;
  App& app = c.app;
  const struct {
    const char* menu;
    const char* label;
    const char* line;
    bool (*effect)(const App&);
  } cases[] = {
      {"View", "Pixel grid", "view.toggle on=true what=grid", [](const App& a) { return a.settings.grid; }},
      {"View", "Zoom in", "view.zoom to=in", [](const App& a) { return a.activeView->zoom > 0; }},
      {"View", "tritanopia (no blue cones)", "view.set value=3 what=vision",
       [](const App& a) { return a.colourVision == 3; }},
      {"View", "Nothing", "view.set value=1 what=empty_map", [](const App& a) { return a.settings.map_empty == 1u; }},
      {"View", "Reset panel layout", "view.reset_layout", [](const App& a) { return a.frameState.resetLayout; }},
      {"Window", "Sprite timeline", "window.show on=true what=timeline", [](const App& a) { return a.timeline.open; }},
      {"Window", "Terrains", "window.show what=terrains",
       [](const App& a) { return a.menuRequests.panelToFront == "Terrains"; }},
      {"Image", "Extract outlines to a layer...", "window.show what=outlines",
       [](const App& a) { return a.machineDialogs.outline.openRequest; }},
      {"File", "New image...", "window.show on=true what=new_image", [](const App& a) { return a.newImage.open; }},
      {"File", "Pack a sheet...", "window.show on=true what=sheet_pack",
       [](const App& a) { return a.sheets.packWindowShown; }},
      {"File", "32 colours", "settings.set value=32 what=open_colours",
       [](const App& a) { return a.settings.open_colours == 32u; }},
      {"File", "Remember canvases in projects", "settings.set value=1 what=remember_canvases",
       [](const App& a) { return a.settings.save_layouts; }},
      {"Image", "Blur...", "filter.open kind=7",
       [](const App& a) { return a.filters.filterOpen && a.filters.filterSettings.kind == 7; }},
  };
  app.settings.grid = false;
  app.activeView->zoom = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const std::vector<Menu> menus = MainMenus(app);
    const MenuEntry* entry = FindMenuEntry(menus, k.menu, k.label);
    ASSERT_NE(entry, nullptr);
    // FormatLine may order the arguments its own way: compare as sets of words.
    auto words = [](std::string line) {
      std::vector<std::string> w;
      for (size_t at = 0; at != std::string::npos;) {
        const size_t space = line.find(' ', at);
        w.push_back(line.substr(at, space == std::string::npos ? space : space - at));
        at = space == std::string::npos ? space : space + 1;
      }
      std::sort(w.begin(), w.end());
      return w;
    };
    EXPECT_EQ(words(entry->command), words(k.line));
    EXPECT_FALSE(k.effect(app));
    app.registry.recording = true;
    app.registry.recorded.clear();
    ASSERT_TRUE(RunMenuEntry(app, k.menu, k.label));
    EXPECT_TRUE(k.effect(app));
    EXPECT_EQ(app.registry.recorded, std::vector<std::string>{entry->command});
    app.registry.recording = false;
  }

  // The ticks follow: the grid entry now turns it off.
  EXPECT_TRUE(FindMenuEntry(MainMenus(app), "View", "Pixel grid")->ticked);
  ASSERT_TRUE(RunMenuEntry(app, "View", "Pixel grid"));
  EXPECT_FALSE(app.settings.grid);
}

TEST(MenuCommands, BadArgumentsFailWithASentence) {
  MenuCanvas c;
  App& app = c.app;
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"view.set what=theme value=4", "0 to 2"},
      {"window.activate view=999", "no view 999"},
      {"file.open_recent index=3", "no file 3"},
      {"settings.set what=open_colours value=100", "one of 256, 128, 64, 32, 16"},
      {"filter.recipe index=50", "no recipe 50"},
      {"filter.recipe_delete index=50", "no recipe 50"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    const cmd::Result result = app.registry.RunLine(k.line);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(k.says), std::string::npos) << result.message;
  }
  EXPECT_EQ(app.settings.theme, 0);

  // Without a canvas the zoom and view commands aren't ready, and say why.
  app.activeView = nullptr;
  for (const char* line : {"view.zoom to=fit", "window.new_view", "window.spare_page", "file.close"}) {
    SCOPED_TRACE(line);
    const cmd::Result result = app.registry.RunLine(line);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("no picture or map open"), std::string::npos) << result.message;
  }
}

// Window > a view's entry makes that view the active one, the one before
// becoming the previous one.
TEST(MenuCommands, ChoosingAViewActivatesIt) {
  MenuCanvas c;
  App& app = c.app;
  ASSERT_EQ(app.views.size(), 2u);
  View* first = app.views[0].get();
  View* second = app.views[1].get();
  app.activeView = first;
  ASSERT_TRUE(app.registry.RunLine("window.activate view=" + std::to_string(second->id)).ok);
  EXPECT_EQ(app.activeView, second);
  EXPECT_EQ(app.workspace.previousView, first);
  EXPECT_TRUE(second->focus);
}

}  // namespace
}  // namespace qrl
