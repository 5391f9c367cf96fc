// The App's modules that register, in the order they are asked. Commands
// keep the order of their places whatever this order; menu places and frame
// slots that several modules share take their additions in this order.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/games/game_module.h"
#include "app/machines/machine_module.h"
#include "app/maps/maps_module.h"
#include "app/models/model_module.h"
#include "app/module.h"
#include "app/palettes/palette_module.h"
#include "app/picture/picture_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/module_host.h"
#include "app/online/online_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/sprites/sprite_module.h"
#include "app/tilesets/tilesets_module.h"
#include "commands/command_line.h"

namespace qrl {

// Fixes three orders that the rest of the App relies on: which modules register, whose file kinds
// are added first, and how the built-in windows and panels are listed. The module list holds plain
// pointers borrowed from the App, so it is good only while the App keeps those modules, and they
// must be made before it is asked for. The panels take another path: two small helpers fill in a
// PanelRecord each, and AddBuiltInPanels hands the records to the host's context, where they join
// those from plugins.
std::vector<Module*> AppModules(App& app) {
  return {app.online.get(),  app.maps.get(),    app.scripts.get(),  app.games.get(),  app.plugins.get(),
          app.models.get(),  app.sprites.get(), app.tilesets.get(),
          app.machines.get(), app.exporting.get(), app.files.get()};
}

// This can't be folded into a loop over AppModules: the file module is last there but first here,
// the palettes appear only here, and the online, script, game, plugin and tile set modules add no
// kinds here. Moving a line changes which kind a look-up meets first.
void AddModuleFileKinds(App& app) {
  app.files->AddFileKinds();
  app.palettes->AddFileKinds();
  app.machines->AddFileKinds();
  app.sprites->AddFileKinds();
  app.maps->AddFileKinds();
  app.models->AddFileKinds();
  app.exporting->AddFileKinds();
}

namespace {

// A window shown or hidden from the Window menu, ticked while it shows.
PanelRecord WindowToggle(std::string title, const char* what, std::function<bool()> shown, std::string tooltip = {},
                         std::string place = "Window") {
  PanelRecord p;
  p.title = std::move(title);
  // The same `what` is the record's id and the argument of both command lines, so the three can't
  // drift apart. For "timeline", `line` is window.show with what=timeline and on=true, and
  // `hideLine` is the same with on=false.
  p.id = what;
  p.line = cmd::FormatLine("window.show", {{"what", what}, {"on", "true"}});
  p.hideLine = cmd::FormatLine("window.show", {{"what", what}, {"on", "false"}});
  // Kept as a function rather than a bool, so the tick follows the window even when something
  // other than the menu opens or closes it.
  p.shown = std::move(shown);
  p.place = std::move(place);
  p.tooltip = std::move(tooltip);
  return p;
}

// A docked panel the Window menu brings to the front.
PanelRecord DockedPanel(std::string title, const char* what, std::string tooltip) {
  PanelRecord p;
  p.title = std::move(title);
  p.id = what;
  // No "on" argument, and `hideLine` and `shown` stay at their defaults: choosing the entry again
  // asks for the same panel again instead of hiding it.
  p.line = cmd::FormatLine("window.show", {{"what", what}});
  p.place = "Window";
  p.tooltip = std::move(tooltip);
  return p;
}

}  // namespace

void AddBuiltInPanels(App& app) {
  ModuleContext& context = ModuleHost::Of(app).Context();
  // Each lambda holds the App by reference and runs long after this function has returned, so the
  // App must outlive the records. It goes through the module pointer at every call and so reads
  // the flag as it is then. This is the one record that names its place, "View"; the others take
  // "Window".
  context.AddPanel(WindowToggle("Map grid and tile numbers...", "map_grid", [&app] { return app.maps->grid.windowOpen; },
                                "The map's cell lines (colour, thickness, opacity, heavier lines every few cells) and "
                                "its tile numbers,\nin case they're hard to see over the tiles. Ctrl+G steps through "
                                "grid styles; Shift+N shows the numbers.",
                                "View"));
  // With no tooltip given, the record gets an empty one; the AI assistant's entry below does the
  // same.
  context.AddPanel(WindowToggle("Sprite timeline", "timeline", [&app] { return app.picture->timeline.open; }));
  context.AddPanel(WindowToggle("Map overview", "map_overview", [&app] { return app.maps->overview.windowOpen; },
                                "A tile map at a glance: each dot (part of a tile, a tile or several) one pixel in "
                                "its commonest colour.\nClick it to go there."));
  context.AddPanel(WindowToggle("Copper (per-line colours)", "copper", [&app] { return app.palettes->copperWindow.shown; },
                                "Palette colours (and, on tile maps, layers' scroll) changed part way down, as the "
                                "Amiga's copper and raster\ninterrupts did: sky gradients, colour bars, wavy water, "
                                "split screens. Shown on the canvas; exported as tables."));
  context.AddPanel(WindowToggle("Game controllers", "controllers", [&app] { return app.games->controllersOpen; },
                                "The game controllers connected, and what each is doing now: for scripts (qrl.pad), "
                                "and checking a pad works."));
  context.AddPanel(WindowToggle("AI assistant", "assistant", [&app] { return app.online->assistant.windowShown; }));
  // From here docked panels and toggled windows mix. The helper decides how an entry behaves, and
  // the position of the call decides where it is listed.
  context.AddPanel(DockedPanel("History (undo steps)", "history",
                               "The History panel: the undo steps as a list or a timeline; click one to go back or "
                               "forward to it."));
  context.AddPanel(DockedPanel("Reference images", "references",
                               "The References panel: pictures to look at while drawing, beside the picture or over "
                               "it."));
  context.AddPanel(DockedPanel("Properties", "properties",
                               "The Properties panel: typed values a game reads, on the map or picture, each map "
                               "layer and each tile."));
  // A window of its own among the docked panels, so it needs a flag to read for its tick.
  context.AddPanel(WindowToggle("Property types...", "property_types",
                                [&app] { return app.pictureExtras->properties.typesOpen; },
                                "Enums and classes for properties, and naming a map's cell attribute bits."));
  context.AddPanel(DockedPanel("Terrains", "terrains",
                               "The Terrains panel: auto-tiling. Paint grass, water or a road and the edge and corner "
                               "tiles are chosen for you."));
  context.AddPanel(DockedPanel("Block map", "block_map",
                               "The Block map panel: a map layer built from blocks of cells (metatiles, chunks), each "
                               "placed with its own flips\nand palette, and changes to a few of its cells: a big level "
                               "kept small, as Sonic and Mario did."));
}

}  // namespace qrl
