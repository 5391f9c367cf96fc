#include "app/title_bar.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(TitleBar, DragsTheWindowFromTheBarsFreePartOnly) {
  // A bar 30 high over a window 1000 wide: menus to 200, the buttons from
  // 862 to 1000 with the maximise button from 908 to 954.
  TitleBar bar;
  bar.StartBar(30, 200);
  bar.buttonsStart = 862;
  bar.buttonsEnd = 1000;
  bar.maximiseStart = 908;
  bar.maximiseEnd = 954;
  struct Case {
    const char* what;
    float x, y;
    bool drags;
  };
  const Case cases[] = {
      {"the free part", 500, 10, true},
      {"the free part's top left", 200, 0, true},
      {"below the bar", 500, 30, false},
      {"on the menus", 199.5f, 10, false},
      {"the first button's left edge", 862, 10, false},
      {"just left of the buttons", 861.9f, 29.9f, true},
      {"the maximise button", 930, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bar.Drags(c.x, c.y), c.drags);
  }
  // A further region takes its own clicks; an empty one takes none.
  bar.otherStart = 400;
  bar.otherEnd = 450;
  EXPECT_FALSE(bar.Drags(400, 10));
  EXPECT_TRUE(bar.Drags(450, 10));
  bar.otherEnd = 400;
  EXPECT_TRUE(bar.Drags(400, 10));
  // A new frame's bar forgets the buttons until they are drawn again.
  bar.StartBar(30, 200);
  EXPECT_TRUE(bar.Drags(930, 10));
}

TEST(TitleBar, NoBarMovesNothing) {
  const TitleBar bar;  // not drawn yet, or no title-bar mode
  EXPECT_FALSE(bar.Drags(500, 0));
}

}  // namespace
}  // namespace qrl
