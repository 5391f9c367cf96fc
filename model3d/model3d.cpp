#include "model3d/model3d.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/bmp_reader.h"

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

void BoundsOf(const std::vector<const Model3D*>& models, Vec3& centre, float& radius) {
  // Floats compare as their doubles do, and the largest square root is the
  // root of the largest square, so one root is taken, not one a vertex. A
  // vertex that is not a finite number is left out, as the rasteriser drops it.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  bool any = false;
  const auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (const Model3D* m : models) {
    for (const Vec3& v : m->vertices) {
      if (!finite(v)) continue;
      lo[0] = std::min(lo[0], v.x);
      lo[1] = std::min(lo[1], v.y);
      lo[2] = std::min(lo[2], v.z);
      hi[0] = std::max(hi[0], v.x);
      hi[1] = std::max(hi[1], v.y);
      hi[2] = std::max(hi[2], v.z);
    }
    any = any || std::any_of(m->vertices.begin(), m->vertices.end(), finite);
  }
  centre = any ? Vec3{float((double(lo[0]) + hi[0]) * 0.5), float((double(lo[1]) + hi[1]) * 0.5),
                      float((double(lo[2]) + hi[2]) * 0.5)}
               : Vec3{};
  double largest = 1e-12;
  for (const Model3D* m : models)
    for (const Vec3& v : m->vertices) {
      if (!finite(v)) continue;
      const double dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
      largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    }
  radius = float(std::max(std::sqrt(largest), 1e-6));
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
