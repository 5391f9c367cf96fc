/*
 * Runs BlendRamp over a table of cases, comparing whole lists so that entries outside the ends are
 * checked as well, then tries RampColour straight and round the hue.
 */
#include "palette/ramp.h"

#include <gtest/gtest.h>

#include <vector>

namespace qrl {
namespace {

TEST(BlendRamp, BlendsBetweenTheEndsAndLeavesTheRestAlone) {
  const Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, grey{9, 9, 9};
  // Black to white has its quarters at 63.75, 127.5 and 191.25, hence 64, 128 and 191.
  const struct {
    const char* what;
    std::vector<Rgb> colours;
    size_t from, to;
    std::vector<Rgb> expected;
  } cases[] = {
      {"quarters round to the nearest", {black, grey, grey, grey, white, grey}, 0, 4,
       {black, {64, 64, 64}, {128, 128, 128}, {191, 191, 191}, white, grey}},
      {"ends either way round", {grey, red, grey, grey, blue}, 4, 1, {grey, red, {170, 0, 85}, {85, 0, 170}, blue}},
      {"a half going down rounds up", {white, grey, black}, 0, 2, {white, {128, 128, 128}, black}},
      {"neighbours have nothing between", {black, white}, 0, 1, {black, white}},
      {"the same end twice", {black, grey, white}, 1, 1, {black, grey, white}},
      {"an end past the list", {black, grey, white}, 0, 3, {black, grey, white}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, as BlendRamp writes in place and the table is const.
    std::vector<Rgb> colours = c.colours;
    BlendRamp(colours, c.from, c.to);
    EXPECT_EQ(colours, c.expected);
  }
}

TEST(RampColour, RoundTheHueTurnsTheShortWayAndGreysTakeTheOtherHue) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  EXPECT_EQ(RampColour(red, blue, 0.5, false), (Rgb{128, 0, 128}));
  // 0 to 240 degrees the short way passes 300: magenta at full strength.
  EXPECT_EQ(RampColour(red, blue, 0.5, true), (Rgb{255, 0, 255}));
  EXPECT_EQ(RampColour(red, blue, 0.0, true), red);
  EXPECT_EQ(RampColour(red, blue, 1.0, true), blue);
  // A grey start takes green's hue, so the ramp never passes through red.
  const Rgb mid = RampColour({100, 100, 100}, {0, 255, 0}, 0.5, true);
  // Were the start taken as hue 0, halfway would be hue 60, where red equals green, and this would
  // fail.
  EXPECT_GT(mid.g, mid.r);
  EXPECT_EQ(mid.r, mid.b);
}

}  // namespace
}  // namespace qrl
