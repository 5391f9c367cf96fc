#pragma once
// What the "Column scroll" section keeps while the program runs (none of it
// is saved): the clock that turns the tables along while "Play" is on, the
// byte order of the export, the wave and slope tool values and the drags of
// the strip and the speed control.
#include <cstdint>
#include <vector>

#include "document/column_scroll.h"

namespace qrl {

struct ColumnScrollUi {
  ColumnScrollClock clock;   // "Play" and the seconds it has played
  bool bigEndian = false;    // "Big-endian"
  int32_t waveHeight = 8;
  int32_t wavelength = 8;
  int32_t wavePhase = 0;
  int32_t slopeFrom = 0;
  int32_t slopeTo = 16;
  // The strip drag: the table as it was when the drag started and the
  // stroke so far; `stripHeld` while the pointer holds the strip.
  bool stripHeld = false;
  std::vector<int16_t> stripCopy;
  ColumnStroke stroke;
  // The speed drag: the speed when it started.
  bool speedHeld = false;
  float speedAtStart = 0.0f;
};

}  // namespace qrl
