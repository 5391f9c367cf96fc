// Where a plugin's new panel opens: beside the window in front, never over
// it, and always on the screen.
#include <gtest/gtest.h>

#include "panels/plugins/panel_place.h"

namespace qrl {
namespace {

// Checks PanelBeside against one case for each side it can choose, one where the panel is shifted
// along its side, and one with no room at all. Each result must match the expected corner and lie
// within the screen. The comparisons here are strict, so boxes that only share an edge don't
// overlap.
bool Overlap(const ScreenBox& a, const ScreenBox& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

TEST(PanelPlace, ANewPanelOpensBesideTheWindowInFront) {
  const ScreenBox screen{0, 0, 1280, 800};
  struct Case {
    const char* what;
    ScreenBox front;
    PanelCorner expect;
  };
  // For a 280 x 220 panel and a gap of 8. In the second case the right side would end at 1270 + 8
  // + 280 = 1558, past 1280, so the panel goes left, to 900 - 8 - 280 = 612.
  const Case cases[] = {
      {"room to the right", {100, 100, 500, 400}, {508, 100}},
      {"right full, left free", {900, 100, 1270, 400}, {612, 100}},
      {"both sides full, below free", {10, 10, 1270, 300}, {10, 308}},
      {"only above free", {10, 500, 1270, 790}, {10, 272}},
      {"level with it, moved back onto the screen", {100, 700, 500, 790}, {508, 580}},
      {"no room anywhere: the lower right corner", {0, 0, 1280, 800}, {1000, 580}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelCorner at = PanelBeside(c.front, 280, 220, screen, 8);
    EXPECT_FLOAT_EQ(at.x, c.expect.x);
    EXPECT_FLOAT_EQ(at.y, c.expect.y);
    const ScreenBox panel{at.x, at.y, at.x + 280, at.y + 220};
    EXPECT_GE(panel.x0, screen.x0);
    EXPECT_GE(panel.y0, screen.y0);
    EXPECT_LE(panel.x1, screen.x1);
    EXPECT_LE(panel.y1, screen.y1);
    // A front window as wide as the screen is the case with no room, where overlap can't be
    // avoided.
    if (c.front.x1 - c.front.x0 < 1280) {
      EXPECT_FALSE(Overlap(panel, c.front));
    }
  }
}

}  // namespace
}  // namespace qrl
