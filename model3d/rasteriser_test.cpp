#include "model3d/nearest_colours.h"
#include "model3d/rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "base/json.h"
#include "base/tests/outside_tools.h"
#include "base/worker_pool.h"
#include "model3d/tests/model_test_support.h"

namespace qrl {
namespace {

// A flat square of two triangles facing the viewer, at depth z.
void AddSquare(Model3D& m, float x0, float y0, float size, float z, int32_t material, int32_t part = 0) {
  const int32_t v = int32_t(m.vertices.size());
  m.vertices.insert(m.vertices.end(), {{x0, y0, z}, {x0 + size, y0, z}, {x0 + size, y0 + size, z}, {x0, y0 + size, z}});
  Triangle3D t;
  t.material = material;
  t.part = part;
  t.corners = {v, v + 1, v + 2};
  t.hasUv = true;
  t.uv = {{{0, 1}, {1, 1}, {1, 0}}};
  m.triangles.push_back(t);
  t.corners = {v, v + 2, v + 3};
  t.uv = {{{0, 1}, {1, 0}, {0, 0}}};
  m.triangles.push_back(t);
}

ModelRenderSettings Flat(int size) {
  ModelRenderSettings s;
  s.width = s.height = size;
  s.pitch = 0;
  s.dither = false;
  s.ambient = 1;  // every face at full light
  return s;
}

const std::vector<Rgb> kPalette = {{255, 0, 255}, {0, 0, 0}, {200, 200, 200}, {255, 0, 0}, {0, 0, 255}, {128, 0, 0}};

TEST(Rasteriser, EmptyInputsGiveSeeThroughFrames) {
  Model3D m;
  std::vector<int32_t> parts;
  EXPECT_EQ(RasteriseModel(m, Flat(3), kPalette, 5, &parts), std::vector<uint8_t>(9, 5));
  EXPECT_EQ(parts, std::vector<int32_t>(9, -1));
  AddSquare(m, 0, 0, 1, 0, 0);
  EXPECT_EQ(RasteriseModel(m, Flat(2), {}, -1), std::vector<uint8_t>(4, 0));
  ModelRenderSettings zero = Flat(0);
  EXPECT_EQ(RasteriseModel(m, zero, kPalette, 0).size(), 1u);
}

// A corner that is not a finite number drops its triangles out, whichever
// coordinate holds it, and leaves the framing of the rest alone.
TEST(Rasteriser, NonFiniteCornersDropOut) {
  Model3D plain;
  AddSquare(plain, 0, 0, 1, 0, 0);
  const std::vector<uint8_t> expected = RasteriseModel(plain, Flat(8), kPalette, 0);
  ASSERT_GT(std::count(expected.begin(), expected.end(), 2), 0);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vec3 bad : {Vec3{inf, 0, 0}, Vec3{-inf, 0, 0}, Vec3{0, inf, 0}, Vec3{0, 0, -inf}, Vec3{nan, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << bad.x << " " << bad.y << " " << bad.z);
    Model3D m = plain;
    m.vertices.push_back(bad);
    Triangle3D t;
    t.corners = {0, 1, int32_t(m.vertices.size()) - 1};
    m.triangles.push_back(t);
    for (const bool perspective : {false, true}) {
      ModelRenderSettings s = Flat(8);
      s.perspective = perspective;
      EXPECT_EQ(RasteriseModel(m, s, kPalette, 0), RasteriseModel(plain, s, kPalette, 0));
    }
    Vec3 centre;
    float radius = 0;
    ModelBoundsOf(m, centre, radius);
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(radius, std::sqrt(0.5f));
  }
}

TEST(Rasteriser, DepthTiesColoursAndOutline) {
  Model3D m;
  m.materials = {Material3D{"red", Rgb{255, 0, 0}}, Material3D{"blue", Rgb{0, 0, 255}}};
  AddSquare(m, 0, 0, 1, 0, 0, 0);
  AddSquare(m, 0, 0, 1, 0, 1, 1);  // same depth: the first drawn stays
  ModelRenderSettings s = Flat(8);
  std::vector<int32_t> parts;
  std::vector<uint8_t> f = RasteriseModel(m, s, kPalette, 0, &parts);
  EXPECT_EQ(f[4 * 8 + 4], 3);
  EXPECT_EQ(parts[4 * 8 + 4], 0);
  EXPECT_EQ(f[0], 0);
  AddSquare(m, 0.25f, 0.25f, 0.5f, 0.1f, 1, 1);  // nearer
  f = RasteriseModel(m, s, kPalette, 0, &parts);
  EXPECT_EQ(f[4 * 8 + 4], 4);
  EXPECT_EQ(parts[4 * 8 + 4], 1);
  // Outline colour 6 is past the palette: none; colour 1 marks side neighbours only.
  s.fixedFraming = true;  // one model unit is 4 pixels: the square covers columns and rows 2 to 5
  s.framingCentre = {0.5f, 0.5f, 0};
  s.margin = 0;
  s.outlineColour = 6;
  f = RasteriseModel(m, s, kPalette, 0);
  EXPECT_EQ(std::count(f.begin(), f.end(), 1), 0);
  s.outlineColour = 1;
  f = RasteriseModel(m, s, kPalette, 0);
  EXPECT_EQ(std::count(f.begin(), f.end(), 1), 16);  // a 4 x 4 square: 4 a side, no corners
  EXPECT_EQ(f[1 * 8 + 1], 0);
  EXPECT_EQ(f[1 * 8 + 2], 1);
}

TEST(Rasteriser, TexturesTintWrapAndSeeThrough) {
  Model3D m;
  Texture3D t;
  t.width = 4;
  t.height = 1;
  t.rgba = {128, 128, 128, 255, 64, 64, 64, 255, 0, 0, 0, 127, 10, 10, 10, 255};
  t.indices = {0, 1, 2, 3};
  t.transparentIndex = 3;
  t.UpdateAverageColour();
  t.average = {128, 128, 128};
  m.textures = {t};
  m.materials = {Material3D{"tex", Rgb{255, 0, 0}, 0}};
  Triangle3D tri;
  tri.hasUv = true;
  tri.uv = {{{1.125f, 0}, {-0.625f, 0}, {0.5f, 0.5f}}};
  Rgb c;
  const ModelRenderSettings s;
  // u 1.125 wraps to 0.125: texel 0, (128, 128, 128) under red becomes red.
  ASSERT_TRUE(SurfaceColour(m, s, kPalette, 0, m.materials[0], tri, 1, 0, 0, c));
  EXPECT_EQ(c, (Rgb{255, 0, 0}));
  // u -0.625 wraps to 0.375: texel 1, (64, 64, 64) becomes (128, 0, 0).
  ASSERT_TRUE(SurfaceColour(m, s, kPalette, 0, m.materials[0], tri, 0, 1, 0, c));
  EXPECT_EQ(c, (Rgb{128, 0, 0}));
  tri.uv[0] = {0.6f, 0};  // texel 2: alpha 127
  EXPECT_FALSE(SurfaceColour(m, s, kPalette, 0, m.materials[0], tri, 1, 0, 0, c));
  tri.uv[0] = {0.9f, 0};  // texel 3: the see-through number
  EXPECT_FALSE(SurfaceColour(m, s, kPalette, 0, m.materials[0], tri, 1, 0, 0, c));
  m.materials[0].colour = m.textures[0].average;  // untinted
  tri.uv[0] = {0.3f, 0};
  ASSERT_TRUE(SurfaceColour(m, s, kPalette, 0, m.materials[0], tri, 1, 0, 0, c));
  EXPECT_EQ(c, (Rgb{64, 64, 64}));
}

TEST(Rasteriser, NearestColourUnlitAndDither) {
  EXPECT_EQ(NearestPaletteColour({{1, 2, 3}, {1, 2, 3}}, -1, 1, 2, 3), 0);
  EXPECT_EQ(NearestPaletteColour({{1, 2, 3}}, 0, 1, 2, 3), 0);
  EXPECT_EQ(NearestPaletteColour({{0, 0, 0}, {9, 9, 9}, {10, 10, 10}}, 2, 10, 10, 10), 1);
  Model3D m;
  m.materials = {Material3D{"m", Rgb{200, 200, 200}}};
  AddSquare(m, 0, 0, 1, 0, 0);
  ModelRenderSettings s = Flat(8);
  s.ambient = 0.5f;
  s.lightPitch = 90;  // light from above: a square facing the viewer gets only the ambient
  s.dither = true;
  const std::vector<Rgb> greys = {{255, 0, 255}, {94, 94, 94}, {100, 100, 100}, {106, 106, 106}, {200, 200, 200}};
  std::vector<uint8_t> f = RasteriseModel(m, s, greys, 0);
  EXPECT_NE(f[3 * 8 + 3], f[3 * 8 + 4]);  // dither spreads the shade over neighbours
  m.materials[0].unlit = true;
  f = RasteriseModel(m, s, greys, 0);
  EXPECT_EQ(f[3 * 8 + 3], 4);
  EXPECT_EQ(f[3 * 8 + 4], 4);
}

// Overlapping faces at equal and different depths, a textured face, an unlit
// one and a fine sheet of small triangles, enough vertices to be placed in
// shares on the workers.
Model3D MixedModel() {
  Model3D m;
  m.materials = {Material3D{"red", Rgb{255, 0, 0}}, Material3D{"blue", Rgb{0, 0, 255}, -1, true},
                 Material3D{"grey", Rgb{128, 128, 128}, 0}};
  Texture3D t;
  t.width = 2;
  t.height = 2;
  t.rgba = {250, 250, 250, 255, 10, 10, 10, 255, 90, 90, 90, 100, 160, 160, 160, 255};
  t.UpdateAverageColour();
  m.textures = {t};
  AddSquare(m, 0, 0, 1, 0, 0, 0);
  AddSquare(m, 0, 0, 1, 0, 1, 1);  // the same depth: the first drawn stays
  AddSquare(m, 0.2f, 0.1f, 0.5f, 0.2f, 2, 2);
  AddSquare(m, -0.3f, 0.4f, 0.6f, -0.1f, 1, 3);
  // A fine sheet of small triangles, enough vertices to be placed in shares.
  constexpr int kSide = 190;
  const int32_t first = int32_t(m.vertices.size());
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x)
      m.vertices.push_back({0.1f + 0.8f * float(x) / kSide, 0.05f + 0.9f * float(y) / kSide, 0.05f * float((x * 7 + y * 3) % 5)});
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Triangle3D tri;
      tri.material = (x + y) % 3;
      tri.part = 4 + (x % 2);
      const int32_t v = first + y * (kSide + 1) + x;
      tri.corners = {v, v + 1, v + kSide + 2};
      m.triangles.push_back(tri);
    }
  return m;
}

// A frame drawn in bands of rows on the workers is the frame drawn on one
// thread, pixel for pixel and part for part: overlapping faces at equal and
// different depths across the bands' borders, a textured face, unlit and
// outlined pixels, and a model big enough to be placed on the workers too.
TEST(Rasteriser, BandsOnTheWorkersDrawTheOneThreadFrame) {
  const Model3D m = MixedModel();
  WorkerPool::OverrideThreadCount(4);
  for (const int height : {37, 64, 129}) {
    for (const bool perspective : {false, true}) {
      SCOPED_TRACE(::testing::Message() << height << (perspective ? " perspective" : ""));
      ModelRenderSettings s = Flat(96);
      s.height = height;
      s.yaw = 20;
      s.pitch = 15;
      s.ambient = 0.4f;
      s.dither = true;
      s.perspective = perspective;
      s.outlineColour = 1;
      std::vector<int32_t> bandParts, oneParts;
      const std::vector<uint8_t> bands = RasteriseModel(m, s, kPalette, 0, &bandParts);
      s.workers = false;
      const std::vector<uint8_t> one = RasteriseModel(m, s, kPalette, 0, &oneParts);
      EXPECT_EQ(bands, one);
      EXPECT_EQ(bandParts, oneParts);
      EXPECT_GT(std::count(one.begin(), one.end(), 1), 0);
    }
  }
  WorkerPool::OverrideThreadCount(0);
}

// The quick search of a frame's pixels gives what the plain one does for
// every shade, on ramps (near ties between neighbours), palettes with the same
// colour twice, a skipped colour and colours far from the base.
TEST(Rasteriser, QuickNearestColourIsThePlainSearch) {
  const std::vector<Rgb> bases = {{200, 120, 60}, {255, 255, 255}, {1, 0, 0}, {0, 0, 0}, {90, 200, 91}};
  std::vector<std::vector<Rgb>> palettes;
  for (const Rgb& b : bases) {
    std::vector<Rgb> ramp = {Rgb{255, 0, 255}, Rgb{0, 0, 0}};
    for (int j = 0; j < 15; ++j) {
      const float f = 0.35f + 0.65f * float(j) / 14;
      ramp.push_back({uint8_t(std::lround(b.r * f)), uint8_t(std::lround(b.g * f)), uint8_t(std::lround(b.b * f))});
    }
    ramp.push_back(ramp[5]);  // the same colour twice: the first wins
    palettes.push_back(ramp);
  }
  palettes.push_back({{10, 10, 10}, {10, 10, 10}, {250, 3, 7}, {128, 128, 128}, {64, 200, 30}});
  for (size_t pi = 0; pi < palettes.size(); ++pi)
    for (int32_t skip : {-1, 0, 6}) {
      const std::vector<Rgb>& palette = palettes[pi];
      NearestColours quick(palette, skip);
      int mismatches = 0;
      for (const Rgb& colour : bases)
        // Shades from below the darkest dither step to past the lightest,
        // in steps much finer than the table's bands, and outside them.
        for (int k = -3000; k <= 40000 && mismatches < 3; ++k) {
          const float s = float(k) / 36000.0f;
          const float r = colour.r * s, g = colour.g * s, b = colour.b * s;
          const int32_t want = NearestPaletteColour(palette, skip, r, g, b);
          const int32_t got = quick.Find(colour, s);
          if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "palette " << pi << " skip " << skip << " colour " << int(colour.r) << "," << int(colour.g)
                          << "," << int(colour.b) << " shade " << s << ": " << got << " not " << want;
          }
        }
    }
}

TEST(ModelOps, PosesPartsFindPartsAndBoxProjection) {
  Model3D m;
  m.parts = {"Body", "arm", "Leg"};
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  Triangle3D a, b;
  a.corners = {0, 1, 2};
  a.part = 0;
  b.corners = {1, 3, 2};
  b.part = 1;
  m.triangles = {a, b};
  std::vector<PosePart> poses(2);
  poses[1].x = 1;
  m.ApplyPartPoses(poses);
  EXPECT_EQ(m.vertices[1], (Vec3{1, 0, 0}));  // shared with the body: stays
  EXPECT_EQ(m.vertices[size_t(m.triangles[1].corners[0])], (Vec3{2, 0, 0}));
  Model3D tall;
  tall.vertices = {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
  tall.triangles = {a};
  PosePart grow;
  grow.scale = 2;
  grow.pivot = 2;
  tall.ApplyPartPoses({grow});
  EXPECT_FLOAT_EQ(tall.vertices[5].y, 3);  // from its bottom at 1, twice as tall
  EXPECT_FLOAT_EQ(tall.vertices[3].y, 1);
  EXPECT_EQ(m.FindPart("ARM"), 1);
  EXPECT_EQ(m.FindPart("2"), 2);
  EXPECT_EQ(m.FindPart("3"), -1);
  EXPECT_EQ(m.FindPart("-1"), -1);
  EXPECT_EQ(m.FindPart("2a"), -1);
  EXPECT_EQ(Model3D{}.FindPart("0"), 0);
  Model3D box;
  box.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  Triangle3D t;
  t.corners = {0, 1, 2};
  box.triangles = {t};
  box.BoxProjectUVs(0, false);
  ASSERT_TRUE(box.triangles[0].hasUv);
  EXPECT_FLOAT_EQ(box.triangles[0].uv[1][0], 1);    // x 2 of the largest side 2
  EXPECT_FLOAT_EQ(box.triangles[0].uv[2][1], 0);    // the top row
  EXPECT_FLOAT_EQ(box.triangles[0].uv[0][1], 0.5f);
}

TEST(ModelColours, RampsPerUsedMaterial) {
  Model3D m;
  ModelRenderSettings s;
  EXPECT_EQ(ModelColours(m, s, 1), (std::vector<Rgb>{{255, 0, 255}, {0, 0, 0}}));
  m.materials = {Material3D{"a", Rgb{200, 100, 0}}, Material3D{"b", Rgb{0, 50, 0}}};
  std::vector<Rgb> p = ModelColours(m, s, 32);  // no triangles: both used
  EXPECT_EQ(p.size(), 32u);
  EXPECT_EQ(p[2], (Rgb{70, 35, 0}));
  Triangle3D t;
  m.triangles = {t};
  p = ModelColours(m, s, 32);
  ASSERT_EQ(p.size(), 32u);
  EXPECT_EQ(p[2], (Rgb{70, 35, 0}));
  EXPECT_EQ(p[31], (Rgb{200, 100, 0}));
  m.materials.push_back(Material3D{"c", Rgb{1, 1, 1}});
  for (int i = 0; i < 3; ++i) {
    t.material = i;
    m.triangles.push_back(t);
  }
  EXPECT_EQ(ModelColours(m, s, 4).size(), 4u);
}

// Coverage from three views against an independent numpy rasteriser.
TEST(Rasteriser, CoverageAgreesWithAnIndependentRasteriser) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "numpy is missing";
  Model3D m;
  // A ring of quads round the y axis with a spike: concave outline, overlaps.
  const int kSides = 12;
  for (int i = 0; i < kSides; ++i) {
    const float a0 = float(i) / kSides * 6.2831853f, a1 = float(i + 1) / kSides * 6.2831853f;
    const int32_t v = int32_t(m.vertices.size());
    const float r = i % 2 ? 1.0f : 0.6f;
    m.vertices.insert(m.vertices.end(), {{r * std::cos(a0), -1, r * std::sin(a0)}, {r * std::cos(a1), -1, r * std::sin(a1)},
                                         {r * std::cos(a1), 1, r * std::sin(a1)}, {r * std::cos(a0), 1, r * std::sin(a0)}});
    Triangle3D t;
    t.corners = {v, v + 1, v + 2};
    m.triangles.push_back(t);
    t.corners = {v, v + 2, v + 3};
    m.triangles.push_back(t);
  }
  m.vertices.insert(m.vertices.end(), {{0, 1, 0}, {0.3f, 1, 0}, {1.5f, 2.2f, 0.4f}});
  Triangle3D spike;
  spike.corners = {int32_t(m.vertices.size()) - 3, int32_t(m.vertices.size()) - 2, int32_t(m.vertices.size()) - 1};
  m.triangles.push_back(spike);
  m.EnsureDefaultMaterial();
  testing::TempFolder folder("coverage");
  for (const float yaw : {0.0f, 90.0f, 45.0f}) {
    SCOPED_TRACE(yaw);
    ModelRenderSettings s;
    s.width = 61;
    s.height = 47;
    s.yaw = yaw;
    s.pitch = 20;
    std::vector<int32_t> parts;
    RasteriseModel(m, s, kPalette, 0, &parts);
    json::Value job = json::MakeObject();
    job.Add("width", json::MakeNumber(s.width));
    job.Add("height", json::MakeNumber(s.height));
    job.Add("yaw", json::MakeNumber(yaw));
    job.Add("pitch", json::MakeNumber(s.pitch));
    json::Value& vs = job.Add("vertices", json::MakeArray());
    for (const Vec3& v : m.vertices) {
      json::Value p = json::MakeArray();
      for (float c : {v.x, v.y, v.z}) p.Push(json::MakeNumber(c));
      vs.Push(p);
    }
    json::Value& ts = job.Add("triangles", json::MakeArray());
    for (const Triangle3D& t : m.triangles) {
      json::Value c = json::MakeArray();
      for (int32_t i : t.corners) c.Push(json::MakeNumber(i));
      ts.Push(c);
    }
    const auto input = folder / "job.json";
    std::ofstream(input) << json::Write(job);
    int status = 0;
    const std::string out = testing::RunCommand(
        "/usr/bin/python3 " QRL_SOURCE_DIR "/model3d/tests/coverage.py < " + testing::Quoted(input), &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> rows;
    for (size_t start = 0; start < out.size();) {
      const size_t end = out.find('\n', start);
      rows.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(rows.size(), size_t(s.height));
    auto theirs = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < s.width && y < s.height && rows[size_t(y)][size_t(x)] == '1';
    };
    int covered = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const bool ours = parts[size_t(y * s.width + x)] >= 0;
        covered += ours;
        if (ours == theirs(x, y)) continue;
        // A difference may only lie on the border of their coverage.
        bool border = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) border = border || theirs(x + dx, y + dy) != theirs(x, y);
        EXPECT_TRUE(border) << "pixel " << x << ", " << y;
      }
    EXPECT_GT(covered, 200);
  }
}

// testing::UvSphere; `textured` gives the second material a texture over
// box-projected coordinates.
Model3D Sphere(int rings, int segments, bool textured) {
  Model3D m = testing::UvSphere(rings, segments);
  if (textured) {
    Texture3D t;
    t.width = 3;
    t.height = 2;
    t.rgba = {250, 40, 40, 255, 10, 200, 10, 255, 90, 90, 250, 100, 160, 160, 0, 255, 30, 30, 30, 255, 0, 0, 0, 0};
    t.UpdateAverageColour();
    m.textures = {t};
    m.materials[1].texture = 0;
    m.BoxProjectUVs(1, false);
  }
  return m;
}

// Corners past the vertex list, a corner that is no number, a face with no
// area, faces past the frame and behind the eye, materials past the list.
Model3D AwkwardModel() {
  Model3D m;
  m.vertices = {{-1, -1, 0}, {1, -1, 0.5f}, {0, 1, -0.5f}, {0, 0, std::numeric_limits<float>::quiet_NaN()},
                {-3, 0.2f, 0.1f}, {0.4f, 0.3f, 4}, {0.5f, 0.5f, 0.5f}, {2, -2, -2}, {-0.2f, 0.9f, 3.5f}};
  const std::array<std::array<int32_t, 4>, 8> faces = {
      {{0, 1, 2, 0}, {0, 1, 3, 1}, {0, 1, 9, 0}, {6, 6, 6, 2}, {4, 0, 2, -4}, {5, 1, 8, 77}, {7, 5, 0, 1}, {2, 8, 4, 0}}};
  for (const auto& f : faces) {
    Triangle3D t;
    t.corners = {f[0], f[1], f[2]};
    t.material = f[3];
    t.part = int32_t(m.triangles.size());
    m.triangles.push_back(t);
  }
  m.materials = {Material3D{"m", Rgb{90, 200, 91}}, Material3D{"n", Rgb{250, 3, 7}}};
  return m;
}

uint64_t Checksum(const std::vector<uint8_t>& frame, const std::vector<int32_t>& parts) {
  uint64_t h = 1469598103934665603ull;
  for (const uint8_t b : frame) h = (h ^ b) * 1099511628211ull;
  for (const int32_t p : parts) h = (h ^ uint32_t(p)) * 1099511628211ull;
  return h;
}

// Frames of several models from several views, sizes and settings, on the
// workers and on one thread, are the frames this rasteriser drew when these
// checksums were taken (pixel for pixel and part for part): a change that
// makes it quicker must leave every one of them as it was.
TEST(Rasteriser, FramesKeepTheirChecksums) {
  struct View {
    int32_t width, height;
    float yaw, pitch, zoom;
    bool perspective, dither, fixedFraming;
    int32_t outline;
  };
  const std::vector<View> views = {
      {256, 256, 0, 20, 1, false, true, false, 1},   {61, 47, 135, -30, 1, true, true, false, -1},
      {96, 129, 300, 75, 2.5f, false, false, true, 1}, {40, 200, 45, 10, 0.6f, true, true, true, 2},
  };
  const std::vector<Model3D> models = {Sphere(250, 200, false), Sphere(20, 24, true), MixedModel(), AwkwardModel()};
  // One a model and view, the same on the workers and on one thread.
  const std::vector<uint64_t> expected = {
      8005566440554627769u, 7273276877211089026u, 12352280914353812975u, 3455827248455356657u,
      4184756774875694319u, 1504819333274402290u, 10013939057978990007u, 13355490332382006899u,
      16100385135324785466u, 16163859229470685645u, 7728316322519738525u, 8116320933256878256u,
      11508534310447635128u, 7150529760057454119u, 9537614648990331464u, 8826047381802109u,
  };
  std::vector<uint64_t> got;
  WorkerPool::OverrideThreadCount(4);
  for (size_t mi = 0; mi < models.size(); ++mi) {
    const Model3D& m = models[mi];
    std::vector<Rgb> palette = ModelColours(m, ModelRenderSettings{}, 32);
    palette.push_back(palette[3]);  // a colour twice: the first wins
    for (size_t vi = 0; vi < views.size(); ++vi)
      for (const bool workers : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "model " << mi << " view " << vi << (workers ? " on the workers" : ""));
        const View& v = views[vi];
        ModelRenderSettings s;
        s.width = v.width;
        s.height = v.height;
        s.yaw = v.yaw;
        s.pitch = v.pitch;
        s.zoom = v.zoom;
        s.perspective = v.perspective;
        s.dither = v.dither;
        s.fixedFraming = v.fixedFraming;
        s.framingCentre = {0.1f, 0.2f, 0};
        s.framingRadius = 1.3f;
        s.outlineColour = v.outline;
        s.lightYaw = -40 + 7 * float(vi);
        s.workers = workers;
        std::vector<int32_t> parts;
        const std::vector<uint8_t> frame = RasteriseModel(m, s, palette, int32_t(vi % 2), &parts);
        if (workers) got.push_back(Checksum(frame, parts));
        else EXPECT_EQ(Checksum(frame, parts), got.back());
        EXPECT_GT(std::count_if(parts.begin(), parts.end(), [](int32_t p) { return p >= 0; }), 0);
      }
  }
  WorkerPool::OverrideThreadCount(0);
  std::string table;
  for (size_t i = 0; i < got.size(); ++i) table += (i % 4 ? " " : "\n") + std::to_string(got[i]) + "u,";
  EXPECT_EQ(got, expected) << "the frames' checksums now:" << table;
}

}  // namespace
}  // namespace qrl
