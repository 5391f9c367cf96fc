#include "model3d/pose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "base/plane_memory.h"
#include "base/worker_pool.h"

namespace qrl {

namespace {

Mat4d Trs(const std::array<double, 3>& t, const std::array<double, 4>& r, const std::array<double, 3>& s) {
  const double x = r[0], y = r[1], z = r[2], w = r[3];
  return {(1 - 2 * (y * y + z * z)) * s[0], 2 * (x * y + w * z) * s[0], 2 * (x * z - w * y) * s[0], 0,
          2 * (x * y - w * z) * s[1], (1 - 2 * (x * x + z * z)) * s[1], 2 * (y * z + w * x) * s[1], 0,
          2 * (x * z + w * y) * s[2], 2 * (y * z - w * x) * s[2], (1 - 2 * (x * x + y * y)) * s[2], 0,
          t[0], t[1], t[2], 1};
}

void Transform(const Mat4d& m, const double p[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

// Nodes drawn: every node when there are no roots, else those reachable from
// a root (each once).
std::vector<bool> DrawnNodes(const Scene3D& scene) {
  const size_t count = scene.nodes.size();
  std::vector<bool> drawn(count, scene.roots.empty());
  std::vector<int32_t> stack;
  for (int32_t r : scene.roots)
    if (r >= 0 && size_t(r) < count && !drawn[size_t(r)]) {
      drawn[size_t(r)] = true;
      stack.push_back(r);
    }
  while (!stack.empty()) {
    const int32_t n = stack.back();
    stack.pop_back();
    for (int32_t c : scene.nodes[size_t(n)].children)
      if (c >= 0 && size_t(c) < count && !drawn[size_t(c)]) {
        drawn[size_t(c)] = true;
        stack.push_back(c);
      }
  }
  return drawn;
}

}  // namespace

void SampleChannel(const Scene3D::Channel& channel, float time, int components, double* out) {
  const size_t keys = channel.times.size();
  if (keys == 0 || channel.values.size() < size_t(components) * keys) return;
  size_t k = 0;
  double fraction = 0;
  if (time <= channel.times[0]) {
    k = 0;
  } else if (time >= channel.times[keys - 1]) {
    k = keys - 1;
  } else {
    while (k + 1 < keys && time >= channel.times[k + 1]) ++k;
    const double t0 = channel.times[k], t1 = k + 1 < keys ? channel.times[k + 1] : t0;
    if (channel.interpolation != 1 && t1 > t0) fraction = (double(time) - t0) / (t1 - t0);
  }
  const float* a = &channel.values[k * size_t(components)];
  if (fraction <= 0 || k + 1 >= keys) {
    for (int c = 0; c < components; ++c) out[c] = a[c];
    return;
  }
  const float* b = &channel.values[(k + 1) * size_t(components)];
  double sign = 1;
  if (components == 4) {
    double dot = 0;
    for (int c = 0; c < 4; ++c) dot += double(a[c]) * b[c];
    if (dot < 0) sign = -1;
  }
  for (int c = 0; c < components; ++c) out[c] = a[c] + (sign * b[c] - a[c]) * fraction;
  if (components == 4) {
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    if (length > 1e-12)
      for (int c = 0; c < 4; ++c) out[c] /= length;
  }
}

namespace {

// Meshes of at least this many vertices or triangles are posed in ranges of
// this many on the worker pool.
constexpr size_t kParallelItems = size_t(1) << 16;

uint64_t MeshSize(const std::vector<Scene3D::Primitive>& mesh) {
  uint64_t total = 0;
  for (const Scene3D::Primitive& p : mesh) total += p.positions.size() + p.indices.size() / 3;
  return total;
}

}  // namespace

bool TriplesFit(const int32_t* corners, size_t triples, size_t n) {
  std::atomic<bool> allFit = true;
  ParallelFor(int((triples + kParallelItems - 1) / kParallelItems), 1, [&](int from, int end) {
    const size_t b = std::min(triples, size_t(end) * kParallelItems);
    for (size_t t = size_t(from) * kParallelItems; t < b && allFit.load(std::memory_order_relaxed); ++t) {
      const int32_t* c = corners + t * 3;
      if (!(c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && size_t(c[0]) < n && size_t(c[1]) < n && size_t(c[2]) < n))
        allFit = false;
    }
  });
  return allFit;
}

uint64_t PosedSize(const Scene3D& scene) {
  const std::vector<bool> drawn = DrawnNodes(scene);
  uint64_t total = 0;
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    const int32_t mesh = scene.nodes[i].mesh;
    if (drawn[i] && mesh >= 0 && size_t(mesh) < scene.meshes.size()) total += MeshSize(scene.meshes[size_t(mesh)]);
  }
  return total;
}

namespace {

// Each node's transform in its parent's space: its own, or its animated
// translation, rotation and scale at `time` when `animation` moves it.
std::vector<Mat4d> LocalTransforms(const Scene3D& scene, int32_t animation, float time) {
  const size_t count = scene.nodes.size();
  std::vector<std::array<double, 3>> translation(count), scale(count);
  std::vector<std::array<double, 4>> rotation(count);
  std::vector<bool> animated(count, false);
  for (size_t i = 0; i < count; ++i) {
    translation[i] = scene.nodes[i].translation;
    rotation[i] = scene.nodes[i].rotation;
    scale[i] = scene.nodes[i].scale;
  }
  if (animation >= 0 && size_t(animation) < scene.animations.size())
    for (const Scene3D::Channel& c : scene.animations[size_t(animation)].channels) {
      if (c.node < 0 || size_t(c.node) >= count) continue;
      const size_t n = size_t(c.node);
      double* target = c.path == 0 ? translation[n].data() : c.path == 1 ? rotation[n].data() : scale[n].data();
      SampleChannel(c, time, c.path == 1 ? 4 : 3, target);
      animated[n] = true;
    }
  std::vector<Mat4d> local(count);
  for (size_t i = 0; i < count; ++i)
    local[i] = scene.nodes[i].hasMatrix && !animated[i] ? scene.nodes[i].matrix
                                                         : Trs(translation[i], rotation[i], scale[i]);
  return local;
}

// World transforms without recursion: climb to the first node whose world
// transform is known (or a cycle, or a root), then come back down.
std::vector<Mat4d> WorldTransforms(const Scene3D& scene, const std::vector<Mat4d>& local) {
  const size_t count = scene.nodes.size();
  std::vector<Mat4d> world(count);
  enum : uint8_t { kNew, kInProgress, kDone };
  std::vector<uint8_t> state(count, kNew);
  std::vector<size_t> chain;
  for (size_t i = 0; i < count; ++i) {
    size_t n = i;
    while (state[n] == kNew) {
      state[n] = kInProgress;
      chain.push_back(n);
      const int32_t p = scene.nodes[n].parent;
      if (p < 0 || size_t(p) >= count) break;
      n = size_t(p);
    }
    while (!chain.empty()) {
      const size_t c = chain.back();
      chain.pop_back();
      const int32_t p = scene.nodes[c].parent;
      const bool parentReady = p >= 0 && size_t(p) < count && state[size_t(p)] == kDone;
      world[c] = parentReady ? MultiplyMat4(world[size_t(p)], local[c]) : local[c];
      state[c] = kDone;
    }
  }
  return world;
}

// Room for the drawn nodes' corners and triangles, when they are within the
// posed size's limit. Returns the one primitive that holds every corner
// drawn (drawn once), when there is one; its corners get no room when
// `takeSole` says they will be taken over.
const Scene3D::Primitive* ReserveForPose(const Scene3D& scene, const std::vector<bool>& drawn, bool takeSole,
                                         Model3D& model) {
  uint64_t corners = 0, triangles = 0;
  const Scene3D::Primitive* sole = nullptr;
  for (size_t i = 0; i < scene.nodes.size(); ++i)
    if (drawn[i] && scene.nodes[i].mesh >= 0 && size_t(scene.nodes[i].mesh) < scene.meshes.size())
      for (const Scene3D::Primitive& p : scene.meshes[size_t(scene.nodes[i].mesh)]) {
        if (!p.positions.empty()) sole = corners == 0 ? &p : nullptr;
        corners += p.positions.size();
        triangles += p.indices.size() / 3;
      }
  if (corners + triangles > kMaxPosedSize) return nullptr;
  if (!takeSole || !sole) ReserveForOverwrite(model.vertices, size_t(corners));
  ReserveForOverwrite(model.triangles, size_t(triangles));
  return sole;
}

// The joints' matrices of a node's skin (none when it has no skin): each
// joint's world transform after its inverse bind matrix.
std::vector<Mat4d> JointMatrices(const Scene3D& scene, const Scene3D::Node& node, const std::vector<Mat4d>& world) {
  std::vector<Mat4d> joints;
  if (node.skin < 0 || size_t(node.skin) >= scene.skins.size()) return joints;
  const Scene3D::Skin& skin = scene.skins[size_t(node.skin)];
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    const size_t jn = size_t(std::clamp<int64_t>(skin.joints[j], 0, int64_t(world.size()) - 1));
    const Mat4d inverse = j < skin.inverseBind.size() ? skin.inverseBind[j] : IdentityMat4();
    joints.push_back(MultiplyMat4(world[jn], inverse));
  }
  return joints;
}

// The n corners at `from` moved by a node's own matrix `m` into `to` (which
// may be `from`), the same sums as Transform; a big run is moved in ranges
// on the worker pool.
void MoveCorners(const Vec3* from, size_t n, const Mat4d& m, Vec3* to) {
  const auto place = [&m](const Vec3 q) {
    const double x = q.x, y = q.y, z = q.z;
    return Vec3{float(m[0] * x + m[4] * y + m[8] * z + m[12]), float(m[1] * x + m[5] * y + m[9] * z + m[13]),
                float(m[2] * x + m[6] * y + m[10] * z + m[14])};
  };
  if (n < kParallelItems) {
    for (size_t v = 0; v < n; ++v) to[v] = place(from[v]);
    return;
  }
  ParallelFor(int((n + kParallelItems - 1) / kParallelItems), 1, [&](int first, int end) {
    const size_t a = size_t(first) * kParallelItems, b = std::min(n, size_t(end) * kParallelItems);
    for (size_t v = a; v < b; ++v) to[v] = place(from[v]);
  });
}

// A primitive's corners moved by its node's own matrix `m` onto the end of
// `vertices`.
void PlaceRigidCorners(const Scene3D::Primitive& p, const Mat4d& m, std::vector<Vec3>& vertices) {
  const size_t first = vertices.size(), n = p.positions.size();
  if (vertices.capacity() < first + n) vertices.reserve(std::max(first + n, 2 * vertices.capacity()));
  SizeForOverwrite(vertices, first + n);
  MoveCorners(p.positions.data(), n, m, vertices.data() + first);
}

// A skinned primitive's corners: each the weighted sum of its joints' moves,
// or moved by the node's matrix `m` when it has no weight.
void PlaceSkinnedCorners(const Scene3D::Primitive& p, const std::vector<Mat4d>& joints, const Mat4d& m,
                         std::vector<Vec3>& vertices) {
  for (size_t v = 0; v < p.positions.size(); ++v) {
    const double pos[3] = {p.positions[v].x, p.positions[v].y, p.positions[v].z};
    double out[3] = {0, 0, 0};
    double total = 0;
    for (int k = 0; k < 4; ++k) {
      const double w = p.weights[v][size_t(k)];
      const size_t j = p.joints[v][size_t(k)];
      if (!(w > 0) || j >= joints.size()) continue;
      double q[3];
      Transform(joints[j], pos, q);
      for (int c = 0; c < 3; ++c) out[c] += w * q[c];
      total += w;
    }
    if (total > 1e-9) {
      for (double& c : out) c /= total;
    } else {
      Transform(m, pos, out);
    }
    vertices.push_back({float(out[0]), float(out[1]), float(out[2])});
  }
}

// A primitive's triangles whose corners it holds, numbered from its first
// corner `first`, with their material, part and texture places.
void AddPrimitiveTriangles(const Scene3D::Primitive& p, size_t n, int32_t first, int32_t material, int32_t part,
                           std::vector<Triangle3D>& triangles) {
  const bool uv = p.uvs.size() == n;
  const auto fits = [n](const int32_t* c) {
    return c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && size_t(c[0]) < n && size_t(c[1]) < n && size_t(c[2]) < n;
  };
  const auto make = [&](const int32_t* c, Triangle3D& tri) {
    tri = Triangle3D{};
    tri.corners = {first + c[0], first + c[1], first + c[2]};
    tri.material = material;
    tri.part = part;
    if (uv) {
      tri.hasUv = true;
      for (int k = 0; k < 3; ++k) tri.uv[size_t(k)] = p.uvs[size_t(c[k])];
    }
  };
  const size_t count = p.indices.size() / 3, start = triangles.size();
  const size_t ranges = (count + kParallelItems - 1) / kParallelItems;
  // A big mesh whose triples all fit (as a file's do once read) is built
  // in ranges on the worker pool, each triangle in its own place.
  if (count >= kParallelItems && triangles.capacity() >= start + count && TriplesFit(p.indices.data(), count, n)) {
    SizeForOverwrite(triangles, start + count);
    Triangle3D* to = triangles.data() + start;
    ParallelFor(int(ranges), 1, [&](int from, int end) {
      const size_t b = std::min(count, size_t(end) * kParallelItems);
      for (size_t t = size_t(from) * kParallelItems; t < b; ++t) make(&p.indices[t * 3], to[t]);
    });
    return;
  }
  for (size_t t = 0; t < count; ++t)
    if (fits(&p.indices[t * 3])) make(&p.indices[t * 3], triangles.emplace_back());
}

// The pose of `scene`; with `owned` (the same scene, given up), the corners
// of the one primitive that holds them all are moved where they lie and
// taken over, rather than copied.
Model3D Pose(const Scene3D& scene, Scene3D* owned, int32_t animation, float time) {
  Model3D model;
  if (owned) {
    model.materials = std::move(owned->materials);
    model.textures = std::move(owned->textures);
  } else {
    model.materials = scene.materials;
    model.textures = scene.textures;
  }
  model.EnsureDefaultMaterial();
  const size_t count = scene.nodes.size();
  const std::vector<Mat4d> world = WorldTransforms(scene, LocalTransforms(scene, animation, time));
  const std::vector<bool> drawn = DrawnNodes(scene);
  const Scene3D::Primitive* sole = ReserveForPose(scene, drawn, owned != nullptr, model);
  uint64_t posed = 0;
  const int32_t lastMaterial = int32_t(model.materials.size()) - 1;
  for (size_t i = 0; i < count; ++i) {
    const Scene3D::Node& node = scene.nodes[i];
    if (!drawn[i] || node.mesh < 0 || size_t(node.mesh) >= scene.meshes.size()) continue;
    const std::vector<Scene3D::Primitive>& mesh = scene.meshes[size_t(node.mesh)];
    posed += MeshSize(mesh);
    if (posed > kMaxPosedSize) break;
    const int32_t part = int32_t(model.parts.size());
    model.parts.push_back(node.name.empty() ? "Part " + std::to_string(part + 1) : node.name);
    const std::vector<Mat4d> joints = JointMatrices(scene, node, world);
    for (size_t k = 0; k < mesh.size(); ++k) {
      const Scene3D::Primitive& p = mesh[k];
      const int32_t first = int32_t(model.vertices.size());
      const size_t n = p.positions.size();
      const bool skinned = !joints.empty() && p.joints.size() == n && p.weights.size() == n;
      if (skinned) {
        PlaceSkinnedCorners(p, joints, world[i], model.vertices);
      } else if (owned && &p == sole) {
        model.vertices = std::move(owned->meshes[size_t(node.mesh)][k].positions);
        MoveCorners(model.vertices.data(), n, world[i], model.vertices.data());
      } else {
        PlaceRigidCorners(p, world[i], model.vertices);
      }
      AddPrimitiveTriangles(p, n, first, std::clamp(p.material, 0, lastMaterial), part, model.triangles);
    }
  }
  return model;
}

}  // namespace

Model3D PoseScene(const Scene3D& scene, int32_t animation, float time) {
  return Pose(scene, nullptr, animation, time);
}

Model3D PoseScene(Scene3D&& scene, int32_t animation, float time) { return Pose(scene, &scene, animation, time); }

}  // namespace qrl
