#pragma once
// Fill patterns for textured painting: a value in 0..1 for every pixel
// position, from an integer hash and smoothed value noise. Anchored to the
// picture, so overlapping strokes share one grain; nothing is stored.
#include <cstdint>

namespace qrl {

enum class PatternKind : int32_t { None = 0, Paper = 1, Canvas = 2, Chalk = 3 };

// The per-pixel random value, 0 up to 65535/65536.
double PatternHash(int32_t x, int32_t y, uint32_t seed);

// Smooth value noise at a real position, 0..1.
double PatternNoise(double u, double v, uint32_t seed);

// The pattern's value at pixel (x, y), 0 up to below 1; 0 for None and for
// any kind outside 1..3.
double PatternValue(PatternKind kind, int32_t x, int32_t y);

}  // namespace qrl
