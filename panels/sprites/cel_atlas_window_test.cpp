// The cel atlas as a texture on the graphics card and the thumbnails drawn
// from it: the texture holds the atlas's pixels, is kept while nothing
// changes, and a thumbnail is one quad between the sampling callbacks.
#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "app/app.h"
#include "app/sprites/cel_atlas.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "panels/headless_imgui.h"
#include "panels/sprites/sprite_panels.h"

namespace qrl {
namespace {

TEST(CelAtlasTexture, HoldsTheAtlasAndDrawsOneQuadACel) {
  GlTestContext gl;
  ASSERT_TRUE(gl.Open()) << gl.error;
  {
    App app;
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    ASSERT_TRUE(app.InitHeadless(options));
    auto picture = testing::PalettePicture(8, 8, {{0, 0, 0}, {200, 100, 50}});
    for (size_t i = 0; i < picture->PixelCount(); i += 3) picture->layers[0].pixels[i] = 1;
    Sprite& sprite = picture->sprites.AddSprite();
    Cel a;
    a.w = 4;
    a.h = 4;
    Cel b = a;
    b.x = 2;
    b.w = 6;
    b.h = 3;
    sprite.cels = {a, b};
    app.NewView(app.AddSession(std::move(picture)));

    sprite_panels::RefreshCelAtlas(app);
    const CelAtlas& atlas = app.sprites->edits.celAtlas;
    ASSERT_NE(atlas.texture, 0u);
    const Document& d = *app.ActiveSession()->document;
    const std::vector<uint8_t> expected = PaintCelAtlas(d, sprite.cels, LayOutCelAtlas(sprite.cels), 0);
    std::vector<uint8_t> shown(expected.size());
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
    EXPECT_EQ(shown, expected);
    const uint32_t texture = atlas.texture;
    sprite_panels::RefreshCelAtlas(app);
    EXPECT_EQ(atlas.texture, texture);
    EXPECT_EQ(atlas.rebuilds, 1u);

    testing::StartHeadlessImGui(200, 200);
    ImGui::NewFrame();
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    const int before = draw->CmdBuffer.Size;
    const int vertices = draw->VtxBuffer.Size;
    sprite_panels::DrawCelThumbnail(app, draw, 1, 10, 20, 2.0f, 0xFFFFFFFFu, true, false);
    EXPECT_EQ(draw->VtxBuffer.Size - vertices, 4);  // one quad
    // The quad's corners: 6 x 3 cel pixels at twice the size, mirrored left-right.
    const ImDrawVert& first = draw->VtxBuffer[vertices];
    const ImDrawVert& third = draw->VtxBuffer[vertices + 2];
    EXPECT_FLOAT_EQ(first.pos.x, 10);
    EXPECT_FLOAT_EQ(third.pos.x, 22);
    EXPECT_FLOAT_EQ(third.pos.y, 26);
    const CelAtlas::Box& box = atlas.boxes[1];
    EXPECT_FLOAT_EQ(first.uv.x, box.x1 / float(atlas.width));
    EXPECT_FLOAT_EQ(third.uv.x, box.x0 / float(atlas.width));
    EXPECT_GT(draw->CmdBuffer.Size, before);
    const int afterOne = draw->VtxBuffer.Size;
    sprite_panels::DrawCelThumbnail(app, draw, 1, 0, 0, 1, 0x00FFFFFFu, false, false);  // no alpha: no quad
    sprite_panels::DrawCelThumbnail(app, draw, 7, 0, 0, 1, 0xFFFFFFFFu, false, false);  // no such cel
    EXPECT_EQ(draw->VtxBuffer.Size, afterOne);
    ImGui::EndFrame();
    ImGui::DestroyContext();
    app.Shutdown();
  }
  gl.Close();
}

}  // namespace
}  // namespace qrl
