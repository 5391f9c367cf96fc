// The Tiles panel's "Random tiles" and "Animation" sections drawn by Dear
// ImGui into an OpenGL framebuffer for a map opened from a file: real clicks
// open them, take the brush's tile as a random tile and animate it, a real
// drag of a frame's time is one undo step, and the tile's picture shows.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "panels/headless_imgui.h"
#include "render/gl.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

constexpr int kSectionsWidth = 420, kSectionsHeight = 900;

// Tile t of the 64 x 32 sheet (eight 16 x 16 tiles) is red 30 t + 1 with
// green and blue from the pixel's place in the tile.
std::array<uint8_t, 3> SectionsSheetPixel(int32_t x, int32_t y) {
  const int32_t tile = y / 16 * 4 + x / 16;
  return {uint8_t(tile * 30 + 1), uint8_t((x & 3) * 60), uint8_t((y & 3) * 60)};
}

class TileSectionsWindow : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::optional<testing::HeadlessApp> headless;
  std::optional<testing::TempFolder> folder;
  uint32_t framebuffer = 0, colour = 0;
  Session* map = nullptr;
  Session* tiles = nullptr;

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    headless.emplace(testing::NoSettingsNoCanvas());
    ASSERT_TRUE(headless->started);
    app().showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
    folder.emplace("tile_sections_window");
    const fs::path from = fs::path(QRL_SOURCE_DIR) / "interchange" / "tests";
    fs::create_directories(*folder / "tiles");
    fs::create_directories(*folder / "templates");
    for (const char* name : {"orthogonal.tmx", "tiles/terrain.tsx", "templates/crate.tx"})
      fs::copy_file(from / name, *folder / name);
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const auto p = SectionsSheetPixel(x, y);
        rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
      }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePngRgba8(rgba, 64, 32, png, error)) << error;
    std::ofstream(*folder / "tiles/terrain.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    map = app().OpenFile((*folder / "orthogonal.tmx").string());
    ASSERT_NE(map, nullptr);
    tiles = app().LayerTileSet(*map, map->map.activeLayer);
    ASSERT_NE(tiles, nullptr);
    bool shown = false;
    for (const auto& v : app().views) shown = shown || v->session == tiles;
    if (!shown) app().NewView(tiles);
    for (const auto& v : app().views)
      if (v->session == map) app().activeView = v.get();

    testing::StartHeadlessImGui(float(kSectionsWidth), float(kSectionsHeight));
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSectionsWidth, kSectionsHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  }
  void TearDown() override {
    if (headless && app().tilesPanel.texture) {
      glDeleteTextures(1, &app().tilesPanel.texture);
      app().tilesPanel.texture = 0;
    }
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colour) glDeleteTextures(1, &colour);
    if (ImGui::GetCurrentContext()) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext();
    }
    headless.reset();
    folder.reset();
    gl.Close();
  }

  App& app() { return headless->app; }

  // One frame of the panel, rendered; with `read`, the pixels read back,
  // rows from the top.
  std::vector<uint8_t> Frame(bool read = false) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(kSectionsWidth), float(kSectionsHeight)));
    app().DrawTilesPanel();
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kSectionsWidth, kSectionsHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (!read) return {};
    std::vector<uint8_t> pixels(size_t(kSectionsWidth) * kSectionsHeight * 4);
    glReadPixels(0, 0, kSectionsWidth, kSectionsHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> flipped(pixels.size());
    for (int y = 0; y < kSectionsHeight; ++y)
      std::copy_n(pixels.begin() + ptrdiff_t(y) * kSectionsWidth * 4, kSectionsWidth * 4,
                  flipped.begin() + ptrdiff_t(kSectionsHeight - 1 - y) * kSectionsWidth * 4);
    return flipped;
  }

  // The id of a widget of the Tiles panel, inside the id scope of row `row`
  // (-1: none).
  static ImGuiID WidgetId(const char* label, int row = -1) {
    ImGuiWindow* window = ImGui::FindWindowByName("Tiles");
    if (!window) return 0;
    ImGuiID seed = window->ID;
    if (row >= 0) seed = ImHashData(&row, sizeof row, seed);
    return ImHashStr(label, 0, seed);
  }

  // Where the pointer, moved down the panel at x, first lies over the widget.
  std::optional<ImVec2> Find(ImGuiID id, float x) {
    ImGuiIO& io = ImGui::GetIO();
    for (int y = 2; y < kSectionsHeight; y += 3) {
      io.MousePos = ImVec2(x, float(y));
      Frame();
      if (ImGui::GetCurrentContext()->HoveredId == id) return io.MousePos;
    }
    return std::nullopt;
  }

  void Click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
  }

  // The pixels of tile t's own colours.
  static int TilePixels(const std::vector<uint8_t>& pixels, int32_t tile) {
    int count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
      count += pixels[i] == tile * 30 + 1 && pixels[i + 1] % 60 == 0 && pixels[i + 2] % 60 == 0;
    return count;
  }
};

TEST_F(TileSectionsWindow, ClicksOpenTheSectionsAnimateTheTileAndADragIsOneStep) {
  app().PickTileAsBrush(2, 0);
  Frame();
  Frame();
  const int gridOnly = TilePixels(Frame(true), 2);
  EXPECT_EQ(gridOnly, 16 * 16);

  // "Random tiles": open it, then "From the brush" makes tile 2 the random tile.
  const auto randomHeader = Find(WidgetId("###randomtiles"), 30);
  ASSERT_TRUE(randomHeader);
  Click(*randomHeader);
  const auto fromBrush = Find(WidgetId("From the brush"), 20);
  ASSERT_TRUE(fromBrush);
  Click(*fromBrush);
  EXPECT_EQ(app().edit.randomTiles.entries, (std::vector<RandomTiles::Entry>{{2, 1.0f}}));
  EXPECT_TRUE(app().edit.randomTilesOn);
  EXPECT_EQ(app().statusText, "Random tiles: the brush's 1 tiles, each as often as it was in it.");
  app().edit.randomTilesOn = false;

  // "Animation": open it; the brush's tile 2 isn't animated; the button
  // gives it the default four frames.
  const auto animationHeader = Find(WidgetId("###tileanim"), 30);
  ASSERT_TRUE(animationHeader);
  Click(*animationHeader);
  const auto animate = Find(WidgetId("Animate tile 2 (tiles 2 to 5)"), 20);
  ASSERT_TRUE(animate);
  const size_t steps = tiles->undo.UndoList().size();
  Click(*animate);
  ASSERT_EQ(tiles->document->tileAnimations.count(2), 1u);
  EXPECT_EQ(tiles->document->tileAnimations.at(2).frames,
            (std::vector<TileAnimation::Frame>{{2, 150}, {3, 150}, {4, 150}, {5, 150}}));
  EXPECT_EQ(app().statusText, "Tile 2 is animated: 4 frames. Every cell holding it on a map animates.");
  ASSERT_EQ(tiles->undo.UndoList().size(), steps + 1);
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Animate tile");

  // The section shows the tile now shown (tile 2, the clock at 0) large,
  // and a small picture at each frame's row: more of tile 2's pixels than
  // the grid and the random tile's row hold.
  Frame();
  const std::vector<uint8_t> pixels = Frame(true);
  EXPECT_GT(TilePixels(pixels, 2), 3 * gridOnly);
  EXPECT_GT(TilePixels(pixels, 5), 16 * 16);

  // Dragging the first frame's time to the right and letting go: one step.
  const auto ms = Find(WidgetId("##ms", 0), 300);
  ASSERT_TRUE(ms);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = *ms;
  Frame();
  io.MouseDown[0] = true;
  Frame();
  for (int step = 1; step <= 4; ++step) {
    io.MousePos = ImVec2(ms->x + 25.0f * float(step), ms->y);
    Frame();
  }
  EXPECT_EQ(tiles->undo.UndoList().size(), steps + 1);  // nothing recorded while dragging
  const int32_t dragged = tiles->document->tileAnimations.at(2).frames[0].duration;
  EXPECT_GT(dragged, 150);
  io.MouseDown[0] = false;
  Frame();
  ASSERT_EQ(tiles->undo.UndoList().size(), steps + 2);
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Animation frame time");
  ASSERT_TRUE(tiles->undo.Undo(*tiles->document));
  EXPECT_EQ(tiles->document->tileAnimations.at(2).frames[0].duration, 150);

  // An animation of 10,000 frames, as a file may bring: only the rows in
  // sight are drawn.
  Frame();
  const int shortList = ImGui::GetDrawData()->TotalVtxCount;
  TileAnimation& longOne = tiles->document->tileAnimations[2];
  longOne.frames.assign(10000, TileAnimation::Frame{3, 0});
  Frame();
  Frame();
  EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, shortList + 20000);
}

}  // namespace
}  // namespace qrl
