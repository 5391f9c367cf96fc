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
void AddLayerCommands(App& app);
void AddPropertyCommands(App& app);
void AddHistoryCommands(App& app);
void AddFrameCommands(App& app);
void AddMacroCommands(App& app);
void AddReferenceCommands(App& app);
void AddPaintCommands(App& app);
// The invoke steps of the commands that ask the user for a file, given once
// every command is registered.
void AddInvokeSteps(App& app);
// The application's "frame.duration", which takes the shared document
// command's place (AddDocumentCommands).
cmd::Command FrameDurationCommand(App& app);

}  // namespace qrl::appcmd
