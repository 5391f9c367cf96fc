#pragma once
// Posing a glTF scene at one moment of one animation.
#include <cstddef>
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
// The same model from a scene given up: its materials and textures, and the
// corners of a primitive that holds every corner drawn, are taken over
// rather than copied. The scene is left fit only to be freed.
Model3D PoseScene(Scene3D&& scene, int32_t animation, float time);

// The number of corners and triangles PoseScene would make together.
uint64_t PosedSize(const Scene3D& scene);

// True when every corner of the `triples` triples at `corners` is 0 to n - 1;
// a big run is looked at in ranges on the worker pool.
bool TriplesFit(const int32_t* corners, size_t triples, size_t n);

// Samples one channel at `time` into `out` (4 values for rotation, else 3);
// writes nothing when the channel has too few keys or values.
void SampleChannel(const Scene3D::Channel& channel, float time, int components, double* out);

}  // namespace qrl
