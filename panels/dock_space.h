#pragma once
#include <string>

#include "panels/dock_layout.h"

namespace qrl {

// Registers the "[Dock][Main]" section of the layout file with the current
// Dear ImGui context: reading it fills the layout, writing it takes the
// layout's text, and clearing the settings forgets the arrangement.
void InstallDockSettings(DockLayout* layout);

// True for the names of the panels the default arrangement docks.
bool IsDefaultPanelName(const std::string& name);

}  // namespace qrl
