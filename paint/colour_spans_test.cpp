/*
 * Runs span wrapping, filling and previewing on small blank pictures whose results can be worked
 * out by hand. The fill tests read back the layer's planes, dirty box and changed flag, the
 * preview test the overlay. Spans are written as row, two end columns, colour, and the ends may
 * come reversed.
 */
#include "paint/colour_spans.h"

#include <gtest/gtest.h>

#include "document/document.h"
#include "document/undo_stack.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

std::unique_ptr<Document> Make(int w, int h) { return testing::BlankPicture(w, h); }

// In 64 columns, -3..6 splits into 61..63 and 0..6, while -10..100 is wider than the picture and
// becomes one full row.
TEST(WrapColourSpans, Cases) {
  struct Case {
    ColourSpan in;
    std::vector<std::pair<int, int>> columns;
    int row;
  } cases[] = {
      {{0, -3, 6, 1}, {{61, 63}, {0, 6}}, 0},
      {{-1, 2, 4, 1}, {{2, 4}}, 63},
      {{5, -10, 100, 1}, {{0, 63}}, 5},
      {{3, 70, 60, 1}, {{60, 63}, {0, 6}}, 3},
  };
  for (const Case& c : cases) {
    // The second span already lies inside and must survive, hence the one extra in the size check.
    std::vector<ColourSpan> spans{c.in, {0, 0, 0, 2}};
    WrapColourSpans(spans, 64, 64);
    ASSERT_EQ(spans.size(), c.columns.size() + 1);
    for (size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(spans[i].y, c.row);
      EXPECT_EQ(spans[i].x0, c.columns[i].first);
      EXPECT_EQ(spans[i].x1, c.columns[i].second);
      EXPECT_EQ(spans[i].colour, 1);
    }
  }
}

TEST(FillColourSpans, ClipsClampsAndRecordsOneStep) {
  auto d = Make(16, 8);
  UndoStack undo;
  undo.BeginStroke(*d, "Paint");
  std::vector<ColourSpan> spans{{1, 10, 3, 300}, {2, -5, 1, -1}, {9, 0, 5, 7}, {3, 14, 40, 5}};
  ASSERT_TRUE(FillColourSpans(*d, undo, spans));
  undo.EndStroke(*d);
  const auto& px = d->layers[0].pixels;
  EXPECT_EQ(px[1 * 16 + 3], 255);
  EXPECT_EQ(px[1 * 16 + 10], 255);
  EXPECT_EQ(px[1 * 16 + 11], 0);
  EXPECT_EQ(px[3 * 16 + 15], 5);
  // The left edge 0 can only come from the row 2 span, cut from -5..1 to 0..1.
  EXPECT_EQ(d->layers[0].dirty, (IntRect{0, 1, 15, 3}));
  EXPECT_TRUE(d->changed);
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(d->layers[0].pixels, std::vector<uint8_t>(16 * 8, 0));
}

TEST(FillColourSpans, RefusalsAndTrueColour) {
  auto d = Make(4, 4);
  UndoStack undo;
  EXPECT_TRUE(FillColourSpans(*d, undo, {}));
  d->layers[0].locked = true;
  EXPECT_FALSE(FillColourSpans(*d, undo, {{0, 0, 3, 1}}));
  EXPECT_FALSE(d->FillSpansWithColour(undo, {{0, 0, 3}}, 1));
  d->layers[0].locked = false;
  d->colourMode = ColourMode::TrueColour;
  EXPECT_FALSE(FillColourSpans(*d, undo, {{0, 0, 3, 1}}));
  d->layers[0].rgba.assign(16, 0xFFFFFFFFu);
  EXPECT_TRUE(FillColourSpans(*d, undo, {{0, 0, 3, 0}}));
  EXPECT_EQ(d->layers[0].rgba[0], 0u);
}

TEST(PreviewColourSpans, GoesToTheOverlay) {
  auto d = Make(8, 2);
  PreviewColourSpans(*d, {{1, 6, 2, 4}});
  // The overlay holds the colour number plus one: 4 reads back as 5.
  EXPECT_EQ(d->preview[8 + 2], 5);
  EXPECT_EQ(d->layers[0].pixels[8 + 2], 0);
}

}  // namespace
}  // namespace qrl
