// The Sprites window's edits of the chosen sprite, each one undo step.
#include "app/sprites/sprite_window_edits.h"

#include <algorithm>

#include "app/module.h"
#include "app/session.h"
#include "app/sprites/sprite_module.h"
#include "retro/sprite_pixels.h"

namespace qrl {

// Cel builders and the edits that use them fall into two kinds: functions that alter a Sprite
// handed to them, and module-level ones that read the choice in sprites.edits and pass a lambda on
// to EditSprites. Grid, frame and selection cels end in AppendCels, so one origin rule covers the
// three ways of adding. The chosen indices live outside the sprite set, so creating or deleting a
// sprite and removing a cel set them here once the edit has run.
void AppendCels(Sprite& sprite, const std::vector<Cel>& cels) {
  if (cels.empty()) return;
  // Has to be read before the insert, because afterwards the list is never empty.
  const bool first = sprite.cels.empty();
  sprite.cels.insert(sprite.cels.end(), cels.begin(), cels.end());
  if (first && sprite.originX == 0 && sprite.originY == 0) {
    sprite.originX = cels.front().w / 2;
    // The last row of the cel, counted from 0: a 16 x 24 cel puts the origin at 8, 23.
    sprite.originY = cels.front().h - 1;
  }
}

void AddStepShowingCel(Sprite& sprite, int32_t animation, int32_t cel) {
  if (sprite.animations.empty()) return;
  // With two animations, 7 becomes 1 and -1 becomes 0. The empty check above keeps the upper bound
  // from being -1, which std::clamp does not allow below a lower bound of 0.
  const size_t index = size_t(std::clamp<int32_t>(animation, 0, int32_t(sprite.animations.size()) - 1));
  AnimationStep step;
  step.cel = cel;
  step.frames = kNewStepFrames;
  sprite.animations[index].steps.push_back(step);
}

std::optional<Cel> SelectionCel(const Session& canvas) {
  const IntRect& bounds = canvas.selection.bounds;
  if (bounds.Empty() || !canvas.document) return std::nullopt;
  Cel cel;
  cel.frame = canvas.document->currentFrame;
  cel.x = bounds.x0;
  cel.y = bounds.y0;
  // The rectangle's far edges are inclusive, so x0 = -4 and x1 = 9 give a width of 14.
  cel.w = int32_t(bounds.Width());
  cel.h = int32_t(bounds.Height());
  return cel;
}

std::string GridCelsReport(size_t cels, int32_t cellWidth, int32_t cellHeight) {
  return "Added " + std::to_string(cels) + " cels from this frame's " + std::to_string(cellWidth) + " x " +
         std::to_string(cellHeight) + " grid.";
}

void EditChosenSprite(SpriteModule& sprites, const std::string& label, const std::function<void(Sprite&)>& edit) {
  if (!sprites.ChosenSprite()) return;
  // Only the index is carried into the edit; the sprite is looked up again in the set EditSprites
  // hands over, so the pointer from ChosenSprite is not held across the change.
  const size_t index = size_t(sprites.edits.chosenSprite);
  sprites.EditSprites(label, [&](SpriteSet& set) {
    if (index < set.sprites.size()) edit(set.sprites[index]);
  });
}

namespace {

void AddCels(SpriteModule& sprites, const std::string& label, const std::vector<Cel>& cels) {
  EditChosenSprite(sprites, label, [&](Sprite& sprite) { AppendCels(sprite, cels); });
}

}  // namespace

void NewSprite(SpriteModule& sprites) {
  Session* canvas = sprites.Context().ActiveSession();
  if (!canvas || !canvas->document) return;
  sprites.EditSprites("New sprite", [](SpriteSet& set) { set.AddSprite(); });
  SpriteEditState& state = sprites.edits;
  // Read after the edit: the new sprite is the last one, so with two sprites in the set the choice
  // becomes 1.
  state.chosenSprite = std::max<int32_t>(0, int32_t(canvas->document->sprites.sprites.size()) - 1);
  state.chosenAnimation = state.chosenStep = state.chosenCel = 0;
  sprites.OpenTimeline();
}

void DeleteChosenSprite(SpriteModule& sprites) {
  Session* canvas = sprites.Context().ActiveSession();
  if (!canvas || !canvas->document) return;
  const int32_t index = sprites.edits.chosenSprite;
  sprites.EditSprites("Delete sprite", [index](SpriteSet& set) {
    if (index >= 0 && size_t(index) < set.sprites.size()) set.sprites.erase(set.sprites.begin() + index);
  });
  // Worked out from the index taken before the erase: deleting sprite 1 of three chooses 0, and
  // deleting sprite 0 keeps 0, which then names the next sprite if there is one.
  sprites.edits.chosenSprite = std::max(0, index - 1);
}

void ChooseSprite(SpriteModule& sprites, int32_t index) {
  SpriteEditState& state = sprites.edits;
  state.chosenSprite = index;
  state.chosenAnimation = state.chosenStep = state.chosenCel = 0;
  state.playTime = 0;
}

size_t AddGridCels(SpriteModule& sprites) {
  Session* canvas = sprites.Context().ActiveSession();
  if (!canvas || !canvas->document) return 0;
  const Document& document = *canvas->document;
  const SpriteEditState& state = sprites.edits;
  const std::vector<Cel> cels =
      CelsFromGrid(document, document.currentFrame, state.gridCelWidth, state.gridCelHeight,
                   state.skipEmptyGridCells, sprites.Context().ViewLayerMask(sprites.Context().ActiveView()));
  AddCels(sprites, "Add cels", cels);
  sprites.Context().SetStatus(GridCelsReport(cels.size(), state.gridCelWidth, state.gridCelHeight));
  return cels.size();
}

void AddFrameCels(SpriteModule& sprites) {
  Session* canvas = sprites.Context().ActiveSession();
  if (!canvas || !canvas->document) return;
  AddCels(sprites, "Add cels", CelsFromFrames(*canvas->document));
}

bool CanAddSelectionCel(const SpriteModule& sprites) {
  const Session* canvas = sprites.Context().ActiveSession();
  return canvas && SelectionCel(*canvas).has_value();
}

void AddSelectionCel(SpriteModule& sprites) {
  Session* canvas = sprites.Context().ActiveSession();
  if (!canvas) return;
  if (const std::optional<Cel> cel = SelectionCel(*canvas)) AddCels(sprites, "Add cel", {*cel});
}

void RemoveChosenCel(SpriteModule& sprites) {
  Sprite* sprite = sprites.ChosenSprite();
  if (!sprite || sprite->cels.empty()) return;
  // One clamped index serves both the removal and the new choice: with four cels and a choice of
  // 9, cel 3 goes and the choice becomes 2.
  const int32_t cel = std::clamp<int32_t>(sprites.edits.chosenCel, 0, int32_t(sprite->cels.size()) - 1);
  EditChosenSprite(sprites, "Remove cel", [cel](Sprite& s) { s.RemoveCel(cel); });
  sprites.edits.chosenCel = std::max(0, cel - 1);
}

void AddStepForCel(SpriteModule& sprites, int32_t cel) {
  const int32_t animation = sprites.edits.chosenAnimation;
  EditChosenSprite(sprites, "Add step", [animation, cel](Sprite& sprite) {
    // The check needs the sprite's cels, so it sits inside the edit; a cel out of range leaves the
    // set unchanged.
    if (cel >= 0 && size_t(cel) < sprite.cels.size()) AddStepShowingCel(sprite, animation, cel);
  });
}

}  // namespace qrl
