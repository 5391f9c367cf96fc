// The online windows' commands: the assistant's Ask, Stop and New
// conversation, the set-up window's account buttons and access level, the
// AI access window's switch, level, token, port and desktop-app set-up, and
// the update window's Download and Skip. Each is only the person's to run (cmd::Command::user_only): none is
// offered to an assistant, outside or built in. Ask would let one reach the
// built-in assistant's own access level and the person's paid account; the
// accounts hold keys; the switch, the levels, the token, the port and the
// desktop app's settings decide who gets in and what it may do; an update is downloaded code that replaces the
// program. None is recorded by a macro either: the assistant's answers are
// never the same twice (the commands it runs are what a macro records), and
// the others act on the person's accounts, access and program, not on a
// picture.
#include <algorithm>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/online/online_module.h"
#include "commands/command_parts.h"
#include "online/ai/key_store.h"
#include "online/mcp/client_setup.h"
#include "platform/settings.h"

namespace qrl {

namespace {

const std::vector<std::string> kAiAccountWords = {"save", "delete", "test", "models", "forget_key"};

using cmd::Args;
using cmd::Result;

// Why the set-up window's account buttons can't act now: empty when they can.
std::string AccountReady(const AiAssistant& a, const Settings& settings, const std::string& what) {
  const bool saved = a.edited >= 0 && size_t(a.edited) < AiAssistant::Accounts(settings).size();
  if (what == "save") return a.edited != -2 && !saved ? "the AI assistants window has no account open." : "";
  if (what == "forget_key")
    return a.nameField[0] != '\0' && aihttp::HasKey(a.nameField.data()) ? "" : "the account has no key kept.";
  if (!saved) return "the AI assistants window has no saved account open.";
  if (what == "test" && a.busy) return "the assistant is answering a request.";
  if (what == "models" && a.ModelsAsked()) return "the account's models are being asked for.";
  return "";
}

}  // namespace

void OnlineModule::NewMcpToken() {
  context_.UserSettings().mcp_token = mcp::MakeToken();
  context_.SaveSettings();
  if (context_.UserSettings().mcp_enabled) StartMcp();
  context_.SetStatus("A new AI access token: apps set up with the old one need setting up again.");
}

void OnlineModule::UseMcpPort(int32_t port) {
  context_.UserSettings().mcp_port = uint32_t(std::clamp(port, 1024, 65535));
  // A new address makes a new token: whatever listened on the old port
  // never saw the new one.
  context_.UserSettings().mcp_token = mcp::MakeToken();
  context_.SaveSettings();
  if (context_.UserSettings().mcp_enabled) StartMcp();
}

void OnlineModule::SkipOfferedUpdate() {
  context_.UserSettings().update_skip = updates.offered.version;
  context_.SaveSettings();
  updates.known = false;
  updates.showWindow = false;
}

void OnlineModule::RegisterCommands() {
  using cmd::Flags;
  using cmd::MakeParam;
  using cmd::ParamType;
  cmd::Registry& r = context_.Registry();
  const size_t first = r.commands.size();
  AiAssistant& a = assistant;
  Settings& settings = context_.UserSettings();
  cmd::Register(
      r, "ai.ask", "Ask the AI assistant",
      "Sends the words to the built-in assistant, as its Ask does: within the conversation's command groups "
      "while one goes on, else with every command; its changes are one undo step a request.",
      {MakeParam("text", ParamType::Text, "What to ask.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
      [this](const Args& args) {
        if (args.Text("text").empty()) return Result::Fail("Ask the AI assistant: there are no words to send.");
        AiAsk(args.Text("text"), assistant.HasConversation() ? assistant.groups : std::vector<std::string>{}, false);
        return Result::Ok();
      },
      [&a, &settings] {
        if (!a.CurrentAccount(settings)) return std::string("no assistant is set up yet.");
        return a.busy ? std::string("the assistant is answering a request.") : std::string();
      },
      Flags::Neither);
  cmd::Register(r, "ai.stop", "Stop the AI assistant", "Ends the assistant's request under way; its answer is never shown.",
                {}, [&a](const Args&) { return a.Stop(), Result::Ok(); },
                [&a] { return a.busy ? std::string() : std::string("the assistant isn't answering."); },
                Flags::Neither);
  cmd::Register(r, "ai.new_conversation", "New AI conversation",
                "Drops the assistant's conversation, empties its log and sets the counts of tokens and their cost "
                "to 0.",
                {}, [&a](const Args&) { return a.NewConversation(), Result::Ok(); }, {}, Flags::Neither);
  cmd::Register(
      r, "ai.account", "An AI account",
      "Does one of the AI assistants window's buttons on the account open in it: save it (or add the new one), "
      "delete it, test it with a two-word request, ask the provider for its models, or forget its key.",
      {MakeParam("what", ParamType::Choice, "The button.", "", true, cmd::kNoMin, cmd::kNoMax, kAiAccountWords)},
      [&a, &settings](const Args& args) {
        const std::string& what = args.Text("what");
        const std::string refusal = AccountReady(a, settings, what);
        if (!refusal.empty()) return Result::Fail("An AI account: " + refusal);
        const std::string badName = what == "save" ? a.NameProblem(settings) : std::string();
        if (!badName.empty()) return Result::Fail(badName);
        if (what == "save") a.SaveEditor();
        else if (what == "delete") a.DeleteAccount(a.edited);
        else if (what == "test") a.Test();
        else if (what == "models") a.RefreshModels();
        else aihttp::ForgetKey(a.nameField.data());
        return Result::Ok();
      },
      [&a] { return a.edited == -1 ? std::string("the AI assistants window has no account open.") : std::string(); },
      Flags::Neither);
  cmd::Register(r, "ai.access", "What the AI assistant may do",
                "How far the built-in assistant may go: 1 answer questions only, 2 change pictures (each request "
                "one undo step), 3 also open, save and export files, run macros and scripts.",
                {cmd::WholeParam("level", "The level, 1 to 3.", "1", true, 1, 3)},
                [&a](const Args& args) { return a.SetAccess(args.Int("level")), Result::Ok(); }, {},
                Flags::Neither);
  cmd::Register(r, "mcp.enable", "Let AI assistants use Quorel",
                "Turns AI access for outside assistants on (listening on this computer only) or off.",
                {cmd::FlagParam("on", "On or off.", "true")},
                [this](const Args& args) {
                  context_.UserSettings().mcp_enabled = args.Bool("on");
                  context_.SaveSettings();
                  if (args.Bool("on")) StartMcp();
                  else StopMcp();
                  return Result::Ok();
                },
                {}, Flags::Neither);
  cmd::Register(r, "mcp.level", "What AI assistants may do",
                "How far outside assistants may go: 1 look only, 2 edit pictures (no files), 3 also open, save and "
                "export files, macros and scripts. Asked at every call, so nothing restarts.",
                {cmd::WholeParam("level", "The level, 1 to 3.", "2", true, 1, 3)},
                [this](const Args& args) {
                  context_.UserSettings().mcp_access = uint32_t(args.Int("level"));
                  context_.SaveSettings();
                  return Result::Ok();
                },
                {}, Flags::Neither);
  cmd::Register(r, "mcp.new_token", "New AI access token",
                "Makes a new token for AI access: apps set up with the old one can no longer get in.", {},
                [this](const Args&) { return NewMcpToken(), Result::Ok(); }, {}, Flags::Neither);
  cmd::Register(r, "mcp.port", "AI access port",
                "Moves AI access to another port (with a new token: apps set up before need the new address and "
                "token).",
                {cmd::WholeParam("port", "The port.", "8655", true, 1024, 65535)},
                [this](const Args& args) { return UseMcpPort(args.Int("port")), Result::Ok(); },
                {}, Flags::Neither);
  cmd::Register(r, "mcp.add_to_claude_desktop", "Add Quorel to Claude Desktop",
                "Adds this program to Claude Desktop's settings file, keeping everything else in it, after a backup "
                "copy.",
                {}, [this](const Args&) {
                  AddToClaudeDesktop();
                  return ai.setupOk ? Result::Ok() : Result::Fail("Couldn't add Quorel to Claude Desktop's settings.");
                }, {},
                Flags::Neither);
  const auto offered = [this] {
    return updates.offered.version.empty() ? std::string("no update is offered.") : std::string();
  };
  cmd::Register(r, "update.download", "Download the update",
                "Downloads the offered version, checks it's the signed release, and puts it in place of this one "
                "(or saves it for you to copy, when this folder can't be written).",
                {}, [this](const Args&) { return StartUpdateDownload(), Result::Ok(); },
                [this, offered] {
                  if (updates.state == updater::DownloadState::Downloading) return std::string("it's downloading.");
                  return offered();
                },
                Flags::Neither);
  cmd::Register(r, "update.skip", "Skip this version",
                "Don't offer the offered version again (Help > Check for updates still finds it).", {},
                [this](const Args&) { return SkipOfferedUpdate(), Result::Ok(); }, offered, Flags::Neither);
  for (size_t i = first; i < r.commands.size(); ++i) r.commands[i].user_only = true;
}

}  // namespace qrl
