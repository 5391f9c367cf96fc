/*
 * Picks a reader by the file's extension and gives back one model, or false with a sentence in
 * `error`. STL and OBJ readers fill the model directly and refuse an empty one themselves; .vox
 * and glTF first load into a structure of their own that is then turned into triangles, so their
 * empty results are caught here.
 */
#include "model3d/read_model.h"

#include <utility>

#include "model3d/gltf.h"
#include "model3d/pose.h"
#include "model3d/stl_obj.h"
#include "model3d/vox.h"

namespace qrl {

bool ReadGltfModel(const std::vector<uint8_t>& bytes, bool glb, const ModelFileReader& files, Model3D& model,
                   std::string& error) {
  model = Model3D{};
  Scene3D scene;
  if (!LoadGltf(bytes, glb, files, scene, error)) return false;
  model = PoseScene(std::move(scene), -1, 0);
  if (model.triangles.empty()) {
    error = "That glTF file has no triangles in its scene.";
    return false;
  }
  return true;
}

bool ReadModelFile(const std::vector<uint8_t>& bytes, const std::string& extension, const ModelFileReader& files,
                   Model3D& model, std::string& error) {
  if (extension == ".stl") {
    if (!ReadStl(bytes, model, error)) return false;
    // ReadStl gives every triangle part 0, so one name is enough to cover them all.
    model.parts = {"Model"};
    return true;
  }
  if (extension == ".obj") return ReadObj(bytes, files, model, error);
  if (extension == ".vox") {
    VoxFile file;
    if (!LoadVox(bytes, file, error)) return false;
    model = VoxToModel(file);
    if (model.triangles.empty()) {
      error = "That .vox file's models are empty.";
      return false;
    }
    return true;
  }
  if (extension == ".gltf") return ReadGltfModel(bytes, false, files, model, error);
  if (extension == ".glb") return ReadGltfModel(bytes, true, files, model, error);
  error = "Quorel reads 3D models as STL, OBJ, glTF, GLB or MagicaVoxel .vox.";
  return false;
}

}  // namespace qrl
