// The window walk: the windows' own buttons and menu items, as MenuWalk walks
// the main menus. Each window is drawn by Dear ImGui without a screen while
// the panel layer's hook (panels/action_items.h) is told of every item drawn:
// its menus, popups and folded sections are opened one by one, and then each
// item is pressed with every command swapped for one that only notes the
// line it was given.
// A command item must run its own line and nothing else; a view item (one
// that only changes what its window shows) must run none. Items drawn
// without the panel layer's calls are counted from the sources instead, and
// may not grow past the number still left.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/maps/map_grid.h"
#include "app/maps/maps_module.h"
#include "app/message_boxes.h"
#include "app/map_objects/map_objects_module.h"
#include "app/models/model_module.h"
#include "app/online/online_module.h"
#include "app/picture/picture_module.h"
#include "app/palettes/palette_module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/plugins/plugin_module.h"
#include "app/strokes/strokes_module.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "commands/command_line.h"
#include "document/column_scroll.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "panels/action_items.h"
#include "panels/ai/ai_windows.h"
#include "panels/animation/animation_panels.h"
#include "panels/exports/export_windows.h"
#include "panels/files/recover_window.h"
#include "panels/filters/filter_windows.h"
#include "panels/headless_imgui.h"
#include "panels/history/history_window.h"
#include "panels/layers/layers_windows.h"
#include "panels/machines/machine_dialog_windows.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/maps/map_windows.h"
#include "panels/models/model_windows.h"
#include "panels/online/online_windows.h"
#include "panels/tilesets/tileset_windows.h"
#include "panels/palettes/copper_panel.h"
#include "panels/picture_extras/picture_extras_windows.h"
#include "panels/print/print_window.h"
#include "panels/property_editors.h"
#include "panels/scripting/script_console_window.h"
#include "panels/shell/shell_windows.h"
#include "panels/shell/window_parts.h"
#include "panels/sprites/sprite_panels.h"
#include "panels/tools/tool_windows.h"
#include "panels/welcome_panel.h"
#include "paint/brush.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {
namespace {

using ui::ItemKind;

// A command line as the registry reads it back: the name and the arguments
// given, in key order.
std::string PlainLine(const std::string& line) {
  std::string name, error;
  cmd::ArgMap args;
  if (!cmd::ParseLine(line, name, args, error)) return "unreadable: " + line;
  return cmd::FormatLine(name, args);
}

// One item the walk met: where it was (the popups open then, and the item
// pressed in the frame it first showed, as a button opens its dialog), its
// label, kind, line and whether it was enabled.
struct Item {
  std::set<std::string> open;
  std::string via;  // the Key of the item pressed first, or empty
  std::string label;
  ItemKind kind;
  std::string line;
  bool enabled = true;
  std::string Key() const { return label + "|" + std::to_string(int(kind)) + "|" + line; }
};

struct Counts {
  int commands = 0, views = 0, popups = 0;
};

// The plugins' examples it adds go to a folder of the test's own.
class WindowWalk : public ::testing::Test, public testing::OwnSettingsFolder, public testing::HeadlessApp {
 protected:
  WindowWalk() : OwnSettingsFolder("quorel_window_walk"), HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    testing::StartHeadlessImGui(1920, 1200);
    // A look-up table is one of the test's own, so that the item asking for
    // it has its line.
    const std::string cube = (folder / "look.cube").string();
    std::string table = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) table += std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " + std::to_string(i >> 2) + "\n";
    std::ofstream(cube) << table;
    app.shell.hooks.openFileDialog = [cube](const std::string&, const std::vector<FileType>& types, std::string& path) {
      path = !types.empty() && types[0].patterns == "*.cube" ? cube : "/nowhere/texture.png";
      return true;
    };
  }
  void TearDown() override {
    ui::WalkHook() = nullptr;
    ImGui::DestroyContext();
  }

  // Every command only notes the line it was given, whatever it needs.
  void NoteCommandsOnly() {
    for (cmd::Command& command : app.commands.registry.commands) {
      command.invoke = nullptr;
      command.ready = nullptr;
      for (cmd::Param& param : command.params) param.required = false;
      command.handler = [this, name = command.name](const cmd::Args& args) {
        cmd::ArgMap given;
        for (const std::string& key : args.given) given[key] = args.Text(key);
        ran.push_back(cmd::FormatLine(name, given));
        return cmd::Result::Ok();
      };
    }
  }

  // A 4 x 4 map of 16-pixel tiles drawn from a new palette picture.
  Session* SmallMap() {
    Session* tiles = Open(testing::PalettePicture(64, 32, testing::SixteenGreys()));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = grid.height = 4;
    return app.maps->NewMapSession(*tiles, grid);
  }
  // The lines of the command items `frames` frames of `draw` meet (as the
  // registry reads them back), every menu, popup and folded section opened.
  std::vector<std::string> CommandLinesDrawn(const std::function<void(App&)>& draw, int32_t frames) {
    std::vector<std::string> seen;
    ui::WalkHook() = [&seen](const char*, ui::ItemKind kind, const std::string& line, bool) {
      if (kind == ui::ItemKind::Command) seen.push_back(PlainLine(line));
      return kind == ui::ItemKind::Popup;
    };
    for (int32_t i = 0; i < frames; ++i) Frame(draw);
    ui::WalkHook() = nullptr;
    return seen;
  }

  void Frame(const std::function<void(App&)>& draw) {
    ImGui::NewFrame();
    app.DefaultDockLayout();
    draw(app);
    app.FinishDockFrame();
    ImGui::Render();
  }

  // A frame that presses `item` with the popups it was met in opened, after
  // a frame that presses the item it was met through; true when it was met.
  bool Press(const Item& item, const std::function<void(App&)>& draw) {
    if (!item.via.empty()) {
      const Item& via = *byKey_.at(item.via);
      Press(via, draw);
    }
    ran.clear();
    open_ = item.open;
    press_ = &item;
    pressed_ = false;
    Frame(draw);
    press_ = nullptr;
    open_.clear();
    return pressed_;
  }

  // Walks one window: opens each popup it meets (with those it was met in),
  // then presses each item met, those the presses bring out too, and checks
  // what ran.
  Counts Walk(const std::string& window, const std::function<void(App&)>& draw) {
    SCOPED_TRACE(window);
    std::vector<std::unique_ptr<Item>> items;
    byKey_.clear();
    std::vector<std::string> popups;
    std::map<std::string, std::set<std::string>> within;  // a popup: the popups open when it was met
    ui::WalkHook() = [&](const char* label, ItemKind kind, const std::string& line, bool enabled) {
      if (kind == ItemKind::Popup) {
        if (!within.count(label)) {
          within[label] = open_;
          popups.push_back(label);
        }
        return open_.count(label) > 0;
      }
      auto item = std::make_unique<Item>(Item{open_, press_ ? press_->Key() : "", label, kind, line, enabled});
      const std::string key = item->Key();
      if (!byKey_.count(key)) {
        byKey_[key] = item.get();
        items.push_back(std::move(item));
      }
      if (press_ && !pressed_ && key == press_->Key()) return pressed_ = true;
      return false;
    };
    Frame(draw);
    for (size_t i = 0; i < popups.size(); ++i) {
      open_ = within[popups[i]];
      open_.insert(popups[i]);
      Frame(draw);
      open_.clear();
      Frame(draw);  // the popup closes again
    }
    Counts counts;
    for (size_t i = 0; i < items.size() && i < 400; ++i) {
      const Item& item = *items[i];
      SCOPED_TRACE(item.label + " (" + item.line + ")" + (item.enabled ? "" : " disabled"));
      (item.kind == ItemKind::Command ? counts.commands : counts.views)++;
      if (!Press(item, draw)) {
        ADD_FAILURE() << "met once, not again";
        continue;
      }
      // A command item with nothing to do now (an empty line) runs none.
      if (item.kind == ItemKind::View || !item.enabled || item.line.empty()) {
        EXPECT_EQ(ran, std::vector<std::string>{});
      } else if (item.line == "(asked)") {
        EXPECT_EQ(ran.size(), 1u);
      } else {
        EXPECT_EQ(ran, std::vector<std::string>{PlainLine(item.line)});
      }
      Frame(draw);  // whatever the press opened settles
    }
    counts.popups = int32_t(popups.size());
    ui::WalkHook() = nullptr;
    std::printf("%-22s commands %3d, view items %3d, popups opened %2d\n", window.c_str(), counts.commands,
                counts.views, counts.popups);
    return counts;
  }

  std::vector<std::string> ran;

 private:
  std::map<std::string, const Item*> byKey_;
  std::set<std::string> open_;  // the popups this frame opens
  const Item* press_ = nullptr;  // the item this frame presses
  bool pressed_ = false;
};

TEST_F(WindowWalk, EveryItemOfTheWindowsRunsItsOwnLineOrNone) {
  Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
  ASSERT_TRUE(app.RunCommandLine("palette.swap left=1 right=2").ok);  // a step for the History window
  ASSERT_TRUE(app.RunCommandLine("palette.swap left=2 right=3").ok);
  ASSERT_TRUE(app.RunCommandLine("edit.undo").ok);                    // and one to redo
  ASSERT_TRUE(app.RunCommandLine("select.rect x=1 y=1 w=2 h=2").ok);  // the Tools window's selection buttons
  app.palettes->palettePanel.openSections = true;
  app.palettes->palettePanel.hasPicked = true;  // the mixer shows what it can do with a colour
  app.palettes->palettePanel.picked = Rgb{200, 100, 50};
  app.scripts->consoleOpen = true;
  app.palettes->copperWindow.shown = true;
  ReferenceImage reference;  // one for the References window's buttons
  reference.name = "sketch";
  reference.width = reference.height = 2;
  reference.pixels.assign(16, 255);
  head().references.push_back(reference);
  Sprite ship = Sprite::MakeNew("Ship");  // the Sprites window's cel buttons
  ship.cels.push_back(Cel{});
  ship.cels.back().w = ship.cels.back().h = 4;
  ship.poses.emplace_back().pieces = {PosePiece{0, 0, 0}};  // the joined section's pose buttons
  doc().sprites.sprites.push_back(ship);
  NoteCommandsOnly();
  struct Drawn {
    const char* name;
    std::function<void(App&)> draw;
    int least;  // command items it has at least
  };
  const Drawn windows[] = {
      {"Tools", [](App& a) { tool_windows::DrawToolsWindow(a); }, 8},
      {"Palette", [](App& a) { DrawPaletteWindow(a); }, 8},
      {"History", [](App& a) { history_window::DrawHistoryWindow(a); }, 4},
      {"Script console", [](App& a) { DrawScriptConsoleWindow(a, 0); }, 15},
      {"Copper", [](App& a) { DrawCopperWindow(a); }, 3},
      {"Layers", [](App& a) { layers_windows::DrawLayersWindow(a); }, 10},
      {"Frames", [](App& a) { animation_panels::DrawFramesWindow(a); }, 6},
      {"References", [](App& a) { picture_extras_windows::DrawReferencesWindow(a); }, 6},
      {"Colour cycling", [](App& a) { Window(a).colourCycling.Draw(a); }, 4},
      {"Sprites", [](App& a) { sprite_panels::DrawSpritesWindow(a); }, 4},
  };
  for (const Drawn& w : windows) {
    // A panel that shares its area with others: its tab brought to the front
    // once (each frame would take the keyboard, which closes its popups).
    Window(app).dock.FocusPanel(w.name);
    const Counts counts = Walk(w.name, w.draw);
    EXPECT_GE(counts.commands, w.least) << w.name;
  }
  // A true-colour picture's mixer also offers its colour as the left colour.
  Open(testing::PhotoPicture(8, 8));
  const Counts photo = Walk("Palette (true colour)", [](App& a) { DrawPaletteWindow(a); });
  EXPECT_GE(photo.commands, 1);
  // A map in front, its tile set shown: the Tiles and Map layers windows.
  Session* tiles = session;
  Session* map = Open(testing::PalettePicture(16, 8, testing::SixteenGreys()));
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.tileWidth = map->map->liveMap.tileHeight = 4;
  map->map->liveMap.Reset(4, 2);
  EXPECT_GE(Walk("Tiles", [](App& a) { map_windows::DrawTilesPanel(a); }).commands, 3);
  // The windows every kind shows, with the map in front and every section
  // open: a map has no picture, stencil or mixer, and none of them may reach
  // for one.
  app.palettes->palettePanel.markUnused = true;
  map->Head().references.push_back(reference);
  for (const Drawn& w : windows) {
    Window(app).dock.FocusPanel(w.name);
    Walk(std::string(w.name) + " (map)", w.draw);
  }
  app.palettes->palettePanel.markUnused = false;
  map->SetKind(PictureContent());
  // A plugin filter's dialog, opened on the picture in front: its Apply.
  app.plugins->AddExamples();
  NoteCommandsOnly();  // the plugins' own commands too
  Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
  app.plugins->OpenFilterDialog("retro_filters", 0);
  // Asked for again whenever its Apply closed it, so that its Cancel is met.
  const Counts filter = Walk("Plugin filter", [](App& a) {
    if (!ImGui::IsPopupOpen("Plugin filter###pluginfilter")) a.plugins->dialog.openRequest = true;
    a.plugins->Draw(a);
  });
  EXPECT_GE(filter.commands, 1);
  EXPECT_GE(filter.views, 1);  // Cancel
}

// The console's Debug > Run, pressed while the console is drawn, runs
// console.debug; the script runs once the window has been drawn (not in the
// middle of its menu), and the same line run outside the window runs it at
// once.
TEST_F(WindowWalk, TheConsolesRunRunsItsScriptOnceTheWindowIsDrawn) {
  Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
  app.scripts->consoleOpen = true;
  app.scripts->SetConsoleText("qrl.draw.pixel{ x = 1, y = 1, colour = 5 }", "");
  const auto pixel = [this] { return doc().layers[0].pixels[9]; };
  ASSERT_EQ(pixel(), 0);
  const auto draw = [](App& a) { DrawScriptConsoleWindow(a, 0); };
  Frame(draw);  // the editor takes the text
  std::vector<std::string> seen;
  int32_t ranDuringTheMenu = -1;
  ui::WalkHook() = [&](const char* label, ItemKind kind, const std::string& line, bool) {
    if (kind == ItemKind::Popup) return std::string(label) == "Debug";
    seen.push_back(label);
    if (std::string(label) == "Step over") ranDuringTheMenu = pixel();
    return std::string(label) == "Run" && line == "console.debug what=run";
  };
  Frame(draw);
  ui::WalkHook() = nullptr;
  ASSERT_NE(std::find(seen.begin(), seen.end(), "Run"), seen.end());
  EXPECT_EQ(ranDuringTheMenu, 0);
  EXPECT_EQ(pixel(), 5);
  ASSERT_TRUE(app.RunCommandLine("edit.undo").ok);
  ASSERT_EQ(pixel(), 0);
  ASSERT_TRUE(app.RunCommandLine("console.debug what=run").ok);
  EXPECT_EQ(pixel(), 5);
}

// The machine dialogs: Fix colour clashes on a picture with a clash, and the
// Extract outlines and Amiga HAM modals (asked for again whenever closed, as
// the menu asks for them).
TEST_F(WindowWalk, TheMachineDialogsItemsRunTheirOwnLinesOrNone) {
  auto picture = testing::CellPicture(16, 8);
  for (int32_t x = 0; x < 8; ++x) picture->layers[0].pixels[size_t(x)] = 1;
  picture->layers[0].pixels[9] = 10;
  picture->layers[0].pixels[10] = 1;
  Open(std::move(picture));
  NoteCommandsOnly();
  OpenFixClashes(*app.machines);
  EXPECT_GE(Walk("Fix colour clashes", [](App& a) { DrawFixClashesDialog(a); }).commands, 1);
  const auto modal = [](const char* title, bool& request, void (*draw)(App&)) {
    return [title, &request, draw](App& a) {
      if (!ImGui::IsPopupOpen(title)) request = true;
      draw(a);
    };
  };
  EXPECT_GE(Walk("Extract outlines", modal("Extract outlines", app.machines->dialogs.outline.openRequest,
                                            DrawOutlineDialog))
                .commands,
            1);
  EXPECT_GE(
      Walk("Amiga HAM picture", modal("Amiga HAM picture", app.machines->dialogs.ham.openRequest, DrawHamDialog))
          .commands,
      1);
  // The Text tool's dialog: its three ways to draw the text, and Cancel.
  const Counts text =
      Walk("Text", modal("Text", app.strokes->tools.textSettings.openRequest, tool_windows::DrawTextDialog));
  EXPECT_GE(text.commands, 3);
  EXPECT_GE(text.views, 1);  // Cancel
  // The New image dialog: its Systems... and Cancel only open or close.
  EXPECT_GE(Walk("New image", modal("New image", app.shell.newImage.open,
                                    [](App& a) { a.shell.newImage.Draw(a); }))
                .views,
            2);
}

// The picture's own windows whose items were direct: the Properties and
// Property types windows' lists, the Tools window's custom brush, the
// Transform brush dialog, the Morph brush, Palette library and Colour cycling
// windows, the Filter window (its settings' buttons are its own: view items)
// and its Save recipe popup.
TEST_F(WindowWalk, ThePictureWindowsItemsRunTheirOwnLinesOrNone) {
  Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
  for (const char* line : {"prop.edit name=speed type=int", "types.enum name=Kind values=A,B",
                           "types.class name=Spawn members=\"count:int=3\"", "prop.edit name=wave type=Spawn",
                           "filter.open kind=16", "palette.cycle_add kind=range", "palette.cycle_add kind=slots",
                           "palette.cycle_add kind=colours"})
    ASSERT_TRUE(app.RunCommandLine(line).ok) << line;
  app.pictureExtras->properties.typesOpen = true;
  app.strokes->tools.paint.brush = Brush::BuiltIn(0, 4);
  app.strokes->tools.paint.brush.ownColours = true;  // a custom brush's buttons
  MorphBrush& morph = app.pictureExtras->animation.morph;
  morph.start = morph.end = Brush::BuiltIn(1, 3);
  morph.startSet = morph.endSet = morph.open = true;
  app.palettes->palettePanel.libraryShown = true;
  std::strncpy(app.filtering->state.recipeName.data(), "Mine", app.filtering->state.recipeName.size() - 1);
  NoteCommandsOnly();
  const auto modal = [](const char* title, bool& request, void (*draw)(App&)) {
    return [title, &request, draw](App& a) {
      if (!ImGui::IsPopupOpen(title)) request = true;
      draw(a);
    };
  };
  // Each property's and member's "x", the enum's and the class's "x" and
  // "+ Add", and Types...
  EXPECT_GE(Walk("Properties and types", [](App& a) { picture_extras_windows::DrawPropertiesWindow(a); }).commands, 8);
  Window(app).dock.FocusPanel("Tools");
  const auto tools = [](App& a) { tool_windows::DrawToolsWindow(a); };
  EXPECT_GE(Walk("Tools (custom brush)", tools).commands, 4);
  // The custom brush's flips, turn and "Back to built-in brush" among them.
  std::vector<std::string> seen;
  ui::WalkHook() = [&seen](const char*, ItemKind kind, const std::string& line, bool) {
    if (kind == ItemKind::Command) seen.push_back(line);
    return false;
  };
  Frame(tools);
  ui::WalkHook() = nullptr;
  for (const char* line : {"brush.turn how=flip_across", "brush.turn how=flip_down", "brush.turn how=quarter_turn",
                           "brush.set"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
  const Counts transform = Walk("Transform brush", modal("Transform brush", app.strokes->tools.brushTransform.openRequest,
                                                         tool_windows::DrawTransformBrushDialog));
  EXPECT_EQ(transform.commands, 1);
  EXPECT_EQ(transform.views, 1);
  EXPECT_GE(Walk("Morph brush", [](App& a) { animation_panels::DrawMorphBrushWindow(a); }).commands, 1);
  EXPECT_GE(Walk("Palette library", [](App& a) { DrawPaletteLibrary(a); }).commands, 3);
  // Three ranges: each one's "x" and its own buttons.
  Window(app).dock.FocusPanel("Colour cycling");
  EXPECT_GE(Walk("Colour cycling (ranges)", [](App& a) { Window(a).colourCycling.Draw(a); }).commands, 15);
  EXPECT_GE(Walk("Filter (curves)", [](App& a) { filter_windows::DrawFilterWindow(a); }).views, 5);
  const Counts recipe = Walk("Save recipe", [](App& a) {
    a.filtering->state.recipePopupRequested = !ImGui::IsPopupOpen("Save recipe");
    filter_windows::DrawRecipePopup(a);
  });
  EXPECT_EQ(recipe.commands, 1);
  EXPECT_EQ(recipe.views, 1);
}

// The Print window (its preview drawn as it is without a graphics card) and
// the Export window on PNG and on an Amiga HAM row (with its preview and its
// button held to see the original).
TEST_F(WindowWalk, ThePrintAndExportWindowsItemsRunTheirOwnLinesOrNone) {
  Open(testing::PalettePicture(16, 8, testing::SixteenGreys()));
  NoteCommandsOnly();
  // Shown again whenever its Close closed it, as the menu shows it.
  EXPECT_GE(Walk("Print",
                 [](App& a) {
                   a.exporting->printing.state.windowOpen = true;
                   print_window::DrawPrintWindow(a);
                 })
                .commands,
            2);
  const auto row = [](const char* name) -> const ExportFormat* {
    for (const ExportFormat& r : ExportFormats())
      if (std::string(r.name).rfind(name, 0) == 0) return &r;
    return nullptr;
  };
  const auto exportOn = [](const ExportFormat* chosen) {
    return [chosen](App& a) {
      a.exporting->state.windowOpen = true;
      a.exporting->state.chosen = chosen;
      a.settings.export_format = chosen->name;
      export_windows::DrawExportWindow(a);
    };
  };
  for (const char* name : {"PNG", "HAM6"}) {
    const ExportFormat* chosen = row(name);
    ASSERT_NE(chosen, nullptr) << name;
    const Counts counts = Walk(std::string("Export (") + name + ")", exportOn(chosen));
    EXPECT_EQ(counts.commands, 1) << name;
    EXPECT_EQ(counts.views, std::string(name) == "PNG" ? 0 : 1) << name;
  }
  // The hardware check an export waits on (asked again whenever it closed):
  // "Export anyway" is file.export_anyway.
  const Counts check = Walk("Hardware check", [](App& a) {
    if (!ImGui::IsPopupOpen("Hardware check"))
      a.exporting->ExportAfterHardwareCheck({"Too many colours on line 3."}, [] {}, "Title");
    export_windows::DrawHardwareCheckPopup(a);
  });
  EXPECT_EQ(check.commands, 1);
  EXPECT_EQ(check.views, 1);  // Cancel
}

// A 3D model of two squares, for the model window.
const char kModelPair[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
    "o Left\nf 1 2 3\nf 1 3 4\no Right\nf 5 6 7\nf 5 7 8\n";

// The windows that need more than a picture: the Timeline with a sprite's
// animation, the model window with a model, and on a map in front, the Map
// layers (in the Layers window), the Block map with blocks and chunks, and
// the Terrains window with a set of two terrains.
TEST_F(WindowWalk, TheTimelineModelAndMapWindowsItemsRunTheirOwnLinesOrNone) {
  auto picture = testing::BlankPicture(64, 16);
  Sprite& hero = picture->sprites.AddSprite();
  for (int32_t i = 0; i < 2; ++i) {
    Cel cel;
    cel.x = 16 * i;
    hero.cels.push_back(cel);
  }
  hero.animations[0].steps.push_back(AnimationStep{});
  hero.AddAnimation();
  Open(std::move(picture));
  app.picture->timeline.open = true;
  std::string error;
  ASSERT_TRUE(app.models->LoadModel3DData({kModelPair, kModelPair + sizeof kModelPair - 1}, ".obj", "pair", {}, error))
      << error;
  app.models->window.settings.width = app.models->window.settings.height = 16;

  Session* tiles = Open(testing::PalettePicture(64, 32, testing::SixteenGreys()));
  TileMap grid;
  grid.tileWidth = grid.tileHeight = 16;
  grid.width = 8;
  grid.height = 4;
  Session* map = app.maps->NewMapSession(*tiles, grid);
  ASSERT_NE(map, nullptr);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) map->map->liveMap.Set(x, y, TileCell{(x + y) % 3});
  for (const char* line : {"block.make w=2 h=2", "block.chunks w=2 h=1",
                           "terrain.new terrains=\"Grass,Water\"", "terrain.layout a=Grass b=Water",
                           "select.rect x=0 y=0 w=2 h=2", "tiles.animate tile=5 count=3",
                           "tiles.collision tile=5 preset=full"})
    ASSERT_TRUE(app.RunCommandLine(line).ok) << line;
  app.strokes->edit.tileBrush = TileBrush{};  // a tile of the terrain set in the brush
  app.strokes->edit.tileBrush.cells[0] = TileCell{5};
  NoteCommandsOnly();

  // The picture with the sprite in front for the Timeline and the model.
  Session* sprites = app.workspace.sessions.front().get();
  app.workspace.activeView = app.NewView(sprites);
  EXPECT_GE(Walk("Timeline", [](App& a) { animation_panels::DrawTimelineWindow(a); }).commands, 5);
  EXPECT_GE(Walk("3D model to sprites", [](App& a) { model_windows::DrawModelWindow(a); }).commands, 2);
  app.workspace.activeView = app.NewView(map);
  Window(app).dock.FocusPanel("Layers");
  EXPECT_GE(Walk("Map layers", [](App& a) { layers_windows::DrawLayersWindow(a); }).commands, 3);
  Window(app).dock.FocusPanel("Block map");
  EXPECT_GE(Walk("Block map", [](App& a) { DrawBlockMapWindow(a); }).commands, 8);
  Window(app).dock.FocusPanel("Terrains");
  EXPECT_GE(Walk("Terrains", [](App& a) { DrawTerrainsWindow(a); }).commands, 7);
  // The Map overview (its Make a picture of it waits for an overview), the
  // active layer's column scroll (turned on) and automapping.
  app.maps->overview.windowOpen = true;
  EXPECT_GE(Walk("Map overview", [](App& a) { map_windows::DrawMapOverviewWindow(a); }).commands, 1);
  const TileMap& live = map->map->liveMap;
  ASSERT_TRUE(SetColumnScrollOn(map->map->layers[size_t(map->map->activeLayer)], true, live.width * live.tileWidth,
                                error))
      << error;
  const auto section = [map](void (*draw)(App&, Session&)) {
    return [map, draw](App& a) {
      ImGui::Begin("Map sections");
      draw(a, *map);
      ImGui::End();
    };
  };
  EXPECT_GE(Walk("Column scroll", section(map_windows::DrawColumnScroll)).commands, 3);
  EXPECT_GE(Walk("Automapping", section(DrawAutomapSection)).commands, 1);
  // The Tiles window's sections on the brush's tile 5, animated and solid
  // (drawn on their own: the window shows them under the tile set's picture,
  // which needs a graphics card).
  EXPECT_GE(Walk("Tiles' sections (tile 5)",
                 [tiles, map](App& a) {
                   ImGui::Begin("Tile sections");
                   const TileMap& live = map->map->liveMap;
                   DrawRandomTilesSection(a, *tiles, live, 8, 4, 64, 32);
                   DrawTileAnimationSection(a, *tiles, live, 8, 4, 64, 32);
                   DrawTileCollisionSection(a, *tiles, live, 8, 4, 64.0f, 32.0f);
                   ImGui::End();
                 })
                .commands,
            15);
}

// The Start panel, with nothing open: its New image... and Open... are the
// File menu's lines.
TEST_F(WindowWalk, TheStartPanelsItemsRunTheirOwnLines) {
  NoteCommandsOnly();
  WelcomePanel start;
  const Counts counts = Walk("Start", [&start](App& a) { start.Draw(a); });
  EXPECT_EQ(counts.commands, 2);
}

// The Properties window's section of a map's template: each property's "x"
// and the add popup's "Add" are map.template_property lines.
TEST_F(WindowWalk, TheTemplatePropertiesItemsRunTheirOwnLinesOrNone) {
  Session* tiles = Open(testing::PalettePicture(64, 32, testing::SixteenGreys()));
  TileMap grid;
  grid.tileWidth = grid.tileHeight = 16;
  grid.width = grid.height = 4;
  Session* map = app.maps->NewMapSession(*tiles, grid);
  ASSERT_NE(map, nullptr);
  for (const char* line : {"map.object_layer", "map.object name=Crate", "map.template_make object=1",
                           "map.template_property template=1 name=hp type=int value=3"})
    ASSERT_TRUE(app.RunCommandLine(line).ok) << line;
  NoteCommandsOnly();
  const auto draw = [map](App& a) {
    ImGui::Begin("Template section");
    DrawTemplateProperties(a, *map);
    ImGui::End();
  };
  const Counts counts = Walk("Template properties", draw);
  EXPECT_GE(counts.commands, 2);
  EXPECT_GE(counts.views, 1);  // "+ Add property" opens its popup
  // The lines the two items run, with the add popup open on a name typed
  // (its Add is disabled without one).
  app.pictureExtras->properties.addName = "speed";
  std::vector<std::string> seen;
  ui::WalkHook() = [&seen](const char* label, ItemKind kind, const std::string& line, bool enabled) {
    if (kind == ItemKind::Popup) return std::string(label) == "add";
    if (kind == ItemKind::Command && enabled) seen.push_back(line);
    return false;
  };
  Frame(draw);
  Frame(draw);
  ui::WalkHook() = nullptr;
  EXPECT_NE(std::find(seen.begin(), seen.end(), "map.template_property name=hp remove=true template=1"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "map.template_property name=speed template=1 type=string"),
            seen.end());
}

// The assistant's two windows, AI access, the update window in its three
// states, the Plugins window with a plugin panel that failed, the recovery
// offer, the command palette and a question: the person's own buttons run
// their commands, and those that only close, copy, answer or open a popup
// run none.
TEST_F(WindowWalk, TheAssistantAccessUpdatePluginAndRecoveryWindowsRunTheirOwnLinesOrNone) {
  Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
  app.plugins->AddExamples();
  NoteCommandsOnly();
  AiAssistant& a = app.online->assistant;
  app.settings.ai_account = {"Test|local|m|http://127.0.0.1:1/v1"};
  std::snprintf(a.input.data(), a.input.size(), "Make it \"night\"\nplease");
  const Counts assistant = Walk("AI assistant", [](App& app) {
    app.online->assistant.windowShown = true;
    DrawAiAssistantWindow(app);
  });
  EXPECT_GE(assistant.commands, 3);  // New conversation, Accounts..., Ask
  a.busy = true;
  EXPECT_GE(Walk("AI assistant (busy)", [](App& app) { DrawAiAssistantWindow(app); }).commands, 3);  // Stop
  a.busy = false;
  // The set-up window on the saved account (Add an account opens the new one's
  // editor, which stays for the frame that presses its Add; then the saved
  // one is open again).
  int32_t newFrames = 0;  // frames the new account's editor has stayed open
  const Counts setup = Walk("AI assistants", [&newFrames](App& app) {
    AiAssistant& a = app.online->assistant;
    a.setupShown = true;
    newFrames = a.edited == -2 ? newFrames + 1 : 0;
    if (a.edited != 0 && newFrames != 1) a.LoadEditor(app.settings, 0);
    DrawAiSetupWindow(app);
  });
  EXPECT_GE(setup.commands, 4);  // Refresh models, Save changes, Delete, Test
  EXPECT_GE(setup.views, 1);     // Add an account
  app.settings.mcp_token = std::string(48, 'a');
  app.online->ai.editedPort = 9123;
  const Counts access = Walk("AI access", [](App& app) {
    app.online->ai.windowOpen = true;
    if (app.online->ai.log.empty()) app.online->ai.log.push_back({"10:00:00", "client", "draw_pixel", "Done.", true});
    DrawAiAccessWindow(app);
  });
  EXPECT_EQ(access.commands, 3);  // Add Quorel to Claude Desktop, New token, Use this port
  EXPECT_GE(access.views, 2);     // the copy lines' Copy (one label for all), and Clear
  updater::Updates& u = app.online->updates;
  u.offered.version = "99.1";
  for (const updater::DownloadState state :
       {updater::DownloadState::Idle, updater::DownloadState::Downloading, updater::DownloadState::Saved}) {
    u.state = state;
    const Counts update = Walk("Quorel update (" + std::to_string(int(state)) + ")", [](App& app) {
      app.online->updates.showWindow = true;
      DrawUpdateWindow(app);
    });
    EXPECT_EQ(update.commands, state == updater::DownloadState::Idle ? 2 : 0);  // Download, Skip this version
    EXPECT_GE(update.views, 1);
  }
  u.state = updater::DownloadState::Idle;
  // The Plugins window, its new plugin named, and Star tools' panel showing
  // its failure.
  std::snprintf(app.plugins->newName.data(), app.plugins->newName.size(), "Walked");
  const Counts plugins = Walk("Plugins", [](App& app) {
    app.plugins->showWindow = true;
    app.plugins->Draw(app);
  });
  EXPECT_GE(plugins.commands, 10);  // each plugin's Reload and Edit, the three under them, Make it
  EXPECT_GE(plugins.views, 1);      // New plugin...
  app.plugins->showWindow = false;
  PluginManager::Plugin* star = app.plugins->manager->Find("star_tools");
  ASSERT_NE(star, nullptr);
  ASSERT_FALSE(star->panels.empty());
  const Counts panel = Walk("Star tools' panel", [star](App& app) {
    star->panels[0].open = true;
    star->panels[0].error = "boom";
    app.plugins->Draw(app);
  });
  EXPECT_EQ(panel.commands, 1);  // Reload the plugin
  EXPECT_EQ(panel.views, 1);     // Try again
  star->panels[0].open = false;
  const Counts recover = Walk("Recover unsaved work", [](App& app) {
    Autosave& autosave = app.files->autosave;
    if (autosave.recoverFiles.empty()) autosave.recoverFiles.push_back({"/nowhere/kept.qrl", ""});
    autosave.offering = true;
    DrawRecoverWindow(app);
  });
  EXPECT_EQ(recover.commands, 2);  // Recover, Discard
  EXPECT_EQ(recover.views, 1);     // Decide later
  app.commands.commandPalette.open = true;
  EXPECT_GE(Walk("Command palette", [](App& app) { shell::DrawCommandPalette(app); }).commands, 1);  // Run
  app.commands.commandPalette.open = false;
  // A question's answers go to what asked: the box runs no line of its own.
  const Counts question = Walk("Question", [](App& app) {
    if (!app.shell.messageBoxes.Open())
      app.shell.messageBoxes.Ask("Close", "Save the changes first?", [](MessageAnswer) {}, "walk");
    shell::DrawMessageBoxes(app);
  });
  EXPECT_EQ(question.commands, 0);
  EXPECT_EQ(question.views, 3);  // Yes, No, Cancel
}

// The Tiles panel's stamps: the quick slots, "Save brush" and each stamp's
// "+" and "x" are tiles.* command items of their own lines.
TEST_F(WindowWalk, TheStampsItemsRunTheirOwnLines) {
  ASSERT_NE(SmallMap(), nullptr);
  StampLibrary& library = app.mapObjects->stampLibrary;
  library.loaded = true;
  library.list.resize(1);
  library.list[0].name = "Hill";
  library.quickFilled[0] = true;
  std::snprintf(library.typedName, sizeof library.typedName, "%s", "Rock");
  const auto draw = [](App& a) {
    ImGui::Begin("Stamps");
    DrawStampsPanel(a);
    ImGui::End();
  };
  const std::vector<std::string> seen = CommandLinesDrawn(draw, 1);
  for (const char* line : {"tiles.quick_stamp slot=1 use=true", "tiles.quick_stamp slot=9 use=true",
                           "tiles.stamp_save name=Rock", "tiles.stamp_add_variation name=Hill",
                           "tiles.stamp_delete name=Hill"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
  NoteCommandsOnly();
  EXPECT_GE(Walk("Stamps", draw).commands, 12);
}

// The Properties window's sections of a map layer and of the chosen object:
// each property's "x" is a map.layer_property or map.object_property line.
TEST_F(WindowWalk, TheMapLayerAndObjectPropertiesRunTheirOwnLines) {
  Session* map = SmallMap();
  ASSERT_NE(map, nullptr);
  for (const char* line : {"map.object_layer", "map.object name=Crate", "map.layer_property layer=1 name=hp type=int",
                           "map.object_property id=1 name=speed type=float"})
    ASSERT_TRUE(app.RunCommandLine(line).ok) << line;
  const auto draw = [map](App& a) {
    ImGui::Begin("Properties of a map");
    PropertyEditorContext c{&a.pictureExtras->properties, &map->map->layers, true, nullptr, 1.0f};
    map_windows::DrawMapPropertySections(a, *map, c);
    ImGui::End();
  };
  const std::vector<std::string> seen = CommandLinesDrawn(draw, 2);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "map.layer_property layer=1 name=hp remove=true"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "map.object_property id=1 name=speed remove=true"), seen.end());
  NoteCommandsOnly();
  EXPECT_GE(Walk("Map properties", draw).commands, 2);
}

// The Map layers window's rows: each layer's eye, grid and lock are
// map.layer_show, map.layer_grid and map.layer_lock lines of that layer.
TEST_F(WindowWalk, TheMapLayerRowsRunTheirOwnLines) {
  Session* map = SmallMap();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(app.RunCommandLine("map.layer_add").ok);
  ASSERT_TRUE(app.RunCommandLine("map.layer_lock layer=1").ok);
  app.workspace.activeView = app.NewView(map);
  Window(app).dock.FocusPanel("Layers");
  const auto draw = [](App& a) { layers_windows::DrawLayersWindow(a); };
  const std::vector<std::string> seen = CommandLinesDrawn(draw, 1);
  const std::string grid1 =
      std::string("map.layer_grid layer=1 on=") + (map->map->layers[1].showGrid ? "false" : "true");
  for (const std::string& line : {std::string("map.layer_show layer=0 shown=false"), grid1,
                                  std::string("map.layer_lock layer=0 locked=true"),
                                  std::string("map.layer_lock layer=1 locked=false")})
    EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
}

// The Map grid window's presets, the 3D cubes window's Make the cubes, the
// model window's Open a model..., the Map layers' scroll Reset, the column
// scroll's Export the table..., the New tile map dialog's Create (on the
// dialog's tile set) and the Superimpose maps dialog's two ways are command
// items of their own lines; a preset pressed for real is kept, the
// window's own copy of the settings following it.
TEST_F(WindowWalk, TheGridCubesModelAndScrollItemsRunTheirOwnLines) {
  Session* map = SmallMap();
  ASSERT_NE(map, nullptr);
  Session* other = SmallMap();  // superimposed on the first
  ASSERT_NE(other, nullptr);
  app.maps->superimpose.targetId = map->id;
  app.maps->superimpose.otherId = other->id;
  app.maps->superimpose.cellX = 2;
  const std::string superimposed = "cell_x=2 cell_y=0 close=true opacity=50 other=\"" + other->DisplayName() +
                                   "\" target=\"" + map->DisplayName() + "\"";
  app.workspace.activeView = app.NewView(map);
  app.maps->grid.windowOpen = true;
  app.models->cubesOpen = true;
  app.models->window.open = true;
  app.models->cubes.view = 2;  // custom: its angles are in the line too
  std::string error;
  ASSERT_TRUE(SetColumnScrollOn(map->map->layers[0], true, 64, error)) << error;
  app.maps->columnScroll.bigEndian = true;
  // The New tile map dialog on the map's tile set, 16-pixel tiles, 32 x 24.
  Session* tiles = app.workspace.sessions.front().get();
  app.maps->newTileMap.tileSetId = tiles->id;
  const std::string newMap = "map.new height=24 hex_side=0 shape=square shifted=odd stagger=rows tile_h=16 "
                             "tile_w=16 tiles=\"" + tiles->DisplayName() + "\" width=32";
  const auto grid = [](App& a) { map_windows::DrawMapGridWindow(a); };
  const auto pressed = [this, &grid](const std::string& label) {
    ui::WalkHook() = [label](const char* l, ItemKind kind, const std::string&, bool) {
      return kind == ItemKind::Command && label == l;
    };
    Frame(grid);
    ui::WalkHook() = nullptr;
    Frame(grid);
  };
  pressed("Dark");
  EXPECT_EQ(CurrentMapGridPreset(app.maps->grid.settings), 1);
  pressed("Faint");
  EXPECT_EQ(CurrentMapGridPreset(app.maps->grid.settings), 5);
  EXPECT_EQ(app.settings.map_overlay, app.maps->grid.settings.ToText());

  struct Case {
    const char* window;
    std::function<void(App&)> draw;
    std::vector<std::string> lines;
  };
  Window(app).dock.FocusPanel("Layers");
  const Case cases[] = {
      {"Map grid and tile numbers", grid,
       {"map.grid_preset preset=0", "map.grid_preset preset=3", "map.grid_preset preset=5"}},
      {"3D cubes from tiles", [](App& a) { model_windows::DrawCubesWindow(a); },
       {PlainLine(CubesLine(app.models->cubesTileWidth, app.models->cubesTileHeight, app.models->cubes))}},
      {"3D model to sprites", [](App& a) { model_windows::DrawModelWindow(a); }, {"model.open"}},
      {"Map layers", [](App& a) { layers_windows::DrawLayersWindow(a); },
       {"map.layer layer=0 scroll_x=0 scroll_y=0"}},
      {"Column scroll",
       [map](App& a) {
         ImGui::Begin("Map sections");
         map_windows::DrawColumnScroll(a, *map);
         ImGui::End();
       },
       {"map.column_export big_endian=true"}},
      {"New tile map",
       [](App& a) {
         if (!ImGui::IsPopupOpen("New tile map")) a.maps->newTileMap.openRequest = true;
         map_windows::DrawNewTileMapDialog(a);
       },
       {newMap}},
      {"Superimpose maps",
       [](App& a) {
         if (!ImGui::IsPopupOpen("Superimpose maps")) a.maps->superimpose.request = true;
         map_windows::DrawSuperimposeDialog(a);
       },
       {"map.superimpose as=copy " + superimposed, "map.superimpose as=overlay " + superimposed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::vector<std::string> seen = CommandLinesDrawn(c.draw, 2);
    for (const std::string& line : c.lines) EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
  }
  NoteCommandsOnly();
  for (const Case& c : cases) EXPECT_GE(Walk(c.window, c.draw).commands, int32_t(c.lines.size())) << c.window;
}

// The buttons and menu items of panels/ drawn without the panel layer's
// calls (402 before the windows' items became commands, 292 before the
// block map's, Timeline's, model window's, Map layers', Terrains', the tile
// sections' and the script console's File and Debug menus did, 228 before
// the random tiles' buttons did, 225 before the collision Copy and Paste
// did, 223 before the object editor's Duplicate and To the top did, 221
// before its template buttons did, 219 before the Frames window's "All
// frames" did, 218 before the object layer's paint choice did, 215 before
// the Print window's did, 211 before the New image dialog's Reset, Systems
// and Cancel did, 208 before the Export window's, the New image dialog's
// Create, the copper rows' "x", the model's saves and "Make the brush still"
// did, 200 before the copper's exports did, 198 before the 9-patch section's
// two did, 196 before the property lists' "+ Add property" and the hardware
// check's "Export anyway" did, 194 before the Text dialog's three, the
// joined section's four pose buttons, the colour editor's "Add colour",
// the objects' Flatten, the map overview's, the column scroll's two shapes
// and "Apply the rules" did, 181 before the dialogs' Cancel and Close became
// view items, 161 before the joined section's two Split buttons and the
// Rename layer dialog's Rename did, 158 before the Start panel's two, the
// assistant's "Accounts..." and "Set one up..." did and five buttons that
// open their own popups became view items, 148 before the assistant's, AI
// access', the update window's, the Plugins window's, the console's find
// bar and Options, the recovery offer's and the command palette's became
// command items and the file dialog's, the message boxes', the job window's
// and the Output's became view items, before the Tools window's brush
// buttons, the Transform brush dialog's Apply, the Layers window's lock,
// look-up tables, object, text and 3D unpose buttons, the Properties and
// Property types windows' lists, the Palette window's and its library's, the
// Save recipe popup's, the Morph brush window's, the colour editor's ramps,
// the cycles' "x", definitions, frames and range buttons, the Convert
// window's Keep and Discard and the rule tiles' became command items and the
// dialogs' own settings buttons view items, and before the stamps' four
// buttons, the game level's "Choose the level's layout file...", the map
// layer rows' eye, grid and lock, "Make it this map's own", the object
// editor's "The brush's" and the Tiles panel's "Clear" became command items
// and the superimpose dialog's "The other way round" a view item, and 22
// before the Map grid window's presets, the 3D cubes window's "Make the
// cubes", the model window's "Open a model..." and the Map layers' scroll
// "Reset" did, 18 before the column scroll's "Export the table..." did, 17
// before the New tile map dialog's "Create" did, 16 before the superimpose
// dialog's "Copy it in as layers" and "Show it as an overlay" did, 14
// before the colour editor's Copy and a file property's "..." became view
// items): a few run a command line themselves, the rest act directly. Their
// number may only go down.
constexpr int32_t kDirectItemsLeft = 12;

TEST(WindowWalkSources, TheDirectItemsLeftOnlyGetFewer) {
  namespace fs = std::filesystem;
  const std::regex raw(R"(ImGui::(Button|SmallButton|MenuItem)\()");
  int32_t count = 0;
  std::map<std::string, int32_t> perFile;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(QRL_SOURCE_DIR) / "panels")) {
    const std::string path = e.path().string();
    if (e.path().extension() != ".cpp" || path.find("_test.cpp") != std::string::npos) continue;
    if (e.path().filename() == "action_items.cpp") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const int32_t n = int32_t(std::distance(std::sregex_iterator(s.begin(), s.end(), raw), std::sregex_iterator()));
    if (n) perFile[fs::relative(e.path(), QRL_SOURCE_DIR).string()] = n;
    count += n;
  }
  for (const auto& [file, n] : perFile) std::printf("%4d %s\n", n, file.c_str());
  std::printf("%4d in all\n", count);
  EXPECT_LE(count, kDirectItemsLeft) << "a new button or menu item: draw it with panels/action_items.h";
}

}  // namespace
}  // namespace qrl
