#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrl {

// A rectangle of values, row by row, where a negative value is see-through:
// the shape that brushes and the masks of text and shape objects share, so
// both bend, slant and turn the same way. Values are carried, never mixed.
struct ValueGrid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> values;  // width x height; negative = see-through

  // A size and value list that agree (every transform checks this first).
  bool Valid() const {
    return width >= 1 && height >= 1 && values.size() == size_t(width) * size_t(height);
  }
  bool operator==(const ValueGrid&) const = default;
};

// Sides the transforms make are held to 1..kMaxGridSide.
constexpr int32_t kMaxGridSide = 4096;

// The transforms below never fail: a grid that is not Valid, or an angle,
// factor or amount that is not a finite number, comes back unchanged.

// Resampled to newWidth x newHeight (each held to 1..kMaxGridSide) by the
// nearest source pixel of each target pixel's centre.
ValueGrid ScaleGrid(const ValueGrid& g, int32_t newWidth, int32_t newHeight);
// Rows slid sideways by factor x (row - middle row), rounded half away from
// zero; the grid widens by the slide on both sides.
ValueGrid ShearGrid(const ValueGrid& g, double factor);
// Rows (or with `columns` the columns) bowed by `amount` pixels at the middle,
// tapering as a parabola to nothing at the ends; |amount| below 0.5 is none.
ValueGrid BendGrid(const ValueGrid& g, double amount, bool columns);
// Tipped away by `tilt` degrees at the top and `turn` degrees on the right
// (each held to +-85) and seen from `distance` grid sizes (held to at least 1);
// both below 0.01 degree is none.
ValueGrid PerspectiveGrid(const ValueGrid& g, double tilt, double turn, double distance);
// Turned clockwise by `degrees` about the centre, nearest pixel, into the box
// the turned rectangle needs (up to the diagonal of a kMaxGridSide square).
ValueGrid RotateGrid(const ValueGrid& g, double degrees);

}  // namespace qrl
