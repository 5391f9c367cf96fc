// Tile collision drawn for real: the overlay over a map view and the Tiles
// panel's Collision section, rendered by Dear ImGui's OpenGL backend into a
// framebuffer whose pixels are read back; a box dragged on the section's tile.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/imgui_shot.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "tileset/tile_collision.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/maps/map_windows.h"

namespace qrl {
namespace {

constexpr int kCollisionShotW = 420, kCollisionShotH = 700;

// A 64 x 32 tile set (eight 16 x 16 tiles) and an 8 x 6 map drawn from it,
// in front; tile 1 is solid all over, tile 2 a slope, tile 3 has no shapes.
class CollisionPixels : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* tiles = nullptr;
  Session* map = nullptr;
  std::optional<testing::ImGuiShot> shot;
  std::vector<uint8_t> rgba;  // the last frame, row 0 at the top

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kCollisionShotW, kCollisionShotH);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    h = std::make_unique<testing::HeadlessApp>(testing::NoSettingsNoCanvas());
    tiles = h->Open(testing::BlankPicture(64, 32, 16));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 8;
    grid.height = 6;
    map = h->app.maps->NewMapSession(*tiles, grid);
    ASSERT_NE(map, nullptr);
    tiles->document->tileCollisions[1] = CollisionPreset(0, 16, 16);
    tiles->document->tileCollisions[2] = CollisionPreset(5, 16, 16);
    map->map->liveMap.Set(1, 1, TileCell{1});
    map->map->liveMap.Set(3, 1, TileCell{2});
    map->map->liveMap.Set(5, 1, TileCell{3});
    shot.emplace(kCollisionShotW, kCollisionShotH);
  }
  void TearDown() override {
    if (h && h->app.maps->tilesPanel.texture) {
      glDeleteTextures(1, &h->app.maps->tilesPanel.texture);
      h->app.maps->tilesPanel.texture = 0;
    }
    h.reset();
    shot.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    gl.Close();
  }

  // One frame of `body`, rendered and read back.
  void Frame(const std::function<void()>& body) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    rgba = shot->Read();
    if (const char* dump = std::getenv("QRL_COLLISION_DUMP")) {
      static int frame = 0;
      std::FILE* f = std::fopen((std::string(dump) + std::to_string(frame++) + ".ppm").c_str(), "wb");
      std::fprintf(f, "P6 %d %d 255\n", kCollisionShotW, kCollisionShotH);
      for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
      std::fclose(f);
    }
  }
  // The map's hover overlays at zoom `zoom`, map pixel (0, 0) at (20, 20).
  void DrawMap(float zoom) {
    Frame([&] {
      ImDrawList* draw = ImGui::GetForegroundDrawList();
      draw->PushClipRect(ImVec2(0, 0), ImVec2(kCollisionShotW, kCollisionShotH));
      View* view = h->app.workspace.activeView;
      view->hovered = false;
      map_windows::DrawMapHover(h->app, view, draw, 20, 20, zoom, zoom);
      draw->PopClipRect();
    });
  }
  void DrawPanel() {
    Frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(float(kCollisionShotW), float(kCollisionShotH)));
      map_windows::DrawTilesPanel(h->app);
    });
  }
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * kCollisionShotW + size_t(x)) * 4]; }
  // The collision red: its outline (255, 70, 70 at 230) or its fill (255,
  // 60, 60 at 70) over whatever lies below.
  bool Reddish(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] > 50 && p[0] > p[1] + 40 && p[0] > p[2] + 40;
  }
  bool StrongRed(int x, int y) const { return At(x, y)[0] > 180 && At(x, y)[1] < 100; }
  // The box of the rows and the columns that hold at least `least` reddish
  // pixels: a large shape, not the grid's small marks.
  struct RedBox {
    int x0 = kCollisionShotW, y0 = kCollisionShotH, x1 = -1, y1 = -1;
  };
  RedBox LargeRed(int least) const {
    RedBox box;
    for (int y = 0; y < kCollisionShotH; ++y)
      if (CountReddish(0, y, kCollisionShotW, y + 1) >= least) {
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
      }
    for (int x = 0; x < kCollisionShotW; ++x)
      if (CountReddish(x, 0, x + 1, kCollisionShotH) >= least) {
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
      }
    return box;
  }
  int CountReddish(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Reddish(x, y) ? 1 : 0;
    return n;
  }
};

TEST_F(CollisionPixels, OverlayDrawsTheActiveLayersShapesOnSquareMapsOnly) {
  const int cell = 32, o = 20;  // zoom 2
  DrawMap(2);
  EXPECT_EQ(CountReddish(0, 0, kCollisionShotW, kCollisionShotH), 0);  // "Show on maps" is off

  h->app.tilesets->collision.showCollisionOnMaps = true;
  DrawMap(2);
  // The full tile: filled all over, outlined along its edges.
  EXPECT_TRUE(Reddish(o + cell + 16, o + cell + 16));
  EXPECT_TRUE(StrongRed(o + cell + 16, o + cell) || StrongRed(o + cell + 16, o + cell + 1));
  // The slope fills its lower right half only.
  EXPECT_TRUE(Reddish(o + 3 * cell + 26, o + cell + 26));
  EXPECT_FALSE(Reddish(o + 3 * cell + 6, o + cell + 6));
  // Tiles without shapes and empty cells show nothing.
  EXPECT_EQ(CountReddish(o + 5 * cell + 3, o + cell + 3, o + 6 * cell - 3, o + 2 * cell - 3), 0);
  EXPECT_EQ(CountReddish(o, o + 3 * cell, o + 8 * cell, o + 6 * cell), 0);

  // A mirrored slope fills its lower left half.
  map->map->liveMap.Set(3, 1, TileCell{2, 1, 0, 0, 0, 0, 0});
  DrawMap(2);
  EXPECT_TRUE(Reddish(o + 3 * cell + 6, o + cell + 26));
  EXPECT_FALSE(Reddish(o + 3 * cell + 26, o + cell + 6));

  // Cells under 3 screen pixels draw nothing; nor does a map that isn't square.
  DrawMap(0.15f);
  EXPECT_EQ(CountReddish(0, 0, kCollisionShotW, kCollisionShotH), 0);
  map->map->liveMap.shape.kind = MapShape::kIsometric;
  DrawMap(2);
  EXPECT_EQ(CountReddish(0, 0, kCollisionShotW, kCollisionShotH), 0);
}

TEST_F(CollisionPixels, SectionShowsTheTileAndADraggedBoxBecomesAShape) {
  h->app.maps->PickTileAsBrush(1, 0);
  DrawPanel();
  DrawPanel();
  EXPECT_LT(LargeRed(100).x1, 0);  // the section is closed at first
  // Opens the section's header as a click would.
  for (ImGuiWindow* window : GImGui->Windows)
    if (std::strstr(window->Name, "Tiles")) window->StateStorage.SetInt(window->GetID("###tilecollision"), 1);
  DrawPanel();
  DrawPanel();
  // The tile magnified (160 x 160 at x10) and filled with its full shape.
  const RedBox red = LargeRed(100);
  const int x0 = red.x0, y0 = red.y0, x1 = red.x1, y1 = red.y1;
  ASSERT_GE(x1, 0) << "no collision drawn in the section";
  const int side = x1 - x0 + 1;
  EXPECT_NEAR(side, 160, 3);
  EXPECT_NEAR(y1 - y0 + 1, 160, 3);
  EXPECT_GT(CountReddish(x0, y0, x1 + 1, y1 + 1), 150 * 150);

  // "Show on maps" marks the tile in the grid of tiles as well.
  const int before = CountReddish(0, 0, kCollisionShotW, kCollisionShotH);
  h->app.tilesets->collision.showCollisionOnMaps = true;
  DrawPanel();
  EXPECT_GE(CountReddish(0, 0, kCollisionShotW, kCollisionShotH), before + 16);
  h->app.tilesets->collision.showCollisionOnMaps = false;

  // With its shapes gone, a drag from (10, 10) to (2, 4) on the tile adds a
  // box at 2, 4 of 8 x 6, as one undo step of the tile set.
  ASSERT_TRUE(h->app.commands.registry.RunLine("tiles.collision_clear tile=1").ok);
  DrawPanel();
  const float zoom = std::round(float(side) / 16.0f);
  const float ox = float(x0) + 1, oy = float(y0) + 1;  // the outline lies half outside
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(ox + 10 * zoom + 0.3f, oy + 10 * zoom + 0.3f);
  DrawPanel();
  io.MouseDown[0] = true;
  DrawPanel();
  io.MousePos = ImVec2(ox + 2 * zoom + 0.3f, oy + 4 * zoom + 0.3f);
  DrawPanel();
  io.MouseDown[0] = false;
  DrawPanel();
  const TileCollisionTable& table = tiles->document->tileCollisions;
  ASSERT_EQ(table.count(1), 1u);
  ASSERT_EQ(table.at(1).size(), 1u);
  const MapObject& box = table.at(1)[0];
  EXPECT_EQ(box.kind, MapObject::kRectangle);
  EXPECT_EQ(box.x, 2);
  EXPECT_EQ(box.y, 4);
  EXPECT_EQ(box.w, 8);
  EXPECT_EQ(box.h, 6);
  ASSERT_FALSE(tiles->undo.UndoList().empty());
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Add collision box");
  // A drag that ends where it began adds nothing.
  const size_t steps = tiles->undo.UndoList().size();
  io.MousePos = ImVec2(ox + 12 * zoom + 0.3f, oy + 12 * zoom + 0.3f);
  DrawPanel();
  io.MouseDown[0] = true;
  DrawPanel();
  io.MouseDown[0] = false;
  DrawPanel();
  EXPECT_EQ(tiles->undo.UndoList().size(), steps);
  EXPECT_EQ(table.at(1).size(), 1u);

  // The ready-made shapes beside the tile, two a row: "Full" replaces the
  // box, Shift with "Top half" adds to what the tile has.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float buttonsX = ox + 16 * zoom + style.ItemSpacing.x;
  const float fullWidth = ImGui::CalcTextSize("Full").x + 2 * style.FramePadding.x;
  auto click = [&](float x, float y, bool shift) {
    io.MousePos = ImVec2(x, y);
    io.KeyShift = shift;
    DrawPanel();
    io.MouseDown[0] = true;
    DrawPanel();
    io.MouseDown[0] = false;
    DrawPanel();
    io.KeyShift = false;
  };
  click(buttonsX + 4, oy + 5, false);
  EXPECT_EQ(table.at(1), CollisionPreset(0, 16, 16));
  click(buttonsX + fullWidth + style.ItemSpacing.x + 4, oy + 5, true);
  ASSERT_EQ(table.at(1).size(), 2u);
  EXPECT_EQ(table.at(1)[1], CollisionPreset(1, 16, 16)[0]);
  EXPECT_EQ(tiles->undo.UndoList().size(), steps + 2);
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Collision shape");
}

}  // namespace
}  // namespace qrl
