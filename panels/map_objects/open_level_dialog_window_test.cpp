// A level built into blocks, one block edited in every copy, exported in a
// machine format and opened again as a game level: drawn for real by Dear
// ImGui's OpenGL backend (the Open a game level dialog, and the Block map
// window's palette of the opened level in its tile set's colours).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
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

constexpr int kOlShotW = 460, kOlShotH = 700;

class OpenLevelPixels : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::unique_ptr<testing::HeadlessApp> h;
  Session* tiles = nullptr;
  Session* map = nullptr;
  std::optional<testing::ImGuiShot> shot;
  std::vector<uint8_t> rgba;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl_open_level_" + std::to_string(getpid()));

  // A 32 x 8 tile set of four 8 x 8 tiles, tile t in colour t (1 red, 2
  // green, 3 blue), and an 8 x 6 map of tile 1 in its top four rows.
  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    testing::StartHeadlessImGui(kOlShotW, kOlShotH);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    std::filesystem::create_directories(folder);
    h = std::make_unique<testing::HeadlessApp>(testing::NoSettingsNoCanvas());
    tiles = h->Open(testing::PalettePicture(32, 8, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
    std::vector<uint8_t>& pixels = tiles->document->layers[0].pixels;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) pixels[size_t(y * 32 + x)] = uint8_t(x / 8);
    TileMap grid;
    grid.width = 8;
    grid.height = 6;
    map = h->app.maps->NewMapSession(*tiles, grid);
    ASSERT_NE(map, nullptr);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) map->map->liveMap.Set(x, y, TileCell{1});
    shot.emplace(kOlShotW, kOlShotH);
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
    std::filesystem::remove_all(folder);
  }
  void Frame(const std::function<void()>& body) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    rgba = shot->Read();
  }
  int Count(uint8_t r, uint8_t g, uint8_t b) const {
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return n;
  }
  int Lit() const {
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] + rgba[i + 1] + rgba[i + 2] > 0;
    return n;
  }
  cmd::Result Run(const std::string& line) { return h->app.commands.registry.RunLine(line); }
};

TEST_F(OpenLevelPixels, TheDialogShowsItsMachine) {
  Frame([] {});
  EXPECT_EQ(Lit(), 0);
  h->app.mapObjects->openLevel.open = true;
  for (int i = 0; i < 3; ++i)
    Frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      DrawOpenLevelDialog(h->app);
    });
  EXPECT_EQ(h->app.mapObjects->openLevel.format.id, "sonic2");
  EXPECT_GT(Lit(), 2000);  // the window, its text, the drop-down and the button
  h->app.mapObjects->openLevel.open = false;
  Frame([&] { DrawOpenLevelDialog(h->app); });
  EXPECT_EQ(Lit(), 0);
}

TEST_F(OpenLevelPixels, ALevelExportedAndOpenedAgain) {
  ASSERT_TRUE(Run("block.make").ok);
  ASSERT_TRUE(Run("block.set block=0 x=1 y=1 tile=3").ok);
  for (int bx = 0; bx < 4; ++bx)
    for (int by = 0; by < 2; ++by) ASSERT_EQ(map->map->liveMap.At(bx * 2 + 1, by * 2 + 1).tile, 3);
  ASSERT_TRUE(Run("block.format preset=nes").ok);
  const std::string base = (folder / "level").string();
  cmd::Result r = Run("block.export_format path=" + base);
  ASSERT_TRUE(r.ok) << r.message;
  // The places left empty are written as block 0, and the export says so.
  EXPECT_EQ(r.message, "Wrote 4 files for NES metatiles (Super Mario Bros. style). 1 thing doesn't fit the format "
                       "(Block map panel).");
  EXPECT_TRUE(std::filesystem::exists(base + ".art.bin"));
  r = Run("block.open_level path=" + base + " preset=nes across=4");
  ASSERT_TRUE(r.ok) << r.message;
  Session* level = h->app.ActiveSession();
  ASSERT_NE(level, map);
  ASSERT_TRUE(level->Kind().Has(ContentPart::Map));
  EXPECT_EQ(level->name, "level level");
  EXPECT_EQ(level->map->liveMap.At(1, 1).tile, 3);
  EXPECT_EQ(level->map->liveMap.At(0, 0).tile, 1);
  // The Block map window's palette draws the level's block in the opened
  // tile set's colours: the art's colour numbers over grey ramps (no palette
  // file), 1 as grey 17 and 3 as grey 51.
  for (int i = 0; i < 3; ++i)
    Frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(float(kOlShotW), float(kOlShotH)));
      DrawBlockMapWindow(h->app);
    });
  const int lightGrey = Count(17, 17, 17), darkGrey = Count(51, 51, 51);
  EXPECT_GE(lightGrey, 3 * 8 * 8);
  EXPECT_GE(darkGrey, 8 * 8);
  EXPECT_GT(lightGrey, darkGrey);
  EXPECT_EQ(Count(255, 0, 0), 0);  // not the first map's red
}

}  // namespace
}  // namespace qrl
