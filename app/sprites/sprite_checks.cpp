// The hardware check of the chosen sprite, its findings as lines, and the
// scene's picture under the timeline.
#include "app/sprites/sprite_checks.h"

#include <algorithm>

#include "app/module.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/sprites/sprite_export_files.h"
#include "app/sprites/sprite_module.h"
#include "document/map_picture.h"
#include "base/hash.h"
#include "base/rgb.h"

namespace qrl {

std::string SpriteIssueLine(const Sprite& sprite, const SpriteIssue& issue) {
  if (issue.animation < 0 || size_t(issue.animation) >= sprite.animations.size()) return issue.text;
  return sprite.animations[size_t(issue.animation)].name + ", step " + std::to_string(int64_t(issue.step) + 1) + ": " +
         issue.text;
}

double StepStartSeconds(const Animation& animation, int32_t step, int32_t frameRate) {
  int64_t frames = 0;
  for (int32_t i = 0; i < step && size_t(i) < animation.steps.size(); ++i)
    frames += std::max<int32_t>(1, animation.steps[size_t(i)].frames);
  return double(frames) / double(std::max(1, frameRate));
}

std::vector<uint8_t> ScenePixelsRgba(const std::vector<uint16_t>& numbers, int32_t width, int32_t height,
                                     const std::vector<Rgb>& colours, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  w = std::max(1, w);
  h = std::max(1, h);
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
  if (colours.empty()) return rgba;
  for (int32_t j = 0; j < h; ++j) {
    const int64_t y = int64_t(y0) + j;
    if (y < 0 || y >= height) continue;
    for (int32_t i = 0; i < w; ++i) {
      const int64_t x = int64_t(x0) + i;
      if (x < 0 || x >= width) continue;
      const size_t source = size_t(y) * size_t(width) + size_t(x);
      if (source >= numbers.size()) continue;
      const Rgb c = colours[std::min<size_t>(numbers[source], colours.size() - 1)];
      uint8_t* out = &rgba[(size_t(j) * size_t(w) + size_t(i)) * 4];
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out[3] = 255;
    }
  }
  return rgba;
}

const SpriteRules* SpriteModule::RefreshSpriteIssues() {
  const Sprite* sprite = ChosenSprite();
  const Session* session = context_.ActiveSession();
  if (!sprite || !session) return nullptr;
  const Document& d = *session->document;
  const SpriteRules* rules = FindSpriteRules(d.sprites.hardware);
  if (!rules) return nullptr;
  // The picture in front and the layers its view shows count too: another
  // canvas may have as many undo steps, and hiding a layer is no undo step.
  uint64_t key = MixKey(kKeyStart, d.serial);
  key = MixKey(key, session->undo.ChangeCounter());
  key = MixKey(key, context_.ViewLayerMask(context_.ActiveView()));
  key = MixKey(key, uint64_t(edits.chosenSprite));
  key = MixKey(key, HashBytes(d.sprites.hardware.data(), d.sprites.hardware.size(), kKeyStart));
  if (key != edits.issuesHash) {
    edits.issuesHash = key;
    edits.issues = CheckSpriteAnimations(d, *sprite, *rules, context_.ViewLayerMask(context_.ActiveView()));
  }
  return rules;
}

void SpriteModule::ChooseSpriteMachine(const std::string& machine) {
  EditSprites("Sprite hardware", [&machine](SpriteSet& set) { set.hardware = machine; });
}

void SpriteModule::ChooseSpriteIssue(size_t index) {
  const Sprite* sprite = ChosenSprite();
  const Session* session = context_.ActiveSession();
  if (!sprite || !session || index >= edits.issues.size()) return;
  const SpriteIssue& issue = edits.issues[index];
  edits.chosenAnimation = std::max(0, issue.animation);
  edits.chosenStep = std::max(0, issue.step);
  edits.playing = false;
  edits.playTime = 0;
  if (size_t(edits.chosenAnimation) < sprite->animations.size())
    edits.playTime = StepStartSeconds(sprite->animations[size_t(edits.chosenAnimation)],
                                            edits.chosenStep, session->document->sprites.frameRate);
}

void SpriteModule::RequestSpriteExport() {
  const Session* session = context_.ActiveSession();
  edits.exportFormat = SpriteFormatForMachine(session && session->document ? session->document->sprites.hardware : "");
  edits.openExportDialog = true;
}

std::vector<Session*> SpriteModule::SceneCandidates() const {
  std::vector<Session*> out;
  const Session* own = context_.ActiveSession();
  for (const auto& s : context_.Sessions())
    if (s.get() != own && s->document) out.push_back(s.get());
  return out;
}

void SpriteModule::ChooseScene(int32_t canvas) {
  edits.scene = canvas;
  edits.sceneHash = 0;
}

// A tile map under the sprite: its visible layers drawn from the tile sets
// in the colours of the map's tile set, partly clear colours, tints and
// layer opacities laid over the layers below as the map's picture lays them
// (over the see-through colour); nothing while that tile set is shut.
ScenePreviewStep SpriteModule::PrepareMapScenePreview(const Session& scene, int32_t x0, int32_t y0, int32_t w, int32_t h,
                                             std::vector<uint8_t>& rgba) {
  const Session* tiles = FindTileSetSession(context_.Sessions(), scene.map.tileSet);
  if (!tiles || !tiles->document) {
    edits.sceneHash = 0;
    std::vector<uint32_t>().swap(edits.sceneColours);
    return ScenePreviewStep::Release;
  }
  const Document& d = *scene.document;
  const Document& tileSet = *tiles->document;
  const std::vector<MapLayerInfo> layers = maps_.GatherMapLayers(scene);
  uint64_t content = MixKey(kKeyStart, d.serial);
  content = MixKey(content, scene.undo.ChangeCounter());
  content = MixKey(content, scene.map.mapChangeCounter);
  content = MixKey(content, d.paletteVersion);
  for (const MapLayerInfo& layer : layers)
    for (int32_t v : {int32_t(layer.visible), layer.scrollX, layer.scrollY, layer.opacity})
      content = MixKey(content, uint64_t(uint32_t(v)));
  // The tile set's own edits show in the map too.
  content = MixKey(MixKey(MixKey(content, tileSet.serial), tiles->undo.ChangeCounter()), tileSet.paletteVersion);
  uint64_t key = content;
  for (int32_t v : {x0, y0, w, h}) key = MixKey(key, uint64_t(uint32_t(v)));
  if (key == edits.sceneHash && edits.sceneTexture != 0) return ScenePreviewStep::Keep;
  edits.sceneHash = key;
  std::vector<std::vector<uint8_t>> store;
  const std::vector<LayerSheet> sheets = maps_.FlattenLayerSheets(scene, store);
  const std::vector<Rgb> colours = tileSet.palettes.empty() ? std::vector<Rgb>{} : tileSet.palettes[0].WithBankColours();
  const TileMap& grid = scene.map.liveMap;
  const int64_t mapWidth = int64_t(grid.width) * grid.tileWidth, mapHeight = int64_t(grid.height) * grid.tileHeight;
  const MapLayerColours shades = maps_.OwnLayerColours(scene, layers, colours, tileSet.seeThrough);
  if ((shades.AnyAlpha() || shades.AnyReshaded()) && !colours.empty() &&
      MapPictureSizeRefusal(int32_t(std::min<int64_t>(mapWidth, kMaxMapPictureSide + 1)),
                            int32_t(std::min<int64_t>(mapHeight, kMaxMapPictureSide + 1))).empty()) {
    // Layers that blend: the map flattened in colour as the map picture is
    // (kept while the map is unchanged), laid over the see-through colour.
    if (edits.sceneColoursHash != content || edits.sceneColours.size() != size_t(mapWidth * mapHeight)) {
      FlattenMapLayersInColour(layers, int32_t(mapWidth), int32_t(mapHeight), sheets, colours, tileSet.seeThrough,
                               shades, edits.sceneColours);
      edits.sceneColoursHash = content;
      edits.sceneColoursWidth = int32_t(mapWidth);
    }
    const uint32_t backdrop = PackRgba(colours[std::min<size_t>(tileSet.seeThrough, colours.size() - 1)]);
    const int32_t ww = std::max(1, w), wh = std::max(1, h);
    rgba.assign(size_t(ww) * size_t(wh) * 4, 0);
    for (int32_t j = 0; j < wh; ++j)
      for (int32_t i = 0; i < ww; ++i) {
        const int64_t x = int64_t(x0) + i, y = int64_t(y0) + j;
        if (x < 0 || y < 0 || x >= mapWidth || y >= mapHeight) continue;
        const uint32_t c = SourceOver(edits.sceneColours[size_t(y) * size_t(mapWidth) + size_t(x)], backdrop);
        uint8_t* out = &rgba[(size_t(j) * size_t(ww) + size_t(i)) * 4];
        out[0] = RedOf(c), out[1] = GreenOf(c), out[2] = BlueOf(c), out[3] = 255;
      }
    return ScenePreviewStep::Remake;
  }
  std::vector<uint16_t> window;
  DrawMapLayersIndexed(layers, x0, y0, std::max(1, w), std::max(1, h), sheets, tileSet.seeThrough, window);
  // The window's numbers, with what lies off the map left transparent.
  rgba = ScenePixelsRgba(window, std::max(1, w), std::max(1, h), colours, 0, 0, w, h);
  for (int32_t j = 0; j < std::max(1, h); ++j)
    for (int32_t i = 0; i < std::max(1, w); ++i) {
      const int64_t x = int64_t(x0) + i, y = int64_t(y0) + j;
      if (x < 0 || y < 0 || x >= mapWidth || y >= mapHeight)
        std::fill_n(&rgba[(size_t(j) * size_t(std::max(1, w)) + size_t(i)) * 4], 4, uint8_t(0));
    }
  return ScenePreviewStep::Remake;
}

ScenePreviewStep SpriteModule::PrepareScenePreview(int32_t x0, int32_t y0, int32_t w, int32_t h, std::vector<uint8_t>& rgba) {
  Session* scene = edits.scene != 0 ? FindSession(context_.Sessions(), edits.scene) : nullptr;
  if (!scene || !scene->document) {
    edits.scene = 0;
    edits.sceneHash = 0;
    std::vector<uint32_t>().swap(edits.sceneColours);
    return ScenePreviewStep::Release;
  }
  const Document& d = *scene->document;
  if (scene->Kind().Has(ContentPart::Map)) return PrepareMapScenePreview(*scene, x0, y0, w, h, rgba);
  uint32_t mask = 0;
  for (size_t i = 0; i < d.layers.size() && i < 32; ++i)
    if (d.layers[i].visible) mask |= 1u << i;
  uint64_t key = MixKey(kKeyStart, d.serial);
  key = MixKey(key, scene->undo.ChangeCounter());
  for (int32_t v : {x0, y0, w, h}) key = MixKey(key, uint64_t(uint32_t(v)));
  key = MixKey(key, d.paletteVersion);
  key = MixKey(key, mask);  // hiding a layer is no undo step
  if (key == edits.sceneHash && edits.sceneTexture != 0) return ScenePreviewStep::Keep;
  edits.sceneHash = key;
  const std::vector<uint8_t> frame = d.FlattenFrame(d.currentFrame, mask);
  const std::vector<uint16_t> numbers(frame.begin(), frame.end());
  const std::vector<Rgb> colours = d.palettes.empty() ? std::vector<Rgb>{} : d.palettes[0].colours;
  rgba = ScenePixelsRgba(numbers, d.width, d.height, colours, x0, y0, w, h);
  return ScenePreviewStep::Remake;
}

}  // namespace qrl
