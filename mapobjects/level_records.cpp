/*
 * Converts level art and palettes to and from console byte layouts, looks up layout placements,
 * and fills a tile map from a loaded level. Each encoder has a decoder that undoes its bit order,
 * though colours lose their low bits on encoding and are stretched back to 0 to 255 on decoding.
 * SizeLevelGrid works out the map's size from the layout, empties the outputs, then passes each
 * used position to PlaceChunkAt or PlaceBlockAt. Unknown art or palette kinds give empty results.
 */
#include "mapobjects/level_records.h"

#include <algorithm>

#include "mapobjects/block_format.h"

namespace qrl {

BlockPlacement LayoutGrid::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= across || y >= down) return {};
  const size_t i = size_t(y) * size_t(across) + size_t(x);
  // The list may be shorter than across x down, so the index is checked as well as the
  // coordinates.
  return i < placements.size() ? placements[i] : BlockPlacement{};
}

LevelFiles::~LevelFiles() = default;

std::vector<uint8_t> EncodeLevelArt(int32_t artKind, const LevelArt& art) {
  std::vector<uint8_t> out;
  // The pixel count is checked here because the pixel lambda below indexes without a check.
  if (artKind < 1 || artKind > 3 || art.tileWidth != 8 || art.tileHeight != 8 || art.width <= 0 ||
      art.height <= 0 || art.pixels.size() < size_t(art.width) * size_t(art.height))
    return out;
  const int32_t across = art.width / 8, down = art.height / 8;
  out.reserve(size_t(across) * size_t(down) * (artKind == 2 ? 16 : 32));
  auto pixel = [&](int32_t tx, int32_t ty, int32_t x, int32_t y) {
    return art.pixels[size_t(ty * 8 + y) * size_t(art.width) + size_t(tx * 8 + x)];
  };
  // Gathers one bit from each of a row's eight pixels, leftmost in bit 7. The row 1 0 0 0 0 0 0 3
  // gives 0x81 for plane 0 and 0x01 for plane 1.
  auto planeByte = [&](int32_t tx, int32_t ty, int32_t y, int32_t plane) {
    uint8_t b = 0;
    for (int32_t x = 0; x < 8; ++x)
      if ((pixel(tx, ty, x, y) >> plane) & 1) b |= uint8_t(0x80 >> x);
    return b;
  };
  for (int32_t ty = 0; ty < down; ++ty)
    for (int32_t tx = 0; tx < across; ++tx) {
      // Two pixels a byte, the left one in the high half.
      if (artKind == 1) {
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 8; x += 2)
            out.push_back(uint8_t(((pixel(tx, ty, x, y) & 15) << 4) | (pixel(tx, ty, x + 1, y) & 15)));
      } else if (artKind == 2) {
        // All eight rows of plane 0 come first, then those of plane 1.
        for (int32_t plane = 0; plane < 2; ++plane)
          for (int32_t y = 0; y < 8; ++y) out.push_back(planeByte(tx, ty, y, plane));
      } else {
        // Planes 0 and 1 alternate row by row in the first 16 bytes, planes 2 and 3 in the last
        // 16.
        for (int32_t pair = 0; pair < 2; ++pair)
          for (int32_t y = 0; y < 8; ++y) {
            out.push_back(planeByte(tx, ty, y, pair * 2));
            out.push_back(planeByte(tx, ty, y, pair * 2 + 1));
          }
      }
    }
  return out;
}

std::vector<uint8_t> EncodeLevelPalette(int32_t paletteKind, const std::vector<Rgb>& colours, int32_t count) {
  std::vector<uint8_t> out;
  if (paletteKind != 1 && paletteKind != 2) return out;
  for (int32_t i = 0; i < count; ++i) {
    const Rgb c = size_t(i) < colours.size() ? colours[size_t(i)] : Rgb{};
    // Keeps the top three bits of each colour, with blue alone in the first byte: red 255, green
    // 128, blue 64 gives 04 8E.
    if (paletteKind == 1) {
      out.push_back(uint8_t((c.b >> 5) << 1));
      out.push_back(uint8_t(((c.g >> 5) << 5) | ((c.r >> 5) << 1)));
    } else {
      // Five bits a colour, red lowest: the same 255, 128, 64 gives 0x221F, stored as 1F 22.
      const uint16_t w = uint16_t(((c.b >> 3) << 10) | ((c.g >> 3) << 5) | (c.r >> 3));
      out.push_back(uint8_t(w & 0xFF));
      out.push_back(uint8_t(w >> 8));
    }
  }
  return out;
}

std::vector<LevelArtTile> DecodeLevelArt(int32_t artKind, const std::vector<uint8_t>& bytes) {
  std::vector<LevelArtTile> tiles;
  if (artKind < 1 || artKind > 3) return tiles;
  const size_t size = artKind == 2 ? 16 : 32;
  for (size_t at = 0; at + size <= bytes.size(); at += size) {
    const uint8_t* t = bytes.data() + at;
    LevelArtTile tile{};
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        uint8_t v = 0;
        // The leftmost pixel is in the highest bit, as planeByte writes it.
        const int32_t bit = 7 - x;
        if (artKind == 1) {
          const uint8_t b = t[y * 4 + x / 2];
          v = (x & 1) ? (b & 15) : (b >> 4);
        } else if (artKind == 2) {
          v = uint8_t(((t[y] >> bit) & 1) | (((t[8 + y] >> bit) & 1) << 1));
        } else {
          v = uint8_t(((t[y * 2] >> bit) & 1) | (((t[y * 2 + 1] >> bit) & 1) << 1) |
                      (((t[16 + y * 2] >> bit) & 1) << 2) | (((t[16 + y * 2 + 1] >> bit) & 1) << 3));
        }
        tile[size_t(y * 8 + x)] = v;
      }
    tiles.push_back(tile);
  }
  return tiles;
}

std::vector<Rgb> DecodeLevelPalette(int32_t paletteKind, const std::vector<uint8_t>& bytes) {
  std::vector<Rgb> out;
  if (paletteKind != 1 && paletteKind != 2) return out;
  for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
    if (paletteKind == 1) {
      const uint32_t w = uint32_t(bytes[i] << 8) | bytes[i + 1];
      // Scales 0..7 to 0..255, rounded to the nearest: 4 gives 1023 / 7 = 146. Encoding 146 gives
      // 4 again, so a decoded palette survives another round.
      auto gun = [&](int32_t shift) { return uint8_t((((w >> shift) & 7) * 255 + 3) / 7); };
      out.push_back({gun(1), gun(5), gun(9)});
    } else {
      const uint32_t w = uint32_t(bytes[i + 1] << 8) | bytes[i];
      // The same for five bits, where adding 15 does the rounding: 16 gives 4095 / 31 = 132.
      auto gun = [&](int32_t shift) { return uint8_t((((w >> shift) & 31) * 255 + 15) / 31); };
      out.push_back({gun(0), gun(5), gun(10)});
    }
  }
  return out;
}

}  // namespace qrl

namespace qrl {

void BlockFormat::SizeLevelGrid(const LevelFiles& level, int32_t which, TileMap& grid,
                                std::vector<BlockPlacement>& placements, std::vector<BlockPlacement>& chunkPlacements,
                                int32_t banks) const {
  const bool placesChunks = level.chunks.width >= 1 && level.chunks.height >= 1 && chunkWidth > 0;
  const BlockMap& blocks = level.blocks;
  // The tiles one layout position covers: blocks 2 wide in chunks 8 wide make 16. It is at least
  // 1, which the divisions below need.
  const int64_t cellW = std::max<int64_t>(1, blocks.width) * (placesChunks ? level.chunks.width : 1);
  const int64_t cellH = std::max<int64_t>(1, blocks.height) * (placesChunks ? level.chunks.height : 1);
  const std::vector<BlockPlacement>& layout = which == 1 ? level.background : level.layout;
  const int32_t across = which == 1 ? level.backgroundAcross : level.across;
  const int32_t down = which == 1 ? level.backgroundDown : level.down;
  // Worked out in 64 bits so that a large layout can't overflow before it is clamped.
  int64_t w = std::clamp<int64_t>(int64_t(std::max(across, 0)) * cellW, 1, TileMap::kMaxSide);
  int64_t h = std::clamp<int64_t>(int64_t(std::max(down, 0)) * cellH, 1, TileMap::kMaxSide);
  // Over the cell limit, the width is kept and rows are dropped from the bottom.
  if (w * h > TileMap::kMaxCells) h = std::max<int64_t>(1, TileMap::kMaxCells / w);
  grid.width = int32_t(w);
  grid.height = int32_t(h);
  grid.cells.assign(size_t(w * h), EmptyTileCell());
  placements.clear();
  chunkPlacements.clear();
  // The grid is already sized and emptied, so a level without blocks gives a blank map.
  if (blocks.width <= 0 || blocks.height <= 0) return;
  // Layout positions past the grid place nothing: stop at the grid's edge.
  const int64_t usedAcross = std::min<int64_t>(std::max(across, 0), (w + cellW - 1) / cellW);
  const int64_t usedDown = std::min<int64_t>(std::max(down, 0), (h + cellH - 1) / cellH);
  for (int64_t y = 0; y < usedDown; ++y)
    for (int64_t x = 0; x < usedAcross; ++x) {
      // Rows are stored at the layout's full width, so the step is across and not the clipped
      // usedAcross.
      const size_t i = size_t(y) * size_t(std::max(across, 0)) + size_t(x);
      if (i >= layout.size() || layout[i].IsNone()) continue;
      const BlockPlacement p = layout[i];
      if (placesChunks) {
        // Numbers past the chunk list are skipped, and the cast makes a negative one too large to
        // pass.
        if (size_t(p.block) >= level.chunks.blocks.size()) continue;
        PlaceChunkAt(grid, blocks, placements, level.chunks, chunkPlacements, int32_t(x), int32_t(y), p, nullptr,
                     banks);
      } else {
        if (size_t(p.block) >= blocks.blocks.size()) continue;
        PlaceBlockAt(grid, blocks, placements, int32_t(x), int32_t(y), p, nullptr, banks);
      }
    }
}

}  // namespace qrl
