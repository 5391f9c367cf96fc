// The "terrain." commands on a headless App: making, listing, removing and
// laying out terrain sets on a picture, and painting terrain into a map.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/tilesets/tilesets_module.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

// Runs the "terrain." commands as text lines against an App without a window and checks the
// answers, the document and the undo steps. The fixture opens a blank picture that serves as the
// tile set, and Map() puts a small map using it in front, after which the same commands reach the
// picture's sets through the map. ExpectResult compares both the outcome and the exact message.
// The steps within a test build on each other, so their order matters.
struct TerrainApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  TerrainApp() : HeadlessApp(testing::NoSettingsNoCanvas()) { tiles = Open(testing::BlankPicture(64, 64, 16)); }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  std::vector<WangSet>& sets() { return tiles->document->wangSets; }
  // A 6 x 4 map of 16 x 16 cells on the tile set, in front, every cell tile 0.
  Session* Map(uint8_t shape = MapShape::kSquare) {
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 6;
    grid.height = 4;
    grid.shape.kind = shape;
    Session* map = app.maps->NewMapSession(*tiles, grid);
    // Starts from a known tile, so that changed cells stand out and tile 0 can be given a terrain
    // later by a layout.
    std::fill(map->map->liveMap.cells.begin(), map->map->liveMap.cells.end(), TileCell{0});
    return map;
  }
};

void ExpectResult(const cmd::Result& r, bool ok, const std::string& message) {
  // Prints the message when the outcome is wrong, since it usually tells why the command failed.
  EXPECT_EQ(r.ok, ok) << r.message;
  EXPECT_EQ(r.message, message);
}

// Follows sets from making to removal, checking along the way that the chosen set and the terrain
// to paint stay in step with the list.
TEST(TerrainCommands, SetsAreMadeListedAndRemoved) {
  TerrainApp t;
  ExpectResult(t.Run("terrain.list"), true, "No terrain sets.");
  ExpectResult(t.Run("terrain.remove"), false, "The tile set has no terrain sets (terrain.new makes one).");
  // Blank pieces aren't terrains, so a list of nothing else is refused, and the check below shows
  // it left no undo step.
  ExpectResult(t.Run("terrain.new terrains=\" ,  , \""), false, "Give it at least one terrain.");
  EXPECT_TRUE(t.UndoLabels().empty());

  // Names are trimmed and the empty piece between the two commas is dropped, which leaves three
  // terrains.
  ExpectResult(t.Run("terrain.new terrains=\" Grass , Sand,, Water \""), true, "0");
  ASSERT_EQ(t.sets().size(), 1u);
  // A reference into the vector, good only until the next terrain.new, which may move the sets.
  const WangSet& first = t.sets()[0];
  EXPECT_EQ(first.name, "Terrains");
  EXPECT_EQ(first.kind, WangSetKind::Corner);
  ASSERT_EQ(first.colours.size(), 3u);
  EXPECT_EQ(first.colours[0], (WangColour{"Grass", {60, 180, 60}, 1.0f}));
  EXPECT_EQ(first.colours[1], (WangColour{"Sand", {220, 190, 90}, 1.0f}));
  EXPECT_EQ(first.colours[2], (WangColour{"Water", {60, 110, 220}, 1.0f}));
  ExpectResult(t.Run("terrain.new name=1 kind=edge terrains=Road"), true, "1");
  EXPECT_EQ(t.app.tilesets->terrain.chosenTerrainSet, 1);
  EXPECT_EQ(t.UndoLabels(), (std::vector<std::string>{"New terrain set", "New terrain set"}));
  EXPECT_TRUE(t.tiles->Head().changed);

  ExpectResult(t.Run("terrain.list"), true,
               "0 Terrains (corner): 1 Grass, 2 Sand, 3 Water; 0 tiles\n1 1 (edge): 1 Road; 0 tiles");
  // A set named "1" is found by its name, a number past the sets is no set.
  ExpectResult(t.Run("terrain.layout set=1 a=Road"), true, "");
  // No layout was given, so corner16 applies and sets 16 tiles, even though the set was made as an
  // edge set.
  EXPECT_EQ(t.sets()[1].wangIds.size(), 16u);
  // Five is a readable number but past the two sets; "x1" below fails because it isn't a whole
  // number.
  ExpectResult(t.Run("terrain.remove set=5"), false, "There's no terrain set called \"5\".");
  ExpectResult(t.Run("terrain.remove set=x1"), false, "There's no terrain set called \"x1\".");

  // Set by hand so that the removal has something to reset to -1.
  t.app.tilesets->terrain.terrainPaint = 2;
  ExpectResult(t.Run("terrain.remove set=0"), true, "");
  // Set 1 was chosen. With set 0 gone it has moved down to index 0, and the choice is there as
  // well.
  EXPECT_EQ(t.app.tilesets->terrain.chosenTerrainSet, 0);
  EXPECT_EQ(t.app.tilesets->terrain.terrainPaint, -1);
  ASSERT_EQ(t.sets().size(), 1u);
  EXPECT_EQ(t.sets()[0].name, "1");
  // Makes four sets with the last one, 3, chosen; removing it moves the choice back to 2.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.Run("terrain.new").ok);
  ExpectResult(t.Run("terrain.remove set=3"), true, "");
  EXPECT_EQ(t.app.tilesets->terrain.chosenTerrainSet, 2);

  // Undo brings the removed set back whole.
  ASSERT_TRUE(t.undo().Undo());
  EXPECT_EQ(t.sets().size(), 4u);
}

// Covers layouts first, then single tiles, whose eight numbers are checked against the set's
// terrains and its kind.
TEST(TerrainCommands, LayoutsAndTilePlaces) {
  TerrainApp t;
  ASSERT_TRUE(t.Run("terrain.new terrains=\"Grass,Water\"").ok);
  // None is understood as a terrain but refused for a, while b takes it, as the default does in
  // the blob47 line below.
  ExpectResult(t.Run("terrain.layout a=none"), false, "There's no terrain \"none\" in the set.");
  ExpectResult(t.Run("terrain.layout a=Sand"), false, "There's no terrain \"Sand\" in the set.");
  ExpectResult(t.Run("terrain.layout a=1 b=3"), false, "There's no terrain \"3\" in the set.");
  ExpectResult(t.Run("terrain.layout layout=blob47 first=100 a=Grass"), true, "");
  const WangSet& set = t.sets()[0];
  // The set was made with the default kind, corner; the blob layout has turned it into a mixed
  // one.
  EXPECT_EQ(set.kind, WangSetKind::Mixed);
  ASSERT_EQ(set.wangIds.size(), 47u);
  EXPECT_EQ(set.wangIds.begin()->first, 100u);
  // 47 tiles from 100 end at 146.
  EXPECT_EQ(set.wangIds.rbegin()->first, 146u);
  EXPECT_EQ(set.wangIds.at(100), WangId{});  // b none: the unmarked places are 0
  // Tile 101 has the second smallest mask, which marks the top side alone, so just place 0 holds
  // terrain 1.
  EXPECT_EQ(set.wangIds.at(101), (WangId{1, 0, 0, 0, 0, 0, 0, 0}));
  // The same layout again changes nothing and makes no step.
  ASSERT_TRUE(t.Run("terrain.layout layout=blob47 first=100 a=Grass").ok);
  EXPECT_EQ(t.UndoLabels(), (std::vector<std::string>{"New terrain set", "Terrain set"}));

  ASSERT_TRUE(t.Run("terrain.new kind=corner terrains=\"Grass,Water\"").ok);
  ASSERT_TRUE(t.Run("terrain.new kind=edge terrains=\"Grass,Water\"").ok);
  // Both sets have two terrains, hence the range 0 to 2 in the message.
  const std::string from0to2 = "places takes 8 numbers from 0 to 2, joined by commas.";
  // Seven numbers are missed after reading, but a ninth is refused while reading, so the two get
  // different messages.
  struct Case {
    const char* line;
    bool ok;
    std::string message;
  } cases[] = {
      {"terrain.tile set=1 tile=5 places=\"1,2,1,2, 1,2,1,2\"", true, ""},
      {"terrain.tile set=2 tile=5 places=\"1,2,1,2,1,2,1,2\"", true, ""},
      {"terrain.tile set=1 tile=6 places=\"1,2,1,2,1,2,1\"", false, "places takes 8 numbers, joined by commas."},
      {"terrain.tile set=1 tile=6 places=\"1,2,1,2,1,2,1,2,1\"", false, from0to2},
      {"terrain.tile set=1 tile=6 places=\"1,2,3,2,1,2,1,2\"", false, from0to2},
      {"terrain.tile set=1 tile=6 places=\"1,2,,2,1,2,1,2\"", false, from0to2},
      {"terrain.tile set=1 tile=6 places=\"1,2,-1,2,1,2,1,2\"", false, from0to2},
      {"terrain.tile set=1 tile=6 places=\"1,x,1,2,1,2,1,2\"", false, from0to2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpectResult(t.Run(c.line), c.ok, c.message);
  }
  // The same eight numbers, cut down by kind: a corner set keeps the odd places, an edge set the
  // even ones.
  EXPECT_EQ(t.sets()[1].wangIds.at(5), (WangId{0, 2, 0, 2, 0, 2, 0, 2}));
  EXPECT_EQ(t.sets()[2].wangIds.at(5), (WangId{1, 0, 1, 0, 1, 0, 1, 0}));
  // The refused lines left no half-read entry for tile 6.
  EXPECT_EQ(t.sets()[1].wangIds.count(6), 0u);
  // Without places the tile leaves the set, and tile 5 was the one it had.
  ASSERT_TRUE(t.Run("terrain.tile set=1 tile=5").ok);
  EXPECT_TRUE(t.sets()[1].wangIds.empty());
}

TEST(TerrainCommands, PaintingAMap) {
  TerrainApp t;
  ASSERT_TRUE(t.Run("terrain.new terrains=\"Grass,Water\"").ok);
  // The picture is still in front here, so there is no map to paint on.
  ExpectResult(t.Run("terrain.paint terrain=Grass x=0 y=0"), false, "This isn't a tile map.");
  Session* map = t.Map();
  ExpectResult(t.Run("terrain.paint terrain=Grass x=0 y=0"), false,
               "The set has no tiles yet (terrain.layout or terrain.tile).");
  // The map is in front now, and the layout lands in its tile set. Grass over Water makes tile 0
  // water at all four corners and tile 15 grass at all four.
  ASSERT_TRUE(t.Run("terrain.layout a=Grass b=Water").ok);
  ExpectResult(t.Run("terrain.paint terrain=Sand x=0 y=0"), false, "There's no terrain \"Sand\" in the set.");
  // Tile 0 is all water: painting water on it changes nothing and makes no step.
  ExpectResult(t.Run("terrain.paint terrain=Water x=1 y=1 w=2"), true, "Nothing changed.");
  EXPECT_TRUE(map->undo.UndoList().empty());

  // A rectangle reaching past the map changes only the cells inside it.
  ExpectResult(t.Run("terrain.paint terrain=Grass x=4 y=2 w=65535 h=65535"), true, "");
  std::vector<int32_t> tiles;
  for (const TileCell& c : map->map->liveMap.cells) tiles.push_back(c.tile);
  // Grass goes into columns 4 and 5 of rows 2 and 3, which become tile 15. Neighbours take the
  // corners they share: 2 is grass at the bottom right, 6 along the bottom (2 + 4) and 3 along the
  // right (1 + 2).
  EXPECT_EQ(tiles, (std::vector<int32_t>{0, 0, 0, 0, 0, 0,    //
                                         0, 0, 0, 2, 6, 6,    //
                                         0, 0, 0, 3, 15, 15,  //
                                         0, 0, 0, 3, 15, 15}));
  ASSERT_EQ(map->undo.UndoList().size(), 1u);
  EXPECT_EQ(map->undo.UndoList().back().label, "Paint terrain");
  // One undo takes back the whole rectangle.
  ASSERT_TRUE(map->undo.Undo());
  EXPECT_EQ(map->map->liveMap.At(4, 2).tile, 0);

  // With cells selected, only those change.
  map->selection = Selection::Rectangle(0, 0, 1, 3, 6, 4);
  ASSERT_TRUE(t.Run("terrain.paint terrain=1 x=1 y=1").ok);
  EXPECT_EQ(map->map->liveMap.At(1, 1).tile, 15);
  // This cell shares corners with the painted one and would change too, but it lies outside the
  // selection.
  EXPECT_EQ(map->map->liveMap.At(2, 1).tile, 0);
  // Lifts the limit, so the erasing below may change neighbours as well.
  map->selection = Selection();
  ASSERT_TRUE(t.Run("terrain.paint terrain=none x=1 y=1").ok);
  // Checks that the full grass tile has gone, not which tile or empty cell took its place.
  EXPECT_NE(map->map->liveMap.At(1, 1).tile, 15);

  Session* hex = t.Map(MapShape::kHexagonal);
  // Makes sure the refusal below is about the hexagonal map and not the square one from before.
  ASSERT_EQ(t.app.ActiveSession(), hex);
  ExpectResult(t.Run("terrain.paint terrain=Grass x=0 y=0"), false,
               "Terrains paint on square and isometric maps (staggered and hexagonal ones are still to come).");
}

TEST(TerrainCommands, ReadyCheck) {
  testing::HeadlessApp none(testing::NoSettingsNoCanvas());
  // The registry puts the command's title before the reason that TerrainReadyCheck gives.
  ExpectResult(none.app.commands.registry.RunLine("terrain.list"), false, "List terrain sets: there's no picture or map open.");
  TerrainApp t;
  Session* map = t.Map();
  map->map->tileSet = TileSetHandle(9999);  // its tile set isn't open
  ExpectResult(t.Run("terrain.list"), false, "List terrain sets: this layer's tile set isn't open.");
}

}  // namespace
}  // namespace qrl
