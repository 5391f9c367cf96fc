// Re-encoding a true-colour picture as Amiga HAM: new base colours for it.
#include <algorithm>

#include "document/document.h"
#include "machines/ham.h"

namespace qrl {

bool Document::ReencodeHam(int32_t depth) {
  // All refusals come before the first write, so false means an unchanged document; the test for
  // palettes also guards palettes[0] below.
  if (!IsTrueColour() || (depth != 6 && depth != 8) || palettes.empty()) return false;
  const bool ham8 = depth == 8;
  const std::vector<uint32_t> colours = FlattenFrameRgba(currentFrame, ~0u);
  std::vector<uint8_t> rgba;
  rgba.reserve(colours.size() * 4);
  for (uint32_t c : colours) rgba.insert(rgba.end(), {RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c)});
  std::vector<Rgb> base = ChooseHamPalette(rgba, width, height, ham8);
  const size_t count = ham8 ? 64 : 16;
  // Pads a short choice with its last colour: 10 colours for depth 6 leave entries 10 to 15 equal
  // to entry 9.
  base.resize(count, base.empty() ? Rgb{} : base.back());
  // A long enough first palette leaves the others alone, however short they are.
  if (palettes[0].colours.size() < count)
    for (Palette& palette : palettes)
      if (palette.colours.size() < count) palette.ResizeColours(count);
  std::copy(base.begin(), base.end(), palettes[0].colours.begin());
  hamDepth = uint8_t(depth);
  hamDither = 0;
  ++layersVersion;
  ++paletteVersion;
  return true;
}

}  // namespace qrl
