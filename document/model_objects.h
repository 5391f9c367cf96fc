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

// The text shown for animation `index` of a listing: "(none: as it stands)"
// below 0, else its name, or "Animation " and its number from 1 when unnamed.
std::string ModelAnimationLabel(const ModelParts& parts, int32_t index);
// The text shown for part `index`: "(pick a part)" below 0, else its name, or
// "Part " and its number from 1 when unnamed.
std::string ModelPartLabel(const ModelParts& parts, int32_t index);

// The object's model posed at its animation moment, turned Y up for a Z-up
// asset, its parts posed; and the view it is drawn with (framed by the rest
// model, box sides 1 to 2048). False when no asset has the object's id or the
// asset has no triangles.
bool BuildModelScene(const Document& doc, const LayerObject& object, Model3D& model, ModelRenderSettings& view);

// Draws a model object into the layer's pixels (colour numbers, or RGBA in a
// true-colour picture); pixels the model does not cover stay as they were.
void RenderModelObject(const Document& doc, Layer& layer, const LayerObject& object);

// The object's image as RGBA bytes of its box size: see-through black where
// the model is not drawn. False (empty, 0 x 0) when the scene can't be built.
bool RenderModelLayerImage(const Document& doc, const LayerObject& object, std::vector<uint8_t>& rgba,
                           int32_t& width, int32_t& height);

// For a model object, the part drawn at each pixel of its box, row by row
// (-1 where none is); empty for other objects or when the scene can't be built.
std::vector<int32_t> ModelPartMap(const Document& doc, const LayerObject& object);

// A drag of (dx, dy) picture pixels as a step in the model's space, along
// the object's camera's right and up; (0, 0, 0) when the scene can't be built.
Vec3 ModelLayerDragVector(const Document& doc, const LayerObject& object, float dx, float dy);

}  // namespace qrl
