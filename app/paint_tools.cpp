/*
 * Holds the colour and press state that the painting tools share, and hands a stroke its settings
 * as a merged copy, so colour changes made after Settings() do not reach that copy. Colours are
 * kept twice, as palette numbers and as 32-bit values. Swapping moves both kinds, while choosing
 * and stepping touch the numbers alone and snapping touches the 32-bit values alone.
 */
#include "app/paint_tools.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/session.h"
#include "document/document.h"
#include "palette/nearest_colour.h"

namespace qrl {

std::string PaintTools::DrawingRefusal() const {
  return strokeActive ? std::string("finish what's being drawn first.") : std::string();
}

Session* PaintTools::StrokeSession() const { return strokeActive && strokeView ? strokeView->session : nullptr; }

void PaintTools::ChooseColoursFor(const CanvasHead& document) {
  const std::vector<Rgb>& colours = document.PaletteColours(0);
  int32_t best = -1, bestScore = -1;
  for (size_t i = 0; i < colours.size(); ++i) {
    if (int32_t(i) == document.seeThrough) continue;
    // Green weighs most and blue least: pure green scores 1530, magenta 1020. Starting from -1
    // lets black, scoring 0, still be chosen, and equal scores keep the lower slot.
    int32_t score = 6 * colours[i].g + 3 * colours[i].r + colours[i].b;
    if (score > bestScore) {
      bestScore = score;
      best = int32_t(i);
    }
  }
  leftColour = best < 0 ? 0 : best;
  rightColour = document.seeThrough;
  editSlot = leftColour;
}

PaintSettings PaintTools::Settings() const {
  PaintSettings s = paint;
  s.tool = tool;
  s.leftColour = leftColour;
  s.rightColour = rightColour;
  s.leftRgba = leftRgba;
  s.rightRgba = rightRgba;
  return s;
}

void PaintTools::SwapColours() {
  std::swap(leftColour, rightColour);
  std::swap(leftRgba, rightRgba);
}

void PaintTools::StepLeftColour(int32_t delta, int32_t colours) {
  const int32_t n = std::max(1, colours);
  // % keeps the sign of a negative sum, hence the second round: from 0, delta -1 with 16 colours
  // gives -1, then 15.
  leftColour = ((leftColour + delta) % n + n) % n;
  editSlot = leftColour;
}

void PaintTools::SnapToLockedColours(const Document& document) {
  if (!document.IsTrueColour() || document.lockedColours <= 0) return;
  const std::vector<Rgb> locked = document.MainPalette();
  leftRgba = NearestPaletteRgba(locked, document.seeThrough, leftRgba);
  rightRgba = NearestPaletteRgba(locked, document.seeThrough, rightRgba);
}

}  // namespace qrl
