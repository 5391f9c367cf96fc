#pragma once
// The Palette window's "Arrange..." popup and "Colour-blind check" section
// without a window: what the popup offers for the active canvas, the
// operations its items run (each one undoable map step through
// PaletteModule::ApplyPaletteMap), and the look-alike pairs the section lists with the
// choices it makes. The Draw functions only draw these and call them.
#include <cstdint>
#include <string>
#include <vector>

#include "palette/colour_blind.h"
#include "palette/colour_map.h"

namespace qrl {

struct PaintTools;
struct Session;

// What the Arrange popup shows for the active canvas: the run of colours a
// sort works on (lo..hi, the whole palette when the left and right colours
// are equal), the swap, gather and remove items with their labels and
// whether each is enabled.
struct ArrangeMenu {
  int32_t colours = 0;  // n, the first palette's colour count
  int32_t lo = 0, hi = 0;
  std::string sortHeading;  // "Sort the whole palette" or "Sort colours 4 to 10"
  int32_t left = 0, right = 0;
  std::string swapLabel;
  bool canSwap = false;
  int32_t used = 0;  // k: colours used, or the see-through colour
  std::string gatherLabel, removeLabel;
  bool canGather = false, canRemove = false;
};

// PaletteModule::MakeArrangeMenu gives the menu for the active canvas; all
// items disabled without one.
//
// The popup's items on the active canvas (PaletteModule's), each one undo
// step with the popup's label and status line; false when nothing was done
// (no canvas, a floating selection, or an item that is disabled):
// SortPaletteColours sorts the run lo..hi of the menu by the kind's key on
// palette `palette`; SwapLeftAndRightColours swaps the left and right
// colours; GatherUsedColours gathers the colours in use (and the see-through
// colour) at the start; RemoveUnusedColours gathers them and takes the rest
// off the palette (leaving at least 2).

// The colour-blind check's state: the deficiency checked, and the pairs
// with the key they were found for. One per program, not saved.
struct ColourBlindCheck {
  ColourVision checked = ColourVision::Deuteranopia;
  std::vector<LookAlikePair> pairs;
  uint64_t key = ~uint64_t(0);
  bool found = false;
};

// The pairs of colours the session's current frame uses (its visible layers,
// the see-through colour left out) that look alike with the checked
// deficiency, from palette `palette` (clamped), hardest first; found again
// only when the document, frame, palette, its version, the undo history or
// the deficiency changed.
const std::vector<LookAlikePair>& LookAlikePairsFor(ColourBlindCheck& check, const Session& session,
                                                    int32_t palette);
// A pair chosen from the list: its first colour becomes the left colour and
// the edited one, its second the right colour.
void ChooseLookAlikePair(PaintTools& tools, const LookAlikePair& pair);
// The section's button: "See the canvases like this" shows every canvas with
// the checked deficiency, "Show normal colours" (while they already do) puts
// normal vision back. Returns the label the button shows now; `colourVision`
// is the canvases' (a ColourVision number).
std::string SeeColoursAsLabel(int32_t colourVision, const ColourBlindCheck& check);
void PressSeeColoursAs(int32_t& colourVision, const ColourBlindCheck& check);

}  // namespace qrl
