#pragma once
// Posing a glTF scene at one moment of one animation.
#include <cstdint>

#include "model3d/model3d.h"

namespace qrl {

// The most corners and triangles together one posed model may have; a scene
// that would make more (a mesh drawn by very many nodes) is refused by
// ReadGltfModel and posed only up to it here.
inline constexpr uint64_t kMaxPosedSize = uint64_t(1) << 23;

// The scene flattened into a model in world space, with `animation`'s
// channels sampled at `time` seconds (not wrapped); an index outside the
// animations gives the rest pose. Each drawn node with a mesh becomes one
// part. Hierarchies of any depth and cycles are walked without recursion.
Model3D PoseScene(const Scene3D& scene, int32_t animation, float time);

// The number of corners and triangles PoseScene would make together.
uint64_t PosedSize(const Scene3D& scene);

// Samples one channel at `time` into `out` (4 values for rotation, else 3);
// writes nothing when the channel has too few keys or values.
void SampleChannel(const Scene3D::Channel& channel, float time, int components, double* out);

}  // namespace qrl
