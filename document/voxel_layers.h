#pragma once
// Voxels as picture layers: a voxel model opens as a palette picture with one
// layer a horizontal slice (the bottom layer the lowest), and the layers shown
// of a palette picture turn back into a voxel model.
#include <memory>
#include <string>

#include "document/document.h"
#include "model3d/vox.h"

namespace qrl {

// The file's first model as a new picture, a layer a slice: voxel (c, y, k)
// is pixel (c, height - 1 - y) of layer k. Null with a sentence in `error`.
std::unique_ptr<Document> VoxToLayers(const VoxFile& file, std::string& error);

// The layers shown (pixel and object layers, bottom up, of the current frame)
// of a palette picture as one voxel model, a layer a slice; the see-through
// colour number leaves a cell empty. Colour numbers move up by one (voxel 0 is
// empty), or, when colour 255 is used, the used ones are packed onto 1, 2, 3...
// False with a sentence in `error`.
bool LayersToVox(const Document& doc, VoxFile& file, std::string& error);

}  // namespace qrl
