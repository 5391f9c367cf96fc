#pragma once
// Small helpers the model tests share.
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model3d/model3d.h"

namespace qrl::testing {

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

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
