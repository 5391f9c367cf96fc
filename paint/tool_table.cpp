#include "paint/tool_table.h"

#include <ostream>

namespace qrl {

namespace {

// A filled variant shares the icon of its outline tool.
constexpr ToolRow kTools[kToolCount] = {
    {"Freehand", "D", "\xEE\x87\xB9"},                 // U+E1F9
    {"Dotted freehand", "S", "\xEE\x8D\x85"},          // U+E345
    {"Airbrush", "A", "\xEE\x92\x95"},                 // U+E495
    {"Line", "V", "\xEE\x94\x9D"},                     // U+E51D
    {"Curve", "Q", "\xEE\x8E\x8B"},                    // U+E38B
    {"Rectangle", "R", "\xEE\x85\xA7"},                // U+E167
    {"Filled rectangle", "Shift+R", "\xEE\x85\xA7"},   // U+E167
    {"Circle", "C", "\xEE\x81\xB6"},                   // U+E076
    {"Filled circle", "Shift+C", "\xEE\x81\xB6"},      // U+E076
    {"Ellipse", "E", "\xEE\x9A\xB2"},                  // U+E6B2
    {"Filled ellipse", "Shift+E", "\xEE\x9A\xB2"},     // U+E6B2
    {"Polygon", "W", "\xEE\x94\xAB"},                  // U+E52B
    {"Filled polygon", "Shift+W", "\xEE\x94\xAB"},     // U+E52B
    {"Fill", "F", "\xEE\x8B\xA6"},                     // U+E2E6
    {"Pick colour", ",", "\xEE\x84\xBB"},              // U+E13B
    {"Pick up brush", "B", "\xEE\x85\x8E"},            // U+E14E
    {"Select rectangle", "M", "\xEE\x87\x8B"},         // U+E1CB
    {"Select lasso", "L", "\xEE\x87\x8E"},             // U+E1CE
    {"Text", "Shift+T", "\xEE\x86\x98"},               // U+E198
    {"Pointer", "P", "\xEE\x84\x9F"},                  // U+E11F
    {"Magic wand", "Shift+M", "\xEE\x8D\x97"},         // U+E357
};

}  // namespace

const ToolRow& ToolInfo(Tool tool) {
  // A number from a damaged settings file or a script never reads past the table.
  static constexpr ToolRow kUnknown = {"Unknown tool", "", ""};
  const int32_t n = ToolNumber(tool);
  return n >= 0 && n < kToolCount ? kTools[n] : kUnknown;
}

std::optional<Tool> ToolByName(std::string_view name) {
  for (int32_t n = 0; n < kToolCount; ++n)
    if (name == kTools[n].name) return Tool(n);
  return std::nullopt;
}

const std::vector<std::string>& ToolNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const ToolRow& row : kTools) list.emplace_back(row.name);
    return list;
  }();
  return names;
}

std::ostream& operator<<(std::ostream& out, Tool tool) { return out << ToolNumber(tool); }

void PrintTo(Tool tool, std::ostream* out) { *out << ToolInfo(tool).name << " (" << ToolNumber(tool) << ")"; }

}  // namespace qrl
