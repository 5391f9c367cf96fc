// The composite pass against the compositing on the processor: fixture
// pictures are drawn by the composite pass, read back and compared with
// Document::FlattenFrameRgba (and, for what only the canvas shows, with the
// rule the canvas follows written out here). Palette pictures must match
// exactly; true-colour pictures within 1 per channel. Every case runs twice:
// with the composite shader, and with the pass worked out on the processor
// as drivers without a graphics card get it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "document/compositing.h"
#include "document/document.h"
#include "document/frame_difference.h"
#include "palette/colour_cycle.h"
#include "palette/copper.h"
#include "render/composite_tables.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// The one OpenGL context of the running suite. SetUpTestSuite makes it and TearDownTestSuite
// deletes it, so it is null between suites. DrawOnGpu and the tests take the pipeline and the
// composite program from it, so only tests on a GlSuite fixture may use them; the plain TEST cases
// below do without it.
GlTestContext* g_gl = nullptr;

// Base of the fixtures that draw. The context is opened once per suite rather than per test, so
// whatever a test leaves in the shared pipeline is still there for the next one.
class GlSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_gl = new GlTestContext;
    // A failed Open is only printed here and the object is kept, because SetUp reads its program
    // and error text afterwards.
    if (!g_gl->Open()) std::fprintf(stderr, "No OpenGL context for the canvas tests: %s\n", g_gl->error.c_str());
  }
  static void TearDownTestSuite() {
    g_gl->Close();
    delete g_gl;
    g_gl = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so without a linked program each test
  // fails with the context's error text instead of drawing with program 0.
  void SetUp() override { ASSERT_NE(g_gl->compositeProgram, 0u) << g_gl->error; }
};

// Parameter: the composite worked out on the processor rather than by the shader.
class CompositeGpu : public GlSuite, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GlSuite::SetUp();
    // The pipeline outlives the test, so the flag is set before each one; otherwise a Shader run
    // could still carry the value of a Processor run.
    g_gl->pipeline.cpuCanvas = GetParam();
  }
};

// For tests that look at what the processor path recomposites (target.cpu), which says nothing
// about the shader. They run once, with the flag held on.
class SoftwareCanvas : public GlSuite {
 protected:
  void SetUp() override {
    GlSuite::SetUp();
    g_gl->pipeline.cpuCanvas = true;
  }
};

// A small random number source, the same on every run.
struct Lcg {
  uint32_t s;
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The same seed thus gives
  // the same pixels in every run, and a failure can be repeated.
  uint32_t Next() { return s = s * 1664525u + 1013904223u; }
  // Gives 0 to n - 1; n must be positive. The low 8 bits are dropped because the low bits of such
  // a generator repeat after very few steps, which would show as patterns with n = 8 or 16.
  int32_t Below(int32_t n) { return int32_t((Next() >> 8) % uint32_t(n)); }
};

std::vector<Rgb> SixteenColours() {
  std::vector<Rgb> c;
  // Red climbs by 17, so no two entries are equal and a wrong colour number shows up as a wrong
  // colour. Green wraps at 256: entry 3 is (51, 35, 216), since 3 x 97 = 291 and 291 & 255 = 35.
  for (int i = 0; i < 16; ++i) c.push_back({uint8_t(i * 17), uint8_t((i * 97) & 255), uint8_t(255 - i * 13)});
  return c;
}

std::unique_ptr<Document> PalettePicture(int w, int h, int layers, uint8_t seeThrough = 0) {
  return testing::PalettePicture(w, h, SixteenColours(), layers, seeThrough);
}

// Fills a layer with random colour numbers, `holes` out of 8 of them see-through.
void Scatter(Document& d, int layer, uint32_t seed, int holes) {
  Lcg r{seed};
  // The second draw can hit the see-through number as well, so the real share is a little higher:
  // holes = 2 gives 2/8 + 6/8 x 1/16, about 30 per cent, and holes = 0 still leaves about one in
  // sixteen. The layer's dirty rectangle is not touched, so a test that changes pixels after the
  // first upload has to mark them itself.
  for (uint8_t& p : d.layers[size_t(layer)].pixels) p = r.Below(8) < holes ? d.seeThrough : uint8_t(r.Below(16));
}

std::unique_ptr<Document> TrueColourPicture(int w, int h, int layers) {
  auto d = PalettePicture(w, h, layers);
  // The palette stays in place, as Background still takes the see-through colour from it. Each
  // layer starts with one zero word per pixel, which is fully clear.
  d->colourMode = ColourMode::TrueColour;
  for (Layer& l : d->layers) l.rgba.assign(d->PixelCount(), 0u);
  return d;
}

// Random colours with alphas drawn from a few levels (0 among them).
void ScatterRgba(Document& d, int layer, uint32_t seed, bool opaque) {
  // 255 stands in the list twice, so a third of the pixels are solid and a sixth fully clear. Both
  // extremes matter, since blending and the onion rule treat solid pixels and gaps differently
  // from translucent ones.
  static const uint8_t kAlphas[] = {0, 40, 128, 200, 255, 255};
  Lcg r{seed};
  for (uint32_t& p : d.layers[size_t(layer)].rgba)
    p = PackRgba(uint8_t(r.Below(256)), uint8_t(r.Below(256)), uint8_t(r.Below(256)),
                 opaque ? 255 : kAlphas[r.Below(6)]);
}

// What a test may vary about one view. DrawOnGpu turns it into the parameter block, and the
// functions that work out the expected picture read the same fields, so both sides describe the
// same view.
struct View {
  uint32_t mask = ~0u;
  bool checker = true;
  int32_t step = 1, originX = 0, originY = 0;
  int32_t width = 0, height = 0;  // target pixels; 0 = the picture's size
  std::vector<Rgb> colours;       // empty: the main palette
  uint32_t onionOn = 0;
  uint32_t onionStrength = 450;
  bool overlayOn = false;
  // The filter preview: AdjustOn and the textures it reads.
  uint32_t adjustOn = 0, adjustRange = 0xFF00;
  FilterPreviewTextures preview;
};

// A view of w x h target pixels, each `step` picture pixels apart from the
// picture pixel (ox, oy) on.
View ViewOfPoints(int32_t step, int32_t ox, int32_t oy, int32_t w, int32_t h) {
  View v;
  v.step = step;
  v.originX = ox;
  v.originY = oy;
  v.width = w;
  v.height = h;
  return v;
}

// Everything the render pass does for one view of a picture, on a canvas of
// its own; returns the target's pixels.
std::vector<uint8_t> DrawOnGpu(Document& d, const View& v, GpuCanvas* shared = nullptr,
                               CanvasTarget* sharedTarget = nullptr,
                               const std::function<void(GpuCanvas&)>& onion = nullptr) {
  // Without shared objects every call starts with an empty canvas and target, so everything is
  // uploaded and drawn anew. Tests of skipped or partial work pass their own pair, which keeps the
  // counters and keys from call to call, and then compare with a call that has none.
  GpuCanvas own;
  CanvasTarget ownTarget;
  GpuCanvas& gpu = shared ? *shared : own;
  CanvasTarget& target = sharedTarget ? *sharedTarget : ownTarget;
  const GpuPipeline& pipeline = g_gl->pipeline;
  // The layers go up before anything else: the onion callback adds its textures to this canvas,
  // and the processor path composites from the document this call hands over.
  gpu.UploadLayers(pipeline, d);
  if (onion) onion(gpu);
  CompositeParams p;
  const uint64_t key = FillLayerParams(d, v.mask, AdjustmentCubeSlots(), p);
  // A key of 0 uploads no tables, and an equal key means the canvas already holds them. Uploading
  // regardless would raise the upload counter and break the tests that expect an unchanged picture
  // to cost nothing.
  if (key && key != gpu.adjustmentHash) {
    LayerTables t = BuildLayerTables(d, p);
    gpu.UploadAdjustments(pipeline, t.maps, t.cubes, key, t.blends);
  }
  p.ShowChecker = v.checker;
  p.Step = uint32_t(v.step);
  p.OriginX = v.originX;
  p.OriginY = v.originY;
  p.OnionOn = v.onionOn;
  p.OnionStrength = v.onionStrength;
  p.OverlayOn = v.overlayOn;
  p.AdjustOn = v.adjustOn;
  // Aims the filter preview at the layer the tool preview replaces. It reads ActiveLayer from the
  // block, so it has to stay after FillLayerParams.
  p.AdjustLayer = p.ActiveLayer;
  // Must equal the edge of the cube a test lends through View::preview; the filter preview test
  // uploads 33 x 33 x 33 texels.
  p.AdjustSize = 33;
  p.AdjustRange = v.adjustRange;
  const std::vector<Rgb> colours = v.colours.empty() ? d.palettes[0].colours : v.colours;
  const int32_t lines = d.height;
  // The key is made from the view's colours, so a cycled palette gets copper palettes of its own.
  // The number of lines is the picture's height, one line per picture row whatever the zoom. With
  // key 0 CopperOn stays 0 and the target's copper is left alone.
  if (const uint64_t copperKey = CopperPaletteKey(d, colours, lines, 0)) {
    if (copperKey != target.copperVersion) {
      const CopperPalettes cp = CopperPalettes::Build(d.copper, colours, lines);
      target.SetCopper(pipeline, cp.palettes, cp.lineIndex, copperKey);
    }
    p.CopperOn = 1;
  }
  // Works like the copper palettes above, but for the changes that scroll or hide a layer line by
  // line. The two have separate keys and switches, so a list with colour changes alone need not
  // build this table.
  if (const uint64_t fxKey = CopperLayerKey(d)) {
    if (fxKey != target.lineFxVersion) {
      int32_t layers = 0, rows = 0;
      const std::vector<int32_t> table = CopperLayerTable(d, layers, rows);
      target.SetLineFx(pipeline, table, layers, rows, fxKey);
    }
    p.LineFxOn = 1;
  }
  const int32_t w = v.width ? v.width : d.width, h = v.height ? v.height : d.height;
  // The target may come out larger than asked, 512 x 256 for 300 x 200, with the picture in its
  // top-left corner. That is why the size read back below is checked against w and h and not
  // against the texture's size.
  EXPECT_TRUE(target.ReserveTarget(pipeline, w, h));
  Composite(target, pipeline, g_gl->compositeProgram, gpu, w, h, p, colours, v.preview,
            d.palettes[0].HasAlpha() ? &d.palettes[0].alpha : nullptr);
  std::vector<uint8_t> out;
  int32_t rw = 0, rh = 0;
  EXPECT_TRUE(target.ReadPixels(out, rw, rh));
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  // Catches an OpenGL error still pending after the uploads, the draw and the read-back, which
  // might otherwise leave plausible pixels behind.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return out;
}

// The canvas background under see-through pixels.
Rgb Background(const Document& d, const View& v, const std::vector<Rgb>& colours, int x, int y) {
  if (v.checker) {
    // Squares of 8 picture pixels: bit 3 of x ^ y picks the grey. (7, 0) gives 158, (8, 0) gives
    // 204 and (8, 8) gives 158 again. The coordinates are those of the picture, so the pattern
    // moves with it when a view is panned and thins out with it when zoomed.
    const uint8_t g = ((x ^ y) >> 3 & 1) ? 204 : 158;
    return {g, g, g};
  }
  // A see-through number past the end of the palette falls back to a default Rgb instead of
  // reading outside the vector.
  return d.seeThrough < colours.size() ? colours[d.seeThrough] : Rgb{};
}

// What the canvas shows for a composite from the processor: opaque colours
// as they are, the rest laid over the background.
std::vector<uint8_t> Expected(const Document& d, const View& v, const std::vector<uint32_t>& flat,
                              const std::vector<Rgb>& colours) {
  std::vector<uint8_t> out(flat.size() * 4);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const size_t i = size_t(y) * d.width + x;
      const uint32_t c = flat[i];
      const Rgb bg = Background(d, v, colours, x, y);
      // At alpha 255 the weight is exactly 1 and at alpha 0 exactly 0, so solid and clear pixels
      // come out without rounding error, which lets palette pictures be compared exactly. In
      // between it rounds to nearest: 200 at alpha 128 over 158 is 100.39 + 78.69 = 179.08, giving
      // 179.
      const double a = AlphaOf(c) / 255.0;
      auto over = [&](uint8_t fg, uint8_t back) { return uint8_t(std::floor(fg * a + back * (1 - a) + 0.5)); };
      out[i * 4] = over(RedOf(c), bg.r);
      out[i * 4 + 1] = over(GreenOf(c), bg.g);
      out[i * 4 + 2] = over(BlueOf(c), bg.b);
      out[i * 4 + 3] = 255;
    }
  return out;
}

// The worst channel difference, with the first pixel that shows it.
struct Difference {
  int worst = 0;
  std::string where;
};
Difference Compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
  Difference d;
  if (got.size() != want.size()) {
    // More than any channel can differ (255 at most), so pictures of different sizes fail under
    // either tolerance.
    d.worst = 256;
    d.where = "sizes differ";
    return d;
  }
  for (size_t i = 0; i < got.size(); ++i) {
    const int diff = std::abs(int(got[i]) - int(want[i]));
    // Strictly greater, so the text names the first pixel that reaches the worst difference and
    // not the last.
    if (diff > d.worst) {
      d.worst = diff;
      const size_t px = i / 4;
      char text[160];
      std::snprintf(text, sizeof text, "pixel (%d, %d) channel %d: got %d, want %d", int(px % width),
                    int(px / width), int(i % 4), got[i], want[i]);
      d.where = text;
    }
  }
  return d;
}

// The expected picture by way of colour numbers: flatten the layers of the mask, look the numbers
// up in the view's colours and lay them over the background. See-through numbers and numbers past
// the palette become clear. Every other colour is taken as solid, so a palette with alphas needs a
// conversion of its own, as in the test of partly clear colours.
std::vector<uint8_t> ExpectedPalette(const Document& d, const View& v) {
  const std::vector<Rgb> colours = v.colours.empty() ? d.palettes[0].colours : v.colours;
  std::vector<uint8_t> numbers = d.FlattenCurrentFrame(v.mask);
  std::vector<uint32_t> flat(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i)
    flat[i] = numbers[i] == d.seeThrough || numbers[i] >= colours.size() ? 0u : PackRgba(colours[numbers[i]], 255);
  return Expected(d, v, flat, colours);
}

// ---- Palette pictures: exact ----

TEST_P(CompositeGpu, PaletteBlendModesAtSeveralOpacitiesMatchExactly) {
  for (int mode = 0; mode < kBlendModeCount; ++mode)
    for (int opacity : {255, 180, 128, 40}) {
      auto d = PalettePicture(37, 29, 3, 0);
      Scatter(*d, 0, 11, 2);
      Scatter(*d, 1, 22 + mode, 3);
      Scatter(*d, 2, 33, 6);
      d->layers[1].blend = BlendMode(mode);
      d->layers[1].opacity = uint8_t(opacity);
      // The top layer uses the mode three further on, wrapping at the end of the list, so two
      // blended layers with different modes and opacities stand on one another and a mix-up of
      // their blend tables would show.
      d->layers[2].blend = BlendMode((mode + 3) % kBlendModeCount);
      d->layers[2].opacity = 200;
      View v;
      // CPU reference: the frame flattened to 32-bit colours.
      const std::vector<uint32_t> flat = d->FlattenCurrentFrameRgba(d->VisibleLayerMask());
      const std::vector<uint8_t> want = Expected(*d, v, flat, d->palettes[0].colours);
      const Difference diff = Compare(DrawOnGpu(*d, v), want, d->width);
      EXPECT_EQ(diff.worst, 0) << BlendModeName(BlendMode(mode)) << " at " << opacity << ": " << diff.where;
    }
}

// A palette whose colours are partly clear (a tile set's: alphas 60, 120
// and 127 among them) lays them over the checkerboard or the backdrop
// colour, within one step of rounding.
TEST_P(CompositeGpu, PartlyClearPaletteColoursAreLaidOverTheBackground) {
  for (const bool checker : {true, false}) {
    SCOPED_TRACE(checker ? "checkerboard" : "backdrop");
    auto d = PalettePicture(37, 29, 1, 0);
    Scatter(*d, 0, 9, 2);
    std::vector<uint8_t>& alpha = d->palettes[0].alpha;
    alpha.assign(16, 255);
    // Even numbers stay solid and odd ones become partly clear: 3, 9 and 15 get 60; 1, 7 and 13
    // get 120; 5 and 11 get 127. Number 0 is see-through and is handled as clear below whatever
    // its alpha.
    for (size_t k = 1; k < 16; k += 2) alpha[k] = uint8_t(k % 3 == 0 ? 60 : k % 3 == 1 ? 120 : 127);
    View v;
    v.checker = checker;
    const std::vector<Rgb>& colours = d->palettes[0].colours;
    const std::vector<uint8_t> numbers = d->FlattenCurrentFrame(v.mask);
    std::vector<uint32_t> flat(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
      flat[i] = numbers[i] == d->seeThrough ? 0u : PackRgba(colours[numbers[i]], alpha[numbers[i]]);
    const Difference diff = Compare(DrawOnGpu(*d, v), Expected(*d, v, flat, colours), d->width);
    EXPECT_LE(diff.worst, 1) << diff.where;
  }
}

// Layer 2 is the adjustment, between pixel layers 1 and 3. Mask 0b0111 hides the pixel layer on
// top and keeps the adjustment; 0b1011 hides the adjustment itself. The two cases without the
// checkerboard use see-through numbers 5 and 3, so 0 is an ordinary colour there and the backdrop
// is not the first palette entry.
TEST_P(CompositeGpu, PaletteAdjustmentLayersHiddenLayersAndTheSeeThroughColour) {
  struct Case {
    const char* name;
    int filter;
    bool checker;
    uint32_t mask;
    uint8_t seeThrough;
  } cases[] = {
      {"invert over two layers", int(FilterKind::Invert), true, ~0u, 0},
      {"greyscale, checker off", int(FilterKind::Greyscale), false, ~0u, 5},
      {"posterise with the top layer hidden", int(FilterKind::Posterise), true, 0b0111u, 0},
      {"adjustment hidden", int(FilterKind::Invert), false, 0b1011u, 3},
  };
  for (const Case& c : cases) {
    auto d = PalettePicture(40, 21, 4, c.seeThrough);
    Scatter(*d, 0, 5, 3);
    Scatter(*d, 1, 6, 5);
    d->layers[2].kind = LayerKind::Adjustment;
    d->layers[2].adjustment = FilterSettings::ForKind(c.filter);
    Scatter(*d, 3, 7, 6);
    View v;
    v.checker = c.checker;
    v.mask = c.mask;
    const Difference diff = Compare(DrawOnGpu(*d, v), ExpectedPalette(*d, v), d->width);
    EXPECT_EQ(diff.worst, 0) << c.name << ": " << diff.where;
  }
}

// The adjustment sits on layer 1, so it may change layer 0 only; the Screen layer above must blend
// with the inverted colours and stay uninverted itself. The expected picture comes from colour
// numbers, so an exact match also needs the canvas to land on palette colours after both steps.
TEST_P(CompositeGpu, PaletteAdjustmentUnderBlendedLayers) {
  auto d = PalettePicture(33, 17, 4, 0);
  Scatter(*d, 0, 1, 1);
  d->layers[1].kind = LayerKind::Adjustment;
  d->layers[1].adjustment = FilterSettings::ForKind(int(FilterKind::Invert));
  Scatter(*d, 2, 2, 4);
  d->layers[2].blend = BlendMode::Screen;
  d->layers[2].opacity = 150;
  Scatter(*d, 3, 3, 6);
  View v;
  const Difference diff = Compare(DrawOnGpu(*d, v), ExpectedPalette(*d, v), d->width);
  EXPECT_EQ(diff.worst, 0) << diff.where;
}

TEST_P(CompositeGpu, ColourCyclingAtAFixedTimeShowsTheCycledPalette) {
  auto d = PalettePicture(24, 24, 1, 0);
  Scatter(*d, 0, 9, 1);
  CycleRange range;
  range.firstSlot = 2;
  range.lastSlot = 9;
  range.stepsPerSecond = 5;
  range.phase = 1;  // one step in at t = 0
  d->palettes[0].cycles.push_back(range);
  CycleRange smooth;
  smooth.firstSlot = 11;
  smooth.lastSlot = 14;
  smooth.smooth = true;
  smooth.reverse = true;
  d->palettes[0].cycles.push_back(smooth);
  for (double t : {0.0, 0.45, 1.3}) {
    View v;
    // Only the colours move with time; the pixels stay as they are. The cycled palette goes in
    // through the view, where DrawOnGpu and ExpectedPalette both pick it up. The assertion after
    // it makes sure that there is a movement to compare.
    v.colours = CyclePaletteAt(d->palettes[0], t);
    ASSERT_NE(v.colours, d->palettes[0].colours) << "the fixture's palette must move at " << t;
    const Difference diff = Compare(DrawOnGpu(*d, v), ExpectedPalette(*d, v), d->width);
    EXPECT_EQ(diff.worst, 0) << "at " << t << " s: " << diff.where;
  }
}

TEST_P(CompositeGpu, CopperColoursScrollsAndHiddenLinesMatchTheCopperComposite) {
  auto d = PalettePicture(30, 40, 2, 0);
  Scatter(*d, 0, 41, 1);
  Scatter(*d, 1, 42, 5);
  // Leaves the kind of change at its default, a palette change, while layerChange below sets the
  // kind and fills in layer and value instead of index and colour.
  auto colour = [](int line, int index, Rgb c) {
    CopperChange ch;
    ch.line = line;
    ch.index = index;
    ch.colour = c;
    return ch;
  };
  auto layerChange = [](int line, CopperKind kind, int layer, int value) {
    CopperChange ch;
    ch.line = line;
    ch.kind = kind;
    ch.layer = layer;
    ch.value = value;
    return ch;
  };
  d->copper.changes = {colour(3, 4, {250, 10, 10}), colour(10, 4, {10, 250, 10}), colour(10, 0, {1, 2, 3}),
                       layerChange(5, CopperKind::ScrollAcross, 1, 3), layerChange(12, CopperKind::ScrollDown, 1, -2),
                       layerChange(20, CopperKind::Hide, 0, 1), layerChange(25, CopperKind::Hide, 0, 0),
                       colour(30, 7, {0, 0, 200}), layerChange(33, CopperKind::ScrollAcross, 0, -4)};
  d->copper.Sort();
  d->copper.on = true;
  for (bool checker : {true, false}) {
    View v;
    v.checker = checker;
    const std::vector<uint8_t> bytes = WithCopperApplied(*d, d->VisibleLayerMask(), 0);
    ASSERT_EQ(bytes.size(), d->PixelCount() * 4);
    ASSERT_NE(bytes, RenderThroughCopper(CopperList{{}, {}, 0}, d->palettes[0].colours,
                                         d->FlattenCurrentFrame(d->VisibleLayerMask()), d->width, d->height,
                                         d->seeThrough))
        << "the fixture's copper must change the picture";
    std::vector<uint32_t> flat(d->PixelCount());
    for (size_t i = 0; i < flat.size(); ++i)
      flat[i] = PackRgba(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
    std::vector<uint8_t> want = Expected(*d, v, flat, d->palettes[0].colours);
    if (!checker) {
      // The see-through colour itself follows the copper line by line.
      const CopperPalettes cp = CopperPalettes::Build(d->copper, d->palettes[0].colours, d->height);
      for (int y = 0; y < d->height; ++y)
        for (int x = 0; x < d->width; ++x) {
          const size_t i = size_t(y) * d->width + x;
          if (bytes[i * 4 + 3] != 0) continue;
          const Rgb c = cp.palettes[cp.lineIndex[size_t(y)]][d->seeThrough];
          want[i * 4] = c.r;
          want[i * 4 + 1] = c.g;
          want[i * 4 + 2] = c.b;
        }
    }
    const Difference diff = Compare(DrawOnGpu(*d, v), want, d->width);
    EXPECT_EQ(diff.worst, 0) << (checker ? "checker" : "see-through colour") << ": " << diff.where;
  }
}

TEST_P(CompositeGpu, ZoomedOutAndPannedTargetsTakeEveryStepthPixel) {
  auto d = PalettePicture(64, 48, 2, 0);
  Scatter(*d, 0, 71, 2);
  Scatter(*d, 1, 72, 5);
  const std::vector<uint8_t> full = ExpectedPalette(*d, View{});
  // Every point must lie inside the 64 x 48 picture, as the loop reads the full picture at it. The
  // last case ends at x = 13 x 4 + 8 = 60 and y = 7 x 4 + 16 = 44.
  struct Case { int step, ox, oy, w, h; } cases[] = {{1, 8, 4, 20, 30}, {2, 0, 0, 32, 24}, {4, 8, 16, 14, 8}};
  for (const Case& c : cases) {
    const View v = ViewOfPoints(c.step, c.ox, c.oy, c.w, c.h);
    std::vector<uint8_t> want(size_t(c.w) * c.h * 4, 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Target pixel (3, 2) at step 4 from (8, 16) shows picture pixel (20, 24). The pixel is
        // taken as it is and not averaged with its neighbours, and the checkerboard comes along
        // from the full picture.
        const int px = x * c.step + c.ox, py = y * c.step + c.oy;
        for (int k = 0; k < 4; ++k) want[(size_t(y) * c.w + x) * 4 + k] = full[(size_t(py) * d->width + px) * 4 + k];
      }
    const Difference diff = Compare(DrawOnGpu(*d, v), want, c.w);
    EXPECT_EQ(diff.worst, 0) << "step " << c.step << ": " << diff.where;
  }
}

// ---- True colour: within 1 ----

TEST_P(CompositeGpu, TrueColourBlendModesAtSeveralOpacitiesWithinOne) {
  for (int mode = 0; mode < kBlendModeCount; ++mode)
    for (int opacity : {255, 180, 128, 40}) {
      auto d = TrueColourPicture(31, 23, 3);
      ScatterRgba(*d, 0, 101, false);
      ScatterRgba(*d, 1, 202 + mode, false);
      ScatterRgba(*d, 2, 303, false);
      d->layers[1].blend = BlendMode(mode);
      d->layers[1].opacity = uint8_t(opacity);
      View v;
      const std::vector<uint32_t> flat = d->FlattenCurrentFrameRgba(d->VisibleLayerMask());
      const Difference diff = Compare(DrawOnGpu(*d, v), Expected(*d, v, flat, d->palettes[0].colours), d->width);
      EXPECT_LE(diff.worst, 1) << BlendModeName(BlendMode(mode)) << " at " << opacity << ": " << diff.where;
    }
}

TEST_P(CompositeGpu, TrueColourPlainStackAdjustmentAndCheckerWithinOne) {
  struct Case {
    const char* name;
    int adjustment;  // filter kind of layer 1, -1 for a plain pixel layer
    bool checker;
  } cases[] = {
      {"translucent layers over the checkerboard", -1, true},
      {"translucent layers over the see-through colour", -1, false},
      {"invert between layers", int(FilterKind::Invert), true},
      {"greyscale between layers", int(FilterKind::Greyscale), false},
  };
  for (const Case& c : cases) {
    auto d = TrueColourPicture(29, 26, 3);
    ScatterRgba(*d, 0, 7, false);
    ScatterRgba(*d, 1, 8, false);
    ScatterRgba(*d, 2, 9, false);
    if (c.adjustment >= 0) {
      d->layers[1].kind = LayerKind::Adjustment;
      d->layers[1].adjustment = FilterSettings::ForKind(c.adjustment);
      // Drops the pixels scattered a few lines up: the adjustment layer is described by its
      // settings and holds no colours here.
      d->layers[1].rgba.clear();
    }
    View v;
    v.checker = c.checker;
    const std::vector<uint32_t> flat = d->FlattenCurrentFrameRgba(d->VisibleLayerMask());
    const Difference diff = Compare(DrawOnGpu(*d, v), Expected(*d, v, flat, d->palettes[0].colours), d->width);
    EXPECT_LE(diff.worst, 1) << c.name << ": " << diff.where;
  }
}

// ---- Onion skins: the canvas's own rule ----

// out + (s / distance) x (onion - out), with s at 45 % of the strength over
// solid pixels; frames after first, then frames before.
std::vector<uint8_t> WithOnion(const Document& d, const View& v, std::vector<uint8_t> base,
                               const std::vector<uint8_t>& solid, const std::vector<uint32_t>& before,
                               const std::vector<uint32_t>& after, bool tint) {
  for (size_t i = 0; i < d.PixelCount(); ++i) {
    double out[3] = {base[i * 4] / 255.0, base[i * 4 + 1] / 255.0, base[i * 4 + 2] / 255.0};
    // Strength is in tenths of a per cent: 700 gives 0.7 over gaps and translucent pixels, but 0.7
    // x 0.45 = 0.315 over solid ones, so the skins do not drown the current frame.
    const double s = v.onionStrength / 1000.0 * (solid[i] ? 0.45 : 1.0);
    for (int side = 1; side >= 0; --side) {
      const uint32_t o = side == 0 ? before[i] : after[i];
      // The alpha byte of an onion pixel is no opacity: it holds how many frames away the pixel
      // was found, and 0 means that side has nothing here. Skipping 0 also avoids dividing by it.
      const int distance = AlphaOf(o);
      if (distance == 0) continue;
      double c[3] = {RedOf(o) / 255.0, GreenOf(o) / 255.0, BlueOf(o) / 255.0};
      if (tint) {
        // Indexed by side: frames before lean towards red, frames after towards blue. Each channel
        // goes 60 per cent of the way, so a black skin from before gets a red of 0.6.
        const double t[2][3] = {{1.0, 0.3, 0.25}, {0.25, 0.45, 1.0}};
        for (int k = 0; k < 3; ++k) c[k] += 0.6 * (t[side][k] - c[k]);
      }
      for (int k = 0; k < 3; ++k) out[k] += s / distance * (c[k] - out[k]);
    }
    // Rounded once, after both sides, so that no error builds up between them. With strength 0.7
    // at distance 1, a channel of 0.2 under a skin of 1.0 becomes 0.2 + 0.7 x 0.8 = 0.76, or 194.
    // Alpha keeps the 255 of the base.
    for (int k = 0; k < 3; ++k) base[i * 4 + k] = uint8_t(std::floor(out[k] * 255.0 + 0.5));
  }
  return base;
}

// Three frames with pixels of their own, left on the middle one so that there is one frame on
// either side. The layers hold the current frame's pixels, so each frame has to be selected before
// it is filled.
std::unique_ptr<Document> Animation(bool trueColour) {
  auto d = trueColour ? TrueColourPicture(26, 18, 2) : PalettePicture(26, 18, 2, 0);
  d->AddFrame(1, true);
  d->AddFrame(2, true);
  for (int f = 0; f < 3; ++f) {
    d->SetCurrentFrame(f);
    if (trueColour) {
      ScatterRgba(*d, 0, 500 + f, false);
      ScatterRgba(*d, 1, 600 + f, false);
    } else {
      Scatter(*d, 0, 500 + f, 5);
      Scatter(*d, 1, 600 + f, 6);
    }
  }
  d->SetCurrentFrame(1);
  return d;
}

TEST_P(CompositeGpu, OnionSkinsBeforeAndAfterWithAndWithoutTint) {
  for (bool trueColour : {false, true})
    for (bool tint : {false, true}) {
      auto d = Animation(trueColour);
      const uint32_t mask = d->VisibleLayerMask();
      View v;
      // 3 says both sides are present, 4 asks for the tint, and 24 says both sides hold colours
      // instead of colour numbers. True colour with tint is 3 + 4 + 24 = 31.
      v.onionOn = 3u | (tint ? 4u : 0u) | (trueColour ? 24u : 0u);
      v.onionStrength = 700;
      std::vector<uint32_t> before(d->PixelCount(), 0u), after(d->PixelCount(), 0u);
      std::vector<uint8_t> base, solid(d->PixelCount(), 0);
      // Runs inside DrawOnGpu, once the layers are up, and also fills before and after for the
      // expected picture. WithOnion may therefore be called only after DrawOnGpu has returned.
      auto onion = [&](GpuCanvas& gpu) {
        if (trueColour) {
          const auto b = OnionCaptureRgba(*d, d->currentFrame, 1, -1, true, mask);
          const auto a = OnionCaptureRgba(*d, d->currentFrame, 1, 1, true, mask);
          gpu.SetOnionRgba(g_gl->pipeline, 0, &b, d->width, d->height, 1);
          gpu.SetOnionRgba(g_gl->pipeline, 1, &a, d->width, d->height, 2);
          before = b;
          after = a;
        } else {
          const auto b = OnionCaptureIndexed(*d, d->currentFrame, 1, -1, true, mask);
          const auto a = OnionCaptureIndexed(*d, d->currentFrame, 1, 1, true, mask);
          gpu.SetOnionIndexed(g_gl->pipeline, 0, &b, d->width, d->height, 1);
          gpu.SetOnionIndexed(g_gl->pipeline, 1, &a, d->width, d->height, 2);
          // As colours with the distance in alpha, for the rule above.
          for (size_t i = 0; i < b.size(); ++i) {
            // An indexed capture packs the colour number into the low byte and the distance into
            // the next: 0x0107 is colour 7 from one frame away. 0 means no pixel.
            before[i] = b[i] ? PackRgba(d->palettes[0].colours[b[i] & 255], uint8_t(b[i] >> 8)) : 0u;
            after[i] = a[i] ? PackRgba(d->palettes[0].colours[a[i] & 255], uint8_t(a[i] >> 8)) : 0u;
          }
        }
      };
      const std::vector<uint8_t> got = DrawOnGpu(*d, v, nullptr, nullptr, onion);
      const std::vector<uint32_t> flat = d->FlattenCurrentFrameRgba(mask);
      for (size_t i = 0; i < flat.size(); ++i) solid[i] = AlphaOf(flat[i]) == 255;
      base = Expected(*d, v, flat, d->palettes[0].colours);
      const std::vector<uint8_t> want = WithOnion(*d, v, base, solid, before, after, tint);
      const Difference diff = Compare(got, want, d->width);
      EXPECT_LE(diff.worst, 1) << (trueColour ? "true colour" : "palette") << (tint ? ", tinted" : "") << ": "
                               << diff.where;
    }
}

// ---- Previews on the active layer ----

TEST_P(CompositeGpu, ToolPreviewReplacesTheActiveLayerEvenWhenItIsHidden) {
  for (bool trueColour : {false, true}) {
    auto d = trueColour ? TrueColourPicture(20, 12, 2) : PalettePicture(20, 12, 2, 0);
    if (trueColour) {
      ScatterRgba(*d, 0, 1, true);
      ScatterRgba(*d, 1, 2, false);
    } else {
      Scatter(*d, 0, 1, 0);
      Scatter(*d, 1, 2, 4);
    }
    d->currentLayer = 1;
    for (int y = 2; y < 6; ++y) {
      if (trueColour) d->FillPreviewRgbaSpan(y, 3, 9, PackRgba(10, 200, 30, 255));
      else d->FillPreviewSpan(y, 3, 9, 7);
    }
    d->FillPreviewSpan(8, 0, 19, 0);  // a see-through preview hides the layer's own pixels
    for (bool hidden : {false, true}) {
      View v;
      v.overlayOn = true;
      // Layer 1 is both the active layer and the one that is hidden, so mask 0b01 leaves only
      // layer 0 showing.
      v.mask = hidden ? 0b01u : 0b11u;
      const std::vector<uint8_t> got = DrawOnGpu(*d, v);
      const std::vector<uint32_t> base = d->FlattenCurrentFrameRgba(v.mask);
      // The picture without the active layer. This is what the row of see-through preview must
      // uncover in a palette picture.
      const std::vector<uint32_t> below = d->FlattenCurrentFrameRgba(0b01u);
      const std::vector<uint8_t> plain = Expected(*d, v, base, d->palettes[0].colours);
      const std::vector<uint8_t> under = Expected(*d, v, below, d->palettes[0].colours);
      for (int y = 0; y < d->height; ++y)
        for (int x = 0; x < d->width; ++x) {
          const size_t i = size_t(y) * d->width + x;
          std::vector<uint8_t> want(plain.begin() + i * 4, plain.begin() + i * 4 + 3);
          // Only colour numbers show a preview on a hidden layer.
          const bool shows = !hidden || !trueColour;
          if (shows && y >= 2 && y < 6 && x >= 3 && x <= 9) {
            const Rgb c = trueColour ? Rgb{10, 200, 30} : d->palettes[0].colours[7];
            want = {c.r, c.g, c.b};
          } else if (shows && !trueColour && y == 8) {
            want.assign(under.begin() + i * 4, under.begin() + i * 4 + 3);
          }
          for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(got[i * 4 + k], want[size_t(k)], trueColour ? 1 : 0)
                << (trueColour ? "true colour" : "palette") << (hidden ? ", layer hidden" : "") << " at " << x << ", "
                << y;
        }
    }
  }
}

TEST_P(CompositeGpu, FilterPreviewThroughACubeMatchesColoursBackToThePalette) {
  // Sixteen greys: the inverse of grey i is grey 15 - i, and colour 0 is
  // see-through, so its inverse goes to the nearest other grey.
  auto d = PalettePicture(24, 16, 1, 0);
  for (int i = 0; i < 16; ++i) d->palettes[0].colours[size_t(i)] = {uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i)};
  Scatter(*d, 0, 77, 1);
  const std::vector<uint32_t> cube = AdjustmentCube(FilterSettings::ForKind(int(FilterKind::Invert)));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_3D, texture);
  // Only level 0 is uploaded. With the default minifying filter, which expects mipmaps, the
  // texture would be incomplete and could not be sampled without this limit.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  // A row is 33 x 4 = 132 bytes, a multiple of 4, so at this alignment OpenGL reads the vector
  // without gaps between rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 33, 33, 33, 0, GL_RGBA, GL_UNSIGNED_BYTE, cube.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  View v;
  v.adjustOn = 1;
  // First colour 0 in the low byte and last colour 15 in the next, so the filtered colour is
  // matched against the sixteen greys alone.
  v.adjustRange = 15 << 8;
  v.preview.cube = texture;
  const std::vector<uint8_t> got = DrawOnGpu(*d, v);
  // The texture is only lent to the pass, so it has to live until DrawOnGpu returns and is deleted
  // by the test.
  glDeleteTextures(1, &texture);
  for (size_t i = 0; i < d->PixelCount(); ++i) {
    const uint8_t n = d->layers[0].pixels[i];
    if (n == 0) continue;  // see-through: the checkerboard, as before
    // Grey 3 becomes 17 x 12 = 204. Grey 15 would become colour 0, which is see-through, and takes
    // grey 1, or 17, instead. Comparing red is enough, as each colour is a grey.
    const int want = n == 15 ? 17 : 17 * (15 - n);
    ASSERT_EQ(got[i * 4], want) << "colour " << int(n);
  }
}

TEST(FillLayerParams, SlotsStopAtEightTablesAndAtTheCubesTheDriverHolds) {
  auto d = TrueColourPicture(4, 4, 12);
  // Layers 1 to 9 are nine adjustments for eight slots, so bits 1 to 8 of AdjLayers are set and
  // layer 9 goes without. With seven slots layer 8 drops out as well.
  for (int i = 1; i <= 9; ++i) {
    d->layers[size_t(i)].kind = LayerKind::Adjustment;
    d->layers[size_t(i)].adjustment = FilterSettings::ForKind(int(FilterKind::Invert));
  }
  CompositeParams p;
  EXPECT_NE(FillLayerParams(*d, ~0u, 8, p), 0u);
  EXPECT_EQ(p.AdjLayers, 0b0111111110u);
  CompositeParams small;
  FillLayerParams(*d, ~0u, 7, small);  // a driver whose 3D textures hold 256 texels
  EXPECT_EQ(small.AdjLayers, 0b0011111110u);
  EXPECT_EQ(small.AdjSlots[0] >> 4 & 15u, 0u);
  // Slots are dealt from 0 upwards in layer order, four bits a layer: layer 1 has slot 0 in bits 4
  // to 7, and layer 7 has slot 6 in bits 28 to 31.
  EXPECT_EQ(small.AdjSlots[0] >> 28 & 15u, 6u);

  // Palette pictures: nine half-opaque layers, the first eight through tables.
  auto q = PalettePicture(4, 4, 9, 0);
  for (Layer& l : q->layers) l.opacity = 128;
  CompositeParams b;
  EXPECT_NE(FillLayerParams(*q, ~0u, 8, b), 0u);
  EXPECT_EQ(b.BlendLayers, 0xFFu);
  // Layer i has slot i, so the hexadecimal digits count up from the right. In the next check layer
  // 0 is hidden, and the slot it gives up goes to layer 8: bits 1 to 8 are 0x1FE.
  EXPECT_EQ(b.BlendSlots[0], 0x76543210u);
  // A hidden layer takes no table; the key follows what the tables hold.
  CompositeParams hidden;
  const uint64_t key = FillLayerParams(*q, ~0u & ~1u, 8, hidden);
  EXPECT_EQ(hidden.BlendLayers, 0x1FEu);
  q->layers[3].opacity = 90;
  CompositeParams changed;
  EXPECT_NE(FillLayerParams(*q, ~0u & ~1u, 8, changed), key);
}

// ---- Uploads and skipped passes ----

TEST_P(CompositeGpu, AnUnchangedFrameUploadsNothingAndDrawsNoCompositeAgain) {
  auto d = PalettePicture(70, 50, 9, 0);
  for (int i = 0; i < 9; ++i) {
    Scatter(*d, i, 900 + i, 5);
    d->layers[size_t(i)].opacity = 128;  // nine blended layers: eight tables, the ninth plain
  }
  GpuCanvas gpu;
  CanvasTarget target;
  View v;
  DrawOnGpu(*d, v, &gpu, &target);
  // The counters are noted after the first draw, and each step below is measured against them.
  // Since the later calls share the canvas and target, any rise is work caused by that step.
  const uint64_t uploads = gpu.uploads, draws = target.draws, palettes = target.paletteUploads;
  const uint64_t tables = gpu.adjustmentHash;
  EXPECT_GT(uploads, 0u);
  EXPECT_EQ(draws, 1u);
  DrawOnGpu(*d, v, &gpu, &target);
  DrawOnGpu(*d, v, &gpu, &target);
  EXPECT_EQ(gpu.uploads, uploads) << "an unchanged picture went up again";
  EXPECT_EQ(target.draws, draws) << "an unchanged view was composited again";
  EXPECT_EQ(target.paletteUploads, palettes);
  EXPECT_EQ(gpu.adjustmentHash, tables);

  // One changed pixel goes up as its own rectangle and redraws once.
  d->layers[3].pixels[5 * 70 + 6] = 9;
  // The test writes the pixel behind the document's back, so it also has to mark it as changed.
  // Include takes x then y: (6, 5) is index 5 x 70 + 6.
  d->layers[3].dirty.Include(6, 5);
  DrawOnGpu(*d, v, &gpu, &target);
  EXPECT_EQ(gpu.uploads, uploads + 1);
  EXPECT_EQ(target.draws, draws + 1);
  // A changed opacity rebuilds the tables once, then nothing.
  d->layers[2].opacity = 90;
  DrawOnGpu(*d, v, &gpu, &target);
  // Rebuilt blend tables count as one upload, just like the changed pixel before them. The opacity
  // is part of the key from FillLayerParams, so the second call finds the same key and uploads
  // nothing.
  EXPECT_EQ(gpu.uploads, uploads + 2);
  DrawOnGpu(*d, v, &gpu, &target);
  EXPECT_EQ(gpu.uploads, uploads + 2);
  EXPECT_EQ(target.draws, draws + 2);
}

TEST_P(CompositeGpu, LayerSlotsGrowByFourAndTargetsBySteps) {
  auto d = PalettePicture(20, 10, 4, 0);
  GpuCanvas gpu;
  // Five layers take eight slots, and forty take no more than 32, the number of layers the
  // composite can show. Spare slots mean that not every added layer calls for new textures.
  gpu.UploadLayers(g_gl->pipeline, *d);
  EXPECT_EQ(gpu.slotCount, 4);
  d->AddLayer("fifth");
  gpu.UploadLayers(g_gl->pipeline, *d);
  EXPECT_EQ(gpu.slotCount, 8);
  while (d->layers.size() < 40) d->layers.push_back(d->layers.back());
  gpu.UploadLayers(g_gl->pipeline, *d);
  EXPECT_EQ(gpu.slotCount, 32);

  CanvasTarget target;
  EXPECT_TRUE(target.ReserveTarget(g_gl->pipeline, 300, 200));
  EXPECT_EQ(target.width, 512);
  EXPECT_EQ(target.height, 256);
  // A smaller request keeps the larger texture, so shrinking a view costs no new one. The request
  // for 40000 further down still succeeds, with the width held at the limit, so callers cannot
  // count on getting the size they asked for.
  EXPECT_TRUE(target.ReserveTarget(g_gl->pipeline, 200, 100));
  EXPECT_EQ(target.width, 512);
  EXPECT_TRUE(target.ReserveTarget(g_gl->pipeline, 40000, 10));
  EXPECT_LE(target.width, CanvasTarget::kMaxTargetSide);
}

TEST_P(CompositeGpu, APaletteOfMoreThan4096ColoursFillsTheTextureWithItsFirst) {
  CanvasTarget target;
  ASSERT_TRUE(target.ReserveTarget(g_gl->pipeline, 16, 16));
  std::vector<Rgb> many(5000, Rgb{1, 2, 3});
  EXPECT_TRUE(target.UploadPalette(g_gl->pipeline, many));
  // 4096 colours of four channels each; the other 904 are left out. UploadPalette returns whether
  // anything went up, hence false for the same colours a second time.
  EXPECT_EQ(target.paletteCopy.size(), 16384u);
  EXPECT_FALSE(target.UploadPalette(g_gl->pipeline, many)) << "the same colours went up twice";
}

TEST_P(CompositeGpu, PictureWithFortyLayersShowsItsFirst32) {
  auto d = PalettePicture(8, 8, 1, 0);
  while (d->layers.size() < 40) {
    d->layers.push_back(d->layers[0]);
    d->layers.back().pixels.assign(64, 0);
  }
  // The last layer that can show, filled with colour 3. Layer 35 would cover it with colour 7 if
  // it were counted. All pixels of a layer are alike, so checking the first one is enough.
  d->layers[31].pixels.assign(64, 3);
  d->layers[35].pixels.assign(64, 7);  // past the 32nd: never shown
  View v;
  const std::vector<uint8_t> got = DrawOnGpu(*d, v);
  const Rgb c = d->palettes[0].colours[3];
  EXPECT_EQ(got[0], c.r);
  EXPECT_EQ(got[1], c.g);
  EXPECT_EQ(got[2], c.b);
}

// ---- The composite on the processor ----

TEST(CanvasOnProcessor, SoftwareDriversAndTheEnvironmentsChoice) {
  struct Case {
    // The renderer text decides unless forced holds a known choice, whose case does not matter; an
    // empty or unknown word counts as none. A graphics card's driver may name LLVM in its text
    // too, so that word alone must not select the processor. No text at all leaves the canvas on
    // the shader.
    const char* renderer;
    const char* forced;
    bool processor;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, true},
      {"softpipe", "", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", nullptr, false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", nullptr, false},
      {nullptr, nullptr, false},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "GPU", false},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", "Cpu", true},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "fast", true},  // not a choice: the driver decides
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanvasOnProcessor(c.renderer, c.forced), c.processor)
        << (c.renderer ? c.renderer : "(none)") << " with " << (c.forced ? c.forced : "(nothing)");
}

// Points of the picture that a view shows, from the whole picture as the canvas shows it.
std::vector<uint8_t> AtViewPoints(const std::vector<uint8_t>& full, int width, const View& v) {
  std::vector<uint8_t> out;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      // width is the picture's row length, while the view gives the size of the result. The view's
      // width and height must be set, since 0 does not stand for the picture's size here and would
      // give an empty result.
      const size_t at = (size_t(y * v.step + v.originY) * width + size_t(x * v.step + v.originX)) * 4;
      out.insert(out.end(), full.begin() + at, full.begin() + at + 4);
    }
  return out;
}

TEST_F(SoftwareCanvas, OnlyThePointsShowingChangedPixelsAreCompositedAndSentAgain) {
  struct Case {
    const char* name;
    int step, ox, oy, w, h;
    int px, py;   // the changed picture pixel
    size_t sent;  // target pixels composited again
  } cases[] = {
      {"a pixel in view", 1, 8, 4, 40, 30, 20, 10, 1},
      {"a pixel out of view", 1, 8, 4, 40, 30, 2, 2, 0},
      {"zoomed out, a pixel between the points", 2, 0, 0, 32, 24, 5, 7, 0},
      {"zoomed out, a pixel on a point", 4, 4, 8, 14, 8, 12, 20, 1},
  };
  // A changed pixel is sent only if it falls on a point of the view. (12, 20) at step 4 from (4,
  // 8) is point (2, 3), so one goes up; (5, 7) at step 2 lies between points, and (2, 2) is left
  // of and above the origin (8, 4).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = PalettePicture(64, 48, 2, 0);
    Scatter(*d, 0, 81, 2);
    Scatter(*d, 1, 82, 5);
    const View v = ViewOfPoints(c.step, c.ox, c.oy, c.w, c.h);
    GpuCanvas gpu;
    CanvasTarget target;
    DrawOnGpu(*d, v, &gpu, &target);
    EXPECT_EQ(target.cpu.pixels.size(), size_t(c.w) * c.h) << "the first pass composites the whole view";
    uint8_t& pixel = d->layers[1].pixels[size_t(c.py) * 64 + c.px];
    // Always another colour and never see-through: 0 to 14 go up by one and 15 becomes 1.
    pixel = uint8_t(pixel % 15 + 1);
    d->layers[1].dirty.Include(c.px, c.py);
    const std::vector<uint8_t> got = DrawOnGpu(*d, v, &gpu, &target);
    EXPECT_EQ(target.cpu.pixels.size(), c.sent);
    // The upload changes the key of the pass, so it runs and counts as a draw even where no target
    // pixel has to be sent.
    EXPECT_EQ(target.draws, 2u);
    const Difference diff = Compare(got, AtViewPoints(ExpectedPalette(*d, View{}), d->width, v), c.w);
    EXPECT_EQ(diff.worst, 0) << diff.where;
  }
}

TEST_F(SoftwareCanvas, ManyChangesAndLayersThatMoveOrFilterStillShowEveryChange) {
  struct Case {
    const char* name;
    bool trueColour, scroll, adjustment;
    bool whole;  // the change composites the whole view again
  } cases[] = {
      {"palette picture", false, false, false, false},
      {"copper scrolling a layer", false, true, false, true},
      {"true colour", true, false, false, false},
      {"true colour under an adjustment layer", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = c.trueColour ? TrueColourPicture(50, 40, 3) : PalettePicture(50, 40, 3, 0);
    for (int layer : {0, 1}) {
      if (c.trueColour) ScatterRgba(*d, layer, 91 + layer, false);
      else Scatter(*d, layer, 91 + layer, 3);
    }
    if (c.adjustment) {
      d->layers[2].kind = LayerKind::Adjustment;
      d->layers[2].adjustment = FilterSettings::ForKind(int(FilterKind::Invert));
      d->layers[2].rgba.clear();
    }
    // A pixel of a scrolled layer shows away from where it was painted, so the painted rectangle
    // does not tell which target pixels changed, and this case expects the whole view again.
    if (c.scroll) {
      CopperChange change;
      change.line = 6;
      change.kind = CopperKind::ScrollAcross;
      change.layer = 1;
      change.value = 5;
      d->copper.changes.push_back(change);
      d->copper.on = true;
    }
    View v;
    GpuCanvas gpu;
    CanvasTarget target;
    DrawOnGpu(*d, v, &gpu, &target);
    // Uploads of a pixel each between two frames: forty, then more than the
    // canvas notes one by one.
    for (int count : {40, 100}) {
      for (int k = 0; k < count; ++k) {
        // 7 and 40 share no factor, so the first forty steps touch every column and every row from
        // 0 to 39 once. The rectangle round them is 40 x 40 of the 50 x 40 picture. Steps beyond
        // forty return to the same places.
        const int x = (k * 7) % 40, y = k % 40;
        const size_t at = size_t(y) * 50 + size_t(x);
        if (c.trueColour) d->layers[1].rgba[at] = PackRgba(uint8_t(k * 6 + count), 200, uint8_t(255 - k), 255);
        else d->layers[1].pixels[at] = uint8_t((k + count) % 15 + 1);
        d->layers[1].dirty.Include(x, y);
        // Uploading after each pixel gives the canvas as many separate changes as there are
        // pixels, all of which the next pass has to take into account together.
        gpu.UploadLayers(g_gl->pipeline, *d);
      }
      const std::vector<uint8_t> got = DrawOnGpu(*d, v, &gpu, &target);
      if (c.whole) {
        EXPECT_EQ(target.cpu.pixels.size(), d->PixelCount());
      } else if (count == 40) {
        EXPECT_EQ(target.cpu.pixels.size(), size_t(40) * 40) << "the rectangle round them";
      }
      const Difference diff = Compare(got, DrawOnGpu(*d, v), d->width);
      EXPECT_EQ(diff.worst, 0) << count << " changes: a view kept up to date differs from one drawn anew: "
                               << diff.where;
    }
  }
}

// A played frame told its parts (where it differs from the frame last shown)
// composites and sends those alone, and still shows what a fresh canvas does:
// sprites apart, a pixel painted after the frame changed, parts told for a
// frame change that came back to the frame shown.
TEST_F(SoftwareCanvas, APlayedFrameSendsItsPartsAloneAndShowsWhatAFreshCanvasShows) {
  struct Case {
    const char* name;
    bool trueColour, paintAfter;
    std::vector<int32_t> frames;  // shown one after another
    size_t parts;                 // told for the last frame
  } cases[] = {
      {"two sprites apart", false, false, {1}, 2},
      {"true colour", true, false, {1}, 2},
      {"a pixel painted after the change", false, true, {1}, 3},
      {"there and back between two passes", false, false, {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = c.trueColour ? TrueColourPicture(40, 30, 2) : PalettePicture(40, 30, 2, 0);
    for (int layer : {0, 1}) {
      if (c.trueColour) ScatterRgba(*d, layer, 21 + layer, false);
      else Scatter(*d, layer, 21 + layer, 3);
    }
    // Paints a 4 x 4 square on layer 1 of whichever frame is current, so the frame has to be
    // selected first.
    auto fill = [&](int x0, int y0, uint8_t n) {
      for (int y = y0; y < y0 + 4; ++y)
        for (int x = x0; x < x0 + 4; ++x) {
          const size_t at = size_t(y) * 40 + size_t(x);
          if (c.trueColour) d->layers[1].rgba[at] = PackRgba(n * 15, 90, 200, 255);
          else d->layers[1].pixels[at] = n;
        }
    };
    // A sprite in frame 1 here, the other in frame 0 there: two parts.
    ASSERT_EQ(d->AddFrame(1, true), 1);
    // The frames differ only in the two squares: frame 1 has its own at (2, 2), and frame 0 has
    // one at (30, 22) that frame 1 lacks. That makes two parts of 16 pixels, 32 points to send, or
    // 33 with the painted pixel.
    d->SetCurrentFrame(1);
    fill(2, 2, 7);
    d->SetCurrentFrame(0);
    fill(30, 22, 9);
    for (Layer& l : d->layers) l.dirty.Clear();
    View v;
    GpuCanvas gpu;
    CanvasTarget target;
    DrawOnGpu(*d, v, &gpu, &target);
    for (const int32_t frame : c.frames) {
      d->SetCurrentFrame(frame);
      gpu.UploadLayers(g_gl->pipeline, *d);
    }
    if (c.paintAfter) {
      d->layers[0].pixels[10 * 40 + 20] = uint8_t(d->layers[0].pixels[10 * 40 + 20] % 15 + 1);
      d->layers[0].dirty.Include(20, 10);
    }
    // Compared with frame 0, the one the target last showed. After going there and back the
    // picture is on frame 0 again, so no part is left and no point may be sent, although the
    // canvas took uploads in between.
    const std::vector<IntRect> parts = FrameDifferenceParts(*d, 0, ~0u);
    EXPECT_EQ(parts.size(), c.parts);
    size_t area = 0;
    for (const IntRect& r : parts) area += size_t(r.Width() * r.Height());
    target.frameParts = parts;
    // Tells an empty list that means nothing differs from one that was never filled in. The pass
    // clears both, so they have to be set again for each frame change.
    target.framePartsKnown = true;
    const std::vector<uint8_t> got = DrawOnGpu(*d, v, &gpu, &target);
    EXPECT_EQ(target.cpu.sentPoints, area) << "the parts alone";
    EXPECT_TRUE(target.frameParts.empty() && !target.framePartsKnown) << "the parts are for one pass";
    const Difference diff = Compare(got, DrawOnGpu(*d, v), d->width);
    EXPECT_EQ(diff.worst, 0) << "a canvas kept up to date differs from one drawn anew: " << diff.where;
  }
}

TEST_P(CompositeGpu, AFrameChangeSendsWhatDiffersAndShowsWhatAFreshCanvasShows) {
  struct Case {
    const char* name;
    bool trueColour;
    enum Change { Moves, WholeLayer, OwnPalette, NoCel } change;
    IntRect sent;  // the picture pixels the change sends up; empty: the whole picture
  } cases[] = {
      {"two sprites move", false, Case::Moves, IntRect{3, 2, 21, 15}},
      {"true-colour sprites move", true, Case::Moves, IntRect{3, 2, 21, 15}},
      {"a whole layer differs", false, Case::WholeLayer, IntRect{}},
      {"the next frame has colours of its own", false, Case::OwnPalette, IntRect{}},
      {"a layer added later has no cel in the first frame", false, Case::NoCel, IntRect{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = c.trueColour ? TrueColourPicture(40, 30, 3) : PalettePicture(40, 30, 3, 0);
    for (int layer : {0, 1}) {
      if (c.trueColour) ScatterRgba(*d, layer, 11 + layer, false);
      else Scatter(*d, layer, 11 + layer, 3);
    }
    ASSERT_EQ(d->AddFrame(1, true), 1);
    d->SetCurrentFrame(1);
    // Frame 1: what the case changes against frame 0.
    auto fill = [&](int layer, int x0, int y0, int x1, int y1, uint8_t n) {
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const size_t at = size_t(y) * 40 + size_t(x);
          if (c.trueColour) d->layers[size_t(layer)].rgba[at] = PackRgba(n * 15, 90, 200, 255);
          else d->layers[size_t(layer)].pixels[at] = n;
        }
    };
    if (c.change == Case::Moves) {
      // The square in frame 1 covers (3, 2) to (6, 5) and the one in frame 0 covers (18, 12) to
      // (21, 15). The smallest rectangle round both is the expected {3, 2, 21, 15}, with both ends
      // included: 19 x 14 = 266 pixels.
      fill(1, 3, 2, 6, 5, 7);  // one sprite here, the other's old place in frame 0
      d->SetCurrentFrame(0);
      fill(1, 18, 12, 21, 15, 9);
      d->SetCurrentFrame(1);
    } else if (c.change == Case::WholeLayer) {
      Scatter(*d, 0, 77, 1);
    } else if (c.change == Case::NoCel) {
      d->AddLayer("later");
      Scatter(*d, int(d->layers.size()) - 1, 78, 4);
    }
    d->SetCurrentFrame(0);
    if (c.change == Case::OwnPalette) {
      d->frames[1].hasPalette = true;
      d->frames[1].palette = d->palettes[0].colours;
      // Starts at entry 1 so that the see-through colour 0 stays the same. The pixels are equal in
      // both frames, and only the colours behind the numbers change.
      std::reverse(d->frames[1].palette.begin() + 1, d->frames[1].palette.end());
    }
    for (Layer& l : d->layers) l.dirty.Clear();

    View v;
    GpuCanvas gpu;
    CanvasTarget target;
    DrawOnGpu(*d, v, &gpu, &target);
    // Goes forth, back and forth again, so the change is tested in both directions and also onto a
    // frame the canvas has shown before.
    for (int32_t frame : {1, 0, 1}) {
      SCOPED_TRACE("to frame " + std::to_string(frame));
      const uint64_t seen = gpu.uploads;
      d->SetCurrentFrame(frame);
      const std::vector<uint8_t> got = DrawOnGpu(*d, v, &gpu, &target);
      const IntRect whole{0, 0, d->width - 1, d->height - 1};
      const IntRect sent = c.sent.Empty() ? whole : c.sent;
      // With equal pixels there is no rectangle of changed pixels to expect. The check of the
      // processor path below still applies: new colours can alter any pixel, so the whole view
      // must be composited.
      if (c.change != Case::OwnPalette) {
        EXPECT_EQ(gpu.ChangedSince(seen), sent);
      }
      // Only the processor path fills target.cpu. In the Shader run the comparison with a fresh
      // canvas has to do.
      if (GetParam()) {
        EXPECT_EQ(target.cpu.pixels.size(), size_t(sent.Width() * sent.Height()));
      }
      const Difference diff = Compare(got, DrawOnGpu(*d, v), d->width);
      EXPECT_EQ(diff.worst, 0) << "a canvas kept up to date differs from one drawn anew: " << diff.where;
    }
  }
}

// Bool() gives false and then true, so each CompositeGpu test runs as Shader and as Processor. The
// names make clear in a report which path failed.
INSTANTIATE_TEST_SUITE_P(Paths, CompositeGpu, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Processor" : "Shader";
                         });

}  // namespace
}  // namespace qrl
