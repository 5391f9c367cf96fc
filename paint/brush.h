#pragma once
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "paint/colour_spans.h"
#include "base/rounding.h"

namespace qrl {

class Document;

// Which pixel of a brush lands on the pointer. Any other stored value acts as
// TopLeft.
enum class BrushHandle : int32_t { Centre = 0, TopLeft = 1, TopRight = 2, BottomLeft = 3, BottomRight = 4 };

// The menu names of the handles, in the order of BrushHandle.
const char* BrushHandleName(BrushHandle handle);

// The shape every freehand tool, line, curve, outline and polygon outline
// stamps along its path: a built-in filled square or disc, or a rectangle of
// pixels with colours of its own. A plain value.
//
// No operation fails: a pixel list that does not match its size and an empty
// or misplaced pick-up rectangle give the 1 x 1 square; sizes are clamped
// (1..32 built in, 1..4096 for the transforms); transforms of an empty brush,
// or with an angle, factor or amount that is not a finite number, return a copy.
class Brush {
 public:
  // One maximal stretch of a row whose pixels hold the same non-negative value.
  struct Run {
    int32_t row = 0, first = 0, last = 0, value = 0;
    bool operator==(const Run&) const = default;
  };

  int32_t width = 1;
  int32_t height = 1;
  bool ownColours = false;  // the values are colours of the brush's own
  bool trueColour = false;  // the values are 24-bit colours (red low), else colour numbers
  std::vector<int32_t> pixels{0};  // width x height, row by row; negative = see-through
  std::vector<Run> runList;        // matches `pixels` (empty only for a default brush)
  BrushHandle handle = BrushHandle::Centre;

  // Side n = size clamped to 1..32; shape 1 is round (from side 3 up), any
  // other shape square.
  static Brush BuiltIn(int32_t shape, int32_t size);
  // A custom brush taking the values; the 1 x 1 square when the sizes do not
  // match the list.
  static Brush FromPixels(int32_t width, int32_t height, std::vector<int32_t> values);
  // A custom brush from the current frame's pixels of a layer under the
  // rectangle (corners in any order, clipped to the picture).
  static Brush PickUp(const Document& doc, int32_t layer, IntRect rect);
  // One brush a frame from `first` on, wrapping round the frames; the
  // rectangle is normalised and clipped in place. Nothing when it is empty or
  // the count is below 1.
  static std::vector<Brush> PickUpFrames(const Document& doc, int32_t layer, IntRect& rect, int32_t first,
                                         int32_t count);

  // The handle pixel (column, row).
  void HandlePixel(int32_t& hx, int32_t& hy) const;
  // A size and pixel list that agree (every operation checks this first).
  bool Valid() const;

  void Runs();
  void FlipAcross();
  void FlipDown();
  // A quarter turn clockwise.
  void Rotate90();

  // Two pixels wider and taller, ringed with the value `outline`.
  Brush Outlined(int32_t outline) const;
  // Appends the colour spans of the brush stamped with its handle at (x, y):
  // the brush's own colours when it has them and `useOwnColours` is set, else
  // `colour` over its shape.
  void Stamp(int32_t x, int32_t y, int32_t colour, bool useOwnColours, std::vector<ColourSpan>& out) const;

  Brush Scaled(int32_t newWidth, int32_t newHeight) const;
  Brush Sheared(double factor) const;
  Brush Bent(double amount, bool columns) const;
  Brush Perspective(double tilt, double turn, double distance) const;
  Brush Rotated(double degrees) const;
  static std::vector<Brush> MorphFrames(const Brush& start, const Brush& end, int32_t count, bool randomPattern);

  bool operator==(const Brush&) const = default;
};

// The 8 x 8 ordered-dither (Bayer) index of (x mod 8, y mod 8), 0..63.
int32_t BayerIndex8(int32_t x, int32_t y);

}  // namespace qrl
