/*
 * Draws a tile map as a ground plane in perspective, then sprites standing on it. Both drawing
 * functions build their camera with MakeCamera, so the same position, angle and options must go to
 * each for the sprites to meet the ground. RenderMode7 fills the image with sky and works out one
 * ground distance for each row below the horizon, stepping sideways from there for the pixels.
 * DrawMode7Sprites turns that calculation round to find the row where a sprite's feet belong, and
 * paints over the finished picture.
 */
#include "games/mode7.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/worker_pool.h"

namespace qrl {

namespace {

struct Mode7Camera {
  int w, h, horizon;
  double a, sinA, cosA, focal, x, y;
};

Mode7Camera MakeCamera(double x, double y, double angle, const Mode7Options& o) {
  Mode7Camera cam{};
  cam.w = std::clamp(o.w, 1, kMaxViewSide);
  cam.h = std::clamp(o.h, 1, kMaxViewSide);
  cam.a = SaneViewAngle(angle) * std::numbers::pi / 180;
  cam.sinA = std::sin(cam.a);
  cam.cosA = std::cos(cam.a);
  const double fov = std::isfinite(o.fov) ? std::clamp(o.fov, 10.0, 170.0) : 60.0;
  // Half the width over the tangent of half the field of view: 320 pixels at 60 degrees give 160 /
  // 0.577, about 277.
  cam.focal = cam.w * 0.5 / std::tan(fov * std::numbers::pi / 360);
  cam.horizon = o.horizon < 0 ? cam.h / 3 : std::min(o.horizon, cam.h - 1);
  cam.x = SaneViewNumber(x);
  cam.y = SaneViewNumber(y);
  return cam;
}

// v brought into 0..size as fmod and one addition bring it, without the
// division for the common cases: within one size of the map a subtraction
// or addition gives the very same number.
inline double Wrap(double v, double size) {
  if (v >= 0) {
    if (v < size) return v;
    if (v < 2 * size) return v - size;
  } else if (v > -size) {
    return v + size;
  }
  // fmod keeps the sign of v, so a negative rest needs one more size: with size 100, -250 leaves
  // -50 and then gives 50.
  v = std::fmod(v, size);
  return v < 0 ? v + size : v;
}

double Height(const Mode7Options& o) { return std::isfinite(o.height) ? std::max(o.height, 0.01) : 48.0; }

}  // namespace

std::vector<uint32_t> RenderMode7(const MapSnapshot& s, double x, double y, double angle, const Mode7Options& o) {
  const Mode7Camera cam = MakeCamera(x, y, angle, o);
  std::vector<uint32_t> out(size_t(cam.w) * cam.h, o.sky);
  const int tw = std::max(1, s.tileWidth), th = std::max(1, s.tileHeight);
  const double mapW = double(s.width) * tw, mapH = double(s.height) * th;
  const double depthScale = Height(o) * cam.focal;
  const double fog = std::isfinite(o.fog) ? std::clamp(o.fog, 0.0, 1.0) : 0.0;
  const int H = cam.horizon;
  const int rows = cam.h - 1 - H;
  // A horizon on the last row leaves no ground, so the picture is all sky.
  if (rows <= 0) return out;
  ParallelFor(rows, 8, [&](int begin, int end) {
    for (int k0 = begin; k0 < end; ++k0) {
      const int r = H + 1 + k0;
      const int k = r - H;
      // The ground distance along the view direction for the middle of row k under the horizon.
      // With height 48 and focal 277, row 1 shows ground about 8864 map pixels away and row 100
      // about 132.
      const double D = depthScale / (k + 0.5);
      const double centreX = cam.x + D * cam.cosA, centreY = cam.y + D * cam.sinA;
      // Falls from nearly 1 just under the horizon to 0 on the bottom row; squaring it keeps the
      // fog mostly near the horizon.
      const double U = double(cam.h - 1 - r) / double(cam.h - 1 - H);
      const double fogT = fog * U * U;
      uint32_t* row = out.data() + size_t(r) * cam.w;
      for (int i = 0; i < cam.w; ++i) {
        const double sLat = (i + 0.5 - cam.w / 2.0) / cam.focal * D;
        // The sideways direction is (-sin, cos): at angle 0 the view runs along +x and the right
        // of the screen is +y.
        double gx = centreX - sLat * cam.sinA, gy = centreY + sLat * cam.cosA;
        if (o.wrap && mapW > 0 && mapH > 0) {
          gx = Wrap(gx, mapW);
          gy = Wrap(gy, mapH);
        }
        uint32_t colour = o.outside;
        const double px = std::floor(gx), py = std::floor(gy);
        // The range is tested while the values are still doubles, because far ground may lie
        // outside what an int can hold.
        if (px >= 0 && py >= 0 && px < mapW && py < mapH) {
          const int ipx = int(px), ipy = int(py);
          const int cx = ipx / tw, cy = ipy / th;
          const int32_t tile = s.Tile(cx, cy);
          if (tile != -1) {
            colour = ColourOver(o.outside, SnapshotTexel(s, tile, ipx - cx * tw, ipy - cy * th, s.Flip(cx, cy)));
          }
        }
        if (fog > 0) colour = MixColour(colour, o.sky, fogT);
        row[i] = colour;
      }
    }
  });
  return out;
}

void DrawMode7Sprites(std::vector<uint32_t>& out, double x, double y, double angle, const Mode7Options& o,
                      const std::vector<ViewSprite>& sprites) {
  const Mode7Camera cam = MakeCamera(x, y, angle, o);
  // The image must have the size these options give after clamping; any other is left untouched.
  if (out.size() != size_t(cam.w) * cam.h) return;
  struct Placed {
    const ViewSprite* sprite;
    double v, screenX, feet;
  };
  std::vector<Placed> placed;
  for (const ViewSprite& sp : sprites) {
    const double relX = SaneViewNumber(sp.x) - cam.x, relY = SaneViewNumber(sp.y) - cam.y;
    const double L = relY * cam.sinA + relX * cam.cosA;
    if (!(L > 0.5)) continue;
    const double v = cam.focal / L;
    const double screenX = (relY * cam.cosA - relX * cam.sinA) * v + cam.w / 2.0;
    // Solves the row distance formula of RenderMode7 for the row, so the feet land on the ground
    // they stand on: at height 48 and focal 277, a distance of 132.3 gives about 100 rows below
    // the horizon.
    const double feet = Height(o) * v + cam.horizon - 0.5;
    if (!(feet > cam.horizon)) continue;
    placed.push_back({&sp, v, screenX, feet});
  }
  // A smaller scale means farther away, so nearer sprites paint over farther ones; equal ones keep
  // the caller's order.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& p, const Placed& q) { return p.v < q.v; });
  for (const Placed& p : placed) {
    const ViewSprite& sp = *p.sprite;
    if (!sp.pixels || sp.width < 1 || sp.height < 1) continue;
    const double s = (std::isfinite(sp.size) ? std::max(sp.size, 0.01) : 1.0) * p.v;
    const double width = sp.width * s, height = sp.height * s;
    const double left = p.screenX - width / 2, top = p.feet - height - s * SaneViewNumber(sp.lift);
    const double c0 = std::max(0.0, std::floor(left)), c1 = std::min(double(cam.w), std::ceil(left + width));
    const double r0 = std::max(0.0, std::floor(top)), r1 = std::min(double(cam.h), std::ceil(top + height));
    for (int r = int(r0); r < int(r1); ++r) {
      // The first row's centre can lie just above the sprite's top edge, so the image row is
      // clamped.
      const int ty = std::clamp(int(std::trunc((r + 0.5 - top) / s)), 0, sp.height - 1);
      for (int c = int(c0); c < int(c1); ++c) {
        const int tx = std::clamp(int(std::trunc((c + 0.5 - left) / s)), 0, sp.width - 1);
        const uint8_t* px = sp.pixels + (size_t(ty) * sp.width + tx) * 4;
        // Sprites are not blended here: a pixel at least half opaque is written solid, the others
        // are skipped.
        if (px[3] >= 128) out[size_t(r) * cam.w + c] = RgbaColour(px[0], px[1], px[2], 255);
      }
    }
  }
}

}  // namespace qrl
