/*
 * Works out what a palette's cycling colours look like at a given time. CyclePaletteAt turns time
 * into a position in steps for each moving range, wraps or folds that position into one loop, and
 * writes the resulting colours to a copy of the palette. Source colours come from the palette or
 * the range's own list and never from the copy, so ranges do not build on each other. Nothing is
 * remembered between calls, so times may be asked for in any order.
 */
#include "palette/colour_cycle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "palette/colour_convert.h"
#include "palette/palette.h"

namespace qrl {

int64_t CycleNominalSteps(const CycleRange& range) {
  switch (range.kind) {
    // Widened to 64 bits before subtracting, so distant slot numbers cannot overflow. Both ends
    // count: 3 to 7 is 5 steps.
    case 0: return std::llabs(int64_t(range.lastSlot) - range.firstSlot) + 1;
    case 1: return int64_t(range.slots.size());
    case 2: return int64_t(range.colours.size());
    case 3: return std::max<int64_t>(2, range.hueSteps);
    default: return 0;
  }
}

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

int64_t NominalSteps(const CycleRange& range) { return CycleNominalSteps(range); }

// A floating remainder that is never negative.
double WrapPositive(double value, double modulus) {
  double r = std::fmod(value, modulus);
  return r < 0 ? r + modulus : r;
}

// The position of a range at time t in steps, whole steps unless smooth.
double RangePosition(const CycleRange& range, double rate, double t) {
  // The phase is in steps, not seconds, so a change of rate does not alter the starting colour.
  double p = rate * t + double(range.phase);
  if (!std::isfinite(p)) p = 0;
  return range.smooth ? p : std::floor(p);
}

void ApplyHueShift(const CycleRange& range, double p, const std::vector<Rgb>& own,
                   std::vector<Rgb>& out) {
  const int32_t n = int32_t(own.size());
  const int32_t lo = std::clamp(std::min(range.firstSlot, range.lastSlot), 0, n - 1);
  const int32_t hi = std::clamp(std::max(range.firstSlot, range.lastSlot), 0, n - 1);
  const double u = double(std::max(2, range.hueSteps));
  double a;
  if (range.bounce) {
    // The position climbs to u and comes back: with 24 steps, p = 30 folds to 48 - 30 = 18.
    a = WrapPositive(p, 2 * u);
    if (a > u) a = 2 * u - a;
  } else {
    a = WrapPositive(p, u);
  }
  // The part of the loop done. With 24 steps and 360 degrees, a = 6 gives d = 0.25: the hue turns
  // by 90 degrees and the pulses are at their peak, w = 1.
  double d = a / u;
  if (range.reverse) d = -d;
  const double w = std::sin(kTwoPi * d);
  for (int32_t i = lo; i <= hi; ++i) {
    Hsv hsv = RgbToHsv(own[size_t(i)]);
    float s = float(std::clamp((1.0 + double(range.saturationPulse) * w) * hsv.s, 0.0, 1.0));
    float v = float(std::clamp((1.0 + double(range.brightnessPulse) * w) * hsv.v, 0.0, 1.0));
    float h = float(double(hsv.h) + double(range.hueDegrees) * d);
    out[size_t(i)] = HsvToRgb(h, s, v);
  }
}

}  // namespace

float CycleStepRate(const CycleRange& range) {
  if (range.framesPerStep > 0) return float(range.rateHz) / float(range.framesPerStep);
  return range.stepsPerSecond;
}

float CycleLoopLength(const CycleRange& range) {
  const float rate = CycleStepRate(range);
  const int64_t n = NominalSteps(range);
  // Written as !(rate > 0) so that a NaN rate also counts as not moving.
  if (!range.enabled || n < 2 || !(rate > 0)) return 0.0f;
  // A bounce through n colours shows both end colours once a loop, so 5 colours take 8 steps, or 2
  // seconds at 4 steps a second. A hue shift bounces over n full steps each way, hence 2 * n.
  int64_t steps;
  if (range.kind == 3)
    steps = range.bounce ? 2 * n : n;
  else
    steps = range.bounce ? 2 * n - 2 : n;
  return float(double(steps) / double(rate));
}

Rgb CycleColourAt(const std::vector<Rgb>& sequence, double position, bool smooth,
                  bool throughHue) {
  if (sequence.empty()) return {};
  const double n = double(sequence.size());
  if (!std::isfinite(position)) position = 0;
  // floor rather than truncation keeps the fraction in 0..1 for negative positions: -0.25 in a
  // sequence of 4 blends from entry 3 to entry 0 with fraction 0.75.
  const double f = std::floor(position);
  const size_t i0 = std::min(size_t(WrapPositive(f, n)), sequence.size() - 1);
  const Rgb& c0 = sequence[i0];
  if (!smooth) return c0;
  const Rgb& c1 = sequence[(i0 + 1) % sequence.size()];
  const double fraction = position - f;
  if (!throughHue) {
    auto blend = [fraction](uint8_t x, uint8_t y) {
      double v = double(x) + (double(y) - double(x)) * fraction;
      return uint8_t(std::clamp(std::lround(v), 0L, 255L));
    };
    return {blend(c0.r, c1.r), blend(c0.g, c1.g), blend(c0.b, c1.b)};
  }
  // A grey has no hue of its own: it takes its neighbour's, so a blend from
  // grey to a colour does not swing round the wheel from red.
  const Hsv a = RgbToHsv(c0), b = RgbToHsv(c1);
  const float start = a.s > 0.0001f ? a.h : b.h;
  const float end = b.s > 0.0001f ? b.h : start;
  float d = end - start;
  // Takes the shorter way round the wheel: 350 to 10 is -340, which becomes 20. HsvToRgb wraps a
  // hue that passes 360.
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  const float k = float(fraction);
  return HsvToRgb(start + d * k, a.s + (b.s - a.s) * k, a.v + (b.v - a.v) * k);
}

std::vector<Rgb> CyclePaletteAt(const Palette& palette, double t) {
  const std::vector<Rgb>& own = palette.colours;
  // Starting from a copy leaves slots that no range writes at their own colour.
  std::vector<Rgb> out = own;
  const int32_t n = int32_t(own.size());
  if (n == 0) return out;
  std::vector<int32_t> slots;
  std::vector<Rgb> moving;
  for (const CycleRange& range : palette.cycles) {
    const double rate = CycleStepRate(range);
    if (!range.enabled || !(rate > 0)) continue;
    const double p = RangePosition(range, rate, t);
    // The two lists are shared by successive ranges to save allocations, so they must be emptied
    // here.
    slots.clear();
    moving.clear();
    switch (range.kind) {
      case 0: {
        int32_t lo = std::clamp(std::min(range.firstSlot, range.lastSlot), 0, n - 1);
        int32_t hi = std::clamp(std::max(range.firstSlot, range.lastSlot), 0, n - 1);
        for (int32_t s = lo; s <= hi; ++s) {
          slots.push_back(s);
          moving.push_back(own[size_t(s)]);
        }
        break;
      }
      case 1:
        for (uint8_t s : range.slots) {
          // Slots past the palette drop out, which shortens the loop: m below counts the slots
          // that remain, not the nominal steps.
          if (s >= n) continue;
          slots.push_back(s);
          moving.push_back(own[s]);
        }
        break;
      case 2:
        // This continue moves on to the next range, not just out of the switch.
        if (range.firstSlot < 0 || range.firstSlot >= n) continue;
        moving = range.colours;
        break;
      case 3:
        ApplyHueShift(range, p, own, out);
        continue;
      default:
        continue;
    }
    const int32_t m = int32_t(moving.size());
    if (m < 2) continue;
    double a;
    if (range.bounce) {
      // The turning points are not repeated: 5 colours loop in 8 steps, and p = 6 folds to 8 - 6 =
      // 2.
      const double loop = 2.0 * (m - 1);
      a = WrapPositive(p, loop);
      if (a > m - 1) a = loop - a;
    } else {
      a = WrapPositive(p, m);
    }
    if (range.reverse) a = -a;
    if (range.kind == 2) {
      out[size_t(range.firstSlot)] = CycleColourAt(moving, a, range.smooth, range.throughHue);
      continue;
    }
    // Subtracting a moves colours towards later slots: at a = 1 the second slot shows the first
    // colour and the first slot wraps round to the last. The single slot of kind 2 instead steps
    // forward through its list.
    for (int32_t i = 0; i < m; ++i)
      out[size_t(slots[size_t(i)])] =
          CycleColourAt(moving, double(i) - a, range.smooth, range.throughHue);
  }
  return out;
}

}  // namespace qrl
