#pragma once
// The pieces the menu table is made of, for the menu table (app/menu_items.cpp)
// and for the modules that add entries at its places (app/module.h): what the
// entries' conditions read, and the kinds of entry. Every item runs a command
// line.
#include <cstdint>
#include <string>
#include <vector>

#include "app/menu_items.h"

namespace qrl {

class App;
class Document;
class ModuleContext;
struct Session;
struct View;

namespace menu {

// What the entries' conditions read.
struct MenuState {
  Session* session = nullptr;
  Document* document = nullptr;
  bool view = false, picture = false, map = false, selection = false, drawing = false;
};
MenuState ReadMenuState(const App& app);
// The same for a module, through its context; `drawing` (a stroke held) is
// the paint tools' to say, which the context doesn't reach.
MenuState ReadMenuState(const ModuleContext& context, bool drawing);

MenuEntry Separator();
MenuEntry Text(std::string text);
MenuEntry Submenu(std::string label, std::vector<MenuEntry> children, bool ready = true, uint32_t icon = 0);
MenuEntry Ticked(MenuEntry e, bool ticked);
MenuEntry WithTooltip(MenuEntry e, std::string tooltip);
// An item that runs a command line through the registry. It waits while the
// registry has no such command, and can be chosen only when its own condition
// holds and the command's ready check has nothing against it.
MenuEntry CommandItem(const App& app, std::string label, std::string shortcut, bool ready, std::string line,
                      uint32_t icon = 0);
// The same, for a module that reaches the registry through its context.
MenuEntry CommandItem(const cmd::Registry& registry, std::string label, std::string shortcut, bool ready,
                      std::string line, uint32_t icon = 0);
// A command item whose refusal shows in a warning box with `caption` (the
// reason alone, without the command's title before it), and whose success
// says nothing more than the command's operation does itself.
MenuEntry CommandItemWithBox(const App& app, std::string label, bool ready, std::string line, std::string caption);
MenuEntry CommandItemWithBox(const cmd::Registry& registry, std::string label, bool ready, std::string line,
                             std::string caption);
// A check item showing or hiding a window (window.show), ticked while it shows.
MenuEntry ShowWindowItem(const App& app, std::string label, const char* what, bool shown, bool ready = true);
MenuEntry ShowWindowItem(const cmd::Registry& registry, std::string label, const char* what, bool shown,
                         bool ready = true);
// Appends the entries modules added at `place` (app/module.h), in the order
// they came: a module's own entries, or a command item of a label and a line.
void AddedAt(App& app, const std::string& place, std::vector<MenuEntry>& entries);

}  // namespace menu
}  // namespace qrl
