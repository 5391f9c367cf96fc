#pragma once
// The program's shell, drawn with Dear ImGui from the App: one frame of the
// whole interface, the main menu, the keyboard shortcuts, the About window,
// the Command palette and the message boxes (App::Frame runs RunFrame).

namespace qrl {

class App;

namespace shell {

// One frame: the per-frame work of every part, every window through the
// frame's ordered list, then the render pass (panels/shell/frame.cpp).
void RunFrame(App& app);
// The main menu bar (panels/shell/main_menu.cpp).
void DrawMainMenu(App& app);
// The keyboard shortcuts once a frame, before any window
// (panels/shell/shortcuts.cpp; the rules in app/shortcut_keys.h).
void DrawShortcuts(App& app);
// The About window (`app.shell.about`, panels/shell/about_window.cpp).
void DrawAbout(App& app);
// The Command palette (`app.commands.commandPalette`): nothing while it is closed
// (panels/shell/command_palette_window.cpp).
void DrawCommandPalette(App& app);
// The message box shown now, over every other window, and its answer
// (panels/shell/message_box_window.cpp).
void DrawMessageBoxes(App& app);

}  // namespace shell
}  // namespace qrl
