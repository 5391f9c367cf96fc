#pragma once
// What the Brush menu, the brush keys and the Paint options do to the current
// brush. There is one brush record, `StrokeModule::tools.paint` (the brush, the
// built-in shape and size, and the "Own colours" switch); every change raises
// `StrokeModule::tools.brushVersion` so that previews and the animated brush see it.
// Brushes have no undo.
#include <cstdint>

#include "paint/brush.h"

namespace qrl {

class App;
struct AnimBrush;
class MapModule;
class ModuleContext;
struct PaintTools;
class SelectionModule;

// Makes `brush` the current brush.
void SetCurrentBrush(PaintTools& tools, Brush brush);
void SetCurrentBrush(App& app, Brush brush);

// The built-in brush of the current shape at `size` (clamped to 1..32), which
// becomes the built-in size.
void UseBuiltInBrush(PaintTools& tools, int32_t size);
void UseBuiltInBrush(App& app, int32_t size);

// A brush picked up, pasted or made from a selection or text: one that is not
// the built-in square or disc.
bool BrushPickedUp(const PaintTools& tools);
bool BrushPickedUp(const App& app);

// The brush is exactly the built-in square or disc of the current shape and
// size, its handle in the middle: what paint.stroke's size and shape make.
bool BrushIsBuiltIn(const PaintTools& tools);

enum class BrushTurn { FlipAcross, FlipDown, QuarterTurn };

// Flips the brush across or down, or turns it a quarter clockwise; on a map
// view, the tile brush instead (MapModule::FlipMapBrushX, FlipMapBrushY and
// TurnMapBrush, with a status line when it can't turn). While the
// animated brush is in force every cel turns with it, the brush becomes the
// cel in use (its handle kept), and the animated brush stays in force.
void TurnBrush(const ModuleContext& context, MapModule& maps, PaintTools& tools, AnimBrush& anim, BrushTurn how);

// The brush at twice its width and height, or at half (integer halves, at
// least 1 pixel; nothing on a 1 x 1 brush).
void DoubleBrush(PaintTools& tools);
void HalveBrush(PaintTools& tools);

void SetBrushHandle(PaintTools& tools, BrushHandle handle);

// "Paint with the brush's own colours" on or off.
void ToggleBrushOwnColours(PaintTools& tools);

// The arrow keys while the selection transform is under way: its move
// offset grows by (dx, dy), shown in the status line. Nothing while a drag is
// under way or when both are 0. False when no transform is under way.
bool NudgeSelectionTransform(const ModuleContext& context, SelectionModule& selection, const PaintTools& tools,
                             int32_t dx, int32_t dy);

// The arrow keys with a selection and no transform: the selected pixels of the
// current layer are lifted into the selection transform and moved by (dx, dy)
// (Enter puts them down as one step, Escape back where they were). A locked
// layer says so and nothing moves. False when there is nothing to move.
bool NudgeSelection(const ModuleContext& context, SelectionModule& selection, const PaintTools& tools, int32_t dx,
                    int32_t dy);

}  // namespace qrl
