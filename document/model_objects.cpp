/*
 * Turns a 3D model kept in a document into pixels for the layer object that refers to it. Parsing
 * goes through a static cache, found by a sampled hash and confirmed by comparing contents.
 * BuildModelScene then poses a copy of the parsed model and fills in the view, and the functions
 * after it rasterise that scene into a layer, an image or a map of parts, or use its view to
 * measure a drag. The centre and radius are measured on the model at rest, so the framing holds
 * still while an animation plays.
 */
#include "document/model_objects.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "model3d/gltf.h"
#include "model3d/pose.h"
#include "model3d/read_model.h"

namespace qrl {

namespace {

constexpr uint64_t kPrime = 1099511628211ull;

// Xor before multiplying makes the order of the values count; the unsigned product simply wraps.
void Mix(uint64_t& h, uint64_t v) { h = (h ^ v) * kPrime; }

// The cached entry with what it was parsed from, so that a key shared by
// two different assets never shows one as the other.
struct CacheEntry {
  std::shared_ptr<const ParsedModel> parsed;
  std::vector<uint8_t> data;
  bool zUp = false;
  std::vector<Rgb> colours;
  std::vector<ModelTexture> textures;
};

using Cache = std::unordered_multimap<uint64_t, CacheEntry>;

// Nothing here locks the cache, so callers have to use it from one thread at a time.
Cache& TheCache() {
  static Cache cache;
  return cache;
}

void TurnYUp(Model3D& model) {
  // A quarter turn about the x axis: 0, 0, 1 becomes 0, 1, 0. It is a rotation and not a
  // mirroring, so triangles keep their winding.
  for (Vec3& v : model.vertices) v = {v.x, v.z, -v.y};
}

// Never gives null. A file that can't be read yields an empty model with hasTriangles false, and
// ParseAsset caches that like any other result.
std::shared_ptr<ParsedModel> Parse(const ModelAsset& asset) {
  auto parsed = std::make_shared<ParsedModel>();
  const ModelFileReader files = [&asset](const std::string& name, std::vector<uint8_t>& bytes) {
    for (const auto& [sideName, sideBytes] : asset.sideFiles)
      if (sideName == name) {
        bytes = sideBytes;
        return true;
      }
    return false;
  };
  // Lends a pointer into the asset's own side files in place of a copy, so it holds only while the
  // asset is alive and unchanged.
  const ModelFileLender lent = [&asset](const std::string& name) -> const std::vector<uint8_t>* {
    for (const auto& [sideName, sideBytes] : asset.sideFiles)
      if (sideName == name) return &sideBytes;
    return nullptr;
  };
  std::string error;
  if (asset.extension == ".gltf" || asset.extension == ".glb") {
    if (LoadGltfLent(asset.data, asset.extension == ".glb", lent, parsed->scene, error) &&
        PosedSize(parsed->scene) <= kMaxPosedSize) {
      parsed->rest = PoseScene(parsed->scene, -1, 0);
      parsed->gltf = true;
    } else {
      // Drops whatever was loaded before the failure. The gltf flag is set only on success, so no
      // animations are offered for such a model.
      parsed->scene = Scene3D{};
    }
  } else if (!ReadModelFile(asset.data, asset.extension, files, parsed->rest, error)) {
    parsed->rest = Model3D{};
  }
  Model3D& rest = parsed->rest;
  if (!rest.triangles.empty()) {
    std::vector<MaterialTexture> textures;
    for (const ModelTexture& t : asset.textures) {
      MaterialTexture entry;
      entry.material = t.index;
      entry.texture.width = t.width;
      entry.texture.height = t.height;
      entry.texture.rgba.resize(t.rgba.size() * 4);
      for (size_t i = 0; i < t.rgba.size(); ++i) {
        entry.texture.rgba[i * 4] = RedOf(t.rgba[i]);
        entry.texture.rgba[i * 4 + 1] = GreenOf(t.rgba[i]);
        entry.texture.rgba[i * 4 + 2] = BlueOf(t.rgba[i]);
        entry.texture.rgba[i * 4 + 3] = AlphaOf(t.rgba[i]);
      }
      entry.texture.indices = t.colourNumbers;
      entry.texture.UpdateAverageColour();
      textures.push_back(std::move(entry));
    }
    rest.AttachTextures(textures, asset.zUp);
  }
  // Colours are applied as a full set or not at all: three colours for four materials are ignored.
  if (!asset.colours.empty() && asset.colours.size() == rest.materials.size())
    for (size_t i = 0; i < rest.materials.size(); ++i) rest.materials[i].colour = asset.colours[i];
  parsed->hasTriangles = !rest.triangles.empty();
  if (parsed->hasTriangles) {
    // Only a copy is turned for measuring. The model at rest keeps the file's axes because
    // BuildModelScene turns it later, and turning it here too would do so twice.
    Model3D turned = rest;
    if (asset.zUp) TurnYUp(turned);
    ModelBoundsOf(turned, parsed->centre, parsed->radius);
  }
  return parsed;
}

}  // namespace

uint64_t ModelAssetKey(const ModelAsset& a) {
  uint64_t h = (14695981039346656037ull ^ uint64_t(a.data.size()) ^ uint64_t(uint32_t(a.id))) * kPrime;
  // Up to 8191 bytes each one is mixed in; beyond that only some are, so 1000000 bytes are read in
  // steps of 244. Different files can therefore share a key, which is why ParseAsset compares the
  // contents as well.
  const size_t step = a.data.size() > 8191 ? a.data.size() / 4096 : 1;
  for (size_t i = 0; i < a.data.size(); i += step) Mix(h, a.data[i]);
  Mix(h, a.zUp ? 7 : 3);
  for (const Rgb& c : a.colours) Mix(h, uint64_t(c.r) | uint64_t(c.g) << 8 | uint64_t(c.b) << 16);
  for (const ModelTexture& t : a.textures) {
    // Index, width and height take separate bits, as sides of at most 4096 fit in 16.
    Mix(h, ((uint64_t(uint32_t(t.index)) << 16 | uint64_t(uint32_t(t.width))) << 16) | uint64_t(uint32_t(t.height)));
    const size_t bytes = t.rgba.size() * 4;
    const size_t tstep = bytes > 4095 ? bytes / 2048 : 1;
    // Bytes are picked by shifting, lowest first, so the key doesn't depend on the machine's byte
    // order: byte 6 is bits 16 to 23 of pixel 1.
    for (size_t i = 0; i < bytes; i += tstep) Mix(h, uint8_t(t.rgba[i / 4] >> (8 * (i % 4))));
    Mix(h, t.colourNumbers.size());
  }
  return h;
}

std::shared_ptr<const ParsedModel> ParseAsset(const ModelAsset& asset) {
  Cache& cache = TheCache();
  const uint64_t key = ModelAssetKey(asset);
  const auto [first, last] = cache.equal_range(key);
  for (auto it = first; it != last; ++it)
    if (it->second.zUp == asset.zUp && it->second.data == asset.data && it->second.colours == asset.colours &&
        it->second.textures == asset.textures)
      return it->second.parsed;
  std::shared_ptr<const ParsedModel> parsed = Parse(asset);
  // Emptied as a whole when a 34th entry is due. Models that callers still hold live on through
  // their shared pointers.
  if (cache.size() > 32) cache.clear();
  cache.emplace(key, CacheEntry{parsed, asset.data, asset.zUp, asset.colours, asset.textures});
  return parsed;
}

ModelParts DescribeModelAsset(const ModelAsset& asset) {
  const std::shared_ptr<const ParsedModel> p = ParseAsset(asset);
  ModelParts out;
  out.hasTriangles = p->hasTriangles;
  out.triangles = int64_t(p->rest.triangles.size());
  out.parts = p->rest.parts;
  if (p->gltf)
    for (const Scene3D::Animation& a : p->scene.animations) out.animations.emplace_back(a.name, a.duration);
  return out;
}

std::string ModelAnimationLabel(const ModelParts& parts, int32_t index) {
  if (index < 0) return "(none: as it stands)";
  if (size_t(index) < parts.animations.size() && !parts.animations[size_t(index)].first.empty())
    return parts.animations[size_t(index)].first;
  // Counts from 1 and also serves an index past the list: an unnamed index 4 reads "Animation 5".
  // Widening first keeps the largest index from overflowing.
  return "Animation " + std::to_string(int64_t(index) + 1);
}

std::string ModelPartLabel(const ModelParts& parts, int32_t index) {
  if (index < 0) return "(pick a part)";
  if (size_t(index) < parts.parts.size() && !parts.parts[size_t(index)].empty()) return parts.parts[size_t(index)];
  return "Part " + std::to_string(int64_t(index) + 1);
}

// Returns false, with model and view untouched, when the asset isn't in the document or has no
// triangles.
bool BuildModelScene(const Document& doc, const LayerObject& o, Model3D& model, ModelRenderSettings& view) {
  const auto asset = std::find_if(doc.modelAssets.begin(), doc.modelAssets.end(),
                                  [&](const ModelAsset& a) { return a.id == o.modelId; });
  if (asset == doc.modelAssets.end()) return false;
  const std::shared_ptr<const ParsedModel> p = ParseAsset(*asset);
  if (!p->hasTriangles) return false;
  // A copy, since the parsed model is shared through the cache and the steps below change it. An
  // animation index out of range keeps this rest pose.
  model = p->rest;
  if (p->gltf && o.animation >= 0 && size_t(o.animation) < p->scene.animations.size()) {
    float t = o.time;
    const float d = p->scene.animations[size_t(o.animation)].duration;
    // Time past the end wraps round: 5 seconds into an animation of 2 becomes 1. A time equal to
    // the duration is kept, so it shows the last moment and not the first.
    if (d > 0 && t > d) t = std::fmod(t, d);
    model = PoseScene(p->scene, o.animation, t);
    // Posing starts again from the scene, which lacks the textures and colours that Parse put on
    // the model at rest.
    model.CopyLooksFrom(p->rest);
  }
  if (asset->zUp) TurnYUp(model);
  // Comes after the turn, so part poses work in the same upright axes for each asset.
  model.ApplyPartPoses(o.parts);
  view = ModelRenderSettings{};
  view.fixedFraming = true;
  view.framingCentre = {p->centre.x, p->centre.y, p->centre.z};
  view.framingRadius = p->radius;
  // The object's size is clamped here, so code that reads the rasterised grid must go by the
  // view's width and height.
  view.width = std::clamp(o.width, 1, 2048);
  view.height = std::clamp(o.height, 1, 2048);
  view.yaw = o.yaw;
  view.pitch = o.pitch;
  view.lightYaw = o.lightYaw;
  view.lightPitch = o.lightPitch;
  view.ambient = o.ambient;
  view.zoom = o.zoom;
  view.perspective = o.perspective;
  view.dither = o.dither;
  view.outlineColour = o.outline;
  view.textureColourNumbers = !doc.IsTrueColour();
  return true;
}

void RenderModelObject(const Document& doc, Layer& layer, const LayerObject& o) {
  Model3D model;
  ModelRenderSettings view;
  if (!BuildModelScene(doc, o, model, view)) return;
  const bool trueColour = doc.IsTrueColour();
  std::vector<Rgb> palette;
  int32_t background = 0;
  if (trueColour) {
    // The rasteriser deals in colour numbers, so a true-colour picture needs a palette made from
    // the model, asked for at 64 colours. The object's outline number has no meaning in that
    // palette, so an outline becomes number 1.
    palette = ModelColours(model, view, 64);
    if (view.outlineColour >= 0) view.outlineColour = 1;
  } else {
    if (!doc.palettes.empty()) palette = doc.palettes[0].colours;
    background = doc.seeThrough;
  }
  const std::vector<uint8_t> grid = RasteriseModel(model, view, palette, background);
  if (palette.empty()) return;
  const size_t pixels = doc.PixelCount();
  for (int32_t row = 0; row < view.height; ++row) {
    // Added in 64 bits so that a position near the integer limit can't overflow. Parts off the
    // picture are skipped: an object at x of -3 shows from its column 3 on.
    const int64_t py = int64_t(o.y) + row;
    if (py < 0 || py >= doc.height) continue;
    for (int32_t col = 0; col < view.width; ++col) {
      const int64_t px = int64_t(o.x) + col;
      const uint8_t c = grid[size_t(row) * size_t(view.width) + size_t(col)];
      if (px < 0 || px >= doc.width || c == background) continue;
      const size_t at = size_t(py) * size_t(doc.width) + size_t(px);
      if (trueColour) {
        // A number past the end of the palette takes its last colour.
        if (at < layer.rgba.size()) layer.rgba[at] = PackRgba(palette[std::min<size_t>(c, palette.size() - 1)], 255);
      } else if (at < layer.pixels.size() && at < pixels) {
        layer.pixels[at] = c;
      }
    }
  }
}

bool RenderModelLayerImage(const Document& doc, const LayerObject& o, std::vector<uint8_t>& rgba, int32_t& width,
                           int32_t& height) {
  // Cleared first, so a false return leaves an empty image of 0 by 0.
  rgba.clear();
  width = height = 0;
  Model3D model;
  ModelRenderSettings view;
  if (o.kind != LayerObject::Model || !BuildModelScene(doc, o, model, view)) return false;
  std::vector<Rgb> palette;
  int32_t background = 0;
  if (doc.IsTrueColour()) {
    palette = ModelColours(model, view, 64);
    if (view.outlineColour >= 0) view.outlineColour = 1;
  } else {
    if (!doc.palettes.empty()) palette = doc.palettes[0].colours;
    background = doc.seeThrough;
  }
  if (palette.empty()) return false;
  const std::vector<uint8_t> grid = RasteriseModel(model, view, palette, background);
  width = view.width;
  height = view.height;
  rgba.assign(grid.size() * 4, 0);
  for (size_t i = 0; i < grid.size(); ++i) {
    // Background pixels keep the zeros from the assign above and so are fully transparent.
    if (grid[i] == background) continue;
    const Rgb c = palette[std::min<size_t>(grid[i], palette.size() - 1)];
    rgba[i * 4] = c.r;
    rgba[i * 4 + 1] = c.g;
    rgba[i * 4 + 2] = c.b;
    rgba[i * 4 + 3] = 255;
  }
  return true;
}

std::vector<int32_t> ModelPartMap(const Document& doc, const LayerObject& o) {
  Model3D model;
  ModelRenderSettings view;
  if (o.kind != LayerObject::Model || !BuildModelScene(doc, o, model, view)) return {};
  // Only part numbers are wanted, so outline, dithering and texture numbers are off and any two
  // colours will do for the palette.
  view.outlineColour = -1;
  view.dither = false;
  view.textureColourNumbers = false;
  std::vector<int32_t> parts;
  RasteriseModel(model, view, {Rgb{0, 0, 0}, Rgb{255, 255, 255}}, 0, &parts);
  return parts;
}

Vec3 ModelLayerDragVector(const Document& doc, const LayerObject& o, float dx, float dy) {
  Model3D model;
  ModelRenderSettings view;
  if (o.kind != LayerObject::Model || !BuildModelScene(doc, o, model, view)) return {};
  // Pixels per model unit. A view of 200 by 200 with no margin, radius 1 and zoom 1 gives 100, so
  // a drag of 50 to the right is half a unit. The lower bounds on radius and zoom keep m above
  // zero for the divisions.
  const double m = (1 - 2 * std::clamp(double(view.margin), 0.0, 0.45)) * std::min(view.width, view.height) /
                   (2 * std::max(double(view.framingRadius), 0.000001)) * std::max(double(view.zoom), 0.01);
  // Screen y runs downwards, hence the minus.
  const double u = dx / m, v = -dy / m;
  const double yaw = view.yaw * 3.14159265358979323846 / 180, pitch = view.pitch * 3.14159265358979323846 / 180;
  // Adds u along the view's right and v along its up direction, so the move stays parallel to the
  // screen and keeps its length. With yaw and pitch at 0 that is simply u, v, 0.
  return {float(std::cos(yaw) * u + std::sin(yaw) * std::sin(pitch) * v), float(std::cos(pitch) * v),
          float(std::cos(yaw) * (-std::sin(pitch) * v) + std::sin(yaw) * u)};
}

}  // namespace qrl
