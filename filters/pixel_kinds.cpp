/*
 * Carries out the individual effects in two families. RunPixelKind changes float colours and their
 * opacity mask in place, passing the two blur-based kinds to RunBlurKind, which needs just raw
 * buffers. RunColourNumberKind works on palette numbers and writes only the pixels it changes, so
 * the caller must fill `out` beforehand. Effects that look at neighbours read a copy, a table or
 * the untouched input, so pixels already done don't influence later ones. Sharpen, Noise and
 * FilmGrain don't clamp their results, so guns can leave them outside 0..255.
 */
#include "filters/pixel_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/worker_pool.h"
#include "filters/filter_maths.h"

namespace qrl {

namespace {

// Clamped before the conversion, so a huge setting can't overflow the integer. NaN gives the low
// end and halves round away from zero: 2.5 becomes 3.
int32_t RoundClamp(float v, int32_t lo, int32_t hi) {
  return std::isnan(v) ? lo : int32_t(std::clamp(std::round(v), float(lo), float(hi)));
}

// Widened before multiplying, so a large picture doesn't overflow 32 bits.
size_t At(int32_t x, int32_t y, int32_t w) { return size_t(y) * size_t(w) + size_t(x); }

// Moves each gun away from its blurred value. At amount 150, a gun of 100 over a blurred 90
// becomes 100 + 10 x 1.5 = 115. The blur works in place, so it is given a copy and the originals
// stay for the subtraction.
void Sharpen(const FilterSettings& s, Rgbf* px, const uint8_t* m, int32_t w, int32_t h) {
  const RgbfBuffer blurred = NewRgbfBuffer(size_t(w) * size_t(h));
  ParallelFor(h, 64, [&](int first, int last) {
    std::copy(px + size_t(first) * size_t(w), px + size_t(last) * size_t(w), blurred.get() + size_t(first) * size_t(w));
  });
  BlurRgb(blurred.get(), m, w, h, ClampOrLow(s.b, -1, float(kMaxFilterRadius)));
  const float amount = s.a / 100;
  ParallelFor(h, 64, [&](int first, int last) {
    for (size_t i = size_t(first) * size_t(w); i < size_t(last) * size_t(w); ++i) {
      Rgbf& v = px[i];
      const Rgbf& b = blurred[i];
      v = {v.r + (v.r - b.r) * amount, v.g + (v.g - b.g) * amount, v.b + (v.b - b.b) * amount};
    }
  });
}

// One generator runs through the whole picture, so the result depends on the order of pixels and
// of draws: splitting the loop among threads, or skipping see-through pixels, would change the
// noise for a given seed.
void Noise(const FilterSettings& s, std::vector<Rgbf>& px) {
  const float k = s.a * 1.275f;
  uint32_t state = 1u + s.seed * 2654435761u;
  auto draw = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    // An xorshift step, followed by a value from -1 to 1 in steps of 0.001.
    state ^= state << 5;
    return float(state % 2001u) / 1000.0f - 1.0f;
  };
  for (Rgbf& p : px) {
    // One draw shared by the three guns changes the brightness alone; three draws also change the
    // colour.
    if (s.flag) {
      const float v = draw() * k;
      p = {p.r + v, p.g + v, p.b + v};
    } else {
      p.r += draw() * k;
      p.g += draw() * k;
      p.b += draw() * k;
    }
  }
}

// Averages the opaque pixels of each block and rewrites the mask, so a block comes out wholly
// opaque or wholly see-through. Blocks at the right and bottom are cut off at the border, and
// their share is counted over the pixels they really have.
void Pixelate(const FilterSettings& s, std::vector<Rgbf>& px, std::vector<uint8_t>& m, int32_t w, int32_t h) {
  const int32_t size = std::clamp(s.n, 1, kMaxFilterRadius);
  for (int32_t by = 0; by < h; by += size)
    for (int32_t bx = 0; bx < w; bx += size) {
      const int32_t ex = std::min(w, bx + size), ey = std::min(h, by + size);
      int64_t total = 0, opaque = 0;
      double r = 0, g = 0, b = 0;
      for (int32_t y = by; y < ey; ++y)
        for (int32_t x = bx; x < ex; ++x) {
          ++total;
          const size_t i = At(x, y, w);
          if (!m[i]) continue;
          ++opaque;
          r += px[i].r;
          g += px[i].g;
          b += px[i].b;
        }
      // Exactly half is enough: 2 opaque pixels of 4 make the whole block opaque, and its
      // see-through pixels take the mean as well.
      const uint8_t becomes = 2 * opaque >= total;
      const Rgbf mean{float(r / double(std::max<int64_t>(opaque, 1))), float(g / double(std::max<int64_t>(opaque, 1))),
                      float(b / double(std::max<int64_t>(opaque, 1)))};
      for (int32_t y = by; y < ey; ++y)
        for (int32_t x = bx; x < ex; ++x) {
          const size_t i = At(x, y, w);
          m[i] = becomes;
          // A block with nothing opaque has no mean, so its colours stay; the max above only
          // avoids dividing by zero.
          if (opaque > 0) px[i] = mean;
        }
    }
}

void FilmGrain(const FilterSettings& s, std::vector<Rgbf>& px, int32_t w, int32_t h) {
  const float amount = ClampOrLow(s.a, 0, 100) * 0.64f, size = ClampOrLow(s.b, 1, 8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      Rgbf& p = px[At(x, y, w)];
      const float l = ClampOrLow(Luma(p) / 255, 0, 1);
      // Grain is strongest in the middle tones: brightness 0.5 gives 0.65 + 0.35 = 1, black and
      // white give 0.35. At the full setting that is 64 levels for mid-grey.
      const float amp = (2.6f * l * (1 - l) + 0.35f) * amount;
      if (s.flag) {
        // The last argument gives each gun its own pattern; the grey grain below uses number 0 for
        // all three.
        p.r += GrainNoise(uint32_t(x), uint32_t(y), size, s.seed, 1) * amp;
        p.g += GrainNoise(uint32_t(x), uint32_t(y), size, s.seed, 2) * amp;
        p.b += GrainNoise(uint32_t(x), uint32_t(y), size, s.seed, 3) * amp;
      } else {
        const float v = GrainNoise(uint32_t(x), uint32_t(y), size, s.seed, 0) * amp;
        p = {p.r + v, p.g + v, p.b + v};
      }
    }
}

// Darkens towards the corners for a positive amount and lightens for a negative one. The shape is
// fitted to the selection's bounding rectangle, or to the whole picture without one; the
// selection's outline isn't tested here.
void Vignette(const FilterSettings& s, std::vector<Rgbf>& px, const FilterImage& image) {
  const int32_t w = image.width, h = image.height;
  IntRect area{0, 0, w - 1, h - 1};
  if (image.selection && !image.selection->Empty()) area = image.selection->bounds.Intersect(area);
  if (area.Empty()) return;
  const float amount = ClampOrLow(s.a, -100, 100) / 100, clear = ClampOrLow(s.b, 0, 100) / 100;
  const float soft = ClampOrLow(s.c, 0, 100) / 100;
  // The 0.02 keeps the fade from having no width, as it is divided by below.
  const float width = std::max(soft * (1 - clear) + 0.02f, 0.02f);
  const float hx = std::max(float(area.x1 - area.x0 + 1) * 0.5f, 0.5f);
  const float hy = std::max(float(area.y1 - area.y0 + 1) * 0.5f, 0.5f);
  for (int32_t y = area.y0; y <= area.y1; ++y)
    for (int32_t x = area.x0; x <= area.x1; ++x) {
      // Measured at pixel centres, so the two sides match: in an area 4 wide, u runs from -0.75 to
      // 0.75.
      const float u = (float(x) + 0.5f - float(area.x0) - hx) / hx, v = (float(y) + 0.5f - float(area.y0) - hy) / hy;
      // Halving the sum makes the corner of the area 1 and the middle of a side about 0.71.
      const float d = std::sqrt((u * u + v * v) * 0.5f);
      const float t = ClampOrLow((d - clear) / width, 0, 1);
      // Smoothstep: the fade starts and ends without a visible kink, and t = 0.5 gives half the
      // amount.
      const float e = (3 - 2 * t) * t * t * std::fabs(amount);
      // Untouched pixels skip the trip to linear light and back, which could alter them slightly.
      if (!(e > 0)) continue;
      Rgbf& p = px[At(x, y, w)];
      auto gun = [&](float& g) {
        const float lin = FilterToLinear(g);
        // Works on linear light, where darkening scales towards 0 and lightening closes a share e
        // of the gap to 1.
        g = FilterFromLinear(amount > 0 ? (1 - e) * lin : lin + (1 - lin) * e);
      };
      gun(p.r);
      gun(p.g);
      gun(p.b);
    }
}

// Gives each pixel the mean of whichever of four boxes around it varies least, which flattens
// texture but keeps edges, because a box lying across an edge varies more. The table of running
// sums makes the cost per pixel independent of the radius.
void OilPaint(const FilterSettings& s, std::vector<Rgbf>& px, const std::vector<uint8_t>& m, int32_t w, int32_t h) {
  const int32_t r = std::clamp(s.n, 1, 8);
  const size_t tw = size_t(w) + 1;
  // An extra blank row and column stand before the picture, so the first real row and column need
  // no special case.
  std::vector<AreaSums> table(tw * (size_t(h) + 1), AreaSums{});
  for (int32_t y = 0; y < h; ++y) {
    AreaSums row{};
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = At(x, y, w);
      if (m[i]) {
        const Rgbf& p = px[i];
        // Slots: opaque count, sums of red, green and blue, and the sum of the squares of all
        // three.
        row[0] += 1;
        row[1] += p.r;
        row[2] += p.g;
        row[3] += p.b;
        row[4] += double(p.r) * p.r + double(p.g) * p.g + double(p.b) * p.b;
      }
      const AreaSums& above = table[size_t(y) * tw + size_t(x) + 1];
      AreaSums& cell = table[(size_t(y) + 1) * tw + size_t(x) + 1];
      for (size_t k = 0; k < 5; ++k) cell[k] = above[k] + row[k];
    }
  }
  std::vector<Rgbf> out = px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = At(x, y, w);
      if (!m[i]) continue;
      // The boxes share the centre pixel as a corner and can run past the picture's borders, so
      // the size goes along to the lookup.
      const int32_t boxes[4][4] = {{x - r, y - r, x, y}, {x, y - r, x + r, y}, {x - r, y, x, y + r}, {x, y, x + r, y + r}};
      double best = 0;
      bool have = false;
      for (const auto& b : boxes) {
        const AreaSums sum = SummedAreaBox(table, w, h, b[0], b[1], b[2], b[3]);
        if (sum[0] < 1) continue;
        const double mr = sum[1] / sum[0], mg = sum[2] / sum[0], mb = sum[3] / sum[0];
        // The mean of the squares less the square of the mean, added up over the guns.
        const double var = sum[4] / sum[0] - (mr * mr + mg * mg + mb * mb);
        if (!have || var < best) {
          best = var;
          have = true;
          out[i] = {float(mr), float(mg), float(mb)};
        }
      }
    }
  px = std::move(out);
}

// The Sobel magnitude of a value a pixel over the 3 x 3 window; a neighbour
// outside the picture or not opaque counts as the centre.
float Sobel(const std::vector<float>& v, const std::vector<uint8_t>& m, int32_t w, int32_t h, int32_t x, int32_t y) {
  const float c = v[At(x, y, w)];
  auto val = [&](int32_t dx, int32_t dy) {
    const int32_t xx = x + dx, yy = y + dy;
    if (xx < 0 || yy < 0 || xx >= w || yy >= h || !m[At(xx, yy, w)]) return c;
    return v[At(xx, yy, w)];
  };
  const float gx = (2 * val(1, 0) + val(1, -1) + val(1, 1)) - (2 * val(-1, 0) + val(-1, -1) + val(-1, 1));
  const float gy = (2 * val(0, 1) + val(-1, 1) + val(1, 1)) - (2 * val(0, -1) + val(-1, -1) + val(1, -1));
  return std::sqrt(gx * gx + gy * gy);
}

// Smooths first, then takes the brightness, so both the tone bands and the outlines follow the
// smoothed picture. The brightness is kept apart from the colours, so a line drawn on one pixel
// isn't seen as an edge by the next.
void Toon(const FilterSettings& s, std::vector<Rgbf>& px, const std::vector<uint8_t>& m, int32_t w, int32_t h) {
  const int32_t smoothing = RoundClamp(s.c, 0, 4);
  if (smoothing > 0) BilateralSmooth(px, m, w, h, smoothing, 30);
  const float tones = float(std::clamp(s.n, 2, 8)), outlines = ClampOrLow(s.a, 0, 100);
  // A higher outline setting lowers the bar: 100 gives 8, 50 gives 68.
  const float lineFactor = 1 - ClampOrLow(s.b, 0, 100) / 100, threshold = (100 - outlines) * 1.2f + 8;
  std::vector<float> luma(px.size());
  for (size_t i = 0; i < px.size(); ++i) luma[i] = Luma(px[i]);
  std::vector<Rgbf> out = px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = At(x, y, w);
      if (!m[i]) continue;
      const float l = luma[i];
      // Each tone is the middle of its band. With 4 tones, brightness 100 falls in band 1 and
      // becomes 1.5 / 4 x 255 = 95.6; 255 would land in band 4, so it is held to band 3.
      const float q = (std::min(std::floor(ClampOrLow(l, 0, 255) / 255 * tones), tones - 1) + 0.5f) / tones * 255;
      Rgbf& o = out[i];
      // Scaling the three guns alike keeps the hue until one reaches 255. Near black the division
      // would blow up, so the tone is used as a grey.
      if (l > 0.5f) o = {std::min(255.0f, o.r * q / l), std::min(255.0f, o.g * q / l), std::min(255.0f, o.b * q / l)};
      else o = {q, q, q};
      // The quarter turns the Sobel sum of a plain step back into levels. The test for outlines
      // above 0 is needed because strong edges can pass even the highest threshold.
      if (outlines > 0 && Sobel(luma, m, w, h, x, y) * 0.25f > threshold)
        o = {o.r * lineFactor, o.g * lineFactor, o.b * lineFactor};
    }
  px = std::move(out);
}

// Draws on white paper, either lines where the blurred grey has edges (n = 1) or pencil shading
// where a pixel is darker than its blurred surroundings.
void Sketch(const FilterSettings& s, std::vector<Rgbf>& px, const std::vector<uint8_t>& m, int32_t w, int32_t h) {
  std::vector<Rgbf> grey(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    const float y = Luma(px[i]);
    grey[i] = {y, y, y};
  }
  std::vector<Rgbf> blurred = grey;
  BlurRgb(blurred, m, w, h, ClampOrLow(s.a, 1, 16));
  const float detail = ClampOrLow(s.b, 0, 100);
  std::vector<float> blurredGrey;
  if (s.n == 1) {
    blurredGrey.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) blurredGrey[i] = blurred[i].r;
  }
  std::vector<Rgbf> out = px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = At(x, y, w);
      if (!m[i]) continue;
      float value;
      if (s.n == 1) {
        value = Sobel(blurredGrey, m, w, h, x, y) * 0.25f > (100 - detail) * 0.6f + 4 ? 0.0f : 255.0f;
      } else {
        // A flat area divides by itself and gives white paper. The floor of 1 avoids dividing by
        // zero in black areas.
        value = std::min(255.0f, grey[i].r * 255 / std::max(1.0f, blurred[i].r));
        // More detail darkens the strokes: grey 100 over blurred 125 gives 204, and at detail 20
        // the exponent 2 makes that 163.
        value = 255 * std::pow(value / 255, detail / 20 + 1);
      }
      // White paper keeps the pixel's own colour and black strokes stay black.
      if (s.flag) out[i] = {value * px[i].r / 255, value * px[i].g / 255, value * px[i].b / 255};
      else out[i] = {value, value, value};
    }
  px = std::move(out);
}

// Each pixel depends on its own colour and position alone, so the picture can be changed in place.
void Halftone(const FilterSettings& s, std::vector<Rgbf>& px, const std::vector<uint8_t>& m, int32_t w, int32_t h) {
  const float cell = ClampOrLow(s.a, 3, 32);
  const auto dirs = HalftoneAngles(ClampOrLow(s.b, 0, 90));
  const bool lines = s.n == 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = At(x, y, w);
      if (!m[i]) continue;
      Rgbf& p = px[i];
      if (s.flag) {
        // Each gun has its own screen angle, and ink turns that gun off.
        auto gun = [&](float v, int k) {
          const float cov = 1 - ClampOrLow(v, 0, 255) / 255;
          return HalftoneDot(x, y, cell, dirs[size_t(k)][0], dirs[size_t(k)][1], lines, cov) ? 0.0f : 255.0f;
        };
        p = {gun(p.r, 0), gun(p.g, 1), gun(p.b, 2)};
      } else {
        // The share to be inked: black 1, white 0.
        const float cov = 1 - ClampOrLow(Luma(p), 0, 255) / 255;
        const float v = HalftoneDot(x, y, cell, dirs[0][0], dirs[0][1], lines, cov) ? 0.0f : 255.0f;
        p = {v, v, v};
      }
    }
}

void PosteriseSmoothly(const FilterSettings& s, std::vector<Rgbf>& px, const std::vector<uint8_t>& m, int32_t w,
                       int32_t h) {
  const int32_t smoothing = RoundClamp(s.c, 0, 6);
  if (smoothing > 0) BilateralSmooth(px, m, w, h, smoothing, ClampOrLow(s.a, 5, 100));
  const float levels = float(std::clamp(s.n, 2, 16));
  // Rounds to evenly spaced levels that include both ends. With 4 levels they are 0, 85, 170 and
  // 255, and 100 goes to 85. At least 2 levels keeps the divisor above zero.
  auto gun = [&](float& v) { v = std::floor(ClampOrLow(v, 0, 255) / 255 * (levels - 1) + 0.5f) / (levels - 1) * 255; };
  for (size_t i = 0; i < px.size(); ++i)
    if (m[i]) { gun(px[i].r); gun(px[i].g); gun(px[i].b); }
  if (!s.flag) return;
  // The stray-pixel pass reads this copy; reading `px` would let one replaced pixel decide its
  // neighbours.
  const std::vector<Rgbf> copy = px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = At(x, y, w);
      if (!m[i]) continue;
      std::array<Rgbf, 8> got;
      size_t n = 0;
      bool same = false;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t xx = x + dx, yy = y + dy;
          if ((dx == 0 && dy == 0) || xx < 0 || yy < 0 || xx >= w || yy >= h || !m[At(xx, yy, w)]) continue;
          const Rgbf& c = copy[At(xx, yy, w)];
          // Exact float comparison works because equal levels come out of the same formula.
          same = same || c == copy[i];
          got[n++] = c;
        }
      // A pixel stays if a neighbour matches it or if it has no opaque neighbour to copy.
      if (same || n == 0) continue;
      size_t bestCount = 0;
      for (size_t a = 0; a < n; ++a) {
        const size_t count = size_t(std::count(got.begin(), got.begin() + ptrdiff_t(n), got[a]));
        // Strictly more, so the colour met first in reading order wins a tie.
        if (count > bestCount) {
          bestCount = count;
          px[i] = got[a];
        }
      }
    }
}

}  // namespace

// Returns false, with the pixels untouched, for a kind it doesn't handle.
bool RunBlurKind(const FilterSettings& s, Rgbf* px, const uint8_t* m, int32_t w, int32_t h) {
  switch (FilterKind(s.kind)) {
    case FilterKind::Blur: BlurRgb(px, m, w, h, ClampOrLow(s.a, -1, float(kMaxFilterRadius))); return true;
    case FilterKind::Sharpen: Sharpen(s, px, m, w, h); return true;
    default: return false;
  }
}

// Expects `px` and `m` to hold width x height entries each. A kind not listed leaves both as they
// are.
void RunPixelKind(const FilterSettings& s, std::vector<Rgbf>& px, std::vector<uint8_t>& m, const FilterImage& image) {
  const int32_t w = image.width, h = image.height;
  switch (FilterKind(s.kind)) {
    case FilterKind::Blur:
    case FilterKind::Sharpen: RunBlurKind(s, px.data(), m.data(), w, h); break;
    case FilterKind::Noise: Noise(s, px); break;
    case FilterKind::Pixelate: Pixelate(s, px, m, w, h); break;
    case FilterKind::FilmGrain: FilmGrain(s, px, w, h); break;
    case FilterKind::Vignette: Vignette(s, px, image); break;
    case FilterKind::SmoothKeepingEdges:
      BilateralSmooth(px, m, w, h, std::clamp(s.n, 1, 6), ClampOrLow(s.a, 5, 100));
      break;
    case FilterKind::OilPaint: OilPaint(s, px, m, w, h); break;
    case FilterKind::Toon: Toon(s, px, m, w, h); break;
    case FilterKind::Sketch: Sketch(s, px, m, w, h); break;
    case FilterKind::Halftone: Halftone(s, px, m, w, h); break;
    case FilterKind::PosteriseSmoothly: PosteriseSmoothly(s, px, m, w, h); break;
    default: break;
  }
}

// ---- The kinds on colour numbers ----

namespace {

// Reading order matters: growing copies the first neighbour found that isn't background, so
// reordering the table changes which colour spreads.
constexpr int32_t kOrder8[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr int32_t kOrder4[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

// Moves the border of the painted area by one pixel a pass. `work` tracks the shape and `out` the
// picture, and they differ when shrinking with a pen: the rim is coloured in `out` but becomes
// background in `work`, so that the next pass reaches further in.
void GrowOrShrink(const FilterImage& image, std::vector<uint8_t>& out, int32_t passes, bool grow, bool eight,
                  int pen /* -1: copy a neighbour (grow) or background (shrink) */) {
  const int32_t w = image.width, h = image.height;
  const uint8_t bg = image.transparent;
  std::vector<uint8_t> work(image.pixels->begin(), image.pixels->begin() + ptrdiff_t(size_t(w) * size_t(h)));
  const int32_t(*order)[2] = eight ? kOrder8 : kOrder4;
  const int count = eight ? 8 : 4;
  for (int32_t pass = 0; pass < passes; ++pass) {
    // Neighbours are read from `work` and changes go to `next`; with a single buffer a new pixel
    // would feed the next and spread across the picture in one pass.
    std::vector<uint8_t> next = work;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = At(x, y, w);
        if (grow) {
          if (work[i] != bg) continue;
          for (int k = 0; k < count; ++k) {
            const int32_t xx = x + order[k][0], yy = y + order[k][1];
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            const uint8_t v = work[At(xx, yy, w)];
            if (v == bg) continue;
            next[i] = out[i] = pen >= 0 ? uint8_t(pen) : v;
            break;
          }
        } else {
          if (work[i] == bg) continue;
          bool edge = false;
          for (int k = 0; k < count && !edge; ++k) {
            const int32_t xx = x + order[k][0], yy = y + order[k][1];
            // Outside the picture counts as background, so art touching the border is eaten from
            // there too.
            edge = xx < 0 || yy < 0 || xx >= w || yy >= h || work[At(xx, yy, w)] == bg;
          }
          if (!edge) continue;
          next[i] = bg;
          out[i] = pen >= 0 ? uint8_t(pen) : bg;
        }
      }
    work = std::move(next);
  }
}

void DropShadow(const FilterSettings& s, const FilterImage& image, std::vector<uint8_t>& out) {
  const int32_t w = image.width, h = image.height;
  const std::vector<uint8_t>& in = *image.pixels;
  const uint8_t pen = uint8_t(std::clamp(s.colour, 0, 255));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Looks back from the shadow to what casts it: with dx = 2, pixel 7 asks pixel 5. 64 bits
      // keep extreme offsets from overflowing.
      const int64_t sx = int64_t(x) - s.dx, sy = int64_t(y) - s.dy;
      if (in[At(x, y, w)] != image.transparent || sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      // Tests the input, not `out`, so a shadow never casts another.
      if (in[At(int32_t(sx), int32_t(sy), w)] != image.transparent) out[At(x, y, w)] = pen;
    }
}

// Replaces stray pixels by the commonest other colour around them. The see-through number is
// treated like any other, so a lone dot can vanish and a lone hole can fill.
void CleanUp(const FilterSettings& s, const FilterImage& image, std::vector<uint8_t>& out) {
  const int32_t w = image.width, h = image.height;
  const std::vector<uint8_t>& in = *image.pixels;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t own = in[At(x, y, w)];
      std::array<uint8_t, 8> got{};
      int n = 0, same = 0;
      for (const auto& d : kOrder8) {
        const int32_t xx = x + d[0], yy = y + d[1];
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
        got[size_t(n++)] = in[At(xx, yy, w)];
        same += got[size_t(n - 1)] == own;
      }
      // With n at 1 or more, a pixel with a single matching neighbour is stray too, so pairs are
      // removed as well.
      const bool stray = same == 0 || (s.n >= 1 && same <= 1);
      if (!stray || n == 0) continue;
      int best = -1, bestCount = 0;
      for (int k = 0; k < n; ++k) {
        if (got[size_t(k)] == own) continue;
        const int c = int(std::count(got.begin(), got.begin() + n, got[size_t(k)]));
        // On a tie the lower colour number wins, whatever the order of the neighbours.
        if (c > bestCount || (c == bestCount && got[size_t(k)] < best)) {
          bestCount = c;
          best = got[size_t(k)];
        }
      }
      // Still -1 when the neighbours all share the pixel's own colour, as in a picture of two
      // equal pixels with n = 1.
      if (best >= 0) out[At(x, y, w)] = uint8_t(best);
    }
}

}  // namespace

// Needs image.pixels with width x height entries. False means the kind isn't one of these and
// `out` is untouched.
bool RunColourNumberKind(const FilterSettings& s, const FilterImage& image, std::vector<uint8_t>& out) {
  switch (FilterKind(s.kind)) {
    case FilterKind::Outline:
      // With the flag off the pen goes on the background around the art; with it on, the art's own
      // rim is recoloured.
      GrowOrShrink(image, out, std::clamp(s.n, 1, 16), !s.flag, s.eight, std::clamp(s.colour, 0, 255));
      return true;
    case FilterKind::GrowOrShrink: {
      // Widened first, because the lowest 32-bit number has no positive counterpart in 32 bits.
      // Zero makes no passes.
      const int32_t passes = int32_t(std::min<int64_t>(std::llabs(int64_t(s.n)), 16));
      GrowOrShrink(image, out, passes, s.n > 0, s.eight, -1);
      return true;
    }
    case FilterKind::DropShadow: DropShadow(s, image, out); return true;
    case FilterKind::CleanUpStrayPixels: CleanUp(s, image, out); return true;
    default: return false;
  }
}

}  // namespace qrl
