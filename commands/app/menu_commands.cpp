// The menus' entries that are no other group's, as commands: zooming and the
// display settings of the View menu (with the canvas's grid and the map
// grid's looks that only keys reach), File > Settings, the windows, panels and
// dialogs the menus show, the views, the recent files, closing, saving as and
// leaving, and the filter windows and recipes of the Image menu. The menus and
// keys run these lines, so macros, scripts and AI clients do what a user does
// there.
#include <algorithm>
#include <iterator>
#include <string>

#include "app/canvas_view_maths.h"
#include "app/online/online_module.h"
#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/maps/map_grid.h"
#include "app/maps/maps_module.h"
#include "app/menu_items.h"
#include "app/models/model_module.h"
#include "app/picture/picture_module.h"
#include "app/sprites/sprite_module.h"
#include "app/files/save_as.h"
#include "base/utf8.h"
#include "app/map_objects/map_objects_module.h"
#include "commands/app/app_command_frame.h"
#include "commands/command_line.h"
#include "app/file_type.h"
#include "app/picture_extras/animation_windows.h"
#include "app/palettes/copper_window.h"
#include "app/picture_extras/properties_panel.h"
#include "app/tilesets/tilesets_module.h"
#include "app/games/game_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/palettes/palette_module.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// A failed save only shows in the status line: the changed value stays in force, and the calling
// command still succeeds.
void SaveSettings(App& app) {
  std::string error;
  if (!app.settings.Save(error)) app.SetStatus(error);
}

// A ready check: an empty string means the command can run, other text is the reason it can't.
// Both the view and the session are needed, as handlers such as Zoom use the view without testing
// it again.
std::string NeedsView(const App& app) {
  return app.workspace.activeView && app.ActiveSession() ? std::string() : std::string("there's no picture or map open.");
}

// "on" given: that; left out: the other way round from `now`.
bool OnOrFlipped(const Args& args, bool now) { return args.Given("on") ? args.Bool("on") : !now; }

// Makes a parameter's choices from the table its handler searches, so a row added to the table can
// be named in the command at once. Works for any table whose rows have a `name`.
std::vector<std::string> Names(const auto& table) {
  std::vector<std::string> names;
  for (const auto& row : table) names.push_back(row.name);
  return names;
}

// ---- view.zoom ------------------------------------------------------------

constexpr const char* kZoomChoices[] = {"in", "out", "fit", "actual"};

// Relies on the NeedsView check it's registered with, since `view` is used without a test for
// null.
Result Zoom(App& app, const Args& args) {
  const std::string to = args.Text("to");
  View* view = app.workspace.activeView;
  // Fit is only requested on the view, not worked out here; the other choices set a zoom straight
  // away. A word that is none of the first three steps out, which leaves "out" for the last
  // branch.
  if (to == "fit")
    view->fitRequest = true;
  else if (to == "actual")
    ZoomActiveTo(app, kActualPixelsZoom);
  else
    ZoomActiveTo(app, view->zoom + (to == "in" ? 1 : -1));
  return Result::Ok();
}

// ---- view.toggle ----------------------------------------------------------

// An on-or-off display setting: a saved setting (`setting`, then `after`), or
// a state of the App read by `get` and changed by `flip`.
struct Toggle {
  const char* name;
  // Null marks a row that isn't a saved setting; such a row must have both `get` and `flip`, as
  // ToggleView calls them without testing.
  bool Settings::*setting = nullptr;
  // Run only for saved settings, once the new value is stored and saved; for what else must learn
  // of the change.
  void (*after)(App&) = nullptr;
  bool (*get)(const App&) = nullptr;
  // Can only reverse the state, not set it, so ToggleView compares with `get` before calling it.
  void (*flip)(App&) = nullptr;
};

// Rows with just a name and a setting need nothing beyond the stored value here. The later ones
// belong to modules or to the view, so they give `get` and `flip` and aren't saved by this
// command.
const Toggle kToggles[] = {
    {"grid", &Settings::grid},
    {"transparency", &Settings::transparency},
    {"tool_icons", &Settings::toolicons},
    {"colours_under_tools", &Settings::colourwellbottom},
    {"tool_group_names", &Settings::toolgroupnames},
    {"splash", &Settings::splash},
    {"update_check", &Settings::update_check},
    {"tab_rows", &Settings::tabrows},
    {"title_bar", &Settings::title_bar,
     [](App& a) {
       // The title bar setting is also held in a global, which has to follow the setting, and the
       // shell is told by a request flag.
       g_customTitleBar = a.settings.title_bar;
       a.shell.menuRequests.titleBarChanged = true;
     }},
    {"freetype", &Settings::freetype, [](App& a) { a.shell.frameState.fontsDirty = true; }},
    {"tile_numbers", nullptr, nullptr, [](const App& a) { return a.maps->grid.settings.numbers; },
     [](App& a) { ToggleMapTileNumbers(*a.maps, false); }},
    {"map_overview", nullptr, nullptr, [](const App& a) { return a.maps->overview.onCanvas; },
     [](App& a) { a.maps->overview.onCanvas = !a.maps->overview.onCanvas; }},
    {"cycling", nullptr, nullptr, [](const App& a) { return a.workspace.activeView && a.workspace.activeView->cycling; },
     [](App& a) { a.ToggleColourCycling(); }},
};

// Finds the row by name, then either flips a state of the App or stores and saves a setting. With
// "on" given, repeating the command leaves the state as it is, which matters when a macro is
// played again.
Result ToggleView(App& app, const Args& args) {
  const std::string what = args.Text("what");
  for (const Toggle& t : kToggles) {
    if (what != t.name) continue;
    if (!t.setting) {
      // Without a view `get` answers false for cycling, so "on" would otherwise go on to flip the
      // cycling of a view that isn't there.
      if (what == "cycling" && !app.workspace.activeView) return Result::Fail("There's no picture or map open.");
      // With "on" left out, the wanted state is the opposite of the present one, so this flips.
      // With on=true and the state already true, the two are equal and nothing happens.
      if (OnOrFlipped(args, t.get(app)) != t.get(app)) t.flip(app);
      return Result::Ok();
    }
    // Reads and writes the same member through the row's pointer. The value must be in place
    // before SaveSettings writes it and before `after` reads it.
    app.settings.*t.setting = OnOrFlipped(args, app.settings.*t.setting);
    SaveSettings(app);
    if (t.after) t.after(app);
    return Result::Ok();
  }
  // Reached only when no row has the name; the choices come from the same table, so a listed name
  // returns inside the loop.
  return Result::Ok();
}

// ---- view.canvas_grid -----------------------------------------------------

// A map whose active layer has its own grid shows or hides that; any other
// canvas its sprite and tile grid.
Result CanvasGrid(App& app) {
  // Answers true when it has dealt with the grid itself; going on after that would change the
  // session's grid as well.
  if (ToggleActiveMapLayerGrid(*app.maps)) return Result::Ok();
  Session* session = app.ActiveSession();
  // Kept with the session, not in the settings, so nothing is saved here.
  session->gridShown = !session->gridShown;
  return Result::Ok();
}

// ---- view.set -------------------------------------------------------------

// A display choice among a few, by number.
struct Choice {
  const char* name;
  int32_t last;  // the choices are 0 to this
  // Called only with a value already checked to be from 0 to `last`, so a row may use it as an
  // index, as "vision" does.
  void (*choose)(App&, int32_t);
};

// Each row saves for itself if it should last: "theme" and "empty_map" write the settings, while
// "vision" only changes how the canvases show now. The last "vision" number follows from the size
// of kColourVisions, so the list and the limit grow together.
const Choice kChoices[] = {
    {"theme", 2,
     [](App& a, int32_t v) {
       a.settings.theme = v;
       SaveSettings(a);
       a.shell.frameState.themeDirty = true;
     }},
    {"empty_map", 1,
     [](App& a, int32_t v) {
       a.settings.map_empty = uint32_t(v);
       SaveSettings(a);
     }},
    {"ham", 2, [](App& a, int32_t v) { a.machines->hamLook.Choose(a.machines->Context(), v); }},
    {"vision", int32_t(kColourVisions.size()) - 1,
     [](App& a, int32_t v) {
       a.canvases->colourVision = v;
       a.SetStatus(v == 0 ? "The canvas shows colours as they are."
                          : std::string("The canvas shows colours as seen with ") + kColourVisions[size_t(v)] +
                                " (the image is unchanged).");
     }},
};

// The row sets the limit, since the command's own parameter has one range for all of them, 0 to 4.
// So "empty_map" with 3 passes that range but is refused here with "a number from 0 to 1".
Result SetView(App& app, const Args& args) {
  const std::string what = args.Text("what");
  const int32_t value = args.Int("value");
  for (const Choice& c : kChoices) {
    if (what != c.name) continue;
    if (value < 0 || value > c.last)
      return Result::Fail("The " + what + " is a number from 0 to " + std::to_string(c.last) + ".");
    c.choose(app, value);
  }
  return Result::Ok();
}

// ---- settings.set ---------------------------------------------------------

// A File > Settings choice: a number among `values` (a true-or-false setting
// takes 0 or 1), saved, then `after`.
struct SavedChoice {
  const char* name;
  // A row sets either `number` or `flag`, not both: SetSaved takes `number` when it's there and
  // otherwise writes through `flag` without testing it.
  uint32_t Settings::*number = nullptr;
  bool Settings::*flag = nullptr;
  // The default suits the true-or-false rows, which leave it out. A list rather than a range,
  // because the colour counts have gaps: 64 is allowed, 65 isn't.
  std::vector<uint32_t> values = {0, 1};
  // Gets the value after it has been checked and saved; null when nothing else has to follow.
  void (*after)(App&, uint32_t) = nullptr;
};

// The order of the values matters only for the refusal, which lists them as written here. The
// "depth_method" values are also indices into kDepthMethods, so a new value there needs a name in
// that table.
const SavedChoice kSavedChoices[] = {
    {"open_kind", &Settings::open_kind, nullptr, {0, 1, 2, 3, 4}, [](App& a, uint32_t) { a.ApplyGridDefaults(); }},
    {"open_colours", &Settings::open_colours, nullptr, {256, 128, 64, 32, 16},
     [](App& a, uint32_t) { a.ApplyGridDefaults(); }},
    {"open_dither", &Settings::open_dither, nullptr, {0, 1, 2, 3}, [](App& a, uint32_t) { a.ApplyGridDefaults(); }},
    {"depth_method", &Settings::depth_method, nullptr, {0, 1, 2},
     [](App& a, uint32_t v) {
       a.ApplyGridDefaults();
       a.SetStatus(std::string("Reducing colour depth: ") + kDepthMethods[v] +
                   ". Colours already in a palette stay as they are.");
     }},
    {"png_see_through", nullptr, &Settings::png_transparent_index},
    {"remember_canvases", nullptr, &Settings::save_layouts},
};

// Checks the value against the row's list before changing anything, then stores, saves and runs
// `after`, so a refused value leaves the settings and the file alone.
Result SetSaved(App& app, const Args& args) {
  const std::string what = args.Text("what");
  // A negative number becomes 0 before the cast; cast as it is, -1 would wrap to 4294967295. The 0
  // must still be in the row's list: "open_dither" takes it, "open_colours" refuses it.
  const auto value = uint32_t(std::max(0, args.Int("value")));
  for (const SavedChoice& c : kSavedChoices) {
    if (what != c.name) continue;
    if (std::find(c.values.begin(), c.values.end(), value) == c.values.end()) {
      std::string allowed;
      // The comma goes before each value but the first, giving for instance "0, 1, 2".
      for (uint32_t v : c.values) allowed += (allowed.empty() ? "" : ", ") + std::to_string(v);
      return Result::Fail("The " + what + " setting is one of " + allowed + ".");
    }
    // For a flag row the list has let through only 0 and 1, so the test against 0 loses nothing.
    if (c.number)
      app.settings.*c.number = value;
    else
      app.settings.*c.flag = value != 0;
    SaveSettings(app);
    if (c.after) c.after(app, value);
  }
  return Result::Ok();
}

// ---- window.show ----------------------------------------------------------

// File > 3D model to sprites: the window while a model is loaded, else the
// Open dialog for one.
void OpenModelWindow(App& app) {
  // Both ways answer the same menu entry; with no model loaded the window would have nothing to
  // show, so the user is asked for a file.
  if (app.models->window.Loaded())
    app.models->window.open = true;
  else
    app.models->MenuOpenModel();
}

// Tiles > 3D cubes from tiles: the window, its tiles the canvas's grid.
void OpenCubes(App& app) {
  app.models->cubesOpen = true;
  // With no canvas open the window still opens and keeps the tile size it had.
  if (const Session* s = app.ActiveSession()) {
    // Keeps each side from 1 to 512 whatever the canvas's grid is: 0 becomes 1, 600 becomes 512,
    // and 16 stays 16.
    app.models->cubesTileWidth = std::clamp(s->gridWidth, 1, 512);
    app.models->cubesTileHeight = std::clamp(s->gridHeight, 1, 512);
  }
}

// Tiles > Change this map's tile set: the dialog, starting from the active
// layer's tile set.
void OpenChangeTileSet(App& app) {
  // The session may be null or not a map, and the layer may have no tile set; each of these leaves
  // `current` null.
  const Session* map = app.ActiveSession();
  const Session* current =
      map && map->Kind().Has(ContentPart::Map) ? app.LayerTileSet(*map, map->map.activeLayer) : nullptr;
  // Id 0 stands for no tile set to start from. It's set before the open request, and on each call,
  // so the dialog doesn't keep the choice of an earlier map.
  app.maps->changeTileSet.tileSetId = current ? current->id : 0;
  app.maps->changeTileSet.openRequest = true;
}

// A window the menus show: one shown and hidden by a flag (`flag`), a docked
// panel brought to the front (`panel`), or a dialog asked to open (`open`).
struct Shown {
  const char* name;
  // Returns a reference to the window's own flag, so ShowWindow can both read and write it in
  // place without knowing which module holds it.
  bool& (*flag)(App&) = nullptr;
  // The panel's title as a string literal, which lasts as long as the program and so can be handed
  // on as a pointer.
  const char* panel = nullptr;
  void (*open)(App&) = nullptr;
};

// A row fills one of the three ways and leaves those before it null, because ShowWindow tries
// `flag`, then `panel`, then `open`. A row with none of them would call a null `open`.
const Shown kShown[] = {
    {"new_image", [](App& a) -> bool& { return a.shell.newImage.open; }},
    {"open_level", [](App& a) -> bool& { return a.mapObjects->openLevel.open; }},
    {"systems", [](App& a) -> bool& { return a.machines->systemsWindow.open; }},
    {"export", [](App& a) -> bool& { return a.exporting->state.windowOpen; }},
    {"sheet_pack", [](App& a) -> bool& { return a.sprites->sheets.packWindowShown; }},
    {"timeline", [](App& a) -> bool& { return a.picture->timeline.open; }},
    {"map_overview", [](App& a) -> bool& { return a.maps->overview.windowOpen; }},
    {"map_grid", [](App& a) -> bool& { return a.maps->grid.windowOpen; }},
    {"copper", [](App& a) -> bool& { return a.palettes->copperWindow.shown; }},
    {"controllers", [](App& a) -> bool& { return a.games->controllersOpen; }},
    {"assistant", [](App& a) -> bool& { return a.online->assistant.windowShown; }},
    {"property_types", [](App& a) -> bool& { return a.pictureExtras->properties.typesOpen; }},
    {"history", nullptr, "History"},
    {"references", nullptr, "References"},
    {"properties", nullptr, "Properties"},
    {"terrains", nullptr, "Terrains"},
    {"block_map", nullptr, "Block map"},
    {"resize", nullptr, nullptr, [](App& a) { a.machines->dialogs.resize.openRequest = true; }},
    {"ham_picture", nullptr, nullptr, [](App& a) { a.machines->dialogs.ham.openRequest = true; }},
    {"outlines", nullptr, nullptr, [](App& a) { a.machines->dialogs.outline.openRequest = true; }},
    {"convert", nullptr, nullptr, [](App& a) { OpenConvert(*a.machines); }},
    {"open_file", nullptr, nullptr, [](App& a) { a.OpenWithDialog(); }},
    {"new_map", nullptr, nullptr, [](App& a) { a.OpenNewTileMapDialog(); }},
    {"new_system", nullptr, nullptr, [](App& a) { a.machines->systemsWindow.NewDefault(); }},
    {"model", nullptr, nullptr, [](App& a) { OpenModelWindow(a); }},
    {"make_tile_set", nullptr, nullptr, [](App& a) { a.tilesets->OpenTileSetDialogForView(); }},
    {"cubes", nullptr, nullptr, [](App& a) { OpenCubes(a); }},
    {"change_tile_set", nullptr, nullptr, [](App& a) { OpenChangeTileSet(a); }},
    {"command_palette", nullptr, nullptr, [](App& a) { a.commands.commandPalette.Open(); }},
    {"ai_access", [](App& a) -> bool& { return a.online->ai.windowOpen; }},
    {"assistant_setup", [](App& a) -> bool& { return a.online->assistant.setupShown; }},
    {"brush_transform", nullptr, nullptr, [](App& a) { a.strokes->tools.brushTransform.openRequest = true; }},
    {"morph", [](App& a) -> bool& { return a.pictureExtras->animation.morph.open; }},
    {"about", nullptr, nullptr, [](App& a) { a.shell.about.request = true; }},
    {"update", nullptr, nullptr, [](App& a) { a.online->updates.showWindow = a.online->updates.bringToFront = true; }},
};

// Only windows with a flag can be hidden again. For panels and dialogs "on" has no effect:
// on=false still brings the panel to the front or opens the dialog.
Result ShowWindow(App& app, const Args& args) {
  const std::string what = args.Text("what");
  for (const Shown& w : kShown) {
    if (what != w.name) continue;
    if (w.flag) {
      bool& shown = w.flag(app);
      // `shown` is a reference, so this changes the window's flag itself; with "on" left out an
      // open window closes and a closed one opens.
      shown = OnOrFlipped(args, shown);
    } else if (w.panel) {
      app.shell.menuRequests.panelToFront = w.panel;
    } else {
      // The conversion dialog needs a machine to convert to, so an empty list is answered with a
      // reason before it's opened.
      if (what == "convert" && app.machines->systems.empty())
        return Result::Fail("There are no machines to convert to.");
      w.open(app);
    }
  }
  return Result::Ok();
}

// ---- window.activate ------------------------------------------------------

Result ActivateView(App& app, const Args& args) {
  // Looks through all views itself, which is why the command has no ready check: with none open
  // the search simply finds nothing and fails.
  const int32_t id = args.Int("view");
  for (const auto& view : app.workspace.views) {
    if (view->id != id) continue;
    // The view's window takes the focus on its next frame; the view active
    // before becomes the previous one.
    view->focus = true;
    // Skipped when the view is active already; otherwise it would become its own previous view,
    // and the one really shown before would be forgotten.
    if (app.workspace.activeView != view.get()) app.workspace.previousView = app.workspace.activeView;
    app.workspace.activeView = view.get();
    return Result::Ok();
  }
  return Result::Fail("There's no view " + std::to_string(id) + ".");
}

// ---- file.save_as, file.open_recent

Result SaveAs(App& app, const Args& args) {
  // Two commands in one: without `as` the canvas is saved in the program's own ways, through the
  // dialog or straight to `path`; with `as` the map in front is written as a Tiled map.
  const std::string as = args.Text("as");
  if (as.empty()) {
    Session* session = app.ActiveSession();
    // Without a file, Save as asks in its own dialog.
    if (!args.Given("path")) {
      // Here `format` is of no account, since it's only read once a path is given. Success means
      // the dialog was asked for, not that a file was written.
      app.SaveSessionAs(session);
      return Result::Ok();
    }
    // -1 means no format was named, which leaves the choice to the path's extension.
    int32_t row = -1;
    if (args.Given("format")) {
      std::string error;
      row = FindExportRowByName(args.Text("format"), error);
      // An unknown format stops the command before anything is written, with the look-up's own
      // explanation.
      if (row < 0) return Result::Fail(error);
    }
    // The save and the copy tell the user themselves, as the dialog's do.
    if (app.files->SaveCanvasAs(session, PathFromUtf8(args.Text("path")), row))
      app.ScriptFileEvent("save", session->document->path);
    return Result::Ok();
  }
  // Asked only in this branch, as the command's ready check wants no more than an open canvas,
  // which may be a picture.
  if (std::string why = app.MapInFrontReadyCheck(); !why.empty()) return Result::Fail(why);
  if (!args.Given("path")) return Result::Fail("A Tiled map needs a path: the ." + as + " file to write.");
  std::string error;
  // Unlike the branch above, a failure is returned as the command's own result. `as` isn't passed
  // on: it only chose this branch and fills the message about the path.
  if (!app.SaveTiledMap(app.ActiveSession(), args.Text("path"), error)) return Result::Fail(error);
  return Result::Ok();
}

// ---- file.open_recent -----------------------------------------------------

Result OpenRecent(App& app, const Args& args) {
  // A negative index turns into a huge unsigned number, so the one comparison below refuses both
  // ends, and an empty list refuses every index.
  const auto index = size_t(args.Int("index"));
  if (index >= app.settings.recent.size())
    return Result::Fail("There's no file " + std::to_string(index) + " in the recent list.");
  app.OpenRecent(uint64_t(index));
  return Result::Ok();
}

// ---- filter.open, filter.recipe ---------------------------------------------

// Colour look-up: a table is chosen first; the window then opens with it.
void OpenColourLookUp(App& app) {
  // A scratch copy, so that backing out of the file choice leaves the filter window and its
  // settings untouched.
  FilterSettings chosen;
  chosen.kind = int32_t(FilterKind::ColourLookUp);
  chosen.a = 100;
  if (!ChooseLutFile(*app.filtering, chosen)) return;
  app.OpenFilterWindow(chosen.kind);
  // The window may not have opened; then the chosen table is dropped rather than put into settings
  // no window shows.
  if (!app.filtering->state.filterOpen) return;
  // The window's own settings, by reference. Only the look-up table's four fields are taken over,
  // so everything else stays as the window opened with it, and the `a` set above isn't carried
  // across.
  FilterSettings& f = app.filtering->state.filterSettings;
  f.lutdata = chosen.lutdata;
  f.lutsize = chosen.lutsize;
  f.lutstamp = chosen.lutstamp;
  f.lut = chosen.lut;
}

Result OpenFilter(App& app, const Args& args) {
  const auto kind = args.Int("kind");
  // The one kind that needs a file before its window is of use; every other kind opens directly.
  if (kind == int32_t(FilterKind::ColourLookUp))
    OpenColourLookUp(app);
  else
    app.OpenFilterWindow(kind);
  return Result::Ok();
}

// The recipe at `index` given, `use` then run on it.
Result OnRecipe(App& app, const Args& args, void (*use)(FilterModule&, size_t)) {
  // The recipes are read the first time they're needed. This has to come before the index check,
  // or a command run before the list was loaded would find it empty and refuse a recipe that
  // exists.
  if (!app.filtering->state.recipesLoaded) app.LoadRecipes();
  const auto index = size_t(args.Int("index"));
  if (index >= app.filtering->state.recipes.size())
    return Result::Fail("There's no recipe " + std::to_string(index) + ".");
  // ChooseRecipe or DeleteRecipe, depending on the command; both can count on an index that is in
  // the list.
  use(*app.filtering, index);
  return Result::Ok();
}

}  // namespace

// The handlers keep a reference to `app`, so it must outlive the registry's use of them. Commands
// that work on the canvas in front carry a ready check; the others either need no canvas or check
// for themselves.
void AddMenuCommands(App& app) {
  cmd::Registry& r = app.commands.registry;
  using P = ParamType;
  const double no = cmd::kNoMin, nox = cmd::kNoMax;
  auto view = [&app] { return NeedsView(app); };
  // Shared by view.toggle and window.show. It's optional, and OnOrFlipped gives its absence a
  // meaning of its own, so no default value may stand in for it.
  const cmd::Param on =
      MakeParam("on", P::TrueOrFalse, "On or off (left out: the other way round).", "", false, no, nox, {});

  Register(r, "view.zoom", "Zoom", "Zooms the canvas in front in or out a step about its middle, to fit its window, "
           "or to actual pixels.",
           {MakeParam("to", P::Choice, "In, out, fit or actual.", "", true, no, nox,
                      std::vector<std::string>(std::begin(kZoomChoices), std::end(kZoomChoices)))},
           [&app](const Args& a) { return Zoom(app, a); }, view, Flags::Recorded);
  // No ready check, since most of these settings work with nothing open; ToggleView itself asks
  // for a view where cycling needs one.
  Register(r, "view.toggle", "Show or hide on the canvas",
           "Turns a display setting on or off: the pixel grid, transparency, the tools' look, the title bar, "
           "tile numbers, the map overview, colour cycling...",
           {MakeParam("what", P::Choice, "The setting.", "", true, no, nox, Names(kToggles)), on},
           [&app](const Args& a) { return ToggleView(app, a); }, {}, Flags::Recorded);
  Register(r, "view.canvas_grid", "Grid on this canvas",
           "Shows or hides the grid of the canvas in front: on a map, the active layer's own grid; elsewhere the "
           "sprite and tile grid.",
           {}, [&app](const Args&) { return CanvasGrid(app); }, view, Flags::Recorded);
  // The comma runs the step and then yields the Result, which lets a call with no result of its
  // own serve as a one-line handler.
  Register(r, "map.grid_preset_next", "Next map grid look",
           "The map grid and tile numbers take the next of the preset looks (View > Map grid and tile numbers), "
           "kept for every map.",
           {}, [&app](const Args&) { return StepMapGridPreset(*app.maps), Result::Ok(); }, {}, Flags::Recorded);
  // The range 0 to 4 is that of "vision", the widest row; SetView narrows it for the others. A row
  // with more choices needs a wider range here too.
  Register(r, "view.set", "Choose how the canvas shows",
           "The theme (0 the desktop's, 1 light, 2 dark), empty map space (0 checkerboard, 1 nothing), the HAM look "
           "(0 off, 1 HAM6, 2 HAM8) or the colour vision shown (0 normal to 4 monochrome).",
           {MakeParam("what", P::Choice, "What is chosen.", "", true, no, nox, Names(kChoices)),
            WholeParam("value", "The choice's number.", "", true, 0, 4)},
           [&app](const Args& a) { return SetView(app, a); }, {}, Flags::Recorded);
  // Only raises a flag for the shell's frame state; the layout isn't rebuilt inside the command.
  Register(r, "view.reset_layout", "Reset panel layout",
           "Every panel docked where it is at the first run, floating windows brought back, the saved layout wiped.",
           {}, [&app](const Args&) { return app.shell.frameState.resetLayout = true, Result::Ok(); }, {}, Flags::Recorded);

  // The value has no upper limit here because each setting has its own list, reaching 256 for
  // "open_colours".
  Register(r, "settings.set", "Change a setting",
           "A setting of File > Settings: how true-colour pictures open (open_kind, open_colours, open_dither), how "
           "colour depth is reduced (depth_method), and the true-or-false ones (0 or 1).",
           {MakeParam("what", P::Choice, "The setting.", "", true, no, nox, Names(kSavedChoices)),
            WholeParam("value", "Its new value.", "", true, 0, nox)},
           [&app](const Args& a) { return SetSaved(app, a); }, {}, Flags::Recorded);

  Register(r, "window.show", "Show a window",
           "Shows or hides a window (left out \"on\": the other way round), brings a panel to the front, or opens a "
           "dialog.",
           {MakeParam("what", P::Choice, "The window.", "", true, no, nox, Names(kShown)), on},
           [&app](const Args& a) { return ShowWindow(app, a); }, {}, Flags::Recorded);
  Register(r, "window.new_view", "New view of this image", "Another window on the canvas in front.", {},
           [&app](const Args&) { return app.NewViewOfImage(), Result::Ok(); }, view, Flags::Recorded);
  Register(r, "window.spare_page", "Previous canvas or spare page",
           "Goes back to the canvas shown before, or to the spare page.", {},
           [&app](const Args&) { return app.SwapSparePage(), Result::Ok(); }, view, Flags::Recorded);
  Register(r, "window.activate", "Bring a view to the front", "Makes the view with that number the active one.",
           {WholeParam("view", "The view's number.", "", true, 0, nox)},
           [&app](const Args& a) { return ActivateView(app, a); }, {}, Flags::Recorded);

  Register(r, "file.close", "Close canvas", "Closes the canvas in front (asking first when it has changes).", {},
           [&app](const Args&) {
             // Only queued: the canvas is still there when the command returns, and a success
             // doesn't mean it was closed, as the user may be asked first.
             app.workspace.pendingCloses.push_back(app.workspace.activeView);
             return Result::Ok();
           },
           view, Flags::Recorded);
  // The check asks for a session only, not for a view as most canvas commands here do; whether
  // it's a map is left to SaveAs, which needs that only for tmx and tmj.
  Register(r, "file.save_as", "Save as",
           "Saves the canvas in front under a name and in a format chosen in a dialog (or given: `path`, with "
           "`format` for a copy); as=tmx or tmj: a map as a Tiled map at `path` (.tmx XML or .tmj JSON by its "
           "extension), its tile-set pictures beside it.",
           {MakeParam("as", P::Choice, "Left out: Quorel's formats; tmx or tmj: a Tiled map.", "", false, no, nox,
                      {"tmx", "tmj"}),
            MakeParam("path", P::FilePath,
                      "The file to write: a .qrx project, or a copy in the export format of its extension; as=tmx "
                      "or tmj: the map file. Left out: asked in the dialog.",
                      "", false, no, nox, {}),
            MakeParam("format", P::Text,
                      "A copy's export format, named as file.export names it, when several write the extension; "
                      "left out: the first that writes it.",
                      "", false, no, nox, {})},
           [&app](const Args& a) { return SaveAs(app, a); },
           [&app] { return app.ActiveSession() ? std::string() : std::string("there's no picture or map open."); },
           Flags::Recorded);
  Register(r, "file.open_recent", "Open a recent file", "Opens a file of File > Open recent by its place, from 0.",
           {WholeParam("index", "The file's place in the list, from 0.", "", true, 0, nox)},
           [&app](const Args& a) { return OpenRecent(app, a); }, {}, Flags::Recorded);
  Register(r, "file.clear_recent", "Clear the recent files", "Empties File > Open recent.", {},
           [&app](const Args&) {
             // Saved at once, so the emptied list is also what the next start reads.
             app.settings.recent.clear();
             SaveSettings(app);
             return Result::Ok();
           },
           {}, Flags::Recorded);
  // The only command of this group that isn't flagged as recorded.
  Register(r, "file.exit", "Exit", "Closes Quorel (asking first about unsaved changes).", {},
           [&app](const Args&) {
             // The hook may not be set; the command then does nothing and still succeeds.
             if (app.shell.hooks.requestClose) app.shell.hooks.requestClose();
             return Result::Ok();
           },
           {}, Flags::Neither);

  // The upper limit comes from kFilterKindCount, so a new filter kind can be opened without a
  // change here.
  Register(r, "filter.open", "Open a filter", "Opens the filter window with a filter, to try it on the active layer.",
           {WholeParam("kind", "The filter's number.", "", true, 0, kFilterKindCount - 1)},
           [&app](const Args& a) { return OpenFilter(app, a); }, [&app] { return app.PictureInFrontReadyCheck(); },
           Flags::Recorded);
  // This and the next command differ only in the function OnRecipe is given; loading the list and
  // refusing a wrong index are the same for both.
  Register(r, "filter.recipe", "Use a filter recipe", "Opens the filter window with a saved recipe's filter and "
           "settings.",
           {WholeParam("index", "The recipe's place in the list, from 0.", "", true, 0, nox)},
           [&app](const Args& a) { return OnRecipe(app, a, ChooseRecipe); }, {}, Flags::Recorded);
  Register(r, "filter.recipe_delete", "Delete a filter recipe", "Removes a saved recipe from the list.",
           {WholeParam("index", "The recipe's place in the list, from 0.", "", true, 0, nox)},
           [&app](const Args& a) { return OnRecipe(app, a, DeleteRecipe); }, {}, Flags::Recorded);
}

}  // namespace qrl::appcmd
