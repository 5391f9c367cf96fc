#pragma once
// A tile map drawn in software as colour numbers: one layer's grid from its
// tile sheet, all visible layers flattened into one 8-bit picture (with their
// scrolls, repeats, column scroll and per-line copper values), and a window
// of the layers in 16-bit colour numbers, so that palette banks past colour
// 255 survive. In colour numbers layers have no opacity or blend mode: a
// later layer's pixel replaces what lies under it unless it is the
// see-through number. In colour (DrawMapLayersInColour,
// FlattenMapLayersInColour) partly clear colours, tints and opacities are
// laid over what lies below, within a layer too where its cells' art
// overlaps.
//
// Tiles are cut from a sheet at the grid's tile-art size W x H: tile k lies at
// column k mod P, row k / P, P = max(sheet width / W, 1); the sheet holds
// (sheet height / H) x (sheet width / W) tiles. A cell is drawn when its tile
// is not -1 and below that count. A tile pixel v that is not the see-through
// number is drawn as v + bank x bankSize: modulo 256 in 8-bit pictures,
// capped at 4095 in the 16-bit window. Flips mirror the tile; a turn (square
// tiles only) turns it 90 degrees clockwise before the flips.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "mapobjects/map_layer.h"
#include "palette/copper.h"
#include "tilemap/tile_map.h"

namespace qrl {

// What a map layer draws its tiles from: a flat picture of colour numbers,
// one byte a pixel, rows top to bottom, owned by whoever made the sheet (it
// must outlive every drawing from it); no pixels when the layer's tile set
// is not open.
struct LayerSheet {
  const std::vector<uint8_t>* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Fills `out` (outWidth x outHeight bytes; negative sizes count as 0) with
// `seeThrough` and draws the grid into it from the sheet, every shape and
// tall tiles included. Square grids with ordinary tiles (tile-art size equal
// to the cell size) are copied cell by cell. On other shapes, and for tiles
// whose art size differs from the cell size, tiles are drawn whole, as Tiled
// draws them (art past the cell's outline included): each stands on its
// cell's bottom-left corner, shifted by (xOffset, yOffset), drawn top rows
// first (then left to right) so that lower cells cover the art of the cells
// above, and only their pixels that are not see-through are written. The
// offsets are ignored for square grids of ordinary tiles.
void RenderLayerMap(const TileMap& map, const std::vector<uint8_t>& sheet, int32_t sheetWidth, int32_t sheetHeight,
                    uint8_t seeThrough, std::vector<uint8_t>& out, int32_t outWidth, int32_t outHeight,
                    int32_t xOffset = 0, int32_t yOffset = 0);

// A repeating layer drawn once with a margin of whole cells around it, so
// that any pixel of the endless layer can be looked up, with the tall tiles
// of neighbouring cells overlapping it, on every shape.
struct WrappedLayerImage {
  std::vector<uint8_t> picture;  // colour numbers, rows top to bottom
  std::vector<uint32_t> colours;  // or drawn in colour: PackRgba words (0 where nothing is drawn)
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  TileMap grid;                  // the layer's grid padded by the margin on every side
  int32_t marginX = 0;           // the margin in cells (both hold the same value)
  int32_t marginY = 0;

  // The margin is 0 for square grids of ordinary tiles, else 2 x (ceil(art width / cell
  // width) + ceil(art height / cell height)) + 2 cells. A grid whose padded
  // picture would pass kMaxPixels (in colour a quarter of it, for the same
  // bytes) leaves the picture empty. With
  // `colourTable` (256 PackRgba words, one a colour number) the layer is
  // drawn in colour into `colours` instead, each tile laid over the cells
  // drawn before it as DrawMapLayersInColour lays them.
  void Draw(const TileMap& g, const std::vector<uint8_t>& sheet, int32_t sheetWidth, int32_t sheetHeight,
            uint8_t seeThrough, const uint32_t* colourTable = nullptr);
  // The colour number of the repeating layer `g` (the grid Draw was given)
  // at layer pixel (x, y), any values; false when there is no drawn pixel
  // there.
  bool PixelAt(const TileMap& g, int32_t x, int32_t y, uint8_t& value) const;
  // The same in colour (a drawing with a colour table).
  bool ColourAt(const TileMap& g, int32_t x, int32_t y, uint32_t& value) const;
  // Where layer pixel (x, y) lies in the drawn picture.
  bool PlaceOf(const TileMap& g, int32_t x, int32_t y, size_t& at) const;

  static constexpr int64_t kMaxPixels = int64_t(1) << 30;
};

// Sets `out` to width x height pixels of `seeThrough` (negative sizes count
// as 0) and draws the map's layers into it, the first layer first. A layer
// is left out unless it is visible, its grid has cells and `sheets` holds a
// sheet with pixels at its index. An image layer on a map that is not
// square is drawn as a square grid. A layer's pixel (x + sx + across,
// y + sy + down + column shift) shows at (x, y), (sx, sy) its total offset;
// repeating layers repeat on the axes of `wrapAxes`. With a copper list,
// each line takes the layer's scroll and hidden flag from CopperLayerLines
// (key: the layer's index). Banks are added modulo 256: callers that make a
// picture for the user check MapColoursRefusal first. A layer whose drawn
// part (the whole layer when it repeats in another shape or with tall
// tiles) would pass WrappedLayerImage::kMaxPixels is left out.
void FlattenMapLayers(const std::vector<MapLayerInfo>& layers, int32_t width, int32_t height,
                      const std::vector<LayerSheet>& sheets, uint8_t seeThrough, std::vector<uint8_t>& out,
                      const CopperList* copper = nullptr);

// The colours a map's layers show in: a layer drawn in its tile set's own
// colours (a tile set of another tile size, an image layer) has that palette
// and see-through number; the others take the map's. A layer whose palette
// has partly clear colours (Palette::alpha) has their alphas.
struct MapLayerColours {
  std::vector<std::vector<Rgb>> own;  // one a layer: empty for the map's colours
  std::vector<uint8_t> ownSeeThrough;  // one a layer
  std::vector<std::vector<uint8_t>> alpha;  // one a layer (or none): empty for opaque colours
  // One a layer (or none): the layer's tint (LayerTint; kNoTint for none)
  // and its opacity (LayerOpacityByte; 255 whole), laid over its colours as
  // TintedPremultiplied lays them.
  std::vector<uint32_t> tint;
  std::vector<uint8_t> opacity;
  bool Any() const;
  // Whether some layer has partly clear colours.
  bool AnyAlpha() const;
  // Whether some layer is tinted or partly see-through as a whole, so that
  // it shows colours of none of the palettes.
  bool AnyReshaded() const;
};

// No tint: a layer's colours as they are.
constexpr uint32_t kNoTint = 0xFFFFFFFFu;

// A map layer's tint text, as Tiled writes a layer's tintcolor: "#rrggbb"
// or "#aarrggbb" (alpha first), the "#" optional, as PackRgba. An empty or
// unreadable text, and opaque white, give kNoTint.
uint32_t LayerTint(const std::string& text);

// A layer's opacity in per cent (0-100) as the byte Tiled's renderer blends
// a layer by: round(p / 100 x 256) x 255 / 256, rounded down; 100 gives 255.
uint8_t LayerOpacityByte(int32_t percent);

// Colour `straight` (PackRgba, straight alpha) of a layer with tint `tint`
// (PackRgba; kNoTint for none) and opacity byte `opacity`, as premultiplied
// bytes, worked as Tiled's renderer tints a tile with an alpha channel, in
// 8-bit premultiplied steps each divided by 255 rounded: p = c x a, then
// with a tint t of alpha ta: p = t x (p + 255 - a) x a x ta (the colour
// multiplied, laid over white where it is partly clear) and alpha a x ta;
// then both x the opacity.
uint32_t TintedPremultiplied(uint32_t straight, uint32_t tint, uint8_t opacity);

// The tinted colour in straight alpha, for drawings that blend in floating
// point (the canvas): the colour of TintedPremultiplied, unrounded between
// the steps, with alpha a x ta (no opacity).
uint32_t TintedColour(uint32_t straight, uint32_t tint);

// PackRgba colour `src` laid over `dst` (source over), worked in 8-bit
// premultiplied channels as Tiled's renderer blends them (each product
// divided by 255 rounded, then back to straight alpha): over an opaque
// colour, channel = s x a / 255 + d x (255 - a) / 255, each term rounded.
uint32_t SourceOver(uint32_t src, uint32_t dst);

// SourceOver of a premultiplied `src` (TintedPremultiplied) over a straight
// `dst`; a straight result.
uint32_t SourceOverPremultiplied(uint32_t src, uint32_t dst);

// FlattenMapLayers shown in colour: each visible layer drawn on its own in
// its colours (`colours.own[i]` where not empty, else `mapColours` with
// `seeThrough`), the later over the earlier, into max(width, 0) x
// max(height, 0) words of PackRgba, 0 where nothing shows. A colour number
// with an alpha below 255 in `colours.alpha[i]` is laid over what lies below
// it (SourceOver), so the words may be partly clear; so is every colour
// of a layer with a tint or an opacity in `colours` (TintedPremultiplied,
// then SourceOverPremultiplied). On a layer whose art overlaps
// (MapLayerArtOverlaps), such colours are also laid over the same layer's
// earlier cells (DrawMapLayersInColour). `layerDone`, when
// given, is called after each layer with the share done and stops the
// drawing when it returns false; false then.
bool FlattenMapLayersInColour(const std::vector<MapLayerInfo>& layers, int32_t width, int32_t height,
                              const std::vector<LayerSheet>& sheets, const std::vector<Rgb>& mapColours,
                              uint8_t seeThrough, const MapLayerColours& colours, std::vector<uint32_t>& out,
                              const CopperList* copper = nullptr,
                              const std::function<bool(double)>& layerDone = nullptr);

// Whether the art of a layer's cells can overlap (shapes other than the
// square one, tiles whose art size differs from the cell size; not image
// layers), so that drawing it in colour differs from drawing its colour
// numbers when some of its colours are partly clear.
bool MapLayerArtOverlaps(const MapLayerInfo& layer);

// Whether a list of alphas (Palette::alpha) has one below 255.
bool HasPartAlpha(const std::vector<uint8_t>& alpha);

// The window of the map at (x, y), max(width, 0) x max(height, 0) pixels,
// drawn in colour into `out` (PackRgba words, 0 where nothing shows), as
// Tiled draws it: `colours` gives each colour number's word (256 of them;
// see-through numbers are never looked up), and every tile pixel is laid
// over what lies below it (SourceOver when its alpha is below 255), the
// cells of a layer in the order RenderLayerMap draws them, the layers the
// first first. Layers are placed as FlattenMapLayers places them (banks
// modulo 256); with a copper list each line takes the layer's scroll and
// hidden flag from CopperLayerLines (its colours stay those given).
void DrawMapLayersInColour(const std::vector<MapLayerInfo>& layers, int32_t x, int32_t y, int32_t width,
                           int32_t height, const std::vector<LayerSheet>& sheets, uint8_t seeThrough,
                           const uint32_t* colours, std::vector<uint32_t>& out, const CopperList* copper = nullptr);

// Sets `out` to max(width, 0) x max(height, 0) values of `seeThrough` and
// draws the window of the map at (x, y) into it: out pixel (i, j) shows map
// pixel (x + i, y + j). Square grids with ordinary tiles are read cell by
// cell with banks capped at 4095; other layers are drawn as FlattenMapLayers
// draws them (8-bit values, banks modulo 256). No per-line copper values.
void DrawMapLayersIndexed(const std::vector<MapLayerInfo>& layers, int32_t x, int32_t y, int32_t width,
                          int32_t height, const std::vector<LayerSheet>& sheets, uint16_t seeThrough,
                          std::vector<uint16_t>& out);

// DrawMapLayersIndexed at a step: out pixel (i, j) shows map pixel
// (x + i x step, y + j x step), as DrawMapLayersIndexed shows it, for maps
// seen zoomed out. Only layers that are square grids of ordinary tiles (and
// not image layers on other shapes) draw; others are left out, so callers
// with such layers draw rows of DrawMapLayersIndexed instead. A step below 1
// counts as 1.
void DrawMapLayersIndexedStepped(const std::vector<MapLayerInfo>& layers, int32_t x, int32_t y, int32_t width,
                                 int32_t height, int32_t step, const std::vector<LayerSheet>& sheets,
                                 uint16_t seeThrough, std::vector<uint16_t>& out);

// Whether DrawMapLayersIndexedStepped draws every visible layer of the list.
bool MapLayersDrawStepped(const std::vector<MapLayerInfo>& layers);

// The largest side of a map that becomes one picture.
constexpr int32_t kMaxMapPictureSide = 8192;

// Empty when a map document of width x height pixels may become one
// picture; otherwise the sentence that refuses it (either side above
// kMaxMapPictureSide).
std::string MapPictureSizeRefusal(int32_t width, int32_t height);

// Empty when every non-empty cell of the visible layers stays within colours
// 0-255 (cell bank b reaches colour (b + 1) x max(bankSize, 1) - 1);
// otherwise the sentence that refuses an 8-bit picture of the map.
std::string MapColoursRefusal(const std::vector<MapLayerInfo>& layers);

}  // namespace qrl
