// What the online module adds to the program: its windows' commands, and the
// first work of every frame, taking what came from outside (the MCP server's
// calls, the assistant's models and answers, the updater's).
#include "app/module.h"
#include "app/online/online_module.h"

namespace qrl {

void OnlineModule::Register(ModuleContext& context) {
  context.AddCommands("online", [this] { RegisterCommands(); });
  context.AddFramePart(FrameSlot::Start, [this](double) { PumpMcp(); });
  context.AddFramePart(FrameSlot::Start, [this](double) { PollAiModels(); });
  context.AddFramePart(FrameSlot::Start, [this](double) { PollAi(); });
  context.AddFramePart(FrameSlot::Start, [this](double) { PollUpdate(); });
}

}  // namespace qrl
