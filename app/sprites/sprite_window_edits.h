#pragma once
// The edits the Sprites window makes (panels/sprites/sprites_window.cpp draws it):
// making, choosing and deleting sprites, adding cels from a grid, the frames
// or the selection, removing a cel, and adding a step by double-clicking a
// cel. The ones that take the sprite module work on the active document's
// chosen sprite, each as one sprite undo step (SpriteModule::EditSprites)
// with the window's label, and change nothing when the sprite or cel they
// name does not exist. They need no window, so they run the same from the
// window and from tests.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sprites/sprite_set.h"

namespace qrl {

class SpriteModule;
struct Session;

// The length a step made by double-clicking a cel starts with, in frames.
inline constexpr int32_t kNewStepFrames = 6;

// Appends `cels` to the sprite in order. The first cels of a sprite whose
// origin is still 0, 0 put the origin at the bottom centre of the first new
// cel (width / 2, height - 1); later cels, or a sprite whose origin was set,
// leave it alone.
void AppendCels(Sprite& sprite, const std::vector<Cel>& cels);

// Appends to animation `animation` (clamped into the sprite's animations) a
// step showing cel `cel` for kNewStepFrames frames, no offset, no pose.
// Nothing when the sprite has no animations.
void AddStepShowingCel(Sprite& sprite, int32_t animation, int32_t cel);

// The cel "Add the selection" makes on the document's current frame: the
// selection's bounding rectangle as it stands, even where it reaches past the
// picture. None without a selection.
std::optional<Cel> SelectionCel(const Session& canvas);

// The status line after "Add from grid".
std::string GridCelsReport(size_t cels, int32_t cellWidth, int32_t cellHeight);

// Runs `edit` on the chosen sprite of the active document as one undo step
// with `label`; nothing without a chosen sprite.
void EditChosenSprite(SpriteModule& sprites, const std::string& label, const std::function<void(Sprite&)>& edit);

// "New sprite": appends "Sprite N" with an empty "Idle" animation, makes it
// the chosen sprite with animation, step and cel 0, and shows the Timeline
// window. Nothing without an active view.
void NewSprite(SpriteModule& sprites);
// "Delete sprite": erases the sprite at the chosen index (nothing when it
// names none); the chosen index then steps back by one, to 0 at the least.
void DeleteChosenSprite(SpriteModule& sprites);
// Chooses sprite `index` from the list: its animation, step, cel and the
// timeline's clock start again at 0.
void ChooseSprite(SpriteModule& sprites, int32_t index);

// "Add from grid": cuts the document's current frame into cels of the grid
// cel size (the layers the active view shows; empty cells left out with
// "Skip empty"), adds them to the chosen sprite as "Add cels" and reports the
// count in the status line, also when none were made. Returns the count.
size_t AddGridCels(SpriteModule& sprites);
// "Add each frame": one cel per frame, the whole picture each ("Add cels").
void AddFrameCels(SpriteModule& sprites);
// Whether "Add the selection" can act: the active canvas has a selection.
bool CanAddSelectionCel(const SpriteModule& sprites);
// "Add the selection": SelectionCel of the active canvas ("Add cel").
void AddSelectionCel(SpriteModule& sprites);
// "Remove cel": erases the chosen cel (clamped into the cels) with the pose
// pieces and the steps without a pose that show it; later cels' pieces and
// steps follow them down by one. The chosen cel steps back by one.
void RemoveChosenCel(SpriteModule& sprites);
// A double-click on cel `cel`: "Add step" showing it in the chosen animation.
void AddStepForCel(SpriteModule& sprites, int32_t cel);

}  // namespace qrl
