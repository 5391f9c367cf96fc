// The current brush's operations. See app/brush_actions.h.
#include "app/brush_actions.h"

#include <algorithm>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/module.h"
#include "app/selection/selection_module.h"
#include "app/picture_extras/animation_windows.h"

namespace qrl {

// Replaces the brush and raises the version in one step. The rise takes an animated brush out of
// force, since TurnBrush uses its cels only while their generation equals this number.
void SetCurrentBrush(PaintTools& tools, Brush brush) {
  tools.paint.brush = std::move(brush);
  ++tools.brushVersion;
}
void SetCurrentBrush(App& app, Brush brush) { SetCurrentBrush(app.strokes->tools, std::move(brush)); }

void UseBuiltInBrush(PaintTools& tools, int32_t size) {
  PaintSettings& p = tools.paint;
  // Clamped before the brush is built, so the stored size and the brush agree: 40 stores 32 and 0
  // stores 1.
  p.brushSize = std::clamp(size, 1, 32);
  SetCurrentBrush(tools, Brush::BuiltIn(p.brushShape, p.brushSize));
}
void UseBuiltInBrush(App& app, int32_t size) { UseBuiltInBrush(app.strokes->tools, size); }

bool BrushPickedUp(const PaintTools& tools) { return tools.paint.brush.ownColours; }
bool BrushPickedUp(const App& app) { return BrushPickedUp(app.strokes->tools); }

bool BrushIsBuiltIn(const PaintTools& tools) {
  const PaintSettings& p = tools.paint;
  const Brush builtIn = Brush::BuiltIn(p.brushShape, p.brushSize);
  // The handle counts too, so a built-in brush whose handle was moved no longer passes.
  return !p.brush.ownColours && p.brush.handle == builtIn.handle && p.brush.width == builtIn.width &&
         p.brush.height == builtIn.height && p.brush.pixels == builtIn.pixels;
}

void TurnBrush(const ModuleContext& context, MapModule& maps, PaintTools& tools, AnimBrush& anim, BrushTurn how) {
  // A canvas of a kind with a brush of its own (a map's tile brush) in front
  // turns that one.
  if (const Session* session = context.ActiveSession(); context.ActiveView() && session)
    if (const auto turnOwn = EditStepsOf(session->Kind()).turnBrush) {
      // The turn gets neither `tools` nor `anim`, and returning here keeps the paint brush from
      // turning as well.
      turnOwn(context, maps, *session, how);
      return;
    }
  auto turn = [how](Brush& b) {
    switch (how) {
      case BrushTurn::FlipAcross: b.FlipAcross(); break;
      case BrushTurn::FlipDown: b.FlipDown(); break;
      case BrushTurn::QuarterTurn: b.Rotate90(); break;
    }
  };
  Brush& brush = tools.paint.brush;
  // Equal numbers mean the brush hasn't been changed since the cels were last put in force. The
  // check for empty cels also keeps the remainder below from dividing by zero.
  if (!anim.cels.empty() && anim.generation == tools.brushVersion) {
    for (Brush& cel : anim.cels) turn(cel);
    // Copying a cel over the brush would replace its handle, so it is saved first.
    const BrushHandle handle = brush.handle;
    // An index past the end wraps: 4 with three cels picks cel 1.
    brush = anim.cels[anim.index % anim.cels.size()];
    brush.handle = handle;
    // Both numbers must rise together; raising only the version would make the next turn flip the
    // brush alone.
    anim.generation = ++tools.brushVersion;
    return;
  }
  turn(brush);
  ++tools.brushVersion;
}

void DoubleBrush(PaintTools& tools) {
  const Brush& b = tools.paint.brush;
  SetCurrentBrush(tools, b.Scaled(b.width * 2, b.height * 2));
}

void HalveBrush(PaintTools& tools) {
  const Brush& b = tools.paint.brush;
  // Only a brush of one pixel both ways is left alone: 1 x 6 still becomes 1 x 3.
  if (b.width < 2 && b.height < 2) return;
  SetCurrentBrush(tools, b.Scaled(std::max(1, b.width / 2), std::max(1, b.height / 2)));
}

void SetBrushHandle(PaintTools& tools, BrushHandle handle) {
  tools.paint.brush.handle = handle;
  ++tools.brushVersion;
}

void ToggleBrushOwnColours(PaintTools& tools) {
  tools.paint.ownColours = !tools.paint.ownColours;
  ++tools.brushVersion;
}

bool NudgeSelectionTransform(const ModuleContext& context, SelectionModule& selection, const PaintTools& tools,
                             int32_t dx, int32_t dy) {
  SelectionTransform& t = selection.transform;
  if (!t.on) return false;
  // True because a transform is under way, although the offsets stay put.
  if ((dx == 0 && dy == 0) || tools.strokeActive) return true;
  t.offsetX += dx;
  t.offsetY += dy;
  context.SetStatus("Moved " + std::to_string(t.offsetX) + ", " + std::to_string(t.offsetY) +
                    ". Enter applies, Escape puts it back.");
  return true;
}

bool NudgeSelection(const ModuleContext& context, SelectionModule& selection, const PaintTools& tools, int32_t dx,
                    int32_t dy) {
  Session* session = context.ActiveSession();
  if (!context.ActiveView() || !session || session->selection.Empty() || (dx == 0 && dy == 0)) return false;
  if (!selection.BeginSelectionTransform(session)) return true;  // a locked layer has said so
  // The transform has to be on before this call, which returns false otherwise.
  return NudgeSelectionTransform(context, selection, tools, dx, dy);
}

}  // namespace qrl
