// The Map layers panel drawn by Dear ImGui without a screen on a map read from
// a Tiled example with several layers: it lists them top first, a click on a row
// makes that layer active, the buttons make one step each, and a row dragged
// onto another moves its layer there.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "panels/headless_imgui.h"
#include "panels/maps/map_windows.h"

namespace qrl {
namespace {

const char kWalls[] = "/usr/share/doc/tiled/examples/perspective_walls.tmx";

class MapLayersPanelFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  MapLayersPanelFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    if (!std::filesystem::exists(kWalls)) GTEST_SKIP() << "no Tiled examples installed";
    map = app.OpenFile(kWalls);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->Kind().Has(ContentPart::Map));
    testing::StartHeadlessImGui(1000, 900);
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(700, 880));
      ImGui::Begin("Map layers test");
      map_windows::DrawMapLayersPanel(app, *map);
      ImGui::End();
      ImGui::Render();
    }
  }
  // The middle of the row of layer `index` as the last frame drew it.
  ImVec2 RowCentre(int32_t index) {
    for (const auto& box : app.maps->layersPanel.rowBoxes)
      if (int32_t(box[0]) == index) return ImVec2((box[1] + box[3]) / 2, (box[2] + box[4]) / 2);
    ADD_FAILURE() << "no row for layer " << index;
    return ImVec2(0, 0);
  }
  void MouseTo(ImVec2 at) {
    ImGui::GetIO().MousePos = at;
    Frames(1);
  }
  void Button(bool down) {
    ImGui::GetIO().MouseDown[0] = down;
    Frames(1);
  }
  void Click(ImVec2 at) {
    MouseTo(at);
    Button(true);
    Button(false);
  }
  // An icon button by its id and its text label (no icon font here).
  void Press(const char* id, const char* label) {
    const ImGuiID scope = ImHashStr(id, 0, ImGui::FindWindowByName("Map layers test")->ID);
    ImGui::ActivateItem(ImHashStr(label, 0, scope));
    Frames(2);
  }

  Session* map = nullptr;
};

TEST_F(MapLayersPanelFrames, ListsTheLayersTopFirstAndAClickMakesOneActive) {
  Frames(2);
  const auto& layers = map->map->layers;
  // The reader gives each of the example's layers one map layer a tile size.
  ASSERT_GE(layers.size(), 3u);
  const auto& rows = app.maps->layersPanel.rowBoxes;
  ASSERT_EQ(rows.size(), layers.size());
  // Top layer first: each row lower on the screen than the one before it.
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(int32_t(rows[r][0]), int32_t(layers.size() - 1 - r));
    if (r > 0) {
      EXPECT_GT(rows[r][2], rows[r - 1][2]);
    }
  }
  const int32_t before = map->map->activeLayer;
  const int32_t target = before == 0 ? 2 : 0;
  EXPECT_NE(before, target);
  Click(RowCentre(target));
  EXPECT_EQ(map->map->activeLayer, target);
  EXPECT_TRUE(map->undo.UndoList().empty());  // choosing a layer is no step
}

TEST_F(MapLayersPanelFrames, ButtonsAndADragMakeOneStepEach) {
  Frames(2);
  std::vector<std::string> names;
  for (const auto& l : map->map->layers) names.push_back(l.name);
  Click(RowCentre(0));
  ASSERT_EQ(map->map->activeLayer, 0);
  const size_t n = names.size();
  Press("addml", "+");
  ASSERT_EQ(map->map->layers.size(), n + 1);
  EXPECT_EQ(map->map->activeLayer, 1);
  EXPECT_EQ(map->map->layers[1].name, "Layer " + std::to_string(n + 1));
  EXPECT_EQ(map->undo.UndoList().back().label, "New map layer");
  Press("delml", "x");
  ASSERT_EQ(map->map->layers.size(), n);
  EXPECT_EQ(map->undo.UndoList().back().label, "Delete map layer");

  // Drag the bottom row onto the top row: the bottom layer goes on top.
  Frames(1);
  MouseTo(RowCentre(0));
  Button(true);
  const int32_t last = int32_t(n) - 1;
  const ImVec2 top = RowCentre(last);
  for (int step = 1; step <= 6; ++step) {
    const ImVec2 from = RowCentre(0);
    MouseTo(ImVec2(from.x, from.y + (top.y - from.y) * float(step) / 6));
  }
  Button(false);
  Frames(1);
  ASSERT_EQ(map->map->layers.size(), n);
  EXPECT_EQ(map->map->layers[size_t(last)].name, names[0]);
  EXPECT_EQ(map->map->layers[0].name, names[1]);
  EXPECT_EQ(map->undo.UndoList().back().label, "Move map layer");
  EXPECT_EQ(map->map->activeLayer, last);  // the active layer stays the same layer, now on top
}

}  // namespace
}  // namespace qrl
