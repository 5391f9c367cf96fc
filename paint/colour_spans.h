#pragma once
#include <cstdint>
#include <vector>

#include "base/colour_span.h"
#include "base/span.h"
#include "base/rgb.h"

namespace qrl {

class Document;
class UndoStack;
class Selection;

enum class PaintMode : int32_t { Colour = 0, Shade = 1, Cycle = 2, Behind = 3, Blend = 4, Smear = 5 };
enum class PaintTexture : int32_t { None = 0, Paper = 1, Canvas = 2, Chalk = 3 };

// What span painting reads of the stroke's settings.
struct PaintOptions {
  PaintMode mode = PaintMode::Colour;
  int32_t step = 1;  // -1 with the second button
  int32_t rangeLow = 0;
  int32_t rangeHigh = 0;
  const uint8_t* stencil = nullptr;       // 256 bytes, non-zero = protected; null while off
  const Selection* selection = nullptr;   // null when nothing is selected
  const std::vector<Rgb>* palette = nullptr;
  int32_t blendStrength = 50;
  uint32_t firstTrueColour = 0xFFFFFFFFu;
  uint32_t secondTrueColour = 0xFF000000u;
  PaintTexture texture = PaintTexture::None;
  double coverage = 1.0;
};

// One colour span a span, in order, with the colour, blend -1, no rgb flag and
// full strength.
void SpansToColourSpans(const std::vector<Span>& spans, int32_t colour, std::vector<ColourSpan>& out);

// Wraps the spans round a width x height picture, for seamless tiles: rows and
// columns outside come back in from the other side. Nothing when every span lies
// inside already.
void WrapColourSpans(std::vector<ColourSpan>& spans, int32_t width, int32_t height);

// Writes final spans into the active layer inside the open undo stroke,
// clipped to the picture. False when the layer is locked, or when a true-colour
// picture's layer lacks its 32-bit plane; true otherwise, also for no spans.
bool FillColourSpans(Document& doc, UndoStack& undo, const std::vector<ColourSpan>& spans);

// Draws final spans into the tool-preview overlay instead of the layer.
void PreviewColourSpans(Document& doc, const std::vector<ColourSpan>& spans);

}  // namespace qrl
