#include "document/map_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/worker_pool.h"
#include "document/column_scroll.h"
#include "document/layer_placement.h"
#include "tilemap/orientation.h"

namespace qrl {
namespace {

int64_t MpMod(int64_t a, int64_t n) {
  const int64_t r = a % n;
  return r < 0 ? r + n : r;
}

int64_t MpFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t MpCeilDiv(int64_t a, int64_t b) { return -MpFloorDiv(-a, b); }

int32_t MpHeld(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The tiles of a sheet at a grid's tile-art size.
struct MpSheet {
  const uint8_t* pixels = nullptr;
  int64_t sheetWidth = 0;
  int32_t w = 0, h = 0;  // tile-art size
  int32_t perRow = 1;
  int64_t count = 0;

  bool Drawable(const TileCell& c) const { return c.tile >= 0 && c.tile < count; }
  const uint8_t* Tile(int32_t tile) const {
    return pixels + (int64_t(tile / perRow) * h) * sheetWidth + int64_t(tile % perRow) * w;
  }
  // The sheet pixel of the cell's tile at (x, y) of the cell, through its
  // flips and (on square tiles) its turn.
  uint8_t At(const TileCell& c, int32_t x, int32_t y) const {
    int32_t tx = c.flipX ? w - 1 - x : x, ty = c.flipY ? h - 1 - y : y;
    if (c.turn && w == h) {
      const int32_t turned = ty;
      ty = w - 1 - tx;
      tx = turned;
    }
    return Tile(c.tile)[int64_t(ty) * sheetWidth + tx];
  }
  // Where a run along x that starts at (x, y) of the cell begins in the
  // sheet, and the step to the next pixel of the run.
  const uint8_t* Run(const TileCell& c, int32_t x, int32_t y, int64_t& step) const {
    const int32_t fx = c.flipX ? w - 1 - x : x, fy = c.flipY ? h - 1 - y : y;
    if (c.turn && w == h) {
      step = c.flipX ? sheetWidth : -sheetWidth;
      return Tile(c.tile) + int64_t(w - 1 - fx) * sheetWidth + fy;
    }
    step = c.flipX ? -1 : 1;
    return Tile(c.tile) + int64_t(fy) * sheetWidth + fx;
  }
};

MpSheet MpMakeSheet(const TileMap& map, const std::vector<uint8_t>& sheet, int32_t sheetWidth, int32_t sheetHeight) {
  MpSheet s;
  s.w = map.ArtWidth();
  s.h = map.ArtHeight();
  if (s.w < 1 || s.h < 1 || sheetWidth < 1 || sheetHeight < 1) return s;
  // A list shorter than the sheet holds only its whole rows.
  const int64_t rows = std::min<int64_t>(sheetHeight, int64_t(sheet.size() / size_t(sheetWidth)));
  s.pixels = sheet.data();
  s.sheetWidth = sheetWidth;
  s.perRow = std::max(sheetWidth / s.w, 1);
  s.count = (rows / s.h) * (sheetWidth / s.w);
  return s;
}

uint8_t MpBank8(uint8_t v, int64_t add, uint8_t seeThrough) {
  return v == seeThrough ? v : uint8_t((int64_t(v) + add) & 0xFF);
}

TileCell MpCellAt(const TileMap& map, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= map.width || y >= map.height) return EmptyTileCell();
  const size_t i = size_t(y) * size_t(map.width) + size_t(x);
  return i < map.cells.size() ? map.cells[i] : EmptyTileCell();
}

bool MpOrdinary(const TileMap& map) { return map.ArtWidth() == map.tileWidth && map.ArtHeight() == map.tileHeight; }

// Writes a tile pixel as a colour number: the bank added modulo 256 where
// the pixel is not see-through.
struct MpNumberPut {
  uint8_t seeThrough;
  void operator()(uint8_t& o, uint8_t v, int64_t add) const {
    if (v != seeThrough) o = MpBank8(v, add, seeThrough);
  }
};

// Lays a tile pixel in colour over what the same layer's earlier cells drew:
// the colour number's word (PackRgba, see MpColourTable) replaces it when
// opaque and is laid over it (SourceOver) when partly clear.
struct MpColourPut {
  uint8_t seeThrough;
  const uint32_t* colours;  // 256 words
  void operator()(uint32_t& o, uint8_t v, int64_t add) const {
    if (v == seeThrough) return;
    const uint32_t c = colours[MpBank8(v, add, seeThrough)], a = c >> 24;
    if (a == 255)
      o = c;
    else if (a != 0)
      o = SourceOver(c, o);
  }
};

// Draws the grid into `out` (outWidth x outHeight, already filled with the
// see-through number, or 0 for colours); out pixel (i, j) is pixel
// (winX + i, winY + j) of the whole layer picture. `put` writes each tile
// pixel that lands in it, in drawing order.
template <typename T, typename Put>
void MpRenderWindow(const TileMap& map, const MpSheet& s, const Put& put, T* out, int64_t outWidth,
                    int64_t outHeight, int64_t winX, int64_t winY, int64_t xOffset, int64_t yOffset) {
  if (s.count == 0 || outWidth < 1 || outHeight < 1 || map.width < 1 || map.height < 1) return;
  const int32_t tw = map.tileWidth, th = map.tileHeight;
  const int64_t bankSize = map.bankSize;
  if (MpOrdinary(map) && map.shape.kind == MapShape::kSquare) {
    // Cells do not overlap: each visible part of a tile is copied once.
    const int64_t r0 = std::max<int64_t>(0, MpFloorDiv(winY, th));
    const int64_t r1 = std::min<int64_t>(map.height - 1, MpFloorDiv(winY + outHeight - 1, th));
    const int64_t c0 = std::max<int64_t>(0, MpFloorDiv(winX, tw));
    const int64_t c1 = std::min<int64_t>(map.width - 1, MpFloorDiv(winX + outWidth - 1, tw));
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) {
        const TileCell cell = MpCellAt(map, c, r);
        if (!s.Drawable(cell)) continue;
        const int64_t add = int64_t(cell.bank) * bankSize;
        const int64_t x0 = std::max<int64_t>(c * tw, winX), x1 = std::min<int64_t>((c + 1) * tw, winX + outWidth);
        const int64_t y0 = std::max<int64_t>(r * th, winY), y1 = std::min<int64_t>((r + 1) * th, winY + outHeight);
        for (int64_t y = y0; y < y1; ++y) {
          int64_t step = 1;
          const uint8_t* p = s.Run(cell, int32_t(x0 - c * tw), int32_t(y - r * th), step);
          T* o = out + (y - winY) * outWidth + (x0 - winX);
          for (int64_t x = x0; x < x1; ++x, p += step) put(*o++, *p, add);
        }
      }
    return;
  }
  // Tiles of other shapes, and tiles of another size, are drawn whole, as
  // Tiled draws them: a tile's art reaches past its cell's outline (the
  // one-pixel outline of isometric tiles lies on the seam). They stand on
  // their cell's bottom-left corner, drawn from the top of the map down so
  // that lower cells cover the overhang.
  struct Placed {
    int64_t x, y;
    int32_t cx, cy;
  };
  std::vector<Placed> placed;
  for (int32_t cy = 0; cy < map.height; ++cy)
    for (int32_t cx = 0; cx < map.width; ++cx) {
      if (!s.Drawable(MpCellAt(map, cx, cy))) continue;
      const MapPixel o = map.shape.CellOrigin(tw, th, map.height, cx, cy);
      placed.push_back({o.x, o.y, cx, cy});
    }
  const auto above = [](const Placed& a, const Placed& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
  if (!std::is_sorted(placed.begin(), placed.end(), above)) std::stable_sort(placed.begin(), placed.end(), above);
  const int64_t w = s.w, h = s.h;
  const bool hexagonal = map.shape.kind == MapShape::kHexagonal;
  const int64_t reach = hexagonal ? HexTurnReach(s.w, s.h) : 0;
  for (const Placed& p : placed) {
    const TileCell cell = MpCellAt(map, p.cx, p.cy);
    const int64_t add = int64_t(cell.bank) * bankSize;
    const int64_t left = p.x + xOffset - winX, top = p.y + th - h + yOffset - winY;
    if (hexagonal && (cell.turn & (kHexTurn60 | kHexTurn120))) {
      // A turned tile spreads past its rectangle; each pixel it covers reads
      // the art through the turn.
      const uint8_t* art = s.Tile(cell.tile);
      const int64_t x0 = std::max<int64_t>(-reach, -left), x1 = std::min<int64_t>(w + reach, outWidth - left);
      const int64_t y0 = std::max<int64_t>(-reach, -top), y1 = std::min<int64_t>(h + reach, outHeight - top);
      for (int64_t y = y0; y < y1; ++y) {
        T* o = out + (top + y) * outWidth + left;
        for (int64_t x = x0; x < x1; ++x) {
          int32_t ax = 0, ay = 0;
          if (!HexTurnSource(cell, s.w, s.h, x, y, ax, ay)) continue;
          put(o[x], art[int64_t(ay) * s.sheetWidth + ax], add);
        }
      }
      continue;
    }
    const int64_t x0 = std::max<int64_t>(0, -left), x1 = std::min<int64_t>(w, outWidth - left);
    const int64_t y0 = std::max<int64_t>(0, -top), y1 = std::min<int64_t>(h, outHeight - top);
    for (int64_t y = y0; y < y1; ++y) {
      T* o = out + (top + y) * outWidth + left;
      for (int64_t x = x0; x < x1; ++x) put(o[x], s.At(cell, int32_t(x), int32_t(y)), add);
    }
  }
}

// A column of cells on the cell row `row`: where its tile lies among the
// oriented tiles, or nothing drawn, or the tile read through the sheet.
struct MpColumn {
  static constexpr int64_t kNothing = -1;
  static constexpr int64_t kThroughSheet = -2;
  int64_t row = -1;
  int64_t at = kNothing;
  int64_t add = 0;
  const uint8_t* direct = nullptr;  // an unturned, unmirrored tile: read in the sheet
};

// The buffers of turned and mirrored tiles are kept on each thread between
// calls (a few, none above 16 MB), so that drawing a map again does not
// fault their pages in anew.
std::vector<std::vector<uint8_t>>& MpBufferPool() {
  thread_local std::vector<std::vector<uint8_t>> pool;
  return pool;
}

std::vector<uint8_t> MpTakeBuffer() {
  std::vector<std::vector<uint8_t>>& pool = MpBufferPool();
  if (pool.empty()) return {};
  std::vector<uint8_t> buffer = std::move(pool.back());
  pool.pop_back();
  buffer.clear();
  return buffer;
}

void MpGiveBuffer(std::vector<uint8_t>& buffer) {
  std::vector<std::vector<uint8_t>>& pool = MpBufferPool();
  if (buffer.capacity() == 0 || buffer.capacity() > (size_t(16) << 20) || pool.size() >= 4) return;
  pool.push_back(std::move(buffer));
}

// One layer as FlattenMapLayers and DrawMapLayersIndexed sample it.
struct MpLayer {
  MpLayer() = default;
  MpLayer(const MpLayer&) = delete;
  MpLayer& operator=(const MpLayer&) = delete;
  ~MpLayer() { MpGiveBuffer(oriented); }

  const MapLayerInfo* info = nullptr;
  int64_t sx = 0, sy = 0;  // the layer's total offset
  int64_t c0 = 0;          // where its column 0 starts
  std::vector<CopperLayerLine> lines;  // per output row; empty for none
  enum Kind { kCells, kPicture, kWrapped } kind = kCells;
  const TileMap* grid = nullptr;
  TileMap squared;  // an image layer on a map that is not square
  MpSheet sheet;
  uint8_t seeThrough = 0;
  int32_t wideSeeThrough = 0;  // what the 16-bit window compares tile pixels with
  // kCells: each tile in each orientation it is drawn in, W x H bytes, made
  // as the cells ask for them; slots holds the place of tile k in
  // orientation o at 8k + o (-1 not made yet). Without slots (too many
  // tiles) the tiles are read through their orientation pixel by pixel.
  static constexpr int64_t kMaxSlots = int64_t(1) << 20;
  static constexpr int64_t kMaxOrientedBytes = int64_t(64) << 20;
  std::vector<int32_t> slots;
  std::vector<uint8_t> oriented;
  // kCells: what each column of cells draws on the cell row last read there
  // (bands drawn side by side each keep their own).
  std::vector<MpColumn> columns;
  // kCells: the grid read cell by cell, repeating on the chosen axes.
  bool wrapX = false, wrapY = false;
  int64_t pictureWidth = 0, pictureHeight = 0;
  // Drawn in colour (kPicture and kWrapped): each colour number's PackRgba
  // word, 256 of them, and the tiles laid over one another in them.
  const uint32_t* colours = nullptr;
  // kPicture: the part of the layer picture that the output can show (in
  // colour: colourPicture).
  std::vector<uint8_t> picture;
  std::vector<uint32_t> colourPicture;
  int64_t winX = 0, winY = 0, winWidth = 0, winHeight = 0, overhang = 0;
  // kWrapped
  WrappedLayerImage image;
};

// How far the layer pixel sampled can move from (x + sx, y + sy) for the
// output, over the per-line values and the column shifts.
struct MpReach {
  int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};

MpReach MpLayerReach(const MapLayerInfo& layer, const std::vector<CopperLayerLine>& lines) {
  MpReach r;
  for (const CopperLayerLine& l : lines) {
    r.minX = std::min<int64_t>(r.minX, l.across);
    r.maxX = std::max<int64_t>(r.maxX, l.across);
    r.minY = std::min<int64_t>(r.minY, l.down);
    r.maxY = std::max<int64_t>(r.maxY, l.down);
  }
  if (layer.columnWidth >= 1 && !layer.columnScrolls.empty()) {
    const auto [lo, hi] = std::minmax_element(layer.columnScrolls.begin(), layer.columnScrolls.end());
    r.minY += std::min<int64_t>(*lo, 0);
    r.maxY += std::max<int64_t>(*hi, 0);
  }
  return r;
}

// Sets up layer `index` for sampling; false when it draws nothing. The map
// pixels the output shows are [mapX, mapX + width) x [mapY, mapY + height).
bool MpPrepare(const MapLayerInfo& layer, const LayerSheet* sheet, bool needCellSize, int64_t sx, int64_t sy,
               const MpReach& reach, int64_t mapX, int64_t mapY, int64_t width, int64_t height, uint8_t seeThrough,
               MpLayer& L) {
  if (!layer.visible || !sheet || !sheet->pixels) return false;
  const TileMap& map = layer.map;
  if (map.width < 1 || map.height < 1 || map.cells.empty()) return false;
  if (needCellSize && (map.tileWidth < 1 || map.tileHeight < 1)) return false;
  L.grid = &map;
  if (layer.IsImageLayer() && map.shape.kind != MapShape::kSquare) {
    L.squared = map;
    L.squared.shape = MapShape{};
    L.grid = &L.squared;
  }
  const TileMap& g = *L.grid;
  L.sheet = MpMakeSheet(g, *sheet->pixels, sheet->width, sheet->height);
  if (L.sheet.count == 0) return false;
  L.seeThrough = seeThrough;
  const bool ordinary = MpOrdinary(g);
  const bool square = g.shape.kind == MapShape::kSquare;
  if (square && ordinary) {
    L.kind = MpLayer::kCells;
    L.wrapX = layer.wrap && (layer.wrapAxes & 1);
    L.wrapY = layer.wrap && (layer.wrapAxes & 2);
    L.pictureWidth = int64_t(g.width) * g.tileWidth;
    L.pictureHeight = int64_t(g.height) * g.tileHeight;
    if (L.sheet.count * 8 <= MpLayer::kMaxSlots) {
      L.slots.assign(size_t(L.sheet.count) * 8, -1);
      const int64_t tiles = std::min<int64_t>(L.sheet.count * 8, int64_t(g.cells.size()));
      L.oriented = MpTakeBuffer();
      L.oriented.reserve(size_t(std::min(MpLayer::kMaxOrientedBytes, tiles * L.sheet.w * L.sheet.h)));
    }
    L.columns.assign(size_t(g.width), MpColumn{});
    return int64_t(g.cells.size()) >= int64_t(g.width) * g.height;
  }
  if (layer.wrap) {
    L.kind = MpLayer::kWrapped;
    L.image.Draw(g, *sheet->pixels, sheet->width, sheet->height, seeThrough, L.colours);
    return L.colours ? !L.image.colours.empty() : !L.image.picture.empty();
  }
  // The layer picture is the grid's pixel size plus the overhang of tall
  // tiles; only the part the output can reach is drawn.
  L.kind = MpLayer::kPicture;
  const MapPixel size = g.shape.PixelSize(g.tileWidth, g.tileHeight, g.width, g.height);
  const int64_t right = ordinary ? 0 : std::max(g.ArtWidth() - g.tileWidth, 0);
  L.overhang = ordinary ? 0 : std::max(g.ArtHeight() - g.tileHeight, 0);
  const int64_t fullWidth = size.x + right, fullHeight = size.y + L.overhang;
  const int64_t x0 = std::max<int64_t>(0, mapX + sx + reach.minX);
  const int64_t x1 = std::min<int64_t>(fullWidth, mapX + sx + reach.maxX + width);
  const int64_t y0 = std::max<int64_t>(0, mapY + sy + reach.minY + L.overhang);
  const int64_t y1 = std::min<int64_t>(fullHeight, mapY + sy + reach.maxY + height + L.overhang);
  if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) > WrappedLayerImage::kMaxPixels) return false;
  L.winX = x0, L.winY = y0, L.winWidth = x1 - x0, L.winHeight = y1 - y0;
  if (L.colours) {
    L.colourPicture.assign(size_t(L.winWidth) * size_t(L.winHeight), 0);
    MpRenderWindow(g, L.sheet, MpColourPut{seeThrough, L.colours}, L.colourPicture.data(), L.winWidth, L.winHeight,
                   L.winX, L.winY, 0, L.overhang);
    return true;
  }
  L.picture.assign(size_t(L.winWidth) * size_t(L.winHeight), seeThrough);
  MpRenderWindow(g, L.sheet, MpNumberPut{seeThrough}, L.picture.data(), L.winWidth, L.winHeight, L.winX, L.winY, 0,
                 L.overhang);
  return true;
}

// Writes n tile pixels p (already oriented) over o: 8-bit with the bank
// added modulo 256, leaving o where the tile pixel or its sum is see-through.
[[gnu::always_inline]] inline void MpBlend(uint8_t* o, const uint8_t* p, int64_t n, int64_t add, uint8_t see,
                                           int32_t) {
  const uint8_t a = uint8_t(add & 0xFF);
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i s = _mm_set1_epi8(char(see)), step = _mm_set1_epi8(char(a));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i w = _mm_add_epi8(v, step);
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(v, s), _mm_cmpeq_epi8(w, s));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, w)));
  }
  if (i + 8 <= n) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
    const __m128i w = _mm_add_epi8(v, step);
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(v, s), _mm_cmpeq_epi8(w, s));
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, w)));
    i += 8;
  }
#endif
  for (; i < n; ++i) {
    const uint8_t v = p[i], w = uint8_t(v + a);
    if (v != see && w != see) o[i] = w;
  }
}

// The same into 16-bit colour numbers: the bank added and capped at 4095.
[[gnu::always_inline]] inline void MpBlend(uint16_t* o, const uint8_t* p, int64_t n, int64_t add, uint8_t,
                                           int32_t see) {
  for (int64_t i = 0; i < n; ++i)
    if (int32_t(p[i]) != see) o[i] = uint16_t(std::clamp<int64_t>(p[i] + add, 0, 4095));
}

// As MpBlend over a row that holds only `fill`: every pixel is written, so
// the row is not read.
[[gnu::always_inline]] inline void MpPut(uint8_t* o, const uint8_t* p, int64_t n, int64_t add, uint8_t see, int32_t,
                                         uint8_t fill) {
  const uint8_t a = uint8_t(add & 0xFF);
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i s = _mm_set1_epi8(char(see)), step = _mm_set1_epi8(char(a)), f = _mm_set1_epi8(char(fill));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i w = _mm_add_epi8(v, step);
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(v, s), _mm_cmpeq_epi8(w, s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(_mm_and_si128(keep, f), _mm_andnot_si128(keep, w)));
  }
#endif
  for (; i < n; ++i) {
    const uint8_t v = p[i], w = uint8_t(v + a);
    o[i] = v != see && w != see ? w : fill;
  }
}

[[gnu::always_inline]] inline void MpPut(uint16_t* o, const uint8_t* p, int64_t n, int64_t add, uint8_t, int32_t see,
                                         uint16_t fill) {
  for (int64_t i = 0; i < n; ++i)
    o[i] = int32_t(p[i]) != see ? uint16_t(std::clamp<int64_t>(p[i] + add, 0, 4095)) : fill;
}

// Writes the tile pixels over the row (kFirst: over a row that holds only
// `fill`, not yet written).
template <bool kFirst, typename T>
[[gnu::always_inline]] inline void MpDraw(T* o, const uint8_t* p, int64_t n, int64_t add, uint8_t see, int32_t wide,
                                          T fill) {
  if constexpr (kFirst)
    MpPut(o, p, n, add, see, wide, fill);
  else
    MpBlend(o, p, n, add, see, wide);
}

// Where the cell's tile lies in the layer's cache of turned and mirrored
// tiles, made on first use; -1 when the cache is full.
int64_t MpOrientedTile(MpLayer& L, const TileCell& cell) {
  const int64_t size = int64_t(L.sheet.w) * L.sheet.h;
  const size_t key = size_t(cell.tile) * 8 + size_t(CellOrientation(cell));
  int32_t& slot = L.slots[key];
  if (slot >= 0) return slot * size;
  if (int64_t(L.oriented.size()) + size > MpLayer::kMaxOrientedBytes) return -1;
  slot = int32_t(int64_t(L.oriented.size()) / size);
  L.oriented.resize(L.oriented.size() + size_t(size));
  uint8_t* to = L.oriented.data() + slot * size;
  for (int32_t y = 0; y < L.sheet.h; ++y) {
    int64_t step = 1;
    const uint8_t* from = L.sheet.Run(cell, 0, y, step);
    for (int32_t x = 0; x < L.sheet.w; ++x, from += step) *to++ = *from;
  }
  return slot * size;
}

// One stretch of a row of cells as MpDrawCells draws it on each output row
// t: n pixels at k, read from `from` + t x pitch (kSheet: through the sheet
// from (ix, iy + t) of the cell).
struct MpStretch {
  const uint8_t* from = nullptr;
  const TileCell* cell = nullptr;  // kSheet
  int64_t add = 0;
  int32_t k = 0, n = 0;
  int32_t pitch = 0;
  int32_t ix = 0, iy = 0;
};

// A whole row of a tile copied as it is: at k, from `from` + t x pitch on
// output row t, the pitch that of its list.
struct MpWholeRow {
  const uint8_t* from;
  int64_t k;
  int64_t add;  // the bank's colours (draws only)
};

// The stretches of a call of MpDrawCells by how they are drawn, kept on each
// thread between calls. Cells do not overlap, so each list is drawn by
// itself.
struct MpStretches {
  // The tile's bytes as they are (no bank, over the see-through number):
  // whole rows of tiles from the sheet and from the turned tiles, and parts.
  std::vector<MpWholeRow> wholeFromSheet, wholeTurned;
  std::vector<MpStretch> copies;
  // Whole rows of tiles drawn with MpDraw, from the sheet and the turned tiles.
  std::vector<MpWholeRow> drawnFromSheet, drawnTurned;
  std::vector<MpStretch> draws;   // MpDraw from the tile
  std::vector<MpStretch> sheets;  // read through the sheet in the cell's orientation
  std::vector<MpStretch> fills;   // nothing drawn: the fill (first layer only)

  static MpStretches& OfThread() {
    thread_local MpStretches lists;
    lists.wholeFromSheet.clear();
    lists.wholeTurned.clear();
    lists.copies.clear();
    lists.drawnFromSheet.clear();
    lists.drawnTurned.clear();
    lists.draws.clear();
    lists.sheets.clear();
    lists.fills.clear();
    return lists;
  }
};

// Copies n bytes (what MpPut writes for a tile without a bank over the
// see-through number).
[[gnu::always_inline]] inline void MpCopy(uint8_t* o, const uint8_t* p, int64_t n) {
#if defined(__SSE2__)
  if (n == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return;
  }
  if (n == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return;
  }
#endif
  std::memcpy(o, p, size_t(n));
}

template <int kWidth>
void MpCopyWholeRowsOf(uint8_t* o, const std::vector<MpWholeRow>& rows, int64_t offset) {
  for (const MpWholeRow& w : rows) MpCopy(o + w.k, w.from + offset, kWidth);
}

// Copies each whole tile row of the list from `offset` past its start to
// its place in the output row o; tiles are `width` pixels wide.
void MpCopyWholeRows(uint8_t* o, const std::vector<MpWholeRow>& rows, int64_t offset, int64_t width) {
  if (rows.empty()) return;
  switch (width) {
    case 8: return MpCopyWholeRowsOf<8>(o, rows, offset);
    case 16: return MpCopyWholeRowsOf<16>(o, rows, offset);
    case 32: return MpCopyWholeRowsOf<32>(o, rows, offset);
    default:
      for (const MpWholeRow& w : rows) std::memcpy(o + w.k, w.from + offset, size_t(width));
  }
}

template <bool kFirst, int kWidth, typename T>
void MpDrawWholeRowsOf(T* o, const std::vector<MpWholeRow>& rows, int64_t offset, uint8_t see, int32_t wide,
                       T fill) {
  for (const MpWholeRow& w : rows) MpDraw<kFirst>(o + w.k, w.from + offset, kWidth, w.add, see, wide, fill);
}

// Draws each whole tile row of the list from `offset` past its start over
// its place in the output row o, as MpDraw draws it.
template <bool kFirst, typename T>
void MpDrawWholeRows(T* o, const std::vector<MpWholeRow>& rows, int64_t offset, int64_t width, uint8_t see,
                     int32_t wide, T fill) {
  if (rows.empty()) return;
  switch (width) {
    case 8: return MpDrawWholeRowsOf<kFirst, 8>(o, rows, offset, see, wide, fill);
    case 16: return MpDrawWholeRowsOf<kFirst, 16>(o, rows, offset, see, wide, fill);
    default:
      for (const MpWholeRow& w : rows) MpDraw<kFirst>(o + w.k, w.from + offset, width, w.add, see, wide, fill);
  }
}

// Draws `rows` output rows (`stride` apart) of n pixels each from a grid
// read cell by cell: row t from the layer pixels (lx + k, ly + t), all of
// them on one row of cells (ly inside the grid). The cells are looked up
// once, then the rows are written one after another, left to right: going
// down a cell's column instead would write bytes a row apart, which share
// cache sets on wide pictures.
//
// kFirst: the rows hold nothing yet; every pixel is written, `fill` where the
// grid draws nothing.
template <typename T, bool kFirst = false>
void MpDrawCells(MpLayer& L, MpColumn* columns, T* out, int64_t stride, int64_t rows, int64_t n, int64_t lx,
                 int64_t ly, T fill = 0) {
  const uint8_t see = L.seeThrough;
  const TileMap& g = *L.grid;
  const int64_t tw = g.tileWidth, th = g.tileHeight, bankSize = g.bankSize;
  const int64_t r = ly / th, iy = ly % th;
  const TileCell* row = g.cells.data() + size_t(r) * size_t(g.width);
  MpStretches& lists = MpStretches::OfThread();
  const auto fillStretch = [&](int64_t k, int64_t count) {
    if constexpr (kFirst) {
      if (count <= 0) return;
      std::vector<MpStretch>& fills = lists.fills;
      if (!fills.empty() && fills.back().k + fills.back().n == k) {
        fills.back().n += int32_t(count);
      } else {
        MpStretch f;
        f.k = int32_t(k);
        f.n = int32_t(count);
        fills.push_back(f);
      }
    }
  };
  // The pixels that lie on the grid, then its cells left to right.
  int64_t k = 0, end = n, q = 0;
  if (L.wrapX) {
    q = MpMod(lx, L.pictureWidth);
  } else {
    k = std::max<int64_t>(0, -lx);
    end = std::min<int64_t>(n, L.pictureWidth - lx);
    q = lx + k;
  }
  const int64_t left = std::min(k, n), right = std::max(end, left);
  fillStretch(0, left);
  int64_t c = q / tw, ix = q % tw;
  while (k < end) {
    const int64_t run = std::min<int64_t>(tw - ix, end - k);
    MpColumn& column = columns[size_t(c)];
    if (column.row != r) {
      const TileCell& cell = row[c];
      column.row = r;
      column.at = MpColumn::kNothing;
      column.direct = nullptr;
      if (L.sheet.Drawable(cell)) {
        column.add = int64_t(cell.bank) * bankSize;
        if (CellOrientation(cell) == 0) {
          column.direct = L.sheet.Tile(cell.tile);
          column.at = MpColumn::kThroughSheet;
        } else {
          column.at = L.slots.empty() ? -1 : MpOrientedTile(L, cell);
          if (column.at < 0) column.at = MpColumn::kThroughSheet;
        }
      }
    }
    // Each stretch is written in place: one made on the stack and copied in
    // would be read back in wide loads just after its narrow stores.
    if (column.direct || column.at >= 0) {
      const bool copies = kFirst && sizeof(T) == 1 && uint8_t(column.add) == 0 && fill == see;
      if (run == tw) {
        std::vector<MpWholeRow>& list = copies ? (column.direct ? lists.wholeFromSheet : lists.wholeTurned)
                                               : (column.direct ? lists.drawnFromSheet : lists.drawnTurned);
        MpWholeRow& w = list.emplace_back();
        w.from = column.direct ? column.direct + iy * L.sheet.sheetWidth : L.oriented.data() + column.at + iy * tw;
        w.k = k;
        w.add = column.add;
        k += run;
        if (++c == g.width) c = 0;
        continue;
      }
      MpStretch& s = (copies ? lists.copies : lists.draws).emplace_back();
      s.k = int32_t(k);
      s.n = int32_t(run);
      s.add = column.add;
      if (column.direct) {
        s.from = column.direct + iy * L.sheet.sheetWidth + ix;
        s.pitch = int32_t(L.sheet.sheetWidth);
      } else {
        s.from = L.oriented.data() + column.at + iy * tw + ix;
        s.pitch = int32_t(tw);
      }
    } else if (column.at == MpColumn::kThroughSheet) {
      MpStretch& s = lists.sheets.emplace_back();
      s.k = int32_t(k);
      s.n = int32_t(run);
      s.add = column.add;
      s.cell = &row[c];
      s.ix = int32_t(ix);
      s.iy = int32_t(iy);
    } else {
      fillStretch(k, run);
    }
    k += run;
    ix = 0;
    if (++c == g.width) c = 0;  // only a repeating grid gets there with pixels left
  }
  fillStretch(right, n - right);
  for (int64_t t = 0; t < rows; ++t) {
    T* o = out + t * stride;
    if constexpr (sizeof(T) == 1) {
      MpCopyWholeRows(o, lists.wholeFromSheet, t * L.sheet.sheetWidth, tw);
      MpCopyWholeRows(o, lists.wholeTurned, t * tw, tw);
      for (const MpStretch& s : lists.copies) MpCopy(o + s.k, s.from + t * s.pitch, s.n);
    }
    MpDrawWholeRows<kFirst>(o, lists.drawnFromSheet, t * L.sheet.sheetWidth, tw, see, L.wideSeeThrough, fill);
    MpDrawWholeRows<kFirst>(o, lists.drawnTurned, t * tw, tw, see, L.wideSeeThrough, fill);
    for (const MpStretch& s : lists.draws)
      MpDraw<kFirst>(o + s.k, s.from + t * s.pitch, s.n, s.add, see, L.wideSeeThrough, fill);
    for (const MpStretch& s : lists.sheets) {
      uint8_t line[256];
      int64_t step = 1;
      const uint8_t* p = L.sheet.Run(*s.cell, s.ix, int32_t(s.iy + t), step);
      for (int64_t done = 0; done < s.n;) {
        const int64_t part = std::min<int64_t>(s.n - done, 256);
        for (int64_t i = 0; i < part; ++i, p += step) line[i] = *p;
        MpDraw<kFirst>(o + s.k + done, line, part, s.add, see, L.wideSeeThrough, fill);
        done += part;
      }
    }
    for (const MpStretch& s : lists.fills) std::fill(o + s.k, o + s.k + s.n, fill);
  }
}

// Draws n pixels of one output row of a layer drawn in colour (kPicture or
// kWrapped) from the layer pixels (lx + k, ly).
void MpDrawColourRun(const MpLayer& L, uint32_t* out, int64_t n, int64_t lx, int64_t ly) {
  if (L.kind == MpLayer::kPicture) {
    const int64_t py = ly + L.overhang - L.winY;
    if (py < 0 || py >= L.winHeight) return;
    const int64_t px = lx - L.winX;
    const int64_t k0 = std::max<int64_t>(0, -px), k1 = std::min<int64_t>(n, L.winWidth - px);
    const uint32_t* p = L.colourPicture.data() + py * L.winWidth;
    for (int64_t k = k0; k < k1; ++k)
      if (p[px + k] != 0) out[k] = p[px + k];
    return;
  }
  if (L.kind != MpLayer::kWrapped) return;
  const int32_t y = MpHeld(ly);
  for (int64_t k = 0; k < n; ++k) {
    uint32_t v = 0;
    if (L.image.ColourAt(*L.grid, MpHeld(lx + k), y, v) && v != 0) out[k] = v;
  }
}

// Draws n pixels of one output row from the layer pixels (lx + k, ly).
template <typename T>
void MpDrawRun(MpLayer& L, MpColumn* columns, T* out, int64_t n, int64_t lx, int64_t ly) {
  if constexpr (std::is_same_v<T, uint32_t>) {
    MpDrawColourRun(L, out, n, lx, ly);
    return;
  } else {
  const uint8_t see = L.seeThrough;
  if (L.kind == MpLayer::kCells) {
    if (L.wrapY) ly = MpMod(ly, L.pictureHeight);
    if (ly >= 0 && ly < L.pictureHeight) MpDrawCells<T>(L, columns, out, 0, 1, n, lx, ly);
    return;
  }
  if (L.kind == MpLayer::kPicture) {
    const int64_t py = ly + L.overhang - L.winY;
    if (py < 0 || py >= L.winHeight) return;
    const int64_t px = lx - L.winX;
    const int64_t k0 = std::max<int64_t>(0, -px), k1 = std::min<int64_t>(n, L.winWidth - px);
    const uint8_t* p = L.picture.data() + py * L.winWidth;
    for (int64_t k = k0; k < k1; ++k)
      if (p[px + k] != see) out[k] = p[px + k];
    return;
  }
  const int32_t y = MpHeld(ly);
  for (int64_t k = 0; k < n; ++k) {
    uint8_t v = 0;
    if (L.image.PixelAt(*L.grid, MpHeld(lx + k), y, v) && v != see) out[k] = v;
  }
  }
}

// Draws row j of the output (width pixels, showing map row mapY + j from map
// column mapX on) from a prepared layer: output pixel i shows layer pixel
// (mapX + i + sx + across, mapY + j + sy + down + column shift).
template <typename T>
void MpDrawLayerRow(MpLayer& L, MpColumn* columns, T* row, int64_t width, int64_t j, int64_t mapX, int64_t mapY) {
  CopperLayerLine line;
  if (size_t(j) < L.lines.size()) line = L.lines[size_t(j)];
  if (line.hidden) return;
  const MapLayerInfo& layer = *L.info;
  const int64_t lx = mapX + L.sx + line.across, ly = mapY + j + L.sy + line.down;
  const int64_t cw = layer.columnWidth, n = int64_t(layer.columnScrolls.size());
  if (cw < 1 || n == 0) {
    MpDrawRun<T>(L, columns, row, width, lx, ly);
    return;
  }
  for (int64_t i = 0; i < width;) {
    const int64_t column = MpFloorDiv(L.c0 + mapX + i, cw);
    const int64_t end = std::min(width, (column + 1) * cw - L.c0 - mapX);
    const int64_t s = layer.columnScrolls[size_t(MpMod(column, n))];
    MpDrawRun<T>(L, columns, row + i, end - i, lx + i, ly + s);
    i = end;
  }
}

// Draws `rows` output rows from row j0 on (`width` apart) from a prepared
// layer. A grid read cell by cell without per-line values or column shifts
// is drawn a row of cells at a time; any other layer row by row.
bool MpByCellRows(const MpLayer& L) {
  const bool columns = L.info->columnWidth >= 1 && !L.info->columnScrolls.empty();
  return L.kind == MpLayer::kCells && L.lines.empty() && !columns;
}

// kFirst (only for layers read by cell rows): the band holds nothing yet and
// every pixel is written, `fill` where the layer draws nothing.
template <typename T, bool kFirst = false>
void MpDrawLayerBand(MpLayer& L, MpColumn* columns, T* band, int64_t width, int64_t j0, int64_t rows, int64_t mapX,
                     int64_t mapY, T fill = 0) {
  if (!MpByCellRows(L)) {
    for (int64_t t = 0; t < rows; ++t) MpDrawLayerRow<T>(L, columns, band + t * width, width, j0 + t, mapX, mapY);
    return;
  }
  const int64_t th = L.grid->tileHeight, lx = mapX + L.sx;
  for (int64_t t = 0; t < rows;) {
    int64_t ly = mapY + j0 + t + L.sy;
    int64_t skip = 0;
    if (L.wrapY) {
      ly = MpMod(ly, L.pictureHeight);
    } else if (ly < 0) {
      skip = std::min(-ly, rows - t);
    } else if (ly >= L.pictureHeight) {
      skip = rows - t;
    }
    if (skip > 0) {
      if constexpr (kFirst) std::fill(band + t * width, band + (t + skip) * width, fill);
      t += skip;
      continue;
    }
    const int64_t k = std::min(th - ly % th, rows - t);
    MpDrawCells<T, kFirst>(L, columns, band + t * width, width, k, width, lx, ly, fill);
    t += k;
  }
}

// Makes every turned or mirrored tile that the layer's cells ask for, so that
// bands drawn side by side only read the cache: once it is full, the rest are
// read through the sheet (as when it fills up while drawing). False when
// the grid has too many cells for a pass over them to pay.
bool MpMakeOrientedTiles(MpLayer& L, int64_t pixels) {
  if (L.kind != MpLayer::kCells || L.slots.empty()) return true;
  const std::vector<TileCell>& cells = L.grid->cells;
  if (int64_t(cells.size()) > pixels / 8) return false;
  for (const TileCell& cell : cells)
    if (L.sheet.Drawable(cell) && CellOrientation(cell) != 0 && MpOrientedTile(L, cell) < 0) break;
  return true;
}

// Sets out to width x height values of `fill` and draws the prepared layers
// into it, the first first. A band of rows at a time, so that each band is
// filled and drawn over while it is in the cache; on a large output the
// bands are shared out among the worker threads.
template <typename T>
void MpDrawLayers(std::vector<std::unique_ptr<MpLayer>>& prepared, std::vector<T>& out, int64_t width, int64_t height,
                  int64_t mapX, int64_t mapY, T fill) {
  out.resize(size_t(width) * size_t(height));
  constexpr int64_t kBandBytes = 64 * 1024;
  constexpr int64_t kParallelPixels = int64_t(1) << 20;
  const int64_t bandRows = std::max<int64_t>(16, kBandBytes / std::max<int64_t>(1, width * int64_t(sizeof(T))));
  const int64_t bands = (height + bandRows - 1) / bandRows;
  const auto draw = [&](int64_t b0, int64_t b1, const std::vector<MpColumn*>& columns) {
    for (int64_t b = b0; b < b1; ++b) {
      const int64_t j = b * bandRows, rows = std::min(bandRows, height - j);
      T* band = out.data() + j * width;
      size_t first = 0;
      if (!prepared.empty() && MpByCellRows(*prepared.front())) {
        // The first layer writes every pixel of the band.
        MpDrawLayerBand<T, true>(*prepared.front(), columns.front(), band, width, j, rows, mapX, mapY, fill);
        first = 1;
      } else {
        std::fill(band, band + rows * width, fill);
      }
      for (size_t i = first; i < prepared.size(); ++i)
        MpDrawLayerBand<T>(*prepared[i], columns[i], band, width, j, rows, mapX, mapY);
    }
  };
  bool parallel = bands >= 2 && width * height >= kParallelPixels && WorkerPool::ThreadCount() > 1;
  for (size_t i = 0; parallel && i < prepared.size(); ++i) parallel = MpMakeOrientedTiles(*prepared[i], width * height);
  if (!parallel) {
    std::vector<MpColumn*> columns;
    for (const std::unique_ptr<MpLayer>& L : prepared) columns.push_back(L->columns.data());
    draw(0, bands, columns);
    return;
  }
  ParallelFor(int(bands), 1, [&](int b0, int b1) {
    std::vector<std::vector<MpColumn>> own(prepared.size());
    std::vector<MpColumn*> columns(prepared.size());
    for (size_t i = 0; i < prepared.size(); ++i) {
      own[i].assign(prepared[i]->columns.size(), MpColumn{});
      columns[i] = own[i].data();
    }
    draw(b0, b1, columns);
  });
}

// Prepares every layer that draws something for an output of width x height
// pixels showing the map from (mapX, mapY).
std::vector<std::unique_ptr<MpLayer>> MpPrepareLayers(const std::vector<MapLayerInfo>& layers,
                                                      const std::vector<LayerSheet>& sheets, bool needCellSize,
                                                      const CopperList* copper, int64_t mapX, int64_t mapY,
                                                      int64_t width, int64_t height, uint8_t seeThrough,
                                                      int32_t wideSeeThrough, const uint32_t* colours = nullptr) {
  std::vector<std::unique_ptr<MpLayer>> prepared;
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    if (!layer.visible || i >= sheets.size()) continue;
    auto L = std::make_unique<MpLayer>();
    L->info = &layer;
    int32_t sx = 0, sy = 0;
    MapLayerOffset(layers, int32_t(i), sx, sy);
    L->sx = sx;
    L->sy = sy;
    L->c0 = ColumnScrollOrigin(layers, int32_t(i));
    if (copper) L->lines = CopperLayerLines(*copper, int32_t(i), int32_t(height));
    L->wideSeeThrough = wideSeeThrough;
    L->colours = colours;
    if (MpPrepare(layer, &sheets[i], needCellSize, sx, sy, MpLayerReach(layer, L->lines), mapX, mapY, width, height,
                  seeThrough, *L))
      prepared.push_back(std::move(L));
  }
  return prepared;
}

}  // namespace

void RenderLayerMap(const TileMap& map, const std::vector<uint8_t>& sheet, int32_t sheetWidth, int32_t sheetHeight,
                    uint8_t seeThrough, std::vector<uint8_t>& out, int32_t outWidth, int32_t outHeight,
                    int32_t xOffset, int32_t yOffset) {
  const int64_t w = std::max(outWidth, 0), h = std::max(outHeight, 0);
  out.assign(size_t(w) * size_t(h), seeThrough);
  MpRenderWindow(map, MpMakeSheet(map, sheet, sheetWidth, sheetHeight), MpNumberPut{seeThrough}, out.data(), w, h, 0,
                 0, xOffset, yOffset);
}

void WrappedLayerImage::Draw(const TileMap& g, const std::vector<uint8_t>& sheet, int32_t sheetWidth,
                             int32_t sheetHeight, uint8_t seeThrough, const uint32_t* colourTable) {
  int64_t m = 0;
  if (!MpOrdinary(g) || g.shape.kind != MapShape::kSquare) {
    const int64_t cw = std::max(g.tileWidth, 1), ch = std::max(g.tileHeight, 1);
    m = 2 * (MpCeilDiv(g.ArtWidth(), cw) + MpCeilDiv(g.ArtHeight(), ch)) + 2;
  }
  marginX = marginY = MpHeld(m);
  picture.clear();
  colours.clear();
  pictureWidth = pictureHeight = 0;
  const bool padded = m >= 1 && g.width >= 1 && g.height >= 1;
  const int64_t cols = padded ? g.width + 2 * m : g.width, rows = padded ? g.height + 2 * m : g.height;
  const MapPixel size = g.shape.PixelSize(g.tileWidth, g.tileHeight, MpHeld(cols), MpHeld(rows));
  const bool fits = cols <= std::numeric_limits<int32_t>::max() && rows <= std::numeric_limits<int32_t>::max() &&
                    size.x <= std::numeric_limits<int32_t>::max() && size.y <= std::numeric_limits<int32_t>::max() &&
                    size.x * size.y <= (colourTable ? kMaxPixels / 4 : kMaxPixels);
  if (!fits) {
    grid = TileMap{};
    return;
  }
  grid = g;
  if (padded) {
    grid.width = int32_t(cols);
    grid.height = int32_t(rows);
    grid.cells.resize(size_t(cols) * size_t(rows));
    for (int64_t r = 0; r < rows; ++r)
      for (int64_t c = 0; c < cols; ++c)
        grid.cells[size_t(r) * size_t(cols) + size_t(c)] = MpCellAt(g, MpMod(c - m, g.width), MpMod(r - m, g.height));
  }
  pictureWidth = int32_t(size.x);
  pictureHeight = int32_t(size.y);
  if (!colourTable) {
    RenderLayerMap(grid, sheet, sheetWidth, sheetHeight, seeThrough, picture, pictureWidth, pictureHeight, 0, 0);
    return;
  }
  colours.assign(size_t(pictureWidth) * size_t(pictureHeight), 0);
  MpRenderWindow(grid, MpMakeSheet(grid, sheet, sheetWidth, sheetHeight), MpColourPut{seeThrough, colourTable},
                 colours.data(), pictureWidth, pictureHeight, 0, 0, 0, 0);
}

bool WrappedLayerImage::PixelAt(const TileMap& g, int32_t x, int32_t y, uint8_t& value) const {
  size_t at = 0;
  if (picture.empty() || !PlaceOf(g, x, y, at)) return false;
  value = picture[at];
  return true;
}

bool WrappedLayerImage::ColourAt(const TileMap& g, int32_t x, int32_t y, uint32_t& value) const {
  size_t at = 0;
  if (colours.empty() || !PlaceOf(g, x, y, at)) return false;
  value = colours[at];
  return true;
}

bool WrappedLayerImage::PlaceOf(const TileMap& g, int32_t x, int32_t y, size_t& at) const {
  if (g.width < 1 || g.height < 1 || pictureWidth < 1 || pictureHeight < 1) return false;
  const MapCell c = g.shape.PixelToCell(g.tileWidth, g.tileHeight, g.height, x, y);
  const MapPixel o1 = g.shape.CellOrigin(g.tileWidth, g.tileHeight, g.height, c.x, c.y);
  const int64_t cx = MpMod(c.x, g.width), cy = MpMod(c.y, g.height);
  const MapPixel o2 = grid.shape.CellOrigin(grid.tileWidth, grid.tileHeight, grid.height, int32_t(cx + marginX),
                                            int32_t(cy + marginY));
  const int64_t px = int64_t(x) + o2.x - o1.x, py = int64_t(y) + o2.y - o1.y;
  if (px < 0 || py < 0 || px >= pictureWidth || py >= pictureHeight) return false;
  at = size_t(py) * size_t(pictureWidth) + size_t(px);
  return true;
}

void FlattenMapLayers(const std::vector<MapLayerInfo>& layers, int32_t width, int32_t height,
                      const std::vector<LayerSheet>& sheets, uint8_t seeThrough, std::vector<uint8_t>& out,
                      const CopperList* copper) {
  const int64_t w = std::max(width, 0), h = std::max(height, 0);
  std::vector<std::unique_ptr<MpLayer>> prepared;
  if (w > 0 && h > 0) prepared = MpPrepareLayers(layers, sheets, false, copper, 0, 0, w, h, seeThrough, seeThrough);
  MpDrawLayers<uint8_t>(prepared, out, w, h, 0, 0, seeThrough);
}

bool MapLayerArtOverlaps(const MapLayerInfo& layer) {
  const TileMap& g = layer.map;
  return !MpOrdinary(g) || (g.shape.kind != MapShape::kSquare && !layer.IsImageLayer());
}

bool HasPartAlpha(const std::vector<uint8_t>& alpha) {
  return std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
}

namespace {

// A premultiplied colour word in straight alpha, each channel rounded.
uint32_t StraightFromPremultiplied(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int c = 0; c < 24; c += 8) out |= std::min<uint32_t>((((p >> c) & 255u) * 255 + a / 2) / a, 255) << c;
  return out;
}

// Lays colour word c over o: replaces it when opaque, SourceOver when partly clear.
void MpLay(uint32_t& o, uint32_t c) {
  const uint32_t a = c >> 24;
  if (a == 255)
    o = c;
  else if (a != 0)
    o = SourceOver(c, o);
}

}  // namespace

void DrawMapLayersInColour(const std::vector<MapLayerInfo>& layers, int32_t x, int32_t y, int32_t width,
                           int32_t height, const std::vector<LayerSheet>& sheets, uint8_t seeThrough,
                           const uint32_t* colours, std::vector<uint32_t>& out, const CopperList* copper) {
  const int64_t w = std::max(width, 0), h = std::max(height, 0);
  out.assign(size_t(w) * size_t(h), 0);
  if (w == 0 || h == 0 || !colours) return;
  std::vector<std::unique_ptr<MpLayer>> prepared =
      MpPrepareLayers(layers, sheets, false, copper, x, y, w, h, seeThrough, seeThrough, colours);
  std::vector<uint8_t> numbers;
  for (std::unique_ptr<MpLayer>& L : prepared) {
    if (L->kind == MpLayer::kCells) {
      // Cells that never overlap: their colour numbers, then the colours.
      std::vector<std::unique_ptr<MpLayer>> one;
      one.push_back(std::move(L));
      MpDrawLayers<uint8_t>(one, numbers, w, h, x, y, seeThrough);
      for (size_t k = 0; k < out.size(); ++k)
        if (numbers[k] != seeThrough) MpLay(out[k], colours[numbers[k]]);
      continue;
    }
    MpLayer& layer = *L;
    ParallelFor(int(h), 8, [&](int j0, int j1) {
      std::vector<uint32_t> row(static_cast<size_t>(w));
      for (int64_t j = j0; j < j1; ++j) {
        std::fill(row.begin(), row.end(), 0u);
        MpDrawLayerRow<uint32_t>(layer, nullptr, row.data(), w, j, x, y);
        uint32_t* o = out.data() + size_t(j) * size_t(w);
        for (int64_t i = 0; i < w; ++i) MpLay(o[i], row[size_t(i)]);
      }
    });
  }
}

bool MapLayerColours::Any() const {
  return AnyAlpha() || AnyReshaded() || std::any_of(own.begin(), own.end(), [](const std::vector<Rgb>& c) { return !c.empty(); });
}

bool MapLayerColours::AnyAlpha() const {
  return std::any_of(alpha.begin(), alpha.end(), [](const std::vector<uint8_t>& a) { return !a.empty(); });
}

bool MapLayerColours::AnyReshaded() const {
  return std::any_of(tint.begin(), tint.end(), [](uint32_t t) { return t != kNoTint; }) ||
         std::any_of(opacity.begin(), opacity.end(), [](uint8_t o) { return o != 255; });
}

namespace {

// x / 255 rounded, as 8-bit premultiplied blending divides.
uint32_t Div255(uint32_t x) { return (x + (x >> 8) + 0x80u) >> 8; }

}  // namespace

uint32_t SourceOverPremultiplied(uint32_t src, uint32_t dst) {
  const uint32_t sa = src >> 24, da = dst >> 24;
  if (sa == 0) return dst;
  // In premultiplied bytes: out = src + dst x (1 - source alpha).
  const uint32_t a = sa + Div255(da * (255 - sa));
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int c = 0; c < 24; c += 8) {
    const uint32_t d = Div255(((dst >> c) & 255u) * da);
    const uint32_t p = ((src >> c) & 255u) + Div255(d * (255 - sa));
    out |= (a == 255 ? std::min<uint32_t>(p, 255) : std::min<uint32_t>((p * 255 + a / 2) / a, 255)) << c;
  }
  return out;
}

uint32_t SourceOver(uint32_t src, uint32_t dst) {
  const uint32_t sa = src >> 24, da = dst >> 24;
  if (sa == 255 || da == 0) return src;
  if (sa == 0) return dst;
  return SourceOverPremultiplied(TintedPremultiplied(src, kNoTint, 255), dst);
}

uint32_t LayerTint(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.front() == '#') t.erase(0, 1);
  if (t.size() != 6 && t.size() != 8) return kNoTint;
  uint32_t v = 0;
  for (const char ch : t) {
    const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (d < 0) return kNoTint;
    v = v << 4 | uint32_t(d);
  }
  const uint8_t a = t.size() == 8 ? uint8_t(v >> 24) : 255;
  const uint32_t tint = PackRgba(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), a);
  return tint;  // opaque white is kNoTint itself
}

uint8_t LayerOpacityByte(int32_t percent) {
  const int32_t p = std::clamp(percent, 0, 100);
  return uint8_t(((p * 256 + 50) / 100) * 255 / 256);
}

uint32_t TintedPremultiplied(uint32_t straight, uint32_t tint, uint8_t opacity) {
  const uint32_t a = straight >> 24;
  uint32_t p[3];
  for (int c = 0; c < 3; ++c) p[c] = Div255(((straight >> (8 * c)) & 255u) * a);
  uint32_t alpha = a;
  if (tint != kNoTint) {
    // The tint multiplied in (over white where the colour is partly clear),
    // the colour's own alpha put back, then the tint's alpha.
    const uint32_t ta = tint >> 24;
    for (int c = 0; c < 3; ++c) {
      const uint32_t t = (tint >> (8 * c)) & 255u;
      p[c] = Div255(Div255(Div255(t * (p[c] + 255 - a)) * a) * ta);
    }
    alpha = Div255(a * ta);
  }
  if (opacity != 255) {
    for (uint32_t& v : p) v = Div255(v * opacity);
    alpha = Div255(alpha * opacity);
  }
  return p[0] | p[1] << 8 | p[2] << 16 | alpha << 24;
}

uint32_t TintedColour(uint32_t straight, uint32_t tint) {
  if (tint == kNoTint) return straight;
  const double a = double(straight >> 24) / 255.0, ta = double(tint >> 24) / 255.0;
  uint32_t out = uint32_t(std::lround(a * ta * 255.0)) << 24;
  for (int c = 0; c < 3; ++c) {
    const double v = double((straight >> (8 * c)) & 255u) / 255.0, t = double((tint >> (8 * c)) & 255u) / 255.0;
    out |= uint32_t(std::lround(std::clamp(t * (v * a + 1.0 - a), 0.0, 1.0) * 255.0)) << (8 * c);
  }
  return out;
}

bool FlattenMapLayersInColour(const std::vector<MapLayerInfo>& layers, int32_t width, int32_t height,
                              const std::vector<LayerSheet>& sheets, const std::vector<Rgb>& mapColours,
                              uint8_t seeThrough, const MapLayerColours& colours, std::vector<uint32_t>& out,
                              const CopperList* copper, const std::function<bool(double)>& layerDone) {
  const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  out.assign(count, 0);
  std::vector<MapLayerInfo> one = layers;
  std::vector<uint8_t> drawn;
  std::vector<uint32_t> layerWords;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i].visible) continue;
    for (size_t j = 0; j < one.size(); ++j) one[j].visible = j == i;
    const bool own = i < colours.own.size() && !colours.own[i].empty();
    const std::vector<Rgb>& shown = own ? colours.own[i] : mapColours;
    const uint8_t clear = own ? colours.ownSeeThrough[i] : seeThrough;
    static const std::vector<uint8_t> kOpaque;
    const std::vector<uint8_t>& alpha = i < colours.alpha.size() ? colours.alpha[i] : kOpaque;
    // The layer's tint and opacity, laid over its colours as they are taken.
    const uint32_t tint = i < colours.tint.size() ? colours.tint[i] : kNoTint;
    const uint8_t opacity = i < colours.opacity.size() ? colours.opacity[i] : 255;
    const bool reshaded = tint != kNoTint || opacity != 255;
    if ((HasPartAlpha(alpha) || reshaded) && MapLayerArtOverlaps(layers[i])) {
      // The cells' art overlaps: each tile is laid over the cells drawn
      // before it (tinted and at the layer's opacity, as each tile is drawn),
      // then the layer over those below.
      uint32_t table[256] = {};
      for (size_t n = 0; n < 256 && n < shown.size(); ++n) {
        if (n == clear) continue;
        const uint32_t c = PackRgba(shown[n], n < alpha.size() ? alpha[n] : 255);
        table[n] = reshaded ? StraightFromPremultiplied(TintedPremultiplied(c, tint, opacity)) : c;
      }
      DrawMapLayersInColour(one, 0, 0, width, height, sheets, clear, table, layerWords, copper);
      for (size_t k = 0; k < count && k < layerWords.size(); ++k) MpLay(out[k], layerWords[k]);
      if (layerDone && !layerDone(double(i + 1) / double(layers.size()))) return false;
      continue;
    }
    FlattenMapLayers(one, width, height, sheets, clear, drawn, copper);
    for (size_t k = 0; k < count && k < drawn.size(); ++k) {
      const uint8_t n = drawn[k];
      if (n == clear || n >= shown.size()) continue;
      const uint8_t a = n < alpha.size() ? alpha[n] : 255;
      if (reshaded)
        out[k] = SourceOverPremultiplied(TintedPremultiplied(PackRgba(shown[n], a), tint, opacity), out[k]);
      else
        out[k] = a == 255 ? PackRgba(shown[n], 255) : SourceOver(PackRgba(shown[n], a), out[k]);
    }
    if (layerDone && !layerDone(double(i + 1) / double(layers.size()))) return false;
  }
  return true;
}

void DrawMapLayersIndexed(const std::vector<MapLayerInfo>& layers, int32_t x, int32_t y, int32_t width,
                          int32_t height, const std::vector<LayerSheet>& sheets, uint16_t seeThrough,
                          std::vector<uint16_t>& out) {
  const int64_t w = std::max(width, 0), h = std::max(height, 0);
  std::vector<std::unique_ptr<MpLayer>> prepared;
  if (w > 0 && h > 0)
    prepared = MpPrepareLayers(layers, sheets, true, nullptr, x, y, w, h, uint8_t(seeThrough), seeThrough);
  MpDrawLayers<uint16_t>(prepared, out, w, h, x, y, seeThrough);
}

bool MapLayersDrawStepped(const std::vector<MapLayerInfo>& layers) {
  for (const MapLayerInfo& layer : layers)
    if (layer.visible && (layer.map.shape.kind != MapShape::kSquare || !MpOrdinary(layer.map))) return false;
  return true;
}

namespace {

// Draws one output row of a stepped drawing from a prepared grid layer over
// what the row holds: output pixel i shows map pixel (x + i * s, my).
void MpDrawSteppedRow(const MpLayer& L, uint16_t* row, int64_t w, int64_t x, int64_t my, int64_t s) {
  const MapLayerInfo& layer = *L.info;
  const TileMap& g = *L.grid;
  const int64_t tw = g.tileWidth, th = g.tileHeight;
  const auto put = [&](int64_t i, const TileCell& cell, uint8_t p) {
    if (int32_t(p) != L.wideSeeThrough)
      row[i] = uint16_t(std::clamp<int64_t>(p + int64_t(cell.bank) * g.bankSize, 0, 4095));
  };
  const int64_t cw = layer.columnWidth, n = int64_t(layer.columnScrolls.size());
  if (cw >= 1 && n > 0) {
    // Each output pixel reads its own column's row.
    for (int64_t i = 0; i < w; ++i) {
      const int64_t mx = x + i * s;
      int64_t lx = mx + L.sx, ly = my + L.sy + layer.columnScrolls[size_t(MpMod(MpFloorDiv(L.c0 + mx, cw), n))];
      if (L.wrapX) lx = MpMod(lx, L.pictureWidth);
      if (L.wrapY) ly = MpMod(ly, L.pictureHeight);
      if (lx < 0 || ly < 0 || lx >= L.pictureWidth || ly >= L.pictureHeight) continue;
      const int64_t c = lx / tw, r = ly / th;
      const TileCell& cell = g.cells[size_t(r) * size_t(g.width) + size_t(c)];
      if (L.sheet.Drawable(cell)) put(i, cell, L.sheet.At(cell, int32_t(lx - c * tw), int32_t(ly - r * th)));
    }
    return;
  }
  int64_t ly = my + L.sy;
  if (L.wrapY) ly = MpMod(ly, L.pictureHeight);
  if (ly < 0 || ly >= L.pictureHeight) return;
  const int64_t r = ly / th, iy = ly - r * th;
  const TileCell* cells = g.cells.data() + size_t(r) * size_t(g.width);
  for (int64_t i = 0; i < w;) {
    int64_t lx = x + i * s + L.sx;
    if (L.wrapX) {
      lx = MpMod(lx, L.pictureWidth);
    } else if (lx < 0) {
      i += (-lx + s - 1) / s;
      continue;
    } else if (lx >= L.pictureWidth) {
      return;
    }
    const int64_t c = lx / tw, ix = lx - c * tw;
    const int64_t count = std::min(w - i, (tw - ix + s - 1) / s);
    const TileCell& cell = cells[c];
    if (L.sheet.Drawable(cell)) {
      int64_t step = 1;
      const uint8_t* p = L.sheet.Run(cell, int32_t(ix), int32_t(iy), step);
      step *= s;
      for (int64_t k = 0; k < count; ++k, p += step) put(i + k, cell, *p);
    }
    i += count;
  }
}

}  // namespace

void DrawMapLayersIndexedStepped(const std::vector<MapLayerInfo>& layers, int32_t x, int32_t y, int32_t width,
                                 int32_t height, int32_t step, const std::vector<LayerSheet>& sheets,
                                 uint16_t seeThrough, std::vector<uint16_t>& out) {
  const int64_t w = std::max(width, 0), h = std::max(height, 0), s = std::max(step, 1);
  out.assign(size_t(w) * size_t(h), seeThrough);
  if (w == 0 || h == 0) return;
  std::vector<const MapLayerInfo*> kept;
  std::vector<LayerSheet> keptSheets;
  std::vector<std::unique_ptr<MpLayer>> prepared;
  for (size_t i = 0; i < layers.size() && i < sheets.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    if (!layer.visible || layer.map.shape.kind != MapShape::kSquare || !MpOrdinary(layer.map)) continue;
    auto L = std::make_unique<MpLayer>();
    L->info = &layer;
    int32_t sx = 0, sy = 0;
    MapLayerOffset(layers, int32_t(i), sx, sy);
    L->sx = sx;
    L->sy = sy;
    L->c0 = ColumnScrollOrigin(layers, int32_t(i));
    L->wideSeeThrough = seeThrough;
    // A grid of cells is read cell by cell, whatever part of it shows.
    if (MpPrepare(layer, &sheets[i], true, sx, sy, MpReach{}, x, y, 1, 1, uint8_t(seeThrough), *L) &&
        L->kind == MpLayer::kCells)
      prepared.push_back(std::move(L));
  }
  // Layers from the bottom up, each over what lies beneath; a layer without
  // column scroll a cell at a time along the row.
  ParallelFor(int(h), 8, [&](int j0, int j1) {
    for (int64_t j = j0; j < j1; ++j) {
      uint16_t* row = out.data() + size_t(j) * size_t(w);
      const int64_t my = int64_t(y) + j * s;
      for (const std::unique_ptr<MpLayer>& layer : prepared) MpDrawSteppedRow(*layer, row, w, x, my, s);
    }
  });
}

std::string MapPictureSizeRefusal(int32_t width, int32_t height) {
  if (width <= kMaxMapPictureSide && height <= kMaxMapPictureSide) return {};
  return "This map is too large to make into one picture (the limit is 8192 x 8192 pixels). Export the tile map and "
         "the tile set instead.";
}

std::string MapColoursRefusal(const std::vector<MapLayerInfo>& layers) {
  for (const MapLayerInfo& layer : layers) {
    if (!layer.visible) continue;
    const int64_t bank = std::max(layer.map.bankSize, 1);
    for (const TileCell& c : layer.map.cells)
      if (!c.IsEmpty() && (int64_t(c.bank) + 1) * bank - 1 > 255)
        return "This map uses more than 256 colours (palette banks past colour 255), so it can't become one "
               "picture: a picture's pixels hold colours 0-255. Export its tiles, map and palette instead.";
  }
  return {};
}

}  // namespace qrl
