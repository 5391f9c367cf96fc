/*
 * Exercises the painting layer from settings to layer pixels. A test builds a small grey picture
 * and a PaintSettings, asks FillSpans, ShapeSpans, StrokeSegmentSpans or the polygon and curve
 * calls for ColourSpans, and checks either the spans themselves or the pixels they cover. Tests
 * that go as far as the layer also make PaintOptions and an UndoStack and hand both to PaintSpans
 * or PixelPerfectStroke. The span calls append to their output vector, so a test clears it or
 * takes a fresh one unless it wants the results combined.
 */
#include "paint/stroke_painting.h"

#include <gtest/gtest.h>

#include <set>

#include "base/shape_spans.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "base/worker_pool.h"
#include "paint/shape_tools.h"

namespace qrl {
namespace {

// Sixteen greys, 0 to 240 in steps of 16, so the valid colour numbers are 0 to 15; the clamping
// test depends on that count.
std::unique_ptr<Document> Picture(int w = 16, int h = 16) {
  std::vector<Rgb> colours(16);
  for (int i = 0; i < 16; ++i) colours[size_t(i)] = {uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)};
  return testing::PalettePicture(w, h, colours);
}

// The pixels the spans cover, with their values (later spans win).
std::map<std::pair<int32_t, int32_t>, int32_t> Pixels(const std::vector<ColourSpan>& spans) {
  // Keyed by (x, y), so comparing two maps ignores how the pixels were cut into spans and in what
  // order. Blend and strength are dropped; tests that need them read the spans directly.
  std::map<std::pair<int32_t, int32_t>, int32_t> m;
  for (const ColourSpan& s : spans)
    for (int32_t x = std::min(s.x0, s.x1); x <= std::max(s.x0, s.x1); ++x) m[{x, s.y}] = s.colour;
  return m;
}

TEST(PaintSettings, ColoursAndRangesClampToThePalette) {
  auto doc = Picture();
  PaintSettings s;
  s.leftColour = 99;
  s.rightColour = -4;
  s.rangeFrom = -3;
  s.rangeTo = 300;
  EXPECT_EQ(ToolColourIndex(s, *doc, false), 15);
  EXPECT_EQ(ToolColourIndex(s, *doc, true), 0);
  const std::vector<Rgb> palette = doc->palettes[0].colours;
  const PaintOptions o = MakePaintOptions(s, *doc, true, palette, nullptr, nullptr);
  EXPECT_EQ(o.rangeLow, 0);
  EXPECT_EQ(o.rangeHigh, 15);
  EXPECT_EQ(o.step, -1);
  // A true-colour picture has no palette number to clamp to, so negative markers come back
  // instead: -2 for the left colour, -3 for the right.
  doc->colourMode = ColourMode::TrueColour;
  EXPECT_EQ(ToolColourIndex(s, *doc, false), -2);
  EXPECT_EQ(ToolColourIndex(s, *doc, true), -3);
}

TEST(FillSpans, PatternLinesUpAcrossFills) {
  auto doc = Picture();
  PaintSettings s;
  s.fillKind = 2;
  // Three columns by two rows, stored row by row; -1 is a hole that leaves the picture untouched.
  s.brush = Brush::FromPixels(3, 2, {1, 2, -1, 4, 5, 6});
  std::vector<Span> first, second;
  RectangleSpans(0, 0, 6, 3, true, first);
  RectangleSpans(5, 7, 12, 10, true, second);
  for (bool own : {true, false}) {
    SCOPED_TRACE(own);
    s.ownColours = own;
    std::vector<ColourSpan> out;
    FillSpans(s, *doc, first, {0, 0}, 9, out);
    FillSpans(s, *doc, second, {0, 0}, 9, out);
    size_t holes = 0;
    for (const auto& [at, v] : Pixels(out)) {
      // The pattern is anchored to the picture, not to the filled shape. Pixel (5, 7), the corner
      // of the second rectangle, takes row 7 % 2 = 1 and column 5 % 3 = 2, which is entry 5 with
      // value 6.
      const int32_t b = s.brush.pixels[size_t(at.second % 2) * 3 + size_t(at.first % 3)];
      EXPECT_GE(b, 0);
      EXPECT_EQ(v, own ? b : 9);
    }
    for (int32_t y = 0; y <= 3; ++y)
      for (int32_t x = 0; x <= 6; ++x) holes += !Pixels(out).count({x, y});
    EXPECT_EQ(holes, 4u);  // columns 2 and 5 of rows 0 and 2
  }
  s.brush.pixels.clear();  // an empty pattern paints nothing
  std::vector<ColourSpan> none;
  FillSpans(s, *doc, first, {0, 0}, 9, none);
  EXPECT_TRUE(none.empty());
}

TEST(FillSpans, BlendGradientFadesBetweenTheStrengths) {
  auto doc = Picture();
  PaintSettings s;
  s.fillKind = 1;
  s.gradientKind = 0;
  s.gradientDither = 0;
  s.mode = PaintMode::Blend;
  s.blendFrom = 0;
  s.blendTo = 100;
  std::vector<Span> area;
  RectangleSpans(0, 0, 15, 0, true, area);
  std::vector<ColourSpan> out;
  FillSpans(s, *doc, area, {0, 0}, 7, out);
  ASSERT_FALSE(out.empty());
  // The 16-pixel ramp stops short of both limits, 5 and 95 rather than 0 and 100. Only the blend
  // varies along it; the colour stays 7. Reading front and back relies on the spans running from
  // left to right.
  EXPECT_EQ(out.front().blend, 5);
  EXPECT_EQ(out.back().blend, 95);
  for (const ColourSpan& c : out) EXPECT_EQ(c.colour, 7);
}

TEST(FillSpans, SameBytesWithOneAndEightThreads) {
  for (int32_t kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    std::vector<uint8_t> bytes[2];
    for (int threads : {1, 8}) {
      WorkerPool::OverrideThreadCount(threads);
      // A new document for each run, so the second result is not painted over the first. The
      // circle's radius is 350 - 10 = 340, hence 2 x 340 + 1 = 681 rows, enough to be split among
      // threads.
      auto doc = Picture(200, 700);  // 681 rows: 4 chunks on one thread, 10 on eight
      UndoStack undo;
      PaintSettings s;
      s.fillKind = 1;
      s.gradientKind = kind;
      s.gradientDither = kind % 3;
      s.tool = Tool::FilledCircle;
      std::vector<ColourSpan> spans;
      ShapeSpans(s, *doc, false, {100, 350}, {100, 10}, spans);
      const std::vector<Rgb> palette = doc->palettes[0].colours;
      const std::string label = "Filled circle";
      PaintSpans(*doc, undo, spans, MakePaintOptions(s, *doc, false, palette, nullptr, nullptr), false, nullptr, &label);
      bytes[threads == 1 ? 0 : 1] = doc->layers[0].pixels;
    }
    // The loop leaves the override at 8; it outlives this test unless it is reset here.
    WorkerPool::OverrideThreadCount(0);
    EXPECT_EQ(bytes[0], bytes[1]);
  }
}

TEST(StrokeSegmentSpans, MirrorsInEachAxis) {
  auto doc = Picture(10, 8);
  PaintSettings s;
  const struct {
    int32_t mode;
    std::set<std::pair<int32_t, int32_t>> pixels;
  } cases[] = {
      {0, {{1, 2}}},
      {1, {{1, 2}, {8, 2}}},
      {2, {{1, 2}, {1, 5}}},
      {3, {{1, 2}, {8, 2}, {1, 5}, {8, 5}}},
  };
  // In a 10 x 8 picture a mirrored x is 9 - x and a mirrored y is 7 - y, so (1, 2) gives 8 across
  // and 5 down. The segment starts and ends on the same point, which makes a single dab for each
  // copy.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    s.symmetryMode = c.mode;
    std::vector<ColourSpan> out;
    StrokeSegmentSpans(s, *doc, false, {1, 2}, {1, 2}, 1, out);
    std::set<std::pair<int32_t, int32_t>> got;
    for (const auto& [at, v] : Pixels(out)) got.insert(at);
    EXPECT_EQ(got, c.pixels);
  }
}

TEST(StrokeSegmentSpans, APointerFarOutsideCostsOnlyThePicture) {
  auto doc = Picture(64, 64);
  PaintSettings s;
  s.brush = Brush::BuiltIn(1, 32);
  s.brush = s.brush.Scaled(64, 64);
  std::vector<ColourSpan> out;
  StrokeSegmentSpans(s, *doc, false, {-1000000000, -1000000000}, {1000000000, 1000000000}, 1, out);
  // The diagonal through the picture widened by the brush: a few hundred
  // stamps, not two billion.
  EXPECT_FALSE(out.empty());
  // A stamp of the 64-row brush adds about one span a row, so the bound allows some 300 stamps.
  EXPECT_LT(out.size(), 64u * 300u);
}

TEST(ShapeSpans, CircleOnWidePixelsAndEllipseCentre) {
  auto doc = Picture(64, 64);
  // Pixels twice as wide as they are high: a radius of 10 columns must span 20 rows to look round.
  doc->mode.pixelWidth = 2;
  doc->mode.pixelHeight = 1;
  PaintSettings s;
  s.tool = Tool::Circle;
  std::vector<ColourSpan> out;
  ShapeSpans(s, *doc, false, {30, 30}, {40, 30}, out);
  int32_t left = 999, right = -999, top = 999, bottom = -999;
  for (const auto& [at, v] : Pixels(out)) {
    left = std::min(left, at.first), right = std::max(right, at.first);
    top = std::min(top, at.second), bottom = std::max(bottom, at.second);
  }
  EXPECT_EQ(right - left, 20);  // radius 10 across
  EXPECT_EQ(bottom - top, 40);  // radius 20 down
  s.tool = Tool::FilledEllipse;
  out.clear();
  // The first point is the centre and the second gives the radii separately, 5 across and 3 down,
  // so the extremes are columns 15 and 25 and rows 17 and 23.
  ShapeSpans(s, *doc, false, {20, 20}, {25, 23}, out);
  const auto filled = Pixels(out);
  EXPECT_TRUE(filled.count({15, 20}) && filled.count({25, 20}) && filled.count({20, 17}) && filled.count({20, 23}));
}

TEST(ShapeSpans, SmoothedEdgesButNeverForAPatternFill) {
  auto doc = Picture(32, 32);
  PaintSettings s;
  s.smoothEdges = 100;
  const struct {
    Tool tool;
    int32_t fill;
    bool partial;
  } cases[] = {{Tool::FilledCircle, 0, true}, {Tool::Ellipse, 0, true}, {Tool::FilledRectangle, 2, false}, {Tool::FilledCircle, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToolInfo(c.tool).name);
    s.tool = c.tool;
    s.fillKind = c.fill;
    std::vector<ColourSpan> out;
    ShapeSpans(s, *doc, false, {16, 16}, {25, 21}, out);
    bool partial = false;
    for (const ColourSpan& sp : out) partial |= sp.strength < 255;
    EXPECT_EQ(partial, c.partial);
  }
}

TEST(PolygonAndCurve, EdgeCases) {
  auto doc = Picture(32, 32);
  PaintSettings s;
  std::vector<ColourSpan> two, line;
  ASSERT_TRUE(PolygonSpansFor(s, *doc, false, {{2, 2}, {20, 9}}, true, two));
  s.tool = Tool::Line;
  ShapeSpans(s, *doc, false, {2, 2}, {20, 9}, line);
  // The closed outline runs there and back, and the two directions can round a tie differently.
  // With WalkLine's rounding, step 9 of 18 is (11, 6) going out but (11, 5) coming back, so both
  // lines are needed for the match.
  ShapeSpans(s, *doc, false, {20, 9}, {2, 2}, line);
  EXPECT_EQ(Pixels(two), Pixels(line));  // a filled polygon of two corners is its closed outline
  std::vector<ColourSpan> curve, straight;
  // The third point equals the start, so the curve has nothing to bend towards. Its rounding may
  // still differ from the line's, so only the pixel counts are compared, within one.
  CurveSpansFor(s, *doc, false, {2, 2}, {20, 9}, {2, 2}, curve);
  ShapeSpans(s, *doc, false, {2, 2}, {20, 9}, straight);
  EXPECT_NEAR(double(Pixels(curve).size()), double(Pixels(straight).size()), 1.0);  // looks like the line
  // The limit counts corners as given, even when they all coincide. A refusal returns false and
  // leaves the output empty.
  std::vector<Point> many(1000000, Point{5, 5});
  std::vector<ColourSpan> refused;
  EXPECT_FALSE(PolygonSpansFor(s, *doc, false, many, true, refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(PolygonLimitMessage(), "A polygon may have at most 16384 corners.");
}

TEST(PaintSpans, OneUndoStepWithALabel) {
  auto doc = Picture(8, 8);
  UndoStack undo;
  PaintSettings s;
  const std::vector<Rgb> palette = doc->palettes[0].colours;
  const PaintOptions o = MakePaintOptions(s, *doc, false, palette, nullptr, nullptr);
  const std::string label = "Line";
  // Row 3, columns -4 to 40, colour 5: it overhangs the 8-pixel picture on both sides, so painting
  // has to clip it. Index 3 * 8 + 7 is the last pixel of that row.
  std::vector<ColourSpan> spans{{3, -4, 40, 5, -1, false, 255}};
  ASSERT_TRUE(PaintSpans(*doc, undo, spans, o, false, nullptr, &label));
  EXPECT_EQ(undo.UndoList().size(), 1u);
  EXPECT_EQ(doc->layers[0].pixels[3 * 8 + 7], 5);
  undo.Undo();
  EXPECT_EQ(doc->layers[0].pixels[3 * 8 + 7], 0);
  // A locked layer makes PaintSpans report failure for the very spans it accepted before.
  doc->layers[0].locked = true;
  EXPECT_FALSE(PaintSpans(*doc, undo, spans, o, false, nullptr, &label));
}

TEST(PixelPerfectStroke, TheCornerOfAnLGetsItsColourBack) {
  auto doc = Picture(8, 8);
  // A background of 3 differs from both the painted 1 and an empty 0, so the corner check proves
  // that the old value came back.
  doc->layers[0].pixels.assign(64, 3);
  UndoStack undo;
  PaintSettings s;
  const std::vector<Rgb> palette = doc->palettes[0].colours;
  const PaintOptions o = MakePaintOptions(s, *doc, false, palette, nullptr, nullptr);
  PixelPerfectStroke stroke;
  undo.BeginStroke(*doc, "Freehand");
  // The third point completes the L: (1, 0) touches both neighbours by a side while (0, 0) and (1,
  // 1) are diagonal, so the corner already painted is put back. The steps share one BeginStroke
  // and EndStroke pair.
  for (Point p : {Point{0, 0}, Point{1, 0}, Point{1, 1}}) stroke.Step(*doc, undo, s, o, false, p, false, nullptr);
  undo.EndStroke(*doc);
  const auto& px = doc->layers[0].pixels;
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 3);  // the corner, restored
  EXPECT_EQ(px[9], 1);
}

}  // namespace
}  // namespace qrl
