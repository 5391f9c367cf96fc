/*
 * Checks the model helpers first (bounds, unit vectors, the default material, average colours),
 * then the STL reader and writer, then the OBJ ones. Inputs are built in memory as bytes or text,
 * and the files an OBJ names come from a map of names to contents that can also log which names
 * were asked for. Refusals are compared with their exact message, so rewording one in a reader
 * means changing it here too. The round trips write a model, read it back and compare it with what
 * went in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "model3d/model3d.h"
#include "model3d/tests/model_test_support.h"
#include "model3d/stl_obj.h"

namespace qrl {
namespace {

using testing::Bytes;
using testing::Files;

// The bounds one pass over the vertices in order gives, float for float:
// std::min and std::max of each coordinate, then the largest squared
// distance in doubles.
void BoundsInOrder(const std::vector<Model3D>& models, Vec3& centre, float& radius) {
  // The start values take part in the result: if every x were 2e30, lo would stay at 1e30. Code
  // compared bit for bit with this has to start from the same numbers.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  bool any = false;
  const auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (const Model3D& m : models)
    for (const Vec3& v : m.vertices) {
      // One coordinate that is infinite or no number drops the whole vertex, here and in the
      // radius pass below, so its other coordinates don't widen the box either.
      if (!finite(v)) continue;
      any = true;
      const float c[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) {
        // On a tie std::min and std::max return their first argument, so of two zeros with
        // different signs the one met first stays. That makes the order of the vertices visible in
        // the sign bit of the centre.
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
  // The sum is made in double because two floats near 3e38 would overflow to infinity before being
  // halved.
  centre = any ? Vec3{float((double(lo[0]) + hi[0]) * 0.5), float((double(lo[1]) + hi[1]) * 0.5),
                      float((double(lo[2]) + hi[2]) * 0.5)}
               : Vec3{};
  double largest = 1e-12;
  for (const Model3D& m : models)
    for (const Vec3& v : m.vertices) {
      if (!finite(v)) continue;
      // Both operands are floats, so the difference is rounded to float and widened afterwards.
      // Subtracting in double could change the last bits of the radius.
      const double dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
      largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    }
  radius = float(std::max(std::sqrt(largest), 1e-6));
}

// Bounds worked out four vertices at a time are those of one pass in order,
// bit for bit: zeros of both signs at the least and greatest, vertices that
// are no numbers among them, counts that are not a multiple of four, several
// models, coordinates past 1e30 and overflowing differences.
TEST(ModelData, BoundsAreThoseOfOnePassInOrder) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The nesting is case, model, vertex: an empty inner list is a model without vertices, and the
  // empty last case is no model at all.
  std::vector<std::vector<std::vector<Vec3>>> cases = {
      {{{0.5f, -0.0f, 0}, {0.25f, 0, -0.0f}, {1, 2, 3}}},
      {{{-0.0f, 0, 0}, {0, -0.0f, 0}, {0, 0, -0.0f}, {0, 0, 0}, {-0.0f, -0.0f, -0.0f}}},
      {{{1, -1, 1}, {2, -2, 2}, {3, -3, 3}, {0, -0.0f, 0}, {-0.0f, 0, -0.0f}, {4, -4, 4}}},
      {{{-1, 1, -1}, {-2, 2, -2}, {-3, 3, -3}, {-0.0f, 0, -0.0f}, {0, -0.0f, 0}}},
      {{{-0.0f, nan, -0.0f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-0.0f, -0.0f, -0.0f}}},
      {{{nan, -0.0f, 0}, {0, inf, -0.0f}, {-0.0f, 1, 0}, {3, -0.0f, 0}, {0, 0, 0}}},
      {{{1, 1, 1}}, {{-0.0f, 2, -1}, {0, 0, 0}}, {}, {{-2, -0.0f, 5}, {0, 0, 0}, {7, 8, 9}, {1, 1, 1}, {-0.0f, 0, 0}}},
      {{{2e30f, 3e30f, -2e30f}, {3e38f, 1, 1}, {-3e38f, 0, 0}}},
      {{{nan, nan, nan}, {inf, 0, 0}}},
      {},
  };
  // Eleven vertices each farthest from the centre in a different way.
  std::vector<Vec3> spread;
  // Neither 7 nor 5 shares a factor with 11, so x and y each take eleven different values in
  // shuffled order, and the extremes don't simply sit at the ends of the list.
  for (int i = 0; i < 11; ++i)
    spread.push_back({float((i * 7) % 11) * 0.37f - 1.1f, float((i * 5) % 11) * -0.61f + 2.5f, float(i * i % 13) * 0.29f});
  cases.push_back({spread});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<Model3D> models;
    for (const std::vector<Vec3>& vertices : cases[i]) {
      models.emplace_back();
      models.back().vertices = vertices;
    }
    Vec3 want, got;
    float wantRadius = 0, gotRadius = 0;
    BoundsInOrder(models, want, wantRadius);
    ModelBounds(models, got, gotRadius);
    // Compared as bytes because == holds 0 and -0 equal and would miss a wrong sign. In the second
    // case the first x is -0, so the centre's x must be -0 as well.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got.x << " " << got.y << " " << got.z;
    EXPECT_EQ(std::memcmp(&gotRadius, &wantRadius, sizeof gotRadius), 0) << gotRadius << " not " << wantRadius;
    // The call for a single model has to give the same bits as the call for a list of one.
    if (models.size() == 1) {
      ModelBoundsOf(models[0], got, gotRadius);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    }
  }
}

TEST(ModelData, BoundsNormaliseAndDefaultMaterial) {
  Vec3 c;
  float r = 0;
  ModelBounds({}, c, r);
  EXPECT_EQ(c, Vec3{});
  EXPECT_FLOAT_EQ(r, 1e-6f);
  Model3D one;
  one.vertices = {{1, 2, 3}};
  ModelBounds({one}, c, r);
  EXPECT_EQ(c, (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(r, 1e-6f);
  Model3D two;
  two.vertices = {{-1, 0, 0}, {3, 0, 0}};
  // The box spans both models: x from -1 to 3, y from 0 to 2, z from 0 to 3, which puts the centre
  // at (1, 1, 1.5).
  ModelBounds({one, two}, c, r);
  EXPECT_EQ(c, (Vec3{1, 1, 1.5f}));
  EXPECT_EQ(Normalise({0, 0, 0}), (Vec3{0, 0, 1}));
  EXPECT_EQ(Normalise({1e-13f, 0, 0}), (Vec3{0, 0, 1}));
  EXPECT_EQ(Normalise({0, 3, 0}), (Vec3{0, 1, 0}));
  Model3D m;
  m.EnsureDefaultMaterial();
  // The second call must find the material already there and add nothing.
  m.EnsureDefaultMaterial();
  ASSERT_EQ(m.materials.size(), 1u);
  EXPECT_EQ(m.materials[0].name, "default");
  EXPECT_EQ(m.materials[0].colour, (Rgb{200, 200, 200}));
  Texture3D t;
  // Alpha 127 is one short of the 128 that counts, so no pixel is left to average and the default
  // grey results.
  t.rgba = {10, 20, 30, 127};
  t.UpdateAverageColour();
  EXPECT_EQ(t.average, (Rgb{200, 200, 200}));
  t.rgba = {10, 20, 30, 128, 11, 21, 31, 255};
  t.UpdateAverageColour();
  EXPECT_EQ(t.average, (Rgb{11, 21, 31}));  // 10.5 rounds away from zero
}

// Builds a binary STL: 80 header bytes, the triangle count, then 50 bytes a triangle, of which the
// first 12 are the normal, left zero here. `count` is what the file claims and `records` what it
// holds, so the two can be made to disagree.
std::vector<uint8_t> BinaryStl(uint32_t count, size_t records) {
  std::vector<uint8_t> b(84 + 50 * records, 0);
  std::memcpy(&b[80], &count, 4);
  for (size_t i = 0; i < records; ++i) {
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, float(i)};
    std::memcpy(&b[84 + 50 * i + 12], corners, sizeof corners);
  }
  return b;
}

TEST(Stl, ReadsBinaryAndTextAndRefusesBadFiles) {
  Model3D m;
  std::string error;
  ASSERT_TRUE(ReadStl(BinaryStl(2, 2), m, error)) << error;
  // Binary corners are not merged: two triangles give six vertices although they share two
  // positions.
  EXPECT_EQ(m.vertices.size(), 6u);
  EXPECT_EQ(m.triangles[1].corners, (std::array<int32_t, 3>{3, 4, 5}));
  EXPECT_TRUE(m.parts.empty());
  // A binary header that begins "solid" is still binary at the exact length.
  std::vector<uint8_t> solid = BinaryStl(1, 1);
  std::memcpy(solid.data(), "solid", 5);
  ASSERT_TRUE(ReadStl(solid, m, error));
  // At 135 bytes the length no longer matches one triangle (84 + 50 = 134), so the file is taken
  // as text, where no facet is found.
  solid.push_back(0);
  EXPECT_FALSE(ReadStl(solid, m, error));
  EXPECT_EQ(error, "That STL file has no triangles.");

  // The four-cornered facet is split into a fan from its first corner, (0, 1, 2) and (0, 2, 3).
  // The second facet breaks off at a bad number and must add neither a triangle nor a vertex.
  const std::string quad =
      "solid q\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\n"
      "endloop\nendfacet\nfacet\nouter loop\nvertex 0 0 0\nvertex 1 0 x\n";
  ASSERT_TRUE(ReadStl(Bytes(quad), m, error));
  ASSERT_EQ(m.triangles.size(), 2u);
  EXPECT_EQ(m.triangles[1].corners, (std::array<int32_t, 3>{0, 2, 3}));
  EXPECT_EQ(m.vertices.size(), 4u);

  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The size must be worked out in more than 32 bits: 50 x 2^31 is a multiple of 2^32, so it would
  // wrap to 0 and this 134-byte file would look complete.
  std::vector<uint8_t> huge = BinaryStl(0x80000000u, 1);  // 2^31 triangles claimed
  const Case cases[] = {{{}, "That STL file is too short."},
                        {Bytes("soli"), "That STL file is too short."},
                        {BinaryStl(0, 0), "That STL file has no triangles."},
                        {BinaryStl(3, 2), "That STL file is incomplete."},
                        {huge, "That STL file is incomplete."},
                        {Bytes("solid x\nvertex 1 2"), "That STL file has no triangles."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(ReadStl(c.bytes, m, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(Stl, WriterComputesNormalsAndReadsBack) {
  Model3D m;
  m.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {5, 5, 5}};
  m.triangles.resize(2);
  m.triangles[0].corners = {0, 1, 2};
  // All three corners are the same vertex, so the cross product is zero and the normal has to fall
  // back to (0, 0, 1), as Normalise gives.
  m.triangles[1].corners = {3, 3, 3};
  const std::vector<uint8_t> b = WriteStl(m);
  ASSERT_EQ(b.size(), 84u + 100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 10), "Quorel STL");
  float n[3];
  std::memcpy(n, &b[84], 12);
  EXPECT_EQ(n[2], 1.0f);
  // The second record starts at 84 + 50 = 134.
  std::memcpy(n, &b[134], 12);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[2], 1.0f);
  Model3D back;
  std::string error;
  ASSERT_TRUE(ReadStl(b, back, error));
  // Reading gives three vertices a triangle, so vertex 4 is the second corner of the second
  // triangle.
  EXPECT_EQ(back.vertices[4], (Vec3{5, 5, 5}));
}

TEST(Obj, ReadsFacesUvsPartsAndMaterials) {
  const std::string obj =
      "mtllib my lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\r\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "o Body\nusemtl red\nf 1/1 2/2 3/3 4/4\ng default\nusemtl wood\nf 1//1 2//1 3//1\n"
      "o Legs\nusemtl red\nf -3 -2 -1\nf 1 2 9\nf 0 1 2 3\n";
  const std::string mtl =
      "newmtl red\nKd 1 0 0\nnewmtl wood \r\nKd 0.5\nmap_Kd -s 1 1 1 tex\\wood.png\n";
  std::vector<std::string> asked;
  Model3D m;
  std::string error;
  ASSERT_TRUE(ReadObj(Bytes(obj), Files({{"my lib.mtl", mtl}}, &asked), m, error)) << error;
  // The texture name is what remains after the -s option and its three numbers, with the backslash
  // turned into a slash. The map has no such file, so wood ends up without a texture below.
  EXPECT_EQ(asked, (std::vector<std::string>{"my lib.mtl", "tex/wood.png"}));
  ASSERT_EQ(m.triangles.size(), 5u);  // the face naming vertex 9 is dropped, 0 is skipped
  EXPECT_TRUE(m.triangles[0].hasUv);
  EXPECT_FLOAT_EQ(m.triangles[0].uv[2][1], 0.0f);  // v flipped: 1 - 1
  EXPECT_FLOAT_EQ(m.triangles[0].uv[0][1], 1.0f);
  EXPECT_FALSE(m.triangles[2].hasUv);
  // Negative numbers count back from the latest vertex: with four read, -3 -2 -1 are indices 1, 2
  // and 3.
  EXPECT_EQ(m.triangles[3].corners, (std::array<int32_t, 3>{1, 2, 3}));
  // The line "g default" starts no part of its own.
  EXPECT_EQ(m.parts, (std::vector<std::string>{"Body", "Legs"}));
  ASSERT_EQ(m.materials.size(), 2u);
  EXPECT_EQ(m.materials[0].colour, (Rgb{255, 0, 0}));
  EXPECT_EQ(m.materials[1].name, "wood");
  EXPECT_EQ(m.materials[1].texture, -1);
  // Kd is linear light and the stored colour sRGB: 0.5 becomes 188 and 0.8 becomes 231.
  EXPECT_EQ(m.materials[1].colour, (Rgb{188, 231, 231}));  // missing numbers count as 0.8
  EXPECT_EQ(m.triangles[3].material, 0);
}

TEST(Obj, DefaultsAndRefusals) {
  Model3D m;
  std::string error;
  ASSERT_TRUE(ReadObj(Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), {}, m, error));
  EXPECT_EQ(m.parts, (std::vector<std::string>{"Model"}));
  EXPECT_EQ(m.materials[0].name, "default");
  // In turn: nothing at all, a face naming vertices that don't exist, numbers counting back past
  // the start, and 2^31, which doesn't fit a signed 32-bit index.
  for (const char* text : {"", "v 0 0 0\nf 1 2 3\n", "f -1 -2 -3\n", "v 1 1 1\nf 2147483648 1 1\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadObj(Bytes(text), {}, m, error));
    EXPECT_EQ(error, "That OBJ file has no faces.");
  }
}

TEST(Obj, ALibraryNamedOnEveryLineIsReadOnce) {
  std::string obj;
  for (int i = 0; i < 1000; ++i) obj += "mtllib a.mtl\n";
  obj += "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n";
  std::vector<std::string> asked;
  Model3D m;
  std::string error;
  ASSERT_TRUE(ReadObj(Bytes(obj), Files({{"a.mtl", "newmtl m\nKd 0 0 1\n"}}, &asked), m, error));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(m.materials[0].colour, (Rgb{0, 0, 255}));
}

TEST(Obj, WrittenModelReadsBack) {
  Model3D m;
  m.vertices = {{0, 0, 0}, {1.5f, 0, 0}, {0, 2.25f, -1}, {123456, 0.000123f, 7}};
  m.parts = {"A", "B"};
  // Red runs up and green down through all 256 byte values, so a colour written as a decimal Kd
  // must come back as the same byte whatever its value.
  for (int i = 0; i < 256; ++i) m.materials.push_back({"c" + std::to_string(i), Rgb{uint8_t(i), uint8_t(255 - i), 7}});
  for (int i = 0; i < 256; ++i) {
    Triangle3D t;
    // When i % 3 is 2 the corners are 0, 3, 3, so faces with a repeated corner have to survive the
    // round trip too.
    t.corners = {0, 1 + i % 3, 3};
    t.material = i;
    t.part = i / 128;
    m.triangles.push_back(t);
  }
  std::string obj, mtl;
  WriteObj(m, "out.mtl", obj, mtl);
  EXPECT_EQ(obj.rfind("# Quorel\nmtllib out.mtl\nv 0 0 0\n", 0), 0u);
  Model3D back;
  std::string error;
  ASSERT_TRUE(ReadObj(Bytes(obj), Files({{"out.mtl", mtl}}), back, error)) << error;
  // Exact equality: the writer must print enough digits for 123456 and 0.000123 to read back as
  // the same floats.
  EXPECT_EQ(back.vertices, m.vertices);
  EXPECT_EQ(back.parts, m.parts);
  ASSERT_EQ(back.materials.size(), m.materials.size());
  for (size_t i = 0; i < m.materials.size(); ++i) EXPECT_EQ(back.materials[i], m.materials[i]) << i;
  ASSERT_EQ(back.triangles.size(), m.triangles.size());
  for (size_t i = 0; i < m.triangles.size(); ++i) EXPECT_EQ(back.triangles[i], m.triangles[i]) << i;
}

}  // namespace
}  // namespace qrl
