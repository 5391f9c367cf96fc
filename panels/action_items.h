#pragma once
// The windows' buttons and menu items, drawn through calls that say what
// pressing them does: a Command item runs a command line through the
// registry (so a macro records it and an outside client can do it); a View
// item only changes what its own window shows (opens its popup or find bar,
// folds, picks a tab, closes a dialog without a change). The window walk
// (panels/window_walk_window_test.cpp) draws the windows with a hook here
// that is told of each item and may press it; nothing else sets the hook.
#include <imgui.h>

#include <functional>
#include <string>

#include "commands/registry.h"

namespace qrl {

class App;

namespace ui {

// Popup: a menu or popup the walk may open (WalkPopup).
enum class ItemKind : unsigned char { Command, View, Popup };

// Told of each item drawn through the calls below, with its kind, the line a
// Command item runs and whether it is enabled; true presses it (opens a
// Popup), which a disabled item ignores. Empty outside the walk.
using ItemWalk = std::function<bool(const char* label, ItemKind kind, const std::string& line, bool enabled)>;
ItemWalk& WalkHook();

// A button or menu item that runs `line` when pressed: true when it was
// pressed and the line ran (a refusal's sentence goes to the status line). A
// disabled menu item is drawn and reported but never runs.
bool CommandButton(App& app, const char* label, const std::string& line, const ImVec2& size = ImVec2(0, 0),
                   cmd::Result* result = nullptr);
bool CommandSmallButton(App& app, const char* label, const std::string& line, cmd::Result* result = nullptr);
bool CommandMenuItem(App& app, const char* label, const std::string& line, const char* shortcut = nullptr,
                     bool selected = false, bool enabled = true, cmd::Result* result = nullptr);
// The same for a line made only once the item is pressed, after it asks for
// something (a file): an empty line is a question cancelled, and runs nothing.
// `result`, when given, gets what a line run gave back (left alone when none ran).
bool CommandMenuItem(App& app, const char* label, const std::function<std::string()>& line,
                     cmd::Result* result = nullptr);
bool CommandButton(App& app, const char* label, const std::function<std::string()>& line,
                   const ImVec2& size = ImVec2(0, 0));
// A small button whose line its caller runs once that is safe (after the
// list the button is drawn in, which the line changes): true when pressed,
// and the caller then runs `line` in the same frame.
bool CommandSmallButtonLater(const char* label, const std::string& line);
bool CommandButtonLater(const char* label, const std::string& line, const ImVec2& size = ImVec2(0, 0));
// An icon button (IconButton, app/widgets.h) that runs `line` when pressed.
bool CommandIconButton(App& app, const char* id, const char* glyph, const char* label, const char* tooltip,
                       const std::string& line, bool enabled = true);
// The same that only changes what its window shows (opens its popup).
bool ViewIconButton(const char* id, const char* glyph, const char* label, const char* tooltip, bool enabled = true);
// A button whose line runs as a user's choice (app/command_invoke.h): the
// command's own invoke step asks for what the line leaves out (a file)
// before it runs, and a question given up runs nothing.
bool InvokeButton(App& app, const char* label, const std::string& line, const ImVec2& size = ImVec2(0, 0));
bool InvokeSmallButton(App& app, const char* label, const std::string& line);

// Items that change only what their own window shows; true when pressed.
bool ViewButton(const char* label, const ImVec2& size = ImVec2(0, 0));
bool ViewSmallButton(const char* label);
bool ViewMenuItem(const char* label, const char* shortcut = nullptr, bool selected = false, bool enabled = true);

// Called just before a menu's or popup's Begin (ImGui::BeginMenu,
// BeginPopup, BeginPopupContextItem with the same id, at the same place):
// lets the walk open it, as a click would, to reach the items inside.
void WalkPopup(const char* id);
// The same just before a folding section's header (ImGui::CollapsingHeader
// or TreeNode with this label): lets the walk unfold it.
void WalkSection(const char* label);

}  // namespace ui
}  // namespace qrl
