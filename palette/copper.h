#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// What a copper change does. The numbers are stored in project files and
// copper tables.
enum class CopperKind : uint8_t {
  Colour = 0,        // a colour number gets a new colour
  ScrollAcross = 1,  // a layer's horizontal scroll
  ScrollDown = 2,    // a layer's vertical scroll
  Hide = 3,          // a layer hidden or shown
};

// One copper change: from its line down to the next change of the same kind
// and target, a colour number takes a new colour, or a layer scrolls or hides.
struct CopperChange {
  int32_t line = 0;   // picture row, 0 at the top
  int32_t index = 0;  // Colour: the colour number (0..255); 0 otherwise
  Rgb colour;         // Colour: the new colour
  CopperKind kind = CopperKind::Colour;
  int32_t layer = 0;  // layer kinds: the layer's position in the layer list
  int32_t value = 0;  // scrolls: pixels added to the layer's own scroll; Hide: non-zero hides
  bool operator==(const CopperChange&) const = default;

  // A colour change: from `line` on, colour number `index` shows `rgb`.
  static CopperChange ColourChange(int32_t line, int32_t index, Rgb rgb) {
    return CopperChange{line, index, rgb, CopperKind::Colour, 0, 0};
  }
  // A scroll or hide change of one layer from `line` on.
  static CopperChange LayerChange(int32_t line, CopperKind kind, int32_t layer, int32_t value) {
    return CopperChange{line, 0, Rgb{}, kind, layer, value};
  }
};

// A document's copper: palette and scroll changes part way down the picture.
struct CopperList {
  bool on = true;  // when off the changes are kept but nothing shows them
  std::vector<CopperChange> changes;  // in line order
  int32_t maxPerLine = 0;             // most changes the machine makes on one line; 0 no limit

  // Brings the changes into line order (stable), drops changes on negative
  // lines, colour changes outside 0..255 and layer changes on negative
  // layers, and lets a later change of the same line, kind and target replace
  // an earlier one in its place.
  void Sort();

  bool operator==(const CopperList&) const = default;
};

// The palettes a copper list gives each line. Lines whose changes alter no
// colour share the palette above them.
struct CopperPalettes {
  static constexpr size_t kMaxPalettes = 65535;

  std::vector<uint16_t> lineIndex;               // the palette of each line
  std::vector<std::array<Rgb, 256>> palettes;    // entry 0 is the base palette

  // The palettes of a picture `lines` rows high: the base palette's first 256
  // colours (filled up with black) on every line when the list is off,
  // otherwise a new palette wherever a line's changes alter a colour, up to
  // 65,535 palettes (later lines then keep the last one).
  static CopperPalettes Build(const CopperList& list, const std::vector<Rgb>& base, int32_t lines);
};

// One line's effect on one layer.
struct CopperLayerLine {
  int32_t across = 0;  // scroll across in pixels
  int32_t down = 0;    // scroll down in pixels
  int32_t hidden = 0;  // 1 when the layer is hidden on this line
  bool operator==(const CopperLayerLine&) const = default;
};

// The scroll and visibility of the layer at `layer` on each of `lines` lines,
// each value carried down from the line of its last change; empty when the
// list is off, `lines` is below 1 or no layer change names that layer.
std::vector<CopperLayerLine> CopperLayerLines(const CopperList& list, int32_t layer, int32_t lines);

// A colour-number picture shown through the copper: width x height x 4 bytes
// (red, green, blue, alpha), each row coloured by its line's palette. Pixels
// holding the see-through colour number, and pixels past the end of
// `pixels`, are left transparent black. Negative sizes count as 0.
std::vector<uint8_t> RenderThroughCopper(const CopperList& list, const std::vector<Rgb>& palette,
                                         const std::vector<uint8_t>& pixels, int32_t width,
                                         int32_t height, int32_t seeThrough);
// The same into a buffer the caller keeps (resized to fit).
void RenderThroughCopper(std::vector<uint8_t>& out, const CopperList& list,
                         const std::vector<Rgb>& palette, const std::vector<uint8_t>& pixels,
                         int32_t width, int32_t height, int32_t seeThrough);

}  // namespace qrl
