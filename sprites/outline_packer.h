#pragma once
// Packing by outlines: each sprite is placed by the convex outline round its
// drawn pixels, grown by a halo of half the padding, so that round and
// slanted sprites nest into each other's corners. Rectangles of neighbouring
// sprites may overlap on such a sheet; drawn pixels never do. Several sheet
// widths are tried at once on worker threads and the smallest sheet wins; the
// result does not depend on the number of threads.
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sheet_packer.h"

namespace qrl {

struct OutlinePoint2 {
  int32_t x = 0, y = 0;
  bool operator==(const OutlinePoint2&) const = default;
};

// Packs by outlines, taking PackSheet's arguments; ignores `trim` (always
// trimmed), `extrude` and `rotate`. At most `threads` threads work on it
// (0: as many as the process may use, at most 16).
bool PackSheetByOutlines(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings,
                         PackedSheet& sheet, std::string& reason, int32_t threads = 0);

// The convex outline of the drawn pixels of a width x height block, in
// pixel-corner coordinates, clockwise on the screen, starting at the topmost
// and then leftmost corner; empty when nothing is drawn.
std::vector<OutlinePoint2> OutlineHull(const uint32_t* pixels, int32_t width, int32_t height);

// Whether the unit pixel square centred at (x, y), grown by `margin`, reaches
// inside every edge of the outline (just touching an edge from outside does
// not count). False for fewer than three points.
bool HullCoversPixel(const std::vector<OutlinePoint2>& outline, double x, double y, double margin);

}  // namespace qrl
