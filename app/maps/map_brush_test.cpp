// The tile brush keys on a headless App.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/shortcut_keys.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Checks that flips and turns of the tile brush follow the map's shape, first through the maps
// module and then through the shortcut keys. Each test starts from a 4 x 4 map and a brush three
// cells wide and one high, holding tiles 1, 2 and 3, so the first cell shows which way the brush
// went. SetShape changes the map in place, and the brush keeps its state from one call to the
// next.
struct MapBrushApp : testing::HeadlessApp {
  Session* map = nullptr;

  MapBrushApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    map = Open(testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}}));
    map->SetKind(MapContent());
    map->map->liveMap.Reset(4, 4);
    TileBrush& b = app.strokes->edit.tileBrush;
    b.width = 3;
    b.height = 1;
    b.cells = {TileCell{1}, TileCell{2}, TileCell{3}};
  }
  void SetShape(uint8_t kind, int32_t tileWidth, int32_t tileHeight) {
    map->map->liveMap.shape.kind = kind;
    // Back to 0 for the other shapes, so no hexagon side is left over when a test changes shape.
    map->map->liveMap.shape.hexSide = kind == MapShape::kHexagonal ? 4 : 0;
    map->map->liveMap.tileWidth = tileWidth;
    map->map->liveMap.tileHeight = tileHeight;
  }
};

TEST(MapBrushKeys, MirrorWithTheMapsShape) {
  MapBrushApp t;
  t.SetShape(MapShape::kStaggered, 16, 8);
  t.app.maps->FlipMapBrushX(*t.map);
  // Mirroring 1, 2, 3 puts tile 3 first, and the cell's own flip is set as well, so its art
  // mirrors along with the layout.
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], (TileCell{3, 1}));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.staggerParity, 1);  // rows staggered
  t.app.maps->FlipMapBrushY(*t.map);
  // One row has nothing to reorder: tile 3 stays first and gains the flip down beside the flip
  // across.
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], (TileCell{3, 1, 1}));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.staggerParity, 1);  // a brush one row high

  t.SetShape(MapShape::kSquare, 8, 8);
  t.app.maps->FlipMapBrushX(*t.map);
  EXPECT_EQ(t.app.strokes->edit.tileBrush.staggerParity, 1);
}

TEST(MapBrushKeys, TurnDependsOnTheShapeAndTheCells) {
  struct Case {
    const char* name;
    uint8_t kind;
    int32_t tileWidth, tileHeight;
    bool turns;
    int32_t width, height;  // the brush after the turn
    uint8_t turnBit;        // of its first cell
  };
  // The staggered case has square 8 x 8 cells, so the shape alone refuses its turn.
  const Case cases[] = {
      {"square cells", MapShape::kSquare, 8, 8, true, 1, 3, 1},
      {"isometric, square cells", MapShape::kIsometric, 16, 16, true, 1, 3, 1},
      {"oblong cells", MapShape::kSquare, 16, 8, false, 3, 1, 0},
      {"staggered", MapShape::kStaggered, 8, 8, false, 3, 1, 0},
      {"hexagonal: 60 degrees, cells unturned", MapShape::kHexagonal, 16, 14, true, 2, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case, because a turn that succeeds changes the brush the next case would
    // start from.
    MapBrushApp t;
    t.SetShape(c.kind, c.tileWidth, c.tileHeight);
    EXPECT_EQ(t.app.maps->TurnMapBrush(*t.map), c.turns);
    EXPECT_EQ(t.app.strokes->edit.tileBrush.width, c.width);
    EXPECT_EQ(t.app.strokes->edit.tileBrush.height, c.height);
    EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0].turn, c.turnBit);
  }
  // On a picture session the turn reports false and the flip leaves tile 1 in front.
  MapBrushApp picture;
  picture.map->SetKind(PictureContent());
  EXPECT_FALSE(picture.app.maps->TurnMapBrush(*picture.map));
  picture.app.maps->FlipMapBrushX(*picture.map);
  EXPECT_EQ(picture.app.strokes->edit.tileBrush.cells[0], TileCell{1});
}

// X, Y and Z on a map view flip and turn the tile brush, and leave the
// pixel brush as it was.
TEST(MapBrushKeys, TheKeysActOnTheTileBrushOnAMap) {
  MapBrushApp t;
  t.SetShape(MapShape::kSquare, 8, 8);
  const Brush pixels = t.app.strokes->tools.paint.brush;
  auto press = [&](int32_t key) {
    KeyInput keys;
    // Stands in for the keyboard: just the one key reads as pressed, whatever the second argument
    // says.
    keys.pressed = [key](int32_t k, bool) { return k == key; };
    return RunShortcuts(t.app, keys);
  };
  EXPECT_TRUE(press('x'));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], (TileCell{3, 1}));
  EXPECT_TRUE(press('y'));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.cells[0], (TileCell{3, 1, 1}));
  EXPECT_TRUE(press('z'));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.width, 1);
  EXPECT_EQ(t.app.strokes->edit.tileBrush.height, 3);
  EXPECT_EQ(t.app.strokes->tools.paint.brush.pixels, pixels.pixels);
  EXPECT_EQ(t.app.strokes->tools.paint.brush.width, pixels.width);

  t.SetShape(MapShape::kStaggered, 16, 8);
  // The brush is already 1 x 3 from the turn above. The key still counts as handled, so press
  // returns true although the brush can't turn here.
  EXPECT_TRUE(press('z'));
  EXPECT_EQ(t.app.strokes->edit.tileBrush.width, 1);  // unturned, and the status line says why
  EXPECT_NE(t.app.shell.status.text.find("can't turn"), std::string::npos) << t.app.shell.status.text;
}

}  // namespace
}  // namespace qrl
