/*
 * Reshapes a copy of a brush by a set of amounts. Open takes the copy and resets the amounts, and
 * the two setters keep the size in range. Result and Line then read that state without changing
 * it, one building the brush and the other the command text. Result starts from the untouched copy
 * each time, so repeated adjustments do not pile up.
 */
#include "app/brush_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "commands/command_line.h"

namespace qrl {

void BrushTransform::Open(const Brush& brush) {
  openRequest = false;
  working = brush;
  width = brush.width;
  height = brush.height;
  // keepProportions, down and distance are not reset, so they carry over from the previous
  // opening.
  rotate = shear = bend = tilt = turn = 0;
}

void BrushTransform::SetWidth(int32_t w) {
  width = std::clamp(w, 1, 4096);
  // The ratio comes from the working brush, not the current size, so rounding never accumulates: 8
  // x 4 at width 3 gives height 2, and width 8 gives 4 again.
  if (keepProportions && working.width > 0)
    height = std::max(1, int32_t(std::lround(double(working.height) * width / working.width)));
}

void BrushTransform::SetHeight(int32_t h) {
  height = std::clamp(h, 1, 4096);
  if (keepProportions && working.height > 0)
    width = std::max(1, int32_t(std::lround(double(working.width) * height / working.height)));
}

Brush BrushTransform::Result() const {
  Brush b = working;
  if (width != b.width || height != b.height) b = b.Scaled(width, height);
  if (std::fabs(shear) > 0.001f) b = b.Sheared(shear);
  if (std::fabs(bend) >= 0.5f) b = b.Bent(bend, down);
  if (std::fabs(tilt) > 0.01f || std::fabs(turn) > 0.01f) b = b.Perspective(tilt, turn, distance);
  if (std::fabs(rotate) > 0.01f) b = b.Rotated(rotate);
  return b;
}

std::string BrushTransform::Line() const {
  const auto number = [](float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return std::string(text);
  };
  cmd::ArgMap args{{"width", std::to_string(width)}, {"height", std::to_string(height)}};
  const std::pair<const char*, float> amounts[] = {
      {"rotate", rotate}, {"shear", shear}, {"bend", bend}, {"tilt", tilt}, {"turn", turn}};
  for (const auto& [name, value] : amounts)
    if (value != 0) args[name] = number(value);
  if (down) args["down"] = "true";
  if (tilt != 0 || turn != 0) args["distance"] = number(distance);
  return cmd::FormatLine("brush.transform", args);
}

}  // namespace qrl
