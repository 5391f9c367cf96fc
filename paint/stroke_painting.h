#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/point.h"
#include "base/rgb.h"
#include "base/span.h"
#include "paint/brush.h"
#include "paint/colour_spans.h"
#include "paint/stroke_points.h"
#include "paint/tool_table.h"

namespace qrl {

class Document;
class UndoStack;
class Selection;

// The tool settings a stroke reads: the drawing colours, the brush and the
// Paint options. The application holds one for the life of the process; the
// defaults are those it starts with.
struct PaintSettings {
  Tool tool = Tool::Freehand;
  int32_t leftColour = 1, rightColour = 0;
  uint32_t leftRgba = 0xFFFFFFFFu, rightRgba = 0;
  Brush brush = Brush::BuiltIn(1, 1);
  int32_t brushShape = 1, brushSize = 1;  // the built-in brush
  bool ownColours = true;                 // "Own colours"
  PaintMode mode = PaintMode::Colour;
  int32_t rangeFrom = 0, rangeTo = 15;    // colour range "From" and "to"
  int32_t fillKind = 0;                   // 0 solid, 1 gradient, 2 pattern
  int32_t gradientKind = 1, gradientDither = 1;
  int32_t symmetryMode = 0, symmetryCopies = 6;
  int32_t sprayRadius = 8;
  bool softSpray = false;
  int32_t blendStrength = 50;             // per cent
  int32_t blendFrom = 90, blendTo = 10;   // the Blend gradient's strengths, per cent
  PaintTexture texture = PaintTexture::None;
  int32_t coverage = 50;                  // per cent
  int32_t smoothEdges = 0;                // per cent, 0 off
  bool pixelPerfect = false;
};

// The value a tool paints with: -2 (left) or -3 (right) in a true-colour
// picture, else the colour number clamped into the first palette.
int32_t ToolColourIndex(const PaintSettings& settings, const Document& doc, bool rightButton);

// The paint options of one stroke. `palette` is the shown palette, which must
// outlive the options; `stencil` (256 flags) is null while off; an empty
// selection counts as none.
PaintOptions MakePaintOptions(const PaintSettings& settings, const Document& doc, bool rightButton,
                              const std::vector<Rgb>& palette, const uint8_t* stencil, const Selection* selection);

// The symmetry of a stroke round the picture's centre.
StrokeSymmetry SymmetryFor(const PaintSettings& settings, const Document& doc);

// The picture's rectangle widened on every side by `margin` (a brush's size),
// which every stroke and shape is clipped to before its spans are built.
IntRect PictureClip(const Document& doc, int64_t margin);

// Appends the colour spans that fill an area with the current fill kind:
// solid, the brush tiled from picture pixel 0,0 (pattern), or a gradient
// (radial ones start at `origin`; in Blend mode the ramp runs over the two
// Blend strengths, 5..95, carried in each span's blend). Only the part inside
// the picture is built.
void FillSpans(const PaintSettings& settings, const Document& doc, const std::vector<Span>& spans, Point origin,
               int32_t value, std::vector<ColourSpan>& out);

// Rewrites final spans for a picture's colour-cell rules; may be empty.
using SpanHook = std::function<void(std::vector<ColourSpan>& spans)>;

// Paints a tool's colour spans: wrapped round the edges when the picture
// wraps (`wrap`), through the paint modes, the cell hook, then written. With
// a label, one undo step of that name; without, into the stroke already open.
// False when the layer refuses the write (locked).
bool PaintSpans(Document& doc, UndoStack& undo, const std::vector<ColourSpan>& spans, const PaintOptions& options,
                bool wrap, const SpanHook& cellHook, const std::string* label);

// The stamp of the brush used at a scale: a copy of the current brush at 1,
// else the built-in brush at `scale` times its size.
Brush BrushAtScale(const PaintSettings& settings, int32_t scale);
// Stamps `brush` along `spans` (or copies them as colour spans for a plain
// 1 x 1 brush), appending to `out`.
void StampAlong(const Brush& brush, const std::vector<Span>& spans, int32_t value, bool useOwnColours,
                std::vector<ColourSpan>& out);
// True when a brush of the given scale paints its own colours.
bool UsesOwnColours(const PaintSettings& settings, int32_t scale);

// The freehand segment from `previous` to `current` at `scale` (1 normally;
// larger when edges are smoothed), for every symmetry copy. The lines are
// clipped to the picture (scaled) widened by the brush, so a pointer far
// outside the picture costs no more than the picture.
void StrokeSegmentSpans(const PaintSettings& settings, const Document& doc, bool rightButton, Point previous,
                        Point current, int32_t scale, std::vector<ColourSpan>& out);

// A pixel-perfect freehand stroke: the L-corner filter with the saved pixels
// of its last point. Reset it at each press.
struct PixelPerfectStroke {
  PixelPerfectCorners corners;
  std::vector<ColourSpan> saved;
  void Reset() {
    corners.Reset();
    saved.clear();
  }
  // One point of the stroke, painted into the stroke open on `undo`.
  void Step(Document& doc, UndoStack& undo, const PaintSettings& settings, const PaintOptions& options,
            bool rightButton, Point p, bool wrap, const SpanHook& cellHook);
};

// The airbrush: a seeded random state the caller may fix, and the fraction
// of a dot carried between frames.
struct Airbrush {
  uint32_t seed = 12345;
  float carry = 0;
  // A press at (x, y): stirs the seed and makes the first call lay one dot.
  void Press(int32_t x, int32_t y);
  // The dots due after `seconds`: 20 x radius + 30 a second.
  int32_t DotsDue(int32_t radius, double seconds);
  // Appends the brush stamps of the dots due after `seconds` round `at`,
  // for every symmetry copy.
  void Spray(const PaintSettings& settings, const Document& doc, bool rightButton, Point at, double seconds,
             std::vector<ColourSpan>& out);
};

}  // namespace qrl
