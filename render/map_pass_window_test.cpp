// The map pass against the core's flat drawing of a map: fixture maps of
// every shape, with tall and wide tile art, flips, turns, palette banks,
// empty cells and tiles past the sheet, are drawn by the map shader into a
// target and read back, and drawn by the processor path, and both must equal
// the palette colours of FlattenMapLayers pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/map_data.h"
#include "document/map_picture.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "render/map_cpu.h"
#include "render/map_pass.h"

namespace qrl {
namespace {

GlTestContext* g_mapGl = nullptr;

struct MapLcg {
  uint32_t s;
  uint32_t Next() { return s = s * 1664525u + 1013904223u; }
  int32_t Below(int32_t n) { return int32_t((Next() >> 8) % uint32_t(n)); }
};

class MapPassGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_mapGl = new GlTestContext;
    if (!g_mapGl->Open()) std::fprintf(stderr, "No OpenGL context for the map tests: %s\n", g_mapGl->error.c_str());
  }
  static void TearDownTestSuite() {
    g_mapGl->Close();
    delete g_mapGl;
    g_mapGl = nullptr;
  }
  void SetUp() override { ASSERT_NE(g_mapGl->pipeline.mapProgram, 0u) << g_mapGl->error; }
};

// 256 colours, all different.
std::vector<Rgb> MapColours() {
  std::vector<Rgb> c;
  for (int i = 0; i < 256; ++i) c.push_back({uint8_t(i), uint8_t((i * 37 + 11) & 255), uint8_t((i * 101 + 7) & 255)});
  return c;
}

struct MapCase {
  const char* name;
  MapShape shape;
  int32_t tileW, tileH, artW, artH;
  int32_t width, height;
  bool wrap = false;
  int32_t offsetX = 0, offsetY = 0;  // a layer offset (its scroll)
};

MapShape Shape(uint8_t kind, uint8_t axis = 0, uint8_t index = 0, int32_t side = 0) {
  MapShape s;
  s.kind = kind;
  s.staggerAxis = axis;
  s.staggerIndex = index;
  s.hexSide = side;
  return s;
}

// A layer of random cells (some empty, some past the sheet, flips, turns,
// banks 0 to 3 of 16 colours) and a sheet of 4 x 3 tiles of numbers 1 to 15
// with see-through holes.
void MakeLayer(const MapCase& c, uint32_t seed, MapLayerInfo& layer, std::vector<uint8_t>& sheet, int32_t& sw,
               int32_t& sh) {
  MapLcg r{seed};
  TileMap& g = layer.map;
  g.tileWidth = c.tileW;
  g.tileHeight = c.tileH;
  g.artWidth = c.artW;
  g.artHeight = c.artH;
  g.bankSize = 16;
  g.shape = c.shape;
  g.width = c.width;
  g.height = c.height;
  g.cells.resize(size_t(c.width) * size_t(c.height));
  for (TileCell& cell : g.cells) {
    const int32_t pick = r.Below(16);
    cell = TileCell{};
    cell.tile = pick == 0 ? -1 : pick == 1 ? 12 + r.Below(4) : r.Below(12);
    cell.flipX = uint8_t(r.Below(2));
    cell.flipY = uint8_t(r.Below(2));
    // Hexagonal maps: every mix of the 60- and 120-degree turns.
    cell.turn = c.shape.kind == MapShape::kHexagonal ? uint8_t(r.Below(4)) : uint8_t(r.Below(3) == 0);
    cell.bank = uint8_t(r.Below(4));
  }
  layer.wrap = c.wrap;
  layer.wrapAxes = 3;
  layer.scrollX = c.offsetX;
  layer.scrollY = c.offsetY;
  sw = g.ArtWidth() * 4;
  sh = g.ArtHeight() * 3;
  sheet.resize(size_t(sw) * size_t(sh));
  for (uint8_t& v : sheet) v = r.Below(5) == 0 ? 0 : uint8_t(1 + r.Below(15));
}

// The map pass's fields of one layer drawn from a sheet of sw x sh pixels.
MapParams LayerParams(const MapLayerInfo& layer, int32_t sw, int32_t sh) {
  const TileMap& g = layer.map;
  MapParams p;
  p.TileW = uint32_t(g.tileWidth);
  p.TileH = uint32_t(g.tileHeight);
  p.MapW = uint32_t(g.width);
  p.MapH = uint32_t(g.height);
  p.ArtW = uint32_t(g.ArtWidth());
  p.ArtH = uint32_t(g.ArtHeight());
  p.TilesPerRow = uint32_t(sw / g.ArtWidth());
  p.TileCount = uint32_t((sw / g.ArtWidth()) * (sh / g.ArtHeight()));
  p.BankSize = 16;
  p.ScrollX = layer.scrollX;
  p.ScrollY = layer.scrollY;
  const bool plain = g.shape.kind == MapShape::kSquare && g.ArtWidth() == g.tileWidth && g.ArtHeight() == g.tileHeight;
  p.Wrap = !layer.wrap ? 0u : plain ? uint32_t(layer.wrapAxes) : 3u;
  p.ShapeBits = g.shape.Pack();
  p.HexSide = uint32_t(g.shape.HexSideLength());
  return p;
}

// The map drawn by the shader over a canvas of w x h pixels.
// With `brush`, its cells are previewed as `brushAt` places them (BrushX to
// BrushMix).
std::vector<uint8_t> ShaderPicture(const MapCase& c, const MapLayerInfo& layer, const std::vector<uint8_t>& sheet,
                                   int32_t sw, int32_t sh, int32_t w, int32_t h, int32_t originX, int32_t originY,
                                   const TileMap* brush = nullptr, const MapParams& brushAt = MapParams{}) {
  MapLayerGpu gpu, brushGpu;
  const TileMap& g = layer.map;
  UploadMapCells(gpu, nullptr, g, 3);
  UploadMapSheet(gpu, sheet.data(), sheet.size(), sw, sh, 2);
  EXPECT_TRUE(UploadMapShape(gpu, g));
  CanvasTarget target;
  EXPECT_TRUE(target.ReserveTarget(g_mapGl->pipeline, w, h));
  MapParams p = LayerParams(layer, sw, sh);
  p.OriginX = originX;
  p.OriginY = originY;
  MapPassTextures t;
  t.cells = gpu.cellTexture;
  t.sheet = gpu.sheetTexture;
  t.shape = gpu.shapeTexture;
  if (brush) {
    UploadMapCells(brushGpu, nullptr, *brush, 5);
    t.brushCells = brushGpu.cellTexture;
    p.BrushX = brushAt.BrushX;
    p.BrushY = brushAt.BrushY;
    p.BrushW = uint32_t(brush->width);
    p.BrushH = uint32_t(brush->height);
    p.BrushMix = brushAt.BrushMix;
  }
  DrawMap(target, g_mapGl->pipeline, g_mapGl->pipeline.mapProgram, t, w, h, p, MapColours(), 1.0f);
  std::vector<uint8_t> rgba;
  int32_t rw = 0, rh = 0;
  EXPECT_TRUE(target.ReadPixels(rgba, rw, rh));
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  (void)c;
  return rgba;
}

std::vector<uint8_t> PaletteRgba(const std::vector<uint8_t>& numbers) {
  const std::vector<Rgb> colours = MapColours();
  std::vector<uint8_t> rgba;
  for (uint8_t n : numbers) {
    const Rgb c = colours[n];
    rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
  }
  return rgba;
}

std::vector<uint8_t> PaletteBytes() {
  std::vector<uint8_t> bytes(4096 * 4, 0);
  const std::vector<Rgb> colours = MapColours();
  for (size_t i = 0; i < colours.size(); ++i) {
    bytes[i * 4] = colours[i].r;
    bytes[i * 4 + 1] = colours[i].g;
    bytes[i * 4 + 2] = colours[i].b;
    bytes[i * 4 + 3] = 255;
  }
  return bytes;
}

// The first pixel where two pictures differ, as a sentence; empty when equal.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w) {
  if (a.size() != b.size()) return "sizes differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); i += 4)
    for (size_t k = 0; k < 3; ++k)
      if (a[i + k] != b[i + k]) {
        const size_t p = i / 4;
        return "pixel (" + std::to_string(p % size_t(w)) + ", " + std::to_string(p / size_t(w)) + "): " +
               std::to_string(a[i]) + "," + std::to_string(a[i + 1]) + "," + std::to_string(a[i + 2]) + " and " +
               std::to_string(b[i]) + "," + std::to_string(b[i + 1]) + "," + std::to_string(b[i + 2]);
      }
  return {};
}

TEST_F(MapPassGl, EveryShapeWithTallTilesFlipsTurnsAndBanksEqualsTheCoresFlatMap) {
  const MapCase cases[] = {
      {"square", Shape(MapShape::kSquare), 16, 16, 0, 0, 9, 7},
      {"square tall", Shape(MapShape::kSquare), 16, 16, 16, 40, 9, 7},
      {"square wide and tall", Shape(MapShape::kSquare), 16, 12, 24, 24, 8, 9},
      {"square small art", Shape(MapShape::kSquare), 16, 16, 12, 10, 6, 5},
      {"square repeating", Shape(MapShape::kSquare), 16, 16, 0, 0, 5, 4, true, 7, 5},
      {"square tall repeating", Shape(MapShape::kSquare), 16, 16, 16, 32, 6, 5, true, 3, 9},
      {"square offset", Shape(MapShape::kSquare), 16, 16, 16, 32, 7, 6, false, -5, 11},
      {"isometric", Shape(MapShape::kIsometric), 32, 16, 0, 0, 8, 7},
      {"isometric tall", Shape(MapShape::kIsometric), 32, 16, 32, 32, 8, 7},
      {"isometric very tall", Shape(MapShape::kIsometric), 32, 16, 32, 64, 6, 9},
      {"isometric tall offset", Shape(MapShape::kIsometric), 32, 16, 32, 32, 6, 5, false, 9, -7},
      {"isometric tall repeating", Shape(MapShape::kIsometric), 32, 16, 32, 32, 6, 4, true},
      {"staggered rows", Shape(MapShape::kStaggered, 0, 1), 32, 16, 0, 0, 7, 9},
      {"staggered rows tall", Shape(MapShape::kStaggered, 0, 0), 32, 16, 32, 32, 7, 9},
      {"staggered columns tall", Shape(MapShape::kStaggered, 1, 1), 32, 16, 32, 40, 8, 6},
      {"hexagonal rows", Shape(MapShape::kHexagonal, 0, 1, 12), 28, 24, 0, 0, 7, 6},
      {"hexagonal columns tall", Shape(MapShape::kHexagonal, 1, 0, 14), 28, 24, 28, 36, 8, 6},
      {"hexagonal tall repeating", Shape(MapShape::kHexagonal, 0, 1, 12), 28, 24, 28, 36, 6, 4, true},
  };
  const std::vector<uint8_t> palette = PaletteBytes();
  uint32_t seed = 11;
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MapLayerInfo> layers(1);
    std::vector<uint8_t> sheet;
    int32_t sw = 0, sh = 0;
    MakeLayer(c, seed++, layers[0], sheet, sw, sh);
    const MapPixel size = c.shape.PixelSize(c.tileW, c.tileH, c.width, c.height);
    const int32_t w = int32_t(size.x) + 24, h = int32_t(size.y) + 16;
    const std::vector<LayerSheet> sheets = {LayerSheet{&sheet, sw, sh}};
    std::vector<uint8_t> flat;
    FlattenMapLayers(layers, w, h, sheets, 0, flat);
    const std::vector<uint8_t> expected = PaletteRgba(flat);

    EXPECT_EQ(FirstDifference(ShaderPicture(c, layers[0], sheet, sw, sh, w, h, 0, 0), expected, w), "")
        << "the shader";

    MapOnProcessor m;
    m.layers = &layers;
    m.sheets = &sheets;
    m.opacity = {1.0f};
    m.params.ShowChecker = 0;
    m.palette = &palette;
    std::vector<uint32_t> out;
    DrawMapOnProcessor(m, IntRect{0, 0, w - 1, h - 1}, out);
    std::vector<uint8_t> cpu(out.size() * 4);
    for (size_t i = 0; i < out.size(); ++i)
      for (int k = 0; k < 4; ++k) cpu[i * 4 + size_t(k)] = uint8_t(out[i] >> (8 * k));
    EXPECT_EQ(FirstDifference(cpu, expected, w), "") << "the processor";

    // Zoomed out: every third canvas pixel, on the processor.
    const int32_t sw3 = (w + 2) / 3, sh3 = (h + 2) / 3;
    std::vector<uint8_t> every3;
    for (int32_t y = 0; y < sh3; ++y)
      for (int32_t x = 0; x < sw3; ++x) every3.push_back(flat[size_t(y * 3) * size_t(w) + size_t(x * 3)]);
    m.params.Step = 3;
    DrawMapOnProcessor(m, IntRect{0, 0, sw3 - 1, sh3 - 1}, out);
    std::vector<uint8_t> cpu3(out.size() * 4);
    for (size_t i = 0; i < out.size(); ++i)
      for (int k = 0; k < 4; ++k) cpu3[i * 4 + size_t(k)] = uint8_t(out[i] >> (8 * k));
    EXPECT_EQ(FirstDifference(cpu3, PaletteRgba(every3), sw3), "") << "the processor at step 3";
  }
}


// The tile brush preview: the brush's tiles mixed over the map's where both
// draw, alone where only the brush does, placed by the shape's cells, alike
// on the graphics card and on the processor; empty brush cells leave the
// map as it is.
TEST_F(MapPassGl, BrushPreviewIsTheSameOnTheCardAndTheProcessor) {
  const MapCase cases[] = {
      {"square offset", Shape(MapShape::kSquare), 16, 16, 0, 0, 7, 5, false, -5, 11},
      {"isometric", Shape(MapShape::kIsometric), 32, 16, 0, 0, 6, 5},
      {"hexagonal rows", Shape(MapShape::kHexagonal, 0, 1, 12), 28, 24, 0, 0, 6, 5},
  };
  const std::vector<uint8_t> palette = PaletteBytes();
  uint32_t seed = 40;
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MapLayerInfo> layers(1);
    std::vector<uint8_t> sheet;
    int32_t sw = 0, sh = 0;
    MakeLayer(c, seed++, layers[0], sheet, sw, sh);
    const MapPixel size = c.shape.PixelSize(c.tileW, c.tileH, c.width, c.height);
    const int32_t w = int32_t(size.x) + 24, h = int32_t(size.y) + 16;
    const std::vector<LayerSheet> sheets = {LayerSheet{&sheet, sw, sh}};
    // A 3 x 2 brush hanging off the map's right edge, one cell empty.
    TileMap brush;
    brush.width = 3;
    brush.height = 2;
    brush.cells = {TileCell{2, 1, 0, 1}, EmptyTileCell(), TileCell{5, 0, 1, 2},
                   TileCell{7}, TileCell{11, 1, 1, 0, 1}, TileCell{0}};
    MapParams at;
    at.BrushX = c.width - 2;
    at.BrushY = 1;
    at.BrushMix = 0.67f;
    const std::vector<uint8_t> plain = ShaderPicture(c, layers[0], sheet, sw, sh, w, h, 0, 0);
    const std::vector<uint8_t> shader = ShaderPicture(c, layers[0], sheet, sw, sh, w, h, 0, 0, &brush, at);

    MapOnProcessor m;
    m.layers = &layers;
    m.sheets = &sheets;
    m.opacity = {1.0f};
    m.params.ShowChecker = 0;
    m.palette = &palette;
    m.brushLayer = 0;
    m.brushParams = at;
    m.brushParams.BrushW = 3;
    m.brushParams.BrushH = 2;
    m.brushParams.ScrollX = layers[0].scrollX;
    m.brushParams.ScrollY = layers[0].scrollY;
    m.brushParams.TileW = uint32_t(c.tileW);
    m.brushParams.TileH = uint32_t(c.tileH);
    m.brushParams.MapH = uint32_t(c.height);
    m.brushParams.ShapeBits = c.shape.Pack();
    m.brushParams.BankSize = 16;
    m.brushParams.TilesPerRow = uint32_t(sw / c.tileW);
    m.brushParams.TileCount = uint32_t((sw / c.tileW) * (sh / c.tileH));
    m.brushCells = &brush.cells;
    std::vector<uint32_t> out;
    DrawMapOnProcessor(m, IntRect{0, 0, w - 1, h - 1}, out);
    // Against the shader drawn with its empty map space as the processor's.
    int32_t differ = 0, shown = 0;
    std::string first;
    for (size_t i = 0; i < out.size(); ++i) {
      bool same = true;
      for (int k = 0; k < 3; ++k) same = same && std::abs(int(uint8_t(out[i] >> (8 * k))) - int(shader[i * 4 + k])) <= 1;
      if (!same && differ++ == 0) first = std::to_string(i % size_t(w)) + ", " + std::to_string(i / size_t(w));
      shown += std::memcmp(&shader[i * 4], &plain[i * 4], 3) != 0;
    }
    EXPECT_EQ(differ, 0) << "first at " << first;
    EXPECT_GT(shown, c.tileW * c.tileH);
  }
}

// A window of a map away from its origin, as a scrolled view renders it.
TEST_F(MapPassGl, AScrolledWindowShowsTheSamePixelsAsTheWholeMap) {
  const MapCase c{"isometric tall", Shape(MapShape::kIsometric), 32, 16, 32, 48, 10, 9};
  std::vector<MapLayerInfo> layers(1);
  std::vector<uint8_t> sheet;
  int32_t sw = 0, sh = 0;
  MakeLayer(c, 99, layers[0], sheet, sw, sh);
  const std::vector<LayerSheet> sheets = {LayerSheet{&sheet, sw, sh}};
  const MapPixel size = c.shape.PixelSize(c.tileW, c.tileH, c.width, c.height);
  std::vector<uint8_t> flat;
  FlattenMapLayers(layers, int32_t(size.x), int32_t(size.y), sheets, 0, flat);
  const int32_t x0 = 37, y0 = 21, w = 101, h = 77;
  std::vector<uint8_t> window;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) window.push_back(flat[size_t(y) * size_t(size.x) + size_t(x)]);
  EXPECT_EQ(FirstDifference(ShaderPicture(c, layers[0], sheet, sw, sh, w, h, x0, y0), PaletteRgba(window), w), "");
}

TEST_F(MapPassGl, ACellEditUploadsOnlyTheRowsItTouches) {
  MapLayerGpu gpu;
  MapLayerUpload record;
  TileMap g;
  g.width = 100;
  g.height = 100;
  g.cells.assign(10000, TileCell{});
  UploadMapCells(gpu, &record, g, 5);
  EXPECT_EQ(gpu.cellRowsUploaded, 3u);  // 10,000 cells in rows of 4,096
  g.cells[size_t(50 * 100 + 3)].tile = 7;
  record.dirtyFromStamp = 5;
  record.dirtyToStamp = 7;
  record.dirtyRect = IntRect{3, 50, 3, 50};
  UploadMapCells(gpu, &record, g, 7);
  EXPECT_EQ(gpu.cellRowsUploaded, 4u);
  UploadMapCells(gpu, &record, g, 7);  // nothing new
  EXPECT_EQ(gpu.cellRowsUploaded, 4u);
  EXPECT_EQ(PackMapCell(EmptyTileCell()), 0xFFFFFu);
  TileCell big{2000000, 1, 0, 3, 1, 0, 0};
  EXPECT_EQ(PackMapCell(big), 0xFFFFEu | 1u << 20 | 1u << 22 | 3u << 24);
  TileCell hex{5, 0, 1, 0, kHexTurn120, 0, 0xFF};
  EXPECT_EQ(PackMapCell(hex), 5u | 1u << 21 | 1u << 23);
}

// A layer in colours of which some are partly clear (the palette's alphas,
// among them 60, 120 and 127), over an opaque ground layer: laid over it,
// source over, alike on the graphics card, on the processor and in the
// core's picture in colour (each channel within one step of rounding). Where
// the upper layer's art overlaps (tall tiles, shapes that are not square),
// its partly clear pixels are laid over its own earlier cells too.
TEST_F(MapPassGl, PartlyClearColoursAreLaidOverTheLayerBelow) {
  const MapCase cases[] = {
      {"square", Shape(MapShape::kSquare), 16, 16, 0, 0, 6, 5},
      {"square tall", Shape(MapShape::kSquare), 16, 16, 16, 40, 6, 5},
      {"isometric tall", Shape(MapShape::kIsometric), 32, 16, 32, 32, 6, 5},
      {"isometric tall offset", Shape(MapShape::kIsometric), 32, 16, 32, 40, 6, 5, false, 9, -7},
      {"isometric tall repeating", Shape(MapShape::kIsometric), 32, 16, 32, 32, 6, 4, true},
      {"staggered columns tall", Shape(MapShape::kStaggered, 1, 1), 32, 16, 32, 40, 6, 6},
      {"hexagonal rows", Shape(MapShape::kHexagonal, 0, 1, 12), 28, 24, 0, 0, 6, 5},
  };
  // Banks 1 to 3 of the upper layer show partly clear colours.
  std::vector<uint8_t> alpha(256, 255);
  for (size_t k = 16; k < 64; ++k) alpha[k] = uint8_t(k * 53 % 256);
  alpha[16] = 60, alpha[17] = 120, alpha[18] = 127;
  const Rgb empty = MapColours()[0];  // the empty map space: the see-through colour
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MapLayerInfo> layers(2);
    std::vector<uint8_t> ground, sheet;
    int32_t sw = 0, sh = 0;
    MakeLayer(c, 5, layers[0], ground, sw, sh);
    MakeLayer(c, 6, layers[1], sheet, sw, sh);
    // The ground: a tile in every cell, no see-through pixel, bank 0 (opaque
    // colours), not repeating nor offset.
    for (TileCell& cell : layers[0].map.cells) cell = TileCell{3, 0, 0, 0, 0};
    for (uint8_t& v : ground) v = v == 0 ? 7 : v;
    layers[0].wrap = false;
    layers[0].scrollX = layers[0].scrollY = 0;
    const MapPixel size = c.shape.PixelSize(c.tileW, c.tileH, c.width, c.height);
    const int32_t w = int32_t(size.x), h = int32_t(size.y);
    const std::vector<LayerSheet> sheets = {LayerSheet{&ground, sw, sh}, LayerSheet{&sheet, sw, sh}};

    MapLayerColours colours;
    colours.own.resize(2);
    colours.ownSeeThrough.resize(2, 0);
    colours.alpha = {alpha, alpha};
    std::vector<uint32_t> words;
    ASSERT_TRUE(FlattenMapLayersInColour(layers, w, h, sheets, MapColours(), 0, colours, words));
    // What the views show: the picture over the empty map space.
    std::vector<uint8_t> expected;
    for (uint32_t v : words) {
      const uint32_t shown = SourceOver(v, PackRgba(empty, 255));
      expected.insert(expected.end(), {uint8_t(shown), uint8_t(shown >> 8), uint8_t(shown >> 16), 255});
    }
    // Empty when every channel is within one step; else how many pixels
    // are further off, and the first of them.
    const auto near = [&](const std::vector<uint8_t>& got) {
      if (got.size() != expected.size()) return std::string("sizes differ");
      int32_t off = 0;
      std::string first;
      for (size_t i = 0; i < got.size(); i += 4) {
        int32_t most = 0;
        for (size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(int(got[i + k]) - int(expected[i + k])));
        if (most > 1 && off++ == 0)
          first = FirstDifference(std::vector<uint8_t>(got.begin() + ptrdiff_t(i), got.begin() + ptrdiff_t(i + 4)),
                                  std::vector<uint8_t>(expected.begin() + ptrdiff_t(i),
                                                       expected.begin() + ptrdiff_t(i + 4)),
                                  1) +
                  " at (" + std::to_string(i / 4 % size_t(w)) + ", " + std::to_string(i / 4 / size_t(w)) + ")";
      }
      return off ? std::to_string(off) + " pixels, the first " + first : std::string();
    };
    // Some pixels show a blend that is neither layer's colour; where the art
    // overlaps, some a blend of two cells of the upper layer.
    size_t blends = 0, withinLayer = 0;
    std::vector<uint8_t> upper;
    FlattenMapLayers({layers[1]}, w, h, {sheets[1]}, 0, upper);
    std::vector<uint32_t> upperWords;
    ASSERT_TRUE(FlattenMapLayersInColour({layers[1]}, w, h, {sheets[1]}, MapColours(), 0,
                                         MapLayerColours{{{}}, {0}, {alpha}}, upperWords));
    for (size_t k = 0; k < upper.size(); ++k) {
      const uint8_t n = upper[k];
      blends += n != 0 && alpha[n] != 255 && alpha[n] != 0;
      withinLayer += n != 0 && upperWords[k] != PackRgba(MapColours()[n], alpha[n]);
    }
    EXPECT_GT(blends, size_t(w * h / 8));
    if (MapLayerArtOverlaps(layers[1])) EXPECT_GT(withinLayer, size_t(w * h / 50));

    CanvasTarget target;
    ASSERT_TRUE(target.ReserveTarget(g_mapGl->pipeline, w, h));
    MapLayerGpu gpu[2];
    for (int k = 0; k < 2; ++k) {
      UploadMapCells(gpu[k], nullptr, layers[size_t(k)].map, 3);
      UploadMapSheet(gpu[k], sheets[size_t(k)].pixels->data(), sheets[size_t(k)].pixels->size(), sw, sh, 2);
      ASSERT_TRUE(UploadMapShape(gpu[k], layers[size_t(k)].map));
      MapParams p = LayerParams(layers[size_t(k)], sw, sh);
      p.Layered = uint32_t(k);
      MapPassTextures t;
      t.cells = gpu[k].cellTexture;
      t.sheet = gpu[k].sheetTexture;
      t.shape = gpu[k].shapeTexture;
      DrawMap(target, g_mapGl->pipeline, g_mapGl->pipeline.mapProgram, t, w, h, p, MapColours(), 1.0f, &alpha);
    }
    std::vector<uint8_t> card;
    int32_t rw = 0, rh = 0;
    ASSERT_TRUE(target.ReadPixels(card, rw, rh));
    EXPECT_EQ(near(card), "") << "the shader";

    std::vector<uint8_t> palette = PaletteBytes();
    for (size_t k = 0; k < 256; ++k) palette[k * 4 + 3] = alpha[k];
    MapOnProcessor m;
    m.layers = &layers;
    m.sheets = &sheets;
    m.opacity = {1.0f, 1.0f};
    m.params.ShowChecker = 0;
    m.palette = &palette;
    std::vector<uint32_t> out;
    DrawMapOnProcessor(m, IntRect{0, 0, w - 1, h - 1}, out);
    std::vector<uint8_t> cpu;
    for (uint32_t v : out) cpu.insert(cpu.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255});
    EXPECT_EQ(near(cpu), "") << "the processor";
  }
}

// A view kept on the processor and scrolled: after each move (whole and
// partial cells, both axes, back, past the map's edges, farther than the
// view, a view a pixel wider or narrower, at one and three canvas pixels a
// pixel) and after a cell edited with the move, the held picture equals the
// view drawn afresh, on one plain layer and on two blended ones.
TEST(MapViewPicture, AScrolledPictureEqualsAFreshDrawing) {
  const MapCase c{"square", Shape(MapShape::kSquare), 16, 16, 0, 0, 20, 16};
  const std::vector<uint8_t> palette = PaletteBytes();
  struct Move {
    int32_t x, y, w, h;
    bool edit = false;
  };
  const Move moves[] = {{0, 0, 61, 47},   {16, 0, 61, 47},  {21, 5, 61, 47},  {-3, 37, 61, 47},
                        {-40, -30, 61, 47}, {-40, -30, 62, 46}, {2, 2, 60, 48}, {300, 9, 60, 48},
                        {290, -1, 60, 48},  {-70, 260, 60, 48}, {30, 40, 60, 48, true}, {30, 40, 60, 48, true},
                        {33, 43, 60, 48, true}, {9, 11, 61, 47}};
  for (const float opacity : {1.0f, 0.5f}) {
    for (const uint32_t step : {1u, 3u}) {
      SCOPED_TRACE("opacity " + std::to_string(opacity) + ", step " + std::to_string(step));
      std::vector<MapLayerInfo> layers(2);
      std::vector<uint8_t> sheet0, sheet1;
      int32_t sw = 0, sh = 0;
      MakeLayer(c, 71, layers[0], sheet0, sw, sh);
      MakeLayer(c, 72, layers[1], sheet1, sw, sh);
      const std::vector<LayerSheet> sheets = {LayerSheet{&sheet0, sw, sh}, LayerSheet{&sheet1, sw, sh}};
      MapOnProcessor m;
      m.layers = &layers;
      m.sheets = &sheets;
      m.opacity = {1.0f, opacity};
      m.params.ShowChecker = 2;
      m.params.Step = step;
      m.palette = &palette;
      MapViewPicture picture;
      MapLcg r{5};
      for (const Move& move : moves) {
        m.params.OriginX = move.x * int32_t(step);
        m.params.OriginY = move.y * int32_t(step);
        SCOPED_TRACE("origin " + std::to_string(m.params.OriginX) + ", " + std::to_string(m.params.OriginY));
        IntRect redraw;
        if (move.edit) {
          // A cell in view edited: its target pixels are drawn again.
          const int32_t cx = (m.params.OriginX + 20 * int32_t(step)) / 16;
          const int32_t cy = (m.params.OriginY + 20 * int32_t(step)) / 16;
          ASSERT_TRUE(cx >= 0 && cx < c.width && cy >= 0 && cy < c.height);
          TileCell& cell = layers[1].map.cells[size_t(cy) * size_t(c.width) + size_t(cx)];
          cell.tile = (std::max(cell.tile, 0) + 1 + r.Below(10)) % 12;
          const auto down = [&](int32_t v) { return v >= 0 ? v / int32_t(step) : -((-v + int32_t(step) - 1) / int32_t(step)); };
          redraw = IntRect{down(cx * 16 - m.params.OriginX), down(cy * 16 - m.params.OriginY),
                           down(cx * 16 + 15 - m.params.OriginX), down(cy * 16 + 15 - m.params.OriginY)};
        }
        const IntRect changed = UpdateMapViewPicture(m, picture, move.w, move.h, &redraw);
        std::vector<uint32_t> fresh;
        DrawMapOnProcessor(m, IntRect{0, 0, move.w - 1, move.h - 1}, fresh);
        ASSERT_EQ(picture.width, move.w);
        ASSERT_EQ(picture.height, move.h);
        ASSERT_EQ(picture.pixels.size(), fresh.size());
        size_t first = fresh.size();
        for (size_t i = 0; i < fresh.size() && first == fresh.size(); ++i)
          if (picture.pixels[i] != fresh[i]) first = i;
        EXPECT_EQ(first, fresh.size()) << "first difference at (" << first % size_t(move.w) << ", "
                                       << first / size_t(move.w) << ")";
        if (&move != moves && (move.x != (&move - 1)->x || move.y != (&move - 1)->y))
          EXPECT_EQ(changed, (IntRect{0, 0, move.w - 1, move.h - 1})) << "a move changes the whole view";
      }
      // Unmoved and nothing to draw again: nothing changes.
      const IntRect none;
      EXPECT_TRUE(UpdateMapViewPicture(m, picture, moves[13].w, moves[13].h, &none).Empty());
    }
  }
}

}  // namespace
}  // namespace qrl
