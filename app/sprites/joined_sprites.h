#pragma once
// Joined hardware sprites: a pose is a list of pieces of the machine's sprite
// size, each a cel shown at an offset from the hot spot, maybe mirrored. These
// are the edits the joined section of the Sprites window makes to a sprite's
// poses and to the steps that show them; SpriteModule::SplitCelsIntoPoses and the
// App::...Pose / ...Piece steps (app/sprites/joined_sprites.cpp) run them as undo
// steps, App::DrawJoinedSection (panels/sprites/joined_section.cpp) draws the section.
// Each edit changes nothing when the pose, piece, animation or step it names
// does not exist.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sprite_set.h"

namespace qrl {

// A hardware piece size the section offers by name.
struct PieceSizePreset {
  const char* label;
  int32_t width, height;
};
// "8 x 8", "8 x 16", "16 x 16", "16 x 32", "32 x 32", "64 x 64", in that order.
const std::array<PieceSizePreset, 6>& PieceSizePresets();
// The combo's preview for a piece size: the preset's label, else "W x H".
std::string PieceSizeLabel(int32_t width, int32_t height);

// The distinct cels that steps without a pose show, in order of first
// appearance (animations in order, steps in order).
std::vector<int32_t> CelsShownWithoutPose(const Sprite& sprite);

// The status line after a split: "Made P pose(s) from N hardware sprites,
// using C new cels (N - C pieces reuse a cel)."
std::string SplitReport(int32_t poses, int32_t pieces, int32_t newCels);

// Erases pose `pose`. Steps that showed it show their cel again (pose -1,
// piece moves cleared); steps that showed a later pose keep showing it under
// its lowered index.
void DeletePose(Sprite& sprite, int32_t pose);

// Removes piece `piece` of pose `pose`. Steps showing that pose lose their
// moves of that piece; moves of later pieces follow them down by one.
void RemovePosePiece(Sprite& sprite, int32_t pose, int32_t piece);

// Sets the left-right (`flipX`) or top-bottom mirroring of a piece.
void SetPieceFlip(Sprite& sprite, int32_t pose, int32_t piece, bool flipX, bool on);

// Appends to pose `pose` a piece showing cel `cel` (clamped into the cels;
// nothing without cels) where a step showing that cel alone draws it: at
// minus the origin, unmirrored.
void AddCelAsPiece(Sprite& sprite, int32_t pose, int32_t cel);

// Step `step` of animation `animation` shows pose `pose` from now on, with its
// piece moves cleared.
void ShowPoseInStep(Sprite& sprite, int32_t animation, int32_t step, int32_t pose);

}  // namespace qrl
