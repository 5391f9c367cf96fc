/*
 * Turns a map snapshot, its doors and a view's sprites into flat arrays of words, floats and
 * pixels for the graphics card. The packers for cells, boxes, tile set and sprites run separately
 * and share no state. Cells and boxes are both read from a DoorCells, so the two calls need the
 * same one for marked cells and boxes to agree. Sprites are first placed by PlaceRaycastSprites,
 * then filtered, packed into an atlas and listed in the same depth order.
 */
#include "games/gpu_raycast_data.h"

#include <algorithm>
#include <cstring>

namespace qrl {

std::vector<uint32_t> PackRaycastCells(const MapSnapshot& s, const RaycastOptions& o, const DoorCells& doors) {
  std::vector<uint32_t> words(size_t(s.width) * size_t(s.height) * 2);
  for (int cy = 0; cy < s.height; ++cy) {
    for (int cx = 0; cx < s.width; ++cx) {
      const size_t i = size_t(cy) * size_t(s.width) + size_t(cx);
      const int32_t tile = s.Tile(cx, cy);
      const uint8_t flips = s.Flip(cx, cy);
      const bool wall = IsRaycastWall(s, o, cx, cy);
      const bool special = doors.IsSpecial(cx, cy);
      int32_t floorTile = -1;
      uint8_t floorFlips = 0;
      // The door test comes before the wall test, so a door cell takes its floor from its source
      // cell even when it also counts as a wall. With no source, or one past the end of the tiles,
      // it keeps -1.
      if (special) {
        auto source = doors.floorSource.find(DoorCells::Key(cx, cy));
        if (source != doors.floorSource.end() && size_t(source->second) < s.tiles.size()) {
          floorTile = s.tiles[size_t(source->second)];
          floorFlips = size_t(source->second) < s.flips.size() ? s.flips[size_t(source->second)] : 0;
        }
      } else if (!wall) {
        floorTile = tile;
        floorFlips = flips;
      }
      uint32_t info = uint32_t(flips & 3) | (wall ? 4u : 0u) | (special ? 8u : 0u) | (uint32_t(floorFlips & 3) << 4);
      // The tile is stored one up so that 0 can mean no tile, and the limit keeps tile + 1 within
      // 24 bits. Floor tile 5 with flips 1 in an open cell gives 1 + 16 + 1536 = 1553.
      if (floorTile >= 0 && floorTile < 0xFFFFFF) info |= uint32_t(floorTile + 1) << 8;
      words[i * 2] = uint32_t(tile);
      words[i * 2 + 1] = info;
    }
  }
  return words;
}

bool PackRaycastBoxes(const DoorCells& doors, std::vector<float>& out) {
  out.clear();
  size_t count = 0;
  for (const auto& [key, boxes] : doors.boxes) count += boxes.size();
  // A refusal leaves the list empty, not partly filled.
  if (count > kMaxGpuBoxes) return false;
  // In a fixed order (by cell key), each cell's boxes in their own order.
  std::vector<int64_t> keys;
  for (const auto& [key, boxes] : doors.boxes) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  for (int64_t key : keys) {
    // key = cy * 1000003 + cx with cx possibly outside the map (moving walls).
    int64_t cy = key / 1000003, cx = key % 1000003;
    // Division rounds towards zero, so a negative cx shows up as a large rest of the row before.
    // Cell (-1, 2) has key 2000005, which splits into cy 1 and cx 1000002 and is brought back to
    // cy 2, cx -1.
    if (cx > 500001) cx -= 1000003, ++cy;
    if (cx < -500001) cx += 1000003, --cy;
    for (const WallBox& b : doors.boxes.at(key)) {
      const float group[12] = {float(b.x0), float(b.y0), float(b.x1),  float(b.y1), float(b.ox), float(b.oy),
                               float(b.tile), float(b.flips), float(cx), float(cy), 0, 0};
      out.insert(out.end(), group, group + 12);
    }
  }
  return true;
}

TileAtlas MapTileAtlas(const MapSnapshot& s) {
  TileAtlas atlas;
  const int tw = std::max(1, s.tileWidth), th = std::max(1, s.tileHeight);
  // With 16-pixel tiles there are 256 columns, so 300 tiles take 2 rows in a picture of 4096 x 32,
  // and tile 299 lands at (688, 16).
  atlas.columns = std::max(1, 4096 / tw);
  const int count = std::max(0, s.tileCount);
  const int rows = std::max(1, (count + atlas.columns - 1) / atlas.columns);
  atlas.width = std::min(count, atlas.columns) * tw;
  if (atlas.width < 1) atlas.width = 1;
  atlas.height = rows * th;
  atlas.pixels.assign(size_t(atlas.width) * size_t(atlas.height), 0);
  for (int t = 0; t < count; ++t) {
    const int ox = (t % atlas.columns) * tw, oy = (t / atlas.columns) * th;
    for (int y = 0; y < th; ++y) {
      for (int x = 0; x < tw; ++x) {
        const size_t from = size_t(tw) * (size_t(t) * th + y) + x;
        // The source holds its tiles one below another in a strip tw wide; pixels it lacks stay 0.
        if (from < s.tilePixels.size()) atlas.pixels[size_t(oy + y) * atlas.width + size_t(ox + x)] = s.tilePixels[from];
      }
    }
  }
  return atlas;
}

GpuSprites PackRaycastSprites(const MapSnapshot& snapshot, double x, double y, double angle,
                              const RaycastOptions& options, const std::vector<ViewSprite>& sprites) {
  std::vector<RaycastSpriteQuad> placed = PlaceRaycastSprites(snapshot, x, y, angle, options, sprites);
  std::erase_if(placed, [&](const RaycastSpriteQuad& q) {
    const ViewSprite& sp = sprites[q.index];
    return sp.width > kMaxGpuSpriteSide || sp.height > kMaxGpuSpriteSide;
  });
  // The list runs from the deepest to the nearest, so cutting its front keeps the nearest.
  // Oversized sprites were dropped before this and take up none of the places.
  if (placed.size() > kMaxGpuSprites) placed.erase(placed.begin(), placed.end() - kMaxGpuSprites);

  // Rows of images, left to right, a new row under the tallest of the last
  // once one would pass the row's width.
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  int rowX = 0, rowY = 0, rowH = 0, width = 1;
  for (const RaycastSpriteQuad& q : placed) {
    const ViewSprite& sp = sprites[q.index];
    // Images 1000, 1000 and 100 wide: the third would end at 2100, past 2048, so it starts a new
    // row.
    if (rowX > 0 && rowX + sp.width > kGpuSpriteAtlasRow) {
      rowY += rowH;
      rowX = rowH = 0;
    }
    places.push_back({rowX, rowY});
    rowX += sp.width;
    rowH = std::max(rowH, sp.height);
    width = std::max(width, rowX);
  }
  GpuSprites out;
  out.atlasWidth = width;
  out.atlasHeight = std::max(1, rowY + rowH);
  out.atlas.assign(size_t(out.atlasWidth) * size_t(out.atlasHeight), 0u);
  for (size_t i = 0; i < placed.size(); ++i) {
    const RaycastSpriteQuad& q = placed[i];
    const ViewSprite& sp = sprites[q.index];
    for (int r = 0; r < sp.height; ++r) {
      std::memcpy(&out.atlas[size_t(places[i].y + r) * size_t(out.atlasWidth) + size_t(places[i].x)],
                  sp.pixels + size_t(r) * size_t(sp.width) * 4, size_t(sp.width) * 4);
    }
    const float quad[12] = {float(q.left), float(q.top),      float(q.width),     float(q.height),
                            float(q.depth), float(places[i].x), float(places[i].y), float(sp.width),
                            float(sp.height), 0, 0, 0};
    out.quads.insert(out.quads.end(), quad, quad + 12);
  }
  return out;
}

}  // namespace qrl
