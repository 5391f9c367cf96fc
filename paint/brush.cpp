#include "paint/brush.h"

#include <algorithm>
#include <cmath>

#include "document/document.h"

namespace qrl {

namespace {

constexpr int32_t kMaxBrushSide = 4096;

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

// The pick-up of one plane: colour numbers (or 32-bit colours) under the
// clipped rectangle, see-through where the pixel is the see-through colour
// (or, in true colour, less than half opaque).
Brush PickUpPlane(const Document& doc, const IntRect& r, const std::vector<uint8_t>* numbers,
                  const std::vector<uint32_t>* colours) {
  const int32_t w = int32_t(r.Width()), h = int32_t(r.Height());
  std::vector<int32_t> values(size_t(w) * h, -1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = size_t(r.y0 + y) * doc.width + (r.x0 + x);
      int32_t& v = values[size_t(y) * w + x];
      if (colours) {
        const uint32_t c = (*colours)[at];
        v = (c >> 24) >= 128 ? int32_t(c & 0xFFFFFFu) : -1;
      } else if (numbers) {
        v = (*numbers)[at] == doc.seeThrough ? -1 : (*numbers)[at];
      }
    }
  Brush b = Brush::FromPixels(w, h, std::move(values));
  b.trueColour = colours != nullptr || (numbers == nullptr && doc.IsTrueColour());
  return b;
}

// Normalises the corners and clips them to the picture.
IntRect ClipToPicture(const Document& doc, IntRect r) {
  IntRect n{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
  return n.Intersect(IntRect{0, 0, doc.width - 1, doc.height - 1});
}

}  // namespace

const char* BrushHandleName(BrushHandle handle) {
  static const char* const kNames[] = {"Centre", "Top left", "Top right", "Bottom left", "Bottom right"};
  const int32_t i = int32_t(handle);
  return kNames[i >= 0 && i <= 4 ? i : 1];
}

int32_t BayerIndex8(int32_t x, int32_t y) {
  int32_t t = 0;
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
  b.pixels.assign(size_t(n) * n, 0);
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
  if (doc.IsTrueColour() && l.rgba.size() == doc.PixelCount()) return PickUpPlane(doc, r, nullptr, &l.rgba);
  return PickUpPlane(doc, r, l.pixels.size() == doc.PixelCount() ? &l.pixels : nullptr, nullptr);
}

std::vector<Brush> Brush::PickUpFrames(const Document& doc, int32_t layer, IntRect& rect, int32_t first,
                                       int32_t count) {
  rect = ClipToPicture(doc, rect);
  std::vector<Brush> out;
  if (rect.Empty() || count < 1 || layer < 0 || size_t(layer) >= doc.layers.size()) return out;
  const int32_t frames = std::max(1, doc.FrameCount());
  count = std::min(count, Document::kMaxFrames);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t f = int32_t(((int64_t(i) + first) % frames + frames) % frames);
    const Layer& l = doc.layers[size_t(layer)];
    if (doc.IsTrueColour()) {
      const std::vector<uint32_t>* plane = nullptr;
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
    case BrushHandle::Centre: hx = (width - 1) / 2; hy = (height - 1) / 2; return;
    case BrushHandle::TopRight: hx = width - 1; hy = 0; return;
    case BrushHandle::BottomLeft: hx = 0; hy = height - 1; return;
    case BrushHandle::BottomRight: hx = width - 1; hy = height - 1; return;
    default: hx = 0; hy = 0; return;
  }
}

void Brush::Runs() {
  runList.clear();
  if (!Valid()) return;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t* row = pixels.data() + size_t(y) * width;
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
  for (int32_t y = 0; y < height / 2; ++y)
    std::swap_ranges(pixels.begin() + ptrdiff_t(y) * width, pixels.begin() + ptrdiff_t(y + 1) * width,
                     pixels.begin() + ptrdiff_t(height - 1 - y) * width);
  Runs();
}

void Brush::Rotate90() {
  if (!Valid()) return;
  std::vector<int32_t> turned(pixels.size());
  const int32_t nw = height, nh = width;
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
  for (int32_t y = -1; y <= height; ++y)
    for (int32_t x = -1; x <= width; ++x) {
      int32_t& v = b.pixels[size_t(y + 1) * b.width + (x + 1)];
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
  const int64_t left = int64_t(x) - hx, top = int64_t(y) - hy;
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (ownColours && useOwnColours) {
    for (const Run& r : runList)
      out.push_back(ColourSpan{clamp32(top + r.row), clamp32(left + r.first), clamp32(left + r.last),
                               trueColour ? int32_t(uint32_t(r.value) | 0xFF000000u) : r.value, -1, trueColour,
                               255});
    return;
  }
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
  const int32_t nw = std::clamp(newWidth, 1, kMaxBrushSide), nh = std::clamp(newHeight, 1, kMaxBrushSide);
  Brush b = BlankLike(*this, nw, nh);
  for (int32_t y = 0; y < nh; ++y) {
    const int32_t sy = std::min(int32_t(std::floor(double(height) * (y + 0.5) / nh)), height - 1);
    for (int32_t x = 0; x < nw; ++x) {
      const int32_t sx = std::min(int32_t(std::floor((x + 0.5) * width / nw)), width - 1);
      b.pixels[size_t(y) * nw + x] = pixels[size_t(sy) * width + sx];
    }
  }
  b.Runs();
  return b;
}

Brush Brush::Sheared(double s) const {
  if (!Valid() || !std::isfinite(s)) return *this;
  const double m = (height - 1) / 2.0;
  // The widening is kept within the transforms' size limit.
  const int32_t d = int32_t(std::min<double>(std::ceil(std::fabs(s) * m), kMaxBrushSide));
  Brush b = BlankLike(*this, width + 2 * d, height);
  for (int32_t y = 0; y < height; ++y) {
    const int64_t f = RoundHalfAway(std::clamp((y - m) * s, -1e9, 1e9));
    for (int32_t x = 0; x < width; ++x) {
      const int64_t nx = d + f + x;
      if (nx >= 0 && nx < b.width) b.pixels[size_t(y) * b.width + size_t(nx)] = pixels[size_t(y) * width + x];
    }
  }
  b.Runs();
  return b;
}

Brush Brush::Bent(double amount, bool columns) const {
  if (!Valid() || !std::isfinite(amount) || std::fabs(amount) < 0.5) return *this;
  const double bend = std::clamp(amount, -double(kMaxBrushSide), double(kMaxBrushSide));
  const int32_t e = int32_t(std::ceil(std::fabs(bend)));
  const int32_t nw = columns ? width : width + e, nh = columns ? height + e : height;
  const int32_t base = bend < 0 ? e : 0;
  std::vector<int32_t> out(size_t(nw) * nh, -1);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t v = pixels[size_t(y) * width + x];
      if (v < 0) continue;
      int64_t nx = x, ny = y;
      if (!columns) {
        const double t = std::pow(2 * (y + 0.5) / height - 1, 2);
        nx = x + RoundHalfAway((1 - t) * bend) + base;
      } else {
        const double t = std::pow(2 * (x + 0.5) / width - 1, 2);
        ny = y + RoundHalfAway((1 - t) * bend) + base;
      }
      if (nx >= 0 && ny >= 0 && nx < nw && ny < nh) out[size_t(ny) * nw + size_t(nx)] = v;
    }
  Brush b = FromPixels(nw, nh, std::move(out));
  b.trueColour = trueColour;
  return b;
}

Brush Brush::Perspective(double tilt, double turn, double distance) const {
  if (!Valid() || !std::isfinite(tilt) || !std::isfinite(turn) || std::isnan(distance)) return *this;
  if (std::fabs(tilt) < 0.01 && std::fabs(turn) < 0.01) return *this;
  const double a = -std::clamp(tilt, -85.0, 85.0) * M_PI / 180, be = -std::clamp(turn, -85.0, 85.0) * M_PI / 180;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(be), sb = std::sin(be);
  const double W = width, H = height;
  const double D = std::max(W, H) * std::clamp(distance, 1.0, 1e6);
  double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
  for (double X : {-W / 2, W / 2})
    for (double Y : {-H / 2, H / 2}) {
      const double z = std::max(Y * sa * cb - X * sb + D, 1e-6);
      const double px = (X * cb + Y * sa * sb) * D / z, py = Y * ca * D / z;
      minx = std::min(minx, px); maxx = std::max(maxx, px);
      miny = std::min(miny, py); maxy = std::max(maxy, py);
    }
  auto side = [](double hi, double lo0) {
    return int32_t(std::clamp(std::ceil(hi - 1e-6) - lo0, 1.0, double(kMaxBrushSide)));
  };
  const double X0 = std::floor(std::clamp(minx + 1e-6, -1e9, 1e9)), Y0 = std::floor(std::clamp(miny + 1e-6, -1e9, 1e9));
  const int32_t nw = side(std::clamp(maxx, -1e9, 1e9), X0), nh = side(std::clamp(maxy, -1e9, 1e9), Y0);
  std::vector<int32_t> out(size_t(nw) * nh, -1);
  for (int32_t i = 0; i < nh; ++i)
    for (int32_t j = 0; j < nw; ++j) {
      const double px = X0 + j + 0.5, py = Y0 + i + 0.5;
      const double den = px * sb * ca - py * sa + cb * ca * D;
      if (std::fabs(den) < 1e-9) continue;
      const double k = cb * ca * D / den;
      if (k <= 0) continue;
      const double fx = std::floor(k * px * cb - (k * D - D) * sb + W / 2 + 1e-9);
      const double fy = std::floor(k * px * sb * sa + k * py * ca + (k * D - D) * sa * cb + H / 2 + 1e-9);
      if (fx >= 0 && fx < W && fy >= 0 && fy < H) out[size_t(i) * nw + j] = pixels[size_t(fy) * width + size_t(fx)];
    }
  Brush b = FromPixels(nw, nh, std::move(out));
  b.trueColour = trueColour;
  return b;
}

Brush Brush::Rotated(double degrees) const {
  if (!Valid() || !std::isfinite(degrees)) return *this;
  const double th = std::fmod(degrees, 360.0) * M_PI / 180;
  const double c = std::cos(th), s = std::sin(th);
  const double W = width, H = height;
  const double gx = (H * std::fabs(s) + W * std::fabs(c)) / 2, gy = (H * std::fabs(c) + W * std::fabs(s)) / 2;
  const int32_t nw = int32_t(std::max<int64_t>(1, RoundHalfAway(2 * gx)));
  const int32_t nh = int32_t(std::max<int64_t>(1, RoundHalfAway(2 * gy)));
  Brush b = BlankLike(*this, nw, nh);
  const double mx = (W - 1) / 2, my = (H - 1) / 2, nx = (nw - 1) / 2.0, ny = (nh - 1) / 2.0;
  for (int32_t i = 0; i < nh; ++i)
    for (int32_t j = 0; j < nw; ++j) {
      const double dx = j - nx, dy = i - ny;
      const int64_t sx = RoundHalfAway(dx * c + dy * s + mx), sy = RoundHalfAway(my - dx * s + dy * c);
      if (sx >= 0 && sy >= 0 && sx < width && sy < height)
        b.pixels[size_t(i) * nw + j] = pixels[size_t(sy) * width + size_t(sx)];
    }
  b.Runs();
  return b;
}

std::vector<Brush> Brush::MorphFrames(const Brush& start, const Brush& end, int32_t count, bool randomPattern) {
  const int32_t n = count < 3 ? 2 : std::min(count, Document::kMaxFrames);
  std::vector<Brush> out;
  out.reserve(size_t(n));
  out.push_back(start);
  for (int32_t k = 1; k < n - 1; ++k) {
    const double g = double(k) / (n - 1);
    const int32_t w = int32_t(std::max<int64_t>(1, RoundHalfAway(start.width + (end.width - start.width) * g)));
    const int32_t h = int32_t(std::max<int64_t>(1, RoundHalfAway(start.height + (end.height - start.height) * g)));
    const Brush a = start.Scaled(w, h), b = end.Scaled(w, h);
    std::vector<int32_t> values(size_t(a.width) * a.height);
    for (int32_t y = 0; y < a.height; ++y)
      for (int32_t x = 0; x < a.width; ++x) {
        int32_t t;
        if (randomPattern) {
          const uint32_t wv = uint32_t(x) * 374761393u, vv = uint32_t(y) * 668265263u;
          uint32_t hsh = ((wv + vv) ^ ((wv + vv) >> 13)) * 1274126177u;
          t = int32_t((hsh ^ (hsh >> 16)) & 63);
        } else {
          t = BayerIndex8(x, y);
        }
        const size_t i = size_t(y) * a.width + x;
        const bool fromEnd = g > (t + 0.5) / 64 && b.Valid() && i < b.pixels.size();
        values[i] = fromEnd ? b.pixels[i] : (a.Valid() ? a.pixels[i] : -1);
      }
    Brush m = FromPixels(a.width, a.height, std::move(values));
    m.trueColour = start.trueColour;
    out.push_back(std::move(m));
  }
  out.push_back(end);
  return out;
}

}  // namespace qrl
