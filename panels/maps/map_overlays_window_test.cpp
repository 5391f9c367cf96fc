// The map grid and the hover outline drawn for real: Dear ImGui's draw lists
// rendered by its OpenGL backend into a framebuffer, whose pixels are read
// back, on a square and a hexagonal map.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/maps/map_shape.h"
#include "app/tests/headless_app.h"
#include "app/theme.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/imgui_shot.h"
#include "panels/maps/map_overlays.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "panels/maps/map_windows.h"

namespace qrl {
namespace {

constexpr int kShotWidth = 400, kShotHeight = 300;

// A map of 8 x 6 cells with two layers (only the first shows its grid) over
// its tile set, drawn at zoom 2 with canvas pixel (0, 0) at (20, 20).
class MapOverlayPixels : public ::testing::Test {
 protected:
  static constexpr float kOrigin = 20, kZoom = 2;
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* map = nullptr;
  std::vector<uint8_t> rgba;  // the last frame, row 0 at the top

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kShotWidth, kShotHeight);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    h = std::make_unique<testing::HeadlessApp>(testing::NoSettingsNoCanvas());
    Session* tiles = h->app.AddSession(testing::BlankPicture(64, 64));
    map = h->app.AddSession(testing::BlankPicture(8 * 16, 6 * 16));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    std::vector<MapLayerInfo> layers(2);
    for (MapLayerInfo& layer : layers) {
      layer.map.tileWidth = layer.map.tileHeight = 16;
      layer.map.Reset(8, 6);
    }
    layers[1].showGrid = false;
    h->app.maps->SetMapLayers(*map, std::move(layers), 0);
    h->view = h->app.NewView(map);
    MapGridSettings& s = h->app.maps->grid.settings;
    s.grid = 2;  // light lines on the black background
    s.opacity = 100;
  }
  void TearDown() override {
    h.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    gl.Close();
  }

  // One frame of the grid and the hover (or of `body`), read back.
  void Draw(const std::function<void()>& body = {}) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    if (body) body();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->PushClipRect(ImVec2(0, 0), ImVec2(kShotWidth, kShotHeight));
    View* view = h->view;
    view->pictureX = view->pictureY = kOrigin;
    view->pixelWidth = view->pixelHeight = kZoom;
    if (!body) {
      map_windows::DrawMapLayerGrids(h->app, view, draw, kOrigin, kOrigin, kZoom, kZoom, 0, 0, kShotWidth, kShotHeight);
      map_windows::DrawMapHover(h->app, view, draw, kOrigin, kOrigin, kZoom, kZoom);
    }
    draw->PopClipRect();
    ImGui::Render();
    rgba = testing::ImGuiShot(kShotWidth, kShotHeight).Read();
    if (const char* dump = std::getenv("QRL_OVERLAY_DUMP")) {
      static int frame = 0;
      std::FILE* f = std::fopen((std::string(dump) + std::to_string(frame++) + ".ppm").c_str(), "wb");
      std::fprintf(f, "P6 %d %d 255\n", kShotWidth, kShotHeight);
      for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
      std::fclose(f);
    }
  }
  Rgb At(float x, float y) const {
    const size_t i = (size_t(int(y)) * kShotWidth + size_t(int(x))) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  static bool Light(Rgb c) { return c.r > 150 && c.g > 150 && c.b > 150; }
  static bool Dark(Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; }
  static bool AccentLike(Rgb c) { return c.b > 120 && c.r < 80 && c.b > c.r + 80; }
  // Whether any pixel of the box is light.
  bool AnyLight(float x0, float y0, float x1, float y1) const {
    for (float y = y0; y < y1; ++y)
      for (float x = x0; x < x1; ++x)
        if (Light(At(x, y))) return true;
    return false;
  }
  void PointAt(int32_t x, int32_t y) {
    h->view->hovered = true;
    h->view->pointerX = x;
    h->view->pointerY = y;
  }
};

TEST_F(MapOverlayPixels, SquareGridLinesNumbersAndHoverOutline) {
  map->map->liveMap.Set(1, 1, TileCell{7});
  h->app.maps->grid.settings.numbers = true;
  PointAt(5 * 16 + 3, 3 * 16 + 3);  // cell (5, 3)
  Draw();
  const float cell = 16 * kZoom;
  // Lines at every cell edge of the active layer, inside the map only.
  for (int k = 0; k <= 8; ++k) EXPECT_TRUE(Light(At(kOrigin + k * cell, kOrigin + 10))) << "column " << k;
  for (int k = 0; k <= 6; ++k) EXPECT_TRUE(Light(At(kOrigin + 10, kOrigin + k * cell))) << "row " << k;
  EXPECT_TRUE(Dark(At(kOrigin + cell * 2 + 16, kOrigin + cell * 2 + 16)));  // inside an empty cell
  EXPECT_TRUE(Dark(At(kOrigin + 9 * cell, kOrigin + 10)));                  // past the map's right edge
  EXPECT_TRUE(Dark(At(kOrigin - 6, kOrigin + 10)));
  // The tile number in cell (1, 1) and none in the empty cell (2, 1).
  EXPECT_TRUE(AnyLight(kOrigin + cell + 3, kOrigin + cell + 3, kOrigin + cell + 20, kOrigin + cell + 20));
  EXPECT_FALSE(AnyLight(kOrigin + 2 * cell + 3, kOrigin + cell + 3, kOrigin + 2 * cell + 20, kOrigin + cell + 20));
  // The hover outline in the accent colour round cell (5, 3), on top of the grid.
  EXPECT_TRUE(AccentLike(At(kOrigin + 5 * cell + 16, kOrigin + 3 * cell)));
  EXPECT_TRUE(AccentLike(At(kOrigin + 6 * cell - 1, kOrigin + 3 * cell + 16)));
  EXPECT_FALSE(AccentLike(At(kOrigin + 4 * cell + 16, kOrigin + 3 * cell)));

  // Heavier lines every 4 cells: 3 pixels wide at columns 0, 4 and 8.
  h->app.maps->grid.settings.major = 4;
  h->view->hovered = false;
  Draw();
  const float y = kOrigin + 10;
  EXPECT_TRUE(Light(At(kOrigin + 4 * cell - 1, y)) && Light(At(kOrigin + 4 * cell + 1, y)));
  EXPECT_TRUE(Light(At(kOrigin + 3 * cell, y)));
  EXPECT_FALSE(Light(At(kOrigin + 3 * cell - 1, y)) || Light(At(kOrigin + 3 * cell + 1, y)));

  // No lines at all when the layer's grid is off.
  map->map->layers[0].showGrid = false;
  h->app.maps->grid.settings.numbers = false;
  Draw();
  EXPECT_FALSE(AnyLight(0, 0, kShotWidth, kShotHeight));
}

TEST_F(MapOverlayPixels, LayersOutOfViewRepeatingLayersAndCellGaps) {
  const float cell = 16 * kZoom;
  map->map->layers[0].scrollX = 1000;  // the layer lies far left of the canvas
  Draw();
  EXPECT_FALSE(AnyLight(0, 0, kShotWidth, kShotHeight));
  map->map->layers[0].wrap = true;  // repeating, its lines cross the whole canvas
  Draw();
  EXPECT_TRUE(Light(At(kOrigin + 8, kOrigin + cell)));  // 1000 = 62 x 16 + 8: a column line 8 pixels in
  EXPECT_TRUE(Light(At(kOrigin + 8 * kZoom, kOrigin + 5)));
  EXPECT_FALSE(Light(At(kOrigin + 8 * kZoom + 16, kOrigin + 5)));
  // With a cell gap the cells are drawn apart and no lines are drawn.
  h->app.maps->grid.settings.gap = 2;
  Draw();
  EXPECT_FALSE(AnyLight(0, 0, kShotWidth, kShotHeight));
}

TEST_F(MapOverlayPixels, HexagonalGridAndHoverFollowTheCellOutlines) {
  MapShape hex;
  hex.kind = MapShape::kHexagonal;
  hex.hexSide = 8;
  ASSERT_TRUE(h->app.maps->SetMapShape(*map, hex));
  const TileMap& grid = map->map->liveMap;
  map->map->liveMap.Set(5, 4, TileCell{3});
  // The middle of each edge of cell (2, 2) is on a line; its centre is not.
  const ScreenPolygon p = grid.CellPolygon(kOrigin, kOrigin, kZoom, kZoom, 2, 2);
  ASSERT_EQ(p.count, 6);
  Draw();
  for (int k = 0; k < 6; ++k) {
    const float mx = (p.x[k] + p.x[(k + 1) % 6]) / 2, my = (p.y[k] + p.y[(k + 1) % 6]) / 2;
    bool lit = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) lit = lit || Light(At(mx + dx, my + dy));
    EXPECT_TRUE(lit) << "edge " << k;
  }
  float cx = 0, cy = 0;
  for (int k = 0; k < 6; ++k) cx += p.x[k] / 6, cy += p.y[k] / 6;
  EXPECT_TRUE(Dark(At(cx, cy)));
  // No tile numbers unless they are on; then in the middle of the filled cell.
  const ScreenPolygon filled = grid.CellPolygon(kOrigin, kOrigin, kZoom, kZoom, 5, 4);
  const float fx = (filled.x[0] + filled.x[3]) / 2, fy = (filled.y[0] + filled.y[3]) / 2;
  EXPECT_FALSE(AnyLight(fx - 7, fy - 7, fx + 7, fy + 7));
  h->app.maps->grid.settings.numbers = true;
  Draw();
  EXPECT_TRUE(AnyLight(fx - 7, fy - 7, fx + 7, fy + 7));
  h->app.maps->grid.settings.numbers = false;

  // The pointer over that cell's centre outlines its six edges in the accent colour.
  const MapPixel o = grid.shape.CellOrigin(16, 16, grid.height, 2, 2);
  PointAt(int32_t(o.x) + 8, int32_t(o.y) + 8);
  Draw();
  int accentEdges = 0;
  for (int k = 0; k < 6; ++k) {
    const float mx = (p.x[k] + p.x[(k + 1) % 6]) / 2, my = (p.y[k] + p.y[(k + 1) % 6]) / 2;
    bool accent = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) accent = accent || AccentLike(At(mx + dx, my + dy));
    accentEdges += accent;
  }
  EXPECT_EQ(accentEdges, 6);
}

TEST_F(MapOverlayPixels, ShapedSelectionOutlinesOnlyItsOuterEdges) {
  MapShape hex;
  hex.kind = MapShape::kHexagonal;
  hex.hexSide = 8;
  ASSERT_TRUE(h->app.maps->SetMapShape(*map, hex));
  // The vertices one selection draws: each outer edge is the same two lines.
  auto vertices = [&](const Selection& selection, float zoom = kZoom) {
    map->selection = selection;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const int before = draw->VtxBuffer.Size;
    map_windows::DrawShapedMapSelection(h->view, draw, kOrigin, kOrigin, zoom, zoom, 0, 0, kShotWidth, kShotHeight);
    const int drawn = draw->VtxBuffer.Size - before;
    ImGui::EndFrame();
    return drawn;
  };
  const int one = vertices(Selection::Rectangle(3, 2, 3, 2, 8, 6));
  ASSERT_GT(one, 0);
  ASSERT_EQ(one % 6, 0);
  EXPECT_EQ(vertices(Selection::Rectangle(3, 2, 4, 2, 8, 6)), one / 6 * 10);  // two neighbours: ten edges
  EXPECT_EQ(vertices(Selection()), 0);
  // Far out, more than 60,000 cells in view: nothing.
  map->map->liveMap.Reset(1000, 1000);
  EXPECT_GT(vertices(Selection::Rectangle(0, 0, 999, 999, 1000, 1000), 1.0f / 4), 0);
  EXPECT_EQ(vertices(Selection::Rectangle(0, 0, 999, 999, 1000, 1000), 1.0f / 16), 0);
}

TEST_F(MapOverlayPixels, ShapeChooserPreviewsTheShape) {
  MapShape shape;
  ChooseShapeItem(shape, 3, 32, 16);
  auto count = [&](Rgb colour) {
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      n += rgba[i] == colour.r && rgba[i + 1] == colour.g && rgba[i + 2] == colour.b;
    return n;
  };
  bool chose = true;
  Draw([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kShotWidth, kShotHeight));
    ImGui::Begin("Shape", nullptr, ImGuiWindowFlags_NoDecoration);
    chose = DrawMapShapeChooser(shape, 32, 16);
    ImGui::End();
  });
  EXPECT_FALSE(chose);  // nothing clicked
  EXPECT_GT(count({120, 180, 110}), 200);  // the preview's cells, in both fills
  EXPECT_GT(count({90, 150, 90}), 200);
  EXPECT_EQ(shape.hexSide, 8);
}

}  // namespace
}  // namespace qrl
