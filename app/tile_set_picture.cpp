/*
 * Flattens the visible layers to colours and, for a palette picture whose first palette has
 * alphas, again to colour numbers that pick each pixel's alpha.
 */
#include "app/tile_set_picture.h"

#include "document/document.h"

namespace qrl {

std::vector<uint32_t> TileSetPictureRgba(const Document& tiles) {
  const uint32_t mask = tiles.VisibleLayerMask();
  std::vector<uint32_t> rgba = tiles.FlattenCurrentFrameRgba(mask);
  if (tiles.IsTrueColour() || tiles.palettes.empty() || !tiles.palettes[0].HasAlpha()) return rgba;
  const Palette& palette = tiles.palettes[0];
  const std::vector<uint8_t> numbers = tiles.FlattenCurrentFrame(mask);
  // A pixel flattened as clear stays clear, whatever alpha the palette gives its number; others
  // change only their top byte.
  for (size_t i = 0; i < rgba.size() && i < numbers.size(); ++i)
    if (AlphaOf(rgba[i]) != 0) rgba[i] = (rgba[i] & 0x00FFFFFFu) | uint32_t(palette.AlphaOf(numbers[i])) << 24;
  return rgba;
}

}  // namespace qrl
