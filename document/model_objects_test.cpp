#include "document/model_objects.h"

#include <gtest/gtest.h>

#include "document/tests/test_pictures.h"
#include "model3d/stl_obj.h"

namespace qrl {
namespace {

// A unit cube of 12 triangles as a binary STL asset.
ModelAsset CubeAsset(int32_t id) {
  Model3D m;
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) m.vertices.push_back({float(x), float(y), float(z)});
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    Triangle3D t;
    t.corners = {f[0], f[1], f[2]};
    m.triangles.push_back(t);
    t.corners = {f[0], f[2], f[3]};
    m.triangles.push_back(t);
  }
  ModelAsset a;
  a.id = id;
  a.name = "cube.stl";
  a.extension = ".stl";
  a.zUp = true;
  a.data = WriteStl(m);
  return a;
}

TEST(ModelObjects, CacheSharesEqualAssetsAndTellsDifferentOnesApart) {
  ModelAsset a = CubeAsset(5), b = CubeAsset(5);
  b.name = "other name.stl";
  EXPECT_EQ(ParseAsset(a), ParseAsset(b));
  ModelAsset otherId = CubeAsset(6);
  EXPECT_NE(ParseAsset(a), ParseAsset(otherId));
  ModelAsset coloured = a;
  coloured.colours = {Rgb{1, 2, 3}};
  EXPECT_NE(ParseAsset(a), ParseAsset(coloured));
  EXPECT_EQ(ParseAsset(coloured)->rest.materials[0].colour, (Rgb{1, 2, 3}));
  // A large file that differs only in bytes the key does not sample still
  // gets its own entry, never the other file's model.
  ModelAsset big = CubeAsset(7);
  big.data.resize(84 + 50 * 2000, 0);
  big.data[80] = uint8_t(2000 & 0xFF);
  big.data[81] = uint8_t(2000 >> 8);
  big.data[84 + 12] = 1;
  ModelAsset edited = big;
  edited.data[84 + 13] = 0x40;  // between two samples
  ASSERT_EQ(ModelAssetKey(big), ModelAssetKey(edited));
  EXPECT_NE(ParseAsset(big), ParseAsset(edited));
  EXPECT_NE(ParseAsset(big)->rest.vertices[0], ParseAsset(edited)->rest.vertices[0]);
  ModelAsset broken = CubeAsset(8);
  broken.data.resize(10);
  EXPECT_FALSE(ParseAsset(broken)->hasTriangles);
  EXPECT_EQ(DescribeModelAsset(a).triangles, 12);
}

TEST(ModelObjects, DrawnIntoTheLayerFromItsCornerWithTheZAxisUp) {
  auto d = testing::PalettePicture(40, 30, {{255, 0, 255}, {0, 0, 0}, {90, 90, 90}, {200, 200, 200}}, 2);
  d->modelAssets.push_back(CubeAsset(3));
  LayerObject o;
  o.kind = LayerObject::Model;
  o.modelId = 3;
  o.x = 5;
  o.y = 4;
  o.width = 20;
  o.height = 16;
  o.outline = 1;
  d->layers[1].kind = LayerKind::Objects;
  d->layers[1].objects.push_back(o);
  d->RenderGeneratedLayer(1);
  const auto& px = d->layers[1].pixels;
  int drawn = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      if (px[size_t(y * 40 + x)] == 0) continue;
      ++drawn;
      outside += x < 5 || x >= 25 || y < 4 || y >= 20;
    }
  EXPECT_GT(drawn, 50);
  EXPECT_EQ(outside, 0);
  Model3D model;
  ModelRenderSettings view;
  ASSERT_TRUE(BuildModelScene(*d, o, model, view));
  // Z up: the file's (x, y, z) became (x, z, -y).
  float top = -1e9f;
  for (const Vec3& v : model.vertices) top = std::max(top, v.y);
  EXPECT_EQ(top, 1.0f);
  o.modelId = 99;
  EXPECT_FALSE(BuildModelScene(*d, o, model, view));
}

}  // namespace
}  // namespace qrl
