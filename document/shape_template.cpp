/*
 * Draws a sheet of equal tiles, each marked with the outline of a map shape's cell, as a new
 * document based on a source document that is only read. Tile sides and colour number are checked
 * first; then the tile count and columns give the grid and the picture size. The outline is worked
 * out once, for a single tile, and stamped at each place of the grid. Pixels the stamp leaves
 * alone keep the source's see-through number.
 */
#include "document/shape_template.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qrl {

namespace {

constexpr int64_t kMaxTemplateSide = 4096;

// The outline of one w x h tile over its top-left showW x showH pixels (the
// part a picture can show), row by row: 1 on the outline. A pixel is on it
// when it lies inside the cell and not all four of its side neighbours lie
// in the tile and inside.
std::vector<uint8_t> TileOutline(const MapShape& shape, int32_t w, int32_t h, int32_t showW, int32_t showH) {
  // Inside over one more column and row than is shown, for the neighbours of
  // the last ones.
  const int32_t insideW = int32_t(std::min<int64_t>(w, int64_t(showW) + 1));
  const int32_t insideH = int32_t(std::min<int64_t>(h, int64_t(showH) + 1));
  // The slack over 1 shrinks as the tile grows: the limit is 1.25 for 8 x 4 and 1.0625 for 32 x
  // 16.
  const float limit = 1.0f / float(std::min(w, h)) + 1.0f;
  std::vector<uint8_t> inside(size_t(insideW) * size_t(insideH));
  for (int32_t y = 0; y < insideH; ++y)
    for (int32_t x = 0; x < insideW; ++x)
      inside[size_t(y) * size_t(insideW) + size_t(x)] =
          shape.CellDistance(w, h, float(x) + 0.5f, float(y) + 0.5f) < limit;
  auto in = [&](int32_t x, int32_t y) { return inside[size_t(y) * size_t(insideW) + size_t(x)] != 0; };

  std::vector<uint8_t> outline(size_t(showW) * size_t(showH));
  for (int32_t y = 0; y < showH; ++y)
    for (int32_t x = 0; x < showW; ++x) {
      if (!in(x, y)) continue;
      // The range tests must come first, since in() does not check its arguments. They compare
      // with the tile's w and h, not the shown part, so a tile cut by the picture's edge gets no
      // false outline there.
      const bool enclosed = x > 0 && y > 0 && int64_t(x) + 1 < w && int64_t(y) + 1 < h && in(x - 1, y) &&
                            in(x + 1, y) && in(x, y - 1) && in(x, y + 1);
      outline[size_t(y) * size_t(showW) + size_t(x)] = !enclosed;
    }
  return outline;
}

}  // namespace

std::unique_ptr<Document> MakeShapeTemplatePicture(const Document& source, const MapShape& shape, int32_t tileWidth,
                                                   int32_t tileHeight, int32_t count, int32_t columns, int32_t colour,
                                                   std::string& error) {
  if (tileWidth < 1 || tileHeight < 1) {
    error = "A tile is at least 1 pixel a side, not " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
            ".";
    return nullptr;
  }
  // Held to 256 because pixels are single bytes. Without palettes the count is 0 and every colour
  // number is refused.
  const int32_t colours = source.palettes.empty() ? 0 : std::min(source.PaletteSize(), 256);
  if (colour < 0 || colour >= colours) {
    error = "The palette has no colour " + std::to_string(colour) + ": it has colours 0 to " +
            std::to_string(colours - 1) + ".";
    return nullptr;
  }

  const int32_t w = std::max(tileWidth, 2), h = std::max(tileHeight, 2);
  // 64-bit, so that rounding up the row count cannot overflow for a huge count. Ten tiles at 4
  // across give (10 + 3) / 4 = 3 rows.
  const int64_t n = std::max(count, 1);
  const int64_t across = columns > n ? n : std::max<int64_t>(columns, 1);
  const int64_t down = (n + across - 1) / across;
  const int32_t pictureW = int32_t(std::min(int64_t(w) * across, kMaxTemplateSide));
  const int32_t pictureH = int32_t(std::min(int64_t(h) * down, kMaxTemplateSide));

  ScreenMode mode = source.mode;
  mode.name = std::string(MapShapeName(shape.kind)) + " tiles " + std::to_string(w) + " x " + std::to_string(h);
  mode.width = pictureW;
  mode.height = pictureH;
  mode.ClearCellRules();

  const int32_t showW = std::min(w, pictureW), showH = std::min(h, pictureH);
  const std::vector<uint8_t> outline = TileOutline(shape, w, h, showW, showH);
  std::vector<uint8_t> numbers(size_t(pictureW) * size_t(pictureH), source.seeThrough);
  // Stopping at the picture's edge keeps the work bounded by the picture, however large count is.
  for (int64_t row = 0; row < down && row * h < pictureH; ++row)
    for (int64_t column = 0; column < across && column * w < pictureW; ++column) {
      // Ends a short last row: with 10 tiles at 4 across, row 2 stops at column 2.
      if (row * across + column >= n) break;
      const int32_t left = int32_t(column * w), top = int32_t(row * h);
      // A 10 pixel wide tile at left 4090 of a 4096 wide picture gets a span of 6.
      const int32_t spanW = std::min(showW, pictureW - left), spanH = std::min(showH, pictureH - top);
      for (int32_t y = 0; y < spanH; ++y) {
        const uint8_t* from = &outline[size_t(y) * size_t(showW)];
        uint8_t* to = &numbers[size_t(top + y) * size_t(pictureW) + size_t(left)];
        for (int32_t x = 0; x < spanW; ++x)
          if (from[x]) to[x] = uint8_t(colour);
      }
    }

  std::unique_ptr<Document> picture = MakeDocument(source.system, mode, std::move(numbers));
  // The document is built without the source's palettes and see-through number, so both are copied
  // in afterwards to give the pixel numbers the same meaning as in the source.
  picture->palettes = source.palettes;
  picture->seeThrough = source.seeThrough;
  picture->layers[0].name = "Tiles";
  picture->changed = true;
  return picture;
}

}  // namespace qrl
