// Random tiles on a headless App: "tiles.random", the Ctrl+click toggle,
// "From the brush", the weights' shares and the brush map painting uses.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/tilesets/random_tile_edits.h"
#include "app/tests/headless_app.h"
#include "app/tilesets/tilesets_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

using Entries = std::vector<RandomTiles::Entry>;

// Checks the random tiles from the command line down to the brush that painting receives, on an
// App without a window. Each test builds its own RandomApp, so nothing carries over between tests,
// but within a test the steps build on each other and their order matters. Run sends a line
// straight to the registry and gives back its result; random() is a reference to the live list,
// which tests also change directly to reach states the commands don't produce. Expected lists are
// compared in order, weights included.
struct RandomApp : testing::HeadlessApp {
  RandomApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  RandomTiles& random() { return app.strokes->edit.randomTiles; }
};

// The cases run on one App, each starting from what the one before left. The first sets the list
// that the failing ones must leave untouched, and the plain "tiles.random" near the end must find
// it again after the tiles were turned off.
TEST(RandomTileCommand, ReadsTheListAndKeepsItOnFailure) {
  RandomApp t;
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    Entries entries;  // afterwards
    bool on;          // afterwards
  };
  const Entries first{{3, 4.0f}, {4, 1.0f}};
  const Case cases[] = {
      {"tiles.random tiles=\"3:4, 4:1\"", true, "Random tiles: 3:4, 4:1", first, true},
      {"tiles.random tiles=-2", false, "\"-2\" isn't a tile (give \"3, 4\" or \"3:2, 4:1\").", first, true},
      {"tiles.random tiles=\"5, 3:x\"", false, "\"3:x\": the weight isn't a number.", first, true},
      {"tiles.random tiles=\"3:-1\"", false, "\"3:-1\": the weight isn't a number.", first, true},
      {"tiles.random tiles=\"3 4\"", false, "\"3 4\" couldn't be read (give \"3, 4\" or \"3:2, 4:1\").", first, true},
      {"tiles.random tiles=\"2:1.5x\"", false, "\"2:1.5x\" couldn't be read (give \"3, 4\" or \"3:2, 4:1\").", first, true},
      {"tiles.random tiles=\" ,; \"", false, "Give at least one tile.", first, true},
      {"tiles.random on=false", true, "Random tiles off.", first, false},
      {"tiles.random", true, "Random tiles: 3:4, 4:1", first, true},  // left out: as they are
      {"tiles.random tiles=\" 5 ;6 : 2.5,,7\"", true, "Random tiles: 5:1, 6:2.5, 7:1", {{5, 1}, {6, 2.5f}, {7, 1}}, true},
  };
  // The last case covers the loose spellings: blanks around numbers and colons, ";" as well as ","
  // between tiles, an empty item skipped, and a missing weight read as 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = t.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(t.random().entries, c.entries);
    EXPECT_EQ(t.app.strokes->edit.randomTilesOn, c.on);
  }
}

TEST(RandomTileCommand, SwitchesChangeOnlyWhenGivenAndNoWeightFails) {
  RandomApp t;
  ASSERT_TRUE(t.Run("tiles.random tiles=1 flip_x=true rotate=true").ok);
  // Gives flip_y alone; the checks below want the flip_x and rotate of the line before still on.
  ASSERT_TRUE(t.Run("tiles.random flip_y=true").ok);
  EXPECT_TRUE(t.random().flipX);
  EXPECT_TRUE(t.random().flipY);
  EXPECT_TRUE(t.random().rotate);
  // An explicit false has to switch off, which leaving the parameter out must not do.
  ASSERT_TRUE(t.Run("tiles.random rotate=false").ok);
  EXPECT_FALSE(t.random().rotate);
  EXPECT_TRUE(t.random().flipX);

  // Every weight dragged to 0: switching on fails, and the brush paints as it is.
  t.random().entries[0].weight = 0;
  const cmd::Result r = t.Run("tiles.random on=true");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "There are no random tiles with any weight: give tiles.");
  // The wish to paint random tiles is kept although the command failed. RandomTilesActive also
  // asks for weight, so the brush gets no random tiles until an entry has some again.
  EXPECT_TRUE(t.app.strokes->edit.randomTilesOn);
  EXPECT_FALSE(t.app.tilesets->RandomTilesActive());
  EXPECT_EQ(t.app.maps->EffectiveMapBrush().randomTiles, nullptr);
}

// RandomTilesStatus is the toggle itself, not just its message: a tile not in the list is added
// with weight 1, a listed one is taken out.
TEST(RandomTiles, CtrlClickAddsAndTakesOutWithItsLine) {
  RandomApp t;
  App& app = t.app;
  struct Step {
    int32_t tile;
    Entries entries;
    bool on;
    const char* status;
  };
  // Taking out 2 leaves 5 and the tiles on; taking out 5 empties the list, which must also turn
  // them off.
  const Step steps[] = {
      {2, {{2, 1}}, true, "Random tiles: 1 tile (Ctrl+click tiles to add or take out)."},
      {5, {{2, 1}, {5, 1}}, true, "Random tiles: 2 tiles (Ctrl+click tiles to add or take out)."},
      {2, {{5, 1}}, true, "Random tiles: 1 tile (Ctrl+click tiles to add or take out)."},
      {5, {}, false, "No random tiles: the brush paints as it is."},
  };
  for (const Step& s : steps) {
    app.tilesets->RandomTilesStatus(s.tile);
    EXPECT_EQ(t.random().entries, s.entries) << s.tile;
    EXPECT_EQ(app.strokes->edit.randomTilesOn, s.on) << s.tile;
    EXPECT_EQ(app.shell.status.text, s.status);
  }
  // A tile listed twice loses its first entry only.
  t.random().entries = {{4, 3}, {7, 1}, {4, 2}};
  app.tilesets->RandomTilesStatus(4);
  EXPECT_EQ(t.random().entries, (Entries{{7, 1}, {4, 2}}));
}

TEST(RandomTiles, FromTheBrushWeighsByCount) {
  RandomApp t;
  App& app = t.app;
  app.strokes->edit.tileBrush.width = 3;
  app.strokes->edit.tileBrush.height = 2;
  // Three by two cells, row after row. Tile 4 is there three times and tile 1 once, the empty cell
  // doesn't count, and 12 is not below the limit of 10: hence 4 with weight 3, then 1 with weight
  // 1, in the order first met.
  app.strokes->edit.tileBrush.cells = {TileCell{4}, EmptyTileCell(), TileCell{1}, TileCell{4}, TileCell{12}, TileCell{4}};
  ASSERT_TRUE(app.tilesets->RandomTilesFromBrush(10));  // tile 12 is past the set
  EXPECT_EQ(t.random().entries, (Entries{{4, 3}, {1, 1}}));
  EXPECT_TRUE(app.strokes->edit.randomTilesOn);
  EXPECT_EQ(app.shell.status.text, "Random tiles: the brush's 2 tiles, each as often as it was in it.");

  // Only tile 30 is left and it is past the limit, so nothing qualifies. The earlier list must
  // survive the failure.
  app.strokes->edit.tileBrush.cells = {EmptyTileCell(), TileCell{30}, EmptyTileCell(), EmptyTileCell(), EmptyTileCell(),
                              EmptyTileCell()};
  // Turned off first, so the last check can show that a failed call doesn't turn them on.
  app.strokes->edit.randomTilesOn = false;
  EXPECT_FALSE(app.tilesets->RandomTilesFromBrush(10));
  EXPECT_EQ(t.random().entries, (Entries{{4, 3}, {1, 1}}));
  EXPECT_FALSE(app.strokes->edit.randomTilesOn);
}

// The section's "From the brush", "Clear" and "x" run these lines: the status
// line as before (the brush's count, or left alone), weights kept bit-equal.
TEST(RandomTileCommand, TheSectionsButtonsLines) {
  RandomApp t;
  App& app = t.app;
  app.strokes->edit.tileBrush.width = 3;
  app.strokes->edit.tileBrush.height = 1;
  app.strokes->edit.tileBrush.cells = {TileCell{4}, TileCell{12}, TileCell{4}};
  app.SetStatus("before");
  // Differs from 0.1 only in the seventh digit. A weight written out with six digits and read back
  // would come back as 0.1, and the exact comparisons below would fail.
  const float odd = 0.1f + 1e-7f;
  struct Step {
    std::string line;
    bool ok;
    Entries entries;  // afterwards
    bool on;
    const char* status;
  };
  // Limit 10 lets in only tile 4, found twice; limit 3 lets in neither 4 nor 12, and the list
  // stays; without a limit both come in.
  const Step steps[] = {
      {RandomTilesFromBrushLine(10), true, {{4, 2}}, true, "Random tiles: the brush's 1 tiles, each as often as it was in it."},
      {RandomTilesFromBrushLine(3), false, {{4, 2}}, true, "The brush holds no tile of the tile set."},
      {"tiles.random_edit edit=from_brush", true, {{4, 2}, {12, 1}}, true,
       "Random tiles: the brush's 2 tiles, each as often as it was in it."},
      {RandomTilesRemoveLine(2), false, {{4, 2}, {12, 1}}, true, "There are 2 random tiles."},
      {"tiles.random_edit edit=remove", false, {{4, 2}, {12, 1}}, true, "Say which entry (from 0)."},
      {RandomTilesRemoveLine(0), true, {{12, 1}}, true, "Say which entry (from 0)."},  // status left alone
      {RandomTilesClearLine(), true, {}, false, "Say which entry (from 0)."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    // Run through the App and not the registry, because the status line is checked too. Failures
    // put their message there, while a success with an empty message leaves the older text
    // standing.
    const cmd::Result r = app.RunCommandLine(s.line);
    EXPECT_EQ(r.ok, s.ok) << r.message;
    EXPECT_EQ(t.random().entries, s.entries);
    EXPECT_EQ(app.strokes->edit.randomTilesOn, s.on);
    EXPECT_EQ(app.shell.status.text, s.status);
  }
  // Taking out the last entry turns them off; the others keep their weights exactly.
  t.random().entries = {{7, odd}, {8, 3.3f}, {9, odd}};
  app.strokes->edit.randomTilesOn = true;
  // Takes out the middle entry, so its neighbours on both sides can be checked for unchanged
  // weights.
  ASSERT_TRUE(app.RunCommandLine(RandomTilesRemoveLine(1)).ok);
  ASSERT_EQ(t.random().entries, (Entries{{7, odd}, {9, odd}}));
  EXPECT_EQ(t.random().entries[1].weight, odd);
  // Entry 0 twice: after the first removal tile 9 has moved down from 1 to 0.
  ASSERT_TRUE(app.RunCommandLine(RandomTilesRemoveLine(0)).ok);
  ASSERT_TRUE(app.RunCommandLine(RandomTilesRemoveLine(0)).ok);
  EXPECT_TRUE(t.random().entries.empty());
  EXPECT_FALSE(app.strokes->edit.randomTilesOn);
}

TEST(RandomTiles, SharesOfTheWeights) {
  RandomTiles r;
  r.entries = {{1, 1.0f}, {2, 2.0f}, {3, -4.0f}, {4, 0.5f}};
  // A negative weight counts as 0, so the sum is 1 + 2 + 0.5 = 3.5 and not -0.5.
  const double sum = RandomTilesWeightSum(r);
  EXPECT_DOUBLE_EQ(sum, 3.5);
  // Shares are whole percents, rounded: 1 / 3.5 is 28.57 and gives 29, 2 / 3.5 is 57.14 and gives
  // 57, 0.5 / 3.5 is 14.29 and gives 14.
  EXPECT_EQ(RandomTileShare(1.0f, sum), 29);
  EXPECT_EQ(RandomTileShare(2.0f, sum), 57);
  EXPECT_EQ(RandomTileShare(-4.0f, sum), 0);
  EXPECT_EQ(RandomTileShare(0.5f, sum), 14);
  // Without any weight there is nothing to divide by, and the share is 0.
  EXPECT_EQ(RandomTileShare(1.0f, 0.0), 0);
}

TEST(RandomTiles, ThePaintingBrushCarriesThemWithTheFirstTileAndTheSeed) {
  RandomApp t;
  App& app = t.app;
  EXPECT_EQ(app.strokes->edit.randomTileCounter, 1u);  // the seed starts at 1
  app.strokes->edit.tileBrush.width = 2;
  // The first cell is empty on purpose: the base cell has to come from the first cell that holds a
  // tile, here tile 6.
  app.strokes->edit.tileBrush.cells = {EmptyTileCell(), TileCell{6, 1, 1, 2, 1, 1, 5}};
  t.random().entries = {{3, 1.0f}, {4, 0.0f}};
  t.random().flipX = true;
  app.strokes->edit.randomTilesOn = true;
  const TileBrush b = app.maps->EffectiveMapBrush();
  ASSERT_NE(b.randomTiles, nullptr);
  // The two-cell brush shrinks to a single cell showing tile 3, the first entry; the actual tile
  // is picked for each map cell by Pick.
  EXPECT_EQ(b.width, 1);
  EXPECT_EQ(b.cells, (std::vector<TileCell>{TileCell{3}}));
  EXPECT_EQ(b.randomTiles->seed, 1u);
  // Tile 6 itself is never painted from here: its bank and attributes are what the picks take
  // over, while its own flips and turn must not leak into them.
  EXPECT_EQ(b.randomTiles->baseCell, (TileCell{6, 0, 0, 2, 0, 1, 5}));  // flips and turn cleared
  // Sixteen cells along row 7. Only flipX is switched on, so it may differ from cell to cell and
  // isn't checked, whereas flipY and turn have to stay 0 throughout.
  for (uint32_t x = 0; x < 16; ++x) {
    const TileCell c = b.randomTiles->Pick(x, 7);
    EXPECT_EQ(c.tile, 3);  // weight 0 is never chosen
    EXPECT_EQ(c.bank, 2);
    EXPECT_EQ(c.attributes, 5);
    EXPECT_EQ(c.flipY, 0);
    EXPECT_EQ(c.turn, 0);
  }
}

}  // namespace
}  // namespace qrl
