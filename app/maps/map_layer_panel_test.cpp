// The Map layers panel's edits and the map layer commands on a headless App:
// each list edit one step with its label, links and the active layer kept on
// their layers, the limits, the settings set without a step, and the
// commands' answers.
#include "app/maps/map_layer_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/shortcut_keys.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Shared by the tile pictures and the map's own picture. The tests below compare cells, links and
// settings rather than pixels, so the colours themselves carry no meaning.
const std::vector<Rgb> kPanelColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Every cell gets the same tile, so reading cell 0, 0 is enough to tell which grid a layer holds.
// The cell size is square and is set before Reset makes the cells.
TileMap PanelGrid(int32_t width, int32_t height, int32_t tile, int32_t cell) {
  TileMap m;
  m.tileWidth = m.tileHeight = cell;
  m.Reset(width, height);
  for (TileCell& c : m.cells) c = TileCell{tile};
  return m;
}

// A tile map of `count` 10 x 10-cell layers named "Layer 1" ... (layer i
// holds tile i everywhere), cells of `cell` pixels, layer `active` active,
// with every command registered.
struct PanelMapApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  // The map picture is 10 cells a side (80 pixels for cells of 8, 160 for cells of 16), so it
  // matches the 10 x 10 grids exactly.
  explicit PanelMapApp(size_t count = 3, int32_t active = 0, int32_t cell = 8)
      : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = app.AddSession(testing::PalettePicture(16, 8, kPanelColours));
    auto level = testing::PalettePicture(10 * cell, 10 * cell, kPanelColours);
    map = app.AddSession(std::move(level));
    map->SetKind(MapContent());
    // Layers without a tile set of their own draw from this one. The edits call that choice tile
    // set 0.
    map->map->tileSet = tiles->tileSetHandle;
    std::vector<MapLayerInfo> layers(count);
    for (size_t i = 0; i < count; ++i) {
      // Names count from 1 and tiles from 0: "Layer 3" holds tile 2. The list test turns a name
      // back into its original index by this rule, so change both together.
      layers[i].name = "Layer " + std::to_string(i + 1);
      layers[i].map = PanelGrid(10, 10, int32_t(i), cell);
    }
    // The list is moved into the session here, so `layers` must not be read afterwards.
    app.maps->SetMapLayers(*map, std::move(layers), active);
    session = map;
    view = app.NewView(map);
    // Building the map may leave the flag set. It is cleared last so that a later true can only
    // come from what the test itself does.
    map->Head().changed = false;
  }
  MapData& data() { return *map->map; }
  // The layers' names, bottom first.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const MapLayerInfo& l : map->map->layers) names.push_back(l.name);
    return names;
  }
  std::vector<int32_t> Links() const {
    std::vector<int32_t> links;
    for (const MapLayerInfo& l : map->map->layers) links.push_back(l.linkedLayer);
    return links;
  }
  // The tile of each layer's first cell, bottom first: which grid each record holds.
  std::vector<int32_t> FirstTiles() {
    // Goes through LayerTileMap rather than the records' own `map` field, because the active
    // layer's cells are worked on in MapData::liveMap.
    std::vector<int32_t> tiles;
    for (int32_t i = 0; i < int32_t(map->map->layers.size()); ++i) tiles.push_back(LayerTileMap(*map, i).At(0, 0).tile);
    return tiles;
  }
};

// Each row sets its links, runs one edit, checks the whole list, then undoes and redoes it. The
// names show the order, and the tile numbers show that each grid moved along with its name.
TEST(MapLayersPanelEdits, ListEditsAreOneStepEachAndKeepLinksOnTheirLayers) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    size_t count;
    int32_t active;
    // Each entry is the index of the layer followed, -1 for none. The test writes one per layer.
    std::vector<int32_t> links;  // bottom first
    std::function<bool(App&, Session&)> edit;
    const char* label;
    Names names;
    // The active layer is an index too, so it has to be worked out again. Dragging the active
    // layer from 1 to 3 makes it 3, and deleting the active index 3 of five makes it 2, the layer
    // below.
    int32_t activeAfter;
    // Links must name the same layer after indexes shift. Deleting index 3 of five turns a link to
    // 3 into -1 and a link to 4 into 3. Moving the bottom layer up swaps 0 and 1, so links {-1, 0,
    // 1} become {1, -1, 0}: the records change places and their targets are renumbered as well.
    std::vector<int32_t> linksAfter;
  } cases[] = {
      {"new empty layer above the active one",
       3,
       0,
       {-1, -1, 1},
       [](App& a, Session& s) { return AddEmptyMapLayer(*a.maps, s); },
       "New map layer",
       {"Layer 1", "Layer 4", "Layer 2", "Layer 3"},
       1,
       {-1, -1, -1, 2}},
      {"duplicate",
       3,
       1,
       {-1, -1, 2},
       [](App& a, Session& s) { return DuplicateMapLayer(*a.maps, s); },
       "Duplicate map layer",
       {"Layer 1", "Layer 2", "Layer 2 copy", "Layer 3"},
       2,
       {-1, -1, -1, 3}},
      {"delete the bottom layer",
       3,
       0,
       {-1, 0, -1},
       [](App& a, Session& s) { return DeleteMapLayer(*a.maps, s); },
       "Delete map layer",
       {"Layer 2", "Layer 3"},
       0,
       {-1, -1}},
      {"delete layer 3 of 5",
       5,
       3,
       {-1, 3, -1, -1, 4},
       [](App& a, Session& s) { return DeleteMapLayer(*a.maps, s); },
       "Delete map layer",
       {"Layer 1", "Layer 2", "Layer 3", "Layer 5"},
       2,
       {-1, -1, -1, 3}},
      {"move up",
       3,
       0,
       {-1, 0, 1},
       [](App& a, Session& s) { return MoveMapLayerOnePlace(*a.maps, s, true); },
       "Move map layer",
       {"Layer 2", "Layer 1", "Layer 3"},
       1,
       {1, -1, 0}},
      {"move down",
       3,
       2,
       {2, -1, -1},
       [](App& a, Session& s) { return MoveMapLayerOnePlace(*a.maps, s, false); },
       "Move map layer",
       {"Layer 1", "Layer 3", "Layer 2"},
       1,
       {1, -1, -1}},
      {"drag 1 onto 3",
       4,
       1,
       {3, -1, -1, -1},
       [](App& a, Session& s) { return MoveMapLayerTo(*a.maps, s, 1, 3); },
       "Move map layer",
       {"Layer 1", "Layer 3", "Layer 4", "Layer 2"},
       3,
       {2, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new app for each row, so the undo list starts empty and the single step counted below
    // belongs to this edit.
    PanelMapApp t(c.count, c.active);
    // Written straight into the records, which makes no step, so undoing the edit has to come back
    // to exactly these links.
    for (size_t i = 0; i < c.links.size(); ++i) t.data().layers[i].linkedLayer = c.links[i];
    const Names before = t.Names();
    const std::vector<int32_t> tilesBefore = t.FirstTiles();
    ASSERT_TRUE(c.edit(t.app, *t.map));
    EXPECT_EQ(t.Names(), c.names);
    EXPECT_EQ(t.data().activeLayer, c.activeAfter);
    EXPECT_EQ(t.Links(), c.linksAfter);
    EXPECT_EQ(t.LastLabel(), c.label);
    // The order, the active layer and the links change in one step. A second step would leave the
    // single Undo below halfway.
    EXPECT_EQ(t.UndoLabels().size(), 1u);
    EXPECT_TRUE(t.head().changed);
    // The stamps run parallel to the layers, so an edit that adds or removes a layer must do the
    // same to them.
    EXPECT_EQ(t.data().layerStamps.size(), t.data().layers.size());
    // Each record kept its own grid (a new layer is empty, a copy has its original's cells).
    const std::vector<int32_t> tilesAfter = t.FirstTiles();
    for (size_t i = 0; i < c.names.size(); ++i) {
      const std::string& name = c.names[i];
      // Only the rows with three layers create "Layer 4" as a new one. In the drag row, which
      // starts with four, it is an original layer and has to keep its tile.
      if (name == "Layer 4" && c.count == 3) {
        EXPECT_EQ(tilesAfter[i], -1);
        EXPECT_EQ(LayerTileMap(*t.map, int32_t(i)).width, 10);
      } else {
        // stoi stops at the first character that is no digit, so "Layer 2 copy" gives "2 copy",
        // then 2, then index 1: a copy is compared with its original.
        const int32_t original = std::stoi(name.substr(6)) - 1;
        EXPECT_EQ(tilesAfter[i], tilesBefore[size_t(original)]) << name;
      }
    }
    t.undo().Undo();
    EXPECT_EQ(t.Names(), before);
    EXPECT_EQ(t.data().activeLayer, c.active);
    EXPECT_EQ(t.Links(), c.links);
    EXPECT_EQ(t.FirstTiles(), tilesBefore);
    t.undo().Redo();
    EXPECT_EQ(t.Names(), c.names);
    // Redo must bring back the grids as well as the names, including the -1 of a new empty layer.
    EXPECT_EQ(t.FirstTiles(), tilesAfter);
  }
}

TEST(MapLayersPanelEdits, DuplicatingAnObjectLayerGivesTheCopiesTheirOwnIds) {
  // Ids are unique on a map: the tool, the editor and the commands find an
  // object by its id, so a copy sharing its original's id would be unreachable.
  PanelMapApp t(2, 1);
  ObjectLayerPart objects;
  // The ids leave gaps on purpose. The copies are expected to get 8 and 9, counting on from the
  // highest id 7 instead of filling the unused 1 and 2.
  for (const int32_t id : {3, 7}) {
    MapObject o;
    o.id = id;
    o.name = "Door " + std::to_string(id);
    objects.objects.push_back(o);
  }
  t.data().layers[1].content = objects;
  ASSERT_TRUE(DuplicateMapLayer(*t.app.maps, *t.map));
  ASSERT_EQ(t.data().layers.size(), 3u);
  // The copy of the active layer 1 lands right above it, at index 2, and keeps the order of its
  // objects.
  const std::vector<MapObject>& copies = MapLayerObjects(t.data().layers[2]);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].id, 8);
  EXPECT_EQ(copies[1].id, 9);
  EXPECT_EQ(copies[0].name, "Door 3");
  EXPECT_EQ(copies[1].name, "Door 7");
  // A place is the layer's index, then the object's index in that layer. The originals must still
  // be found on layer 1 by their old ids.
  EXPECT_EQ(FindMapObject(t.data().layers, 3), (MapObjectPlace{1, 0}));
  EXPECT_EQ(FindMapObject(t.data().layers, 7), (MapObjectPlace{1, 1}));
  EXPECT_EQ(FindMapObject(t.data().layers, 8), (MapObjectPlace{2, 0}));
  EXPECT_EQ(FindMapObject(t.data().layers, 9), (MapObjectPlace{2, 1}));
  t.undo().Undo();
  EXPECT_EQ(t.data().layers.size(), 2u);
}

// A refused edit returns false and leaves no trace: same names, no undo step, and a map that still
// counts as saved.
TEST(MapLayersPanelEdits, LimitsRefuseWithoutAStep) {
  struct Case {
    const char* what;
    size_t count;
    int32_t active;
    // Each row sits right at a limit: 16 layers for adding, one layer for deleting, index 3 in a
    // list of three, or a value the fixture already has, such as 10 x 10 cells or tile set 0.
    std::function<bool(App&, Session&)> edit;
  } cases[] = {
      {"+ at 16", 16, 3, [](App& a, Session& s) { return AddEmptyMapLayer(*a.maps, s); }},
      {"duplicate at 16", 16, 3, [](App& a, Session& s) { return DuplicateMapLayer(*a.maps, s); }},
      {"another tile set at 16", 16, 3,
       [](App& a, Session& s) { return AddMapLayerWithTileSet(*a.maps, s, 0, 8, 8, 4, 4); }},
      {"delete the only layer", 1, 0, [](App& a, Session& s) { return DeleteMapLayer(*a.maps, s); }},
      {"up from the top", 3, 2, [](App& a, Session& s) { return MoveMapLayerOnePlace(*a.maps, s, true); }},
      {"down from the bottom", 3, 0, [](App& a, Session& s) { return MoveMapLayerOnePlace(*a.maps, s, false); }},
      {"drop on its own row", 3, 0, [](App& a, Session& s) { return MoveMapLayerTo(*a.maps, s, 1, 1); }},
      {"drop from outside the list", 3, 0, [](App& a, Session& s) { return MoveMapLayerTo(*a.maps, s, 3, 0); }},
      {"same size", 3, 0, [](App& a, Session& s) { return ResizeActiveMapLayer(*a.maps, s, 10, 10); }},
      {"repeat on a tile layer", 3, 0, [](App& a, Session& s) { return SetImageLayerRepeat(*a.maps, s, true, false); }},
      {"the tile set it has", 3, 0, [](App& a, Session& s) { return SetActiveLayerTileSet(*a.maps, s, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelMapApp t(c.count, c.active);
    const std::vector<std::string> names = t.Names();
    EXPECT_FALSE(c.edit(t.app, *t.map));
    EXPECT_EQ(t.Names(), names);
    EXPECT_TRUE(t.UndoLabels().empty());
    EXPECT_FALSE(t.head().changed);
  }
  // During a stroke the list stays as it is.
  PanelMapApp t(3, 0);
  // With three layers both edits would otherwise go through, as neither the 16-layer limit nor the
  // single-layer rule applies. The refusals can therefore only come from the stroke.
  t.app.strokes->tools.strokeActive = true;
  EXPECT_FALSE(AddEmptyMapLayer(*t.app.maps, *t.map));
  EXPECT_FALSE(DeleteMapLayer(*t.app.maps, *t.map));
  EXPECT_EQ(t.data().layers.size(), 3u);
}

TEST(MapLayersPanelEdits, NewLayerWithAnotherTileSetAndLayerSteps) {
  PanelMapApp t(2, 0);
  // Nothing is drawn in this test, so the copies are filled in by hand. Without entries here, the
  // check for an empty list below would prove nothing.
  t.data().layerGpuCopies.resize(2);
  t.data().layerGpuCopies[0].made = true;
  // Sizes are held, not refused. The tile height 300 becomes 256 and the width 70000 becomes
  // 65535. At that width 16,777,216 cells allow 256 rows (16,776,960 cells), while 257 rows would
  // be 16,842,495, so the height 300 becomes 256 too.
  ASSERT_TRUE(AddMapLayerWithTileSet(*t.app.maps, *t.map, t.tiles->id, 16, 300, 70000, 300));
  EXPECT_EQ(t.LastLabel(), "New map layer");
  EXPECT_EQ(t.data().activeLayer, 1);
  // The number is the count of layers before the edit plus one, not the place in the list: the
  // layer sits at index 1 but is called "Layer 3".
  EXPECT_EQ(t.data().layers[1].name, "Layer 3");
  // The caller passes a session id, but the layer stores the tile set's handle.
  EXPECT_EQ(t.data().layers[1].tileSet, t.tiles->tileSetHandle);
  const TileMap& live = t.data().liveMap;
  EXPECT_EQ(live.tileWidth, 16);
  EXPECT_EQ(live.tileHeight, 256);
  EXPECT_EQ(live.width, 65535);
  EXPECT_EQ(live.height, 256);
  EXPECT_TRUE(t.data().layerGpuCopies.empty());  // every layer is made again on the card

  // "Layer size": the top-left block stays, new cells are empty, undo brings the rest back.
  PanelMapApp s(2, 1);
  ASSERT_TRUE(ResizeActiveMapLayer(*s.app.maps, *s.map, 70000, 300));
  EXPECT_EQ(s.data().liveMap.width, 65535);
  EXPECT_EQ(s.data().liveMap.height, 256);
  // Cell 9, 9 is the last one of the old 10 x 10 block and keeps tile 1. Column 10 is the first
  // new one and is empty, which is tile -1.
  EXPECT_EQ(s.data().liveMap.At(9, 9).tile, 1);
  EXPECT_EQ(s.data().liveMap.At(10, 9).tile, -1);
  ASSERT_TRUE(ResizeActiveMapLayer(*s.app.maps, *s.map, 4, 3));
  EXPECT_EQ(s.data().liveMap.cells.size(), 12u);
  EXPECT_EQ(s.LastLabel(), "Layer size");
  // One Undo for each resize. Shrinking to 4 x 3 dropped cells, so the comparison of the whole
  // grid shows that the steps kept them.
  s.undo().Undo();
  s.undo().Undo();
  EXPECT_EQ(s.data().liveMap, PanelGrid(10, 10, 1, 8));

  // "Layer tile set" and "Image layer repeat".
  ASSERT_TRUE(SetActiveLayerTileSet(*s.app.maps, *s.map, s.tiles->id));
  EXPECT_EQ(s.data().layers[1].tileSet, s.tiles->tileSetHandle);
  // A path is put in by hand so that the next call has both a handle and a path to clear.
  s.data().layers[1].tileSetPath = "tiles.png";
  ASSERT_TRUE(SetActiveLayerTileSet(*s.app.maps, *s.map, 0));
  EXPECT_FALSE(s.data().layers[1].tileSet);
  EXPECT_TRUE(s.data().layers[1].tileSetPath.empty());
  EXPECT_EQ(s.LastLabel(), "Layer tile set");
  // The repeat setting is refused on a tile layer, so the layer has to become an image layer
  // first.
  s.data().layers[1].content = ImageLayerPart{};
  // The order of these rows matters, since a call that changes nothing returns false and would end
  // the test. Going from both axes to neither still counts as a change: the axes stay 3, but wrap
  // goes off.
  struct Repeat {
    bool across, down, wrap;
    uint8_t axes;
  } repeats[] = {{true, false, true, 1}, {false, true, true, 2}, {true, true, true, 3}, {false, false, false, 3}};
  for (const Repeat& r : repeats) {
    ASSERT_TRUE(SetImageLayerRepeat(*s.app.maps, *s.map, r.across, r.down));
    EXPECT_EQ(s.data().layers[1].wrap, r.wrap);
    EXPECT_EQ(s.data().layers[1].wrapAxes, r.axes);
    EXPECT_EQ(s.LastLabel(), "Image layer repeat");
  }
}

// The rows share one map and their changes add up, so "link to itself" starts from the link to 0
// set just before it. They all set layer 2 while layer 1 is active, which shows that the setters
// go by index.
TEST(MapLayersPanelEdits, SettingsSetDirectlyMarkTheMapUnsavedWithoutASteps) {
  PanelMapApp t(3, 1);
  struct Case {
    const char* what;
    std::function<void(Session&)> set;
    std::function<bool(const MapLayerInfo&)> check;
    bool changed;
  } cases[] = {
      {"hide", [](Session& s) { SetMapLayerVisible(s, 2, false); }, [](const MapLayerInfo& l) { return !l.visible; },
       true},
      {"lock", [](Session& s) { SetMapLayerLocked(s, 2, true); }, [](const MapLayerInfo& l) { return l.locked; }, true},
      {"grid (a view setting)", [](Session& s) { SetMapLayerGrid(s, 2, false); },
       [](const MapLayerInfo& l) { return !l.showGrid; }, false},
      {"name", [](Session& s) { SetMapLayerName(s, 2, "Sky"); }, [](const MapLayerInfo& l) { return l.name == "Sky"; },
       true},
      {"scroll held", [](Session& s) { SetMapLayerScroll(s, 2, -90000000, 5); },
       [](const MapLayerInfo& l) { return l.scrollX == -67108864 && l.scrollY == 5; }, true},
      {"opacity held", [](Session& s) { SetMapLayerOpacity(s, 2, 1); },
       [](const MapLayerInfo& l) { return l.opacity == 5; }, true},
      {"wrap", [](Session& s) { SetMapLayerWrap(s, 2, true); },
       [](const MapLayerInfo& l) { return l.wrap && l.wrapAxes == 3; }, true},
      {"link", [](Session& s) { SetMapLayerLink(s, 2, 0); }, [](const MapLayerInfo& l) { return l.linkedLayer == 0; },
       true},
      {"link to itself is none", [](Session& s) { SetMapLayerLink(s, 2, 2); },
       [](const MapLayerInfo& l) { return l.linkedLayer == -1; }, true},
      {"ratios held", [](Session& s) { SetMapLayerRatios(s, 2, 9.0f, 0.5f); },
       [](const MapLayerInfo& l) { return l.ratioX == 4.0f && l.ratioY == 0.5f; }, true},
      {"stop following a map", [](Session& s) { KeepShownMapCells(s, 2); },
       [](const MapLayerInfo& l) { return l.shownMapId == 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before has usually set the flag. Without clearing it, the grid row, which must leave
    // the map saved, would fail.
    t.head().changed = false;
    c.set(*t.map);
    EXPECT_TRUE(c.check(t.data().layers[2]));
    EXPECT_EQ(t.head().changed, c.changed);
    EXPECT_TRUE(t.UndoLabels().empty());
  }
  const uint64_t counter = t.data().mapChangeCounter;
  SetMapLayerOwnColours(*t.map, 2, true);
  EXPECT_TRUE(t.data().layers[2].ownColours);
  // The layer's cells stay the same, but it has to be drawn again, and the change counter going up
  // by one is the sign of that.
  EXPECT_EQ(t.data().mapChangeCounter, counter + 1);
  SetMapLayerVisible(*t.map, 7, false);  // outside the list: nothing

  // The offset in cells is the scroll the other way round, in whole cells.
  EXPECT_EQ(MapLayerOffsetCells(-20, 8), 2);
  // Division truncates toward zero in both directions: 20 / 8 gives 2 and so -2, and -20 / 8 gives
  // -2 and so 2. Rounding down would make the second one 3.
  EXPECT_EQ(MapLayerOffsetCells(20, 8), -2);
  // A cell size of 0 counts as 1, which avoids dividing by zero: -(-20 / 1) is 20.
  EXPECT_EQ(MapLayerOffsetCells(-20, 0), 20);
  // Cells become pixels with the sign turned round: 3 cells of 8 pixels give a scroll of -24, and
  // -1 cell gives 8.
  SetMapLayerOffsetCells(*t.map, 2, 3, -1);
  EXPECT_EQ(t.data().layers[2].scrollX, -24);
  EXPECT_EQ(t.data().layers[2].scrollY, 8);
  t.data().liveMap.tileWidth = 65535;  // big cells: the scroll is held to its range, not wrapped
  // 65535 cells of 65535 pixels make 4,294,836,225, which does not fit in 32 bits. The product has
  // to be worked out in a wider type before it is held to the range.
  SetMapLayerOffsetCells(*t.map, 2, 65535, 0);
  EXPECT_EQ(t.data().layers[2].scrollX, -67108864);
}

TEST(MapLayersPanelEdits, KeepingTheTileSetsInsideTheMap) {
  PanelMapApp t(2, 0);
  // An open picture that neither the map nor a layer draws from. It must keep owner 0 while the
  // others are taken in.
  Session* other = t.app.AddSession(testing::PalettePicture(16, 8, kPanelColours));
  Session* layerTiles = t.app.AddSession(testing::PalettePicture(16, 8, kPanelColours));
  t.data().layers[1].tileSet = layerTiles->tileSetHandle;
  SetKeepTileSetsInside(*t.app.maps, *t.map, true);
  EXPECT_TRUE(t.data().embedTileSets);
  EXPECT_TRUE(t.head().changed);
  EXPECT_EQ(t.tiles->ownerSessionId, t.map->id);
  EXPECT_EQ(layerTiles->ownerSessionId, t.map->id);
  EXPECT_EQ(other->ownerSessionId, 0);
  // Clearing it lets go of this map's tile sets, never of another map's.
  layerTiles->ownerSessionId = 999;
  // Only pictures owned by this very map are let go: the map's tile set goes back to 0, while the
  // one marked 999 stays as it is.
  SetKeepTileSetsInside(*t.app.maps, *t.map, false);
  EXPECT_FALSE(t.data().embedTileSets);
  EXPECT_EQ(t.tiles->ownerSessionId, 0);
  EXPECT_EQ(layerTiles->ownerSessionId, 999);
}

TEST(MapLayersPanelText, LabelsAndNumbers) {
  MapLayerInfo layer;
  layer.name = "Sky";
  EXPECT_EQ(MapLayerRowLabel(layer), "Sky");
  // Index 0 is a real link to the bottom layer. Only negative numbers mean no link, so a test for
  // nonzero would lose this label.
  layer.linkedLayer = 0;
  EXPECT_EQ(MapLayerRowLabel(layer), "Sky  (linked)");
  layer.content = ImageLayerPart{};
  EXPECT_EQ(MapLayerRowLabel(layer), "Sky  (picture)  (linked)");
  // The content is one part at a time, so giving the layer objects replaces the picture and its
  // label.
  layer.content = ObjectLayerPart{};
  layer.linkedLayer = -1;
  EXPECT_EQ(MapLayerRowLabel(layer), "Sky  (objects)");

  std::vector<MapLayerInfo> layers(2);
  layers[0].name = "Ground";
  layers[1].linkedLayer = 0;
  EXPECT_EQ(MapLayerLinkPreview(layers, 1), "Follows Ground");
  // With two layers, index 5 points at nothing. The preview must check the range before it looks
  // up a name.
  layers[1].linkedLayer = 5;
  EXPECT_EQ(MapLayerLinkPreview(layers, 1), "Not linked");
  EXPECT_EQ(MapLayerLinkPreview(layers, 0), "Not linked");

  // A 320 x 200 map, tiles 16 x 16, no stored cells: 20 x 13.
  EXPECT_EQ(NewLayerCellsShown(0, 320, 16), 20);
  // 200 / 16 is 12.5 and is rounded up, so the last row of cells covers the rest of the picture.
  EXPECT_EQ(NewLayerCellsShown(0, 200, 16), 13);
  EXPECT_EQ(NewLayerCellsShown(7, 200, 16), 7);

  TileMap grid;
  grid.tileWidth = grid.tileHeight = 16;
  EXPECT_EQ(TileArtText(grid), "Tiles 16 x 16 in the tile set");
  // Only the art height is set. The width is left unset and shows as the cell's own 16.
  grid.artHeight = 32;
  EXPECT_EQ(TileArtText(grid), "Tall tiles: 16 x 32 in the tile set");
  // Each side is held to 1..1024 on its own, so 2000 becomes 1024 and 0 becomes 1. The text is
  // compared exactly, with h before w.
  EXPECT_EQ(TileArtCommandLine(2000, 0), "map.tile_art h=1 w=1024");
}

TEST(MapLayerCommands, AnswersAndRefusals) {
  struct Case {
    const char* line;
    size_t layers;
    bool ok;
    // Answers give the layer's index from 0 next to its name, which counts from 1, hence "Layer 1,
    // \"Layer 2\"." for the second layer.
    const char* message;
    const char* label;  // the step made, "" none
  } cases[] = {
      {"map.tile_art w=16 h=16", 2, true, "Ordinary tiles.", "Tall tiles"},
      {"map.tile_art w=16 h=32", 2, true, "Tall tiles 16 x 32 on 16 x 16 cells.", "Tall tiles"},
      {"map.tile_art w=16 h=32 layer=1", 2, true, "Tall tiles 16 x 32 on 16 x 16 cells.", "Tall tiles"},
      {"map.tile_art w=16 h=16 layer=5", 2, false, "There's no layer 5.", ""},
      {"map.layer wrap=true", 2, true, "Layer 0: repeats, scrolled 0, 0.", ""},
      {"map.layer layer=1 name=", 2, true, "Layer 1: doesn't repeat, scrolled 0, 0.", ""},
      {"map.layer layer=2", 2, false, "There's no layer 2.", ""},
      {"map.layer_add", 1, true, "Layer 1, \"Layer 2\".", "New map layer"},
      {"map.layer_add name=Trees", 2, true, "Layer 1, \"Trees\".", "New map layer"},
      {"map.layer_add", 16, false, "A map has 16 layers at most.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Cells of 16 pixels make w=16 h=16 the size of the cell itself, which means ordinary tiles.
    // That command still makes its step, even though the layer had ordinary tiles before.
    PanelMapApp t(c.layers, 0, 16);
    const std::vector<std::string> names = t.Names();
    const cmd::Result r = t.app.RunCommandLine(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    // An empty label means no step was made. This holds for refusals and also for map.layer, which
    // sets its values directly.
    EXPECT_EQ(t.LastLabel(), c.label);
    if (!c.ok) { EXPECT_EQ(t.Names(), names); }
  }

  // The art size on the layer named, its undo, and the layer-1 name kept by an empty name.
  PanelMapApp t(2, 0, 16);
  ASSERT_TRUE(t.app.RunCommandLine("map.tile_art w=16 h=32 layer=1").ok);
  EXPECT_EQ(LayerTileMap(*t.map, 1).artHeight, 32);
  // Layer 1 is not the active one, so the edit must reach its stored grid and leave the live grid
  // of layer 0 alone.
  EXPECT_EQ(t.data().liveMap.artHeight, 0);
  ASSERT_TRUE(t.app.RunCommandLine("map.tile_art w=16 h=16 layer=1").ok);
  // Ordinary tiles are stored as art size 0, not as a copy of the cell size 16.
  EXPECT_EQ(LayerTileMap(*t.map, 1).artHeight, 0);
  t.undo().Undo();
  EXPECT_EQ(LayerTileMap(*t.map, 1).artHeight, 32);
  EXPECT_TRUE(t.app.RunCommandLine("map.layer layer=1 name= scroll_x=-16").ok);
  EXPECT_EQ(t.data().layers[1].name, "Layer 2");
  EXPECT_TRUE(t.head().changed);

  // map.layer_add with layer 0 active on three layers, layer 2 following layer 1.
  PanelMapApp u(3, 0);
  u.data().layers[2].linkedLayer = 1;
  ASSERT_TRUE(u.app.RunCommandLine("map.layer_add").ok);
  EXPECT_EQ(u.Names(), (std::vector<std::string>{"Layer 1", "Layer 4", "Layer 2", "Layer 3"}));
  // The new layer goes in at index 1, so the followed layer moves from 1 to 2 and its follower
  // from 2 to 3.
  EXPECT_EQ(u.data().layers[3].linkedLayer, 2);

  // On a picture the map ready check refuses.
  u.app.workspace.activeView = u.app.NewView(u.tiles);
  const cmd::Result picture = u.app.RunCommandLine("map.layer_add");
  EXPECT_FALSE(picture.ok);
  EXPECT_NE(picture.message.find("this isn't a tile map."), std::string::npos) << picture.message;
}

TEST(MapLayersPanelEdits, CtrlHTogglesTheFocusOnAMap) {
  PanelMapApp t(2, 0);
  KeyInput keys;
  keys.ctrl = true;
  // Answers yes for 'h' on every call, so each RunShortcuts below counts as a new press of Ctrl+H
  // and switches the focus over once.
  keys.pressed = [](int32_t key, bool) { return key == 'h'; };
  ASSERT_TRUE(RunShortcuts(t.app, keys));
  EXPECT_TRUE(t.app.maps->layersPanel.focusActiveLayer);
  EXPECT_EQ(t.app.shell.status.text, "Focus: the other layers are dimmed (Ctrl+H again to show them as they are).");
  ASSERT_TRUE(RunShortcuts(t.app, keys));
  EXPECT_FALSE(t.app.maps->layersPanel.focusActiveLayer);
  EXPECT_EQ(t.app.shell.status.text, "Focus off.");
}

}  // namespace
}  // namespace qrl
