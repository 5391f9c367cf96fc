#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct Palette;

// One colour cycle of a palette: slots whose colours change over time while
// the pixels keep their colour numbers.
struct CycleRange {
  int32_t firstSlot = 0;         // range and hue shift: one end; colour list: the slot that steps
  int32_t lastSlot = 0;          // range and hue shift: the other end (either may be larger)
  float stepsPerSecond = 4.0f;   // the step rate while framesPerStep is 0
  bool reverse = false;
  bool enabled = true;
  uint8_t kind = 0;              // 0 range of slots, 1 chosen slots, 2 one slot with its own colours, 3 hue shift
  bool bounce = false;           // back and forth instead of wrapping round
  bool smooth = false;           // blend between steps
  int32_t framesPerStep = 0;     // 1..600: one step every N display frames at rateHz
  int32_t rateHz = 50;           // 50 or 60
  float phase = 0.0f;            // start position in steps
  std::vector<uint8_t> slots;    // kind 1: the chosen slots in stepping order
  std::vector<Rgb> colours;      // kind 2: the slot's own colours
  std::string name;              // empty: shown as "Cycle N"
  bool throughHue = false;       // smooth blends go round the hue wheel
  float hueDegrees = 360.0f;     // kind 3: degrees turned in one loop
  float saturationPulse = 0.0f;  // kind 3: saturation swing once a loop, -1..1
  float brightnessPulse = 0.0f;  // kind 3: brightness swing once a loop, -1..1
  int32_t hueSteps = 24;         // kind 3: steps in one loop; below 2 counts as 2

  bool operator==(const CycleRange&) const = default;
};

// The nominal number of steps of a range: the slots between its ends, its
// chosen slots, its colours, or its hue steps (at least 2); 0 for an unknown
// kind. A range of fewer than 2 never moves.
int64_t CycleNominalSteps(const CycleRange& range);

// Steps a second of a range: rateHz / framesPerStep when framesPerStep is
// above 0, else stepsPerSecond. A range whose rate is not above 0 never moves.
float CycleStepRate(const CycleRange& range);

// The time of one loop in seconds; 0 when the range does not move (off, fewer
// than two steps, or no positive rate). Slot numbers past the palette still
// count here.
float CycleLoopLength(const CycleRange& range);

// The colour of a sequence at a fractional position, wrapped round the
// sequence: the entry itself, or with `smooth` blended towards the next entry
// straight through RGB or, with `throughHue`, round the hue wheel. Black for
// an empty sequence.
Rgb CycleColourAt(const std::vector<Rgb>& sequence, double position, bool smooth,
                  bool throughHue);

// The palette's colours as its enabled cycle ranges leave them at time t
// (seconds). Ranges apply in list order, each reading the palette's own
// colours; a later range wins a slot that two ranges write. The palette is not
// changed and the result has its length. Never fails.
std::vector<Rgb> CyclePaletteAt(const Palette& palette, double t);

}  // namespace qrl
