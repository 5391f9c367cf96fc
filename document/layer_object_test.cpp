/*
 * Checks a layer object as a plain value: what a fresh one holds, which changes make two unequal,
 * and that copies share no parts. It also covers how posing grows the part list and which fields
 * count as a transform. Each test builds its own objects, so their order doesn't matter.
 */
#include "document/layer_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qrl {
namespace {

TEST(LayerObject, Defaults) {
  LayerObject o;
  EXPECT_EQ(o.kind, LayerObject::Text);
  EXPECT_TRUE(o.visible);
  EXPECT_EQ(o.pixelFont, 2);
  EXPECT_EQ(o.fontSize, 16);
  EXPECT_EQ(o.stretchX, 100);
  EXPECT_EQ(o.stretchY, 100);
  EXPECT_TRUE(o.cleanRotation);
  EXPECT_EQ(o.width, 32);
  EXPECT_EQ(o.height, 24);
  EXPECT_TRUE(o.filled);
  EXPECT_EQ(o.thickness, 1);
  EXPECT_EQ(o.scale, 1);
  EXPECT_EQ(o.colourIndex, 1);
  EXPECT_EQ(o.colourRgba, 0xFFFFFFFFu);
  EXPECT_EQ(o.pitch, 20);
  EXPECT_EQ(o.zoom, 1);
  EXPECT_EQ(o.lightYaw, -40);
  EXPECT_EQ(o.lightPitch, 45);
  EXPECT_FLOAT_EQ(o.ambient, 0.35f);
  EXPECT_EQ(o.animation, -1);
  EXPECT_TRUE(o.dither);
  EXPECT_FALSE(o.perspective);
  EXPECT_EQ(o.outline, -1);
  EXPECT_TRUE(o.parts.empty());
  EXPECT_TRUE(o.TransformIsIdentity());
}

TEST(LayerObject, EveryFieldCountsInEquality) {
  EXPECT_EQ(LayerObject(), LayerObject());
  // A sample of fields, one changed at a time, so a comparison that skipped one of them fails
  // here; a new field needs its own entry.
  const std::function<void(LayerObject&)> changes[] = {
      [](LayerObject& o) { o.kind = LayerObject::Model; },
      [](LayerObject& o) { o.visible = false; },
      [](LayerObject& o) { o.y = 3; },
      [](LayerObject& o) { o.text = "a"; },
      [](LayerObject& o) { o.fontName = "Arial"; },
      [](LayerObject& o) { o.italic = true; },
      [](LayerObject& o) { o.bendDown = true; },  // a field a text's kind may not use
      [](LayerObject& o) { o.colourRgba = 0; },
      [](LayerObject& o) { o.lightPitch = 44; },
      [](LayerObject& o) { o.time = 0.5f; },
      [](LayerObject& o) { o.outline = 3; },
      [](LayerObject& o) { o.parts.push_back({}); },
  };
  for (const auto& change : changes) {
    LayerObject o;
    change(o);
    EXPECT_NE(o, LayerObject());
  }
  LayerObject nan;
  nan.time = std::nanf("");
  LayerObject copy = nan;
  EXPECT_NE(copy, nan);
}

TEST(LayerObject, CopiesOwnTheirParts) {
  LayerObject model;
  model.kind = LayerObject::Model;
  model.parts.resize(3);
  model.parts[1].yaw = 30;
  LayerObject copy = model;
  // Part 1 exists, so this writes in place; a shared list would turn the model's 30 into 60.
  copy.PartPose(1).yaw = 60;
  EXPECT_EQ(model.parts[1].yaw, 30);
  EXPECT_NE(copy, model);
}

TEST(LayerObject, PosingGrowsWithUnposedParts) {
  LayerObject model;
  // Part 5 of an empty list resizes it to 6, leaving entries 0 to 4 at their defaults.
  model.PartPose(5).pitch = 10;
  ASSERT_EQ(model.parts.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(model.parts[size_t(i)], PosePart());
    EXPECT_TRUE(model.parts[size_t(i)].IsIdentity());
  }
  EXPECT_FALSE(model.parts[5].IsIdentity());
  // Index 2 lies inside the 6 entries, so nothing is resized or cut off.
  model.PartPose(2);
  EXPECT_EQ(model.parts.size(), 6u);

  PosePart p;
  EXPECT_EQ(p.scale, 1);
  // A pivot alone leaves the pose an identity.
  p.pivot = 2;
  EXPECT_TRUE(p.IsIdentity());
  p.scale = 2;
  EXPECT_FALSE(p.IsIdentity());
}

TEST(LayerObject, TransformIdentity) {
  LayerObject o;
  o.bendDown = true;
  o.cleanRotation = false;
  EXPECT_TRUE(o.TransformIsIdentity());
  o.rotation = 1;
  EXPECT_FALSE(o.TransformIsIdentity());
  // Reset so that only flipY can decide the next check.
  o.rotation = 0;
  o.flipY = true;
  EXPECT_FALSE(o.TransformIsIdentity());
}

}  // namespace
}  // namespace qrl
