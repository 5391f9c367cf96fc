/*
 * Keeps the fixed table of colour depths and copies one entry of it into a machine's profile. An
 * entry is meant either for guns or for hue steps, and its model decides which group of fields is
 * written. The fields of the other group keep the values they had.
 */
#include "machines/colour_depth.h"

#include <algorithm>

namespace qrl {

const std::vector<ColourDepthPreset>& ColourDepthPresets() {
  static const std::vector<ColourDepthPreset> presets = {
      {"24-bit (any colour)", ColourModel::Bits, 8, 8, 8, 0, 0, 0, 0},
      {"RGB555 (15-bit, e.g. SNES)", ColourModel::Bits, 5, 5, 5, 0, 0, 0, 0},
      {"RGB565 (16-bit displays)", ColourModel::Bits, 5, 6, 5, 0, 0, 0, 0},
      {"RGB444 (Amiga OCS, 4096 colours)", ColourModel::Bits, 4, 4, 4, 0, 0, 0, 0},
      {"RGB333 (Atari ST, Next, Mega Drive)", ColourModel::Bits, 3, 3, 3, 0, 0, 0, 0},
      {"RGB332 (256 colours: 3-3-2)", ColourModel::Bits, 3, 3, 2, 0, 0, 0, 0},
      {"RGB222 (64 colours, e.g. Master System)", ColourModel::Bits, 2, 2, 2, 0, 0, 0, 0},
      {"Hue and luminance: 16 x 8 (Atari 8-bit style)", ColourModel::Hsv, 0, 0, 0, 15, 2, 8, 0.55f},
      {"Hue and luminance: 16 x 16 (GTIA 256)", ColourModel::Hsv, 0, 0, 0, 15, 2, 16, 0.55f},
  };
  return presets;
}

void ApplyColourDepthPreset(SystemProfile& system, int32_t index) {
  const auto& presets = ColourDepthPresets();
  // The table has nine entries, so 8 is the last index that changes anything.
  if (index < 0 || size_t(index) >= presets.size()) return;
  const ColourDepthPreset& p = presets[size_t(index)];
  system.model = p.model;
  if (p.model == ColourModel::Hsv) {
    system.hues = p.hues;
    system.saturations = p.saturations;
    system.brightnesses = p.brightnesses;
    system.topSaturation = p.topSaturation;
    return;
  }
  system.bits = std::max({p.red, p.green, p.blue});
  // Writing zeros also clears uneven guns left from before: RGB444 after RGB565 turns 5, 6, 5 into
  // 0, 0, 0 with `bits` 4.
  const bool same = p.red == p.green && p.green == p.blue;
  system.redBits = same ? 0 : p.red;
  system.greenBits = same ? 0 : p.green;
  system.blueBits = same ? 0 : p.blue;
}

}  // namespace qrl
