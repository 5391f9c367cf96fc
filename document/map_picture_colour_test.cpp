// Maps drawn in colour: where the art of a layer's cells overlaps, a partly
// clear tile pixel is laid over what the same layer's earlier cells drew (as
// Tiled draws each tile source over, in drawing order), on every shape, with
// offsets, per-line scrolls and repeats; opaque colours and square grids of
// ordinary tiles draw as their colour numbers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/map_picture.h"
#include "palette/copper.h"

namespace qrl {
namespace {

constexpr uint8_t kMcSee = 0;

struct McRandom {
  uint32_t s;
  uint32_t Below(uint32_t n) {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  }
};

// 256 colours, numbers 16 and up partly clear (alphas 60, 120, 127 and
// others), a few of alpha 0.
void McColours(std::vector<Rgb>& colours, std::vector<uint8_t>& alpha) {
  colours.clear();
  alpha.assign(256, 255);
  for (int i = 0; i < 256; ++i) colours.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 5)});
  for (size_t k = 16; k < 256; ++k) alpha[k] = uint8_t(k % 4 == 0 ? 60 : k % 4 == 1 ? 120 : k % 4 == 2 ? 127 : k);
  alpha[19] = 0;
}

struct McCase {
  const char* name;
  MapShape shape;
  int32_t tileW, tileH, artW, artH;
  int32_t offsetX = 0, offsetY = 0;
};

MapShape McShape(uint8_t kind, uint8_t axis = 0, uint8_t index = 0, int32_t side = 0) {
  MapShape s;
  s.kind = kind;
  s.staggerAxis = axis;
  s.staggerIndex = index;
  s.hexSide = side;
  return s;
}

const McCase kMcCases[] = {
    {"square, tall art", McShape(MapShape::kSquare), 16, 16, 16, 40},
    {"square, wide and tall art", McShape(MapShape::kSquare), 12, 12, 30, 20, 5, -9},
    {"isometric, tall art", McShape(MapShape::kIsometric), 32, 16, 32, 32},
    {"isometric, offset", McShape(MapShape::kIsometric), 32, 16, 32, 40, -7, 11},
    {"staggered rows", McShape(MapShape::kStaggered, 0, 1), 32, 16, 32, 32},
    {"staggered columns", McShape(MapShape::kStaggered, 1, 0), 16, 16, 24, 24},
    {"hexagonal, turned tiles", McShape(MapShape::kHexagonal, 0, 1, 8), 16, 16, 16, 16},
};

// A layer of 6 x 6 random cells (some empty, flips, turns, banks 0-3 of 16
// colours) and a sheet of 4 x 2 tiles of numbers 1-63 with see-through holes.
void McLayer(const McCase& c, uint32_t seed, MapLayerInfo& layer, std::vector<uint8_t>& sheet, int32_t& sw,
             int32_t& sh) {
  McRandom r{seed};
  TileMap& g = layer.map;
  g.tileWidth = c.tileW;
  g.tileHeight = c.tileH;
  g.artWidth = c.artW;
  g.artHeight = c.artH;
  g.bankSize = 16;
  g.shape = c.shape;
  g.Reset(6, 6);
  for (TileCell& cell : g.cells) {
    cell = TileCell{};
    cell.tile = r.Below(7) == 0 ? -1 : int32_t(r.Below(8));
    cell.flipX = uint8_t(r.Below(2));
    cell.flipY = uint8_t(r.Below(2));
    cell.turn = c.shape.kind == MapShape::kHexagonal ? uint8_t(r.Below(4)) : uint8_t(r.Below(3) == 0);
    cell.bank = uint8_t(r.Below(4));
  }
  layer.scrollX = c.offsetX;
  layer.scrollY = c.offsetY;
  sw = c.artW * 4;
  sh = c.artH * 2;
  sheet.resize(size_t(sw) * size_t(sh));
  for (uint8_t& v : sheet) v = r.Below(6) == 0 ? kMcSee : uint8_t(1 + r.Below(15));
}

// The layer drawn as Tiled draws it, worked out the long way: each cell on
// its own (its colour numbers as FlattenMapLayers draws a map of that one
// cell), in drawing order (by the top of the cell's origin, then its left,
// then its place in the grid), laid over the cells before it.
std::vector<uint32_t> McReference(const MapLayerInfo& layer, int32_t w, int32_t h, const LayerSheet& sheet,
                                  const std::vector<Rgb>& colours, const std::vector<uint8_t>& alpha) {
  const TileMap& g = layer.map;
  struct Placed {
    int64_t y, x;
    int32_t cx, cy;
  };
  std::vector<Placed> order;
  for (int32_t cy = 0; cy < g.height; ++cy)
    for (int32_t cx = 0; cx < g.width; ++cx) {
      const MapPixel o = g.shape.CellOrigin(g.tileWidth, g.tileHeight, g.height, cx, cy);
      order.push_back({o.y, o.x, cx, cy});
    }
  std::stable_sort(order.begin(), order.end(),
                   [](const Placed& a, const Placed& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
  std::vector<uint8_t> numbers;
  for (const Placed& p : order) {
    MapLayerInfo one = layer;
    for (int32_t cy = 0; cy < g.height; ++cy)
      for (int32_t cx = 0; cx < g.width; ++cx)
        if (cx != p.cx || cy != p.cy) one.map.Set(cx, cy, EmptyTileCell());
    FlattenMapLayers({one}, w, h, {sheet}, kMcSee, numbers);
    for (size_t k = 0; k < out.size(); ++k) {
      const uint8_t n = numbers[k];
      if (n == kMcSee) continue;
      const uint32_t c = PackRgba(colours[n], alpha[n]);
      out[k] = alpha[n] == 255 ? c : alpha[n] == 0 ? out[k] : SourceOver(c, out[k]);
    }
  }
  return out;
}

std::string McFirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t w) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "(%d, %d): %08x against %08x", int(i % size_t(w)), int(i / size_t(w)), a[i],
                    b[i]);
      return text;
    }
  return "";
}

TEST(MapPictureColour, OverlappingPartlyClearTilesAreLaidOverTheSameLayersEarlierCells) {
  std::vector<Rgb> colours;
  std::vector<uint8_t> alpha;
  McColours(colours, alpha);
  uint32_t table[256] = {};
  for (size_t n = 1; n < 256; ++n) table[n] = PackRgba(colours[n], alpha[n]);
  for (const McCase& c : kMcCases) {
    SCOPED_TRACE(c.name);
    MapLayerInfo layer;
    std::vector<uint8_t> sheet;
    int32_t sw = 0, sh = 0;
    McLayer(c, 9, layer, sheet, sw, sh);
    ASSERT_TRUE(MapLayerArtOverlaps(layer));
    const MapPixel size = c.shape.PixelSize(c.tileW, c.tileH, layer.map.width, layer.map.height);
    const int32_t w = int32_t(size.x) + 8, h = int32_t(size.y) + 8;
    const LayerSheet ls{&sheet, sw, sh};
    const std::vector<uint32_t> expected = McReference(layer, w, h, ls, colours, alpha);

    // The flattened picture in colour and the window drawing agree with it.
    MapLayerColours shown;
    shown.own = {colours};
    shown.ownSeeThrough = {kMcSee};
    shown.alpha = {alpha};
    std::vector<uint32_t> flat, window;
    ASSERT_TRUE(FlattenMapLayersInColour({layer}, w, h, {ls}, colours, kMcSee, shown, flat));
    EXPECT_EQ(McFirstDifference(flat, expected, w), "");
    DrawMapLayersInColour({layer}, 0, 0, w, h, {ls}, kMcSee, table, window);
    EXPECT_EQ(McFirstDifference(window, expected, w), "");
    // A window elsewhere shows the same pixels.
    DrawMapLayersInColour({layer}, 13, 7, w - 20, h - 10, {ls}, kMcSee, table, window);
    int32_t moved = 0;
    for (int32_t y = 0; y < h - 10; ++y)
      for (int32_t x = 0; x < w - 20; ++x)
        moved += window[size_t(y * (w - 20) + x)] != expected[size_t((y + 7) * w + x + 13)];
    EXPECT_EQ(moved, 0);

    // Some pixels are a blend of two cells of the layer: neither cell's colour.
    int32_t twoCells = 0;
    std::vector<uint8_t> top;
    FlattenMapLayers({layer}, w, h, {ls}, kMcSee, top);
    for (size_t k = 0; k < flat.size(); ++k)
      twoCells += top[k] != kMcSee && alpha[top[k]] != 255 && alpha[top[k]] != 0 &&
                  flat[k] != PackRgba(colours[top[k]], alpha[top[k]]);
    EXPECT_GT(twoCells, 20);

    // With opaque colours the colour drawing is the number drawing's colours.
    uint32_t opaque[256] = {};
    for (size_t n = 1; n < 256; ++n) opaque[n] = PackRgba(colours[n], 255);
    DrawMapLayersInColour({layer}, 0, 0, w, h, {ls}, kMcSee, opaque, window);
    int32_t wrong = 0;
    for (size_t k = 0; k < window.size(); ++k)
      wrong += window[k] != (top[k] == kMcSee ? 0u : opaque[top[k]]);
    EXPECT_EQ(wrong, 0);
  }
}

// Per-line scrolls and hidden lines move the blended layer as they move the
// plain one: each line shows the line of the layer's colour drawing that its
// scroll says; a repeating layer shows, over one period, what a grid of
// 3 x 3 copies of its cells shows around the middle copy.
TEST(MapPictureColour, CopperLinesAndRepeatsPlaceTheBlendedLayer) {
  std::vector<Rgb> colours;
  std::vector<uint8_t> alpha;
  McColours(colours, alpha);
  uint32_t table[256] = {};
  for (size_t n = 1; n < 256; ++n) table[n] = PackRgba(colours[n], alpha[n]);
  for (const McCase& c : {kMcCases[0], kMcCases[2], kMcCases[4]}) {
    SCOPED_TRACE(c.name);
    MapLayerInfo layer;
    std::vector<uint8_t> sheet;
    int32_t sw = 0, sh = 0;
    McLayer(c, 21, layer, sheet, sw, sh);
    const LayerSheet ls{&sheet, sw, sh};
    const MapPixel size = c.shape.PixelSize(c.tileW, c.tileH, layer.map.width, layer.map.height);
    const int32_t w = int32_t(size.x), h = int32_t(size.y);
    constexpr int32_t kMargin = 20;
    std::vector<uint32_t> whole, ours;
    DrawMapLayersInColour({layer}, -kMargin, -kMargin, w + 2 * kMargin, h + 2 * kMargin, {ls}, kMcSee, table, whole);
    CopperList copper;
    copper.changes = {CopperChange::LayerChange(h / 4, CopperKind::ScrollAcross, 0, 5),
                      CopperChange::LayerChange(h / 4, CopperKind::ScrollDown, 0, -3),
                      CopperChange::LayerChange(h / 2, CopperKind::ScrollAcross, 0, -9),
                      CopperChange::LayerChange(h * 3 / 4, CopperKind::Hide, 0, 1)};
    DrawMapLayersInColour({layer}, 0, 0, w, h, {ls}, kMcSee, table, ours, &copper);
    const std::vector<CopperLayerLine> lines = CopperLayerLines(copper, 0, h);
    int32_t wrong = 0, blended = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const CopperLayerLine l = lines[size_t(y)];
        const uint32_t want =
            l.hidden ? 0u : whole[size_t((y + l.down + kMargin) * (w + 2 * kMargin) + x + l.across + kMargin)];
        const uint32_t got = ours[size_t(y * w + x)];
        wrong += got != want;
        blended += (got >> 24) != 0 && (got >> 24) != 255;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(blended, w * h / 8);

    // Repeating.
    MapLayerInfo repeating = layer;
    repeating.wrap = true;
    repeating.wrapAxes = 3;
    DrawMapLayersInColour({repeating}, 0, 0, w, h, {ls}, kMcSee, table, ours);
    MapLayerInfo copies = layer;
    copies.map.Reset(layer.map.width * 3, layer.map.height * 3);
    for (int32_t y = 0; y < copies.map.height; ++y)
      for (int32_t x = 0; x < copies.map.width; ++x)
        copies.map.Set(x, y, layer.map.At(x % layer.map.width, y % layer.map.height));
    const TileMap& g = layer.map;
    const MapPixel o1 = g.shape.CellOrigin(g.tileWidth, g.tileHeight, g.height, 0, 0);
    const MapPixel o2 = g.shape.CellOrigin(g.tileWidth, g.tileHeight, copies.map.height, g.width, g.height);
    copies.scrollX = int32_t(o2.x - o1.x);
    copies.scrollY = int32_t(o2.y - o1.y);
    std::vector<uint32_t> expected;
    DrawMapLayersInColour({copies}, 0, 0, w, h, {ls}, kMcSee, table, expected);
    EXPECT_EQ(McFirstDifference(ours, expected, w), "");
  }
}

}  // namespace
}  // namespace qrl
