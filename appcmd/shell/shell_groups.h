#pragma once
// The menus' own command groups: the View, Window and Help menus' entries
// and File > Settings (view.*, window.*, settings.set), the File and Image
// menus' (file.close, file.save_as, file.open_recent, file.clear_recent,
// file.exit, filter.open, filter.recipe*) and the Tiles, Edit and Help menus'
// few of their own. The App adds them at their places with the parts below;
// they reach the program through those, not the App.
#include <string>

namespace qrl {
class CanvasModule;
struct CommandPalette;
class ExportModule;
class FileModule;
class FilterModule;
class GameModule;
class MachineModule;
class MapModule;
class MapObjectModule;
class ModelModule;
class ModuleContext;
class OnlineModule;
struct PaintTools;
class PaletteModule;
class PictureExtrasModule;
class PictureModule;
class ScriptModule;
struct Shell;
class SpriteModule;
class TileSetModule;
}  // namespace qrl

namespace qrl::appcmd {

// What the menus' commands reach: the modules whose windows, dialogs and
// steps the menus show and run.
struct ShellCommandParts {
  // The registry, the canvases and views, the settings, the status line, the
  // window side's hooks, the ready checks.
  ModuleContext& context;
  Shell& shell;            // the menu bar's requests, the frame's flags, the New image and About windows
  CommandPalette& commandPalette;
  CanvasModule& canvases;  // new views, the spare page, the colour vision shown
  FileModule& files;       // opening, saving as, the recent files, the grid defaults
  FilterModule& filters;   // the Filter window and the recipes
  MapModule& maps;         // map grids, the overview, Tame maps, Tiled maps, the map dialogs
  MapObjectModule& mapObjects;  // the Open level window
  MachineModule& machines;      // the machine dialogs, the HAM look, the Systems window
  ModelModule& models;          // the 3D model and cube windows
  PaletteModule& palettes;      // colour cycling, the copper window
  PictureModule& picture;       // the timeline
  PictureExtrasModule& pictureExtras;  // the property types, the morph window
  ExportModule& exporting;             // the Export window
  SpriteModule& sprites;               // the sheet packer
  TileSetModule& tilesets;             // the tile-set maker
  GameModule& games;                   // the controllers window
  OnlineModule& online;                // the assistant, AI access, the updater
  ScriptModule& scripts;               // running scripts, their file events
  PaintTools& tools;                   // the brush transform dialog
};

// The menus' own commands, at the place "menu": the View and Window menus'
// and File > Settings (view.*, map.grid_preset_next, map.grid_preset,
// settings.set, window.*),
// then the File and Image menus' (file.close, file.save_as,
// file.open_recent, file.clear_recent, file.exit, filter.open,
// filter.recipe*).
void AddViewMenuCommands(const ShellCommandParts& parts);
void AddFileMenuCommands(const ShellCommandParts& parts);
// The Tiles, Edit and Help menus' own commands, at the place "shell_menu"
// (map.open_tame_again, tiles.from_file, map.export_words,
// window.show_canvas, script.stop, script.open_folder, help.guide,
// update.check).
void AddShellMenuCommands(const ShellCommandParts& parts);

// What the groups share: the ready check of a command on the canvas in front
// ("there's no picture or map open."), and the settings written out now (a
// failure to the status line).
std::string NeedsView(const ModuleContext& context);
void SaveSettings(const ModuleContext& context);

}  // namespace qrl::appcmd
