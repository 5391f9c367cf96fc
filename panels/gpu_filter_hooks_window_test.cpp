// The Filter window's preview on the graphics card, from App::filters to the
// canvas: the hooks run the filter runner, and the render pass shows its
// result in place of the current layer of the canvas being filtered, within
// the selection's mask; with the composite shader and on the processor.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "document/tests/test_pictures.h"
#include "panels/gpu_filter_hooks.h"
#include "render/canvas_textures.h"
#include "render/gl_test_context.h"
#include "panels/shell/window_parts.h"
#include "panels/canvas/canvas_windows.h"

namespace qrl {
namespace {

TEST(GpuFilterHooks, TheRequestsAreaBecomesInclusiveBounds) {
  GpuFilterRequest request;
  request.pass = 6;
  request.a = 2, request.b = 3, request.c = 4, request.mix = 0.5f, request.n = 5, request.seed = 9;
  request.flag = true;
  request.areaX0 = 2, request.areaY0 = 3, request.areaX1 = 10, request.areaY1 = 8;
  GpuPipeline::FilterRun run = FilterRunOf(request);
  EXPECT_EQ(run.kind, 6);
  EXPECT_EQ(run.c, 4);
  EXPECT_EQ(run.mix, 0.5f);
  EXPECT_EQ(run.seed, 9u);
  EXPECT_TRUE(run.flag && run.hasArea);
  EXPECT_EQ(run.x1, 9);
  EXPECT_EQ(run.y1, 7);
  request.areaX1 = 2;  // nothing selected: no frame
  EXPECT_FALSE(FilterRunOf(request).hasArea);
}

class GpuPreview : public ::testing::TestWithParam<bool> {
 protected:
  GlTestContext gl;
  App app;
  View* view = nullptr;
  std::vector<float> source;

  // 40 x 30: colour 2 on the left half, 6 on the right; colour i of the
  // palette is (16 i, 255 - 16 i, 77), so their mean is colour 4.
  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    std::string error;
    ASSERT_TRUE(Window(app).pipeline.CreateShaders(error)) << error;
    Window(app).pipeline.cpuCanvas = GetParam();
    app.settings.transparency = false;
    auto d = testing::BlankPicture(40, 30);
    d->palettes[0].colours.clear();
    for (int i = 0; i < 16; ++i) d->palettes[0].colours.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), 77});
    d->seeThrough = 0;
    d->layers[0].pixels.resize(d->PixelCount());
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const uint8_t c = x < 20 ? 2 : 6;
        d->layers[0].pixels[size_t(y) * 40 + size_t(x)] = c;
        source.insert(source.end(), {float(c * 16), float(255 - c * 16), 77.0f, 1.0f});
      }
    Session* session = app.AddSession(std::move(d));
    view = app.NewView(session);
    view->region = {0, 0, 40.0f, 30.0f, 1};
    view->target = std::make_shared<CanvasTarget>();
    ASSERT_TRUE(view->target->ReserveTarget(Window(app).pipeline, 40, 30));
    app.filtering->state.gpu = GpuFilterHooksOf(Window(app).pipeline);
    app.filtering->state.filterSession = session;
    app.filtering->state.previewOnGpu = true;
    app.filtering->state.gpuPreviewMode = 2;
    app.filtering->state.gpuPreviewRange = 0 | 15 << 8;
  }
  void TearDown() override {
    app.filtering->state.gpu = {};
    app.workspace.views.clear();
    app.workspace.sessions.clear();
    Window(app).pipeline.Release();
    gl.Close();
  }

  // Pixelate over one block of the whole picture.
  bool RunPreview() {
    GpuFilterRequest request;
    request.rgba = &source;
    request.width = 40;
    request.height = 30;
    request.pass = 2;
    request.n = 40;
    return app.filtering->state.gpu.run(request);
  }

  // The colour numbers shown at x = 0 and x = 39 of the middle row.
  std::pair<int, int> Shown() {
    canvas_windows::RenderCanvases(app);
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(view->target->ReadPixels(rgba, w, h));
    const size_t row = size_t(15) * size_t(w) * 4;
    return {rgba[row] / 16, rgba[row + 39 * 4] / 16};
  }
};

TEST_P(GpuPreview, TheCanvasShowsTheFilteredLayerInsideTheMask) {
  EXPECT_EQ(Shown(), std::make_pair(2, 6));
  ASSERT_TRUE(app.filtering->state.gpu.Usable());
  ASSERT_TRUE(RunPreview());
  EXPECT_EQ(Shown(), std::make_pair(4, 4));  // matched to the palette

  std::vector<uint8_t> mask(40 * 30, 0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 10; ++x) mask[size_t(y) * 40 + size_t(x)] = 1;
  ASSERT_TRUE(app.filtering->state.gpu.uploadMask(mask, 40, 30));
  app.filtering->state.gpuPreviewMasked = 1;
  EXPECT_EQ(Shown(), std::make_pair(4, 6));

  app.filtering->state.filterSession = nullptr;  // another canvas is being filtered
  EXPECT_EQ(Shown(), std::make_pair(2, 6));
  app.filtering->state.filterSession = view->session;
  app.filtering->state.previewOnGpu = false;  // the preview went to the processor
  EXPECT_EQ(Shown(), std::make_pair(2, 6));
}

TEST_P(GpuPreview, AColourCubeRecolours) {
  // Every colour to (64, 191, 77), colour 4, through the cube.
  ASSERT_TRUE(app.filtering->state.gpu.uploadCube(std::vector<uint32_t>(33 * 33 * 33, PackRgba(64, 191, 77, 255))));
  app.filtering->state.gpuPreviewMode = 1;
  EXPECT_EQ(Shown(), std::make_pair(4, 4));
}

INSTANTIATE_TEST_SUITE_P(Composite, GpuPreview, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OnTheProcessor" : "OnTheCard"; });

}  // namespace
}  // namespace qrl
