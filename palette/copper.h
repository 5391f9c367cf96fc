#pragma once
#include <cstdint>
#include <vector>

namespace qrl {

// One copper change: from its line on, a colour number takes a new colour, or a
// layer scrolls or hides.
struct CopperChange {
  int32_t line = 0;
  int32_t colour = 0;  // colour number
  uint8_t r = 0, g = 0, b = 0;
  uint8_t kind = 0;    // 0 colour, 1 scroll across, 2 scroll down, 3 hide
  int32_t layer = 0;
  int32_t value = 0;
  bool operator==(const CopperChange&) const = default;
};

// A document's copper list: per-line palette and scroll changes.
struct CopperList {
  bool on = false;
  std::vector<CopperChange> changes;  // sorted by line
  int32_t machineLimit = 0;           // most changes one line may hold; 0 no limit

  // Sorts the changes by line, keeping the order of changes on one line.
  void Sort();
  bool operator==(const CopperList&) const = default;
};

}  // namespace qrl
