#pragma once
#include <cstdint>

namespace qrl {

// A canvas tool: a number from 0 to 20 (kToolCount tools).
using Tool = int32_t;
constexpr int32_t kToolCount = 21;

// One row of the tool table: the name (also the undo label of the tool's
// strokes), the shortcut as shown to the user and the icon glyph (one code
// point of the icon font, UTF-8).
struct ToolRow {
  const char* name;
  const char* shortcut;
  const char* glyph;
};

// The table row of a tool; a number outside 0..20 gets the row "Unknown
// tool" with no shortcut and no icon.
const ToolRow& ToolInfo(Tool tool);

// The groups the stroke code works by.
// Freehand, dotted freehand and airbrush: one undo stroke from press to release.
inline bool IsFreehandTool(Tool t) { return t >= 0 && t <= 2; }
// Line and the rectangle, circle and ellipse tools: painted once at the release.
inline bool IsLineOrShapeTool(Tool t) { return t == 3 || (t >= 5 && t <= 10); }
// Filled rectangle, circle, ellipse and polygon: they take the fill kind.
inline bool IsFilledTool(Tool t) { return t == 6 || t == 8 || t == 10 || t == 12; }
inline bool IsPolygonTool(Tool t) { return t == 11 || t == 12; }
inline bool IsCurveTool(Tool t) { return t == 4; }
// Pick colour, pick up brush, the two selections and the magic wand.
inline bool IsNonPaintingTool(Tool t) { return (t >= 14 && t <= 17) || t == 20; }
inline bool IsTextTool(Tool t) { return t == 18; }
inline bool IsPointerTool(Tool t) { return t == 19; }

}  // namespace qrl
