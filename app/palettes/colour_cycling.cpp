/*
 * Drives colour cycling for a view and edits the cycle ranges stored in a document's palettes.
 * Playback state is the view's flag and clock, while changes to ranges or baked colours go through
 * EditPaletteStep with the session's undo stack. The kind and timing switches alter only the
 * CycleRange they are given, so the caller must pass the result to EditCycleStep to store it.
 */
#include "app/palettes/colour_cycling.h"

#include <algorithm>
#include <cmath>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/palettes/palette_module.h"
#include "document/palette_edit.h"

namespace qrl {

namespace {

// The inner max keeps the upper bound from falling below 0, which std::clamp requires: with no
// colours (n = 0) every slot becomes 0.
int32_t ClampSlot(int32_t slot, int32_t n) { return std::clamp(slot, 0, std::max(n - 1, 0)); }

}  // namespace

double FastestCycleRate(const Palette& palette) {
  double fastest = 0;
  for (const CycleRange& range : palette.cycles)
    if (range.enabled && CycleNominalSteps(range) >= 2) fastest = std::max(fastest, double(CycleStepRate(range)));
  return fastest;
}

void StepColourCycling(View& view, const Palette& palette) {
  view.cycling = false;
  const double rate = FastestCycleRate(palette);
  // At 4 steps a second the clock moves by 0.25, so a range running at 1 step a second needs four
  // presses to advance once. The test also prevents a division by zero.
  if (rate > 0) view.cycleClock += 1.0 / rate;
}

bool PaletteModule::BakeColourCyclingStep(View& view, int32_t paletteSet) {
  Session& session = *view.session;
  const double time = view.cycleClock;
  const bool made = EditPaletteStep(*session.document, session.undo, "Bake colour cycling", "",
                                    [&](Document& d) { BakeColourCycling(d, paletteSet, time); });
  // Reset only after the edit has been given the old time. The reset and the status line happen
  // even when no undo step was made.
  view.cycleClock = 0;
  context_.SetStatus("The palette now holds the colours as they are at this point in the cycle.");
  return made;
}

void PaletteModule::ToggleColourCycling() {
  View* view = context_.ActiveView();
  if (!view || !view->session || !view->session->document) return;
  view->cycling = !view->cycling;
  const Document& d = *view->session->document;
  // Cycling stays switched on without any ranges; only the hint depends on them. Leaving here on
  // an empty palette list also keeps the clamp's upper bound below from being -1.
  if (!view->cycling || d.palettes.empty()) return;
  const size_t set = size_t(std::clamp(view->paletteSet, 0, int32_t(d.palettes.size()) - 1));
  if (d.palettes[set].cycles.empty())
    context_.SetStatus("This palette has no cycle ranges yet. Add one in the Palette panel.");
}

bool EditCycleStep(Session& session, int32_t paletteSet, int32_t range, const CycleRange& value) {
  return EditPaletteStep(*session.document, session.undo, "Edit colour cycle", CycleEditKey(paletteSet, range),
                         [&](Document& d) { SetCycleRange(d, paletteSet, range, value); });
}

bool RemoveCycleStep(Session& session, int32_t paletteSet, int32_t range) {
  return EditPaletteStep(*session.document, session.undo, "Remove colour cycle", "",
                         [&](Document& d) { RemoveCycleRange(d, paletteSet, range); });
}

bool PaletteModule::AddCycleStep(Session& session, int32_t paletteSet, NewCycleKind kind) {
  Document& document = *session.document;
  // Slots are limited by the first palette's size, whichever set the range is added to.
  const int32_t n = document.palettes.empty() ? 0 : int32_t(document.palettes[0].colours.size());
  const int32_t left = tools_.leftColour, right = tools_.rightColour;
  CycleRange range;
  switch (kind) {
    case NewCycleKind::Range:
      range.firstSlot = ClampSlot(std::min(left, right), n);
      range.lastSlot = ClampSlot(std::max(left, right), n);
      // A one-slot range is still added; the message is only a hint. Left 9 and right 3 give 3 to
      // 9.
      if (range.firstSlot == range.lastSlot)
        context_.SetStatus("Pick different left and right colours to set the ends of the range.");
      break;
    case NewCycleKind::ChosenSlots:
      range.kind = 1;
      range.slots = {uint8_t(ClampSlot(left, n))};
      context_.SetStatus("Pick each colour in the palette, then \"+ Left colour\" to add it, in order.");
      break;
    case NewCycleKind::ColourList: {
      range.kind = 2;
      range.firstSlot = ClampSlot(left, n);
      const int32_t set = std::clamp(paletteSet, 0, std::max(int32_t(document.palettes.size()) - 1, 0));
      const std::vector<Rgb>* colours = document.palettes.empty() ? nullptr : &document.palettes[size_t(set)].colours;
      // The chosen set may hold fewer colours than the first, so the slot is checked again and a
      // default Rgb stands in when it is absent.
      const Rgb own = colours && size_t(range.firstSlot) < colours->size() ? (*colours)[size_t(range.firstSlot)] : Rgb{};
      range.colours = {own, Rgb{255, 255, 255}};
      break;
    }
  }
  return EditPaletteStep(document, session.undo, "Add colour cycle", "",
                         [&](Document& d) { AddCycleRange(d, paletteSet, range); });
}

void SetCycleKind(CycleRange& range, uint8_t kind, int32_t n, const std::vector<Rgb>& shown) {
  // The lists of the other kinds are left in place, so switching back finds the earlier slots or
  // colours again.
  range.kind = kind;
  if (kind == 1 && range.slots.empty()) {
    const int32_t low = std::min(range.firstSlot, range.lastSlot), high = std::max(range.firstSlot, range.lastSlot);
    // Slots are stored as uint8_t, so the loop ends before 256. Ends in reverse order work too: 5
    // and 2 with n = 4 give slots 2 and 3.
    for (int32_t s = std::max(low, 0); s <= high && s < n && s < 256; ++s) range.slots.push_back(uint8_t(s));
  }
  if (kind == 2 && range.colours.empty()) {
    const size_t slot = size_t(ClampSlot(range.firstSlot, n));
    range.colours = {slot < shown.size() ? shown[slot] : Rgb{}, Rgb{255, 255, 255}};
  }
}

bool UseStepsASecond(CycleRange& range) {
  if (range.framesPerStep <= 0) return false;
  // Worked out before framesPerStep is cleared, since 0 there marks the range as timed in steps a
  // second. At 60 Hz, 4 frames a step become 15 steps a second.
  range.stepsPerSecond = float(range.rateHz) / float(range.framesPerStep);
  range.framesPerStep = 0;
  return true;
}

bool UseFramesPerStep(CycleRange& range) {
  if (range.framesPerStep > 0) return false;
  // The 0.01 floor avoids dividing by zero. At 60 Hz, 7 steps a second is 8.57 frames, stored as
  // 9, so switching back gives about 6.67 rather than 7.
  const double frames = double(range.rateHz) / std::max(double(range.stepsPerSecond), 0.01);
  range.framesPerStep = int32_t(std::clamp<long>(std::lround(frames), 1, 600));
  return true;
}

}  // namespace qrl
