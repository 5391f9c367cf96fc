#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/point.h"

namespace qrl {

// A rectangle of the picture on one frame that a sprite shows. When the pixels
// are stored turned by a quarter turn (a cel read from a packed sheet), the
// rectangle is the turned footprint and the sprite shows them turned back.
struct Cel {
  // A point of an outline, relative to the rectangle's top-left corner.
  struct OutlinePoint {
    int16_t x = 0, y = 0;
    bool operator==(const OutlinePoint&) const = default;
  };

  int32_t frame = 0;  // the document frame the rectangle lies on
  int32_t x = 0, y = 0;
  int32_t w = 16, h = 16;        // at least 1 each
  // The project file keeps trimX, trimY, sourceW, sourceH, rotated and
  // anticlockwise together as the cel's box: rotated is the box's on flag and
  // anticlockwise its second flag.
  int32_t trimX = 0, trimY = 0;  // where the stored pixels sit in the untrimmed sprite
  int32_t sourceW = 0, sourceH = 0;  // untrimmed size; trimmed when both are above 0
  bool rotated = false;        // stored turned by a quarter turn
  bool anticlockwise = false;  // the stored turn is anticlockwise (with rotated)
  std::string name;            // the sheet sprite the cel came from
  std::vector<OutlinePoint> outline;  // fewer than three points: no outline
  int16_t nineLeft = 0, nineTop = 0, nineRight = 0, nineBottom = 0;  // nine-patch borders
  // The pivot the sheet data gave (fractions of the untrimmed size, from the
  // top-left), written back as it was read while the sprite's hot spot is
  // still the pixel it rounds to.
  bool hasPivot = false;
  float pivotX = 0.5f, pivotY = 0.5f;

  bool IsTrimmed() const { return sourceW > 0 && sourceH > 0; }
  bool IsNinePatch() const { return nineLeft > 0 || nineTop > 0 || nineRight > 0 || nineBottom > 0; }

  // The size at which the sprite shows the cel: w and h swapped when rotated.
  int32_t ShownWidth() const { return rotated ? h : w; }
  int32_t ShownHeight() const { return rotated ? w : h; }

  // The picture pixel holding point (c, r) of the shown cel.
  Point ToPicture(int32_t c, int32_t r) const;

  // Whether point (c, r) of the shown cel lies inside the outline (even-odd
  // rule on pixel centres); every point does when there is no outline.
  bool Contains(int32_t c, int32_t r) const;

  bool operator==(const Cel&) const = default;
};

// One piece of a joined sprite.
struct PosePiece {
  int32_t cel = 0;       // index into the sprite's cels
  int32_t x = 0, y = 0;  // top-left relative to the hot spot
  bool flipX = false, flipY = false;
  bool operator==(const PosePiece&) const = default;
};

// A joined sprite built from several hardware-sized pieces.
struct Pose {
  std::string name = "Pose";
  std::vector<PosePiece> pieces;  // drawn in order, later over earlier
  bool operator==(const Pose&) const = default;
};

// A move of one piece of a pose in one animation step only. A piece number
// outside the pose does nothing.
struct PieceMove {
  int32_t piece = 0;
  int32_t dx = 0, dy = 0;
  bool operator==(const PieceMove&) const = default;
};

// One step of an animation: a cel, or a pose, for a number of game frames.
struct AnimationStep {
  int32_t cel = 0;
  int32_t frames = 6;  // every computation uses at least 1
  int32_t offsetX = 0, offsetY = 0;
  int32_t pose = -1;  // negative: the step shows its cel
  std::vector<PieceMove> moves;
  bool operator==(const AnimationStep&) const = default;
};

// How an animation repeats. Stored as one byte; a stored value above 2 reads
// as Once.
enum class LoopMode : uint8_t { Loop = 0, PingPong = 1, Once = 2 };

struct Animation {
  std::string name = "Idle";
  std::vector<AnimationStep> steps;
  LoopMode loop = LoopMode::Loop;

  // The length in game frames: every step at least 1 frame, and for PingPong
  // with more than two steps the way back without the two ends. 0 without steps.
  int64_t Length() const;

  // The index of the step shown at game frame t (negative frames count back
  // from the end; in Once every frame at or past the length shows the last
  // step); -1 when there are no steps.
  int32_t StepAt(int64_t t) const;

  bool operator==(const Animation&) const = default;
};

struct Sprite {
  std::string name = "Sprite";
  int32_t originX = 0, originY = 0;  // the hot spot, from each cel's top-left corner
  std::vector<Cel> cels;
  std::vector<Pose> poses;
  std::vector<Animation> animations;

  // A sprite as the editor makes it: named, with one empty "Idle" animation.
  static Sprite MakeNew(std::string name);

  // Brings pose pieces' and steps' cel numbers into 0..cels - 1 (0 without
  // cels) and a step's pose at or past the pose count to the last pose (-1
  // without poses).
  void ClampIndices();

  // Appends an empty pose named "Pose N", N the pose count after adding.
  Pose& AddPose();
  // Appends an animation named "Animation N", N the animation count after
  // adding, with no steps, looping.
  Animation& AddAnimation();

  // Erases cel `cel`, every pose piece showing it and every step showing it
  // without a pose; pieces and steps that showed a later cel show the same cel
  // under its lowered number. Steps that show a pose stay (their cel number is
  // kept in range). Nothing when `cel` names no cel.
  void RemoveCel(int32_t cel);

  // Makes every step that shows cel `cel` without a pose show pose `pose`
  // instead, keeping its cel, length, offset and moves: what splitting a cel
  // into a pose does to the animations.
  void ShowPoseForCel(int32_t cel, int32_t pose);

  bool operator==(const Sprite&) const = default;
};

// The pieces one step draws, relative to the sprite's hot spot: the pieces of
// the step's pose, each moved by every move of the step that names it (moves
// naming no piece are ignored), when the pose index names one of the sprite's
// poses; otherwise its cel at minus the origin without flips, or nothing when
// the cel index names no cel. Every piece is then moved by the step's offset.
std::vector<PosePiece> StepPieces(const Sprite& sprite, const AnimationStep& step);

// A document's sprites.
struct SpriteSet {
  std::vector<Sprite> sprites;
  int32_t frameRate = 50;  // Hz that step lengths count in, 1..1000
  std::string hardware;    // machine whose sprite limits the steps are checked against; empty none

  // Repairs one sprite's indices (Sprite::ClampIndices).
  static void ClampIndices(Sprite& sprite) { sprite.ClampIndices(); }

  // Appends a sprite as the editor makes it, named "Sprite N", N the sprite
  // count after adding (so the first is "Sprite 1").
  Sprite& AddSprite();

  bool operator==(const SpriteSet&) const = default;
};

}  // namespace qrl
