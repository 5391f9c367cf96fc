/*
 * Checks the tool table and the brushes, mostly by writing brushes as short strings and comparing
 * them as text. Drawn turns rows of characters into a brush and Rows turns a brush back, so an
 * expected result can be read as a picture. Stamps are compared span by span, and the cases
 * include sizes, handles, angles and rectangles outside the valid range, which must give a
 * fallback or a copy.
 */
#include "paint/brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "document/tests/test_pictures.h"
#include "paint/tool_table.h"

namespace qrl {
namespace {

// A brush drawn as rows of characters: '.' see-through, a digit its value.
Brush Drawn(std::initializer_list<std::string> rows) {
  // The first row sets the width for all. Rows of unequal length would give a list of the wrong
  // size, and FromPixels would then return the 1 x 1 square.
  const int32_t w = int32_t(rows.begin()->size()), h = int32_t(rows.size());
  std::vector<int32_t> v;
  for (const std::string& r : rows)
    for (char c : r) v.push_back(c == '.' ? -1 : c - '0');
  return Brush::FromPixels(w, h, v);
}
// The reverse of Drawn, with '|' after each row. Only the last digit of a value is shown, so 3 and
// 13 look the same.
std::string Rows(const Brush& b) {
  std::string s;
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x) {
      const int32_t v = b.pixels[size_t(y) * b.width + x];
      s += v < 0 ? '.' : char('0' + v % 10);
    }
    s += '|';
  }
  return s;
}

TEST(ToolTable, RowsAndGroups) {
  EXPECT_STREQ(ToolInfo(Tool::Freehand).name, "Freehand");
  EXPECT_STREQ(ToolInfo(Tool::PickColour).shortcut, ",");
  EXPECT_STREQ(ToolInfo(Tool::MagicWand).name, "Magic wand");
  EXPECT_STREQ(ToolInfo(Tool::FilledRectangle).glyph, ToolInfo(Tool::Rectangle).glyph);  // a filled variant shares its icon
  EXPECT_STREQ(ToolInfo(Tool::Freehand).glyph, "\xEE\x87\xB9");     // U+E1F9
  // kToolCount is the first number past the table. All of these must reach the placeholder row
  // instead of reading outside the table.
  for (int32_t outside : {-1, kToolCount, 1000000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(outside);
    EXPECT_STREQ(ToolInfo(Tool(outside)).name, "Unknown tool");
    EXPECT_STREQ(ToolInfo(Tool(outside)).shortcut, "");
    EXPECT_STREQ(ToolInfo(Tool(outside)).glyph, "");
    EXPECT_FALSE(ToolFromNumber(outside).has_value());
  }
  int filled = 0, nonPainting = 0;
  for (int32_t n = 0; n < kToolCount; ++n) {
    // The dereference relies on every number below kToolCount being a tool.
    const Tool t = *ToolFromNumber(n);
    filled += IsFilledTool(t);
    nonPainting += IsNonPaintingTool(t);
  }
  EXPECT_EQ(filled, 4);
  EXPECT_EQ(nonPainting, 5);
}

// The names "tool.set" offers and reads back are the table's, in number order.
TEST(ToolTable, NamesRoundTrip) {
  ASSERT_EQ(ToolNames().size(), size_t(kToolCount));
  for (int32_t n = 0; n < kToolCount; ++n) {
    SCOPED_TRACE(n);
    const Tool t = *ToolFromNumber(n);
    EXPECT_EQ(ToolNames()[size_t(n)], ToolInfo(t).name);
    EXPECT_EQ(ToolByName(ToolInfo(t).name), t);
  }
  // Names must match in case, and the placeholder's name can't be used to pick a tool.
  EXPECT_FALSE(ToolByName("freehand").has_value());
  EXPECT_FALSE(ToolByName("Unknown tool").has_value());
}

TEST(Brush, BuiltInSizesAndShapes) {
  const struct {
    int32_t shape, size;
    std::string rows;
  } cases[] = {
      {1, 1, "0|"},  {1, 2, "00|00|"},  {1, 0, "0|"},  {1, -7, "0|"},
      {1, 3, ".0.|000|.0.|"},            // corners lie 2 > (n/2 - 0.25)^2 = 1.5625 away
      {1, 4, ".00.|0000|0000|.00.|"},
      {0, 3, "000|000|000|"},           {7, 2, "00|00|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "shape " << c.shape << " size " << c.size);
    EXPECT_EQ(Rows(Brush::BuiltIn(c.shape, c.size)), c.rows);
  }
  // The size is clamped before any pixels are allocated, so even the largest number gives a 32 x
  // 32 brush.
  for (int32_t huge : {40, 1000000000, std::numeric_limits<int32_t>::max()}) {
    const Brush b = Brush::BuiltIn(1, huge);
    EXPECT_EQ(b.width, 32);
    EXPECT_EQ(b.height, 32);
  }
}

TEST(Brush, RunsAndStampJoinTouchingRuns) {
  const Brush b = Drawn({"33.35"});
  ASSERT_EQ(b.runList.size(), 3u);
  EXPECT_EQ(b.runList[0], (Brush::Run{0, 0, 1, 3}));
  EXPECT_EQ(b.runList[1], (Brush::Run{0, 3, 3, 3}));
  EXPECT_EQ(b.runList[2], (Brush::Run{0, 4, 4, 5}));
  std::vector<ColourSpan> plain, own;
  // The centre of a 5-wide brush is column 2, so column 0 lands on 8: the run 0..1 becomes 8..9,
  // and 3..4 becomes 11..12.
  b.Stamp(10, 10, 9, false, plain);
  ASSERT_EQ(plain.size(), 2u);  // (3..3) and (4..4) join; (0..1) stays apart
  EXPECT_EQ(plain[0], (ColourSpan{10, 8, 9, 9, -1, false, 255}));
  EXPECT_EQ(plain[1], (ColourSpan{10, 11, 12, 9, -1, false, 255}));
  // With its own colours the brush keeps the touching 3 and 5 as separate spans.
  b.Stamp(10, 10, 9, true, own);
  EXPECT_EQ(own.size(), 3u);
  EXPECT_EQ(own[2].colour, 5);
}

TEST(Brush, HandlesPlaceTheStamp) {
  // All values are equal, so each of the two rows is one run and the first span gives the top left
  // of the stamp. The centre is column 3 / 2 = 1 and row 1 / 2 = 0, which puts the left edge at 9
  // and the top at 10. The unknown handle 42 acts as the top left.
  Brush b = Brush::FromPixels(4, 2, std::vector<int32_t>(8, 1));
  const struct {
    BrushHandle handle;
    int32_t left, top;
  } cases[] = {{BrushHandle::Centre, 9, 10},       {BrushHandle::TopLeft, 10, 10},    {BrushHandle::TopRight, 7, 10},
               {BrushHandle::BottomLeft, 10, 9},  {BrushHandle::BottomRight, 7, 9}, {BrushHandle(42), 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(BrushHandleName(c.handle));
    b.handle = c.handle;
    std::vector<ColourSpan> out;
    b.Stamp(10, 10, 0, true, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x0, c.left);
    EXPECT_EQ(out[0].y, c.top);
  }
}

TEST(Brush, Operations) {
  // Each operation on the same small custom brush, as rows.
  const Brush base = Drawn({"123", "4.5"});
  // The flips and the quarter turn change the brush in place, so each works on a copy of the base.
  // The size 0 x -3 clamps to 1 x 1. A shear of 2 moves the second row two columns along and
  // widens the brush from 3 to 5. Factors that aren't finite, and amounts too small to matter,
  // must give the base back.
  const struct {
    const char* name;
    Brush result;
    std::string rows;
  } cases[] = {
      {"flip across", [&] { Brush b = base; b.FlipAcross(); return b; }(), "321|5.4|"},
      {"flip down", [&] { Brush b = base; b.FlipDown(); return b; }(), "4.5|123|"},
      {"rotate 90", [&] { Brush b = base; b.Rotate90(); return b; }(), "41|.2|53|"},
      {"outlined", base.Outlined(7), ".777.|71237|74757|.7.7.|"},
      {"scaled 6 x 2", base.Scaled(6, 2), "112233|44..55|"},
      {"scaled 0 x -3", base.Scaled(0, -3), ".|"},
      {"sheared 2", base.Sheared(2.0), "123..|..4.5|"},
      {"rotated 90", base.Rotated(90), "41|.2|53|"},
      {"rotated 180", base.Rotated(180), "5.4|321|"},
      {"rotated NaN", base.Rotated(std::nan("")), "123|4.5|"},
      {"sheared inf", base.Sheared(INFINITY), "123|4.5|"},
      {"bent 0.4", base.Bent(0.4, false), "123|4.5|"},
      {"bent NaN", base.Bent(std::nan(""), true), "123|4.5|"},
      {"perspective tiny", base.Perspective(0.005, 0.005, 3), "123|4.5|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows(c.result), c.rows);
    Brush rebuilt = c.result;
    rebuilt.Runs();
    EXPECT_EQ(rebuilt.runList, c.result.runList);  // the run list always matches the pixels
  }
  // A brush that isn't square shows that width and height change places along with the pixels.
  Brush line = Drawn({"123"});
  line.Rotate90();
  EXPECT_EQ(Rows(line), "1|2|3|");
}

TEST(Brush, BendAndPerspectiveMakeOwnColourBrushes) {
  Brush round = Brush::BuiltIn(1, 5);
  // Set away from the default so that the check below can tell that bending resets it to Centre.
  round.handle = BrushHandle::TopLeft;
  const Brush bent = round.Bent(2.0, false);
  EXPECT_TRUE(bent.ownColours);
  EXPECT_EQ(bent.handle, BrushHandle::Centre);
  EXPECT_EQ(bent.width, 7);
  // The values are moved, never mixed, so nothing but the shape's 0 and see-through may turn up.
  for (int32_t v : bent.pixels) EXPECT_TRUE(v == 0 || v == -1);
  // 1e12 is finite, so it gets past the check in Bent, and only the limit inside the transform
  // keeps the result small.
  const Brush huge = round.Bent(1e12, true);  // held to the transforms' size limit
  EXPECT_LE(huge.height, 5 + 4096);
  const Brush tilted = round.Perspective(40, 0, 1.2);
  EXPECT_TRUE(tilted.Valid());
  EXPECT_TRUE(tilted.ownColours);
  EXPECT_LE(tilted.width, 4096);
}

TEST(Brush, MorphFrames) {
  const Brush a = Drawn({"11", "11"}), b = Drawn({"2222", "2222"});
  // A count of 1 still gives both ends, unchanged.
  const auto two = Brush::MorphFrames(a, b, 1, false);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], a);
  EXPECT_EQ(two[1], b);
  const auto five = Brush::MorphFrames(a, b, 5, false);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[2].width, 3);  // round(2 + 2 x 0.5)
  // At g = 0.5 exactly the Bayer indices below 31.5 take the end brush.
  for (int32_t y = 0; y < five[2].height; ++y)
    for (int32_t x = 0; x < five[2].width; ++x)
      EXPECT_EQ(five[2].pixels[size_t(y) * 3 + x], BayerIndex8(x, y) < 32 ? 2 : 1);
  // The random pattern is worked out from pixel positions, so two calls must agree exactly.
  EXPECT_EQ(Brush::MorphFrames(a, b, 5, true), Brush::MorphFrames(a, b, 5, true));
}

TEST(Brush, PickUp) {
  auto doc = testing::PalettePicture(4, 3, std::vector<Rgb>(8), 1, 0);
  // The picture is 4 wide, so every row reads 0 1 2 3 and each value is its column number.
  for (int i = 0; i < 12; ++i) doc->layers[0].pixels[size_t(i)] = uint8_t(i % 4);
  const Brush b = Brush::PickUp(*doc, 0, IntRect{3, 2, 1, 1});  // corners in any order
  EXPECT_EQ(Rows(b), "123|123|");
  EXPECT_TRUE(b.ownColours);
  EXPECT_EQ(Rows(Brush::PickUp(*doc, 0, IntRect{10, 10, 20, 20})), "0|");  // wholly outside
  // The fallback square has no colours of its own, which tells it apart from a real pick-up of a
  // single pixel.
  EXPECT_FALSE(Brush::PickUp(*doc, 0, IntRect{10, 10, 20, 20}).ownColours);
  EXPECT_EQ(Rows(Brush::PickUp(*doc, 5, IntRect{0, 0, 1, 1})), "0|");     // no such layer
  // Only pixel (0, 0) of this rectangle is inside the picture. The rectangle is passed by
  // reference, and the clipped corners must come back in it.
  IntRect r{-5, -5, 0, 0};
  const auto frames = Brush::PickUpFrames(*doc, 0, r, 0, 3);
  EXPECT_EQ(r, (IntRect{0, 0, 0, 0}));
  // The number of brushes follows the count asked for, since the frames wrap round.
  EXPECT_EQ(frames.size(), 3u);
  EXPECT_TRUE(Brush::PickUpFrames(*doc, 0, r, 0, 0).empty());
}

}  // namespace
}  // namespace qrl
