/*
 * Changes a palette picture by rewriting its colour numbers, one byte per pixel.
 * ApplyFilterToColourNumbers checks the kind and the sizes, then hands over to one routine per
 * kind. Those routines read the original from image.pixels and write to `out`; all but Rotate
 * leave skipped pixels alone, so `out` has to start as a copy of the input. The results are
 * numbers the palette already has, moved, looked up or fitted back to it.
 */
#include "filters/colour_number_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/pixel_scale.h"
#include "filters/palette_fit.h"

namespace qrl {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// A view of the image's palette that keeps a reference, so the image must outlive it. At needs at
// least one colour, because its clamp has no valid range otherwise; the entry function turns away
// an empty palette first.
struct Palette {
  const FilterImage& image;
  int32_t Size() const { return int32_t(std::min<size_t>(image.palette.size() / 3, 256)); }
  Rgb At(int32_t i) const {
    // A pixel number past the end reads the last colour instead of running off the vector.
    const size_t k = size_t(std::clamp(i, 0, Size() - 1)) * 3;
    return Rgb{image.palette[k], image.palette[k + 1], image.palette[k + 2]};
  }
  float Brightness(int32_t i) const {
    const Rgb c = At(i);
    return (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) / 255.0f;
  }
};

// Halves go away from zero on both sides: 3.5 gives 4 and -3.5 gives -4, so steps up and down are
// treated alike.
int32_t RoundAway(float v) { return int32_t(v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }

void ReplaceColours(const FilterImage& image, const FilterSettings& s, const Palette& p, std::vector<uint8_t>& out) {
  // 100 gives 442, just above the 441.7 between black and white, so it reaches every colour.
  const float tolerance = std::clamp(s.a, 0.0f, 100.0f) * 4.42f;
  const int32_t n = p.Size();
  // Each number is decided once from the original picture; -1 means keep. Replacements therefore
  // do not chain: with 1 to 2 and 2 to 3, a pixel of 1 ends as 2.
  std::array<int32_t, 256> table;
  table.fill(-1);
  for (int32_t i = 0; i < n; ++i) {
    const Rgb c = p.At(i);
    // Pairs are tried in order and the first match wins. An odd number left at the end is ignored.
    for (size_t k = 0; k + 1 < s.replace.size(); k += 2) {
      const uint32_t from = s.replace[k], to = s.replace[k + 1];
      if (from >= uint32_t(n) || to >= uint32_t(n)) continue;
      bool match = uint32_t(i) == from;
      // The see-through number never matches by similarity, only when it is itself the `from`.
      // Otherwise the background would be painted wherever its hidden colour happened to be close.
      if (!match && tolerance > 0 && i != image.transparent) {
        const Rgb f = p.At(int32_t(from));
        const int32_t dr = c.r - f.r, dg = c.g - f.g, db = c.b - f.b;
        match = std::sqrt(float(dr * dr + dg * dg + db * db)) <= tolerance;
      }
      if (match) {
        table[size_t(i)] = int32_t(to);
        break;
      }
    }
  }
  const std::vector<uint8_t>& in = *image.pixels;
  for (size_t i = 0; i < out.size(); ++i)
    if (table[in[i]] >= 0) out[i] = uint8_t(table[in[i]]);
}

// lo..hi of first and last, clamped to the palette.
void Range(const FilterSettings& s, const Palette& p, int32_t& lo, int32_t& hi) {
  lo = std::clamp(std::min(s.first, s.last), 0, p.Size() - 1);
  hi = std::clamp(std::max(s.first, s.last), 0, p.Size() - 1);
}

void GradientMap(const FilterImage& image, const FilterSettings& s, const Palette& p, std::vector<uint8_t>& out) {
  int32_t lo = 0, hi = 0;
  Range(s, p, lo, hi);
  const float span = float(hi - lo);
  std::array<float, 256> brightness{};
  // Filled for all 256 numbers, as a pixel may hold one past the palette; it takes the last
  // colour's brightness.
  for (int32_t i = 0; i < 256; ++i) brightness[size_t(i)] = p.Brightness(i);
  const std::vector<uint8_t>& in = *image.pixels;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const size_t i = size_t(y) * size_t(image.width) + size_t(x);
      if (in[i] == image.transparent) continue;
      const float b = brightness[in[i]];
      float v = span * (s.flag ? 1.0f - b : b);
      // Added before rounding, and always less than half a step, so it only decides which of two
      // neighbouring numbers a pixel gets.
      if (s.dither == 1) v += GradientBayerOffset(x, y);
      out[i] = uint8_t(lo + std::clamp(RoundAway(v), 0, hi - lo));
    }
}

void Rotate(const FilterImage& image, const FilterSettings& s, std::vector<uint8_t>& out) {
  std::vector<uint8_t> copy = *image.pixels;
  double cx = image.width * 0.5, cy = image.height * 0.5;
  if (image.selection && !image.selection->Empty()) {
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x)
        if (!image.selection->Inside(x, y)) copy[size_t(y) * size_t(image.width) + size_t(x)] = image.transparent;
    const IntRect& r = image.selection->bounds;
    // The bounds include their last column and row, hence the + 1: columns 0..1 have their middle
    // at 1.
    cx = (double(r.x0) + r.x1 + 1) * 0.5;
    cy = (double(r.y0) + r.y1 + 1) * 0.5;
  }
  out = RotatePixels(copy, image.width, image.height, s.a, cx, cy, s.flag, image.transparent);
}

void AutoShade(const FilterImage& image, const FilterSettings& s, const Palette& p, std::vector<uint8_t>& out) {
  const int32_t w = image.width, h = image.height;
  const float e = float(std::clamp(s.n, 1, 32));
  const std::vector<uint8_t>& in = *image.pixels;
  const size_t count = in.size();
  // Distance to the nearest unpainted pixel (or the border), by two passes.
  std::vector<float> d(count);
  // The large number means not reached yet; see-through pixels are the zeros from which distances
  // spread.
  for (size_t i = 0; i < count; ++i) d[i] = in[i] == image.transparent ? 0.0f : 1000000.0f;
  auto at = [&](int32_t x, int32_t y) { return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : d[size_t(y) * w + x]; };
  constexpr float kDiagonal = 1.4142f;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      float& v = d[size_t(y) * w + x];
      if (v == 0) continue;
      // The first pass looks only at neighbours already settled, left and above; the second runs
      // backwards for right and below. Swapping either scan direction would read unfinished
      // values.
      v = std::min({v, at(x - 1, y) + 1, at(x, y - 1) + 1, at(x - 1, y - 1) + kDiagonal, at(x + 1, y - 1) + kDiagonal});
    }
  for (int32_t y = h - 1; y >= 0; --y)
    for (int32_t x = w - 1; x >= 0; --x) {
      float& v = d[size_t(y) * w + x];
      if (v == 0) continue;
      v = std::min({v, at(x + 1, y) + 1, at(x, y + 1) + 1, at(x + 1, y + 1) + kDiagonal, at(x - 1, y + 1) + kDiagonal});
    }
  std::vector<float> height(count);
  for (size_t i = 0; i < count; ++i) {
    // Turns distance into a rounded edge shaped as a quarter circle, flat from `e` pixels inwards.
    // With e = 4, a distance of 2 gives t = 0.5 and height 0.866.
    const float t = 1.0f - std::min(d[i], e) / e;
    height[i] = std::sqrt(std::max(0.0f, 1.0f - t * t));
  }
  auto hAt = [&](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : height[size_t(y) * w + x];
  };
  const float a = s.a * kPi / 180.0f, ca = std::cos(a), sa = std::sin(a);
  constexpr float kHalfRoot = 0.7071f;
  std::vector<float> shade(count, 0.0f);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (in[i] == image.transparent) continue;
      const float gx = -(hAt(x + 1, y) - hAt(x - 1, y)) * e / 4, gy = -(hAt(x, y + 1) - hAt(x, y - 1)) * e / 4;
      // The surface normal against a light raised 45 degrees, less what a flat surface gets, so
      // flat areas score exactly 0. Rows count downwards, which is why the y term is subtracted:
      // angle 90 lights from the top. The brightest value is about 0.29, while shadows go much
      // deeper.
      shade[i] = (gx * ca * kHalfRoot - gy * sa * kHalfRoot + kHalfRoot) / std::sqrt(gx * gx + gy * gy + 1) - kHalfRoot;
    }
  if (s.flag) {
    // Lighten and darken the colours, then fit them back to the palette.
    const float amount = std::clamp(s.b, 0.0f, 10.0f);
    std::vector<float> rgb(count * 3);
    std::vector<uint8_t> mask(count);
    for (size_t i = 0; i < count; ++i) {
      const Rgb c = p.At(in[i]);
      const float f = amount * shade[i] * 0.5f + 1;
      rgb[i * 3] = c.r * f;
      rgb[i * 3 + 1] = c.g * f;
      rgb[i * 3 + 2] = c.b * f;
      // See-through pixels are left out of the fit and keep their number in `out`.
      mask[i] = in[i] != image.transparent;
    }
    std::vector<Rgb> palette(size_t(p.Size()));
    for (int32_t i = 0; i < p.Size(); ++i) palette[size_t(i)] = p.At(i);
    std::vector<uint8_t> fitted;
    FitRgbToPalette(rgb, mask, w, h, palette, image.transparent, DitherKind(std::clamp(s.dither, 0, 3)),
                    s.strength, fitted);
    for (size_t i = 0; i < count; ++i)
      if (mask[i] && i < fitted.size()) out[i] = fitted[i];
    return;
  }
  // Move along a colour ramp.
  int32_t lo = 0, hi = 0;
  Range(s, p, lo, hi);
  // The ramp is taken to grow lighter with rising numbers. With b = 16 there are 32 steps, so a
  // shade of 0.1 moves 5 up by 3 to 8, which a ramp of 3..7 holds at 7.
  const float steps = 2 * std::clamp(s.b, 0.0f, 16.0f);
  for (size_t i = 0; i < count; ++i) {
    const int32_t n = in[i];
    if (n == image.transparent || n < lo || n > hi) continue;
    out[i] = uint8_t(std::clamp(n + RoundAway(steps * shade[i]), lo, hi));
  }
}

}  // namespace

float GradientBayerOffset(int32_t x, int32_t y) {
  static constexpr int32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Centres the 16 thresholds on zero, from -0.46875 to 0.46875, so the average brightness is
  // kept. The `& 3` repeats the pattern every 4 pixels.
  return (float(kBayer[y & 3][x & 3]) + 0.5f) * 0.0625f - 0.5f;
}

bool ApplyFilterToColourNumbers(const FilterImage& image, const FilterSettings& settings,
                                std::vector<uint8_t>& out) {
  const int32_t kind = settings.kind;
  // Relies on the four kinds being numbered in a row with AutoShade last; the `default` below
  // depends on it.
  if (kind < int32_t(FilterKind::ReplaceColours) || kind > int32_t(FilterKind::AutoShade)) return false;
  const Palette p{image};
  const size_t count = size_t(std::max(image.width, 0)) * size_t(std::max(image.height, 0));
  if (!image.pixels || count == 0 || image.pixels->size() != count || p.Size() == 0) return false;
  // Only the size is checked. An `out` of the right size is taken to hold the copy already, and
  // stale contents would show through in skipped pixels.
  if (out.size() != count) out = *image.pixels;
  switch (FilterKind(kind)) {
    case FilterKind::ReplaceColours: ReplaceColours(image, settings, p, out); break;
    case FilterKind::GradientMap: GradientMap(image, settings, p, out); break;
    case FilterKind::Rotate: Rotate(image, settings, out); break;
    default: AutoShade(image, settings, p, out); break;
  }
  return true;
}

}  // namespace qrl
