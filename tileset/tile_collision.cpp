/*
 * Makes ready-made collision shapes for a tile and turns a map's tiles into collision objects. The
 * map is walked once: cells fully covered by a rectangle are only marked, while the shapes of
 * other cells are placed at once, with the cell's flips and turn applied. The marked cells are
 * then merged into larger rectangles, first along each row and then downwards, and these come
 * before the single shapes in the result.
 */
#include "tileset/tile_collision.h"

#include <algorithm>
#include <cmath>

namespace qrl {
namespace {

MapObject Rectangle(double x, double y, double w, double h) {
  MapObject o;
  o.kind = MapObject::kRectangle;
  o.x = x;
  o.y = y;
  o.w = w;
  o.h = h;
  return o;
}

MapObject Polygon(std::vector<MapPoint> points) {
  MapObject o;
  o.kind = MapObject::kPolygon;
  o.points = std::move(points);
  return o;
}

// A run of solid cells being grown downwards while merging full cells.
struct CollisionRun {
  // Both ends are inclusive, so a run of one cell has equal first and last values.
  int32_t firstColumn, lastColumn, firstRow, lastRow;
  // Set when the current row started or lengthened the run; a run without it can grow no further.
  bool extended;
};

}  // namespace

const char* CollisionPresetName(int kind) {
  // The order must match the case numbers in CollisionPreset.
  static const char* const kNames[] = {"full",       "top_half",  "bottom_half", "left_half",
                                       "right_half", "slope_up",  "slope_down",  "platform"};
  return kind >= 0 && kind < 8 ? kNames[kind] : "";
}

std::vector<MapObject> CollisionPreset(int kind, int32_t tileWidth, int32_t tileHeight) {
  double W = tileWidth, H = tileHeight;
  switch (kind) {
    case 0: return {Rectangle(0, 0, W, H)};
    case 1: return {Rectangle(0, 0, W, std::floor(H * 0.5))};
    case 2: {
      // The lower part takes what rounding left over: height 15 splits into 7 above and 8 below,
      // with no gap.
      double e = std::floor(H * 0.5);
      return {Rectangle(0, e, W, H - e)};
    }
    case 3: return {Rectangle(0, 0, std::floor(W * 0.5), H)};
    case 4: {
      double e = std::floor(W * 0.5);
      return {Rectangle(e, 0, W - e, H)};
    }
    case 5: return {Polygon({{0, H}, {W, 0}, {W, H}})};
    case 6: return {Polygon({{0, 0}, {W, H}, {0, H}})};
    // The lower bound keeps very small tiles from getting a platform of no height: a height of 2
    // gives floor(0.5) = 0, raised to 1.
    case 7: return {Rectangle(0, 0, W, std::max(std::floor(H * 0.25), 1.0))};
    default: return {};
  }
}

std::vector<MapPoint> TileShapeOutline(const MapObject& shape, int32_t tileWidth,
                                       int32_t tileHeight, bool flipX, bool flipY, bool turn,
                                       int32_t yOffset) {
  std::vector<MapPoint> points = MapObjectOutline(shape, 24);
  bool turnIt = turn && tileWidth == tileHeight;  // a tall or wide tile can't turn in its cell
  for (MapPoint& p : points) {
    // Both new values are computed from the old point before it is assigned. On a 16 x 16 tile (0,
    // 0) goes to (16, 0), a clockwise turn. The turn has to come before the flips, as swapping the
    // order would give another orientation.
    if (turnIt) p = {double(tileHeight) - p.y, p.x};
    if (flipX) p.x = tileWidth - p.x;
    if (flipY) p.y = tileHeight - p.y;
    // Added last, so a vertical flip does not mirror the offset.
    p.y += yOffset;
  }
  return points;
}

void MoveTileCollisions(TileCollisionTable& table, const std::vector<int32_t>& remap) {
  // Filling a separate table lets two tiles swap numbers without one overwriting the other before
  // it has moved.
  TileCollisionTable result;
  for (auto& [tile, shapes] : table) {
    // A negative tile becomes a very large unsigned number, falls outside remap and keeps its
    // number.
    uint32_t t = uint32_t(tile);
    int32_t to = t < remap.size() ? remap[t] : tile;
    result[to] = std::move(shapes);
  }
  table = std::move(result);
}

std::vector<MapObject> BuildCollisionObjects(const TileMap& map, const TileCollisionTable& table) {
  std::vector<MapObject> cellObjects;
  if (table.empty() || map.width <= 0 || map.height <= 0) return cellObjects;
  int32_t cw = std::max(map.tileWidth, 1), ch = std::max(map.tileHeight, 1);
  int32_t tw = std::max(map.ArtWidth(), 1), th = std::max(map.ArtHeight(), 1);
  bool sizesMatch = tw == cw && th == ch;
  std::vector<uint8_t> solid(size_t(map.width) * size_t(map.height), 0);

  for (int32_t r = 0; r < map.height; ++r) {
    for (int32_t c = 0; c < map.width; ++c) {
      TileCell cell = map.At(c, r);
      if (cell.tile < 0) continue;
      auto entry = table.find(cell.tile);
      if (entry == table.end() || entry->second.empty()) continue;
      const std::vector<MapObject>& shapes = entry->second;
      double left = double(c) * cw;
      // Art taller than the cell reaches up out of it: with 32-pixel art in 16-pixel cells, row 0
      // starts at -16.
      double top = double(r + 1) * ch - th;  // tiles stand on the bottom of their cell
      // Flips and turns need no check here, because a fully covered cell stays covered under them.
      // Any other shapes on such a tile are left out.
      bool full = sizesMatch && std::any_of(shapes.begin(), shapes.end(), [&](const MapObject& s) {
                    return s.kind == MapObject::kRectangle && s.rotation == 0 && s.x <= 0 &&
                           s.y <= 0 && s.x + s.w >= tw && s.y + s.h >= th;
                  });
      if (full) {
        solid[size_t(r) * size_t(map.width) + size_t(c)] = 1;
        continue;
      }
      bool plain = !cell.flipX && !cell.flipY && !cell.turn;
      for (const MapObject& s : shapes) {
        MapObject o;
        // An unflipped, unturned rectangle stays a rectangle; otherwise it goes through its
        // outline and becomes a polygon.
        if (s.kind == MapObject::kRectangle && s.rotation == 0 && plain) {
          o = s;
          o.x += left;
          o.y += top;
        } else {
          std::vector<MapPoint> outline =
              TileShapeOutline(s, tw, th, cell.flipX, cell.flipY, cell.turn, 0);
          o.x = left;
          o.y = top;
          if (s.kind == MapObject::kPoint) {
            o.kind = MapObject::kPoint;
            if (!outline.empty()) {
              o.x += outline[0].x;
              o.y += outline[0].y;
            }
          } else {
            o.kind = s.kind == MapObject::kPolyline ? MapObject::kPolyline : MapObject::kPolygon;
            o.points = std::move(outline);
          }
          o.name = s.name;
          o.className = s.className;
          o.properties = s.properties;
        }
        o.id = 0;
        cellObjects.push_back(std::move(o));
      }
    }
  }

  std::vector<CollisionRun> open, closed;
  for (int32_t r = 0; r < map.height; ++r) {
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t c = 0; c < map.width;) {
      if (!solid[size_t(r) * size_t(map.width) + size_t(c)]) { ++c; continue; }
      int32_t first = c;
      while (c < map.width && solid[size_t(r) * size_t(map.width) + size_t(c)]) ++c;
      runs.push_back({first, c - 1});
    }
    for (CollisionRun& o : open) o.extended = false;
    for (const auto& run : runs) {
      const int32_t first = run.first, last = run.second;
      // Only a run with exactly the same columns is extended. Columns 0-3 in two rows make one
      // rectangle, and columns 0-1 in the next row start another.
      auto found = std::find_if(open.begin(), open.end(), [&](const CollisionRun& o) {
        return o.firstColumn == first && o.lastColumn == last && o.lastRow == r - 1;
      });
      if (found != open.end()) {
        found->lastRow = r;
        found->extended = true;
      } else {
        open.push_back({first, last, r, r, true});
      }
    }
    std::vector<CollisionRun> still;
    for (const CollisionRun& o : open) (o.extended ? still : closed).push_back(o);
    open = std::move(still);
  }
  // Runs that reach the bottom row are still open when the loop ends.
  closed.insert(closed.end(), open.begin(), open.end());
  // Runs close in an order that depends on where they end, so sorting puts them top to bottom,
  // then left to right.
  std::stable_sort(closed.begin(), closed.end(), [](const CollisionRun& a, const CollisionRun& b) {
    return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.firstColumn < b.firstColumn;
  });

  std::vector<MapObject> result;
  result.reserve(closed.size() + cellObjects.size());
  for (const CollisionRun& run : closed) {
    result.push_back(Rectangle(double(run.firstColumn) * cw, double(run.firstRow) * ch,
                               double(run.lastColumn - run.firstColumn + 1) * cw,
                               double(run.lastRow - run.firstRow + 1) * ch));
  }
  for (MapObject& o : cellObjects) result.push_back(std::move(o));
  return result;
}

}  // namespace qrl
