// The updater, the MCP server and the AI assistant: their start and stop, and
// their work once a frame. The assistant is app/online/ai_conversation_loop.cpp; the
// updater is app/online/updates.cpp.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/app_version.h"
#include "app/content_kind.h"
#include "app/online/online_module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "platform/settings.h"
#include "online/mcp/bridge.h"
#include "online/mcp/client_setup.h"
#include "online/mcp/http_listener.h"
#include "online/mcp/server.h"
#include "platform/safe_file.h"

namespace qrl {

OnlineModule::OnlineModule(ModuleContext& context) : assistant(context), context_(context) {}

void OnlineModule::StartMcp() {
  StopMcp();
  ai.status.clear();
  if (!context_.UserSettings().mcp_enabled) return;
  if (context_.UserSettings().mcp_token.size() < 32) {
    context_.UserSettings().mcp_token = mcp::MakeToken();
    std::string error;
    context_.UserSettings().Save(error);
  }
  if (!ai.server) {
    ai.server = std::make_shared<mcp::Server>(
        &context_.Registry(),
        [this] {
          if (!context_.UserSettings().mcp_enabled) return mcp::Access::Off;
          return mcp::Access(std::clamp<int32_t>(int32_t(context_.UserSettings().mcp_access), 1, 3));
        },
        [this]() -> const Document* {
          const Session* session = context_.ActiveSession();
          return session ? CommandDocumentOf(*session) : nullptr;
        },
        [this](const std::string& label) { BeginAiStep(label); },
        [this] {
          EndAiStep();
          return mcp::Server::StepEnd{ai.stepRefusal, ai.stepNote};
        },
        [this](const std::string& client, const std::string& call, bool ok, const std::string& result) {
          LogMcp(client, call, ok, result);
        },
        AppVersion());
  }
  auto listener = std::make_shared<mcphttp::Listener>();
  // Requests are parsed on their connections' threads; the main thread only
  // answers them.
  listener->prepare = [](const std::string& request) -> std::shared_ptr<void> {
    return mcp::Server::Prepare(request);
  };
  std::string error;
  const int32_t port = std::clamp<int32_t>(int32_t(context_.UserSettings().mcp_port), 1024, 65535);
  if (!listener->Start(port, context_.UserSettings().mcp_token, context_.Hooks().wakeMainLoop, error,
                       ai.socketPath.empty() ? mcp::BridgeSocketPath() : ai.socketPath)) {
    ai.status = error;
    return;
  }
  ai.listener = std::move(listener);
}

void OnlineModule::StopMcp() {
  if (ai.listener) ai.listener->Stop();
  ai.listener.reset();
}

void OnlineModule::PumpMcp() {
  if (!ai.listener || !ai.server) return;
  // A share of the frame at most, one message at a time (a batch's messages
  // one by one): what is left waits for the next frame, so heavy calls never
  // freeze the window.
  const bool more = ai.listener->Pump(
      [this](mcphttp::Listener::Pending& pending) {
        if (!pending.work) pending.work = mcp::Server::Prepare(pending.request);
        auto& work = *std::static_pointer_cast<mcp::Server::Work>(pending.work);
        ai.callArrival = double(pending.arrivedMs) / 1000.0;
        std::string reply;
        bool finished = false;
        try {
          finished = ai.server->Step(work, reply);
        } catch (...) {
          ai.callArrival = -1;
          throw;
        }
        ai.callArrival = -1;
        ++ai.turns;
        if (finished) pending.reply = std::move(reply);
        return finished;
      },
      AiAccess::kFrameBudgetMs);
  if (more) context_.RequestFrame();
}

void OnlineModule::LogMcp(const std::string& client, const std::string& call, bool ok, const std::string& result) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  ai.log.push_back({time, client, call, result, ok});
  if (ai.log.size() > AiAccess::kLogLimit) ai.log.erase(ai.log.begin(), ai.log.begin() + 100);
  // The history's notice stays in sight after the call's own line.
  const std::string& shown = ok ? ai.stepNote : result;
  context_.SetStatus("AI (" + client + "): " + call + (shown.empty() ? std::string() : " - " + shown));
  ai.stepNote.clear();
}

void OnlineModule::BeginAiStep(const std::string& label) {
  Session* session = context_.ActiveSession();
  ai.groupedCanvas = session;
  ai.stepLabel = label;
  if (!session) return;
  ai.groupCounter = session->undo.ChangeCounter();
  // Every AI group is joinable, so that the next call may join it; one that
  // arrived more than 2 seconds after the last AI step's call starts a step of
  // its own (however late an idle editor gets round to it).
  if (AiCallTime() - ai.lastStepEnd > 2.0) session->undo.ForgetGroupJoin();
  session->undo.BeginGroup(label, true, "AI: " + std::to_string(ai.merged + 1) + " changes");
}

void OnlineModule::EndAiStep() {
  Session* session = ai.groupedCanvas;
  ai.stepRefusal.clear();
  ai.stepNote.clear();
  const bool open = session && std::any_of(context_.Sessions().begin(), context_.Sessions().end(),
                                           [&](const std::unique_ptr<Session>& s) { return s.get() == session; });
  if (open) {
    UndoStack& undo = session->undo;
    // A call whose steps alone would pass the history's byte budget is taken
    // back before they are combined (the budget keeps the newest step
    // whatever its size, and would let every older one go for it).
    if (undo.GroupDepth() == 1 && undo.GroupBytes() > undo.ByteBudget() && undo.TakeBackGroup()) {
      const std::string title = ai.stepLabel.starts_with("AI: ") ? ai.stepLabel.substr(4) : ai.stepLabel;
      ai.stepRefusal = title + " was taken back: its undo step alone would need more than the " +
                       std::to_string(undo.ByteBudget() >> 20) + " MB the history may hold.";
      ++session->editCounter;
    }
    undo.EndGroup();
    if (undo.ChangeCounter() != ai.groupCounter && ai.stepRefusal.empty())
      ai.merged = undo.LastGroupJoined() ? ai.merged + 1 : 1;
    if (undo.TakeBudgetNotice()) ai.stepNote = UndoBudgetNotice(*session);
  }
  ai.groupedCanvas = nullptr;
  ai.lastStepEnd = AiCallTime();
}

std::string OnlineModule::UndoBudgetNotice(const Session& session) const {
  return "The oldest undo steps of \"" + session.DisplayName() + "\" were let go to keep the history within " +
         std::to_string(session.undo.ByteBudget() >> 20) + " MB.";
}

namespace {
// The largest client settings file read; real ones are a few kilobytes.
constexpr uint64_t kMaxClientConfigBytes = 16u << 20;
}  // namespace

double OnlineModule::AiCallTime() const { return ai.callArrival >= 0 ? ai.callArrival : (context_.Hooks().uiClock ? context_.Hooks().uiClock() : 0.0); }

void OnlineModule::AddToClaudeDesktop() {
  namespace fs = std::filesystem;
  ai.setupOk = false;
  const std::vector<std::string> paths = mcp::ClaudeDesktopConfigPaths();
  if (paths.empty()) {
    ai.setupResult =
        "Claude Desktop doesn't seem to be installed for this user (no Claude settings folder). Install it and "
        "start it once, or add the lines below by hand.";
    return;
  }
  std::string notes, problems;
  for (const std::string& name : paths) {
    const fs::path path = name;
    std::error_code error;
    std::string oldText;
    if (fs::exists(fs::symlink_status(path, error))) {
      // Through the safe reader: a pipe at the path is refused at once, and a
      // settings file past its size limit is left alone.
      std::vector<uint8_t> bytes;
      std::string why;
      if (!ReadFileBytes(path, bytes, why, kMaxClientConfigBytes + 1)) {
        problems += name + ": " + why + "\n";
        continue;
      }
      if (bytes.size() > kMaxClientConfigBytes) {
        problems += "Couldn't read " + name + ": it's over 16 MB, too big for a settings file.\n";
        continue;
      }
      oldText.assign(bytes.begin(), bytes.end());
    }
    std::string newText, fault;
    bool replaced = false;
    int32_t blocks = 0;
    if (!mcp::AddServerToConfig(oldText, "quorel", mcp::ExePathUtf8(), {"--mcp"}, newText, fault, replaced, blocks)) {
      problems += fault + " (" + name +
                  ") Nothing was changed: fix it in Claude (Settings > Developer > Edit config), or move the file "
                  "away to start afresh, then try again.\n";
      continue;
    }
    if (newText == oldText) {
      notes += "Already there: " + name + "\n";
      continue;
    }
    if (!oldText.empty()) {
      fs::copy_file(path, name + ".before-quorel", fs::copy_options::overwrite_existing, error);
      if (error) {
        problems += "Couldn't make a backup of " + name + ", so it wasn't changed.\n";
        continue;
      }
    }
    const fs::path fresh = name + ".new";
    {
      std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
      out.write(newText.data(), std::streamsize(newText.size()));
      if (!out.flush()) {
        problems += "Couldn't write " + name + ".\n";
        continue;
      }
    }
    fs::rename(fresh, path, error);
    if (error) {
      fs::remove(fresh, error);
      problems += "Couldn't replace " + name + " (is it open somewhere?).\n";
      continue;
    }
    if (blocks > 1)
      notes += "Put right: the file had " + std::to_string(blocks) +
               " { } blocks one after another, which Claude can't read; they're one now.\n";
    notes += std::string(replaced ? "Updated" : "Added") + ": " + name +
             (oldText.empty() ? "" : " (the old one kept as .before-quorel)") + "\n";
  }
  ai.setupOk = problems.empty();
  ai.setupResult = notes + problems;
  if (ai.setupOk) ai.setupResult += "Now start Claude Desktop again (with AI access on here).";
  while (!ai.setupResult.empty() && ai.setupResult.back() == '\n') ai.setupResult.pop_back();
  context_.SetStatus(ai.setupOk ? "Added Quorel to Claude Desktop's settings: start Claude again."
                       : "Couldn't add Quorel to Claude Desktop's settings.");
}

}  // namespace qrl
