#include "app/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrl {
namespace {

TEST(TextWrap, BreaksAfterTheLastSpaceThatFits) {
  struct Case {
    const char* line;
    int columns;
    std::vector<int> breaks;
  };
  const Case cases[] = {
      {"", 4, {}},
      {"abcd", 4, {}},                          // fits exactly
      {"abc def", 4, {4}},                      // "abc " / "def"
      {"abcdefghij", 4, {4, 8}},                // no space: cut at the width
      {"ab cdefghij", 4, {3, 7}},               // "ab " / then the long word cut
      {"a b c d e", 4, {4, 8}},                 // "a b " / "c d " / "e"
      {"abcd efgh", 4, {5}},                    // a space at the break stays on its row
      {"ab    cd", 4, {6}},                     // and so do several
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, {4, 8}},  // "éé" rows: characters, not bytes
      {"x = \xe2\x82\xac\xe2\x82\xac", 5, {4}},  // "x = " / "€€"
      {"abc", 0, {}},                           // no width: no wrap
  };
  for (const Case& c : cases) EXPECT_EQ(WrapPoints(c.line, c.columns), c.breaks) << c.line << " at " << c.columns;
}

TEST(TextWrap, RowsMapToTextPositionsBothWays) {
  const std::vector<std::string> lines = {"abc def ghi", "", "x", "0123456789"};
  WrapLayout layout;
  layout.Update(lines, 4);
  // Rows: "abc " "def " "ghi" | "" | "x" | "0123" "4567" "89"
  ASSERT_EQ(layout.RowCount(), 8);
  struct Case {
    int row, line, begin, end;
    bool last;
  };
  const Case rows[] = {{0, 0, 0, 4, false}, {1, 0, 4, 8, false}, {2, 0, 8, -1, true}, {3, 1, 0, -1, true},
                       {4, 2, 0, -1, true}, {5, 3, 0, 4, false}, {7, 3, 8, -1, true}, {99, 3, 8, -1, true}};
  for (const Case& c : rows) {
    const WrapLayout::Row r = layout.RowAt(c.row);
    EXPECT_EQ(r.line, c.line) << c.row;
    EXPECT_EQ(r.begin, c.begin) << c.row;
    EXPECT_EQ(r.end, c.end) << c.row;
    EXPECT_EQ(r.last, c.last) << c.row;
  }
  struct Place {
    int line, col, row;
  };
  // A position at a break belongs to the row that starts there; the end of
  // the line to its last row.
  const Place places[] = {{0, 0, 0}, {0, 3, 0}, {0, 4, 1}, {0, 11, 2}, {1, 0, 3}, {2, 1, 4}, {3, 9, 7}, {3, 10, 7}};
  for (const Place& p : places) EXPECT_EQ(layout.RowOf(p.line, p.col), p.row) << p.line << ":" << p.col;
  EXPECT_EQ(layout.FirstRowOf(3), 5);
}

TEST(TextWrap, OnlyChangedLinesAreWrappedAgain) {
  std::vector<std::string> lines(10000, "local value = compute(first, second, third)");
  WrapLayout layout;
  layout.Update(lines, 16);
  EXPECT_EQ(layout.Wrapped(), 10000);
  const int rows = layout.RowCount();

  // Typing in one line.
  lines[5000] += " + more and more words";
  layout.Edited(5000, 1, 1);
  layout.Update(lines, 16);
  EXPECT_EQ(layout.Wrapped(), 1);
  EXPECT_GT(layout.RowCount(), rows);
  EXPECT_EQ(layout.RowAt(layout.FirstRowOf(5001)).line, 5001);

  // Enter splits a line: one changed, one new.
  lines.insert(lines.begin() + 10, "x");
  layout.Edited(10, 1, 2);
  layout.Update(lines, 16);
  EXPECT_EQ(layout.Wrapped(), 2);
  EXPECT_EQ(layout.RowAt(layout.FirstRowOf(11)).line, 11);

  // Lines joined: two become one.
  lines.erase(lines.begin() + 10);
  layout.Edited(10, 2, 1);
  layout.Update(lines, 16);
  EXPECT_EQ(layout.Wrapped(), 1);

  // Nothing reported: nothing wrapped; a new width wraps everything.
  layout.Update(lines, 16);
  EXPECT_EQ(layout.Wrapped(), 0);
  layout.Update(lines, 30);
  EXPECT_EQ(layout.Wrapped(), 10000);

  // A change that wasn't reported but altered the count still comes out right.
  lines.pop_back();
  layout.Update(lines, 30);
  EXPECT_EQ(layout.RowAt(layout.RowCount() - 1).line, 9998);
}

TEST(TextWrap, MiniMapFollowsAndScrollsTheEditor) {
  // A short text: the strip stands still and the box moves.
  MiniMapPlace p = PlaceMiniMap(100, 20, 30, 400, 2);
  EXPECT_FLOAT_EQ(p.firstRow, 0);
  EXPECT_FLOAT_EQ(p.boxTop, 60);
  EXPECT_FLOAT_EQ(p.boxHeight, 40);
  // A long text: the strip scrolls so that its top and end meet the text's.
  p = PlaceMiniMap(10000, 40, 0, 400, 2);
  EXPECT_FLOAT_EQ(p.firstRow, 0);
  EXPECT_FLOAT_EQ(p.boxTop, 0);
  p = PlaceMiniMap(10000, 40, 9960, 400, 2);
  EXPECT_FLOAT_EQ(p.firstRow, 9800);
  EXPECT_FLOAT_EQ(p.boxTop + p.boxHeight, 400);

  struct Case {
    int total;
    float view, y, scroll;
  };
  const Case clicks[] = {
      {100, 20, 60, 20},     // short: the clicked row comes to the view's middle
      {100, 20, 0, 0},       // held at the top
      {100, 20, 400, 80},    // and at the end
      {10, 20, 10, 0},       // a text shorter than the view doesn't scroll
      {10000, 40, 0, 0},     // long: the strip's ends are the text's ends
      {10000, 40, 400, 9960},
  };
  for (const Case& c : clicks)
    EXPECT_NEAR(MiniMapScrollTo(c.y, c.total, c.view, 400, 2), c.scroll, 0.01f) << c.total << " " << c.y;
  // On a long text, the box lands under the mouse wherever it is dragged.
  for (float y : {50.0f, 200.0f, 333.0f}) {
    const float scroll = MiniMapScrollTo(y, 10000, 40, 400, 2);
    const MiniMapPlace at = PlaceMiniMap(10000, 40, scroll, 400, 2);
    EXPECT_NEAR(at.boxTop + at.boxHeight * 0.5f, y, 0.5f) << y;
  }
}

}  // namespace
}  // namespace qrl
