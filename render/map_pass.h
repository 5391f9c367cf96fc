#pragma once
// The tile-map pass: each map layer keeps its cells and its tile sheet on the
// graphics card, and the map shader draws one layer a pass into a view's
// target, upper layers blended over lower ones. The cells go up as packed
// 32-bit words, 4,096 a texture row; a cell edit uploads only the rows its
// rectangle covers. Shapes other than the square one read which cell a pixel
// falls in from a small table made on the processor by the map's own
// geometry, so that the card places cells exactly as the core does.
//
// Main thread only, with the interface's OpenGL context current. Texture
// names are plain numbers (0 = not made); a failed creation leaves 0 and the
// next frame tries again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/int_rect.h"
#include "base/rgb.h"
#include "tilemap/tile_map.h"

namespace qrl {

struct CanvasTarget;
struct GpuPipeline;
struct MapLayerUpload;

// The map shader's parameter block, byte for byte as the shader reads it
// (std140 uniform block at binding 0: 36 four-byte fields, 144 bytes).
struct MapParams {
  int32_t OriginX = 0;           // map pixel of target pixel 0
  int32_t OriginY = 0;
  uint32_t TileW = 1;            // cell size in pixels
  uint32_t TileH = 1;
  uint32_t MapW = 0;             // map size in cells
  uint32_t MapH = 0;
  uint32_t TilesPerRow = 1;      // tiles in one row of the sheet
  uint32_t TileCount = 0;        // tiles in the sheet; larger numbers draw nothing
  uint32_t TransparentIndex = 0; // see-through colour number
  // Bit 0: checkerboard wherever nothing is drawn; bit 1: checkerboard where
  // the cell holds no tile; bit 2: EmptyColour where the cell holds no tile.
  uint32_t ShowChecker = 0;
  uint32_t BankSize = 16;        // colours a palette bank
  uint32_t Step = 1;             // map pixels a target pixel
  int32_t ScrollX = 0;           // the layer's offset, added to the map pixel
  int32_t ScrollY = 0;
  uint32_t Wrap = 0;             // bit 0 repeat across, bit 1 down
  uint32_t Layered = 0;          // drawn over another layer: empty pixels left alone
  uint32_t ColumnWidth = 1;
  uint32_t ColumnCount = 0;      // column-scroll values (0 = off)
  uint32_t ColumnShift = 0;
  int32_t ColumnOrigin = 0;
  uint32_t CopperOn = 0;
  uint32_t LineFxOn = 0;
  uint32_t EmptyColour = 0;      // red, green, blue in bits 0-7, 8-15, 16-23
  uint32_t ShapeBits = 0;        // MapShape::Pack
  int32_t BrushX = 0;            // tile brush preview: its top-left cell,
  int32_t BrushY = 0;
  uint32_t BrushW = 0;           // its size in cells (0 = none)
  uint32_t BrushH = 0;
  float BrushMix = 0;            // and its strength over the map's tiles
  uint32_t HexSide = 0;
  uint32_t ArtW = 0;             // tile-art size in the sheet (0 = the cell size)
  uint32_t ArtH = 0;
  uint32_t AnimOn = 0;           // a tile-animation table is bound
  uint32_t AlphaOn = 0;          // the palette's alphas lay its colours over what lies below
  float Opacity = 1.0f;          // with AlphaOn: the layer's opacity, taken into the alpha
  uint32_t Tint = 0xFFFFFFFFu;   // the layer's tint (LayerTint, red in the low byte); 0xFFFFFFFF none
};
static_assert(sizeof(MapParams) == 144, "the shader reads 144 bytes");
static_assert(offsetof(MapParams, ColumnWidth) == 64);
static_assert(offsetof(MapParams, BrushX) == 96);
static_assert(offsetof(MapParams, AnimOn) == 128);

// A cell as the shader reads it: tile number in bits 0-19 (0xFFFFF empty,
// numbers of 0xFFFFF and above held at 0xFFFFE), flip across 20, flip down 21,
// turned 22 (on hexagonal maps the 60-degree turn), the 120-degree turn of
// hexagonal maps 23, palette bank 24-31. The attribute bits are never drawn,
// so the shader isn't given them.
uint32_t PackMapCell(const TileCell& cell);

// One map layer on the graphics card (a session holds one a layer, and one
// more for the map's main tile sheet).
struct MapLayerGpu {
  static constexpr int32_t kCellsPerRow = 4096;
  uint32_t cellTexture = 0;   // R32UI, 4,096 cells a row
  int32_t mapWidth = 0, mapHeight = 0;
  uint64_t uploadedStamp = 0;
  uint32_t sheetTexture = 0;  // R8UI, a colour number a texel
  int32_t sheetWidth = 0, sheetHeight = 0;
  uint64_t sheetStamp = 0;
  uint32_t columnTexture = 0; // R16I, a column a texel, one row
  int32_t columnCount = 0;
  uint64_t columnStamp = 0;
  uint32_t animTexture = 0;   // R32UI, the tile-animation table, 4,096 a row
  int32_t animWidth = 0, animRows = 0;
  uint64_t animStamp = 0;
  // Which cell each pixel of one period of a shape that is not square falls
  // in (RG16I, relative to the period's first cell), for the key it was made for.
  uint32_t shapeTexture = 0;
  uint64_t shapeKey = 0;
  uint64_t cellRowsUploaded = 0;  // texture rows written so far (tests count them)

  MapLayerGpu() = default;
  ~MapLayerGpu();
  MapLayerGpu(const MapLayerGpu&) = delete;
  MapLayerGpu& operator=(const MapLayerGpu&) = delete;
  MapLayerGpu(MapLayerGpu&& other) noexcept;
  MapLayerGpu& operator=(MapLayerGpu&& other) noexcept;
  void Release();
};

// A tile-map session's copies on the graphics card: one record a layer, in
// layer order, and the map's main tile sheet. On the processor path the
// records hold no cells; the stamps seen tell each view which part of the
// canvas to draw again.
struct MapGpu {
  std::vector<MapLayerGpu> layers;
  MapLayerGpu mainSheet;
  uint64_t mainSheetStamp = 0;  // 1 while it holds the one-texel placeholder
  MapLayerGpu brush;            // the brush preview's cells
  uint64_t brushHash = 0;
  // Processor path: the cell stamps last seen, raised `cellsVersion` each
  // frame they moved, with the canvas pixels the move changed (`whole` when
  // that is not known).
  std::vector<uint64_t> seenStamps;
  uint64_t cellsVersion = 1;
  IntRect changed;
  bool whole = true;
};

// Brings the layer's cell texture up to `stamp`: made anew when the map size
// changed; nothing when the stamp is the one held; only the texture rows of
// the pending change that `record` keeps when it leads from the held stamp to
// this one, else every cell. The record learns the new stamp and loses its
// pending change. Nothing for a map without cells.
void UploadMapCells(MapLayerGpu& layer, MapLayerUpload* record, const TileMap& map, uint64_t stamp);

// The tile sheet: colour numbers, width x height. Nothing for a size below 1
// or too few bytes; remade when the size changed; skipped when the stamp is
// the one held and not 0.
void UploadMapSheet(MapLayerGpu& layer, const uint8_t* pixels, size_t bytes, int32_t width, int32_t height,
                    uint64_t stamp);

// The column-scroll table (first 16,384 entries) under the hash given.
void UploadMapColumns(MapLayerGpu& layer, const std::vector<int16_t>& columns, uint64_t hash);

// The tile-animation table (the tile each tile number shows now), 4,096
// entries a row, under the stamp given; nothing when the stamp is the one held.
void UploadMapAnimation(MapLayerGpu& layer, const std::vector<int32_t>& table, uint64_t stamp);

// The pixel-to-cell table of a grid's shape for its cell size; nothing for
// the square shape. False when the shape cannot be tabled (a period too
// large for a texture).
bool UploadMapShape(MapLayerGpu& layer, const TileMap& map);

// One period of a shape that is not square: width and height in pixels, and
// for each pixel (row by row) the cell it falls in relative to the period's
// first cell (x, y pairs). Isometric periods are made for a map one cell
// high. False for the square shape or a period above `maxSide`.
bool MapShapePeriod(const TileMap& map, int32_t maxSide, int32_t& width, int32_t& height,
                    std::vector<int16_t>& cells);

// Links the map program from the pipeline's vertex shader and binds its
// texture units by name. Returns 0 with the compiler's words in error.
uint32_t MakeMapProgram(const GpuPipeline& pipeline, std::string& error);

// The textures of one map pass; 0 where there is none.
struct MapPassTextures {
  uint32_t cells = 0;
  uint32_t sheet = 0;
  uint32_t columns = 0;
  uint32_t lineFx = 0;
  uint32_t brushCells = 0;
  uint32_t tileAnim = 0;
  uint32_t shape = 0;
};

// Draws one map layer into the target's top-left corner at the smaller of the
// wanted and the target size: nothing without cells, sheet, a target or a
// positive size. Uploads the palette first; blends by the opacity when
// Layered is set and the opacity is below 0.999. With `alphas` (the
// palette's alphas, Palette::alpha) holding a value below 255, a colour of
// alpha a is laid over what lies below at a x the opacity (over the empty
// map space on the first pass). A Tint of params multiplies the colours as
// TintedColour does, its alpha blending the layer as a colour's alpha does.
// With `parts`, only the target pixels in them (x1 and y1 inclusive) are
// drawn.
void DrawMap(CanvasTarget& target, const GpuPipeline& pipeline, uint32_t program, const MapPassTextures& textures,
             int32_t wantedWidth, int32_t wantedHeight, MapParams params, const std::vector<Rgb>& colours,
             float opacity, const std::vector<uint8_t>* alphas = nullptr,
             const std::vector<IntRect>* parts = nullptr);

// Moves the picture in the target's top-left width x height by (dx, dy)
// target pixels, through the target's copy texture (one texture cannot be
// copied onto itself): pixel (x, y) takes what pixel (x + dx, y + dy)
// showed; pixels with nothing to take keep what they held. False (nothing
// moved) when the copy texture can't be made or nothing stays in view.
bool MoveMapPicture(CanvasTarget& target, int32_t dx, int32_t dy, int32_t width, int32_t height);

}  // namespace qrl
