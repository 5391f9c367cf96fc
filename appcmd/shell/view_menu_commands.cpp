// The menus' entries that are no other group's, as commands: zooming and the
// display settings of the View menu (with the canvas's grid and the map
// grid's looks that only keys reach), File > Settings, the windows, panels and
// dialogs the menus show and the views (the File and Image menus' are in
// file_menu_commands.cpp). The menus and keys run these lines, so macros,
// scripts and AI clients do what a user does there.
#include <algorithm>
#include <iterator>
#include <string>

#include "app/canvases/canvas_module.h"
#include "app/content_kind.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/games/game_module.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_grid.h"
#include "app/maps/maps_module.h"
#include "app/menu_items.h"
#include "app/models/model_module.h"
#include "app/module.h"
#include "app/online/online_module.h"
#include "app/paint_tools.h"
#include "app/palettes/copper_window.h"
#include "app/palettes/palette_module.h"
#include "app/palettes/palette_panel.h"
#include "app/picture/picture_module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/picture_extras/properties_panel.h"
#include "app/session.h"
#include "app/shell.h"
#include "app/sprites/sprite_module.h"
#include "app/tilesets/tilesets_module.h"
#include "app/command_palette.h"
#include "appcmd/command_parts.h"
#include "appcmd/shell/shell_groups.h"
#include "commands/command_line.h"
#include "platform/settings.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// "on" given: that; left out: the other way round from `now`.
bool OnOrFlipped(const Args& args, bool now) { return args.Given("on") ? args.Bool("on") : !now; }

// Builds a parameter's list of choices from the table its handler searches. A row added to the
// table is thereby offered and handled at once, with no second list to keep in step. It works on
// any table whose rows have a `name`.
std::vector<std::string> Names(const auto& table) {
  std::vector<std::string> names;
  for (const auto& row : table) names.push_back(row.name);
  return names;
}

// ---- view.zoom ------------------------------------------------------------

constexpr const char* kZoomChoices[] = {"in", "out", "fit", "actual"};

// Uses the active view without a null test, relying on the ready check view.zoom is registered
// with.
Result Zoom(const ModuleContext& context, const Args& args) {
  const std::string to = args.Text("to");
  View* view = context.ActiveView();
  // Fitting is left as a request on the view, while the other choices set the zoom now. `zoom`
  // counts steps: from 3, "in" asks for 4 and "out" for 2, and kActualPixelsZoom is a value on the
  // same scale. Whatever isn't "fit", "actual" or "in" counts as "out", so the parameter's list of
  // choices must stay limited to these four.
  if (to == "fit")
    view->fitRequest = true;
  else if (to == "actual")
    ZoomActiveTo(view, kActualPixelsZoom);
  else
    ZoomActiveTo(view, view->zoom + (to == "in" ? 1 : -1));
  return Result::Ok();
}

// ---- view.toggle ----------------------------------------------------------

// An on-or-off display setting: a saved setting (`setting`, then `after`), or
// a state of a module read by `get` and changed by `flip`.
struct Toggle {
  // The name a caller passes as `what`. The search takes the first row that matches, so names must
  // differ.
  const char* name;
  // A pointer to a member of Settings, not to a value: the row can be constant while the settings
  // object is supplied at run time. Null marks a row that uses `get` and `flip`.
  bool Settings::*setting = nullptr;
  // Runs for saved settings alone, once the new value is stored and written. A row without it
  // needs nothing beyond the value.
  void (*after)(const ShellCommandParts&) = nullptr;
  // Must be set together with `flip` when `setting` is null, as ToggleView calls both without a
  // test.
  bool (*get)(const ShellCommandParts&) = nullptr;
  // Changes to the other state and takes no target value, so it may be called only when the state
  // differs from the one wanted.
  void (*flip)(const ShellCommandParts&) = nullptr;
};

// Rows with just two entries are plain saved settings. The rows with nullptr in second and third
// place hold state of the modules, which this command doesn't write to the settings file.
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
     [](const ShellCommandParts& p) {
       // The global copy has to follow the setting, which was stored just before this runs. The
       // request then tells the shell that the title bar changed, so the window is dealt with
       // there and not in the middle of a command.
       g_customTitleBar = p.context.UserSettings().title_bar;
       p.shell.menuRequests.titleBarChanged = true;
     }},
    {"freetype", &Settings::freetype, [](const ShellCommandParts& p) { p.shell.frameState.fontsDirty = true; }},
    {"tile_numbers", nullptr, nullptr, [](const ShellCommandParts& p) { return p.maps.grid.settings.numbers; },
     [](const ShellCommandParts& p) { ToggleMapTileNumbers(p.maps, false); }},
    {"map_overview", nullptr, nullptr, [](const ShellCommandParts& p) { return p.maps.overview.onCanvas; },
     [](const ShellCommandParts& p) { p.maps.overview.onCanvas = !p.maps.overview.onCanvas; }},
    {"cycling", nullptr, nullptr,
     [](const ShellCommandParts& p) { return p.context.ActiveView() && p.context.ActiveView()->cycling; },
     [](const ShellCommandParts& p) { p.palettes.ToggleColourCycling(); }},
    {"unused_colours", nullptr, nullptr, [](const ShellCommandParts& p) { return p.palettes.palettePanel.markUnused; },
     [](const ShellCommandParts& p) { p.palettes.palettePanel.markUnused = !p.palettes.palettePanel.markUnused; }},
};

Result ToggleView(const ShellCommandParts& parts, const Args& args) {
  const std::string what = args.Text("what");
  for (const Toggle& t : kToggles) {
    if (what != t.name) continue;
    // A module's state: nothing is saved here, and `after` isn't consulted.
    if (!t.setting) {
      // Colour cycling belongs to a view, and this command has no ready check because the other
      // settings work with no canvas open. The one row that needs a view is therefore checked by
      // name.
      if (what == "cycling" && !parts.context.ActiveView()) return Result::Fail("There's no picture or map open.");
      // Compares the state wanted with the present one and flips just on a difference. With "on"
      // given as true and the state already true nothing happens, so replaying a macro doesn't
      // undo it; with "on" left out the two always differ and the flip runs.
      if (OnOrFlipped(args, t.get(parts)) != t.get(parts)) t.flip(parts);
      return Result::Ok();
    }
    Settings& settings = parts.context.UserSettings();
    // The old value is read to work out the new one before it is overwritten. Setting a value it
    // already has is harmless, so there is no comparison as for the flips.
    settings.*t.setting = OnOrFlipped(args, settings.*t.setting);
    // Written before `after` runs, so that what `after` sets off finds the new value both in
    // memory and in the file, if the writing worked.
    SaveSettings(parts.context);
    if (t.after) t.after(parts);
    return Result::Ok();
  }
  // Reached when no row has the name. The parameter's choices come from the same table, so a value
  // from that list doesn't get here.
  return Result::Ok();
}

// ---- view.canvas_grid -----------------------------------------------------

// A map whose active layer has its own grid shows or hides that; any other
// canvas its sprite and tile grid.
Result CanvasGrid(const ShellCommandParts& parts) {
  // The call both tries and reports: true means that the map layer's grid was switched and the
  // canvas's own must be left alone, or one key press would change two grids.
  if (ToggleActiveMapLayerGrid(parts.maps)) return Result::Ok();
  // Not tested for null; the command's ready check asks for a view and a session.
  Session* session = parts.context.ActiveSession();
  session->gridShown = !session->gridShown;
  return Result::Ok();
}

// ---- view.set -------------------------------------------------------------

// A display choice among a few, by number.
struct Choice {
  const char* name;
  // Inclusive, so a row with three choices has 2 here.
  int32_t last;  // the choices are 0 to this
  // Called with a value already checked against `last`, so it may use the number as an index.
  void (*choose)(const ShellCommandParts&, int32_t);
};

// Rows differ in what they keep: the theme and the empty map space go to the settings file, while
// the colour vision is just set on the canvas module here. The last number of "vision" follows
// from the size of its table of names.
const Choice kChoices[] = {
    {"theme", 2,
     [](const ShellCommandParts& p, int32_t v) {
       // Stored and saved first; the flag then has the frame apply the theme, which is not done
       // here.
       p.context.UserSettings().theme = v;
       SaveSettings(p.context);
       p.shell.frameState.themeDirty = true;
     }},
    {"empty_map", 1,
     [](const ShellCommandParts& p, int32_t v) {
       p.context.UserSettings().map_empty = uint32_t(v);
       SaveSettings(p.context);
     }},
    {"ham", 2, [](const ShellCommandParts& p, int32_t v) { p.machines.hamLook.Choose(p.machines.Context(), v); }},
    {"vision", int32_t(kColourVisions.size()) - 1,
     [](const ShellCommandParts& p, int32_t v) {
       p.canvases.colourVision = v;
       // Number 0 is normal sight and gets a sentence of its own; from 1 up the number picks the
       // name out of the table. The status line says that the image is unchanged because the
       // canvas now looks different without any edit.
       p.context.SetStatus(v == 0 ? "The canvas shows colours as they are."
                          : std::string("The canvas shows colours as seen with ") + kColourVisions[size_t(v)] +
                                " (the image is unchanged).");
     }},
};

Result SetView(const ShellCommandParts& parts, const Args& args) {
  const std::string what = args.Text("what");
  const int32_t value = args.Int("value");
  for (const Choice& c : kChoices) {
    if (what != c.name) continue;
    // The parameter's own range, 0 to 4, is the widest any row needs, so it lets through numbers
    // that are too high for the others. A theme of 3 gets this far and is refused with "The theme
    // is a number from 0 to 2."
    if (value < 0 || value > c.last)
      return Result::Fail("The " + what + " is a number from 0 to " + std::to_string(c.last) + ".");
    c.choose(parts, value);
  }
  return Result::Ok();
}

// ---- settings.set ---------------------------------------------------------

// A File > Settings choice: a number among `values` (a true-or-false setting
// takes 0 or 1), saved, then `after`.
struct SavedChoice {
  const char* name;
  // Exactly one of `number` and `flag` is set in a row. SetSaved tests `number` and otherwise uses
  // `flag` unchecked, so a row with neither would go through a null member pointer.
  uint32_t Settings::*number = nullptr;
  bool Settings::*flag = nullptr;
  // The values accepted, which need not be a run of numbers. The default suits the true-or-false
  // rows, which leave it out.
  std::vector<uint32_t> values = {0, 1};
  // Also gets the new value, already known to be one of `values`.
  void (*after)(const ShellCommandParts&, uint32_t) = nullptr;
};

// The grid a true-colour picture opens with follows these settings.
void NewGridDefaults(const ShellCommandParts& p, uint32_t) { p.files.ApplyGridDefaults(); }

// The values are stored as they stand: for open_colours they are the colour counts themselves, 256
// down to 16, while the other number rows store a position from 0. The order in a row is the order
// in which a refusal lists them.
const SavedChoice kSavedChoices[] = {
    {"open_kind", &Settings::open_kind, nullptr, {0, 1, 2, 3, 4}, NewGridDefaults},
    {"open_colours", &Settings::open_colours, nullptr, {256, 128, 64, 32, 16}, NewGridDefaults},
    {"open_dither", &Settings::open_dither, nullptr, {0, 1, 2, 3}, NewGridDefaults},
    {"depth_method", &Settings::depth_method, nullptr, {0, 1, 2},
     [](const ShellCommandParts& p, uint32_t v) {
       // The grid defaults come first and the message after. `v` can index the names directly, as
       // only 0, 1 and 2 are let through to this point.
       p.files.ApplyGridDefaults();
       p.context.SetStatus(std::string("Reducing colour depth: ") + kDepthMethods[v] +
                   ". Colours already in a palette stay as they are.");
     }},
    {"png_see_through", nullptr, &Settings::png_transparent_index},
    {"remember_canvases", nullptr, &Settings::save_layouts},
};

Result SetSaved(const ShellCommandParts& parts, const Args& args) {
  const std::string what = args.Text("what");
  // Negative numbers are raised to 0 before the cast; -1 would otherwise become 4294967295. The 0
  // is then judged like any other value: open_dither takes it, open_colours refuses it.
  const auto value = uint32_t(std::max(0, args.Int("value")));
  for (const SavedChoice& c : kSavedChoices) {
    if (what != c.name) continue;
    // The check comes before anything is changed, so a refused value leaves the settings and their
    // file alone.
    if (std::find(c.values.begin(), c.values.end(), value) == c.values.end()) {
      std::string allowed;
      // Puts a comma before every value but the first; for depth_method this gives "0, 1, 2".
      for (uint32_t v : c.values) allowed += (allowed.empty() ? "" : ", ") + std::to_string(v);
      return Result::Fail("The " + what + " setting is one of " + allowed + ".");
    }
    Settings& settings = parts.context.UserSettings();
    // The same number serves both kinds of row. For a flag the check above has let through just 0
    // and 1, which become false and true.
    if (c.number)
      settings.*c.number = value;
    else
      settings.*c.flag = value != 0;
    SaveSettings(parts.context);
    // Last on purpose: NewGridDefaults and the depth_method step apply the settings, so the new
    // value must be in place by then.
    if (c.after) c.after(parts, value);
  }
  return Result::Ok();
}

// ---- window.show ----------------------------------------------------------

// File > 3D model to sprites: the window while a model is loaded, else the
// Open dialog for one.
void OpenModelWindow(ModelModule& models) {
  // With no model loaded the window would have nothing to show, so the file is asked for instead.
  if (models.window.Loaded())
    models.window.open = true;
  else
    models.MenuOpenModel();
}

// Tiles > 3D cubes from tiles: the window, its tiles the canvas's grid.
void OpenCubes(const ShellCommandParts& parts) {
  parts.models.cubesOpen = true;
  // Without a canvas the window still opens and keeps the tile size it had. With one, each side is
  // brought into 1 to 512: a grid width of 1024 becomes 512, and 0 becomes 1.
  if (const Session* s = parts.context.ActiveSession()) {
    parts.models.cubesTileWidth = std::clamp(s->gridWidth, 1, 512);
    parts.models.cubesTileHeight = std::clamp(s->gridHeight, 1, 512);
  }
}

// Tiles > Change this map's tile set: the dialog, starting from the active
// layer's tile set.
void OpenChangeTileSet(const ShellCommandParts& parts) {
  // Null when no map is in front. The tile set is then not looked up, since reading the active
  // layer needs the map.
  const Session* map = FrontWith(parts.context, ContentPart::Map);
  const Session* current = map ? parts.context.LayerTileSet(*map, map->map->activeLayer) : nullptr;
  // Here 0 stands for "no tile set to start from". The id is filled in before the request is
  // raised, so the dialog starts from the present layer and not from the last one it was used on.
  parts.maps.changeTileSet.tileSetId = current ? current->id : 0;
  parts.maps.changeTileSet.openRequest = true;
}

// A window the menus show: one shown and hidden by a flag (`flag`), a docked
// panel brought to the front (`panel`), or a dialog asked to open (`open`),
// which a command may close again when it has `close`.
struct Shown {
  const char* name;
  // Gives a reference to the flag itself, so ShowWindow can read the present state and write the
  // new one through the same row. The lambdas spell out bool& as their return type, since a
  // deduced one would return a copy.
  bool& (*flag)(const ShellCommandParts&) = nullptr;
  // Passed on as it stands to bring the panel forward, so it has to match the name the panel goes
  // by.
  const char* panel = nullptr;
  // Mostly raises a request that the dialog picks up later; some rows call a module's opening
  // method directly.
  void (*open)(const ShellCommandParts&) = nullptr;
  // Without it, a call with "on" given as false is refused.
  void (*close)(const ShellCommandParts&) = nullptr;
};

// Each row fills exactly one of `flag`, `panel` and `open`, and that choice fixes how it answers
// to "on": a flag is set or flipped, a panel or dialog can be shown but not flipped.
const Shown kShown[] = {
    {"new_image", [](const ShellCommandParts& p) -> bool& { return p.shell.newImage.open; }},
    {"open_level", [](const ShellCommandParts& p) -> bool& { return p.mapObjects.openLevel.open; }},
    {"systems", [](const ShellCommandParts& p) -> bool& { return p.machines.systemsWindow.open; }},
    {"export", [](const ShellCommandParts& p) -> bool& { return p.exporting.state.windowOpen; }},
    {"sheet_pack", [](const ShellCommandParts& p) -> bool& { return p.sprites.sheets.packWindowShown; }},
    {"timeline", [](const ShellCommandParts& p) -> bool& { return p.picture.timeline.open; }},
    {"map_overview", [](const ShellCommandParts& p) -> bool& { return p.maps.overview.windowOpen; }},
    {"map_grid", [](const ShellCommandParts& p) -> bool& { return p.maps.grid.windowOpen; }},
    {"copper", [](const ShellCommandParts& p) -> bool& { return p.palettes.copperWindow.shown; }},
    {"controllers", [](const ShellCommandParts& p) -> bool& { return p.games.controllersOpen; }},
    {"assistant", [](const ShellCommandParts& p) -> bool& { return p.online.assistant.windowShown; }},
    {"property_types", [](const ShellCommandParts& p) -> bool& { return p.pictureExtras.properties.typesOpen; }},
    {"history", nullptr, "History"},
    {"references", nullptr, "References"},
    {"properties", nullptr, "Properties"},
    {"terrains", nullptr, "Terrains"},
    {"block_map", nullptr, "Block map"},
    {"colour_cycling", nullptr, "Colour cycling"},
    {"resize", nullptr, nullptr, [](const ShellCommandParts& p) { p.machines.dialogs.resize.openRequest = true; }},
    {"ham_picture", nullptr, nullptr, [](const ShellCommandParts& p) { p.machines.dialogs.ham.openRequest = true; }},
    {"outlines", nullptr, nullptr, [](const ShellCommandParts& p) { p.machines.dialogs.outline.openRequest = true; }},
    {"convert", nullptr, nullptr, [](const ShellCommandParts& p) { OpenConvert(p.machines); }},
    {"open_file", nullptr, nullptr, [](const ShellCommandParts& p) { p.files.OpenWithDialog(); }},
    {"new_map", nullptr, nullptr, [](const ShellCommandParts& p) { p.maps.OpenNewTileMapDialog(); }},
    {"new_system", nullptr, nullptr, [](const ShellCommandParts& p) { p.machines.systemsWindow.NewDefault(); }},
    {"model", nullptr, nullptr, [](const ShellCommandParts& p) { OpenModelWindow(p.models); }},
    {"make_tile_set", nullptr, nullptr, [](const ShellCommandParts& p) { p.tilesets.OpenTileSetDialogForView(); }},
    {"cubes", nullptr, nullptr, [](const ShellCommandParts& p) { OpenCubes(p); }},
    {"change_tile_set", nullptr, nullptr, [](const ShellCommandParts& p) { OpenChangeTileSet(p); }},
    {"command_palette", nullptr, nullptr, [](const ShellCommandParts& p) { p.commandPalette.Open(); },
     [](const ShellCommandParts& p) { p.commandPalette.open = false; }},
    {"ai_access", [](const ShellCommandParts& p) -> bool& { return p.online.ai.windowOpen; }},
    {"assistant_setup", [](const ShellCommandParts& p) -> bool& { return p.online.assistant.setupShown; }},
    {"brush_transform", nullptr, nullptr,
     [](const ShellCommandParts& p) { p.tools.brushTransform.openRequest = true; }},
    {"morph", [](const ShellCommandParts& p) -> bool& { return p.pictureExtras.animation.morph.open; }},
    {"about", nullptr, nullptr, [](const ShellCommandParts& p) { p.shell.about.request = true; }},
    {"update", nullptr, nullptr,
     [](const ShellCommandParts& p) { p.online.updates.showWindow = p.online.updates.bringToFront = true; }},
};

Result ShowWindow(const ShellCommandParts& parts, const Args& args) {
  const std::string what = args.Text("what");
  Result result = Result::Ok();
  for (const Shown& w : kShown) {
    if (what != w.name) continue;
    if (w.flag) {
      // Bound by reference, so the assignment below changes the module's own flag. With "on" left
      // out an open window closes; with "on" given as true it stays open however often the command
      // is run.
      bool& shown = w.flag(parts);
      shown = OnOrFlipped(args, shown);
    } else if (args.Given("on") && !args.Bool("on")) {
      // Hiding what can only be shown would otherwise show it, or say
      // "Done." and leave it there.
      if (!w.close) return Result::Fail("The " + what + " window can only be shown by a command, not hidden.");
      // Reached just when "on" is given as false. This way the command stays recorded, unlike the
      // opening below.
      w.close(parts);
    } else if (w.panel) {
      parts.context.BringPanelToFront(w.panel);
    } else {
      // The dialog needs at least one machine to offer, so an empty list is refused before it
      // opens.
      if (what == "convert" && parts.machines.systems.empty())
        return Result::Fail("There are no machines to convert to.");
      w.open(parts);
      // A macro replays what the dialog did, through the dialog's own
      // command; opening it again would leave it standing open at the end.
      result.unrecorded = true;
    }
  }
  // Flags, panels and closing leave the result as it began, so a macro keeps those; only the
  // opening of a dialog marks it as unrecorded.
  return result;
}

// ---- window.activate ------------------------------------------------------

Result ActivateView(const ModuleContext& context, const Args& args) {
  // The number is a view's id, not a canvas's: one canvas can have several views, and this picks
  // one of them. An id that no view has ends in the failure below.
  const int32_t id = args.Int("view");
  for (const auto& view : context.Views()) {
    if (view->id != id) continue;
    // The view's window takes the focus on its next frame; the view active
    // before becomes the previous one.
    context.ActivateView(view.get());
    return Result::Ok();
  }
  return Result::Fail("There's no view " + std::to_string(id) + ".");
}

}  // namespace

// Returns the reason for a refusal, or an empty text when the command may run. Both the view and
// its session are asked for, since the handlers behind this check use either without testing.
std::string NeedsView(const ModuleContext& context) {
  return context.ActiveView() && context.ActiveSession() ? std::string()
                                                         : std::string("there's no picture or map open.");
}

// Returns nothing, so its callers can't fail over it: the changed setting holds in memory for this
// run even if it couldn't be written, and the user reads why in the status line.
void SaveSettings(const ModuleContext& context) {
  std::string error;
  if (!context.UserSettings().Save(error)) context.SetStatus(error);
}

// The tables above supply the lists of choices, and the handlers copy `parts`, whose references
// must stay valid as long as the commands do.
void AddViewMenuCommands(const ShellCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  using P = ParamType;
  const double no = cmd::kNoMin, nox = cmd::kNoMax;
  auto view = [parts] { return NeedsView(parts.context); };
  // Shared by view.toggle and window.show. It is optional and has no default value, because
  // OnOrFlipped has to tell "left out" from "given as false".
  const cmd::Param on =
      MakeParam("on", P::TrueOrFalse, "On or off (left out: the other way round).", "", false, no, nox, {});

  Register(r, "view.zoom", "Zoom", "Zooms the canvas in front in or out a step about its middle, to fit its window, "
           "or to actual pixels.",
           {MakeParam("to", P::Choice, "In, out, fit or actual.", "", true, no, nox,
                      std::vector<std::string>(std::begin(kZoomChoices), std::end(kZoomChoices)))},
           [parts](const Args& a) { return Zoom(parts.context, a); }, view, Flags::Recorded);
  // No ready check, as most of these settings can be changed with no canvas open; ToggleView looks
  // after the one that can't.
  Register(r, "view.toggle", "Show or hide on the canvas",
           "Turns a display setting on or off: the pixel grid, transparency, the tools' look, the title bar, "
           "tile numbers, the map overview, colour cycling, the Palette window's marks on unused colours...",
           {MakeParam("what", P::Choice, "The setting.", "", true, no, nox, Names(kToggles)), on},
           [parts](const Args& a) { return ToggleView(parts, a); }, {}, Flags::Recorded);
  Register(r, "view.canvas_grid", "Grid on this canvas",
           "Shows or hides the grid of the canvas in front: on a map, the active layer's own grid; elsewhere the "
           "sprite and tile grid.",
           {}, [parts](const Args&) { return CanvasGrid(parts); }, view, Flags::Recorded);
  Register(r, "map.grid_preset_next", "Next map grid look",
           "The map grid and tile numbers take the next of the preset looks (View > Map grid and tile numbers), "
           "kept for every map.",
           {}, [parts](const Args&) { return StepMapGridPreset(parts.maps), Result::Ok(); }, {}, Flags::Recorded);
  // The upper bound comes from the number of presets, so the handler can pass the number on
  // unchecked. The names in the description are written out by hand and have to follow the
  // presets' order.
  Register(r, "map.grid_preset", "Map grid look",
           "The map grid takes one of the preset looks (View > Map grid and tile numbers), kept for every map: 0 "
           "Layer colours, 1 Dark, 2 Light, 3 Accent, bold, 4 Outlined, 5 Faint.",
           {WholeParam("preset", "The look's number.", "", true, 0, int32_t(kMapGridPresets.size()) - 1)},
           [parts](const Args& a) { return ChooseMapGridPreset(parts.maps, a.Int("preset")), Result::Ok(); }, {},
           Flags::Recorded);
  // The range is the widest of the rows, set by the colour vision; SetView narrows it for the
  // choice at hand.
  Register(r, "view.set", "Choose how the canvas shows",
           "The theme (0 the desktop's, 1 light, 2 dark), empty map space (0 checkerboard, 1 nothing), the HAM look "
           "(0 off, 1 HAM6, 2 HAM8) or the colour vision shown (0 normal to 4 monochrome).",
           {MakeParam("what", P::Choice, "What is chosen.", "", true, no, nox, Names(kChoices)),
            WholeParam("value", "The choice's number.", "", true, 0, 4)},
           [parts](const Args& a) { return SetView(parts, a); }, {}, Flags::Recorded);
  // Raises a flag for the frame to act on, so the panels are not moved while the command runs.
  Register(r, "view.reset_layout", "Reset panel layout",
           "Every panel docked where it is at the first run, floating windows brought back, the saved layout wiped.",
           {}, [parts](const Args&) { return parts.shell.frameState.resetLayout = true, Result::Ok(); }, {},
           Flags::Recorded);

  // No upper bound is given for the value, as it depends on `what`: 256 fits open_colours but not
  // open_kind. SetSaved checks it against the row's own list.
  Register(r, "settings.set", "Change a setting",
           "A setting of File > Settings: how true-colour pictures open (open_kind, open_colours, open_dither), how "
           "colour depth is reduced (depth_method), and the true-or-false ones (0 or 1).",
           {MakeParam("what", P::Choice, "The setting.", "", true, no, nox, Names(kSavedChoices)),
            WholeParam("value", "Its new value.", "", true, 0, nox)},
           [parts](const Args& a) { return SetSaved(parts, a); }, {}, Flags::Recorded);

  Register(r, "window.show", "Show a window",
           "Shows or hides a window (left out \"on\": the other way round), brings a panel to the front, or opens a "
           "dialog.",
           {MakeParam("what", P::Choice, "The window.", "", true, no, nox, Names(kShown)), on},
           [parts](const Args& a) { return ShowWindow(parts, a); }, {}, Flags::Recorded);
  // Needs the ready check, as there must be a canvas in front to open another view on.
  Register(r, "window.new_view", "New view of this image", "Another window on the canvas in front.", {},
           [parts](const Args&) { return parts.canvases.NewViewOfImage(), Result::Ok(); }, view, Flags::Recorded);
  Register(r, "window.spare_page", "Previous canvas or spare page",
           "Goes back to the canvas shown before, or to the spare page.", {},
           [parts](const Args&) { return parts.canvases.SwapSparePage(), Result::Ok(); }, view, Flags::Recorded);
  Register(r, "window.activate", "Bring a view to the front", "Makes the view with that number the active one.",
           {WholeParam("view", "The view's number.", "", true, 0, nox)},
           [parts](const Args& a) { return ActivateView(parts.context, a); }, {}, Flags::Recorded);
}

}  // namespace qrl::appcmd
