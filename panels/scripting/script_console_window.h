#pragma once

#include "app/dock_layout.h"

namespace qrl {

class App;
class ScriptModule;

// The script console's own dock space: the arrangement of its editor and its
// Output, Problems, Variables and Call stack windows, kept in the layout file
// under "[Dock][Script]".
DockLayout& ScriptConsoleLayout();

// Fires the "key" and "keyup" events for the keys that went down or up this
// frame; true when a handler claimed a key.
bool FireScriptKeys(ScriptModule& scripts);

// The script console window, drawn while it is open; `now` is the interface
// time in seconds (the checker runs once typing has rested).
void DrawScriptConsoleWindow(App& app, double now);


}  // namespace qrl
