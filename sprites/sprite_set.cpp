/*
 * Maps a sprite's cels, poses and animations to what is shown, and repairs the indices that link
 * them. Steps and pose pieces name cels and poses by position in the sprite's vectors, so erasing
 * a cel means renumbering them. StepAt turns a game frame into a step index, and StepPieces turns
 * such a step into cels placed relative to the hot spot.
 */
#include "sprites/sprite_set.h"

#include <algorithm>
#include <string>

namespace qrl {

Point Cel::ToPicture(int32_t c, int32_t r) const {
  if (!rotated) return {x + c, y + r};
  if (anticlockwise) return {x + r, y + h - 1 - c};
  // Shown columns run down the picture and shown rows run right to left: with x 100, y 50 and w
  // 10, point (3, 9) gives (100, 53).
  return {x + w - 1 - r, y + c};
}

bool Cel::Contains(int32_t c, int32_t r) const {
  const size_t n = outline.size();
  if (n < 3) return true;
  const float px = float(c) + 0.5f, py = float(r) + 0.5f;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = outline[i].x, yi = outline[i].y;
    const float xj = outline[j].x, yj = outline[j].y;
    // The first test holds only when the edge's ends differ in y, so the division never sees zero.
    if ((py < yi) != (py < yj) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

int64_t Animation::Length() const {
  int64_t total = 0;
  for (const AnimationStep& s : steps) total += std::max(s.frames, 1);
  if (loop == LoopMode::PingPong && steps.size() > 2)
    for (size_t i = 1; i + 1 < steps.size(); ++i) total += std::max(steps[i].frames, 1);
  return total;
}

int32_t Animation::StepAt(int64_t t) const {
  if (steps.empty()) return -1;
  const int64_t length = Length();
  if (length <= 0) return 0;
  const int32_t n = int32_t(steps.size());
  const bool pingPong = loop == LoopMode::PingPong;
  const bool once = !pingPong && loop != LoopMode::Loop;
  // Any stored value other than Loop and PingPong lands here; negative frames still wrap below.
  if (once && t >= length) return n - 1;
  // The remainder of a negative t is negative, so the length is added before the second one: -1
  // with length 6 gives 5.
  t = ((t % length) + length) % length;
  // Play order: 0 .. n-1, then for ping-pong n-2 down to 1.
  const int32_t orderLength = pingPong && n > 2 ? 2 * n - 2 : n;
  int32_t index = 0;
  for (int32_t k = 0; k < orderLength; ++k) {
    // With three steps, k = 3 gives 2 * 3 - 2 - 3 = 1, the middle step on the way back.
    index = k < n ? k : 2 * n - 2 - k;
    const int64_t d = std::max(steps[size_t(index)].frames, 1);
    if (t < d) return index;
    t -= d;
  }
  return index;
}

Sprite Sprite::MakeNew(std::string name) {
  Sprite s;
  s.name = std::move(name);
  s.animations.emplace_back();
  return s;
}

void Sprite::ClampIndices() {
  const int32_t cels = int32_t(this->cels.size());
  const int32_t poseCount = int32_t(poses.size());
  // std::clamp needs its upper bound not below the lower one, so an empty cel list is handled
  // apart.
  auto clampCel = [cels](int32_t& cel) { cel = cels == 0 ? 0 : std::clamp(cel, 0, cels - 1); };
  for (Pose& p : poses)
    for (PosePiece& piece : p.pieces) clampCel(piece.cel);
  for (Animation& a : animations)
    for (AnimationStep& s : a.steps) {
      clampCel(s.cel);
      if (s.pose >= poseCount) s.pose = poseCount - 1;
    }
}

// The reference lasts only until poses next reallocates.
Pose& Sprite::AddPose() {
  Pose& pose = poses.emplace_back();
  pose.name = "Pose " + std::to_string(poses.size());
  return pose;
}

Animation& Sprite::AddAnimation() {
  Animation& animation = animations.emplace_back();
  animation.name = "Animation " + std::to_string(animations.size());
  return animation;
}

void Sprite::RemoveCel(int32_t cel) {
  if (cel < 0 || size_t(cel) >= cels.size()) return;
  cels.erase(cels.begin() + cel);
  for (Pose& pose : poses) {
    // Erasing must come before renumbering, or a piece of the next cel, lowered to this number,
    // would be erased too.
    std::erase_if(pose.pieces, [cel](const PosePiece& piece) { return piece.cel == cel; });
    for (PosePiece& piece : pose.pieces)
      if (piece.cel > cel) --piece.cel;
  }
  const size_t poseCount = poses.size();
  auto showsCel = [cel, poseCount](const AnimationStep& step) {
    // A pose index outside the list counts as no pose, as in StepPieces.
    return (step.pose < 0 || size_t(step.pose) >= poseCount) && step.cel == cel;
  };
  for (Animation& animation : animations) {
    std::erase_if(animation.steps, showsCel);
    for (AnimationStep& step : animation.steps)
      if (step.cel > cel) --step.cel;
  }
  // A posed step that showed the last cel would now name none.
  ClampIndices();
}

void Sprite::ShowPoseForCel(int32_t cel, int32_t pose) {
  for (Animation& animation : animations)
    for (AnimationStep& step : animation.steps)
      if ((step.pose < 0 || size_t(step.pose) >= poses.size()) && step.cel == cel) step.pose = pose;
}

Sprite& SpriteSet::AddSprite() {
  return sprites.emplace_back(Sprite::MakeNew("Sprite " + std::to_string(sprites.size() + 1)));
}

std::vector<PosePiece> StepPieces(const Sprite& sprite, const AnimationStep& step) {
  std::vector<PosePiece> pieces;
  if (step.pose >= 0 && size_t(step.pose) < sprite.poses.size()) {
    // Works on a copy, so the step's moves never alter the shared pose.
    pieces = sprite.poses[size_t(step.pose)].pieces;
    for (const PieceMove& move : step.moves) {
      if (move.piece < 0 || size_t(move.piece) >= pieces.size()) continue;
      pieces[size_t(move.piece)].x += move.dx;
      pieces[size_t(move.piece)].y += move.dy;
    }
  } else if (step.cel >= 0 && size_t(step.cel) < sprite.cels.size()) {
    PosePiece piece;
    piece.cel = step.cel;
    piece.x = -sprite.originX;
    piece.y = -sprite.originY;
    pieces.push_back(piece);
  }
  for (PosePiece& piece : pieces) {
    piece.x += step.offsetX;
    piece.y += step.offsetY;
  }
  return pieces;
}

}  // namespace qrl
