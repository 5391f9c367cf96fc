#pragma once
#include <cstdint>
#include <vector>

#include "base/int_rect.h"

namespace qrl {

struct Session;

// The selected pixels lifted off the active layer while they are dragged or
// transformed: one value a pixel over the bounds (-1 not taken, else the colour
// number or the 32-bit colour), and the drag offset. One for the whole program.
struct FloatingSelection {
  bool active = false;  // lifted and not yet put down
  bool copy = false;    // the source pixels stayed
  bool dragging = false;
  Session* session = nullptr;
  IntRect bounds;
  std::vector<int64_t> pixels;
  int32_t dx = 0, dy = 0;
  float screenX = 0, screenY = 0;  // the pointer on the screen, followed while dragging
};

// The on-canvas transform of the lifted pixels: stretch, turn and move, edited
// by dragging the handles of a box round them.
struct SelectionTransform {
  bool on = false;
  Session* session = nullptr;
  int32_t stretchX = 100, stretchY = 100;  // per cent, 1..1600
  int32_t angle = 0;                       // tenths of a degree, -1799..1800, clockwise
  int32_t offsetX = 0, offsetY = 0;        // picture pixels moved
  bool clean = false;             // kept from one transform to the next
  bool keepProportions = false;   // the panel's size fields change together; kept too
  uint32_t flipCount = 0;         // flips so far, so the preview sees the lifted pixels change
  int32_t handle = -1;                     // the handle dragged, -1 none
  // At the press of a drag: the values, the pointer and the box.
  struct Press {
    int32_t stretchX = 100, stretchY = 100, angle = 0, offsetX = 0, offsetY = 0;
    double centreDx = 0, centreDy = 0;
    double x = 0, y = 0;
    double boxX = 0, boxY = 0, halfW = 0, halfH = 0;
  } press;
  double centreDx = 0, centreDy = 0;  // the rotation centre relative to the box's centre
  bool shift = false, alt = false;    // the modifier keys held during the drag
  double pointerX = 0, pointerY = 0;  // the pointer as a picture position (float)
};

// The signs of the stretch handles 0..7 across and down.
constexpr int32_t kHandleSignX[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
constexpr int32_t kHandleSignY[8] = {-1, -1, 1, 1, -1, 0, 1, 0};

// The box's new width and height (each at least 1) while stretch handle
// `handle` (0..7) of a w x h box turned by the angle whose cosine and sine are
// ca and sa is dragged by (dx, dy) picture pixels: Alt stretches from the
// centre (twice the move), Shift on a corner keeps the box's shape.
void HandleDragSize(int32_t handle, double w, double h, double dx, double dy, double ca, double sa, bool alt,
                    bool shift, double& newW, double& newH);

// The panel's keep-proportions rule for a size change from (w, h) to (w2, h2):
// when the width changed the height follows it, else the width follows the
// height; per cents rounded halves away from zero and kept within 1..1600.
void KeepProportions(int32_t w, int32_t h, int32_t& w2, int32_t& h2);

// Mirrors the lifted pixels left to right (`across`) or top to bottom, as the
// transform shows them: the pixels when they match their rectangle, the
// rotation centre's offset, and the angle (180 degrees stays 180); counts the
// flip either way.
void FlipFloating(FloatingSelection& floating, SelectionTransform& transform, bool across);

// Rounds halves to even, as the canvas tools do.
int32_t RoundEven(double v);

// How much work applying transform `t` to a w x h block is, in sampled
// pixels: the padded square a clean turn samples (each sample is costly), or
// an eighth of the stretched block's pixels otherwise.
int64_t TransformWork(int32_t w, int32_t h, const SelectionTransform& t);
// Applying a transform past this much work (about 100 ms here) runs in the
// "Working" window; less is put in at once.
constexpr int64_t kTransformJobWork = int64_t(800) * 800;

// Whether the live preview turns a w x h (stretched) block clean: only where
// that takes well under a frame's patience; a larger block is previewed with
// the plain turn and turned clean when applied (app/strokes/tool_preview.cpp).
bool PreviewTurnsClean(int64_t width, int64_t height);

}  // namespace qrl
