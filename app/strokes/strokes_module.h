#pragma once
// The picture tools' strokes: a press, every frame the button stays held,
// the release and Escape on a picture canvas, the polygon and curve that
// wait for more clicks, the stroke handed to the macro recorder, the tool
// preview drawn into the document's preview planes once a frame, and the
// drags of an object layer's objects (move, stretch, turn, pose). The tools'
// own state (the current tool, colours, the stroke under way) is `tools`,
// and what the editing commands keep between calls is `edit`; every edit
// goes through the session's undo stack. It registers the picture tools and
// hands the mouse on a canvas to the tool table for either surface.
#include <cstdint>
#include <string>
#include <vector>

#include "app/edit_state.h"
#include "app/paint_tools.h"
#include "base/colour_span.h"
#include "base/point.h"
#include "base/rgb.h"
#include "document/layer_object.h"
#include "paint/colour_spans.h"

namespace qrl {

struct CanvasTool;
class FilterModule;
class MachineModule;
class ModuleContext;
class PictureExtrasModule;
class PictureModule;
class SelectionModule;
struct Session;
struct View;

class StrokeModule {
 public:
  // Reaches the canvases, the status line, the macro recorder and the canvas
  // tools' steps through the context. Made before the other modules, which
  // take its `tools` and `edit`; the modules it works with that are made
  // after it come through Connect.
  explicit StrokeModule(ModuleContext& context) : context_(context) {}
  StrokeModule(const StrokeModule&) = delete;
  StrokeModule& operator=(const StrokeModule&) = delete;

  // The modules made after this one that the strokes work with, handed over
  // by the life cycle once they are made, before any stroke: the picture
  // module (an object drag's edits), the selection (its floating pixels and
  // transform dragged), the filters (no stroke under an open Filter window),
  // the picture extras (the animated brush) and the machines (the cell
  // rules a stroke keeps, the clash fixer's own preview).
  void Connect(PictureModule& picture, SelectionModule& selection, FilterModule& filters,
               PictureExtrasModule& pictureExtras, MachineModule& machines);
  // Adds the picture tools and a picture stroke's shared steps to the
  // context's tool table (app/tools/canvas_tools.cpp), bound to this module
  // and those it was connected to; the life cycle asks once Connect is done.
  void RegisterTools(ModuleContext& context);

  // The mouse on a canvas, as the canvas window hands it on (and the tests
  // drive it): a press in `view` at a canvas pixel, each later position while
  // the button is held, and the release. Each goes to the shared steps of the
  // surface the stroke's canvas shows and from there to the current tool's
  // object.
  void PressTool(View* view, int32_t x, int32_t y, bool right);
  void DragTool(int32_t x, int32_t y);
  void ReleaseTool();
  // The picture tool object of a tool number (Freehand's for a number outside
  // the table).
  const CanvasTool& CanvasToolFor(Tool tool) const;

  // A press of button 0 (left) or 1 (right) at a picture pixel; every frame
  // the button stays held; the release; the stroke into the macro recorded.
  void BeginStroke(View* view, int32_t x, int32_t y, bool rightButton);
  void UpdateStroke(int32_t x, int32_t y);
  void EndStroke();
  void RecordStroke();
  // Escape: abandons an open stroke (its pixels come back, no step remains),
  // an object drag (the object back as at the press, no step), a curve
  // waiting for its bend, a polygon and the lasso.
  void CancelStroke();
  // The stroke alone (its pixels, a dragged floating selection, an object
  // drag), as Escape abandons it; also when its view closes.
  void AbandonStroke();
  // Escape, Enter (either) and Backspace while a curve waits for its bend or
  // a polygon is under way: Escape drops them, Enter finishes the polygon,
  // Backspace removes its last corner (one corner left: the polygon goes).
  // False when the key is not theirs now.
  bool PendingShapeKey(int32_t key);
  // The polygon tools' click, and the ends of a polygon and of a curve.
  void PolygonClick(View* view, int32_t x, int32_t y, bool rightButton);
  void FinishPolygon();
  void FinishCurve(Point bend);

  // The paint options of a stroke on the view's session with a button;
  // `palette` receives the shown colours the options point at.
  PaintOptions CurrentPaintOptions(const View* view, bool rightButton, std::vector<Rgb>& palette) const;
  // Paints a tool's spans on the view's picture (wrapped, blended, written):
  // into the open stroke without a label, else as one undo step of that name.
  bool PaintSpans(View* view, const std::vector<ColourSpan>& spans, bool rightButton, const std::string* label);

  // Once a frame: what a line, shape, curve, polygon, brush stamp or the
  // lifted pixels would paint, written into the document's preview planes
  // (app/strokes/tool_preview.cpp). A release the canvas did not see ends
  // the stroke here, and a tool change drops a polygon or curve under way.
  void UpdateToolPreview();

  // Object drags (app/strokes/object_drag.cpp): a press on an object (of any
  // shown object layer with `anyLayer`, else of the active one) or on a
  // handle of the selected one; false when nothing was hit. Every frame of
  // the drag edits the object from its state at the press, merged into one
  // step.
  bool BeginObjectDrag(Session* session, View* view, int32_t x, int32_t y, bool anyLayer);
  void UpdateObjectDrag(int32_t x, int32_t y);
  // Ends an object drag as if it never happened: its step taken back.
  void AbandonObjectDrag(Session* session);
  // Starts a pose drag of part `part` of the model object `object` of the
  // active layer; false (nothing started) for anything else.
  bool BeginPoseDrag(Session* session, int32_t object, int32_t part);
  // The handle box of an object as drawn (centre, half-width, half-height in
  // picture pixels), before its turn, which the handles then take about the
  // centre; false when it draws nothing.
  bool TextLayerRect(const LayerObject& object, double& cx, double& cy, double& halfW, double& halfH);

  PaintTools tools;  // the tool, the drawing colours, the stroke under way (app/paint_tools.h)
  EditState edit;    // the object picked, recent colours, the clipboard, the tile brush (app/edit_state.h)

 private:
  ModuleContext& context_;
  PictureModule* picture_ = nullptr;
  SelectionModule* selection_ = nullptr;
  FilterModule* filters_ = nullptr;
  PictureExtrasModule* pictureExtras_ = nullptr;
  MachineModule* machines_ = nullptr;
};

}  // namespace qrl
