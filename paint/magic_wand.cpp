/*
 * Selects pixels whose colour is like a clicked one. WandValues first makes a flat list with one
 * value a pixel, colour numbers or 32-bit colours, from the active layer or a flattened picture.
 * WandSelect then tests these values with a Matcher, either spreading out from the clicked pixel
 * or over the whole picture, and marks hits in a byte mask. SelectionFromWholeMask crops that mask
 * to its box. The values must match the document's size and colour mode.
 */
#include "paint/magic_wand.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/large_pages.h"
#include "document/document.h"
#include "base/worker_pool.h"

namespace qrl {

const char* const kWandToleranceTip =
    "How different a colour may be and still be selected (red, green and blue each).\n0: only the same colour "
    "(palette pictures: the same colour number).";

// Rounds to the nearest of 0..255: 10% gives (2550 + 50) / 100 = 26.
int32_t WandOptions::ToleranceFromPercent(int32_t percent) { return (std::clamp(percent, 0, 100) * 255 + 50) / 100; }

std::string WandToleranceLabel(int32_t percent) {
  if (percent <= 0) return "Tolerance: the same colour";
  return "Tolerance " + std::to_string(std::min(percent, 100)) + "%";
}

std::vector<uint32_t> WandValues(const Document& doc, const WandOptions& options) {
  const size_t n = doc.PixelCount();
  std::vector<uint32_t> values;
  ReserveLarge(values, n);
  // The plane's values, padded with 0 to the picture's size.
  auto take = [&](const auto& plane) {
    values.assign(plane.begin(), plane.begin() + ptrdiff_t(std::min(n, plane.size())));
    values.resize(n, 0);
  };
  const Layer* layer = doc.ActiveLayer();
  if (layer && layer->kind == LayerKind::Pixels && !options.allVisible) {
    // Palette pixels of another length are cut or padded, but a 32-bit plane of the wrong size
    // counts as wholly clear.
    if (!doc.IsTrueColour())
      take(layer->pixels);
    else if (layer->rgba.size() == n)
      take(layer->rgba);
    else
      values.assign(n, 0);
    return values;
  }
  // Also reached without allVisible, when there is no active layer or it isn't a pixel layer; then
  // the document's own visible layers are used.
  const uint32_t mask = options.allVisible ? options.layerMask : doc.VisibleLayerMask();
  if (doc.IsTrueColour())
    take(doc.FlattenCurrentFrameRgba(mask));
  else
    take(doc.FlattenCurrentFrame(mask));
  return values;
}

namespace {

// The matching rule of one call.
class Matcher {
 public:
  Matcher(const Document& doc, uint32_t clicked, const WandOptions& o)
      : trueColour_(doc.IsTrueColour()), clicked_(clicked), tolerance_(std::clamp(o.tolerance, 0, 255)) {
    // A palette picture has just 256 possible values, so they are all decided here and each pixel
    // costs one lookup. True colour is compared pixel by pixel.
    if (trueColour_) return;
    const std::vector<Rgb>& palette = o.palette ? *o.palette : doc.palettes[0].colours;
    const int32_t c = int32_t(clicked & 255), see = doc.seeThrough;
    for (int32_t j = 0; j < 256; ++j) {
      // The clicked number always matches itself, even when it is see-through or past the
      // palette's end. The see-through number matches no other, whatever its palette colour.
      bool match = j == c;
      if (!match && tolerance_ > 0 && j != see && c != see && j < int32_t(palette.size()) &&
          c < int32_t(palette.size())) {
        const Rgb a = palette[size_t(j)], b = palette[size_t(c)];
        // The largest channel difference decides: with tolerance 10, differences of 10, 5 and 0
        // match, and 11, 0 and 0 don't.
        match = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) <= tolerance_;
      }
      flags_[size_t(j)] = match;
    }
  }
  bool operator()(uint32_t a) const {
    if (!trueColour_) return flags_[a & 255];
    const uint32_t c = clicked_;
    // Two fully clear pixels match whatever colour bits they hold, and a clear one never matches
    // one with any opacity.
    if ((a >> 24) == 0 || (c >> 24) == 0) return (a >> 24) == 0 && (c >> 24) == 0;
    if (tolerance_ == 0) return a == c;
    // The four rounds include alpha, so opacity must be within the tolerance too.
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int32_t((a >> shift) & 255) - int32_t((c >> shift) & 255)) > tolerance_) return false;
    return true;
  }

 private:
  bool trueColour_;
  uint32_t clicked_;
  int32_t tolerance_;
  std::array<bool, 256> flags_{};
};

// The selection of a whole-picture mask of 0 and 1 bytes, its bounds the
// set bytes' box; the mask is kept (not copied) when the box is the picture.
Selection SelectionFromWholeMask(std::vector<uint8_t>&& mask, int32_t w, int32_t h) {
  IntRect box;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = mask.data() + size_t(y) * w;
    const uint8_t* first = std::find(row, row + w, uint8_t(1));
    if (first == row + w) continue;
    int32_t last = w - 1;
    while (!row[last]) --last;
    box.Include(IntRect{int32_t(first - row), y, last, y});
  }
  if (box.Empty()) return Selection{};
  if (box == IntRect{0, 0, w - 1, h - 1}) return Selection::FromBoundsAndMask(box, std::move(mask));
  const size_t bw = size_t(box.Width());
  std::vector<uint8_t> cropped(bw * size_t(box.Height()));
  for (int32_t y = box.y0; y <= box.y1; ++y)
    std::copy_n(mask.begin() + ptrdiff_t(size_t(y) * w + box.x0), bw, cropped.begin() + ptrdiff_t((y - box.y0) * bw));
  return Selection::FromBoundsAndMask(box, std::move(cropped));
}

}  // namespace

Selection WandSelect(const Document& doc, const std::vector<uint32_t>& values, uint32_t clicked, int32_t x,
                     int32_t y, const WandOptions& options) {
  const int32_t w = doc.width, h = doc.height;
  if (w < 1 || h < 1 || values.size() != doc.PixelCount()) return Selection{};
  const Matcher matches(doc, clicked, options);
  std::vector<uint8_t> mask;
  ReserveLarge(mask, doc.PixelCount());
  mask.resize(doc.PixelCount(), 0);
  // A negative x means no starting point, and the whole picture is searched even when joined is
  // set.
  if (options.joined && x >= 0) {
    if (x >= w || y < 0 || y >= h) return Selection{};
    std::vector<Point> stack{{x, y}};
    auto open = [&](int32_t px, int32_t py) {
      // The mask doubles as the record of visited pixels; without that test the fill would never
      // end.
      const size_t at = size_t(py) * w + px;
      return !mask[at] && matches(values[at]);
    };
    while (!stack.empty()) {
      const Point p = stack.back();
      stack.pop_back();
      // A run filled since this point was pushed may have covered it already.
      if (!open(p.x, p.y)) continue;
      int32_t a = p.x, b = p.x;
      while (a > 0 && open(a - 1, p.y)) --a;
      while (b < w - 1 && open(b + 1, p.y)) ++b;
      std::fill(mask.begin() + ptrdiff_t(size_t(p.y) * w + a), mask.begin() + ptrdiff_t(size_t(p.y) * w + b + 1), 1);
      // Pushes one point for each open stretch next to the run: if 2..4 and 6..9 are open, just 2
      // and 6. Looking only within a..b means that pixels touching at a corner don't join.
      for (int32_t ny : {p.y - 1, p.y + 1}) {
        if (ny < 0 || ny >= h) continue;
        for (int32_t cx = a; cx <= b;) {
          if (!open(cx, ny)) { ++cx; continue; }
          stack.push_back(Point{cx, ny});
          while (cx <= b && open(cx, ny)) ++cx;
        }
      }
    }
  } else {
    // Each band of rows writes only its own mask bytes, so the threads need no lock.
    ParallelFor(h, 16, [&](int32_t begin, int32_t end) {
      for (size_t i = size_t(begin) * w; i < size_t(end) * w; ++i) mask[i] = matches(values[i]) ? 1 : 0;
    });
  }
  return SelectionFromWholeMask(std::move(mask), w, h);
}

}  // namespace qrl
