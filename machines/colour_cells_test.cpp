#include "machines/colour_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "machines/builtin_systems.h"
#include "palette/tests/recording_progress.h"
#include "palette/colour_reduction.h"

namespace qrl {
namespace {

// A picture of colour numbers with a way to apply spans to it.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Picture(int32_t w, int32_t h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint8_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; }
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) at(x, y) = c;
  }
  void Apply(const std::vector<ColourSpan>& spans) {
    for (const ColourSpan& s : spans) {
      ASSERT_TRUE(s.y >= 0 && s.y < height && s.x0 >= 0 && s.x1 < width && s.x0 <= s.x1) << s.y << " " << s.x0;
      for (int32_t x = s.x0; x <= s.x1; ++x) at(x, s.y) = uint8_t(s.colour);
    }
  }
  int32_t Clashes(const ScreenMode& mode) const { return FindClashes(pixels.data(), width, height, mode).count; }
};

const SystemProfile& Spectrum() { return BuiltInSystems()[1]; }
const ScreenMode& SpectrumMode() { return Spectrum().modes[0]; }
std::vector<Rgb> SpectrumColours() { return Spectrum().StartPalette(16); }

ScreenMode OneColourCells(int32_t side, int32_t shared = -1) {
  ScreenMode m;
  m.cellWidth = m.cellHeight = side;
  m.cellColours = 1;
  m.sharedColour = shared;
  return m;
}

std::vector<Rgb> Greys(int32_t n) {
  std::vector<Rgb> p;
  for (int32_t i = 0; i < n; ++i) p.push_back({uint8_t(i * 255 / (n - 1)), uint8_t(i * 255 / (n - 1)), uint8_t(i * 255 / (n - 1))});
  return p;
}

TEST(FindClashes, FlagsClippedEdgeCellsRowByRow) {
  Picture p(20, 10, 7);  // 3 x 2 cells, the right and bottom ones clipped
  p.at(1, 1) = 2;        // cell 0,0: white and red, legal
  p.at(9, 1) = 9;        // cell 1,0: normal white and bright blue, two groups
  p.at(17, 9) = 1;       // cell 2,1 (4 x 2 visible): white, blue, red
  p.at(18, 9) = 2;
  const ClashMap map = FindClashes(p.pixels.data(), p.width, p.height, SpectrumMode());
  EXPECT_EQ(map.across, 3);
  EXPECT_EQ(map.down, 2);
  EXPECT_EQ(map.flags, (std::vector<uint8_t>{0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(map.count, 2);
  EXPECT_TRUE(map.Clashes(2, 1));
  EXPECT_FALSE(map.Clashes(3, 1));

  for (const auto& [w, h] : {std::pair{0, 0}, {-8, 8}, {8, 0}}) {
    ScreenMode none = SpectrumMode();
    none.cellWidth = w;
    none.cellHeight = h;
    const ClashMap empty = FindClashes(p.pixels.data(), p.width, p.height, none);
    EXPECT_EQ(empty.across + empty.down + empty.count, 0);
    EXPECT_TRUE(empty.flags.empty());
    std::vector<ColourSpan> spans;
    FixClashesInPixels(p.pixels.data(), p.width, p.height, none, SpectrumColours(), nullptr, spans);
    EXPECT_TRUE(spans.empty());
  }
}

TEST(NearestListedColour, MemberEmptyListAndTies) {
  const std::vector<Rgb> pal = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(NearestListedColour(3, {3, 0}, pal), 3);
  EXPECT_EQ(NearestListedColour(2, {}, pal), 2);
  EXPECT_EQ(NearestListedColour(1, {2, 0}, pal), 2);  // 100 from both: the first listed
  EXPECT_EQ(NearestListedColour(1, {0, 2}, pal), 0);
  EXPECT_EQ(NearestListedColour(9, {0, 3}, pal), 3);  // past the palette reads its last colour
}

TEST(SpansFromChanges, RunsOfOneNewColourOnly) {
  const std::vector<int32_t> before = {1, 1, 1, 1, 2, 2, 2, -1};
  const std::vector<int32_t> after = {1, 5, 5, 6, 6, 2, 5, -1};
  std::vector<ColourSpan> out;
  SpansFromChanges(before, after, 8, 3, 4, 2, out);
  EXPECT_EQ(out, (std::vector<ColourSpan>{{3, 9, 10, 5, -1, false, 255}, {3, 11, 11, 6, -1, false, 255},
                                          {4, 8, 8, 6, -1, false, 255}, {4, 10, 10, 5, -1, false, 255}}));
}

TEST(FixClashes, Cases) {
  struct Case {
    const char* name;
    ScreenMode mode;
    std::vector<Rgb> palette;
    Picture picture;
    std::vector<ColourSpan> want;
  };
  std::vector<Case> cases;
  {  // a lone red pixel in a white cell of one colour
    Picture p(8, 8, 3);
    p.at(5, 2) = 1;
    cases.push_back({"one colour", OneColourCells(8), Greys(4), p, {{2, 5, 5, 3, -1, false, 255}}});
  }
  {  // the shared colour and one other obey a rule of one colour
    Picture p(8, 8, 2);
    p.Fill(0, 0, 3, 3, 0);
    cases.push_back({"shared", OneColourCells(8, 0), Greys(4), p, {}});
  }
  {  // only the visible 3 x 2 part of an edge cell changes
    Picture p(11, 10, 3);
    p.at(9, 8) = 1;
    p.at(10, 9) = 1;
    cases.push_back({"edge", OneColourCells(8), Greys(4), p,
                     {{8, 9, 9, 3, -1, false, 255}, {9, 10, 10, 3, -1, false, 255}}});
  }
  {  // normal blue under bright red: the cell goes bright (red is more used)
    Picture p(8, 8, 10);
    p.Fill(0, 0, 7, 1, 1);
    std::vector<ColourSpan> want;
    for (int32_t y = 0; y < 2; ++y) want.push_back({y, 0, 7, 9, -1, false, 255});
    cases.push_back({"spectrum groups", SpectrumMode(), SpectrumColours(), p, want});
  }
  {  // costs past 32 bits: 12,000 black and 5,000 white pixels in one cell
    Picture p(136, 125, 0);
    for (int32_t i = 12000; i < 17000; ++i) p.pixels[size_t(i)] = 3;
    std::vector<ColourSpan> want;
    SpansFromChanges(std::vector<int32_t>(p.pixels.begin(), p.pixels.end()), std::vector<int32_t>(17000, 0), 0, 0,
                     136, 125, want);
    cases.push_back({"64-bit costs", OneColourCells(0), Greys(4), p, want});
    cases.back().mode.cellWidth = 136;
    cases.back().mode.cellHeight = 125;
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ColourSpan> spans;
    FixClashesInPixels(c.picture.pixels.data(), c.picture.width, c.picture.height, c.mode, c.palette, nullptr, spans);
    EXPECT_EQ(spans, c.want);
    c.picture.Apply(spans);
    EXPECT_EQ(c.picture.Clashes(c.mode), 0);
    spans.clear();
    FixClashesInPixels(c.picture.pixels.data(), c.picture.width, c.picture.height, c.mode, c.palette, nullptr, spans);
    EXPECT_TRUE(spans.empty()) << "a second fix changes nothing";
  }
}

TEST(FixClashes, ColoursPastTheEighthAreNeverCandidates) {
  // Colours 1..8 are close reds with 7 pixels each; colour 0, far away in
  // green, has 6 pixels (ninth most used) and colour 9 has 2. Were 0 a
  // candidate it would be kept, since its pixels cost most to move.
  std::vector<Rgb> pal = {{0, 255, 0}};
  for (int32_t i = 1; i < 10; ++i) pal.push_back({uint8_t(100 + i * 10), 0, 0});
  ScreenMode mode = OneColourCells(8);
  mode.cellColours = 2;
  Picture p(8, 8);
  int32_t k = 0;
  for (int32_t c = 0; c < 10; ++c)
    for (int32_t n = 0; n < (c == 0 ? 6 : c == 9 ? 2 : 7); ++n) p.pixels[size_t(k++)] = uint8_t(c);
  std::vector<ColourSpan> spans;
  FixClashesInPixels(p.pixels.data(), 8, 8, mode, pal, nullptr, spans);
  p.Apply(spans);
  for (uint8_t c : p.pixels) EXPECT_NE(c, 0);
  EXPECT_EQ(p.Clashes(mode), 0);
}

// A picture clashing in every cell row (far more rows than threads): the fix
// with a listener gives the same spans as without, hears each row of cells
// once in rising order, and a refusal stops it after the rows under way,
// adding no span.
TEST(FixClashes, ReportsEachRowOfCellsAndStops) {
  constexpr int32_t kRows = 256;
  Picture p(64, kRows * 8, 7);
  for (int32_t y = 0; y < kRows * 8; y += 8) {
    p.at(1, y) = 1;
    p.at(2, y) = 2;
    p.at(40, y + 3) = 4;
    p.at(41, y + 3) = 3;
  }
  std::vector<ColourSpan> plain;
  FixClashesInPixels(p.pixels.data(), 64, kRows * 8, SpectrumMode(), SpectrumColours(), nullptr, plain);
  ASSERT_FALSE(plain.empty());
  testing::RecordingProgress listen;
  std::vector<ColourSpan> spans;
  FixClashesInPixels(p.pixels.data(), 64, kRows * 8, SpectrumMode(), SpectrumColours(), nullptr, spans, &listen);
  EXPECT_EQ(spans.size(), plain.size());
  for (size_t i = 0; i < std::min(spans.size(), plain.size()); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(spans[i].y, plain[i].y);
    EXPECT_EQ(spans[i].x0, plain[i].x0);
    EXPECT_EQ(spans[i].x1, plain[i].x1);
    EXPECT_EQ(spans[i].colour, plain[i].colour);
  }
  ASSERT_EQ(listen.heard.size(), size_t(kRows));
  EXPECT_TRUE(std::is_sorted(listen.heard.begin(), listen.heard.end()));
  EXPECT_DOUBLE_EQ(listen.heard.back(), 1.0);
  testing::RecordingProgress refuse;
  refuse.stopAt = 0;
  spans.clear();
  FixClashesInPixels(p.pixels.data(), 64, kRows * 8, SpectrumMode(), SpectrumColours(), nullptr, spans, &refuse);
  EXPECT_TRUE(spans.empty());
  EXPECT_LT(refuse.heard.size(), size_t(kRows) / 2);
}

TEST(FixClashes, OrderedAndDiffusedRefits) {
  // Cells of two colours; colour 3 lies almost exactly between black and
  // white.
  const std::vector<Rgb> pal = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {127, 127, 127}};
  ScreenMode mode = OneColourCells(4);
  mode.cellColours = 2;
  Picture p(4, 4, 0);
  p.Fill(0, 2, 3, 3, 2);  // half black, half white
  p.at(0, 0) = 3;         // ... plus one grey: it must become black or white
  ClashDither ordered{1, 1.0f};
  std::vector<ColourSpan> spans;
  FixClashesInPixels(p.pixels.data(), 4, 4, mode, pal, &ordered, spans);
  // Bayer entry at (0, 0) is 0: grey, almost halfway, takes the second colour.
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].colour, 2);

  // Diffusion: error stays inside the cell, so the right-hand cell of mid
  // grey (already legal) never changes, while the left cell's four mid grey
  // pixels, exactly between black and white, dither into both.
  Picture q(8, 4, 1);
  q.Fill(0, 0, 3, 0, 0);
  q.Fill(0, 1, 1, 1, 0);
  q.Fill(2, 2, 3, 3, 2);
  q.Fill(0, 3, 1, 3, 2);
  ClashDither diffuse{2, 1.0f};
  spans.clear();
  FixClashesInPixels(q.pixels.data(), 8, 4, mode, pal, &diffuse, spans);
  for (const ColourSpan& s : spans) EXPECT_LT(s.x1, 4);
  q.Apply(spans);
  EXPECT_EQ(q.Clashes(mode), 0);
  const std::vector<uint8_t> mids = {q.at(2, 1), q.at(3, 1), q.at(0, 2), q.at(1, 2)};
  EXPECT_NE(std::count(mids.begin(), mids.end(), 0), 0);
  EXPECT_NE(std::count(mids.begin(), mids.end(), 2), 0);
}

// Every fix of a random picture leaves no clashing cell, on the built-in
// machines' cell modes.
TEST(FixClashes, RandomPicturesEndLegal) {
  std::mt19937 random(7);
  for (const int32_t machine : {1, 2, 4}) {
    const SystemProfile& system = BuiltInSystems()[size_t(machine)];
    for (const ScreenMode& mode : system.modes) {
      if (!mode.HasCells()) continue;
      SCOPED_TRACE(system.FullName() + " / " + mode.name);
      const std::vector<Rgb> pal = system.StartPalette(system.ColoursForMode(mode));
      Picture p(37, 29);
      for (uint8_t& c : p.pixels) c = uint8_t(random() % pal.size());
      for (int32_t kind : {0, 1, 2}) {
        Picture q = p;
        ClashDither dither{kind, 0.8f};
        std::vector<ColourSpan> spans;
        FixClashesInPixels(q.pixels.data(), q.width, q.height, mode, pal, &dither, spans);
        q.Apply(spans);
        EXPECT_EQ(q.Clashes(mode), 0) << "dither " << kind;
      }
    }
  }
}

// Paints spans with a cell mode and returns the picture afterwards.
Picture PaintWith(Picture p, const ScreenMode& mode, CellPaintMode paintMode, const std::vector<ColourSpan>& in,
                  std::vector<ColourSpan>* spans = nullptr) {
  std::vector<ColourSpan> out;
  CellRulesForSpans(p.pixels.data(), p.width, p.height, mode, SpectrumColours(), paintMode, in, out);
  p.Apply(out);
  if (spans) *spans = out;
  return p;
}

TEST(CellRules, SpectrumPainting) {
  const ScreenMode& mode = SpectrumMode();
  Picture blueOnWhite(8, 8, 7);
  blueOnWhite.Fill(0, 0, 7, 1, 1);  // 16 blue, 48 white
  Picture whiteOnBlue(8, 8, 1);
  whiteOnBlue.Fill(0, 0, 7, 1, 7);
  const std::vector<ColourSpan> redDot = {{5, 2, 2, 10}};
  const std::vector<ColourSpan> normalRedDot = {{5, 2, 2, 2}};
  struct Case {
    const char* name;
    Picture before;
    CellPaintMode paintMode;
    std::vector<ColourSpan> paint;
    std::vector<uint8_t> want;  // counts of colours 0..15 afterwards
  };
  auto counts = [](const Picture& p) {
    std::vector<uint8_t> c(16, 0);
    for (uint8_t v : p.pixels) ++c[v];
    return c;
  };
  auto with = [](std::initializer_list<std::pair<int, int>> list) {
    std::vector<uint8_t> c(16, 0);
    for (auto [colour, n] : list) c[size_t(colour)] = uint8_t(n);
    return c;
  };
  const Case cases[] = {
      // bright red over few blue on more white: bright red on bright white
      {"hardware", blueOnWhite, CellPaintMode::Hardware, redDot, with({{10, 17}, {15, 47}})},
      // blue more used: the white pixels become red instead
      {"hardware, blue more used", whiteOnBlue, CellPaintMode::Hardware, redDot, with({{10, 17}, {9, 47}})},
      // keep: red snaps to the nearer of blue and white, nothing else changes
      {"keep", blueOnWhite, CellPaintMode::KeepColours, redDot, with({{1, 17}, {7, 47}})},
      {"keep, white only, normal red", Picture(8, 8, 7), CellPaintMode::KeepColours, normalRedDot,
       with({{2, 1}, {7, 63}})},
      {"keep, white only, bright red", Picture(8, 8, 7), CellPaintMode::KeepColours, redDot, with({{2, 1}, {7, 63}})},
      // bright black is every group's black: it takes over blue, the cell stays normal
      {"hardware, black", blueOnWhite, CellPaintMode::Hardware, {{5, 2, 2, 8}}, with({{7, 47}, {8, 17}})},
      {"free", blueOnWhite, CellPaintMode::Free, redDot, with({{1, 16}, {7, 47}, {10, 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture after = PaintWith(c.before, mode, c.paintMode, c.paint);
    EXPECT_EQ(counts(after), c.want);
    if (c.paintMode != CellPaintMode::Free) {
      EXPECT_EQ(after.Clashes(mode), 0);
    }
  }
}

TEST(CellRules, NothingToChange) {
  const ScreenMode& mode = SpectrumMode();
  Picture p(12, 12, 7);
  std::vector<ColourSpan> out;
  PaintWith(p, mode, CellPaintMode::Hardware, {{-1, 0, 11, 2}, {12, 0, 11, 2}, {3, 12, 40, 2}}, &out);
  EXPECT_TRUE(out.empty()) << "rows and pixels outside the picture";
  PaintWith(p, mode, CellPaintMode::KeepColours, {{3, 11, 0, 7}}, &out);
  EXPECT_TRUE(out.empty()) << "the colour already there";
  // Spans across two cells are cut at the cell border and the ends come in
  // either order.
  PaintWith(p, mode, CellPaintMode::Hardware, {{3, 10, 5, 2}}, &out);
  EXPECT_EQ(out, (std::vector<ColourSpan>{{3, 5, 7, 2, -1, false, 255}, {3, 8, 10, 2, -1, false, 255}}));
}

TEST(CellRules, HalvesTakeInkAndPaperFromOneGroup) {
  // Groups of 8: ink from 0..3, paper from 4..7 of the same group.
  ScreenMode mode;
  mode.cellWidth = mode.cellHeight = 4;
  mode.cellColours = 2;
  mode.groupSize = 8;
  mode.halves = true;
  std::vector<Rgb> pal;
  for (int32_t i = 0; i < 16; ++i) pal.push_back({uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i * 16)});
  Picture p(4, 4, 5);  // paper 5
  p.Fill(0, 0, 3, 0, 2);  // ink 2
  std::vector<ColourSpan> out;
  CellRulesForSpans(p.pixels.data(), 4, 4, mode, pal, CellPaintMode::Hardware, {{3, 0, 0, 14}}, out);
  p.Apply(out);
  // A paper colour of group 1: every paper pixel takes it, the ink moves to group 1.
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, 0), 10);
  for (int32_t y = 1; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, y), 14);
  EXPECT_EQ(FindClashes(p.pixels.data(), 4, 4, mode).count, 0);

  // Keep: a second paper colour snaps to the paper or ink that is there.
  Picture q(4, 4, 5);
  q.Fill(0, 0, 3, 0, 2);
  out.clear();
  CellRulesForSpans(q.pixels.data(), 4, 4, mode, pal, CellPaintMode::KeepColours, {{3, 0, 1, 6}}, out);
  q.Apply(out);
  EXPECT_EQ(q.at(0, 3), 5);
  EXPECT_EQ(q.at(1, 3), 5);
}

}  // namespace
}  // namespace qrl
