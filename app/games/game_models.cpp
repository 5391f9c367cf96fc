// The 3D models of the open pictures as game scripts reach them: found by
// name among the pictures' model assets, described, and drawn in a pose
// through the model renderer.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/games/game_module.h"
#include "app/session.h"
#include "document/layer_object.h"
#include "document/model_objects.h"

namespace qrl {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first model asset of the canvases whose name, or name up to its last
// ".", is `name` in any case; the object that draws it is a copy of the
// first 3D-model object of that picture showing it (layers from the bottom),
// else a new one of 64 x 64.
bool FindModel(const std::vector<Session*>& canvases, const std::string& name, Session*& canvas,
               LayerObject& object, std::string& reason) {
  const std::string key = Lower(name);
  std::vector<std::string> seen;
  for (Session* s : canvases) {
    if (!s->document) continue;
    const Document& d = *s->document;
    for (const ModelAsset& asset : d.modelAssets) {
      seen.push_back(asset.name);
      const std::string lower = Lower(asset.name);
      const size_t dot = lower.rfind('.');
      if (lower != key && (dot == std::string::npos || lower.substr(0, dot) != key)) continue;
      canvas = s;
      object = LayerObject{};
      object.kind = LayerObject::Model;
      object.modelId = asset.id;
      object.width = object.height = 64;
      for (const Layer& layer : d.layers) {
        for (const LayerObject& o : layer.objects) {
          if (o.kind == LayerObject::Model && o.modelId == asset.id) {
            object = o;
            return true;
          }
        }
      }
      return true;
    }
  }
  reason = "there's no 3D model called \"" + name + "\" in the open pictures";
  if (seen.empty()) {
    reason += " (File > 3D model to sprites brings one in).";
  } else {
    reason += " (there are: ";
    for (size_t i = 0; i < seen.size(); ++i) reason += (i ? ", " : "") + seen[i];
    reason += ").";
  }
  return false;
}

const ModelAsset* AssetOf(const Document& d, int32_t id) {
  for (const ModelAsset& asset : d.modelAssets) {
    if (asset.id == id) return &asset;
  }
  return nullptr;
}

}  // namespace

bool GameModule::DescribeModel(const std::string& name, const std::string& picture,
                               ScriptEngine::Host::ModelInfo& out, std::string& reason) {
  Session* canvas = nullptr;
  LayerObject object;
  if (!FindModel(PictureSearch(picture), name, canvas, object, reason)) return false;
  const ModelAsset* asset = AssetOf(*canvas->document, object.modelId);
  const ModelParts parts = DescribeModelAsset(*asset);
  if (!parts.hasTriangles) {
    reason = "\"" + asset->name + "\" couldn't be read as a model.";
    return false;
  }
  out.name = asset->name;
  out.source = CanvasDisplayName(*canvas);
  out.anims.clear();
  out.lengths.clear();
  for (const auto& [anim, seconds] : parts.animations) {
    out.anims.push_back(anim);
    out.lengths.push_back(seconds);
  }
  out.w = object.width;
  out.h = object.height;
  out.yaw = object.yaw;
  out.pitch = object.pitch;
  return true;
}

bool GameModule::DrawModel(const ScriptEngine::Host::ModelPose& pose, std::vector<uint8_t>& rgba, int& width,
                           int& height, std::string& reason) {
  Session* canvas = nullptr;
  LayerObject object;
  if (!FindModel(PictureSearch(pose.source), pose.name, canvas, object, reason)) return false;
  object.yaw = pose.yaw;
  object.pitch = pose.pitch;
  object.animation = pose.anim;
  object.time = pose.time;
  if (pose.w > 0) object.width = std::min(pose.w, 1024);
  if (pose.h > 0) object.height = std::min(pose.h, 1024);
  int32_t w = 0, h = 0;
  if (!RenderModelLayerImage(*canvas->document, object, rgba, w, h)) {
    reason = "\"" + pose.name + "\" couldn't be drawn.";
    return false;
  }
  width = w;
  height = h;
  return true;
}

}  // namespace qrl
