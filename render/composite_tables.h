#pragma once
// What the composite pass is fed, worked out from a document on the processor:
// the layer fields of the parameter block, the adjustment and blend lookups,
// the onion-skin planes and the copper tables. Nothing here touches the
// graphics card, so every piece can be checked without a window.
#include <array>
#include <cstdint>
#include <vector>

#include "document/onion_capture.h"
#include "palette/copper.h"
#include "render/composite_pass.h"

namespace qrl {

class Document;
struct CanvasHead;
struct FilterSettings;

// The lookups of one picture as the composite shader's slots take them.
struct LayerTables {
  std::vector<std::vector<uint8_t>> maps;    // palette picture: colour map of adjustment slot s
  std::vector<std::vector<uint32_t>> cubes;  // true colour: 33^3 colours of adjustment slot s, red fastest
  std::vector<std::vector<uint8_t>> blends;  // palette picture: blend table of slot s, below x 256 + above
};

// Fills the fields of `params` that come from the document and the layer
// mask: layer count (at most 32), mask, see-through number, active layer,
// true colour, picture size, and the adjustment and blend slots. At most 8
// adjustment layers take a slot (at most `cubeSlots` in a true-colour
// picture, which is what the driver's 3D textures hold) and at most 8 blended
// layers of a palette picture take a table. Returns the key of the lookups
// these slots need (lowest bit set), or 0 when the view needs none.
uint64_t FillLayerParams(const Document& document, uint32_t mask, int32_t cubeSlots, CompositeParams& params);

// Builds the lookups that FillLayerParams gave slots to: the colour maps and
// blend tables for the current frame's colours, or the colour cubes.
LayerTables BuildLayerTables(const Document& document, const CompositeParams& params);

// The 33 x 33 x 33 colour cube of a colour filter: lattice point (r, g, b)
// stands for the colour (r, g, b) x 255 / 32 and holds the filtered colour in
// bytes, alpha 255. Filters that do not work colour by colour leave the
// lattice as it is.
std::vector<uint32_t> AdjustmentCube(const FilterSettings& settings);

// One mixing step of the copper tables' keys.
uint64_t CopperMix(uint64_t h, uint64_t v);

// The key of the per-line palettes of a palette picture shown in `colours`
// with the colour-vision mode, or 0 when the copper does not apply (off, no
// changes, a true-colour picture or no lines).
uint64_t CopperPaletteKey(const CanvasHead& document, const std::vector<Rgb>& colours, int32_t lines,
                          int32_t colourVision);

// The key of the per-line layer table (0 when no change scrolls or hides one
// of the first 32 layers), and the table itself: one column per layer, one
// row per line, each texel (across, down, hidden, 0).
uint64_t CopperLayerKey(const Document& document);
std::vector<int32_t> CopperLayerTable(const Document& document, int32_t& layers, int32_t& lines);

// The key of one tile-map layer's copper table for `lines` lines, or 0 when
// the copper does nothing to the map layer at `position` (off, no lines, a
// negative position, or no layer change names it); and the table itself, 256
// texels a row and ceil(lines / 256) rows (`rows`), texel i holding (across,
// down, hidden, 0) of line i, texels past the last line 0.
uint64_t CopperMapLayerKey(const CopperList& list, int32_t position, int32_t lines);
std::vector<int32_t> CopperMapLayerTable(const CopperList& list, int32_t position, int32_t lines, int32_t& rows);

}  // namespace qrl
