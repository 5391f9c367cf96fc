#pragma once
// The one door through which a model file of any supported kind is read.
#include <string>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {

// Reads a model by its extension (lower case with the dot: ".stl", ".obj",
// ".vox", ".gltf", ".glb"), fetching side files through `files`. False with
// a sentence in `error`; the model is then not to be used.
bool ReadModelFile(const std::vector<uint8_t>& bytes, const std::string& extension, const ModelFileReader& files,
                   Model3D& model, std::string& error);

// A glTF or GLB file posed at rest (LoadGltf refuses a scene too large to pose).
bool ReadGltfModel(const std::vector<uint8_t>& bytes, bool glb, const ModelFileReader& files, Model3D& model,
                   std::string& error);

}  // namespace qrl
