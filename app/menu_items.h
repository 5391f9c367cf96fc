#pragma once
// The main menu bar as data: every menu's entries with their labels, shortcut
// texts, whether they can be chosen now, their ticks, tooltips and actions,
// worked out from the App's state. Nothing here needs a window: the menu bar
// (panels/shell/main_menu.cpp) draws this table each frame, and tests walk it on an App
// without one.
//
// An entry whose action belongs to a part of the program that this build does
// not have yet stays in its menu, disabled, with the reason as its tooltip
// (`missing`). An entry whose action is a registered command runs its command
// line through the registry (so a macro records it) and can be chosen only
// when the command's ready check allows; it waits, naming the command, while
// the registry lacks it. Every entry of the program's own menus runs a
// command line (the menu walk in app/menu_commands_test.cpp checks it);
// `action` is how the bar starts it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/registry.h"
#include "paint/tool_table.h"

namespace qrl {

class App;
class ModuleContext;
struct View;

using MenuAction = std::function<void(App&)>;

struct MenuEntry {
  enum class Kind { Item, Separator, Submenu, Text, Fields };
  Kind kind = Kind::Item;
  std::string label;
  std::string shortcut;   // shown beside the label; the keys are app/shortcut_keys.cpp's
  uint32_t icon = 0;      // code point of the icon font's glyph, 0 for none
  bool ready = true;      // the entry's own condition holds now
  bool checkable = false; // shows a tick when `ticked`
  bool ticked = false;
  std::string tooltip;
  std::string missing;    // not empty: the action is not in this build, and why
  MenuAction action;      // empty exactly when `missing` is set (Item only)
  std::vector<MenuEntry> children;  // Submenu only
  std::string id;         // Dear ImGui id when labels may repeat; empty: the label
  std::string command;    // the command line the entry runs, when it runs one
  // Fields only: whole numbers edited in place, each an argument of `command`
  // by its name, held to fieldMin..fieldMax; the line runs with them whenever
  // one changes (FieldsLine).
  std::vector<std::pair<std::string, int32_t>> fields;
  int32_t fieldMin = 0, fieldMax = 0;

  bool Enabled() const { return ready && missing.empty(); }
};

struct Menu {
  std::string name;
  std::vector<MenuEntry> entries;
};

// The program's own menus in the bar's order: File, Edit, Tiles, Select, Brush,
// Image, View, Layer, Window, Help. (Plugins is drawn by its own part after
// Window.)
std::vector<Menu> MainMenus(App& app);
// A Fields entry's command line with `values` in place of its fields' own.
std::string FieldsLine(const MenuEntry& entry, const std::vector<int32_t>& values);
// Runs a command line; a refusal shows in a warning box with `caption`, the
// reason alone (without the command's title before it).
void RunLineWithWarningBox(App& app, const std::string& line, const std::string& caption);
// The refusal `result` of the command `command`, if it is one, shown so.
void ShowRefusalInWarningBox(const ModuleContext& context, std::string_view command, const cmd::Result& result,
                             const std::string& caption);
// Their names in that order, and one of them alone by its place among them
// (the menu bar makes only the menu that is open).
inline constexpr std::array<const char*, 10> kMainMenuNames = {"File",  "Edit", "Tiles", "Select", "Brush",
                                                               "Image", "View", "Layer", "Window", "Help"};
Menu MainMenu(App& app, size_t index);

// The first entry of the named menu whose label is `label` (or starts with it
// when `prefix`), looked for in submenus too; null when none.
const MenuEntry* FindMenuEntry(const std::vector<Menu>& menus, std::string_view menu, std::string_view label,
                               bool prefix = false);

// Runs an entry's action as choosing it would (the Plugins menu's too),
// whatever its condition (the action checks what it needs); an entry waiting
// for its part of the program shows why in the status line instead. False
// when there is no such entry.
bool RunMenuEntry(App& app, std::string_view menu, std::string_view label, bool prefix = false);

// What the menu and the keys ask of the window side for the next frame: a
// panel brought to the front, the online guide, the window's frame redone.
// The App holds one.
struct MenuRequests {
  std::string panelToFront;   // a Dear ImGui window's name
  bool guide = false;         // open the online guide in the web browser
  bool titleBarChanged = false;  // the window's frame follows `g_customTitleBar`

  // What the bar drew in the last frame, for tests that click it: each menu
  // title and each entry of the open menus, in screen pixels.
  struct Place {
    std::string label;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::vector<Place> drawn;
  bool keysBlocked = false;  // the last frame's keys met a text field or an open popup

  // The entry chosen with the mouse runs once a frame without the menu has
  // been shown: a dialog it opens keeps the window's last picture behind it,
  // and that picture must not hold the menu or its tooltip. `framesLeft`
  // counts the frames still to show first.
  MenuAction chosen;
  int32_t framesLeft = 0;
  void Choose(MenuAction action) {
    chosen = std::move(action);
    framesLeft = 1;
  }
};

// The command line that makes a tool the current one ("tool.set name=...").
std::string ChooseToolLine(Tool tool);

// Zooms the active view (given) to a step (clamped) keeping the middle of its
// window in place; nothing without an active view.
void ZoomActiveTo(View* active, int32_t step);

// View > See colours as: the colour visions the canvas can show, by number.
inline constexpr std::array<const char*, 5> kColourVisions = {
    "normal vision", "protanopia (no red cones)", "deuteranopia (no green cones)", "tritanopia (no blue cones)",
    "monochrome (brightness only)"};

// File > Settings > Reducing colour depth: the methods, by number.
inline constexpr std::array<const char*, 3> kDepthMethods = {"Mask (keep the top bits)",
                                                             "Nearest value (each gun on its own)",
                                                             "Nearest as seen (all three guns together)"};

// The address of the online guide (Help > Quorel guide and F1).
inline constexpr const char* kGuideAddress = "https://quorel.org/guide/";

// Opens an address or a folder with the desktop's handler (xdg-open), the text
// passed as one argument with no shell in between. False when it could not be
// started. The App reaches it through its `openExternal` hook.
bool OpenWithDesktop(const std::string& target);

}  // namespace qrl
