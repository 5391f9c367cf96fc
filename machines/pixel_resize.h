#pragma once
// The pick lists of a whole-picture resize: for every new pixel in row order,
// the index of the one source pixel it copies (-1: it stays see-through).
// One pick list serves every plane of the same size, so a true-colour
// layer's colour numbers and 32-bit colours stay in step, and no colour that
// was not there before ever appears.
#include <cstdint>
#include <vector>

#include "base/pixel_scale.h"
#include "base/rgb.h"

namespace qrl {

// The largest side a resize may make.
constexpr int32_t kMaxResizeSide = 4096;

// The shrink that keeps edges and thin dark outlines: each new pixel looks at
// the cell of source pixels it covers and copies one of them, see-through
// when fewer than half are painted. `darkLines` (clamped to 0..100) is how
// readily a clearly darker minority (an outline) wins over the majority.
// All -1 unless every size is at least 1 and both inputs hold
// srcWidth x srcHeight entries. Rows run on the worker pool.
std::vector<int32_t> ShrinkPick(const std::vector<Rgb>& colours, const std::vector<uint8_t>& opaque,
                                int32_t srcWidth, int32_t srcHeight, int32_t width, int32_t height,
                                int32_t darkLines);

// The picks of one colour-number plane: nearest neighbour for every kind but
// Shrink, which sees each number's colour in `palette` (numbers past its end
// take the last colour) and counts every number but `seeThrough` as painted.
std::vector<int32_t> ResizePicks(const std::vector<uint8_t>& pixels, const std::vector<Rgb>& palette,
                                 uint8_t seeThrough, int32_t width, int32_t height, ResizeKind kind,
                                 int32_t newWidth, int32_t newHeight, int32_t darkLines);

// The same for a plane of 32-bit colours (red in the low byte): the shrink
// counts a pixel as painted when its alpha is 128 or more.
std::vector<int32_t> ResizePicks(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                 ResizeKind kind, int32_t newWidth, int32_t newHeight, int32_t darkLines);

}  // namespace qrl
