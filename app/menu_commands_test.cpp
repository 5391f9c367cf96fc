// The menus as command lines: a walk of every menu counting the entries that
// run a registered command against those that run code directly, the menus'
// commands doing what their entries did, and the invoke steps asking for the
// files their lines leave out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/command_invoke.h"
#include "app/online/online_module.h"
#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_module.h"
#include "app/maps/maps_module.h"
#include "app/menu_items.h"
#include "app/models/model_module.h"
#include "app/picture/picture_module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "app/sprites/sprite_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "base/utf8.h"
#include "commands/command_parts.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"

namespace qrl {
namespace {

// Settings the commands save go to a folder of the test's own.
struct MenuCanvas : testing::OwnSettingsFolder, testing::HeadlessApp {
  MenuCanvas() : OwnSettingsFolder("quorel_menu_commands"), HeadlessApp(testing::NoSettingsNoCanvas()) {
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
    if (e.kind != MenuEntry::Kind::Item && e.kind != MenuEntry::Kind::Fields) continue;
    if (!e.command.empty()) {
      ++counts.byCommand;
    } else {
      ++counts.direct;
      counts.directLabels.push_back(e.label);
    }
  }
}

// Walked with a picture in front and again with a map (whose Tiles menu
// differs), every entry runs a command line.
TEST(MenuWalk, EveryMenuRunsOnlyCommands) {
  MenuCanvas c;
  ASSERT_TRUE(c.started);
  c.app.settings.recent = {"/nowhere/a.png"};  // so File > Open recent lists a file
  c.app.maps->tameReopen.path = "/nowhere/level.map";  // so Tiles offers to read it again
  for (const bool map : {false, true}) {
    c.session->SetKind(map ? MapContent() : PictureContent());
    if (map) c.session->map->liveMap.Reset(2, 1);
    for (const Menu& menu : MainMenus(c.app)) {
      Counts counts;
      Count(menu.entries, counts);
      std::printf("%-3s %-7s by command %3d, direct %3d\n", map ? "map" : "", menu.name.c_str(), counts.byCommand,
                  counts.direct);
      SCOPED_TRACE(menu.name + (map ? " (map)" : ""));
      EXPECT_GT(counts.byCommand, 0);
      EXPECT_EQ(counts.directLabels, std::vector<std::string>{});
    }
  }
  c.session->SetKind(PictureContent());
}

// The items of a menu, submenus' included.
void Items(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntry::Kind::Item) out.push_back(&e);
    Items(e.children, out);
  }
}

// A command line as the registry reads it back: the name and the arguments
// given, in key order.
std::string PlainLine(const std::string& line) {
  std::string name, error;
  cmd::ArgMap args;
  if (!cmd::ParseLine(line, name, args, error)) return "unreadable: " + line;
  return cmd::FormatLine(name, args);
}

// Choosing any Tiles item (the map module's entries, the grid, the tile set
// and the map's) runs its own command line through the registry and nothing
// else: every command is swapped for one that only notes the line it was
// given (the files and sizes their invoke steps would ask for not needed),
// so an item that did its work itself, or ran another line, shows.
TEST(MenuWalk, EveryTilesItemRunsItsOwnLineOnly) {
  MenuCanvas c;
  ASSERT_TRUE(c.started);
  c.app.maps->tameReopen.path = "/nowhere/level.map";
  // A map drawn from the picture, so that the picture's Tiles menu lists it.
  Session* user = c.app.AddSession(testing::PalettePicture(4, 4, {{0, 0, 0}, {255, 255, 255}}));
  user->SetKind(MapContent());
  user->map->liveMap.Reset(2, 1);
  user->map->tileSet = c.session->tileSetHandle;

  std::vector<std::string> ran;
  for (cmd::Command& command : c.app.commands.registry.commands) {
    command.invoke = nullptr;
    command.ready = nullptr;
    for (cmd::Param& param : command.params) param.required = false;
    command.handler = [&ran, name = command.name](const cmd::Args& args) {
      cmd::ArgMap given;
      for (const std::string& key : args.given) given[key] = args.Text(key);
      ran.push_back(cmd::FormatLine(name, given));
      return cmd::Result::Ok();
    };
  }
  size_t tried = 0;
  for (const bool map : {false, true}) {
    c.session->SetKind(map ? MapContent() : PictureContent());
    if (map) c.session->map->liveMap.Reset(2, 1);
    const std::vector<Menu> menus = MainMenus(c.app);
    const Menu* tiles = nullptr;
    for (const Menu& menu : menus)
      if (menu.name == "Tiles") tiles = &menu;
    ASSERT_NE(tiles, nullptr);
    std::vector<const MenuEntry*> items;
    Items(tiles->entries, items);
    if (!map) { EXPECT_NE(FindMenuEntry(menus, "Tiles", user->DisplayName()), nullptr); }
    for (const MenuEntry* item : items) {
      SCOPED_TRACE(item->label + (map ? " (map)" : ""));
      ASSERT_TRUE(item->action) << item->missing;
      ran.clear();
      item->action(c.app);
      EXPECT_EQ(ran, std::vector<std::string>{PlainLine(item->command)});
      ++tried;
    }
  }
  EXPECT_GT(tried, 40u);
  c.session->SetKind(PictureContent());
  user->SetKind(PictureContent());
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
    // Opening a dialog is left out of a macro: the dialog's own command
    // writes down what it does.
    bool recorded = true;
  } cases[] = {
      {"View", "Pixel grid", "view.toggle on=true what=grid", [](const App& a) { return a.settings.grid; }},
      {"View", "Zoom in", "view.zoom to=in", [](const App& a) { return a.workspace.activeView->zoom > 0; }},
      {"View", "tritanopia (no blue cones)", "view.set value=3 what=vision",
       [](const App& a) { return a.canvases->colourVision == 3; }},
      {"View", "Nothing", "view.set value=1 what=empty_map", [](const App& a) { return a.settings.map_empty == 1u; }},
      {"View", "Reset panel layout", "view.reset_layout", [](const App& a) { return a.shell.frameState.resetLayout; }},
      {"Window", "Sprite timeline", "window.show on=true what=timeline", [](const App& a) { return a.picture->timeline.open; }},
      {"Window", "Terrains", "window.show what=terrains",
       [](const App& a) { return a.shell.menuRequests.panelToFront == "Terrains"; }},
      {"Image", "Extract outlines to a layer...", "window.show what=outlines",
       [](const App& a) { return a.machines->dialogs.outline.openRequest; }, false},
      {"File", "New image...", "window.show on=true what=new_image", [](const App& a) { return a.shell.newImage.open; }},
      {"File", "Pack a sheet...", "window.show on=true what=sheet_pack",
       [](const App& a) { return a.sprites->sheets.packWindowShown; }},
      {"File", "32 colours", "settings.set value=32 what=open_colours",
       [](const App& a) { return a.settings.open_colours == 32u; }},
      {"File", "Remember canvases in projects", "settings.set value=1 what=remember_canvases",
       [](const App& a) { return a.settings.save_layouts; }},
      {"Image", "Blur...", "filter.open kind=7",
       [](const App& a) { return a.filtering->state.filterOpen && a.filtering->state.filterSettings.kind == 7; }},
      {"Tiles", "8 x 16", "tiles.grid height=16 width=8",
       [](const App& a) { return a.ActiveSession()->gridWidth == 8 && a.ActiveSession()->gridHeight == 16; }},
      {"Tiles", "3D cubes from tiles...", "window.show what=cubes", [](const App& a) { return a.models->cubesOpen; },
       false},
      {"Edit", "AI access...", "window.show on=true what=ai_access", [](const App& a) { return a.online->ai.windowOpen; }},
      {"Brush", "Morph...", "window.show on=true what=morph", [](const App& a) { return a.pictureExtras->animation.morph.open; }},
      {"Help", "About Quorel", "window.show what=about", [](const App& a) { return a.shell.about.request; }, false},
  };
  app.settings.grid = false;
  app.workspace.activeView->zoom = 0;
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
    app.commands.registry.recording = true;
    app.commands.registry.recorded.clear();
    ASSERT_TRUE(RunMenuEntry(app, k.menu, k.label));
    EXPECT_TRUE(k.effect(app));
    EXPECT_EQ(app.commands.registry.recorded,
              k.recorded ? std::vector<std::string>{entry->command} : std::vector<std::string>{});
    app.commands.registry.recording = false;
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
    const cmd::Result result = app.commands.registry.RunLine(k.line);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(k.says), std::string::npos) << result.message;
  }
  EXPECT_EQ(app.settings.theme, 0);

  // Without a canvas the zoom and view commands aren't ready, and say why.
  app.workspace.activeView = nullptr;
  for (const char* line : {"view.zoom to=fit", "window.new_view", "window.spare_page", "file.close"}) {
    SCOPED_TRACE(line);
    const cmd::Result result = app.commands.registry.RunLine(line);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("no picture or map open"), std::string::npos) << result.message;
  }
}

// on=false hides what it can: the command palette closes (before, "Done."
// and it stayed open); a dialog that can only be shown says so rather than
// opening.
TEST(MenuCommands, HidingAWindowHidesItOrSaysItCant) {
  MenuCanvas c;
  App& app = c.app;
  ASSERT_TRUE(app.commands.registry.RunLine("window.show what=command_palette").ok);
  EXPECT_TRUE(app.commands.commandPalette.open);
  ASSERT_TRUE(app.commands.registry.RunLine("window.show what=command_palette on=false").ok);
  EXPECT_FALSE(app.commands.commandPalette.open);
  const cmd::Result result = app.commands.registry.RunLine("window.show what=resize on=false");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "The resize window can only be shown by a command, not hidden.");
  EXPECT_FALSE(app.machines->dialogs.resize.openRequest);
}

// Window > a view's entry makes that view the active one, the one before
// becoming the previous one.
TEST(MenuCommands, ChoosingAViewActivatesIt) {
  MenuCanvas c;
  App& app = c.app;
  ASSERT_EQ(app.workspace.views.size(), 2u);
  View* first = app.workspace.views[0].get();
  View* second = app.workspace.views[1].get();
  app.workspace.activeView = first;
  ASSERT_TRUE(app.commands.registry.RunLine("window.activate view=" + std::to_string(second->id)).ok);
  EXPECT_EQ(app.workspace.activeView, second);
  EXPECT_EQ(app.workspace.previousView, first);
  EXPECT_TRUE(second->focus);
}

// Bringing the canvas already in front to the front keeps the way back: the
// spare page then goes to the canvas shown before it.
TEST(MenuCommands, ShowingTheCanvasInFrontKeepsThePreviousOne) {
  MenuCanvas c;
  App& app = c.app;
  View* before = app.workspace.activeView;
  Session* other = c.Open(testing::PalettePicture(4, 4, {{0, 0, 0}, {255, 255, 255}}, 1));
  View* front = app.workspace.activeView;
  ASSERT_NE(front, before);
  app.workspace.previousView = before;
  ASSERT_TRUE(app.commands.registry.RunLine("window.show_canvas session=" + std::to_string(other->id)).ok);
  EXPECT_EQ(app.workspace.activeView, front);
  EXPECT_EQ(app.workspace.previousView, before);
  EXPECT_EQ(app.workspace.focusView, front);
  ASSERT_TRUE(app.commands.registry.RunLine("window.spare_page").ok);
  EXPECT_EQ(app.workspace.activeView, before);
}

// A menu item whose line leaves the file out asks for it through its
// invoke step; the macro records the line with the file, a script giving
// the line as it is gets a refusal and no dialog, and a dialog given up runs
// nothing.
TEST(InvokeStep, AsksForTheFileTheLineLeavesOut) {
  MenuCanvas c;
  App& app = c.app;
  const std::filesystem::path folder = c.folder;
  std::vector<std::string> asked;
  std::string answer;
  app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>&, const std::string&,
                           std::string& path) {
    asked.push_back(title);
    path = answer;
    return !answer.empty();
  };
  const struct {
    const char* menu;
    const char* label;
    const char* title;
    const char* file;
    bool map;
  } cases[] = {
      {"File", "Save the layers as a .vox...", "Save the layers as a .vox", "layers.vox", false},
      {"Tiles", "Save as a Tiled map (.tmx)...", "Save as a Tiled map", "level.tmx", true},
      {"Tiles", "Export tile map (32-bit, with rotation and banks)...", "Export tile map (32-bit)", "cells.bin",
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    if (k.map) {  // a map in front, painted from the picture
      const TileSetHandle tiles = c.session->tileSetHandle;
      Session* map = c.Open(testing::PalettePicture(16, 8, {{0, 0, 0}, {255, 255, 255}}));
      map->SetKind(MapContent());
      map->map->tileSet = tiles;
      map->map->liveMap.Reset(2, 1);
    }
    const std::string command = FindMenuEntry(MainMenus(app), k.menu, k.label)->command;
    EXPECT_EQ(command.find("path="), std::string::npos) << command;

    // A script gives the line as it is: a refusal, no dialog.
    asked.clear();
    EXPECT_FALSE(app.commands.registry.RunLine(command).ok);
    EXPECT_TRUE(asked.empty());

    // Given up: nothing runs, nothing is recorded.
    app.commands.registry.recording = true;
    app.commands.registry.recorded.clear();
    answer.clear();
    ASSERT_TRUE(RunMenuEntry(app, k.menu, k.label));
    EXPECT_EQ(asked, std::vector<std::string>{k.title});
    EXPECT_TRUE(app.commands.registry.recorded.empty());

    // Answered: the file is written and the macro holds its path.
    answer = (folder / k.file).string();
    ASSERT_TRUE(RunMenuEntry(app, k.menu, k.label));
    EXPECT_TRUE(std::filesystem::exists(folder / k.file));
    ASSERT_EQ(app.commands.registry.recorded.size(), 1u);
    EXPECT_NE(app.commands.registry.recorded[0].find(answer), std::string::npos) << app.commands.registry.recorded[0];
    app.commands.registry.recording = false;

    // The recorded line plays back without asking.
    asked.clear();
    std::filesystem::remove(folder / k.file);
    EXPECT_TRUE(app.commands.registry.RunLine(app.commands.registry.recorded[0]).ok);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / k.file));
  }

  // A command that can't run now asks nothing.
  app.workspace.activeView = nullptr;
  asked.clear();
  InvokeCommandLine(app, "map.save_godot");
  EXPECT_TRUE(asked.empty());
}

// Save as and the Export window's run ask through the commands' invoke
// steps: a dialog given up records nothing; the macro records the line with
// the file chosen (and, for a copy, the export row chosen among those that
// write its extension), which plays back without asking.
TEST(InvokeStep, SaveAsAndExportRecordTheFileChosen) {
  MenuCanvas c;
  App& app = c.app;
  std::vector<std::string> asked;
  std::string answer;
  std::string typeLabel;  // the row chosen, by the start of its label; empty: the first
  app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>& types, const std::string&,
                           std::string& path, size_t* type) {
    asked.push_back(title);
    for (size_t i = 0; type && !typeLabel.empty() && i < types.size(); ++i)
      if (types[i].label.rfind(typeLabel, 0) == 0) *type = i;
    path = answer;
    return !answer.empty();
  };
  const std::string exportPng =
      cmd::FormatLine("file.export", {{"format", cmd::ExportRowLineName(*ExportRowForExtension(".png"))}});
  const struct {
    const char* line;
    const char* title;
    const char* file;
    const char* type;
    const char* recordedFormat;  // the export row the line names; empty: none
  } cases[] = {
      {"file.save_as", "Save as", "kept.qrx", "", ""},
      {"file.save_as", "Save as", "colours.bin", "Export a copy: SNES palette (", "SNES - Palette, CGRAM"},
      {exportPng.c_str(), "Export", "copy.png", "", "PNG"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    const std::filesystem::path file = c.folder / k.file;
    typeLabel = k.type;
    app.commands.registry.recording = true;
    app.commands.registry.recorded.clear();
    asked.clear();
    answer.clear();
    EXPECT_TRUE(InvokeLine(app, k.line).ok);
    EXPECT_EQ(asked, std::vector<std::string>{k.title});
    EXPECT_TRUE(app.commands.registry.recorded.empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    answer = file.string();
    EXPECT_TRUE(InvokeLine(app, k.line).ok);
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(app.commands.registry.recorded.size(), 1u);
    const std::string recorded = app.commands.registry.recorded[0];
    EXPECT_NE(recorded.find(answer), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("format=") != std::string::npos, *k.recordedFormat != 0) << recorded;
    EXPECT_NE(recorded.find(k.recordedFormat), std::string::npos) << recorded;
    app.commands.registry.recording = false;

    asked.clear();
    std::filesystem::remove(file);
    EXPECT_TRUE(app.commands.registry.RunLine(recorded).ok);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  EXPECT_EQ(PathToUtf8(c.session->Head().path), (c.folder / "kept.qrx").string()) << "a copy keeps the project";
}

// The 16-bit tile-map words lose turned cells: the hardware check asks
// first, and only once it is accepted does the dialog ask for the file and
// the line run (and get recorded).
TEST(InvokeStep, TileMapWordsAskAfterTheHardwareCheck) {
  MenuCanvas c;
  App& app = c.app;
  const TileSetHandle tiles = c.session->tileSetHandle;
  Session* map = c.Open(testing::PalettePicture(16, 8, {{0, 0, 0}, {255, 255, 255}}));
  map->SetKind(MapContent());
  map->map->tileSet = tiles;
  map->map->liveMap.Reset(2, 1);
  map->map->liveMap.cells[0].tile = 0;
  map->map->liveMap.cells[0].turn = 1;
  int32_t asked = 0;
  const std::filesystem::path file = c.folder / "cells.bin";
  app.shell.hooks.saveFileDialog = [&](const std::string&, const std::vector<FileType>&, const std::string&, std::string& path) {
    ++asked;
    path = file.string();
    return true;
  };
  app.commands.registry.recording = true;
  EXPECT_TRUE(InvokeLine(app, "map.export_words bits=16").ok);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(app.commands.registry.recorded.empty());
  ASSERT_FALSE(app.exporting->state.checkLines.empty());
  ASSERT_TRUE(app.exporting->state.checkThen);
  app.exporting->state.checkThen();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(std::filesystem::file_size(file), 4u);  // two 16-bit words
  ASSERT_EQ(app.commands.registry.recorded.size(), 1u);
  EXPECT_NE(app.commands.registry.recorded[0].find(file.string()), std::string::npos) << app.commands.registry.recorded[0];
}

// Tiles > Grid size > Custom: the two numbers typed run the grid's line,
// held to 1..1024.
TEST(MenuFields, CustomGridSizeRunsItsLine) {
  MenuCanvas c;
  App& app = c.app;
  const std::vector<Menu> menus = MainMenus(app);
  const MenuEntry* grid = FindMenuEntry(menus, "Tiles", "Grid size");
  ASSERT_NE(grid, nullptr);
  const MenuEntry& custom = grid->children.back();
  ASSERT_EQ(custom.kind, MenuEntry::Kind::Fields);
  c.session->gridShown = false;
  const std::string line = FieldsLine(custom, {0, 5000});
  EXPECT_EQ(line, "tiles.grid height=1024 width=1");
  ASSERT_TRUE(InvokeLine(app, line).ok);
  EXPECT_EQ(c.session->gridWidth, 1);
  EXPECT_EQ(c.session->gridHeight, 1024);
  EXPECT_TRUE(c.session->gridShown);
}

}  // namespace
}  // namespace qrl
