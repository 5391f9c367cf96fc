/*
 * Tallies how many pixels use each palette number over all frames and layers. The 256 bins cover
 * every byte value; the result is then cut to the first palette's size.
 */
#include <array>

#include "document/document.h"
#include "export/export_formats.h"

namespace qrl {

std::vector<uint64_t> CountColourUses(const Document& document) {
  std::array<uint64_t, 256> counts{};
  const int32_t frames = document.FrameCount();
  const int32_t layers = int32_t(document.layers.size());
  for (int32_t frame = 0; frame < frames; ++frame) {
    for (int32_t layer = 0; layer < layers; ++layer) {
      const std::vector<uint8_t>* pixels = document.CelPixels(frame, layer);
      if (pixels == nullptr) continue;
      for (const uint8_t number : *pixels) ++counts[number];
    }
  }
  if (document.palettes.empty()) return {};
  const size_t colours = document.palettes[0].colours.size();
  std::vector<uint64_t> uses(colours, 0);
  // Colours past number 255 keep their 0, since no byte pixel can name them.
  for (size_t i = 0; i < colours && i < counts.size(); ++i) uses[i] = counts[i];
  return uses;
}

}  // namespace qrl
