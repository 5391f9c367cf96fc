/*
 * Keeps a canvas of linear float triples and blends soft dabs into it by one of three models. Dab
 * converts its colour to linear once, then mixes each covered pixel directly, through Oklab, or
 * through SpectralMix, which works on reflectance curves. Reading goes the other way: PixelSrgb
 * turns a stored pixel into bytes, and both line samplers build on it. Load and Dab raise
 * changeCount, so a holder of the canvas can tell that it may have changed.
 */
#include "palette/mixing_surface.h"

#include <algorithm>
#include <cmath>

#include "palette/colour_convert.h"
#include "palette/pigment_curves.h"

namespace qrl {

namespace {

// Takes Oklab values in a Lab: the first matrix gives cube-rooted cone responses, cubing undoes
// the root, and the second matrix leads to linear RGB. A blend of two valid colours can fall
// outside the RGB range, hence the clamp.
LinearRgb FromOklab(const Lab& c) {
  double l = c.l + 0.3963377774 * c.a + 0.2158037573 * c.b;
  double m = c.l - 0.1055613458 * c.a - 0.0638541728 * c.b;
  double s = c.l - 0.0894841775 * c.a - 1.291485548 * c.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return {unit(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          unit(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          unit(-0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s)};
}

// Floor for reflectances: the Kubelka-Munk ratio in SpectralMix divides by the reflectance, so 0
// must not occur.
constexpr double kEpsilon = 2.220446049250313e-16;

}  // namespace

Reflectance ReflectanceFromRgb(const LinearRgb& colour) {
  double r = colour.r, g = colour.g, b = colour.b;
  const double white = std::min({r, g, b});
  r -= white;
  g -= white;
  b -= white;
  // Once white is taken out, one channel is 0, so at most one two-channel part and one
  // single-channel part remain. For (0.2, 0.5, 0.1): white 0.1, yellow 0.1, green 0.3, which add
  // back to the colour. The order must match the rows of kBaseCurves.
  const double parts[7] = {white,
                           std::min(g, b),
                           std::min(r, b),
                           std::min(r, g),
                           std::max(0.0, std::min(r - b, r - g)),
                           std::max(0.0, std::min(g - b, g - r)),
                           std::max(0.0, std::min(b - g, b - r))};
  Reflectance curve{};
  for (int w = 0; w < spectral::kWaves; ++w) {
    double v = 0;
    for (int k = 0; k < 7; ++k) v += parts[k] * spectral::kBaseCurves[k][w];
    curve[size_t(w)] = std::max(v, kEpsilon);
  }
  return curve;
}

// Row 1 of the matching table sums to 1, so a fully reflecting curve has luminance 1.
double SpectralLuminance(const Reflectance& curve) {
  double y = 0;
  for (int w = 0; w < spectral::kWaves; ++w) y += curve[size_t(w)] * spectral::kColourMatching[1][w];
  return std::max(y, kEpsilon);
}

LinearRgb SpectralMix(const LinearRgb& a, double weightA, const LinearRgb& b, double weightB) {
  const Reflectance ra = ReflectanceFromRgb(a), rb = ReflectanceFromRgb(b);
  // Luminance scales the concentration, so at equal weights the darker paint counts for less. A
  // weight of 0 removes its paint entirely.
  const double ca = SpectralLuminance(ra) * weightA * weightA;
  const double cb = SpectralLuminance(rb) * weightB * weightB;
  // With both weights 0 the floor avoids 0 / 0; the ratio is then 0 and the reflectance 1 at every
  // wavelength.
  const double total = std::max(ca + cb, 1e-12);
  // The ratio of absorption to scattering for a reflectance. These ratios, unlike reflectances,
  // mix in proportion to concentration; the square-root formula in the loop is the inverse. For r
  // = 0.5 the ratio is 0.25, and 1.25 - sqrt(0.0625 + 0.5) = 0.5 again.
  auto ks = [](double r) { return (1 - r) * (1 - r) / (2 * r); };
  double xyz[3] = {0, 0, 0};
  for (int w = 0; w < spectral::kWaves; ++w) {
    const double mixed = (ks(rb[size_t(w)]) * cb + ks(ra[size_t(w)]) * ca) / total;
    const double reflectance = 1 + mixed - std::sqrt(mixed * mixed + 2 * mixed);
    for (int k = 0; k < 3; ++k) xyz[k] += spectral::kColourMatching[k][w] * reflectance;
  }
  double rgb[3];
  for (int k = 0; k < 3; ++k) {
    const double* m = spectral::kXyzToRgb[k];
    rgb[k] = std::clamp(m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2], 0.0, 1.0);
  }
  return {rgb[0], rgb[1], rgb[2]};
}

const char* MixModelName(MixModel model) {
  switch (model) {
    case MixModel::Light: return "Mix like light";
    case MixModel::Eye: return "Mix like the eye sees";
    case MixModel::Paint: return "Mix like paint";
  }
  return "";
}

bool FloatRgbCanvas::Load(int32_t newWidth, int32_t newHeight, const std::vector<Rgb>& colours) {
  // The sign checks come first because a negative size would turn into a huge size_t. Nothing is
  // written until all checks pass.
  if (newWidth <= 0 || newHeight <= 0 || colours.size() != size_t(newWidth) * size_t(newHeight)) return false;
  width = newWidth;
  height = newHeight;
  pixels.resize(colours.size() * 3);
  for (size_t i = 0; i < colours.size(); ++i) {
    pixels[i * 3] = SrgbToLinearF(colours[i].r);
    pixels[i * 3 + 1] = SrgbToLinearF(colours[i].g);
    pixels[i * 3 + 2] = SrgbToLinearF(colours[i].b);
  }
  ++changeCount;
  return true;
}

void FloatRgbCanvas::Dab(double cx, double cy, double radius, Rgb colour, double strength) {
  const float c[3] = {SrgbToLinearF(colour.r), SrgbToLinearF(colour.g), SrgbToLinearF(colour.b)};
  const double r = std::max(radius, 0.5);
  const double s = std::clamp(strength, 0.0, 1.0);
  const Lab cLab = RgbToOklab(c[0], c[1], c[2]);
  // The box is clipped to the surface. A dab wholly outside gives an empty range, so no pixel is
  // touched, though changeCount still rises.
  const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(cx - r)));
  const int64_t x1 = std::min<int64_t>(int64_t(std::ceil(cx + r)), width - 1);
  const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(cy - r)));
  const int64_t y1 = std::min<int64_t>(int64_t(std::ceil(cy + r)), height - 1);
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      // Distance is measured to the pixel's centre, in units of the radius.
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
      if (d >= 1) continue;
      // The weight falls smoothly from s at the centre to 0 at the rim, so dabs have no hard edge:
      // halfway out it is 0.75 * 0.75 = 0.5625 of s.
      double w = (1 - d * d) * (1 - d * d) * s;
      float* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (mode == int32_t(MixModel::Eye)) {
        Lab pLab = RgbToOklab(p[0], p[1], p[2]);
        Lab mixed{pLab.l + w * (cLab.l - pLab.l), pLab.a + w * (cLab.a - pLab.a), pLab.b + w * (cLab.b - pLab.b)};
        LinearRgb out = FromOklab(mixed);
        p[0] = float(out.r);
        p[1] = float(out.g);
        p[2] = float(out.b);
      } else if (mode == int32_t(MixModel::Paint)) {
        // SpectralMix squares these weights, so w = 0.5 gives both paints the same factor and
        // leaves the balance to their luminances.
        LinearRgb out = SpectralMix({p[0], p[1], p[2]}, 1 - w, {c[0], c[1], c[2]}, w);
        p[0] = float(out.r);
        p[1] = float(out.g);
        p[2] = float(out.b);
      } else {
        // Any mode other than Eye and Paint blends as light.
        for (int k = 0; k < 3; ++k) p[k] = float(p[k] + w * (c[k] - p[k]));
      }
    }
  ++changeCount;
}

LinearRgb FloatRgbCanvas::AverageAround(double x, double y, double radius) const {
  const double r = std::max(radius, 0.5);
  const int64_t row0 = std::max<int64_t>(0, int64_t(std::trunc(y - r)));
  const int64_t row1 = std::min<int64_t>(int64_t(std::trunc(y + r)), height - 1);
  const int64_t col0 = std::max<int64_t>(0, int64_t(std::trunc(x - r)));
  const int64_t col1 = std::min<int64_t>(int64_t(std::trunc(x + r)), width - 1);
  double sum[3] = {0, 0, 0}, total = 0;
  for (int64_t py = row0; py <= row1; ++py)
    for (int64_t px = col0; px <= col1; ++px) {
      double d = std::hypot(px + 0.5 - x, py + 0.5 - y) / r;
      if (d >= 1) continue;
      // A plain cone, unlike the smoother falloff in Dab; dividing by the total makes the weights
      // add up to 1 even where the surface cuts the circle.
      double w = 1 - d;
      const float* p = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 3];
      for (int k = 0; k < 3; ++k) sum[k] += w * p[k];
      total += w;
    }
  // An empty LinearRgb is white by its default members.
  if (total <= 0) return {};
  return {sum[0] / total, sum[1] / total, sum[2] / total};
}

Rgb FloatRgbCanvas::PixelSrgb(int32_t x, int32_t y) const {
  // The fields are public, so size and buffer may disagree; white is returned rather than reading
  // past the end.
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 3) return {255, 255, 255};
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const float* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
  return {LinearToSrgbByte(p[0]), LinearToSrgbByte(p[1]), LinearToSrgbByte(p[2])};
}

namespace {
// Clamps before the cast, since converting a double beyond the int32_t range is undefined.
int32_t Floor32(double v) { return int32_t(std::clamp(std::floor(v), -2147483648.0, 2147483647.0)); }
}  // namespace

std::vector<Rgb> FloatRgbCanvas::SampleLine(double x0, double y0, double x1, double y1, int32_t count) const {
  // At least two samples keep count - 1 above 0 in the division below.
  if (count < 3) count = 2;
  std::vector<Rgb> out;
  for (int32_t i = 0; i < count; ++i) {
    double t = double(i) / double(count - 1);
    out.push_back(PixelSrgb(Floor32(x0 + t * (x1 - x0)), Floor32(y0 + t * (y1 - y0))));
  }
  return out;
}

// Walks the line in 257 places and records the Oklab distance covered up to each, then picks the
// places where that running length comes closest to equal shares of the whole.
std::vector<Rgb> FloatRgbCanvas::SampleLineEvenly(double x0, double y0, double x1, double y1, int32_t count) const {
  if (count < 3) count = 2;
  constexpr int kSamples = 257;
  std::vector<Rgb> colours(kSamples);
  std::vector<double> length(kSamples, 0);
  Lab last{};
  for (int i = 0; i < kSamples; ++i) {
    double t = i / 256.0;
    int32_t x = Floor32(x0 + t * (x1 - x0)), y = Floor32(y0 + t * (y1 - y0));
    colours[size_t(i)] = PixelSrgb(x, y);
    Lab lab{};
    // Same guard as in PixelSrgb. If it fails, every lab stays 0, the length stays 0 and plain
    // sampling takes over below.
    if (width > 0 && height > 0 && pixels.size() >= size_t(width) * size_t(height) * 3) {
      const float* p = &pixels[(size_t(std::clamp(y, 0, height - 1)) * size_t(width) + size_t(std::clamp(x, 0, width - 1))) * 3];
      lab = RgbToOklab(p[0], p[1], p[2]);
    }
    if (i > 0) length[size_t(i)] = length[size_t(i) - 1] + std::hypot(lab.l - last.l, lab.a - last.a, lab.b - last.b);
    last = lab;
  }
  const double whole = length.back();
  // On a line of one colour there is no distance to share out, so even spacing by position is
  // used.
  if (whole <= 1e-9) return SampleLine(x0, y0, x1, y1, count);
  std::vector<Rgb> out;
  // Kept across the loop: targets only rise with j, so the search never has to go back.
  size_t k = 0;
  for (int32_t j = 0; j < count; ++j) {
    if (j == count - 1) {
      out.push_back(colours.back());
      break;
    }
    double target = j * whole / (count - 1);
    while (k + 1 < size_t(kSamples) - 1 && length[k + 1] < target) ++k;
    // The search stops k at 255 at the latest, so k + 1 is a valid index. Of the two neighbours
    // the nearer wins, the earlier on a tie: with lengths 1 and 4 and target 2, it is the one at
    // 1.
    bool next = std::fabs(length[k + 1] - target) < std::fabs(target - length[k]);
    out.push_back(colours[next ? k + 1 : k]);
  }
  return out;
}

}  // namespace qrl
