#include "app/canvas_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qrl {
namespace {

// A 40 x 30 picture at six screen pixels a picture pixel, its origin at
// (100.25, 50), inside a canvas area of 1000 x 800 at (0, 0).
PictureOnScreen Shown() {
  PictureOnScreen p;
  p.originX = 100.25f;
  p.originY = 50.0f;
  p.pixelWidth = p.pixelHeight = 6.0f;
  p.width = 40;
  p.height = 30;
  p.clipX1 = 1000;
  p.clipY1 = 800;
  return p;
}

// The lines a plain walk over every pixel boundary finds: boundary b shows
// when it is a multiple of the cell and its pixel column touches the area.
std::vector<float> WalkedLines(float origin, float step, int32_t size, int32_t cell, float clip0, float clip1) {
  std::vector<float> out;
  for (int32_t b = 0; b <= size; ++b) {
    if (b % cell != 0) continue;
    const float at = origin + float(b) * step;
    if (at + step < clip0 || at - step > clip1) continue;  // a boundary of a pixel that shows
    out.push_back(std::floor(at));
  }
  return out;
}

TEST(CanvasGrid, LinesAtEveryCellBoundaryOfTheVisiblePart) {
  struct Case {
    const char* what;
    int32_t cellW, cellH;
    float clipX0, clipX1;
  };
  const Case cases[] = {
      {"pixel grid, all of the picture shows", 1, 1, 0, 1000},
      {"cells of 16 x 8", 16, 8, 0, 1000},
      {"cells larger than the picture: its first edge alone", 64, 64, 0, 1000},
      {"cells of 0 count as 1", 0, 0, 0, 1000},
      {"the area shows the middle of the picture", 5, 5, 160, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureOnScreen p = Shown();
    p.clipX0 = c.clipX0;
    p.clipX1 = c.clipX1;
    const int32_t cw = std::max(c.cellW, 1), ch = std::max(c.cellH, 1);
    const GridLines lines = VisibleGridLines(p, c.cellW, c.cellH, 4.0f);
    const std::vector<float> xs = WalkedLines(p.originX, 6.0f, 40, cw, p.clipX0, p.clipX1);
    EXPECT_EQ(lines.xs, xs);
    EXPECT_EQ(lines.ys, WalkedLines(p.originY, 6.0f, 30, ch, p.clipY0, p.clipY1));
    // Every line runs along the visible part of the picture and no further.
    EXPECT_GE(lines.left, p.originX);
    EXPECT_LE(lines.left, std::max(p.originX, p.clipX0));
    EXPECT_GE(lines.right, std::min(p.originX + 240, p.clipX1));
    EXPECT_LE(lines.right, p.originX + 240);
    EXPECT_FLOAT_EQ(lines.top, 50.0f);
    EXPECT_FLOAT_EQ(lines.bottom, 230.0f);
  }
  // The edges of the whole picture: the first and last boundaries, on whole screen pixels.
  const GridLines whole = VisibleGridLines(Shown(), 1, 1, 6.0f);
  ASSERT_EQ(whole.xs.size(), 41u);
  EXPECT_FLOAT_EQ(whole.xs.front(), 100.0f);
  EXPECT_FLOAT_EQ(whole.xs.back(), 340.0f);
  EXPECT_EQ(whole.ys.size(), 31u);
}

TEST(CanvasGrid, NothingWhenTooDenseOrNothingShows) {
  PictureOnScreen p = Shown();
  EXPECT_TRUE(VisibleGridLines(p, 1, 1, 6.01f).Empty());  // a pixel is 6 screen pixels
  EXPECT_FALSE(VisibleGridLines(p, 1, 1, 6.0f).Empty());
  p.pixelHeight = 0.5f;                                   // zoomed out, pixels twice as wide as high
  EXPECT_TRUE(VisibleGridLines(p, 8, 7, 4.0f).Empty());   // a cell 3.5 screen pixels high
  EXPECT_FALSE(VisibleGridLines(p, 8, 8, 4.0f).Empty());

  struct Case {
    const char* what;
    PictureOnScreen p;
  };
  PictureOnScreen left = Shown(), empty = Shown(), noArea = Shown(), nan = Shown();
  left.originX = -1000;  // wholly left of the area
  empty.width = 0;
  noArea.clipX1 = noArea.clipX0;
  nan.pixelWidth = NAN;
  for (const Case& c : {Case{"left of the area", left}, Case{"no picture", empty}, Case{"no area", noArea},
                        Case{"no pixel size", nan}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(VisibleGridLines(c.p, 1, 1, 1.0f).Empty());
  }
}

TEST(CanvasGrid, AHugePictureZoomedInGivesOnlyTheLinesThatShow) {
  PictureOnScreen p = Shown();
  p.width = p.height = 1 << 30;
  p.pixelWidth = p.pixelHeight = 64.0f;
  p.originX = p.originY = -64.0f * 1000000;
  const GridLines lines = VisibleGridLines(p, 1, 1, 6.0f);
  EXPECT_LE(lines.xs.size(), 1000u / 64 + 2);
  EXPECT_LE(lines.ys.size(), 800u / 64 + 2);
  EXPECT_FALSE(lines.Empty());
}

}  // namespace
}  // namespace qrl
