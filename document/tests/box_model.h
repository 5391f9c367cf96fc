#pragma once
// A box of 12 triangles, 1 wide, 1 deep and `height` high (Z up), as a binary
// STL model asset, for tests that need a model in a picture.
#include <cstdint>
#include <string>

#include "document/model_asset.h"
#include "model3d/model3d.h"
#include "model3d/stl_obj.h"

namespace qrl::testing {

inline ModelAsset BoxModelAsset(int32_t id, std::string name = "cube.stl", float height = 1) {
  Model3D m;
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) m.vertices.push_back({float(x), float(y), float(z) * height});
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
  a.name = std::move(name);
  a.extension = ".stl";
  a.zUp = true;
  a.data = WriteStl(m);
  return a;
}

}  // namespace qrl::testing
