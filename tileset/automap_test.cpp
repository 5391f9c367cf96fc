/*
 * Runs the automapper on small rules maps and target maps and compares the outcome as text.
 * AutomapGrid turns a string into a map and AutomapText turns a map back into a string; between
 * them AutomapRun owns both sides and hands ApplyAutomapRules pointers into its own vectors. A
 * test builds an AutomapRun, adjusts its layers, locks or cells where the text form can't express
 * them, and then calls Run. Since the targets are changed in place, a second Run on the same
 * object starts from what the first one left. The last test covers the parsing helpers on their
 * own.
 */
#include "tileset/automap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

namespace qrl {
namespace {

// A grid written as rows of words split by spaces: "." an empty cell, a
// number a tile, "Nh" / "Nv" / "Nt" that tile flipped across / down / turned,
// "Nb" in palette bank 1, and the rule tiles E, I, N, O and "!".
TileMap AutomapGrid(const std::string& text) {
  std::vector<std::vector<TileCell>> rows;
  std::istringstream lines(text);
  std::string line;
  // The text splits at "|" first and at spaces second. An empty string gives no rows, so the map
  // comes out 0 by 0; tests that size the map with Reset afterwards start from that.
  while (std::getline(lines, line, '|')) {
    std::istringstream words(line);
    std::string w;
    std::vector<TileCell> row;
    while (words >> w) {
      TileCell c = EmptyTileCell();
      if (w == "E") c.tile = int32_t(RuleTile::Empty);
      else if (w == "I") c.tile = int32_t(RuleTile::Ignore);
      else if (w == "N") c.tile = int32_t(RuleTile::NonEmpty);
      else if (w == "O") c.tile = int32_t(RuleTile::Other);
      else if (w == "!") c.tile = int32_t(RuleTile::Negate);
      else if (w != ".") {
        // stoi stops at the first character that isn't a digit, so "1hb" reads as tile 1, and the
        // letters after it may stand in any order.
        c.tile = std::stoi(w);
        c.flipX = w.find('h') != std::string::npos;
        c.flipY = w.find('v') != std::string::npos;
        c.turn = w.find('t') != std::string::npos;
        c.bank = w.find('b') != std::string::npos;
      }
      row.push_back(c);
    }
    rows.push_back(row);
  }
  TileMap map;
  // The first row alone sets the width, so the rows of a grid must be equally long.
  map.Reset(int32_t(rows.empty() ? 0 : rows[0].size()), int32_t(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) map.Set(int32_t(x), int32_t(y), rows[y][x]);
  return map;
}

// Writes the tile number and the "h" mark and leaves out flipY, turn, bank and attributes. An
// expected text therefore spells the cell "1v" as "1", and a test that cares about one of those
// fields has to look at the cell itself.
std::string AutomapText(const TileMap& map) {
  std::string text;
  for (int32_t y = 0; y < map.height; ++y) {
    if (y > 0) text += "|";
    for (int32_t x = 0; x < map.width; ++x) {
      const TileCell c = map.At(x, y);
      if (x > 0) text += " ";
      text += c.tile < 0 ? "." : std::to_string(c.tile);
      if (c.flipX) text += "h";
    }
  }
  return text;
}

Property AutomapProperty(const std::string& name, const std::string& value) {
  Property p;
  p.name = name;
  p.value = value;
  return p;
}

struct AutomapNamedGrid {
  std::string name;
  std::string grid;
};

// A rules map and a map to change, run once.
struct AutomapRun {
  std::vector<MapLayerInfo> ruleInfos;
  std::vector<TileMap> targetMaps;
  std::vector<std::string> targetNames;
  std::vector<bool> locked;
  std::vector<Property> properties;

  AutomapRun(const std::vector<AutomapNamedGrid>& rules, const std::vector<AutomapNamedGrid>& map,
             std::vector<Property> props = {}) {
    for (const AutomapNamedGrid& g : rules) {
      MapLayerInfo info;
      info.name = g.name;
      info.map = AutomapGrid(g.grid);
      ruleInfos.push_back(info);
    }
    for (const AutomapNamedGrid& g : map) {
      targetMaps.push_back(AutomapGrid(g.grid));
      targetNames.push_back(g.name);
      locked.push_back(false);
    }
    properties = std::move(props);
  }
  AutomapResult Run(AutomapRegion region = {}, AutomapLimits limits = {}) {
    // The layers and targets hold pointers into ruleInfos and targetMaps, so neither vector may
    // grow before ApplyAutomapRules returns.
    std::vector<AutomapRuleLayer> layers;
    for (const MapLayerInfo& info : ruleInfos) layers.push_back(AutomapRuleLayer{info.name, &info.map, &info});
    std::vector<AutomapTarget> targets;
    for (size_t i = 0; i < targetMaps.size(); ++i)
      targets.push_back(AutomapTarget{targetNames[i], &targetMaps[i], locked[i]});
    // Both 8s are the cell size in pixels, which the rule_options test relies on to place its
    // rectangle.
    return ApplyAutomapRules(layers, properties, 8, 8, targets, region, limits);
  }
};

// Rule sets applied to small maps, each expected map worked out by hand.
TEST(ApplyAutomapRules, RuleSetsGiveTheMapsTheRulesSay) {
  struct Case {
    const char* what;
    std::vector<AutomapNamedGrid> rules;
    std::vector<Property> properties;
    std::string map;     // the layer "g"
    std::string expect;  // "g" after the run
    // A match is a placement that was applied, and a change is a write that altered a cell, so one
    // cell can count twice: in the MatchInOrder case "1" becomes 2 and then 3, which makes 2
    // changes. The trailing underscore keeps the count apart from the rules field above.
    int32_t rules_, matches, changed;
  };
  // Some counts need working out. In the back and forth case "1 2" turns into "2 2" under the
  // first rule and "1 1" under the second, which makes 1 + 2 matches though cell 0 ends where it
  // began. The WrapBorder match starts at column 2 and again at column -1, which wraps to 2; times
  // three rows that is 6 matches, but the later writes find the 9 already there and change
  // nothing. In the Other case the last row fails because an empty cell isn't a tile.
  const std::vector<Case> cases = {
      {"one cell, one tile for another", {{"input_g", "1"}, {"output_g", "2"}}, {}, "1 0 1|. 1 3", "2 0 2|. 2 3",
       1, 3, 3},
      {"a two-cell rule needs both cells", {{"input_g", "1 4"}, {"output_g", "7 ."}}, {}, "1 4 1|4 1 4",
       "7 4 1|4 7 4", 1, 2, 2},
      {"Empty in the input: the cell must be empty, Empty out erases",
       {{"input_g", "1 E"}, {"output_g", "E 5"}}, {}, "1 . 1 2", ". 5 1 2", 1, 1, 2},
      {"two rules, cells touching only by a corner are one rule",
       {{"input_g", "1 . .|. 2 .|. . ."}, {"output_g", "9 . .|. . .|. . ."}}, {}, "1 .|. 2", "9 .|. 2", 1, 1, 1},
      {"rules apart are two rules", {{"input_g", "1 . 2"}, {"output_g", "8 . 9"}}, {}, "1 2 3", "8 9 3", 2, 2, 2},
      {"a rule of only Ignore cells is dropped", {{"input_g", "I . 1"}, {"output_g", "5 . 6"}}, {}, "1 2",
       "6 2", 1, 1, 1},
      {"index groups: either one matching is enough",
       {{"input_g", "1"}, {"input2_g", "2"}, {"output_g", "9"}}, {}, "1 2 3", "9 9 3", 1, 2, 2},
      {"the same tile asked and forbidden never matches",
       {{"input_g", "5"}, {"inputnot_g", "5"}, {"output_g", "9"}}, {}, "5 5", "5 5", 1, 0, 0},
      {"inputnot alone: anything but that tile",
       {{"inputnot_g", "5"}, {"output_g", "9"}}, {}, "5 4 .", "5 9 9", 1, 2, 2},
      {"Negate alone is never met", {{"input_g", "!"}, {"output_g", "9"}}, {}, "5 .", "5 .", 1, 0, 0},
      {"Negate with Empty: the cell must hold a tile", {{"input_g", "E"}, {"input_g", "!"}, {"output_g", "9"}}, {},
       "5 .", "9 .", 1, 1, 1},
      {"NonEmpty: any tile", {{"input_g", "N 1"}, {"output_g", ". 3"}}, {}, "7 1 . 1", "7 3 . 1", 1, 1, 1},
      {"flips count, palette bank doesn't", {{"input_g", "1h"}, {"output_g", "2"}}, {}, "1 1h 1hb 1v",
       "1 2 2 1", 1, 2, 2},
      {"Other: a tile the rule doesn't use on that layer",
       {{"input_g", "1 2 O"}, {"output_g", ". . 9"}}, {}, "1 2 3|1 2 1|1 2 2|1 2 .", "1 2 9|1 2 1|1 2 2|1 2 .",
       1, 1, 1},
      {"every rule reads the map as it was",
       {{"input_g", "1 . 2"}, {"output_g", "2 . 3"}}, {}, "1", "2", 2, 1, 1},
      {"MatchInOrder: later rules read earlier matches",
       {{"input_g", "1 . 2"}, {"output_g", "2 . 3"}}, {AutomapProperty("MatchInOrder", "true")}, "1", "3", 2, 2, 2},
      {"outputs changing back and forth stay one pass",
       {{"input_g", "1 . 2"}, {"output_g", "2 . 1"}}, {AutomapProperty("MatchInOrder", "1")}, "1 2", "1 1", 2, 3, 3},
      // With outside placement rows start above the map too: on a one-row
      // map each match is found three times (rows -2, -1 and 0).
      {"WrapBorder reads and writes round the edge",
       {{"input_g", "1 2"}, {"output_g", ". 9"}}, {AutomapProperty("WrapBorder", "1")}, "2 . 1", "9 . 1", 1, 6, 1},
      {"OverflowBorder repeats the edge cell; writes outside are dropped",
       {{"input_g", "1 1"}, {"output_g", "5 5"}}, {AutomapProperty("OverflowBorder", "1")}, ". 1", ". 5", 1, 3, 1},
      {"MatchOutsideMap: outside reads empty",
       {{"input_g", "E 1"}, {"output_g", ". 4"}}, {AutomapProperty("MatchOutsideMap", "1")}, "1 1", "4 1", 1, 1, 1},
      {"without outside placement the edge is not empty", {{"input_g", "E 1"}, {"output_g", ". 4"}}, {}, "1 1",
       "1 1", 1, 0, 0},
      {"Probability 0 applies nothing", {{"input_g", "1"}, {"output_g", "2"}},
       {AutomapProperty("Probability", "0")}, "1 1", "1 1", 1, 0, 0},
      {"ModX 2, OffsetX 1: odd columns only", {{"input_g", "1"}, {"output_g", "2"}},
       {AutomapProperty("ModX", "2"), AutomapProperty("OffsetX", "1")}, "1 1 1 1 1", "1 2 1 2 1", 1, 2, 2},
      {"ModX 0 acts as 1", {{"input_g", "1"}, {"output_g", "2"}}, {AutomapProperty("ModX", "0")}, "1 1", "2 2", 1,
       2, 2},
      {"ModX -3 acts as 1", {{"input_g", "1"}, {"output_g", "2"}}, {AutomapProperty("ModX", "-3")}, "1 1", "2 2", 1,
       2, 2},
      {"Disabled rules never run", {{"input_g", "1"}, {"output_g", "2"}}, {AutomapProperty("Disabled", "true")},
       "1", "1", 1, 0, 0},
      {"an output equal to what is there changes nothing", {{"input_g", "1"}, {"output_g", "1"}}, {}, "1 1 1 1",
       "1 1 1 1", 1, 4, 0},
      {"NonEmpty and Other in an output write nothing", {{"input_g", "1 1"}, {"output_g", "N O"}}, {}, "1 1",
       "1 1", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new run object, so no case sees cells another one changed.
    AutomapRun run(c.rules, {{"g", c.map}}, c.properties);
    const AutomapResult r = run.Run();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(AutomapText(run.targetMaps[0]), c.expect);
    EXPECT_EQ(r.rules, c.rules_);
    EXPECT_EQ(r.matches, c.matches);
    EXPECT_EQ(r.changedCells, c.changed);
    // There is one target, so the list is either position 0 or empty; matches that change nothing
    // must not list it.
    EXPECT_EQ(r.changedTargets, c.changed ? std::vector<int32_t>{0} : std::vector<int32_t>{});
  }
}

TEST(ApplyAutomapRules, OutputsAcrossLayersKeepTheCellsAttributes) {
  AutomapRun run({{"input_ground", "1"}, {"output_over", "6h"}, {"output_ground", "2"}},
                 {{"ground", "1 3"}, {"over", ". ."}});
  // The grid text can't express attributes, so the value is set by hand on the cell the rule will
  // overwrite; the write must leave it standing.
  run.targetMaps[0].cells[0].attributes = 0x5A;
  const AutomapResult r = run.Run();
  EXPECT_EQ(AutomapText(run.targetMaps[0]), "2 3");
  EXPECT_EQ(AutomapText(run.targetMaps[1]), "6h .");
  EXPECT_EQ(run.targetMaps[0].cells[0].attributes, 0x5A);
  EXPECT_EQ(r.changedTargets, (std::vector<int32_t>{0, 1}));
}

TEST(ApplyAutomapRules, RandomOutputsFollowTheSeed) {
  // Alternatives 1 and 2 weighted 1 and 3: each match draws u from the
  // xorshift generator and takes alternative 1 when u x 4 < 1.
  AutomapRun run({{"input_g", "1"}, {"output1_g", "5"}, {"output2_g", "6"}}, {{"g", "1 1 1 1 1 1 1 1|1 1 1 1 1 1 1 1"}});
  run.ruleInfos[2].properties = {AutomapProperty("Probability", "3")};
  AutomapRegion region;
  region.seed = 12345;
  const AutomapResult r = run.Run(region);
  // This repeats the generator and draws once for each match in row order, so a run that draws an
  // additional number shifts everything after it. The first step turns 12345 into 0xC6E5747A,
  // which makes u about 0.777 and u x 4 about 3.1, so the first cell becomes 6.
  uint32_t s = 12345;
  std::string expect;
  for (int i = 0; i < 16; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Dividing the top 24 bits by 2^24 keeps u at or above 0 and below 1, so u x 4 stays below the
    // weight sum of 4.
    const double u = double(s >> 8) / 16777216.0;
    expect += (i % 8 ? " " : i ? "|" : "") + std::string(u * 4 < 1 ? "5" : "6");
  }
  EXPECT_EQ(AutomapText(run.targetMaps[0]), expect);
  EXPECT_EQ(r.matches, 16);
  // The same seed gives the same map; alternatives of weight 0 and 0 give the first.
  AutomapRun again({{"input_g", "1"}, {"output1_g", "5"}, {"output2_g", "6"}}, {{"g", "1 1 1 1 1 1 1 1|1 1 1 1 1 1 1 1"}});
  again.ruleInfos[2].properties = {AutomapProperty("Probability", "3")};
  again.Run(region);
  EXPECT_EQ(AutomapText(again.targetMaps[0]), expect);
  AutomapRun zero({{"input_g", "1"}, {"output1_g", "5"}, {"output2_g", "6"}}, {{"g", "1 1 1"}});
  zero.ruleInfos[1].properties = {AutomapProperty("Probability", "0")};
  zero.ruleInfos[2].properties = {AutomapProperty("Probability", "0")};
  zero.Run(region);
  EXPECT_EQ(AutomapText(zero.targetMaps[0]), "5 5 5");
  // A rule of Probability 0.5 applies about half its matches, the same half
  // for the same seed.
  AutomapRun half({{"input_g", "1"}, {"output_g", "2"}}, {{"g", ""}},
                  {AutomapProperty("Probability", "0.5")});
  // 10,000 cells give 5,000 expected matches with a standard deviation of 50, so the bounds below
  // lie ten deviations out. The seed is fixed, which makes the count the same on every run.
  half.targetMaps[0].Reset(100, 100);
  for (TileCell& c : half.targetMaps[0].cells) c.tile = 1;
  const AutomapResult h = half.Run(region);
  EXPECT_GT(h.matches, 4500);
  EXPECT_LT(h.matches, 5500);
}

TEST(ApplyAutomapRules, TheRegionLimitsThePlacesTried) {
  AutomapRun run({{"input_g", "1 1"}, {"output_g", "2 2"}}, {{"g", "1 1 1 1 1 1"}});
  AutomapRegion region;
  region.x0 = region.x1 = 3;
  region.y0 = region.y1 = 0;
  // The region selects placements by the cells they touch and doesn't clip their writes: cells 2
  // and 4 change although only cell 3 lies inside.
  const AutomapResult r = run.Run(region);
  // Placements at x 2 and 3 touch cell 3; the first writes 2 and 3, the
  // second 3 and 4, both reading the map as it was.
  EXPECT_EQ(AutomapText(run.targetMaps[0]), "1 1 2 2 2 1");
  EXPECT_EQ(r.matches, 2);
}

TEST(ApplyAutomapRules, MissingLockedAndObjectLayersBecomeMessages) {
  AutomapRun run({{"input_g", "1 . 1 . 1"},
                  {"input_nothere", ". . 4 . ."},
                  {"output_g", "2 . 2 . ."},
                  {"output_gone", "3 . . . 3"},
                  {"output_locked", ". . . . 6"},
                  {"output_things", "7 . . . ."}},
                 {{"g", "1 1"}, {"locked", ". ."}});
  run.ruleInfos[5].content = ObjectLayerPart{};
  run.locked[1] = true;
  const AutomapResult r = run.Run();
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(AutomapText(run.targetMaps[0]), "2 2");
  EXPECT_EQ(AutomapText(run.targetMaps[1]), ". .");
  // Columns 0, 2 and 4 hold one rule each. The second also has an input on a missing layer and
  // still counts as a rule.
  EXPECT_EQ(r.rules, 3);
  // The list isn't in layer order, as output_gone follows input_nothere in the rules map. The
  // third rule names "gone" again without a second message, and the locked layer produces none.
  EXPECT_EQ(r.messages, (std::vector<std::string>{
                            "Outputs to object layers aren't made yet (\"output_things\").",
                            "The map has no layer \"gone\" for rules to put tiles on.",
                            "The map has no layer \"nothere\" for rules to read.",
                        }));
}

TEST(ApplyAutomapRules, BadRulesMapsGiveASentence) {
  // No rule layers at all: an error, nothing changed.
  AutomapRun none({{"ground", "1"}, {"Regions", "1"}, {"input_", "1"}, {"inputs", "1"}}, {{"g", "1"}});
  // None of the four names fits: "input_" has nothing after the underscore and "inputs" has no
  // underscore.
  AutomapResult r = none.Run();
  EXPECT_EQ(r.error, "The rules map has no input_ or output_ layers.");
  EXPECT_EQ(AutomapText(none.targetMaps[0]), "1");
  // Output only: no rule is left, nothing happens.
  AutomapRun outputOnly({{"output_g", "5"}}, {{"g", "1"}});
  r = outputOnly.Run();
  EXPECT_EQ(r.error, "");
  // A rule needs an input to be kept, so the lone 5 is dropped without an error.
  EXPECT_EQ(r.rules, 0);
  // NoOverlappingOutput is said not to be kept to.
  AutomapRun overlap({{"input_g", "1"}, {"output_g", "2"}}, {{"g", "1"}},
                     {AutomapProperty("NoOverlappingOutput", "true")});
  r = overlap.Run();
  EXPECT_EQ(r.messages, std::vector<std::string>{"NoOverlappingOutput isn't kept to yet: outputs may overlap."});
  EXPECT_EQ(AutomapText(overlap.targetMaps[0]), "2");
}

TEST(ApplyAutomapRules, TenThousandRulesStopAtTheTimeLimitAndPutCellsBack) {
  // 10,000 one-cell rules, each turning tile k into k + 1 and read in order,
  // over a 256 x 256 map: far more than a twentieth of a second.
  AutomapRun run({{"input_g", ""}, {"output_g", ""}}, {{"g", ""}}, {AutomapProperty("MatchInOrder", "1")});
  // One rule every other cell both ways, so no two touch.
  run.ruleInfos[0].map.Reset(200, 200);
  run.ruleInfos[1].map.Reset(200, 200);
  // Rule i sits at column i % 100 and row i / 100, each doubled, so going row by row meets the
  // rules in the order of i. The climb to 10,000 at the end depends on that order.
  for (int32_t i = 0; i < 10000; ++i) {
    run.ruleInfos[0].map.Set((i % 100) * 2, (i / 100) * 2, TileCell{i, 0, 0, 0, 0, 0, 0});
    run.ruleInfos[1].map.Set((i % 100) * 2, (i / 100) * 2, TileCell{i + 1, 0, 0, 0, 0, 0, 0});
  }
  run.targetMaps[0].Reset(256, 256);
  // As every cell holds 0, the first rule already matches all 65,536 of them, which gives a run
  // stopped after it something to put back.
  for (TileCell& c : run.targetMaps[0].cells) c.tile = 0;
  AutomapLimits limits;
  limits.seconds = 0.05;
  AutomapResult r = run.Run({}, limits);
  EXPECT_EQ(r.rules, 10000);
  EXPECT_EQ(r.error, "The rules took longer than 0.05 seconds, so the run was stopped and the map left as it was.");
  for (const TileCell& c : run.targetMaps[0].cells) ASSERT_EQ(c.tile, 0);
  // A cancel flag set stops it the same way.
  std::atomic<bool> cancel{true};
  // Resetting the limits removes the time limit, so the flag, already set before the run starts,
  // is the only thing that can stop it.
  limits = {};
  limits.cancel = &cancel;
  r = run.Run({}, limits);
  EXPECT_EQ(r.error, "The automap run was cancelled; the map is as it was.");
  // On a small map the same rules run to the end: each rule in turn raises
  // the tile by one, so 0 climbs to 10,000.
  run.targetMaps[0].Reset(2, 2);
  for (TileCell& c : run.targetMaps[0].cells) c.tile = 0;
  r = run.Run();
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(AutomapText(run.targetMaps[0]), "10000 10000|10000 10000");
}

TEST(ApplyAutomapRules, RuleOptionsObjectsOverrideTheRulesTheyCover) {
  AutomapRun run({{"input_g", "1 . 1"}, {"output_g", "2 . 3"}, {"rule_options", ""}}, {{"g", "1 1 1 1"}});
  run.ruleInfos[2].content = ObjectLayerPart{};
  MapObject box;
  box.x = 16;  // cell 2 at 8 pixels a cell: the second rule only
  box.y = 0;
  box.w = 8;
  box.h = 8;
  // Were the first rule covered as well, it would skip columns 1 and 3 and leave them at 1 rather
  // than 2.
  box.properties = {AutomapProperty("ModX", "2")};
  run.ruleInfos[2].ObjectPart()->objects.push_back(box);
  run.Run();
  // The first rule writes 2 everywhere, the second (later) 3 at even columns.
  EXPECT_EQ(AutomapText(run.targetMaps[0]), "3 2 3 2");
}

TEST(AutomapWords, LayerNamesCellWordsAndNumbers) {
  struct Name {
    const char* text;
    bool fits, input, isNot;
    const char* index;
    const char* layer;
  };
  // The index ends at the first underscore, so "inputnot2_over_top" splits into index "2" and
  // layer "over_top", whose own underscore stays.
  for (const Name& n : std::vector<Name>{{"input_ground", true, true, false, "", "ground"},
                                         {"inputnot2_over_top", true, true, true, "2", "over_top"},
                                         {"output12_g", true, false, false, "12", "g"},
                                         {"Input_set", true, true, false, "", "set"},
                                         {"InputNot_set", true, true, true, "", "set"},
                                         {"input_", false, false, false, "", ""},
                                         {"input", false, false, false, "", ""},
                                         {"regions", false, false, false, "", ""},
                                         {"rule_options", false, false, false, "", ""}}) {
    SCOPED_TRACE(n.text);
    bool input = false, isNot = false;
    std::string index, layer;
    ASSERT_EQ(ParseAutomapLayerName(n.text, input, isNot, index, layer), n.fits);
    if (!n.fits) continue;
    EXPECT_EQ(input, n.input);
    EXPECT_EQ(isNot, n.isNot);
    EXPECT_EQ(index, n.index);
    EXPECT_EQ(layer, n.layer);
  }
  int32_t tile = 0;
  EXPECT_TRUE(ParseAutomapCellKind("NonEmpty", tile));
  EXPECT_EQ(tile, 0xFFF02);
  EXPECT_TRUE(ParseAutomapCellKind("NEGATE", tile));
  EXPECT_EQ(tile, 0xFFF04);
  EXPECT_FALSE(ParseAutomapCellKind("none", tile));
  EXPECT_STREQ(RuleTileName(0xFFF03), "Other");
  EXPECT_STREQ(RuleTileName(5), "");
  // Property "a" appears twice to show that the first one wins, giving 1 and not 7. "2.5px" yields
  // its leading number, while "wide" and the empty value yield the fallback 9. The lookup of "A"
  // finds nothing because letter case counts in names.
  const std::vector<Property> props = {AutomapProperty("a", "true"), AutomapProperty("b", "2.5px"),
                                       AutomapProperty("c", "wide"), AutomapProperty("d", ""),
                                       AutomapProperty("a", "7")};
  EXPECT_EQ(PropertyNumber(props, "a", 9), 1);
  EXPECT_EQ(PropertyNumber(props, "b", 9), 2.5);
  EXPECT_EQ(PropertyNumber(props, "c", 9), 9);
  EXPECT_EQ(PropertyNumber(props, "d", 9), 9);
  EXPECT_EQ(PropertyNumber(props, "A", 9), 9);
}

}  // namespace
}  // namespace qrl
