// New tile maps, a map's tile sets and superimposed maps on a headless App:
// maps made from a tile set (sizes, names, the document), the New tile map
// dialog's opener, changing the tile set with undo, superimposing with its
// refusals, the overlay link kept in step and dropped, copying a map in
// without losing the other map's work, and the map.new and
// tiles.shape_template commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/files/files_module.h"
#include "app/maps/maps_module.h"
#include "app/palettes/palette_panel.h"
#include "app/strokes/strokes_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/map_layers.h"
#include "document/project_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A headless App with a 128 x 64 palette picture as the tile set (grid 16 x
// 16: 32 tiles) and a way to make maps from it.
struct MapMaking : testing::HeadlessApp {
  Session* tiles = nullptr;
  MapMaking() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = Open(testing::BlankPicture(128, 64, 16));
    tiles->gridWidth = tiles->gridHeight = 16;
  }
  Session* MakeMap(int32_t w, int32_t h, int32_t tw = 16, int32_t th = 16, Session* from = nullptr) {
    TileMap map;
    map.tileWidth = tw;
    map.tileHeight = th;
    map.width = w;
    map.height = h;
    return app.maps->NewMapSession(from ? *from : *tiles, map);
  }
  // Gives the map `n` layers (each 4 x 3 cells, tile i in cell (0, 0) of
  // layer i), layer 0 active.
  static void GiveLayers(Session& map, int32_t n) {
    std::vector<MapLayerInfo> layers(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      layers[size_t(i)].name = "L" + std::to_string(i);
      layers[size_t(i)].map = map.map->liveMap;
      layers[size_t(i)].map.Reset(4, 3);
      layers[size_t(i)].map.Set(0, 0, TileCell{i, 0, 0, 0, 0, 0, 0});
    }
    SetMapLayers(*map.map, std::move(layers), 0);
  }
};

TEST(NewMaps, SizesAreClampedAndTheDocumentHoldsNoPixels) {
  struct Case {
    int32_t w, h, wantW, wantH;
  };
  for (const Case& c : {Case{70000, 70000, 65535, 256}, Case{4096, 4097, 4096, 4096}, Case{0, -5, 1, 1},
                        Case{1000, 1000, 1000, 1000}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    MapMaking f;
    Session* map = f.MakeMap(c.w, c.h);
    const TileMap& live = map->map->liveMap;
    EXPECT_EQ(live.width, c.wantW);
    EXPECT_EQ(live.height, c.wantH);
    ASSERT_EQ(live.cells.size(), size_t(c.wantW) * size_t(c.wantH));
    EXPECT_EQ(live.cells.front(), EmptyTileCell());
    EXPECT_EQ(live.cells.back(), EmptyTileCell());
    const CanvasHead& d = map->Head();
    EXPECT_EQ(d.width, c.wantW * 16);
    EXPECT_EQ(d.height, c.wantH * 16);
    EXPECT_EQ(map->document, nullptr);  // a map holds no picture
    EXPECT_EQ(d.mode.name, "Tile map");
    EXPECT_FALSE(d.mode.HasCells());
    EXPECT_TRUE(d.changed);
    EXPECT_TRUE(d.copper.on);
    EXPECT_TRUE(map->Kind().Has(ContentPart::Map));
    EXPECT_EQ(map->map->tileSet, f.tiles->tileSetHandle);
    ASSERT_EQ(map->map->layers.size(), 1u);
    EXPECT_EQ(map->map->layers[0].name, "Layer 1");
    EXPECT_TRUE(map->gridShown);
    EXPECT_EQ(f.app.ActiveSession(), map);
    EXPECT_EQ(f.app.shell.status.text,
              "Right-click a tile on the map (or drag) to pick it up as a brush, or choose one in the Tiles panel; "
              "left button paints.");
  }
}

TEST(NewMaps, NamesFollowTheTileSetAndNeverRepeat) {
  MapMaking f;
  f.tiles->name = "Untitled 1";
  EXPECT_EQ(f.MakeMap(4, 4)->DisplayName(), "Untitled 1 map");
  EXPECT_EQ(f.MakeMap(4, 4)->DisplayName(), "Untitled 1 map 2");
  EXPECT_EQ(f.MakeMap(4, 4)->DisplayName(), "Untitled 1 map 3");
  f.tiles->Head().path = "/levels/forest.qrx";
  EXPECT_EQ(f.MakeMap(4, 4)->DisplayName(), "forest.qrx map");
}

TEST(NewMaps, TheDialogOpensWithTheCanvasInFrontsTilesOrSaysWhyNot) {
  struct Case {
    int32_t grid, tw, mapW, mapH;
  };
  for (const Case& c : {Case{8, 8, 64, 48}, Case{1, 1, 256, 256}, Case{16, 16, 32, 24}}) {
    MapMaking f;
    f.tiles->gridWidth = f.tiles->gridHeight = c.grid;
    f.app.maps->OpenNewTileMapDialog();
    const NewTileMapChoices& n = f.app.maps->newTileMap;
    EXPECT_TRUE(n.openRequest);
    EXPECT_EQ(n.tileSetId, f.tiles->id);
    EXPECT_EQ(n.tileWidth, c.tw);
    EXPECT_EQ(n.mapWidth, c.mapW);
    EXPECT_EQ(n.mapHeight, c.mapH);
  }
  // From a map: its tile set, tile size, shape and size.
  MapMaking f;
  Session* map = f.MakeMap(40, 30, 8, 12);
  map->map->liveMap.shape.kind = MapShape::kIsometric;
  f.app.maps->OpenNewTileMapDialog();
  const NewTileMapChoices& n = f.app.maps->newTileMap;
  EXPECT_EQ(n.tileSetId, f.tiles->id);
  EXPECT_EQ(n.tileWidth, 8);
  EXPECT_EQ(n.tileHeight, 12);
  EXPECT_EQ(n.mapWidth, 40);
  EXPECT_EQ(n.mapHeight, 30);
  EXPECT_EQ(n.shape.kind, MapShape::kIsometric);
  // A map whose tile set is closed.
  f.app.maps->newTileMap.openRequest = false;
  map->map->tileSet = TileSetHandle(999);
  f.app.maps->OpenNewTileMapDialog();
  EXPECT_FALSE(f.app.maps->newTileMap.openRequest);
  EXPECT_EQ(f.app.shell.status.text,
            "This map's tile set isn't open: open it first (or make a map from any palette picture).");
}

// Closing a tile set's canvas leaves the links of the maps that use it as
// they were; a link to it finds nothing from then on (a layer with a tile
// set of its own does not fall back to the map's), also once the picture is
// open again in another canvas.
TEST(MapTileSets, AClosedTileSetKeepsItsLinksWhichFindNothing) {
  MapMaking f;
  Session* map = f.MakeMap(4, 4);
  MapMaking::GiveLayers(*map, 2);
  Session* own = f.Open(testing::BlankPicture(32, 32, 4));
  map->map->layers[1].tileSet = own->tileSetHandle;
  const MapData links = *map->map;
  ASSERT_EQ(f.app.maps->LayerTileSet(*map, 0), f.tiles);
  ASSERT_EQ(f.app.maps->LayerTileSet(*map, 1), own);
  auto close = [&f](Session* s) {
    for (const auto& v : f.app.workspace.views)
      if (v->session == s) return f.app.canvases->CloseViewWithoutAsking(v.get());
  };
  close(own);
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 1), nullptr);
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), f.tiles);
  close(f.tiles);
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), nullptr);
  EXPECT_TRUE(map->map->tileSet == links.tileSet && map->map->layers[1].tileSet == links.layers[1].tileSet);
  std::vector<std::vector<uint8_t>> store;
  for (const LayerSheet& sheet : f.app.maps->FlattenLayerSheets(*map, store)) EXPECT_EQ(sheet.pixels, nullptr);
  Session* again = f.Open(testing::BlankPicture(128, 64, 16));
  EXPECT_FALSE(again->tileSetHandle == links.tileSet);
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), nullptr);
  EXPECT_EQ(f.app.workspace.tileSets.Find(links.tileSet), nullptr);
}

// A map saved after its tile sets' canvases closed still names their files,
// and so does one whose tile sets were not found when it was opened: the
// names the map holds are written again, not left out.
TEST(MapTileSets, SavingAfterTheTileSetClosedStillNamesItsFile) {
  MapMaking f;
  Session* map = f.MakeMap(4, 4);
  MapMaking::GiveLayers(*map, 2);
  Session* own = f.Open(testing::BlankPicture(32, 32, 4));
  f.tiles->Head().path = "/t/tiles.qrx";
  own->Head().path = "/t/own.qrx";
  map->map->layers[1].tileSet = own->tileSetHandle;
  auto close = [&f](Session* s) {
    for (const auto& v : f.app.workspace.views)
      if (v->session == s) return f.app.canvases->CloseViewWithoutAsking(v.get());
  };
  close(own);
  close(f.tiles);
  SavedSessionState state = f.app.files->CaptureSessionState(map);
  EXPECT_EQ(state.map.tileSetPath, "/t/tiles.qrx");
  ASSERT_EQ(state.map.layers.size(), 2u);
  EXPECT_EQ(state.map.layers[1].tileSetPath, "/t/own.qrx");
  EXPECT_EQ(state.map.layers[0].tileSetPath, "");
  // Not found at opening: no link, the held names only.
  map->map->tileSet = TileSetHandle();
  map->map->layers[1].tileSet = TileSetHandle();
  state = f.app.files->CaptureSessionState(map);
  EXPECT_EQ(state.map.tileSetPath, "/t/tiles.qrx");
  EXPECT_EQ(state.map.layers[1].tileSetPath, "/t/own.qrx");
}

TEST(MapTileSets, AWholeMapChangeAndAOneLayerChangeUndoAndRedo) {
  MapMaking f;
  Session* map = f.MakeMap(4, 4);
  Session* other = f.Open(testing::BlankPicture(64, 64, 4));
  other->Head().path = "/t/other.qrx";
  CanvasHead& d = map->Head();
  const std::vector<Palette> old = d.palettes;
  uint64_t version = d.paletteVersion;

  // Whole map without the palette: the colours stay, the version moves.
  f.app.maps->ChangeMapTileSet(*map, *other, false, false);
  EXPECT_EQ(map->map->tileSet, other->tileSetHandle);
  EXPECT_EQ(d.palettes, old);
  EXPECT_GT(d.paletteVersion, version);
  EXPECT_EQ(f.app.shell.status.text, "\"Untitled 1 map\" is painted from \"other.qrx\" now.");
  EXPECT_EQ(map->map->tileSetPath, "/t/other.qrx");
  ASSERT_TRUE(map->undo.Undo());
  EXPECT_EQ(map->map->tileSet, f.tiles->tileSetHandle);
  EXPECT_EQ(map->map->tileSetPath, "");
  ASSERT_TRUE(map->undo.Redo());
  EXPECT_EQ(map->map->tileSet, other->tileSetHandle);
  ASSERT_TRUE(map->undo.Undo());

  // Whole map with the palette.
  f.app.maps->ChangeMapTileSet(*map, *other, false, true);
  EXPECT_EQ(d.palettes, other->Head().palettes);
  ASSERT_TRUE(map->undo.Undo());
  EXPECT_EQ(d.palettes, old);

  // One layer: its own link and file, undone back to the map's tile set.
  f.app.maps->ChangeMapTileSet(*map, *other, true, true);
  EXPECT_EQ(map->map->tileSet, f.tiles->tileSetHandle);
  EXPECT_EQ(map->map->layers[0].tileSet, other->tileSetHandle);
  EXPECT_EQ(map->map->layers[0].tileSetPath, "/t/other.qrx");
  EXPECT_EQ(d.palettes, old);
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), other);
  EXPECT_EQ(f.app.shell.status.text, "\"Untitled 1 map\" is painted from \"other.qrx\" now (the active layer).");
  EXPECT_EQ(map->undo.UndoList().back().label, "Change the tile set");
  ASSERT_TRUE(map->undo.Undo());
  EXPECT_FALSE(map->map->layers[0].tileSet);
  EXPECT_EQ(map->map->layers[0].tileSetPath, "");
  EXPECT_EQ(f.app.maps->LayerTileSet(*map, 0), f.tiles);
}

// The Change tile set dialog's Change is map.tile_set: one step by the
// tile-set link's scope, which undoes, redoes and plays back from a macro;
// a refusal says why and makes no step.
TEST(MapTileSets, ChangingTheTileSetIsOneCommandStep) {
  MapMaking f;
  Session* map = f.MakeMap(4, 4);
  Session* other = f.Open(testing::BlankPicture(64, 64, 4));
  other->Head().path = "/t/other.qrx";
  Session* photo = f.Open(testing::PhotoPicture(16, 16));
  photo->Head().path = "/t/photo.qrx";
  auto front = [&f](Session* s) {
    for (const auto& v : f.app.workspace.views)
      if (v->session == s) f.app.workspace.MakeActive(v.get());
  };
  front(map);
  struct Refusal {
    std::string line, message;
  } refusals[] = {
      {"map.tile_set tiles=nothing", "There's no open picture called \"nothing\"."},
      {"map.tile_set tiles=photo.qrx", "Tile sets are palette pictures: Image > Convert to a palette first."},
      {"map.tile_set tiles=\"" + f.tiles->DisplayName() + "\"",
       "\"" + f.tiles->DisplayName() + "\" is its tile set already."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.line);
    const cmd::Result result = f.app.RunCommandLine(r.line);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(r.message), std::string::npos) << result.message;
  }
  EXPECT_TRUE(map->undo.UndoList().empty());

  cmd::Registry& registry = f.app.commands.registry;
  ASSERT_TRUE(registry.RunLine("macro.record").ok);
  const cmd::Result changed = registry.RunLine("map.tile_set tiles=other.qrx layer_only=false use_palette=true");
  ASSERT_TRUE(changed.ok) << changed.message;
  ASSERT_EQ(registry.recorded.size(), 1u);
  const std::string macro = registry.recorded[0] + "\n";
  ASSERT_TRUE(registry.RunLine("macro.stop").ok);
  EXPECT_EQ(map->map->tileSet, other->tileSetHandle);
  EXPECT_EQ(map->Head().palettes, other->Head().palettes);
  ASSERT_EQ(map->undo.UndoList().size(), 1u);
  EXPECT_EQ(map->undo.UndoList().back().label, "Change the tile set");
  ASSERT_TRUE(map->undo.Undo());
  EXPECT_EQ(map->map->tileSet, f.tiles->tileSetHandle);
  EXPECT_EQ(map->Head().palettes, f.tiles->Head().palettes);
  ASSERT_TRUE(map->undo.Redo());
  EXPECT_EQ(map->map->tileSet, other->tileSetHandle);
  ASSERT_TRUE(map->undo.Undo());
  const cmd::Result played = registry.RunText(macro);
  ASSERT_TRUE(played.ok) << played.message;
  EXPECT_EQ(map->map->tileSet, other->tileSetHandle);
  EXPECT_EQ(map->map->tileSetPath, "/t/other.qrx");
}

TEST(Superimpose, RefusalsChangeNothing) {
  MapMaking f;
  Session* a = f.MakeMap(4, 3);
  Session* b = f.MakeMap(4, 3);
  EXPECT_EQ(f.app.maps->Superimpose(*a, *a, false, 100), "pick two different maps.");
  EXPECT_EQ(f.app.maps->Superimpose(*a, *f.tiles, false, 100), "pick two different maps.");
  MapMaking::GiveLayers(*a, 16);
  const size_t steps = a->undo.UndoList().size();
  EXPECT_EQ(f.app.maps->Superimpose(*a, *b, true, 50), "the map has as many layers as it can have (16).");
  EXPECT_EQ(a->map->layers.size(), 16u);
  // Every visible layer draws from a tile set that isn't open.
  MapMaking::GiveLayers(*a, 2);
  b->map->tileSet = TileSetHandle(999);
  EXPECT_EQ(f.app.maps->Superimpose(*a, *b, false, 100), "the other map has no layers showing.");
  EXPECT_EQ(a->map->layers.size(), 2u);
  EXPECT_EQ(a->undo.UndoList().size(), steps);
}

TEST(Superimpose, OnlyTheLowestVisibleLayersThatFitAreAddedOnTop) {
  MapMaking f;
  Session* a = f.MakeMap(4, 3);
  Session* b = f.MakeMap(4, 3);
  b->Head().path = "/m/level.qrx";
  MapMaking::GiveLayers(*a, 14);
  f.app.maps->SelectMapLayer(*a, 5);
  MapMaking::GiveLayers(*b, 6);
  b->map->layers[1].visible = false;  // visible: 0, 2, 3, 4, 5
  b->map->layers[0].scrollX = 100;
  f.app.maps->superimpose.cellX = 2;
  f.app.maps->superimpose.cellY = 1;
  EXPECT_EQ(f.app.maps->Superimpose(*a, *b, true, 40), "");
  ASSERT_EQ(a->map->layers.size(), 16u);
  EXPECT_EQ(a->map->activeLayer, 5);
  const MapLayerInfo& first = a->map->layers[14];
  const MapLayerInfo& second = a->map->layers[15];
  EXPECT_EQ(first.name, "level.qrx: L0");
  EXPECT_EQ(second.name, "level.qrx: L2");
  EXPECT_EQ(second.map.At(0, 0).tile, 2);
  // The canvas is fitted to the layers afterwards, which moves every layer
  // alike: the offsets from the map's own first layer are what count.
  EXPECT_EQ(first.scrollX - a->map->layers[0].scrollX, 100 - 32);
  EXPECT_EQ(second.scrollX - a->map->layers[0].scrollX, -32);
  EXPECT_EQ(first.scrollY - a->map->layers[0].scrollY, -16);
  EXPECT_EQ(first.opacity, 40);
  EXPECT_EQ(first.shownMapId, b->id);
  EXPECT_EQ(second.shownLayer, 2);
  EXPECT_EQ(first.tileSet, f.tiles->tileSetHandle);
  EXPECT_TRUE(first.ownColours);
  EXPECT_EQ(a->map->layerStamps.size(), 16u);
  EXPECT_EQ(a->undo.UndoList().back().label, "Superimpose a map");
  EXPECT_EQ(f.app.shell.status.text,
            "Showing level.qrx over Untitled 1 map (40% see-through, kept in step): 2 layers added in the Map layers "
            "panel.");
  ASSERT_TRUE(a->undo.Undo());
  EXPECT_EQ(a->map->layers.size(), 14u);
}

TEST(Superimpose, ACopyHasNoLinkAndOtherTileSizesAreNamed) {
  MapMaking f;
  Session* a = f.MakeMap(4, 3);
  Session* b = f.MakeMap(4, 3, 8, 8);
  b->Head().path = "/m/small.qrx";
  f.app.maps->superimpose.opacity = 30;
  EXPECT_EQ(f.app.maps->Superimpose(*a, *b, false, 30), "");
  ASSERT_EQ(a->map->layers.size(), 2u);
  EXPECT_EQ(a->map->layers[1].name, "small.qrx");
  EXPECT_EQ(a->map->layers[1].opacity, 100);
  EXPECT_EQ(a->map->layers[1].shownMapId, 0);
  EXPECT_EQ(a->map->layers[1].map.tileWidth, 8);
  EXPECT_EQ(a->undo.UndoList().back().label, "Copy a map in as layers");
  EXPECT_EQ(f.app.shell.status.text,
            "Showing small.qrx over Untitled 1 map (copied in): 1 layer added in the Map layers panel; its tiles are "
            "a different size, so they draw at their own size.");
}

TEST(Superimpose, AnOverlayFollowsItsMapAndKeepsItsCellsWhenTheMapCloses) {
  MapMaking f;
  Session* a = f.MakeMap(4, 3);
  Session* b = f.MakeMap(4, 3);
  MapMaking::GiveLayers(*b, 2);
  ASSERT_EQ(f.app.maps->Superimpose(*a, *b, true, 50), "");
  MapLayerInfo& shown = a->map->layers[2];  // b's layer 1
  ASSERT_EQ(shown.shownLayer, 1);

  // Painting the other map's layer 1 (not its active one) shows at the next sync.
  b->map->layers[1].map.Set(1, 1, TileCell{7, 0, 0, 0, 0, 0, 0});
  MarkMapLayerChanged(*b->map, 1, IntRect{1, 1, 1, 1});
  const uint64_t stamp = MapLayerChangeStamp(*a->map, 2);
  f.app.maps->SyncSuperimposedLayers(*a);
  EXPECT_EQ(shown.map.At(1, 1).tile, 7);
  EXPECT_NE(MapLayerChangeStamp(*a->map, 2), stamp);
  const uint64_t synced = MapLayerChangeStamp(*a->map, 2);
  f.app.maps->SyncSuperimposedLayers(*a);  // nothing new: nothing copied
  EXPECT_EQ(MapLayerChangeStamp(*a->map, 2), synced);

  // The active layer of the other map is read live; an active overlay takes
  // the cells into this map's live grid.
  f.app.maps->SelectMapLayer(*b, 1);
  f.app.maps->SelectMapLayer(*a, 2);
  b->map->liveMap.Set(2, 2, TileCell{9, 0, 0, 0, 0, 0, 0});
  MarkMapLayerChanged(*b->map, 1, IntRect{2, 2, 1, 1});
  f.app.maps->SyncSuperimposedLayers(*a);
  EXPECT_EQ(a->map->liveMap.At(2, 2).tile, 9);
  f.app.maps->SelectMapLayer(*a, 0);

  // Closing the other map: the link goes at the next sync, the cells stay.
  for (const auto& v : f.app.workspace.views)
    if (v->session == b) {
      f.app.canvases->CloseViewWithoutAsking(v.get());
      break;
    }
  ASSERT_EQ(FindSession(f.app.workspace.sessions, a->map->layers[2].shownMapId), nullptr);
  f.app.maps->SyncSuperimposedLayers(*a);
  EXPECT_EQ(a->map->layers[2].shownMapId, 0);
  EXPECT_EQ(a->map->layers[2].map.At(1, 1).tile, 7);
  EXPECT_EQ(a->map->layers[2].map.At(2, 2).tile, 9);
  // A layer index the other map no longer has drops the link too.
  Session* c = f.MakeMap(4, 3);
  MapMaking::GiveLayers(*c, 2);
  ASSERT_EQ(f.app.maps->Superimpose(*a, *c, true, 50), "");
  MapMaking::GiveLayers(*c, 1);
  f.app.maps->SyncSuperimposedLayers(*a);
  EXPECT_EQ(a->map->layers.back().shownMapId, 0);                        // showed c's layer 1
  EXPECT_EQ(a->map->layers[a->map->layers.size() - 2].shownMapId, c->id);  // c's layer 0 remains
}

TEST(Superimpose, CopyingInNeverClosesOrClearsUnsavedWork) {
  struct Case {
    const char* name;
    bool changed;
    bool hiddenLayer;
    bool closes;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {"saved and whole", false, false, true, ""},
      {"unsaved", true, false, false, " b.qrx stays open: it has unsaved changes."},
      {"saved, part left", false, true, false,
       " Not copied: 1 hidden layer. b.qrx stays open with what wasn't copied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapMaking f;
    Session* a = f.MakeMap(4, 3);
    Session* b = f.MakeMap(4, 3);
    MapMaking::GiveLayers(*b, 2);
    b->Head().path = "/m/b.qrx";
    b->Head().changed = c.changed;
    if (c.hiddenLayer) b->map->layers[1].visible = false;
    f.app.workspace.pendingCloses.clear();
    ASSERT_EQ(f.app.maps->CopyMapInAsLayers(*a, *b, true), "");
    EXPECT_EQ(b->Head().changed, c.changed);
    EXPECT_EQ(f.app.ActiveSession(), a);
    bool closing = false;
    for (View* v : f.app.workspace.pendingCloses) closing |= v->session == b;
    EXPECT_EQ(closing, c.closes);
    const std::string added = c.hiddenLayer ? "1 layer" : "2 layers";
    EXPECT_EQ(f.app.shell.status.text,
              "Showing b.qrx over Untitled 1 map (copied in): " + added + " added in the Map layers panel." + c.tail);
  }
  // What a copy leaves behind is named.
  MapMaking f;
  Session* a = f.MakeMap(4, 3);
  Session* b = f.MakeMap(4, 3);
  MapMaking::GiveLayers(*b, 3);
  b->map->layers[1].linkedLayer = 0;
  b->map->layers[2].properties.resize(1);
  b->Head().changed = false;
  ASSERT_EQ(f.app.maps->CopyMapInAsLayers(*a, *b, false), "");
  EXPECT_NE(f.app.shell.status.text.find(" Not copied: its properties, its layer links."), std::string::npos)
      << f.app.shell.status.text;
  EXPECT_TRUE(f.app.workspace.pendingCloses.empty());
}

TEST(MapMakingCommands, MapNewAnswersAndRefusesAsATableSays) {
  struct Case {
    const char* line;
    bool onMap;
    bool trueColour;
    bool ok;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"map.new", false, false, true, "New map, 32 x 24 tiles of 8 x 8 from \"Untitled 1\"."},
      {"map.new width=65535 height=65535", false, false, true,
       "New map, 65535 x 256 tiles of 8 x 8 from \"Untitled 1\"."},
      {"map.new width=10 height=5 tile_w=16 tile_h=32", false, false, true,
       "New map, 10 x 5 tiles of 16 x 32 from \"Untitled 1\"."},
      {"map.new width=4 height=4", true, false, true, "New map, 4 x 4 tiles of 16 x 16 from \"Untitled 1\"."},
      {"map.new", false, true, false, "Tile sets are palette pictures: Image > Convert to a palette first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    Session* tiles = f.Open(c.trueColour ? testing::PhotoPicture(64, 64) : testing::BlankPicture(64, 64, 16));
    tiles->gridWidth = tiles->gridHeight = 8;
    if (c.onMap) {
      TileMap map;
      map.tileWidth = map.tileHeight = 16;
      map.width = map.height = 2;
      f.app.maps->NewMapSession(*tiles, map);
    }
    const size_t before = f.app.workspace.sessions.size();
    const cmd::Result r = f.app.commands.registry.RunLine(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.app.workspace.sessions.size(), before + (c.ok ? 1 : 0));
    if (c.ok) {
      EXPECT_TRUE(f.app.ActiveSession()->Kind().Has(ContentPart::Map));
    }
  }
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  EXPECT_EQ(f.app.commands.registry.RunLine("map.new").message, "There's no picture or map open.");
  Session* tiles = f.Open(testing::BlankPicture(64, 64, 16));
  TileMap grid;
  grid.width = grid.height = 2;
  Session* map = f.app.maps->NewMapSession(*tiles, grid);
  map->map->tileSet = TileSetHandle(999);
  EXPECT_EQ(f.app.commands.registry.RunLine("map.new").message, "This map's tile set isn't open.");
  // The shape arguments.
  map->map->tileSet = tiles->tileSetHandle;
  ASSERT_TRUE(f.app.commands.registry.RunLine("map.new tile_w=32 tile_h=16 shape=brick").ok);
  EXPECT_EQ(f.app.ActiveSession()->map->liveMap.shape, (MapShape{MapShape::kHexagonal, 0, 0, 16}));
  f.app.workspace.activeView = f.view;  // the picture again: its shape is square
  ASSERT_TRUE(f.app.commands.registry.RunLine("map.new tile_w=15 tile_h=15 shape=hexagonal").ok);
  EXPECT_EQ(f.app.ActiveSession()->map->liveMap.shape.hexSide, 6);
}

TEST(MapMakingCommands, ShapeTemplatesTakeTheMapInFrontsShapeUnlessTold) {
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  EXPECT_EQ(f.app.commands.registry.RunLine("tiles.shape_template").message,
            "Open a picture or map first (the template takes its machine and colours).");
  Session* tiles = f.Open(testing::BlankPicture(64, 64, 16));
  cmd::Result r = f.app.commands.registry.RunLine("tiles.shape_template");
  ASSERT_TRUE(r.ok) << r.message;
  Session* made = f.app.ActiveSession();
  EXPECT_EQ(made->name, "square tiles");
  EXPECT_EQ(made->Head().width, 8 * 32);
  EXPECT_EQ(made->Head().height, 8 * 16);
  EXPECT_EQ(made->gridWidth, 32);
  EXPECT_EQ(made->gridHeight, 16);
  EXPECT_TRUE(made->gridShown);

  TileMap grid;
  grid.tileWidth = 32;
  grid.tileHeight = 16;
  grid.width = grid.height = 2;
  grid.shape = MapShape{MapShape::kHexagonal, 0, 0, 6};
  f.app.maps->NewMapSession(*tiles, grid);
  r = f.app.commands.registry.RunLine("tiles.shape_template shape=hexagonal count=4 columns=2");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.app.ActiveSession()->name, "hexagonal tiles");
  EXPECT_EQ(f.app.ActiveSession()->Head().width, 64);
  f.app.maps->NewMapSession(*tiles, grid);
  ASSERT_TRUE(f.app.commands.registry.RunLine("tiles.shape_template shape=brick stagger=columns").ok);
  EXPECT_EQ(f.app.ActiveSession()->name, "brick tiles");
}

// A new map saved as a project, opened again and saved again gives the same
// bytes.
TEST(NewMaps, ANewMapSavesAndReopensWithTheSameBytes) {
  testing::TempFolder folder("new_map");
  MapMaking f;
  f.tiles->document->layers[0].pixels.assign(f.tiles->Head().PixelCount(), 3);
  std::string error;
  const std::filesystem::path tilesPath = folder / "tiles.qrx";
  ASSERT_TRUE(f.app.files->SaveMapWithTileSet(f.tiles, tilesPath, error)) << error;
  f.tiles->Head().path = tilesPath;
  f.tiles->Head().changed = false;
  Session* map = f.MakeMap(20, 10);
  map->map->liveMap.Set(3, 4, TileCell{5, 1, 0, 0, 0, 0, 0});
  const std::filesystem::path first = folder / "level.qrx", second = folder / "again.qrx";
  ASSERT_TRUE(f.app.files->SaveMapWithTileSet(map, first, error)) << error;
  Session* opened = f.app.OpenFile(first.string());
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(opened->Kind().Has(ContentPart::Map));
  EXPECT_EQ(opened->map->tileSet, f.tiles->tileSetHandle);
  EXPECT_EQ(opened->map->liveMap.At(3, 4).tile, 5);
  // The file's blank tile gives way to the map's own head again.
  EXPECT_EQ(opened->Head().width, 20 * 16);
  EXPECT_EQ(opened->Head().height, 10 * 16);
  EXPECT_EQ(opened->document, nullptr);
  EXPECT_FALSE(opened->Head().changed);
  ASSERT_TRUE(f.app.files->SaveMapWithTileSet(opened, second, error)) << error;
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_FALSE(bytes(first).empty());
  EXPECT_EQ(bytes(first), bytes(second));
  if (getenv("QRL_KEEP_NEW_MAP")) {
    std::filesystem::copy_file(first, "/tmp/nm_first.qrx", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(second, "/tmp/nm_second.qrx", std::filesystem::copy_options::overwrite_existing);
  }
}

// A map's session holds its head (the tile set's colours, its size, its
// changed mark) and no picture. What general code did through the picture
// it held is done through the head: an unsaved map is still unsaved to a
// caller who can't answer the close question, a picture step says why it
// can't act on it, and a click on one of its colours picks that colour.
TEST(NewMaps, AMapHoldsItsHeadAndNoPicture) {
  MapMaking f;
  Session* map = f.MakeMap(4, 3);
  EXPECT_EQ(map->document, nullptr);
  EXPECT_EQ(map->picture, nullptr);  // no stencil, mixer or sprite sheet
  ASSERT_NE(map->map, nullptr);
  EXPECT_EQ(map->map->liveMap.width, 4);
  EXPECT_NE(f.tiles->picture, nullptr);
  EXPECT_EQ(f.tiles->map, nullptr);
  EXPECT_EQ(map->Head().width, 4 * 16);
  EXPECT_EQ(map->Head().height, 3 * 16);
  ASSERT_EQ(map->Head().palettes.size(), f.tiles->Head().palettes.size());
  EXPECT_EQ(map->Head().palettes[0].colours, f.tiles->Head().palettes[0].colours);
  EXPECT_TRUE(map->Head().changed);

  struct Case {
    const char* line;
    std::string message;
  } cases[] = {
      {"file.close",
       map->DisplayName() + " has changes that aren't saved, and closing it would ask whether to save them, which "
                            "can't be answered from here: save it first (file.save), or close it in Quorel."},
      {"tiles.make_set tile_width=8 tile_height=8",
       "This is a tile map: Tiles > Map to picture makes a picture of it to make tiles of."},
      {"palette.snap", "a tile map has no palette of its own."},
  };
  f.app.commands.registry.unattended = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.app.RunCommandLine(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  }
  f.app.commands.registry.unattended = false;
  EXPECT_EQ(f.app.workspace.sessions.size(), 2u);
  EXPECT_TRUE(map->undo.UndoList().empty());

  // The Palette window's clicks: a colour picked from the map's head; a
  // Ctrl+click, which locks a picture's colour in its stencil, does nothing.
  PaintTools& tools = f.app.strokes->tools;
  ClickPaletteSlot(tools, *map, 0, 2, 0, false);
  EXPECT_EQ(tools.leftColour, 2);
  EXPECT_EQ(tools.leftRgba, PackRgba(map->Head().palettes[0].colours[2]));
  ClickPaletteSlot(tools, *map, 0, 3, 0, true);
  EXPECT_EQ(tools.leftColour, 2);
}

// Saving a map saves its unsaved tile sets beside it, once each, under a
// name not taken yet, and says so; the map's file keeps a blank tile.
TEST(MapTileSets, SavingAMapSavesItsUnsavedTileSetsBesideIt) {
  testing::TempFolder folder("tile_sets_beside");
  MapMaking f;
  Session* more = f.Open(testing::BlankPicture(32, 32, 16));
  Session* map = f.MakeMap(1000, 1000);
  map->Head().properties.resize(1);
  map->Head().properties[0].name = "level";
  MapMaking::GiveLayers(*map, 3);
  map->map->layers[1].tileSet = more->tileSetHandle;
  map->map->layers[2].tileSet = more->tileSetHandle;
  std::ofstream(folder / "level tiles.qrx") << "taken";
  map->Head().path = folder / "level.qrx";
  ASSERT_TRUE(f.app.SaveSession(map));
  EXPECT_EQ(f.app.shell.status.text, "Saved level.qrx, and its tile sets beside it as level tiles 2.qrx, level tiles 3.qrx");
  EXPECT_EQ(f.tiles->Head().path, folder / "level tiles 2.qrx");
  EXPECT_EQ(more->Head().path, folder / "level tiles 3.qrx");
  EXPECT_FALSE(f.tiles->Head().changed);
  EXPECT_FALSE(std::filesystem::exists(folder / "level tiles 4.qrx"));
  EXPECT_TRUE(f.app.files->saveNote.empty());

  std::string error;
  SavedSessionState state;
  std::unique_ptr<Document> kept = ReadProjectFile(folder / "level.qrx", error, &state);
  ASSERT_NE(kept, nullptr) << error;
  EXPECT_EQ(kept->width, 16);
  EXPECT_EQ(kept->height, 16);
  EXPECT_EQ(kept->layers[0].pixels, std::vector<uint8_t>(256, kept->seeThrough));
  EXPECT_EQ(kept->properties.size(), 1u);  // the map's own data is not left behind
  EXPECT_EQ(state.map.liveMap.width, 4);   // layer 0 active, 4 x 3 cells

  // An autosave writes no tile set.
  Session* lone = f.Open(testing::BlankPicture(16, 16, 16));
  Session* other = f.MakeMap(2, 2, 16, 16, lone);
  f.app.files->autosaving = true;
  ASSERT_TRUE(f.app.files->SaveMapWithTileSet(other, folder / "auto.qrx", error)) << error;
  f.app.files->autosaving = false;
  EXPECT_TRUE(lone->Head().path.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "auto tiles.qrx"));
}

}  // namespace
}  // namespace qrl
