#include "document/object_layers.h"

#include <gtest/gtest.h>

#include "base/pixel_fonts.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "platform/system_fonts.h"

namespace qrl {
namespace {

LayerObject Shape(int32_t shape, int32_t w, int32_t h, bool filled = true, int32_t thickness = 1, bool smooth = false) {
  LayerObject o;
  o.kind = LayerObject::Shape;
  o.shape = shape;
  o.width = w;
  o.height = h;
  o.filled = filled;
  o.thickness = thickness;
  o.smooth = smooth;
  return o;
}

int Covered(const std::vector<uint8_t>& m) {
  int n = 0;
  for (uint8_t v : m) n += v != 0;
  return n;
}

TEST(ObjectLayers, ShapeMasks) {
  struct Case {
    const char* name;
    LayerObject object;
    int width, height, covered;
  } cases[] = {
      {"outline of 1", Shape(LayerObject::Rectangle, 32, 24, false, 1), 32, 24, 32 * 24 - 30 * 22},
      {"thickness 12 leaves no hole", Shape(LayerObject::Rectangle, 32, 24, false, 12), 32, 24, 32 * 24},
      {"smooth 1 x 1", Shape(LayerObject::Rectangle, 1, 1, true, 1, true), 1, 1, 1},
      {"box clamped", Shape(LayerObject::Rectangle, 0, 5000), 1, 4096, 4096},
      {"thin line", Shape(LayerObject::Line, 10, 10), 10, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t w = 0, h = 0;
    const auto mask = RasteriseShape(c.object, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(Covered(mask), c.covered);
  }
  int32_t w = 0, h = 0;
  EXPECT_EQ(RasteriseShape(Shape(LayerObject::Rectangle, 1, 1, true, 1, true), w, h)[0], 255);
}

TEST(ObjectLayers, ThickLinesUseAPenOfAtMost32Samples) {
  // A box low enough that the line runs level through its middle: the pen's
  // height shows in a column.
  for (auto [smooth, rows] : {std::pair{false, 32}, std::pair{true, 8}}) {
    SCOPED_TRACE(smooth);
    int32_t w = 0, h = 0;
    const auto mask = RasteriseShape(Shape(LayerObject::Line, 100, 39, true, 40, smooth), w, h);
    int32_t covered = 0;
    for (int32_t y = 0; y < h; ++y) covered += mask[size_t(y) * w + 50] != 0;
    EXPECT_EQ(covered, rows);
  }
}

TEST(ObjectLayers, PaletteEdgesFollowTheirCoverage) {
  auto d = testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}}, 1);
  d->layers[0].kind = LayerKind::Objects;
  LayerObject o = Shape(LayerObject::Ellipse, 8, 8, true, 1, true);
  o.colourIndex = 1;
  d->layers[0].objects = {o};
  d->RenderGeneratedLayer(0);
  int32_t w = 0, h = 0;
  const auto mask = RasteriseShape(o, w, h);
  for (size_t i = 0; i < mask.size(); ++i) {
    SCOPED_TRACE(i);
    // Nothing beneath: coverage 128 or more draws the colour, less nothing.
    EXPECT_EQ(d->layers[0].pixels[i], mask[i] >= 128 ? 1 : 0);
  }
  EXPECT_TRUE(d->changed);
}

TEST(ObjectLayers, TrueColourEdgesLayTheColourOver) {
  auto d = testing::PalettePicture(4, 4, {{0, 0, 0}, {255, 255, 255}}, 1);
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].kind = LayerKind::Objects;
  LayerObject a = Shape(LayerObject::Rectangle, 4, 4);
  a.colourRgba = PackRgba(0, 0, 255, 255);
  LayerObject b = Shape(LayerObject::Rectangle, 4, 4);
  b.colourRgba = PackRgba(255, 0, 0, 128);
  d->layers[0].objects = {a, b};
  d->RenderGeneratedLayer(0);
  EXPECT_EQ(d->layers[0].rgba[5], PackRgba(255, 0, 0, 128));  // full coverage writes the colour
  b.colourRgba = PackRgba(255, 0, 0, 255);
  b.smooth = true;
  b.shape = LayerObject::Ellipse;
  d->layers[0].objects = {a, b};
  d->RenderGeneratedLayer(0);
  int32_t w = 0, h = 0;
  const auto mask = RasteriseShape(b, w, h);
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i] > 0 && mask[i] < 255) {
      const uint32_t p = d->layers[0].rgba[i];
      EXPECT_EQ(p >> 24, 255u);
      EXPECT_GT(RedOf(p), 0);
      EXPECT_GT(BlueOf(p), 0);
    }
}

TEST(ObjectLayers, RasterisingKeepsEveryFramesPixelsButNoObjects) {
  auto d = testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}}, 1);
  d->layers[0].kind = LayerKind::Objects;
  d->layers[0].objects = {Shape(LayerObject::Rectangle, 2, 2)};
  d->RenderGeneratedLayer(0);
  d->AddFrame(1, true);
  d->frames[1].objectCels[d->layers[0].id] = {Shape(LayerObject::Rectangle, 3, 3)};
  const auto frame1 = d->FlattenFrame(1, 1u);
  const uint64_t version = d->layersVersion;
  d->RasteriseLayer(0);
  EXPECT_EQ(d->layers[0].kind, LayerKind::Pixels);
  EXPECT_TRUE(d->layers[0].objects.empty());
  for (const Frame& f : d->frames) EXPECT_EQ(f.objectCels.count(d->layers[0].id), 0u);
  EXPECT_EQ(d->FlattenFrame(1, 1u), frame1);
  EXPECT_EQ(d->layersVersion, version + 1);
  d->RasteriseLayer(5);  // out of range: nothing
}

TEST(ObjectLayers, BoundsOfAnEmptyMaskSitAtTheAnchor) {
  LayerObject o;  // a system-font text with no renderer installed
  o.pixelFont = -1;
  o.text = "Hi";
  o.x = 5;
  o.y = 7;
  EXPECT_EQ(TextLayerBounds(o), (IntRect{5, 7, 4, 6}));
  LayerObject s = Shape(LayerObject::Rectangle, 3, 2);
  s.x = -1;
  EXPECT_EQ(TextLayerBounds(s), (IntRect{-1, 0, 1, 1}));
}

// Texts in system fonts, drawn by fontconfig and FreeType through the hook:
// checked by their properties and boxes, not by exact pixels.
class SystemFontText : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextRenderHook([](const SystemTextRequest& r, const double* m, SystemTextMask& out) {
      std::string error;
      return m ? RenderSystemTextTransformed(r, m, out, error) : RenderSystemText(r, out, error);
    });
  }
  void TearDown() override { SetTextRenderHook(nullptr); }
};

LayerObject Text(const char* face, int size, bool bold, bool italic, const char* text = "Hxg") {
  LayerObject o;
  o.kind = LayerObject::Text;
  o.pixelFont = -1;
  o.fontName = face;
  o.fontSize = size;
  o.bold = bold;
  o.italic = italic;
  o.text = text;
  return o;
}

TEST_F(SystemFontText, BoxesFollowFamilySizeAndStyle) {
  struct Case {
    const char* face;
    int size;
    bool bold, italic;
  } cases[] = {
      {"DejaVu Sans", 16, false, false}, {"DejaVu Sans", 40, false, false}, {"DejaVu Sans", 40, true, false},
      {"DejaVu Serif", 40, false, true}, {"Liberation Sans", 16, false, false},
      {"Liberation Sans", 40, true, false}, {"Liberation Serif", 40, false, true}, {"Liberation Mono", 24, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.face << " " << c.size << " bold " << c.bold << " italic " << c.italic);
    const IntRect box = TextLayerBounds(Text(c.face, c.size, c.bold, c.italic));
    ASSERT_FALSE(box.Empty());
    // "H" stands on the baseline and "g" hangs below it: the ink is more than
    // the cap height and less than the line height.
    EXPECT_GT(box.Height(), c.size * 0.7);
    EXPECT_LT(box.Height(), c.size * 1.3);
    EXPECT_GT(box.Width(), c.size * 1.2);
    EXPECT_LT(box.Width(), c.size * 2.6);
    if (c.bold) {
      EXPECT_GT(box.Width(), TextLayerBounds(Text(c.face, c.size, false, c.italic)).Width());
    }
  }
}

TEST_F(SystemFontText, TwoLinesAreTallerAndTurnedTextTurns) {
  const IntRect one = TextLayerBounds(Text("DejaVu Sans", 20, false, false, "Hello"));
  const IntRect two = TextLayerBounds(Text("DejaVu Sans", 20, false, false, "Hello\r\nHello"));
  EXPECT_GT(two.Height(), one.Height() + 15);
  EXPECT_EQ(two.Width(), one.Width());
  LayerObject turned = Text("DejaVu Sans", 20, false, false, "Hello");
  turned.rotation = 900;
  const IntRect t = TextLayerBounds(turned);
  EXPECT_NEAR(double(t.Width()), double(one.Height()), 3.0);
  EXPECT_NEAR(double(t.Height()), double(one.Width()), 3.0);
  // The turned text stays centred on the upright one.
  EXPECT_NEAR((t.x0 + t.x1) / 2.0, (one.x0 + one.x1) / 2.0, 2.0);
  EXPECT_NEAR((t.y0 + t.y1) / 2.0, (one.y0 + one.y1) / 2.0, 2.0);
}

TEST_F(SystemFontText, HardEdgesGiveZeroOrOneAndSmoothOnesShades) {
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth);
    LayerObject o = Text("DejaVu Sans", 30, false, false, "Ag");
    o.smooth = smooth;
    int32_t w = 0, h = 0;
    const auto mask = LayoutTextObject(o, w, h);
    ASSERT_EQ(mask.size(), size_t(w) * h);
    bool between = false;
    for (uint8_t v : mask) {
      if (!smooth) {
        ASSERT_LE(v, 1);
      }
      between |= v > 1 && v < 255;
    }
    EXPECT_EQ(between, smooth);
  }
}

TEST_F(SystemFontText, AMissingFontDrawsNothing) {
  auto d = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}}, 1);
  d->layers[0].kind = LayerKind::Objects;
  d->layers[0].objects = {Text("No Such Family Anywhere", 16, false, false)};
  const auto before = d->layers[0].pixels;
  d->RenderGeneratedLayer(0);
  EXPECT_EQ(d->layers[0].pixels, before);
  SystemTextMask out;
  std::string error;
  SystemTextRequest r;
  r.face = "No Such Family Anywhere";
  r.text = "x";
  EXPECT_FALSE(RenderSystemText(r, out, error));
  EXPECT_EQ(error, "There's no font called \"No Such Family Anywhere\" on this computer.");
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Texts in the built-in pixel fonts: the font's own layout, lines placed again
// for centred and right-aligned text, enlarged by the scale.
TEST(PixelFontText, LayoutAlignmentAndScale) {
  LayerObject o;
  o.kind = LayerObject::Text;
  o.pixelFont = 0;
  o.text = "Hi";
  int32_t w = 0, h = 0, lw = 0, lh = 0;
  const std::vector<uint8_t> mask = LayoutTextObject(o, w, h);
  const std::vector<uint8_t> plain = LayoutText(PixelFonts()[0], "Hi", 0, 0, lw, lh);
  EXPECT_EQ(mask, plain);
  EXPECT_EQ(w, lw);
  EXPECT_EQ(h, lh);

  o.scale = 3;
  const std::vector<uint8_t> big = LayoutTextObject(o, w, h);
  ASSERT_EQ(w, lw * 3);
  ASSERT_EQ(h, lh * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) ASSERT_EQ(big[size_t(y * w + x)], plain[size_t(y / 3 * lw + x / 3)]);

  // "I\nIII" centred and right-aligned: the short line moves right.
  o.scale = 1;
  o.text = "I\nIII";
  int32_t iw = 0, ih = 0;
  const std::vector<uint8_t> one = LayoutText(PixelFonts()[0], "I", 0, 0, iw, ih);
  for (int32_t align : {1, 2}) {
    SCOPED_TRACE(align);
    o.align = align;
    const std::vector<uint8_t> m = LayoutTextObject(o, w, h);
    const int32_t left = align == 2 ? w - iw : (w - iw) / 2;
    for (int32_t y = 0; y < ih; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t want = x >= left && x < left + iw ? one[size_t(y * iw + x - left)] : 0;
        ASSERT_EQ(m[size_t(y * w + x)], want) << x << "," << y;
      }
  }

  // A font number past the fonts takes the last one.
  o.align = 0;
  o.text = "Hi";
  o.pixelFont = 99;
  LayoutTextObject(o, w, h);
  EXPECT_EQ(h, PixelFonts().back().ascent + PixelFonts().back().descent);
}

// Shape objects drawn into an object layer equal what Pillow's ImageDraw
// draws for the same boxes: every pixel of a 24 x 16 picture.
TEST(ObjectLayers, ShapesEqualPillowsDrawing) {
  struct Case {
    int32_t shape, x, y, w, h;
    bool filled;
    int32_t thickness;
    std::string pillow;
  };
  const Case cases[] = {
      {LayerObject::Rectangle, 3, 2, 10, 7, true, 1, "d.rectangle([3, 2, 12, 8], fill=1)"},
      {LayerObject::Rectangle, 3, 2, 10, 7, false, 1, "d.rectangle([3, 2, 12, 8], outline=1, width=1)"},
      {LayerObject::Rectangle, -2, 5, 12, 9, false, 3, "d.rectangle([-2, 5, 9, 13], outline=1, width=3)"},
      {LayerObject::Line, 1, 1, 20, 6, true, 1, "d.line([1, 1, 20, 6], fill=1, width=1)"},
      {LayerObject::Line, 4, 2, 5, 12, true, 1, "d.line([4, 2, 8, 13], fill=1, width=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pillow);
    auto doc = testing::BlankPicture(24, 16, 16);
    doc->layers[0].kind = LayerKind::Objects;
    LayerObject o = Shape(c.shape, c.w, c.h, c.filled, c.thickness);
    o.x = c.x;
    o.y = c.y;
    o.colourIndex = 1;
    doc->layers[0].objects.push_back(o);
    doc->RenderGeneratedLayer(0);
    std::string ours;
    for (uint8_t v : doc->layers[0].pixels) ours += v == 1 ? '1' : '0';
    int status = 0;
    const std::string theirs = testing::RunCommand(
        "/usr/bin/python3 -c \"from PIL import Image, ImageDraw\n"
        "i = Image.new('L', (24, 16), 0)\nd = ImageDraw.Draw(i)\n" + c.pillow +
            "\nprint(''.join('1' if v else '0' for v in i.getdata()), end='')\"",
        &status);
    ASSERT_EQ(status, 0);
    for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(ours.substr(size_t(y) * 24, 24), theirs.substr(size_t(y) * 24, 24)) << y;
  }
}

// A bend moves the middle by the bend and the ends not at all; perspective
// narrows the side that is away.
TEST(ObjectLayers, BendAndPerspective) {
  struct BendCase {
    bool down;
    int32_t bend;
  };
  for (const BendCase& c : {BendCase{true, 4}, BendCase{true, -3}, BendCase{false, 5}, BendCase{false, -2}}) {
    SCOPED_TRACE(::testing::Message() << (c.down ? "down " : "across ") << c.bend);
    LayerObject o = c.down ? Shape(LayerObject::Rectangle, 9, 1) : Shape(LayerObject::Rectangle, 1, 9);
    o.bend = c.bend;
    o.bendDown = c.down;
    int32_t w = 0, h = 0, dx = 0, dy = 0;
    const std::vector<uint8_t> m = RenderTextLayer(o, w, h, dx, dy);
    const int32_t extra = std::abs(c.bend);
    ASSERT_EQ(w, c.down ? 9 : 1 + extra);
    ASSERT_EQ(h, c.down ? 1 + extra : 9);
    // Where the ink of the ends and of the middle lies along the bend.
    auto inkAt = [&](int32_t i) {
      for (int32_t k = 0; k < extra + 1; ++k)
        if (m[c.down ? size_t(k) * w + i : size_t(i) * w + k]) return k;
      return -1;
    };
    // The bend follows a parabola through the pixels' centres, so the end
    // pixels move at most one pixel and the middle one the whole bend.
    const int32_t rest = c.bend > 0 ? 0 : extra;
    EXPECT_LE(std::abs(inkAt(0) - rest), 1);
    EXPECT_LE(std::abs(inkAt(8) - rest), 1);
    EXPECT_EQ(inkAt(4), rest + c.bend);
    EXPECT_EQ(Covered(m), 9);
  }
  auto rowWidth = [](const std::vector<uint8_t>& m, int32_t w, int32_t y) {
    int32_t n = 0;
    for (int32_t x = 0; x < w; ++x) n += m[size_t(y) * w + x] != 0;
    return n;
  };
  LayerObject card = Shape(LayerObject::Rectangle, 40, 40);
  card.tilt = 30;
  int32_t w = 0, h = 0, dx = 0, dy = 0;
  std::vector<uint8_t> m = RenderTextLayer(card, w, h, dx, dy);
  EXPECT_LT(h, 40);  // tipped back, it is shorter
  EXPECT_LT(rowWidth(m, w, 0), rowWidth(m, w, h - 1));
  card.tilt = 0;
  card.turn = 30;
  m = RenderTextLayer(card, w, h, dx, dy);
  EXPECT_LT(w, 40);
  int32_t left = 0, right = 0;
  for (int32_t y = 0; y < h; ++y) left += m[size_t(y) * w] != 0, right += m[size_t(y) * w + w - 1] != 0;
  EXPECT_LT(right, left);  // the right side is away, so shorter
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// The first covered column of a mask row, or -1.
int32_t FirstInk(const std::vector<uint8_t>& m, int32_t w, int32_t y) {
  for (int32_t x = 0; x < w; ++x)
    if (m[size_t(y * w + x)]) return x;
  return -1;
}

TEST(PixelFontText, BendTiltAndTurnReshapeTheMaskAboutItsCentre) {
  LayerObject o;
  o.kind = LayerObject::Text;
  o.pixelFont = 0;
  o.text = "IIII";
  int32_t w0 = 0, h0 = 0, w = 0, h = 0, dx = 0, dy = 0;
  const std::vector<uint8_t> plain = LayoutTextObject(o, w0, h0);
  ASSERT_GT(h0, 4);

  // Bending the rows by 6: the middle row moves 6 further right than the top
  // and bottom rows, and the mask widens by 6 about the same centre.
  o.bend = 6;
  std::vector<uint8_t> m = RenderTextLayer(o, w, h, dx, dy);
  EXPECT_EQ(w, w0 + 6);
  EXPECT_EQ(h, h0);
  EXPECT_EQ(dx, -3);
  int32_t inkTop = 0;
  while (inkTop < h0 && FirstInk(plain, w0, inkTop) < 0) ++inkTop;
  ASSERT_LT(inkTop, h0 / 2);
  const int32_t top = FirstInk(plain, w0, inkTop), mid = FirstInk(plain, w0, h0 / 2);
  ASSERT_GE(mid, 0);
  EXPECT_GE(FirstInk(m, w, h0 / 2) - mid, 5);
  EXPECT_LT(FirstInk(m, w, inkTop) - top, FirstInk(m, w, h0 / 2) - mid);

  // A tall text tilted away at the top: the top row comes out narrower than
  // the bottom one.
  o.bend = 0;
  o.text = "HH\nHH\nHH\nHH";
  o.tilt = 60;
  m = RenderTextLayer(o, w, h, dx, dy);
  auto inkWidth = [&](int32_t y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < w; ++x)
      if (m[size_t(y * w + x)]) last = x, first = first < 0 ? x : first;
    return first < 0 ? 0 : last - first + 1;
  };
  int32_t firstRow = 0, lastRow = h - 1;
  while (firstRow < h && inkWidth(firstRow) == 0) ++firstRow;
  while (lastRow > 0 && inkWidth(lastRow) == 0) --lastRow;
  ASSERT_LT(firstRow, lastRow);
  EXPECT_LT(inkWidth(firstRow), inkWidth(lastRow));

  // A quarter turn the nearest-pixel way: the sides swap and every pixel of
  // the upright mask lands once.
  o.tilt = 0;
  o.text = "IIII";
  o.cleanRotation = false;
  o.rotation = 900;
  m = RenderTextLayer(o, w, h, dx, dy);
  EXPECT_EQ(w, h0);
  EXPECT_EQ(h, w0);
  EXPECT_EQ(dx, (w0 - h0) / 2);
  for (int32_t y = 0; y < h0; ++y)
    for (int32_t x = 0; x < w0; ++x) ASSERT_EQ(m[size_t(x * w + (h0 - 1 - y))], plain[size_t(y * w0 + x)]);

  // Turned the clean way: the same box, no pixel made up or lost on a quarter
  // turn, and only the mask's own values.
  o.cleanRotation = true;
  const std::vector<uint8_t> clean = RenderTextLayer(o, w, h, dx, dy);
  EXPECT_EQ(w, h0);
  EXPECT_EQ(h, w0);
  auto count = [](const std::vector<uint8_t>& v) { return std::count_if(v.begin(), v.end(), [](uint8_t b) { return b; }); };
  EXPECT_EQ(count(clean), count(plain));
  o.rotation = 300;
  const std::vector<uint8_t> slanted = RenderTextLayer(o, w, h, dx, dy);
  for (uint8_t v : slanted) ASSERT_TRUE(v == 0 || std::find(plain.begin(), plain.end(), v) != plain.end()) << int(v);
  EXPECT_GT(count(slanted), count(plain) * 3 / 4);
}

}  // namespace
}  // namespace qrl
