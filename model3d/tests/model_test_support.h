#pragma once
// Small helpers the model tests share.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model3d/model3d.h"

namespace qrl::testing {

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A UV sphere of rings x segments quads, two triangles each, of radius 1:
// rings of eight quads in turn of material "a" and "b", segments in parts
// 0, 1 and 2 in turn.
inline Model3D UvSphere(int rings, int segments) {
  Model3D m;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const float a = 3.1415927f * float(r) / float(rings), b = 6.2831853f * float(s) / float(segments);
      m.vertices.push_back({std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)});
    }
  m.materials = {Material3D{"a", Rgb{200, 120, 60}}, Material3D{"b", Rgb{60, 120, 200}}};
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const int32_t v0 = r * segments + s, v1 = r * segments + (s + 1) % segments;
      Triangle3D t;
      t.material = (r / 8) % 2;
      t.part = s % 3;
      t.corners = {v0, v1, v1 + segments};
      m.triangles.push_back(t);
      t.corners = {v0, v1 + segments, v0 + segments};
      m.triangles.push_back(t);
    }
  return m;
}

// Side files from a table of names; every name asked for is noted in `asked`.
inline ModelFileReader Files(std::map<std::string, std::string> files, std::vector<std::string>* asked = nullptr) {
  return [files, asked](const std::string& name, std::vector<uint8_t>& out) {
    if (asked) asked->push_back(name);
    const auto f = files.find(name);
    if (f == files.end()) return false;
    out = Bytes(f->second);
    return true;
  };
}

// A .gltf whose 100 nodes each draw a mesh of three corners and 100,000
// triangles (all three corners alike): small to write, too large to pose.
inline std::string TooLargeToPoseGltf() {
  std::string data(12 * 3 + 300000, '\0');
  const float one = 1;
  std::memcpy(&data[12], &one, 4);   // corner 1 at x = 1
  std::memcpy(&data[28], &one, 4);   // corner 2 at y = 1
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (size_t i = 0; i < data.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) base64 += k[v >> shift & 63];
  }
  std::string nodes;
  for (int i = 0; i < 100; ++i) nodes += std::string(i ? "," : "") + R"({"mesh":0})";
  return R"({"buffers":[{"uri":"data:,)" + base64 + R"("}],"bufferViews":[{"buffer":0}],"accessors":[)" +
         R"({"bufferView":0,"count":3,"type":"VEC3"},)" +
         R"({"bufferView":0,"byteOffset":36,"componentType":5121,"count":300000,"type":"SCALAR"}],)" +
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"nodes":[)" + nodes + "]}";
}

}  // namespace qrl::testing
