/*
 * Draws a map's layers into 32-bit pixels on the processor and keeps the last picture, so that a
 * scroll draws little more than the strips that came into view. UpdateMapViewPicture shifts the
 * held pixels and has DrawMapOnProcessor fill the rest. That one looks up a single set of colour
 * numbers for the whole stack when nothing needs blending, and otherwise draws layer by layer,
 * switching the caller's `visible` flags and putting them back at the end. The layer list must
 * therefore not be read elsewhere meanwhile. Rectangles include both their ends; colours have red
 * in the lowest byte.
 */
#include "render/map_cpu.h"

#include <algorithm>
#include <cmath>

#include "base/worker_pool.h"
#include "document/layer_placement.h"

namespace qrl {
namespace {

// Plain division rounds toward zero, which would put pixel -1 in cell 0 along with pixel 1.
// Rounding down gives -1 / 16 = -1, the cell to the left. b must not be zero.
int64_t McFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// For a positive n the result is in 0 to n - 1, also left of the origin: -1 modulo 10 is 9.
int64_t McMod(int64_t a, int64_t n) {
  const int64_t r = a % n;
  return r < 0 ? r + n : r;
}

// The colour comes back opaque; callers that need its alpha take it from McAlpha. Numbers past
// 4095 use the last colour, so the palette must hold all 4,096.
uint32_t McColour(const std::vector<uint8_t>& palette, uint32_t n) {
  n = std::min<uint32_t>(n, 4095);
  const uint8_t* c = palette.data() + size_t(n) * 4;
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u;
}

// The alpha of colour number n in a palette of 4,096 RGBA colours.
uint8_t McAlpha(const std::vector<uint8_t>& palette, uint32_t n) {
  return palette[size_t(std::min<uint32_t>(n, 4095)) * 4 + 3];
}

// Whether a palette of 4,096 RGBA colours has partly clear ones.
bool McHasAlpha(const std::vector<uint8_t>& palette) {
  for (size_t i = 3; i < palette.size(); i += 4)
    if (palette[i] != 255) return true;
  return false;
}

// Squares of 8 pixels: bit 3 of x ^ y is set when exactly one of the two lies in an odd square.
// (8, 0) gives 204 and (8, 8) gives 158. Taking canvas pixels keeps the pattern fixed to the map
// as it scrolls.
uint32_t McChecker(int64_t x, int64_t y) {
  const uint32_t g = (((x ^ y) >> 3) & 1) != 0 ? 204u : 158u;
  return g | g << 8 | g << 16 | 0xFF000000u;
}

// Whether the cell under canvas pixel (x, y) of layer `index` holds a tile it
// can draw (the question the bottom map pass asks of empty pixels).
struct McHolds {
  // Left at its defaults, with no grid, At answers false everywhere. `count` is the number of
  // tiles in the layer's sheet, and sx and sy lead from canvas to layer pixels.
  const TileMap* grid = nullptr;
  int64_t sx = 0, sy = 0, count = 0;
  bool wrapX = false, wrapY = false;

  bool At(int64_t x, int64_t y) const {
    if (!grid || count == 0 || grid->width < 1 || grid->height < 1) return false;
    const TileMap& g = *grid;
    int64_t lx = x + sx, ly = y + sy;
    MapCell c;
    if (g.shape.kind == MapShape::kSquare) {
      const int64_t tw = std::max(g.tileWidth, 1), th = std::max(g.tileHeight, 1);
      // A square grid wraps in pixels, by the full map size, before the cell is found.
      if (wrapX) lx = McMod(lx, tw * g.width);
      if (wrapY) ly = McMod(ly, th * g.height);
      // Clamped to one cell outside the map on either side before narrowing to 32 bits. A far-off
      // cell thus stays outside and is refused by Contains, where a cut-off number could land
      // inside.
      c = MapCell{int32_t(std::clamp<int64_t>(McFloorDiv(lx, tw), -1, g.width)),
                  int32_t(std::clamp<int64_t>(McFloorDiv(ly, th), -1, g.height))};
    } else {
      c = g.shape.PixelToCell(g.tileWidth, g.tileHeight, g.height, int32_t(std::clamp<int64_t>(lx, INT32_MIN, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(ly, INT32_MIN, INT32_MAX)));
      // Other shapes wrap after the cell is found, in cells. McHoldsOf gives them the same answer
      // for both axes, so wrapping both here is right.
      if (wrapX || wrapY) c = MapCell{int32_t(McMod(c.x, g.width)), int32_t(McMod(c.y, g.height))};
    }
    if (!g.Contains(c.x, c.y)) return false;
    const size_t i = size_t(c.y) * size_t(g.width) + size_t(c.x);
    // The cell list may be shorter than width x height; the missing cells count as empty.
    if (i >= g.cells.size()) return false;
    const TileCell& cell = g.cells[i];
    return cell.tile >= 0 && cell.tile < count;
  }
};

// A bad index, a missing sheet or art without a size gives a McHolds that finds no tile, so the
// whole space counts as empty.
McHolds McHoldsOf(const std::vector<MapLayerInfo>& layers, const std::vector<LayerSheet>& sheets, int32_t index) {
  McHolds h;
  if (index < 0 || size_t(index) >= layers.size() || size_t(index) >= sheets.size()) return h;
  const MapLayerInfo& layer = layers[size_t(index)];
  const LayerSheet& sheet = sheets[size_t(index)];
  if (!sheet.pixels) return h;
  h.grid = &layer.map;
  const int32_t aw = layer.map.ArtWidth(), ah = layer.map.ArtHeight();
  if (aw < 1 || ah < 1) return h;
  // Counts whole tiles: a sheet 130 wide with art of 16 has 8 to a row, and the last 2 pixels are
  // ignored.
  h.count = int64_t(sheet.width / aw) * int64_t(sheet.height / ah);
  int32_t sx = 0, sy = 0;
  MapLayerOffset(layers, index, sx, sy);
  h.sx = sx;
  h.sy = sy;
  // Wrapping can be set for each axis (bit 1 across, bit 2 down) just on square grids whose art is
  // the size of the tile. Other layers wrap both ways or not at all.
  const bool square = layer.map.shape.kind == MapShape::kSquare &&
                      layer.map.ArtWidth() == layer.map.tileWidth && layer.map.ArtHeight() == layer.map.tileHeight;
  h.wrapX = layer.wrap && (!square || (layer.wrapAxes & 1));
  h.wrapY = layer.wrap && (!square || (layer.wrapAxes & 2));
  return h;
}

// The colour numbers of the layers that `visible` leaves on, for the target
// rectangle (see-through where none draws).
void McNumbers(MapOnProcessor& map, const IntRect& rect, std::vector<uint16_t>& numbers) {
  const MapParams& p = map.params;
  const int64_t step = std::max<uint32_t>(p.Step, 1);
  const int32_t w = rect.Width(), h = rect.Height();
  // Target pixels become canvas pixels: with an origin of 100 and a step of 4, target column 3
  // reads canvas column 112.
  const int32_t x0 = int32_t(p.OriginX + int64_t(rect.x0) * step), y0 = int32_t(p.OriginY + int64_t(rect.y0) * step);
  if (step == 1) {
    DrawMapLayersIndexed(*map.layers, x0, y0, w, h, *map.sheets, map.seeThrough, numbers);
    return;
  }
  // Zoomed out: square grids of plain tiles are read at the step; others a
  // target row at a time, each row one canvas row read every step pixels.
  if (MapLayersDrawStepped(*map.layers)) {
    DrawMapLayersIndexedStepped(*map.layers, x0, y0, w, h, int32_t(step), *map.sheets, map.seeThrough, numbers);
    return;
  }
  numbers.assign(size_t(w) * size_t(h), map.seeThrough);
  // Reaches just to the last pixel read: 5 target pixels at a step of 4 need 17 canvas pixels,
  // read at 0, 4, 8, 12 and 16.
  const int32_t span = int32_t((int64_t(w) - 1) * step + 1);
  // Each run of rows has its own buffer and writes its own part of `numbers`, so the workers need
  // no lock.
  ParallelFor(h, 8, [&](int j0, int j1) {
    std::vector<uint16_t> row;
    for (int j = j0; j < j1; ++j) {
      DrawMapLayersIndexed(*map.layers, x0, int32_t(y0 + int64_t(j) * step), span, 1, *map.sheets, map.seeThrough,
                           row);
      uint16_t* o = numbers.data() + size_t(j) * size_t(w);
      for (int32_t i = 0; i < w && size_t(int64_t(i) * step) < row.size(); ++i) o[i] = row[size_t(int64_t(i) * step)];
    }
  });
}

// The layers that `visible` leaves on in colour (DrawMapLayersInColour with
// `table`, a word a colour number) for the target rectangle, 0 where none
// draws.
void McColourWords(MapOnProcessor& map, const IntRect& rect, const uint32_t* table, std::vector<uint32_t>& words) {
  const MapParams& p = map.params;
  const int64_t step = std::max<uint32_t>(p.Step, 1);
  const int32_t w = rect.Width(), h = rect.Height();
  const int32_t x0 = int32_t(p.OriginX + int64_t(rect.x0) * step), y0 = int32_t(p.OriginY + int64_t(rect.y0) * step);
  // The table has a word for each of 256 colour numbers, so here the see-through number is a byte
  // too.
  const uint8_t see = uint8_t(map.seeThrough);
  if (step == 1) {
    DrawMapLayersInColour(*map.layers, x0, y0, w, h, *map.sheets, see, table, words);
    return;
  }
  // Zoomed out: a target row at a time, each one canvas row read every step pixels.
  words.assign(size_t(w) * size_t(h), 0);
  const int32_t span = int32_t((int64_t(w) - 1) * step + 1);
  ParallelFor(h, 8, [&](int j0, int j1) {
    std::vector<uint32_t> row;
    for (int j = j0; j < j1; ++j) {
      DrawMapLayersInColour(*map.layers, x0, int32_t(y0 + int64_t(j) * step), span, 1, *map.sheets, see, table, row);
      uint32_t* o = words.data() + size_t(j) * size_t(w);
      for (int32_t i = 0; i < w && size_t(int64_t(i) * step) < row.size(); ++i) o[i] = row[size_t(int64_t(i) * step)];
    }
  });
}

// The empty map space of the bottom pass at target pixel (i, j) of the rectangle.
uint32_t McEmpty(const MapOnProcessor& map, const McHolds& holds, int64_t x, int64_t y) {
  const MapParams& p = map.params;
  const bool has = holds.At(x, y);
  // The flat colour (bit 4) comes first where no tile is held. Then the checker shows, everywhere
  // with bit 1 or just where no tile is held with bit 2. Failing those, the palette's see-through
  // colour fills the pixel, so a held tile's clear pixels show that colour unless bit 1 is set.
  if (!has && (p.ShowChecker & 4u)) {
    const uint32_t e = p.EmptyColour;
    return (e & 0xFFFFFFu) | 0xFF000000u;
  }
  if ((p.ShowChecker & 1u) || (!has && (p.ShowChecker & 2u))) return McChecker(x, y);
  return McColour(*map.palette, map.seeThrough);
}

// `f` is the share of `src`: white over black at 0.25 is 63.75, rounded to 64. The result is
// opaque, because the picture below already is.
uint32_t McBlend(uint32_t src, uint32_t dst, float f) {
  uint32_t out = 0xFF000000u;
  for (int c = 0; c < 24; c += 8) {
    const float s = float((src >> c) & 255u) / 255.0f, d = float((dst >> c) & 255u) / 255.0f;
    const float v = s * f + d * (1.0f - f);
    out |= uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) << c;
  }
  return out;
}

// The brush preview's colour number at canvas pixel (x, y) of the brush's
// layer, as the map shader finds it: the layer pixel (offset and column
// scroll added), the cell under it, the brush's cell there and the tile art's
// pixel. False where the brush shows nothing.
bool McBrushNumber(const MapOnProcessor& map, int64_t x, int64_t y, uint16_t& number) {
  const MapParams& p = map.brushParams;
  const std::vector<MapLayerInfo>& layers = *map.layers;
  const int32_t k = map.brushLayer;
  if (p.BrushW == 0 || p.BrushH == 0 || !map.brushCells || k < 0 || size_t(k) >= layers.size() ||
      size_t(k) >= map.sheets->size())
    return false;
  const TileMap& g = layers[size_t(k)].map;
  const LayerSheet& sheet = (*map.sheets)[size_t(k)];
  // The preview needs art of the tile's own size; a zero ArtW or ArtH passes as that.
  if (!sheet.pixels || (p.ArtW && p.ArtW != p.TileW) || (p.ArtH && p.ArtH != p.TileH)) return false;
  int64_t px = x + p.ScrollX, py = y + p.ScrollY;
  // Strips of ColumnWidth pixels each have their own vertical shift, and the list repeats after
  // ColumnCount strips. With strips of 16, no origin or shift and 20 entries, x = -1 falls in
  // strip -1 and reads entry 19. A list shorter than ColumnCount is ignored.
  if (p.ColumnCount != 0 && map.brushColumns && map.brushColumns->size() >= p.ColumnCount) {
    const int64_t strip = McFloorDiv(x + p.ColumnOrigin, std::max<int64_t>(p.ColumnWidth, 1)) + p.ColumnShift;
    py += (*map.brushColumns)[size_t(McMod(strip, p.ColumnCount))];
  }
  // A size of 0 counts as 1, so the divisions below can't divide by zero.
  const int64_t w = p.TileW < 2 ? 1 : p.TileW, h = p.TileH < 2 ? 1 : p.TileH;
  int64_t cx = 0, cy = 0, ox = 0, oy = 0;
  // With the low four bits clear the grid is square and plain division finds the cell; otherwise
  // the shape finds the cell and its first pixel. Both leave the cell in cx, cy and its origin in
  // ox, oy.
  if ((p.ShapeBits & 15u) == 0) {
    cx = McFloorDiv(px, w);
    cy = McFloorDiv(py, h);
    ox = cx * w;
    oy = cy * h;
  } else {
    const int32_t mapH = int32_t(p.MapH);
    const MapCell c = g.shape.PixelToCell(int32_t(p.TileW), int32_t(p.TileH), mapH,
                                          int32_t(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
                                          int32_t(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX)));
    const MapPixel o = g.shape.CellOrigin(int32_t(p.TileW), int32_t(p.TileH), mapH, c.x, c.y);
    cx = c.x, cy = c.y, ox = o.x, oy = o.y;
  }
  const int64_t bx = cx - p.BrushX, by = cy - p.BrushY;
  if (bx < 0 || by < 0 || bx >= p.BrushW || by >= p.BrushH) return false;
  const size_t i = size_t(by) * p.BrushW + size_t(bx);
  if (i >= map.brushCells->size()) return false;
  const TileCell& cell = (*map.brushCells)[i];
  if (cell.tile < 0 || uint32_t(cell.tile) >= p.TileCount) return false;
  const int64_t tile = cell.tile;
  const int64_t aw = std::max<uint32_t>(p.TileW, 1), ah = std::max<uint32_t>(p.TileH, 1);
  // Held inside the tile, so a pixel of a shaped cell that falls outside the art's box takes the
  // nearest edge pixel.
  const int64_t u = std::clamp<int64_t>(px - ox, 0, aw - 1), v = std::clamp<int64_t>(py - oy, 0, ah - 1);
  // The flips come before the turn, and the order matters when a cell has both.
  int64_t tx = cell.flipX ? aw - 1 - u : u, ty = cell.flipY ? ah - 1 - v : v;
  // A quarter turn clockwise: in an 8 x 8 tile the top right pixel (7, 0) reads the art's (0, 0),
  // and (0, 0) reads (0, 7). Art that isn't square can't be turned within its own box, so it is
  // left as it is.
  if (cell.turn && aw == ah) {
    const int64_t turned = ty;
    ty = aw - 1 - tx;
    tx = turned;
  }
  const int64_t perRow = std::max<uint32_t>(p.TilesPerRow, 1);
  // Tile 10 with 8 to a row and tiles of 16 starts at sheet pixel (32, 16).
  const int64_t sx = tile % perRow * aw + tx, sy = tile / perRow * ah + ty;
  if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height) return false;
  const uint32_t n = (*sheet.pixels)[size_t(sy) * size_t(sheet.width) + size_t(sx)];
  // Tested before the bank is added, as the see-through number is one within the sheet. Pixel 3 in
  // bank 2 of 16 colours then becomes number 35.
  if (n == p.TransparentIndex) return false;
  number = uint16_t(std::min<uint32_t>(n + uint32_t(cell.bank) * std::max<uint32_t>(p.BankSize, 1), 4095));
  return true;
}

// The shader's mix of two colours: a + f x (b - a), channel by channel.
uint32_t McMix(uint32_t a, uint32_t b, float f) {
  uint32_t out = 0xFF000000u;
  for (int c = 0; c < 24; c += 8) {
    const float x = float((a >> c) & 255u) / 255.0f, y = float((b >> c) & 255u) / 255.0f;
    const float v = x * (1.0f - f) + y * f;
    out |= uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) << c;
  }
  return out;
}

}  // namespace

// `out` is left empty when the rectangle is empty, an input is missing or the palette is too
// short; callers tell a refusal by its size. Otherwise it holds the rectangle's pixels row by row.
// The first loop decides between the quick way, one lookup a pixel, and the way that lays one
// layer over another.
void DrawMapOnProcessor(MapOnProcessor& map, const IntRect& rect, std::vector<uint32_t>& out) {
  out.clear();
  if (rect.Empty() || !map.layers || !map.sheets || !map.palette || map.palette->size() < 4096 * 4) return;
  std::vector<MapLayerInfo>& layers = *map.layers;
  const MapParams& p = map.params;
  const int64_t step = std::max<uint32_t>(p.Step, 1);
  const int32_t w = rect.Width(), h = rect.Height();
  out.resize(size_t(w) * size_t(h));

  // The first layer drawn decides the empty map space (unless a background
  // pass of nothing but empty space comes first).
  int32_t first = -1;
  // Partly clear colours are laid over what lies below, a layer at a time.
  bool blended = McHasAlpha(*map.palette);
  for (size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i].visible) continue;
    if (first < 0) first = int32_t(i);
    const float o = i < map.opacity.size() ? map.opacity[i] : 1.0f;
    // Without a background pass the first layer drawn is the bottom one and its opacity is
    // ignored, so that alone doesn't call for blending.
    if (o < 0.999f && (map.background || int32_t(i) != first)) blended = true;
    if (i < map.layerPalettes.size() && map.layerPalettes[i]) blended = true;
    if (i < map.tint.size() && map.tint[i] != kNoTint) blended = true;
    // The preview belongs between its layer and those above, which a single set of numbers for the
    // whole stack can't show.
    if (int32_t(i) == map.brushLayer && map.brushParams.BrushW != 0) blended = true;
  }
  // After a background pass, or with no layer drawn, no cell counts as held.
  const McHolds holds = map.background || first < 0 ? McHolds{} : McHoldsOf(layers, *map.sheets, first);
  const int64_t cx0 = p.OriginX + int64_t(rect.x0) * step, cy0 = p.OriginY + int64_t(rect.y0) * step;
  const auto background = [&](int32_t i, int32_t j) { return McEmpty(map, holds, cx0 + i * step, cy0 + j * step); };

  std::vector<uint16_t> numbers;
  const uint16_t see = map.seeThrough;
  const std::vector<uint8_t>& palette = *map.palette;
  // The copper's colours of target row j, or null where the line shows the
  // view's palette.
  const auto copperLine = [&](int32_t j) -> const uint32_t* {
    // The rows are listed by canvas line, so a zoomed-out view looks up the line it reads, not its
    // target row. Entry 0, an entry past the palettes or a line outside the list means the view's
    // palette.
    if (!map.copperPalettes || !map.copperRows) return nullptr;
    const int64_t y = cy0 + int64_t(j) * step;
    if (y < 0 || y >= int64_t(map.copperRows->size())) return nullptr;
    const uint16_t row = (*map.copperRows)[size_t(y)];
    return row != 0 && row < map.copperPalettes->size() ? (*map.copperPalettes)[row].data() : nullptr;
  };
  const auto colourOf = [&](const std::vector<uint8_t>& colours, const uint32_t* line, uint32_t n) {
    // A copper line replaces the first 256 numbers; higher ones still come from the palette.
    return line && n < 256 ? line[n] | 0xFF000000u : McColour(colours, n);
  };
  if (!blended) {
    McNumbers(map, rect, numbers);
    ParallelFor(h, 16, [&](int j0, int j1) {
      for (int j = j0; j < j1; ++j) {
        const uint16_t* n = numbers.data() + size_t(j) * size_t(w);
        uint32_t* o = out.data() + size_t(j) * size_t(w);
        const uint32_t* line = copperLine(j);
        // The see-through number means that no layer drew here.
        for (int32_t i = 0; i < w; ++i) o[i] = n[i] == see ? background(i, j) : colourOf(palette, line, n[i]);
      }
    });
    return;
  }
  // Layers of their own opacity: one layer at a time, blended over what lies
  // below as the graphics card blends passes.
  std::vector<bool> shown(layers.size());
  // The flags are saved here because the loop below leaves one layer on at a time; the last line
  // of the function restores them.
  for (size_t i = 0; i < layers.size(); ++i) shown[i] = layers[i].visible;
  // Empty space goes in first, since each layer is blended into what `out` already holds.
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) out[size_t(j) * size_t(w) + size_t(i)] = background(i, j);
  for (size_t k = 0; k < layers.size(); ++k) {
    if (!shown[k]) continue;
    for (size_t i = 0; i < layers.size(); ++i) layers[i].visible = i == k;
    const bool bottom = !map.background && int32_t(k) == first;
    const float o = k < map.opacity.size() ? std::clamp(map.opacity[k], 0.0f, 1.0f) : 1.0f;
    // A layer's own palette counts when it is complete, and then the copper's colours don't apply
    // to that layer.
    const std::vector<uint8_t>* own =
        k < map.layerPalettes.size() && map.layerPalettes[k] && map.layerPalettes[k]->size() >= 4096 * 4
            ? map.layerPalettes[k]
            : nullptr;
    const bool brush = int32_t(k) == map.brushLayer && map.brushParams.BrushW != 0;
    const std::vector<uint8_t>& colours = own ? *own : palette;
    const uint32_t tint = k < map.tint.size() ? map.tint[k] : kNoTint;
    const float layerFactor = bottom || o >= 0.999f ? 1.0f : o;
    if ((McHasAlpha(colours) || tint != kNoTint) && MapLayerArtOverlaps(layers[k])) {
      // The cells' art overlaps and some colours are partly clear: each tile
      // is laid over the cells drawn before it, a run of target rows of one
      // copper line at a time, then the layer over what lies below.
      std::vector<uint32_t> words;
      for (int32_t j0 = 0; j0 < h;) {
        const uint32_t* line = own ? nullptr : copperLine(j0);
        int32_t j1 = j0 + 1;
        while (j1 < h && (own ? nullptr : copperLine(j1)) == line) ++j1;
        uint32_t table[256] = {};
        // The see-through entry stays 0, whose alpha of 0 marks a pixel where nothing is drawn.
        // The others carry the palette's alpha in the top byte, through the tint.
        for (uint32_t n = 0; n < 256; ++n)
          if (n != see)
            table[n] = TintedColour((colourOf(colours, line, n) & 0xFFFFFFu) | uint32_t(McAlpha(colours, n)) << 24, tint);
        // The last row is included in the rectangle, hence the - 1. `words` starts at row j0,
        // which is why `at` adds j0 rows below.
        McColourWords(map, IntRect{rect.x0, rect.y0 + j0, rect.x1, rect.y0 + j1 - 1}, table, words);
        for (size_t t = 0; t < words.size(); ++t) {
          const size_t at = size_t(j0) * size_t(w) + t;
          uint32_t c = words[t] | 0xFF000000u;
          const uint32_t a = words[t] >> 24;
          // Opacity and alpha multiply: a layer at 0.5 with an alpha of 128 covers by about 0.25.
          float f = layerFactor * float(a) / 255.0f;
          uint16_t b = 0;
          if (brush && McBrushNumber(map, cx0 + int64_t(at % size_t(w)) * step, cy0 + int64_t(at / size_t(w)) * step, b)) {
            const uint32_t bc = colourOf(colours, line, b);
            // The brush is mixed with the layer's own pixel where there is one and shows unmixed
            // where the layer is empty. Its colour's alpha is not used, just the layer's opacity.
            c = a ? McMix(c, bc, map.brushParams.BrushMix) : bc;
            f = layerFactor;
          } else if (a == 0) {
            continue;
          }
          out[at] = f >= 0.999f ? c : McBlend(c, out[at], f);
        }
        j0 = j1;
      }
      continue;
    }
    // With `visible` left on for layer k alone, these numbers are its own. Art that doesn't
    // overlap has at most one tile under a pixel, so its alpha can be applied afterwards.
    McNumbers(map, rect, numbers);
    for (size_t t = 0; t < out.size(); ++t) {
      const uint32_t* line = own ? nullptr : copperLine(int32_t(t / size_t(w)));
      uint16_t b = 0;
      const bool brushed =
          brush && McBrushNumber(map, cx0 + int64_t(t % size_t(w)) * step, cy0 + int64_t(t / size_t(w)) * step, b);
      // Neither the layer nor the brush draws here, so what lies below stays.
      if (numbers[t] == see && !brushed) continue;
      uint32_t c = 0;
      float f = layerFactor;
      if (!brushed) {
        const uint32_t shade = TintedColour((colourOf(colours, line, numbers[t]) & 0xFFFFFFu) |
                                                uint32_t(McAlpha(colours, numbers[t])) << 24,
                                            tint);
        c = shade | 0xFF000000u;
        f *= float(shade >> 24) / 255.0f;
      } else if (numbers[t] == see) {
        c = colourOf(colours, line, b);
      } else {
        c = McMix(colourOf(colours, line, numbers[t]), colourOf(colours, line, b), map.brushParams.BrushMix);
      }
      // A factor this near 1 replaces the pixel outright, which saves the blend and its rounding.
      out[t] = f >= 0.999f ? c : McBlend(c, out[t], f);
    }
  }
  for (size_t i = 0; i < layers.size(); ++i) layers[i].visible = shown[i];
}

// Brings the held picture to the new origin and size and returns the part of the view that
// changed. `redraw` is the part whose contents changed; null means that nothing held can be
// trusted and draws it all. A view without pixels sets the step to 0, which matches no later step
// and so forces a full draw.
IntRect UpdateMapViewPicture(MapOnProcessor& map, MapViewPicture& picture, int32_t width, int32_t height,
                             const IntRect* redraw) {
  MapViewPicture& p = picture;
  const IntRect view{0, 0, width - 1, height - 1};
  if (width < 1 || height < 1) {
    p.step = 0;
    return IntRect{};
  }
  const int64_t step = std::max<uint32_t>(map.params.Step, 1);
  const int64_t ox = map.params.OriginX, oy = map.params.OriginY;
  // New pixel (i, j) shows what held pixel (i + dx, j + dy) shows.
  const int64_t dx = (ox - p.originX) / step, dy = (oy - p.originY) / step;
  // The move must be a whole number of steps. With a step of 4 and a move of 6, the held pixels
  // were read from canvas pixels the new view doesn't read.
  const bool held = redraw && p.step == uint32_t(step) && p.pixels.size() == size_t(p.width) * size_t(p.height) &&
                    (ox - p.originX) % step == 0 && (oy - p.originY) % step == 0;
  // The new columns that the held picture covers, with the end left out: 100 wide with dx = 2
  // keeps columns 0 to 97.
  const int64_t i0 = std::max<int64_t>(0, -dx), i1 = std::min<int64_t>(width, p.width - dx);
  const int64_t j0 = std::max<int64_t>(0, -dy), j1 = std::min<int64_t>(height, p.height - dy);
  // Writes with rows of the new width, so `pixels` must already be laid out at the new size when
  // this is called.
  const auto drawPart = [&](const IntRect& r) {
    const IntRect c = r.Intersect(view);
    if (c.Empty()) return;
    DrawMapOnProcessor(map, c, p.part);
    // A refused draw gives no pixels; zeros stand in, so the copy has its full source.
    if (p.part.size() != size_t(c.Width()) * size_t(c.Height())) p.part.assign(size_t(c.Width()) * size_t(c.Height()), 0);
    for (int32_t j = 0; j < c.Height(); ++j)
      std::copy_n(p.part.data() + size_t(j) * size_t(c.Width()), size_t(c.Width()),
                  p.pixels.data() + size_t(c.y0 + j) * size_t(width) + size_t(c.x0));
  };
  if (!held || i0 >= i1 || j0 >= j1) {
    DrawMapOnProcessor(map, view, p.pixels);
    // Fills with zeros when the draw was refused and gave an empty picture.
    p.pixels.resize(size_t(width) * size_t(height), 0);
    p.width = width, p.height = height, p.originX = ox, p.originY = oy, p.step = uint32_t(step);
    return view;
  }
  // Nothing moved, so the changed part alone is drawn and reported.
  if (dx == 0 && dy == 0 && width == p.width && height == p.height) {
    const IntRect c = redraw->Intersect(view);
    drawPart(c);
    return c;
  }
  // Copied into a second buffer, because the rows overlap and may have another width. Swapping
  // keeps both buffers for the next scroll. Pixels outside the kept part hold old values until the
  // strips are drawn.
  p.spare.resize(size_t(width) * size_t(height));
  for (int64_t j = j0; j < j1; ++j)
    std::copy_n(p.pixels.data() + size_t(j + dy) * size_t(p.width) + size_t(i0 + dx), size_t(i1 - i0),
                p.spare.data() + size_t(j) * size_t(width) + size_t(i0));
  p.pixels.swap(p.spare);
  // The strips are worked out from the held size, so the new size is stored after them. `redraw`
  // comes last, as the shifted pixels there are out of date.
  for (const IntRect& strip : StripsIntoView(dx, dy, width, height, p.width, p.height)) drawPart(strip);
  drawPart(*redraw);
  p.width = width, p.height = height, p.originX = ox, p.originY = oy;
  return view;
}

// Finds what a shifted picture leaves uncovered. The kept part is x0 to x1 by y0 to y1; the strips
// above and below it take the full width and those beside it just its rows, so no pixel is drawn
// twice. At 100 x 50 with dx = 2 and an equal held size, the one strip is columns 98 to 99. A
// shift past the whole view clamps to a single strip covering all of it.
std::vector<IntRect> StripsIntoView(int64_t dx, int64_t dy, int32_t width, int32_t height, int32_t heldWidth,
                                    int32_t heldHeight) {
  const int32_t x0 = int32_t(std::clamp<int64_t>(-dx, 0, width));
  const int32_t x1 = int32_t(std::clamp<int64_t>(std::min<int64_t>(width, heldWidth - dx), 0, width)) - 1;
  const int32_t y0 = int32_t(std::clamp<int64_t>(-dy, 0, height));
  const int32_t y1 = int32_t(std::clamp<int64_t>(std::min<int64_t>(height, heldHeight - dy), 0, height)) - 1;
  std::vector<IntRect> strips;
  for (const IntRect& r : {IntRect{0, 0, width - 1, y0 - 1}, IntRect{0, y1 + 1, width - 1, height - 1},
                           IntRect{0, y0, x0 - 1, y1}, IntRect{x1 + 1, y0, width - 1, y1}})
    if (!r.Empty()) strips.push_back(r);
  return strips;
}

}  // namespace qrl
