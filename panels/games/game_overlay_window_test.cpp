// Where a game's screen items stand in a canvas window: inside the frame
// that marks the active view, never under it.
#include <gtest/gtest.h>

#include "panels/games/game_panels.h"
#include "script/game_screen.h"

namespace qrl {
namespace {

TEST(GameOverlay, ScreenItemsKeepInsideTheCanvasFrame) {
  struct Case {
    const char* what;
    int32_t x, y, width, height;
    float scale;
    float areaW, areaH;
    ScreenBox expect;
  };
  constexpr int32_t kUnset = GameOverlayItem::kUnset;
  const Case cases[] = {
      // A 320 x 200 view as big as fits in an area just 6 pixels larger: it
      // fills the inside of the frame exactly.
      {"fitted", kUnset, kUnset, 320, 200, 0, 326, 206, {3, 3, 323, 203}},
      {"centred at scale 1", kUnset, kUnset, 100, 50, 1, 206, 106, {53, 28, 153, 78}},
      {"placed at 0, 0", 0, 0, 10, 10, 2, 400, 300, {3, 3, 23, 23}},
      {"placed across, centred down", 5, kUnset, 10, 10, 1, 400, 106, {8, 48, 18, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameOverlayItem item;
    item.screen = true;
    item.x = c.x, item.y = c.y, item.width = c.width, item.height = c.height, item.scale = c.scale;
    const ScreenBox box = ScreenItemBox(item, 0, 0, c.areaW, c.areaH);
    EXPECT_FLOAT_EQ(box.x0, c.expect.x0);
    EXPECT_FLOAT_EQ(box.y0, c.expect.y0);
    EXPECT_FLOAT_EQ(box.x1, c.expect.x1);
    EXPECT_FLOAT_EQ(box.y1, c.expect.y1);
  }
  // A view fitted to any area keeps off the frame on every side.
  for (const float side : {64.0f, 200.0f, 333.0f, 1080.0f}) {
    SCOPED_TRACE(side);
    GameOverlayItem item;
    item.screen = true;
    item.x = item.y = kUnset, item.width = 320, item.height = 200, item.scale = 0;
    const ScreenBox box = ScreenItemBox(item, 10, 20, 10 + side * 1.6f, 20 + side);
    EXPECT_GE(box.x0, 10 + kCanvasFrameWidth);
    EXPECT_GE(box.y0, 20 + kCanvasFrameWidth);
    EXPECT_LE(box.x1, 10 + side * 1.6f - kCanvasFrameWidth + 0.01f);
    EXPECT_LE(box.y1, 20 + side - kCanvasFrameWidth + 0.01f);
  }
}

}  // namespace
}  // namespace qrl
