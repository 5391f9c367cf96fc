#include "model3d/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/worker_pool.h"
#include "model3d/nearest_colours.h"
#include "palette/colour_reduction.h"

namespace qrl {

namespace {

constexpr float kDegrees = 3.1415927f / 180.0f;

uint8_t RoundByte(double v) { return uint8_t(std::clamp(std::round(v), 0.0, 255.0)); }

// A texel or base colour tinted by the material: channel x material / average.
Rgb Tint(Rgb colour, Rgb material, Rgb average) {
  return {RoundByte(double(material.r) * colour.r / std::max<int>(average.r, 1)),
          RoundByte(double(material.g) * colour.g / std::max<int>(average.g, 1)),
          RoundByte(double(material.b) * colour.b / std::max<int>(average.b, 1))};
}

// floor(x) and ceil(x) for an x already within the int32 range, without a
// library call: most triangles of a dense model are settled by these alone.
int64_t FloorOf(float x) {
  const int64_t t = int64_t(x);
  return t - (float(t) > x ? 1 : 0);
}
int64_t CeilOf(float x) {
  const int64_t t = int64_t(x);
  return t + (float(t) < x ? 1 : 0);
}

// Four floats worked on at once, lane by lane as the same scalar operations
// would; comparisons give all bits set in the lanes where they hold.
constexpr int64_t kLanes = 4;
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));
constexpr Lanes kLaneSteps = {0, 1, 2, 3};

Lanes Broadcast(float v) { return Lanes{v, v, v, v}; }

// Bit i set where lane i of the mask is.
uint32_t MaskBits(LaneMask m) {
#if defined(__SSE__)
  return uint32_t(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
  return uint32_t(m[0] & 1) | uint32_t(m[1] & 2) | uint32_t(m[2] & 4) | uint32_t(m[3] & 8);
#endif
}

// True when the face's colour comes from a texture SurfaceColour can read.
bool HasTexture(const Model3D& model, const Material3D& material, const Triangle3D& triangle) {
  if (!triangle.hasUv || material.texture < 0 || size_t(material.texture) >= model.textures.size()) return false;
  const Texture3D& t = model.textures[size_t(material.texture)];
  return t.width > 0 && t.height > 0 && t.rgba.size() >= size_t(t.width) * size_t(t.height) * 4;
}

// The pixel centres a vertex reaches, columns and rows: the first column,
// the last column negated, the first row and the last row negated (whole
// numbers, held as floats so that a triangle's box is the least of its
// corners' lane by lane).
using Reach = Lanes;

// A triangle with pixel centres in its box and an area, in drawing order.
struct PlacedTriangle {
  uint32_t index;
  int32_t c0, c1, r0, r1;  // its box of pixel centres, within the frame
  float area;              // twice its signed area on the frame
};

// The greater of two lanes by lanes.
Lanes GreatestOf(Lanes a, Lanes b) {
#if defined(__SSE__)
  return reinterpret_cast<Lanes>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
  return a > b ? a : b;
#endif
}

// The least of three lanes by lanes, as std::min of each lane in turn.
Lanes LeastOf(Lanes a, Lanes b, Lanes c) {
#if defined(__SSE__)
  return reinterpret_cast<Lanes>(_mm_min_ps(reinterpret_cast<__m128>(c), _mm_min_ps(reinterpret_cast<__m128>(b),
                                                                                     reinterpret_cast<__m128>(a))));
#else
  const Lanes ab = b < a ? b : a;
  return c < ab ? c : ab;
#endif
}

// The working buffers of one frame, kept between frames of the same size on
// the thread that draws them.
struct FrameBuffers {
  std::vector<float> depth, shade;
  std::vector<int32_t> material;
  std::vector<uint32_t> colour;  // as NearestColours::KeyOf
  std::vector<Reach> reach;  // one a vertex
  std::vector<std::array<float, 3>> projected;  // one a vertex
  std::vector<std::vector<PlacedTriangle>> placed;  // by share of the triangles, then band of rows
  // Room for a frame of `count` pixels, none of them ready to draw in.
  void Resize(size_t count) {
    // Room past the end for the lanes beyond the last column, never drawn.
    depth.resize(count + kLanes);
    std::fill(depth.begin() + ptrdiff_t(count), depth.end(), -1e30f);
    material.resize(count);
    shade.resize(count);
    colour.resize(count);
  }
  // Readies pixels `first` to before `last`: nothing drawn there.
  void Clear(size_t first, size_t last) {
    size_t i = first;
    const Lanes far = {-1e30f, -1e30f, -1e30f, -1e30f};
    const LaneMask none = {-1, -1, -1, -1};
    for (; i + kLanes <= last; i += kLanes) {
      std::memcpy(&depth[i], &far, sizeof far);
      std::memcpy(&material[i], &none, sizeof none);
    }
    for (; i < last; ++i) {
      depth[i] = -1e30f;
      material[i] = -1;
    }
  }
};

}  // namespace

namespace {

// ProjectModel into `out`, whose room is kept from frame to frame, in
// `shares` runs of vertices (on the workers when more than one); then(first,
// last) follows each run on its thread.
template <class Then>
void ProjectInto(const Model3D& model, const ModelRenderSettings& settings, std::vector<std::array<float, 3>>& out,
                 int shares, Then&& then) {
  Vec3 c{};
  float r = 1e-6f;
  if (settings.fixedFraming) {
    c = {settings.framingCentre[0], settings.framingCentre[1], settings.framingCentre[2]};
    r = std::max(settings.framingRadius, 1e-6f);
  } else {
    ModelBoundsOf(model, c, r);
  }
  const float m = std::clamp(settings.margin, 0.0f, 0.45f);
  const float s = (1 - 2 * m) * float(std::min(settings.width, settings.height)) / (2 * r) * std::max(settings.zoom, 0.01f);
  const float yaw = settings.yaw * kDegrees, pitch = settings.pitch * kDegrees;
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const size_t n = model.vertices.size();
  out.resize(n);
  const bool perspective = settings.perspective;
  const float halfWidth = float(settings.width) / 2, halfHeight = float(settings.height) / 2;
  auto place = [&](size_t first, size_t last) {
    size_t i = first;
    // Four vertices at a time, each lane the same operations as one vertex
    // alone below (std::max(a, b) is b > a ? b : a, NaN's a).
    static_assert(sizeof(Vec3) == 12 && sizeof(out[0]) == 12);
    const Lanes cx = Broadcast(c.x), cyy = Broadcast(c.y), cz = Broadcast(c.z), cosYaw = Broadcast(cy),
                sinYaw = Broadcast(sy), cosPitch = Broadcast(cp), sinPitch = Broadcast(sp), scale = Broadcast(s);
    const Lanes threeR = Broadcast(3 * r), nearest = Broadcast(0.2f * r), halfW = Broadcast(halfWidth),
                halfH = Broadcast(halfHeight);
    for (; i + kLanes <= last; i += kLanes) {
      Lanes a, b, e;
      const float* const from = &model.vertices[i].x;
      std::memcpy(&a, from, sizeof a);  // x0 y0 z0 x1
      std::memcpy(&b, from + 4, sizeof b);  // y1 z1 x2 y2
      std::memcpy(&e, from + 8, sizeof e);  // z2 x3 y3 z3
      const Lanes x = __builtin_shufflevector(__builtin_shufflevector(a, b, 0, 3, 6, 7), e, 0, 1, 2, 5) - cx;
      const Lanes y = __builtin_shufflevector(__builtin_shufflevector(a, b, 1, 4, 7, 7), e, 0, 1, 2, 6) - cyy;
      const Lanes z = __builtin_shufflevector(__builtin_shufflevector(a, b, 2, 5, 5, 5), e, 0, 1, 4, 7) - cz;
      Lanes x1 = x * cosYaw + z * sinYaw;
      const Lanes z1 = z * cosYaw - x * sinYaw;
      Lanes y2 = y * cosPitch - z1 * sinPitch;
      const Lanes d = z1 * cosPitch + y * sinPitch;
      if (perspective) {
        const Lanes ahead = threeR - d;
        const Lanes k = threeR / (nearest > ahead ? nearest : ahead);
        x1 *= k;
        y2 *= k;
      }
      const Lanes px = x1 * scale + halfW, py = halfH - y2 * scale;
      const Lanes o0 = __builtin_shufflevector(__builtin_shufflevector(px, py, 0, 4, 1, 5), d, 0, 1, 4, 2);
      const Lanes o1 = __builtin_shufflevector(__builtin_shufflevector(py, d, 1, 5, 2, 6), px, 0, 1, 6, 2);
      const Lanes o2 = __builtin_shufflevector(__builtin_shufflevector(px, py, 3, 7, 3, 7), d, 6, 0, 1, 7);
      float* const to = out[i].data();
      std::memcpy(to, &o0, sizeof o0);
      std::memcpy(to + 4, &o1, sizeof o1);
      std::memcpy(to + 8, &o2, sizeof o2);
    }
    std::array<float, 3>* to = out.data() + i;
    for (; i < last; ++i) {
      const Vec3& v = model.vertices[i];
      const float x = v.x - c.x, y = v.y - c.y, z = v.z - c.z;
      float x1 = x * cy + z * sy;
      const float z1 = z * cy - x * sy;
      float y2 = y * cp - z1 * sp;
      const float d = z1 * cp + y * sp;
      if (settings.perspective) {
        const float k = 3 * r / std::max(3 * r - d, 0.2f * r);
        x1 *= k;
        y2 *= k;
      }
      *to++ = {x1 * s + halfWidth, halfHeight - y2 * s, d};
    }
    then(first, last);
  };
  if (shares <= 1) {
    place(0, n);
    return;
  }
  ParallelFor(shares, 1, [&](int from, int to) {
    for (int share = from; share < to; ++share) place(n * size_t(share) / size_t(shares), n * size_t(share + 1) / size_t(shares));
  });
}

}  // namespace

std::vector<std::array<float, 3>> ProjectModel(const Model3D& model, const ModelRenderSettings& settings) {
  std::vector<std::array<float, 3>> out;
  ProjectInto(model, settings, out, 1, [](size_t, size_t) {});
  return out;
}

int32_t NearestPaletteColour(const std::vector<Rgb>& palette, int32_t skip, double r, double g, double b) {
  double best = 1e30;
  int32_t index = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (int64_t(i) == skip) continue;
    const double dr = r - palette[i].r, dg = g - palette[i].g, db = b - palette[i].b;
    const double d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < best) {
      best = d;
      index = int32_t(i);
    }
  }
  return index;
}

bool SurfaceColour(const Model3D& model, const ModelRenderSettings& settings, const std::vector<Rgb>& palette,
                   int32_t seeThrough, const Material3D& material, const Triangle3D& triangle, float w0, float w1,
                   float w2, Rgb& colour) {
  if (!HasTexture(model, material, triangle)) {
    colour = material.colour;
    return true;
  }
  const Texture3D& t = model.textures[size_t(material.texture)];
  float u = w0 * triangle.uv[0][0] + w1 * triangle.uv[1][0] + w2 * triangle.uv[2][0];
  float v = w0 * triangle.uv[0][1] + w1 * triangle.uv[1][1] + w2 * triangle.uv[2][1];
  u -= std::floor(u);
  v -= std::floor(v);
  const int64_t col = std::clamp<int64_t>(int64_t(std::floor(u * float(t.width))), 0, t.width - 1);
  const int64_t row = std::clamp<int64_t>(int64_t(std::floor(v * float(t.height))), 0, t.height - 1);
  const size_t at = size_t(row * t.width + col);
  const bool numbered = t.indices.size() == size_t(t.width) * size_t(t.height);
  if (numbered && t.indices[at] == t.transparentIndex) return false;
  if (t.rgba[at * 4 + 3] < 128) return false;
  Rgb texel{t.rgba[at * 4], t.rgba[at * 4 + 1], t.rgba[at * 4 + 2]};
  if (settings.textureColourNumbers && numbered && t.indices[at] < palette.size() && t.indices[at] != seeThrough)
    texel = palette[t.indices[at]];
  colour = material.colour == t.average ? texel : Tint(texel, material.colour, t.average);
  return true;
}

namespace {

// A frame is drawn in bands of at least this many rows, one a worker.
constexpr int64_t kBandRows = 16;
// Triangles are sorted into the bands this many at a time on each worker.
constexpr size_t kTrianglesPerShare = 8192;
// Models of at least twice this many vertices are placed on the workers.
constexpr size_t kVerticesPerShare = 4096;

// The pixel centres of a box of up to four, in the lanes at once: lane k at
// across[k] columns and down[k] rows from its first, row by row; the lanes
// past the box at its first. By (columns - 1) x 4 + rows - 1.
struct BoxLanes {
  Lanes across{}, down{};
  uint32_t inBox = 0;  // bit k set where lane k lies in the box
};
using BoxShapes = std::array<BoxLanes, kLanes * kLanes>;
const BoxShapes kBoxLanes = [] {
  BoxShapes shapes{};
  for (int64_t columns = 1; columns <= kLanes; ++columns)
    for (int64_t rows = 1; columns * rows <= kLanes; ++rows) {
      BoxLanes& shape = shapes[size_t((columns - 1) * kLanes + rows - 1)];
      for (int64_t k = 0; k < columns * rows; ++k) {
        shape.across[k] = float(k % columns);
        shape.down[k] = float(k / columns);
      }
      shape.inBox = (uint32_t(1) << (columns * rows)) - 1;
    }
  return shapes;
}();

// Each box shape's lanes as offsets from its first pixel in a frame `w`
// pixels wide.
using LaneOffsets = std::array<std::array<size_t, kLanes>, kLanes * kLanes>;
LaneOffsets LaneOffsetsOf(int64_t w) {
  LaneOffsets offsets{};
  for (size_t i = 0; i < offsets.size(); ++i)
    for (int64_t k = 0; k < kLanes; ++k)
      if (kBoxLanes[i].inBox >> k & 1)
        offsets[i][size_t(k)] = size_t(int64_t(kBoxLanes[i].down[k]) * w + int64_t(kBoxLanes[i].across[k]));
  return offsets;
}

// One frame being drawn: what every band of rows reads, and the buffers they
// write (each band its own rows).
struct FrameDrawing {
  const Model3D& model;
  const ModelRenderSettings& settings;
  const std::vector<Rgb>& palette;
  int32_t seeThrough;
  std::vector<int32_t>* parts;
  FrameBuffers& buffers;
  std::vector<uint8_t>& out;
  int64_t w, h;
  Vec3 light;
  int32_t lastMaterial;
  // Each material's colour (or the default colour when there is none), and
  // whether its texture can be read and whether it is unlit, by material
  // number.
  std::vector<Rgb> flatColours;
  std::vector<char> texturable, unlit;
  LaneOffsets laneOffsets;

  // The placed triangle's pixels in rows fromRow to toRow (both included):
  // a box of up to four pixel centres here, in the lanes at once, a larger
  // one by DrawRows. Inlined where the triangles are placed: no call for
  // the many boxes of a dense model.
  [[gnu::always_inline]] inline void Draw(const PlacedTriangle& placed, int64_t fromRow, int64_t toRow) const {
    DrawBox(placed, std::max<int64_t>(placed.r0, fromRow), std::min<int64_t>(placed.r1, toRow));
  }
  // The same in rows firstRow to lastRow of its box.
  [[gnu::always_inline]] inline void DrawBox(const PlacedTriangle& placed, int64_t firstRow, int64_t lastRow) const;
  // A larger box, four pixel centres of a row at a time.
  [[gnu::noinline]] void DrawRows(const PlacedTriangle& placed, int64_t firstRow, int64_t lastRow) const;
  // The pixels from `at` on in `lanes` (bit i for at + i), found inside the
  // triangle and nearer, drawn with the depths d and weights w0, w1, w2 of
  // those lanes; the face's shade is worked out at its first pixel.
  [[gnu::always_inline]] inline void Fill(const Triangle3D& t, size_t at, uint32_t lanes, Lanes d, Lanes w0,
                                          Lanes w1, Lanes w2, float& faceShade) const;
  // The same for a face of material `mat` whose colour comes from its
  // texture, texel by texel.
  [[gnu::noinline]] void FillTextured(const Triangle3D& t, int32_t mat, size_t at, uint32_t lanes, Lanes d, Lanes w0,
                                      Lanes w1, Lanes w2, float& faceShade) const;
  // The buffers' pointers, held while a face's pixels are written.
  struct PixelWrites {
    float* depth;
    float* shade;
    int32_t* material;
    uint32_t* colour;
    int32_t* part;  // null where no parts are asked for
    void Put(size_t at, float d, float s, int32_t mat, uint32_t key, int32_t partOfFace) const {
      depth[at] = d;
      shade[at] = s;
      material[at] = mat;
      colour[at] = key;
      if (part) part[at] = partOfFace;
    }
  };
  PixelWrites Writes() const {
    return {buffers.depth.data(), buffers.shade.data(), buffers.material.data(), buffers.colour.data(),
            parts ? parts->data() : nullptr};
  }
  // The shade of a face under the light, lit from whichever side is seen.
  float FaceShade(const Triangle3D& t) const;
  // The colour numbers of rows fromRow to toRow from what was drawn there.
  void Colour(int64_t fromRow, int64_t toRow) const;
  // The outline in rows fromRow to toRow, once every row is drawn.
  void Outline(int64_t fromRow, int64_t toRow) const;
};

float FrameDrawing::FaceShade(const Triangle3D& t) const {
  const std::array<float, 3>* const p = buffers.projected.data();
  const auto corner = [&](int32_t i) {
    const std::array<float, 3>& v = p[size_t(i)];
    return Lanes{v[0], v[1], v[2], 0};
  };
  // The edges from the first corner with y turned up (its sign flipped),
  // and their cross product: lane by lane the products and differences of
  // one component at a time.
  const LaneMask up = {0, int32_t(0x80000000u), 0, 0};
  const Lanes a = corner(t.corners[0]);
  const Lanes e1 = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(corner(t.corners[1]) - a) ^ up);
  const Lanes e2 = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(corner(t.corners[2]) - a) ^ up);
  const Lanes cross = __builtin_shufflevector(e1, e1, 1, 2, 0, 3) * __builtin_shufflevector(e2, e2, 2, 0, 1, 3) -
                      __builtin_shufflevector(e1, e1, 2, 0, 1, 3) * __builtin_shufflevector(e2, e2, 1, 2, 0, 3);
  // Normalise's operations, x and y in the lanes of one division.
  using Doubles = double __attribute__((vector_size(16)));
  const Doubles xy = {double(cross[0]), double(cross[1])};
  const double z = double(cross[2]);
  const Doubles squares = xy * xy;
  const double length = std::sqrt(squares[0] + squares[1] + z * z);
  Vec3 n{0, 0, 1};
  if (length > 1e-12) {
    const Doubles q = xy / Doubles{length, length};
    n = {float(q[0]), float(q[1]), float(z / length)};
  }
  if (n.z < 0) n = {-n.x, -n.y, -n.z};
  return std::clamp(
      std::max(n.x * light.x + n.y * light.y + n.z * light.z, 0.0f) * (1 - settings.ambient) + settings.ambient, 0.0f,
      1.0f);
}

void FrameDrawing::Fill(const Triangle3D& t, size_t at, uint32_t lanes, Lanes d, Lanes w0, Lanes w1, Lanes w2,
                        float& faceShade) const {
  const int32_t mat = std::clamp(t.material, 0, lastMaterial);
  // The surface colour of a face without a usable texture is its
  // material's, the same at every pixel, and every pixel found is drawn.
  // The face's shade is worked out at its first pixel drawn: most
  // triangles of a dense model cover no pixel centre at all.
  if (t.hasUv && texturable[size_t(mat)]) {
    FillTextured(t, mat, at, lanes, d, w0, w1, w2, faceShade);
    return;
  }
  const PixelWrites writes = Writes();
  const uint32_t key = NearestColours::KeyOf(flatColours[size_t(mat)]);
  if (faceShade < 0) faceShade = FaceShade(t);
  for (; lanes; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    writes.Put(at + size_t(lane), d[lane], faceShade, mat, key, t.part);
  }
}

void FrameDrawing::FillTextured(const Triangle3D& t, int32_t mat, size_t at, uint32_t lanes, Lanes d, Lanes w0,
                                Lanes w1, Lanes w2, float& faceShade) const {
  const PixelWrites writes = Writes();
  for (; lanes; lanes &= lanes - 1) {
    const int lane = __builtin_ctz(lanes);
    const size_t here = at + size_t(lane);
    Rgb rgb;
    if (!SurfaceColour(model, settings, palette, seeThrough, model.materials[size_t(mat)], t, w0[lane], w1[lane],
                       w2[lane], rgb))
      continue;
    if (faceShade < 0) faceShade = FaceShade(t);
    writes.Put(here, d[lane], faceShade, mat, NearestColours::KeyOf(rgb), t.part);
  }
}

// The lanes of four pixel centres at px (y - py the dy of each corner) inside
// the triangle of corners x0, x1, x2 (in the lanes) and nearer than `nearer`,
// with their depths d and weights w0, w1, w2 (1 / area in `inverse`, the
// corners' depths az, bz, cz). The same products and sums as one centre at a
// time, lane by lane. The edges' values of a triangle wound the other way
// are tested negated (`flips` flips their sign bits: -e < 0 exactly where e >
// 0, NaN in neither). The weights w0 and w1 need no test of their own: e x
// (1 / area) is below zero only where e's sign is not the area's, where e's
// test fails.
[[gnu::always_inline]] inline uint32_t InsideAndNearer(Lanes px, Lanes dy0, Lanes dy1, Lanes dy2, Lanes vx0, Lanes vx1,
                                                       Lanes vx2, Lanes inverse, Lanes az, Lanes bz, Lanes cz,
                                                       LaneMask flips, Lanes nearer, Lanes& d, Lanes& w0, Lanes& w1,
                                                       Lanes& w2) {
  const Lanes ex0 = vx0 - px, ex1 = vx1 - px, ex2 = vx2 - px;
  const Lanes e0 = ex1 * dy2 - dy1 * ex2;
  const Lanes e1 = dy0 * ex2 - ex0 * dy2;
  w0 = e0 * inverse;
  w1 = e1 * inverse;
  w2 = Broadcast(1.0f) - w0 - w1;
  d = w0 * az + w1 * bz + w2 * cz;
  const Lanes s0 = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(e0) ^ flips);
  const Lanes s1 = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(e1) ^ flips);
  const Lanes zero{};
  return MaskBits(~((s0 < zero) | (s1 < zero) | (w2 < zero)) & (d > nearer));
}

// The sign flips of a triangle's edges' tests.
LaneMask FlipsOf(float area) {
  const int32_t flip = area > 0 ? 0 : int32_t(0x80000000u);
  return LaneMask{flip, flip, flip, flip};
}

void FrameDrawing::DrawBox(const PlacedTriangle& placed, int64_t firstRow, int64_t lastRow) const {
  const int64_t c0 = placed.c0, c1 = placed.c1;
  const int64_t columns = c1 - c0 + 1, rows = lastRow - firstRow + 1;
  if (rows < 1) return;
  if (columns * rows > kLanes) {
    DrawRows(placed, firstRow, lastRow);
    return;
  }
  // A box of up to four pixel centres (a row of up to four, a column of up
  // to four, or two by two): all in the lanes at once, each worked out as in
  // a row of its own. Lanes past the box look at its first pixel and are
  // left out.
  const Triangle3D& t = model.triangles[placed.index];
  const std::array<float, 3>* const p = buffers.projected.data();
  const auto& a = p[size_t(t.corners[0])];
  const auto& b = p[size_t(t.corners[1])];
  const auto& c = p[size_t(t.corners[2])];
  const float* const depth = buffers.depth.data();
  const size_t shapeIndex = size_t((columns - 1) * kLanes + rows - 1);
  const BoxLanes& shape = kBoxLanes[shapeIndex];
  const std::array<size_t, kLanes>& offsets = laneOffsets[shapeIndex];
  const Lanes px = Broadcast(float(c0) + 0.5f) + shape.across;
  const Lanes py = Broadcast(float(firstRow) + 0.5f) + shape.down;
  const size_t first = size_t(firstRow * w + c0);
  const Lanes nearer = {depth[first + offsets[0]], depth[first + offsets[1]], depth[first + offsets[2]],
                        depth[first + offsets[3]]};
  Lanes d, w0, w1, w2;
  uint32_t bits = InsideAndNearer(px, Broadcast(a[1]) - py, Broadcast(b[1]) - py, Broadcast(c[1]) - py,
                                  Broadcast(a[0]), Broadcast(b[0]), Broadcast(c[0]), Broadcast(1.0f / placed.area),
                                  Broadcast(a[2]), Broadcast(b[2]), Broadcast(c[2]), FlipsOf(placed.area), nearer, d,
                                  w0, w1, w2) &
                  shape.inBox;
  if (!bits) return;
  float faceShade = -1;
  if (rows == 1) {
    Fill(t, first, bits, d, w0, w1, w2, faceShade);
    return;
  }
  for (; bits; bits &= bits - 1) {
    const int k = __builtin_ctz(bits);
    Fill(t, first + offsets[size_t(k)] - size_t(k), uint32_t(1) << k, d, w0, w1, w2, faceShade);
  }
}

void FrameDrawing::DrawRows(const PlacedTriangle& placed, int64_t firstRow, int64_t lastRow) const {
  const Triangle3D& t = model.triangles[placed.index];
  const std::array<float, 3>* const p = buffers.projected.data();
  const auto& a = p[size_t(t.corners[0])];
  const auto& b = p[size_t(t.corners[1])];
  const auto& c = p[size_t(t.corners[2])];
  const float y0 = a[1], y1 = b[1], y2 = c[1];
  const float* const depth = buffers.depth.data();
  const Lanes inverse = Broadcast(1.0f / placed.area), az = Broadcast(a[2]), bz = Broadcast(b[2]), cz = Broadcast(c[2]);
  const Lanes vx0 = Broadcast(a[0]), vx1 = Broadcast(b[0]), vx2 = Broadcast(c[0]);
  const LaneMask flips = FlipsOf(placed.area);
  const int64_t c0 = placed.c0, c1 = placed.c1;
  // The lanes of the last four columns of the box that lie in it.
  const uint32_t lastLanes = (uint32_t(1) << (uint64_t(c1 - c0) % kLanes + 1)) - 1;
  float faceShade = -1;
  Lanes d, w0, w1, w2;
  for (int64_t row = firstRow; row <= lastRow; ++row) {
    const float py = float(row) + 0.5f;
    const Lanes dy0 = Broadcast(y0 - py), dy1 = Broadcast(y1 - py), dy2 = Broadcast(y2 - py);
    const float* const depthRow = depth + row * w;
    for (int64_t col = c0; col <= c1; col += kLanes) {
      const Lanes px = Broadcast(float(col) + 0.5f) + kLaneSteps;  // whole numbers and halves: exact
      Lanes nearer;
      std::memcpy(&nearer, depthRow + col, sizeof nearer);
      uint32_t bits = InsideAndNearer(px, dy0, dy1, dy2, vx0, vx1, vx2, inverse, az, bz, cz, flips, nearer, d, w0, w1, w2);
      if (c1 - col < kLanes) bits &= lastLanes;
      if (bits) Fill(t, size_t(row * w + col), bits, d, w0, w1, w2, faceShade);
    }
  }
}

void FrameDrawing::Colour(int64_t fromRow, int64_t toRow) const {
  // The search and its tables are kept for the next frame of this palette
  // on this thread (the frames of one sprite sheet share it). Every search
  // gives the plain search's answer, so which thread colours a row never
  // changes it.
  thread_local std::unique_ptr<NearestColours> kept;
  if (!kept || !kept->Serves(palette, seeThrough)) kept = std::make_unique<NearestColours>(palette, seeThrough);
  NearestColours& nearest = *kept;
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  float steps[4][4];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) steps[y][x] = ((float(kBayer[y][x]) + 0.5f) / 16 - 0.5f) * 0.12f;
  // Pointers held here: the colour numbers' byte writes could otherwise be
  // writes to anything, the buffers' own pointers among them. Where the
  // colour of a pixel is one of the last few the search had a table for,
  // its band of shades that only one palette colour can win answers here,
  // as the search itself would.
  const int32_t* const material = buffers.material.data();
  const float* const shade = buffers.shade.data();
  const uint32_t* const colour = buffers.colour.data();
  const char* const isUnlit = unlit.data();
  const int64_t width = w;
  const bool dither = settings.dither;
  uint8_t* const to = out.data();
  // The tables of the last few colours that had one (a colour's table,
  // once made, stays as it is), newest first; keys past 2^24 are no
  // colour's.
  constexpr size_t kKept = 4;
  std::array<uint32_t, kKept> soleKeys;
  soleKeys.fill(0xFFFFFFFF);
  std::array<const int32_t*, kKept> soles{};
  for (int64_t row = fromRow; row <= toRow; ++row) {
    const float* const step = steps[row % 4];
    for (int64_t col = 0; col < width; ++col) {
      const size_t at = size_t(row * width + col);
      const int32_t mat = material[at];
      if (mat < 0) continue;
      float s = shade[at];
      if (isUnlit[mat]) {
        s = 1;
      } else if (dither) {
        s += step[col % 4];
      }
      const uint32_t key = colour[at];
      int32_t index = -1;
      size_t kept = 0;
      while (kept < kKept && soleKeys[kept] != key) ++kept;
      if (kept < kKept) index = NearestColours::SoleOf(soles[kept], s);
      if (index < 0) {
        const Rgb c = NearestColours::ColourOf(key);
        index = nearest.Find(c, s);
        if (kept == kKept) {
          if (const int32_t* sole = nearest.SoleBands(c)) {
            std::copy_backward(soleKeys.begin(), soleKeys.end() - 1, soleKeys.end());
            std::copy_backward(soles.begin(), soles.end() - 1, soles.end());
            soleKeys[0] = key;
            soles[0] = sole;
          }
        }
      }
      to[at] = uint8_t(index);
    }
  }
}

void FrameDrawing::Outline(int64_t fromRow, int64_t toRow) const {
  // Outline pixels are empty ones: writing them changes no other's test.
  // Material numbers are -1 where nothing is drawn, so a pixel and its four
  // neighbours are all empty exactly where all their sign bits are set;
  // past the frame's edges stands a row (or column) of empty pixels.
  const int32_t* const material = buffers.material.data();
  const std::vector<int32_t> empty(size_t(w), -1);
  const uint8_t colour = uint8_t(settings.outlineColour);
  for (int64_t row = fromRow; row <= toRow; ++row) {
    const int32_t* const here = material + row * w;
    const int32_t* const up = row > 0 ? here - w : empty.data();
    const int32_t* const down = row + 1 < h ? here + w : empty.data();
    uint8_t* const to = out.data() + row * w;
    const auto one = [&](int64_t col) {
      const int32_t left = col > 0 ? here[col - 1] : -1, right = col + 1 < w ? here[col + 1] : -1;
      if (here[col] < 0 && (left & right & up[col] & down[col]) >= 0) to[col] = colour;
    };
    // Four pixels at a time between the first column and the last, whose
    // left and right neighbours are in the row.
    int64_t col = 1;
    for (; col + kLanes < w; col += kLanes) {
      LaneMask centre, left, right, above, below;
      std::memcpy(&centre, here + col, sizeof centre);
      std::memcpy(&left, here + col - 1, sizeof left);
      std::memcpy(&right, here + col + 1, sizeof right);
      std::memcpy(&above, up + col, sizeof above);
      std::memcpy(&below, down + col, sizeof below);
      const LaneMask zero{};
      for (uint32_t bits = MaskBits((centre < zero) & ((left & right & above & below) >= zero)); bits; bits &= bits - 1)
        to[col + __builtin_ctz(bits)] = colour;
    }
    one(0);
    for (; col < w; ++col) one(col);
  }
}

}  // namespace

std::vector<uint8_t> RasteriseModel(const Model3D& model, const ModelRenderSettings& settings,
                                    const std::vector<Rgb>& palette, int32_t seeThrough, std::vector<int32_t>* parts) {
  const int64_t w = std::max(settings.width, 1), h = std::max(settings.height, 1);
  const size_t count = size_t(w * h);
  std::vector<uint8_t> out(count, uint8_t(seeThrough > 0 ? seeThrough : 0));
  if (parts) parts->assign(count, -1);
  if (model.triangles.empty() || palette.empty()) return out;
  ModelRenderSettings used = settings;
  used.width = int32_t(w);
  used.height = int32_t(h);
  thread_local FrameBuffers buffers;
  buffers.Resize(count);
  std::vector<std::array<float, 3>>& p = buffers.projected;
  const float ly = settings.lightYaw * kDegrees, lp = settings.lightPitch * kDegrees;
  const Vec3 light = Normalise({std::sin(ly) * std::cos(lp), std::sin(lp), std::cos(ly) * std::cos(lp)});
  const int32_t lastMaterial = std::max(int32_t(model.materials.size()) - 1, 0);
  const size_t vertexCount = model.vertices.size();
  // On a worker, or where the caller keeps the pool free, all on this thread.
  const bool alone = !settings.workers || WorkerPool::OnWorkerThread();
  // The pixel centres each vertex reaches: ceil(x - 0.5) and floor(x - 0.5),
  // the same for y. Rounding keeps order, so a triangle's box of pixel centres
  // is the least and greatest of its corners'. Positions are clamped to a
  // little outside the frame first (no pixel changes). A corner that is not a
  // finite number reaches nothing and is made NaN, so that the area test below
  // turns its triangles away (an infinite one would give an infinite area).
  std::vector<Reach>& reach = buffers.reach;
  reach.resize(vertexCount);
  const float fw = float(w), fh = float(h);
  auto reachOne = [&](size_t i) {
    const float x = p[i][0], y = p[i][1];
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(p[i][2]))) {
      p[i].fill(std::numeric_limits<float>::quiet_NaN());
      reach[i] = Lanes{0, 1, 0, 1};
      return;
    }
    const float cx = std::clamp(x, -2.0f, fw + 2) - 0.5f, cy = std::clamp(y, -2.0f, fh + 2) - 0.5f;
    reach[i] = Lanes{float(CeilOf(cx)), -float(FloorOf(cx)), float(CeilOf(cy)), -float(FloorOf(cy))};
  };
  auto reachOf = [&](size_t first, size_t last) {
    size_t i = first;
#if defined(__SSE2__)
    // Four vertices at a time while all four are numbers: the same clamp,
    // the same whole numbers of the same floats.
    const __m128 low = _mm_set1_ps(-2.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 highX = _mm_set1_ps(fw + 2), highY = _mm_set1_ps(fh + 2), sign = _mm_set1_ps(-0.0f);
    for (; i + 4 <= last; i += 4) {
      static_assert(sizeof(p[0]) == 12);
      const float* f = p[i].data();
      const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
      // x0 y0 d0 x1 | y1 d1 x2 y2 | d2 x3 y3 d3
      const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
      const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1)),
                                      _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 d = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
      // v - v is 0 for a number, NaN for an infinity or a NaN.
      const __m128 finite = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(x, x), zero), _mm_cmpeq_ps(_mm_sub_ps(y, y), zero)),
                                       _mm_cmpeq_ps(_mm_sub_ps(d, d), zero));
      if (_mm_movemask_ps(finite) != 15) {
        for (size_t k = i; k < i + 4; ++k) reachOne(k);
        continue;
      }
      // std::clamp(v, lo, hi) is v < lo ? lo : hi < v ? hi : v: for a number,
      // max(min(v, hi), lo) of the same value.
      const __m128 cx = _mm_sub_ps(_mm_max_ps(_mm_min_ps(x, highX), low), half);
      const __m128 cy = _mm_sub_ps(_mm_max_ps(_mm_min_ps(y, highY), low), half);
      // CeilOf and FloorOf: the truncation, one up where it is below, one
      // down where it is above (a mask is -1 where it holds).
      const auto wholes = [&](__m128 v, __m128& up, __m128& down) {
        const __m128i t = _mm_cvttps_epi32(v);
        const __m128 ft = _mm_cvtepi32_ps(t);
        up = _mm_cvtepi32_ps(_mm_sub_epi32(t, _mm_castps_si128(_mm_cmplt_ps(ft, v))));
        down = _mm_xor_ps(_mm_cvtepi32_ps(_mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(ft, v)))), sign);
      };
      __m128 fromX, toX, fromY, toY;
      wholes(cx, fromX, toX);
      wholes(cy, fromY, toY);
      _MM_TRANSPOSE4_PS(fromX, toX, fromY, toY);
      std::memcpy(&reach[i], &fromX, 16);
      std::memcpy(&reach[i + 1], &toX, 16);
      std::memcpy(&reach[i + 2], &fromY, 16);
      std::memcpy(&reach[i + 3], &toY, 16);
    }
#endif
    for (; i < last; ++i) reachOne(i);
  };
  const int vertexShares =
      alone ? 1 : int(std::clamp<size_t>(vertexCount / kVerticesPerShare, 1, size_t(WorkerPool::ThreadCount())));
  ProjectInto(model, used, p, vertexShares, reachOf);
  std::vector<Rgb> flatColours(size_t(lastMaterial) + 1, kDefaultModelColour);
  std::vector<char> texturable(size_t(lastMaterial) + 1, 0), unlit(size_t(lastMaterial) + 1, 0);
  for (size_t m = 0; m < model.materials.size(); ++m) {
    flatColours[m] = model.materials[m].colour;
    unlit[m] = model.materials[m].unlit;
    Triangle3D withUv;
    withUv.hasUv = true;
    texturable[m] = HasTexture(model, model.materials[m], withUv);
  }
  const FrameDrawing frame{model, settings, palette,      seeThrough,  parts,      buffers, out, w,
                           h,     light,    lastMaterial, flatColours, texturable, unlit,
                           LaneOffsetsOf(w)};
  const int32_t lastCol = int32_t(w - 1), lastRow = int32_t(h - 1);
  const Reach frameBox = {0, -float(lastCol), 0, -float(lastRow)};
  // Calls place(placed) for every triangle from `first` to before `last`
  // with pixel centres in its box and an area, in order.
  auto placeEach = [&](size_t first, size_t last, auto&& place) {
    for (size_t k = first; k < last; ++k) {
      const Triangle3D& t = model.triangles[k];
      const uint32_t i0 = uint32_t(t.corners[0]), i1 = uint32_t(t.corners[1]), i2 = uint32_t(t.corners[2]);
      // Three tests that never fail in a sound model (std::max of the three
      // mispredicts, its selects made branches).
      if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
      // Only the pixel centres (col + 0.5, row + 0.5) inside the box are tried;
      // most triangles of a dense model have none and end here.
      // The box within the frame: no column or row before 0 or past the
      // last (negated, the last's negation at least).
      const Reach box = GreatestOf(LeastOf(reach[i0], reach[i1], reach[i2]), frameBox);
      // Empty where the first column is past the last, or the first row:
      // whole numbers, so their sums are exact.
      if (MaskBits(box + __builtin_shufflevector(box, box, 1, 0, 3, 2) > 0) & 5) continue;
      const LaneMask whole = __builtin_convertvector(box, LaneMask);
      const int32_t c0 = whole[0], c1 = -whole[1], r0 = whole[2], r1 = -whole[3];
      const float x0 = p[i0][0], y0 = p[i0][1], x1 = p[i1][0], y1 = p[i1][1], x2 = p[i2][0], y2 = p[i2][1];
      const float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
      if (!(std::fabs(area) >= 1e-9f)) continue;
      place(PlacedTriangle{uint32_t(k), c0, c1, r0, r1, area});
    }
  };
  const bool outline = settings.outlineColour >= 0 && size_t(settings.outlineColour) < palette.size();
  // Twice as many bands as workers, so that the bands where more of the
  // model lies do not hold the frame up; one on one worker.
  const int64_t threads = WorkerPool::ThreadCount();
  const int64_t bands = threads > 1 ? std::clamp<int64_t>(h / kBandRows, 1, 2 * threads) : 1;
  if (bands == 1 || alone) {
    buffers.Clear(0, count);
    placeEach(0, model.triangles.size(), [&](const PlacedTriangle& placed) { frame.DrawBox(placed, placed.r0, placed.r1); });
    frame.Colour(0, h - 1);
    if (outline) frame.Outline(0, h - 1);
  } else {
    // Bands of rows on the workers, each drawing the triangles that reach
    // it in the model's order, so that every pixel sees the same triangles
    // in the same order as in one pass. The triangles are sorted into the
    // bands first, a share of the model on each worker. A band outlines its
    // rows but its first and last, whose neighbours another band draws;
    // those follow.
    const size_t shares = (model.triangles.size() + kTrianglesPerShare - 1) / kTrianglesPerShare;
    std::vector<std::vector<PlacedTriangle>>& lists = buffers.placed;
    lists.resize(std::max(lists.size(), shares * size_t(bands)));
    const auto bandOf = [&](int64_t row) { return row * bands / h; };
    const auto firstRowOf = [&](int64_t band) { return (band * h + bands - 1) / bands; };
    ParallelFor(int(shares), 1, [&](int from, int to) {
      for (int share = from; share < to; ++share) {
        std::vector<PlacedTriangle>* mine = &lists[size_t(share) * size_t(bands)];
        for (int64_t band = 0; band < bands; ++band) mine[band].clear();
        const size_t first = size_t(share) * kTrianglesPerShare;
        placeEach(first, std::min(first + kTrianglesPerShare, model.triangles.size()), [&](const PlacedTriangle& placed) {
          for (int64_t band = bandOf(placed.r0); band <= bandOf(placed.r1); ++band) mine[band].push_back(placed);
        });
      }
    });
    ParallelFor(int(bands), 1, [&](int from, int to) {
      for (int64_t band = from; band < to; ++band) {
        const int64_t fromRow = firstRowOf(band), toRow = firstRowOf(band + 1) - 1;
        // Each band readies its own rows.
        frame.buffers.Clear(size_t(fromRow * w), size_t((toRow + 1) * w));
        for (size_t share = 0; share < shares; ++share)
          for (const PlacedTriangle& placed : lists[share * size_t(bands) + size_t(band)])
            frame.Draw(placed, fromRow, toRow);
        frame.Colour(fromRow, toRow);
        if (outline && toRow - fromRow >= 2) frame.Outline(fromRow + 1, toRow - 1);
      }
    });
    if (outline)
      for (int64_t band = 0; band < bands; ++band) {
        const int64_t fromRow = firstRowOf(band), toRow = firstRowOf(band + 1) - 1;
        frame.Outline(fromRow, fromRow);
        if (toRow > fromRow) frame.Outline(toRow, toRow);
      }
  }
  // Only frames and models of a usual size keep their buffers for the next one.
  if (count > (size_t(1) << 20) || vertexCount > (size_t(1) << 20))
    buffers = FrameBuffers{};
  return out;
}

std::vector<Rgb> ModelColours(const Model3D& model, const ModelRenderSettings& settings, int32_t count) {
  const int32_t n = std::clamp(count, 2, 256);
  std::vector<Rgb> palette = {Rgb{255, 0, 255}, Rgb{0, 0, 0}};
  std::vector<bool> used(model.materials.size(), model.triangles.empty());
  for (const Triangle3D& t : model.triangles)
    if (t.material >= 0 && size_t(t.material) < used.size()) used[size_t(t.material)] = true;
  const int32_t usedCount = int32_t(std::count(used.begin(), used.end(), true));
  const int32_t per = std::max((n - 2) / std::max(usedCount, 1), 2);
  for (size_t m = 0; m < model.materials.size(); ++m) {
    if (!used[m]) continue;
    const Material3D& material = model.materials[m];
    std::vector<Rgb> bases = {material.colour};
    if (material.texture >= 0 && size_t(material.texture) < model.textures.size()) {
      const Texture3D& t = model.textures[size_t(material.texture)];
      if (t.width > 0 && t.height > 0) {
        bool anyOpaque = false;
        for (size_t i = 3; i < t.rgba.size(); i += 4) anyOpaque = anyOpaque || t.rgba[i] >= 128;
        const int32_t k = std::clamp(per / 3, 2, 8);
        if (anyOpaque) bases = MedianCutPalette(t.rgba, k);
        if (bases.empty()) bases = {material.colour};
        for (Rgb& b : bases) b = Tint(b, material.colour, t.average);
      }
    }
    const int32_t steps = std::max(per / int32_t(bases.size()), 2);
    for (const Rgb& b : bases)
      for (int32_t j = 0; j < steps && int32_t(palette.size()) < n; ++j) {
        const float f = (1 - settings.ambient) * float(j) / float(steps - 1) + settings.ambient;
        palette.push_back({RoundByte(b.r * f), RoundByte(b.g * f), RoundByte(b.b * f)});
      }
  }
  return palette;
}

}  // namespace qrl
