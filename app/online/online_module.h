#pragma once
// What the program does with the outside world: the updater (the weekly
// check, the check the user asks for, the download and the notice of an
// installed version), the MCP server that lets outside assistants run
// commands (its listener, its pump once a frame, its log and the undo step
// of each call), and the built-in AI assistant. The App holds one
// (App::online); its windows are in panels/online/ (the update window, the
// AI access window, the "AI" button) and panels/ai/.
#include <cstdint>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/online/ai_access.h"
#include "app/online/ai_assistant.h"
#include "online/updater/updates.h"

namespace qrl {

struct Session;

class OnlineModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;

  // Reaches the settings, the registry, the canvases, the status line and
  // the window side's hooks through the context.
  explicit OnlineModule(ModuleContext& context);
  OnlineModule(const OnlineModule&) = delete;
  OnlineModule& operator=(const OnlineModule&) = delete;

  // ---- The updater (app/online/updates.cpp) ----
  // Removes the old program files and says once which version was installed.
  void NoteUpdateInstalled();
  // "automatic" at start (weekly at most, and only with a built-in key), any
  // other text when the user asks.
  void StartUpdateCheck(const std::string& how);
  // Once a frame: takes the check's and the download's answers.
  void PollUpdate();
  void StartUpdateDownload();
  // The update window's Skip this version: not offered again, the window closed.
  void SkipOfferedUpdate();
  // The user cancelled the closing (at a save question): an installed update
  // no longer restarts the program at its end, and the status line says when
  // it starts instead.
  void ClosingCancelled();

  // ---- The MCP server (app/online/online.cpp) ----
  void StartMcp();
  void StopMcp();
  void PumpMcp();
  // One tool call logged; the undo step of one AI call opened and closed on
  // the active canvas.
  void LogMcp(const std::string& client, const std::string& call, bool ok, const std::string& result);
  void BeginAiStep(const std::string& label);
  void EndAiStep();
  // "The oldest undo steps of "name" were let go to keep the history within N MB."
  std::string UndoBudgetNotice(const Session& session) const;
  // When the AI call being answered arrived: the listener's stamp, or the
  // interface clock for a call made directly.
  double AiCallTime() const;
  // Writes this program into the desktop AI client's settings file.
  void AddToClaudeDesktop();
  // A new token (access started again when on), and another port (with a
  // new token), saved at once.
  void NewMcpToken();
  void UseMcpPort(int32_t port);

  // ---- The built-in assistant (app/online/ai_assistant.cpp) ----
  // Once a frame: the model list and the request answers, if they have come.
  void PollAiModels();
  void PollAi();
  // Shows the assistant's window and, unless busy or the prompt is empty,
  // sends the request with the account in use.
  void AiAsk(const std::string& prompt, const std::vector<std::string>& groups, bool withPicture);

  AiAccess ai;                  // outside assistants (app/online/ai_access.h)
  updater::Updates updates;     // the update check and download (online/updater/updates.h)
  bool relaunchAtExit = false;  // an update was installed: start it after the loop
  AiAssistant assistant;        // the built-in assistant (app/online/ai_assistant.h)

 private:
  // The online windows' commands, each only the person's (app/online/online_commands.cpp).
  void RegisterCommands();

  ModuleContext& context_;
};

}  // namespace qrl
