// The Magic wand: a click selects the pixel and those like it through the
// "select.wand" command, with the Tools window's settings.
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/tools/canvas_tool.h"
#include "commands/command_line.h"
#include "commands/registry.h"

namespace qrl {

namespace {

// Turns a click into one line of command text and runs it through the registry. The press handler
// only gathers the point, the wand settings and the held keys; the selecting itself is left to the
// command, whose message goes to the status line.
constexpr char kHelpWand[] =
    "Click a pixel: it and the pixels like it are selected. Shift+click adds, Alt+click takes away.\n"
    "Select > Select the left colour selects a colour everywhere.";

void PressWand(const PictureToolReach& r, const ToolEvent& e) {
  PaintTools& tools = r.tools;
  StartStrokeAt(tools, e);
  const bool shift = tools.shiftHeld, alt = tools.altHeld;
  // Both keys are tested before either alone, as Shift+Alt would otherwise count as plain "add".
  // All values travel as text, since they are joined into a command line.
  cmd::ArgMap args{{"x", std::to_string(e.point.x)},
                   {"y", std::to_string(e.point.y)},
                   {"tolerance", std::to_string(tools.wandTolerance)},
                   {"joined", tools.wandJoined ? "true" : "false"},
                   {"layers", tools.wandAllLayers ? "visible" : "active"},
                   {"mode", shift && alt ? "overlap" : shift ? "add" : alt ? "take away" : "replace"}};
  const cmd::Result result = r.context.Registry().RunLine(cmd::FormatLine("select.wand", args));
  // An empty message leaves the status line as it was.
  if (!result.message.empty()) r.context.SetStatus(result.message);
  tools.strokeView = nullptr;
}

}  // namespace

CanvasTool MagicWandTool(const PictureToolReach& reach) {
  CanvasTool t = ToolActingAtPress(Tool::MagicWand, Reaching<PressWand>(reach));
  t.paints = false;
  t.options = ToolOptions::MagicWand;
  t.help = kHelpWand;
  return t;
}

}  // namespace qrl
