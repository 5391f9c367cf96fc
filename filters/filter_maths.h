#pragma once
// The colour and pixel maths that the filter kinds share: float colours, the
// sRGB transfer functions, HSL, the blurs, box sums and the noise and
// halftone screens. Pure functions; the blurs run their passes on the worker
// pool and give the same bytes whatever the number of threads.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "base/large_pages.h"

namespace qrl {

// A colour as three floats on the scale 0..255, not clamped while filters
// work on it.
struct Rgbf {
  float r = 0, g = 0, b = 0;
  bool operator==(const Rgbf&) const = default;
};

// Storage that is not cleared first, preferring large pages, for passes that
// write every element before anything reads it. Throws std::bad_alloc when
// there is no memory for it.
using RgbfBuffer = std::unique_ptr<Rgbf[], FreeDeleter>;
using ByteBuffer = std::unique_ptr<uint8_t[], FreeDeleter>;
inline RgbfBuffer NewRgbfBuffer(size_t count) {
  MallocBuffer b = FreshBuffer(count * sizeof(Rgbf));
  if (!b) throw std::bad_alloc();
  return RgbfBuffer(reinterpret_cast<Rgbf*>(b.release()));
}
inline ByteBuffer NewByteBuffer(size_t count) {
  MallocBuffer b = FreshBuffer(count);
  if (!b) throw std::bad_alloc();
  return ByteBuffer(b.release());
}

// `v` held to lo..hi; not a number gives lo.
inline float ClampOrLow(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Luma on the 0..255 scale: 0.299 red + 0.587 green + 0.114 blue.
inline float Luma(const Rgbf& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// A value on 0..255 (clamped) into linear light 0..1 by the sRGB curve.
float FilterToLinear(float v);
// Linear light (negative taken as 0) back onto 0..255; not clamped above.
float FilterFromLinear(float linear);

// Hue (degrees, 0..360), saturation and lightness (0..1) of a colour.
struct Hsl {
  float h = 0, s = 0, l = 0;
};
Hsl RgbToHsl(const Rgbf& c);
// Hue in degrees, saturation and lightness 0..1, to a colour on 0..255.
Rgbf HslToRgb(float hue, float saturation, float lightness);
// (angle + 360) reduced by 360.
float ReduceHue(float degrees);

// The entry of a 256-byte table at a float position (clamped to 0..255,
// rounded half up).
float LookupByteTable(const std::array<uint8_t, 256>& table, float position);

// The 256-entry table of a Curves record's x, y points: the points clamped to
// 0..255 and sorted by x (of points with one x, the lowest y stays), joined
// by a monotone cubic that never overshoots them, flat before the first and
// after the last point; the identity with fewer than two points.
std::array<uint8_t, 256> CurveTable(const std::vector<float>& points);

// Box sums over a summed-area table of (width + 1) x (height + 1) entries of
// five doubles. The rectangle (inclusive) is clipped to the picture; an empty
// clip gives five zeros.
using AreaSums = std::array<double, 5>;
AreaSums SummedAreaBox(const std::vector<AreaSums>& table, int32_t width, int32_t height, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1);

// Film-grain noise in -1..1 (times 1.6 for value noise) at a pixel; the same
// for the same pixel, size, seed and channel on every call.
float GrainNoise(uint32_t x, uint32_t y, float size, uint32_t seed, uint32_t channel);

// The three halftone screens' (cosine, sine) pairs at angle, +30 and +60
// degrees (the angle clamped to 0..90).
std::array<std::array<float, 2>, 3> HalftoneAngles(float degrees);
// Whether a pixel is ink in a halftone screen of round dots (or lines) that
// covers `coverage` (0..1) of each cell.
bool HalftoneDot(int32_t x, int32_t y, float cell, float cosine, float sine, bool lines, float coverage);

// Three box blurs (a near-Gaussian) of radius round(radius), at least 1, over
// the masked pixels only; unmasked pixels keep their values and never reach a
// masked one. The caller bounds the radius (each column strip keeps a ring of
// rows as tall as the window). Does nothing when the sizes do not match.
void BlurRgb(std::vector<Rgbf>& pixels, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
             float radius);
// The same on width x height colours and mask bytes.
void BlurRgb(Rgbf* pixels, const uint8_t* mask, int32_t width, int32_t height, float radius);
// The same blur with the same floats, on a picture that `source` hands in
// and `sink` takes back a few rows at a time, colours and mask bytes (rows
// y0 .. y1 - 1, from worker threads, each row once; the sink may change the
// colours it is given), so that only a band of rows is ever held. `maskRow`
// writes row y's mask bytes, which `source` must repeat; it is called for
// every row first. False, and nothing called, when the picture is too short
// for the band to save memory.
bool BlurRgbStreamed(int32_t width, int32_t height, float radius,
                     const std::function<void(int32_t y, uint8_t* mask)>& maskRow,
                     const std::function<void(int32_t y0, int32_t y1, Rgbf* rows, uint8_t* masks)>& source,
                     const std::function<void(int32_t y0, int32_t y1, Rgbf* rows, const uint8_t* masks)>& sink);

// The instruction set the box blur's passes use, at most the machine's best:
// 0 plain, 1 AVX2, 2 AVX-512, -1 the best (tests; all give the same floats).
void OverrideBlurVectorLevel(int level);

// n 32-bit colours to float guns, and opacity bytes (1 where alpha is at
// least 128, else 0).
void RgbaToRgbf(const uint32_t* in, size_t n, Rgbf* out, uint8_t* opaque);
// The opacity bytes alone of n 32-bit colours (as RgbaToRgbf gives them).
void RgbaOpacity(const uint32_t* in, size_t n, uint8_t* opaque);
// n float colours back to 32-bit colours where `write` is nonzero: each gun
// rounded to the nearest byte (halves up) and clamped, not a number giving
// 0, with the alpha of `original`. Elsewhere `out` keeps its value, or with
// `fill` takes `original`'s. Uses OverrideBlurVectorLevel's instruction set.
void RgbfToRgba(const Rgbf* in, const uint8_t* write, const uint32_t* original, size_t n, uint32_t* out, bool fill);

// Edge-keeping smoothing: each masked pixel becomes the mean of the masked
// pixels of its (2 radius + 1)^2 window weighted by distance and by colour
// difference (spread). Radius 0 changes nothing; the radius is bounded to 16.
// Bands of rows run on the worker pool; the result does not depend on them.
void BilateralSmooth(std::vector<Rgbf>& pixels, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                     int32_t radius, float spread);

}  // namespace qrl
