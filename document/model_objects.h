#pragma once
// 3D-model objects of object layers: model assets parsed once into a
// process-wide cache, and each object's posed model drawn into its layer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "model3d/model3d.h"
#include "model3d/rasteriser.h"

namespace qrl {

// A model asset as parsed: the glTF scene (for posing) and the rest model,
// with its centre and radius once turned Y up.
struct ParsedModel {
  bool gltf = false;
  Scene3D scene;
  Model3D rest;
  Vec3 centre;
  float radius = 1;
  bool hasTriangles = false;
};

// The key an asset is cached under: a hash of its id, size, up axis and
// colours, and of samples of its bytes and textures.
uint64_t ModelAssetKey(const ModelAsset& asset);

// The parsed asset, from the cache or parsed now; never empty (a file that
// does not read gives an entry without triangles). Two assets that share a
// key but differ in their bytes, colours or textures get entries of their
// own. The cache holds at most 33 entries and forgets them all at once.
std::shared_ptr<const ParsedModel> ParseAsset(const ModelAsset& asset);

struct ModelParts {
  bool hasTriangles = false;
  std::vector<std::pair<std::string, float>> animations;  // name, seconds
  int64_t triangles = 0;
  std::vector<std::string> parts;
};
ModelParts DescribeModelAsset(const ModelAsset& asset);

// The object's model posed at its animation moment, turned Y up for a Z-up
// asset, its parts posed; and the view it is drawn with (framed by the rest
// model, box sides 1 to 2048). False when no asset has the object's id or the
// asset has no triangles.
bool BuildModelScene(const Document& doc, const LayerObject& object, Model3D& model, ModelRenderSettings& view);

// Draws a model object into the layer's pixels (colour numbers, or RGBA in a
// true-colour picture); pixels the model does not cover stay as they were.
void RenderModelObject(const Document& doc, Layer& layer, const LayerObject& object);

}  // namespace qrl
