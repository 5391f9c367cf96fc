// What the script module adds to the program: the script commands, the
// script entries of the Edit menu, and the scripts' events once a frame.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_entries.h"
#include "app/module.h"
#include "app/scripting/script_module.h"
#include "app/scripting/scripting_state.h"
#include "base/utf8.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

using namespace menu;

// The script entries of the Edit menu: the console, running a script file,
// stopping the running scripts, and the user's scripts folder.
void AddScriptMenuEntries(const cmd::Registry& registry, const ScriptEngine* engine, std::vector<MenuEntry>& e) {
  e.push_back(WithTooltip(CommandItem(registry, "Script console...", "", true, "script.console"),
                          "Write and run Luau scripts: every command is qrl.<group>.<name>{ settings } (Edit > "
                          "Command palette lists them)."));
  e.push_back(CommandItem(registry, "Run a script...", "", true, "script.run"));
  // These names feed both the label and the enabled state below. With "hello" and "b" running the
  // entry reads "Stop running scripts (hello, b)"; with none, or with no engine yet, it keeps the
  // bare text and is greyed out.
  const std::vector<std::string> running = RunningScriptNames(engine);
  std::string stop = "Stop running scripts";
  if (!running.empty()) {
    std::string joined;
    for (const std::string& n : running) joined += (joined.empty() ? "" : ", ") + n;
    stop += " (" + joined + ")";
  }
  MenuEntry stopItem = WithTooltip(CommandItem(registry, stop, "Esc", !running.empty(), "script.stop"),
                                   "Scripts with handlers for events (qrl.on) or tasks (qrl.spawn) run on after their "
                                   "last line until they're stopped.");
  // The label changes with the running scripts, so the entry gets a fixed id by which it can still
  // be found.
  stopItem.id = "Stop running scripts";
  e.push_back(std::move(stopItem));
  std::vector<MenuEntry> files;
  const std::vector<std::filesystem::path> scripts = ListScripts(ScriptsFolder());
  if (scripts.empty()) files.push_back(Text("No scripts yet."));
  for (const std::filesystem::path& path : scripts) {
    // Each file's entry carries a complete command line with its path, so choosing it goes through
    // the registry like a typed command, and a macro being recorded can hold it.
    MenuEntry item = CommandItem(registry, PathToUtf8(path.stem()), "", true,
                                 cmd::FormatLine("script.run", {{"path", PathToUtf8(path)}}));
    // The label drops the extension, so "add.lua" and "add.luau" look alike in the menu; the id
    // keeps the full file name and tells them apart.
    item.id = PathToUtf8(path.filename());
    files.push_back(std::move(item));
  }
  files.push_back(Separator());
  files.push_back(WithTooltip(CommandItem(registry, "Open the scripts folder", "", true, "script.open_folder"),
                              "Scripts (.luau) put here are listed in this menu."));
  e.push_back(Submenu("Scripts", std::move(files), true));
}

}  // namespace

// The callbacks capture `this`, so the module must outlive their use by the context. The engine
// pointer is read each time the entries are built, not here, so an engine made later is picked up
// and a missing one just lists nothing as running.
void ScriptModule::Register(ModuleContext& context) {
  context.AddCommands("scripts", [this] { RegisterScriptCommands(); });
  context.AddMenuEntries("edit.scripts", [this](std::vector<MenuEntry>& entries) {
    AddScriptMenuEntries(context_.Registry(), engine.get(), entries);
  });
  context.AddFramePart(FrameSlot::Interface, [this](double seconds) { ScriptEventsStep(seconds); });
}

}  // namespace qrl
