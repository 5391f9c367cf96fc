#include "app/brush_transform.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(BrushTransform, SizesAndTheOrderOfSteps) {
  BrushTransform t;
  t.Open(Brush::BuiltIn(0, 8));
  const std::pair<int32_t, int32_t> widths[] = {{5000, 4096}, {0, 1}, {16, 16}};
  for (auto [typed, kept] : widths) {
    SCOPED_TRACE(typed);
    t.SetWidth(typed);
    EXPECT_EQ(t.width, kept);
    EXPECT_EQ(t.height, kept);  // a square keeps its proportions
  }
  t.keepProportions = false;
  t.SetHeight(4);
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.Result().width, 16);
  EXPECT_EQ(t.Result().height, 4);
  // Each step only when asked for, on the brush as it was at the opening.
  t.rotate = 90;
  EXPECT_EQ(t.Result(), Brush::BuiltIn(0, 8).Scaled(16, 4).Rotated(90));
  t.shear = 0.5f;
  EXPECT_EQ(t.Result(), Brush::BuiltIn(0, 8).Scaled(16, 4).Sheared(0.5).Rotated(90));
  EXPECT_EQ(t.working, Brush::BuiltIn(0, 8));
}

}  // namespace
}  // namespace qrl
