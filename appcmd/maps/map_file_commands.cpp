// The commands that write a tile map in other map editors' formats.
#include <string>

#include "app/maps/maps_module.h"
#include "app/module.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_groups.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Registers the two commands that save the active map in another editor's format, and carries them
// out. The handler hands the active session and the path to the maps module, which returns false
// and fills in the error when it can't save; that text becomes the failed Result. The lambdas hold
// their own copy of the parts, which is a set of references, so the modules behind them must
// outlive the registered commands.
Result SaveTiled(const MapCommandParts& parts, const Args& args) {
  std::string error;
  // The save puts its own report on the status line.
  if (!parts.maps.SaveTiledMap(parts.context.ActiveSession(), args.Text("path"), error)) return Result::Fail(error);
  return Result::Ok();
}

// The res folder goes to the module as it was given, with no check of it here.
Result SaveGodot(const MapCommandParts& parts, const Args& args) {
  std::string error;
  if (!parts.maps.SaveGodotScene(parts.context.ActiveSession(), args.Text("path"), args.Text("res"), error)) return Result::Fail(error);
  return Result::Ok();
}

}  // namespace

// The handler and the ready check are lambdas, so the active session is looked up at each run and
// not once at registration.
void AddMapFileCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  Register(r, "map.save_tiled", "Save as a Tiled map",
           "Writes the map in front as a Tiled map (https://www.mapeditor.org): .tmx (XML) or .tmj (JSON), by the "
           "file's extension, with each layer's tile set as a PNG beside it. (file.open opens Tiled maps.)",
           {MakeParam("path", ParamType::FilePath, "The .tmx or .tmj file.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return SaveTiled(parts, a); }, [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); },
           Flags::Recorded);
}

// Kept apart from AddMapFileCommands so that the command table can add the two at different
// places.
void AddMapGodotCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  Register(r, "map.save_godot", "Save as a Godot scene",
           "Writes the map in front as a Godot 4 scene (.tscn, Godot 4.3 or later): a TileMapLayer for each layer, "
           "each with a TileSet of its tile set picture (a PNG beside the scene), in the map's shape (square, "
           "isometric, staggered, hexagonal or brick as Godot's half-offset squares), with the flips and turns. Put "
           "the scene and its PNGs in the Godot project's folder `res` (\"\" its top). (file.open opens Godot 4 "
           "scenes: their TileMapLayer and TileMap nodes.)",
           {MakeParam("path", ParamType::FilePath, "The .tscn file.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("res", ParamType::Text, "The folder in the Godot project, e.g. levels/ (left out: the top).", "",
                      false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return SaveGodot(parts, a); }, [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); },
           Flags::Recorded);
}

}  // namespace qrl::appcmd
