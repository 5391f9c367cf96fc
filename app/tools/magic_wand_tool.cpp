// The Magic wand: a click selects the pixel and those like it through the
// "select.wand" command, with the Tools window's settings.
#include "app/app.h"
#include "app/tools/canvas_tool.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

constexpr char kHelpWand[] =
    "Click a pixel: it and the pixels like it are selected. Shift+click adds, Alt+click takes away.\n"
    "Select > Select the left colour selects a colour everywhere.";

void PressWand(App& app, const ToolEvent& e) {
  StartStrokeAt(app, e);
  PaintTools& tools = app.strokes->tools;
  const bool shift = tools.shiftHeld, alt = tools.altHeld;
  cmd::ArgMap args{{"x", std::to_string(e.point.x)},
                   {"y", std::to_string(e.point.y)},
                   {"tolerance", std::to_string(tools.wandTolerance)},
                   {"joined", tools.wandJoined ? "true" : "false"},
                   {"layers", tools.wandAllLayers ? "visible" : "active"},
                   {"mode", shift && alt ? "overlap" : shift ? "add" : alt ? "take away" : "replace"}};
  const cmd::Result result = app.commands.registry.RunLine(cmd::FormatLine("select.wand", args));
  if (!result.message.empty()) app.SetStatus(result.message);
  tools.strokeView = nullptr;
}

}  // namespace

CanvasTool MagicWandTool() {
  CanvasTool t = ToolActingAtPress(Tool::MagicWand, PressWand);
  t.paints = false;
  t.options = ToolOptions::MagicWand;
  t.help = kHelpWand;
  return t;
}

}  // namespace qrl
