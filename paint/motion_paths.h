#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qrl {

class Document;

// A point of a motion or anim-paint path.
struct PathPoint {
  double x = 0, y = 0;
  bool operator==(const PathPoint&) const = default;
};

// A key of an animated move: at step `frame`, the brush's centre, turn
// (degrees) and size (a factor, 1 = the brush's own size).
struct MoveKey {
  int32_t frame = 0;
  double x = 0, y = 0, turn = 0, size = 1;
};

// The Animated move window's settings.
struct AnimatedMove {
  int32_t frames = 1;                 // steps; below 1 counts as 1
  double startX = 0, startY = 0;      // "Start (centre)"
  double moveX = 0, moveY = 0;        // "Move by"
  double degrees = 0;                 // turned over all the frames, clockwise
  double sizeFrom = 100, sizeTo = 100;  // per cent
  bool easeIn = false, easeOut = false, reachEnd = false;
  std::vector<MoveKey> keys;
  bool smoothPath = false;
  double fadeFrom = 100, fadeTo = 100;  // per cent
};

// One frame of a move: the brush's centre, turn (degrees), size (factor) and
// fade (0..1).
struct MoveStep {
  double x = 0, y = 0, turn = 0, size = 1, fade = 1;
};

// One step a frame of the move.
std::vector<MoveStep> MotionPathPoints(const AnimatedMove& move);

// The uniform Catmull-Rom value between b and c at t in 0..1.
// The fraction `t` (0 to 1) of a move, eased at its start, its end or both.
double Ease(double t, bool in, bool out);

double CatmullRom(double a, double b, double c, double d, double t);

// Points every `spacing` pixels (at least 1) along a polyline, from its first
// point on; nothing for no points.
std::vector<PathPoint> ResamplePath(const std::vector<PathPoint>& points, double spacing);
std::vector<PathPoint> LinePathPoints(double x0, double y0, double x1, double y1, double spacing);

// The brush's pixels (negative = see-through) turned clockwise by `degrees`
// and scaled (at least 0.01), nearest pixel; the size of the result in
// outWidth x outHeight. Sides are held to 4096.
std::vector<int32_t> TurnBrushPixels(const std::vector<int32_t>& pixels, int32_t width, int32_t height,
                                     double degrees, double scale, int32_t& outWidth, int32_t& outHeight);

// Calls `visit` with the plane index and value of every brush pixel that a
// stamp centred on (cx, cy) with that fade draws inside the plane:
// see-through (negative) values are skipped; below a fade of 1 a regular
// 4 x 4 pattern of pixels drops out; nothing at a fade of 0 or less.
void ForEachFadedPixel(int32_t planeWidth, int32_t planeHeight, double cx, double cy,
                       const std::vector<int32_t>& pixels, int32_t width, int32_t height, double fade,
                       const std::function<void(size_t at, int32_t value)>& visit);

// Writes the brush's opaque values (low byte) into a colour-number plane,
// centred on (cx, cy); below a fade of 1 a regular 4 x 4 pattern of pixels
// drops out; nothing at a fade of 0 or less.
void StampFadedBrush(std::vector<uint8_t>& plane, int32_t planeWidth, int32_t planeHeight, double cx, double cy,
                     const std::vector<int32_t>& pixels, int32_t width, int32_t height, double fade);


}  // namespace qrl
