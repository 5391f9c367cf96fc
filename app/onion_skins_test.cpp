/*
 * Checks the onion skin settings through their reading methods: the defaults, the limits at both
 * ends, and the two-frame animation whose neighbour must not show twice. Nothing is drawn and no
 * App is needed.
 */
#include "app/onion_skins.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(OnionSkins, StartsWithOneFrameBeforeAtFortyFivePerCent) {
  const OnionSkins skins;
  EXPECT_EQ(skins.FramesBefore(), 1);
  EXPECT_EQ(skins.FramesAfter(5), 0);
  EXPECT_EQ(skins.StrengthTenths(), 450u);
  EXPECT_FALSE(skins.tint);
  EXPECT_TRUE(skins.wrap);
}

TEST(OnionSkins, FramesEachWayAreClampedAndTwoFramesWrappedShowOnce) {
  struct Case {
    const char* what;
    int32_t before, after;
    bool wrap;
    int32_t frameCount;
    int32_t wantBefore, wantAfter;
  };
  // The fifth row is the exception to the third: with no frame shown before, the frame after isn't
  // a repeat and stays.
  const Case cases[] = {
      {"within range", 2, 3, true, 8, 2, 3},
      {"clamped to 0..3", -4, 9, true, 8, 0, 3},
      {"two frames wrapped: the frame after is the frame before", 1, 2, true, 2, 1, 0},
      {"two frames not wrapped", 1, 2, false, 2, 1, 2},
      {"two frames wrapped, none before: the frame after shows", 0, 1, true, 2, 0, 1},
      {"three frames wrapped", 1, 1, true, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnionSkins skins;
    skins.before = c.before;
    skins.after = c.after;
    skins.wrap = c.wrap;
    EXPECT_EQ(skins.FramesBefore(), c.wantBefore);
    EXPECT_EQ(skins.FramesAfter(c.frameCount), c.wantAfter);
  }
}

TEST(OnionSkins, StrengthIsClampedToAWholeCanvas) {
  OnionSkins skins;
  skins.strength = 140;
  // 140 is cut to 100 per cent before the change to tenths, which gives 1000.
  EXPECT_EQ(skins.StrengthTenths(), 1000u);
  skins.strength = -5;
  EXPECT_EQ(skins.StrengthTenths(), 0u);
}

}  // namespace
}  // namespace qrl
