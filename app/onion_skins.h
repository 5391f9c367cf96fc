#pragma once
#include <cstdint>

namespace qrl {

// Onion skins: the frames before and after the current one that show faintly
// on the canvas of an animation, kept for the life of the process. The App
// holds one (App::onionSkins); the Frames panel edits it and the canvas render
// pass reads it.
struct OnionSkins {
  int32_t before = 1, after = 0;  // frames each way, 0..3
  int32_t strength = 45;          // per cent of the nearest frame
  bool tint = false;              // frames before red, frames after blue
  bool wrap = true;               // the last frame comes before the first

  // The frames shown before the current one, 0 to 3.
  int32_t FramesBefore() const;
  // The frames shown after the current one in a picture of `frameCount`
  // frames, 0 to 3. With two frames and wrapping, the frame after is the frame
  // before, so it shows once, as the frame before (when that shows).
  int32_t FramesAfter(int32_t frameCount) const;
  // The strength in tenths of a per cent, 0 to 1000.
  uint32_t StrengthTenths() const;
};

}  // namespace qrl
