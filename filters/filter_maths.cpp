#include "filters/filter_maths.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/hash.h"
#include "base/large_pages.h"
#include "base/worker_pool.h"
#include "palette/colour_convert.h"

namespace qrl {

float FilterToLinear(float v) {
  return SrgbToLinearF(std::clamp(v, 0.0f, 255.0f));
}

float FilterFromLinear(float linear) {
  const float x = std::max(linear, 0.0f);
  const float e = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
  return e * 255.0f;
}

Hsl RgbToHsl(const Rgbf& c) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl o;
  o.l = (mx + mn) / 2;
  if (mx == mn) return o;
  const float d = mx - mn;
  o.s = o.l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) o.h = 60 * ((g - b) / d + (b > g ? 6 : 0));
  else if (mx == g) o.h = 60 * ((b - r) / d + 2);
  else o.h = 60 * ((r - g) / d + 4);
  return o;
}

namespace {
float HueGun(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}
}  // namespace

Rgbf HslToRgb(float hue, float s, float l) {
  if (s <= 0) return {l * 255, l * 255, l * 255};
  const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  const float t = hue / 360.0f;
  return {HueGun(p, q, t + 1.0f / 3) * 255, HueGun(p, q, t) * 255, HueGun(p, q, t - 1.0f / 3) * 255};
}

float ReduceHue(float degrees) { return std::fmod(degrees + 360.0f, 360.0f); }

float LookupByteTable(const std::array<uint8_t, 256>& table, float position) {
  const float p = std::clamp(std::isnan(position) ? 0.0f : position, 0.0f, 255.0f) + 0.5f;
  return float(table[std::min(255, int(p))]);
}

std::array<uint8_t, 256> CurveTable(const std::vector<float>& points) {
  std::array<uint8_t, 256> table{};
  std::vector<std::pair<float, float>> p;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    auto clamp = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f); };
    p.emplace_back(clamp(points[i]), clamp(points[i + 1]));
  }
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end(), [](auto& a, auto& b) { return a.first == b.first; }), p.end());
  if (p.size() < 2) {
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    return table;
  }
  // A monotone cubic through the points (Fritsch-Carlson): secants, then
  // tangents limited so that no segment overshoots.
  const size_t n = p.size();
  std::vector<float> d(n - 1), m(n);
  for (size_t k = 0; k + 1 < n; ++k)
    d[k] = (p[k + 1].second - p[k].second) / std::max(p[k + 1].first - p[k].first, 0.000001f);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (size_t k = 1; k + 1 < n; ++k) m[k] = d[k - 1] * d[k] <= 0 ? 0.0f : (d[k - 1] + d[k]) / 2;
  for (size_t k = 0; k + 1 < n; ++k) {
    if (d[k] == 0) {
      m[k] = m[k + 1] = 0;
      continue;
    }
    const float a = m[k] / d[k], b = m[k + 1] / d[k], h = a * a + b * b;
    if (h > 9) {
      const float t = 3 / std::sqrt(h);
      m[k] = t * a * d[k];
      m[k + 1] = t * b * d[k];
    }
  }
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    const float x = float(i);
    float y;
    if (x <= p.front().first) {
      y = p.front().second;
    } else if (x >= p.back().first) {
      y = p.back().second;
    } else {
      while (k + 2 < n && x > p[k + 1].first) ++k;
      const float h = p[k + 1].first - p[k].first, t = (x - p[k].first) / h;
      const float t2 = t * t, t3 = t2 * t;
      y = (2 * t3 - 3 * t2 + 1) * p[k].second + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * p[k + 1].second +
          (t3 - t2) * h * m[k + 1];
    }
    const float rounded = y < 0 ? -std::floor(-y + 0.5f) : std::floor(y + 0.5f);
    table[size_t(i)] = uint8_t(std::clamp(rounded, 0.0f, 255.0f));
  }
  return table;
}

AreaSums SummedAreaBox(const std::vector<AreaSums>& t, int32_t width, int32_t height, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1) {
  AreaSums out{};
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width - 1);
  y1 = std::min(y1, height - 1);
  if (x1 < x0 || y1 < y0 || t.size() < size_t(width + 1) * size_t(height + 1)) return out;
  const size_t w = size_t(width) + 1;
  auto at = [&](int32_t x, int32_t y) -> const AreaSums& { return t[size_t(y) * w + size_t(x)]; };
  const AreaSums &a = at(x1 + 1, y1 + 1), &b = at(x1 + 1, y0), &c = at(x0, y1 + 1), &d = at(x0, y0);
  for (size_t k = 0; k < 5; ++k) out[k] = a[k] - b[k] - c[k] + d[k];
  return out;
}

float GrainNoise(uint32_t x, uint32_t y, float size, uint32_t seed, uint32_t channel) {
  const uint32_t k = seed * 0x2C6ACC7Cu - channel * 0x34E54CE1u;
  auto hash = [k](uint32_t ix, uint32_t iy) {
    const uint32_t v = MixBits(k ^ (ix * 0x8DA6B343u) ^ (iy * 0xD8163841u));
    return float(double(v >> 8) / 8388607.5 - 1.0);
  };
  if (!(size > 1)) return hash(x, y);
  const float fx = (float(x) + 0.5f) / size, fy = (float(y) + 0.5f) / size;
  const float flx = std::floor(fx), fly = std::floor(fy);
  const uint32_t ix = uint32_t(int64_t(flx)), iy = uint32_t(int64_t(fly));
  const float tx = fx - flx, ty = fy - fly;
  const float sx = (3 - 2 * tx) * tx * tx, sy = (3 - 2 * ty) * ty * ty;
  const float top = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * sx;
  const float bottom = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * sx;
  return (top + (bottom - top) * sy) * 1.6f;
}

std::array<std::array<float, 2>, 3> HalftoneAngles(float degrees) {
  const float a = std::clamp(std::isnan(degrees) ? 0.0f : degrees, 0.0f, 90.0f);
  std::array<std::array<float, 2>, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const float r = (a + 30.0f * float(i)) * 0.017453292f;
    out[size_t(i)] = {std::cos(r), std::sin(r)};
  }
  return out;
}

bool HalftoneDot(int32_t x, int32_t y, float cell, float cosine, float sine, bool lines, float coverage) {
  const float px = float(x) + 0.5f, py = float(y) + 0.5f;
  const float u = (py * sine + px * cosine) / cell;
  const float v = (py * cosine - px * sine) / cell;
  const float m = v - std::floor(v) - 0.5f;
  constexpr float kPi = 3.14159265f;
  if (lines) return coverage >= 1 || std::fabs(m) < coverage / 2;
  if (coverage <= 0.5f) {
    const float n = u - std::floor(u) - 0.5f;
    return m * m + n * n < coverage / kPi;
  }
  auto frac = [](float f) { return f - std::floor(f); };
  const float uu = frac(u + 0.5f) - 0.5f, vv = frac(v + 0.5f) - 0.5f;
  return !(uu * uu + vv * vv < (1 - coverage) / kPi);
}

void BlurRgb(std::vector<Rgbf>& pixels, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
             float radius) {
  if (width < 1 || height < 1) return;
  const size_t count = size_t(width) * size_t(height);
  if (pixels.size() != count || mask.size() < count) return;
  float rr = std::isnan(radius) ? 1.0f : std::round(radius);
  // A window wider than the picture gives the same sums, so the radius never
  // needs to exceed the larger side.
  rr = std::clamp(rr, 1.0f, float(std::max(width, height)));
  const int32_t r = int32_t(rr);
  std::vector<Rgbf> work;
  SizeBuffer(work, count);  // written whole by the first horizontal pass
  for (int pass = 0; pass < 3; ++pass) {
    ParallelFor(height, 8, [&](int first, int last) {
      for (int32_t y = first; y < last; ++y) {
        const Rgbf* in = &pixels[size_t(y) * size_t(width)];
        const uint8_t* m = &mask[size_t(y) * size_t(width)];
        Rgbf* out = &work[size_t(y) * size_t(width)];
        double sr = 0, sg = 0, sb = 0;
        int64_t n = 0;
        for (int32_t j = 0; j <= std::min(r, width - 1); ++j)
          if (m[j]) { sr += in[j].r; sg += in[j].g; sb += in[j].b; ++n; }
        for (int32_t j = 0; j < width; ++j) {
          out[j] = n > 0 ? Rgbf{float(sr / double(n)), float(sg / double(n)), float(sb / double(n))} : in[j];
          const int32_t enter = j + r + 1, leave = j - r;
          if (enter < width && m[enter]) { sr += in[enter].r; sg += in[enter].g; sb += in[enter].b; ++n; }
          if (leave >= 0 && m[leave]) { sr -= in[leave].r; sg -= in[leave].g; sb -= in[leave].b; --n; }
        }
      }
    });
    const int strips = (width + 63) / 64;
    ParallelFor(strips, 1, [&](int first, int last) {
      for (int s = first; s < last; ++s) {
        const int32_t c0 = s * 64, c1 = std::min(width, c0 + 64), cw = c1 - c0;
        std::vector<double> sr(size_t(cw), 0), sg(size_t(cw), 0), sb(size_t(cw), 0);
        std::vector<int64_t> n(size_t(cw), 0);
        auto add = [&](int32_t row, int sign) {
          const size_t base = size_t(row) * size_t(width);
          for (int32_t c = c0; c < c1; ++c) {
            if (!mask[base + size_t(c)]) continue;
            const Rgbf& p = work[base + size_t(c)];
            const size_t k = size_t(c - c0);
            sr[k] += sign * double(p.r);
            sg[k] += sign * double(p.g);
            sb[k] += sign * double(p.b);
            n[k] += sign;
          }
        };
        for (int32_t i = 0; i <= std::min(r, height - 1); ++i) add(i, 1);
        for (int32_t i = 0; i < height; ++i) {
          const size_t base = size_t(i) * size_t(width);
          for (int32_t c = c0; c < c1; ++c) {
            const size_t k = size_t(c - c0);
            if (!mask[base + size_t(c)] || n[k] <= 0) continue;
            const double d = double(n[k]);
            pixels[base + size_t(c)] = {float(sr[k] / d), float(sg[k] / d), float(sb[k] / d)};
          }
          if (i + r + 1 < height) add(i + r + 1, 1);
          if (i - r >= 0) add(i - r, -1);
        }
      }
    });
  }
}

void BilateralSmooth(std::vector<Rgbf>& pixels, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                     int32_t radius, float spread) {
  if (width < 1 || height < 1 || radius <= 0) return;
  const size_t count = size_t(width) * size_t(height);
  if (pixels.size() != count || mask.size() < count) return;
  radius = std::min(radius, 16);
  if (!(spread > 0)) spread = 1;
  const float s = float(radius) * 0.5f + 0.5f;
  const int32_t side = 2 * radius + 1;
  std::vector<float> weights(size_t(side) * size_t(side));
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx)
      weights[size_t(dy + radius) * size_t(side) + size_t(dx + radius)] =
          std::exp(-float(dx * dx + dy * dy) / (2 * s * s));
  const std::vector<Rgbf> copy = pixels;
  const float colourScale = 1.0f / (2 * spread * spread);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      if (!mask[at]) continue;
      const Rgbf c0 = copy[at];
      double wr = 0, wg = 0, wb = 0, wsum = 0;
      for (int32_t dy = -radius; dy <= radius; ++dy) {
        const int32_t yy = y + dy;
        if (yy < 0 || yy >= height) continue;
        for (int32_t dx = -radius; dx <= radius; ++dx) {
          const int32_t xx = x + dx;
          if (xx < 0 || xx >= width) continue;
          const size_t k = size_t(yy) * size_t(width) + size_t(xx);
          if (!mask[k]) continue;
          const Rgbf& c = copy[k];
          const float d2 = (c.r - c0.r) * (c.r - c0.r) + (c.g - c0.g) * (c.g - c0.g) + (c.b - c0.b) * (c.b - c0.b);
          const double w = double(weights[size_t(dy + radius) * size_t(side) + size_t(dx + radius)]) *
                           std::exp(-double(d2) * colourScale);
          wr += w * c.r;
          wg += w * c.g;
          wb += w * c.b;
          wsum += w;
        }
      }
      if (wsum > 0) pixels[at] = {float(wr / wsum), float(wg / wsum), float(wb / wsum)};
    }
  }
}

}  // namespace qrl
