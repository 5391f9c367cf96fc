// The App's render pass on a real OpenGL context: what it uploads and draws
// per frame, onion skins and copper fed from the App's state, and views of
// one picture that composite apart; each with the composite shader and with
// the composite worked out on the processor.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "document/compositing.h"
#include "render/canvas_textures.h"
#include "render/gl_test_context.h"
#include "document/tests/test_pictures.h"
#include "panels/shell/window_parts.h"
#include "panels/canvas/canvas_windows.h"

namespace qrl {
namespace {

class RenderPass : public ::testing::TestWithParam<bool> {
 protected:
  GlTestContext gl;
  App app;

  void SetUp() override {
    ASSERT_TRUE(gl.Open()) << gl.error;
    std::string error;
    ASSERT_TRUE(Window(app).pipeline.CreateShaders(error)) << error;
    Window(app).pipeline.cpuCanvas = GetParam();
  }
  void TearDown() override {
    // The textures go while the context still stands.
    app.workspace.views.clear();
    app.workspace.sessions.clear();
    Window(app).pipeline.Release();
    gl.Close();
  }

  // A palette picture of 40 x 30 with colours 1 to 15 scattered over two
  // layers; colour 0 is see-through.
  View* OpenPicture() {
    auto d = testing::BlankPicture(40, 30);
    d->palettes[0].colours.clear();
    for (int i = 0; i < 16; ++i) d->palettes[0].colours.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), 77});
    d->seeThrough = 0;
    d->AddLayer("Top");
    uint32_t s = 5;
    for (Layer& l : d->layers) {
      l.pixels.resize(d->PixelCount());
      for (uint8_t& p : l.pixels) {
        s = s * 1664525u + 1013904223u;
        p = (s >> 29) < 3 ? uint8_t(1 + (s >> 8) % 15) : 0;
      }
    }
    Session* session = app.AddSession(std::move(d));
    return Show(app.NewView(session));
  }

  // What the canvas window does before the pass: the whole picture at 1:1.
  View* Show(View* view) {
    const Document& d = *view->session->document;
    view->region = {0, 0, float(d.width), float(d.height), 1};
    if (!view->target) view->target = std::make_shared<CanvasTarget>();
    EXPECT_TRUE(view->target->ReserveTarget(Window(app).pipeline, d.width, d.height));
    return view;
  }

  std::vector<uint8_t> Pixels(View* view) {
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(view->target->ReadPixels(rgba, w, h));
    return rgba;
  }
};

TEST_P(RenderPass, DrawsThePictureAndNothingAgainWhileNothingChanges) {
  app.settings.transparency = false;
  View* view = OpenPicture();
  Document& d = *view->session->document;
  canvas_windows::RenderCanvases(app);
  ASSERT_TRUE(view->session->gpu);
  const uint64_t uploads = view->session->gpu->uploads, draws = view->target->draws;
  EXPECT_EQ(draws, 1u);

  // The pass shows what the processor composites.
  const std::vector<uint32_t> flat = d.FlattenCurrentFrameRgba(d.VisibleLayerMask());
  const std::vector<uint8_t> got = Pixels(view);
  const Rgb seeThrough = d.palettes[0].colours[0];
  for (size_t i = 0; i < flat.size(); ++i) {
    const uint32_t want = AlphaOf(flat[i]) ? flat[i] : PackRgba(seeThrough, 255);
    ASSERT_EQ(PackRgba(got[i * 4], got[i * 4 + 1], got[i * 4 + 2], 255), want) << "pixel " << i;
  }

  for (int frame = 0; frame < 3; ++frame) canvas_windows::RenderCanvases(app);
  EXPECT_EQ(view->session->gpu->uploads, uploads) << "an unchanged frame uploaded something";
  EXPECT_EQ(view->target->draws, draws) << "an unchanged frame composited again";

  // One painted pixel: one small upload and one new composite.
  d.layers[1].pixels[31] = 9;
  d.layers[1].dirty.Include(31, 0);
  canvas_windows::RenderCanvases(app);
  EXPECT_EQ(view->session->gpu->uploads, uploads + 1);
  EXPECT_EQ(view->target->draws, draws + 1);
  // The checkerboard setting redraws the view, uploading nothing.
  app.settings.transparency = true;
  canvas_windows::RenderCanvases(app);
  EXPECT_EQ(view->session->gpu->uploads, uploads + 1);
  EXPECT_EQ(view->target->draws, draws + 2);
}

TEST_P(RenderPass, TwoViewsWithDifferentPalettesCompositeApart) {
  View* first = OpenPicture();
  Document& d = *first->session->document;
  d.AddPalette("Second", 0);
  for (Rgb& c : d.palettes[1].colours) c = {c.b, c.g, c.r};
  View* second = Show(app.NewView(first->session, first));
  canvas_windows::RenderCanvases(app);
  const uint64_t a = first->target->draws, b = second->target->draws;
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 1u);
  second->paletteSet = 1;
  canvas_windows::RenderCanvases(app);
  EXPECT_EQ(first->target->draws, a) << "the other view was drawn again";
  EXPECT_EQ(second->target->draws, b + 1);
  EXPECT_NE(Pixels(first), Pixels(second));
  // Hiding a layer in one view alone redraws that view alone.
  first->ownVisibility = true;
  first->hiddenLayers = {d.layers[1].id};
  canvas_windows::RenderCanvases(app);
  EXPECT_EQ(first->target->draws, a + 1);
  EXPECT_EQ(second->target->draws, b + 1);
}

TEST_P(RenderPass, OnionSkinsFollowTheSettingsAndTwoFramesShowOnlyTheFrameBefore) {
  View* view = OpenPicture();
  Document& d = *view->session->document;
  canvas_windows::RenderCanvases(app);
  GpuCanvas& gpu = *view->session->gpu;
  EXPECT_FALSE(gpu.onion[0].Present()) << "one frame has no onion skin";

  d.AddFrame(1, true);
  app.picture->onionSkins.before = 1;
  app.picture->onionSkins.after = 1;
  app.picture->onionSkins.wrap = true;
  canvas_windows::RenderCanvases(app);
  EXPECT_TRUE(gpu.onion[0].Present());
  EXPECT_FALSE(gpu.onion[1].Present()) << "with two frames the frame after is the frame before";
  const uint64_t uploads = gpu.uploads, draws = view->target->draws;
  canvas_windows::RenderCanvases(app);
  EXPECT_EQ(gpu.uploads, uploads);
  EXPECT_EQ(view->target->draws, draws);

  d.AddFrame(2, true);
  canvas_windows::RenderCanvases(app);
  EXPECT_TRUE(gpu.onion[1].Present()) << "three frames show the frame after too";
  // The canvas being played shows none.
  app.picture->playback.playing = true;
  app.picture->playback.session = view->session;
  canvas_windows::RenderCanvases(app);
  EXPECT_FALSE(gpu.onion[0].Present());
  EXPECT_FALSE(gpu.onion[1].Present());
  app.picture->playback.playing = false;
  app.picture->playback.session = nullptr;
}

// Four frames, frame k painting pixel (k, 0) and the shared pixel (5, 0) in
// colour k + 1; frame 1 current, three frames before and one after, wrapped,
// at the start strength of 45 % and tinted. The slots hold each frame's
// distance and colour number, the nearest frame winning; the canvas shows
// each skin at 45 % over the distance, red before and blue after.
TEST_P(RenderPass, OnionSkinsShowEachFrameFainterWithDistanceAsTheRuleSays) {
  app.settings.transparency = false;
  auto picture = testing::PalettePicture(8, 2, {{0, 0, 0}, {250, 250, 250}, {200, 40, 40}, {40, 200, 40},
                                                {40, 40, 200}});
  Document& d = *picture;
  for (int32_t k = 1; k < 4; ++k) d.AddFrame(k, false);
  for (int32_t k = 0; k < 4; ++k) {
    d.SetCurrentFrame(k);
    d.layers[0].pixels[size_t(k)] = uint8_t(k + 1);
    d.layers[0].pixels[5] = uint8_t(k + 1);
  }
  d.SetCurrentFrame(1);
  View* view = Show(app.NewView(app.AddSession(std::move(picture))));
  app.picture->onionSkins.before = 0;
  app.picture->onionSkins.after = 0;
  canvas_windows::RenderCanvases(app);
  const std::vector<uint8_t> base = Pixels(view);
  app.picture->onionSkins = OnionSkins{};
  app.picture->onionSkins.before = 3;
  app.picture->onionSkins.after = 1;
  app.picture->onionSkins.tint = true;
  ASSERT_EQ(app.picture->onionSkins.strength, 45);
  canvas_windows::RenderCanvases(app);
  const std::vector<uint8_t> got = Pixels(view);
  const GpuCanvas& gpu = *view->session->gpu;
  ASSERT_TRUE(gpu.onion[0].Present());
  ASSERT_TRUE(gpu.onion[1].Present());
  if (GetParam()) {  // the processor's canvas keeps the planes
    const std::vector<uint16_t>& before = gpu.onion[0].indexed;
    const std::vector<uint16_t>& after = gpu.onion[1].indexed;
    EXPECT_EQ(before[0], 0x101) << "frame 0, one before";
    EXPECT_EQ(before[3], 0x204) << "frame 3, two before by wrapping";
    EXPECT_EQ(before[2], 0x303) << "frame 2, three before";
    EXPECT_EQ(before[5], 0x101) << "the nearest frame wins";
    EXPECT_EQ(after[2], 0x103) << "frame 2, one after";
    EXPECT_EQ(after[0], 0) << "frame 0 is not after";
  }
  // Each pixel: where a skin lies, the colour moves towards the tinted skin
  // colour by 45 % over its distance (45 % of that again over solid pixels);
  // frames after first, then frames before.
  struct Skin {
    int32_t at, distance, colour;
    bool after;
  };
  const Skin skins[] = {{2, 1, 3, true}, {5, 1, 3, true}, {0, 1, 1, false}, {3, 2, 4, false},
                        {2, 3, 3, false}, {5, 1, 1, false}};
  std::vector<double> want(base.begin(), base.end());
  for (double& v : want) v /= 255.0;
  for (const Skin& skin : skins) {
    const Rgb c = d.palettes[0].colours[size_t(skin.colour)];
    const double towards[2][3] = {{1.0, 0.3, 0.25}, {0.25, 0.45, 1.0}};
    const bool solid = skin.at == 1 || skin.at == 5;
    const double k = 0.45 / skin.distance * (solid ? 0.45 : 1.0);
    for (int ch = 0; ch < 3; ++ch) {
      const double colour = (ch == 0 ? c.r : ch == 1 ? c.g : c.b) / 255.0;
      const double tinted = colour + 0.6 * (towards[skin.after][ch] - colour);
      double& out = want[size_t(skin.at) * 4 + size_t(ch)];
      out += k * (tinted - out);
    }
  }
  for (size_t i = 0; i < got.size(); ++i) {
    if (i % 4 == 3) continue;
    SCOPED_TRACE("pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4));
    EXPECT_NEAR(double(got[i]), std::floor(want[i] * 255.0 + 0.5), 1.0);
  }
}

TEST_P(RenderPass, CopperChangesColoursLineByLine) {
  app.settings.transparency = false;
  View* view = OpenPicture();
  Document& d = *view->session->document;
  for (Layer& l : d.layers) std::fill(l.pixels.begin(), l.pixels.end(), uint8_t(3));
  CopperChange change;
  change.line = 10;
  change.index = 3;
  change.colour = {1, 2, 250};
  d.copper.changes.push_back(change);
  d.copper.on = true;
  canvas_windows::RenderCanvases(app);
  EXPECT_TRUE(view->target->HasCopper());
  const std::vector<uint8_t> got = Pixels(view);
  const Rgb above = d.palettes[0].colours[3];
  EXPECT_EQ(PackRgba(got[0], got[1], got[2], 255), PackRgba(above, 255));
  const size_t below = size_t(12 * 40 + 5) * 4;
  EXPECT_EQ(PackRgba(got[below], got[below + 1], got[below + 2], 255), PackRgba(1, 2, 250, 255));
  // Turned off, the copper stops showing and nothing is built.
  d.copper.on = false;
  canvas_windows::RenderCanvases(app);
  const std::vector<uint8_t> plain = Pixels(view);
  EXPECT_EQ(PackRgba(plain[below], plain[below + 1], plain[below + 2], 255), PackRgba(above, 255));
}

// The canvas against the picture flattened with the copper on the processor:
// every pixel's colour, for a gradient, a stepped gradient, a scroll wave and
// a hidden band, then for a list of 100,000 changes mostly below the picture.
TEST_P(RenderPass, CopperGradientAndWaveMatchTheFlattenedPicture) {
  app.settings.transparency = false;
  View* view = OpenPicture();
  Document& d = *view->session->document;
  for (uint8_t& p : d.layers[0].pixels)
    if (p == 0) p = 5;  // the bottom layer covers every pixel
  auto compare = [&](const char* what) {
    SCOPED_TRACE(what);
    canvas_windows::RenderCanvases(app);
    const std::vector<uint8_t> got = Pixels(view);
    const std::vector<uint8_t> want = WithCopperApplied(d, d.VisibleLayerMask(), view->paletteSet);
    ASSERT_EQ(got.size(), want.size());
    int32_t wrong = 0, firstWrong = -1;
    for (size_t i = 0; i < want.size(); i += 4)
      if (got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2]) {
        if (firstWrong < 0) firstWrong = int32_t(i / 4);
        ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "first at x " << firstWrong % d.width << ", y " << firstWrong / d.width;
  };
  d.copper.AddGradient(0, 29, 5, {0, 0, 80}, {120, 180, 255}, 1, {});
  d.copper.AddGradient(4, 20, 3, {255, 0, 0}, {0, 255, 0}, 3, {});
  d.copper.AddWave(5, 25, 1, true, 4, 8, 30);
  d.copper.changes.push_back(CopperChange::LayerChange(12, CopperKind::Hide, 1, 1));
  d.copper.changes.push_back(CopperChange::LayerChange(16, CopperKind::Hide, 1, 0));
  d.copper.Sort();
  d.copper.on = true;
  compare("gradients, a wave and a hidden band");
  EXPECT_TRUE(view->target->HasCopper());
  EXPECT_TRUE(view->target->HasLineFx());

  CopperList big;
  for (int32_t y = 0; y < 100000; ++y)
    big.changes.push_back(CopperChange::ColourChange(y, 1 + y % 15, {uint8_t(y * 7), uint8_t(y), uint8_t(y >> 8)}));
  d.copper = big;
  compare("100,000 changes");
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderPass, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Processor" : "Shader";
                         });

}  // namespace
}  // namespace qrl
