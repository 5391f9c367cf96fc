// Maps drawn as colour numbers: orientations and banks, repeats, column
// scroll, copper lines, tall tiles, the shapes against an outside judge of the
// grid formulas (tilemap/tests/grid_judge.py), and the repeating layer image.
#include "document/map_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_pool.h"
#include "document/column_scroll.h"
#include "document/layer_placement.h"
#include "tilemap/orientation.h"

namespace qrl {
namespace {

constexpr uint8_t kMpSee = 0;

// A sheet of `count` tiles of w x h in one row; pixel (x, y) of tile k is
// value(k, x, y).
struct MpSheet {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  MpSheet(int32_t w, int32_t h, int32_t count, const std::function<uint8_t(int32_t, int32_t, int32_t)>& value)
      : pixels(size_t(w * count * h)), width(w * count), height(h) {
    for (int32_t k = 0; k < count; ++k)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pixels[size_t(y * width + k * w + x)] = value(k, x, y);
  }
  LayerSheet Sheet() const { return LayerSheet{&pixels, width, height}; }
};

TileMap MpGrid(int32_t cols, int32_t rows, int32_t tw, int32_t th, MapShape shape = {}) {
  TileMap map;
  map.tileWidth = tw;
  map.tileHeight = th;
  map.shape = shape;
  map.Reset(cols, rows);
  return map;
}

MapLayerInfo MpLayerOf(const TileMap& map) {
  MapLayerInfo layer;
  layer.map = map;
  return layer;
}

uint8_t MpAt(const std::vector<uint8_t>& p, int32_t width, int32_t x, int32_t y) { return p[size_t(y * width + x)]; }

// Tile 0 is 4 x 4 with pixel (x, y) = 10 + 4y + x.
const MpSheet kMpNumbered(4, 4, 1, [](int32_t, int32_t x, int32_t y) { return uint8_t(10 + 4 * y + x); });

TEST(MapPicture, OrientationsReadTheTileAsTurnedThenMirrored) {
  struct Case { const char* name; uint8_t flipX, flipY, turn; std::vector<uint8_t> topRow; };
  const Case cases[] = {
      {"as it is", 0, 0, 0, {10, 11, 12, 13}},
      {"mirrored across", 1, 0, 0, {13, 12, 11, 10}},
      {"mirrored down", 0, 1, 0, {22, 23, 24, 25}},
      {"both mirrors", 1, 1, 0, {25, 24, 23, 22}},
      {"turned", 0, 0, 1, {22, 18, 14, 10}},
      {"turned, mirrored across", 1, 0, 1, {10, 14, 18, 22}},
      {"turned, mirrored down", 0, 1, 1, {25, 21, 17, 13}},
      {"turned, both mirrors", 1, 1, 1, {13, 17, 21, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileMap map = MpGrid(2, 1, 4, 4);
    TileCell cell{0, c.flipX, c.flipY, 0, c.turn};
    map.Set(1, 0, cell);
    std::vector<uint8_t> out;
    RenderLayerMap(map, kMpNumbered.pixels, 4, 4, kMpSee, out, 8, 4);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.begin() + 8), c.topRow);
    EXPECT_EQ(MpAt(out, 8, 0, 0), kMpSee);  // the empty cell

    // Flattened and in the 16-bit window the square grid is read cell by
    // cell; every pixel agrees with the layer picture.
    std::vector<uint8_t> flat;
    FlattenMapLayers({MpLayerOf(map)}, 8, 4, {kMpNumbered.Sheet()}, kMpSee, flat);
    EXPECT_EQ(flat, out);
    std::vector<uint16_t> wide;
    DrawMapLayersIndexed({MpLayerOf(map)}, 0, 0, 8, 4, {kMpNumbered.Sheet()}, kMpSee, wide);
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), wide);
  }
}

// A sheet of more tiles than the flattening keeps turned copies of: tiles
// are read through their orientation in the sheet, with the same result.
TEST(MapPicture, SheetsOfVeryManyTilesDrawTheSame) {
  const MpSheet many(2, 2, 512 * 512, [](int32_t k, int32_t x, int32_t y) {
    return uint8_t((k + x * 3 + y * 5) % 9 == 0 ? kMpSee : 1 + (k * 7 + x + 2 * y) % 200);
  });
  TileMap map = MpGrid(6, 4, 2, 2);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      TileCell cell{(x * 40503 + y * 9973) % (512 * 512), 0, 0, uint8_t((x + y) % 2)};
      SetCellOrientation(cell, x + y);
      map.Set(x, y, cell);
    }
  std::vector<uint8_t> picture, flat(96, 55);
  RenderLayerMap(map, many.pixels, many.width, many.height, kMpSee, picture, 12, 8);
  FlattenMapLayers({MpLayerOf(map)}, 12, 8, {many.Sheet()}, kMpSee, flat);
  EXPECT_EQ(flat, picture);
  std::vector<uint16_t> wide;
  DrawMapLayersIndexed({MpLayerOf(map)}, 0, 0, 12, 8, {many.Sheet()}, kMpSee, wide);
  EXPECT_EQ(wide, std::vector<uint16_t>(picture.begin(), picture.end()));
}

TEST(MapPicture, TurnOnATileThatIsNotSquareIsIgnored) {
  const MpSheet sheet(16, 8, 1, [](int32_t, int32_t x, int32_t y) { return uint8_t(1 + x + 16 * y); });
  for (const MapShape shape : {MapShape{}, MapShape{MapShape::kStaggered, 0, 0, 0}}) {
    SCOPED_TRACE(MapShapeName(shape.kind));
    TileMap turned = MpGrid(2, 2, 16, 8, shape), plain = turned;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) {
        turned.Set(x, y, TileCell{0, 1, 0, 0, 1});
        plain.Set(x, y, TileCell{0, 1, 0, 0, 0});
      }
    std::vector<uint8_t> a, b;
    RenderLayerMap(turned, sheet.pixels, sheet.width, sheet.height, kMpSee, a, 40, 24);
    RenderLayerMap(plain, sheet.pixels, sheet.width, sheet.height, kMpSee, b, 40, 24);
    EXPECT_EQ(a, b);
    // Square: cell (0, 0) mirrored across. Staggered: cell (0, 1), shifted
    // half a cell, is drawn whole over it from there.
    EXPECT_EQ(MpAt(a, 40, 8, 4), shape.kind == MapShape::kSquare ? 1 + 7 + 16 * 4 : 1 + 15);
  }
}

TEST(MapPicture, BanksWrapIn8BitsAndReachPast255In16Bits) {
  // Colour 200 and a see-through pixel, in bank 4 of 16 colours.
  const MpSheet sheet(2, 1, 1, [](int32_t, int32_t x, int32_t) { return uint8_t(x == 0 ? 200 : kMpSee); });
  TileMap map = MpGrid(1, 1, 2, 1);
  map.bankSize = 16;
  map.Set(0, 0, TileCell{0, 0, 0, 4});
  MapLayerInfo below = MpLayerOf(map), above = MpLayerOf(map);
  below.map.Set(0, 0, TileCell{0, 0, 0, 0});
  std::vector<uint8_t> flat;
  FlattenMapLayers({below, above}, 2, 1, {sheet.Sheet(), sheet.Sheet()}, kMpSee, flat);
  EXPECT_EQ(flat, (std::vector<uint8_t>{8, kMpSee}));  // 264 modulo 256; see-through is never offset
  std::vector<uint8_t> picture;
  RenderLayerMap(map, sheet.pixels, 2, 1, kMpSee, picture, 2, 1);
  EXPECT_EQ(picture, (std::vector<uint8_t>{8, kMpSee}));
  std::vector<uint16_t> wide;
  DrawMapLayersIndexed({below, above}, 0, 0, 2, 1, {sheet.Sheet(), sheet.Sheet()}, kMpSee, wide);
  EXPECT_EQ(wide, (std::vector<uint16_t>{264, kMpSee}));
  above.map.Set(0, 0, TileCell{0, 0, 0, 255});
  above.map.bankSize = 255;
  DrawMapLayersIndexed({above}, 0, 0, 2, 1, {sheet.Sheet()}, kMpSee, wide);
  EXPECT_EQ(wide[0], 4095);
}

TEST(MapPicture, LayersAreLeftOutWhenHiddenSeeThroughOrWithoutSheet) {
  const MpSheet sheet(4, 4, 2, [](int32_t k, int32_t, int32_t) { return uint8_t(k == 0 ? 7 : kMpSee); });
  TileMap lower = MpGrid(2, 2, 4, 4), clear = MpGrid(2, 2, 4, 4);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      lower.Set(x, y, TileCell{0});
      clear.Set(x, y, TileCell{1});  // all see-through
    }
  std::vector<uint8_t> flat;
  FlattenMapLayers({MpLayerOf(lower), MpLayerOf(clear)}, 8, 8, {sheet.Sheet(), sheet.Sheet()}, kMpSee, flat);
  EXPECT_EQ(flat, std::vector<uint8_t>(64, 7));

  MapLayerInfo hidden = MpLayerOf(lower);
  hidden.visible = false;
  const MpSheet other(4, 4, 1, [](int32_t, int32_t, int32_t) { return uint8_t(9); });
  FlattenMapLayers({hidden, MpLayerOf(lower)}, 8, 8, {other.Sheet(), LayerSheet{}}, kMpSee, flat);
  EXPECT_EQ(flat, std::vector<uint8_t>(64, kMpSee));
  // A tile past the end of the sheet draws nothing.
  TileMap past = MpGrid(1, 1, 4, 4);
  past.Set(0, 0, TileCell{2});
  FlattenMapLayers({MpLayerOf(past)}, 4, 4, {sheet.Sheet()}, kMpSee, flat);
  EXPECT_EQ(flat, std::vector<uint8_t>(16, kMpSee));
}

// Tile k of 8 x 8 is all colour k + 1: a layer pixel shows which cell it is.
const MpSheet kMpCellColours(8, 8, 16, [](int32_t k, int32_t, int32_t) { return uint8_t(k + 1); });

// A 4 x 2 grid of 8 x 8 cells, cell (x, y) showing tile x + 4y.
TileMap MpNumbered4x2() {
  TileMap map = MpGrid(4, 2, 8, 8);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) map.Set(x, y, TileCell{x + 4 * y});
  return map;
}

TEST(MapPicture, RepeatAcrossOnlyShowsTheLeftEdgeAgainAndNothingBelow) {
  MapLayerInfo layer = MpLayerOf(MpNumbered4x2());
  layer.wrap = true;
  layer.wrapAxes = 1;
  layer.scrollX = 10;
  std::vector<uint8_t> flat;
  FlattenMapLayers({layer}, 64, 32, {kMpCellColours.Sheet()}, kMpSee, flat);
  EXPECT_EQ(MpAt(flat, 64, 0, 0), 2);    // layer x 10: column 1
  EXPECT_EQ(MpAt(flat, 64, 21, 0), 4);   // layer x 31: the last column
  EXPECT_EQ(MpAt(flat, 64, 22, 0), 1);   // layer x 32 is x 0 again
  EXPECT_EQ(MpAt(flat, 64, 54, 15), 5);  // and again at 64, on the second row
  EXPECT_EQ(MpAt(flat, 64, 22, 16), kMpSee);
  EXPECT_EQ(MpAt(flat, 64, 0, 31), kMpSee);

  // The window reads the same, left of the map too.
  std::vector<uint16_t> wide;
  DrawMapLayersIndexed({layer}, -32, 0, 96, 32, {kMpCellColours.Sheet()}, kMpSee, wide);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const int32_t lx = ((x - 32 + 10) % 32 + 32) % 32;
      const uint16_t expected = y < 16 ? uint16_t(1 + lx / 8 + 4 * (y / 8)) : kMpSee;
      ASSERT_EQ(wide[size_t(y * 96 + x)], expected) << x << ", " << y;
    }
}

TEST(MapPicture, ColumnLeftOfZeroUsesTheLastColumnsShift) {
  MapLayerInfo layer = MpLayerOf(MpNumbered4x2());
  layer.wrap = true;
  layer.columnWidth = 16;
  layer.columnScrolls = {0, 0, 0, 8};
  // Window pixels 0-15 lie at positions -16 to -1: column -1, which is
  // column 3 with a shift of 8 (one row of cells down).
  std::vector<uint16_t> wide;
  DrawMapLayersIndexed({layer}, -16, 0, 32, 1, {kMpCellColours.Sheet()}, kMpSee, wide);
  EXPECT_EQ(wide[0], 1 + 2 + 4);   // layer (16, 8): cell (2, 1)
  EXPECT_EQ(wide[15], 1 + 3 + 4);  // layer (31, 8): cell (3, 1)
  EXPECT_EQ(wide[16], 1);          // position 0: column 0, no shift
  // The same through the layer's own scroll when its columns follow it.
  layer.columnsFollow = 1;
  layer.scrollX = -1;
  std::vector<uint8_t> flat;
  FlattenMapLayers({layer}, 2, 1, {kMpCellColours.Sheet()}, kMpSee, flat);
  EXPECT_EQ(flat, (std::vector<uint8_t>{1 + 3 + 4, 1}));  // layer x -1 then 0
}

TEST(MapPicture, TallTilesStandOnTheirCellAndLowerRowsCoverThem) {
  // 16 x 32 tiles: tile 0 top 1, bottom 2; tile 1 top 3 (its left half
  // see-through), bottom 4.
  const MpSheet sheet(16, 32, 2, [](int32_t k, int32_t x, int32_t y) {
    if (k == 0) return uint8_t(y < 16 ? 1 : 2);
    if (y < 16) return uint8_t(x < 8 ? kMpSee : 3);
    return uint8_t(4);
  });
  TileMap map = MpGrid(1, 2, 16, 16);
  map.artWidth = 16;
  map.artHeight = 32;
  map.Set(0, 0, TileCell{0});
  map.Set(0, 1, TileCell{1});
  std::vector<uint8_t> flat;
  FlattenMapLayers({MpLayerOf(map)}, 16, 32, {sheet.Sheet()}, kMpSee, flat);
  EXPECT_EQ(MpAt(flat, 16, 0, 0), 2);    // under the see-through half: the upper tile's bottom
  EXPECT_EQ(MpAt(flat, 16, 8, 0), 3);    // the lower tile reaches 16 pixels up
  EXPECT_EQ(MpAt(flat, 16, 15, 15), 3);
  EXPECT_EQ(MpAt(flat, 16, 0, 16), 4);
  for (uint8_t v : flat) EXPECT_NE(v, 1);  // the top row's overhang is above the map
  // Scrolled down by 16, the overhang shows.
  MapLayerInfo scrolled = MpLayerOf(map);
  scrolled.scrollY = -16;
  FlattenMapLayers({scrolled}, 16, 32, {sheet.Sheet()}, kMpSee, flat);
  EXPECT_EQ(MpAt(flat, 16, 0, 0), 1);
  EXPECT_EQ(MpAt(flat, 16, 0, 16), 2);

  // The layer picture: the overhang on top when the caller asks for room.
  std::vector<uint8_t> picture;
  RenderLayerMap(map, sheet.pixels, sheet.width, sheet.height, kMpSee, picture, 16, 48, 0, 16);
  EXPECT_EQ(MpAt(picture, 16, 0, 0), 1);
  EXPECT_EQ(MpAt(picture, 16, 8, 16), 3);
  EXPECT_EQ(MpAt(picture, 16, 0, 47), 4);
}

TEST(MapPicture, CopperHideChangeRemovesTheLayerFromItsLineDown) {
  const MpSheet sheet(8, 8, 2, [](int32_t k, int32_t, int32_t) { return uint8_t(k + 1); });
  TileMap lower = MpGrid(1, 25, 8, 8), upper = lower;
  for (int32_t y = 0; y < 25; ++y) {
    lower.Set(0, y, TileCell{0});
    upper.Set(0, y, TileCell{1});
  }
  CopperList copper;
  copper.changes = {CopperChange::LayerChange(100, CopperKind::Hide, 1, 1),
                    CopperChange::LayerChange(150, CopperKind::Hide, 1, 0),
                    CopperChange::LayerChange(180, CopperKind::ScrollDown, 1, -200)};
  std::vector<uint8_t> flat;
  FlattenMapLayers({MpLayerOf(lower), MpLayerOf(upper)}, 8, 200, {sheet.Sheet(), sheet.Sheet()}, kMpSee, flat, &copper);
  for (int32_t y : {0, 99, 150, 179}) EXPECT_EQ(MpAt(flat, 8, 3, y), 2) << y;
  for (int32_t y : {100, 149, 180, 199}) EXPECT_EQ(MpAt(flat, 8, 3, y), 1) << y;  // scrolled off its top
  copper.on = false;
  FlattenMapLayers({MpLayerOf(lower), MpLayerOf(upper)}, 8, 200, {sheet.Sheet(), sheet.Sheet()}, kMpSee, flat, &copper);
  EXPECT_EQ(flat, std::vector<uint8_t>(1600, 2));
}

TEST(MapPicture, ImageLayerOnAnIsometricMapIsDrawnSquare) {
  TileMap map = MpNumbered4x2();
  map.shape.kind = MapShape::kIsometric;
  MapLayerInfo image = MpLayerOf(map);
  image.content = ImageLayerPart{};
  std::vector<uint8_t> flat, square;
  FlattenMapLayers({image}, 32, 16, {kMpCellColours.Sheet()}, kMpSee, flat);
  FlattenMapLayers({MpLayerOf(MpNumbered4x2())}, 32, 16, {kMpCellColours.Sheet()}, kMpSee, square);
  EXPECT_EQ(flat, square);
  EXPECT_EQ(MpAt(flat, 32, 31, 15), 8);
  // As a tile layer the same grid is a diamond.
  FlattenMapLayers({MpLayerOf(map)}, 32, 16, {kMpCellColours.Sheet()}, kMpSee, flat);
  EXPECT_NE(flat, square);
}

// The layers read the plain way: each layer drawn whole (or as its
// repeating image) and every output pixel looked up in it, as a reference for
// the cell-by-cell reads and the windows that FlattenMapLayers and
// DrawMapLayersIndexed draw.
std::vector<uint8_t> MpReference(const std::vector<MapLayerInfo>& layers, int32_t width, int32_t height,
                                 const std::vector<LayerSheet>& sheets, const CopperList* copper, int32_t mapX,
                                 int32_t mapY) {
  std::vector<uint8_t> out(size_t(width * height), kMpSee);
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    const LayerSheet& sheet = sheets[i];
    if (!layer.visible || layer.map.cells.empty() || !sheet.pixels) continue;
    TileMap g = layer.map;
    if (layer.IsImageLayer()) g.shape = MapShape{};
    const bool ordinary = g.ArtWidth() == g.tileWidth && g.ArtHeight() == g.tileHeight;
    const bool useImage = layer.wrap && (g.shape.kind != MapShape::kSquare || !ordinary);
    WrappedLayerImage image;
    std::vector<uint8_t> picture;
    const MapPixel size = g.shape.PixelSize(g.tileWidth, g.tileHeight, g.width, g.height);
    const int32_t overX = ordinary ? 0 : std::max(g.ArtWidth() - g.tileWidth, 0);
    const int32_t over = ordinary ? 0 : std::max(g.ArtHeight() - g.tileHeight, 0);
    const int32_t pw = int32_t(size.x) + overX, ph = int32_t(size.y) + over;
    if (useImage)
      image.Draw(g, *sheet.pixels, sheet.width, sheet.height, kMpSee);
    else
      RenderLayerMap(g, *sheet.pixels, sheet.width, sheet.height, kMpSee, picture, pw, ph, 0, over);
    const bool repeatX = layer.wrap && !useImage && (layer.wrapAxes & 1);
    const bool repeatY = layer.wrap && !useImage && (layer.wrapAxes & 2);
    int32_t sx = 0, sy = 0;
    MapLayerOffset(layers, int32_t(i), sx, sy);
    const int32_t c0 = ColumnScrollOrigin(layers, int32_t(i));
    const std::vector<CopperLayerLine> lines =
        copper ? CopperLayerLines(*copper, int32_t(i), height) : std::vector<CopperLayerLine>{};
    const int32_t n = int32_t(layer.columnScrolls.size()), cw = layer.columnWidth;
    for (int32_t y = 0; y < height; ++y) {
      const CopperLayerLine line = lines.empty() ? CopperLayerLine{} : lines[size_t(y)];
      if (line.hidden) continue;
      for (int32_t x = 0; x < width; ++x) {
        int32_t s = 0;
        if (n > 0 && cw >= 1) {
          const int32_t pos = c0 + mapX + x;
          const int32_t column = pos >= 0 ? pos / cw : -((-pos + cw - 1) / cw);
          s = layer.columnScrolls[size_t(((column % n) + n) % n)];
        }
        int32_t px = mapX + x + sx + line.across, py = mapY + y + sy + line.down + s;
        uint8_t v = kMpSee;
        if (useImage) {
          if (!image.PixelAt(g, px, py, v)) v = kMpSee;
        } else {
          if (repeatX) px = ((px % pw) + pw) % pw;
          if (repeatY) py = ((py % ph) + ph) % ph;
          py += over;
          if (px >= 0 && py >= 0 && px < pw && py < ph) v = picture[size_t(py * pw + px)];
        }
        if (v != kMpSee) out[size_t(y * width + x)] = v;
      }
    }
  }
  return out;
}

TEST(MapPicture, FlattenAndWindowAgreeWithThePlainReading) {
  // Tiles of any size: pixel (x, y) of tile k, some of them see-through.
  const auto tilePixel = [](int32_t k, int32_t x, int32_t y) {
    return uint8_t((x * y) % 7 == 3 ? kMpSee : 1 + (k * 13 + x * 5 + y * 3) % 120);
  };
  struct Grid {
    MapShape shape;
    int32_t tw, th, artW, artH;
  };
  struct Case {
    const char* what;
    std::vector<Grid> grids;
    std::vector<std::pair<int32_t, int32_t>> scrolls;
    bool wrap;
    uint8_t wrapAxes;
  };
  const MapShape square{}, iso{MapShape::kIsometric, 0, 0, 0}, hexRows{MapShape::kHexagonal, 0, 1, 6},
      staggeredColumns{MapShape::kStaggered, 1, 0, 0};
  const Case cases[] = {
      {"isometric over square", {{square, 8, 8, 0, 0}, {iso, 16, 8, 0, 0}}, {{-7, 5}, {3, -2}}, false, 3},
      {"tall tiles, square and staggered", {{square, 16, 16, 16, 24}, {staggeredColumns, 8, 16, 12, 20}},
       {{3, -9}, {-4, 6}}, false, 3},
      {"square 16 x 16 under square 8 x 8", {{square, 16, 16, 0, 0}, {square, 8, 8, 0, 0}}, {{5, -3}, {-2, 4}},
       false, 3},
      {"square 8 x 8 under square 16 x 16", {{square, 8, 8, 0, 0}, {square, 16, 16, 0, 0}}, {{-9, 2}, {3, -6}},
       false, 3},
      {"square repeating down", {{square, 8, 8, 0, 0}}, {{-5, 13}}, true, 2},
      {"square repeating both ways", {{square, 8, 8, 0, 0}}, {{-21, -13}}, true, 3},
      {"hexagonal repeating", {{hexRows, 16, 16, 0, 0}}, {{11, -4}}, true, 1},
      {"isometric tall tiles repeating", {{iso, 16, 8, 16, 16}}, {{-30, 9}}, true, 3},
  };
  CopperList copper;
  copper.changes = {CopperChange::LayerChange(3, CopperKind::ScrollAcross, 0, 2),
                    CopperChange::LayerChange(6, CopperKind::ScrollDown, 1, 3),
                    CopperChange::LayerChange(10, CopperKind::ScrollAcross, 0, -5),
                    CopperChange::LayerChange(20, CopperKind::Hide, 0, 1),
                    CopperChange::LayerChange(24, CopperKind::Hide, 0, 0)};
  // Plain: without column scroll and per-line values, square grids are read
  // a row of cells at a time, the first layer writing every pixel.
  for (size_t pass = 0; pass < 2 * std::size(cases); ++pass) {
    const bool plain = pass >= std::size(cases);
    const Case& c = cases[pass % std::size(cases)];
    SCOPED_TRACE(std::string(c.what) + (plain ? ", plain" : ""));
    std::vector<MapLayerInfo> layers;
    std::vector<MpSheet> sheets;
    for (size_t i = 0; i < c.grids.size(); ++i) {
      const Grid& gr = c.grids[i];
      TileMap map = MpGrid(5, 4, gr.tw, gr.th, gr.shape);
      map.artWidth = gr.artW;
      map.artHeight = gr.artH;
      map.bankSize = 16;
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
          if ((x + 2 * y) % 7 != 6)
            map.Set(x, y, TileCell{(x + 5 * y) % 6, uint8_t(x % 2), uint8_t(y % 2), uint8_t((x + y) % 3), 0});
      MapLayerInfo layer = MpLayerOf(map);
      layer.scrollX = c.scrolls[i].first;
      layer.scrollY = c.scrolls[i].second;
      layer.wrap = c.wrap;
      layer.wrapAxes = c.wrapAxes;
      layer.columnWidth = 4;
      if (!plain) layer.columnScrolls = {3, -2, 0, 5, 1};
      layer.columnsFollow = uint8_t(i);
      layers.push_back(layer);
      sheets.emplace_back(map.ArtWidth(), map.ArtHeight(), 6, tilePixel);
    }
    std::vector<LayerSheet> sheetList;
    for (const MpSheet& sh : sheets) sheetList.push_back(sh.Sheet());

    // Whatever the output held before is replaced.
    std::vector<uint8_t> flat(100 * 60, 77);
    const CopperList* lines = plain ? nullptr : &copper;
    FlattenMapLayers(layers, 100, 60, sheetList, kMpSee, flat, lines);
    EXPECT_EQ(flat, MpReference(layers, 100, 60, sheetList, lines, 0, 0));
    std::vector<uint16_t> wide(90 * 50, 777);
    DrawMapLayersIndexed(layers, -13, 7, 90, 50, sheetList, kMpSee, wide);
    const std::vector<uint8_t> expected = MpReference(layers, 90, 50, sheetList, nullptr, -13, 7);
    EXPECT_EQ(wide, std::vector<uint16_t>(expected.begin(), expected.end()));
  }
}

// A small repeatable stream of numbers for the random maps below.
struct Lcg {
  uint32_t seed;
  uint32_t operator()() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
};

// An output large enough to be drawn in bands side by side on the worker
// threads: two square layers of random tiles, orientations and banks, with
// see-through pixels, the first repeating. It matches the plain reading and
// the same drawing on one thread.
TEST(MapPicture, LargeOutputsDrawnOnManyThreadsMatchOneThread) {
  constexpr int32_t kWidth = 1200, kHeight = 1000;
  Lcg next{7u};
  std::vector<MapLayerInfo> layers;
  std::vector<MpSheet> sheets;
  const struct {
    int32_t tile, cols, rows, scrollX, scrollY;
    bool wrap;
  } grids[] = {{16, 70, 60, -7, 5, true}, {8, 160, 130, 3, -11, false}};
  for (const auto& gr : grids) {
    TileMap map = MpGrid(gr.cols, gr.rows, gr.tile, gr.tile);
    map.bankSize = 16;
    for (int32_t y = 0; y < gr.rows; ++y)
      for (int32_t x = 0; x < gr.cols; ++x) {
        const uint32_t r = next();
        if (r % 11 == 0) continue;  // left empty
        TileCell cell{int32_t(r % 40), 0, 0, uint8_t((r >> 6) % 3)};
        SetCellOrientation(cell, int32_t((r >> 10) % 8));
        map.Set(x, y, cell);
      }
    MapLayerInfo layer = MpLayerOf(map);
    layer.scrollX = gr.scrollX;
    layer.scrollY = gr.scrollY;
    layer.wrap = gr.wrap;
    layers.push_back(layer);
    sheets.emplace_back(gr.tile, gr.tile, 40, [](int32_t k, int32_t x, int32_t y) {
      return uint8_t((k + x * 3 + y * 5) % 6 == 0 ? kMpSee : 1 + (k * 11 + x * 7 + y * 13) % 200);
    });
  }
  std::vector<LayerSheet> sheetList;
  for (const MpSheet& sh : sheets) sheetList.push_back(sh.Sheet());

  std::vector<uint8_t> flat, serialFlat;
  std::vector<uint16_t> wide, serialWide;
  FlattenMapLayers(layers, kWidth, kHeight, sheetList, kMpSee, flat);
  DrawMapLayersIndexed(layers, -40, 25, kWidth, kHeight, sheetList, kMpSee, wide);
  WorkerPool::OverrideThreadCount(1);
  FlattenMapLayers(layers, kWidth, kHeight, sheetList, kMpSee, serialFlat);
  DrawMapLayersIndexed(layers, -40, 25, kWidth, kHeight, sheetList, kMpSee, serialWide);
  WorkerPool::OverrideThreadCount(0);
  EXPECT_TRUE(flat == serialFlat);
  EXPECT_TRUE(wide == serialWide);
  EXPECT_TRUE(flat == MpReference(layers, kWidth, kHeight, sheetList, nullptr, 0, 0));
  const std::vector<uint8_t> expected = MpReference(layers, kWidth, kHeight, sheetList, nullptr, -40, 25);
  EXPECT_TRUE(wide == std::vector<uint16_t>(expected.begin(), expected.end()));
}

// Banks that carry tile pixels round past 255 onto the see-through number
// leave what lies beneath, on an output large enough to be drawn in bands
// side by side (rows of an odd width, so bands start anywhere in a cache
// line): the first layer unturned and turned, the second over it with banks
// and turns, each matching the plain reading on many threads and on one.
TEST(MapPicture, BanksWrappingOntoTheSeeThroughNumberShowTheLayerBeneath) {
  constexpr int32_t kWidth = 1101, kHeight = 1000;
  Lcg next{11u};
  std::vector<MapLayerInfo> layers;
  std::vector<MpSheet> sheets;
  for (const int32_t tile : {16, 8}) {
    const int32_t cols = kWidth / tile + 1, rows = kHeight / tile + 1;
    TileMap map = MpGrid(cols, rows, tile, tile);
    map.bankSize = 64;  // banks 0-3 add 0, 64, 128 and 192
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x) {
        const uint32_t r = next();
        if (tile == 8 && r % 5 == 0) continue;
        TileCell cell{int32_t(r % 24), 0, 0, uint8_t((r >> 6) % 4)};
        if (r % 3 == 0) SetCellOrientation(cell, int32_t((r >> 10) % 8));
        map.Set(x, y, cell);
      }
    layers.push_back(MpLayerOf(map));
    sheets.emplace_back(tile, tile, 24, [](int32_t k, int32_t x, int32_t y) {
      return uint8_t((k * 37 + x * 11 + y * 64) % 256);  // 0 (see-through), 64, 128 and 192 included
    });
  }
  std::vector<LayerSheet> sheetList;
  for (const MpSheet& sh : sheets) sheetList.push_back(sh.Sheet());
  for (const size_t count : {size_t(1), size_t(2)}) {
    SCOPED_TRACE(count == 1 ? "one layer" : "two layers");
    const std::vector<MapLayerInfo> some(layers.begin(), layers.begin() + ptrdiff_t(count));
    const std::vector<uint8_t> expected = MpReference(some, kWidth, kHeight, sheetList, nullptr, 0, 0);
    std::vector<uint8_t> flat, serial;
    FlattenMapLayers(some, kWidth, kHeight, sheetList, kMpSee, flat);
    WorkerPool::OverrideThreadCount(1);
    FlattenMapLayers(some, kWidth, kHeight, sheetList, kMpSee, serial);
    WorkerPool::OverrideThreadCount(0);
    EXPECT_TRUE(flat == expected);
    EXPECT_TRUE(serial == expected);
  }
}

// ---- the shapes against the outside judge ----

std::string MpTestRun(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (pclose(pipe) != 0) text.clear();
  }
  return text;
}

struct MpJudgedGrid {
  const char* what;
  MapShape shape;
  int32_t w, h;
  const char* arguments;
};

const MpJudgedGrid kMpJudgedGrids[] = {
    {"isometric 16 x 8", {MapShape::kIsometric, 0, 0, 0}, 16, 8, "isometric y 0 0 16 8"},
    {"staggered rows", {MapShape::kStaggered, 0, 0, 0}, 16, 8, "staggered y 0 0 16 8"},
    {"staggered columns, even shifted", {MapShape::kStaggered, 1, 1, 0}, 8, 16, "staggered x 1 0 8 16"},
    {"hexagonal rows", {MapShape::kHexagonal, 0, 1, 8}, 16, 16, "hexagonal y 1 8 16 16"},
    {"hexagonal columns", {MapShape::kHexagonal, 1, 0, 8}, 16, 16, "hexagonal x 0 8 16 16"},
};

TEST(MapPictureJudge, TilesAreDrawnWholeAtTheJudgedOriginsAsTiledDrawsThem) {
  constexpr const char* kPython = "/usr/bin/python3";
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  constexpr int32_t kCols = 5, kRows = 4;
  std::string command = std::string(kPython) + " " + QRL_SOURCE_DIR + "/tilemap/tests/grid_judge.py " +
                        std::to_string(kCols) + " " + std::to_string(kRows);
  for (const MpJudgedGrid& g : kMpJudgedGrids) command += std::string(" ") + g.arguments;
  const std::string text = MpTestRun(command);
  ASSERT_FALSE(text.empty()) << "the judge failed: " << command;

  std::istringstream lines(text);
  std::string line;
  size_t seen = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    size_t number = 0;
    if (!(words >> word) || word != "shape" || !(words >> number)) continue;
    ASSERT_LT(number, std::size(kMpJudgedGrids));
    const MpJudgedGrid& g = kMpJudgedGrids[number];
    SCOPED_TRACE(g.what);
    ++seen;
    // Every cell a tile of its own, pixels numbered within the tile, some
    // cells mirrored.
    const MpSheet sheet(g.w, g.h, kCols * kRows,
                          [&](int32_t k, int32_t x, int32_t y) { return uint8_t(1 + (k * 29 + x * 3 + y * 7) % 250); });
    TileMap map = MpGrid(kCols, kRows, g.w, g.h, g.shape);
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kCols; ++x) map.Set(x, y, TileCell{x + kCols * y, uint8_t((x + y) % 2), uint8_t(y % 2)});
    map.Set(2, 1, EmptyTileCell());
    const MapPixel size = g.shape.PixelSize(g.w, g.h, kCols, kRows);
    std::vector<uint8_t> picture;
    RenderLayerMap(map, sheet.pixels, sheet.width, sheet.height, kMpSee, picture, int32_t(size.x), int32_t(size.y));

    // The judge's cell origins, and the pixels it places.
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> origins;
    std::vector<std::pair<int32_t, int32_t>> placed;
    int32_t left = 0;
    while (std::getline(lines, line)) {
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      if (kind == "end") break;
      if (kind == "cell") {
        int32_t cx, cy, ox, oy;
        in >> cx >> cy >> ox >> oy;
        origins[{cx, cy}] = {ox, oy};
      } else if (kind == "region") {
        in >> left;
      } else if (kind == "row") {
        int32_t py;
        in >> py;
        for (int32_t px = left; in >> word; ++px) {
          ASSERT_NE(word, "?");
          if (px >= 0 && py >= 0 && px < size.x && py < size.y) placed.push_back({px, py});
        }
      }
    }
    // Tiles are drawn whole at the judged origins, as Tiled draws them: top
    // rows first, then left to right, each over the ones before.
    struct Drawn {
      int32_t ox, oy, cx, cy;
    };
    std::vector<Drawn> order;
    for (const auto& [cell, origin] : origins) order.push_back({origin.first, origin.second, cell.first, cell.second});
    std::sort(order.begin(), order.end(), [](const Drawn& a, const Drawn& b) {
      return a.oy != b.oy ? a.oy < b.oy : a.ox != b.ox ? a.ox < b.ox : a.cy * kCols + a.cx < b.cy * kCols + b.cx;
    });
    std::vector<uint8_t> expected(size_t(size.x * size.y), kMpSee);
    for (const Drawn& d : order) {
      const TileCell cell = map.At(d.cx, d.cy);
      if (cell.IsEmpty()) continue;
      for (int32_t y = 0; y < g.h; ++y)
        for (int32_t x = 0; x < g.w; ++x) {
          const int32_t px = d.ox + x, py = d.oy + y;
          if (px < 0 || py < 0 || px >= size.x || py >= size.y) continue;
          const int32_t dx = cell.flipX ? g.w - 1 - x : x, dy = cell.flipY ? g.h - 1 - y : y;
          expected[size_t(py * size.x + px)] = sheet.pixels[size_t(dy * sheet.width + cell.tile * g.w + dx)];
        }
    }
    int32_t wrong = 0;
    for (const auto& [px, py] : placed)
      if (MpAt(picture, int32_t(size.x), px, py) != expected[size_t(py * size.x + px)] && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << px << ", " << py << "): expected " << int(expected[size_t(py * size.x + px)]) << ", drawn " << int(MpAt(picture, int32_t(size.x), px, py));
    EXPECT_EQ(int64_t(placed.size()), size.x * size.y);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_EQ(seen, std::size(kMpJudgedGrids));
}

// ---- the repeating layer image ----

TEST(WrappedLayerImage, MarginCoversTallTilesOfNeighbouringCells) {
  TileMap map = MpGrid(10, 10, 16, 16);
  map.artHeight = 32;
  const MpSheet sheet(16, 32, 1, [](int32_t, int32_t, int32_t) { return uint8_t(5); });
  WrappedLayerImage image;
  image.Draw(map, sheet.pixels, sheet.width, sheet.height, kMpSee);
  EXPECT_EQ(image.marginX, 8);  // 2 x (1 + 2) + 2
  EXPECT_EQ(image.marginY, 8);
  EXPECT_EQ(image.grid.width, 26);
  EXPECT_EQ(image.grid.height, 26);
  EXPECT_EQ(image.pictureWidth, 26 * 16);
  // Ordinary tiles need no margin.
  image.Draw(MpGrid(10, 10, 16, 16), sheet.pixels, sheet.width, sheet.height, kMpSee);
  EXPECT_EQ(image.marginX, 0);
  EXPECT_EQ(image.grid.width, 10);
  uint8_t v = 0;
  EXPECT_FALSE(WrappedLayerImage{}.PixelAt(map, 0, 0, v));
}

// The repeating layer against the same grid laid out five times each way
// and drawn once: every pixel of the middle copy must agree, tall tiles of
// the neighbouring copies included, and one period on is the same pixel.
TEST(WrappedLayerImage, RepeatsSeamlesslyOnIsometricAndHexagonalLayers) {
  struct Case { const char* what; MapShape shape; int32_t w, h, artW, artH; };
  const Case cases[] = {
      {"isometric", {MapShape::kIsometric, 0, 0, 0}, 16, 8, 0, 0},
      {"isometric, tall tiles", {MapShape::kIsometric, 0, 0, 0}, 16, 8, 16, 24},
      {"hexagonal rows", {MapShape::kHexagonal, 0, 1, 8}, 16, 16, 0, 0},
      {"hexagonal columns, tall tiles", {MapShape::kHexagonal, 1, 0, 8}, 16, 16, 20, 28},
      {"staggered rows", {MapShape::kStaggered, 0, 0, 0}, 16, 8, 0, 0},
  };
  constexpr int32_t kCols = 4, kRows = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TileMap g = MpGrid(kCols, kRows, c.w, c.h, c.shape);
    g.artWidth = c.artW;
    g.artHeight = c.artH;
    const int32_t aw = g.ArtWidth(), ah = g.ArtHeight();
    const MpSheet sheet(aw, ah, kCols * kRows, [&](int32_t k, int32_t x, int32_t y) {
      return uint8_t((x + y) % 5 == 0 ? kMpSee : 1 + (k * 13 + x + 2 * y) % 200);
    });
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kCols; ++x) g.Set(x, y, TileCell{x + kCols * y, uint8_t(x % 2)});
    WrappedLayerImage image;
    image.Draw(g, sheet.pixels, sheet.width, sheet.height, kMpSee);

    TileMap big = MpGrid(5 * kCols, 5 * kRows, c.w, c.h, c.shape);
    big.artWidth = c.artW;
    big.artHeight = c.artH;
    for (int32_t y = 0; y < big.height; ++y)
      for (int32_t x = 0; x < big.width; ++x) big.Set(x, y, g.At(x % kCols, y % kRows));
    const MapPixel bigSize = c.shape.PixelSize(c.w, c.h, big.width, big.height);
    std::vector<uint8_t> bigPicture;
    RenderLayerMap(big, sheet.pixels, sheet.width, sheet.height, kMpSee, bigPicture, int32_t(bigSize.x),
                   int32_t(bigSize.y));
    const MapPixel mid = c.shape.CellOrigin(c.w, c.h, big.height, 2 * kCols, 2 * kRows);
    const MapPixel first = c.shape.CellOrigin(c.w, c.h, kRows, 0, 0);
    // One period across and one down: the origin of cell (kCols, 0) and of
    // cell (0, kRows) from cell (0, 0), in the layer's own grid.
    const MapPixel across = c.shape.CellOrigin(c.w, c.h, kRows, kCols, 0);
    const MapPixel down = c.shape.CellOrigin(c.w, c.h, kRows, 0, kRows);
    const MapPixel size = c.shape.PixelSize(c.w, c.h, kCols, kRows);
    int32_t wrong = 0, holes = 0;
    for (int32_t y = -8; y < size.y + 8; ++y)
      for (int32_t x = -8; x < size.x + 8; ++x) {
        uint8_t v = kMpSee, moved = kMpSee, movedDown = kMpSee;
        if (!image.PixelAt(g, x, y, v)) ++holes;
        const int64_t bx = x + mid.x - first.x, by = y + mid.y - first.y;
        const uint8_t expected = bigPicture[size_t(by * bigSize.x + bx)];
        image.PixelAt(g, int32_t(x + across.x - first.x), int32_t(y + across.y - first.y), moved);
        image.PixelAt(g, int32_t(x + down.x - first.x), int32_t(y + down.y - first.y), movedDown);
        if ((v != expected || moved != v || movedDown != v) && ++wrong <= 5)
          ADD_FAILURE() << "(" << x << ", " << y << "): " << int(v) << " " << int(moved) << " " << int(movedDown)
                        << ", drawn once " << int(expected);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(holes, 0);
  }
}

TEST(MapPicture, RepeatingTallTilesFlattenThroughTheLayerImage) {
  TileMap g = MpGrid(2, 2, 8, 8, MapShape{MapShape::kIsometric, 0, 0, 0});
  g.artHeight = 16;
  const MpSheet sheet(8, 16, 1, [](int32_t, int32_t, int32_t) { return uint8_t(6); });
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) g.Set(x, y, TileCell{0});
  MapLayerInfo layer = MpLayerOf(g);
  layer.wrap = true;
  layer.wrapAxes = 1;  // the layer image repeats both ways whatever the axes
  std::vector<uint8_t> flat;
  FlattenMapLayers({layer}, 64, 64, {sheet.Sheet()}, kMpSee, flat);
  EXPECT_EQ(flat, std::vector<uint8_t>(64 * 64, 6));  // no gaps between the repeats
}

// ---- refusals ----

TEST(MapPictureRefusals, SizeIsCheckedOnEachSide) {
  struct Case { int32_t w, h; bool ok; };
  const Case cases[] = {{8192, 8192, true}, {8193, 8192, false}, {8192, 8193, false},
                        {1, 67108864, false}, {67108864, 1, false}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string refusal = MapPictureSizeRefusal(c.w, c.h);
    EXPECT_EQ(refusal.empty(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(refusal, "This map is too large to make into one picture (the limit is 8192 x 8192 pixels). Export the "
                         "tile map and the tile set instead.");
    }
  }
}

TEST(MapPictureRefusals, BanksPastColour255OnVisibleLayers) {
  struct Case { const char* name; int32_t bank, bankSize; bool visible, empty, ok; };
  const Case cases[] = {
      {"bank 15 of 16 reaches 255", 15, 16, true, false, true},
      {"bank 16 of 16 reaches 271", 16, 16, true, false, false},
      {"hidden layer", 16, 16, false, false, true},
      {"empty cell", 16, 16, true, true, true},
      {"bank size 0 counts as 1", 255, 0, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapLayerInfo layer = MpLayerOf(MpGrid(2, 1, 8, 8));
    layer.map.bankSize = c.bankSize;
    layer.visible = c.visible;
    layer.map.Set(1, 0, c.empty ? TileCell{-1, 0, 0, uint8_t(c.bank)} : TileCell{0, 0, 0, uint8_t(c.bank)});
    const std::string refusal = MapColoursRefusal({MpLayerOf(MpGrid(1, 1, 8, 8)), layer});
    EXPECT_EQ(refusal.empty(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(refusal, "This map uses more than 256 colours (palette banks past colour 255), so it can't become one "
                         "picture: a picture's pixels hold colours 0-255. Export its tiles, map and palette instead.");
    }
  }
}

// A layer's tint text reads as Tiled writes it: six digits of red, green
// and blue, or eight with the alpha first, the "#" optional; anything else,
// and opaque white, is no tint. No tint and a whole opacity leave a colour
// as it is; a tint multiplies it (over white where it is partly clear) and
// its alpha, and the opacity scales both.
TEST(MapLayerTints, TextsReadAsTiledWritesThemAndTintsMultiply) {
  struct Text {
    const char* text;
    uint32_t tint;
  };
  for (const Text& t : {Text{"#80ff0000", PackRgba(255, 0, 0, 128)}, Text{"ff8040", PackRgba(255, 128, 64, 255)},
                        Text{"#A0B0C0", PackRgba(160, 176, 192, 255)}, Text{"#ffffffff", kNoTint},
                        Text{"", kNoTint}, Text{"#12345", kNoTint}, Text{"#gg0000", kNoTint},
                        Text{"#ff000000ff", kNoTint}}) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(LayerTint(t.text), t.tint);
  }
  EXPECT_EQ(LayerOpacityByte(100), 255);
  EXPECT_EQ(LayerOpacityByte(50), 127);
  EXPECT_EQ(LayerOpacityByte(0), 0);
  EXPECT_EQ(LayerOpacityByte(150), 255);
  // Untinted: the colour premultiplied, and laid over as SourceOver lays it.
  const uint32_t half = PackRgba(200, 100, 50, 128);
  EXPECT_EQ(TintedPremultiplied(half, kNoTint, 255), PackRgba(100, 50, 25, 128));
  EXPECT_EQ(SourceOverPremultiplied(TintedPremultiplied(half, kNoTint, 255), PackRgba(10, 20, 30, 255)),
            SourceOver(half, PackRgba(10, 20, 30, 255)));
  // An opaque colour under a red tint of half alpha: red only, half clear.
  EXPECT_EQ(TintedPremultiplied(PackRgba(200, 100, 50, 255), PackRgba(255, 0, 0, 128), 255), PackRgba(100, 0, 0, 128));
  // A partly clear one is laid over white before the tint multiplies it.
  EXPECT_EQ(TintedColour(PackRgba(0, 0, 0, 128), PackRgba(128, 128, 128, 255)), PackRgba(64, 64, 64, 128));
  EXPECT_EQ(TintedColour(half, kNoTint), half);
  // Half the opacity halves the colour and the alpha.
  EXPECT_EQ(TintedPremultiplied(PackRgba(200, 100, 50, 255), kNoTint, LayerOpacityByte(50)), PackRgba(100, 50, 25, 127));
}

}  // namespace
}  // namespace qrl
