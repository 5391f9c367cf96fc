/*
 * Swaps a whole new plane of values into the active layer as one undo step that holds only the
 * tiles that differ. The overloads check that the plane's type suits the picture's colour mode and
 * pass on to one shared template. That compares old and new a row of tiles at a time in parallel,
 * gathers the changes in order, and then does the undo bookkeeping around the swap.
 */
#include "paint/plane_change.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/int_rect.h"
#include "base/worker_pool.h"
#include "document/document.h"
#include "document/undo_stack.h"

namespace qrl {

namespace {

// What one row of tiles found: its changed tiles' columns, left to right,
// the pixels that changed and their bounds.
struct TileRowChanges {
  std::vector<int32_t> columns;
  size_t changed = 0;
  IntRect bounds;  // empty when nothing changed
};

// Compares one row of tiles, with tiles at the right and bottom edges cut to the picture.
template <typename T>
void FindChangedTiles(const Document& doc, const T* old, const T* now, int32_t ty, TileRowChanges& out) {
  const int32_t size = Document::kTileSize;
  const size_t w = size_t(doc.width);
  const int32_t y0 = ty * size, y1 = std::min(doc.height, y0 + size) - 1;
  for (int32_t tx = 0; tx * size < doc.width; ++tx) {
    const int32_t x0 = tx * size, x1 = std::min(doc.width, x0 + size) - 1;
    const size_t rowValues = size_t(x1 - x0 + 1);
    size_t changed = 0;
    for (int32_t y = y0; y <= y1; ++y) {
      const T* a = old + size_t(y) * w + size_t(x0);
      const T* b = now + size_t(y) * w + size_t(x0);
      // Equal rows are passed over quickly. Past this point a difference is certain, which is what
      // lets the two loops below run without a bounds check.
      if (std::memcmp(a, b, rowValues * sizeof(T)) == 0) continue;
      size_t first = 0, last = rowValues - 1;
      while (a[first] == b[first]) ++first;
      while (a[last] == b[last]) --last;
      for (size_t x = first; x <= last; ++x) changed += a[x] != b[x];
      out.bounds.Include(IntRect{x0 + int32_t(first), y, x0 + int32_t(last), y});
    }
    if (changed == 0) continue;
    out.changed += changed;
    out.columns.push_back(tx);
  }
}

template <typename T>
bool Replace(Document& doc, UndoStack& undo, const std::string& label, std::vector<T>& plane, size_t& changed,
             std::vector<T>& (*layerPlane)(Layer&)) {
  changed = 0;
  Layer* layer = doc.ActiveLayer();
  // A refusal returns false with `changed` at 0 and leaves the plane and the layer as they were.
  if (!layer || layer->locked) return false;
  std::vector<T>& own = layerPlane(*layer);
  if (own.size() != doc.PixelCount() || plane.size() != doc.PixelCount()) return false;
  // The changed tiles found in one pass, a row of tiles a share.
  const int32_t rows = (doc.height + Document::kTileSize - 1) / Document::kTileSize;
  // One slot for each row of tiles: a share writes only to its own slots, so no lock is needed.
  std::vector<TileRowChanges> found(size_t(std::max(rows, 0)));
  ParallelFor(rows, 1, [&](int first, int last) {
    for (int ty = first; ty < last; ++ty) FindChangedTiles(doc, own.data(), plane.data(), ty, found[size_t(ty)]);
  });
  IntRect bounds;
  for (const TileRowChanges& row : found) {
    changed += row.changed;
    bounds.Include(row.bounds);
  }
  // An identical plane counts as success but adds no undo step and does not mark the document
  // changed.
  if (changed == 0) return true;
  // A stroke over just those tiles: each touched once before the new plane
  // goes in, and kept with its new bytes when the stroke ends.
  std::vector<std::pair<int32_t, int32_t>> tiles;
  for (int32_t ty = 0; ty < rows; ++ty)
    for (int32_t tx : found[size_t(ty)].columns) tiles.emplace_back(tx, ty);
  undo.BeginStroke(doc, label);
  // The touch must come before the swap, while the layer still holds the old values that undo has
  // to bring back.
  undo.TouchTiles(doc, tiles);
  // After the swap the caller's `plane` holds the layer's old values.
  own.swap(plane);
  layer->dirty.Include(bounds);
  doc.changed = true;
  undo.EndStroke(doc);
  return true;
}

// These let the shared template reach the right plane for its value type.
std::vector<uint8_t>& NumbersOf(Layer& layer) { return layer.pixels; }
std::vector<uint32_t>& ColoursOf(Layer& layer) { return layer.rgba; }

}  // namespace

bool ReplaceLayerPlane(Document& doc, UndoStack& undo, const std::string& label, std::vector<uint8_t>& plane,
                       size_t& changed) {
  if (doc.IsTrueColour()) {
    changed = 0;
    return false;
  }
  return Replace(doc, undo, label, plane, changed, NumbersOf);
}

bool ReplaceLayerPlane(Document& doc, UndoStack& undo, const std::string& label, std::vector<uint32_t>& plane,
                       size_t& changed) {
  if (!doc.IsTrueColour()) {
    changed = 0;
    return false;
  }
  return Replace(doc, undo, label, plane, changed, ColoursOf);
}

}  // namespace qrl
