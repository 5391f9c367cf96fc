// The refusal while a tool press is held (commands/app/command_parts.h).
#include <string>

#include "commands/app/command_parts.h"
#include "app/paint_tools.h"

namespace qrl::appcmd {

std::string DrawingRefusal(const PaintTools& tools) { return tools.DrawingRefusal(); }

}  // namespace qrl::appcmd
