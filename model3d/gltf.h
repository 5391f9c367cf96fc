#pragma once
// glTF 2.0 (.gltf with side files or data: URIs) and GLB, read into a scene
// that posing turns into a model for any animation time.
#include <string>
#include <string_view>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {

// Reads a glTF file into `scene` (emptied first). Bad items (accessors out of
// range, unsupported types, indices past the positions) are dropped one by
// one; the read fails with a sentence only for a file that cannot be used at
// all. Memory stays within a small multiple of the bytes read: the values all
// accessors give and the decoded texture pixels each have a budget.
bool LoadGltf(const std::vector<uint8_t>& bytes, bool glb, const ModelFileReader& files, Scene3D& scene,
              std::string& error);

// Base64 of either alphabet (+ / or - _); every other character, padding and
// white space included, is skipped.
std::vector<uint8_t> DecodeBase64(std::string_view text);

}  // namespace qrl
