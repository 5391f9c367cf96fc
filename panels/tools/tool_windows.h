#pragma once
// The Tools window and the dialogs of its tools: the Text dialog, the brush
// transform dialog and the selection transform's panel.

namespace qrl {

class App;

namespace tool_windows {

// The Tools window (panels/tools/tools_panel.cpp), its Text dialog and the
// Transform brush dialog.
void DrawToolsWindow(App& app);
void DrawTextDialog(App& app);
void DrawTransformBrushDialog(App& app);
// The selection transform's settings in the Tools window
// (panels/tools/transform_panel.cpp).
void DrawTransformPanel(App& app);

}  // namespace tool_windows
}  // namespace qrl
