// "tiles.random": the random tiles map painting chooses from.
#include <climits>
#include <cstddef>
#include <cstdint>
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

// Sets and edits the weighted list of tiles that map painting picks from at random. Both commands
// work on the same EditState: randomTiles holds the entries and the flip and turn switches,
// randomTilesOn says whether they are wanted. SetRandomTiles takes a whole list and switches as
// text, while EditRandomTiles makes the panel's single changes and leaves building a list from the
// brush to the module. AddRandomTileCommands binds both by reference, so the module and the edit
// state must outlive the registry's use of them.
Result SetRandomTiles(EditState& edit, const Args& args) {
  RandomTiles& random = edit.randomTiles;
  if (args.Given("tiles")) {
    std::string error;
    // Returns before any switch is touched, so a list that can't be read leaves the flips and the
    // on state as they were.
    if (!ParseRandomTileList(args.Text("tiles"), random.entries, error)) return Result::Fail(error);
  }
  // A switch left out keeps its value, so "flip_y=true" alone doesn't undo an earlier flip_x.
  if (args.Given("flip_x")) random.flipX = args.Bool("flip_x");
  if (args.Given("flip_y")) random.flipY = args.Bool("flip_y");
  if (args.Given("rotate")) random.rotate = args.Bool("rotate");
  // Read without asking whether it was given: its default is true, so a plain "tiles.random" turns
  // the tiles on with the list they have.
  edit.randomTilesOn = args.Bool("on");
  // The flag is already stored here, so it stays true after this failure. Painting isn't affected,
  // because RandomTilesActive is false while no entry has weight.
  if (edit.randomTilesOn && !random.HasWeight())
    return Result::Fail("There are no random tiles with any weight: give tiles.");
  if (!edit.randomTilesOn) return Result::Ok("Random tiles off.");
  return Result::Ok("Random tiles: " + FormatRandomTileList(random.entries));
}

// The Random tiles section's buttons: "From the brush", "Clear" and a row's "x".
Result EditRandomTiles(TileSetModule& tiles, EditState& edit, const Args& args) {
  const std::string& change = args.Text("edit");
  if (change == "from_brush") {
    // Without a count the limit is the largest int32, so in practice no tile of the brush is left
    // out.
    const int32_t count = args.Given("count") ? args.Int("count") : INT32_MAX;
    if (!tiles.RandomTilesFromBrush(count)) return Result::Fail("The brush holds no tile of the tile set.");
    return Result::Ok("");  // the module said so on the status line
  }
  std::vector<RandomTiles::Entry>& entries = edit.randomTiles.entries;
  // Empties the list but keeps the flip and turn switches for the next one.
  if (change == "clear") {
    entries.clear();
    edit.randomTilesOn = false;
    return Result::Ok("");
  }
  // Only "remove" gets this far, as the parameter is a choice of three and the other two have
  // returned.
  if (!args.Given("entry")) return Result::Fail("Say which entry (from 0).");
  const size_t entry = size_t(args.Int("entry"));
  // With 2 entries only 0 and 1 pass. Entries behind the one removed move down by one, so a caller
  // taking out several must count again after each.
  if (entry >= entries.size())
    return Result::Fail("There are " + std::to_string(entries.size()) +
                        (entries.size() == 1 ? " random tile." : " random tiles."));
  entries.erase(entries.begin() + std::ptrdiff_t(entry));
  // An empty list has nothing to pick from, so the tiles go off with the last entry.
  if (entries.empty()) edit.randomTilesOn = false;
  return Result::Ok("");
}

void AddRandomTileCommands(cmd::Registry& registry, TileSetModule& tiles, EditState& edit) {
  // The flip and turn parameters have an empty default, unlike "on", so that leaving them out can
  // be told from false.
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
  Register(registry, "tiles.random_edit", "Change the random tiles",
           "Changes the random tiles as the Tiles window's Random tiles buttons do: from_brush (the brush's tiles "
           "below `count` become them, each weighted by how often the brush holds it, and they are on), clear "
           "(none, and off) or remove (entry `entry` taken out; off when none is left).",
           {MakeParam("edit", ParamType::Choice, "The change.", "", true, cmd::kNoMin, cmd::kNoMax,
                      {"from_brush", "clear", "remove"}),
            WholeParam("count", "from_brush: only tiles below this (the tile set's size). Left out: every tile.", "",
                       false, 0, INT32_MAX),
            WholeParam("entry", "remove: the entry, from 0.", "", false, 0, INT32_MAX)},
           [&tiles, &edit](const Args& a) { return EditRandomTiles(tiles, edit, a); }, {}, Flags::Recorded);
}

}  // namespace

}  // namespace qrl::appcmd

namespace qrl {

void TileSetModule::RegisterRandomTileCommands() { appcmd::AddRandomTileCommands(context_.Registry(), *this, edit_); }

}  // namespace qrl
