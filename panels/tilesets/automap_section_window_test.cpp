// The rule-tile marks drawn for real: Dear ImGui's draw lists rendered by its
// OpenGL backend into a framebuffer, whose pixels are read back.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/imgui_shot.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "tileset/automap.h"
#include "app/maps/maps_module.h"
#include "panels/tilesets/tileset_windows.h"

namespace qrl {
namespace {

constexpr int kMarksWidth = 320, kMarksHeight = 240;
constexpr float kMarksOrigin = 20;

// A map of 8 x 6 cells of 16 x 16 pixels, two layers: the active one holds
// Empty at (0, 0) and Negate at (1, 0), the other NonEmpty at (2, 1) and
// Other at (3, 1) and is hidden in the second half of the test.
class AutomapMarkPixels : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* map = nullptr;
  std::vector<uint8_t> rgba;

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kMarksWidth, kMarksHeight);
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
    layers[0].map.Set(0, 0, TileCell{int32_t(RuleTile::Empty)});
    layers[0].map.Set(1, 0, TileCell{int32_t(RuleTile::Negate)});
    layers[1].map.Set(2, 1, TileCell{int32_t(RuleTile::NonEmpty)});
    layers[1].map.Set(3, 1, TileCell{int32_t(RuleTile::Other)});
    layers[1].map.Set(4, 1, TileCell{7});
    h->app.maps->SetMapLayers(*map, std::move(layers), 0);
    h->view = h->app.NewView(map);
  }
  void TearDown() override {
    h.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    gl.Close();
  }
  void Draw(float zoom) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->PushClipRect(ImVec2(0, 0), ImVec2(kMarksWidth, kMarksHeight));
    DrawAutomapOverlay(h->app, h->view, draw, kMarksOrigin, kMarksOrigin, zoom, zoom);
    draw->PopClipRect();
    ImGui::Render();
    rgba = testing::ImGuiShot(kMarksWidth, kMarksHeight).Read();
  }
  Rgb At(float x, float y) const {
    const size_t i = (size_t(int(y)) * kMarksWidth + size_t(int(x))) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  // The mark's fill near a cell's top-left corner (inside the one-pixel
  // inset, away from the letter), at `zoom`.
  Rgb Fill(int x, int y, float zoom) const {
    return At(kMarksOrigin + (float(x) * 16 + 2) * zoom + 1, kMarksOrigin + (float(y) * 16 + 2) * zoom + 1);
  }
  // Whether any pixel of cell (x, y) at `zoom` is near white (the letter).
  bool LetterIn(int x, int y, float zoom) const {
    for (float py = 0; py < 16 * zoom; ++py)
      for (float px = 0; px < 16 * zoom; ++px) {
        const Rgb c = At(kMarksOrigin + float(x) * 16 * zoom + px, kMarksOrigin + float(y) * 16 * zoom + py);
        if (c.r > 200 && c.g > 200 && c.b > 200) return true;
      }
    return false;
  }
  bool AllBlack() const {
    for (size_t i = 0; i < rgba.size(); i += 4)
      if (rgba[i] > 8 || rgba[i + 1] > 8 || rgba[i + 2] > 8) return false;
    return true;
  }
};

// A fill of colour (r, g, b) at `alpha` over black, give or take rounding.
bool AutomapNearBlend(Rgb c, int r, int g, int b, int alpha) {
  const auto near = [alpha](int got, int want) { return std::abs(got - want * alpha / 255) <= 3; };
  return near(c.r, r) && near(c.g, g) && near(c.b, b);
}

TEST_F(AutomapMarkPixels, RuleTilesShowTheirColourAndLetter) {
  Draw(2);
  struct Mark {
    int x, y, r, g, b, alpha;
  };
  for (const Mark& m : {Mark{0, 0, 60, 160, 255, 150}, Mark{1, 0, 230, 60, 60, 150}, Mark{2, 1, 60, 200, 90, 150},
                        Mark{3, 1, 230, 160, 40, 150}}) {
    SCOPED_TRACE(std::to_string(m.x) + ", " + std::to_string(m.y));
    const Rgb c = Fill(m.x, m.y, 2);
    EXPECT_TRUE(AutomapNearBlend(c, m.r, m.g, m.b, m.alpha)) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    EXPECT_TRUE(LetterIn(m.x, m.y, 2));
  }
  // A real tile and an empty cell get nothing; the inset leaves the cell's
  // first pixel row and column bare.
  EXPECT_EQ(Fill(4, 1, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(Fill(5, 0, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(At(kMarksOrigin, kMarksOrigin + 10), (Rgb{0, 0, 0}));

  // A hidden layer shows no marks.
  map->map->layers[1].visible = false;
  Draw(2);
  EXPECT_EQ(Fill(2, 1, 2), (Rgb{0, 0, 0}));
  EXPECT_FALSE(AutomapNearBlend(Fill(0, 0, 2), 0, 0, 0, 255));
}

TEST_F(AutomapMarkPixels, NoMarksOnSmallCellsOrHexagonalMaps) {
  Draw(5.0f / 16);  // cells 5 pixels wide
  EXPECT_TRUE(AllBlack());
  Draw(6.0f / 16);  // 6 pixels: drawn
  EXPECT_FALSE(AllBlack());
  map->map->liveMap.shape.kind = MapShape::kHexagonal;
  Draw(2);
  EXPECT_TRUE(AllBlack());
}

}  // namespace
}  // namespace qrl
