/*
 * Keeps a set of selected pixels as a box and a row-by-row byte mask, and builds, combines, moves
 * and outlines such sets. Moving, inverting and filling polygons turn the shape into spans and
 * hand them to SetFromSpans, which rebuilds box and mask; adding, subtracting and intersecting
 * work on the masks directly. Both fields are public and can be set by hand, so the mask is
 * checked against the box before a byte is indexed. Subtracting and intersecting first clear bytes
 * and then call Tighten to shrink the box.
 */
#include "document/selection.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/shape_spans.h"

namespace qrl {
namespace {

// Corners further out than this cannot come from a picture or a map; keeping
// them out means no sum of a corner and a size can overflow.
constexpr int32_t kFarthest = 1 << 30;
bool Sane(const IntRect& r) {
  return r.x0 >= -kFarthest && r.y0 >= -kFarthest && r.x1 <= kFarthest && r.y1 <= kFarthest;
}

// Width x height, or SIZE_MAX when that does not fit (no mask is that long).
size_t Area(const IntRect& r) {
  if (r.Empty()) return 0;
  const uint64_t w = uint64_t(r.Width()), h = uint64_t(r.Height());
  // Dividing avoids a product that wraps: two sides of 2^32 would multiply to 0 in 64 bits and
  // pass for the size of an empty mask.
  return h > SIZE_MAX / w ? SIZE_MAX : size_t(w * h);
}

// The mask has one byte for each pixel of a rectangle that lies where a
// picture or a map can be. A selection that fails this selects nothing, and
// no member reads or writes its mask.
bool Holds(const IntRect& r, const std::vector<uint8_t>& mask) {
  return !r.Empty() && Sane(r) && mask.size() == Area(r);
}

// How far v lies from origin, worked out in 64 bits.
size_t From(int32_t v, int32_t origin) { return size_t(int64_t(v) - origin); }

}  // namespace

// Outline and Invert ask about pixels outside the box and rely on getting false. In a box (2, 3,
// 4, 5), pixel (3, 4) reads byte 1 * 3 + 1 = 4.
bool Selection::Selected(int32_t x, int32_t y) const {
  if (!bounds.Contains(x, y) || !Holds(bounds, mask)) return false;
  return mask[From(y, bounds.y0) * size_t(bounds.Width()) + From(x, bounds.x0)] != 0;
}

size_t Selection::Count() const {
  if (!Holds(bounds, mask)) return 0;
  return size_t(std::count_if(mask.begin(), mask.end(), [](uint8_t b) { return b != 0; }));
}

// Goes over the spans twice, first to find the box and then to fill a mask of that size. The box
// needs no Tighten, since each of its sides comes from a clipped span.
void Selection::SetFromSpans(const std::vector<Span>& spans, int32_t width, int32_t height) {
  bounds.Clear();
  mask.clear();
  if (width <= 0 || height <= 0) return;
  IntRect box;
  // Puts the ends in order and cuts them to the picture. After false, left and right may be unset
  // or crossed, so they are used only after true.
  auto clip = [&](const Span& s, int32_t& left, int32_t& right) {
    if (s.y < 0 || s.y >= height) return false;
    left = std::max(std::min(s.x0, s.x1), 0);
    right = std::min(std::max(s.x0, s.x1), width - 1);
    return left <= right;
  };
  int32_t left, right;
  for (const Span& s : spans)
    if (clip(s, left, right)) box.Include(IntRect{left, s.y, right, s.y});
  if (box.Empty()) return;
  bounds = box;
  mask.assign(Area(box), 0);
  const size_t w = size_t(box.Width());
  // Span ends are inclusive, hence the + 1 in the fill length. Overlapping spans write the same 1
  // again.
  for (const Span& s : spans)
    if (clip(s, left, right))
      std::fill_n(mask.begin() + From(s.y, box.y0) * w + From(left, box.x0), From(right, left) + 1, 1);
}

std::vector<Span> Selection::CutSpans(const std::vector<Span>& spans) const {
  std::vector<Span> out;
  if (!Holds(bounds, mask)) return out;
  const size_t w = size_t(bounds.Width());
  for (const Span& s : spans) {
    if (s.y < bounds.y0 || s.y > bounds.y1) continue;
    // Cutting to the box first keeps the walk short: a span from -1000000000 to 1000000000 over a
    // box five columns wide visits five pixels.
    const int32_t a = std::max(std::min(s.x0, s.x1), bounds.x0), e = std::min(std::max(s.x0, s.x1), bounds.x1);
    if (a > e) continue;
    const uint8_t* row = mask.data() + From(s.y, bounds.y0) * w;
    int32_t runStart = 0;
    bool inRun = false;
    for (int32_t x = a; x <= e; ++x) {
      const bool kept = row[From(x, bounds.x0)] != 0;
      if (kept && !inRun) runStart = x;
      if (!kept && inRun) out.push_back(Span{s.y, runStart, x - 1});
      inRun = kept;
    }
    // A run that reaches the last column has met no unselected pixel to close it.
    if (inRun) out.push_back(Span{s.y, runStart, e});
  }
  return out;
}

Selection Selection::Rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t height) {
  Selection s;
  if (width <= 0 || height <= 0) return s;
  IntRect r{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  r = r.Intersect(IntRect{0, 0, width - 1, height - 1});
  if (r.Empty()) return s;
  s.bounds = r;
  s.mask.assign(Area(r), 1);
  return s;
}

Selection Selection::FromPolygon(const std::vector<Point>& points, int32_t width, int32_t height) {
  Selection s;
  if (points.size() < 3 || width <= 0 || height <= 0) return s;
  // The clip only spares the work of rows far outside; SetFromSpans still clips.
  const IntRect picture{0, 0, width - 1, height - 1};
  std::vector<Span> spans;
  PolygonSpans(points, true, spans, &picture);
  s.SetFromSpans(spans, width, height);
  return s;
}

Selection Selection::FromBoundsAndMask(const IntRect& rect, std::vector<uint8_t>&& bytes) {
  Selection s;
  // The vector is moved from only once it is known to fit. Nothing is tightened here, so a loose
  // box and bytes above 1 stay as they are.
  if (!Holds(rect, bytes)) return s;
  s.bounds = rect;
  s.mask = std::move(bytes);
  return s;
}

Selection Selection::FromMask(const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
  Selection s;
  if (width <= 0 || height <= 0 || bytes.size() != size_t(width) * size_t(height)) return s;
  s.bounds = IntRect{0, 0, width - 1, height - 1};
  // The whole picture serves as the box until Tighten cuts it down and turns non-zero bytes into
  // 1.
  s.mask = bytes;
  s.Tighten();
  return s;
}

void Selection::Clear() {
  bounds.Clear();
  mask.clear();
}

void Selection::Tighten() {
  if (!Holds(bounds, mask)) {
    Clear();
    return;
  }
  const size_t w = size_t(bounds.Width());
  IntRect box;
  for (int32_t y = bounds.y0; y <= bounds.y1; ++y) {
    const uint8_t* row = mask.data() + From(y, bounds.y0) * w;
    size_t first = 0;
    while (first < w && row[first] == 0) ++first;
    if (first == w) continue;
    // The byte at `first` is non-zero, so the scan from the right stops there at the latest.
    size_t last = w - 1;
    while (row[last] == 0) --last;
    box.Include(IntRect{bounds.x0 + int32_t(first), y, bounds.x0 + int32_t(last), y});
  }
  if (box.Empty()) {
    Clear();
    return;
  }
  // The row length changes, so the bytes go to a new buffer. The old bounds are needed to find the
  // source rows and are replaced only after the loop.
  std::vector<uint8_t> tight(Area(box));
  const size_t tw = size_t(box.Width());
  for (int32_t y = box.y0; y <= box.y1; ++y) {
    const uint8_t* src = mask.data() + From(y, bounds.y0) * w + From(box.x0, bounds.x0);
    uint8_t* dst = tight.data() + From(y, box.y0) * tw;
    for (size_t x = 0; x < tw; ++x) dst[x] = src[x] != 0 ? 1 : 0;
  }
  bounds = box;
  mask = std::move(tight);
}

void Selection::Add(const Selection& other) {
  if (!Holds(other.bounds, other.mask)) return;
  if (!Holds(bounds, mask)) {
    *this = other;
    return;
  }
  IntRect box = bounds;
  box.Include(other.bounds);
  std::vector<uint8_t> merged(Area(box), 0);
  const size_t bw = size_t(box.Width());
  // Only ones are written, so the second part cannot erase the first where they overlap. The gap
  // between shapes that lie apart stays 0.
  for (const Selection* part : {static_cast<const Selection*>(this), &other}) {
    const IntRect& r = part->bounds;
    const size_t w = size_t(r.Width());
    for (int32_t y = r.y0; y <= r.y1; ++y) {
      const uint8_t* src = part->mask.data() + From(y, r.y0) * w;
      uint8_t* dst = merged.data() + From(y, box.y0) * bw + From(r.x0, box.x0);
      for (size_t x = 0; x < w; ++x)
        if (src[x] != 0) dst[x] = 1;
    }
  }
  bounds = box;
  mask = std::move(merged);
}

void Selection::Subtract(const Selection& other) {
  if (!Holds(bounds, mask)) {
    Clear();
    return;
  }
  if (!Holds(other.bounds, other.mask)) return;
  const size_t w = size_t(bounds.Width());
  // Each byte is read before it is cleared, so this also works when `other` is this very
  // selection.
  const IntRect overlap = bounds.Intersect(other.bounds);
  for (int32_t y = overlap.y0; y <= overlap.y1; ++y)
    for (int32_t x = overlap.x0; x <= overlap.x1; ++x)
      if (other.Selected(x, y)) mask[From(y, bounds.y0) * w + From(x, bounds.x0)] = 0;
  Tighten();
}

void Selection::Intersect(const Selection& other) {
  if (!Holds(bounds, mask) || !Holds(other.bounds, other.mask)) {
    Clear();
    return;
  }
  const size_t w = size_t(bounds.Width());
  // The walk covers the whole of this box, not just the overlap, because pixels outside the other
  // selection must be cleared too.
  for (int32_t y = bounds.y0; y <= bounds.y1; ++y) {
    uint8_t* row = mask.data() + From(y, bounds.y0) * w;
    for (int32_t x = bounds.x0; x <= bounds.x1; ++x)
      if (!other.Selected(x, y)) row[From(x, bounds.x0)] = 0;
  }
  Tighten();
}

void Selection::Move(int32_t dx, int32_t dy, int32_t width, int32_t height) {
  std::vector<Span> spans = ToSpans();
  std::vector<Span> moved;
  moved.reserve(spans.size());
  // Worked in 64 bits so that a huge offset drops pixels instead of wrapping
  // them back into the picture.
  for (const Span& s : spans) {
    const int64_t y = int64_t(s.y) + dy;
    if (y < 0 || y >= height) continue;
    // The clamp goes one column past each side, so that a span pushed right out stays out: 0 to 7
    // moved by INT32_MAX in 20 columns becomes 20 to 20, which SetFromSpans drops. Clamped to 19,
    // it would leave a pixel at the edge.
    const int64_t x0 = std::clamp<int64_t>(int64_t(s.x0) + dx, -1, int64_t(width));
    const int64_t x1 = std::clamp<int64_t>(int64_t(s.x1) + dx, -1, int64_t(width));
    moved.push_back(Span{int32_t(y), int32_t(x0), int32_t(x1)});
  }
  SetFromSpans(moved, width, height);
}

void Selection::Invert(int32_t width, int32_t height) {
  std::vector<Span> spans;
  for (int32_t y = 0; y < height; ++y) {
    int32_t x = 0;
    while (x < width) {
      while (x < width && Selected(x, y)) ++x;
      if (x >= width) break;
      const int32_t start = x;
      while (x < width && !Selected(x, y)) ++x;
      spans.push_back(Span{y, start, x - 1});
    }
  }
  // The selection is replaced only now, since the loops above still read the old one.
  SetFromSpans(spans, width, height);
}

std::vector<Span> Selection::ToSpans() const {
  std::vector<Span> spans;
  if (!Holds(bounds, mask)) return spans;
  const size_t w = size_t(bounds.Width());
  for (int32_t y = bounds.y0; y <= bounds.y1; ++y) {
    const uint8_t* row = mask.data() + From(y, bounds.y0) * w;
    size_t x = 0;
    while (x < w) {
      while (x < w && row[x] == 0) ++x;
      if (x >= w) break;
      const size_t start = x;
      while (x < w && row[x] != 0) ++x;
      spans.push_back(Span{y, bounds.x0 + int32_t(start), bounds.x0 + int32_t(x - 1)});
    }
  }
  return spans;
}

std::vector<Segment> Selection::Outline() const {
  std::vector<Segment> out;
  Outline(out);
  return out;
}

void Selection::Outline(std::vector<Segment>& out) const {
  out.clear();
  if (!Holds(bounds, mask)) return;
  const IntRect& b = bounds;
  // Horizontal edges: above pixel (c, r) where it and the pixel above differ.
  for (int32_t r = b.y0; r <= b.y1 + 1; ++r) {
    int32_t runStart = 0;
    bool inRun = false;
    for (int32_t c = b.x0; c <= b.x1 + 1; ++c) {
      // Which side is selected does not matter, so for pixels (0, 0) and (1, 1) the line y = 1 is
      // one segment from 0 to 2. The column past the box counts as no edge, which closes a run
      // reaching the right side.
      const bool edge = c <= b.x1 && Selected(c, r) != Selected(c, r - 1);
      if (edge && !inRun) { runStart = c; inRun = true; }
      if (!edge && inRun) { out.push_back(Segment{runStart, r, c, r}); inRun = false; }
    }
  }
  // Vertical edges: left of pixel (c, r) where it and the pixel to the left differ.
  for (int32_t c = b.x0; c <= b.x1 + 1; ++c) {
    int32_t runStart = 0;
    bool inRun = false;
    for (int32_t r = b.y0; r <= b.y1 + 1; ++r) {
      // The same walk turned by a quarter: rows run in the inner loop so that edges join
      // downwards.
      const bool edge = r <= b.y1 && Selected(c, r) != Selected(c - 1, r);
      if (edge && !inRun) { runStart = r; inRun = true; }
      if (!edge && inRun) { out.push_back(Segment{c, runStart, c, r}); inRun = false; }
    }
  }
}

}  // namespace qrl
