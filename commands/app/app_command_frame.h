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

}  // namespace qrl::appcmd
