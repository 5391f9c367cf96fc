#include "render/map_cpu.h"

#include <algorithm>
#include <cmath>

#include "base/worker_pool.h"
#include "document/layer_placement.h"

namespace qrl {
namespace {

int64_t McFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t McMod(int64_t a, int64_t n) {
  const int64_t r = a % n;
  return r < 0 ? r + n : r;
}

uint32_t McColour(const std::vector<uint8_t>& palette, uint32_t n) {
  n = std::min<uint32_t>(n, 4095);
  const uint8_t* c = palette.data() + size_t(n) * 4;
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u;
}

uint32_t McChecker(int64_t x, int64_t y) {
  const uint32_t g = (((x ^ y) >> 3) & 1) != 0 ? 204u : 158u;
  return g | g << 8 | g << 16 | 0xFF000000u;
}

// Whether the cell under canvas pixel (x, y) of layer `index` holds a tile it
// can draw (the question the bottom map pass asks of empty pixels).
struct McHolds {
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
      if (wrapX) lx = McMod(lx, tw * g.width);
      if (wrapY) ly = McMod(ly, th * g.height);
      c = MapCell{int32_t(std::clamp<int64_t>(McFloorDiv(lx, tw), -1, g.width)),
                  int32_t(std::clamp<int64_t>(McFloorDiv(ly, th), -1, g.height))};
    } else {
      c = g.shape.PixelToCell(g.tileWidth, g.tileHeight, g.height, int32_t(std::clamp<int64_t>(lx, INT32_MIN, INT32_MAX)),
                              int32_t(std::clamp<int64_t>(ly, INT32_MIN, INT32_MAX)));
      if (wrapX || wrapY) c = MapCell{int32_t(McMod(c.x, g.width)), int32_t(McMod(c.y, g.height))};
    }
    if (!g.Contains(c.x, c.y)) return false;
    const size_t i = size_t(c.y) * size_t(g.width) + size_t(c.x);
    if (i >= g.cells.size()) return false;
    const TileCell& cell = g.cells[i];
    return cell.tile >= 0 && cell.tile < count;
  }
};

McHolds McHoldsOf(const std::vector<MapLayerInfo>& layers, const std::vector<LayerSheet>& sheets, int32_t index) {
  McHolds h;
  if (index < 0 || size_t(index) >= layers.size() || size_t(index) >= sheets.size()) return h;
  const MapLayerInfo& layer = layers[size_t(index)];
  const LayerSheet& sheet = sheets[size_t(index)];
  if (!sheet.pixels) return h;
  h.grid = &layer.map;
  const int32_t aw = layer.map.ArtWidth(), ah = layer.map.ArtHeight();
  if (aw < 1 || ah < 1) return h;
  h.count = int64_t(sheet.width / aw) * int64_t(sheet.height / ah);
  int32_t sx = 0, sy = 0;
  MapLayerOffset(layers, index, sx, sy);
  h.sx = sx;
  h.sy = sy;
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
  const int32_t span = int32_t((int64_t(w) - 1) * step + 1);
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

// The empty map space of the bottom pass at target pixel (i, j) of the rectangle.
uint32_t McEmpty(const MapOnProcessor& map, const McHolds& holds, int64_t x, int64_t y) {
  const MapParams& p = map.params;
  const bool has = holds.At(x, y);
  if (!has && (p.ShowChecker & 4u)) {
    const uint32_t e = p.EmptyColour;
    return (e & 0xFFFFFFu) | 0xFF000000u;
  }
  if ((p.ShowChecker & 1u) || (!has && (p.ShowChecker & 2u))) return McChecker(x, y);
  return McColour(*map.palette, map.seeThrough);
}

uint32_t McBlend(uint32_t src, uint32_t dst, float f) {
  uint32_t out = 0xFF000000u;
  for (int c = 0; c < 24; c += 8) {
    const float s = float((src >> c) & 255u) / 255.0f, d = float((dst >> c) & 255u) / 255.0f;
    const float v = s * f + d * (1.0f - f);
    out |= uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) << c;
  }
  return out;
}

}  // namespace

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
  bool blended = false;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i].visible) continue;
    if (first < 0) first = int32_t(i);
    const float o = i < map.opacity.size() ? map.opacity[i] : 1.0f;
    if (o < 0.999f && (map.background || int32_t(i) != first)) blended = true;
    if (i < map.layerPalettes.size() && map.layerPalettes[i]) blended = true;
  }
  const McHolds holds = map.background || first < 0 ? McHolds{} : McHoldsOf(layers, *map.sheets, first);
  const int64_t cx0 = p.OriginX + int64_t(rect.x0) * step, cy0 = p.OriginY + int64_t(rect.y0) * step;
  const auto background = [&](int32_t i, int32_t j) { return McEmpty(map, holds, cx0 + i * step, cy0 + j * step); };

  std::vector<uint16_t> numbers;
  const uint16_t see = map.seeThrough;
  const std::vector<uint8_t>& palette = *map.palette;
  if (!blended) {
    McNumbers(map, rect, numbers);
    ParallelFor(h, 16, [&](int j0, int j1) {
      for (int j = j0; j < j1; ++j) {
        const uint16_t* n = numbers.data() + size_t(j) * size_t(w);
        uint32_t* o = out.data() + size_t(j) * size_t(w);
        for (int32_t i = 0; i < w; ++i) o[i] = n[i] == see ? background(i, j) : McColour(palette, n[i]);
      }
    });
    return;
  }
  // Layers of their own opacity: one layer at a time, blended over what lies
  // below as the graphics card blends passes.
  std::vector<bool> shown(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) shown[i] = layers[i].visible;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) out[size_t(j) * size_t(w) + size_t(i)] = background(i, j);
  for (size_t k = 0; k < layers.size(); ++k) {
    if (!shown[k]) continue;
    for (size_t i = 0; i < layers.size(); ++i) layers[i].visible = i == k;
    McNumbers(map, rect, numbers);
    const bool bottom = !map.background && int32_t(k) == first;
    const float o = k < map.opacity.size() ? std::clamp(map.opacity[k], 0.0f, 1.0f) : 1.0f;
    const std::vector<uint8_t>* own =
        k < map.layerPalettes.size() && map.layerPalettes[k] && map.layerPalettes[k]->size() >= 4096 * 4
            ? map.layerPalettes[k]
            : nullptr;
    for (size_t t = 0; t < out.size(); ++t) {
      if (numbers[t] == see) continue;
      const uint32_t c = McColour(own ? *own : palette, numbers[t]);
      out[t] = bottom || o >= 0.999f ? c : McBlend(c, out[t], o);
    }
  }
  for (size_t i = 0; i < layers.size(); ++i) layers[i].visible = shown[i];
}

}  // namespace qrl
