#pragma once

#include "app/dock_layout.h"

namespace qrl {

// The script console's own dock space: the arrangement of its editor and its
// Output, Problems, Variables and Call stack windows, kept in the layout file
// under "[Dock][Script]".
DockLayout& ScriptConsoleLayout();


}  // namespace qrl
