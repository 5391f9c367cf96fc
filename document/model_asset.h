#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// A decoded texture of a model asset.
struct ModelTexture {
  int32_t index = 0;
  int32_t width = 0, height = 0;     // at most 4096 each
  std::vector<uint32_t> rgba;
  std::vector<uint8_t> colourNumbers;
  bool operator==(const ModelTexture&) const = default;
};

// A 3D model file kept inside a document; model objects refer to it by id.
struct ModelAsset {
  int32_t id = 0;
  std::string name;
  std::string extension;  // lower case with its dot: ".glb", ".stl", ...
  bool zUp = false;
  std::vector<uint8_t> data;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sideFiles;
  std::vector<Rgb> colours;  // one per material
  std::vector<ModelTexture> textures;
  bool operator==(const ModelAsset&) const = default;
};

}  // namespace qrl
