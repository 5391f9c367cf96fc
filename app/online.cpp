// The updater, the MCP server and the AI assistant: their start and stop, and
// their work once a frame.
// Placeholders that do nothing until they are built here.
#include "app/app.h"

namespace qrl {

void App::NoteUpdateInstalled() {}
void App::StartUpdateCheck(const std::string&) {}
void App::StartMcp() {}
void App::StopMcp() {}
void App::PumpMcp() {}
void App::PollAiModels() {}
void App::PollAi() {}

}  // namespace qrl
