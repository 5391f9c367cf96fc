/*
 * Scans the palette once for the least ColourDistance, and puts the winner under the alpha of the
 * colour it replaces.
 */
#include "palette/nearest_colour.h"

#include <cstddef>

namespace qrl {

int32_t NearestPaletteIndex(const std::vector<Rgb>& palette, Rgb colour, int32_t skip) {
  int32_t best = -1, bestDistance = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (int64_t(i) == skip) continue;
    const int32_t d = ColourDistance(palette[i], colour);
    // A negative best takes the first candidate whatever its distance; the strict < keeps the
    // lower index on a tie.
    if (best < 0 || d < bestDistance) {
      best = int32_t(i);
      bestDistance = d;
    }
  }
  return best;
}

uint32_t NearestPaletteRgba(const std::vector<Rgb>& palette, int32_t seeThrough, uint32_t colour) {
  if (AlphaOf(colour) == 0) return colour;
  const int32_t index = NearestPaletteIndex(palette, Rgb{RedOf(colour), GreenOf(colour), BlueOf(colour)}, seeThrough);
  if (index < 0) return colour;
  return PackRgba(palette[size_t(index)], AlphaOf(colour));
}

}  // namespace qrl
