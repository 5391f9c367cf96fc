#include "palette/colour_cycle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "palette/colour_convert.h"
#include "palette/palette.h"

namespace qrl {
namespace {

// A palette of n distinct colours: slot i is (i, 100 + i, 200 - i).
Palette Numbered(int n) {
  Palette p;
  for (int i = 0; i < n; ++i) p.colours.push_back({uint8_t(i), uint8_t(100 + i), uint8_t(200 - i)});
  return p;
}

CycleRange Range(int first, int last, float stepsPerSecond = 4) {
  CycleRange r;
  r.firstSlot = first;
  r.lastSlot = last;
  r.stepsPerSecond = stepsPerSecond;
  return r;
}

TEST(CycleRange, Defaults) {
  CycleRange r;
  EXPECT_EQ(r.firstSlot, 0);
  EXPECT_EQ(r.lastSlot, 0);
  EXPECT_FLOAT_EQ(r.stepsPerSecond, 4);
  EXPECT_TRUE(r.enabled);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.framesPerStep, 0);
  EXPECT_EQ(r.rateHz, 50);
  EXPECT_FLOAT_EQ(r.hueDegrees, 360);
  EXPECT_EQ(r.hueSteps, 24);
  CycleRange other = r;
  other.brightnessPulse = 0.5f;
  EXPECT_NE(r, other);
}

TEST(CycleLoopLength, Cases) {
  EXPECT_EQ(CycleLoopLength(Range(4, 4)), 0.0f);
  EXPECT_FLOAT_EQ(CycleLoopLength(Range(0, 7)), 2.0f);
  CycleRange bounce = Range(0, 7);
  bounce.bounce = true;
  EXPECT_FLOAT_EQ(CycleLoopLength(bounce), 3.5f);
  CycleRange four = Range(4, 7);
  four.bounce = true;
  EXPECT_FLOAT_EQ(CycleLoopLength(four), 1.5f);

  CycleRange frames = Range(4, 7, 99);
  frames.framesPerStep = 5;
  frames.rateHz = 50;
  EXPECT_FLOAT_EQ(CycleStepRate(frames), 10.0f);
  EXPECT_FLOAT_EQ(CycleLoopLength(frames), 0.4f);

  CycleRange hue = Range(0, 3, 2);
  hue.kind = 3;
  hue.hueSteps = 1;  // counts as 2
  EXPECT_FLOAT_EQ(CycleLoopLength(hue), 1.0f);
  hue.bounce = true;
  EXPECT_FLOAT_EQ(CycleLoopLength(hue), 2.0f);

  CycleRange off = Range(0, 7);
  off.enabled = false;
  EXPECT_EQ(CycleLoopLength(off), 0.0f);
  EXPECT_EQ(CycleLoopLength(Range(0, 7, 0)), 0.0f);
  CycleRange unknown = Range(0, 7);
  unknown.kind = 9;
  EXPECT_EQ(CycleLoopLength(unknown), 0.0f);
}

TEST(CyclePaletteAt, RangeOfSlots) {
  Palette p = Numbered(10);
  p.cycles.push_back(Range(4, 7));
  std::vector<Rgb> at = CyclePaletteAt(p, 0.25);
  ASSERT_EQ(at.size(), 10u);
  EXPECT_EQ(at[5], p.colours[4]);
  EXPECT_EQ(at[6], p.colours[5]);
  EXPECT_EQ(at[4], p.colours[7]);
  EXPECT_EQ(at[3], p.colours[3]);
  EXPECT_EQ(at[8], p.colours[8]);
  EXPECT_EQ(CyclePaletteAt(p, 1.0), p.colours);
  EXPECT_EQ(CyclePaletteAt(p, 0.0), p.colours);

  // Given the other way round, the range behaves the same.
  Palette q = Numbered(10);
  q.cycles.push_back(Range(7, 4));
  EXPECT_EQ(CyclePaletteAt(q, 0.25), at);

  // Reverse moves colours towards lower slots.
  p.cycles[0].reverse = true;
  at = CyclePaletteAt(p, 0.25);
  EXPECT_EQ(at[4], p.colours[5]);
  EXPECT_EQ(at[7], p.colours[4]);

  // A phase of one step shows the first step at t = 0.
  p.cycles[0].reverse = false;
  p.cycles[0].phase = 1;
  EXPECT_EQ(CyclePaletteAt(p, 0.0), CyclePaletteAt(q, 0.25));

  // A range that runs past the palette is clamped to it.
  Palette small = Numbered(3);
  small.cycles.push_back(Range(1, 40));
  at = CyclePaletteAt(small, 0.25);
  EXPECT_EQ(at[2], small.colours[1]);
  EXPECT_EQ(at[1], small.colours[2]);
  EXPECT_EQ(at[0], small.colours[0]);
}

TEST(CyclePaletteAt, Bounce) {
  Palette p = Numbered(8);
  CycleRange r = Range(4, 7);
  r.bounce = true;
  p.cycles.push_back(r);
  // The position runs 0, 1, 2, 3, 2, 1, 0: read it from where slot 4's colour went.
  auto position = [&](double t) {
    std::vector<Rgb> at = CyclePaletteAt(p, t);
    for (int s = 4; s <= 7; ++s)
      if (at[size_t(s)] == p.colours[4]) return s - 4;
    return -1;
  };
  const int expected[] = {0, 1, 2, 3, 2, 1, 0};
  for (int step = 0; step < 7; ++step) EXPECT_EQ(position(step * 0.25 + 0.01), expected[step]);

  // Two slots bounce exactly as they wrap.
  Palette two = Numbered(4);
  two.cycles.push_back(Range(0, 1));
  Palette twoBounce = two;
  twoBounce.cycles[0].bounce = true;
  for (double t : {0.0, 0.3, 0.6, 1.1}) EXPECT_EQ(CyclePaletteAt(two, t), CyclePaletteAt(twoBounce, t));
}

TEST(CyclePaletteAt, ChosenSlotsAndOwnColours) {
  Palette p = Numbered(10);
  CycleRange chosen;
  chosen.kind = 1;
  chosen.slots = {3, 9, 2};
  p.cycles.push_back(chosen);
  std::vector<Rgb> at = CyclePaletteAt(p, 0.25);
  EXPECT_EQ(at[9], p.colours[3]);
  EXPECT_EQ(at[2], p.colours[9]);
  EXPECT_EQ(at[3], p.colours[2]);

  // A chosen slot past the palette is left out; the others still rotate.
  p.cycles[0].slots = {3, 200, 9};
  at = CyclePaletteAt(p, 0.25);
  EXPECT_EQ(at[9], p.colours[3]);
  EXPECT_EQ(at[3], p.colours[9]);

  Palette q = Numbered(6);
  CycleRange own;
  own.kind = 2;
  own.firstSlot = 2;
  own.colours = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  q.cycles.push_back(own);
  at = CyclePaletteAt(q, 0.5);  // two steps in
  EXPECT_EQ(at[2], (Rgb{3, 3, 3}));
  for (int s : {0, 1, 3, 4, 5}) EXPECT_EQ(at[size_t(s)], q.colours[size_t(s)]);
  q.cycles[0].firstSlot = 6;
  EXPECT_EQ(CyclePaletteAt(q, 0.5), q.colours);
}

TEST(CyclePaletteAt, LaterRangeWinsAndOwnColoursAreRead) {
  Palette p = Numbered(8);
  p.cycles.push_back(Range(0, 3));
  CycleRange second;
  second.kind = 2;
  second.firstSlot = 1;
  second.colours = {{9, 9, 9}, {8, 8, 8}};
  p.cycles.push_back(second);
  std::vector<Rgb> at = CyclePaletteAt(p, 0.25);
  EXPECT_EQ(at[1], (Rgb{8, 8, 8}));
  // The second range read the palette's own colours, not the first's result.
  EXPECT_EQ(at[2], p.colours[1]);
}

TEST(CyclePaletteAt, SkipsWhatCannotMove) {
  Palette empty;
  empty.cycles.push_back(Range(0, 3));
  EXPECT_TRUE(CyclePaletteAt(empty, 1.0).empty());

  Palette p = Numbered(8);
  p.cycles.push_back(Range(3, 3));
  CycleRange off = Range(0, 7);
  off.enabled = false;
  p.cycles.push_back(off);
  p.cycles.push_back(Range(0, 7, 0));
  p.cycles.push_back(Range(0, 7, -2));
  EXPECT_EQ(CyclePaletteAt(p, 1.3), p.colours);
  EXPECT_EQ(CyclePaletteAt(Numbered(8), 5.0), Numbered(8).colours);
  // A time that is not a number does not crash.
  Palette q = Numbered(8);
  q.cycles.push_back(Range(0, 7));
  EXPECT_EQ(CyclePaletteAt(q, std::nan("")).size(), 8u);
}

TEST(CyclePaletteAt, HueShift) {
  Palette p;
  p.colours = {{255, 0, 0}, {0, 128, 0}, {40, 40, 40}};
  CycleRange hue = Range(0, 2, 1);
  hue.kind = 3;
  hue.hueSteps = 24;
  p.cycles.push_back(hue);
  // At t = 0 the colours only pass through HSV and back.
  EXPECT_EQ(CyclePaletteAt(p, 0.0), p.colours);
  // One step turns the hue by 15 degrees; no pulse leaves s and v alone.
  std::vector<Rgb> at = CyclePaletteAt(p, 1.0);
  EXPECT_EQ(at[0], HsvToRgb(15, 1, 1));
  EXPECT_NEAR(RgbToHsv(at[1]).h, 135, 0.5);
  EXPECT_EQ(at[2], p.colours[2]);  // greys stay grey
  // A brightness pulse swings the value with the sine of the loop.
  p.cycles[0].brightnessPulse = -1;
  at = CyclePaletteAt(p, 6.0);  // a quarter loop: sin = 1
  EXPECT_EQ(at[0], (Rgb{0, 0, 0}));
}

TEST(CycleColourAt, Blends) {
  std::vector<Rgb> seq = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(CycleColourAt(seq, 0.5, true, false), (Rgb{128, 128, 128}));
  EXPECT_EQ(CycleColourAt(seq, 0.5, false, false), (Rgb{0, 0, 0}));
  EXPECT_EQ(CycleColourAt(seq, -1, false, false), (Rgb{255, 255, 255}));
  EXPECT_EQ(CycleColourAt(seq, 7, false, false), (Rgb{255, 255, 255}));
  EXPECT_EQ(CycleColourAt({}, 1, true, true), (Rgb{0, 0, 0}));

  std::vector<Rgb> redBlue = {{255, 0, 0}, {0, 0, 255}};
  Rgb mid = CycleColourAt(redBlue, 0.5, true, true);
  EXPECT_EQ(mid, (Rgb{255, 0, 255}));  // magenta, not a grey purple
  EXPECT_EQ(CycleColourAt(redBlue, 0.5, true, false), (Rgb{128, 0, 128}));

  // A grey next to a colour takes that colour's hue.
  std::vector<Rgb> greyGreen = {{128, 128, 128}, {0, 255, 0}};
  Hsv h = RgbToHsv(CycleColourAt(greyGreen, 0.5, true, true));
  EXPECT_NEAR(h.h, 120, 0.5);
}

TEST(Palette, WithBankColours) {
  Palette p = Numbered(16);
  EXPECT_EQ(p.WithBankColours(), p.colours);
  p.bank.assign(16, Rgb{7, 7, 7});
  std::vector<Rgb> all = p.WithBankColours();
  ASSERT_EQ(all.size(), 272u);
  EXPECT_EQ(all[15], p.colours[15]);
  EXPECT_EQ(all[16], (Rgb{0, 0, 0}));
  EXPECT_EQ(all[255], (Rgb{0, 0, 0}));
  EXPECT_EQ(all[256], (Rgb{7, 7, 7}));
}

TEST(Palette, SetColoursAndEquality) {
  std::vector<Rgb> list(300, Rgb{1, 2, 3});
  Palette p;
  p.SetColours(list);
  EXPECT_EQ(p.colours.size(), 256u);
  EXPECT_EQ(p.bank.size(), 44u);
  p.SetColours(std::vector<Rgb>(10000));
  EXPECT_EQ(p.bank.size(), 3840u);
  p.SetColours({{1, 1, 1}});
  EXPECT_TRUE(p.bank.empty());

  Palette a = Numbered(4), b = Numbered(4);
  a.cycles.push_back(Range(0, 3));
  b.cycles.push_back(Range(0, 3));
  EXPECT_EQ(a, b);
  b.cycles[0].hueSteps = 25;
  EXPECT_NE(a, b);
  PaletteState s1{{a}, 0}, s2{{a}, 1};
  EXPECT_NE(s1, s2);
}

}  // namespace
}  // namespace qrl
