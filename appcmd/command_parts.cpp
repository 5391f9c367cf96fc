// The refusal while a tool press is held (appcmd/command_parts.h).
#include <string>

#include "appcmd/command_parts.h"
#include "app/paint_tools.h"

namespace qrl::appcmd {

std::string DrawingRefusal(const PaintTools& tools) { return tools.DrawingRefusal(); }

}  // namespace qrl::appcmd
