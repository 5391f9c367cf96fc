#include "document/frame_difference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/document.h"

namespace qrl {

namespace {

// The first place in [from, to) where two rows differ (`to` when none), and
// the last (from - 1 when none), eight bytes at a time.
template <typename T>
int32_t FirstDifference(const T* a, const T* b, int32_t from, int32_t to) {
  constexpr int32_t kPer = int32_t(sizeof(uint64_t) / sizeof(T));
  int32_t x = from;
  for (uint64_t u = 0, v = 0; x + kPer <= to; x += kPer) {
    std::memcpy(&u, a + x, sizeof u);
    std::memcpy(&v, b + x, sizeof v);
    if (u != v) break;
  }
  while (x < to && a[x] == b[x]) ++x;
  return x;
}

template <typename T>
int32_t LastDifference(const T* a, const T* b, int32_t from, int32_t to) {
  constexpr int32_t kPer = int32_t(sizeof(uint64_t) / sizeof(T));
  int32_t x = to;
  for (uint64_t u = 0, v = 0; x - kPer >= from; x -= kPer) {
    std::memcpy(&u, a + x - kPer, sizeof u);
    std::memcpy(&v, b + x - kPer, sizeof v);
    if (u != v) break;
  }
  while (x > from && a[x - 1] == b[x - 1]) --x;
  return x - 1;
}

// The columns [first, last] of row `row` (width elements from `row`) where
// the planes differ; false when they are the same there. A plane of another
// size than count counts as all `blank`.
template <typename T>
bool DifferingColumns(const std::vector<T>& a, const std::vector<T>& b, T blank, size_t count, size_t row,
                      int32_t from, int32_t to, int32_t& first, int32_t& last) {
  if (a.size() == count && b.size() == count) {
    first = FirstDifference(a.data() + row, b.data() + row, from, to);
    if (first == to) return false;
    last = LastDifference(a.data() + row, b.data() + row, first, to);
    return true;
  }
  auto at = [&](const std::vector<T>& plane, size_t i) { return plane.size() == count ? plane[i] : blank; };
  first = from;
  while (first < to && at(a, row + size_t(first)) == at(b, row + size_t(first))) ++first;
  if (first == to) return false;
  last = to - 1;
  while (last > first && at(a, row + size_t(last)) == at(b, row + size_t(last))) --last;
  return true;
}

template <typename T>
void IncludeDifferencesOf(const std::vector<T>& a, const std::vector<T>& b, T blank, int32_t width, int32_t height,
                        IntRect& into) {
  const size_t count = size_t(width) * size_t(height);
  for (int32_t y = 0; y < height; ++y) {
    int32_t x0 = 0, x1 = 0;
    if (DifferingColumns(a, b, blank, count, size_t(y) * size_t(width), 0, width, x0, x1))
      into.Include(IntRect{x0, y, x1, y});
  }
}

}  // namespace

void IncludeDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t blank, int32_t width,
                        int32_t height, IntRect& into) {
  IncludeDifferencesOf(a, b, blank, width, height, into);
}

void IncludeDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t blank,
                        int32_t width, int32_t height, IntRect& into) {
  IncludeDifferencesOf(a, b, blank, width, height, into);
}

namespace {

// Calls compare(was, now, blank) with the planes of each shown layer in frame
// `other` and now, while it returns true. False when what differs can't be
// told from the pixels alone (all of the picture counts as changed).
template <class Compare>
bool CompareShownPlanes(const Document& d, int32_t other, uint32_t layerMask, Compare compare) {
  const int32_t frameCount = int32_t(d.frames.size());
  if (other < 0 || other >= frameCount || d.currentFrame < 0 || d.currentFrame >= frameCount) return false;
  if (other == d.currentFrame) return true;
  const Frame& was = d.frames[size_t(other)];
  if (was.hasPalette || d.frames[size_t(d.currentFrame)].hasPalette) return false;
  for (size_t i = 0; i < d.layers.size() && i < 32; ++i) {
    const Layer& l = d.layers[i];
    if (!(layerMask & (1u << i))) continue;
    if (l.kind != LayerKind::Pixels) return false;
    bool more = true;
    if (d.IsTrueColour()) {
      const auto it = was.rgbaCels.find(l.id);
      const std::vector<uint32_t> none;
      more = compare(it != was.rgbaCels.end() ? it->second : none, l.rgba, 0u);
    } else {
      const auto it = was.cels.find(l.id);
      const std::vector<uint8_t> none;
      more = compare(it != was.cels.end() ? it->second : none, l.pixels, uint8_t(d.seeThrough));
    }
    if (!more) break;
  }
  return true;
}

constexpr int32_t kCell = 16;
// Beyond this many differing cells, their bounds are all there is to tell.
constexpr size_t kMostCells = 64;

// Widens each cell of `cells` (kCell x kCell pixels, row by row, `columns` a
// row) to the pixels where the two planes differ in it.
template <typename T>
void IncludeCellDifferences(const std::vector<T>& a, const std::vector<T>& b, T blank, int32_t width, int32_t height,
                            int32_t columns, std::vector<IntRect>& cells) {
  const size_t count = size_t(width) * size_t(height);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = size_t(y) * size_t(width);
    IntRect* cellRow = cells.data() + size_t(y / kCell) * size_t(columns);
    // From one differing place to the next, a cell at a time.
    for (int32_t x = 0, first = 0, last = 0;
         x < width && DifferingColumns(a, b, blank, count, row, x, width, first, last);) {
      const int32_t cell = first / kCell, end = std::min(width, (cell + 1) * kCell);
      int32_t cellFirst = 0, cellLast = 0;
      DifferingColumns(a, b, blank, count, row, first, end, cellFirst, cellLast);
      cellRow[cell].Include(IntRect{cellFirst, y, cellLast, y});
      x = end;
    }
  }
}

int64_t Area(const IntRect& r) { return r.Width() * r.Height(); }

IntRect Bounds(IntRect a, const IntRect& b) {
  a.Include(b);
  return a;
}

// Joins rectangles that touch or whose bounds are no larger than the two,
// then the pair whose bounds add the least until at most `most` are left.
void JoinParts(std::vector<IntRect>& parts, size_t most) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < parts.size() && !joined; ++i)
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const IntRect grown{parts[i].x0 - 1, parts[i].y0 - 1, parts[i].x1 + 1, parts[i].y1 + 1};
        const IntRect both = Bounds(parts[i], parts[j]);
        if (!grown.Intersect(parts[j]).Empty() || Area(both) <= Area(parts[i]) + Area(parts[j])) {
          parts[i] = both;
          parts.erase(parts.begin() + std::ptrdiff_t(j));
          joined = true;
          break;
        }
      }
  }
  while (parts.size() > most) {
    size_t bi = 0, bj = 1;
    int64_t least = INT64_MAX;
    for (size_t i = 0; i < parts.size(); ++i)
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const int64_t added = Area(Bounds(parts[i], parts[j])) - Area(parts[i]) - Area(parts[j]);
        if (added < least) least = added, bi = i, bj = j;
      }
    parts[bi] = Bounds(parts[bi], parts[bj]);
    parts.erase(parts.begin() + std::ptrdiff_t(bj));
  }
}

}  // namespace

IntRect FrameDifference(const Document& d, int32_t other, uint32_t layerMask) {
  const IntRect whole{0, 0, d.width - 1, d.height - 1};
  IntRect changed;
  const bool told = CompareShownPlanes(d, other, layerMask, [&](const auto& was, const auto& now, auto blank) {
    IncludeDifferences(was, now, blank, d.width, d.height, changed);
    return changed != whole;
  });
  return told ? changed : whole;
}

std::vector<IntRect> FrameDifferenceParts(const Document& d, int32_t other, uint32_t layerMask) {
  const IntRect whole{0, 0, d.width - 1, d.height - 1};
  if (d.width <= 0 || d.height <= 0) return {};
  const int32_t columns = (d.width + kCell - 1) / kCell, rows = (d.height + kCell - 1) / kCell;
  std::vector<IntRect> cells(size_t(columns) * size_t(rows));
  const bool told = CompareShownPlanes(d, other, layerMask, [&](const auto& was, const auto& now, auto blank) {
    IncludeCellDifferences(was, now, blank, d.width, d.height, columns, cells);
    return true;
  });
  if (!told) return {whole};
  std::vector<IntRect> parts;
  IntRect bounds;
  for (const IntRect& c : cells)
    if (!c.Empty()) {
      parts.push_back(c);
      bounds.Include(c);
    }
  if (parts.size() > kMostCells) return {bounds};
  JoinParts(parts, kMostFrameParts);
  return parts;
}

}  // namespace qrl
