#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/selection.h"

namespace qrl {

class Document;

// How the magic wand judges pixels.
struct WandOptions {
  int32_t tolerance = 0;       // 0..255 per colour channel
  bool joined = true;          // only pixels joined (side by side) to the clicked one
  bool allVisible = false;     // judge what the visible layers show together
  uint32_t layerMask = ~0u;    // the layers flattened when allVisible is on
  const std::vector<Rgb>* palette = nullptr;  // the shown palette (palette pictures); null: the first palette

  // The Tools window's percentage (clamped to 0..100) as a tolerance 0..255.
  static int32_t ToleranceFromPercent(int32_t percent);
};

// The Tools window's words for the tolerance.
extern const char* const kWandToleranceTip;
// "Tolerance: the same colour" at 0, "Tolerance N%" otherwise.
std::string WandToleranceLabel(int32_t percent);

// What the wand looks at: exactly width x height values (colour numbers, or
// 32-bit colours in a true-colour picture), padded with 0 where a plane is short.
std::vector<uint32_t> WandValues(const Document& doc, const WandOptions& options);

// The pixels that match `clicked` (the value at (x, y), which lies inside
// the picture): those joined to (x, y) when `joined` is on, else all of them.
// Runs on the worker pool when not joined; the same result whatever its
// thread count.
Selection WandSelect(const Document& doc, const std::vector<uint32_t>& values, uint32_t clicked, int32_t x,
                     int32_t y, const WandOptions& options);

}  // namespace qrl
