/*
 * Filters an array of float colours in place, one colour at a time. FilterColours picks a routine
 * by kind; the routine first works out whatever depends on the settings alone, such as a table, a
 * factor or a pair of tones, then hands Each a lambda that rewrites a single colour. No colour
 * looks at its neighbours and no state is kept here between calls, so a long run may be cut into
 * pieces with the same result. Guns are on a 0..255 scale, but several kinds let them pass either
 * end, so whatever reads the result has to allow for that.
 */
#include "filters/colour_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "filters/cube_lut.h"

namespace qrl {

namespace {


// `f` takes the colour by reference and writes it back. A `return` inside a lambda therefore ends
// the work on one colour, not the loop.
template <class F>
void Each(Rgbf* c, size_t n, F f) {
  for (size_t i = 0; i < n; ++i) f(c[i]);
}

// Channel 0 sends all three guns through the table, 1 to 3 only red, green or blue; another number
// leaves the colours alone.
void ApplyTableByChannel(const std::array<uint8_t, 256>& table, int32_t channel, Rgbf* c, size_t n) {
  Each(c, n, [&](Rgbf& p) {
    if (channel == 0 || channel == 1) p.r = LookupByteTable(table, p.r);
    if (channel == 0 || channel == 2) p.g = LookupByteTable(table, p.g);
    if (channel == 0 || channel == 3) p.b = LookupByteTable(table, p.b);
  });
}

// One output byte for each input byte, so the power is worked out 256 times however many colours
// follow. With outblack above outwhite the ramp runs downwards: 255 to 0 turns 10 into 245.
std::array<uint8_t, 256> LevelsTable(const FilterSettings& s) {
  const float ib = ClampOrLow(s.inblack, 0, 254);
  // White is held at least 1 above black, so the division below never meets zero. Black 200 with
  // white 100 becomes 200..201: 200 maps to 0 and 201 to 255, a hard threshold.
  const float iw = ClampOrLow(s.inwhite, ib + 1, 255);
  const float gamma = ClampOrLow(s.c, 0.1f, 10);
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    // Must lie in 0..1 before the power: a negative base with a fractional exponent gives NaN.
    const float x = ClampOrLow((float(i) - ib) / (iw - ib), 0, 1);
    const float v = std::round((s.outwhite - s.outblack) * std::pow(x, 1 / gamma) + s.outblack);
    t[size_t(i)] = uint8_t(ClampOrLow(v, 0, 255));
  }
  return t;
}

Rgbf Linear(const Rgbf& c) { return {FilterToLinear(c.r), FilterToLinear(c.g), FilterToLinear(c.b)}; }

// Brightness moves every gun, contrast stretches them round the middle grey,
// then a gamma curve.
void ApplyBrightnessContrast(const FilterSettings& s, Rgbf* c, size_t n) {
  const float offset = s.a * 2.55f;
  // Runs from 0 to 2. At -100 each gun collapses to 127.5 plus the offset; at 100 its distance
  // from the middle doubles.
  const float factor = (ClampOrLow(s.b, -100, 100) + 100) / 100;
  const float gamma = ClampOrLow(s.c, 0.1f, 10);
  auto gun = [&](float& v) {
    // The clamp comes before the gamma curve because std::pow of a negative number with a
    // fractional exponent is NaN.
    const float t = ClampOrLow((v - 127.5f) * factor + 127.5f + offset, 0, 255);
    v = std::pow(t / 255, 1 / gamma) * 255;
  };
  Each(c, n, [&](Rgbf& p) { gun(p.r); gun(p.g); gun(p.b); });
}

// Turns the hue, scales the saturation and moves the lightness towards white
// or black.
void ApplyHueSaturation(const FilterSettings& s, Rgbf* c, size_t n) {
  Each(c, n, [&](Rgbf& p) {
    Hsl h = RgbToHsl(p);
    h.h = ReduceHue(h.h + s.a);
    h.s = ClampOrLow((s.b / 100 + 1) * h.s, 0, 1);
    // Each side covers its share of the remaining way, so the ends are reached exactly at 100 and
    // -100. Lightness 0.4 gives 0.4 + 0.6 * 0.5 = 0.7 at 50, and 0.4 * 0.5 = 0.2 at -50.
    h.l = s.c >= 0 ? h.l + (1 - h.l) * s.c / 100 : h.l * (s.c / 100 + 1);
    h.l = ClampOrLow(h.l, 0, 1);
    p = HslToRgb(h.h, h.s, h.l);
  });
}

// Each gun rounded to one of `n` levels.
void ApplyPosterise(const FilterSettings& s, Rgbf* c, size_t n) {
  // At least 2 levels, which keeps `levels - 1` from being a zero divisor below. With 2, a gun of
  // 100 gives 0.39 and falls to 0, while 128 gives 0.502 and rises to 255.
  const float levels = float(std::clamp(s.n, 2, 64));
  auto gun = [&](float& v) { v = std::round(ClampOrLow(v, 0, 255) / 255 * (levels - 1)) / (levels - 1) * 255; };
  Each(c, n, [&](Rgbf& p) { gun(p.r); gun(p.g); gun(p.b); });
}

// Stops of light: each gun scaled in linear light.
void ApplyExposure(const FilterSettings& s, Rgbf* c, size_t n) {
  // Between 1/256 and 256; 0 gives 1 and leaves the light as it is.
  const float factor = std::exp2(ClampOrLow(s.a, -8, 8));
  auto gun = [&](float& v) { v = FilterFromLinear(FilterToLinear(v) * factor); };
  Each(c, n, [&](Rgbf& p) { gun(p.r); gun(p.g); gun(p.b); });
}

// Warmer or cooler and green or magenta in linear light, keeping each
// colour's brightness.
void ApplyWhiteBalance(const FilterSettings& s, Rgbf* c, size_t n) {
  const float t = ClampOrLow(s.a, -100, 100) / 100 * 0.5f;
  // Red and blue move in opposite directions within 0.5..1.5, green within 0.65..1.35. All gains
  // stay above zero, so none can wipe out a gun.
  const float gr = 1 + t, gb = 1 - t, gg = 1 - ClampOrLow(s.b, -100, 100) / 100 * 0.35f;
  Each(c, n, [&](Rgbf& p) {
    const Rgbf l = Linear(p);
    Rgbf m{l.r * gr, l.g * gg, l.b * gb};
    const float y2 = 0.2126f * m.r + 0.7152f * m.g + 0.0722f * m.b;
    // Black has no brightness to restore, and dividing by it would spoil the colour. Otherwise `k`
    // brings the weighted sum back: linear grey 0.5 at full warmth becomes 0.75, 0.5, 0.25 with
    // sum 0.535, so k is about 0.934.
    if (y2 > 0) {
      const float k = (0.2126f * l.r + 0.7152f * l.g + 0.0722f * l.b) / y2;
      m = {m.r * k, m.g * k, m.b * k};
    }
    p = {FilterFromLinear(m.r), FilterFromLinear(m.g), FilterFromLinear(m.b)};
  });
}

// Vibrance strengthens muted colours most; saturation all alike.
void ApplyVibrance(const FilterSettings& s, Rgbf* c, size_t n) {
  const float vib = ClampOrLow(s.a, -100, 100) / 100, sat = ClampOrLow(s.b, -100, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    // The gap between the strongest and weakest gun stands in for saturation. For 100, 151, 100 it
    // is 51 / 255 = 0.2, so vibrance 100 stretches by 0.8 + 1 = 1.8 about the luma. A grey has no
    // distance from its luma and stays put at any factor.
    const float spread = ClampOrLow((std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b})) / 255, 0, 1);
    const float k = (1 - spread) * vib + 1 + sat;
    const float y = Luma(p);
    p = {(p.r - y) * k + y, (p.g - y) * k + y, (p.b - y) * k + y};
  });
}

// Lifts the darks and brings down the lights, keeping the hue.
void ApplyShadowsAndHighlights(const FilterSettings& s, Rgbf* c, size_t n) {
  const float lift = ClampOrLow(s.a, 0, 100) / 100, recover = ClampOrLow(s.b, 0, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    const float l = ClampOrLow(Luma(p) / 255, 0, 1);
    // The cubes keep each effect near its own end: the lift is full at black but only an eighth of
    // that at mid brightness. Black with a lift of 40 goes to 0.4, which is 102.
    const float l2 = ClampOrLow(l + lift * (1 - l) * (1 - l) * (1 - l) - 0.5f * recover * l * l * l, 0, 1);
    // One factor for all guns keeps their ratios, and with them the hue. Close to black the ratio
    // would divide by almost nothing, so the target brightness is written as a grey instead.
    if (l > 0.0005f) {
      const float k = l2 / l;
      p = {p.r * k, p.g * k, p.b * k};
    } else {
      p = {l2 * 255, l2 * 255, l2 * 255};
    }
  });
}

// Tints the shadows and the highlights with hues of their own.
void ApplySplitToning(const FilterSettings& s, Rgbf* c, size_t n) {
  const Rgbf shadow = HslToRgb(ReduceHue(s.a), 1, 0.5f), high = HslToRgb(ReduceHue(s.b), 1, 0.5f);
  const float strength = float(std::clamp(s.n, 0, 100)) / 100, balance = ClampOrLow(s.c, -100, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    const float l = ClampOrLow(Luma(p) / 255, 0, 1);
    // At balance 0 the two weights add up to 1. At 100 the shadow weight is zero and the highlight
    // weight is 2 * l, full from mid brightness upwards; -100 does the reverse.
    const float ws = ClampOrLow((1 - l) * (1 - balance), 0, 1), wh = ClampOrLow((1 + balance) * l, 0, 1);
    auto gun = [&](float& v, float hv, float sv) {
      // The tint is a signed push away from middle grey, so it lowers some guns as it raises
      // others. One full weight at full strength moves a gun by at most 63.75.
      v += ((hv - 127.5f) * wh + (sv - 127.5f) * ws) * strength * 0.5f;
    };
    gun(p.r, high.r, shadow.r);
    gun(p.g, high.g, shadow.g);
    gun(p.b, high.b, shadow.b);
  });
}

// Mixes towards the sepia tones by the strength.
void ApplySepia(const FilterSettings& s, Rgbf* c, size_t n) {
  const float k = ClampOrLow(s.a, 0, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    // The red and green rows add up to more than 1, hence the cap: a grey of 100 gives 135.1,
    // 120.3, 93.7, and white would overshoot.
    const Rgbf q{std::min(255.0f, 0.393f * p.r + 0.769f * p.g + 0.189f * p.b),
                 std::min(255.0f, 0.349f * p.r + 0.686f * p.g + 0.168f * p.b),
                 std::min(255.0f, 0.272f * p.r + 0.534f * p.g + 0.131f * p.b)};
    p = {p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k};
  });
}

// Brightness mapped from a dark tone to a light one.
void ApplyDuotone(const FilterSettings& s, Rgbf* c, size_t n) {
  const float sat = ClampOrLow(s.c, 0, 100) / 100;
  // Both tones are converted once up front, since the mixing between them happens in linear light.
  // Saturation 0 makes them greys at 12% and 92%, so black comes out as 30.6.
  const Rgbf dark = Linear(HslToRgb(ReduceHue(s.a), sat, 0.12f));
  const Rgbf light = Linear(HslToRgb(ReduceHue(s.b), sat, 0.92f));
  Each(c, n, [&](Rgbf& p) {
    const float l = ClampOrLow(Luma(p) / 255, 0, 1);
    auto gun = [&](float d, float li) { return FilterFromLinear(ClampOrLow(d + (li - d) * l, 0, 1)); };
    p = {gun(dark.r, light.r), gun(dark.g, light.g), gun(dark.b, light.b)};
  });
}

// Changes the colours near one of six hues, fading out 60 degrees away;
// greys stay.
void ApplySelectiveColour(const FilterSettings& s, Rgbf* c, size_t n) {
  const float centre = float(std::clamp(s.n, 0, 5)) * 60;
  const float shift = ClampOrLow(s.a, -60, 60), sat = ClampOrLow(s.b, -100, 100) / 100;
  const float light = ClampOrLow(s.c, -100, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    const Hsl h = RgbToHsl(p);
    // Distance round the hue circle, 0..180. Adding 540 keeps the fmod operand positive: hue 350
    // against centre 0 gives 890, then 170, then 10 degrees.
    const float d = std::fabs(std::fmod(h.h - centre + 540.0f, 360.0f) - 180.0f);
    // A cosine bell: 1 at the centre, 0.5 at 30 degrees and 0 from 60 on, so neighbouring hues
    // blend without a step.
    const float w = d >= 60 ? 0.0f : 0.5f + 0.5f * std::cos(d / 60 * 3.14159265f);
    // Below saturation 0.5 the effect fades as well. A grey gets weight 0 and returns early, which
    // spares it the trip through HSL and back.
    const float weight = std::min(2 * h.s, 1.0f) * w;
    if (weight <= 0) return;
    const float hh = ReduceHue(weight * shift + h.h);
    const float ss = ClampOrLow((weight * sat + 1) * h.s, 0, 1);
    const float ll = ClampOrLow(h.l + weight * light * (light > 0 ? 1 - h.l : h.l), 0, 1);
    p = HslToRgb(hh, ss, ll);
  });
}

// The look-up table's colours, mixed in by the strength.
void ApplyColourLookUp(const FilterSettings& s, Rgbf* c, size_t n) {
  if (!s.HasLut()) return;
  const float k = ClampOrLow(s.a, 0, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    const Rgbf q = SampleLut3D(s, p);
    p = {p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k};
  });
}

// Clears near-greys and dull colours, adds saturation, then an S-curve on
// brightness.
void ApplyPunchForFewColours(const FilterSettings& s, Rgbf* c, size_t n) {
  const float contrast = ClampOrLow(s.a, 0, 100) / 100, satFactor = ClampOrLow(s.b, 0, 100) / 100 + 1;
  const float demud = ClampOrLow(s.c, 0, 100) / 100;
  Each(c, n, [&](Rgbf& p) {
    Hsl h = RgbToHsl(p);
    // Two bands: below 0.12 saturation shrinks towards grey, from there to 0.35 it is pulled up.
    // At full strength 0.1 drops to 0, while 0.2 becomes 0.2 + 0.15 * 0.6 = 0.29.
    if (demud > 0 && h.s < 0.35f) h.s = h.s < 0.12f ? h.s * (1 - demud) : h.s + (0.35f - h.s) * demud * 0.6f;
    h.s = ClampOrLow(satFactor * h.s, 0, 1);
    p = HslToRgb(h.h, h.s, h.l);
    const float y = Luma(p) / 255;
    if (contrast > 0 && y > 0) {
      const float l = ClampOrLow(y, 0, 1);
      // The smoothstep curve less the straight line, so 0, 0.5 and 1 stay fixed. At full contrast
      // 0.25 drops to 0.1 and 0.75 rises to 0.9. The test for y > 0 above keeps `target / l` from
      // dividing by zero.
      const float target = ClampOrLow(((3 - 2 * l) * l * l - l) * contrast * 1.6f + l, 0, 1);
      const float k = target / l;
      p = {std::min(255.0f, p.r * k), std::min(255.0f, p.g * k), std::min(255.0f, p.b * k)};
    }
  });
}

}  // namespace

void FilterColours(const FilterSettings& s, Rgbf* c, size_t n) {
  switch (FilterKind(s.kind)) {
    case FilterKind::BrightnessContrast: ApplyBrightnessContrast(s, c, n); break;
    case FilterKind::HueSaturation: ApplyHueSaturation(s, c, n); break;
    case FilterKind::ColourBalance:
      // A setting of 100 adds 127.5. Nothing is clamped, so a gun of 200 ends at 327.5.
      Each(c, n, [&](Rgbf& p) { p.r += s.a * 1.275f; p.g += s.b * 1.275f; p.b += s.c * 1.275f; });
      break;
    case FilterKind::Posterise: ApplyPosterise(s, c, n); break;
    case FilterKind::Invert:
      Each(c, n, [](Rgbf& p) { p = {255 - p.r, 255 - p.g, 255 - p.b}; });
      break;
    case FilterKind::Greyscale:
      Each(c, n, [](Rgbf& p) { const float y = Luma(p); p = {y, y, y}; });
      break;
    // The table is built once, as the argument, before the loop over the colours starts.
    case FilterKind::Levels: ApplyTableByChannel(LevelsTable(s), s.channel, c, n); break;
    case FilterKind::Curves: ApplyTableByChannel(CurveTable(s.curve), s.channel, c, n); break;
    case FilterKind::Exposure: ApplyExposure(s, c, n); break;
    case FilterKind::WhiteBalance: ApplyWhiteBalance(s, c, n); break;
    case FilterKind::Vibrance: ApplyVibrance(s, c, n); break;
    case FilterKind::ShadowsAndHighlights: ApplyShadowsAndHighlights(s, c, n); break;
    case FilterKind::SplitToning: ApplySplitToning(s, c, n); break;
    case FilterKind::Sepia: ApplySepia(s, c, n); break;
    case FilterKind::Duotone: ApplyDuotone(s, c, n); break;
    case FilterKind::SelectiveColour: ApplySelectiveColour(s, c, n); break;
    case FilterKind::ColourLookUp: ApplyColourLookUp(s, c, n); break;
    case FilterKind::PunchForFewColours: ApplyPunchForFewColours(s, c, n); break;
    default: break;
  }
}

}  // namespace qrl
