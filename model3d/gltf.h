#pragma once
// glTF 2.0 (.gltf with side files or data: URIs) and GLB, read into a scene
// that posing turns into a model for any animation time.
#include <cstdint>
#include <functional>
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
// The most values the JSON text may hold; a larger one is refused before it
// is read, with the sentence a scene too large to pose gets.
inline constexpr uint64_t kMaxGltfJsonValues = uint64_t(1) << 20;
inline constexpr char kGltfTooLarge[] =
    "That glTF file is too large: Quorel opens scenes of up to 1,048,576 JSON values and 8,388,608 corners and "
    "triangles.";

// A scene that would pose into more than kMaxPosedSize corners and triangles
// is refused too, so every road that opens a glTF file says the same.
bool LoadGltf(const std::vector<uint8_t>& bytes, bool glb, const ModelFileReader& files, Scene3D& scene,
              std::string& error);

// Side files lent to a read: `lend(name)` gives the file's bytes, or null when
// there is none; the bytes stay where they lie (their data(), not
// necessarily their vector) until the read returns.
using ModelFileLender = std::function<const std::vector<uint8_t>*(const std::string& name)>;

// LoadGltf reading the side files where the lender keeps them, without a copy.
bool LoadGltfLent(const std::vector<uint8_t>& bytes, bool glb, const ModelFileLender& files, Scene3D& scene,
                  std::string& error);

// Base64 of either alphabet (+ / or - _); every other character, padding and
// white space included, is skipped.
std::vector<uint8_t> DecodeBase64(std::string_view text);

}  // namespace qrl
