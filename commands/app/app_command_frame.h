#pragma once
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "commands/registry.h"

// What the application's command groups share: registering a command built
// by cmd::MakeCommand, and the ready check of a command whose App operation is
// not part of this build yet.

namespace qrl::appcmd {

using cmd::Flags;
using cmd::MakeCommand;

// Builds the record with cmd::MakeCommand and hands it to the registry.
void Register(cmd::Registry& registry, std::string name, std::string title, std::string help,
              std::vector<cmd::Param> params, cmd::Handler handler, cmd::ReadyCheck ready, Flags flags);

// The shared check first, then the reason that the operation behind the
// command is not in this build (its handler stays empty until it is).
cmd::ReadyCheck NotBuiltYet(cmd::ReadyCheck shared, std::string missing);

// The command groups, registered in this order by App::RegisterCommands.
void AddFileEditCommands(App& app);
void AddLayerCommands(App& app);
void AddPropertyCommands(App& app);
void AddHistoryCommands(App& app);
void AddSelectCommands(App& app);
void AddFrameCommands(App& app);
void AddMacroCommands(App& app);
void AddReferenceCommands(App& app);
void AddPaintCommands(App& app);
void AddBrushCopperCommands(App& app);
void AddMapFileCommands(App& app);
void AddObjectCommands(App& app);
// "tiles.shape_template", after the map layer commands; "map.new", last of all.
void AddMapMakingCommands(App& app);
void AddNewMapCommand(App& app);
// Ready when the picture in front is a pixel picture (App::PixelPictureReadyCheck)
// whose active layer is an object layer.
std::string ObjectLayerReadyCheck(const App& app);
// The application's "frame.duration", which takes the shared document
// command's place (AddDocumentCommands).
cmd::Command FrameDurationCommand(App& app);

}  // namespace qrl::appcmd

namespace qrl {

// The shape a map command's shape, stagger, shifted and hex_side arguments
// make of `shape` for tiles of tileWidth x tileHeight (map.new; map.shape
// shares it). A new hexagonal shape without a side takes DefaultHexSide.
MapShape ApplyMapShapeArgs(const cmd::Args& args, MapShape shape, int32_t tileWidth, int32_t tileHeight);
// Half the tile along the stagger axis, rounded down to an even number; 0
// when that is below 1.
int32_t DefaultHexSide(uint8_t staggerAxis, int32_t tileWidth, int32_t tileHeight);
// A hexagonal shape whose straight side is the whole tile along its axis.
bool IsBrickShape(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);
// "brick" for a brick shape, else the kind's name.
std::string MapShapeWord(const MapShape& shape, int32_t tileWidth, int32_t tileHeight);

}  // namespace qrl
