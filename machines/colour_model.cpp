/*
 * Turns 8-bit colours into the levels a machine can show and back again. Snapping a colour picks
 * the path by the machine's model: a search of its table, a trip through hue, saturation and
 * brightness levels, or a reduction of each gun followed by its expansion. Colour names and start
 * palettes are built on the same functions, so they agree with what snapping gives. The one piece
 * of shared state is the rounding preference, which affects only machines with guns.
 */
#include "machines/colour_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "machines/system_profile.h"
#include "palette/colour_convert.h"

namespace qrl {

namespace {

// Relaxed loads and stores are enough for this value because no other data is published through
// it.
std::atomic<int32_t> gColourRounding{kRoundNearest};

// Bits below 1 would make a gun of no levels and a division by zero.
int32_t UsableBits(int32_t bits) { return bits < 1 ? 1 : bits; }

// The square root is left out because the result is only compared with other squared distances.
double LabDistanceSquared(const Lab& x, const Lab& y) {
  double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// Tries each gun's nearest level and its neighbours in every combination, at most 27, and keeps
// the one closest in L*a*b*. The bits must be at least 1, which ReduceToBits sees to before
// calling.
GunLevels NearestAsSeen(Rgb colour, const int32_t bits[3]) {
  const Lab want = RgbToLab(colour.r, colour.g, colour.b);
  const int32_t guns[3] = {colour.r, colour.g, colour.b};
  int32_t lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    if (bits[i] >= 8) {
      // A full gun shows its value exactly, so its range shrinks to that single candidate.
      lo[i] = hi[i] = guns[i];
      continue;
    }
    int32_t k = RoundToBits(guns[i], bits[i]);
    lo[i] = std::max(k - 1, 0);
    hi[i] = std::min(k + 1, (1 << bits[i]) - 1);
  }
  GunLevels best;
  double bestDistance = 0;
  bool found = false;
  for (int32_t r = lo[0]; r <= hi[0]; ++r)
    for (int32_t g = lo[1]; g <= hi[1]; ++g)
      for (int32_t b = lo[2]; b <= hi[2]; ++b) {
        Lab lab = RgbToLab(ExpandLevel(r, bits[0]), ExpandLevel(g, bits[1]),
                           ExpandLevel(b, bits[2]));
        double d = LabDistanceSquared(lab, want);
        // The small margin stops floating-point noise from deciding between equally good
        // candidates; the first one found stays, which has the lower red, then green, then blue
        // level.
        if (!found || d < bestDistance - 1e-9) {
          found = true;
          bestDistance = d;
          best = {r, g, b};
        }
      }
  return best;
}

float RoundHalfAway(float v) { return std::round(v); }

// Level counts from a damaged profile are capped so that the float arithmetic
// below stays within int range.
constexpr int32_t kMaxLevels = 65536;
int32_t HueCount(const SystemProfile& s) { return s.hues < 2 ? 1 : std::min(s.hues, kMaxLevels); }
int32_t SaturationCount(const SystemProfile& s) {
  return s.saturations < 2 ? 1 : std::min(s.saturations, kMaxLevels);
}
// At least two levels are needed, since SystemHsvColour divides by the count less one.
int32_t BrightnessCount(const SystemProfile& s) {
  return s.brightnesses < 3 ? 2 : std::min(s.brightnesses, kMaxLevels);
}
// NaN has to be tested first because std::clamp would let it through.
float TopSaturation(const SystemProfile& s) {
  return std::isnan(s.topSaturation) ? 0.0f : std::clamp(s.topSaturation, 0.0f, 1.0f);
}

}  // namespace

void SetColourRounding(int32_t method) {
  gColourRounding.store(std::clamp(method, kRoundMask, kRoundNearestSeen),
                        std::memory_order_relaxed);
}

int32_t ColourRounding() { return gColourRounding.load(std::memory_order_relaxed); }

int32_t RoundToBits(int32_t v, int32_t bits) {
  v = std::clamp(v, 0, 255);
  bits = UsableBits(bits);
  if (bits >= 8) return v;
  // Adding 127 makes the division round to the nearest level: 100 on 3 bits gives 827 / 255 = 3,
  // where 700 / 255 would give 2.
  return (v * ((1 << bits) - 1) + 127) / 255;
}

int32_t ExpandLevel(int32_t level, int32_t bits) {
  bits = UsableBits(bits);
  if (bits >= 8) return std::clamp(level, 0, 255);
  int32_t max = (1 << bits) - 1;
  // Half of `max` is added for rounding: level 5 on 3 bits is (1275 + 3) / 7 = 182.
  return (std::clamp(level, 0, max) * 255 + max / 2) / max;
}

GunLevels ReduceToBits(Rgb colour, int32_t redBits, int32_t greenBits, int32_t blueBits) {
  const int32_t bits[3] = {UsableBits(redBits), UsableBits(greenBits), UsableBits(blueBits)};
  const int32_t guns[3] = {colour.r, colour.g, colour.b};
  int32_t out[3];
  switch (ColourRounding()) {
    case kRoundMask:
      // Masking drops the low bits, so 31 on 3 bits is 31 >> 5 = 0, while the nearest level is 1.
      for (int i = 0; i < 3; ++i) out[i] = bits[i] >= 8 ? guns[i] : guns[i] >> (8 - bits[i]);
      return {out[0], out[1], out[2]};
    case kRoundNearestSeen:
      return NearestAsSeen(colour, bits);
    default:
      for (int i = 0; i < 3; ++i) out[i] = RoundToBits(guns[i], bits[i]);
      return {out[0], out[1], out[2]};
  }
}

HsvLevels SystemHsvLevels(const SystemProfile& system, Rgb colour) {
  Hsv hsv = RgbToHsv(colour);
  const int32_t hues = HueCount(system);
  const int32_t sats = SaturationCount(system);
  const int32_t levels = BrightnessCount(system);
  const float top = TopSaturation(system);
  HsvLevels out;
  // Hues just under 360 can round up to the count itself, and the remainder brings them back to 0:
  // with 16 hues, 359 / 22.5 rounds to 16.
  out.hue = int32_t(RoundHalfAway(hsv.h / (360.0f / float(hues)))) % hues;
  // With one saturation step or a top of 0 the level stays 0, which also avoids dividing by 0.
  // Colours more saturated than the top are clamped to the last level.
  if (sats > 1 && top > 0)
    out.saturation = std::clamp(int32_t(RoundHalfAway(hsv.s / top * float(sats - 1))), 0, sats - 1);
  out.brightness = std::clamp(int32_t(RoundHalfAway(float(levels - 1) * hsv.v)), 0, levels - 1);
  return out;
}

Rgb SystemHsvColour(const SystemProfile& system, const HsvLevels& levels) {
  const int32_t hues = HueCount(system);
  const int32_t levelsB = BrightnessCount(system);
  const float top = TopSaturation(system);
  // The count is added because the remainder of a negative level is negative: with 16 hues, -1
  // becomes 15.
  float hue = float((hues + levels.hue % hues) % hues) * 360.0f / float(hues);
  const int32_t sats = SaturationCount(system);
  float saturation = top;
  if (sats > 1)
    saturation = float(std::clamp(levels.saturation, 0, sats - 1)) * top / float(sats - 1);
  float value = float(std::clamp(levels.brightness, 0, levelsB - 1)) / float(levelsB - 1);
  return HsvToRgb(hue, saturation, value);
}

Rgb SnapToSystemColour(const SystemProfile& system, Rgb colour) {
  switch (system.model) {
    case ColourModel::Table:
      if (system.table.empty()) return colour;
      return system.table[size_t(system.NearestTableIndex(colour))];
    case ColourModel::Hsv:
      return SystemHsvColour(system, SystemHsvLevels(system, colour));
    case ColourModel::Bits:
    default: {
      int32_t r = system.RedBits(), g = system.GreenBits(), b = system.BlueBits();
      GunLevels l = ReduceToBits(colour, r, g, b);
      return {uint8_t(ExpandLevel(l.r, r)), uint8_t(ExpandLevel(l.g, g)),
              uint8_t(ExpandLevel(l.b, b))};
    }
  }
}

// Compares by a weighted sum of squares, with green counting most and blue least. An empty table
// also gives 0, so a caller must check for that before using the result as an index.
int32_t SystemProfile::NearestTableIndex(Rgb colour) const {
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    int64_t dr = int64_t(table[i].r) - colour.r;
    int64_t dg = int64_t(table[i].g) - colour.g;
    int64_t db = int64_t(table[i].b) - colour.b;
    int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

std::string SystemProfile::ColourName(Rgb colour) const {
  char text[96];
  if (model == ColourModel::Table) {
    std::snprintf(text, sizeof text, "Table colour %d", NearestTableIndex(colour));
  } else if (model == ColourModel::Hsv) {
    HsvLevels l = SystemHsvLevels(*this, colour);
    std::snprintf(text, sizeof text, "Hue %d, saturation %d, brightness %d", l.hue, l.saturation,
                  l.brightness);
  } else {
    int32_t r = RedBits(), g = GreenBits(), b = BlueBits();
    // The hex form needs all three guns to be full; one smaller gun switches the whole name to
    // levels.
    if (r > 7 && g > 7 && b > 7) {
      std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    } else {
      GunLevels l = ReduceToBits(colour, r, g, b);
      std::snprintf(text, sizeof text, "RGB%d%d%d  %d, %d, %d", r, g, b, l.r, l.g, l.b);
    }
  }
  return text;
}

std::vector<Rgb> SystemProfile::StartPalette(int32_t n) const {
  n = std::clamp(n, 1, 256);
  std::vector<Rgb> out;
  if (model == ColourModel::Table && !table.empty()) {
    const int32_t t = int32_t(table.size());
    // The result can be shorter than `n`, since a small table is returned whole and not padded.
    if (n >= t) return table;
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
      out.push_back(table[size_t(n == 1 ? 0 : (i * (t - 1) + (n - 1) / 2) / (n - 1))]);
    return out;
  }
  static const uint32_t kStandard[16] = {0x000000, 0xFFFFFF, 0x888888, 0x444444, 0xBBBBBB, 0xCC2222,
                                         0xEE8833, 0xEEDD44, 0x44AA33, 0x225522, 0x33AADD, 0x2244AA,
                                         0x663399, 0xDD66AA, 0x885533, 0xEEBB99};
  out.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    Rgb c;
    // A full palette is a 3-3-2 cube with red in the top three bits of the index, green in the
    // next three and blue in the last two.
    if (n == 256) {
      c = {uint8_t(((i / 32) * 255 + 3) / 7), uint8_t((((i / 4) % 8) * 255 + 3) / 7),
           uint8_t(((i % 4) * 255 + 1) / 3)};
    } else if (i < 16) {
      c = {uint8_t(kStandard[i] >> 16), uint8_t(kStandard[i] >> 8), uint8_t(kStandard[i])};
    } else {
      // Entries after the first 16 form a ramp from black to white. A single grey has no ramp, and
      // its divisor would be 0, so it gets 128.
      uint8_t grey = n == 17 ? 128 : uint8_t(255 * (i - 16) / (n - 17));
      c = {grey, grey, grey};
    }
    // Different colours may snap to the same one; repeats are kept so that the count stays `n`.
    out.push_back(SnapToSystemColour(*this, c));
  }
  return out;
}

}  // namespace qrl
