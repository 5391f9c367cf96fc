/*
 * Makes, transforms and stamps brushes, which are rectangles of values where a negative value is
 * see-through. Pixels come from a built-in shape, a list or a document, and Runs() then turns them
 * into the run list, which is all that Stamp reads. The flips and the quarter turn work in place,
 * while the other transforms pass a grid of the values to the value grid functions and wrap the
 * result in a new brush. Any code that changes the pixels or the size must therefore call Runs()
 * before the brush is stamped.
 */
#include "paint/brush.h"

#include <algorithm>
#include <cmath>

#include "base/value_grid.h"
#include "document/document.h"

namespace qrl {

namespace {

// A blank brush of the given size: every pixel see-through, flags and handle
// taken from `like`.
Brush BlankLike(const Brush& like, int32_t w, int32_t h) {
  Brush b;
  b.width = w;
  b.height = h;
  b.ownColours = like.ownColours;
  b.trueColour = like.trueColour;
  b.handle = like.handle;
  b.pixels.assign(size_t(w) * h, -1);
  return b;
}

ValueGrid Grid(const Brush& b) { return ValueGrid{b.width, b.height, b.pixels}; }

// The transformed values with the flags and handle of the brush they came from.
Brush WithGrid(const Brush& like, ValueGrid g) {
  // The size is taken from the grid, not from the request, because the transform may have clamped
  // it. The run list is rebuilt last, from the moved values.
  Brush b = BlankLike(like, g.width, g.height);
  b.pixels = std::move(g.values);
  b.Runs();
  return b;
}

// The transformed values as a brush of its own colours, keeping only whether
// they are true colours.
Brush OwnColoursFrom(const Brush& like, ValueGrid g) {
  // FromPixels sets ownColours and leaves the handle at Centre, so the handle of `like` is dropped
  // here, unlike in WithGrid.
  Brush b = Brush::FromPixels(g.width, g.height, std::move(g.values));
  b.trueColour = like.trueColour;
  return b;
}

// The pick-up of one plane: colour numbers (or 32-bit colours) under the
// clipped rectangle, see-through where the pixel is the see-through colour
// (or, in true colour, less than half opaque).
Brush PickUpPlane(const Document& doc, const IntRect& r, const std::vector<uint8_t>* numbers,
                  const std::vector<uint32_t>* colours) {
  const int32_t w = int32_t(r.Width()), h = int32_t(r.Height());
  std::vector<int32_t> values(size_t(w) * h, -1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The rectangle is already clipped, so the index stays inside a plane that has the picture's
      // size.
      const size_t at = size_t(r.y0 + y) * doc.width + (r.x0 + x);
      int32_t& v = values[size_t(y) * w + x];
      if (colours) {
        const uint32_t c = (*colours)[at];
        // The top byte is the opacity: 0x80112233 is kept as 0x112233, 0x7F112233 becomes -1.
        // Dropping that byte also keeps the stored value from being negative, which would mean
        // see-through.
        v = (c >> 24) >= 128 ? int32_t(c & 0xFFFFFFu) : -1;
      } else if (numbers) {
        v = (*numbers)[at] == doc.seeThrough ? -1 : (*numbers)[at];
      }
    }
  Brush b = Brush::FromPixels(w, h, std::move(values));
  // With no plane at all the brush is wholly see-through, but it still takes the colour kind of
  // the picture.
  b.trueColour = colours != nullptr || (numbers == nullptr && doc.IsTrueColour());
  return b;
}

// Normalises the corners and clips them to the picture.
IntRect ClipToPicture(const Document& doc, IntRect r) {
  // Both corners belong to the rectangle, hence the - 1 below: {3, 2, 1, 1} becomes {1, 1, 3, 2},
  // which is 3 wide and 2 high.
  IntRect n{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
  return n.Intersect(IntRect{0, 0, doc.width - 1, doc.height - 1});
}

}  // namespace

const char* BrushHandleName(BrushHandle handle) {
  static const char* const kNames[] = {"Centre", "Top left", "Top right", "Bottom left", "Bottom right"};
  const int32_t i = int32_t(handle);
  // An unknown value is named "Top left", in step with the default case of HandlePixel.
  return kNames[i >= 0 && i <= 4 ? i : 1];
}

int32_t BayerIndex8(int32_t x, int32_t y) {
  int32_t t = 0;
  // The lowest bits of x and y land in the highest bits of the index, so that neighbouring pixels
  // get indices far apart: (0, 0) gives 0, (1, 0) gives 32, (1, 1) gives 16 and (0, 1) gives 48.
  for (int32_t bit = 0; bit < 3; ++bit) {
    const int32_t xb = (x >> bit) & 1, yb = (y >> bit) & 1;
    t |= ((xb ^ yb) << (5 - 2 * bit)) | (yb << (4 - 2 * bit));
  }
  return t;
}

bool Brush::Valid() const {
  return width >= 1 && height >= 1 && pixels.size() == size_t(width) * size_t(height);
}

Brush Brush::BuiltIn(int32_t shape, int32_t size) {
  const int32_t n = std::clamp(size, 1, 32);
  Brush b;
  b.width = b.height = n;
  // The zeros only mark the shape. ownColours stays false, so Stamp paints it in the colour it is
  // given.
  b.pixels.assign(size_t(n) * n, 0);
  // A pixel stays when its centre is within r of the middle. For n = 4, c is 1.5 and r squared
  // 3.0625: the corner at 4.5 goes, its neighbour at 2.5 stays. At n = 2 the corners lie at 0.5
  // within 0.5625, so nothing would be cut anyway.
  if (shape == 1 && n > 2) {
    const double c = (n - 1) / 2.0, r = n / 2.0 - 0.25;
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x)
        if ((x - c) * (x - c) + (y - c) * (y - c) > r * r) b.pixels[size_t(y) * n + x] = -1;
  }
  b.Runs();
  return b;
}

Brush Brush::FromPixels(int32_t width, int32_t height, std::vector<int32_t> values) {
  if (width < 1 || height < 1 || values.size() != size_t(width) * size_t(height)) return BuiltIn(0, 1);
  Brush b;
  b.width = width;
  b.height = height;
  b.pixels = std::move(values);
  b.ownColours = true;
  b.Runs();
  return b;
}

Brush Brush::PickUp(const Document& doc, int32_t layer, IntRect rect) {
  const IntRect r = ClipToPicture(doc, rect);
  if (r.Empty() || layer < 0 || size_t(layer) >= doc.layers.size()) return BuiltIn(0, 1);
  const Layer& l = doc.layers[size_t(layer)];
  // PickUpPlane indexes without checking, so a plane is handed over only when its size matches the
  // picture.
  if (doc.IsTrueColour() && l.rgba.size() == doc.PixelCount()) return PickUpPlane(doc, r, nullptr, &l.rgba);
  return PickUpPlane(doc, r, l.pixels.size() == doc.PixelCount() ? &l.pixels : nullptr, nullptr);
}

std::vector<Brush> Brush::PickUpFrames(const Document& doc, int32_t layer, IntRect& rect, int32_t first,
                                       int32_t count) {
  // The caller's rectangle is changed even when no brushes are returned.
  rect = ClipToPicture(doc, rect);
  std::vector<Brush> out;
  if (rect.Empty() || count < 1 || layer < 0 || size_t(layer) >= doc.layers.size()) return out;
  const int32_t frames = std::max(1, doc.FrameCount());
  count = std::min(count, Document::kMaxFrames);
  for (int32_t i = 0; i < count; ++i) {
    // The second remainder brings negative frames into range: with 4 frames, -1 gives -1 + 4 = 3.
    // The 64-bit sum keeps i + first from overflowing.
    const int32_t f = int32_t(((int64_t(i) + first) % frames + frames) % frames);
    const Layer& l = doc.layers[size_t(layer)];
    if (doc.IsTrueColour()) {
      const std::vector<uint32_t>* plane = nullptr;
      // The pixels of the current frame are in the layer itself; those of other frames are looked
      // up by layer id. A frame without a matching plane still adds a see-through brush, so the
      // list stays one brush a step.
      if (f == doc.currentFrame) {
        plane = &l.rgba;
      } else if (size_t(f) < doc.frames.size()) {
        auto it = doc.frames[size_t(f)].rgbaCels.find(l.id);
        if (it != doc.frames[size_t(f)].rgbaCels.end()) plane = &it->second;
      }
      out.push_back(PickUpPlane(doc, rect, nullptr, plane && plane->size() == doc.PixelCount() ? plane : nullptr));
    } else {
      out.push_back(PickUpPlane(doc, rect, doc.CelPixels(f, layer), nullptr));
    }
  }
  return out;
}

void Brush::HandlePixel(int32_t& hx, int32_t& hy) const {
  switch (handle) {
    // An even size has no middle pixel; the division picks the one nearer the top left, column 1
    // for a width of 4.
    case BrushHandle::Centre: hx = (width - 1) / 2; hy = (height - 1) / 2; return;
    case BrushHandle::TopRight: hx = width - 1; hy = 0; return;
    case BrushHandle::BottomLeft: hx = 0; hy = height - 1; return;
    case BrushHandle::BottomRight: hx = width - 1; hy = height - 1; return;
    default: hx = 0; hy = 0; return;
  }
}

void Brush::Runs() {
  runList.clear();
  // An invalid brush ends with no runs, so stamping it adds nothing.
  if (!Valid()) return;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* row = pixels.data() + size_t(y) * width;
    // x is moved on inside the loop: by one over a see-through pixel, or past the end of the run
    // just found. `e` is the last pixel of the run, not the one after it.
    for (int32_t x = 0; x < width;) {
      const int32_t v = row[x];
      if (v < 0) { ++x; continue; }
      int32_t e = x;
      while (e + 1 < width && row[e + 1] == v) ++e;
      runList.push_back(Run{y, x, e, v});
      x = e + 1;
    }
  }
}

void Brush::FlipAcross() {
  if (!Valid()) return;
  for (int32_t y = 0; y < height; ++y)
    std::reverse(pixels.begin() + ptrdiff_t(y) * width, pixels.begin() + ptrdiff_t(y + 1) * width);
  Runs();
}

void Brush::FlipDown() {
  if (!Valid()) return;
  // Half the height is enough, as each swap settles two rows. The middle row of an odd height
  // stays where it is.
  for (int32_t y = 0; y < height / 2; ++y)
    std::swap_ranges(pixels.begin() + ptrdiff_t(y) * width, pixels.begin() + ptrdiff_t(y + 1) * width,
                     pixels.begin() + ptrdiff_t(height - 1 - y) * width);
  Runs();
}

void Brush::Rotate90() {
  if (!Valid()) return;
  std::vector<int32_t> turned(pixels.size());
  const int32_t nw = height, nh = width;
  // The new pixel (x, y) comes from old column y, counting rows up from the bottom: in "123" over
  // "4.5" the new top left is the 4. The old width and height are needed until this loop is done.
  for (int32_t y = 0; y < nh; ++y)
    for (int32_t x = 0; x < nw; ++x) turned[size_t(y) * nw + x] = pixels[size_t(height - 1 - x) * width + y];
  width = nw;
  height = nh;
  pixels.swap(turned);
  Runs();
}

Brush Brush::Outlined(int32_t outline) const {
  if (!Valid()) return *this;
  Brush b;
  b.width = width + 2;
  b.height = height + 2;
  b.handle = handle;
  b.ownColours = true;
  b.pixels.assign(size_t(b.width) * b.height, -1);
  auto opaque = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < width && y < height && pixels[size_t(y) * width + x] >= 0;
  };
  // x and y are positions in the old brush, starting one pixel outside it; the + 1 shifts them
  // into the larger one.
  for (int32_t y = -1; y <= height; ++y)
    for (int32_t x = -1; x <= width; ++x) {
      int32_t& v = b.pixels[size_t(y + 1) * b.width + (x + 1)];
      // A brush without colours of its own comes out wholly in the outline value. Only the four
      // side neighbours count, so the ring leaves out diagonal corners, and see-through holes next
      // to the shape are filled too.
      if (opaque(x, y))
        v = ownColours ? pixels[size_t(y) * width + x] : outline;
      else if (opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) || opaque(x, y + 1))
        v = outline;
    }
  b.Runs();
  return b;
}

void Brush::Stamp(int32_t x, int32_t y, int32_t colour, bool useOwnColours, std::vector<ColourSpan>& out) const {
  int32_t hx = 0, hy = 0;
  HandlePixel(hx, hy);
  // 64-bit sums, clamped at the end, keep a stamp near the ends of the 32-bit range from
  // overflowing.
  const int64_t left = int64_t(x) - hx, top = int64_t(y) - hy;
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (ownColours && useOwnColours) {
    // Each run keeps its own value, so none are joined. True colours are stored without opacity,
    // and the top byte is set to make them fully opaque.
    for (const Run& r : runList)
      out.push_back(ColourSpan{clamp32(top + r.row), clamp32(left + r.first), clamp32(left + r.last),
                               trueColour ? int32_t(uint32_t(r.value) | 0xFF000000u) : r.value, -1, trueColour,
                               255});
    return;
  }
  // With a single colour the values no longer matter, so runs that touch in the same row become
  // one span: 3..3 and 4..4 give 3..4. A gap or a new row starts another span.
  for (size_t i = 0; i < runList.size();) {
    const Run& r = runList[i];
    int32_t last = r.last;
    size_t j = i + 1;
    while (j < runList.size() && runList[j].row == r.row && runList[j].first == last + 1) last = runList[j++].last;
    out.push_back(ColourSpan{clamp32(top + r.row), clamp32(left + r.first), clamp32(left + last), colour, -1, false, 255});
    i = j;
  }
}

Brush Brush::Scaled(int32_t newWidth, int32_t newHeight) const {
  if (!Valid()) return *this;
  return WithGrid(*this, ScaleGrid(Grid(*this), newWidth, newHeight));
}

Brush Brush::Sheared(double s) const {
  if (!Valid() || !std::isfinite(s)) return *this;
  return WithGrid(*this, ShearGrid(Grid(*this), s));
}

Brush Brush::Bent(double amount, bool columns) const {
  // Too small a bend gives back an exact copy, with its handle and flags; a real one goes through
  // OwnColoursFrom and loses the handle.
  if (!Valid() || !std::isfinite(amount) || std::fabs(amount) < 0.5) return *this;
  return OwnColoursFrom(*this, BendGrid(Grid(*this), amount, columns));
}

Brush Brush::Perspective(double tilt, double turn, double distance) const {
  if (!Valid() || !std::isfinite(tilt) || !std::isfinite(turn) || std::isnan(distance)) return *this;
  if (std::fabs(tilt) < 0.01 && std::fabs(turn) < 0.01) return *this;
  return OwnColoursFrom(*this, PerspectiveGrid(Grid(*this), tilt, turn, distance));
}

Brush Brush::Rotated(double degrees) const {
  if (!Valid() || !std::isfinite(degrees)) return *this;
  return WithGrid(*this, RotateGrid(Grid(*this), degrees));
}

std::vector<Brush> Brush::MorphFrames(const Brush& start, const Brush& end, int32_t count, bool randomPattern) {
  // The count includes both ends, so anything below 3 gives just the start and end brushes.
  const int32_t n = count < 3 ? 2 : std::min(count, Document::kMaxFrames);
  std::vector<Brush> out;
  out.reserve(size_t(n));
  out.push_back(start);
  for (int32_t k = 1; k < n - 1; ++k) {
    const double g = double(k) / (n - 1);
    // The size moves evenly with g: from width 2 to 4 in 5 frames, g is 0.25, 0.5, 0.75 and the
    // middle width is 3.
    const int32_t w = int32_t(std::max<int64_t>(1, RoundHalfAway(start.width + (end.width - start.width) * g)));
    const int32_t h = int32_t(std::max<int64_t>(1, RoundHalfAway(start.height + (end.height - start.height) * g)));
    // Both are scaled to the same size, so one index serves for both.
    const Brush a = start.Scaled(w, h), b = end.Scaled(w, h);
    std::vector<int32_t> values(size_t(a.width) * a.height);
    for (int32_t y = 0; y < a.height; ++y)
      for (int32_t x = 0; x < a.width; ++x) {
        int32_t t;
        // Each pixel gets a threshold 0..63 from its position alone. It is the same in every frame
        // and on every call, so the pattern does not flicker as g grows.
        if (randomPattern) {
          const uint32_t wv = uint32_t(x) * 374761393u, vv = uint32_t(y) * 668265263u;
          uint32_t hsh = ((wv + vv) ^ ((wv + vv) >> 13)) * 1274126177u;
          t = int32_t((hsh ^ (hsh >> 16)) & 63);
        } else {
          t = BayerIndex8(x, y);
        }
        const size_t i = size_t(y) * a.width + x;
        // The half keeps the split even: at g = 0.5 the thresholds 0..31 take the end brush and
        // 32..63 the start brush.
        const bool fromEnd = g > (t + 0.5) / 64 && b.Valid() && i < b.pixels.size();
        values[i] = fromEnd ? b.pixels[i] : (a.Valid() ? a.pixels[i] : -1);
      }
    Brush m = FromPixels(a.width, a.height, std::move(values));
    m.trueColour = start.trueColour;
    out.push_back(std::move(m));
  }
  // The last frame is the end brush itself, not a blend, just as the first is the start brush.
  out.push_back(end);
  return out;
}

}  // namespace qrl
