#pragma once
// Sprite sets for measuring the free-rectangle placement, and the sheet search
// the outside judge (maxrects_bssf.py) uses too: sprites sorted by longer side,
// then shorter side, largest first, then by their place in the list; a square
// sheet whose side starts at the least multiple of 8 that is at least the
// square root of the total area and at least every sprite's longer side, and
// grows by 8 until every sprite fits, turning allowed. Shared by the tests and
// the benchmark.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "sprites/max_rects.h"

namespace qrl::max_rects_sets {

struct Size {
  int32_t w = 0, h = 0;
};

struct NamedSet {
  std::string name;
  std::vector<Size> sizes;
};

// A fixed sequence of numbers (the same on every compiler).
class Sequence {
 public:
  explicit Sequence(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int32_t Between(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }

 private:
  uint32_t state_;
};

inline std::vector<Size> RandomSizes(size_t count, int32_t lo, int32_t hi, uint32_t seed) {
  Sequence s(seed);
  std::vector<Size> sizes(count);
  for (Size& z : sizes) {
    z.w = s.Between(lo, hi);
    z.h = s.Between(lo, hi);
  }
  return sizes;
}

// Many small sprites, a few large ones, long thin ones (either way round) and
// random sizes from 1 to 256.
inline std::vector<NamedSet> JudgeSets() {
  std::vector<NamedSet> sets;
  sets.push_back({"many small", RandomSizes(600, 2, 16, 11)});
  sets.push_back({"a few large", RandomSizes(7, 96, 256, 12)});
  NamedSet thin{"long thin", {}};
  Sequence s(13);
  for (int i = 0; i < 160; ++i) {
    const int32_t a = s.Between(1, 6), b = s.Between(40, 256);
    thin.sizes.push_back(s.Next() % 2 ? Size{a, b} : Size{b, a});
  }
  sets.push_back(thin);
  sets.push_back({"random 1 to 256", RandomSizes(200, 1, 256, 14)});
  return sets;
}

struct Placement {
  int32_t x = 0, y = 0;
  bool turned = false;
};

struct SquareSheet {
  int32_t side = 0;
  int attempts = 0;                   // sheet sizes tried
  std::vector<Placement> placements;  // by the sprites' place in the input
};

inline std::vector<size_t> PackingOrder(const std::vector<Size>& sizes) {
  std::vector<size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int32_t la = std::max(sizes[a].w, sizes[a].h), lb = std::max(sizes[b].w, sizes[b].h);
    if (la != lb) return la > lb;
    return std::min(sizes[a].w, sizes[a].h) > std::min(sizes[b].w, sizes[b].h);
  });
  return order;
}

inline int32_t FirstSide(const std::vector<Size>& sizes) {
  int64_t area = 0;
  int32_t side = 1;
  for (const Size& z : sizes) {
    area += int64_t(z.w) * z.h;
    side = std::max(side, std::max(z.w, z.h));
  }
  int64_t root = 0;
  while (root * root < area) ++root;
  side = std::max(side, int32_t(root));
  return (side + 7) / 8 * 8;
}

// Every sprite placed once in a bin `side` pixels square, in `order`: false at
// the first that does not fit.
inline bool PackInto(int32_t side, const std::vector<Size>& sizes, const std::vector<size_t>& order,
                     std::vector<Placement>& placements) {
  MaxRectsBin bin;
  bin.width = bin.height = side;
  bin.freeRects.push_back({0, 0, side - 1, side - 1});
  placements.assign(sizes.size(), {});
  for (size_t i : order) {
    Placement& p = placements[i];
    if (!bin.Insert(sizes[i].w, sizes[i].h, p.x, p.y, true, &p.turned)) return false;
  }
  return true;
}

inline SquareSheet PackSmallestSquare(const std::vector<Size>& sizes) {
  SquareSheet sheet;
  const std::vector<size_t> order = PackingOrder(sizes);
  for (sheet.side = FirstSide(sizes);; sheet.side += 8) {
    ++sheet.attempts;
    if (PackInto(sheet.side, sizes, order, sheet.placements)) return sheet;
  }
}

// The sets as the judge reads them, with our sheets when given (one a set).
inline std::string JudgeInput(const std::vector<NamedSet>& sets, const std::vector<SquareSheet>* ours) {
  std::string text = "{\"sets\": [";
  for (size_t s = 0; s < sets.size(); ++s) {
    if (s) text += ", ";
    text += "{\"name\": \"" + sets[s].name + "\", \"sizes\": [";
    for (size_t i = 0; i < sets[s].sizes.size(); ++i)
      text += (i ? ", [" : "[") + std::to_string(sets[s].sizes[i].w) + ", " + std::to_string(sets[s].sizes[i].h) + "]";
    text += "]";
    if (ours) {
      const SquareSheet& sheet = (*ours)[s];
      text += ", \"ours\": {\"side\": " + std::to_string(sheet.side) + ", \"placements\": [";
      for (size_t i = 0; i < sheet.placements.size(); ++i) {
        const Placement& p = sheet.placements[i];
        text += (i ? ", [" : "[") + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                (p.turned ? "true" : "false") + "]";
      }
      text += "]}";
    }
    text += "}";
  }
  return text + "]}\n";
}

}  // namespace qrl::max_rects_sets
