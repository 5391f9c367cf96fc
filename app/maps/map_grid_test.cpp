// Map grid settings and their text, presets, line and number rules, cell
// gaps, shape rules, MapModule::SetMapShape and "map.shape", on a headless App.
#include "app/maps/map_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/content_kind.h"
#include "app/maps/map_cell_gap.h"
#include "app/maps/map_shape.h"
#include "app/maps/maps_module.h"
#include "app/menu_items.h"
#include "app/shortcut_keys.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Compares against the literal line because stored files hold these exact keys: a renamed key
// would be skipped as unknown on reading, and the setting would fall back to its default.
TEST(MapGridText, DefaultsWriteTheDocumentedLineAndReadBack) {
  const std::string text = MapGridSettings().ToText();
  EXPECT_EQ(text,
            "grid=0;gridrgb=ff00ff;width=1;opacity=80;major=0;gap=0;gaptiles=1;numbers=0;panel=0;hex=0;numcol=0;"
            "numrgb=00ffff;back=1;size=0");
  EXPECT_EQ(ParseMapGridSettings(text), MapGridSettings());
  EXPECT_EQ(ParseMapGridSettings(""), MapGridSettings());

  // Every field here differs from its default, so a key left out by either the writer or the
  // reader shows as a mismatch. Several values sit at the end of their range (width 4, opacity 10,
  // major 256), so a tighter clamp would fail too, and 1, 2, 171 needs leading zeros in its hex
  // text.
  MapGridSettings odd;
  odd.grid = 5;
  odd.gridRgb = {1, 2, 171};
  odd.width = 4;
  odd.opacity = 10;
  odd.major = 256;
  odd.gap = 16;
  odd.gapTiles = false;
  odd.numbers = odd.panel = odd.hex = true;
  odd.numberColour = 4;
  odd.numberRgb = {255, 254, 0};
  odd.backing = 2;
  odd.numberSize = 2;
  EXPECT_EQ(ParseMapGridSettings(odd.ToText()), odd) << odd.ToText();
}

TEST(MapGridText, BadItemsAreSkippedClampedOrKept) {
  struct Case {
    const char* text;
    int32_t grid, width, opacity, major;
    Rgb gridRgb;
    bool numbers;
  };
  const Rgb pink{255, 0, 255};
  // Signs are not digits, so opacity=-40 reads 0 and is raised to 10, and grid=+3 gives 0. When a
  // key comes twice the later item wins, even when it is unreadable: numbers=1;numbers=x ends
  // false. The twenty-digit width must clamp to 4 and not wrap round while it is being read.
  const Case cases[] = {
      {"grid=9;width=0;opacity=5;gridrgb=12345", 5, 1, 10, 0, pink, false},
      {"numbers=2", 0, 1, 80, 0, pink, true},
      {"numbers=x", 0, 1, 80, 0, pink, false},
      {"numbers=1;numbers=x", 0, 1, 80, 0, pink, false},
      {"gridrgb=ABCDEF;major=999;junk;=3;Grid=2", 0, 1, 80, 256, {0xAB, 0xCD, 0xEF}, false},
      {"gridrgb=12345g;width=3px;opacity=-40;major=-1", 0, 3, 10, 0, pink, false},
      {";;grid=2;;width", 2, 1, 80, 0, pink, false},
      {"numbers=-1;grid=+3", 0, 1, 80, 0, pink, false},
      {"width=99999999999999999999", 0, 4, 80, 0, pink, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MapGridSettings s = ParseMapGridSettings(c.text);
    EXPECT_EQ(s.grid, c.grid);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.opacity, c.opacity);
    EXPECT_EQ(s.major, c.major);
    EXPECT_EQ(s.gridRgb, c.gridRgb);
    EXPECT_EQ(s.numbers, c.numbers);
  }
}

TEST(MapGridPresets, StepFromNoneAndAroundTheEnd) {
  MapGridSettings s;
  // The other two compared fields still match the first preset (colour 0, thickness 1), so opacity
  // alone makes this no preset.
  s.opacity = 55;  // no preset
  EXPECT_EQ(CurrentMapGridPreset(s), -1);
  EXPECT_EQ(NextMapGridPreset(s), 0);
  EXPECT_EQ(s.grid, 0);
  EXPECT_EQ(s.opacity, 80);
  // The current preset is worked out afresh from the settings at each step, so the loop depends on
  // what the step before applied. Light and Faint share colour 2 and thickness 1; only opacity 70
  // against 30 tells index 2 from index 5.
  for (int32_t i = 1; i < 6; ++i) EXPECT_EQ(NextMapGridPreset(s), i);
  EXPECT_STREQ(kMapGridPresets[size_t(CurrentMapGridPreset(s))].name, "Faint");
  EXPECT_EQ(NextMapGridPreset(s), 0);
}

TEST(MapGridLines, ColoursWidthsAndOpacity) {
  MapGridSettings s;
  s.opacity = 50;
  const uint32_t accent = PackRgba(0, 120, 212, 255);
  // Layer 7 takes colour 7 mod 6 = 1, and half of 255 is cut down to 127, not rounded up.
  EXPECT_EQ(MapGridColour(s, 7, true, accent), PackRgba(80, 200, 255, 127));
  EXPECT_EQ(MapGridColour(s, 7, false, accent), PackRgba(80, 200, 255, 69));
  // In C++ -1 % 6 is -1, which would index before the table; the index has to wrap to 5, the last
  // colour.
  EXPECT_EQ(MapGridColour(s, -1, true, accent), PackRgba(170, 140, 255, 127));
  // Below the lowest opacity the parser lets through. The colour rule clamps as well: 5 becomes 10
  // percent, and 25.5 is cut to 25. The inactive layers below get this full alpha, as the fainter
  // lines belong to colour choice 0 alone.
  s.opacity = 5;
  s.grid = 1;
  EXPECT_EQ(MapGridColour(s, 0, false, accent), PackRgba(0, 0, 0, 25));
  s.grid = 3;
  EXPECT_EQ(MapGridColour(s, 0, false, accent), PackRgba(0, 120, 212, 25));
  s.grid = 4;
  EXPECT_EQ(MapGridColour(s, 2, false, accent), PackRgba(255, 255, 255, 25));
  s.grid = 5;
  EXPECT_EQ(MapGridColour(s, 2, false, accent), PackRgba(255, 0, 255, 25));

  s.major = 4;
  s.width = 1;
  for (int64_t line : {0, 4, 8, -4}) EXPECT_EQ(MapGridLineWidth(s, 1, line), 3) << line;
  for (int64_t line : {1, 3, 5, 7}) EXPECT_EQ(MapGridLineWidth(s, 1, line), 1) << line;
  EXPECT_EQ(MapGridLineWidth(s, 1.5f, 12), 4);
  // Zero means no heavier lines, and it must be ruled out before any remainder is taken, since a
  // division by zero is undefined.
  s.major = 0;
  EXPECT_EQ(MapGridLineWidth(s, 1, 0), 1);
}

TEST(TileNumbers, TextSizeAndColours) {
  MapGridSettings s;
  EXPECT_EQ(TileNumberText(s, 10, 300), "10");
  s.hex = true;
  // The highest of 300 tiles is 299, hex 12B, so numbers are padded to three digits.
  EXPECT_EQ(TileNumberText(s, 10, 300), "00A");
  // With a count of 0, count - 1 wraps to the largest uint32_t and would pad to eight digits; the
  // text must still be one digit wide.
  EXPECT_EQ(TileNumberText(s, 10, 0), "A");
  // Padding is a minimum: 16 tiles need one digit, yet a larger number keeps all of its own.
  EXPECT_EQ(TileNumberText(s, 255, 16), "FF");
  EXPECT_EQ(TileNumberText(s, 3, 257), "003");

  s.numberSize = 0;
  // Four characters in a 20 pixel wide cell give about 7.2. At 16 pixels the same rule gives about
  // 5.8, under the limit of 6, so that number is left out. In a roomy cell the size stops at 1.4
  // times the font size.
  EXPECT_NEAR(TileNumberFontSize(s, 20, 20, 4, 1, 13), 20 / 2.78f, 0.01f);
  EXPECT_LT(TileNumberFontSize(s, 16, 20, 4, 1, 13), 6);
  EXPECT_NEAR(TileNumberFontSize(s, 200, 200, 1, 1, 13), 1.4f * 13, 0.01f);
  // The two fixed sizes follow the interface scale and ignore the cell: small is 22 at scale 2,
  // large is 24 at scale 1.5.
  s.numberSize = 1;
  EXPECT_NEAR(TileNumberFontSize(s, 200, 200, 1, 2, 13), 22, 0.01f);
  s.numberSize = 2;
  EXPECT_NEAR(TileNumberFontSize(s, 10, 10, 4, 1.5f, 13), 24, 0.01f);  // overflows the cell

  // The backing is picked from the number's packed colour: dark behind yellow, light behind black,
  // both at alpha 190.
  s.numberColour = 2;
  const uint32_t yellow = TileNumberColour(s, 0);
  EXPECT_EQ(yellow, PackRgba(255, 230, 40, 255));
  EXPECT_EQ(TileNumberBacking(yellow), PackRgba(0, 0, 0, 190));
  s.numberColour = 1;
  EXPECT_EQ(TileNumberBacking(TileNumberColour(s, 0)), PackRgba(255, 255, 255, 190));
  s.numberColour = 4;
  EXPECT_EQ(TileNumberColour(s, 0), PackRgba(0, 255, 255, 255));
}

TEST(CellGaps, ScreenOffsetsAndTheirInverse) {
  // 16-pixel cells, a gap of 2, no offset, zoom 3.
  EXPECT_FLOAT_EQ(GappedOffset(16, 3, 2, 16, 0), 16 * 3 + 2);
  EXPECT_FLOAT_EQ(GappedOffset(15, 3, 2, 16, 0), 15 * 3);
  // Column -1 lies in the cell before the origin, so one gap is subtracted: -3 - 2 = -5. The cell
  // index has to round down, not towards zero.
  EXPECT_FLOAT_EQ(GappedOffset(-1, 3, 2, 16, 0), -3 - 2);
  EXPECT_FLOAT_EQ(GappedOffset(16, 3, 0, 16, 0), 48);
  // An offset of 4 moves the boundaries: column 12 starts a cell.
  EXPECT_FLOAT_EQ(GappedOffset(11, 1, 5, 16, 4), 11);
  // (12 + 4) / 16 = 1, so one gap of 5 is added to 12; column 11 gives 15 / 16 = 0 and gets none.
  EXPECT_FLOAT_EQ(GappedOffset(12, 1, 5, 16, 4), 17);
  // Every column's own offset maps back to it; a gap maps to the column before.
  for (int32_t offset : {0, 4, -7}) {
    for (int64_t x = -40; x <= 40; ++x) {
      const float s = GappedOffset(x, 2, 3, 8, offset);
      EXPECT_EQ(UngappedOffset(s, 2, 3, 8, offset), x) << x << " offset " << offset;
      // At zoom 2 a column covers two screen pixels, so 1.9 further on is still the same column.
      EXPECT_EQ(UngappedOffset(s + 1.9f, 2, 3, 8, offset), x) << x;
    }
  }
  EXPECT_EQ(UngappedOffset(16 * 3 + 1, 3, 2, 16, 0), 15);  // in the gap after column 15
}

// A map of 8 x 6 cells of 16 x 16 pixels with two layers, and its tile set.
struct GridMapApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  explicit GridMapApp(int32_t tileWidth = 16, int32_t tileHeight = 16)
      : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = app.AddSession(testing::BlankPicture(64, 64));
    // The picture is as large in pixels as the 8 x 6 cells together, whatever tile size a test
    // asks for.
    auto level = testing::BlankPicture(8 * tileWidth, 6 * tileHeight);
    map = app.AddSession(std::move(level));
    map->SetKind(MapContent());
    // The map finds its tile set through this handle; a test that clears it cuts the link while
    // the picture stays open.
    map->map->tileSet = tiles->tileSetHandle;
    std::vector<MapLayerInfo> layers(2);
    for (size_t i = 0; i < layers.size(); ++i) {
      layers[i].name = "Layer " + std::to_string(i + 1);
      layers[i].map.tileWidth = tileWidth;
      layers[i].map.tileHeight = tileHeight;
      layers[i].map.Reset(8, 6);
    }
    app.maps->SetMapLayers(*map, std::move(layers), 0);
    session = map;
    view = app.NewView(map);
  }
};

TEST(CellGaps, ViewGapFollowsZoomShapeAndTileSetUse) {
  GridMapApp m;
  m.app.maps->grid.settings.gap = 2;
  View& mapView = *m.view;
  // View zoom is a step number and not a factor, which is why the scale goes to GappedX and
  // UngappedX separately.
  mapView.zoom = 4;  // 1:1
  EXPECT_EQ(ViewCellGap(*m.app.maps, mapView), 2);
  EXPECT_FLOAT_EQ(GappedX(*m.app.maps, mapView, 16, 1), 18);
  EXPECT_EQ(UngappedX(*m.app.maps, mapView, 18, 1), 16);
  mapView.zoom = 3;  // 1/2
  // Below 1:1 the gap is dropped altogether, so offsets are plain scaling: 16 * 0.5 = 8.
  EXPECT_EQ(ViewCellGap(*m.app.maps, mapView), 0);
  EXPECT_FLOAT_EQ(GappedX(*m.app.maps, mapView, 16, 0.5f), 8);
  // Zoomed in again, so that the zero below can come only from the isometric shape.
  mapView.zoom = 6;
  m.map->map->liveMap.shape.kind = MapShape::kIsometric;
  EXPECT_EQ(ViewCellGap(*m.app.maps, mapView), 0);

  // The tile set's picture: gapped while a map draws from it and gapTiles is on.
  View* picture = m.app.NewView(m.tiles);
  picture->zoom = 6;
  EXPECT_EQ(ViewCellGap(*m.app.maps, *picture), 2);
  m.app.maps->grid.settings.gapTiles = false;
  EXPECT_EQ(ViewCellGap(*m.app.maps, *picture), 0);
  // Switched on again, so that the last zero comes from the cleared tile set handle alone.
  m.app.maps->grid.settings.gapTiles = true;
  m.map->map->tileSet = TileSetHandle();
  EXPECT_EQ(ViewCellGap(*m.app.maps, *picture), 0);
}

TEST(MapGridApp, PresetStepNumbersAndMenuKeepTheSettingsText) {
  GridMapApp m;
  // Matches no preset, so the first step lands on index 0 and five more reach index 5, Faint.
  m.app.maps->grid.settings.opacity = 33;
  StepMapGridPreset(*m.app.maps);
  EXPECT_EQ(m.app.shell.status.text, "Map grid: Layer colours (Ctrl+G for the next; View > Map grid and tile numbers).");
  EXPECT_EQ(m.app.settings.map_overlay, m.app.maps->grid.settings.ToText());
  for (int i = 0; i < 5; ++i) StepMapGridPreset(*m.app.maps);
  EXPECT_EQ(m.app.shell.status.text, "Map grid: Faint (Ctrl+G for the next; View > Map grid and tile numbers).");

  ToggleMapTileNumbers(*m.app.maps, true);
  EXPECT_TRUE(m.app.maps->grid.settings.numbers);
  EXPECT_EQ(m.app.shell.status.text, "Tile numbers shown on maps (Shift+N hides them).");
  EXPECT_NE(m.app.settings.map_overlay.find("numbers=1"), std::string::npos);
  ToggleMapTileNumbers(*m.app.maps, true);
  EXPECT_EQ(m.app.shell.status.text, "Tile numbers hidden.");

  EXPECT_TRUE(RunMenuEntry(m.app, "View", "Tile numbers on maps"));
  EXPECT_TRUE(m.app.maps->grid.settings.numbers);
  // Kept in a local because the entry found points into these menus and is read over several
  // lines; a temporary would be gone by then.
  const std::vector<Menu> menus = MainMenus(m.app);
  const MenuEntry* numbers = FindMenuEntry(menus, "View", "Tile numbers on maps");
  ASSERT_TRUE(numbers);
  EXPECT_TRUE(numbers->Enabled());
  EXPECT_TRUE(numbers->ticked);
  EXPECT_TRUE(RunMenuEntry(m.app, "View", "Map grid and tile numbers..."));
  EXPECT_TRUE(m.app.maps->grid.windowOpen);
  EXPECT_TRUE(RunMenuEntry(m.app, "View", "Map overview on the canvas"));
  EXPECT_TRUE(m.app.maps->overview.onCanvas);
  EXPECT_TRUE(FindMenuEntry(MainMenus(m.app), "View", "Map overview on the canvas")->ticked);

  // The settings text read at start.
  EXPECT_EQ(ParseMapGridSettings(m.app.settings.map_overlay), m.app.maps->grid.settings);
}

TEST(MapGridApp, AProgramThatKeepsNoSettingsWritesNoSettingsFile) {
  // The grid's settings change in memory; the file is the user's, and a
  // program started without settings (tests, the MCP bridge) leaves it be.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("quorel_map_grid_" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  // Set before the App is built, so that any settings file it wrote would land in this folder. The
  // inner block destroys the App before the check, which therefore covers writing at shutdown as
  // well.
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    GridMapApp m;
    StepMapGridPreset(*m.app.maps);
    ToggleMapTileNumbers(*m.app.maps, false);
    EXPECT_TRUE(m.app.maps->grid.settings.numbers);
    EXPECT_NE(m.app.settings.map_overlay.find("numbers=1"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(home / "Quorel" / "settings.ini"));
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home);
}

TEST(MapGridApp, ShiftGFlipsTheActiveLayersGridAndPicturesKeepTheirs) {
  GridMapApp m;
  KeyInput keys;
  keys.shift = true;
  keys.pressed = [](int32_t key, bool) { return key == 'g'; };
  // The flip is only meaningful from a known start: the grid is on here, so one press must turn it
  // off.
  ASSERT_TRUE(m.map->map->layers[0].showGrid);
  EXPECT_TRUE(RunShortcuts(m.app, keys));
  EXPECT_FALSE(m.map->map->layers[0].showGrid);
  EXPECT_TRUE(m.map->map->layers[1].showGrid);
  // On a map the key changes the layer's flag and leaves the session's own; on the picture below,
  // which has no layers, it changes the session's.
  EXPECT_FALSE(m.map->gridShown);

  View* picture = m.app.NewView(m.tiles);
  m.app.workspace.activeView = picture;
  EXPECT_TRUE(RunShortcuts(m.app, keys));
  EXPECT_TRUE(m.tiles->gridShown);

  m.app.workspace.activeView = m.view;
  KeyInput ctrlG;
  ctrlG.ctrl = true;
  ctrlG.pressed = [](int32_t key, bool) { return key == 'g'; };
  // With the default thickness of 1 this equals preset 1, so Ctrl+G moves on to 2.
  m.app.maps->grid.settings.grid = 1;
  m.app.maps->grid.settings.opacity = 70;  // "Dark"
  EXPECT_TRUE(RunShortcuts(m.app, ctrlG));
  EXPECT_EQ(CurrentMapGridPreset(m.app.maps->grid.settings), 2);
}

TEST(MapShapes, ChooserRules) {
  MapShape s;
  ChooseShapeItem(s, kShapeItemBrick, 16, 16);
  EXPECT_EQ(s.kind, MapShape::kHexagonal);
  EXPECT_EQ(s.hexSide, 16);
  // A brick is stored as a hexagonal shape whose straight side is the whole tile, so only hexSide
  // tells it from item 3, whose side is half the tile.
  EXPECT_EQ(ShapeItemOf(s, 16, 16), kShapeItemBrick);
  ChooseShapeItem(s, 3, 16, 16);
  EXPECT_EQ(s.hexSide, 8);
  EXPECT_EQ(ShapeItemOf(s, 16, 16), 3);

  MapShape t;
  ChooseShapeItem(t, 3, 14, 14);
  // Half the tile is taken down to an even number: 14 gives 7, then 6, and a 3 pixel tile gives 1,
  // then 0.
  EXPECT_EQ(t.hexSide, 6);
  MapShape tiny;
  ChooseShapeItem(tiny, 3, 3, 3);
  EXPECT_EQ(tiny.hexSide, 0);

  MapShape e;
  ChooseShapeItem(e, 3, 32, 32);
  SetStraightEdge(e, 40, 32, 32);
  EXPECT_EQ(e.hexSide, 32);
  SetStraightEdge(e, -5, 32, 32);
  EXPECT_EQ(e.hexSide, 0);

  // A brick shape keeps its side the whole tile along the new axis.
  MapShape b;
  ChooseShapeItem(b, kShapeItemBrick, 32, 16);
  EXPECT_EQ(b.hexSide, 16);
  ChooseStaggerAxis(b, 1, 32, 16);
  // The side moves from the tile's height, 16, to its width, 32. Left at 16 it would no longer
  // span the tile, and the shape would stop reading as brick.
  EXPECT_EQ(b.hexSide, 32);
  EXPECT_EQ(ShapeItemOf(b, 32, 16), kShapeItemBrick);
}

TEST(MapShapes, SetMapShapeIsOneUndoStepForEveryLayer) {
  GridMapApp m;
  MapShape same = m.map->map->liveMap.shape;
  // Setting the shape the map already has returns false and records no undo step.
  EXPECT_FALSE(m.app.maps->SetMapShape(*m.map, same));
  EXPECT_TRUE(m.UndoLabels().empty());

  MapShape hex;
  hex.kind = MapShape::kHexagonal;
  hex.hexSide = 8;
  // A cell placed beforehand shows that changing the shape keeps the tiles.
  m.map->map->liveMap.Set(2, 3, TileCell{5});
  ASSERT_TRUE(m.app.maps->SetMapShape(*m.map, hex));
  EXPECT_EQ(m.LastLabel(), "Map shape");
  for (const MapLayerInfo& layer : m.app.maps->GatherMapLayers(*m.map)) EXPECT_EQ(layer.map.shape, hex);
  EXPECT_EQ(m.map->map->liveMap.At(2, 3).tile, 5);
  // A single Undo must bring back both layers; a step recorded for each layer would leave one of
  // them hexagonal.
  ASSERT_TRUE(m.undo().Undo());
  for (const MapLayerInfo& layer : m.app.maps->GatherMapLayers(*m.map)) EXPECT_EQ(layer.map.shape, MapShape());
  ASSERT_TRUE(m.undo().Redo());
  EXPECT_EQ(m.map->map->layers[1].map.shape, hex);
}

TEST(MapShapes, MapShapeCommand) {
  // Width and height differ so that the results show which side a rule uses: the hexagon's 8 is
  // half the height, where half the width would be 16.
  GridMapApp m(32, 16);
  m.app.workspace.activeView = m.view;
  // Without arguments the command only reports the shape, so no undo step may appear.
  cmd::Result r = m.app.commands.registry.RunLine("map.shape");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "square");
  EXPECT_TRUE(m.UndoLabels().empty());

  r = m.app.commands.registry.RunLine("map.shape shape=hexagonal");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "hexagonal");
  EXPECT_EQ(m.map->map->liveMap.shape.hexSide, 8);
  // An argument left out keeps its value: the shape stays hexagonal and its side stays 8 although
  // the axis changes.
  r = m.app.commands.registry.RunLine("map.shape stagger=columns");
  EXPECT_EQ(r.message, "hexagonal");
  EXPECT_EQ(m.map->map->liveMap.shape.hexSide, 8);
  EXPECT_EQ(m.map->map->liveMap.shape.staggerAxis, 1);

  // Staggered by rows, the brick's side is the tile height, 16; shifted=even is stored as
  // staggerIndex 1.
  r = m.app.commands.registry.RunLine("map.shape shape=brick stagger=rows shifted=even");
  EXPECT_EQ(r.message, "brick");
  EXPECT_EQ(m.map->map->liveMap.shape.kind, MapShape::kHexagonal);
  EXPECT_EQ(m.map->map->liveMap.shape.hexSide, 16);
  EXPECT_EQ(m.map->map->liveMap.shape.staggerIndex, 1);
  EXPECT_EQ(m.LastLabel(), "Map shape");

  // The shape name is valid by itself, but the refused side stops the whole command, so the kind
  // stays as it was.
  r = m.app.commands.registry.RunLine("map.shape shape=isometric hex_side=300");
  EXPECT_FALSE(r.ok);  // out of range: nothing changes
  EXPECT_EQ(m.map->map->liveMap.shape.kind, MapShape::kHexagonal);

  // The command works on the active view, and a picture there is refused even for a plain square.
  m.app.workspace.activeView = m.app.NewView(m.tiles);
  r = m.app.commands.registry.RunLine("map.shape shape=square");
  EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace qrl
