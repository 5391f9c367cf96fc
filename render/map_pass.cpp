/*
 * Draws a tile map on the graphics card: cells, tile sheet and side tables are kept as textures in
 * a MapLayerGpu, and a fragment program looks target pixels up in them. The upload functions come
 * first; each compares a stamp or key held in the layer with that of the new data and skips the
 * upload when they agree. DrawMap then settles the parameters against the textures it is given,
 * fills the target's uniform buffer and runs the program over the view or parts of it. For a
 * scrolled view, MoveMapPicture shifts the pixels worth keeping, which leaves the strips beside
 * them to be drawn.
 */
#include "render/map_pass.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "document/map_data.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/rgba_texture.h"
#include "render/shader_sources.h"

namespace qrl {
namespace {

// A name's place here is its texture unit: MakeMapProgram ties sampler i to unit i, and DrawMap
// lists its textures in the same order. A new sampler has to be added to both lists and to
// kMapUnits.
constexpr const char* kMapUnitNames[] = {"Cells",   "Palette",   "Sheet",      "Columns",  "CopperPal",
                                         "CopperRow", "LineFx", "BrushCells", "TileAnim", "CellShape"};
constexpr int kMapUnits = 10;

// Unpack settings are global to the GL context, so a row length or skip left by another upload
// would make the next one read from the wrong place. Each upload here therefore sets them all
// first.
void MapUnpack(int32_t alignment) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// An integer texture of width x height texels, no contents; 0 on failure.
uint32_t MakeMapTexture(GLint internalFormat, GLenum format, GLenum type, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > QueryGpuLimits().maxTextureSize || height > QueryGpuLimits().maxTextureSize)
    return 0;
  return MakeGlTexture(internalFormat, format, type, width, height, nullptr);
}

// Packs cells [from, to) of the map into words.
void PackCells(const TileMap& map, int64_t from, int64_t to, std::vector<uint32_t>& words) {
  // A map whose cell list is shorter than its width x height gets empty cells for the rest, so the
  // texture holds no undefined texels.
  words.resize(size_t(to - from));
  const int64_t have = int64_t(map.cells.size());
  for (int64_t i = from; i < to; ++i)
    words[size_t(i - from)] = i < have ? PackMapCell(map.cells[size_t(i)]) : PackMapCell(EmptyTileCell());
}

}  // namespace

// Word layout: tile in bits 0 to 19, flips in 20 and 21, the two turn bits in 22 and 23, bank from
// 24 up. Tile 5 flipped in x with bank 2 gives 0x02100005. An empty cell has all 20 tile bits set,
// so larger tile numbers are held at 0xFFFFE and can't turn into empty ones.
uint32_t PackMapCell(const TileCell& cell) {
  uint32_t tile = cell.tile < 0 ? 0xFFFFFu : std::min<uint32_t>(uint32_t(cell.tile), 0xFFFFEu);
  return tile | (cell.flipX ? 1u << 20 : 0u) | (cell.flipY ? 1u << 21 : 0u) | (cell.turn & 1 ? 1u << 22 : 0u) |
         (cell.turn & 2 ? 1u << 23 : 0u) | (uint32_t(cell.bank) << 24);
}

MapLayerGpu::~MapLayerGpu() { Release(); }

MapLayerGpu::MapLayerGpu(MapLayerGpu&& other) noexcept { *this = std::move(other); }

// Takes the textures over by copying the bytes, then builds a fresh object in `other` without
// running its destructor, which would delete the textures just handed over. This holds only while
// the members are plain values: one that owns memory or points into the object would need a real
// move.
MapLayerGpu& MapLayerGpu::operator=(MapLayerGpu&& other) noexcept {
  if (this == &other) return *this;
  Release();
  std::memcpy(static_cast<void*>(this), &other, sizeof(MapLayerGpu));
  new (&other) MapLayerGpu();
  return *this;
}

void MapLayerGpu::Release() {
  for (uint32_t* t : {&cellTexture, &sheetTexture, &columnTexture, &animTexture, &shapeTexture})
    ReleaseTexture(*t);
  // Sizes and stamps go back to zero with the textures, so the next upload makes new ones and
  // fills them in full. The running count cellRowsUploaded is kept.
  mapWidth = mapHeight = sheetWidth = sheetHeight = columnCount = animWidth = animRows = 0;
  uploadedStamp = sheetStamp = columnStamp = animStamp = shapeKey = 0;
}

// The map is stored as one run of cells (index y x width + x) folded into texture rows of
// kCellsPerRow, so a texture row isn't a map row. In a map 100 wide, cell (3, 2) is index 203, at
// column 203 % kCellsPerRow of row 203 / kCellsPerRow.
void UploadMapCells(MapLayerGpu& layer, MapLayerUpload* record, const TileMap& map, uint64_t stamp) {
  if (map.width < 1 || map.height < 1) return;
  const int64_t count = int64_t(map.width) * map.height;
  constexpr int64_t kRow = MapLayerGpu::kCellsPerRow;
  const int32_t texWidth = int32_t(std::min<int64_t>(count, kRow));
  const int32_t texRows = int32_t((count + kRow - 1) / kRow);
  if (map.width != layer.mapWidth || map.height != layer.mapHeight || !layer.cellTexture) {
    ReleaseTexture(layer.cellTexture);
    layer.cellTexture = MakeMapTexture(GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, texWidth, texRows);
    if (!layer.cellTexture) return;
    layer.mapWidth = map.width;
    layer.mapHeight = map.height;
    // The new texture has no contents yet; stamp 0 says so and rules out the partial upload below.
    layer.uploadedStamp = 0;
  }
  if (stamp == layer.uploadedStamp) {
    if (record) record->uploadedStamp = stamp, record->made = true;
    return;
  }
  int64_t row0 = 0, row1 = texRows - 1;
  // The dirty rectangle is enough only if it covers exactly the step from the stamp on the card to
  // the wanted one. Otherwise other edits may lie between the two, and every row is sent.
  if (record && layer.uploadedStamp != 0 && record->dirtyFromStamp == layer.uploadedStamp &&
      record->dirtyToStamp == stamp) {
    const IntRect& r = record->dirtyRect;
    if (r.x0 >= 0 && r.y0 >= 0 && r.x1 >= r.x0 && r.y1 >= r.y0 && r.x1 < map.width && r.y1 < map.height) {
      // Indices grow along a row and then down, so every cell of the rectangle lies between its
      // top left and bottom right corners. The texture rows from the one to the other are sent
      // whole.
      row0 = (int64_t(r.y0) * map.width + r.x0) / kRow;
      row1 = (int64_t(r.y1) * map.width + r.x1) / kRow;
    }
  }
  std::vector<uint32_t> words;
  const int64_t from = row0 * kRow, to = std::min(count, (row1 + 1) * kRow);
  PackCells(map, from, to, words);
  // GL reads full rows, but the map may end within the last one. With kCellsPerRow + 1 cells the
  // second row has one real cell, and the rest is filled with empty ones.
  words.resize(size_t((row1 - row0 + 1) * texWidth), PackMapCell(EmptyTileCell()));
  glBindTexture(GL_TEXTURE_2D, layer.cellTexture);
  MapUnpack(4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(row0), texWidth, GLsizei(row1 - row0 + 1), GL_RED_INTEGER,
                  GL_UNSIGNED_INT, words.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  layer.cellRowsUploaded += uint64_t(row1 - row0 + 1);
  layer.uploadedStamp = stamp;
  if (record) {
    record->made = true;
    record->uploadedStamp = stamp;
    record->dirtyFromStamp = record->dirtyToStamp = 0;
    record->dirtyRect = IntRect{};
  }
}

void UploadMapSheet(MapLayerGpu& layer, const uint8_t* pixels, size_t bytes, int32_t width, int32_t height,
                    uint64_t stamp) {
  // One byte per pixel is expected; a buffer too short for the size is refused, as GL would read
  // past its end.
  if (width < 1 || height < 1 || !pixels || bytes < size_t(width) * size_t(height)) return;
  if (width != layer.sheetWidth || height != layer.sheetHeight || !layer.sheetTexture) {
    ReleaseTexture(layer.sheetTexture);
    layer.sheetTexture = MakeMapTexture(GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, width, height);
    layer.sheetStamp = 0;
    if (!layer.sheetTexture) return;
    layer.sheetWidth = width;
    layer.sheetHeight = height;
  }
  // Stamp 0 means the caller can't tell whether the pixels changed, so they are sent each time.
  if (stamp != 0 && stamp == layer.sheetStamp) return;
  glBindTexture(GL_TEXTURE_2D, layer.sheetTexture);
  // Rows follow one another without padding. With an alignment of 4, a sheet 6 pixels wide would
  // be read as 8 bytes a row and come out slanted.
  MapUnpack(1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED_INTEGER, GL_UNSIGNED_BYTE, pixels);
  MapUnpack(4);
  glBindTexture(GL_TEXTURE_2D, 0);
  layer.sheetStamp = stamp;
}

void UploadMapColumns(MapLayerGpu& layer, const std::vector<int16_t>& columns, uint64_t hash) {
  if (columns.empty()) return;
  const int32_t g = int32_t(std::min<size_t>(columns.size(), 16384));
  if (g != layer.columnCount || !layer.columnTexture) {
    ReleaseTexture(layer.columnTexture);
    layer.columnTexture = MakeMapTexture(GL_R16I, GL_RED_INTEGER, GL_SHORT, g, 1);
    if (!layer.columnTexture) return;
    layer.columnCount = g;
    layer.columnStamp = 0;
  }
  // The set bit keeps the stored stamp from being 0, which marks a texture without contents, even
  // when the hash itself is 0.
  if ((hash | 2u) == layer.columnStamp) return;
  glBindTexture(GL_TEXTURE_2D, layer.columnTexture);
  MapUnpack(2);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g, 1, GL_RED_INTEGER, GL_SHORT, columns.data());
  MapUnpack(4);
  glBindTexture(GL_TEXTURE_2D, 0);
  layer.columnStamp = hash | 2u;
}

// The table is folded into rows of 4,096 entries: 5,000 entries make a 4096 x 2 texture whose last
// 3,192 texels are 0. Negative entries are stored as 0, since the texels are unsigned.
void UploadMapAnimation(MapLayerGpu& layer, const std::vector<int32_t>& table, uint64_t stamp) {
  if (table.empty() || (stamp == layer.animStamp && layer.animTexture)) return;
  constexpr int32_t kRow = 4096;
  const int32_t width = int32_t(std::min<size_t>(table.size(), kRow));
  const int32_t rows = int32_t((table.size() + kRow - 1) / kRow);
  if (width != layer.animWidth || rows != layer.animRows || !layer.animTexture) {
    ReleaseTexture(layer.animTexture);
    layer.animStamp = 0;
    layer.animTexture = MakeMapTexture(GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, width, rows);
    if (!layer.animTexture) return;
    layer.animWidth = width;
    layer.animRows = rows;
  }
  std::vector<uint32_t> words(size_t(width) * size_t(rows), 0);
  for (size_t i = 0; i < table.size(); ++i) words[i] = uint32_t(std::max(table[i], 0));
  glBindTexture(GL_TEXTURE_2D, layer.animTexture);
  MapUnpack(4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, rows, GL_RED_INTEGER, GL_UNSIGNED_INT, words.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  layer.animStamp = stamp;
}

// Works out the smallest block of canvas pixels after which the cell pattern repeats, and notes
// for each of its pixels the cell it falls in, as an x, y pair. Returns false, with the outputs
// untouched, for a map that needs no table or whose block is empty or too large.
bool MapShapePeriod(const TileMap& map, int32_t maxSide, int32_t& width, int32_t& height,
                    std::vector<int16_t>& cells) {
  const MapShape& shape = map.shape;
  if (shape.kind != MapShape::kIsometric && !shape.HasStagger()) return false;
  const int64_t w = map.tileWidth < 2 ? 1 : map.tileWidth, h = map.tileHeight < 2 ? 1 : map.tileHeight;
  const int64_t side = shape.HexSideLength();
  int64_t pw = 0, ph = 0;
  if (shape.kind == MapShape::kIsometric) {
    // Both sides are made even, as the pattern is built from half tiles: 65 x 32 gives a block of
    // 64 x 32. A tile side below 2 gives 0 and is refused below.
    pw = 2 * (w / 2);
    ph = 2 * (h / 2);
  } else if (shape.staggerAxis) {
    // Two neighbouring columns make one period, each advancing by half of tile width plus side
    // length: width 32 and side 16 give 2 x 24 = 48 pixels. The other branch does the same for
    // rows.
    pw = 2 * std::max<int64_t>((w + side) / 2, 1);
    ph = h;
  } else {
    pw = w;
    ph = 2 * std::max<int64_t>((h + side) / 2, 1);
  }
  if (pw < 1 || ph < 1 || pw > maxSide || ph > maxSide || pw * ph > (int64_t(1) << 24)) return false;
  width = int32_t(pw);
  height = int32_t(ph);
  cells.resize(size_t(pw * ph * 2));
  // A fixed height of 1 makes the isometric table the same for maps of any height.
  const int32_t mapHeight = shape.kind == MapShape::kIsometric ? 1 : std::max(map.height, 1);
  for (int64_t y = 0; y < ph; ++y)
    for (int64_t x = 0; x < pw; ++x) {
      const MapCell c = shape.PixelToCell(map.tileWidth, map.tileHeight, mapHeight, int32_t(x), int32_t(y));
      cells[size_t((y * pw + x) * 2)] = int16_t(c.x);
      cells[size_t((y * pw + x) * 2 + 1)] = int16_t(c.y);
    }
  return true;
}

// True means the layer can be drawn, which includes a map that needs no table. After a failure the
// old table is gone too, so a map can't be drawn with the cells of another shape.
bool UploadMapShape(MapLayerGpu& layer, const TileMap& map) {
  const MapShape& shape = map.shape;
  if (shape.kind != MapShape::kIsometric && !shape.HasStagger()) return true;
  uint64_t key = (uint64_t(shape.Pack()) << 48) ^ (uint64_t(uint32_t(shape.HexSideLength())) << 32) ^
                 (uint64_t(uint16_t(map.tileWidth)) << 16) ^ uint64_t(uint16_t(map.tileHeight));
  // Multiplying by an odd number loses nothing in 64 bits, so different keys stay different.
  key = key * 0x100000001B3ull + 1;
  if (key == layer.shapeKey && layer.shapeTexture) return true;
  int32_t pw = 0, ph = 0;
  std::vector<int16_t> cells;
  ReleaseTexture(layer.shapeTexture);
  layer.shapeKey = 0;
  if (!MapShapePeriod(map, QueryGpuLimits().maxTextureSize, pw, ph, cells)) return false;
  layer.shapeTexture = MakeMapTexture(GL_RG16I, GL_RG_INTEGER, GL_SHORT, pw, ph);
  if (!layer.shapeTexture) return false;
  glBindTexture(GL_TEXTURE_2D, layer.shapeTexture);
  MapUnpack(4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RG_INTEGER, GL_SHORT, cells.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  layer.shapeKey = key;
  return true;
}

uint32_t MakeMapProgram(const GpuPipeline& pipeline, std::string& error) {
  uint32_t program = pipeline.MakeProgram(shaders::MapFragment(), "map.frag", error);
  if (!program) return 0;
  glUseProgram(program);
  for (int unit = 0; unit < kMapUnits; ++unit) {
    GLint at = glGetUniformLocation(program, kMapUnitNames[unit]);
    // A sampler the program doesn't use has no location (-1) and is passed over. The program must
    // be in use here, because glUniform1i sets the current one.
    if (at >= 0) glUniform1i(at, unit);
  }
  GLuint block = glGetUniformBlockIndex(program, "MapParams");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, 0);
  glUseProgram(0);
  return program;
}

// `params` is a copy, so the corrections below don't reach the caller. With `parts`, only those
// rectangles are drawn, clipped to the view; an empty list draws nothing but still records the
// view size.
void DrawMap(CanvasTarget& target, const GpuPipeline& pipeline, uint32_t program, const MapPassTextures& textures,
             int32_t wantedWidth, int32_t wantedHeight, MapParams params, const std::vector<Rgb>& colours,
             float opacity, const std::vector<uint8_t>* alphas, const std::vector<IntRect>* parts) {
  if (!textures.cells || !textures.sheet || !target.framebuffer || !program || wantedWidth < 1 || wantedHeight < 1)
    return;
  // Shape values 1 to 3 in the low four bits need the table from UploadMapShape; without it
  // nothing is drawn.
  const bool shaped = (params.ShapeBits & 15u) != 0 && (params.ShapeBits & 15u) <= 3;
  if (shaped && !textures.shape) return;
  const int32_t vw = std::min(target.width, wantedWidth), vh = std::min(target.height, wantedHeight);
  // A tint that is partly clear needs blending just as a palette with a clear colour does, so
  // either one turns alpha on.
  const bool alphaOn = (alphas && std::any_of(alphas->begin(), alphas->end(), [](uint8_t a) { return a != 255; })) ||
                       (params.Tint >> 24) != 255;
  target.UploadPalette(pipeline, colours, alphaOn ? alphas : nullptr);
  if (!target.mapParams) {
    glGenBuffers(1, &target.mapParams);
    glBindBuffer(GL_UNIFORM_BUFFER, target.mapParams);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(MapParams), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
  }
  if (params.ArtW == 0) params.ArtW = params.TileW;
  if (params.ArtH == 0) params.ArtH = params.TileH;
  // Features whose texture is missing are switched off in the parameters, so the program doesn't
  // sample an empty unit. The list of units below relies on these corrected values.
  if (!textures.brushCells) params.BrushX = params.BrushY = 0, params.BrushW = params.BrushH = 0;
  params.AnimOn = textures.tileAnim ? 1u : 0u;
  if (!params.CopperOn || !target.copperPal || !target.copperRow) params.CopperOn = 0;
  if (!textures.lineFx) params.LineFxOn = 0;
  if (!textures.columns) params.ColumnCount = 0;
  params.AlphaOn = alphaOn ? 1u : 0u;
  params.Opacity = std::clamp(opacity, 0.0f, 1.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, target.mapParams);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(MapParams), &params);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  const std::vector<uint32_t> units = {textures.cells,
                                       target.palette,
                                       textures.sheet,
                                       params.ColumnCount ? textures.columns : 0u,
                                       params.CopperOn ? target.copperPal : 0u,
                                       params.CopperOn ? target.copperRow : 0u,
                                       params.LineFxOn ? textures.lineFx : 0u,
                                       params.BrushW ? textures.brushCells : 0u,
                                       textures.tileAnim,
                                       textures.shape};
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const float factor[4] = {o, o, o, o};
  // Only a pass marked Layered blends with what the target holds; any other replaces it, whatever
  // its opacity.
  const bool blend = (opacity < 0.999f || alphaOn) && params.Layered != 0;
  if (!parts) {
    pipeline.RunPass(program, target.framebuffer, vw, vh, units, false, target.mapParams, blend ? factor : nullptr,
                     alphaOn);
  } else {
    for (const IntRect& part : *parts) {
      const IntRect r = part.Intersect(IntRect{0, 0, vw - 1, vh - 1});
      if (r.Empty()) continue;
      pipeline.RunPass(program, target.framebuffer, vw, vh, units, false, target.mapParams,
                       blend ? factor : nullptr, alphaOn, &r);
    }
  }
  target.viewWidth = vw;
  target.viewHeight = vh;
  target.lastHash = 0;  // the composite pass draws again over a map pass
}

// Afterwards pixel (x, y) shows what (x + dx, y + dy) showed. The pixels outside the kept part
// still hold the old picture and must be drawn anew. False means that nothing was moved and the
// target is unchanged.
bool MoveMapPicture(CanvasTarget& target, int32_t dx, int32_t dy, int32_t width, int32_t height) {
  width = std::min(width, target.width);
  height = std::min(height, target.height);
  // The kept part, where it goes.
  const int32_t x0 = std::max(0, -dx), x1 = std::min(width, width - dx);
  // A row is kept if both its new and its old place lie in the view; ends are exclusive. With
  // height 600, dy = 100 keeps rows 0 to 499, read from 100 to 599; dy = -100 keeps 100 to 599,
  // read from 0 to 499.
  const int32_t y0 = std::max(0, -dy), y1 = std::min(height, height - dy);
  if (!target.framebuffer || x0 >= x1 || y0 >= y1) return false;
  const int32_t w = x1 - x0, h = y1 - y0;
  GpuMapPicture& m = target.gpuMap;
  if (!m.copy || m.copyWidth < w || m.copyHeight < h) {
    ReleaseTexture(m.copy);
    if (m.copyFramebuffer) glDeleteFramebuffers(1, &m.copyFramebuffer);
    m.copyFramebuffer = 0;
    m.copyWidth = m.copyHeight = 0;
    // As large as the target, so that it is made once.
    m.copy = MakeFilledTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, target.width, target.height, nullptr);
    if (!m.copy) return false;
    glGenFramebuffers(1, &m.copyFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m.copyFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m.copy, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      ReleaseTexture(m.copy);
      glDeleteFramebuffers(1, &m.copyFramebuffer);
      m.copyFramebuffer = 0;
      return false;
    }
    m.copyWidth = target.width;
    m.copyHeight = target.height;
  }
  // The scissor test also cuts blits, so a rectangle left from an earlier pass would drop part of
  // the picture.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.copyFramebuffer);
  // The pixels go by way of a second texture because the old and new places usually overlap, and
  // GL leaves the result of a blit within one image undefined then.
  glBlitFramebuffer(x0 + dx, y0 + dy, x1 + dx, y1 + dy, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.copyFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  glBlitFramebuffer(0, 0, w, h, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

}  // namespace qrl
