#pragma once
// The tile map drawn on the processor, for drivers that draw with the
// processor anyway (GpuPipeline::cpuCanvas): the picture the map passes
// (map_pass.h) draw for a view, for one rectangle of the view's target. The
// layers are flattened by the core's map drawing (DrawMapLayersIndexed) for
// the visible part only, then turned into colours through the view's palette;
// empty map space shows as the map pass shows it. No OpenGL here.
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "document/map_picture.h"
#include "render/map_pass.h"

namespace qrl {

// What one view's map needs on the processor.
struct MapOnProcessor {
  // Every layer, the active one's grid in its record; `visible` says which
  // draw. The list is borrowed: the drawing shows one layer at a time by
  // hiding the others for a moment when opacities differ, and puts every
  // flag back before it returns.
  std::vector<MapLayerInfo>* layers = nullptr;
  const std::vector<LayerSheet>* sheets = nullptr;
  std::vector<float> opacity;      // a layer (0..1), after the focus dimming
  bool background = false;         // a pass of empty map space goes first (focus on, or nothing visible)
  uint16_t seeThrough = 0;
  // OriginX, OriginY, Step, ShowChecker and EmptyColour of the passes.
  MapParams params;
  const std::vector<uint8_t>* palette = nullptr;  // 4,096 RGBA colours, as the palette texture holds them
  // A layer drawn in its tile set's own colours: its palette in the same
  // form (null or missing: the view's).
  std::vector<const std::vector<uint8_t>*> layerPalettes;
};

// Draws target pixels `rect` (inclusive): target pixel (i, j) shows canvas
// pixel (OriginX + i x Step, OriginY + j x Step). `out` becomes
// rect.Width() x rect.Height() opaque colours (red in the low byte).
void DrawMapOnProcessor(MapOnProcessor& map, const IntRect& rect, std::vector<uint32_t>& out);

}  // namespace qrl
