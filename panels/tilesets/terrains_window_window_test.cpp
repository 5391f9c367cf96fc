// The Terrains window drawn by Dear ImGui into an OpenGL framebuffer: the
// brush's tile shows its terrains in the boxes round it, in the terrains'
// own colours, and a real click on a box gives it the next terrain as one
// undo step of the tile set.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/imgui_shot.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "app/maps/maps_module.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {
namespace {

constexpr int kTerrainsW = 420, kTerrainsH = 640;
constexpr Rgb kGrass{60, 180, 60}, kWater{220, 190, 90};  // the first two colours terrain.new gives

class TerrainsWindow : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* tiles = nullptr;
  Session* map = nullptr;
  std::optional<testing::ImGuiShot> shot;

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kTerrainsW, kTerrainsH);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    h = std::make_unique<testing::HeadlessApp>(testing::NoSettingsNoCanvas());
    tiles = h->Open(testing::BlankPicture(64, 64, 16));
    TileMap grid;
    grid.tileWidth = grid.tileHeight = 16;
    grid.width = 6;
    grid.height = 4;
    map = h->app.maps->NewMapSession(*tiles, grid);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(h->app.commands.registry.RunLine("terrain.new terrains=\"Grass,Water\"").ok);
    ASSERT_TRUE(h->app.commands.registry.RunLine("terrain.layout a=Grass b=Water").ok);
    // Tile 5: grass top-right and bottom-left, water top-left and bottom-right.
    h->app.strokes->edit.tileBrush = TileBrush{};
    h->app.strokes->edit.tileBrush.cells[0] = TileCell{5};
    shot.emplace(kTerrainsW, kTerrainsH);
  }
  void TearDown() override {
    h.reset();
    shot.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    gl.Close();
  }

  // One frame of the window, rendered and read back, rows from the top.
  std::vector<uint8_t> Frame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(kTerrainsW), float(kTerrainsH)));
    DrawTerrainsWindow(h->app);
    ImGui::Render();
    std::vector<uint8_t> rgba = shot->Read();
    if (const char* dump = std::getenv("QRL_TERRAINS_DUMP")) {
      std::FILE* f = std::fopen(dump, "wb");
      std::fprintf(f, "P6 %d %d 255\n", kTerrainsW, kTerrainsH);
      for (size_t i = 0; i < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
      std::fclose(f);
    }
    return rgba;
  }

  // The pixels of colour `c` in rows y0 .. y1, as (x, y).
  static std::vector<ImVec2> PixelsOf(const std::vector<uint8_t>& rgba, Rgb c, int y0, int y1) {
    std::vector<ImVec2> out;
    for (int y = std::max(y0, 0); y <= std::min(y1, kTerrainsH - 1); ++y)
      for (int x = 0; x < kTerrainsW; ++x) {
        const uint8_t* p = &rgba[(size_t(y) * kTerrainsW + size_t(x)) * 4];
        if (p[0] == c.r && p[1] == c.g && p[2] == c.b) out.push_back(ImVec2(float(x), float(y)));
      }
    return out;
  }
  static float MeanX(const std::vector<ImVec2>& v) {
    float s = 0;
    for (const ImVec2& p : v) s += p.x;
    return v.empty() ? -1 : s / float(v.size());
  }
  // The lowest row holding either terrain colour: the bottom of the boxes.
  static int Bottom(const std::vector<uint8_t>& rgba) {
    int bottom = -1;
    for (const ImVec2& p : PixelsOf(rgba, kGrass, 0, kTerrainsH)) bottom = std::max(bottom, int(p.y));
    for (const ImVec2& p : PixelsOf(rgba, kWater, 0, kTerrainsH)) bottom = std::max(bottom, int(p.y));
    return bottom;
  }
};

TEST_F(TerrainsWindow, TheBrushTileShowsItsCornersAndAClickIsOneStep) {
  Frame();
  std::vector<uint8_t> rgba = Frame();
  const int box = 26;  // the interface scale is 1 here
  const int bottom = Bottom(rgba);
  ASSERT_GT(bottom, 3 * box);
  // Bottom row of the boxes: grass on the left, water on the right.
  const int lowTop = bottom - box + 4, highTop = bottom - 3 * box + 4;
  auto lowGrass = PixelsOf(rgba, kGrass, lowTop, bottom), lowWater = PixelsOf(rgba, kWater, lowTop, bottom);
  auto highGrass = PixelsOf(rgba, kGrass, highTop, highTop + box - 8);
  auto highWater = PixelsOf(rgba, kWater, highTop, highTop + box - 8);
  ASSERT_GT(lowGrass.size(), 200u);
  ASSERT_GT(lowWater.size(), 200u);
  ASSERT_GT(highGrass.size(), 200u);
  ASSERT_GT(highWater.size(), 200u);
  EXPECT_LT(MeanX(lowGrass), MeanX(lowWater));
  EXPECT_GT(MeanX(highGrass), MeanX(highWater));
  EXPECT_NEAR(MeanX(highGrass) - MeanX(highWater), 2 * box, 2);

  // A real click on the top-right box turns it from grass to water.
  const float x = MeanX(highGrass), y = float(highTop + box / 2 - 4);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(x, y);
  Frame();
  io.MouseDown[0] = true;
  Frame();
  io.MouseDown[0] = false;
  Frame();
  io.MousePos = ImVec2(float(kTerrainsW - 4), 4.0f);  // no tooltip over the boxes
  Frame();
  rgba = Frame();
  EXPECT_EQ(tiles->document->wangSets[0].wangIds.at(5), (WangId{0, 2, 0, 2, 0, 1, 0, 2}));
  ASSERT_FALSE(tiles->undo.UndoList().empty());
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Terrain set");
  EXPECT_EQ(tiles->undo.UndoList().size(), 3u);  // the set, its layout, the click
  EXPECT_TRUE(PixelsOf(rgba, kGrass, highTop, highTop + box - 8).empty());
}

TEST_F(TerrainsWindow, ADragOfAProbabilityIsOneStepAndTheNextDragAnother) {
  Frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Terrains");
  ASSERT_NE(window, nullptr);
  const int row = 0;
  const ImGuiID prob = ImHashStr("##prob", 0, ImHashData(&row, sizeof row, window->ID));
  ImGuiIO& io = ImGui::GetIO();
  std::optional<ImVec2> at;
  for (int y = 2; y < kTerrainsH && !at; y += 3) {
    io.MousePos = ImVec2(330.0f, float(y));
    Frame();
    if (ImGui::GetCurrentContext()->HoveredId == prob) at = io.MousePos;
  }
  ASSERT_TRUE(at);
  const size_t steps = tiles->undo.UndoList().size();
  for (int drag = 1; drag <= 2; ++drag) {
    io.MousePos = *at;
    for (int f = 0; f < 30; ++f) Frame();  // no double click: that would type a number
    io.MouseDown[0] = true;
    Frame();
    for (int dx = 10; dx <= 50; dx += 10) {
      io.MousePos = ImVec2(at->x + float(dx), at->y);
      Frame();
    }
    io.MouseDown[0] = false;
    Frame();
    Frame();
    EXPECT_GT(tiles->document->wangSets[0].colours[0].probability, 1.0f + 0.3f * float(drag));
    ASSERT_EQ(tiles->undo.UndoList().size(), steps + size_t(drag));
    EXPECT_EQ(tiles->undo.UndoList().back().label, "Terrain set");
  }
  // Undoing the second drag goes back to where the first one ended.
  const float firstEnd = [&] {
    EXPECT_TRUE(tiles->undo.Undo());
    return tiles->document->wangSets[0].colours[0].probability;
  }();
  EXPECT_GT(firstEnd, 1.3f);
  EXPECT_TRUE(tiles->undo.Undo());
  EXPECT_EQ(tiles->document->wangSets[0].colours[0].probability, 1.0f);
}

}  // namespace
}  // namespace qrl
