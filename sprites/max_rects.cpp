#include "sprites/max_rects.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qrl {

namespace max_rects_detail {

using FreeRect = MaxRectsBin::FreeRect;

// The four sides of the placed sprite; every piece cut from a free rectangle
// lies against one of them.
enum Side { kLeftOf, kRightOf, kAbove, kBelow };

// Why only a few rectangles need comparing after a cut. Say the free list had
// no rectangle inside another and no two alike, as Insert leaves it.
// - A rectangle the sprite missed is held by nothing: not by another one it
//   missed, and not by a piece, which lies inside the rectangle it was cut
//   from, so the missed one would lie inside that rectangle too.
// - A piece left of the sprite spans rows the sprite covers (the rectangle it
//   came from touched the sprite) and ends in the column just left of it. A
//   rectangle holding it covers one of those rows, reaches that column and
//   stays clear of the sprite, so it ends in that very column too: it is
//   another piece left of the sprite or a missed rectangle whose right edge
//   is there. Likewise for the other three sides.
// So each piece is compared only with the pieces on its side and the missed
// rectangles whose edge lies against that side; the result is the same as
// comparing every rectangle with every other.
struct CutList {
  struct Member {
    uint32_t at;  // index into rects
    bool piece;
  };
  std::vector<FreeRect> rects;                 // the free list after cutting, in order
  std::array<std::vector<Member>, 4> against;  // by side: the pieces and missed rectangles against it

  void AddMissed(const FreeRect& f, int32_t x, int32_t y, int32_t right, int32_t bottom) {
    const auto at = uint32_t(rects.size());
    if (f.right == x - 1) against[kLeftOf].push_back({at, false});
    if (f.left == right + 1) against[kRightOf].push_back({at, false});
    if (f.bottom == y - 1) against[kAbove].push_back({at, false});
    if (f.top == bottom + 1) against[kBelow].push_back({at, false});
    rects.push_back(f);
  }
  void AddPiece(const FreeRect& piece, Side side) {
    against[side].push_back({uint32_t(rects.size()), true});
    rects.push_back(piece);
  }

  // The list with every piece that another rectangle holds left out; of
  // identical rectangles the first stays.
  void KeepMaximal(std::vector<FreeRect>& out) const {
    std::vector<uint32_t> dropped;
    for (const std::vector<Member>& group : against) {
      for (const Member& m : group) {
        if (!m.piece) continue;
        const FreeRect& r = rects[m.at];
        for (const Member& other : group) {
          const uint32_t j = other.at;
          const FreeRect& o = rects[j];
          if (j != m.at && o.left <= r.left && o.top <= r.top && o.right >= r.right && o.bottom >= r.bottom &&
              (j < m.at || !(o == r))) {  // an identical rectangle holds r only when it comes first
            dropped.push_back(m.at);
            break;
          }
        }
      }
    }
    std::sort(dropped.begin(), dropped.end());
    out.clear();
    out.reserve(rects.size() - dropped.size());
    size_t next = 0;
    for (uint32_t i = 0; i < rects.size(); ++i) {
      if (next < dropped.size() && dropped[next] == i) {
        ++next;
        continue;
      }
      out.push_back(rects[i]);
    }
  }
};

}  // namespace max_rects_detail

bool MaxRectsBin::Insert(int32_t w, int32_t h, int32_t& x, int32_t& y, bool mayTurn, bool* turned) {
  using namespace max_rects_detail;
  if (w <= 0 || h <= 0) return false;

  // Upright first, then turned when it differs.
  struct Orientation {
    int64_t across, down;
    bool turned;
  };
  const Orientation orientations[2] = {{w, h, false}, {h, w, true}};
  const int orientationCount = (mayTurn && w != h) ? 2 : 1;

  // The leftovers are 64-bit so that no sheet is too large to score.
  int64_t bestShort = std::numeric_limits<int64_t>::max();
  int64_t bestLong = std::numeric_limits<int64_t>::max();
  bool found = false;
  int32_t bestX = 0, bestY = 0;
  bool bestTurned = false;
  for (const FreeRect& f : freeRects) {
    const int64_t fw = int64_t(f.right) - f.left + 1, fh = int64_t(f.bottom) - f.top + 1;
    for (int o = 0; o < orientationCount; ++o) {
      const Orientation& way = orientations[o];
      if (way.across > fw || way.down > fh) continue;
      const int64_t leftAcross = fw - way.across, leftDown = fh - way.down;
      const int64_t shortSide = std::min(leftAcross, leftDown), longSide = std::max(leftAcross, leftDown);
      if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
        bestShort = shortSide;
        bestLong = longSide;
        bestX = f.left;
        bestY = f.top;
        bestTurned = way.turned;
        found = true;
      }
    }
  }
  if (!found) return false;

  x = bestX;
  y = bestY;
  if (turned) *turned = bestTurned;
  // The placed area, edges inclusive. It lies inside a free rectangle, so its
  // right and bottom edges are within 32 bits.
  const int32_t placedRight = bestX + ((bestTurned ? h : w) - 1);
  const int32_t placedBottom = bestY + ((bestTurned ? w : h) - 1);

  // Every free rectangle the sprite touches gives way to its parts left of,
  // right of, above and below the sprite, each spanning the rectangle's full
  // height or width.
  CutList cut;
  cut.rects.reserve(freeRects.size() + 8);
  for (const FreeRect& f : freeRects) {
    if (f.right < bestX || f.left > placedRight || f.bottom < bestY || f.top > placedBottom) {
      cut.AddMissed(f, bestX, bestY, placedRight, placedBottom);
      continue;
    }
    if (f.left < bestX) cut.AddPiece({f.left, f.top, bestX - 1, f.bottom}, kLeftOf);
    if (f.right > placedRight) cut.AddPiece({placedRight + 1, f.top, f.right, f.bottom}, kRightOf);
    if (f.top < bestY) cut.AddPiece({f.left, f.top, f.right, bestY - 1}, kAbove);
    if (f.bottom > placedBottom) cut.AddPiece({f.left, placedBottom + 1, f.right, f.bottom}, kBelow);
  }
  cut.KeepMaximal(freeRects);
  return true;
}

}  // namespace qrl
