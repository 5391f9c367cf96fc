#pragma once
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "base/span.h"
#include "paint/colour_spans.h"

namespace qrl {

// A ramp of values ("in palette order") across an area.
struct GradientOptions {
  int32_t kind = 0;    // 0 left to right, 1 top to bottom, 2 radial, 3 contour (edge to centre)
  int32_t dither = 0;  // 0 none, 1 ordered, 2 noise
  int32_t first = 0;   // the value at the start (a colour number, or a strength)
  int32_t last = 0;    // the value at the end
  int32_t centreX = 0, centreY = 0;  // where a radial ramp starts
};

// The labels of the kinds and dithers, in their order.
extern const char* const kGradientKindNames[4];
extern const char* const kGradientDitherNames[3];

// Appends the colour spans (blend -1, no rgb, strength 255) that fill the
// spans with the ramp; nothing for no spans. Runs on the worker pool and gives
// the same spans whatever its thread count.
//
// With `clip` (the picture), only pixels inside it are produced and working
// memory stays within the clip's size however large the area: the straight
// and radial ramps still run across the whole area, and a contour ramp
// measures the part of the area inside the clip, as if the area went on
// beyond the clip's edges.
void GradientSpans(const std::vector<Span>& spans, const GradientOptions& options, std::vector<ColourSpan>& out,
                   const IntRect* clip = nullptr);

}  // namespace qrl
