// The App's one-line forwarders into the modules that reach the rest of the
// program only through their context (ARCHITECTURE.md lists them): their own
// folders don't include app/app.h, so the App's side of them is here.
#include "app/app.h"
#include "app/games/game_module.h"
#include "app/online/online_module.h"
#include "app/plugins/plugin_module.h"

namespace qrl {

void App::PlayLevel(const std::string& name) { games->PlayLevel(name); }
void App::PlayLevelAgain() { games->PlayLevelAgain(); }
void App::EndPlay() { games->EndPlay(); }

void App::NoteUpdateInstalled() { online->NoteUpdateInstalled(); }
void App::StartUpdateCheck(const std::string& how) { online->StartUpdateCheck(how); }
void App::PollUpdate() { online->PollUpdate(); }
void App::StartMcp() { online->StartMcp(); }
void App::PumpMcp() { online->PumpMcp(); }
void App::LogMcp(const std::string& client, const std::string& call, bool ok, const std::string& result) {
  online->LogMcp(client, call, ok, result);
}
void App::BeginAiStep(const std::string& label) { online->BeginAiStep(label); }
void App::EndAiStep() { online->EndAiStep(); }
void App::AddToClaudeDesktop() { online->AddToClaudeDesktop(); }
void App::PollAiModels() { online->PollAiModels(); }
void App::PollAi() { online->PollAi(); }
void App::AiAsk(const std::string& prompt, const std::vector<std::string>& groups, bool withPicture) {
  online->AiAsk(prompt, groups, withPicture);
}

void App::LoadPlugins() { plugins->Load(); }
void App::ReloadPlugin(const std::filesystem::path& file) { plugins->ReloadFile(file); }

}  // namespace qrl
