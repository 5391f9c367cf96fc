// "map.automap": a rules map (another open map) applied to the map in front.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/edit_state.h"
#include "app/module.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "app/tilesets/tilesets_module.h"
#include "tileset/automap.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// An empty text means ready. Otherwise the text is the reason, which the user sees after the
// command's title, as in "Automap: put a tile map in front.", hence the small first letter.
std::string AutomapReadyCheck(const ModuleContext& context) {
  return FrontWith(context, ContentPart::Map) ? "" : "put a tile map in front.";
}

// The rule tiles' names, Empty first.
std::vector<std::string> RuleTileNames() {
  // The order matters: the name at index i belongs to tile kFirstRuleTile + i, and CmdRuleTile
  // counts back from the index to the tile. Both ends of the range are included.
  std::vector<std::string> names;
  for (int32_t tile = kFirstRuleTile; tile <= kLastRuleTile; ++tile) names.emplace_back(RuleTileName(tile));
  return names;
}

}  // namespace

// Finds the name's place in RuleTileNames() and makes a fresh one-tile brush of it. The
// parameter's choices come from the same list, so the two can't drift apart.
cmd::Result TileSetModule::CmdRuleTile(const Args& args) {
  const std::vector<std::string> names = RuleTileNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != args.Text("name")) continue;
    TileBrush brush;
    // The index turned back into a tile: the third name, i = 2, gives kFirstRuleTile + 2.
    brush.cells[0] = TileCell{kFirstRuleTile + int32_t(i), 0, 0, 0, 0, 0, 0};
    edit_.tileBrush = std::move(brush);
    edit_.randomTilesOn = false;
  }
  return Result::Ok();
}

// Settles the two maps first, then remembers the choice, then runs either as a job or at once.
// Whether the two maps may be used together is checked by the run itself.
cmd::Result TileSetModule::CmdAutomap(const Args& args) {
  Session* map = FrontWith(context_, ContentPart::Map);
  if (!map) return Result::Fail("put a tile map in front.");
  Session* rules = nullptr;
  if (args.Given("rules")) {
    // The first map of that name is taken, and a later one replaces it only if it is the chosen
    // one. With ids 4, 7 and 9 sharing the name and 7 chosen, 4 is taken, 7 replaces it and 9 is
    // passed over.
    const std::string& name = args.Text("rules");
    // Of two maps of that name, the one chosen in the Tiles panel.
    for (const auto& s : context_.Sessions())
      if (s->Kind().Has(ContentPart::Map) && s->DisplayName() == name && (!rules || s->id == automap.automapRulesMap))
        rules = s.get();
    if (!rules) return Result::Fail("There's no open map called \"" + name + "\".");
  } else {
    // The id is looked up afresh, as the map chosen earlier may have been closed since.
    rules = FindSession(context_.Sessions(), automap.automapRulesMap);
    if (!rules) return Result::Fail("Give rules (an open map's name).");
  }
  // Stored before the run, so the choice stays even when the run is refused or fails.
  automap.automapRulesMap = rules->id;
  // Left out, the parameter keeps the setting as it is.
  if (args.Given("while_drawing")) automap.automapWhileDrawing = args.Text("while_drawing") == "true";
  // Ok here means only that the job was handed over: its result comes later, and a refusal shows
  // in a warning box. The job takes the whole map, so the box isn't read.
  if (args.Bool("as_job")) {
    StartAutomapJob(*map, *rules);
    return Result::Ok();
  }
  std::optional<IntRect> box;
  // Only x or w makes a box; y and h alone leave the whole map. What is left out becomes 0 for a
  // corner and 1 for a size.
  if (args.Given("x") || args.Given("w")) {
    const int64_t x = args.Given("x") ? args.Int("x") : 0, y = args.Given("y") ? args.Int("y") : 0;
    const int64_t w = args.Given("w") ? args.Int("w") : 1, h = args.Given("h") ? args.Int("h") : 1;
    // Both corners are inside the box, hence the - 1: x=3 w=2 gives columns 3 to 4, and x=3 alone
    // the one cell 3, 0. The sums are made in 64 bits, and the parameters' limits keep them within
    // int32_t.
    box = IntRect{int32_t(x), int32_t(y), int32_t(x + w - 1), int32_t(y + h - 1)};
  }
  std::string error;
  // Not quiet, so a successful run has always written automapReport, which is the answer below.
  RunAutomap(error, *map, *rules, box, false);
  if (!error.empty()) return Result::Fail(error);
  return Result::Ok(automap.automapReport);
}

// The handlers hold `this`, so the module has to live as long as the registry may call them.
void TileSetModule::RegisterAutomapCommands() {
  cmd::Register(
      context_.Registry(), "map.automap", "Automap",
      "Applies a rules map (another open map, by its name as on its tab) to the map in front, as Tiled's "
      "automapping: its layers input_<layer>, inputnot_<layer>, output_<layer> and output1_ ... (one chosen at "
      "random), each rule a group of touching cells, the rule tiles Empty, Ignore, NonEmpty, Other, Negate; its "
      "properties MatchOutsideMap, WrapBorder, OverflowBorder, MatchInOrder, ModX, ModY, OffsetX, OffsetY, "
      "Probability, Disabled; a rule_options object layer. One undo step. x, y, w, h: only rules touching that box "
      "of cells (as while drawing). It becomes the rules map the Tiles panel uses.",
      {MakeParam("rules", ParamType::Text, "The rules map's name (left out: the one chosen in the Tiles panel).", "",
                 false, cmd::kNoMin, cmd::kNoMax, {}),
       cmd::WholeParam("x", "The box's left cell.", "", false, -65536, 65536),
       cmd::WholeParam("y", "Its top cell.", "", false, -65536, 65536),
       cmd::WholeParam("w", "Its width in cells.", "", false, 1, 65536),
       cmd::WholeParam("h", "Its height in cells.", "", false, 1, 65536),
       cmd::FlagParam("while_drawing", "Also apply the rules after every stroke on this map from now on.", ""),
       cmd::FlagParam("as_job",
                         "Run on the whole map as a job that can be stopped (the Working window), as the Tiles "
                         "panel's Apply the rules does.")},
      [this](const Args& a) { return CmdAutomap(a); }, [this] { return AutomapReadyCheck(context_); },
      cmd::Flags::Recorded);
  // No ready check, unlike map.automap: setting the brush needs no map in front.
  cmd::Register(context_.Registry(), "map.rule_tile", "Paint with a rule tile",
                "The map brush becomes one rule tile, for drawing a rules map: Empty (an empty cell; as output, "
                "erases), Ignore (no condition: joins a rule's parts), NonEmpty (any tile), Other (a tile not used "
                "in the rule on that layer) or Negate (the cell's condition turned around).",
                {MakeParam("name", ParamType::Choice, "The rule tile.", "", true, cmd::kNoMin, cmd::kNoMax,
                           RuleTileNames())},
                [this](const Args& a) { return CmdRuleTile(a); }, {}, cmd::Flags::Recorded);
}

}  // namespace qrl
