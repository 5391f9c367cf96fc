#pragma once
// The common colour depths a machine's colour model can be set to in one
// choice ("RGB444 (Amiga OCS, 4096 colours)", ...).
#include <cstdint>
#include <vector>

#include "machines/system_profile.h"

namespace qrl {

struct ColourDepthPreset {
  const char* name;
  ColourModel model;      // Bits or Hsv
  int32_t red, green, blue;  // gun bits (Bits)
  int32_t hues, saturations, brightnesses;  // (Hsv)
  float topSaturation;
};

// The presets in the order they are offered.
const std::vector<ColourDepthPreset>& ColourDepthPresets();

// Sets the machine's colour model from preset `index` (ignored out of range):
// a levels preset sets `bits` to its largest gun and the three gun bits to 0
// when all three are equal, else to its three values; a hue preset copies
// hues, saturation and brightness levels and the top saturation.
void ApplyColourDepthPreset(SystemProfile& system, int32_t index);

}  // namespace qrl
