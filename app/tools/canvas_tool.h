#pragma once
// The canvas tools as objects: what each tool does at a press on a canvas,
// on every frame its button stays held, at the release and at Escape, with
// the few facts the canvas, the tool preview, the macro recorder and the
// Tools window ask of it. One file holds a tool or a small family of alike
// tools. The tool table holds, for each surface a canvas shows (a picture, a
// tile map), the steps every stroke on it shares and one object a tool; the
// module context keeps the program's one (ModuleContext::CanvasTools), and
// each surface's module registers its own as the App is made, through the
// context's registration call for a tool (ModuleContext::AddCanvasTool): the picture
// tools the strokes module (RegisterPictureTools, app/tools/), the map tools
// the map module's strokes (RegisterMapTools, app/maps/map_strokes.cpp). A
// tool's moments are bound at registration to what they reach: the picture
// tools to the strokes, selection, picture extras and machine modules
// (PictureToolReach), the map tools to the map module's. On a picture
// StrokeModule::BeginStroke, UpdateStroke, EndStroke and CancelStroke do the
// shared steps and hand the rest to the current tool's object.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/point.h"
#include "paint/tool_table.h"

namespace qrl {

class Document;
class MachineModule;
class ModuleContext;
class PictureExtrasModule;
class SelectionModule;
class StrokeModule;
struct ColourSpan;
struct Layer;
struct PaintSettings;
struct PaintTools;
struct Session;
struct View;

// One moment of a stroke as a tool sees it: the canvas, its picture, the
// active layer (at the press; none on a map, whose layers are map layers),
// the canvas pixel, the button and the interface clock in seconds.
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

  // The moments, each bound to what its tool reaches when it was registered.
  // The press, after the shared steps. Sets `tools.strokeActive` for a stroke
  // that goes on while the button is held.
  std::function<void(const ToolEvent&)> press;
  // Every frame the button stays held and the pointer is on a picture; one
  // that does nothing keeps only the current point (the canvas previews from
  // it).
  std::function<void(const ToolEvent&)> drag;
  // The release. False ends the stroke there: no frame step for the animated
  // brush and no macro line.
  std::function<bool(const ToolEvent&)> release;
  // Escape: what the tool keeps across frames is forgotten (the stroke's own
  // undo record is put back by the strokes module for every tool).
  std::function<void()> cancel;
};

// A tool's moment bound to what the tool reaches: `Step` called with a copy
// of `reach` ahead of the moment's own arguments.
template <auto Step, typename Reach>
auto Reaching(const Reach& reach) {
  return [reach](const auto&... args) { return Step(reach, args...); };
}

// A tool whose work is done at the press (or, as the Pointer's, in the
// strokes module's own drags): it has nothing to do while the button is held,
// at the release or at Escape.
CanvasTool ToolActingAtPress(Tool tool, std::function<void(const ToolEvent&)> press);

// ---- The tool table --------------------------------------------------------
// What a canvas shows, as the tools see it: each has its own tool objects.
enum class ToolSurface : uint8_t { Picture, Map };
inline constexpr size_t kToolSurfaceCount = 2;

// The steps every stroke on a surface shares, around the current tool's
// object: the press at a canvas pixel with the left or right button, each
// pointer position while the button is held, the release, and the stroke
// abandoned (Escape, its view closing) with what it changed put back (none:
// the strokes module puts back a picture's stroke itself).
struct ToolSurfaceSteps {
  std::function<void(View*, Point, bool right)> press;
  std::function<void(Point)> drag;
  std::function<void()> release;
  std::function<void()> abandon;
};

// The tools of every surface. The program's own are registered as the App is
// made, each surface's by its own module; a plugin adds its tools to the same
// table.
class ToolTable {
 public:
  // A tool's object on a surface, replacing one registered before.
  void Add(ToolSurface surface, const CanvasTool& tool);
  void SetSteps(ToolSurface surface, const ToolSurfaceSteps& steps);
  // The object of a tool on a surface; a value outside the table, or a tool
  // the surface has no object for, gets the surface's Freehand.
  const CanvasTool& Find(ToolSurface surface, Tool tool) const;
  const ToolSurfaceSteps& Steps(ToolSurface surface) const { return steps_[size_t(surface)]; }

 private:
  std::array<std::array<CanvasTool, kToolCount>, kToolSurfaceCount> tools_{};
  std::array<ToolSurfaceSteps, kToolSurfaceCount> steps_{};
};

// The surface a session's canvas shows.
ToolSurface SurfaceOf(const Session& session);

// ---- The picture tools ------------------------------------------------------
// What the picture tools reach, bound to each of their moments: the context
// (the status line, the shown palette and layers, the commands), the strokes
// module with the tools' state it keeps (its paint and object-drag steps, the
// polygon's clicks), the selection (lifted and transformed), the picture
// extras (the animated brush, the reference images) and the machines (the
// cell rules a pixel-perfect stroke keeps).
struct PictureToolReach {
  ModuleContext& context;
  StrokeModule& strokes;
  PaintTools& tools;
  SelectionModule& selection;
  PictureExtrasModule& pictureExtras;
  MachineModule& machines;
};

// The picture tools and their shared steps (the strokes module's), added to
// the context's table; the strokes module registers them
// (StrokeModule::RegisterTools).
void RegisterPictureTools(ModuleContext& context, const PictureToolReach& reach);

// ---- The tools, one function a tool (app/tools/*.cpp) ----------------------
CanvasTool FreehandTool(const PictureToolReach& reach);
CanvasTool DottedFreehandTool(const PictureToolReach& reach);
CanvasTool AirbrushTool(const PictureToolReach& reach);
CanvasTool LineOrShapeTool(const PictureToolReach& reach, Tool tool);  // Line, Rectangle to Filled ellipse
CanvasTool CurveTool(const PictureToolReach& reach);
CanvasTool PolygonTool(const PictureToolReach& reach, Tool tool);  // Polygon, Filled polygon
CanvasTool FillTool(const PictureToolReach& reach);
CanvasTool PickColourTool(const PictureToolReach& reach);
CanvasTool PickUpBrushTool(const PictureToolReach& reach);
CanvasTool SelectTool(const PictureToolReach& reach, Tool tool);  // Select rectangle, Select lasso
CanvasTool TextTool(const PictureToolReach& reach);
CanvasTool PointerTool(const PictureToolReach& reach);
CanvasTool MagicWandTool(const PictureToolReach& reach);

// Why pixel-perfect freehand, switched on, does not apply to the settings'
// Freehand strokes, as the Paint options window notes it; null when it
// applies, is off, or the tool is not Freehand (app/tools/freehand_tools.cpp).
const char* PixelPerfectNote(const PaintSettings& s);

// ---- Steps the tools share (app/tools/canvas_tools.cpp) ---------------------
// The stroke starts at the event: its view, button and three points.
void StartStrokeAt(PaintTools& tools, const ToolEvent& e);
// A locked active layer refuses painting: the message, no stroke view, no
// macro line; true when refused.
bool RefusedOnLockedLayer(const PictureToolReach& reach, const ToolEvent& e);
// A coordinate wrapped into 0..size-1.
int32_t WrapInto(int32_t v, int32_t size);
// A pixel of the picture for the pick tools: wrapped when the picture wraps
// round; false outside it.
bool PickedPixel(const Document& doc, Point p, Point& out);
// The brush stamped at every symmetry copy of a point.
void StampCopies(const PaintSettings& s, const Document& doc, bool right, Point p, std::vector<ColourSpan>& out);
// A press that ends at once hands its macro capture over.
void EndsAtOnce(const PictureToolReach& reach);
// "\"name\"": a layer's name in messages.
std::string Quoted(const std::string& name);

}  // namespace qrl
