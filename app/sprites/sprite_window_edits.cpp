// The Sprites window's edits of the chosen sprite, each one undo step.
#include "app/picture/picture_module.h"
#include "app/sprites/sprite_window_edits.h"

#include <algorithm>

#include "app/app.h"
#include "app/sprites/sprite_module.h"
#include "retro/sprite_pixels.h"

namespace qrl {

void AppendCels(Sprite& sprite, const std::vector<Cel>& cels) {
  if (cels.empty()) return;
  const bool first = sprite.cels.empty();
  sprite.cels.insert(sprite.cels.end(), cels.begin(), cels.end());
  if (first && sprite.originX == 0 && sprite.originY == 0) {
    sprite.originX = cels.front().w / 2;
    sprite.originY = cels.front().h - 1;
  }
}

void AddStepShowingCel(Sprite& sprite, int32_t animation, int32_t cel) {
  if (sprite.animations.empty()) return;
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
  cel.w = int32_t(bounds.Width());
  cel.h = int32_t(bounds.Height());
  return cel;
}

std::string GridCelsReport(size_t cels, int32_t cellWidth, int32_t cellHeight) {
  return "Added " + std::to_string(cels) + " cels from this frame's " + std::to_string(cellWidth) + " x " +
         std::to_string(cellHeight) + " grid.";
}

void EditChosenSprite(App& app, const std::string& label, const std::function<void(Sprite&)>& edit) {
  if (!app.ChosenSprite()) return;
  const size_t index = size_t(app.sprites->edits.chosenSprite);
  app.EditSprites(label, [&](SpriteSet& set) {
    if (index < set.sprites.size()) edit(set.sprites[index]);
  });
}

namespace {

void AddCels(App& app, const std::string& label, const std::vector<Cel>& cels) {
  EditChosenSprite(app, label, [&](Sprite& sprite) { AppendCels(sprite, cels); });
}

}  // namespace

void NewSprite(App& app) {
  Session* canvas = app.ActiveSession();
  if (!canvas || !canvas->document) return;
  app.EditSprites("New sprite", [](SpriteSet& set) { set.AddSprite(); });
  SpriteEditState& state = app.sprites->edits;
  state.chosenSprite = std::max<int32_t>(0, int32_t(canvas->document->sprites.sprites.size()) - 1);
  state.chosenAnimation = state.chosenStep = state.chosenCel = 0;
  app.picture->timeline.open = true;
}

void DeleteChosenSprite(App& app) {
  Session* canvas = app.ActiveSession();
  if (!canvas || !canvas->document) return;
  const int32_t index = app.sprites->edits.chosenSprite;
  app.EditSprites("Delete sprite", [index](SpriteSet& set) {
    if (index >= 0 && size_t(index) < set.sprites.size()) set.sprites.erase(set.sprites.begin() + index);
  });
  app.sprites->edits.chosenSprite = std::max(0, index - 1);
}

void ChooseSprite(App& app, int32_t index) {
  SpriteEditState& state = app.sprites->edits;
  state.chosenSprite = index;
  state.chosenAnimation = state.chosenStep = state.chosenCel = 0;
  state.playTime = 0;
}

size_t AddGridCels(App& app) {
  Session* canvas = app.ActiveSession();
  if (!canvas || !canvas->document) return 0;
  const Document& document = *canvas->document;
  const SpriteEditState& state = app.sprites->edits;
  const std::vector<Cel> cels =
      CelsFromGrid(document, document.currentFrame, state.gridCelWidth, state.gridCelHeight,
                   state.skipEmptyGridCells, app.ViewLayerMask(app.workspace.activeView));
  AddCels(app, "Add cels", cels);
  app.SetStatus(GridCelsReport(cels.size(), state.gridCelWidth, state.gridCelHeight));
  return cels.size();
}

void AddFrameCels(App& app) {
  Session* canvas = app.ActiveSession();
  if (!canvas || !canvas->document) return;
  AddCels(app, "Add cels", CelsFromFrames(*canvas->document));
}

bool CanAddSelectionCel(const App& app) {
  const Session* canvas = app.ActiveSession();
  return canvas && SelectionCel(*canvas).has_value();
}

void AddSelectionCel(App& app) {
  Session* canvas = app.ActiveSession();
  if (!canvas) return;
  if (const std::optional<Cel> cel = SelectionCel(*canvas)) AddCels(app, "Add cel", {*cel});
}

void RemoveChosenCel(App& app) {
  Sprite* sprite = app.ChosenSprite();
  if (!sprite || sprite->cels.empty()) return;
  const int32_t cel = std::clamp<int32_t>(app.sprites->edits.chosenCel, 0, int32_t(sprite->cels.size()) - 1);
  EditChosenSprite(app, "Remove cel", [cel](Sprite& s) { s.RemoveCel(cel); });
  app.sprites->edits.chosenCel = std::max(0, cel - 1);
}

void AddStepForCel(App& app, int32_t cel) {
  const int32_t animation = app.sprites->edits.chosenAnimation;
  EditChosenSprite(app, "Add step", [animation, cel](Sprite& sprite) {
    if (cel >= 0 && size_t(cel) < sprite.cels.size()) AddStepShowingCel(sprite, animation, cel);
  });
}

}  // namespace qrl
