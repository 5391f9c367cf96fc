// Block maps drawn for real: the block overlay over a map view and the Block
// map window, rendered by Dear ImGui's OpenGL backend into a framebuffer whose
// pixels are read back. A level is built into blocks and one block edited in
// every copy.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/imgui_shot.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "app/maps/maps_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/maps/map_windows.h"

namespace qrl {
namespace {

constexpr int kBmShotW = 420, kBmShotH = 800;

// A 64 x 32 tile set of eight 16 x 16 tiles, tile t in palette colour t
// (1 red, 2 green, 3 blue), and an 8 x 6 map drawn from it: tile 1 in its
// top four rows, the rest empty.
class BlockMapPixels : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* tiles = nullptr;
  Session* map = nullptr;
  std::optional<testing::ImGuiShot> shot;
  std::vector<uint8_t> rgba;  // the last frame, row 0 at the top

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kBmShotW, kBmShotH);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    h = std::make_unique<testing::HeadlessApp>(testing::NoSettingsNoCanvas());
    tiles = h->Open(testing::PalettePicture(
        64, 32, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90},
                 {90, 90, 90}}));
    std::vector<uint8_t>& pixels = tiles->document->layers[0].pixels;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) pixels[size_t(y * 64 + x)] = uint8_t(y / 16 * 4 + x / 16);
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 8;
    grid.height = 6;
    map = h->app.maps->NewMapSession(*tiles, grid);
    ASSERT_NE(map, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) map->map->liveMap.Set(x, y, TileCell{1});
    shot.emplace(kBmShotW, kBmShotH);
  }
  void TearDown() override {
    if (h && h->app.mapObjects->blockPainting.texture) {
      glDeleteTextures(1, &h->app.mapObjects->blockPainting.texture);
      h->app.mapObjects->blockPainting.texture = 0;
    }
    h.reset();
    shot.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    gl.Close();
  }

  void Frame(const std::function<void()>& body) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    rgba = shot->Read();
  }
  // The map's overlays at zoom 2, map pixel (0, 0) at (20, 20): a cell is 32 pixels.
  void DrawMap() {
    Frame([&] {
      ImDrawList* draw = ImGui::GetForegroundDrawList();
      draw->PushClipRect(ImVec2(0, 0), ImVec2(kBmShotW, kBmShotH));
      View* view = h->app.workspace.activeView;
      view->hovered = false;
      map_windows::DrawMapHover(h->app, view, draw, 20, 20, 2, 2);
      draw->PopClipRect();
    });
  }
  void DrawWindow() {
    Frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(float(kBmShotW), float(kBmShotH)));
      DrawBlockMapWindow(h->app);
    });
  }
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kBmShotW + size_t(x)) * 4]; }
  bool Orange(int x, int y) const { return At(x, y)[0] > 200 && At(x, y)[1] > 100 && At(x, y)[1] < 190 && At(x, y)[2] < 90; }
  // Pixels of exactly the colour (r, g, b).
  int Count(uint8_t r, uint8_t g, uint8_t b) const {
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return n;
  }
  cmd::Result Run(const std::string& line) { return h->app.commands.registry.RunLine(line); }
};

TEST_F(BlockMapPixels, OverlayMarksSpotChangesOnSquareMapsOnly) {
  ASSERT_TRUE(Run("block.make").ok);
  map->map->liveMap.Set(3, 0, TileCell{2});  // a spot change: block (1, 0)'s top-right cell
  DrawMap();
  const int cornerX = 20 + 4 * 32 - 3, cornerY = 20 + 3;
  EXPECT_TRUE(Orange(cornerX, cornerY));
  EXPECT_FALSE(Orange(20 + 3 * 32 - 3, cornerY));  // cell (2, 0) is as its block shows it
  h->app.mapObjects->blockPainting.showBlockEdges = false;
  DrawMap();
  EXPECT_FALSE(Orange(cornerX, cornerY));
  h->app.mapObjects->blockPainting.showBlockEdges = true;
  map->map->liveMap.shape.kind = MapShape::kIsometric;
  DrawMap();
  EXPECT_FALSE(Orange(cornerX, cornerY));
}

TEST_F(BlockMapPixels, WindowShowsTheBlocksAndABlockEditedInEveryCopy) {
  DrawWindow();
  DrawWindow();
  EXPECT_EQ(Count(255, 0, 0), 0);  // an ordinary layer: no block palette
  ASSERT_TRUE(Run("block.make").ok);
  DrawWindow();
  DrawWindow();
  // The palette's one block: 2 x 2 red tiles, 16 screen pixels each.
  EXPECT_GE(Count(255, 0, 0), 4 * 16 * 16);
  EXPECT_EQ(Count(0, 0, 255), 0);
  ASSERT_TRUE(Run("block.set block=0 x=1 y=1 tile=3").ok);
  DrawWindow();
  EXPECT_GE(Count(0, 0, 255), 16 * 16);
  EXPECT_GE(Count(255, 0, 0), 3 * 16 * 16);
  // Every copy on the map follows.
  for (int bx = 0; bx < 4; ++bx)
    for (int by = 0; by < 2; ++by) EXPECT_EQ(map->map->liveMap.At(bx * 2 + 1, by * 2 + 1).tile, 3);
}

}  // namespace
}  // namespace qrl
