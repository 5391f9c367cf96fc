/*
 * Stretches a block of pixels and then turns it, picking existing colours rather than mixing new
 * ones. Values become a Brush, which does the resizing and the plain turn. A clean turn instead
 * places the block, as 8-bit numbers, on a larger square canvas, rotates that and cuts the result
 * out again. Both ways lead to the same last steps, which work out the offset and convert the
 * values back.
 */
#include "paint/pixel_transform.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/pixel_scale.h"
#include "paint/brush.h"
#include "base/rounding.h"

namespace qrl {
namespace {

// The turned size of a W x H block: round(H |sin| + W |cos|) by
// round(W |sin| + H |cos|), each at least 1.
void TurnedSize(int32_t w, int32_t h, double degrees, int32_t& outW, int32_t& outH) {
  // Absolute values make the size the same in all four quadrants. A 16 x 16 block at 45 degrees
  // gives 16 * 0.7071 * 2 = 22.6, so 23 each way.
  const double a = degrees * M_PI / 180.0, s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
  outW = int32_t(std::max<int64_t>(1, RoundHalfAway(h * s + w * c)));
  outH = int32_t(std::max<int64_t>(1, RoundHalfAway(w * s + h * c)));
}

// The numbers a clean turn works on: the block's colour numbers (palette) or
// its colours numbered by first appearance (true colour), and the number
// left free for the background. False when no number is free.
bool NumberColours(const std::vector<int32_t>& pixels, bool trueColour, std::vector<int32_t>& numbers,
                   std::vector<int32_t>& colours, int32_t& background) {
  numbers.assign(pixels.size(), -1);
  if (!trueColour) {
    bool used[256] = {};
    for (int32_t v : pixels)
      if (v >= 0) used[v & 255] = true;
    // The search goes down from 255 and ends at -1 when all 256 numbers are in use, which is the
    // failing case.
    background = 255;
    while (background >= 0 && used[background]) --background;
    numbers = pixels;
    return background >= 0;
  }
  std::unordered_map<int32_t, int32_t> seen;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] < 0) continue;
    // The next index goes in only if the colour is new. `colours` must start empty, since its size
    // supplies the numbers.
    auto [at, added] = seen.try_emplace(pixels[i], int32_t(colours.size()));
    if (added) {
      // Colours may take 0 to 254, as 255 is kept for the background; a 256th distinct colour
      // therefore fails.
      if (colours.size() == 255) return false;
      colours.push_back(pixels[i]);
    }
    numbers[i] = at->second;
  }
  background = 255;
  return true;
}

}  // namespace

std::vector<int64_t> TransformPixels(const std::vector<int64_t>& block, int32_t width, int32_t height,
                                     int32_t widthPercent, int32_t heightPercent, int32_t tenths, bool clean,
                                     bool trueColour, int32_t& outWidth, int32_t& outHeight, int32_t& offsetX,
                                     int32_t& offsetY, const std::function<bool(double)>& report) {
  // Set before the size check so that a block returned unchanged still has a size and a zero
  // offset.
  outWidth = width;
  outHeight = height;
  offsetX = offsetY = 0;
  if (width < 1 || height < 1 || block.size() != size_t(width) * size_t(height)) return block;

  // Alpha is dropped because a negative value means empty: an opaque colour such as 0xFF102030
  // would be negative as a signed 32-bit number.
  std::vector<int32_t> values(block.size());
  for (size_t i = 0; i < block.size(); ++i)
    values[i] = block[i] < 0 ? -1 : trueColour ? int32_t(block[i] & 0xFFFFFF) : int32_t(block[i]);
  Brush brush = Brush::FromPixels(width, height, std::move(values));
  if (widthPercent != 100 || heightPercent != 100)
    brush = brush.Scaled(int32_t(std::max<int64_t>(1, RoundHalfAway(width * widthPercent / 100.0))),
                         int32_t(std::max<int64_t>(1, RoundHalfAway(height * heightPercent / 100.0))));
  const int32_t W = brush.width, H = brush.height;
  double extentW = W, extentH = H;
  std::vector<int32_t> result = brush.pixels;
  int32_t rw = W, rh = H;

  if (tenths != 0) {
    const double degrees = tenths / 10.0;
    std::vector<int32_t> numbers, colours;
    int32_t background = 255;
    // The numbering is tried only for a clean turn; if it fails, the plain turn below is used.
    if (clean && NumberColours(brush.pixels, trueColour, numbers, colours, background)) {
      // The diagonal is the widest the block can get at any angle, and 4 more leaves a margin. For
      // 5 x 1 that is 6 + 4 = 10.
      const int32_t side = int32_t(std::ceil(std::sqrt(double(W) * W + double(H) * H))) + 4;
      const int32_t padX = (side - W) / 2, padY = (side - H) / 2;
      std::vector<uint8_t> canvas(size_t(side) * size_t(side), uint8_t(background));
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          const int32_t v = numbers[size_t(y) * size_t(W) + size_t(x)];
          if (v >= 0) canvas[size_t(padY + y) * size_t(side) + size_t(padX + x)] = uint8_t(v);
        }
      const double cx = W * 0.5 + padX, cy = H * 0.5 + padY;
      canvas = RotatePixels(canvas, side, side, float(degrees), cx, cy, true, uint8_t(background), report);
      TurnedSize(W, H, degrees, rw, rh);
      // The cut-out starts on a whole canvas pixel, so it may sit up to half a pixel off the
      // centre of the turn.
      const int32_t x0 = int32_t(std::floor(cx - rw * 0.5 + 0.5)), y0 = int32_t(std::floor(cy - rh * 0.5 + 0.5));
      result.assign(size_t(rw) * size_t(rh), -1);
      for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < rw; ++x) {
          const int32_t px = x0 + x, py = y0 + y;
          if (px < 0 || py < 0 || px >= side || py >= side) continue;
          const int32_t v = canvas[size_t(py) * size_t(side) + size_t(px)];
          if (v == background) continue;
          if (!trueColour) result[size_t(y) * size_t(rw) + size_t(x)] = v;
          else if (size_t(v) < colours.size()) result[size_t(y) * size_t(rw) + size_t(x)] = colours[size_t(v)];
        }
      // Twice the distance from the centre to the cut-out's edge, used in place of its size so
      // that the offset allows for that rounding. For 16 x 16 at 45 degrees, cx = 13 and x0 = 2
      // give 22, hence an offset of -3; the size 23 would give -4.
      extentW = 2 * (cx - x0);
      extentH = 2 * (cy - y0);
    } else {
      const Brush turned = brush.Rotated(degrees);
      rw = turned.width;
      rh = turned.height;
      result = turned.pixels;
      extentW = rw;
      extentH = rh;
    }
  }
  // Measured from the size before stretching, so the centre stays put through both steps.
  offsetX = int32_t(RoundHalfAway((width - extentW) * 0.5));
  offsetY = int32_t(RoundHalfAway((height - extentH) * 0.5));
  outWidth = rw;
  outHeight = rh;
  std::vector<int64_t> out(result.size());
  for (size_t i = 0; i < result.size(); ++i)
    out[i] = result[i] < 0 ? -1 : trueColour ? int64_t(uint32_t(result[i]) | 0xFF000000u) : int64_t(result[i]);
  return out;
}

}  // namespace qrl
