#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/dock_layout.h"

namespace qrl {

// The script console's own dock space: the arrangement of its editor and its
// Output, Problems, Variables and Call stack windows, kept in the layout file
// under "[Dock][Script]".
DockLayout& ScriptConsoleLayout();

// For the test hook: the console's tabs as last drawn (identity and screen
// box), the Options menu's title box, and the editor's word wrap and mini map.
struct ScriptConsoleView {
  std::vector<std::pair<std::string, DockRect>> tabs;
  DockRect optionsMenu;
  bool wordWrap = false, miniMap = false;
};
ScriptConsoleView ScriptConsoleLook();

}  // namespace qrl
