/*
 * Renders a first-person view of the map, one screen column at a time. MakeCamera turns the
 * options into a camera measured in cells, and RenderRaycast adds the row distances before any
 * column starts. CastColumn then walks a ray through the grid and paints that column's wall,
 * ceiling and floor, returning the wall's distance. Those distances must all be in place before
 * the sprites are drawn, since they decide which sprite columns are hidden. PlaceRaycastSprites
 * gives other callers the same placing without drawing.
 */
#include "games/raycast.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/worker_pool.h"

namespace qrl {

namespace {

// Stands for the crossing distance on an axis the ray runs parallel to, so the walk keeps stepping
// along the other axis.
constexpr double kNoWall = 1e30;

// Rounds down, so negative positions tile without a mirror at 0: -0.25 gives 0.75.
double Frac(double v) { return v - std::floor(v); }

// A double as a whole number held to the int range.
int ToInt(double v) {
  // Written as a negated test so that NaN ends here too, instead of reaching the conversion to
  // int.
  if (!(v > -2e9)) return -2000000000;
  if (v > 2e9) return 2000000000;
  return int(v);
}

// Positions and distances are in cells, not map pixels. The plane vector is at right angles to the
// direction and as long as the tangent of half the field of view; focal and half are in screen
// pixels.
struct Camera {
  double posX, posY, dirX, dirY, planeX, planeY, focal, half, eye, maxD, fog;
  int w, h, tw, th;
  uint32_t fogColour, floor, ceiling;
  // The distance of the ceiling (above the middle) or floor point each row
  // shows, the same in every column.
  std::vector<double> rowDistance;
};

// One column: the ray's walk through the cells, then its wall, ceiling and
// floor pixels.
RaycastColumn CastColumn(const MapSnapshot& s, const RaycastOptions& o, const DoorCells& doors, const Camera& cam,
                         int c, uint32_t* out) {
  const double camX = (c + 0.5) * 2 / cam.w - 1;
  // The ray is not brought to length 1: its part along the view direction is exactly 1. Distances
  // along it are therefore depths, which keeps flat walls straight and lets them be compared with
  // sprite depths.
  const double rayX = cam.dirX + cam.planeX * camX, rayY = cam.dirY + cam.planeY * camX;
  int cellX = int(std::floor(cam.posX)), cellY = int(std::floor(cam.posY));
  const double deltaX = rayX == 0 ? kNoWall : std::fabs(1 / rayX);
  const double deltaY = rayY == 0 ? kNoWall : std::fabs(1 / rayY);
  const int stepX = rayX < 0 ? -1 : 1, stepY = rayY < 0 ? -1 : 1;
  // The distance to the first grid line on each axis. From x 2.25 with rayX 0.5, deltaX is 2 and
  // sideX is 0.75 * 2 = 1.5, where the ray reaches x = 3.
  double sideX = rayX < 0 ? (cam.posX - cellX) * deltaX : (cellX + 1 - cam.posX) * deltaX;
  double sideY = rayY < 0 ? (cam.posY - cellY) * deltaY : (cellY + 1 - cam.posY) * deltaY;

  RaycastColumn col;
  col.distance = cam.maxD;
  double texPos = 0;
  uint8_t flips = 0;
  BoxHit box;
  bool boxHit = false;
  // The walk below steps before it tests, so boxes in the camera's own cell have to be tried
  // first.
  if (!doors.boxes.empty() &&
      HitWallBoxes(doors, cellX, cellY, cam.posX, cam.posY, rayX, rayY, 0, std::min(sideX, sideY), box)) {
    boxHit = true;
  }
  while (!boxHit) {
    if (cam.maxD <= std::min(sideX, sideY)) break;
    double entry;
    if (sideY <= sideX) {
      entry = sideY;
      sideY += deltaY;
      cellY += stepY;
      col.side = 1;
    } else {
      entry = sideX;
      sideX += deltaX;
      cellX += stepX;
      col.side = 0;
    }
    // The side distances have already moved on, so the smaller one is where the ray leaves this
    // cell; boxes are tried between entry and that point.
    if (!doors.boxes.empty() &&
        HitWallBoxes(doors, cellX, cellY, cam.posX, cam.posY, rayX, rayY, entry, std::min(sideX, sideY), box)) {
      boxHit = true;
      break;
    }
    // A door cell whose boxes were missed lets the ray through, whatever its tile is.
    if (doors.IsSpecial(cellX, cellY)) continue;
    if (IsRaycastWall(s, o, cellX, cellY)) {
      col.hit = true;
      // One delta is taken back because the side distance was advanced on entering the cell. The
      // lower limit keeps the division for the wall's height away from 0.
      col.distance = std::max(0.0001, col.side == 0 ? sideX - deltaX : sideY - deltaY);
      col.tile = s.Tile(cellX, cellY);
      flips = s.Flip(cellX, cellY);
      // The place along the wall is the coordinate that was not crossed: y for a line of constant
      // x, x for the other.
      texPos = col.side == 0 ? col.distance * rayY + cam.posY : col.distance * rayX + cam.posX;
      break;
    }
  }
  if (boxHit) {
    col.hit = true;
    col.distance = std::max(0.0001, box.distance);
    col.side = box.side;
    col.tile = box.tile;
    flips = box.flips;
    texPos = box.texturePos;
  }

  const int w = cam.w, h = cam.h, tw = cam.tw, th = cam.th;
  int first, end;
  double lineH = 0, top = 0;
  if (col.hit) {
    lineH = cam.focal / col.distance;
    top = cam.half - (1 - cam.eye) * lineH;
    // A row belongs to the wall when its centre does. With focal 240, distance 4, half 100 and eye
    // 0.5, the wall is 60 high from 70 to 130, and rows 70 to 129 are drawn.
    first = std::min(h, std::max(0, ToInt(std::ceil(top - 0.5))));
    end = std::max(first, std::min(h, ToInt(std::ceil(lineH * cam.eye + cam.half - 0.5))));
    col.texX = std::clamp(int(Frac(texPos) * tw), 0, tw - 1);
    // Mirrored on the two facings where the map coordinate falls from left to right on the screen,
    // so tiles are not shown reversed. With 16-pixel tiles, column 3 becomes 12.
    if ((col.side == 0 && rayX < 0) || (col.side == 1 && rayY > 0)) col.texX = tw - 1 - col.texX;
  } else {
    col.side = 0;
    // Without a wall the ceiling and floor meet at the middle row.
    first = end = std::min(h, int(std::floor(cam.half)));
  }
  const uint32_t fogOpaque = OpaqueColour(cam.fogColour);
  const double wallFog = std::min(col.distance / cam.maxD, 1.0) * cam.fog;
  for (int r = first; r < end; ++r) {
    const int texY = std::clamp(ToInt((r + 0.5 - top) / lineH * th), 0, th - 1);
    uint32_t colour = ColourOver(fogOpaque, TileTexel(s, col.tile, col.texX, texY, flips));
    if (col.side == 1 && o.shade) colour = ShadeColour(colour, 0.75);
    if (cam.fog > 0) colour = MixColour(colour, cam.fogColour, wallFog);
    out[size_t(r) * w + c] = colour;
  }
  for (int r = 0; r < first; ++r) {
    const double dc = cam.rowDistance[size_t(r)];
    uint32_t colour = cam.ceiling;
    if (o.ceilingTile >= 0) {
      // The ray advances one cell of depth per unit, so scaling it by the row's distance gives the
      // map point seen there.
      const double px = cam.posX + rayX * dc, py = cam.posY + rayY * dc;
      colour = ColourOver(colour, TileTexel(s, o.ceilingTile, int(Frac(px) * tw), int(Frac(py) * th), 0));
    }
    if (cam.fog > 0) colour = MixColour(colour, cam.fogColour, std::min(dc / cam.maxD, 1.0) * cam.fog);
    out[size_t(r) * w + c] = colour;
  }
  for (int r = end; r < h; ++r) {
    const double df = cam.rowDistance[size_t(r)];
    uint32_t colour = cam.floor;
    if (o.floorTiles) {
      const double px = cam.posX + rayX * df, py = cam.posY + rayY * df;
      // Testing the range first keeps far points away from the int conversion and the map lookups.
      if (px >= 0 && py >= 0 && px < s.width && py < s.height) {
        const int fx = int(px), fy = int(py);
        int32_t tile = -1;
        uint8_t flip = 0;
        // The same choice of floor as in PackRaycastCells; a change to one needs the other, or the
        // two ways of drawing will differ.
        if (doors.IsSpecial(fx, fy)) {
          auto source = doors.floorSource.find(DoorCells::Key(fx, fy));
          if (source != doors.floorSource.end() && size_t(source->second) < s.tiles.size()) {
            tile = s.tiles[size_t(source->second)];
            flip = size_t(source->second) < s.flips.size() ? s.flips[size_t(source->second)] : 0;
          }
        } else if (!IsRaycastWall(s, o, fx, fy)) {
          tile = s.Tile(fx, fy);
          flip = s.Flip(fx, fy);
        }
        if (tile >= 0) colour = ColourOver(colour, TileTexel(s, tile, int(Frac(px) * tw), int(Frac(py) * th), flip));
      }
    }
    if (cam.fog > 0) colour = MixColour(colour, cam.fogColour, std::min(df / cam.maxD, 1.0) * cam.fog);
    out[size_t(r) * w + c] = colour;
  }
  return col;
}

}  // namespace

namespace {

Camera MakeCamera(const MapSnapshot& s, double x, double y, double angle, const RaycastOptions& o) {
  Camera cam{};
  cam.w = std::clamp(o.w, 1, kMaxViewSide);
  cam.h = std::clamp(o.h, 1, kMaxViewSide);
  cam.ceiling = o.ceiling;
  cam.floor = o.floor;
  cam.fogColour = o.fogColour;
  cam.tw = std::max(1, s.tileWidth);
  cam.th = std::max(1, s.tileHeight);
  cam.posX = SaneViewNumber(SaneViewNumber(x) / cam.tw);
  cam.posY = SaneViewNumber(SaneViewNumber(y) / cam.th);
  const double a = SaneViewAngle(angle) * std::numbers::pi / 180;
  cam.dirX = std::cos(a);
  cam.dirY = std::sin(a);
  const double fov = std::isfinite(o.fov) ? std::clamp(o.fov, 10.0, 170.0) : 66.0;
  // At 90 degrees t is 1, so the outermost rays lean 45 degrees, and a view 320 wide has a focal
  // of 160.
  const double t = std::tan(fov * std::numbers::pi / 360);
  cam.planeX = -std::sin(a) * t;
  cam.planeY = std::cos(a) * t;
  cam.focal = cam.w * 0.5 / t;
  cam.half = cam.h * 0.5;
  cam.eye = std::isfinite(o.eye) ? std::clamp(o.eye, 0.01, 0.99) : 0.5;
  cam.maxD = std::isfinite(o.distance) ? std::max(o.distance, 1.0) : 64.0;
  cam.fog = std::isfinite(o.fog) ? std::clamp(o.fog, 0.0, 1.0) : 0.0;
  return cam;
}

std::vector<RaycastSpriteQuad> PlaceSprites(const Camera& cam, const std::vector<ViewSprite>& sprites) {
  // Inverts the camera's direction and plane vectors to turn a map offset into depth and sideways
  // position. The determinant is -t, which the limits on the field of view keep away from 0.
  const double invDet = 1 / (cam.planeX * cam.dirY - cam.dirX * cam.planeY);
  std::vector<RaycastSpriteQuad> placed;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const ViewSprite& sp = sprites[i];
    if (!sp.pixels || sp.width < 1 || sp.height < 1) continue;
    const double relX = SaneViewNumber(sp.x) / cam.tw - cam.posX, relY = SaneViewNumber(sp.y) / cam.th - cam.posY;
    const double depth = invDet * (cam.planeX * relY - cam.planeY * relX);
    if (!(depth > 0.05 && depth < cam.maxD)) continue;
    RaycastSpriteQuad q;
    // Indexes the caller's list, counting the skipped sprites too, so it stays valid after
    // sorting.
    q.index = i;
    q.depth = depth;
    const double screenX = ((relX * cam.dirY - relY * cam.dirX) * invDet / depth + 1) * cam.w / 2;
    const double size = std::isfinite(sp.size) ? std::max(sp.size, 0.01) : 1.0;
    const double lift = SaneViewNumber(sp.lift);
    q.height = size * cam.focal / depth;
    q.width = sp.width * q.height / sp.height;
    // At lift 0 the feet sit where a wall of that depth meets the floor. With focal 240, depth 4,
    // half 100 and eye 0.5 that is row 130, and size 1 reaches up to 70, as high as the wall.
    q.bottom = (cam.eye - lift) * cam.focal / depth + cam.half;
    q.top = q.bottom - q.height;
    q.left = screenX - q.width / 2;
    placed.push_back(q);
  }
  // PackRaycastSprites also relies on this order when it keeps the nearest sprites.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const RaycastSpriteQuad& p, const RaycastSpriteQuad& q) { return p.depth > q.depth; });
  return placed;
}

}  // namespace

std::vector<RaycastSpriteQuad> PlaceRaycastSprites(const MapSnapshot& s, double x, double y, double angle,
                                                   const RaycastOptions& o, const std::vector<ViewSprite>& sprites) {
  return PlaceSprites(MakeCamera(s, x, y, angle, o), sprites);
}

std::vector<uint32_t> RenderRaycast(const MapSnapshot& s, double x, double y, double angle,
                                    const RaycastOptions& o, const std::vector<ViewSprite>& sprites,
                                    std::vector<RaycastColumn>* columns) {
  Camera cam = MakeCamera(s, x, y, angle, o);
  std::vector<uint32_t> out(size_t(cam.w) * cam.h, o.ceiling);
  const DoorCells doors = BuildDoorCells(s, o);
  cam.rowDistance.resize(size_t(cam.h));
  for (int r = 0; r < cam.h; ++r) {
    // The inverse of the wall's edge formula: with focal 240, half 100 and eye 0.5, row 130 shows
    // floor at 120 / 30.5, about 3.93 cells, just in front of a wall at 4. The small minimum
    // covers a middle row whose centre is exactly at half.
    cam.rowDistance[size_t(r)] = r + 0.5 < cam.half
                                     ? (1 - cam.eye) * cam.focal / std::max(cam.half - (r + 0.5), 0.000001)
                                     : cam.eye * cam.focal / std::max(r + 0.5 - cam.half, 0.000001);
  }

  std::vector<RaycastColumn> cols(size_t(cam.w));
  ParallelFor(cam.w, 16, [&](int begin, int end) {
    // Each column writes its own pixels and its own entry in cols, so columns can run side by
    // side.
    for (int c = begin; c < end; ++c) cols[size_t(c)] = CastColumn(s, o, doors, cam, c, out.data());
  });

  // Sprites, the deepest first; walls hide them column by column.
  for (const RaycastSpriteQuad& q : PlaceSprites(cam, sprites)) {
    const ViewSprite& sp = sprites[q.index];
    const int c0 = std::max(0, ToInt(std::floor(q.left))), c1 = std::min(cam.w, ToInt(std::ceil(q.left + q.width)));
    const int r0 = std::max(0, ToInt(std::floor(q.top))), r1 = std::min(cam.h, ToInt(std::ceil(q.bottom)));
    const double fogT = std::min(q.depth / cam.maxD, 1.0) * cam.fog;
    for (int c = c0; c < c1; ++c) {
      // Columns that met no wall hold maxD, and placed sprites are nearer than that, so nothing
      // hides them there.
      if (!(q.depth < cols[size_t(c)].distance)) continue;
      const int texX = std::clamp(ToInt((c + 0.5 - q.left) / q.width * sp.width), 0, sp.width - 1);
      for (int r = r0; r < r1; ++r) {
        const int texY = std::clamp(ToInt((r + 0.5 - q.top) / q.height * sp.height), 0, sp.height - 1);
        const uint8_t* px = sp.pixels + (size_t(texY) * sp.width + texX) * 4;
        if (px[3] == 0) continue;
        uint32_t& dst = out[size_t(r) * cam.w + c];
        dst = ColourOver(dst, RgbaColour(px[0], px[1], px[2], px[3]));
        if (cam.fog > 0) dst = MixColour(dst, cam.fogColour, fogT);
      }
    }
  }
  // The distances are handed over last, as the sprite loop still reads them.
  if (columns) *columns = std::move(cols);
  return out;
}

}  // namespace qrl
