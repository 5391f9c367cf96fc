#include "model3d/model3d.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/bmp_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qrl {

namespace {
constexpr int32_t kMaxTextureSide = 4096;

bool SideOk(int64_t w, int64_t h) { return w >= 1 && h >= 1 && w <= kMaxTextureSide && h <= kMaxTextureSide; }
}  // namespace

Mat4d IdentityMat4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4d MultiplyMat4(const Mat4d& a, const Mat4d& b) {
  Mat4d out{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      out[col * 4 + row] = s;
    }
  return out;
}

void Texture3D::UpdateAverageColour() {
  double sum[3] = {0, 0, 0};
  size_t count = 0;
  for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    if (rgba[i + 3] < 128) continue;
    for (int c = 0; c < 3; ++c) sum[c] += rgba[i + c];
    ++count;
  }
  if (count == 0) {
    average = kDefaultModelColour;
    return;
  }
  auto mean = [&](int c) { return uint8_t(std::lround(sum[c] / double(count))); };
  average = {mean(0), mean(1), mean(2)};
}

void Model3D::EnsureDefaultMaterial() {
  if (materials.empty()) materials.push_back(Material3D{"default", kDefaultModelColour, -1, false});
}

Vec3 Normalise(Vec3 v) {
  const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (!(length > 1e-12)) return {0, 0, 1};
  return {float(v.x / length), float(v.y / length), float(v.z / length)};
}

namespace {

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// std::min and std::max of each coordinate so far and the vertex's.
void Widen(const Vec3& v, float lo[3], float hi[3]) {
  lo[0] = std::min(lo[0], v.x);
  lo[1] = std::min(lo[1], v.y);
  lo[2] = std::min(lo[2], v.z);
  hi[0] = std::max(hi[0], v.x);
  hi[1] = std::max(hi[1], v.y);
  hi[2] = std::max(hi[2], v.z);
}

Vec3 CentreOf(const float lo[3], const float hi[3]) {
  return {float((double(lo[0]) + hi[0]) * 0.5), float((double(lo[1]) + hi[1]) * 0.5),
          float((double(lo[2]) + hi[2]) * 0.5)};
}

// The squared distance in doubles of the float differences.
double SquareFrom(const Vec3& v, const Vec3& centre) {
  const double dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
  return dx * dx + dy * dy + dz * dz;
}

// The bounds by one pass over the vertices in order, then another.
void BoundsInOrder(const std::vector<const Model3D*>& models, Vec3& centre, float& radius) {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  bool any = false;
  for (const Model3D* m : models)
    for (const Vec3& v : m->vertices) {
      if (!IsFinite(v)) continue;
      any = true;
      Widen(v, lo, hi);
    }
  centre = any ? CentreOf(lo, hi) : Vec3{};
  double largest = 1e-12;
  for (const Model3D* m : models)
    for (const Vec3& v : m->vertices) {
      if (!IsFinite(v)) continue;
      largest = std::max(largest, SquareFrom(v, centre));
    }
  radius = float(std::max(std::sqrt(largest), 1e-6));
}

#if defined(__SSE2__)
// Four vertices from memory: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3 into
// the x, y and z of the four.
void LoadFour(const Vec3* v, __m128& x, __m128& y, __m128& z) {
  static_assert(sizeof(Vec3) == 12);
  const float* f = &v->x;
  const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
  x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
  y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)),
                     _MM_SHUFFLE(2, 0, 2, 0));
  z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
}

float Lane(__m128 v, int i) {
  float f[4];
  _mm_storeu_ps(f, v);
  return f[i];
}

// The same bounds four vertices at a time where every vertex is a finite
// number (false, and nothing set, where one is not). Lane by lane the
// least and greatest are those std::min and std::max keep in order; across
// the lanes only 0 and -0 are equal and differ, and the one met first is
// looked up. The squares are the same double sums.
bool BoundsOfFinite(const std::vector<const Model3D*>& models, Vec3& centre, float& radius) {
  // Each lane of a, b and c holds one coordinate, as the vertices lie.
  __m128 loA = _mm_set1_ps(1e30f), loB = loA, loC = loA, hiA = _mm_set1_ps(-1e30f), hiB = hiA, hiC = hiA;
  __m128 bad = _mm_setzero_ps();
  bool any = false;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const Model3D* m : models) {
    const float* f = &m->vertices.data()->x;
    const size_t n = m->vertices.size();
    any = any || n > 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4, f += 12) {
      const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
      // min(v, lo) is v < lo ? v : lo, std::min(lo, v).
      loA = _mm_min_ps(a, loA);
      loB = _mm_min_ps(b, loB);
      loC = _mm_min_ps(c, loC);
      hiA = _mm_max_ps(a, hiA);
      hiB = _mm_max_ps(b, hiB);
      hiC = _mm_max_ps(c, hiC);
      // v - v is 0 for a number, NaN for an infinity or a NaN.
      bad = _mm_or_ps(bad, _mm_or_ps(_mm_cmpneq_ps(_mm_sub_ps(a, a), _mm_setzero_ps()),
                                     _mm_or_ps(_mm_cmpneq_ps(_mm_sub_ps(b, b), _mm_setzero_ps()),
                                               _mm_cmpneq_ps(_mm_sub_ps(c, c), _mm_setzero_ps()))));
    }
    for (; i < n; ++i) {
      const Vec3& v = m->vertices[i];
      if (!IsFinite(v)) return false;
      Widen(v, lo, hi);
    }
  }
  if (_mm_movemask_ps(bad) != 0) return false;
  // Coordinate k of the vertices lies in these lanes of a, b and c.
  const int lanes[3][4][2] = {{{0, 0}, {0, 3}, {1, 2}, {2, 1}}, {{0, 1}, {1, 0}, {1, 3}, {2, 2}},
                              {{0, 2}, {1, 1}, {2, 0}, {2, 3}}};
  const __m128 los[3] = {loA, loB, loC}, his[3] = {hiA, hiB, hiC};
  for (int k = 0; k < 3; ++k) {
    for (const auto& [vector, lane] : lanes[k]) {
      lo[k] = std::min(lo[k], Lane(los[vector], lane));
      hi[k] = std::max(hi[k], Lane(his[vector], lane));
    }
    if (lo[k] == 0 || hi[k] == 0) {
      float first = 0;
      for (const Model3D* m : models) {
        const auto zero = std::find_if(m->vertices.begin(), m->vertices.end(),
                                       [&](const Vec3& v) { return (k == 0 ? v.x : k == 1 ? v.y : v.z) == 0; });
        if (zero == m->vertices.end()) continue;
        first = k == 0 ? zero->x : k == 1 ? zero->y : zero->z;
        break;
      }
      if (lo[k] == 0) lo[k] = first;
      if (hi[k] == 0) hi[k] = first;
    }
  }
  centre = any ? CentreOf(lo, hi) : Vec3{};
  const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
  __m128d largestLow = _mm_set1_pd(1e-12), largestHigh = largestLow;
  double largest = 1e-12;
  for (const Model3D* m : models) {
    const size_t n = m->vertices.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      __m128 x, y, z;
      LoadFour(&m->vertices[i], x, y, z);
      const __m128 dx = _mm_sub_ps(x, cx), dy = _mm_sub_ps(y, cy), dz = _mm_sub_ps(z, cz);
      const auto square = [](__m128d x2, __m128d y2, __m128d z2) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x2, x2), _mm_mul_pd(y2, y2)), _mm_mul_pd(z2, z2));
      };
      const auto high = [](__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); };
      // max(s, largest) is s > largest ? s : largest, std::max(largest, s).
      largestLow = _mm_max_pd(square(_mm_cvtps_pd(dx), _mm_cvtps_pd(dy), _mm_cvtps_pd(dz)), largestLow);
      largestHigh = _mm_max_pd(square(high(dx), high(dy), high(dz)), largestHigh);
    }
    for (; i < n; ++i) {
      const Vec3& v = m->vertices[i];
      largest = std::max(largest, SquareFrom(v, centre));
    }
  }
  double d[4];
  _mm_storeu_pd(d, largestLow);
  _mm_storeu_pd(d + 2, largestHigh);
  largest = std::max({largest, d[0], d[1], d[2], d[3]});
  radius = float(std::max(std::sqrt(largest), 1e-6));
  return true;
}
#endif

void BoundsOf(const std::vector<const Model3D*>& models, Vec3& centre, float& radius) {
  // Floats compare as their doubles do, and the largest square root is the
  // root of the largest square, so one root is taken, not one a vertex. A
  // vertex that is not a finite number is left out, as the rasteriser drops it.
#if defined(__SSE2__)
  if (BoundsOfFinite(models, centre, radius)) return;
#endif
  BoundsInOrder(models, centre, radius);
}

}  // namespace

void ModelBounds(const std::vector<Model3D>& models, Vec3& centre, float& radius) {
  std::vector<const Model3D*> list;
  for (const Model3D& m : models) list.push_back(&m);
  BoundsOf(list, centre, radius);
}

void ModelBoundsOf(const Model3D& model, Vec3& centre, float& radius) { BoundsOf({&model}, centre, radius); }

TextureDecoder& TextureDecoderHook() {
  static TextureDecoder hook;
  return hook;
}

namespace {

bool DecodePngTexture(const std::vector<uint8_t>& bytes, Texture3D& texture) {
  lodepng::State state;
  unsigned w = 0, h = 0;
  if (lodepng_inspect(&w, &h, &state, bytes.data(), bytes.size()) != 0 || !SideOk(w, h)) return false;
  if (state.info_png.color.colortype == LCT_PALETTE) {
    lodepng::State indexed;
    indexed.info_raw.colortype = LCT_PALETTE;
    indexed.info_raw.bitdepth = 8;
    std::vector<uint8_t> numbers;
    unsigned dw = 0, dh = 0;
    if (lodepng::decode(numbers, dw, dh, indexed, bytes) == 0 && dw == w && dh == h &&
        numbers.size() == size_t(w) * h) {
      const LodePNGColorMode& pal = indexed.info_png.color;
      texture.width = int32_t(w);
      texture.height = int32_t(h);
      texture.rgba.resize(numbers.size() * 4);
      for (size_t i = 0; i < numbers.size(); ++i) {
        const size_t n = numbers[i];
        for (int c = 0; c < 4; ++c)
          texture.rgba[i * 4 + c] = n < pal.palettesize ? pal.palette[n * 4 + c] : (c == 3 ? 255 : 0);
      }
      for (size_t n = 0; n < pal.palettesize; ++n)
        if (pal.palette[n * 4 + 3] < 128) {
          texture.transparentIndex = int32_t(n);
          break;
        }
      texture.indices = std::move(numbers);
      texture.UpdateAverageColour();
      return true;
    }
  }
  std::vector<uint8_t> pixels;
  unsigned dw = 0, dh = 0;
  if (lodepng::decode(pixels, dw, dh, bytes) != 0 || !SideOk(dw, dh)) return false;
  texture.width = int32_t(dw);
  texture.height = int32_t(dh);
  texture.rgba = std::move(pixels);
  texture.UpdateAverageColour();
  return true;
}

// A BMP read by the picture files' own reader: colour numbers with its
// palette (nothing see-through), or its RGBA pixels.
bool DecodeBmpTexture(const std::vector<uint8_t>& bytes, Texture3D& texture) {
  BmpPicture bmp;
  std::string error;
  const auto sizeOk = [](int32_t w, int32_t h, std::string&) { return SideOk(w, h); };
  return DecodeBmp(bytes, sizeOk, bmp, error) &&
         TextureFromPicture(bmp.width, bmp.height, bmp.isPalette, bmp.indices, bmp.palette, -1, bmp.rgba, texture);
}

}  // namespace

bool TextureFromPicture(int32_t width, int32_t height, bool isPalette, const std::vector<uint8_t>& indices,
                        const std::vector<Rgb>& palette, int32_t seeThrough, const std::vector<uint32_t>& rgba,
                        Texture3D& texture) {
  texture = Texture3D{};
  if (!SideOk(width, height)) return false;
  const size_t pixels = size_t(width) * size_t(height);
  if ((isPalette ? indices.size() : rgba.size()) != pixels) return false;
  texture.width = width;
  texture.height = height;
  texture.rgba.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* to = &texture.rgba[i * 4];
    if (isPalette) {
      const uint8_t n = indices[i];
      const Rgb c = n < palette.size() ? palette[n] : Rgb{0, 0, 0};
      to[0] = c.r;
      to[1] = c.g;
      to[2] = c.b;
      to[3] = int32_t(n) == seeThrough ? 0 : 255;
    } else {
      const uint32_t c = rgba[i];
      to[0] = RedOf(c);
      to[1] = GreenOf(c);
      to[2] = BlueOf(c);
      to[3] = AlphaOf(c);
    }
  }
  if (isPalette) {
    texture.indices = indices;
    texture.transparentIndex = seeThrough;
  }
  texture.UpdateAverageColour();
  return true;
}

bool DecodeTexture(const std::vector<uint8_t>& bytes, Texture3D& texture) {
  texture = Texture3D{};
  static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  if (bytes.size() >= 8 && std::equal(kPng, kPng + 4, bytes.begin())) {
    if (DecodePngTexture(bytes, texture)) return true;
    texture = Texture3D{};
    return false;
  }
  // A BMP the reader refuses (or one too large) goes on to the hook.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    if (DecodeBmpTexture(bytes, texture)) return true;
    texture = Texture3D{};
  }
  const TextureDecoder& hook = TextureDecoderHook();
  if (hook) {
    Texture3D decoded;
    if (hook(bytes, decoded) && SideOk(decoded.width, decoded.height) &&
        decoded.rgba.size() == size_t(decoded.width) * size_t(decoded.height) * 4) {
      texture = std::move(decoded);
      texture.UpdateAverageColour();
      return true;
    }
  }
  texture = Texture3D{};
  return false;
}

}  // namespace qrl
