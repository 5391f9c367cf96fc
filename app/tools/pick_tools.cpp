// Pick colour (the colour under the pointer becomes the button's colour,
// also while dragging) and Pick up brush (the dragged box becomes the brush).
#include <algorithm>
#include <cstdio>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/tools/canvas_tool.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"

namespace qrl {

namespace {

void PressPickColour(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  StartStrokeAt(tools, e);
  // A reference image that shows there gives its colour.
  if (r.pictureExtras.PickFromReferences(*e.session, e.point.x, e.point.y, e.right)) {
    tools.strokeActive = true;
    return;
  }
  const Document& doc = *e.doc;
  Point at;
  if (PickedPixel(doc, e.point, at)) {
    const uint32_t mask = r.context.ViewLayerMask(e.view);
    int32_t& number = e.right ? tools.rightColour : tools.leftColour;
    if (doc.IsTrueColour()) {
      const uint32_t colour = doc.FlattenCurrentFrameRgba(mask)[size_t(at.y) * doc.width + at.x];
      (e.right ? tools.rightRgba : tools.leftRgba) = colour;
      const std::vector<Rgb> shown = r.context.ShownPalette(e.view);
      int64_t best = -1;
      for (size_t i = 0; i < shown.size(); ++i) {
        const int64_t dr = int64_t(shown[i].r) - (colour & 0xFF), dg = int64_t(shown[i].g) - ((colour >> 8) & 0xFF),
                      db = int64_t(shown[i].b) - ((colour >> 16) & 0xFF);
        const int64_t d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
          best = d;
          number = int32_t(i);
        }
      }
    } else {
      number = doc.ColourAt(at.x, at.y, mask);
    }
    tools.editSlot = number;
  }
  tools.strokeActive = true;
}

// While dragging only the colour number follows the pointer.
void DragPickColour(const PictureToolReach& r, const ToolEvent& e) {
  Point at;
  if (!PickedPixel(*e.doc, e.point, at)) return;
  int32_t& number = e.right ? r.tools.rightColour : r.tools.leftColour;
  number = e.doc->ColourAt(at.x, at.y, r.context.ViewLayerMask(e.view));
  r.tools.editSlot = number;
}

bool ReleasePickColour(const ToolEvent&) { return true; }

// The box is taken at the release.
void PressPickUp(const PictureToolReach& r, const ToolEvent& e) {
  StartStrokeAt(r.tools, e);
  r.tools.strokeActive = true;
}

void KeepPointPick(const ToolEvent&) {}

// The box from the press to the release (either corner order) of the active
// layer becomes the brush, or, when an animated pick-up was asked for, the
// box of every frame from this one round becomes the animated brush. Either
// way Freehand becomes the tool.
bool ReleasePickUp(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  const Document& doc = *e.doc;
  const IntRect box{std::min(tools.strokeStart.x, tools.strokeCurrent.x),
                    std::min(tools.strokeStart.y, tools.strokeCurrent.y),
                    std::max(tools.strokeStart.x, tools.strokeCurrent.x),
                    std::max(tools.strokeStart.y, tools.strokeCurrent.y)};
  IntRect picked = box;
  AnimBrush& anim = r.pictureExtras.animation.animBrush;
  std::vector<Brush> cels;
  if (anim.armed) cels = Brush::PickUpFrames(doc, doc.currentLayer, picked, doc.currentFrame, doc.FrameCount());
  anim.armed = false;
  tools.paint.brush = cels.empty() ? Brush::PickUp(doc, doc.currentLayer, box) : cels.front();
  ++tools.brushVersion;
  char text[200];
  if (!cels.empty()) {
    anim.cels = std::move(cels);
    anim.index = 0;
    anim.generation = tools.brushVersion;
    std::snprintf(text, sizeof text,
                  "Picked up a %d-frame animated brush (%d x %d). It moves on a frame with each stamp.",
                  int(anim.cels.size()), tools.paint.brush.width, tools.paint.brush.height);
    r.context.SetStatus(text);
    tools.tool = Tool::Freehand;
    return false;
  }
  std::snprintf(text, sizeof text,
                "Picked up a %d x %d brush. X, Y and Z flip and rotate it; full stop returns to the built-in brush.",
                tools.paint.brush.width, tools.paint.brush.height);
  r.context.SetStatus(text);
  tools.tool = Tool::Freehand;
  return true;
}

void CancelPick() {}

}  // namespace

CanvasTool PickColourTool(const PictureToolReach& reach) {
  CanvasTool t;
  t.tool = Tool::PickColour;
  t.paints = false;
  t.press = Reaching<PressPickColour>(reach);
  t.drag = Reaching<DragPickColour>(reach);
  t.release = ReleasePickColour;
  t.cancel = CancelPick;
  return t;
}

CanvasTool PickUpBrushTool(const PictureToolReach& reach) {
  CanvasTool t;
  t.tool = Tool::PickUpBrush;
  t.paints = false;
  t.recorded = true;
  t.press = Reaching<PressPickUp>(reach);
  t.drag = KeepPointPick;
  t.release = Reaching<ReleasePickUp>(reach);
  t.cancel = CancelPick;
  return t;
}

}  // namespace qrl
