#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// A canvas tool. The numbers are what settings, macro lines ("paint.stroke"
// tool=...) and test hooks store, so they never change.
enum class Tool : int32_t {
  Freehand = 0,
  DottedFreehand = 1,
  Airbrush = 2,
  Line = 3,
  Curve = 4,
  Rectangle = 5,
  FilledRectangle = 6,
  Circle = 7,
  FilledCircle = 8,
  Ellipse = 9,
  FilledEllipse = 10,
  Polygon = 11,
  FilledPolygon = 12,
  Fill = 13,
  PickColour = 14,
  PickUpBrush = 15,
  SelectRectangle = 16,
  SelectLasso = 17,
  Text = 18,
  Pointer = 19,
  MagicWand = 20,
};
constexpr int32_t kToolCount = 21;

// A tool's stored number, and the tool of a number (none outside 0..20).
constexpr int32_t ToolNumber(Tool t) { return static_cast<int32_t>(t); }
constexpr std::optional<Tool> ToolFromNumber(int64_t number) {
  if (number < 0 || number >= kToolCount) return std::nullopt;
  return static_cast<Tool>(number);
}

// One row of the tool table: the name (also the undo label of the tool's
// strokes), the shortcut as shown to the user and the icon glyph (one code
// point of the icon font, UTF-8).
struct ToolRow {
  const char* name;
  const char* shortcut;
  const char* glyph;
};

// The table row of a tool; a value outside the table gets the row "Unknown
// tool" with no shortcut and no icon.
const ToolRow& ToolInfo(Tool tool);

// The tool of a name of the table (exact spelling), or none.
std::optional<Tool> ToolByName(std::string_view name);

// Every tool's name in number order: the choices of "tool.set".
const std::vector<std::string>& ToolNames();

// A tool streams as its stored number, as hooks and logs write it; test
// failures show its name and number (GoogleTest finds PrintTo).
std::ostream& operator<<(std::ostream& out, Tool tool);
void PrintTo(Tool tool, std::ostream* out);

// The groups the stroke code works by.
// Freehand, dotted freehand and airbrush: one undo stroke from press to release.
constexpr bool IsFreehandTool(Tool t) { return t == Tool::Freehand || t == Tool::DottedFreehand || t == Tool::Airbrush; }
// Line and the rectangle, circle and ellipse tools: painted once at the release.
constexpr bool IsLineOrShapeTool(Tool t) {
  return t == Tool::Line || (t >= Tool::Rectangle && t <= Tool::FilledEllipse);
}
// Filled rectangle, circle, ellipse and polygon: they take the fill kind.
constexpr bool IsFilledTool(Tool t) {
  return t == Tool::FilledRectangle || t == Tool::FilledCircle || t == Tool::FilledEllipse || t == Tool::FilledPolygon;
}
constexpr bool IsPolygonTool(Tool t) { return t == Tool::Polygon || t == Tool::FilledPolygon; }
constexpr bool IsCurveTool(Tool t) { return t == Tool::Curve; }
// Pick colour, pick up brush, the two selections and the magic wand.
constexpr bool IsNonPaintingTool(Tool t) {
  return (t >= Tool::PickColour && t <= Tool::SelectLasso) || t == Tool::MagicWand;
}
constexpr bool IsTextTool(Tool t) { return t == Tool::Text; }
constexpr bool IsPointerTool(Tool t) { return t == Tool::Pointer; }

}  // namespace qrl
