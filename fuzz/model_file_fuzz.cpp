// The 3D model readers on any bytes: the first byte chooses the kind (STL,
// OBJ, glTF, GLB, MagicaVoxel), the rest is the file, and every side file it
// names (material library, texture, buffer) is the same bytes again. Every
// input ends in a sentence, or a model whose triangles name vertices,
// materials and parts that exist, with at least one material and textures
// within 4096 x 4096; no allocation beyond 64 bytes an input byte plus the
// largest single thing a reader may make (a 2048 x 2048 x 16 voxel box, a
// 4096 x 4096 texture, the posing limit's triangles).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model3d/pose.h"
#include "model3d/read_model.h"

QRL_FUZZ_TARGET(model_file_fuzz) {
  using namespace qrl;
  if (size == 0) return 0;
  static const char* kKinds[] = {".stl", ".obj", ".gltf", ".glb", ".vox"};
  const std::string extension = kKinds[data[0] % 5];
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const ModelFileReader files = [&bytes](const std::string&, std::vector<uint8_t>& out) {
    out = bytes;
    return true;
  };
  Model3D model;
  std::string error;
  error.reserve(160);
  const size_t slack = kMaxPosedSize * sizeof(Triangle3D) + (size_t(1) << 20);
  const bool ok = fuzz::WithinAllocations(size, 64, slack, [&] {
    return ReadModelFile(bytes, extension, files, model, error);
  });
  if (!ok) {
    if (error.empty() || error.back() != '.') fuzz::Fail("a refusal is a sentence", error);
    return 0;
  }
  if (model.materials.empty()) fuzz::Fail("a model has a material");
  if (model.triangles.empty()) fuzz::Fail("a model read has triangles");
  for (const Triangle3D& t : model.triangles) {
    for (int32_t c : t.corners)
      if (c < 0 || size_t(c) >= model.vertices.size()) fuzz::Fail("corners name vertices", std::to_string(c));
    if (t.material < 0 || size_t(t.material) >= model.materials.size()) fuzz::Fail("triangles name materials");
    if (!model.parts.empty() && (t.part < 0 || size_t(t.part) >= model.parts.size())) fuzz::Fail("triangles name parts");
  }
  for (const Material3D& m : model.materials)
    if (m.texture < -1 || m.texture >= int32_t(model.textures.size())) fuzz::Fail("materials name textures");
  for (const Texture3D& t : model.textures)
    if (t.width < 1 || t.height < 1 || t.width > 4096 || t.height > 4096 ||
        t.rgba.size() != size_t(t.width) * size_t(t.height) * 4)
      fuzz::Fail("textures are whole and within 4096");
  return 0;
}
