// The Map layers panel's "+ Image" popup drawn by Dear ImGui without a screen:
// choosing an open picture and pressing "Make" adds an image layer showing it
// above the active layer, as one step.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/map_layers.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/maps/map_windows.h"

namespace qrl {
namespace {

const char kWallsExample[] = "/usr/share/doc/tiled/examples/perspective_walls.tmx";

// Fixture holding a running app, one opened Tiled map and an ImGui context. Where the example map
// isn't installed the tests are skipped, not failed.
class MapImageLayerFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  MapImageLayerFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    if (!std::filesystem::exists(kWallsExample)) GTEST_SKIP() << "no Tiled examples installed";
    map = app.OpenFile(kWallsExample);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->Kind().Has(ContentPart::Map));
    testing::StartHeadlessImGui(1000, 900);
  }
  void TearDown() override {
    // SetUp can stop before it starts ImGui (a failed check or the skip), and TearDown still runs
    // then, so there may be no context to destroy.
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }
  // Runs whole frames around the panel. The window keeps one name, place and size throughout, so
  // IDs worked out from it hold from frame to frame.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(700, 880));
      ImGui::Begin("Image layer test");
      map_windows::DrawMapLayersPanel(app, *map);
      ImGui::End();
      ImGui::Render();
    }
  }
  Session* map = nullptr;
};

TEST_F(MapImageLayerFrames, MakeAddsTheChosenPictureAsAnImageLayer) {
  Session* sky = app.AddSession(testing::BlankPicture(48, 20, 16));
  // The window has to be drawn before it can be found by name below.
  Frames(2);
  const size_t layers = map->map->layers.size();
  const int32_t active = map->map->activeLayer;
  const ImGuiID window = ImGui::FindWindowByName("Image layer test")->ID;
  // ActivateItem presses the button on the next frame, so frames must run before the popup can be
  // looked for.
  ImGui::ActivateItem(ImHashStr("+ Image", 0, window));
  Frames(2);
  char popupName[32];
  // ImGui names a popup's window after the popup's ID in hex, which is how it's found here.
  std::snprintf(popupName, sizeof popupName, "##Popup_%08x", ImHashStr("New image layer", 0, window));
  ImGuiWindow* popup = ImGui::FindWindowByName(popupName);
  ASSERT_NE(popup, nullptr) << "the popup didn't open";
  EXPECT_TRUE(popup->Active);
  app.maps->layersPanel.imagePicture = sky->id;
  app.maps->layersPanel.imageRepeatAcross = true;
  Frames(1);
  ImGui::ActivateItem(ImHashStr("Make", 0, popup->ID));
  Frames(2);
  ASSERT_EQ(map->map->layers.size(), layers + 1);
  // The new layer goes right above the one that was active, hence the index noted before the
  // press.
  const MapLayerInfo& layer = map->map->layers[size_t(active + 1)];
  EXPECT_TRUE(layer.IsImageLayer());
  EXPECT_EQ(layer.tileSet, sky->tileSetHandle);
  EXPECT_TRUE(layer.wrap);
  EXPECT_EQ(layer.wrapAxes, 1);
  // The picture is 48 pixels wide and so is the layer's tile: one tile spans its width.
  EXPECT_EQ(LayerTileMap(*map->map, active + 1).tileWidth, 48);
  EXPECT_EQ(map->map->activeLayer, active + 1);
  EXPECT_EQ(map->undo.UndoList().back().label, "New image layer");
}

}  // namespace
}  // namespace qrl
