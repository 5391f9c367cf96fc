#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "commands/app/command_parts.h"
#include "commands/registry.h"

// What the application's command groups share: registering a command built
// by cmd::MakeCommand, and the ready check of a command whose App operation is
// not part of this build yet.

namespace qrl::appcmd {

// The parts that need no App (command_parts.h), and the same refusal asked
// of the App.
std::string DrawingRefusal(const App& app);

// The command groups, registered in this order by App::RegisterCommands.
// The menus' own commands (view.*, window.*, settings.set, file.close,
// file.save_as, file.open_recent, file.clear_recent, file.exit, filter.open,
// filter.recipe*), after those.
void AddMenuCommands(App& app);
// The Tiles, Edit and Help menus' own commands (map.open_tame_again,
// tiles.from_file, map.export_words, window.show_canvas, script.stop,
// script.open_folder, help.guide, update.check), after those.
void AddShellMenuCommands(App& app);

}  // namespace qrl::appcmd
