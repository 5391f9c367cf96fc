// "tiles.random": the random tiles map painting chooses from.
#include <string>
#include <vector>

#include "app/tilesets/random_tile_edits.h"
#include "app/edit_state.h"
#include "app/module.h"
#include "commands/command_parts.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;
using cmd::FlagParam;
using cmd::Flags;
using cmd::Register;
using cmd::WholeParam;

Result SetRandomTiles(EditState& edit, const Args& args) {
  RandomTiles& random = edit.randomTiles;
  if (args.Given("tiles")) {
    std::string error;
    if (!ParseRandomTileList(args.Text("tiles"), random.entries, error)) return Result::Fail(error);
  }
  if (args.Given("flip_x")) random.flipX = args.Bool("flip_x");
  if (args.Given("flip_y")) random.flipY = args.Bool("flip_y");
  if (args.Given("rotate")) random.rotate = args.Bool("rotate");
  edit.randomTilesOn = args.Bool("on");
  if (edit.randomTilesOn && !random.HasWeight())
    return Result::Fail("There are no random tiles with any weight: give tiles.");
  if (!edit.randomTilesOn) return Result::Ok("Random tiles off.");
  return Result::Ok("Random tiles: " + FormatRandomTileList(random.entries));
}

void AddRandomTileCommands(cmd::Registry& registry, EditState& edit) {
  Register(registry, "tiles.random", "Random tiles",
           "Sets the random tiles the map brush paints with (Tiled's random mode): every cell painted - brush, "
           "line, box, fill, Fill selection, map.set with random = true - is one of them, by weight, optionally "
           "mirrored or turned at random. Give tiles as \"3, 4, 5\" or with weights \"3:4, 4:1, 5:1\"; on = false "
           "turns it off (the brush paints as it is).",
           {MakeParam("tiles", ParamType::Text, "The tiles, \"3, 4, 5\" or \"3:4, 4:1\" (tile:weight). Left out: as they are.",
                      "", false, cmd::kNoMin, cmd::kNoMax, {}),
            FlagParam("on", "Paint random tiles (true) or not.", "true"), FlagParam("flip_x", "Mirror across at random.", ""),
            FlagParam("flip_y", "Mirror down at random.", ""), FlagParam("rotate", "Turn a quarter at random (square tiles).", "")},
           [&edit](const Args& a) { return SetRandomTiles(edit, a); }, {}, Flags::Recorded);
}

}  // namespace

}  // namespace qrl::appcmd

namespace qrl {

void TileSetModule::RegisterRandomTileCommands() { appcmd::AddRandomTileCommands(context_.Registry(), edit_); }

}  // namespace qrl
