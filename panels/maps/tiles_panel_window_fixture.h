/*
 * Sets up everything one real frame of the panel needs and tears it down again for each test.
 * SetUp opens a GL context, starts the app without a canvas, writes a small map with its tile set
 * to a temporary folder, opens it, and attaches a texture-backed framebuffer. A test then changes
 * ImGui's input state and calls Frame, which draws the panel and can return its pixels. Input set
 * before a call acts in that call, so a click takes separate frames for press and release.
 */
#pragma once
// The Tiles panel drawn by Dear ImGui into an OpenGL framebuffer, for a map
// opened from a file (the Tiled reader tests' orthogonal map beside a
// 64 x 32 tile-set picture of eight 16 x 16 tiles), with the map's view
// active and a view of its tile set open. The window tests of the panel and
// of its sections derive from it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "panels/headless_imgui.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "panels/maps/map_windows.h"

namespace qrl::testing {

// One size serves as display, panel window, texture and read-back, so mouse positions and pixel
// positions agree.
inline constexpr int kTilesPanelWidth = 420, kTilesPanelHeight = 900;

// Tile t of the 64 x 32 sheet has red 30 t + 1; green and blue follow the
// pixel's place in the tile.
inline std::array<uint8_t, 3> TilesPanelSheetPixel(int32_t x, int32_t y) {
  // Four tiles to a row: pixel (41, 22) is in tile 1 * 4 + 2 = 6, giving red 181, green 60 and
  // blue 120. The highest red, for tile 7, is 211, so each tile has its own red within a byte.
  const int32_t tile = y / 16 * 4 + x / 16;
  return {uint8_t(tile * 30 + 1), uint8_t((x & 3) * 60), uint8_t((y & 3) * 60)};
}

class TilesPanelWindowFixture : public ::testing::Test {
 protected:
  GlTestContext gl;
  std::optional<HeadlessApp> headless;
  std::optional<TempFolder> folder;
  // 0 means not created yet, which TearDown checks.
  uint32_t framebuffer = 0, colour = 0;
  // Both sessions come from the app and must not be used after headless is reset.
  Session* map = nullptr;
  Session* tiles = nullptr;

  // A failed ASSERT leaves SetUp at once, yet TearDown still runs, so TearDown has to cope with a
  // half-built fixture.
  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    headless.emplace(NoSettingsNoCanvas());
    ASSERT_TRUE(headless->started);
    app().shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
    folder.emplace("tiles_panel_window");
    namespace fs = std::filesystem;
    const fs::path from = fs::path(QRL_SOURCE_DIR) / "interchange" / "tests";
    fs::create_directories(*folder / "tiles");
    fs::create_directories(*folder / "templates");
    for (const char* name : {"orthogonal.tmx", "tiles/terrain.tsx", "templates/crate.tx"})
      fs::copy_file(from / name, *folder / name);
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const auto p = TilesPanelSheetPixel(x, y);
        rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
      }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePngRgba8(rgba, 64, 32, png, error)) << error;
    // The temporary stream closes at the end of the statement, so the picture is complete on disk
    // before the map is opened.
    std::ofstream(*folder / "tiles/terrain.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    map = app().OpenFile((*folder / "orthogonal.tmx").string());
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->Kind().Has(ContentPart::Map));
    tiles = app().maps->LayerTileSet(*map, map->map->activeLayer);
    ASSERT_NE(tiles, nullptr);
    bool shown = false;
    for (const auto& v : app().workspace.views) shown = shown || v->session == tiles;
    // Without a view of the tile set the panel would offer only its "Show the tile set" button.
    // The map's view is made active afterwards, so it ends up in front.
    if (!shown) app().NewView(tiles);
    for (const auto& v : app().workspace.views)
      if (v->session == map) app().workspace.activeView = v.get();

    StartHeadlessImGui(float(kTilesPanelWidth), float(kTilesPanelHeight));
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTilesPanelWidth, kTilesPanelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  }
  // The order matters: GL objects and the ImGui backend go while the GL context is open, the
  // backend before its ImGui context, and the app before the folder holding its files.
  void TearDown() override {
    ReleaseRgbaTextureIfAny();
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
  void ReleaseRgbaTextureIfAny() {
    if (headless && app().maps->tilesPanel.texture) {
      glDeleteTextures(1, &app().maps->tilesPanel.texture);
      app().maps->tilesPanel.texture = 0;
    }
  }

  App& app() { return headless->app; }

  // One frame of the panel, rendered; unless `read` is false, the pixels
  // read back, rows from the top.
  std::vector<uint8_t> Frame(bool read = true) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(kTilesPanelWidth), float(kTilesPanelHeight)));
    map_windows::DrawTilesPanel(app());
    ImGui::Render();
    // Bound after the panel has run, so the frame lands in this texture whatever was bound
    // meanwhile.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kTilesPanelWidth, kTilesPanelHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (!read) return {};
    std::vector<uint8_t> pixels(size_t(kTilesPanelWidth) * kTilesPanelHeight * 4);
    glReadPixels(0, 0, kTilesPanelWidth, kTilesPanelHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> flipped(pixels.size());
    // OpenGL returns the bottom row first, so row 0 as read becomes row 899 of the result.
    for (int y = 0; y < kTilesPanelHeight; ++y)
      std::copy_n(pixels.begin() + ptrdiff_t(y) * kTilesPanelWidth * 4, kTilesPanelWidth * 4,
                  flipped.begin() + ptrdiff_t(kTilesPanelHeight - 1 - y) * kTilesPanelWidth * 4);
    return flipped;
  }
};

}  // namespace qrl::testing
