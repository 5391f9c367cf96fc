// Joined hardware sprites: the edits of poses and their pieces, and the
// splitting of cels into poses, each as one sprite undo step.
#include "app/sprites/joined_sprites.h"

#include <algorithm>
#include <cstdio>

#include "app/module.h"
#include "app/sprites/sprite_module.h"
#include "retro/sprite_pixels.h"

namespace qrl {

namespace joined_detail {

// Negative indices and indices at or past the end both fail, so -1 and a stale index such as 7
// among 3 poses count alike as "no pose here". CelsShownWithoutPose relies on that.
bool HasPose(const Sprite& sprite, int32_t pose) { return pose >= 0 && size_t(pose) < sprite.poses.size(); }

// The pose is checked first, because its piece list can only be indexed once the pose is known to
// exist.
bool HasPiece(const Sprite& sprite, int32_t pose, int32_t piece) {
  return HasPose(sprite, pose) && piece >= 0 && size_t(piece) < sprite.poses[size_t(pose)].pieces.size();
}

}  // namespace joined_detail

const std::array<PieceSizePreset, 6>& PieceSizePresets() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // usable.
  static const std::array<PieceSizePreset, 6> presets = {{
      {"8 x 8", 8, 8},
      {"8 x 16", 8, 16},
      {"16 x 16", 16, 16},
      {"16 x 32", 16, 32},
      {"32 x 32", 32, 32},
      {"64 x 64", 64, 64},
  }};
  return presets;
}

// Width and height must match a preset in that order: 8 x 16 finds one, while 16 x 8 finds none
// and gets its text built from the numbers.
std::string PieceSizeLabel(int32_t width, int32_t height) {
  for (const PieceSizePreset& preset : PieceSizePresets())
    if (preset.width == width && preset.height == height) return preset.label;
  return std::to_string(width) + " x " + std::to_string(height);
}

// A linear search through the result keeps the order of first appearance: steps showing cels 3, 1,
// 3, 2 give 3, 1, 2. Cel indices are passed on as the steps hold them, without a check against the
// sprite's cels.
std::vector<int32_t> CelsShownWithoutPose(const Sprite& sprite) {
  std::vector<int32_t> cels;
  for (const Animation& animation : sprite.animations)
    for (const AnimationStep& step : animation.steps)
      if (!joined_detail::HasPose(sprite, step.pose) && std::find(cels.begin(), cels.end(), step.cel) == cels.end())
        cels.push_back(step.cel);
  return cels;
}

// Expects newCels to be at most pieces, since the difference is printed as the reused ones: 5
// pieces with 1 new cel report 4. Only the word "pose" has a singular form.
std::string SplitReport(int32_t poses, int32_t pieces, int32_t newCels) {
  return "Made " + std::to_string(poses) + (poses == 1 ? " pose" : " poses") + " from " + std::to_string(pieces) +
         " hardware sprites, using " + std::to_string(newCels) + " new cels (" + std::to_string(pieces - newCels) +
         " pieces reuse a cel).";
}

void DeletePose(Sprite& sprite, int32_t pose) {
  if (!joined_detail::HasPose(sprite, pose)) return;
  // Taken before the erase so that a step showing the last pose still counts as valid and is
  // lowered. With 3 poses and pose 1 deleted, a step at 2 becomes 1, while a step at 7 pointed at
  // nothing before and stays 7.
  const int32_t count = int32_t(sprite.poses.size());
  sprite.poses.erase(sprite.poses.begin() + pose);
  for (Animation& animation : sprite.animations)
    for (AnimationStep& step : animation.steps) {
      if (step.pose == pose) {
        step.pose = -1;
        // Moves name pieces of the deleted pose by index, so they mean nothing once the step shows
        // its cel alone.
        step.moves.clear();
      } else if (step.pose > pose && step.pose < count) {
        --step.pose;
      }
    }
}

void RemovePosePiece(Sprite& sprite, int32_t pose, int32_t piece) {
  if (!joined_detail::HasPiece(sprite, pose, piece)) return;
  std::vector<PosePiece>& pieces = sprite.poses[size_t(pose)].pieces;
  pieces.erase(pieces.begin() + piece);
  for (Animation& animation : sprite.animations)
    for (AnimationStep& step : animation.steps) {
      // A move's piece index counts within the pose its step shows, so steps of other poses must
      // keep theirs.
      if (step.pose != pose) continue;
      // The removed piece's moves have to go before the later ones are lowered. Removing piece 1
      // from moves of pieces 1, 2 and 0 leaves 1 (formerly 2) and 0; lowering first would turn 2
      // into 1 and erase it too.
      std::erase_if(step.moves, [piece](const PieceMove& move) { return move.piece == piece; });
      for (PieceMove& move : step.moves)
        if (move.piece > piece) --move.piece;
    }
}

void SetPieceFlip(Sprite& sprite, int32_t pose, int32_t piece, bool flipX, bool on) {
  if (!joined_detail::HasPiece(sprite, pose, piece)) return;
  PosePiece& target = sprite.poses[size_t(pose)].pieces[size_t(piece)];
  (flipX ? target.flipX : target.flipY) = on;
}

void AddCelAsPiece(Sprite& sprite, int32_t pose, int32_t cel) {
  // Without cels the upper bound of the clamp below would be -1, under its lower bound of 0, which
  // std::clamp does not allow.
  if (!joined_detail::HasPose(sprite, pose) || sprite.cels.empty()) return;
  PosePiece piece;
  piece.cel = std::clamp<int32_t>(cel, 0, int32_t(sprite.cels.size()) - 1);
  // Piece offsets count from the hot spot, so an origin of 4, 10 puts the piece at -4, -10.
  piece.x = -sprite.originX;
  piece.y = -sprite.originY;
  sprite.poses[size_t(pose)].pieces.push_back(piece);
}

// Animation and step are checked here, but the pose index is stored as given; ShowChosenPose
// checks it beforehand.
void ShowPoseInStep(Sprite& sprite, int32_t animation, int32_t step, int32_t pose) {
  if (animation < 0 || size_t(animation) >= sprite.animations.size()) return;
  std::vector<AnimationStep>& steps = sprite.animations[size_t(animation)].steps;
  if (step < 0 || size_t(step) >= steps.size()) return;
  steps[size_t(step)].pose = pose;
  steps[size_t(step)].moves.clear();
}

// The counters are filled through references captured by the edit and read after EditSprites
// returns. They stay 0 when no sprite is chosen, and the status line is still written then.
void SpriteModule::SplitCelsIntoPoses(const std::vector<int32_t>& cels, const PieceSplitSettings& options,
                             const Document& document, uint32_t layerMask) {
  int32_t posesMade = 0, pieces = 0, newCels = 0;
  if (ChosenSprite()) {
    const size_t index = size_t(edits.chosenSprite);
    EditSprites("Split into pieces", [&](SpriteSet& set) {
      if (index >= set.sprites.size()) return;
      Sprite& sprite = set.sprites[index];
      // SplitCelIntoPose can append cels to the sprite, so the growth of the list over the whole
      // loop is the number of new cels.
      const size_t celsBefore = sprite.cels.size();
      for (int32_t cel : cels) {
        Pose pose = SplitCelIntoPose(document, sprite, cel, options, layerMask);
        // A cel that yields no pieces, such as an empty one with empty pieces skipped, gets no
        // pose and its steps stay as they were.
        if (pose.pieces.empty()) continue;
        pieces += int32_t(pose.pieces.size());
        // The steps that show the cel are found before the new pose is
        // there: one whose pose index pointed one past the end showed its cel.
        const int32_t poseIndex = int32_t(sprite.poses.size());
        sprite.ShowPoseForCel(cel, poseIndex);
        sprite.poses.push_back(std::move(pose));
        ++posesMade;
      }
      newCels = int32_t(sprite.cels.size() - celsBefore);
    });
    // The sprite is looked up again after the edit rather than kept from before it. The last pose
    // becomes the chosen one, or index 0 when there are none.
    if (Sprite* sprite = ChosenSprite())
      edits.chosenPose = std::max<int32_t>(0, int32_t(sprite->poses.size()) - 1);
  }
  context_.SetStatus(SplitReport(posesMade, pieces, newCels));
}

void SpriteModule::NewPose() {
  if (!ChosenSprite()) return;
  const size_t index = size_t(edits.chosenSprite);
  EditSprites("New pose", [&](SpriteSet& set) {
    Sprite& sprite = set.sprites[index];
    sprite.AddPose();
    // AddPose puts the new pose at the end, so the last index selects it.
    edits.chosenPose = int32_t(sprite.poses.size()) - 1;
  });
}

void SpriteModule::DeleteChosenPose() {
  Sprite* chosen = ChosenSprite();
  if (!chosen || !joined_detail::HasPose(*chosen, edits.chosenPose)) return;
  const size_t index = size_t(edits.chosenSprite);
  // Copied so that the edit and the new choice below both work from the index that was deleted.
  const int32_t pose = edits.chosenPose;
  EditSprites("Delete pose", [&](SpriteSet& set) { DeletePose(set.sprites[index], pose); });
  // Selects the pose before the deleted one. Deleting pose 0 leaves 0 chosen even if the list is
  // now empty; the HasPose test above then stops a further delete.
  edits.chosenPose = std::max(0, pose - 1);
}

// An unknown pose or piece is caught by SetPieceFlip inside the edit, which then leaves the set as
// it was.
void SpriteModule::FlipPiece(int32_t piece, bool flipX, bool on) {
  if (!ChosenSprite()) return;
  const size_t index = size_t(edits.chosenSprite);
  EditSprites("Flip piece",
              [&](SpriteSet& set) { SetPieceFlip(set.sprites[index], edits.chosenPose, piece, flipX, on); });
}

void SpriteModule::RemovePiece(int32_t piece) {
  if (!ChosenSprite()) return;
  const size_t index = size_t(edits.chosenSprite);
  EditSprites("Remove piece",
              [&](SpriteSet& set) { RemovePosePiece(set.sprites[index], edits.chosenPose, piece); });
}

// The chosen cel may lie past the end; AddCelAsPiece clamps it, so 9 among 2 cels adds cel 1.
void SpriteModule::AddChosenCelAsPiece() {
  if (!ChosenSprite()) return;
  const size_t index = size_t(edits.chosenSprite);
  EditSprites("Add piece", [&](SpriteSet& set) {
    AddCelAsPiece(set.sprites[index], edits.chosenPose, edits.chosenCel);
  });
}

void SpriteModule::ShowChosenPose() {
  Sprite* chosen = ChosenSprite();
  // The pose has to be tested here because ShowPoseInStep would store any index.
  if (!chosen || !joined_detail::HasPose(*chosen, edits.chosenPose)) return;
  const size_t index = size_t(edits.chosenSprite);
  EditSprites("Show pose", [&](SpriteSet& set) {
    ShowPoseInStep(set.sprites[index], edits.chosenAnimation, edits.chosenStep, edits.chosenPose);
  });
}

}  // namespace qrl
