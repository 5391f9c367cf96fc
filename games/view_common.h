#pragma once
// What the game views share: the read-only copy of one map layer they draw,
// the images that stand in them, and the colour and texel rules.
#include <cstdint>
#include <memory>
#include <vector>

namespace qrl {

// One map layer as the game views read it, never changed once built, so a
// view may go on holding it after the call that fetched it. Colours are
// 32-bit with red in the low byte and alpha in the high one (in memory the
// bytes R, G, B, A).
struct MapSnapshot {
  int width = 0, height = 0;          // cells
  int tileWidth = 1, tileHeight = 1;  // pixels, each at least 1
  std::vector<int32_t> tiles;         // width x height, row by row; -1 empty
  std::vector<uint8_t> attributes;    // same order
  std::vector<uint8_t> flips;         // bit 0 mirrored across, bit 1 mirrored down
  int tileCount = 0;                  // whole tiles of the tile set (0: not open)
  std::vector<uint32_t> tilePixels;   // tileCount x tileWidth x tileHeight, tile after tile

  bool Inside(int cx, int cy) const { return cx >= 0 && cy >= 0 && cx < width && cy < height; }
  // The cell's tile, -1 outside the map or past the cell lists.
  int32_t Tile(int cx, int cy) const {
    if (!Inside(cx, cy)) return -1;
    size_t i = size_t(cy) * size_t(width) + size_t(cx);
    return i < tiles.size() ? tiles[i] : -1;
  }
  uint8_t Flip(int cx, int cy) const {
    if (!Inside(cx, cy)) return 0;
    size_t i = size_t(cy) * size_t(width) + size_t(cx);
    return i < flips.size() ? flips[i] : 0;
  }
  // False when the cell has no attribute byte.
  bool Attribute(int cx, int cy, uint8_t& out) const {
    if (!Inside(cx, cy)) return false;
    size_t i = size_t(cy) * size_t(width) + size_t(cx);
    if (i >= attributes.size()) return false;
    out = attributes[i];
    return true;
  }
};
using SharedMapSnapshot = std::shared_ptr<const MapSnapshot>;

// An image standing in a view: a map position in map pixels, RGBA bytes
// (read in place for the length of one drawing), and size and lift, whose
// meaning each view gives.
struct ViewSprite {
  double x = 0, y = 0;
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  double size = 1, lift = 0;
};

// The largest side a view is drawn at; the script calls hold views far
// smaller (1920 x 1080 on the processor).
constexpr int kMaxViewSide = 4096;

constexpr uint32_t RgbaColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return r | (g << 8) | (b << 16) | (a << 24);
}
constexpr uint32_t OpaqueColour(uint32_t c) { return c | 0xFF000000u; }

// `above` drawn over `below`: above itself when opaque, below when clear,
// else each channel blended (rounded) and the result opaque.
uint32_t ColourOver(uint32_t below, uint32_t above);
// `colour` moved toward `toward` by t (limited to 1; unchanged for t <= 0),
// channels rounded half away from zero; the alpha stays the first colour's.
uint32_t MixColour(uint32_t colour, uint32_t toward, double t);
// Red, green and blue times f, rounded the same way; the alpha kept.
uint32_t ShadeColour(uint32_t colour, double f);
// Pixel (x, y) of a tile, wrapped into the tile and mirrored by the flip
// byte; 0 (clear) for tile -1, a tile past the tile set, or no pixels.
uint32_t SnapshotTexel(const MapSnapshot& snapshot, int tile, int x, int y, uint8_t flips);
// The same for x and y already inside the tile (0 <= x < tile width, likewise y).
inline uint32_t TileTexel(const MapSnapshot& s, int tile, int x, int y, uint8_t flips) {
  if (tile < 0 || tile >= s.tileCount) return 0;
  const int tw = s.tileWidth, th = s.tileHeight;
  if (flips & 1) x = tw - 1 - x;
  if (flips & 2) y = th - 1 - y;
  const size_t index = size_t(tw) * (size_t(tile) * size_t(th) + size_t(y)) + size_t(x);
  return index < s.tilePixels.size() ? s.tilePixels[index] : 0;
}

// A camera coordinate or angle the views can step with: non-finite values
// read as 0 and magnitudes are held to a billion.
double SaneViewNumber(double v);
// An angle in degrees brought into -360..360 (the same direction), 0 when
// it isn't finite.
double SaneViewAngle(double degrees);

}  // namespace qrl
