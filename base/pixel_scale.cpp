#include "base/pixel_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrl {
namespace {

bool Matches(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && pixels.size() == size_t(width) * size_t(height);
}

// The cosine and sine of an angle in degrees, exact for whole quarter turns
// (cos 90 in doubles is 6e-17, which would push sample points that lie on a
// pixel's edge out of the picture).
void CosSin(float degrees, double& c, double& s) {
  const double d = std::fmod(double(degrees), 360.0);
  if (d == std::trunc(d) && int64_t(d) % 90 == 0) {
    static constexpr int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int q = int((int64_t(d) / 90 + 4) % 4);
    c = kCos[q];
    s = kSin[q];
    return;
  }
  const double a = d * 3.14159265358979323846 / 180.0;
  c = std::cos(a);
  s = std::sin(a);
}

}  // namespace

void ResizedSize(ResizeKind kind, int32_t width, int32_t height, int32_t& newWidth, int32_t& newHeight) {
  int32_t factor = 0;
  if (kind == ResizeKind::Scale2x) factor = 2;
  if (kind == ResizeKind::Scale3x) factor = 3;
  if (kind == ResizeKind::Scale4x) factor = 4;
  if (factor == 0) return;
  newWidth = int32_t(std::min<int64_t>(int64_t(width) * factor, INT32_MAX));
  newHeight = int32_t(std::min<int64_t>(int64_t(height) * factor, INT32_MAX));
}

namespace {

// One pixel of Scale2x into its two output rows.
inline void Scale2xPixel(uint8_t b, uint8_t d, uint8_t e, uint8_t f, uint8_t h, uint8_t* top, uint8_t* bottom) {
  if (b != h && d != f) {
    top[0] = d == b ? d : e;
    top[1] = b == f ? f : e;
    bottom[0] = d == h ? d : e;
    bottom[1] = h == f ? f : e;
  } else {
    top[0] = top[1] = bottom[0] = bottom[1] = e;
  }
}

}  // namespace

std::vector<uint8_t> Scale2x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  if (!Matches(pixels, width, height)) return pixels;
  const size_t w = size_t(width), ow = 2 * w;
  std::vector<uint8_t> out(ow * 2 * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* above = pixels.data() + size_t(std::max(y - 1, 0)) * w;
    const uint8_t* row = pixels.data() + size_t(y) * w;
    const uint8_t* below = pixels.data() + size_t(std::min(y + 1, height - 1)) * w;
    uint8_t* top = out.data() + size_t(y) * 2 * ow;
    uint8_t* bottom = top + ow;
    // The edge columns clamp their outside neighbour; the others need no check.
    Scale2xPixel(above[0], row[0], row[0], row[w > 1 ? 1 : 0], below[0], top, bottom);
    for (size_t x = 1; x + 1 < w; ++x) {
      const uint8_t e = row[x], b = above[x], h = below[x];
      if (b == h || row[x - 1] == row[x + 1]) {
        // The common case in flat areas: a 2 x 2 copy.
        const uint16_t pair = uint16_t(e * 0x0101u);
        std::memcpy(top + 2 * x, &pair, 2);
        std::memcpy(bottom + 2 * x, &pair, 2);
        continue;
      }
      Scale2xPixel(b, row[x - 1], e, row[x + 1], h, top + 2 * x, bottom + 2 * x);
    }
    if (w > 1)
      Scale2xPixel(above[w - 1], row[w - 2], row[w - 1], row[w - 1], below[w - 1], top + ow - 2, bottom + ow - 2);
  }
  return out;
}

std::vector<uint8_t> Scale3x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  if (!Matches(pixels, width, height)) return pixels;
  const size_t w = size_t(width), ow = 3 * w;
  std::vector<uint8_t> out(ow * 3 * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* above = pixels.data() + size_t(std::max(y - 1, 0)) * w;
    const uint8_t* row = pixels.data() + size_t(y) * w;
    const uint8_t* below = pixels.data() + size_t(std::min(y + 1, height - 1)) * w;
    uint8_t* r0 = out.data() + size_t(y) * 3 * ow;
    uint8_t* r1 = r0 + ow;
    uint8_t* r2 = r1 + ow;
    for (size_t x = 0; x < w; ++x) {
      const size_t l = x == 0 ? 0 : x - 1, r = x + 1 == w ? x : x + 1;
      const uint8_t a = above[l], b = above[x], c = above[r];
      const uint8_t d = row[l], e = row[x], f = row[r];
      const uint8_t g = below[l], h = below[x], i = below[r];
      uint8_t* p0 = r0 + 3 * x;
      uint8_t* p1 = r1 + 3 * x;
      uint8_t* p2 = r2 + 3 * x;
      if (b != h && d != f) {
        p0[0] = d == b ? d : e;
        p0[1] = (d == b && e != c) || (b == f && e != a) ? b : e;
        p0[2] = b == f ? f : e;
        p1[0] = (d == b && e != g) || (d == h && e != a) ? d : e;
        p1[1] = e;
        p1[2] = (b == f && e != i) || (h == f && e != c) ? f : e;
        p2[0] = d == h ? d : e;
        p2[1] = (d == h && e != i) || (h == f && e != g) ? h : e;
        p2[2] = h == f ? f : e;
      } else {
        p0[0] = p0[1] = p0[2] = p1[0] = p1[1] = p1[2] = p2[0] = p2[1] = p2[2] = e;
      }
    }
  }
  return out;
}

std::vector<int32_t> NearestPicks(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight) {
  if (width < 1 || height < 1 || newWidth < 1 || newHeight < 1) return {};
  std::vector<int32_t> columns(static_cast<size_t>(newWidth));
  for (int32_t x = 0; x < newWidth; ++x)
    columns[size_t(x)] = int32_t(std::min<int64_t>(int64_t(x) * width / newWidth, width - 1));
  std::vector<int32_t> picks(size_t(newWidth) * size_t(newHeight));
  for (int32_t y = 0; y < newHeight; ++y) {
    const int32_t row = int32_t(std::min<int64_t>(int64_t(y) * height / newHeight, height - 1)) * width;
    int32_t* to = picks.data() + size_t(y) * size_t(newWidth);
    for (int32_t x = 0; x < newWidth; ++x) to[x] = row + columns[size_t(x)];
  }
  return picks;
}

std::vector<uint8_t> ScaleColourNumbers(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                        ResizeKind kind, int32_t& newWidth, int32_t& newHeight) {
  ResizedSize(kind, width, height, newWidth, newHeight);
  switch (kind) {
    case ResizeKind::Scale2x: return Scale2x(pixels, width, height);
    case ResizeKind::Scale3x: return Scale3x(pixels, width, height);
    case ResizeKind::Scale4x: return Scale2x(Scale2x(pixels, width, height), 2 * width, 2 * height);
    default: break;
  }
  if (!Matches(pixels, width, height)) return pixels;
  const std::vector<int32_t> picks = NearestPicks(width, height, newWidth, newHeight);
  if (picks.empty()) return pixels;
  std::vector<uint8_t> out(picks.size());
  for (size_t i = 0; i < picks.size(); ++i) out[i] = pixels[size_t(picks[i])];
  return out;
}

namespace {

// One pixel of the picture enlarged by Scale2x `level` times (a 2^level
// times larger picture), worked out from the pixels around it instead of
// from the whole enlargement, so a turn samples it at no more than its own
// size in memory. The same rule as Scale2x, edges clamped at every level.
class Scale2xPoints {
 public:
  Scale2xPoints(const std::vector<uint8_t>& pixels, int32_t width, int32_t height)
      : pixels_(pixels), width_(width), height_(height) {}

  uint8_t At(int32_t level, int64_t x, int64_t y) const {
    if (level == 0) return pixels_[size_t(y) * size_t(width_) + size_t(x)];
    const int64_t w = int64_t(width_) << (level - 1), h = int64_t(height_) << (level - 1);
    const int64_t px = x >> 1, py = y >> 1;
    const uint8_t e = At(level - 1, px, py);
    const uint8_t b = At(level - 1, px, std::max<int64_t>(py - 1, 0));
    const uint8_t hh = At(level - 1, px, std::min<int64_t>(py + 1, h - 1));
    if (b == hh) return e;
    const uint8_t d = At(level - 1, std::max<int64_t>(px - 1, 0), py);
    const uint8_t f = At(level - 1, std::min<int64_t>(px + 1, w - 1), py);
    if (d == f) return e;
    const bool right = x & 1, bottom = y & 1;
    if (!bottom) return !right ? (d == b ? d : e) : (b == f ? f : e);
    return !right ? (d == hh ? d : e) : (hh == f ? f : e);
  }

 private:
  const std::vector<uint8_t>& pixels_;
  int32_t width_, height_;
};

}  // namespace

bool CleanTurnFits(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return true;
  const double side = std::ceil(std::sqrt(double(width) * double(width) + double(height) * double(height))) + 4;
  return side * side <= double(kCleanTurnMaxPixels);
}

std::vector<uint8_t> RotatePixels(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, float degrees,
                                  double centreX, double centreY, bool clean, uint8_t fill,
                                  const std::function<bool(double)>& report) {
  if (!Matches(pixels, width, height)) return pixels;
  // Clean turning samples the eight-times Scale2x enlargement one point at a
  // time: the enlargement itself would be 64 times the picture.
  const Scale2xPoints big(pixels, width, height);
  double c = 0, s = 0;
  CosSin(degrees, c, s);
  std::vector<uint8_t> out(pixels.size(), fill);
  for (int32_t y = 0; y < height; ++y) {
    if (report && y % 16 == 0 && !report(double(y) / height)) break;
    const double dy = y + 0.5 - centreY;
    uint8_t* to = out.data() + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x + 0.5 - centreX;
      const double sx = centreX + dx * c + dy * s, sy = centreY - dx * s + dy * c;
      if (!(sx >= 0 && sx < width && sy >= 0 && sy < height)) continue;
      if (clean)
        to[x] = big.At(3, int64_t(std::floor(8 * sx)), int64_t(std::floor(8 * sy)));
      else
        to[x] = pixels[size_t(std::floor(sy)) * size_t(width) + size_t(std::floor(sx))];
    }
  }
  return out;
}

}  // namespace qrl
