/*
 * Checks which profile fields a preset writes and that a bad index writes none. Gun presets are
 * found by name, so their order is free, but the hue checks use the fixed indexes 8 and 9 and must
 * change when presets are added or moved.
 */
#include "machines/colour_depth.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(ColourDepthPreset, SetsTheGunsOrTheHueSteps) {
  const struct {
    const char* name;
    int32_t bits, red, green, blue;
    const char* description;
  } cases[] = {
      {"RGB565 (16-bit displays)", 6, 5, 6, 5, nullptr},
      {"RGB444 (Amiga OCS, 4096 colours)", 4, 0, 0, 0, "RGB444 (4096 colours)"},
      {"RGB332 (256 colours: 3-3-2)", 3, 3, 3, 2, nullptr},
      {"24-bit (any colour)", 8, 0, 0, 0, "any 24-bit colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemProfile system;
    // The profile starts with the other model and a stray red value, so a preset that forgot to
    // write either one would fail here.
    system.model = ColourModel::Hsv;
    system.redBits = 7;
    int32_t index = -1;
    for (size_t i = 0; i < ColourDepthPresets().size(); ++i)
      if (std::string(ColourDepthPresets()[i].name) == c.name) index = int32_t(i);
    ASSERT_GE(index, 0);
    ApplyColourDepthPreset(system, index);
    EXPECT_EQ(system.model, ColourModel::Bits);
    EXPECT_EQ(system.bits, c.bits);
    EXPECT_EQ(system.redBits, c.red);
    EXPECT_EQ(system.greenBits, c.green);
    EXPECT_EQ(system.blueBits, c.blue);
    if (c.description) { EXPECT_EQ(system.DescribeColours(), c.description); }
  }
  SystemProfile hue;
  ApplyColourDepthPreset(hue, 8);
  EXPECT_EQ(hue.model, ColourModel::Hsv);
  EXPECT_EQ(hue.hues, 15);
  EXPECT_EQ(hue.brightnesses, 16);
  EXPECT_FLOAT_EQ(hue.topSaturation, 0.55f);
  const SystemProfile before = hue;
  // Index 9 is one past the last preset.
  ApplyColourDepthPreset(hue, 9);
  ApplyColourDepthPreset(hue, -1);
  EXPECT_EQ(hue, before);
}

}  // namespace
}  // namespace qrl
