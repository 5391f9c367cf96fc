// Tile maps in the canvas render pass: every frame each map session's copies
// on the graphics card are brought up to date by their change stamps, then
// each view of a map draws its visible layers, one map pass a layer, into its
// target. Where the driver draws with the processor anyway, the map is
// flattened on the processor for the visible part of the view instead, and
// only the part that changed goes up again.
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/palettes/copper_canvas.h"
#include "app/maps/map_layers.h"
#include "app/maps/map_strokes.h"
#include "app/theme.h"
#include "base/hash.h"
#include "app/selection/selection_module.h"
#include "palette/colour_convert.h"
#include "document/layer_placement.h"
#include "document/column_scroll.h"
#include "document/map_cells.h"
#include "document/map_picture.h"
#include "render/canvas_textures.h"
#include "render/composite_tables.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/map_cpu.h"
#include "render/map_pass.h"
#include "panels/maps/map_windows.h"
#include "panels/shell/window_parts.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

uint64_t MixMapStamp(uint64_t h, uint64_t v) {
  return (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))) * 0x100000001B3ull;
}

// The sheet stamp of a tile-set session: its counters and size, bit 1 set;
// while a floating selection lies on it, another one every frame (so the maps
// drawn from it follow the selection, and take the picture once more when it
// is put down).
uint64_t SheetStamp(const Session& tiles, const FloatingSelection& floating, int64_t frame) {
  const Document& d = *tiles.document;
  uint64_t h = 0;
  for (uint64_t v : {d.layersVersion, d.paletteVersion, tiles.editCounter, tiles.undo.ChangeCounter(), d.serial,
                     d.framesVersion, uint64_t(uint32_t(d.currentFrame))})
    h = MixMapStamp(h, v);
  h = MixMapStamp(h, (uint64_t(uint32_t(d.width)) << 32) + uint64_t(uint32_t(d.height)));
  if (floating.active && floating.session == &tiles) h = MixMapStamp(h, uint64_t(frame) ^ 0xF1F1ull << 48);
  return h | 2u;
}

uint32_t FirstLayersMask(const Document& d) {
  uint32_t mask = 0;
  for (size_t j = 0; j < d.layers.size() && j < 32; ++j)
    if (d.layers[j].visible) mask |= 1u << j;
  return mask;
}

// The canvas pixels that cells `r` of layer `index` cover, art and offset
// included; empty when that is not simply known (repeats, column scroll).
IntRect CanvasPixelsOfCells(const std::vector<MapLayerInfo>& layers, int32_t index, const TileMap& g, const IntRect& r) {
  const MapLayerInfo& layer = layers[size_t(index)];
  if (r.Empty() || layer.wrap || !layer.columnScrolls.empty()) return IntRect{};
  int32_t sx = 0, sy = 0;
  MapLayerOffset(layers, index, sx, sy);
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (int32_t cy : {r.y0, r.y1})
    for (int32_t cx : {r.x0, r.x1}) {
      const MapPixel o = g.shape.CellOrigin(g.tileWidth, g.tileHeight, g.height, cx, cy);
      x0 = std::min(x0, o.x);
      y0 = std::min(y0, o.y);
      x1 = std::max(x1, o.x);
      y1 = std::max(y1, o.y);
    }
  const int64_t w = std::max(g.tileWidth, 1), h = std::max(g.tileHeight, 1);
  const int64_t shift = g.shape.kind == MapShape::kSquare ? 0 : std::max(w, h);
  x0 -= shift;
  y0 -= shift + std::max<int64_t>(0, g.ArtHeight() - h);
  x1 += std::max<int64_t>(w, g.ArtWidth()) + shift;
  y1 += h + shift;
  const auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  return IntRect{held(x0 - sx), held(y0 - sy), held(x1 - sx), held(y1 - sy)};
}

// The stamp of a tile set's animations at `ms` for `tileCount` tiles: what
// each animated tile shows now, and its frames.
uint64_t AnimationStamp(const TileAnimationTable& animations, uint32_t tileCount, double ms) {
  constexpr uint64_t kP = 0x100000001B3ull;
  uint64_t h = 0x14650FB0739D0383ull;
  for (const auto& [k, animation] : animations) {
    const uint64_t f = animation.FrameTileAt(uint32_t(k), ms);
    h = (f ^ ((h ^ uint64_t(uint32_t(k))) * kP)) * kP;
    for (const TileAnimation::Frame& frame : animation.frames)
      h = (h ^ (uint64_t(uint32_t(frame.duration)) ^ (uint64_t(frame.tile) << 20))) * kP;
  }
  return (uint64_t(tileCount) << 40) ^ (h | 1u);
}

// A copy of a sheet whose animated tiles (art w x h) show the tile their
// animation is at now; false when no tile changes.
bool AnimateSheet(const std::vector<uint8_t>& sheet, int32_t sw, int32_t sh, int32_t w, int32_t h,
                  const TileAnimationTable& animations, double ms, std::vector<uint8_t>& out) {
  if (w < 1 || h < 1 || sw < w || sh < h) return false;
  const int32_t perRow = sw / w, count = perRow * (sh / h);
  std::vector<int32_t> table;
  if (!TileAnimationFrameTable(animations, count, ms, table)) return false;
  out = sheet;
  bool changed = false;
  for (int32_t k = 0; k < count && size_t(k) < table.size(); ++k) {
    const int32_t f = table[size_t(k)];
    if (f == k || f < 0 || f >= count) continue;
    changed = true;
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(sheet.data() + size_t((f / perRow) * h + y) * size_t(sw) + size_t((f % perRow) * w), size_t(w),
                  out.data() + size_t((k / perRow) * h + y) * size_t(sw) + size_t((k % perRow) * w));
  }
  return changed;
}

// The backdrop colour round the canvas, packed for EmptyColour.
uint32_t PackedBackdrop() {
  uint32_t packed = 0;
  for (int c = 0; c < 3; ++c)
    packed |= uint32_t(std::clamp(g_backdropColour[c], 0.0f, 1.0f) * 255.0f + 0.5f) << (8 * c);
  return packed;
}

// The tile brush under the pointer of a map view: the cells the next click
// would paint, placed on the active layer.
struct BrushPreview {
  bool on = false;
  int32_t x = 0, y = 0;  // the brush's top-left cell
  TileMap cells;         // the brush's cells, 8 x 8 cells of bank size 16
  uint64_t hash = 0;
};

BrushPreview BrushPreviewOf(const App& app, const View& view, const Session& session) {
  BrushPreview out;
  const MapData& map = *session.map;
  const int32_t a = map.activeLayer;
  const MapLayerInfo* layer = map.HasLayer(a) && size_t(a) < map.layers.size() ? &map.layers[size_t(a)] : nullptr;
  if (!map.layers.empty() && !layer) return out;
  if (layer && (layer->IsObjectLayer() || layer->IsImageLayer())) return out;
  if (!view.hovered || view.areaFrame < 0 || app.selection->floating.active || app.maps->layersPanel.scrollByDragging) return out;
  const Tool tool = app.strokes->tools.tool;
  if (tool == Tool::PickColour || tool == Tool::Rectangle || tool == Tool::FilledRectangle || tool == Tool::Fill)
    return out;
  if (StrokeCanPaintBlocks(*app.maps, session) || app.maps->tilesPanel.paintAttributesOnly) return out;
  const TileMap& grid = map.liveMap;
  if (grid.width < 1 || grid.height < 1) return out;
  int32_t ox = 0, oy = 0;
  if (layer) {
    MapLayerOffset(map.layers, a, ox, oy);
    if (!layer->columnScrolls.empty())
      oy += ColumnScrollShift(*layer, ColumnScrollOrigin(map.layers, a),
                              ColumnScrollPhase(*layer, app.maps->columnScroll.clock), view.pointerX);
  }
  const MapCell hovered = grid.shape.PixelToCell(grid.tileWidth, grid.tileHeight, grid.height, view.pointerX + ox,
                                                 view.pointerY + oy);
  const TileBrush effective = app.maps->EffectiveMapBrush();
  if (effective.attributesOnly) return out;
  const TileBrush varied = StrokeBrushVariationAt(*app.maps, effective, hovered.x, hovered.y);
  const PlacedBrush placed = StaggeredBrushAt(varied, grid.shape, hovered.x, hovered.y);
  const TileBrush& brush = placed.brush;
  out.x = placed.x;
  out.y = placed.y;
  TileMap& cells = out.cells;
  cells.tileWidth = cells.tileHeight = 8;
  cells.bankSize = 16;
  if (brush.randomTiles) {
    // Random tiles show the one tile the pick gives this cell.
    cells.width = cells.height = 1;
    cells.cells = {PickRandomTile(*brush.randomTiles, placed.x, placed.y)};
  } else {
    if (brush.width < 1 || brush.height < 1 || brush.cells.size() < size_t(brush.width) * size_t(brush.height))
      return out;
    cells.width = brush.width;
    cells.height = brush.height;
    cells.cells = brush.cells;
    cells.cells.resize(size_t(brush.width) * size_t(brush.height));
    // Cells the brush leaves alone show the map as it is.
    for (int32_t r = 0; r < brush.height; ++r)
      for (int32_t c = 0; c < brush.width; ++c)
        if (brush.Skips(c, r)) cells.cells[size_t(r) * size_t(brush.width) + size_t(c)] = EmptyTileCell();
  }
  uint64_t h = MixMapStamp(0, (uint64_t(uint32_t(cells.width)) << 20) | uint64_t(uint32_t(cells.height)));
  for (const TileCell& c : cells.cells) h = MixMapStamp(h, PackMapCell(c));
  out.hash = h;
  out.on = true;
  return out;
}

// What one view's map passes share: the view's map, its colours, the fields
// every pass starts from and the brush preview.
struct MapView {
  App& app;
  View& view;
  Session& session;
  MapGpu& gpu;
  MapData& map;
  CanvasHead& d;
  CanvasTarget& target;
  int32_t regionW = 0, regionH = 0, count = 0;
  double animationMs = 0;
  std::vector<Rgb> colours{};  // the palette, with the bank colours after colour 255
  std::vector<uint8_t> alphas{};  // the palette's alphas (Palette::alpha; empty when opaque)
  bool copper = false;
  bool focus = false;        // "Focus on the active layer" dims the other layers
  bool listed = false;
  const std::vector<MapLayerInfo>* layers = nullptr;
  const Document* mainTiles = nullptr;  // the map's own tile set, when open
  MapParams base{};
  int32_t activeIndex = -1;
  BrushPreview brush{};

  // The fields of the pass of layer i (or of the background pass), with its
  // tile set's document and whether it draws in that tile set's own colours.
  MapParams PassParams(int32_t i, bool backdrop, const Document*& t, bool& own) const;
};

MapParams MapView::PassParams(int32_t i, bool backdrop, const Document*& t, bool& own) const {
  MapParams p = base;
  const TileMap* g = map.LayerGrid(i);
  if (!g) return p;
  const MapLayerInfo* info = listed ? &(*layers)[size_t(i)] : nullptr;
  t = backdrop ? mainTiles : app.workspace.tileSets.LayerTileSet(map, i);
  own = info && info->ownColours && t && !t->IsTrueColour() && !t->palettes.empty();
  p.TileW = uint32_t(std::max(g->tileWidth, 1));
  p.TileH = uint32_t(std::max(g->tileHeight, 1));
  p.MapW = uint32_t(std::max(g->width, 0));
  p.MapH = uint32_t(std::max(g->height, 0));
  p.ArtW = uint32_t(std::max(g->ArtWidth(), 1));
  p.ArtH = uint32_t(std::max(g->ArtHeight(), 1));
  p.TilesPerRow = t ? uint32_t(std::max(t->width / int32_t(p.ArtW), 1)) : 1u;
  p.TileCount = t && !backdrop ? uint32_t((t->width / int32_t(p.ArtW)) * (t->height / int32_t(p.ArtH))) : 0u;
  p.TransparentIndex = own ? t->seeThrough : d.seeThrough;
  p.BankSize = uint32_t(std::max(g->bankSize, 2));
  if (info) {
    int32_t sx = 0, sy = 0;
    MapLayerOffset(*layers, i, sx, sy);
    p.ScrollX = sx;
    p.ScrollY = sy;
    const bool image = info->IsImageLayer();
    const bool plain = g->shape.kind == MapShape::kSquare && g->ArtWidth() == g->tileWidth &&
                       g->ArtHeight() == g->tileHeight;
    // Repeating layers that are not plain squares repeat both ways, as the
    // core's flat drawing of them does.
    p.Wrap = !info->wrap ? 0u : (plain || image) ? uint32_t(info->wrapAxes & 3u) : 3u;
    p.ColumnWidth = uint32_t(std::max(info->columnWidth, 1));
    if (!info->columnScrolls.empty() && (Window(app).pipeline.cpuCanvas || gpu.layers[size_t(i)].columnTexture)) {
      p.ColumnCount = uint32_t(std::min<size_t>(info->columnScrolls.size(), 16384));
      p.ColumnShift = uint32_t(ColumnScrollPhase(*info, app.maps->columnScroll.clock));
      p.ColumnOrigin = ColumnScrollOrigin(*layers, i);
    }
    p.ShapeBits = image ? 0u : g->shape.Pack();
    p.HexSide = image ? 0u : uint32_t(g->shape.HexSideLength());
  } else {
    p.ShapeBits = g->shape.Pack();
    p.HexSide = uint32_t(g->shape.HexSideLength());
  }
  return p;
}

// The tile-animation clock moves once an interface frame, however many views
// draw maps; the time it shows, in milliseconds.
double AdvanceMapAnimationClock(App& app) {
  if (app.maps->render.playOnMaps && app.maps->render.animationFrame != app.workspace.canvasFrame) {
    app.maps->render.animationFrame = app.workspace.canvasFrame;
    if (ImGui::GetCurrentContext()) app.maps->render.animationSeconds += double(ImGui::GetIO().DeltaTime);
  }
  return app.maps->render.animationSeconds * 1000.0;
}

// The brush preview's pass fields on the processor path, taken while the live
// grid is in place.
MapParams ProcessorBrushParams(const MapView& v) {
  MapParams brushParams;
  if (v.brush.on && v.listed) {
    const Document* t = nullptr;
    bool own = false;
    brushParams = v.PassParams(v.activeIndex, false, t, own);
    brushParams.BrushX = v.brush.x;
    brushParams.BrushY = v.brush.y;
    brushParams.BrushW = uint32_t(v.brush.cells.width);
    brushParams.BrushH = uint32_t(v.brush.cells.height);
    brushParams.BrushMix = 0.67f;
    if (brushParams.ShapeBits == 0 && (brushParams.ArtW != brushParams.TileW || brushParams.ArtH != brushParams.TileH))
      brushParams.BrushW = brushParams.BrushH = 0;
  }
  return brushParams;
}

// The layers drawn in their tile set's own colours: their palettes in
// `ownPalettes`, named to the drawing; the stamp of those tile sets.
uint64_t OwnLayerPalettes(const MapView& v, MapOnProcessor& m, std::vector<std::vector<uint8_t>>& ownPalettes) {
  App& app = v.app;
  ownPalettes.assign(static_cast<size_t>(v.count), {});
  uint64_t ownKey = 0;
  for (int32_t i = 0; i < v.count; ++i) {
    const MapLayerInfo& layer = v.map.layers[size_t(i)];
    const Session* tiles = layer.ownColours ? app.maps->LayerTileSet(v.session, i) : nullptr;
    const Document* t = tiles ? tiles->document.get() : nullptr;
    m.layerPalettes.push_back(nullptr);
    if (!t || t->IsTrueColour() || t->palettes.empty()) continue;
    std::vector<uint8_t>& bytes = ownPalettes[size_t(i)];
    bytes.assign(4096 * 4, 0);
    const std::vector<Rgb> own = t->palettes.front().WithBankColours();
    for (size_t k = 0; k < own.size() && k < 4096; ++k) {
      const Rgb c = SimulateColourVision(own[k], ColourVision(app.canvases->colourVision));
      bytes[k * 4] = c.r, bytes[k * 4 + 1] = c.g, bytes[k * 4 + 2] = c.b;
      bytes[k * 4 + 3] = t->palettes.front().AlphaOf(k);
    }
    m.layerPalettes.back() = &bytes;
    ownKey = MixMapStamp(ownKey, SheetStamp(*tiles, app.selection->floating, app.workspace.canvasFrame) + uint64_t(i));
  }
  return ownKey;
}

// Everything the processor's picture of the map shows but the cells and the
// view's place and size: when it is unchanged, only what the cell edits since
// the last frame touched, and what a scroll brought into view, are drawn
// again.
uint64_t ProcessorMapKey(const MapView& v, uint64_t ownKey, int32_t active) {
  App& app = v.app;
  const MapParams& base = v.base;
  const CanvasHead& d = v.d;
  uint64_t key = 0x6A09E667F3BCC908ull ^ ownKey;
  for (uint64_t x : {uint64_t(base.Step), uint64_t(base.ShowChecker),
                     uint64_t(base.EmptyColour), v.target.paletteUploads,
                     uint64_t(d.seeThrough), uint64_t(uint32_t(active)), uint64_t(v.focus), uint64_t(v.copper),
                     v.copper ? CopperPaletteKey(d, v.colours, d.height, app.canvases->colourVision) : 0})
    key = MixMapStamp(key, x);
  for (size_t i = 0; i < v.map.layers.size(); ++i) {
    const MapLayerInfo& layer = v.map.layers[i];
    key = MixMapStamp(key, uint64_t(layer.visible) | uint64_t(uint32_t(layer.opacity)) << 1 |
                               uint64_t(layer.wrap) << 40 | uint64_t(layer.wrapAxes) << 41);
    key = MixMapStamp(key, LayerTint(layer.tintColour));
    int32_t sx = 0, sy = 0;
    MapLayerOffset(v.map.layers, int32_t(i), sx, sy);
    key = MixMapStamp(key, uint64_t(uint32_t(sx)) << 32 | uint32_t(sy));
    // The tile sheet by its stamp (its pixels, palette and size), and
    // which tile set it is.
    const Session* tiles = app.maps->LayerTileSet(v.session, int32_t(i));
    key = MixMapStamp(
        key, tiles ? SheetStamp(*tiles, app.selection->floating, app.workspace.canvasFrame) ^ uint64_t(uint32_t(tiles->id)) << 40 : 0);
    if (tiles && app.maps->render.playOnMaps && !tiles->document->tileAnimations.empty())
      key = MixMapStamp(key, AnimationStamp(tiles->document->tileAnimations, 0, v.animationMs));
  }
  return key;
}

// The view's picture on the processor brought up to date (`redraw`: the
// target pixels to draw again besides what a scroll brought into view; null:
// all) and the pixels that changed sent to the view's texture; animated tiles
// show their frame of the moment. Returns the target pixels that changed.
IntRect DrawProcessorMapPart(const MapView& v, MapOnProcessor& m, int32_t vw, int32_t vh, const IntRect* redraw) {
  App& app = v.app;
  MapViewPicture& picture = v.target.cpu.map;
  std::vector<std::vector<uint8_t>> store;
  std::vector<LayerSheet> sheets = app.maps->FlattenLayerSheets(v.session, store);
  std::vector<std::vector<uint8_t>> animated;
  animated.reserve(sheets.size());
  for (size_t i = 0; i < sheets.size() && app.maps->render.playOnMaps; ++i) {
    const Document* tiles = app.workspace.tileSets.LayerTileSet(v.map, int32_t(i));
    if (!tiles || tiles->tileAnimations.empty() || !sheets[i].pixels) continue;
    const TileMap& g = v.map.layers[i].map;
    animated.emplace_back();
    if (AnimateSheet(*sheets[i].pixels, sheets[i].width, sheets[i].height, g.ArtWidth(), g.ArtHeight(),
                     tiles->tileAnimations, v.animationMs, animated.back()))
      sheets[i].pixels = &animated.back();
  }
  m.sheets = &sheets;
  const IntRect rect = UpdateMapViewPicture(m, picture, vw, vh, redraw);
  if (rect.Empty()) return rect;
  glBindTexture(GL_TEXTURE_2D, v.target.target);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.width);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, rect.y0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, rect.x0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x0, rect.y0, int32_t(rect.Width()), int32_t(rect.Height()), GL_RGBA,
                  GL_UNSIGNED_BYTE, picture.pixels.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return rect;
}

// The processor path: the visible part flattened by the core's map drawing,
// and only the part that changed since the last frame drawn again.
void RenderMapOnProcessor(MapView& v) {
  App& app = v.app;
  MapData& map = v.map;
  CanvasHead& d = v.d;
  CanvasTarget& target = v.target;
  MapGpu& gpu = v.gpu;
  const BrushPreview& brush = v.brush;
  const MapParams& base = v.base;
  const int32_t activeIndex = v.activeIndex;
  target.UploadPalette(Window(app).pipeline, v.colours, &v.alphas);
  if (!target.paletteValid || !v.listed) return;
  const int32_t vw = std::min(target.width, v.regionW), vh = std::min(target.height, v.regionH);
  const MapParams brushParams = ProcessorBrushParams(v);
  // The live grid goes into its record for the drawing, and back after.
  const int32_t active = map.activeLayer;
  const bool swapped = active >= 0 && active < int32_t(map.layers.size());
  if (swapped) std::swap(map.layers[size_t(active)].map, map.liveMap);
  MapOnProcessor m;
  m.layers = &map.layers;
  m.seeThrough = d.seeThrough;
  m.params = base;
  m.palette = &target.paletteCopy;
  if (v.copper && !target.cpu.copperRows.empty()) {
    m.copperPalettes = &target.cpu.copperPalettes;
    m.copperRows = &target.cpu.copperRows;
  }
  if (brushParams.BrushW != 0) {
    m.brushLayer = activeIndex;
    m.brushParams = brushParams;
    m.brushCells = &brush.cells.cells;
    m.brushColumns = &map.layers[size_t(activeIndex)].columnScrolls;
  }
  bool anyVisible = false;
  for (int32_t i = 0; i < v.count; ++i) {
    const MapLayerInfo& layer = map.layers[size_t(i)];
    float o = float(std::clamp(layer.opacity, 0, 100)) / 100.0f;
    if (v.focus && i != active) o *= 0.3f;
    m.opacity.push_back(o);
    m.tint.push_back(LayerTint(layer.tintColour));
    anyVisible = anyVisible || layer.visible;
  }
  m.background = v.focus || !anyVisible;
  std::vector<std::vector<uint8_t>> ownPalettes;
  const uint64_t ownKey = OwnLayerPalettes(v, m, ownPalettes);
  const uint64_t key = ProcessorMapKey(v, ownKey, active);
  // The brush preview apart: when only it moved, only where it was and
  // where it is now are drawn again.
  uint64_t brushKey = 0x243F6A8885A308D3ull;
  IntRect brushPixels;
  if (m.brushLayer >= 0) {
    for (uint64_t x : {brush.hash, uint64_t(uint32_t(brush.x)) << 32 | uint32_t(brush.y),
                       uint64_t(brushParams.ColumnShift)})
      brushKey = MixMapStamp(brushKey, x);
    if (size_t(activeIndex) < map.layers.size())
      brushPixels = CanvasPixelsOfCells(map.layers, activeIndex, map.layers[size_t(activeIndex)].map,
                                        IntRect{brush.x, brush.y, brush.x + brush.cells.width - 1,
                                                brush.y + brush.cells.height - 1});
  }
  const bool brushKnown = m.brushLayer < 0 || !brushPixels.Empty();
  CpuTarget& state = target.cpu;
  const MapViewPicture& held = state.map;
  const bool same = target.lastHash != 0 && state.key == key && state.canvasId == uint64_t(v.session.id);
  const bool brushSame = state.brushKey == brushKey;
  const bool moved = held.originX != base.OriginX || held.originY != base.OriginY || held.width != vw ||
                     held.height != vh;
  if (same && !moved && brushSame && state.uploadsSeen == gpu.cellsVersion) {
    if (swapped) std::swap(map.layers[size_t(active)].map, map.liveMap);
    target.changeKnown = true;
    target.changedTexels = {};
    return;
  }
  const bool cellsKnown =
      state.uploadsSeen == gpu.cellsVersion || (state.uploadsSeen + 1 == gpu.cellsVersion && !gpu.whole);
  // Target pixels showing the changed canvas pixels: the cells edited and
  // the brush preview where it was and is; null: all.
  IntRect redraw;
  const bool known = same && cellsKnown && (brushSame || (brushKnown && state.brushKnown));
  if (known) {
    IntRect c = state.uploadsSeen == gpu.cellsVersion ? IntRect{} : gpu.changed;
    if (!brushSame) {
      c.Include(state.brushPixels);
      c.Include(brushPixels);
    }
    const int64_t s = base.Step;
    const auto down = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const IntRect t{int32_t(std::clamp<int64_t>(down(c.x0 - base.OriginX, s), -1, vw)),
                    int32_t(std::clamp<int64_t>(down(c.y0 - base.OriginY, s), -1, vh)),
                    int32_t(std::clamp<int64_t>(down(c.x1 - base.OriginX, s), -1, vw)),
                    int32_t(std::clamp<int64_t>(down(c.y1 - base.OriginY, s), -1, vh))};
    redraw = c.Empty() ? IntRect{} : IntRect{0, 0, vw - 1, vh - 1}.Intersect(t);
  }
  state.key = key;
  state.brushKey = brushKey;
  state.brushPixels = brushPixels;
  state.brushKnown = brushKnown;
  state.canvasId = uint64_t(v.session.id);
  state.uploadsSeen = gpu.cellsVersion;
  target.lastHash = key | 1u;
  target.viewWidth = vw;
  target.viewHeight = vh;
  ++target.draws;
  const IntRect rect = DrawProcessorMapPart(v, m, vw, vh, known ? &redraw : nullptr);
  target.changeKnown = true;
  target.changedTexels = rect;
  if (swapped) std::swap(map.layers[size_t(active)].map, map.liveMap);
}

// One map pass of a view on the shader path, as DrawMap takes it, with the
// stamps of what its textures hold.
struct MapPassCall {
  MapPassTextures textures;
  MapParams params;
  std::vector<Rgb> colours;
  const std::vector<uint8_t>* alphas = nullptr;
  float opacity = 1.0f;
  uint64_t contents = 0;  // the textures' names and the stamps of what they hold
};

// Everything the passes of a view draw but the view's place: the fields of
// each pass with the origin left out, what its textures hold, its colours
// and opacity. 0 when a scroll is not simply a move of the picture (copper,
// per-line layer effects, column scroll, tile animations) or a pass lacks
// its cells or sheet.
uint64_t GpuMapKey(const MapView& v, const std::vector<MapPassCall>& calls) {
  uint64_t key = MixKey(kKeyStart, uint64_t(v.session.id));
  key = MixKey(key, uint64_t(uint32_t(Window(v.app).pipeline.colourVision)));
  for (const MapPassCall& c : calls) {
    const MapPassTextures& t = c.textures;
    if (!t.cells || !t.sheet || c.params.CopperOn || (c.params.LineFxOn && t.lineFx) ||
        (c.params.ColumnCount && t.columns) || t.tileAnim)
      return 0;
    MapParams p = c.params;
    p.OriginX = p.OriginY = 0;
    key = HashBytes(&p, sizeof p, key);
    key = MixKey(key, c.contents);
    key = HashBytes(c.colours.data(), c.colours.size() * sizeof(Rgb), key);
    if (c.alphas) key = HashBytes(c.alphas->data(), c.alphas->size(), MixKey(key, 1));
    uint32_t o = 0;
    std::memcpy(&o, &c.opacity, sizeof o);
    key = MixKey(key, o);
  }
  return key | 1u;
}

// The shader path: one map pass a layer into the view's target. When only
// the view's place moved since the last frame, by whole target pixels, the
// picture the target holds is moved and only what came into view is drawn.
void RenderMapOnGpu(MapView& v) {
  App& app = v.app;
  MapData& map = v.map;
  MapGpu& gpu = v.gpu;
  const BrushPreview& brush = v.brush;
  const std::vector<MapLayerInfo>& layers = *v.layers;
  std::vector<MapPassCall> calls;
  const auto pass = [&](int32_t e, bool backdrop) {
    const int32_t i = backdrop ? 0 : e;
    const TileMap* g = map.LayerGrid(i);
    if (!g) return;
    const MapLayerInfo* info = v.listed ? &layers[size_t(i)] : nullptr;
    if (info && info->IsObjectLayer() && !backdrop) return;
    const Document* t = nullptr;
    bool own = false;
    MapPassCall call;
    MapParams& p = call.params;
    p = v.PassParams(i, backdrop, t, own);
    p.CopperOn = v.copper && !own ? 1u : 0u;
    // The layer's per-line scroll and hiding by the copper.
    const uint32_t lineFx = backdrop ? 0u : CopperLayerTexture(Window(app).pipeline, v.session, i, v.d.height);
    p.LineFxOn = lineFx ? 1u : 0u;
    p.Layered = calls.empty() ? 0u : 1u;
    if (backdrop) p.TransparentIndex = v.d.seeThrough;
    p.Tint = !backdrop && info ? LayerTint(info->tintColour) : kNoTint;
    float opacity = 1.0f;
    if (!backdrop && info) {
      opacity = float(std::clamp(info->opacity, 0, 100)) / 100.0f;
      if (v.focus && i != map.activeLayer) opacity *= 0.3f;
    }
    const MapLayerGpu& rec = gpu.layers[size_t(i)];
    const MapLayerGpu& sheet = !backdrop && info && info->tileSet ? rec : gpu.mainSheet;
    MapPassTextures& textures = call.textures;
    textures.cells = rec.cellTexture;
    textures.sheet = sheet.sheetTexture;
    textures.columns = p.ColumnCount ? rec.columnTexture : 0u;
    textures.shape = rec.shapeTexture;
    textures.lineFx = lineFx;
    if (brush.on && !backdrop && i == v.activeIndex) {
      if (brush.hash != gpu.brushHash || !gpu.brush.cellTexture) {
        UploadMapCells(gpu.brush, nullptr, brush.cells, brush.hash | 1u);
        gpu.brushHash = gpu.brush.cellTexture ? brush.hash : 0;
      }
      if (gpu.brush.cellTexture) {
        p.BrushX = brush.x;
        p.BrushY = brush.y;
        p.BrushW = uint32_t(brush.cells.width);
        p.BrushH = uint32_t(brush.cells.height);
        p.BrushMix = 0.67f;
        textures.brushCells = gpu.brush.cellTexture;
      }
    }
    if (app.maps->render.playOnMaps && t && !backdrop && info && !info->IsImageLayer() && !t->tileAnimations.empty() &&
        p.TileCount > 0) {
      MapLayerGpu& own = gpu.layers[size_t(i)];
      const uint64_t stamp = AnimationStamp(t->tileAnimations, p.TileCount, v.animationMs);
      std::vector<int32_t> table;
      if (stamp == own.animStamp && own.animTexture)
        textures.tileAnim = own.animTexture;
      else if (TileAnimationFrameTable(t->tileAnimations, int32_t(p.TileCount), v.animationMs, table)) {
        UploadMapAnimation(own, table, stamp);
        textures.tileAnim = own.animTexture;
      }
    }
    call.colours = v.colours;
    call.alphas = &v.alphas;
    if (own) {
      call.colours = t->palettes.front().WithBankColours();
      call.alphas = &t->palettes.front().alpha;
    }
    if (backdrop) call.alphas = nullptr;
    call.opacity = opacity;
    uint64_t contents = kKeyStart;
    for (uint64_t x : {uint64_t(textures.cells), rec.uploadedStamp, uint64_t(textures.sheet), sheet.sheetStamp,
                       uint64_t(textures.shape), rec.shapeKey, uint64_t(textures.brushCells),
                       textures.brushCells ? gpu.brushHash : 0})
      contents = MixKey(contents, x);
    call.contents = contents;
    calls.push_back(std::move(call));
  };
  const int32_t from = v.focus ? -1 : 0;
  for (int32_t e = from; e <= v.count; ++e) {
    if (e == -1 || e == v.count) {
      if (!calls.empty()) break;
      pass(e, true);
      continue;
    }
    if (v.listed && !layers[size_t(e)].visible) continue;
    pass(e, false);
  }

  CanvasTarget& target = v.target;
  GpuMapPicture& held = target.gpuMap;
  const uint64_t key = calls.empty() ? 0 : GpuMapKey(v, calls);
  const int32_t vw = std::min(target.width, v.regionW), vh = std::min(target.height, v.regionH);
  const int64_t step = std::max<uint32_t>(v.base.Step, 1);
  const int64_t mx = int64_t(v.base.OriginX) - held.originX, my = int64_t(v.base.OriginY) - held.originY;
  const bool kept = key != 0 && target.lastHash == key && held.key == key && held.width == vw &&
                    held.height == vh && mx % step == 0 && my % step == 0 && std::abs(mx / step) < vw &&
                    std::abs(my / step) < vh;
  if (kept && mx == 0 && my == 0) return;  // the picture held is the one wanted
  std::vector<IntRect> strips;
  const bool moved = kept && MoveMapPicture(target, int32_t(mx / step), int32_t(my / step), vw, vh);
  if (moved) strips = StripsIntoView(mx / step, my / step, vw, vh, vw, vh);
  for (const MapPassCall& c : calls)
    DrawMap(target, Window(app).pipeline, Window(app).pipeline.mapProgram, c.textures, v.regionW, v.regionH,
            c.params, c.colours, c.opacity, c.alphas, moved ? &strips : nullptr);
  held.key = key;
  held.originX = v.base.OriginX;
  held.originY = v.base.OriginY;
  held.width = vw;
  held.height = vh;
  if (moved) ++held.scrolls;
  target.lastHash = key;
}

}  // namespace

void map_windows::UploadMapTextures(App& app, Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return;
  app.maps->SyncSuperimposedLayers(session);
  EnsureMapLayer(session);
  if (!session.mapGpu) session.mapGpu = std::make_shared<MapGpu>();
  MapGpu& gpu = *session.mapGpu;
  MapData& map = *session.map;
  const int32_t count = map.LayerCount();
  const bool cpu = Window(app).pipeline.cpuCanvas;
  if (int32_t(gpu.layers.size()) != count || int32_t(map.layerGpuCopies.size()) != count) {
    gpu.layers.clear();
    gpu.layers.resize(size_t(count));
    map.layerGpuCopies.assign(size_t(count), MapLayerUpload{});
    gpu.seenStamps.assign(size_t(count), 0);
    gpu.whole = true;
    ++gpu.cellsVersion;
  }
  // Cells.
  IntRect changed;
  bool whole = false, moved = false;
  const std::vector<MapLayerInfo> noLayers;
  for (int32_t i = 0; i < count; ++i) {
    const TileMap* grid = map.LayerGrid(i);
    if (!grid) continue;
    const uint64_t stamp = MapLayerChangeStamp(map, i);
    MapLayerUpload& record = map.layerGpuCopies[size_t(i)];
    if (!cpu) {
      UploadMapCells(gpu.layers[size_t(i)], &record, *grid, stamp);
      UploadMapShape(gpu.layers[size_t(i)], *grid);
      continue;
    }
    uint64_t& seen = gpu.seenStamps[size_t(i)];
    if (seen == stamp) continue;
    moved = true;
    if (seen != 0 && record.made && record.dirtyFromStamp == seen && record.dirtyToStamp == stamp &&
        !map.layers.empty()) {
      const IntRect r = CanvasPixelsOfCells(map.layers, i, *grid, record.dirtyRect);
      if (r.Empty())
        whole = true;
      else
        changed.Include(r);
    } else {
      whole = true;
    }
    seen = stamp;
    record.made = true;
    record.uploadedStamp = stamp;
    record.dirtyFromStamp = record.dirtyToStamp = 0;
    record.dirtyRect = IntRect{};
  }
  // The palettes follow the map's main tile set.
  Session* main = map.tileSet ? FindTileSetSession(app.workspace.sessions, map.tileSet) : nullptr;
  if (main && main->document) {
    Document& t = *main->document;
    CanvasHead& d = session.Head();
    if (&t != &d && (t.palettes != d.palettes || t.seeThrough != d.seeThrough)) {
      d.palettes = t.palettes;
      d.seeThrough = t.seeThrough;
      ++d.paletteVersion;
    }
  }
  if (cpu && moved) {
    ++gpu.cellsVersion;
    gpu.whole = whole;
    gpu.changed = changed;
  }
  if (cpu) return;

  // Column scroll tables.
  for (int32_t i = 0; i < count && size_t(i) < map.layers.size(); ++i) {
    const std::vector<int16_t>& columns = map.layers[size_t(i)].columnScrolls;
    if (columns.empty()) continue;
    uint64_t h = columns.size();
    for (int16_t v : columns) h = MixMapStamp(h, uint16_t(v));
    UploadMapColumns(gpu.layers[size_t(i)], columns, h);
  }
  // Tile sheets of layers with their own tile set.
  for (int32_t i = 0; i < count && size_t(i) < map.layers.size(); ++i) {
    if (!map.layers[size_t(i)].tileSet) continue;
    MapLayerGpu& layer = gpu.layers[size_t(i)];
    const Session* tiles = app.maps->LayerTileSet(session, i);
    if (tiles && tiles->document) {
      const uint64_t stamp = SheetStamp(*tiles, app.selection->floating, app.workspace.canvasFrame);
      if (stamp != layer.sheetStamp) {
        const Document& t = *tiles->document;
        const std::vector<uint8_t> pixels = t.FlattenCurrentFrame(FirstLayersMask(t));
        UploadMapSheet(layer, pixels.data(), pixels.size(), t.width, t.height, stamp);
      }
    } else if (layer.sheetStamp != 1) {
      const uint8_t zero = 0;
      UploadMapSheet(layer, &zero, 1, 1, 1, 1);
    }
  }
  // The map's main tile sheet.
  if (main && main->document) {
    Document& t = *main->document;
    const uint64_t stamp = SheetStamp(*main, app.selection->floating, app.workspace.canvasFrame);
    if (stamp != gpu.mainSheetStamp || !gpu.mainSheet.sheetTexture) {
      const std::vector<uint8_t> pixels = t.FlattenCurrentFrame(FirstLayersMask(t));
      UploadMapSheet(gpu.mainSheet, pixels.data(), pixels.size(), t.width, t.height, stamp);
      gpu.mainSheetStamp = gpu.mainSheet.sheetStamp;
    }
  } else if (gpu.mainSheetStamp != 1) {
    const uint8_t zero = 0;
    UploadMapSheet(gpu.mainSheet, &zero, 1, 1, 1, 1);
    gpu.mainSheetStamp = 1;
  }
}

void map_windows::RenderMapView(App& app, View& shown) {
  View* const view = &shown;
  const double animationMs = AdvanceMapAnimationClock(app);
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map) || !session->mapGpu || !view->target)
    return;
  MapView v{app, *view, *session, *session->mapGpu, *session->map, session->Head(), *view->target};
  MapData& map = v.map;
  CanvasHead& d = v.d;
  v.regionW = int32_t(view->region.w), v.regionH = int32_t(view->region.h);
  if (v.regionW < 1 || v.regionH < 1) return;
  v.count = map.LayerCount();
  if (int32_t(v.gpu.layers.size()) != v.count) return;
  v.animationMs = animationMs;

  // The palette, with the bank colours after colour 255.
  v.colours = app.canvases->ShownPalette(view);
  if (!d.palettes.empty()) {
    const Palette& shown = d.palettes[size_t(std::clamp(view->paletteSet, 0, int32_t(d.palettes.size()) - 1))];
    if (shown.HasAlpha()) v.alphas = shown.alpha;
    if (!shown.bank.empty()) {
      v.colours.resize(256, Rgb{0, 0, 0});
      v.colours.insert(v.colours.end(), shown.bank.begin(), shown.bank.end());
    }
  }
  v.copper = UpdateCopperPalettes(Window(app).pipeline, *view, v.colours, d.height, app.canvases->colourVision) &&
             v.target.HasCopper();

  // "Focus on the active layer" (Map layers panel) dims the other layers.
  v.focus = app.maps->layersPanel.focusActiveLayer && map.layers.size() > 1;
  static const std::vector<MapLayerInfo> noLayers;
  v.listed = !map.layers.empty();
  v.layers = v.listed ? &map.layers : &noLayers;
  v.mainTiles = app.workspace.tileSets.Find(map.tileSet);

  v.base.OriginX = int32_t(view->region.x);
  v.base.OriginY = int32_t(view->region.y);
  v.base.Step = uint32_t(std::max(1, int32_t(view->region.step)));
  v.base.ShowChecker = (app.settings.map_empty == 1 ? 4u : 2u) + (app.settings.transparency ? 1u : 0u);
  v.base.EmptyColour = PackedBackdrop();

  // The brush under the pointer, over the active layer when it is shown.
  v.activeIndex = map.activeLayer;
  const bool activeShown = map.layers.empty() || (map.HasLayer(v.activeIndex) &&
                                                  size_t(v.activeIndex) < map.layers.size() &&
                                                  map.layers[size_t(v.activeIndex)].visible);
  if (activeShown) v.brush = BrushPreviewOf(app, *view, *session);

  if (Window(app).pipeline.cpuCanvas)
    RenderMapOnProcessor(v);
  else
    RenderMapOnGpu(v);
}

}  // namespace qrl
