// The Arrange popup's and the colour-blind check's logic, without a window.
#include "app/palettes/palette_arrange.h"

#include <algorithm>
#include <cstdio>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/palettes/palette_module.h"
#include "app/session.h"
#include "base/counted.h"
#include "document/colour_map_step.h"

namespace qrl {
namespace {

// Null means there is nothing to arrange. The session's document can itself be null, so callers
// test the result and not just the view.
const Document* ActiveDocument(const ModuleContext& context) {
  const View* view = context.ActiveView();
  if (!view || !view->session || view->session->Head().palettes.empty())
    return nullptr;
  return view->session->document.get();
}

// A format with one number may leave out b, since printf ignores spare arguments. Text past 95
// characters would be cut.
std::string Format(const char* format, int32_t a, int32_t b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// The actions below call this again when they run, so they test the same conditions and use the
// same run of colours that the popup shows.
ArrangeMenu PaletteModule::MakeArrangeMenu() const {
  ArrangeMenu m;
  m.left = tools_.leftColour;
  m.right = tools_.rightColour;
  m.swapLabel = Format("Swap colours %d and %d", m.left, m.right);
  const Document* d = ActiveDocument(context_);
  m.colours = d ? d->PaletteSize() : 0;
  // Kept at 0 or more so that the clamps below have ordered bounds when there is no picture.
  const int32_t top = std::max(0, m.colours - 1);
  m.lo = std::clamp(std::min(m.left, m.right), 0, top);
  m.hi = std::clamp(std::max(m.left, m.right), 0, top);
  // A run needs two different slots after clamping. Left 10 and right 3 sort 3 to 10; in 16
  // colours, left 20 and right 40 both clamp to 15, so the whole palette is sorted.
  if (m.hi - m.lo < 1) {
    m.sortHeading = "Sort the whole palette";
    m.lo = 0;
    m.hi = top;
  } else {
    m.sortHeading = Format("Sort colours %d to %d", m.lo, m.hi);
  }
  // Called for the count it writes to m.used; the map itself is dropped here.
  if (d) MakeGatherColourMap(*d, m.used);
  // Tests the colours as chosen, not the clamped run, so a left colour of 40 in a palette of 16
  // cannot be swapped.
  m.canSwap = d && m.left != m.right && m.left >= 0 && m.right >= 0 && m.left < m.colours && m.right < m.colours;
  m.gatherLabel = "Gather the " + CountOf(m.used, "used colour", "used colours") + " at the start";
  // At least two colours stay: with 16 colours and 1 used, 14 go. RemoveUnusedColours must keep
  // the same minimum or the label would give a wrong count.
  m.removeLabel = "Remove the " + CountOf(m.colours - std::max(m.used, 2), "unused colour", "unused colours");
  m.canGather = d && m.used < m.colours;
  m.canRemove = m.canGather && m.colours > 2;
  return m;
}

bool PaletteModule::SortPaletteColours(int32_t palette, ColourSortKind kind) {
  const Document* d = ActiveDocument(context_);
  if (!d) return false;
  const ArrangeMenu m = MakeArrangeMenu();
  return ApplyPaletteMap(ArrangeColours(*d, palette, m.lo, m.hi, kind), m.colours, "Sort colours", true);
}

bool PaletteModule::SwapLeftAndRightColours() {
  const ArrangeMenu m = MakeArrangeMenu();
  if (!m.canSwap) return false;
  return ApplyPaletteMap(MakeSwapColourMap(m.colours, m.left, m.right), m.colours, "Swap colours", true);
}

bool PaletteModule::GatherUsedColours() {
  const ArrangeMenu m = MakeArrangeMenu();
  // canGather also implies a picture, which makes the dereference below valid.
  if (!m.canGather) return false;
  int32_t used = 0;
  return ApplyPaletteMap(MakeGatherColourMap(*ActiveDocument(context_), used), m.colours, "Gather used colours",
                             false);
}

// Uses the same map as gathering, then cuts the size. The used colours come first, so 16 colours
// with 5 used become those 5.
bool PaletteModule::RemoveUnusedColours() {
  const ArrangeMenu m = MakeArrangeMenu();
  if (!m.canRemove) return false;
  int32_t used = 0;
  return ApplyPaletteMap(MakeGatherColourMap(*ActiveDocument(context_), used), std::max(m.used, 2),
                             "Remove unused colours", false);
}

// Returns the list held in check, which a later call may refill, so copy it to keep it.
const std::vector<LookAlikePair>& LookAlikePairsFor(ColourBlindCheck& check, const Session& session,
                                                    int32_t palette) {
  if (!session.document || session.document->palettes.empty()) {  // only a picture's pixels use colours
    check.pairs.clear();
    check.found = false;
    return check.pairs;
  }
  const Document& d = *session.document;
  const int32_t p = std::clamp(palette, 0, int32_t(d.palettes.size()) - 1);
  const std::vector<Rgb>& colours = d.palettes[size_t(p)].colours;
  // The key mixes what the result depends on: frame, document, palette version, chosen palette,
  // kind of vision and the undo change counter. A new input to the search must be added here, or
  // old pairs would be returned.
  uint64_t key = ((((uint64_t(int64_t(d.currentFrame)) << 16) ^ d.serial) << 24) ^ d.paletteVersion) << 8;
  key ^= uint64_t(int64_t(p) * 16 + int64_t(check.checked));
  key ^= session.undo.ChangeCounter() * 1315423911ull;
  if (check.found && key == check.key) return check.pairs;
  check.key = key;
  check.found = true;
  // Only colours seen in the visible layers of this frame are compared; the see-through number and
  // numbers past the palette are left out.
  std::vector<bool> mask(colours.size(), false);
  for (uint8_t number : d.FlattenCurrentFrame(d.VisibleLayerMask()))
    if (number < colours.size() && number != d.seeThrough) mask[number] = true;
  check.pairs = FindLookAlikePairs(colours, check.checked, mask, 10.0, 5.0);
  return check.pairs;
}

void ChooseLookAlikePair(PaintTools& tools, const LookAlikePair& pair) {
  tools.leftColour = pair.first;
  tools.rightColour = pair.second;
  tools.editSlot = pair.first;
}

// Must make the same comparison as PressSeeColoursAs, so that the label tells what the press will
// do.
std::string SeeColoursAsLabel(int32_t colourVision, const ColourBlindCheck& check) {
  return colourVision == int32_t(check.checked) ? "Show normal colours" : "See the canvases like this";
}

// Pressing while another vision mode is on changes to the checked one; only a press in the checked
// mode goes back to normal.
void PressSeeColoursAs(int32_t& colourVision, const ColourBlindCheck& check) {
  colourVision = colourVision == int32_t(check.checked) ? int32_t(ColourVision::Normal) : int32_t(check.checked);
}

}  // namespace qrl
