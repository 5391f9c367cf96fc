#pragma once
// The tile map drawn on the processor, for drivers that draw with the
// processor anyway (GpuPipeline::cpuCanvas): the picture the map passes
// (map_pass.h) draw for a view, for one rectangle of the view's target. The
// layers are flattened by the core's map drawing (DrawMapLayersIndexed) for
// the visible part only, then turned into colours through the view's palette
// (a layer whose art overlaps and whose colours are partly clear is drawn in
// colour by DrawMapLayersInColour, its tiles laid over one another); empty
// map space shows as the map pass shows it. No OpenGL here.
#include <array>
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "document/map_picture.h"
#include "render/map_pass.h"
#include "render/map_view_picture.h"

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
  // A layer's tint (LayerTint; kNoTint or missing: none), laid over its
  // colours as TintedColour lays it, the tint's alpha blending the layer.
  std::vector<uint32_t> tint;
  bool background = false;         // a pass of empty map space goes first (focus on, or nothing visible)
  uint16_t seeThrough = 0;
  // OriginX, OriginY, Step, ShowChecker and EmptyColour of the passes.
  MapParams params;
  // 4,096 RGBA colours, as the palette texture holds them; a colour's alpha
  // below 255 lays it over what lies below (as partly opaque).
  const std::vector<uint8_t>* palette = nullptr;
  // A layer drawn in its tile set's own colours: its palette in the same
  // form (null or missing: the view's).
  std::vector<const std::vector<uint8_t>*> layerPalettes;
  // The tile brush preview over layer `brushLayer` (-1: none), as its map
  // pass draws it: `brushParams` holds that pass's fields (ScrollX, ScrollY,
  // the column-scroll fields, TileW, TileH, MapH, ArtW, ArtH, ShapeBits,
  // BankSize, TransparentIndex, TilesPerRow, TileCount and BrushX to
  // BrushMix), `brushCells` the brush's BrushW x BrushH cells and
  // `brushColumns` the layer's column-scroll table.
  // The copper's palettes by canvas line (null: no copper): line y shows the
  // colours of row `copperRows[y]` of `copperPalettes` (RGBA, red in the low
  // byte), row 0 being the view's own. Layers in their tile set's own colours
  // keep theirs.
  const std::vector<std::array<uint32_t, 256>>* copperPalettes = nullptr;
  const std::vector<uint16_t>* copperRows = nullptr;
  int32_t brushLayer = -1;
  MapParams brushParams;
  const std::vector<TileCell>* brushCells = nullptr;
  const std::vector<int16_t>* brushColumns = nullptr;
};

// Draws target pixels `rect` (inclusive): target pixel (i, j) shows canvas
// pixel (OriginX + i x Step, OriginY + j x Step). `out` becomes
// rect.Width() x rect.Height() opaque colours (red in the low byte).
void DrawMapOnProcessor(MapOnProcessor& map, const IntRect& rect, std::vector<uint32_t>& out);

// Brings `picture` to the view of width x height target pixels at the origin
// and step of map.params. With `redraw` (target pixels of the view that show
// something new, such as edited cells; may be empty) and a held picture of
// the same step whose canvas pixels meet the view's on whole target pixels,
// the pixels both show move to their new place and only the rest of the view
// and `redraw` are drawn; without it (or when nothing is held) every pixel
// is. Returns the target pixels that changed: the whole view after a move.
IntRect UpdateMapViewPicture(MapOnProcessor& map, MapViewPicture& picture, int32_t width, int32_t height,
                             const IntRect* redraw);

// The target pixels of a width x height view that a move brings into view,
// where new pixel (i, j) shows what pixel (i + dx, j + dy) of the picture
// held before (heldWidth x heldHeight) showed: the rows above and below the
// kept part and the columns beside it, empty ones left out. Both the
// processor's kept picture and the card's use it.
std::vector<IntRect> StripsIntoView(int64_t dx, int64_t dy, int32_t width, int32_t height, int32_t heldWidth,
                                    int32_t heldHeight);

}  // namespace qrl
