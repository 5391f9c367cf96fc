#pragma once
#include <cstdint>

namespace qrl {

class Document;
struct View;

// What the painting tools share: the current tool, the two drawing colours
// and the stroke under way on a canvas. The App holds one (App::tools); the
// tools, the Tools and Palette windows and the canvas windows read and set it.
struct PaintTools {
  int32_t tool = 0;  // the current tool, 0 Freehand
  // The left- and right-button colours: colour numbers, and for true-colour
  // pictures 32-bit colours (red in the low byte, alpha in the high one).
  int32_t leftColour = 1, rightColour = 0;
  uint32_t leftRgba = 0xFFFFFFFFu, rightRgba = 0;
  int32_t editSlot = 1;  // the palette slot the colour editor edits

  // A paint stroke or drag in progress on a canvas, its canvas and its button
  // (0 left, 1 right).
  bool strokeActive = false;
  View* strokeView = nullptr;
  int32_t strokeButton = 0;

  // The colours a picture newly shown starts with: the brightest colour of
  // its first palette set that is not see-through draws (colour 0 when there
  // is none), the see-through colour is the right-button colour, and the
  // colour editor edits the left one.
  void ChooseColoursFor(const Document& document);

  // Exchanges the left and right colours, numbers and 32-bit colours alike.
  void SwapColours();

  // For a true-colour picture whose palette is locked, the two 32-bit colours
  // become the nearest locked colours (the see-through colour number skipped),
  // each keeping its alpha. Other pictures change nothing.
  void SnapToLockedColours(const Document& document);
};

}  // namespace qrl
