#include "document/model_objects.h"

#include <gtest/gtest.h>

#include "document/tests/box_model.h"
#include "document/tests/test_pictures.h"
#include "model3d/stl_obj.h"

namespace qrl {
namespace {

// A unit cube of 12 triangles as a binary STL asset.
ModelAsset CubeAsset(int32_t id) { return testing::BoxModelAsset(id); }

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

namespace qrl {
namespace {

// A picture with the cube asset and one model object of a 20 x 20 box at (2, 3).
struct CubeScene {
  std::unique_ptr<Document> doc = testing::BlankPicture(32, 32, 16);
  LayerObject object;
  CubeScene() {
    doc->modelAssets.push_back(CubeAsset(1));
    object.kind = LayerObject::Model;
    object.modelId = 1;
    object.x = 2;
    object.y = 3;
    object.width = object.height = 20;
    object.dither = false;
  }
};

TEST(ModelObjects, ImagePartMapAndDragFollowTheObjectsView) {
  CubeScene s;
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(RenderModelLayerImage(*s.doc, s.object, rgba, width, height));
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 20);
  const std::vector<int32_t> parts = ModelPartMap(*s.doc, s.object);
  ASSERT_EQ(parts.size(), 400u);
  // The image is opaque exactly where a part is drawn, and see-through black elsewhere.
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rgba[i * 4 + 3] == 255, parts[i] >= 0);
    if (parts[i] < 0) { EXPECT_EQ(rgba[i * 4] | rgba[i * 4 + 1] | rgba[i * 4 + 2], 0); }
  }
  EXPECT_GE(parts[10 * 20 + 10], 0);
  EXPECT_EQ(parts[0], -1);

  // A drag right moves along the camera's right; up along its up.
  s.object.yaw = 0;
  s.object.pitch = 0;
  const Vec3 right = ModelLayerDragVector(*s.doc, s.object, 10, 0);
  EXPECT_GT(right.x, 0);
  EXPECT_NEAR(right.y, 0, 1e-6);
  EXPECT_NEAR(right.z, 0, 1e-6);
  const Vec3 up = ModelLayerDragVector(*s.doc, s.object, 0, -10);
  EXPECT_GT(up.y, 0);
  EXPECT_NEAR(up.x, 0, 1e-6);
  s.object.yaw = 90;
  const Vec3 turned = ModelLayerDragVector(*s.doc, s.object, 10, 0);
  EXPECT_NEAR(turned.x, 0, 1e-5);
  EXPECT_NEAR(turned.z, right.x, 1e-5);

  LayerObject text;
  EXPECT_TRUE(ModelPartMap(*s.doc, text).empty());
  s.object.modelId = 9;
  EXPECT_FALSE(RenderModelLayerImage(*s.doc, s.object, rgba, width, height));
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(rgba.empty());
  EXPECT_EQ(ModelLayerDragVector(*s.doc, s.object, 5, 5), Vec3{});
}

TEST(ModelObjects, LabelsNameUnnamedAnimationsAndPartsByNumber) {
  ModelParts summary;
  summary.animations = {{"walk", 1.0f}, {"", 2.0f}};
  summary.parts = {"", "arm"};
  EXPECT_EQ(ModelAnimationLabel(summary, -1), "(none: as it stands)");
  EXPECT_EQ(ModelAnimationLabel(summary, 0), "walk");
  EXPECT_EQ(ModelAnimationLabel(summary, 1), "Animation 2");
  EXPECT_EQ(ModelPartLabel(summary, -1), "(pick a part)");
  EXPECT_EQ(ModelPartLabel(summary, 0), "Part 1");
  EXPECT_EQ(ModelPartLabel(summary, 1), "arm");
}

}  // namespace
}  // namespace qrl
