// What the game module adds to the program: its commands and Tiles > Play
// this level.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/games/game_module.h"
#include "app/menu_entries.h"
#include "app/module.h"
#include "app/scripting/script_module.h"
#include "app/scripting/scripting_state.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "commands/registry.h"

namespace qrl {

namespace {

using namespace menu;

// Tiles > Play this level: the examples and the user's scripts, each played
// over the map in front, then playing again and stopping.
MenuEntry PlayLevelMenu(const cmd::Registry& registry, const GameModule& games, const ScriptEngine* engine) {
  std::vector<MenuEntry> items;
  // The name argument carries "example:" and a title here, but a script's full path below, so one
  // command plays both.
  for (const std::string& title : GameModule::OfferedExamples())
    items.push_back(CommandItem(registry, title + " (example)", "", true,
                                cmd::FormatLine("script.play_level", {{"name", "example:" + title}})));
  const std::vector<std::filesystem::path> scripts = ListScripts(ScriptsFolder());
  // Added only when scripts were found: a separator follows the loop in either case, so an empty
  // list would otherwise leave two in a row.
  if (!scripts.empty()) items.push_back(Separator());
  for (const std::filesystem::path& path : scripts) {
    MenuEntry item = CommandItem(registry, PathToUtf8(path.stem()), "", true,
                                 cmd::FormatLine("script.play_level", {{"name", PathToUtf8(path)}}));
    // The label drops the extension but the id keeps it, so two files that differ only there share
    // a label and still have different ids.
    item.id = PathToUtf8(path.filename());
    items.push_back(std::move(item));
  }
  items.push_back(Separator());
  items.push_back(CommandItem(registry, "Play again", "F9", !games.LastPlayed().empty(), "script.play_again"));
  items.push_back(
      CommandItem(registry, "Stop", "Esc", !RunningScriptNames(engine).empty(), "script.stop"));
  return WithTooltip(Submenu("Play this level", std::move(items)),
                     "Run a script that plays this map - a game prototype - over it, without changing it. Escape "
                     "stops it; F9 plays again.");
}

}  // namespace

void GameModule::Register(ModuleContext& context) {
  context.AddCommands("games", [this] { RegisterCommands(); });
  // The entries are built anew on each call, so the scripts folder, the last played name and the
  // running scripts are read then. The engine pointer is fetched inside the lambda because one
  // taken at registration would miss an engine built later.
  context.AddMenuEntries("tiles.play_level",
                         [this](std::vector<MenuEntry>& entries) { entries.push_back(PlayLevelMenu(context_.Registry(), *this, scripts_.engine.get())); });
}

}  // namespace qrl
