/*
 * Blends, fades and shades packed 32-bit colours, reads tile pixels with wrapping and mirroring,
 * and bounds camera numbers before a view steps with them. The colour functions take a colour
 * apart channel by channel and put it back together; those that compute in double go through
 * RoundChannel, so no channel can spill into its neighbour. Nothing here keeps state, so calls
 * need no order.
 */
#include "games/view_common.h"

#include <cmath>

namespace qrl {

namespace {

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// Halves away from zero; the values here are never negative.
uint32_t RoundChannel(double v) {
  // Written as !(v > 0) so that NaN gives 0 too; with the 255 test the cast only sees values it
  // can hold.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint32_t(v + 0.5);
}

}  // namespace

uint32_t ColourOver(uint32_t below, uint32_t above) {
  const uint32_t a = above >> 24;
  if (a == 255) return above;
  if (a == 0) return below;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = (Channel(below, shift) * (255 - a) + Channel(above, shift) * a + 127) / 255;
    out |= v << shift;
  }
  return out;
}

uint32_t MixColour(uint32_t colour, uint32_t toward, double t) {
  if (!(t > 0)) return colour;
  if (t > 1) t = 1;
  uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = Channel(colour, shift), to = Channel(toward, shift);
    out |= RoundChannel((to - c) * t + c) << shift;
  }
  return out;
}

uint32_t ShadeColour(uint32_t colour, double f) {
  uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= RoundChannel(Channel(colour, shift) * f) << shift;
  return out;
}

uint32_t SnapshotTexel(const MapSnapshot& s, int tile, int x, int y, uint8_t flips) {
  const int tw = s.tileWidth, th = s.tileHeight;
  if (tile < 0 || tile >= s.tileCount || tw < 1 || th < 1) return 0;
  // A C++ remainder keeps the sign of x: with tw = 4, -1 gives -1, then 3 after adding tw.
  x = ((x % tw) + tw) % tw;
  y = ((y % th) + th) % th;
  if (flips & 1) x = tw - 1 - x;
  if (flips & 2) y = th - 1 - y;
  const size_t index = size_t(tw) * (size_t(tile) * size_t(th) + size_t(y)) + size_t(x);
  return index < s.tilePixels.size() ? s.tilePixels[index] : 0;
}

double SaneViewNumber(double v) {
  if (!std::isfinite(v)) return 0;
  return std::fmax(-1e9, std::fmin(1e9, v));
}

double SaneViewAngle(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  return std::fabs(degrees) < 360 ? degrees : std::fmod(degrees, 360.0);
}

}  // namespace qrl
