#pragma once
// The canvas tools as objects: what each tool does at a press on a picture
// canvas, on every frame its button stays held, at the release and at
// Escape, with the few facts the canvas, the tool preview, the macro
// recorder and the Tools window ask of it. One file holds a tool or a small
// family of alike tools; the table (app/tools/canvas_tools.cpp) lists them
// by their numbers. App::BeginStroke, UpdateStroke, EndStroke and
// CancelStroke do the steps every tool shares and hand the rest to the
// current tool's object.
#include <cstdint>
#include <string>
#include <vector>

#include "base/point.h"
#include "paint/tool_table.h"

namespace qrl {

class App;
class Document;
struct ColourSpan;
struct Layer;
struct PaintSettings;
struct Session;
struct View;

// One moment of a stroke as a tool sees it: the canvas, its picture, the
// active layer (at the press), the picture pixel, the button and the
// interface clock in seconds.
struct ToolEvent {
  View* view = nullptr;
  Session* session = nullptr;
  Document* doc = nullptr;
  const Layer* layer = nullptr;
  Point point;
  bool right = false;
  double time = 0;
};

// The pointer's shape over a canvas while the tool is current.
enum class ToolCursor { Crosshair, Arrow };

// The settings the Tools window shows under the tools for the current tool.
enum class ToolOptions { None, MagicWand, Airbrush, SelectionTransform };

// What the canvas previews while the tool's stroke is under way.
enum class ToolPreview { None, Shape, Curve, Polygon };

struct CanvasTool {
  Tool tool = Tool::Freehand;
  // A tool that paints is refused on an adjustment layer and moves objects on
  // an object layer; the others (pick, select, wand) keep working there.
  bool paints = true;
  // The Text tool places its text on an object layer where no object is hit
  // (the others ask how to paint there).
  bool placesOnObjectLayers = false;
  // The Pointer works on any layer before the layer rules apply.
  bool anyLayer = false;
  // A stroke of the tool on a picture is captured into the macro recorded.
  bool recorded = false;
  // The brush shows under the pointer, and still does during a stroke.
  bool brushFootprint = false, footprintWhileDrawing = false;
  ToolPreview preview = ToolPreview::None;
  ToolCursor cursor = ToolCursor::Crosshair;
  ToolOptions options = ToolOptions::None;
  // The Tools window's tooltip beyond the name, or null.
  const char* help = nullptr;

  // The press, after the shared steps. Sets `tools.strokeActive` for a stroke
  // that goes on while the button is held.
  void (*press)(App&, const ToolEvent&) = nullptr;
  // Every frame the button stays held and the pointer is on a picture; null
  // keeps only the current point (the canvas previews from it).
  void (*drag)(App&, const ToolEvent&) = nullptr;
  // The release. False ends the stroke there: no frame step for the animated
  // brush and no macro line.
  bool (*release)(App&, const ToolEvent&) = nullptr;
  // Escape: what the tool keeps across frames is forgotten (the stroke's own
  // undo record is put back by the App for every tool).
  void (*cancel)(App&) = nullptr;
};

// A tool whose work is done at the press (or, as the Pointer's, in the App's
// own drags): it has nothing to do while the button is held, at the release
// or at Escape.
CanvasTool ToolActingAtPress(Tool tool, void (*press)(App&, const ToolEvent&));

// The object of a tool; a value outside the table gets the Freehand's.
const CanvasTool& CanvasToolFor(Tool tool);

// ---- The tools, one function a tool (app/tools/*.cpp) ----------------------
CanvasTool FreehandTool();
CanvasTool DottedFreehandTool();
CanvasTool AirbrushTool();
CanvasTool LineOrShapeTool(Tool tool);  // Line, Rectangle to Filled ellipse
CanvasTool CurveTool();
CanvasTool PolygonTool(Tool tool);  // Polygon, Filled polygon
CanvasTool FillTool();
CanvasTool PickColourTool();
CanvasTool PickUpBrushTool();
CanvasTool SelectTool(Tool tool);  // Select rectangle, Select lasso
CanvasTool TextTool();
CanvasTool PointerTool();
CanvasTool MagicWandTool();

// Why pixel-perfect freehand, switched on, does not apply to the settings'
// Freehand strokes, as the Paint options window notes it; null when it
// applies, is off, or the tool is not Freehand (app/tools/freehand_tools.cpp).
const char* PixelPerfectNote(const PaintSettings& s);

// ---- Steps the tools share (app/tools/canvas_tools.cpp) ---------------------
// The stroke starts at the event: its view, button and three points.
void StartStrokeAt(App& app, const ToolEvent& e);
// A locked active layer refuses painting: the message, no stroke view, no
// macro line; true when refused.
bool RefusedOnLockedLayer(App& app, const ToolEvent& e);
// A coordinate wrapped into 0..size-1.
int32_t WrapInto(int32_t v, int32_t size);
// A pixel of the picture for the pick tools: wrapped when the picture wraps
// round; false outside it.
bool PickedPixel(const Document& doc, Point p, Point& out);
// The brush stamped at every symmetry copy of a point.
void StampCopies(const PaintSettings& s, const Document& doc, bool right, Point p, std::vector<ColourSpan>& out);
// A press that ends at once hands its macro capture over.
void EndsAtOnce(App& app);
// "\"name\"": a layer's name in messages.
std::string Quoted(const std::string& name);

}  // namespace qrl
