#pragma once
// A map view's picture as the processor drew it (map_cpu.h), kept with the
// view's target. No OpenGL here.
#include <cstdint>
#include <vector>

namespace qrl {

// A view's whole picture on the processor, kept from one frame to the next
// so that a scroll moves its pixels and draws only what came into view.
struct MapViewPicture {
  std::vector<uint32_t> pixels;      // width x height, row by row
  int32_t width = 0, height = 0;
  int64_t originX = 0, originY = 0;  // the canvas pixel its pixel (0, 0) shows
  uint32_t step = 0;                 // canvas pixels a pixel; 0: holds nothing
  std::vector<uint32_t> spare, part;
};

}  // namespace qrl
