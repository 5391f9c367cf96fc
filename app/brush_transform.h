#pragma once
#include <cstdint>
#include <string>

#include "paint/brush.h"

namespace qrl {

// The Transform brush dialog's state, kept between openings: the brush it
// works on (the current brush when it opened) and the reshaping asked for.
struct BrushTransform {
  bool openRequest = false;
  Brush working;
  int32_t width = 1, height = 1;
  bool keepProportions = true;
  float rotate = 0, shear = 0, bend = 0;
  bool down = false;
  float tilt = 0, turn = 0, distance = 3;

  // Opening: a copy of `brush`, its size, and no rotation, shear, bend, tilt or turn.
  void Open(const Brush& brush);
  // A new width (clamped to 1..4096) and, keeping proportions, the height that goes with it; and the reverse.
  void SetWidth(int32_t w);
  void SetHeight(int32_t h);
  // The working brush scaled, sheared, bent, seen in perspective and turned,
  // in that order, each only when asked for.
  Brush Result() const;
  // The dialog's Apply as a line: brush.transform with the size and each
  // reshaping asked for (those left at none left out).
  std::string Line() const;
};

}  // namespace qrl
