#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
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

  // Replaces the colour changes of colour number `index` (clamped to 0..255)
  // on lines from..to by a gradient from `fromColour` to `toColour`, one step
  // every `every` lines (at least 1), each colour put through `snap` (the
  // machine's nearest colour; may be empty); runs of equal colours make one
  // change. Lines given the wrong way round swap with their colours. Sorts.
  void AddGradient(int32_t fromLine, int32_t toLine, int32_t index, Rgb fromColour, Rgb toColour, int32_t every,
                   const std::function<Rgb(Rgb)>& snap);

  // Replaces one layer's scroll changes of one direction on lines from..to
  // (either order) and the line below by a sine wave of `amplitude` pixels,
  // `period` lines (at least 2) and `phase` degrees, one change wherever the
  // value changes, and a change back to the layer's own scroll on the line
  // below the run. Sorts.
  void AddWave(int32_t fromLine, int32_t toLine, int32_t layer, bool across, int32_t amplitude, int32_t period,
               int32_t phase);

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

// The most lines down that a project file keeps a copper change.
constexpr int32_t kMaxSavedCopperLine = 65535;

// Empty when a project file can keep every change's line; otherwise the
// sentence that refuses the save, naming the first change too far down (a
// change is never moved or merged to make it fit).
std::string CopperSaveRefusal(const CopperList& list);

// How many different lines the changes fall on.
int32_t CopperLineCount(const CopperList& list);

// One line holding more changes than the machine's limit allows.
struct CopperCrowdedLine {
  int32_t line = 0;
  int32_t changes = 0;
  bool operator==(const CopperCrowdedLine&) const = default;
};
// The lines with more changes than `maxPerLine` (none while it is 0), in
// line order, and the warning that names them: "N lines have more than L
// changes: 10 (3), 40 (4)" with the first six (then ", ..."); empty when no
// line is over.
std::vector<CopperCrowdedLine> CopperLinesOverLimit(const CopperList& list);
std::string CopperLimitWarning(const CopperList& list);

// The copper table: 8 bytes a change in list order: line (16-bit
// little-endian), kind, then for a colour change the colour number, red,
// green, blue and 0, for a layer change the layer position and the value
// (32-bit little-endian, signed). Layer positions are kept to one byte.
// Empty with a sentence in `refusal` when a change lies below the lines a
// 16-bit field holds (the table never moves or merges a change to fit).
std::vector<uint8_t> CopperTableBytes(const CopperList& list, std::string& refusal);

// The bytes of an Amiga copper list for the list's colour changes, the
// picture's top row lying on display line `firstLine`: a WAIT for each line
// with changes (and the PAL wrap, $FFDF $FFFE, once before the first display
// line past 255), a MOVE to COLORxx with the 12-bit colour for each change,
// then $FFFF $FFFE. Words are big-endian. Changes it cannot express (layer
// changes, colour numbers above 31, display lines past 311) are left out and
// counted in `leftOut`. The list's `on` flag is not consulted.
std::vector<uint8_t> AmigaCopperWords(const CopperList& list, int32_t firstLine, int32_t& leftOut);

}  // namespace qrl
