/*
 * Tests selections in two ways: small shapes with results written out by hand, and random shapes
 * compared with an answer worked out pixel by pixel through Selected. Draw and Picture turn text
 * into a selection and back, so a failure shows as rows of X and dots. Tight checks that the box
 * hugs the selected pixels and that the bytes are 0 or 1, and the combining tests apply it to
 * their results. The random shapes come from generators with fixed seeds, so a failing round can
 * be repeated.
 */
#include "document/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qrl {
namespace {

// Builds a selection from a picture drawn as text: 'X' selected, '.' not.
Selection Draw(const std::vector<std::string>& rows) {
  // The width comes from the first row, so there must be at least one row, and the others must be
  // no shorter.
  const int32_t h = int32_t(rows.size()), w = int32_t(rows[0].size());
  std::vector<uint8_t> bytes(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bytes[size_t(y) * w + x] = rows[y][x] == 'X';
  return Selection::FromMask(bytes, w, h);
}

// The selection as text over a w x h picture, for readable failures.
std::vector<std::string> Picture(const Selection& s, int32_t w, int32_t h) {
  // Selected pixels outside w x h do not show up here, so comparing pictures alone would not
  // notice them.
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (s.Selected(x, y)) rows[y][x] = 'X';
  return rows;
}

// True when no edge row or column of the mask is all zeros and every byte is 0 or 1.
bool Tight(const Selection& s) {
  // An empty selection must also have the default box, because == compares the box as well as the
  // bytes.
  if (s.Empty()) return s.mask.empty() && s.bounds == IntRect{};
  if (s.mask.size() != size_t(s.bounds.Width()) * s.bounds.Height()) return false;
  bool top = false, bottom = false, left = false, right = false;
  for (int32_t y = s.bounds.y0; y <= s.bounds.y1; ++y)
    for (int32_t x = s.bounds.x0; x <= s.bounds.x1; ++x) {
      const uint8_t b = s.mask[size_t(y - s.bounds.y0) * s.bounds.Width() + (x - s.bounds.x0)];
      if (b > 1) return false;
      if (!b) continue;
      // Each flag turns true once a selected pixel lies on that side of the box, and |= keeps it
      // true.
      top |= y == s.bounds.y0;
      bottom |= y == s.bounds.y1;
      left |= x == s.bounds.x0;
      right |= x == s.bounds.x1;
    }
  return top && bottom && left && right;
}

// Selects each pixel with the given chance in percent. FromMask tightens the result, so its box
// may be smaller than w x h, or empty.
Selection Random(std::mt19937& rng, int32_t w, int32_t h, unsigned percent) {
  std::vector<uint8_t> bytes(size_t(w) * h);
  for (auto& b : bytes) b = rng() % 100 < percent;
  return Selection::FromMask(bytes, w, h);
}

// ---- Making selections ----

TEST(Selection, Rectangles) {
  struct Case {
    int32_t x0, y0, x1, y1;
    IntRect bounds;
  } cases[] = {
      {5, 5, 2, 2, {2, 2, 5, 5}},
      {-3, -3, 1, 1, {0, 0, 1, 1}},
      {18, 2, 25, 3, {18, 2, 19, 3}},
      {20, 0, 30, 5, {}},
      {-5, -5, -1, -1, {}},
      {3, 3, 3, 3, {3, 3, 3, 3}},
  };
  // The picture is 20 x 10, so its last column is 19: a corner at 25 is cut back to 19, while a
  // rectangle starting at column 20 selects nothing.
  for (const Case& c : cases) {
    const Selection s = Selection::Rectangle(c.x0, c.y0, c.x1, c.y1, 20, 10);
    EXPECT_EQ(s.bounds, c.bounds) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    // The default box (0, 0, -1, -1) is 0 wide and 0 high, so the product is right for the empty
    // cases too.
    EXPECT_EQ(s.Count(), size_t(c.bounds.Width()) * c.bounds.Height());
    EXPECT_TRUE(Tight(s));
  }
  EXPECT_TRUE(Selection::Rectangle(0, 0, 5, 5, 0, 10).Empty());
}

TEST(Selection, SetFromSpansOrdersClipsAndJoins) {
  Selection s;
  // The first span runs backwards from 10 to 2 and the second is cut from 20 to 15. Their overlap
  // counts once, so columns 2 to 15 make 14 pixels.
  s.SetFromSpans({{3, 10, 2}, {3, 5, 20}}, 16, 8);
  EXPECT_EQ(s.bounds, (IntRect{2, 3, 15, 3}));
  EXPECT_EQ(s.Count(), 14u);
  // One span for each way to miss the picture: above it, below it, left of it and right of it. The
  // earlier selection must be gone as well.
  s.SetFromSpans({{-1, 0, 5}, {8, 0, 5}, {2, -9, -1}, {2, 16, 30}}, 16, 8);
  EXPECT_TRUE(s.Empty());
  EXPECT_TRUE(s.mask.empty());
  // Two single pixels on different rows give a box of 3 x 4 in which only two of the 12 bytes are
  // set.
  s.SetFromSpans({{1, 1, 1}, {4, 3, 3}}, 16, 8);
  EXPECT_EQ(s.bounds, (IntRect{1, 1, 3, 4}));
  EXPECT_EQ(s.Count(), 2u);
}

TEST(Selection, FromMask) {
  std::vector<uint8_t> bytes(20 * 12, 0);
  EXPECT_TRUE(Selection::FromMask(bytes, 20, 12).Empty());
  // Pixel (7, 9), with a byte other than 1 to show that the stored mask holds 1 for any non-zero
  // input.
  bytes[9 * 20 + 7] = 200;
  const Selection s = Selection::FromMask(bytes, 20, 12);
  EXPECT_EQ(s.bounds, (IntRect{7, 9, 7, 9}));
  EXPECT_EQ(s.mask, std::vector<uint8_t>{1});
  // The 240 bytes do not match 20 x 11 = 220, so they are refused rather than read in part.
  EXPECT_TRUE(Selection::FromMask(bytes, 20, 11).Empty());
  EXPECT_TRUE(Selection::FromMask({}, 0, 0).Empty());
}

TEST(Selection, FromBoundsAndMaskTakesWhatItIsGivenWhenTheSizesMatch) {
  const Selection s = Selection::FromBoundsAndMask(IntRect{2, 3, 4, 3}, {1, 0, 1});
  EXPECT_EQ(s.bounds, (IntRect{2, 3, 4, 3}));
  EXPECT_EQ(s.mask, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_TRUE(Selection::FromBoundsAndMask(IntRect{2, 3, 4, 3}, {1, 0}).Empty());
  EXPECT_TRUE(Selection::FromBoundsAndMask(IntRect{}, {}).Empty());
  // One pixel and one byte agree in size, so this box is refused only for lying more than 2^30
  // from the origin.
  EXPECT_TRUE(Selection::FromBoundsAndMask(IntRect{INT32_MAX, 0, INT32_MAX, 0}, {1}).Empty());
}

TEST(Selection, FromPolygon) {
  EXPECT_TRUE(Selection::FromPolygon({{0, 0}, {5, 5}}, 20, 20).Empty());
  // The inside by pixel centres and the three edges.
  const Selection triangle = Selection::FromPolygon({{0, 0}, {4, 0}, {4, 4}}, 20, 20);
  EXPECT_EQ(Picture(triangle, 5, 5), (std::vector<std::string>{
                                         "XXXXX",
                                         ".XXXX",
                                         "..XXX",
                                         "...XX",
                                         "....X",
                                     }));
  // A diamond. The inside is sampled at pixel centres against edges through
  // the vertices as corners, so it leans half a pixel right and down of the
  // edge lines drawn through the vertices as pixels: row 0 gains pixel 2.
  const Selection diamond = Selection::FromPolygon({{3, 0}, {6, 3}, {3, 6}, {0, 3}}, 7, 7);
  EXPECT_EQ(Picture(diamond, 7, 7), (std::vector<std::string>{
                                        "..XX...",
                                        ".XXXX..",
                                        "XXXXXX.",
                                        "XXXXXXX",
                                        ".XXXXX.",
                                        "..XXX..",
                                        "...X...",
                                    }));
  // Clipped to the picture.
  const Selection clipped = Selection::FromPolygon({{-10, -10}, {30, -10}, {30, 30}, {-10, 30}}, 8, 6);
  EXPECT_EQ(clipped.bounds, (IntRect{0, 0, 7, 5}));
  EXPECT_EQ(clipped.Count(), 48u);
  // A lasso point far off the picture costs nothing extra and is clipped.
  const Selection huge = Selection::FromPolygon({{0, 0}, {2000000000, 0}, {0, 2000000000}}, 8, 6);
  // The slanted side lies where x + y = 2000000000, far beyond the picture, so all 8 x 6 = 48
  // pixels are inside.
  EXPECT_EQ(huge.bounds, (IntRect{0, 0, 7, 5}));
  EXPECT_EQ(huge.Count(), 48u);
}

// ---- Combining ----

TEST(Selection, CombiningModes) {
  const Selection left = Draw({
      "XXX.....",
      "XXX.....",
      "XXX.....",
  });
  const Selection right = Draw({
      "..XXXX..",
      "..X..X..",
      "..XXXX..",
  });
  const Selection far = Draw({
      "........",
      "........",
      "......XX",
  });
  struct Case {
    const char* name;
    const Selection& a;
    char mode;
    const Selection& b;
    std::vector<std::string> result;
  } cases[] = {
      {"add", left, '+', right, {"XXXXXX..", "XXX..X..", "XXXXXX.."}},
      {"add apart", left, '+', far, {"XXX.....", "XXX.....", "XXX...XX"}},
      {"subtract", right, '-', left, {"...XXX..", ".....X..", "...XXX.."}},
      {"subtract apart", left, '-', far, {"XXX.....", "XXX.....", "XXX....."}},
      {"intersect", left, '&', right, {"..X.....", "..X.....", "..X....."}},
      {"intersect apart", left, '&', far, {"........", "........", "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases refer to shared constant shapes, so each operation works on a copy.
    Selection s = c.a;
    if (c.mode == '+') s.Add(c.b);
    if (c.mode == '-') s.Subtract(c.b);
    if (c.mode == '&') s.Intersect(c.b);
    EXPECT_EQ(Picture(s, 8, 3), c.result);
    // The text alone would not show a loose box. Taking `left` from `right` removes column 2, for
    // instance, so the box must then start at column 3.
    EXPECT_TRUE(Tight(s));
  }
}

TEST(Selection, CombiningWithEmptyAndWithItself) {
  const Selection a = Selection::Rectangle(2, 2, 9, 5, 20, 20);
  const Selection none;
  Selection s = a;
  s.Subtract(a);
  EXPECT_TRUE(s.Empty());
  s = a;
  s.Intersect(none);
  EXPECT_TRUE(s.Empty());
  s = a;
  s.Add(none);
  // Comparing with == covers the box too, so an empty operand that stretched it towards (0, 0)
  // would be noticed.
  EXPECT_EQ(s, a);
  s = a;
  s.Subtract(none);
  EXPECT_EQ(s, a);
  s = none;
  s.Add(a);
  EXPECT_EQ(s, a);
  s = none;
  s.Intersect(a);
  EXPECT_TRUE(s.Empty());
  s = a;
  s.Intersect(a);
  EXPECT_EQ(s, a);
}

// Selections made by hand whose mask does not fit their bounds, or whose
// bounds reach where no picture is: each selects nothing, whatever it is
// combined with, and nothing reads or writes past its mask.
TEST(Selection, BrokenSelectionsSelectNothingInEveryOperation) {
  // Sets the public fields directly, because FromBoundsAndMask would turn each of these down and
  // return an empty selection.
  auto handMade = [](IntRect bounds, std::vector<uint8_t> mask) {
    Selection s;
    s.bounds = bounds;
    s.mask = std::move(mask);
    return s;
  };
  // The whole plane has two sides of 2^32, whose product wraps to 0 in 64 bits and would seem to
  // match an empty mask. The far corner has a mask of the right length and fails on its distance
  // alone.
  const struct {
    const char* name;
    Selection s;
  } broken[] = {
      {"mask too short", handMade({0, 0, 9, 9}, {1, 1, 1})},
      {"mask too long", handMade({2, 2, 3, 3}, std::vector<uint8_t>(5, 1))},
      {"whole 32-bit plane, no mask", handMade({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {})},
      {"whole 32-bit plane, one byte", handMade({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {1})},
      {"one pixel at the far corner", handMade({INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {1})},
      {"one row across everything", handMade({INT32_MIN, 0, INT32_MAX, 0}, {1, 1})},
  };
  const Selection good = Selection::Rectangle(1, 1, 6, 4, 20, 10);
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    // Pixel (2, 2) lies inside several of these boxes, so testing the box alone would not be
    // enough to give false.
    EXPECT_FALSE(b.s.Selected(2, 2));
    EXPECT_FALSE(b.s.Selected(INT32_MAX, INT32_MAX));
    EXPECT_EQ(b.s.Count(), 0u);
    EXPECT_TRUE(b.s.ToSpans().empty());
    EXPECT_TRUE(b.s.CutSpans({Span{2, 0, 9}, Span{0, INT32_MIN, INT32_MAX}}).empty());
    EXPECT_TRUE(b.s.Outline().empty());

    Selection x = b.s;
    x.Subtract(good);
    EXPECT_TRUE(x.Empty());
    x = b.s;
    x.Intersect(good);
    EXPECT_TRUE(x.Empty());
    x = b.s;
    // Add takes over the good selection whole instead of merging the broken box into it.
    x.Add(good);
    EXPECT_EQ(x, good);
    x = b.s;
    x.Move(1, 1, 20, 10);
    EXPECT_TRUE(x.Empty());
    x = b.s;
    x.Invert(4, 3);
    // With nothing selected before, the inverse is the whole 4 x 3 picture.
    EXPECT_EQ(x, Selection::Rectangle(0, 0, 3, 2, 4, 3));

    Selection y = good;
    // On the right-hand side a broken selection acts as an empty one: Subtract and Add change
    // nothing, and Intersect leaves nothing.
    y.Subtract(b.s);
    EXPECT_EQ(y, good);
    y.Add(b.s);
    EXPECT_EQ(y, good);
    y.Intersect(b.s);
    EXPECT_TRUE(y.Empty());
  }
  // The sizes have to be worked out in more than 32 bits, since INT32_MAX - INT32_MIN + 1 does not
  // fit in an int32_t.
  EXPECT_EQ((IntRect{INT32_MIN, 0, INT32_MAX, 0}).Width(), int64_t(1) << 32);
  EXPECT_EQ((IntRect{0, INT32_MIN, 0, INT32_MAX}).Height(), int64_t(1) << 32);
}

TEST(Selection, SubtractLeavingTheRightHalfShrinksBounds) {
  Selection s = Selection::Rectangle(0, 0, 9, 3, 20, 20);
  s.Subtract(Selection::Rectangle(0, 0, 4, 3, 20, 20));
  // Columns 5 to 9 over 4 rows are left, 20 pixels. Clearing bytes without moving x0 to 5 would
  // give the right count but the wrong box.
  EXPECT_EQ(s.bounds, (IntRect{5, 0, 9, 3}));
  EXPECT_EQ(s.Count(), 20u);
}

// Every mode against a pixel-by-pixel answer, on random shapes.
TEST(Selection, CombiningMatchesPixelByPixel) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    // Every third round, starting with the first, is sparse, so small boxes and scattered pixels
    // come up as well as dense shapes.
    const Selection a = Random(rng, 13, 9, round % 3 == 0 ? 10 : 50);
    Selection b = Random(rng, 13, 9, 40);
    // A shift of up to 3 columns and 2 rows makes the two boxes differ more often and cuts off
    // part of b at the picture's edge.
    b.Move(int32_t(rng() % 7) - 3, int32_t(rng() % 5) - 2, 13, 9);
    Selection sum = a, difference = a, overlap = a;
    sum.Add(b);
    difference.Subtract(b);
    overlap.Intersect(b);
    // The loops go one pixel past the 13 x 9 picture on each side to check that nothing out there
    // is selected.
    for (int32_t y = -1; y <= 9; ++y)
      for (int32_t x = -1; x <= 13; ++x) {
        const bool in = a.Selected(x, y), other = b.Selected(x, y);
        ASSERT_EQ(sum.Selected(x, y), in || other) << round << " " << x << "," << y;
        ASSERT_EQ(difference.Selected(x, y), in && !other) << round;
        ASSERT_EQ(overlap.Selected(x, y), in && other) << round;
      }
    EXPECT_TRUE(Tight(sum));
    EXPECT_TRUE(Tight(difference));
    EXPECT_TRUE(Tight(overlap));
  }
}

// ---- Move and invert ----

TEST(Selection, MoveDropsWhatLeavesThePicture) {
  Selection s = Selection::Rectangle(0, 2, 7, 4, 20, 10);
  // Columns 0 to 7 become -5 to 2. Only 0 to 2 survive, over 3 rows, and the dropped part does not
  // return in the next move.
  s.Move(-5, 0, 20, 10);
  EXPECT_EQ(s.bounds, (IntRect{0, 2, 2, 4}));
  EXPECT_EQ(s.Count(), 9u);
  // Rows 2 to 4 become 8 to 10, and row 10 is outside a picture of 10 rows.
  s.Move(3, 6, 20, 10);
  EXPECT_EQ(s.bounds, (IntRect{3, 8, 5, 9}));
  // In 32 bits, 3 + INT32_MAX would wrap to a negative column; the shape must vanish instead.
  s.Move(INT32_MAX, 0, 20, 10);
  EXPECT_TRUE(s.Empty());
  Selection t = Draw({"X..", ".X.", "..X"});
  t.Move(1, 0, 3, 3);
  EXPECT_EQ(Picture(t, 3, 3), (std::vector<std::string>{".X.", "..X", "..."}));
  t.Move(INT32_MIN, INT32_MIN, 3, 3);
  EXPECT_TRUE(t.Empty());
}

TEST(Selection, Invert) {
  Selection s;
  s.Invert(4, 3);
  EXPECT_EQ(s.bounds, (IntRect{0, 0, 3, 2}));
  EXPECT_EQ(s.mask, std::vector<uint8_t>(12, 1));
  s.Invert(4, 3);
  EXPECT_TRUE(s.Empty());

  Selection ring = Draw({
      ".....",
      ".XXX.",
      ".X.X.",
      ".XXX.",
  });
  // The hole in the middle becomes selected, and the box grows from the ring to the whole picture.
  ring.Invert(5, 4);
  EXPECT_EQ(Picture(ring, 5, 4), (std::vector<std::string>{
                                     "XXXXX",
                                     "X...X",
                                     "X.X.X",
                                     "X...X",
                                 }));
  EXPECT_TRUE(Tight(ring));
  const Selection dot = Selection::Rectangle(2, 2, 2, 2, 5, 4);
  Selection twice = dot;
  twice.Invert(5, 4);
  twice.Invert(5, 4);
  // The box must shrink back to the single pixel, since == would tell it from a picture-sized mask
  // with one byte set.
  EXPECT_EQ(twice, dot);
}

// ---- Spans ----

TEST(Selection, ToSpansGivesRunsLeftToRight) {
  const Selection s = Draw({
      "......",
      ".XX.XX",
      "...X..",
  });
  // Spans read as row, first column, last column, both ends included. The gap at column 3 splits
  // row 1 in two.
  EXPECT_EQ(s.ToSpans(), (std::vector<Span>{{1, 1, 2}, {1, 4, 5}, {2, 3, 3}}));
  EXPECT_TRUE(Selection{}.ToSpans().empty());
}

// Cutting spans keeps exactly the selected pixels of each span, checked pixel
// by pixel against Selected, for spans inside, across and far outside the
// bounds and with their ends either way round.
TEST(Selection, CutSpansKeepsTheSelectedPixelsOfEachSpan) {
  std::mt19937 rng(7);
  const Selection sel = Draw({".....", ".XX.X", "XXXXX", "X...X"});
  // In turn: a backwards span with a gap in it, one reaching far past both sides, one on a row
  // with nothing selected and one on a row below the shape.
  EXPECT_EQ(sel.CutSpans({Span{1, 4, 0}, Span{3, -1000000000, 1000000000}, Span{0, 0, 4}, Span{9, 0, 4}}),
            (std::vector<Span>{{1, 1, 2}, {1, 4, 4}, {3, 0, 0}, {3, 4, 4}}));
  EXPECT_TRUE(Selection{}.CutSpans({Span{0, 0, 9}}).empty());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const Selection r = Random(rng, 12, 9, 55);
    std::vector<Span> spans;
    // Rows run from -2 to 10 and columns from -3 to 14 around a 12 x 9 picture, so spans miss the
    // shape, overhang it and come with either end first.
    for (int i = 0; i < 12; ++i)
      spans.push_back(Span{int32_t(rng() % 13) - 2, int32_t(rng() % 18) - 3, int32_t(rng() % 18) - 3});
    std::vector<Span> expected;
    for (const Span& s : spans)
      for (int32_t x = std::min(s.x0, s.x1); x <= std::max(s.x0, s.x1); ++x) {
        if (!r.Selected(x, s.y)) continue;
        // A pixel lengthens the last run only when its left neighbour is selected and belongs to
        // the same span. That neighbour has already pushed a run, so back() has an element to
        // return.
        if (r.Selected(x - 1, s.y) && x > std::min(s.x0, s.x1))
          ++expected.back().x1;
        else
          expected.push_back(Span{s.y, x, x});
      }
    EXPECT_EQ(r.CutSpans(spans), expected);
  }
}

TEST(Selection, SpansRoundTrip) {
  std::mt19937 rng(777);
  for (int round = 0; round < 30; ++round) {
    // The share of selected pixels rises from 15 to 73 percent over the rounds. Equality holds
    // because FromMask and SetFromSpans both give a tight box with bytes of 0 and 1.
    const Selection s = Random(rng, 17, 11, 15 + round * 2);
    Selection back;
    back.SetFromSpans(s.ToSpans(), 17, 11);
    EXPECT_EQ(back, s) << round;
  }
}

// ---- Outline ----

TEST(Selection, Outlines) {
  // Segments read x0, y0, x1, y1, the horizontal ones first. The hole of the ring adds four
  // segments of its own, and the gap between the two blocks splits both the top and the bottom
  // line.
  struct Case {
    const char* name;
    Selection selection;
    std::vector<Segment> segments;
  } cases[] = {
      {"one pixel", Selection::Rectangle(3, 4, 3, 4, 10, 10),
       {{3, 4, 4, 4}, {3, 5, 4, 5}, {3, 4, 3, 5}, {4, 4, 4, 5}}},
      {"two pixels across", Selection::Rectangle(0, 0, 1, 0, 10, 10),
       {{0, 0, 2, 0}, {0, 1, 2, 1}, {0, 0, 0, 1}, {2, 0, 2, 1}}},
      {"L", Draw({"X.", "XX"}),
       {{0, 0, 1, 0}, {1, 1, 2, 1}, {0, 2, 2, 2}, {0, 0, 0, 2}, {1, 0, 1, 1}, {2, 1, 2, 2}}},
      {"ring", Draw({"XXX", "X.X", "XXX"}),
       {{0, 0, 3, 0}, {1, 1, 2, 1}, {1, 2, 2, 2}, {0, 3, 3, 3}, {0, 0, 0, 3}, {1, 1, 1, 2}, {2, 1, 2, 2}, {3, 0, 3, 3}}},
      {"diagonal", Draw({"X.", ".X"}),
       {{0, 0, 1, 0}, {0, 1, 2, 1}, {1, 2, 2, 2}, {0, 0, 0, 1}, {1, 0, 1, 2}, {2, 1, 2, 2}}},
      {"two blocks in a row", Draw({"XX.XX"}),
       {{0, 0, 2, 0}, {3, 0, 5, 0}, {0, 1, 2, 1}, {3, 1, 5, 1}, {0, 0, 0, 1}, {2, 0, 2, 1}, {3, 0, 3, 1}, {5, 0, 5, 1}}},
      {"empty", Selection{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.selection.Outline(), c.segments);
  }
}

// On random shapes: every unit edge between a selected and an unselected pixel
// is covered exactly once, and no two segments could have been one.
TEST(Selection, OutlineCoversEveryBorderEdgeOnce) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 20; ++round) {
    const Selection s = Random(rng, 12, 10, 45);
    const std::vector<Segment> segments = s.Outline();
    // A 12 x 10 picture has 13 x 11 pixel corners. Each unit edge is counted at its left or upper
    // corner, with 13 entries to a row in both arrays.
    std::vector<int> horizontal(13 * 11, 0), vertical(13 * 11, 0);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& g = segments[i];
      ASSERT_TRUE(g.x0 == g.x1 || g.y0 == g.y1);
      if (g.y0 == g.y1) {
        ASSERT_LT(g.x0, g.x1);
        // The end corner is left out, so a segment from 0 to 2 counts the two edges that start at
        // 0 and 1.
        for (int x = g.x0; x < g.x1; ++x) ++horizontal[g.y0 * 13 + x];
      } else {
        ASSERT_LT(g.y0, g.y1);
        for (int y = g.y0; y < g.y1; ++y) ++vertical[y * 13 + g.x0];
      }
      if (i > 0) {
        // Comparing neighbours in the list is enough, because pieces of one line come out one
        // after another in order.
        const Segment& p = segments[i - 1];
        EXPECT_FALSE(p.y0 == p.y1 && g.y0 == g.y1 && p.y0 == g.y0 && p.x1 == g.x0) << "split row";
        EXPECT_FALSE(p.x0 == p.x1 && g.x0 == g.x1 && p.x0 == g.x0 && p.y1 == g.y0) << "split column";
      }
    }
    for (int y = 0; y <= 10; ++y)
      for (int x = 0; x <= 12; ++x) {
        // No horizontal edge starts at the last corner of a row, and no vertical one at the bottom
        // corner of a column, hence the two limits.
        if (x < 12) {
          EXPECT_EQ(horizontal[y * 13 + x], s.Selected(x, y) != s.Selected(x, y - 1) ? 1 : 0);
        }
        if (y < 10) {
          EXPECT_EQ(vertical[y * 13 + x], s.Selected(x, y) != s.Selected(x - 1, y) ? 1 : 0);
        }
      }
  }
}

}  // namespace
}  // namespace qrl
