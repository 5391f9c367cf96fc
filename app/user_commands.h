#pragma once
// What the user runs by name: the last command line run (the status of a
// menu entry, a key, the palette or a macro) with its result, the command
// palette, and the macro files recorded and played, beside the registry of
// every command they run. The App holds one of these as `commands`.
#include <string>

#include "app/macro_state.h"
#include "appcmd/macros/command_palette.h"
#include "commands/registry.h"

namespace qrl {

struct UserCommands {
  cmd::Registry registry;         // every command, by name
  std::string lastCommandLine;
  cmd::Result lastCommandResult;
  CommandPalette commandPalette;  // Edit > Command palette...
  MacroState macros;              // the macro files saved and played
};

}  // namespace qrl
