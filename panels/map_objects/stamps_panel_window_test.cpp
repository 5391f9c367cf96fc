// The Tiles panel's Stamps section drawn by Dear ImGui into an OpenGL
// framebuffer: a brush saved with "Save brush", brought back by clicking its
// row and placed twice on the map.
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/map_objects/map_objects_module.h"
#include "app/tools/canvas_tool.h"
#include "panels/maps/tiles_panel_window_fixture.h"

namespace qrl {
namespace stamps_panel_window_test {
namespace {

constexpr int kStampsShotW = testing::kTilesPanelWidth, kStampsShotH = testing::kTilesPanelHeight;

class StampsPanelWindow : public testing::TilesPanelWindowFixture {
 protected:
  std::string oldHome;
  bool hadHome = false;
  std::filesystem::path home;

  void SetUp() override {
    // The stamps file goes into a folder of the test's own.
    home = std::filesystem::temp_directory_path() / ("qrl_stamps_window_" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    if (const char* o = std::getenv("XDG_DATA_HOME")) oldHome = o, hadHome = true;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    TilesPanelWindowFixture::SetUp();
  }
  void TearDown() override {
    TilesPanelWindowFixture::TearDown();
    if (hadHome)
      setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  ImGuiWindow* TilesWindow() {
    for (ImGuiWindow* window : GImGui->Windows)
      if (std::strstr(window->Name, "Tiles") && !window->ParentWindow) return window;
    return nullptr;
  }
  // Where the pointer hovers the item `id`, found by moving it over the panel.
  std::optional<ImVec2> FindItem(ImGuiID id) {
    ImGuiIO& io = ImGui::GetIO();
    for (float y = 4; y < kStampsShotH; y += 4)
      for (float x = 20; x < kStampsShotW; x += 40) {
        io.MousePos = ImVec2(x, y);
        Frame(false);
        if (GImGui->HoveredId == id) return ImVec2(x, y);
      }
    return std::nullopt;
  }
  void Click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    Frame(false);
    io.MouseDown[0] = true;
    Frame(false);
    io.MouseDown[0] = false;
    Frame(false);
  }
  // How many pixels of rows y0..y1 differ between two frames.
  static int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int y0, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(kStampsShotH, y1); ++y)
      for (int x = 0; x < kStampsShotW; ++x) {
        const size_t i = (size_t(y) * kStampsShotW + size_t(x)) * 4;
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
      }
    return n;
  }
  // Presses and lets go at map cell (x, y) with the left button.
  void PaintAt(int32_t x, int32_t y) {
    View* view = app().workspace.activeView;
    const TileMap& grid = map->map->liveMap;
    app().strokes->PressTool(view, x * grid.tileWidth + grid.tileWidth / 2, y * grid.tileHeight + grid.tileHeight / 2,
                             false);
    app().strokes->ReleaseTool();
  }
};

TEST_F(StampsPanelWindow, ABrushSavedAsAStampIsPlacedTwice) {
  Frame();
  ImGuiWindow* window = TilesWindow();
  ASSERT_NE(window, nullptr);
  window->StateStorage.SetInt(window->GetID("###stamps"), 1);
  Frame();
  EXPECT_EQ(app().mapObjects->stampLibrary.list.size(), 0u);
  EXPECT_TRUE(app().mapObjects->stampLibrary.loaded);

  // A 2 x 1 brush of tiles 3 and 6, named in the field and saved.
  TileBrush pair;
  pair.width = 2;
  pair.cells = {TileCell{3}, TileCell{6}};
  app().strokes->edit.tileBrush = pair;
  std::snprintf(app().mapObjects->stampLibrary.typedName, sizeof app().mapObjects->stampLibrary.typedName, "Pair");
  const std::optional<ImVec2> save = FindItem(window->GetID("Save brush"));
  ASSERT_TRUE(save) << "no Save brush button";
  Click(*save);
  ASSERT_EQ(app().mapObjects->stampLibrary.list.size(), 1u);
  EXPECT_EQ(app().mapObjects->stampLibrary.list[0].name, "Pair");
  EXPECT_EQ(app().shell.status.text, "Stamp \"Pair\", 2 x 1.");
  EXPECT_EQ(app().mapObjects->stampLibrary.typedName[0], 0);
  EXPECT_TRUE(std::filesystem::exists(home / "Quorel" / "stamps.json"));

  // Another brush; then the stamp's row brings the stamp back, shown selected.
  app().strokes->edit.tileBrush = TileBrush{};
  const ImGuiID row = ImHashStr("Pair  (2 x 1)", 0, window->GetID(0));
  const std::optional<ImVec2> at = FindItem(row);
  ASSERT_TRUE(at) << "no row for the stamp";
  ImGui::GetIO().MousePos = ImVec2(-100, -100);
  Frame();
  const std::vector<uint8_t> before = Frame();
  Click(*at);
  EXPECT_EQ(app().strokes->edit.tileBrush.name, "Pair");
  EXPECT_EQ(app().strokes->edit.tileBrush.cells, pair.cells);
  EXPECT_EQ(app().shell.status.text, "Brush: the stamp \"Pair\".");
  ImGui::GetIO().MousePos = ImVec2(-100, -100);
  Frame();
  // The row is drawn selected now: its band lights up.
  EXPECT_GT(Changed(before, Frame(), int(at->y) - 6, int(at->y) + 6), 500) << "the row isn't drawn selected";

  // Placed twice with the mouse on the map.
  PaintAt(0, 0);
  PaintAt(2, 2);
  const TileMap& cells = map->map->liveMap;
  ASSERT_EQ(cells.width, 4);
  EXPECT_EQ(cells.At(0, 0).tile, 3);
  EXPECT_EQ(cells.At(1, 0).tile, 6);
  EXPECT_EQ(cells.At(2, 2).tile, 3);
  EXPECT_EQ(cells.At(3, 2).tile, 6);
}

}  // namespace
}  // namespace stamps_panel_window_test
}  // namespace qrl
