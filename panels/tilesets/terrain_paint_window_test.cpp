// Grass painted across water with the map tools, drawn by the App's render
// pass: every tile of the 16-tile corner set shows grass in the quarters at
// its grass corners and water elsewhere, so the map on screen must show
// exactly the painted cells' grass, grown by half a cell all round.
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "app/tools/canvas_tool.h"
#include "app/content_kind.h"
#include "document/map_data.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/shell/window_parts.h"
#include "app/maps/maps_module.h"
#include "panels/canvas/canvas_windows.h"

namespace qrl {
namespace {

constexpr Rgb kPaintGrass{60, 180, 60}, kPaintWater{60, 110, 220};
constexpr int32_t kCell = 8;

class TerrainPaintPixels : public ::testing::Test {
 protected:
  GlTestContext gl;
  void SetUp() override { ASSERT_TRUE(gl.Open()) << gl.error; }
  void TearDown() override { gl.Close(); }
};

TEST_F(TerrainPaintPixels, GrassAcrossWaterShowsItsEdgesOnScreen) {
  for (int cpu = 0; cpu < 2; ++cpu) {
    SCOPED_TRACE(cpu ? "processor" : "shader");
    App app;
    std::string error;
    ASSERT_TRUE(Window(app).pipeline.CreateShaders(error)) << error;
    Window(app).pipeline.cpuCanvas = cpu != 0;
    // The tile set: 4 x 4 tiles of 8 x 8; tile n has grass (colour 1) in the
    // quarters of n's corner bits (1 top-right, 2 bottom-right, 4 bottom-left,
    // 8 top-left) and water (colour 2) in the others.
    ScreenMode mode;
    mode.width = mode.height = 4 * kCell;
    auto tiles = MakeDocument(SystemProfile{}, mode);
    tiles->palettes[0].colours.resize(16);
    tiles->palettes[0].colours[1] = kPaintGrass;
    tiles->palettes[0].colours[2] = kPaintWater;
    tiles->seeThrough = 0;
    for (int32_t y = 0; y < mode.height; ++y)
      for (int32_t x = 0; x < mode.width; ++x) {
        const int32_t n = y / kCell * 4 + x / kCell;
        const bool right = x % kCell >= kCell / 2, low = y % kCell >= kCell / 2;
        const int bit = right ? (low ? 2 : 1) : (low ? 4 : 8);
        tiles->layers[0].pixels[size_t(y * mode.width + x)] = (n & bit) ? 1 : 2;
      }
    WangSet set;
    set.colours = {{"Grass", kPaintGrass, 1.0f}, {"Water", kPaintWater, 1.0f}};
    TerrainLayoutTiles(set, 0, 0, 1, 2);
    tiles->wangSets = {set};
    Session* tileSet = app.AddSession(std::move(tiles));

    // A 7 x 5 map, all water.
    Session* map = app.AddSession(MakeDocument(SystemProfile{}, mode));
    map->SetKind(MapContent());
    map->map->tileSet = tileSet->tileSetHandle;
    map->map->layers.resize(1);
    TileMap& grid = map->map->liveMap;
    grid.tileWidth = grid.tileHeight = kCell;
    grid.Reset(7, 5);
    std::fill(grid.cells.begin(), grid.cells.end(), TileCell{0});
    map->map->activeLayer = 0;
    RenewMapLayerStamps(*map->map);
    app.maps->FitMapCanvas(map);
    const CanvasHead& d = map->Head();
    ASSERT_EQ(d.width, 7 * kCell);
    View* view = app.NewView(map);
    view->region = {0, 0, float(d.width), float(d.height), 1};
    view->target = std::make_shared<CanvasTarget>();
    ASSERT_TRUE(view->target->ReserveTarget(Window(app).pipeline, d.width, d.height));

    // Grass dragged along row 2 from column 1 to column 5.
    app.tilesets->terrain.terrainPaint = 1;
    app.strokes->tools.tool = Tool::Freehand;
    auto mid = [](int32_t c) { return c * kCell + kCell / 2; };
    app.strokes->PressTool(view, mid(1), mid(2), false);
    app.strokes->DragTool(mid(5), mid(2));
    app.strokes->ReleaseTool();

    canvas_windows::RenderCanvases(app);
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(view->target->ReadPixels(rgba, w, h));
    ASSERT_EQ(w, d.width);
    int32_t wrong = 0, grass = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool inGrass = x >= kCell / 2 && x < 6 * kCell + kCell / 2 && y >= 2 * kCell - kCell / 2 &&
                             y < 3 * kCell + kCell / 2;
        const Rgb want = inGrass ? kPaintGrass : kPaintWater;
        const uint8_t* p = &rgba[size_t(y * w + x) * 4];
        wrong += p[0] != want.r || p[1] != want.g || p[2] != want.b;
        grass += inGrass;
      }
    EXPECT_EQ(grass, 6 * kCell * 2 * kCell);
    EXPECT_EQ(wrong, 0);
    app.workspace.views.clear();
    app.workspace.sessions.clear();
    Window(app).pipeline.Release();
  }
}

}  // namespace
}  // namespace qrl
