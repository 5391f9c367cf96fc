// The main menu's entries and the keyboard shortcuts on an App without a
// window: every entry's enabled state on three canvases, the labels that
// follow the state, the keys' effects, the closing question, and layout and
// settings files naming things that do not exist.
#include "app/menu_items.h"

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/dock_layout.h"
#include "app/life_cycle/life_cycle.h"
#include "app/shortcut_keys.h"
#include "app/sprites/sprite_module.h"
#include "document/colour_modes.h"
#include "document/decoded_image.h"
#include "document/tests/test_pictures.h"
#include "machines/colour_model.h"
#include "app/file_type.h"
#include "app/picture_extras/properties_panel.h"
#include "platform/folders.h"
#include "app/canvases/canvas_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// Settings the menus save go to a folder of the test's own.
class OwnDataFolder {
 public:
  // The constructor points XDG_DATA_HOME at the new folder, so an OwnDataFolder has to be declared
  // before the App in a test: the App then starts with the variable already set, and C++ destroys
  // it first, while the folder still exists.
  OwnDataFolder() {
    // The process id in the name keeps two test programs running at the same moment out of one
    // another's folder. Tests in the same process get the same name, one after the other, and each
    // removal leaves the next a fresh start.
    folder_ = std::filesystem::temp_directory_path() / ("quorel_menu_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The text getenv returns belongs to the environment and may change once setenv runs, so it is
    // copied into old_ before the new value is set.
    const char* old = std::getenv("XDG_DATA_HOME");
    // An unset variable and one set to nothing are different states. had_ keeps them apart, so the
    // destructor knows whether to put a value back or to unset the variable.
    had_ = old != nullptr;
    if (had_) old_ = old;
    // The last argument, 1, lets setenv replace a value that is already there; with 0 an existing
    // XDG_DATA_HOME would stay and the settings would go to the user's real folder.
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~OwnDataFolder() {
    if (had_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    // With an error_code, remove_all reports a failed removal there instead of throwing a
    // filesystem_error. An exception leaving a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::filesystem::path folder_;
  // Stays false when XDG_DATA_HOME was unset at construction; old_ then holds nothing of use and
  // is not read.
  bool had_ = false;
  std::string old_;
};

App::HeadlessOptions NoCanvas() {
  App::HeadlessOptions options;
  // Settings are not read at the start, so what an earlier run saved can't change the ticks,
  // labels or enabled states the tests compare with fixed values.
  options.loadSettings = false;
  // With no first canvas made, the sessions and views counted in the tests are those the test
  // itself opens, and the first one gets the name "Untitled 1".
  options.firstCanvas = false;
  return options;
}

// The three canvases the menus are walked on.
enum class MenuFixture { NoCanvas, PalettePicture, TrueColourWithSelection };

// Builds the document completely before handing it over: after std::move(d) the local pointer is
// empty, so frames and the colour mode must be set first. The selection belongs to the session
// instead and can be set only once that exists. NewView comes last and puts the canvas in front.
void Open(App& app, MenuFixture fixture) {
  if (fixture == MenuFixture::NoCanvas) return;
  // The facts worked out in the first test depend on this shape: twoLayers and twoFrames are taken
  // as true whenever a canvas is open. A change to the layers or frames here has to be carried
  // over there.
  auto d = testing::PalettePicture(8, 6, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}}, 2);
  d->AddFrame(1, true);  // two frames
  if (fixture == MenuFixture::TrueColourWithSelection) ToTrueColour(*d);
  Session* session = app.AddSession(std::move(d));
  if (fixture == MenuFixture::TrueColourWithSelection)
    session->selection = Selection::Rectangle(1, 1, 3, 2, 8, 6);
  app.NewView(session);
}

// When an entry may be chosen, as the menus' tables say.
enum class When {
  Always, View, Picture, Map, Selection, Session, CanUndo, CanRedo, RecentList, LayerReady, TwoLayers,
  LayerBelow, TwoFrames, PickedUpBrush, ToolIcons, BrushLargerThanOne, ClipboardPicture, PalettePicture,
  TrueColourPicture, OpenedPalette, SpritesPicture, Never
};

// Everything starts false, and the test sets just what its fixture changes. undo, redo, recent,
// toolIcons and sprites stay false on all three canvases, since nothing has been drawn, opened
// from a list or given sprites, so entries with those conditions are expected to be disabled.
struct Facts {
  bool view = false, picture = false, selection = false, undo = false, redo = false, recent = false,
       twoLayers = false, layerBelow = false, twoFrames = false, toolIcons = false, trueColour = false, openedPalette = false,
       sprites = false;
};

// Turns a table condition into the enabled state a given canvas should show. There is no default
// case, so a compiler that warns about incomplete switches points out a When value added without
// an answer here.
bool Expected(When when, const Facts& f) {
  switch (when) {
    case When::Always: return true;
    case When::View: return f.view;
    case When::Picture: return f.picture;
    // None of the three fixtures is a map, so the map entries are checked here in their disabled
    // state.
    case When::Map: return false;
    case When::Selection: return f.selection;
    // In these fixtures a session comes with exactly one view, so having a view and having a
    // session are the same fact.
    case When::Session: return f.view;
    case When::CanUndo: return f.undo;
    case When::CanRedo: return f.redo;
    case When::RecentList: return f.recent;
    case When::LayerReady: return f.view;
    case When::TwoLayers: return f.twoLayers;
    case When::LayerBelow: return f.layerBelow;
    case When::TwoFrames: return f.picture && f.twoFrames;
    case When::PickedUpBrush: return false;  // the built-in brush is never picked up
    case When::ToolIcons: return f.toolIcons;
    case When::BrushLargerThanOne: return false;  // the brush starts 1 x 1
    case When::ClipboardPicture: return false;     // nothing was ever offered
    case When::PalettePicture: return f.picture && !f.trueColour;
    case When::TrueColourPicture: return f.picture && f.trueColour;
    case When::OpenedPalette: return f.picture && f.openedPalette;
    case When::SpritesPicture: return f.picture && f.sprites;
    case When::Never: return false;
  }
  // Reached only by a value outside the enum; it also keeps compilers from warning that the
  // function may end without returning.
  return false;
}

// Every entry of the program's menus (labels as they read with nothing to undo
// and no macro recording) with its condition.
const std::map<std::string, When>& Conditions() {
  // Keys must be spelled exactly as Walk builds its paths, after its shortening of "Copy image"
  // and of the opened-palette label. A submenu and its children have conditions of their own:
  // "Open recent" needs a list, while "Clear list" inside it is expected to be ready even when its
  // parent is disabled.
  static const std::map<std::string, When> table = {
      // File
      {"File/New image...", When::Always}, {"File/Open...", When::Always},
      {"File/Open recent", When::RecentList}, {"File/Open recent/Clear list", When::Always},
      {"File/Open a game level (machine files)...", When::Always}, {"File/Close canvas", When::View},
      {"File/Save", When::Session}, {"File/Save as...", When::Session},
      {"File/Save as a Tiled map (.tmx)...", When::Map}, {"File/Save as a Tiled map (.tmj, JSON)...", When::Map},
      {"File/Systems...", When::Always},
      {"File/New system (guided)...", When::Always}, {"File/Export...", When::View},
      {"File/3D model to sprites...", When::Always}, {"File/Sprite sheets", When::Always},
      {"File/Sprite sheets/Open a sheet with its data...", When::Always},
      {"File/Sprite sheets/Open a whole multipack set...", When::Always},
      {"File/Sprite sheets/Save the sheet's data", When::SpritesPicture},
      {"File/Sprite sheets/Save the sheet's data/Gideros (.txt)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/TexturePacker JSON hash (.json)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/TexturePacker JSON array (.json)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/Aseprite JSON (.json)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/Phaser 3 multi-atlas (.json)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/libGDX atlas (.atlas)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/Unity (.tpsheet)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/Godot SpriteFrames (.tres)", When::Always},
      {"File/Sprite sheets/Save the sheet's data/TexturePacker project (.tps)...", When::Always},
      {"File/Sprite sheets/Pack a sheet...", When::Always},
      {"File/Voxels", When::Always}, {"File/Voxels/Open a .vox as layers...", When::Always},
      {"File/Voxels/Save the layers as a .vox...", When::PalettePicture},
      {"File/Voxels/The layers as a 3D model", When::PalettePicture}, {"File/Print...", When::View},
      {"File/Settings", When::Always}, {"File/Exit", When::Always},
      // Edit
      {"Edit/Undo", When::CanUndo}, {"Edit/Redo", When::CanRedo}, {"Edit/Cut selection", When::Selection},
      {"Edit/Copy", When::View}, {"Edit/Paste as brush", When::ClipboardPicture},
      {"Edit/Paste as new layer", When::ClipboardPicture}, {"Edit/Paste as new image", When::ClipboardPicture},
      {"Edit/Paste as reference image", When::ClipboardPicture},
      {"Edit/Delete selection", When::Selection}, {"Edit/Swap left and right colours", When::Always},
      {"Edit/Command palette...", When::Always}, {"Edit/Record a macro", When::Always},
      {"Edit/Play a macro...", When::Always}, {"Edit/Scripts", When::Always}, {"Edit/AI access...", When::Always},
      {"Edit/AI assistants...", When::Always},
      // Select
      {"Select/Rectangle", When::Always}, {"Select/Lasso", When::Always}, {"Select/Magic wand", When::Always},
      {"Select/Pointer (select and move objects)", When::Always}, {"Select/Select all", When::View},
      {"Select/Deselect", When::Selection}, {"Select/Invert selection", When::View},
      {"Select/Fill the selection", When::Selection}, {"Select/Select the left colour", When::Picture},
      {"Select/Selection to brush", When::Selection},
      // Brush
      {"Brush/Pick up brush", When::Always}, {"Brush/Pick up animated brush", When::TwoFrames},
      {"Brush/Built-in brush", When::Always}, {"Brush/Outline in left colour", When::Always},
      {"Brush/Transform...", When::Always}, {"Brush/Morph...", When::Always}, {"Brush/Double size", When::Always},
      {"Brush/Halve size", When::BrushLargerThanOne}, {"Brush/Handle", When::Always},
      {"Brush/Flip horizontally", When::Always}, {"Brush/Flip vertically", When::Always},
      {"Brush/Rotate 90 degrees", When::Always}, {"Brush/Paint with the brush's own colours", When::PickedUpBrush},
      {"Brush/Larger built-in brush", When::Always}, {"Brush/Smaller built-in brush", When::Always},
      // Image
      {"Image/Adjust colours", When::Picture}, {"Image/Adjust colours/Fit to palette (dither)...", When::Picture},
      {"Image/Adjust colours/Replace colours...", When::PalettePicture}, {"Image/Photo", When::Picture},
      {"Image/Filters", When::Picture}, {"Image/Artistic", When::Picture}, {"Image/Pixel art", When::Picture},
      {"Image/Pixel art/Rotate (clean)...", When::PalettePicture},
      {"Image/Pixel art/Resize (shrink keeping edges, Scale2x...)...", When::Picture},
      {"Image/Pixel art/Amiga HAM picture (thousands of colours)...", When::Picture},
      {"Image/Pixel art/Extract outlines to a layer...", When::Picture},
      {"Image/Convert to true colour (24-bit)", When::PalettePicture},
      {"Image/Convert to a palette", When::TrueColourPicture},
      {"Image/Convert to the palette it was opened with", When::OpenedPalette},
      {"Image/Repeat last filter", When::Never}, {"Image/Recipes", When::PalettePicture},
      // View
      {"View/Zoom in", When::View}, {"View/Zoom out", When::View}, {"View/Fit to window", When::View},
      {"View/Actual pixels", When::View}, {"View/Pixel grid", When::Always}, {"View/Wrap around", When::Picture},
      {"View/Map grid and tile numbers...", When::Always}, {"View/Tile numbers on maps", When::Always},
      {"View/Map overview on the canvas", When::Map}, {"View/Show as Amiga HAM", When::Always},
      {"View/Show as Amiga HAM/Off", When::Picture},
      {"View/Show as Amiga HAM/HAM6 (16 base colours, 4,096 colours)", When::Picture},
      {"View/Show as Amiga HAM/HAM8 (64 base colours, AGA)", When::Picture}, {"View/See colours as", When::Always},
      {"View/Show transparency", When::Always}, {"View/Empty map space", When::Always},
      {"View/Cycle colours in this canvas", When::View}, {"View/Appearance", When::Always},
      {"View/Appearance/Tool group names", When::ToolIcons}, {"View/Reset panel layout", When::Always},
      // Layer
      {"Layer/New layer", When::LayerReady}, {"Layer/Duplicate layer", When::LayerReady},
      {"Layer/Delete layer", When::TwoLayers}, {"Layer/Move layer up", When::LayerReady},
      {"Layer/Move layer down", When::LayerReady}, {"Layer/Merge down", When::LayerBelow},
      // Window
      {"Window/New view of this image", When::View}, {"Window/Previous canvas or spare page", When::View},
      {"Window/Sprite timeline", When::Always}, {"Window/Map overview", When::Always},
      {"Window/Copper (per-line colours)", When::Always}, {"Window/Game controllers", When::Always},
      {"Window/AI assistant", When::Always}, {"Window/History (undo steps)", When::Always},
      {"Window/Reference images", When::Always}, {"Window/Properties", When::Always},
      {"Window/Property types...", When::Always}, {"Window/Terrains", When::Always},
      {"Window/Block map", When::Always},
      // Help
      {"Help/Quorel guide", When::Always}, {"Help/About Quorel", When::Always},
      {"Help/Check for updates...", When::Always},
  };
  // The table is a function's static, built on the first call and shared by later ones, so
  // returning a reference to it is valid for the rest of the run.
  return table;
}

// Every entry with its path ("Menu/Submenu/Label"); the Copy item is named
// "Copy" whatever it copies, the opened-palette submenu without its count.
void Walk(const std::string& path, const std::vector<MenuEntry>& entries,
          std::vector<std::pair<std::string, const MenuEntry*>>& out) {
  for (const MenuEntry& e : entries) {
    // Separators and text lines can't be chosen, so they have no condition to check and get no
    // path.
    if (e.kind == MenuEntry::Kind::Separator || e.kind == MenuEntry::Kind::Text) continue;
    // The space after "Copy" matters: "Copy image" and "Copy selection" both become "Copy", while
    // "Copper (per-line colours)" keeps its own name.
    std::string label = e.label.rfind("Copy ", 0) == 0 ? "Copy" : e.label;
    const std::string opened = "Convert to the palette it was opened with";
    if (label.rfind(opened, 0) == 0) label = opened;  // with its colour count when there is one
    // The stored pointer refers to an entry inside the caller's menus, so these must stay alive
    // and unchanged for as long as the list is used.
    out.push_back({path + "/" + label, &e});
    // The shortened label, not the original, goes into the children's paths, so what lies below
    // the opened-palette submenu has the same path whatever its colour count.
    Walk(path + "/" + label, e.children, out);
  }
}

// Checks in both directions. Each entry found in the table must be enabled as its condition says,
// and each table row must be met in the menus, so a renamed or removed entry fails too. An entry
// that is missing from the table is passed over.
TEST(MainMenu, EveryEntryIsEnabledAsItsConditionSays) {
  OwnDataFolder data;
  for (MenuFixture fixture : {MenuFixture::NoCanvas, MenuFixture::PalettePicture, MenuFixture::TrueColourWithSelection}) {
    // A failure below would otherwise not tell which canvas it came from; the number is the
    // fixture's place in MenuFixture, 0 for no canvas.
    SCOPED_TRACE(int(fixture));
    App app;
    ASSERT_TRUE(app.InitHeadless(NoCanvas()));
    Open(app, fixture);
    Facts f;
    f.view = fixture != MenuFixture::NoCanvas;
    f.picture = f.view;
    f.selection = fixture == MenuFixture::TrueColourWithSelection;
    f.trueColour = fixture == MenuFixture::TrueColourWithSelection;
    // f.view is tested first because ActiveSession() has nothing to point at without a canvas; the
    // && keeps the rest from being evaluated. The same holds for layerBelow.
    f.openedPalette = f.view && app.ActiveSession()->document->openedPalette.size() > 1;
    f.twoLayers = f.view;
    // Merging down needs something underneath, so the current layer must be at index 1 or higher;
    // index 0 is the bottom one.
    f.layerBelow = f.view && app.ActiveSession()->document->currentLayer >= 1;
    f.twoFrames = f.view;
    const std::vector<Menu> menus = MainMenus(app);
    std::vector<std::string> names;
    for (const Menu& m : menus) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"File", "Edit", "Tiles", "Select", "Brush", "Image", "View", "Layer",
                                                "Window", "Help"}));
    // The bar makes one menu at a time, by its place among the names.
    ASSERT_EQ(kMainMenuNames.size(), menus.size());
    // Comparing the sizes with an ASSERT first makes the index valid in both lists. The menu made
    // alone is compared with the full set by name and by number of entries, not entry by entry.
    for (size_t i = 0; i < menus.size(); ++i) {
      EXPECT_EQ(kMainMenuNames[i], menus[i].name);
      EXPECT_EQ(MainMenu(app, i).entries.size(), menus[i].entries.size()) << menus[i].name;
    }

    std::vector<std::pair<std::string, const MenuEntry*>> all;
    for (const Menu& m : menus) Walk(m.name, m.entries, all);
    // Collects the table rows that were met, for the check after the loop that none was left over.
    std::set<std::string> seen;
    for (const auto& [path, entry] : all) {
      SCOPED_TRACE(path);
      // Either the entry acts now or it says what it waits for; never both.
      if (entry->kind == MenuEntry::Kind::Item) {
        // The two sides must differ: an action with an empty `missing` gives true against false
        // and passes, while having both, or neither, gives equal values and fails. Submenus are
        // left out, as they open rather than act.
        EXPECT_NE(bool(entry->action), !entry->missing.empty());
      }
      auto it = Conditions().find(path);
      if (it == Conditions().end()) continue;  // radio items of the settings, the canvases' list
      seen.insert(path);
      EXPECT_EQ(entry->ready, Expected(it->second, f));
    }
    // Without this loop a row whose label no longer matches would go unnoticed, since the loop
    // above looks rows up by the menus' own paths.
    for (const auto& [path, when] : Conditions())
      EXPECT_TRUE(seen.count(path)) << path;
    app.Shutdown();
  }
}

// Asks whether an action is attached, not whether it may be chosen now. "Edit/Redo" and
// "Edit/Paste as brush" are in the list although nothing can be redone or pasted on this fresh
// picture.
TEST(MainMenu, EntriesWhosePartsExistActNow) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  const std::vector<Menu> menus = MainMenus(app);
  for (const char* path : {"File/New image...", "File/Open...", "File/Close canvas", "File/Save", "File/Exit",
                           "Edit/Swap left and right colours", "Select/Rectangle", "View/Zoom in", "View/Zoom out",
                           "View/Fit to window", "View/Actual pixels", "View/Pixel grid", "View/Show transparency",
                           "View/Reset panel layout", "Window/New view of this image",
                           "Window/Previous canvas or spare page", "Window/History (undo steps)",
                           "Help/Quorel guide", "Help/About Quorel", "File/Save as...", "File/Systems...",
                           "File/New system (guided)...", "Edit/Undo",
                           "Edit/Redo", "Edit/Cut selection", "Edit/Copy image", "Edit/Paste as brush",
                           "Edit/Paste as new layer", "Edit/Paste as new image", "Edit/Delete selection",
                           "Edit/AI access...", "Edit/AI assistants...", "Window/AI assistant",
                           "Select/Selection to brush",
                           "Layer/New layer", "Layer/Duplicate layer", "Layer/Delete layer", "Layer/Move layer up",
                           "Layer/Move layer down", "Layer/Merge down", "Image/Convert to true colour (24-bit)",
                           "Window/Property types..."}) {
    SCOPED_TRACE(path);
    const std::string p(path);
    // Splitting at the first slash gives the menu and the label: "File/Save as..." becomes "File"
    // and "Save as...". Labels here are the real ones, hence "Copy image" and not the short "Copy"
    // that Walk produces.
    const size_t slash = p.find('/');
    const MenuEntry* entry = FindMenuEntry(menus, p.substr(0, slash), p.substr(slash + 1));
    // This must stop the test, as the next line reads through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->action);
  }
  app.Shutdown();
}

TEST(MainMenu, LabelsFollowTheHistoryTheSelectionAndTheMacroRecorder) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  ASSERT_TRUE(app.RunCommandLine("draw.pixel x=1 y=1 colour=2").ok);
  // The newest undo step is at the back of the list. Its label is read from the history instead of
  // being written out here, so the test doesn't depend on how draw.pixel words its step.
  const std::string label = app.ActiveSession()->undo.UndoList().back().label;
  // MainMenus returns the menus by value, and the pointer found leads into that temporary. It is
  // good until the end of this statement, which is enough here; a test that keeps the pointer must
  // first keep the menus in a variable.
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Undo " + label), nullptr);
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Redo"), nullptr);
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Copy image"), nullptr);

  // While a stroke is drawn nothing can be undone, and the label says so.
  app.strokes->tools.strokeActive = true;
  // The step just drawn is still in the history, yet the entry is the bare "Undo" and not ready,
  // so the stroke in progress outweighs the list.
  EXPECT_FALSE(FindMenuEntry(MainMenus(app), "Edit", "Undo")->ready);
  app.strokes->tools.strokeActive = false;

  // The text given is just the start of the label "Undo ..." seen above, so the last argument has
  // to let a beginning match. It spares the test from putting the step's name in again.
  ASSERT_TRUE(RunMenuEntry(app, "Edit", "Undo ", true));
  // Pixels are stored row by row in a picture 8 wide, so x=1, y=1 is index 1 * 8 + 1 = 9. It held
  // 0 before colour 2 was drawn there.
  EXPECT_EQ(app.ActiveSession()->document->layers[0].pixels[1 * 8 + 1], 0);
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Redo " + label), nullptr);
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Undo"), nullptr);

  // The label changes with the selection alone; no command runs between this line and the check.
  app.ActiveSession()->selection = Selection::Rectangle(0, 0, 1, 1, 8, 6);
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Copy selection"), nullptr);

  app.commands.registry.recording = true;
  // The recorder's state is set by hand: three recorded lines are what makes the label say "3 so
  // far", whatever the lines contain.
  app.commands.registry.recorded = {"a", "b", "c"};
  EXPECT_NE(FindMenuEntry(MainMenus(app), "Edit", "Stop recording (3 so far)..."), nullptr);
  app.Shutdown();
}

TEST(MainMenu, RecentFilesWindowListAndSettings) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  // The byte E9 is an e with an acute accent in Latin-1, but followed by a full stop it is not
  // valid UTF-8. The first two paths differ in their folder alone, so their labels come out the
  // same.
  app.settings.recent = {"/a/cat.qrx", "/b/cat.qrx", "/c/caf\xE9.qrx"};
  std::vector<Menu> menus = MainMenus(app);
  // Points into `menus`, so it can be used until that variable is assigned again further down,
  // after the canvases are opened.
  const MenuEntry* recent = FindMenuEntry(menus, "File", "Open recent");
  ASSERT_NE(recent, nullptr);
  // An ASSERT, because the lines below index the first three children.
  ASSERT_EQ(recent->children.size(), 5u);  // three files, a separator, Clear list
  EXPECT_EQ(recent->children[0].label, "cat.qrx");
  EXPECT_EQ(recent->children[1].label, "cat.qrx");
  EXPECT_NE(recent->children[0].id, recent->children[1].id);  // equal names stay apart
  // With two equal labels the tooltip is what tells the user which file is meant, so it must hold
  // the full path.
  EXPECT_EQ(recent->children[1].tooltip, "/b/cat.qrx");
  // A name that is not UTF-8 shows whole, with a stand-in character.
  EXPECT_EQ(recent->children[2].label, "caf\xEF\xBF\xBD.qrx");
  // The bytes EF BF BD are the UTF-8 form of U+FFFD, the replacement character; the one bad byte
  // becomes one such character, in the tooltip as in the label.
  EXPECT_EQ(recent->children[2].tooltip, "/c/caf\xEF\xBF\xBD.qrx");
  // "Clear list" sits inside the "Open recent" submenu, yet it is named with its menu alone: the
  // search goes down into submenus.
  ASSERT_TRUE(RunMenuEntry(app, "File", "Clear list"));
  EXPECT_TRUE(app.settings.recent.empty());
  EXPECT_FALSE(FindMenuEntry(MainMenus(app), "File", "Open recent")->ready);

  // Two canvases: both listed after the panels, the active one ticked;
  // choosing the other makes it active and remembers the first.
  Open(app, MenuFixture::PalettePicture);
  Open(app, MenuFixture::PalettePicture);
  View* first = app.workspace.views[0].get();
  View* second = app.workspace.views[1].get();
  menus = MainMenus(app);
  // Menus are reached by their place in the bar, counted from 0: File, Edit, Tiles, Select, Brush,
  // Image, View, Layer, and then Window at 8. Adding or moving a menu changes this number.
  const std::vector<MenuEntry>& window = menus[8].entries;
  ASSERT_GE(window.size(), 2u);
  // The canvases are looked for from the end of the list, so panels added to the Window menu
  // before them don't disturb the test.
  EXPECT_EQ(window[window.size() - 2].label, "Untitled 1");
  EXPECT_FALSE(window[window.size() - 2].ticked);
  EXPECT_EQ(window.back().label, "Untitled 2");
  EXPECT_TRUE(window.back().ticked);
  // Runs the entry's own action from the menus made before the switch. These are a snapshot, so
  // the ticks in `window` stay as they were and the result is read from the workspace.
  window[window.size() - 2].action(app);
  EXPECT_EQ(app.workspace.activeView, first);
  EXPECT_EQ(app.workspace.previousView, second);

  // Settings choices save and say so.
  ASSERT_TRUE(RunMenuEntry(app, "File", "Nearest as seen (all three guns together)"));
  EXPECT_EQ(app.settings.depth_method, 2u);
  EXPECT_EQ(app.shell.status.text,
            "Reducing colour depth: Nearest as seen (all three guns together). Colours already in a palette stay as "
            "they are.");
  std::string error;
  // The choice must be in the file before it can be read back below; flushing writes it now.
  EXPECT_TRUE(app.lifeCycle->FlushSettings(error)) << error;
  // A second Settings object starts from its defaults, so finding 2 in it shows that the value
  // came from the file and not from memory.
  Settings saved;
  EXPECT_TRUE(saved.LoadFrom(UserDataDir() / "settings.ini"));
  EXPECT_EQ(saved.depth_method, 2u);
  EXPECT_EQ(ColourRounding(), kRoundNearestSeen);  // and colours are reduced so from now on
  ASSERT_TRUE(RunMenuEntry(app, "File", "Always a palette"));
  ASSERT_TRUE(RunMenuEntry(app, "File", "16 colours"));
  EXPECT_FALSE(PictureImport().keepTrueColour);  // the next picture opened is reduced
  EXPECT_EQ(PictureImport().colours, 16);
  // The import and rounding choices are read through functions that take no App, so they can
  // outlast this one. The three runs here change them away from what was chosen above, and the
  // checks below confirm that the change also works in this direction.
  ASSERT_TRUE(RunMenuEntry(app, "File", "As the file is (automatic)"));
  ASSERT_TRUE(RunMenuEntry(app, "File", "256 colours"));
  ASSERT_TRUE(RunMenuEntry(app, "File", "Nearest value (each gun on its own)"));
  EXPECT_TRUE(PictureImport().keepTrueColour);
  EXPECT_EQ(ColourRounding(), kRoundNearest);
  // The colour vision is held by the canvases and read back as a number; this entry stands for 2.
  // The status text puts in the entry's label, which is why it has two bracketed parts in a row.
  ASSERT_TRUE(RunMenuEntry(app, "View", "deuteranopia (no green cones)"));
  EXPECT_EQ(app.canvases->colourVision, 2);
  EXPECT_EQ(app.shell.status.text,
            "The canvas shows colours as seen with deuteranopia (no green cones) (the image is unchanged).");
  app.Shutdown();
}

// The Image menu's Machines section changes the picture's kind, one undo step
// each, as picture.convert does; a refusal shows in a box.
// A new picture made in true colour was opened with no palette: the submenu
// names no count and stays disabled, with the tooltip that says why.
TEST(MainMenu, ANewTrueColourPictureHasNoOpenedPaletteToGoBackTo) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  // The setting belongs to the New image window; Create reads it when it makes the picture, so it
  // must be set before the call.
  app.shell.newImage.trueColour = true;
  Session* made = app.shell.newImage.Create(app);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->Head().IsTrueColour());
  const std::vector<Menu> menus = MainMenus(app);
  // The label is asked for without a colour count, so finding it shows that the count is left out
  // when there is no opened palette.
  const MenuEntry* opened = FindMenuEntry(menus, "Image", "Convert to the palette it was opened with");
  ASSERT_NE(opened, nullptr);
  EXPECT_FALSE(opened->ready);
  EXPECT_EQ(opened->tooltip, "This picture wasn't opened with a palette (a true-colour file, or a new picture).");
}

// On a map Ctrl+1 keeps quick stamp 1 (the key table): the View menu doesn't
// name it for "Actual pixels" there; on a picture it does.
TEST(MainMenu, ActualPixelsNamesCtrl1OnlyWhereCtrl1Zooms) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Session* tiles = app.AddSession(testing::BlankPicture(32, 16));
  app.NewView(tiles);
  const std::vector<Menu> pictureMenus = MainMenus(app);
  // Both checks search the menus of a picture before the map exists; the same label is looked up
  // again below with the map in front.
  EXPECT_EQ(FindMenuEntry(pictureMenus, "View", "Actual pixels")->shortcut, "Ctrl+1");
  EXPECT_EQ(FindMenuEntry(pictureMenus, "View", "Actual pixels")->tooltip, "");
  TileMap grid;
  // Tiles of 16 x 16 fit the 32 x 16 picture exactly, giving two tiles, and the map made from them
  // is 2 x 2 cells.
  grid.tileWidth = grid.tileHeight = 16;
  grid.width = grid.height = 2;
  ASSERT_NE(app.maps->NewMapSession(*tiles, grid), nullptr);
  // Confirms that making the map also brought it to the front. The menus are built for the active
  // canvas, so without this the checks below could be looking at the picture's menu again.
  ASSERT_TRUE(app.ActiveSession()->Kind().Has(ContentPart::Map));
  const std::vector<Menu> mapMenus = MainMenus(app);  // kept while `actual` points into it
  const MenuEntry* actual = FindMenuEntry(mapMenus, "View", "Actual pixels");
  EXPECT_EQ(actual->shortcut, "");
  EXPECT_EQ(actual->tooltip, "One screen pixel a map pixel. (On a map, Ctrl+1 keeps the tile brush as quick stamp 1.)");
  // The shortcut is left out of the entry, not the entry itself: zooming from the menu must still
  // work on a map.
  EXPECT_TRUE(actual->ready);
}

TEST(MainMenu, ImageMenuConvertsBetweenTrueColourAndAPalette) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  std::vector<std::string> boxes;
  // The hook takes the place of the message box, so a refusal is noted as "caption: text" and the
  // test doesn't wait for someone to press a button.
  app.shell.hooks.showMessage = [&](App::MessageKind, const std::string& caption, const std::string& text) {
    boxes.push_back(caption + ": " + text);
  };
  Open(app, MenuFixture::PalettePicture);
  // One reference serves the whole test because converting changes this document in place. A
  // conversion that put a new document in the session would leave `d` pointing at the old one.
  Document& d = *app.ActiveSession()->document;
  // The canvas's colours are taken before the conversion, as RGBA, so they can be compared
  // afterwards although the pixels are by then stored in another form.
  const std::vector<uint8_t> shown = app.canvases->ViewPictureRgba(app.workspace.activeView);
  // The picture was built in memory and not opened from a file, so its opened palette is filled in
  // by hand. It is done while the picture still has a palette, and the submenu's label then
  // carries this palette's size.
  d.openedPalette = d.palettes[0].colours;
  const std::string opened =
      "Convert to the palette it was opened with (" + std::to_string(d.openedPalette.size()) + " colours)";

  ASSERT_TRUE(RunMenuEntry(app, "Image", "Convert to true colour (24-bit)"));
  EXPECT_TRUE(d.IsTrueColour());
  EXPECT_EQ(app.ActiveSession()->undo.UndoList().back().label, "Convert to true colour");
  EXPECT_EQ(app.canvases->ViewPictureRgba(app.workspace.activeView), shown);  // nothing changes on screen
  // Built after the conversion: menus are a snapshot of the state they were made in, and older
  // ones would still show the palette picture's entries.
  std::vector<Menu> menus = MainMenus(app);
  EXPECT_FALSE(FindMenuEntry(menus, "Image", "Convert to true colour (24-bit)")->ready);
  EXPECT_TRUE(FindMenuEntry(menus, "Image", "Convert to a palette")->ready);
  EXPECT_TRUE(FindMenuEntry(menus, "Image", "Replace colours...")->ready == false);  // colour numbers only
  ASSERT_NE(FindMenuEntry(menus, "Image", opened), nullptr);
  EXPECT_TRUE(FindMenuEntry(menus, "Image", opened)->ready);
  EXPECT_EQ(menus[5].name, "Image");
  // On a true-colour picture the Image menu begins with this text line, which tells why some
  // entries below it are disabled.
  EXPECT_EQ(menus[5].entries.front().label, "(True colour: those about colour numbers need a palette.)");

  ASSERT_TRUE(RunMenuEntry(app, "Image", "Convert to a palette"));
  EXPECT_FALSE(d.IsTrueColour());
  EXPECT_EQ(app.ActiveSession()->undo.UndoList().back().label, "Convert to a palette");

  ASSERT_TRUE(RunMenuEntry(app, "Image", "Convert to true colour (24-bit)"));
  // The dithering entry belongs to the opened-palette submenu, as the undo label below shows. It
  // needs a true-colour picture, hence the conversion just before it.
  ASSERT_TRUE(RunMenuEntry(app, "Image", "Dithered (Atkinson)"));
  EXPECT_FALSE(d.IsTrueColour());
  EXPECT_EQ(app.ActiveSession()->undo.UndoList().back().label, "Convert to the opened palette");
  // The picture must get back the opened palette itself, with the same colours in the same order,
  // not a palette newly chosen from its pixels.
  EXPECT_EQ(d.palettes[0].colours, d.openedPalette);

  // Refused: the box says why, and nothing changes.
  const size_t steps = app.ActiveSession()->undo.UndoList().size();
  // The first run converts the palette picture and adds one undo step. The second finds it in true
  // colour already and is refused: one box and no step, which is why the count grows by one and
  // not two. RunMenuEntry returns true for the refused run as well, since the entry was found and
  // its action ran.
  ASSERT_TRUE(RunMenuEntry(app, "Image", "Convert to true colour (24-bit)"));
  ASSERT_TRUE(RunMenuEntry(app, "Image", "Convert to true colour (24-bit)"));
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not convert: the picture is true colour already."});
  EXPECT_EQ(app.ActiveSession()->undo.UndoList().size(), steps + 1);
  app.Shutdown();
}

// View > Actual pixels (and Ctrl+1) shows one screen pixel a picture pixel;
// Window > Property types... opens and closes its window.
TEST(MainMenu, ActualPixelsAndPropertyTypes) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  // These are zoom levels, not factors; ZoomFactor turns a level into a scale. Starting from three
  // different levels shows that the result doesn't depend on where the view was.
  for (int32_t from : {0, 8, 15}) {
    SCOPED_TRACE(from);
    app.workspace.activeView->zoom = from;
    ASSERT_TRUE(RunMenuEntry(app, "View", "Actual pixels"));
    EXPECT_EQ(ZoomFactor(app.workspace.activeView->zoom), 1.0f);
  }

  EXPECT_FALSE(app.pictureExtras->properties.typesOpen);
  ASSERT_TRUE(RunMenuEntry(app, "Window", "Property types..."));
  EXPECT_TRUE(app.pictureExtras->properties.typesOpen);
  EXPECT_TRUE(FindMenuEntry(MainMenus(app), "Window", "Property types...")->ticked);
  ASSERT_TRUE(RunMenuEntry(app, "Window", "Property types..."));
  EXPECT_FALSE(app.pictureExtras->properties.typesOpen);
  app.Shutdown();
}

// The string literals of a source file, each run of adjacent ones joined.
std::vector<std::string> StringLiterals(const std::string& code) {
  std::vector<std::string> out;
  // True while the last thing read was a literal with nothing but white space or comments after
  // it. The next literal is then added to it: "Use File > " followed by "Open..." on the next line
  // gives the one text "Use File > Open...", so a path broken over lines is still found.
  bool joining = false;
  // The loop has no step of its own; each branch must move i forward before it continues, or the
  // scan would stand still.
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      // Lands on the newline, not after it. The newline counts as white space in the next round,
      // so a comment between two literals doesn't part them.
      i = code.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      i = code.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    // Character literals are stepped over because one may hold a double quote, which would
    // otherwise seem to open a string and turn the rest of the file inside out.
    if (c == '\'') {  // a character literal
      size_t j = i + 1;
      while (j < code.size() && code[j] != '\'') j += code[j] == '\\' ? 2 : 1;
      i = j + 1;
      continue;
    }
    if (c == '"') {
      std::string text;
      if (i > 0 && code[i - 1] == 'R') {  // a raw string
        const size_t open = code.find('(', i);
        // A raw string ends at a bracket, its own delimiter and a quote. For R"x(text)x" the part
        // between the quote and the bracket is "x", so the end looked for is )x" and any quotes
        // inside the text are passed over.
        const std::string close = ")" + code.substr(i + 1, open - i - 1) + "\"";
        const size_t end = code.find(close, open);
        if (end == std::string::npos) break;
        text = code.substr(open + 1, end - open - 1);
        i = end + close.size();
      } else {
        size_t j = i + 1;
        while (j < code.size() && code[j] != '"') j += code[j] == '\\' ? 2 : 1;
        // Escapes stay as they are written in the source: a line break in the text is still a
        // backslash and an n here. NamesAnEntry counts on this when it ends a phrase at a
        // backslash.
        text = code.substr(i + 1, j - i - 1);
        i = j + 1;
      }
      if (joining)
        out.back() += text;
      else
        out.push_back(text);
      joining = true;
      continue;
    }
    // Anything other than a space, newline or tab, such as a comma between two arguments, ends the
    // run, so separate texts are not glued together.
    if (c != ' ' && c != '\n' && c != '\t') joining = false;
    ++i;
  }
  return out;
}

// Whether "Menu > Submenu > Entry..." names an entry of the menus: each step
// but the last a submenu's label; the last an entry whose label (without
// "..." and without a count in brackets at its end, as "Stop recording (3 so
// far)...") starts the rest of the text, or which the rest, up to the end of
// its phrase, starts.
bool NamesAnEntry(const std::vector<Menu>& menus, const std::string& menu, std::string rest) {
  // The list of entries being searched; it starts at the menu and goes one submenu deeper for each
  // " > " in the text. It stays null for a menu that doesn't exist, which answers false.
  const std::vector<MenuEntry>* level = nullptr;
  for (const Menu& m : menus)
    if (m.name == menu) level = &m.entries;
  if (!level) return false;
  // When ", or " isn't found, find gives npos and substr keeps the whole text.
  rest = rest.substr(0, rest.find(", or "));  // "Tiles > A, or Tiles > B": each path on its own
  for (;;) {
    const size_t step = rest.find(" > ");
    if (step == std::string::npos) break;
    const std::string name = rest.substr(0, step);
    const MenuEntry* submenu = nullptr;
    // A step on the way must equal the submenu's label in full, brackets included; the looser
    // comparison further down is for the last step alone.
    for (const MenuEntry& e : *level)
      if (e.kind == MenuEntry::Kind::Submenu && e.label == name) submenu = &e;
    if (!submenu) return false;
    level = &submenu->children;
    // Skips the three characters of " > " together with the name just used.
    rest = rest.substr(step + 3);
  }
  // The phrase ends at the first punctuation mark: "Convert to a palette first." gives "Convert to
  // a palette first". The backslash and the quote are among the marks because the texts come
  // straight from source code with their escapes.
  std::string phrase = rest.substr(0, rest.find_first_of("().,:;\\\""));
  while (!phrase.empty() && phrase.back() == ' ') phrase.pop_back();
  for (const MenuEntry& e : *level) {
    if (e.kind != MenuEntry::Kind::Item && e.kind != MenuEntry::Kind::Submenu) continue;
    std::string label = e.label;
    // "Open..." is compared as "Open", so a sentence may leave the dots out. The size test keeps a
    // label of nothing but three dots from becoming empty, and an empty label would match
    // everything.
    if (label.size() > 3 && label.compare(label.size() - 3, 3, "...") == 0) label.resize(label.size() - 3);
    // Has to come after the dots are removed, as it looks for a bracket at the very end: "Stop
    // recording (3 so far)..." first becomes "Stop recording (3 so far)" and then "Stop
    // recording".
    if (const size_t open = label.rfind(" ("); open != std::string::npos && label.back() == ')')
      label.resize(open);
    // Either side may be the longer one. The label "Convert to a palette" starts the text "Convert
    // to a palette first.", and the phrase "Rotate" starts the label "Rotate (clean)...". An empty
    // phrase is refused because it would start every label.
    if (rest.rfind(label, 0) == 0 || (!phrase.empty() && e.label.rfind(phrase, 0) == 0)) return true;
  }
  return false;
}

// Every text of the program that sends the user to a menu names an entry that
// is there, with a picture or a map in front. The Plugins menu is drawn by its
// own part, outside this table, and is not checked here.
TEST(MainMenu, EveryMenuPathInTheProgramsTextsExists) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  // Three sets of menus are made from one App by changing its state between the calls. Each is a
  // snapshot, so the state can be put back while the sets stay as they were.
  const std::vector<Menu> menus = MainMenus(app);
  // The Edit menu offers Stop recording in place of Record a macro while a
  // macro is being recorded: a text may name either.
  app.commands.registry.recording = true;
  const std::vector<Menu> recordingMenus = MainMenus(app);
  app.commands.registry.recording = false;
  // The Tiles menu's map entries, with a map in front.
  app.ActiveSession()->SetKind(MapContent());
  const std::vector<Menu> mapMenus = MainMenus(app);
  app.ActiveSession()->SetKind(PictureContent());
  // Joined with bars, the names become the choices of the pattern: "\b(File|Edit|...|Help) > ".
  // They go in unescaped, so a menu name must not contain characters that mean something in a
  // regular expression.
  std::string names;
  for (const Menu& m : menus) names += (names.empty() ? "" : "|") + m.name;
  const std::regex path("\\b(" + names + ") > ");
  EXPECT_TRUE(NamesAnEntry(menus, "Image", "Convert to a palette first."));  // the check itself
  // "pallet" and "palette" part at the fourth letter, so neither text starts the other and the
  // check must say no.
  EXPECT_FALSE(NamesAnEntry(menus, "Image", "Convert to a pallet"));
  // "Rotate (clean)..." exists, but inside Pixel art. Leaving out the step between must fail, or
  // texts could send the user to the wrong level.
  EXPECT_FALSE(NamesAnEntry(menus, "Image", "Rotate (clean)"));

  size_t checked = 0;
  const std::filesystem::path root = QRL_SOURCE_DIR;
  for (const char* folder : {"app", "panels", "commands", "document", "palette", "machines", "paint", "filters",
                             "tilemap", "tileset", "mapobjects", "sprites", "online", "script", "platform", "render"}) {
    std::error_code ec;
    // With an error_code, a folder that can't be opened gives the end iterator instead of an
    // exception, and the loop simply doesn't run. The count at the end of the test guards against
    // this happening for all of them.
    for (auto it = std::filesystem::recursive_directory_iterator(root / folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::filesystem::path file = it->path();
      const std::string name = file.filename().string();
      if (file.extension() != ".cpp" && file.extension() != ".h") continue;
      // Tests may name menu paths that are wrong on purpose, as this one does, so they are left
      // out both by file name and by folder.
      if (name.find("_test") != std::string::npos || file.parent_path().filename() == "tests") continue;
      std::ifstream in(file);
      // The braces make this a variable; with round brackets the line could be read as declaring a
      // function. The empty pair stands for the end of the stream.
      const std::string code{std::istreambuf_iterator<char>(in), {}};
      for (const std::string& text : StringLiterals(code)) {
        // One text may name several menus, so every match in it is followed up, each with the text
        // that comes after it.
        for (auto m = std::sregex_iterator(text.begin(), text.end(), path); m != std::sregex_iterator(); ++m) {
          const std::string rest = text.substr(size_t(m->position() + m->length()));
          SCOPED_TRACE(file.string() + ": \"" + text + "\"");
          // A path is accepted if it exists in at least one of the three states, since the text
          // can't tell whether a macro is being recorded or a map is in front.
          EXPECT_TRUE(NamesAnEntry(menus, (*m)[1], rest) || NamesAnEntry(recordingMenus, (*m)[1], rest) ||
                      NamesAnEntry(mapMenus, (*m)[1], rest));
          ++checked;
        }
      }
    }
  }
  // If the folders weren't found or the pattern matched nothing, no check above would have run and
  // the test would pass without having looked at anything. More than ten paths must have been
  // compared.
  EXPECT_GT(checked, 10u);
  app.Shutdown();
}

// ---- File > Sprite sheets ----------------------------------------------

// The canvases the sheet items are tried on.
enum class SheetCanvas { None, TileMap, NoSprites, WithSprites };

Session* OpenSheetCanvas(App& app, SheetCanvas kind) {
  if (kind == SheetCanvas::None) return nullptr;
  auto d = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}});
  // The map gets a sprite as well. Its disabled entry is then due to the canvas being a map, not
  // to missing sprites, and the two refusals are tested separately.
  if (kind != SheetCanvas::NoSprites) d->sprites.AddSprite().cels.push_back(Cel{});
  Session* session = app.AddSession(std::move(d));
  session->SetKind(kind == SheetCanvas::TileMap ? MapContent() : PictureContent());
  app.NewView(session);
  return session;
}

// The entry lies inside File > Sprite sheets and is found by its menu and label alone. The result
// points into `menus`, so a caller must keep these while using it.
const MenuEntry* SaveDataMenu(const std::vector<Menu>& menus) {
  return FindMenuEntry(menus, "File", "Save the sheet's data");
}

TEST(SpriteSheetsMenu, SavingTheDataNeedsAPictureWithSpritesInFront) {
  OwnDataFolder data;
  const struct {
    SheetCanvas canvas;
    bool ready;
  } cases[] = {{SheetCanvas::None, false},
               {SheetCanvas::TileMap, false},
               {SheetCanvas::NoSprites, false},
               {SheetCanvas::WithSprites, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.canvas));
    // A new App for each case, so that no canvas from the case before is still in front.
    App app;
    ASSERT_TRUE(app.InitHeadless(NoCanvas()));
    OpenSheetCanvas(app, c.canvas);
    const std::vector<Menu> menus = MainMenus(app);
    EXPECT_EQ(SaveDataMenu(menus)->ready, c.ready);
    // The rest of the submenu works whatever is in front.
    for (const char* label : {"Open a sheet with its data...", "Open a whole multipack set...", "Pack a sheet..."}) {
      const MenuEntry* item = FindMenuEntry(menus, "File", label);
      ASSERT_NE(item, nullptr) << label;
      EXPECT_TRUE(item->Enabled() && item->action) << label;
    }
    app.Shutdown();
  }
}

TEST(SpriteSheetsMenu, TheCheckMarkFollowsTheCanvassSheetFormat) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Session* canvas = OpenSheetCanvas(app, SheetCanvas::WithSprites);
  // The label of each format with the key the canvas remembers it by. The ticks follow the key, so
  // a new format needs an entry here to be covered.
  const std::map<std::string, std::string> keys = {
      {"Gideros (.txt)", "gideros"},          {"TexturePacker JSON hash (.json)", "json-hash"},
      {"TexturePacker JSON array (.json)", "json-array"}, {"Aseprite JSON (.json)", "aseprite"},
      {"Phaser 3 multi-atlas (.json)", "phaser"}, {"libGDX atlas (.atlas)", "libgdx"},
      {"Unity (.tpsheet)", "unity"},          {"Godot SpriteFrames (.tres)", "godot"}};
  // "gideros" and "json-hash" each tick their own entry. "tps" is not among the keys above, so it
  // must leave all eight formats unticked.
  for (const char* format : {"gideros", "json-hash", "", "tps"}) {
    SCOPED_TRACE(format);
    canvas->picture->sheetFormat = format;
    const std::vector<Menu> menus = MainMenus(app);
    for (const auto& [label, key] : keys) {
      const MenuEntry* item = FindMenuEntry(menus, "File", label);
      ASSERT_NE(item, nullptr) << label;
      EXPECT_TRUE(item->checkable);
      EXPECT_EQ(item->ticked, key == format) << label;
    }
    // Saving a TexturePacker project is an action and not one of the sheet's formats, so its entry
    // can't carry a tick at all.
    EXPECT_FALSE(FindMenuEntry(menus, "File", "TexturePacker project (.tps)...")->checkable);
  }
  app.Shutdown();
}

TEST(SpriteSheetsMenu, SavingStartsFromTheDataFileThenTheProjectThenSheet) {
  OwnDataFolder data;
  // The start path keeps the folder and name it is taken from and changes the extension to that of
  // the chosen format: "/d/hero.json" becomes "/d/hero.atlas", and with the project alone to go by
  // "/d/level.qrx" becomes "/d/level.tres".
  const struct {
    std::string dataPath, projectPath, item, start, filter, extension;
  } cases[] = {
      {"/d/hero.json", "/d/hero.qrx", "libGDX atlas (.atlas)", "/d/hero.atlas", "libGDX atlas (*.atlas)", "atlas"},
      {"", "/d/level.qrx", "Godot SpriteFrames (.tres)", "/d/level.tres", "Godot SpriteFrames (*.tres)", "tres"},
      {"", "", "Gideros (.txt)", "sheet.txt", "Gideros texture pack (*.txt)", "txt"},
      {"", "", "TexturePacker project (.tps)...", "sheet.tps", "TexturePacker project (*.tps)", "tps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    App app;
    ASSERT_TRUE(app.InitHeadless(NoCanvas()));
    Session* canvas = OpenSheetCanvas(app, SheetCanvas::WithSprites);
    canvas->picture->sheetDataPath = c.dataPath;
    canvas->Head().path = c.projectPath;
    std::string title, extension, start;
    std::vector<FileType> types;
    std::string answer;  // empty: cancelled
    // The hook holds `answer` by reference, so the test changes what the dialog gives back by
    // assigning to it, without setting the hook again.
    app.shell.hooks.saveFileDialog = [&](const std::string& t, const std::vector<FileType>& ty, const std::string& e,
                             std::string& path) {
      // `path` comes in with the proposed name and goes out with the chosen one, so the proposal
      // must be copied to `start` before the next line overwrites it.
      title = t, types = ty, extension = e, start = path;
      path = answer;
      return !answer.empty();
    };
    std::vector<std::string> warnings;
    app.shell.hooks.showMessage = [&warnings](App::MessageKind, const std::string& caption, const std::string&) {
      warnings.push_back(caption);
    };
    ASSERT_TRUE(RunMenuEntry(app, "File", c.item));
    EXPECT_EQ(title, "Save the sheet's data");
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(extension, c.extension);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].label, c.filter);
    EXPECT_EQ(types[0].patterns, "*." + c.extension);
    // Closing the dialog without a choice is no failure, so no box may appear.
    EXPECT_TRUE(warnings.empty());  // cancelled: nothing more

    // A folder that doesn't exist makes the writing fail after the dialog was accepted. The
    // warnings list was empty until then, so exactly one box is expected.
    answer = "/no/such/folder/out." + c.extension;
    ASSERT_TRUE(RunMenuEntry(app, "File", c.item));
    EXPECT_EQ(warnings, (std::vector<std::string>{"Couldn't save the sheet's data"}));
    app.Shutdown();
  }
}

TEST(SpriteSheetsMenu, OpeningAsksForADataFileAndShowsWhatWentWrong) {
  OwnDataFolder data;
  const struct {
    std::string item, title, caption;
  } cases[] = {
      {"Open a sheet with its data...", "Open a sprite sheet's data", "Couldn't open the sprite sheet"},
      {"Open a whole multipack set...", "Open any sheet of the set", "Couldn't open the sprite sheets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    App app;
    ASSERT_TRUE(app.InitHeadless(NoCanvas()));
    std::string title;
    std::vector<FileType> types;
    std::string answer;
    app.shell.hooks.openFileDialog = [&](const std::string& t, const std::vector<FileType>& ty, std::string& path) {
      title = t, types = ty;
      path = answer;
      return !answer.empty();
    };
    std::vector<std::string> warnings;
    app.shell.hooks.showMessage = [&warnings](App::MessageKind, const std::string& caption, const std::string&) {
      warnings.push_back(caption);
    };
    ASSERT_TRUE(RunMenuEntry(app, "File", c.item));
    EXPECT_EQ(title, c.title);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].label, "Sheet data (*.txt, *.json, *.tps, *.atlas, *.tpsheet, *.tres)");
    // The patterns are one string parted by semicolons, while the label lists the same six endings
    // with commas for the reader. Both have to be changed when a format is added.
    EXPECT_EQ(types[0].patterns, "*.txt;*.json;*.tps;*.atlas;*.tpsheet;*.tres");
    EXPECT_EQ(types[1].label, "All files");
    EXPECT_TRUE(warnings.empty());

    answer = "/no/such/folder/hero.json";
    ASSERT_TRUE(RunMenuEntry(app, "File", c.item));
    EXPECT_EQ(warnings, (std::vector<std::string>{c.caption}));
    // A failed opening must not leave a half-made canvas behind.
    EXPECT_TRUE(app.workspace.sessions.empty());
    app.Shutdown();
  }
}

// The greyed line under the formats.
std::string SaveLine(App& app) {
  const std::vector<Menu> menus = MainMenus(app);
  // Points into the local menus, so the label is returned as a copy; both are gone when the
  // function ends.
  const MenuEntry* save = SaveDataMenu(menus);
  EXPECT_EQ(save->children.back().kind, MenuEntry::Kind::Text);
  return save->children.back().label;
}

TEST(SpriteSheetsMenu, TheGreyedLineCountsTheSheetsOfTheSet) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  auto d = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}});
  for (int i = 0; i < 3; ++i) {
    if (i > 0) d->SetCurrentFrame(d->AddFrame(i, false));
    // Frame 0 is filled with colour 1, frame 1 with 2 and frame 2 with 3, so no two frames are
    // alike and each needs a place of its own. The palette has four colours to make room for this.
    d->layers[0].pixels.assign(d->PixelCount(), uint8_t(i + 1));
  }
  Session* picture = app.AddSession(std::move(d));
  app.NewView(picture);
  SheetPackSettings settings;
  settings.multipack = true;
  // A sheet may be no larger than one 16 x 16 frame, and there is no padding, so three frames need
  // exactly three sheets.
  settings.maxWidth = settings.maxHeight = 16;
  settings.padding = 0;
  // The command answers with an error text; an empty one means that it worked.
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Frames, {}, settings), "");
  // The picture that was packed and its three sheets make four sessions. The picture is at index
  // 0, which the lines below rely on when they close 1 and 2.
  ASSERT_EQ(app.workspace.sessions.size(), 4u);
  EXPECT_EQ(SaveLine(app),
            "All 3 sheets of the set are saved: one data file (Phaser, libGDX)\nor one each (name0, name1 ...), and "
            "name0.png ...");

  // The views are gathered first and closed afterwards: closing takes views out of the workspace's
  // list, which must not change while the loop walks through it.
  std::vector<View*> closing;
  for (const auto& view : app.workspace.views)
    if (view->session == app.workspace.sessions[1].get() || view->session == app.workspace.sessions[2].get()) closing.push_back(view.get());
  for (View* view : closing) app.canvases->CloseViewWithoutAsking(view);
  ASSERT_EQ(app.workspace.sessions.size(), 2u);
  // The last view left shows the remaining sheet. It is put in front by hand, since the menu's
  // text line is about the active canvas.
  app.workspace.activeView = app.workspace.views.back().get();
  EXPECT_EQ(SaveLine(app), "The sheet itself is saved beside it as a PNG.");
  app.Shutdown();
}

TEST(SpriteSheetsMenu, PackASheetShowsAndHidesThePackWindow) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  // The entry is a switch: the first run shows the window and the second hides it, and the tick
  // has to follow both times.
  for (bool shown : {true, false}) {
    ASSERT_TRUE(RunMenuEntry(app, "File", "Pack a sheet..."));
    EXPECT_EQ(app.sprites->sheets.packWindowShown, shown);
    EXPECT_EQ(FindMenuEntry(MainMenus(app), "File", "Pack a sheet...")->ticked, shown);
  }
  app.Shutdown();
}

// ---- Keys ---------------------------------------------------------------

struct Press {
  std::string keys;  // like "ctrl+shift+z"; the last word is the key
};

// Makes the input of one frame in which a single key is pressed. `asked`, when given, gathers the
// code of each key the program looks up; it is used through a pointer and must live as long as the
// result.
KeyInput Keys(const std::string& chord, std::set<std::string>* asked = nullptr) {
  KeyInput k;
  std::string rest = chord;
  int32_t key = 0;
  for (;;) {
    // The search starts at the second character, so a word is at least one character long and a
    // chord may begin with a plus sign.
    const size_t plus = rest.find('+', 1);
    const std::string word = rest.substr(0, plus);
    if (plus == std::string::npos) {
      static const std::map<std::string, int32_t> named = {
          {"escape", kKeyEscape}, {"tab", kKeyTab},   {"delete", kKeyDelete},          {"backspace", kKeyBackspace},
          {"f1", kKeyF1},         {"f9", kKeyF9},     {"kp_plus", kKeyKeypadPlus},     {"left", kKeyLeft},
          {"kp_minus", kKeyKeypadMinus}};
      // Words outside the table stand for their first character: "z" gives the code of 'z'.
      // Letters are therefore written small, with Shift named as a word, and a misspelt key name
      // would silently become its first letter.
      key = named.count(word) ? named.at(word) : int32_t(word[0]);
      break;
    }
    if (word == "ctrl") k.ctrl = true;
    if (word == "shift") k.shift = true;
    if (word == "alt") k.alt = true;
    rest = rest.substr(plus + 1);
  }
  // The key code is captured by value because the local variable is gone when the shortcuts call
  // this. The second argument is ignored, so a key counts as pressed however it is asked about.
  k.pressed = [key, asked](int32_t which, bool) {
    if (asked) asked->insert(std::to_string(which));
    return which == key;
  };
  return k;
}

// Where an entry's action is a command, the entry runs it through the
// registry (a macro being recorded writes it down), and the command's ready
// check can stop the entry being chosen.
TEST(MainMenu, EntriesThatAreCommandsRunThroughTheRegistry) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  struct Case {
    const char* menu;
    const char* label;
    const char* line;
  };
  const Case cases[] = {
      {"Select", "Rectangle", "tool.set name=\"Select rectangle\""},
      {"Select", "Lasso", "tool.set name=\"Select lasso\""},
      {"Select", "Magic wand", "tool.set name=\"Magic wand\""},
      {"Select", "Pointer (select and move objects)", "tool.set name=Pointer"},
      {"Select", "Select all", "select.all"},
      {"View", "Wrap around", "paint.wrap on=true"},
      {"Image", "Convert to true colour (24-bit)", "picture.convert to=true_colour"},
      {"Layer", "New layer", "layer.add"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The menus are made again in each round, since the entry run before may have changed what
    // they say, as "Wrap around" does.
    const std::vector<Menu> menus = MainMenus(app);
    const MenuEntry* entry = FindMenuEntry(menus, c.menu, c.label);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->command, c.line);
    app.commands.registry.recording = true;
    // Cleared for each case, so the comparison below also shows that the entry wrote down one line
    // and no more.
    app.commands.registry.recorded.clear();
    ASSERT_TRUE(RunMenuEntry(app, c.menu, c.label));
    EXPECT_EQ(app.commands.registry.recorded, std::vector<std::string>{c.line});
  }
  // The last of the four tool cases chose the pointer, so this is still the tool after the cases
  // that follow it.
  EXPECT_EQ(app.strokes->tools.tool, Tool::Pointer);
  EXPECT_TRUE(app.ActiveSession()->document->wrapAround);
  // The command is written for the state it would lead to: with wrapping now on, the same entry
  // turns it off.
  EXPECT_EQ(FindMenuEntry(MainMenus(app), "View", "Wrap around")->command, "paint.wrap on=false");
  app.commands.registry.recording = false;

  // While a stroke is drawn, the commands' ready checks refuse, so their
  // entries can't be chosen; entries that are no command stay as they were.
  app.strokes->tools.strokeActive = true;
  const std::vector<Menu> menus = MainMenus(app);
  for (const char* label : {"Select all", "Invert selection"}) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(FindMenuEntry(menus, "Select", label)->ready);
  }
  EXPECT_FALSE(FindMenuEntry(menus, "View", "Wrap around")->ready);
  EXPECT_TRUE(FindMenuEntry(menus, "Select", "Rectangle")->ready);  // tool.set is always ready
  EXPECT_TRUE(FindMenuEntry(menus, "View", "Zoom in")->ready);
  app.strokes->tools.strokeActive = false;
  app.Shutdown();
}

// The tool keys choose through tool.set, as the Select menu does.
TEST(Shortcuts, ToolKeysChooseThroughTheCommand) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  app.commands.registry.recording = true;
  // Each key must report that it was used. The tool names in the recorded lines have quotes where
  // they contain a space, so "Freehand" has none.
  for (const char* keys : {"m", "shift+m", "d"}) ASSERT_TRUE(RunShortcuts(app, Keys(keys))) << keys;
  EXPECT_EQ(app.commands.registry.recorded,
            (std::vector<std::string>{"tool.set name=\"Select rectangle\"", "tool.set name=\"Magic wand\"",
                                      "tool.set name=Freehand"}));
  EXPECT_EQ(app.strokes->tools.tool, Tool::Freehand);
  app.Shutdown();
}

// Commands that other parts register stand in as spies: each run is noted.
std::vector<std::string> g_ran;
// Must run after InitHeadless, so that the spies are the last to register and take the names over.
// A shortcut then leaves its command's name in g_ran instead of changing the document, which shows
// that the key goes through the registry.
void AddSpies(App& app) {
  for (const char* name : {"layer.add", "select.all", "select.none", "select.invert", "edit.delete"}) {
    cmd::Command spy;
    spy.name = name;
    // `name` points to a string literal and is copied into the handler, so it stays valid after
    // the loop has moved on.
    spy.handler = [name](const cmd::Args&) {
      g_ran.push_back(name);
      return cmd::Result::Ok();
    };
    app.commands.registry.Add(spy);
  }
}

TEST(Shortcuts, EachKeyHasItsEffect) {
  OwnDataFolder data;
  struct Row {
    const char* keys;
    std::function<void(App&)> before;
    std::function<void(App&)> check;
  };
  auto doc = [](App& a) -> Document& { return *a.ActiveSession()->document; };
  // An ASSERT inside a lambda leaves just the lambda, not the test; a failed draw is reported, but
  // the row still goes on to its check.
  auto drawPixel = [](App& a) { ASSERT_TRUE(a.RunCommandLine("draw.pixel x=0 y=0 colour=2").ok); };
  auto drawAndUndo = [drawPixel](App& a) {
    drawPixel(a);
    ASSERT_TRUE(a.RunCommandLine("edit.undo").ok);
  };
  // The expected values follow from the state set up in the loop below. From zoom level 8, "="
  // gives 9 and "-" gives 7; from frame 0 of three, "1" steps back round the end to frame 2 and
  // "2" forward to frame 1; with 16 colours, "[" goes from 0 to 15.
  const std::vector<Row> rows = {
      {"ctrl+z", drawPixel, [&](App& a) { EXPECT_EQ(doc(a).layers[0].pixels[0], 0); }},
      {"ctrl+shift+z", drawAndUndo, [&](App& a) { EXPECT_EQ(doc(a).layers[0].pixels[0], 2); }},
      {"ctrl+y", drawAndUndo, [&](App& a) { EXPECT_EQ(doc(a).layers[0].pixels[0], 2); }},
      {"u", drawPixel, [&](App& a) { EXPECT_EQ(doc(a).layers[0].pixels[0], 0); }},
      {"ctrl+n", {}, [](App& a) { EXPECT_TRUE(a.shell.newImage.open); }},
      {"ctrl+shift+n", {}, [](App&) { EXPECT_EQ(g_ran, std::vector<std::string>{"layer.add"}); }},
      {"ctrl+a", {}, [](App&) { EXPECT_EQ(g_ran, std::vector<std::string>{"select.all"}); }},
      {"ctrl+shift+i", {}, [](App&) { EXPECT_EQ(g_ran, std::vector<std::string>{"select.invert"}); }},
      {"escape", [](App& a) { a.ActiveSession()->selection = Selection::Rectangle(0, 0, 1, 1, 8, 6); },
       [](App&) { EXPECT_EQ(g_ran, std::vector<std::string>{"select.none"}); }},
      {"delete", [](App& a) { a.ActiveSession()->selection = Selection::Rectangle(0, 0, 1, 1, 8, 6); },
       [](App&) { EXPECT_EQ(g_ran, std::vector<std::string>{"edit.delete"}); }},
      {"escape", {}, [](App&) { EXPECT_TRUE(g_ran.empty()); }},
      {"ctrl+w", {}, [](App& a) { EXPECT_EQ(a.workspace.pendingCloses.size(), 1u); }},
      {"ctrl+t", {}, [](App& a) { EXPECT_EQ(a.workspace.views.size(), 2u); }},
      {"ctrl+0", [](App& a) { a.workspace.activeView->fit = false; }, [](App& a) { EXPECT_TRUE(a.workspace.activeView->fitRequest); }},
      {"ctrl+1", {}, [](App& a) { EXPECT_EQ(ZoomFactor(a.workspace.activeView->zoom), 1.0f); }},
      {"=", {}, [](App& a) { EXPECT_EQ(a.workspace.activeView->zoom, 9); }},
      {"kp_plus", {}, [](App& a) { EXPECT_EQ(a.workspace.activeView->zoom, 9); }},
      {"-", {}, [](App& a) { EXPECT_EQ(a.workspace.activeView->zoom, 7); }},
      {"[", [](App& a) { a.strokes->tools.leftColour = 0; }, [](App& a) { EXPECT_EQ(a.strokes->tools.leftColour, 15); }},
      {"]", [](App& a) { a.strokes->tools.leftColour = 15; },
       [](App& a) {
         // One step up from the last of the 16 colours comes round to 0, and the slot being edited
         // moves along with the left colour.
         EXPECT_EQ(a.strokes->tools.leftColour, 0);
         EXPECT_EQ(a.strokes->tools.editSlot, 0);
       }},
      {"1", {}, [&](App& a) { EXPECT_EQ(doc(a).currentFrame, 2); }},
      {"2", {}, [&](App& a) { EXPECT_EQ(doc(a).currentFrame, 1); }},
      {"d", [](App& a) { a.strokes->tools.tool = Tool::Rectangle; }, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::Freehand); }},
      {"shift+w", {}, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::FilledPolygon); }},
      {"m", {}, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::SelectRectangle); }},
      {"shift+m", {}, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::MagicWand); }},
      {",", {}, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::PickColour); }},
      {"shift+t", {}, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::Text); }},
      {"shift+x", {}, [](App& a) { EXPECT_EQ(a.strokes->tools.rightColour, 1); }},
      {"g", [](App& a) { a.settings.grid = true; }, [](App& a) { EXPECT_FALSE(a.settings.grid); }},
      {"t", [](App& a) { a.settings.transparency = false; }, [](App& a) { EXPECT_TRUE(a.settings.transparency); }},
      {"shift+g", {}, [](App& a) { EXPECT_TRUE(a.ActiveSession()->gridShown); }},
      {"j", {}, [](App& a) { EXPECT_EQ(a.ActiveSession()->name, "Spare page"); }},
      {"f1", {}, [](App& a) { EXPECT_TRUE(a.shell.menuRequests.guide); }},
      {"x", [](App& a) { a.strokes->tools.paint.brush = Brush::FromPixels(2, 1, {1, 2}); },
       [](App& a) { EXPECT_EQ(a.strokes->tools.paint.brush.pixels, (std::vector<int32_t>{2, 1})); }},
      // Nothing: a modifier the table does not take, or Ctrl+I without Shift.
      {"alt+d", [](App& a) { a.strokes->tools.tool = Tool::Rectangle; }, [](App& a) { EXPECT_EQ(a.strokes->tools.tool, Tool::Rectangle); }},
      {"ctrl+alt+s", {}, [](App& a) { EXPECT_EQ(a.shell.status.text, ""); }},
      {"ctrl+i", {}, [](App& a) { EXPECT_EQ(a.shell.status.text, ""); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    // A new App for each row, so a key's effect on tools, settings or zoom can't reach the next
    // row.
    App app;
    ASSERT_TRUE(app.InitHeadless(NoCanvas()));
    // Sixteen equal colours: the rows compare colour numbers, never what they look like, and 16
    // entries are what make 15 the last one.
    auto d = testing::PalettePicture(8, 6, std::vector<Rgb>(16, Rgb{10, 10, 10}));
    d->AddFrame(1, true);
    d->AddFrame(2, true);
    // Adding frames may move the current one, so it is set back to the first, from which the frame
    // keys' results are counted.
    d->SetCurrentFrame(0);
    Session* session = app.AddSession(std::move(d));
    app.NewView(session);
    app.workspace.activeView->zoom = 8;
    app.workspace.activeView->areaX1 = 100;
    app.workspace.activeView->areaY1 = 80;
    app.strokes->tools.leftColour = 1;
    app.strokes->tools.rightColour = 0;
    // Emptied so that the rows which expect an empty status text show that the key did nothing,
    // not that an older message was still there.
    app.shell.status.text.clear();
    AddSpies(app);
    // The list is shared by all rows and must be emptied for each, or a row expecting no command
    // would see those of the row before.
    g_ran.clear();
    // Rows without a preparation hold an empty function, and calling one would throw.
    if (row.before) row.before(app);
    // The result is not checked, because some rows are about keys that must do nothing.
    RunShortcuts(app, Keys(row.keys));
    row.check(app);
    app.Shutdown();
  }
}

TEST(Shortcuts, NothingActsWhileTypingOrWithAMenuOpenAndDrawingStopsPlainKeys) {
  OwnDataFolder data;
  App app;
  ASSERT_TRUE(app.InitHeadless(NoCanvas()));
  Open(app, MenuFixture::PalettePicture);
  int warnings = 0;
  app.shell.hooks.showMessage = [&warnings](App::MessageKind, const std::string&, const std::string&) { ++warnings; };
  int saveAsked = 0;
  app.shell.hooks.saveFileDialog = [&saveAsked](const std::string&, const std::vector<FileType>&, const std::string&,
                                    std::string&) {
    ++saveAsked;
    return false;
  };

  std::set<std::string> asked;
  // The key codes looked at are gathered in `asked`, which shows more than an unchanged tool
  // would: the shortcuts must give up before asking about a single key.
  KeyInput typing = Keys("d", &asked);
  typing.textField = true;
  app.strokes->tools.tool = Tool::Rectangle;
  EXPECT_FALSE(RunShortcuts(app, typing));
  EXPECT_EQ(app.strokes->tools.tool, Tool::Rectangle);
  EXPECT_TRUE(asked.empty());  // no key is even looked at

  KeyInput menuOpen = Keys("ctrl+s");
  menuOpen.popupOpen = true;
  EXPECT_FALSE(RunShortcuts(app, menuOpen));
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(saveAsked, 0);
  // Returns true although the dialog is cancelled: the result says that the key was used, not that
  // the picture was saved. It also shows that the same chord works once no menu is open.
  EXPECT_TRUE(RunShortcuts(app, Keys("ctrl+s")));  // an untitled picture asks where to save it
  EXPECT_EQ(saveAsked, 1);

  app.strokes->tools.strokeActive = true;
  // Choosing another tool in the middle of a stroke would change what is being drawn, so the plain
  // key must be left unused and the tool stay as it was.
  EXPECT_FALSE(RunShortcuts(app, Keys("d")));
  EXPECT_EQ(app.strokes->tools.tool, Tool::Rectangle);
  app.strokes->tools.strokeActive = false;
  app.Shutdown();
}

// ---- Closing ------------------------------------------------------------

TEST(Closing, CancelOnAnyCanvasStopsTheCloseAndLosesNothing) {
  struct Case {
    std::vector<App::Answer> answers;
    bool closes;
    size_t asked;
  };
  const std::vector<Case> cases = {
      {{App::Answer::No, App::Answer::No}, true, 2},
      {{App::Answer::Cancel}, false, 1},
      {{App::Answer::No, App::Answer::Cancel}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size());
    App app;
    ASSERT_TRUE(app.InitHeadless(NoCanvas()));
    Open(app, MenuFixture::PalettePicture);
    Open(app, MenuFixture::PalettePicture);
    Open(app, MenuFixture::PalettePicture);
    // Canvases 0 and 2 have changes and canvas 1 has none, so two questions are expected at most,
    // and a Cancel must stop before the next one.
    app.workspace.sessions[0]->Head().changed = true;
    app.workspace.sessions[1]->Head().changed = false;  // the unchanged one is never asked about
    app.workspace.sessions[2]->Head().changed = true;
    size_t asked = 0;
    std::vector<std::string> texts;
    app.shell.hooks.askYesNoCancel = [&](const std::string&, const std::string& text) {
      texts.push_back(text);
      // Takes the answers in order and counts the questions at the same time. A case must
      // therefore list as many answers as it expects questions.
      return c.answers[asked++];
    };
    // Three outcomes are told apart: may close, may not close, and never called back. An empty
    // optional equals neither true nor false, so a callback that wasn't run fails the check.
    std::optional<bool> closes;
    app.canvases->AskSaveAll([&closes](bool mayClose) { closes = mayClose; });
    EXPECT_EQ(closes, c.closes);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(texts[0], "Save changes to Untitled 1 before closing it?");
    // AskSaveAll only asks. Even when the answer is that closing may go on, the three canvases are
    // still there and their changes still marked; closing them is left to the caller.
    EXPECT_EQ(app.workspace.sessions.size(), 3u);
    EXPECT_TRUE(app.workspace.sessions[2]->Head().changed);
    app.Shutdown();
  }
}

// ---- Files naming what does not exist -------------------------------------

TEST(SavedChoices, UnknownShortcutsAndPanelsAreSkippedAndTheRestKept) {
  Settings settings;
  // The unknown names stand between and before the known settings on purpose: a reader that
  // stopped at the first one would miss grid, theme and transparency.
  settings.Parse(
      "[shortcuts]\nshortcut.undo=Ctrl+Q\nkey_Ctrl+Shift+K=no.such.command\ngrid=0\n"
      "panel.Nonexistent=1\ntheme=dark\ntransparency=1\n");
  EXPECT_FALSE(settings.grid);
  EXPECT_EQ(settings.theme, 2);
  EXPECT_TRUE(settings.transparency);

  DockLayout layout;
  // Each bad line names one thing that doesn't exist: an area, a panel, or a kind of line. The
  // good lines come before and after them, so skipping must not end the reading.
  const char* lines[] = {"Splits=0.2000,0.3000,0.7000,0.4000,0.5000", "Panel=Nowhere,History",
                         "Panel=LeftTop,No such panel", "Shortcut=Ctrl+Q,Undo", "Panel=RightTop,Properties",
                         "Selected=RightTop,Properties"};
  for (const char* line : lines) layout.ReadLine(line);
  // Comes after the last line, as panels that no valid line has placed can be known only then.
  // "History" was named with an unknown area, so it is one of them.
  layout.FinishReading();
  EXPECT_FLOAT_EQ(layout.splits[0], 0.2f);
  // This line was the last but one, after three that had to be skipped, and is still taken as
  // written.
  EXPECT_EQ(layout.AreaOf("Properties"), DockArea::RightTop);
  EXPECT_EQ(layout.Selected(DockArea::RightTop), "Properties");
  EXPECT_NE(layout.AreaOf("History"), DockArea::None);  // placed where it goes by default
}

}  // namespace
}  // namespace qrl
