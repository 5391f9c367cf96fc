// The window side's table of kinds: the map's entries there at the first
// look-up, a kind without an entry drawn as a picture is, and a kind added
// later whose own passes the render pass runs in place of a picture's.
#include "panels/content_kind_panels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "document/tests/test_pictures.h"
#include "panels/canvas/canvas_windows.h"
#include "panels/shell/window_parts.h"
#include "render/canvas_textures.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

const ContentKind& TestKind() {
  static const ContentKind kind = [] {
    ContentKind k;
    k.key = "test boards";
    k.parts = uint32_t(ContentPart::Pixels);
    return k;
  }();
  return kind;
}

TEST(KindPanels, TheMapsEntriesAreThereFirstAndAKindWithoutOneIsDrawnAsAPicture) {
  const KindPanels& map = PanelsOf(MapContent());
  EXPECT_NE(map.canvas.statusLine, nullptr);
  EXPECT_NE(map.pass.render, nullptr);
  EXPECT_NE(map.panels.drawLayers, nullptr);
  EXPECT_STREQ(map.properties.heading, "Map###doc");
  EXPECT_STREQ(map.panels.noFrames, "Tile maps don't have animation frames.");

  for (const ContentKind* kind : {&PictureContent(), &TestKind()}) {
    SCOPED_TRACE(kind->key);
    const KindPanels& panels = PanelsOf(*kind);
    EXPECT_EQ(panels.canvas.statusLine, nullptr);
    EXPECT_EQ(panels.pass.upload, nullptr);
    EXPECT_EQ(panels.pass.render, nullptr);
    EXPECT_EQ(panels.panels.noFrames, nullptr);
    EXPECT_STREQ(panels.properties.heading, "Picture###doc");
  }
}

// What the test kind's passes saw.
int g_uploads = 0, g_renders = 0;

TEST(KindPanels, AKindAddedLaterHasTheRenderPassRunItsOwnStepsInPlaceOfThePictures) {
  KindPanels own;
  own.pass.upload = [](App&, Session&) { ++g_uploads; };
  own.pass.render = [](App&, View&) { ++g_renders; };
  own.properties.heading = "Board###doc";
  SetKindPanels(TestKind().key, own);
  EXPECT_STREQ(PanelsOf(TestKind()).properties.heading, "Board###doc");

  GlTestContext gl;
  ASSERT_TRUE(gl.Open()) << gl.error;
  {
    App app;
    std::string error;
    ASSERT_TRUE(Window(app).pipeline.CreateShaders(error)) << error;
    Session* picture = app.AddSession(testing::BlankPicture(8, 8));
    Session* board = app.AddSession(testing::BlankPicture(8, 8));
    board->SetKind(TestKind());
    for (Session* s : {picture, board}) {
      View* view = app.NewView(s);
      view->region = {0, 0, 8, 8, 1};
      view->target = std::make_shared<CanvasTarget>();
      ASSERT_TRUE(view->target->ReserveTarget(Window(app).pipeline, 8, 8));
    }
    canvas_windows::RenderCanvases(app);
    EXPECT_EQ(g_uploads, 1);
    EXPECT_EQ(g_renders, 1);
    EXPECT_NE(picture->gpu, nullptr);  // the picture's layers went up
    EXPECT_EQ(board->gpu, nullptr);    // the board's did not: its own pass drew it

    app.workspace.views.clear();
    app.workspace.sessions.clear();
    Window(app).pipeline.Release();
  }
  gl.Close();
  SetKindPanels(TestKind().key, KindPanels{});
  EXPECT_STREQ(PanelsOf(TestKind()).properties.heading, "Picture###doc");
}

}  // namespace
}  // namespace qrl
