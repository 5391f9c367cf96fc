/*
 * Draws the map as stacks of cubes, painting from back to front without a depth buffer.
 * RaisedCellHeight gives each stack its height and MakeRaisedGeometry fixes how map points fall on
 * the screen. RenderRaised collects the cells and sprites as items, sorts them by depth, and then
 * draws the whole list once for each band of rows. FillFace paints the sides and tops, cut to the
 * band being drawn, so the item order must be settled before the bands start.
 */
#include "games/raised.h"

#include <algorithm>
#include <cmath>

#include "base/worker_pool.h"

namespace qrl {

// The first source that answers wins: the cell's own entry if it is not negative, then the first
// pair naming its tile, then the attribute bits. The bits are moved down to start at 0: mask 0x38
// with attribute 0x2A leaves 0x28, which shifted by 3 gives height 5.
int RaisedCellHeight(const MapSnapshot& s, const RaisedOptions& o, int cx, int cy) {
  if (!s.Inside(cx, cy)) return 0;
  const size_t index = size_t(cy) * size_t(s.width) + size_t(cx);
  if (index < o.cells.size() && o.cells[index] >= 0) return std::min<int>(o.cells[index], 255);
  const int32_t tile = s.Tile(cx, cy);
  for (const auto& [t, height] : o.heights) {
    if (t == tile) return std::clamp(height, 0, 255);
  }
  uint8_t attribute = 0;
  const int mask = o.heightBits & 0xFF;
  // A mask of 0 must not get past this test, as the search for its lowest set bit would never end.
  if (mask != 0 && s.Attribute(cx, cy, attribute)) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return (attribute & mask) >> shift;
  }
  return 0;
}

RaisedGeometry MakeRaisedGeometry(const MapSnapshot& s, const RaisedOptions& o, double x, double y) {
  RaisedGeometry g;
  const int tw = std::max(1, s.tileWidth), th = std::max(1, s.tileHeight);
  g.iso = o.iso;
  // For 16 x 16 tiles the defaults are a 32 x 16 diamond with steps of 8 in the isometric view,
  // and 16 x 12 cells with steps of 8 in the angled view.
  g.cellW = o.cellW > 0 ? o.cellW : (o.iso ? 2.0 * tw : double(tw));
  g.cellH = o.cellH > 0 ? o.cellH : (o.iso ? g.cellW / 2 : std::max(0.75 * th, 1.0));
  g.step = o.step > 0 ? o.step : std::max(0.5 * th, 1.0);
  const int w = std::clamp(o.w, 1, kMaxViewSide), h = std::clamp(o.h, 1, kMaxViewSide);
  // The origin is still 0 here, so this gives the point's unshifted place; the origin is then
  // chosen to move it to the middle of the image.
  const auto [px, py] = g.Project(SaneViewNumber(x) / tw, SaneViewNumber(y) / th, 0);
  g.originX = w / 2.0 - px;
  g.originY = h / 2.0 - py;
  return g;
}

namespace {

// A parallelogram on the screen: corner (ox, oy) with edges a and b. A point in it is the corner
// plus s times a plus t times b, with s and t from 0 up to 1.
struct Face {
  double ox, oy, ax, ay, bx, by, shade;
  bool sideFace;  // u, v from s and the height; else from s and t
  bool mirrorU;
  // The height of the stack, so that a side face repeats its tile once a step.
  double heightSteps;
};

// Fills the face's pixels in rows rowLo to rowHi (not included).
void FillFace(std::vector<uint32_t>& out, int w, int rowLo, int rowHi, const MapSnapshot& s, int32_t tile,
              uint8_t flips, const Face& f, bool shade) {
  const double det = f.ax * f.by - f.ay * f.bx;
  // Edges that are parallel or have no length enclose no area, and the division by det below would
  // fail.
  if (std::fabs(det) < 1e-9) return;
  const double xs[4] = {f.ox, f.ox + f.ax, f.ox + f.bx, f.ox + f.ax + f.bx};
  const double ys[4] = {f.oy, f.oy + f.ay, f.oy + f.by, f.oy + f.ay + f.by};
  const double x0 = std::max(0.0, std::floor(*std::min_element(xs, xs + 4)));
  const double x1 = std::min(double(w), std::ceil(*std::max_element(xs, xs + 4)));
  const double y0 = std::max(double(rowLo), std::floor(*std::min_element(ys, ys + 4)));
  const double y1 = std::min(double(rowHi), std::ceil(*std::max_element(ys, ys + 4)));
  const int tw = s.tileWidth, th = s.tileHeight;
  for (int r = int(y0); r < int(y1); ++r) {
    for (int c = int(x0); c < int(x1); ++c) {
      const double dx = c + 0.5 - f.ox, dy = r + 0.5 - f.oy;
      // Solves for s and t at the pixel's centre. With a = (16, 8) and b = (-16, 8), det is 256,
      // and a centre 8 below the corner gives s = t = 0.5, the middle of the diamond.
      const double sv = (dx * f.by - dy * f.bx) / det, tv = (dy * f.ax - dx * f.ay) / det;
      // The far edges are left out, so a centre exactly on an edge shared by two cells falls to
      // one of them.
      if (!(sv >= 0 && sv < 1 && tv >= 0 && tv < 1)) continue;
      double u, v;
      if (f.sideFace) {
        u = f.mirrorU ? 1 - sv : sv;
        // t runs down from the top of the stack: at height 3, t = 0.5 gives 1.5, the middle of the
        // second cube.
        const double ht = f.heightSteps * tv;
        v = ht - std::floor(ht);
      } else {
        u = sv, v = tv;
      }
      uint32_t colour = SnapshotTexel(s, tile, int(std::floor(tw * u)), int(std::floor(th * v)), flips);
      if (shade && f.shade > 0) colour = ShadeColour(colour, f.shade);
      if ((colour >> 24) == 0) continue;
      uint32_t& dst = out[size_t(r) * w + c];
      dst = ColourOver(dst, colour);
    }
  }
}

// One thing to draw: a cell when sprite is null, else a sprite with the cell it stands in. The
// sprite pointer refers into the caller's list.
struct Item {
  int64_t key;
  int cx, cy, height;
  const ViewSprite* sprite;
};

}  // namespace

std::vector<uint32_t> RenderRaised(const MapSnapshot& s, double x, double y, const RaisedOptions& o,
                                   const std::vector<ViewSprite>& sprites) {
  const int w = std::clamp(o.w, 1, kMaxViewSide), h = std::clamp(o.h, 1, kMaxViewSide);
  std::vector<uint32_t> out(size_t(w) * h, o.background);
  const RaisedGeometry g = MakeRaisedGeometry(s, o, x, y);
  const int tw = std::max(1, s.tileWidth), th = std::max(1, s.tileHeight);
  std::vector<Item> items;
  for (int cy = 0; cy < s.height; ++cy) {
    for (int cx = 0; cx < s.width; ++cx) {
      if (s.Tile(cx, cy) == -1) continue;
      const auto [px, py] = g.Project(cx + 0.5, cy + 0.5, 0);
      if (px < -2 * g.cellW || px > w + 2 * g.cellW || py < -2 * g.cellH) continue;
      const int height = RaisedCellHeight(s, o, cx, cy);
      // A stack based below the image may still reach up into it, so its height counts here. In an
      // image 200 high with cellH 16 and step 8, a base at row 300 is dropped at height 0 but kept
      // at height 10, whose top is at 220.
      if (py - height * g.step > h + 2 * g.cellH) continue;
      // Cells get even keys, by diagonal in the isometric view and by row in the angled one, which
      // leaves the odd keys free for sprites.
      items.push_back({g.iso ? 2 * (int64_t(cx) + cy) : 2 * int64_t(cy), cx, cy, height, nullptr});
    }
  }
  for (const ViewSprite& sp : sprites) {
    if (!sp.pixels || sp.width < 1 || sp.height < 1) continue;
    const double fx = std::floor(SaneViewNumber(sp.x) / tw), fy = std::floor(SaneViewNumber(sp.y) / th);
    const int64_t cx = int64_t(fx), cy = int64_t(fy);
    // A sprite in row 3 of the angled view gets key 7: after the cells of row 3 (6) and before
    // those of row 4 (8), so stacks in front cover it.
    items.push_back({(g.iso ? 2 * (cx + cy) : 2 * cy) + 1, int(cx), int(cy), 0, &sp});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

  // Bands of rows drawn side by side, each drawing every item in order
  // within its rows: every pixel sees the same draws in the same order as
  // when the whole picture is drawn at once.
  ParallelFor(h, 16, [&](int rowLo, int rowHi) {
    for (const Item& item : items) {
      if (item.sprite) {
        const ViewSprite& sp = *item.sprite;
        // The sprite stands on top of its cell's stack, and lift is added in steps.
        const double z = RaisedCellHeight(s, o, item.cx, item.cy) + SaneViewNumber(sp.lift);
        const auto [fx, fy] = g.Project(SaneViewNumber(sp.x) / tw, SaneViewNumber(sp.y) / th, z);
        const double scale = std::isfinite(sp.size) ? std::max(sp.size, 0.01) : 1.0;
        const double width = scale * sp.width, height = scale * sp.height;
        const double left = fx - width / 2, top = fy - height;
        const double c0 = std::max(0.0, std::floor(left)), c1 = std::min(double(w), std::ceil(left + width));
        // Just the range of rows is cut to the band; top stays that of the whole sprite, so the
        // image rows match across bands.
        const double r0 = std::max(double(rowLo), std::floor(top)), r1 = std::min(double(rowHi), std::ceil(fy));
        for (int r = int(r0); r < int(r1); ++r) {
          const int ty = std::clamp(int(std::trunc((r + 0.5 - top) / scale)), 0, sp.height - 1);
          for (int c = int(c0); c < int(c1); ++c) {
            const int tx = std::clamp(int(std::trunc((c + 0.5 - left) / scale)), 0, sp.width - 1);
            const uint8_t* px = sp.pixels + (size_t(ty) * sp.width + tx) * 4;
            if (px[3] == 0) continue;
            uint32_t& dst = out[size_t(r) * w + c];
            dst = ColourOver(dst, RgbaColour(px[0], px[1], px[2], px[3]));
          }
        }
        continue;
      }
      const int cx = item.cx, cy = item.cy, H = item.height;
      const int32_t tile = s.Tile(cx, cy);
      const uint8_t flips = s.Flip(cx, cy);
      auto face = [&](std::pair<double, double> origin, double ax, double ay, double bx, double by, double shade,
                      bool side, bool mirror) {
        FillFace(out, w, rowLo, rowHi, s, tile, flips, {origin.first, origin.second, ax, ay, bx, by, shade, side, mirror, double(H)},
                 o.shade);
      };
      if (H > 0) {
        if (g.iso) {
          // The two sides facing the viewer meet at the cell's lower corner. The right one runs
          // from that corner back up to (cx + 1, cy), so its u is mirrored to grow with map y.
          const auto left = g.Project(cx, cy + 1, H), corner = g.Project(cx + 1, cy + 1, H), right = g.Project(cx + 1, cy, H);
          face(left, corner.first - left.first, corner.second - left.second, 0, H * g.step, 0.8, true, false);
          face(corner, right.first - corner.first, right.second - corner.second, 0, H * g.step, 0.6, true, true);
        } else {
          face(g.Project(cx, cy + 1, H), g.cellW, 0, 0, H * g.step, 0.7, true, false);
        }
      }
      // The top is drawn at height 0 as well, where it is simply the flat tile.
      const auto origin = g.Project(cx, cy, H), across = g.Project(cx + 1, cy, H), down = g.Project(cx, cy + 1, H);
      face(origin, across.first - origin.first, across.second - origin.second, down.first - origin.first,
           down.second - origin.second, 0, false, false);
    }
  });
  return out;
}

}  // namespace qrl
