// The hardware check of the chosen sprite, its findings as lines, and the
// scene's picture under the timeline.
#include "app/sprites/sprite_checks.h"

#include <algorithm>

#include "app/module.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "app/sprites/sprite_export_files.h"
#include "app/sprites/sprite_module.h"
#include "base/hash.h"
#include "base/rgb.h"

namespace qrl {

// An issue whose animation index is negative or past the end gives its bare text. Otherwise the
// zero-based step is shown counting from 1, so step 2 of "walk" reads "walk, step 3: ...".
// Widening before the addition keeps the largest step from overflowing.
std::string SpriteIssueLine(const Sprite& sprite, const SpriteIssue& issue) {
  if (issue.animation < 0 || size_t(issue.animation) >= sprite.animations.size()) return issue.text;
  return sprite.animations[size_t(issue.animation)].name + ", step " + std::to_string(int64_t(issue.step) + 1) + ": " +
         issue.text;
}

// Adds up the lengths of the steps before the given one, counting a length below 1 as 1. With
// lengths 4, 0 and 6, step 2 at 10 frames a second starts at (4 + 1) / 10 = 0.5 seconds. A step
// past the end gives the whole length, a negative one gives 0.
double StepStartSeconds(const Animation& animation, int32_t step, int32_t frameRate) {
  int64_t frames = 0;
  for (int32_t i = 0; i < step && size_t(i) < animation.steps.size(); ++i)
    frames += std::max<int32_t>(1, animation.steps[size_t(i)].frames);
  return double(frames) / double(std::max(1, frameRate));
}

// The rectangle may reach outside the picture: pixels with no source keep the zero fill and stay
// transparent, while copied ones are opaque.
std::vector<uint8_t> ScenePixelsRgba(const std::vector<uint16_t>& numbers, int32_t width, int32_t height,
                                     const std::vector<Rgb>& colours, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  w = std::max(1, w);
  h = std::max(1, h);
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
  // The clamp to the last colour below needs at least one colour, since size() - 1 would wrap on
  // an empty list.
  if (colours.empty()) return rgba;
  for (int32_t j = 0; j < h; ++j) {
    // The sum is made in 64 bits so that a far-off origin cannot overflow before the range test.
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

// Returns null, leaving the old issue list in place, when there is no sprite, session or known
// hardware. Otherwise the list is rebuilt only when the key over its inputs changes.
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

// The index refers to the list RefreshSpriteIssues last stored. Playback stops at the start of the
// issue's step, and negative indexes become 0.
void SpriteModule::ChooseSpriteIssue(size_t index) {
  const Sprite* sprite = ChosenSprite();
  const Session* session = context_.ActiveSession();
  if (!sprite || !session || index >= edits.issues.size()) return;
  const SpriteIssue& issue = edits.issues[index];
  edits.chosenAnimation = std::max(0, issue.animation);
  edits.chosenStep = std::max(0, issue.step);
  edits.playing = false;
  edits.playTime = 0;
  // The stored list can be older than the sprite, so the animation is checked again before it is
  // indexed.
  if (size_t(edits.chosenAnimation) < sprite->animations.size())
    edits.playTime = StepStartSeconds(sprite->animations[size_t(edits.chosenAnimation)],
                                            edits.chosenStep, session->document->sprites.frameRate);
}

void SpriteModule::RequestSpriteExport() {
  const Session* session = context_.ActiveSession();
  // Each request picks the format anew from the machine, replacing an earlier choice.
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

// Clearing the stored key makes the next PrepareScenePreview build the picture again.
void SpriteModule::ChooseScene(int32_t canvas) {
  edits.scene = canvas;
  edits.sceneHash = 0;
}

// In the path below, rgba is filled only for Remake; Keep and Release leave it untouched.
ScenePreviewStep SpriteModule::PrepareScenePreview(int32_t x0, int32_t y0, int32_t w, int32_t h, std::vector<uint8_t>& rgba) {
  Session* scene = edits.scene != 0 ? FindSession(context_.Sessions(), edits.scene) : nullptr;
  // A kind of its own (a tile map) draws its scene itself.
  if (scene)
    if (const auto scenePreview = SpriteStepsOf(scene->Kind()).scenePreview)
      return scenePreview(maps_, edits, *scene, x0, y0, w, h, rgba);
  if (!scene || !scene->document) {
    edits.scene = 0;
    edits.sceneHash = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint32_t>().swap(edits.sceneColours);
    return ScenePreviewStep::Release;
  }
  const Document& d = *scene->document;
  uint32_t mask = 0;
  // The mask has 32 bits, and a shift by 32 or more is undefined. Layers 0 and 2 visible give 1 +
  // 4 = 5.
  for (size_t i = 0; i < d.layers.size() && i < 32; ++i)
    if (d.layers[i].visible) mask |= 1u << i;
  uint64_t key = MixKey(kKeyStart, d.serial);
  key = MixKey(key, scene->undo.ChangeCounter());
  for (int32_t v : {x0, y0, w, h}) key = MixKey(key, uint64_t(uint32_t(v)));
  key = MixKey(key, d.paletteVersion);
  key = MixKey(key, mask);  // hiding a layer is no undo step
  // A matching key is not enough: without a texture there is nothing to keep.
  if (key == edits.sceneHash && edits.sceneTexture != 0) return ScenePreviewStep::Keep;
  edits.sceneHash = key;
  const std::vector<uint8_t> frame = d.FlattenFrame(d.currentFrame, mask);
  const std::vector<uint16_t> numbers(frame.begin(), frame.end());
  const std::vector<Rgb> colours = d.palettes.empty() ? std::vector<Rgb>{} : d.palettes[0].colours;
  rgba = ScenePixelsRgba(numbers, d.width, d.height, colours, x0, y0, w, h);
  return ScenePreviewStep::Remake;
}

}  // namespace qrl
