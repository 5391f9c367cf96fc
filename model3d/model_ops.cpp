// The operations the renderers run on a model before drawing it.
#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "model3d/model3d.h"
#include "model3d/rasteriser.h"

namespace qrl {

// ApplyPartPoses skips such parts, so they keep their vertices bit for bit and get no copies.
bool PosePart::IsIdentity() const {
  return x == 0 && y == 0 && z == 0 && yaw == 0 && pitch == 0 && roll == 0 && scale == 1;
}

// Works on copies: a posed part gets its own vertices at the end of the table and its corners are
// pointed at them, while the originals stay where they are for other parts. A pose whose number no
// triangle carries changes nothing.
void Model3D::ApplyPartPoses(const std::vector<PosePart>& poses) {
  for (size_t i = 0; i < poses.size(); ++i) {
    const PosePart& pose = poses[i];
    if (pose.IsIdentity()) continue;
    const size_t tableSize = vertices.size();
    // Where each old vertex was copied to, or -1, so that triangles of the part sharing a corner
    // go on sharing it. With four vertices in the table, the first corner met is copied to index
    // 4.
    std::vector<int32_t> copyOf(tableSize, -1);
    std::vector<int32_t> copies;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (Triangle3D& t : triangles) {
      if (t.part != int32_t(i)) continue;
      for (int32_t& corner : t.corners) {
        // Corners outside the table are left as they are, since there is nothing to copy.
        if (corner < 0 || size_t(corner) >= tableSize) continue;
        if (copyOf[size_t(corner)] < 0) {
          copyOf[size_t(corner)] = int32_t(vertices.size());
          // Held by value: push_back may move the table, and the coordinates are still needed for
          // the box below.
          const Vec3 v = vertices[size_t(corner)];
          vertices.push_back(v);
          copies.push_back(copyOf[size_t(corner)]);
          const double p[3] = {v.x, v.y, v.z};
          for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
          }
        }
        corner = copyOf[size_t(corner)];
      }
    }
    if (copies.empty()) continue;
    // The pivot comes from the part's own box, with y as up. For heights 0 to 4 it lies at 2, 4 or
    // 0 for the middle, top or bottom.
    const double pivot[3] = {(lo[0] + hi[0]) * 0.5,
                             pose.pivot == 1 ? hi[1] : pose.pivot == 2 ? lo[1] : (lo[1] + hi[1]) * 0.5,
                             (lo[2] + hi[2]) * 0.5};
    // Degrees to radians, pi / 180.
    const double k = 0.017453292519943295;
    const double cr = std::cos(pose.roll * k), sr = std::sin(pose.roll * k);
    const double cp = std::cos(pose.pitch * k), sp = std::sin(pose.pitch * k);
    const double cy = std::cos(pose.yaw * k), sy = std::sin(pose.yaw * k);
    for (int32_t index : copies) {
      Vec3& v = vertices[size_t(index)];
      const double x0 = (v.x - pivot[0]) * pose.scale, y0 = (v.y - pivot[1]) * pose.scale,
                   z0 = (v.z - pivot[2]) * pose.scale;
      // The order matters: scale, roll about z, pitch about x, yaw about y, then back to the pivot
      // and the move. With all three angles at 90, an offset of (1, 0, 0) goes to (0, 1, 0), then
      // (0, 0, 1), then back to (1, 0, 0).
      const double x1 = x0 * cr - y0 * sr, y1 = y0 * cr + x0 * sr;
      const double y2 = y1 * cp - z0 * sp, z2 = z0 * cp + y1 * sp;
      const double x3 = x1 * cy + z2 * sy, z3 = z2 * cy - x1 * sy;
      v = {float(x3 + pivot[0] + pose.x), float(y2 + pivot[1] + pose.y), float(z3 + pivot[2] + pose.z)};
    }
  }
}

void Model3D::BoxProjectUVs(int32_t material, bool zUp) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const Vec3& v : vertices) {
    const double p[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  // One divisor, the longest side, serves all axes so that the picture isn't stretched: in a 4 x 2
  // x 1 box the second axis covers just 0 to 0.5. The floor avoids dividing by zero when all
  // vertices coincide.
  double e = 1e-6;
  if (!vertices.empty())
    for (int a = 0; a < 3; ++a) e = std::max(e, hi[a] - lo[a]);
  const size_t count = vertices.size();
  for (Triangle3D& t : triangles) {
    if (t.material != material || t.hasUv) continue;
    if (t.corners[0] < 0 || t.corners[1] < 0 || t.corners[2] < 0 || size_t(t.corners[0]) >= count ||
        size_t(t.corners[1]) >= count || size_t(t.corners[2]) >= count)
      continue;
    const Vec3 &p0 = vertices[size_t(t.corners[0])], &p1 = vertices[size_t(t.corners[1])],
               &p2 = vertices[size_t(t.corners[2])];
    const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    // Sizes of the face normal's components. The sign is dropped, so opposite sides of a box are
    // projected alike.
    const double nx = std::fabs(ay * bz - az * by), ny = std::fabs(az * bx - ax * bz), nz = std::fabs(ax * by - ay * bx);
    for (int k = 0; k < 3; ++k) {
      const Vec3& v = vertices[size_t(t.corners[size_t(k)])];
      double u, w;
      // On a tie the side projections win over the one from above. Their w is measured down from
      // the highest point because v runs downward in a texture.
      if (!zUp) {
        if (nx >= ny && nx >= nz) u = (v.z - lo[2]) / e, w = (hi[1] - v.y) / e;
        else if (nz >= ny) u = (v.x - lo[0]) / e, w = (hi[1] - v.y) / e;
        else u = (v.x - lo[0]) / e, w = (v.z - lo[2]) / e;
      } else {
        if (nx >= ny && nx >= nz) u = (v.y - lo[1]) / e, w = (hi[2] - v.z) / e;
        else if (ny >= nz) u = (v.x - lo[0]) / e, w = (hi[2] - v.z) / e;
        else u = (v.x - lo[0]) / e, w = (v.y - lo[1]) / e;
      }
      t.uv[size_t(k)] = {float(u), float(w)};
    }
    t.hasUv = true;
  }
}

void Model3D::AttachTextures(const std::vector<MaterialTexture>& list, bool zUp) {
  for (const MaterialTexture& entry : list) {
    if (entry.material < 0 || size_t(entry.material) >= materials.size()) continue;
    Material3D& m = materials[size_t(entry.material)];
    // A texture without a size takes the material's texture away and leaves its colour alone.
    if (entry.texture.width <= 0 || entry.texture.height <= 0) {
      m.texture = -1;
      continue;
    }
    // The number has to be taken before push_back, while the size is still the index the new
    // texture will get.
    m.texture = int32_t(textures.size());
    textures.push_back(entry.texture);
    m.colour = entry.texture.average;
    // One triangle with coordinates is enough to count the material as mapped, and then none of
    // its triangles is projected.
    const bool mapped = std::any_of(triangles.begin(), triangles.end(), [&](const Triangle3D& t) {
      return t.material == entry.material && t.hasUv;
    });
    if (!mapped) BoxProjectUVs(entry.material, zUp);
  }
}

// Triangles are matched by their place in the list, so both models must list them in the same
// order. Corners, parts and material numbers stay this model's own.
void Model3D::CopyLooksFrom(const Model3D& other) {
  if (&other == this) return;
  if (materials.size() == other.materials.size()) materials = other.materials;
  textures = other.textures;
  if (!triangles.empty() && triangles.size() == other.triangles.size())
    for (size_t i = 0; i < triangles.size(); ++i) {
      triangles[i].hasUv = other.triangles[i].hasUv;
      triangles[i].uv = other.triangles[i].uv;
    }
}

// Names go first, so a part named "2" is found before part number 2. Numbers start at 0 and must
// be digits alone.
int32_t Model3D::FindPart(const std::string& text) const {
  const std::string wanted = LowerCaseAscii(text);
  for (size_t i = 0; i < parts.size(); ++i)
    if (LowerCaseAscii(parts[i]) == wanted) return int32_t(i);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  int64_t n = 0;
  // Capped at 2^40, so a long row of digits can't overflow and still ends up past the last part.
  for (char c : text) n = std::min<int64_t>(n * 10 + (c - '0'), int64_t(1) << 40);
  // A model without part names still answers to "0", the part number triangles have by default.
  return n < int64_t(std::max<size_t>(parts.size(), 1)) ? int32_t(n) : -1;
}

}  // namespace qrl
