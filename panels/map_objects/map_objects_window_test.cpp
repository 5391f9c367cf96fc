// Map objects drawn for real over a map view: Dear ImGui's draw lists
// rendered by its OpenGL backend into a framebuffer, whose pixels are read
// back.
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
#include "app/maps/maps_module.h"
#include "panels/map_objects/map_object_windows.h"

namespace qrl {
namespace {

constexpr int kObjectShotWidth = 400, kObjectShotHeight = 300;

// A map of 8 x 6 cells of 16 pixels with a tile layer (0) and two object
// layers (1 active, 2), drawn at zoom 2 with map pixel (0, 0) at (20, 20), on
// black. The object colour is white, so lines and fills show as grey levels.
class MapObjectPixels : public ::testing::Test {
 protected:
  static constexpr float kOrigin = 20, kZoom = 2;
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* map = nullptr;
  std::vector<uint8_t> rgba;

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kObjectShotWidth, kObjectShotHeight);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    h = std::make_unique<testing::HeadlessApp>(testing::NoSettingsNoCanvas());
    map = h->app.AddSession(testing::BlankPicture(8 * 16, 6 * 16));
    map->SetKind(MapContent());
    std::vector<MapLayerInfo> layers(3);
    for (MapLayerInfo& layer : layers) {
      layer.map.tileWidth = layer.map.tileHeight = 16;
      layer.map.Reset(8, 6);
    }
    layers[1].content = ObjectLayerPart{{}, Rgb{255, 255, 255}};
    layers[2].content = ObjectLayerPart{{}, Rgb{255, 255, 255}};
    h->app.maps->SetMapLayers(*map, std::move(layers), 1);
    h->view = h->app.NewView(map);
  }
  void TearDown() override {
    h.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    gl.Close();
  }
  std::vector<MapObject>& On(int32_t layer) { return map->map->layers[size_t(layer)].ObjectPart()->objects; }

  void Draw() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->PushClipRect(ImVec2(0, 0), ImVec2(kObjectShotWidth, kObjectShotHeight));
    DrawMapObjects(h->app, *h->view, draw, kOrigin, kOrigin, kZoom, kZoom);
    draw->PopClipRect();
    ImGui::Render();
    rgba = testing::ImGuiShot(kObjectShotWidth, kObjectShotHeight).Read();
  }
  // The pixel over map point (x, y).
  Rgb At(float x, float y) const {
    const int sx = int(kOrigin + x * kZoom), sy = int(kOrigin + y * kZoom);
    const size_t i = (size_t(sy) * kObjectShotWidth + size_t(sx)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  int Grey(float x, float y) const { return At(x, y).r; }
  bool AllBlack() const {
    for (size_t i = 0; i < rgba.size(); i += 4)
      if (rgba[i] || rgba[i + 1] || rgba[i + 2]) return false;
    return true;
  }
  static bool AccentLike(Rgb c) { return c.b > 120 && c.r < 80 && c.b > c.r + 80; }
};

MapObject Box(int32_t id, double x, double y, double w, double h, uint8_t kind = MapObject::kRectangle) {
  MapObject o;
  o.id = id;
  o.kind = kind;
  o.x = x;
  o.y = y;
  o.w = w;
  o.h = h;
  return o;
}

TEST_F(MapObjectPixels, HiddenLayersAndObjectsDrawNothing) {
  Draw();
  EXPECT_TRUE(AllBlack());
  On(1).push_back(Box(1, 16, 16, 32, 32));
  On(1).back().visible = false;
  On(2).push_back(Box(2, 16, 16, 32, 32));
  map->map->layers[2].visible = false;
  Draw();
  EXPECT_TRUE(AllBlack());
}

TEST_F(MapObjectPixels, InactiveLayersDimOnlyTheirOutlines) {
  On(1).push_back(Box(1, 8, 8, 32, 32));
  On(2).push_back(Box(2, 64, 8, 32, 32));
  Draw();
  // Fills at opacity x 255 / 400 on both; outlines 255 on the active layer
  // and two thirds of it on the other.
  EXPECT_NEAR(Grey(24, 24), 63, 3);
  EXPECT_NEAR(Grey(80, 24), 63, 3);
  const int active = Grey(24, 8), inactive = Grey(80, 8);
  EXPECT_GT(active, 200);
  EXPECT_NEAR(inactive, 170, 15);
  // At 0 per cent a layer is drawn as at 5.
  map->map->layers[1].opacity = 0;
  Draw();
  EXPECT_GT(Grey(24, 8), 0);
  EXPECT_LT(Grey(24, 8), 30);
}

TEST_F(MapObjectPixels, ConcavePolygonsTilesWithoutPicturesAndChosenHandles) {
  // An L: the notch at its top right stays empty.
  MapObject l;
  l.id = 1;
  l.kind = MapObject::kPolygon;
  l.x = 8;
  l.y = 8;
  l.points = {{0, 0}, {16, 0}, {16, 32}, {48, 32}, {48, 48}, {0, 48}};
  On(1).push_back(l);
  // A tile object whose tile set isn't open: a crossed box.
  MapObject tile = Box(2, 80, 56, 32, 32, MapObject::kTile);
  tile.tile = 3;
  On(1).push_back(tile);
  Draw();
  EXPECT_NEAR(Grey(14, 30), 63, 3);   // in the L's upright
  EXPECT_NEAR(Grey(40, 48), 63, 3);   // in its foot
  EXPECT_EQ(Grey(40, 20), 0);         // in the notch
  EXPECT_GT(Grey(96, 40), 150);       // the crossing of the diagonals
  EXPECT_EQ(Grey(88, 30), 0);         // the box is not filled

  // The chosen rectangle shows its size handle and turn handle on the active layer only.
  On(1).push_back(Box(3, 130, 40, 20, 20));
  map->chosenObject = 3;
  Draw();
  EXPECT_TRUE(AccentLike(At(140, 40)));                    // its top edge in the accent colour
  EXPECT_GT(Grey(150, 60), 240);                           // the white size handle
  EXPECT_GT(Grey(140, 40 - 18 / kZoom), 240);              // the white turn handle
  map->map->activeLayer = 2;
  Draw();
  EXPECT_LT(Grey(150 + 3 / kZoom, 60 + 3 / kZoom), 10);  // no handle off the active layer
}

TEST_F(MapObjectPixels, PointsArePinsAndPropertiesDrawArrows) {
  MapObject point = Box(1, 40, 60, 0, 0, MapObject::kPoint);
  On(1).push_back(point);
  MapObject a = Box(2, 100, 8, 8, 8), b = Box(3, 100, 72, 8, 8);
  a.properties.push_back(Property{"next", PropertyKind::Object, "", "3", {}});
  b.properties.push_back(Property{"self", PropertyKind::Object, "", "3", {}});
  On(1).push_back(a);
  On(1).push_back(b);
  Draw();
  EXPECT_GT(Grey(40, 60 - 9 / kZoom), 240);  // the pin's white dot
  EXPECT_GT(Grey(40, 60 - 3 / kZoom), 100);  // its point
  EXPECT_GT(Grey(104, 40), 100);             // the arrow from a to b
  // Without the link, nothing between them (b's link to itself draws none).
  On(1)[1].properties.clear();
  Draw();
  EXPECT_EQ(Grey(104, 40), 0);
}

TEST_F(MapObjectPixels, TileObjectsShowTheirTilesPictureAlongTheTurnedOutline) {
  // A tile set of two 16 x 16 tiles: red, then green.
  Session* tiles = h->app.AddSession(testing::PalettePicture(32, 16, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
  Layer& plane = tiles->document->layers[0];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) plane.SetNumber(size_t(y * 32 + x), x < 16 ? 1 : 2, 32 * 16);
  map->map->tileSet = tiles->tileSetHandle;
  MapObject green = Box(1, 8, 40, 32, 16, MapObject::kTile);  // grows up from (8, 40)
  green.tile = 1;
  On(1).push_back(green);
  MapObject red = Box(2, 100, 40, 16, 32, MapObject::kTile);
  red.tile = 0;
  red.rotation = 90;  // its picture follows the turned outline: from x 100 to 132, y 40 to 56
  On(1).push_back(red);
  Draw();
  const Rgb g = At(24, 32), r = At(116, 48);
  EXPECT_TRUE(g.g > 200 && g.r < 40) << int(g.r) << " " << int(g.g);
  EXPECT_TRUE(r.r > 200 && r.g < 40) << int(r.r) << " " << int(r.g);
  EXPECT_EQ(Grey(24, 44), 0);   // nothing below its place
  EXPECT_EQ(Grey(108, 30), 0);  // nothing where the unturned tile would be
  // A tile number past the tile set's two: a crossed box instead.
  On(1)[0].tile = 2;
  Draw();
  EXPECT_LT(At(12, 36).g, 100);
}

}  // namespace
}  // namespace qrl
