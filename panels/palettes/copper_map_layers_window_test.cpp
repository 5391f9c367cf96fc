// The copper's per-line table of a tile-map layer on the graphics card: made
// for a layer a scroll or hide change names, 256 texels a row, read back as
// built; made again only when that layer's changes change; none for the
// software canvas or a layer no change names.
#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/palettes/copper_canvas.h"
#include "document/tests/test_pictures.h"
#include "render/composite_tables.h"
#include "render/copper_map_tables.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "panels/shell/window_parts.h"

namespace qrl {
namespace {

TEST(CopperMapLayers, OneTextureAMapLayerBuiltAgainOnlyWhenItsChangesChange) {
  GlTestContext gl;
  ASSERT_TRUE(gl.Open()) << gl.error;
  {
    App app;
    Session* map = app.AddSession(testing::BlankPicture(16, 1000));
    map->SetKind(MapContent());
    CopperList& copper = map->Head().copper;
    copper.on = true;
    copper.changes = {CopperChange::ColourChange(3, 2, {9, 9, 9}),
                      CopperChange::LayerChange(300, CopperKind::ScrollAcross, 3, 7),
                      CopperChange::LayerChange(600, CopperKind::Hide, 3, 1)};

    EXPECT_EQ(CopperLayerTexture(Window(app).pipeline, *map, 0, 1000), 0u);  // no change names layer 0
    EXPECT_EQ(map->mapCopper, nullptr);
    const uint32_t texture = CopperLayerTexture(Window(app).pipeline, *map, 3, 1000);
    ASSERT_NE(texture, 0u);
    ASSERT_NE(map->mapCopper, nullptr);
    EXPECT_EQ(map->mapCopper->textures.size(), 4u);  // asking for layer 3 first grows the lists to four
    EXPECT_EQ(map->mapCopper->hashes.size(), 4u);

    // 256 x 4 texels, as the core builds the table.
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 4);
    std::vector<int32_t> back(size_t(w) * size_t(h) * 4, -1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_INT, back.data());
    int32_t rows = 0;
    EXPECT_EQ(back, CopperMapLayerTable(copper, 3, 1000, rows));
    EXPECT_EQ(back[size_t(300) * 4], 7);
    EXPECT_EQ(back[size_t(600) * 4 + 2], 1);

    // Unchanged: the same texture. A colour change alone: still the same.
    EXPECT_EQ(CopperLayerTexture(Window(app).pipeline, *map, 3, 1000), texture);
    copper.changes[0].colour = {1, 2, 3};
    EXPECT_EQ(CopperLayerTexture(Window(app).pipeline, *map, 3, 1000), texture);
    const uint64_t hash = map->mapCopper->hashes[3];
    copper.changes[1].value = 8;
    EXPECT_NE(CopperLayerTexture(Window(app).pipeline, *map, 3, 1000), 0u);
    EXPECT_NE(map->mapCopper->hashes[3], hash);

    // Off, or the software canvas: none.
    copper.on = false;
    EXPECT_EQ(CopperLayerTexture(Window(app).pipeline, *map, 3, 1000), 0u);
    copper.on = true;
    Window(app).pipeline.cpuCanvas = true;
    EXPECT_EQ(CopperLayerTexture(Window(app).pipeline, *map, 3, 1000), 0u);
    app.workspace.sessions.clear();  // the textures go while the context stands
  }
  gl.Close();
}

}  // namespace
}  // namespace qrl
