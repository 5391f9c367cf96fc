#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/brush_transform.h"
#include "app/maps/map_strokes.h"
#include "app/strokes/object_drag.h"
#include "app/selection/text_brush.h"
#include "base/point.h"
#include "paint/stroke_painting.h"

namespace qrl {

class Document;
struct CanvasHead;
struct Session;
struct View;

// What the painting tools share: the current tool, the two drawing colours
// and the stroke under way on a canvas. The strokes module holds one (StrokeModule::tools);
// the tools, the Tools and Palette windows and the canvas windows read and set it.
struct PaintTools {
  Tool tool = Tool::Freehand;  // the current tool
  // The left- and right-button colours: colour numbers, and for true-colour
  // pictures 32-bit colours (red in the low byte, alpha in the high one).
  int32_t leftColour = 1, rightColour = 0;
  uint32_t leftRgba = 0xFFFFFFFFu, rightRgba = 0;
  int32_t editSlot = 1;  // the palette slot the colour editor edits

  // The rest of the tool settings a stroke reads (brush, paint mode, fill,
  // symmetry, ...); its tool and colour fields are not read: Settings() takes
  // them from the fields above.
  PaintSettings paint;
  int32_t brushVersion = 1;     // raised whenever the brush changes
  // The magic wand, as the Tools window shows it: how far a colour may be
  // from the clicked one (per cent, used clamped to 0..100), whether only
  // pixels joined to the clicked one are taken, and whether it looks at what
  // the visible layers show together rather than the active layer alone.
  int32_t wandTolerance = 0;
  bool wandJoined = true, wandAllLayers = false;
  bool cellGrid = true, showClashes = true;  // the attribute-cell overlays

  // A paint stroke or drag in progress on a canvas, its canvas and its button
  // (0 left, 1 right), and its press point, the point painted to last and the
  // latest point.
  bool strokeActive = false;
  View* strokeView = nullptr;
  int32_t strokeButton = 0;
  bool shiftHeld = false, altHeld = false;  // the modifier keys, as the canvas saw them this frame
  bool doubleClick = false;                 // the press is a double-click
  int32_t hoveredHandle = -1;               // the transform handle under the pointer this frame
  Point strokeStart, strokePrevious, strokeCurrent;
  double strokeTime = 0;            // interface time of the last airbrush spray
  std::vector<Point> lassoPoints;   // the select lasso's points
  int32_t selectMode = 0;           // 0 replace, 1 add, 2 take away, 3 keep the overlap
  PixelPerfectStroke pixelPerfect;  // the pixel-perfect freehand filter
  Airbrush airbrush;

  // The curve waiting for its bending click, and the polygon under way. They
  // last across frames, so they name their view by its id (App::FindView):
  // a view closed meanwhile is then simply not found.
  struct PendingCurve {
    bool on = false;
    int32_t viewId = 0;
    int32_t button = 0;
    Point start, end, bend;  // bend: the pointer's last pixel seen in the curve's view
  } curve;
  struct PendingPolygon {
    bool on = false;
    int32_t viewId = 0;
    int32_t button = 0;
    std::vector<Point> points;
    Point pointer;  // the pointer's last pixel seen in the polygon's view
  } polygon;

  // The stroke captured for the macro being recorded.
  struct MacroStroke {
    bool on = false;
    Tool tool = Tool::Freehand;
    int32_t button = 0;
    int32_t colour = 0;
    std::vector<Point> points;
  } macroStroke;
  static constexpr size_t kMacroPointLimit = 100000;
  bool replayingStroke = false;

  // A press on an object layer's empty spot asks for the object-layer paint
  // choice; the window that offers it clears the request.
  bool objectPaintChoice = false;

  // Where the Text dialog was asked to open: a view (by id) and a picture point.
  int32_t textViewId = 0;
  Point textAt;
  TextSettings textSettings;  // the Text dialog's settings
  ObjectDrag objectDrag;      // an object moved or stretched on the canvas
  MapStroke mapStroke;        // a painting stroke on a tile map (app/maps/map_strokes.h)
  BrushTransform brushTransform;  // the Transform brush dialog

  // The tool preview: the key of what the previewing document shows.
  uint64_t previewKey = 0;

  // The settings of a stroke now: `paint` with the current tool and colours.
  PaintSettings Settings() const;

  // The colours a picture newly shown starts with: the brightest colour of
  // its first palette set that is not see-through draws (colour 0 when there
  // is none), the see-through colour is the right-button colour, and the
  // colour editor edits the left one.
  void ChooseColoursFor(const CanvasHead& document);

  // The one refusal of what must not run while a press is held (the layer,
  // selection, map and conversion commands): empty when none is held.
  std::string DrawingRefusal() const;
  // Whether a press is held on `view`; the canvas of the press held, or null
  // when none is (or its view shows none).
  bool StrokeOn(const View& view) const { return strokeActive && strokeView == &view; }
  Session* StrokeSession() const;

  // Exchanges the left and right colours, numbers and 32-bit colours alike.
  void SwapColours();

  // The left colour moves `delta` places through a palette of `colours`
  // (wrapping at either end), and the colour editor follows it.
  void StepLeftColour(int32_t delta, int32_t colours);

  // For a true-colour picture whose palette is locked, the two 32-bit colours
  // become the nearest locked colours (the see-through colour number skipped),
  // each keeping its alpha. Other pictures change nothing.
  void SnapToLockedColours(const Document& document);
};

}  // namespace qrl
