#pragma once
// The animation helpers' settings, kept for the life of the process and
// shared by every canvas: the animated move, the camera move, the storyboard
// sheet, the morph brush and the animated brush with its settings.
#include <cstdint>
#include <vector>

#include "paint/animation_helpers.h"
#include "paint/brush.h"
#include "paint/motion_paths.h"

namespace qrl {

struct MorphBrush {
  bool open = false;
  Brush start, end;
  bool startSet = false, endSet = false;
  int32_t steps = 8;       // 2..64
  bool scattered = false;  // false: the ordered pattern
};

// A list of brush cels, one a stamp; in force while `generation` equals the
// App's brush version.
struct AnimBrush {
  std::vector<Brush> cels;
  uint64_t index = 0;
  int32_t generation = 0;
  // Settings edited in the Frames panel.
  bool clickNextFrame = false;    // each click goes to the next frame
  bool alongPath = false;         // along a line or curve
  int32_t spacing = 8;            // pixels between stamps, 1..512
  bool stampNextFrame = false;    // each stamp into the next frame
  bool stampedThisStroke = false;
  bool armed = false;             // the next pick-up takes a cel from every frame
};

struct AnimationWindows {
  AnimatedMove move = StartMove();
  bool moveOpen = false;
  bool moveCentred = false;  // the start has been set to a picture's centre
  CameraMove camera;
  StoryboardSheet storyboard;
  MorphBrush morph;
  AnimBrush animBrush;

  static AnimatedMove StartMove() {
    AnimatedMove m;
    m.frames = 8;
    m.reachEnd = true;
    return m;
  }
};

}  // namespace qrl
