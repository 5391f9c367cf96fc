/*
 * Packs map cells into integers and reports what the narrow form drops. The two encoders and
 * PackCellWord follow one pattern: clamp the tile to its field, keep all ones for an empty cell,
 * then set the flag bits. Warn16BitTileMap repeats the limits of EncodeTileMap16, so a change to
 * one must reach the other.
 */
#include "tilemap/map_words.h"

#include <algorithm>

namespace qrl {

std::vector<uint8_t> EncodeTileMap16(const TileMap& map) {
  std::vector<uint8_t> out;
  out.reserve(map.cells.size() * 2);
  for (const TileCell& cell : map.cells) {
    // The clamp stops one short of all ones, so a large tile can't read back as empty: 20000
    // becomes 0x3FFE, -1 becomes 0x3FFF. An empty cell still keeps its flips.
    uint32_t word = cell.tile < 0 ? 0x3FFFu : uint32_t(std::min(cell.tile, kTileMap16Highest));
    if (cell.flipX) word |= 1u << 14;
    if (cell.flipY) word |= 1u << 15;
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
  }
  return out;
}

std::vector<uint8_t> EncodeTileMap32(const TileMap& map) {
  std::vector<uint8_t> out;
  out.reserve(map.cells.size() * 4);
  for (const TileCell& cell : map.cells) {
    uint32_t word = cell.tile < 0 ? 0xFFFFu : uint32_t(std::min(cell.tile, kTileMap32Highest));
    if (cell.flipX) word |= 1u << 16;
    if (cell.flipY) word |= 1u << 17;
    if (cell.turn) word |= 1u << 18;
    if (cell.priority) word |= 1u << 19;
    word |= uint32_t(cell.bank) << 24;
    // Shifting the bytes out gives low byte first whatever the host's own byte order.
    for (int32_t shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
  }
  return out;
}

std::vector<std::string> Warn16BitTileMap(const TileMap& map) {
  int64_t turned = 0, banked = 0, large = 0;
  for (const TileCell& cell : map.cells) {
    if (cell.IsEmpty()) continue;
    turned += cell.turn;
    if (cell.bank != 0) ++banked;
    if (cell.tile > kTileMap16Highest) ++large;
  }
  std::vector<std::string> lines;
  if (turned > 0)
    lines.push_back(std::to_string(turned) + (turned == 1 ? " cell is" : " cells are") +
                    " turned 90 degrees. The 16-bit format has no rotate bit, so they'd come out unturned.");
  if (banked > 0)
    lines.push_back(std::to_string(banked) + (banked == 1 ? " cell uses" : " cells use") +
                    " a palette bank other than 0. The 16-bit format has no bank number, so they'd come out in "
                    "bank 0's colours.");
  if (large > 0)
    lines.push_back(std::to_string(large) + " cells use tile numbers above 16382, which don't fit in 14 bits.");
  // Added once, and only after a loss was found, so an empty result means nothing to warn about.
  if (!lines.empty()) lines.push_back("The 32-bit tile map export (Tiles menu) keeps all of this.");
  return lines;
}

uint32_t PackCellWord(const TileCell& cell) {
  constexpr int32_t kHighest = 1048574;
  uint32_t word = cell.tile < 0 ? 0xFFFFFu : uint32_t(std::min(cell.tile, kHighest));
  if (cell.flipX) word |= 1u << 20;
  if (cell.flipY) word |= 1u << 21;
  if (cell.turn) word |= 1u << 22;
  if (cell.priority) word |= 1u << 23;
  return word | uint32_t(cell.bank) << 24;
}

}  // namespace qrl
