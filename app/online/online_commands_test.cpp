// The commands of the online, plugin, console and recovery windows' buttons,
// on the App without a window: each does what its button did, refuses with
// a sentence when it can't, and the person's own ones are no assistant's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/files/files_module.h"
#include "app/online/online_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "app/tests/own_settings_folder.h"
#include "base/json.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"
#include "online/mcp/server.h"
#include "online/mcp/tests/loopback_port.h"
#include "script/script_engine.h"

namespace qrl {
namespace {

// The person's own commands: no assistant is offered them or may run them
// (and but for turning a plugin on or off, no macro records them).
const std::vector<std::string> kPersonsOwn = {
    "ai.ask",   "ai.stop",   "ai.new_conversation",       "ai.account",      "ai.access",   "mcp.enable",
    "mcp.level", "mcp.new_token", "mcp.port", "mcp.add_to_claude_desktop", "update.download", "update.skip",
    "plugins.enable"};

// Bases are constructed left to right, so the settings folder is in place before HeadlessApp's
// constructor runs and is taken down after its destructor. This is a plain struct, not a gtest
// fixture class, so a test can build a fresh one for each table row, or keep two at once as the
// macro test does.
struct OnlineFixture : testing::OwnSettingsFolder, testing::HeadlessApp {
  OnlineFixture() : OwnSettingsFolder("quorel_online_commands"), HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(8, 8, testing::SixteenGreys()));
  }
  // Takes the typed command line rather than calling OnlineModule, so parameter parsing, ranges,
  // defaults and the check for whether a command can act now are tested along with the action
  // itself.
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
  AiAssistant& assistant() { return app.online->assistant; }
};

// Each row goes through before, the command line, then check. Setting up the opposite of the
// expected result in before is what makes check mean something: a value that was already right
// would pass even if the command did nothing.
TEST(OnlineCommands, EachDoesWhatItsButtonDid) {
  struct Case {
    const char* line;
    std::function<void(OnlineFixture&)> before;  // what the button needs first (may be empty)
    std::function<void(OnlineFixture&)> check;
  };
  const Case cases[] = {
      {"ai.new_conversation",
       [](OnlineFixture& f) {
         // The log, token count and cost all start non-empty, so finding them empty and zero
         // afterwards shows that the command reset them.
         f.assistant().log.push_back({AiLogEntry::Kind::Reply, "hello"});
         f.assistant().tokensSent = 12;
         f.assistant().cost = 0.5;
       },
       [](OnlineFixture& f) {
         EXPECT_TRUE(f.assistant().log.empty());
         EXPECT_EQ(f.assistant().tokensSent, 0);
         EXPECT_EQ(f.assistant().cost, 0);
       }},
      {"ai.account what=save",
       [](OnlineFixture& f) {
         f.assistant().LoadEditor(f.app.settings, -1);
         // -2 stands for a new account not yet saved, and -1 for none open. The command's own
         // check turns away only -1, and AccountReady lets "save" through at -2, so SaveEditor is
         // reached. It has to be set after LoadEditor, which is called with -1.
         f.assistant().edited = -2;
         std::snprintf(f.assistant().nameField.data(), f.assistant().nameField.size(), "Here");
         f.assistant().providerField = ai::Provider::Local;
       },
       [](OnlineFixture& f) {
         const std::vector<ai::Account> accounts = AiAssistant::Accounts(f.app.settings);
         ASSERT_EQ(accounts.size(), 1u);
         EXPECT_EQ(accounts[0].name, "Here");
         EXPECT_EQ(f.assistant().edited, 0);  // the new account stays open, saved
       }},
      {"ai.access level=3", {}, [](OnlineFixture& f) { EXPECT_EQ(f.app.settings.ai_access, 3u); }},
      {"mcp.level level=1", {}, [](OnlineFixture& f) { EXPECT_EQ(f.app.settings.mcp_access, 1u); }},
      {"mcp.enable on=false",
       [](OnlineFixture& f) {
         // A free port and a bridge path inside the fixture's folder keep the listener from
         // colliding with a running copy of the program or another test.
         f.app.settings.mcp_port = uint32_t(testing::FreeLoopbackPort());
         f.app.online->ai.socketPath = (f.folder / "bridge").string();
         // Access is turned on through the command itself, so that "off" has a real listener to
         // stop. A failed ASSERT in this lambda leaves only the lambda: the loop still goes on to
         // run the row's command.
         ASSERT_TRUE(f.Run("mcp.enable on=true").ok);
         ASSERT_TRUE(f.app.settings.mcp_enabled);
         ASSERT_NE(f.app.online->ai.listener, nullptr);
       },
       [](OnlineFixture& f) {
         EXPECT_FALSE(f.app.settings.mcp_enabled);
         EXPECT_EQ(f.app.online->ai.listener, nullptr);
       }},
      {"plugins.enable plugin=star_tools on=false", [](OnlineFixture& f) { f.app.plugins->AddExamples(); },
       [](OnlineFixture& f) {
         // Turning a plugin off unloads it but keeps it known to the manager, so Find still
         // returns it here. Its commands do leave the registry, as the last check shows.
         EXPECT_FALSE(f.app.plugins->manager->Find("star_tools")->loaded);
         EXPECT_EQ(f.app.settings.plugins_off, "star_tools");
         EXPECT_EQ(f.app.commands.registry.Find("plugin.star_tools_scatter_stars"), nullptr);
       }},
      {"mcp.new_token", [](OnlineFixture& f) { f.app.settings.mcp_token = std::string(48, 'a'); },
       [](OnlineFixture& f) {
         // The old token was 48 letters too, so the length alone can't tell them apart; the next
         // check shows that it was replaced.
         EXPECT_EQ(f.app.settings.mcp_token.size(), 48u);
         EXPECT_NE(f.app.settings.mcp_token, std::string(48, 'a'));
         EXPECT_EQ(f.app.shell.status.text,
                   "A new AI access token: apps set up with the old one need setting up again.");
       }},
      {"mcp.port port=9123", [](OnlineFixture& f) { f.app.settings.mcp_token = std::string(48, 'a'); },
       [](OnlineFixture& f) {
         // 9123 lies within 1024 to 65535, so it passes the parameter's range and the clamp in
         // UseMcpPort leaves it as it is.
         EXPECT_EQ(f.app.settings.mcp_port, 9123u);
         EXPECT_NE(f.app.settings.mcp_token, std::string(48, 'a'));  // a new address, a new token
       }},
      {"update.skip",
       [](OnlineFixture& f) {
         // A non-empty offered version is what makes the command available; the same text is then
         // kept as the version to skip.
         f.app.online->updates.offered.version = "99.1";
         f.app.online->updates.known = f.app.online->updates.showWindow = true;
       },
       [](OnlineFixture& f) {
         EXPECT_EQ(f.app.settings.update_skip, "99.1");
         EXPECT_FALSE(f.app.online->updates.known);
         EXPECT_FALSE(f.app.online->updates.showWindow);
       }},
      {"console.native_code on=false", [](OnlineFixture& f) { f.app.scripts->nativeCode = true; },
       [](OnlineFixture& f) { EXPECT_FALSE(f.app.scripts->nativeCode); }},
      {"console.native_code", [](OnlineFixture& f) { f.app.scripts->nativeCode = false; },
       [](OnlineFixture& f) { EXPECT_TRUE(f.app.scripts->nativeCode); }},
      {"plugins.add_examples", {},
       [](OnlineFixture& f) {
         // ASSERT rather than EXPECT, because the next line dereferences what Find returns.
         ASSERT_NE(f.app.plugins->manager->Find("star_tools"), nullptr);
         EXPECT_TRUE(f.app.plugins->manager->Find("star_tools")->loaded);
       }},
      {"plugins.reload plugin=star_tools", [](OnlineFixture& f) { f.app.plugins->AddExamples(); },
       [](OnlineFixture& f) { EXPECT_EQ(f.app.shell.status.text, "Reloaded Star tools."); }},
      {"plugins.new name=\"Walk on\"", {},
       [](OnlineFixture& f) {
         // The plugin is found by its name in lower case with underscores: "Walk on" becomes
         // walk_on. Plugin folders are spelt with hyphens, as the "star-tools" refusal below
         // shows.
         EXPECT_NE(f.app.plugins->manager->Find("walk_on"), nullptr);
         EXPECT_TRUE(f.app.scripts->consoleOpen);
         EXPECT_EQ(f.app.shell.status.text, "Made the plugin Walk on: its main.luau is open in the script console.");
       }},
      {"plugins.edit plugin=star_tools", [](OnlineFixture& f) { f.app.plugins->AddExamples(); },
       [](OnlineFixture& f) { EXPECT_TRUE(f.app.scripts->consoleOpen); }},
      {"file.discard_recovery",
       [](OnlineFixture& f) {
         const std::filesystem::path kept = f.folder / "kept.qrl";
         // The stream is a temporary, closed at the end of this statement, so the file is complete
         // and no longer held open when the command deletes it.
         std::ofstream(kept) << "x";
         f.app.files->autosave.recoverFiles.push_back({kept, ""});
         f.app.files->autosave.offering = true;
       },
       [](OnlineFixture& f) {
         EXPECT_FALSE(std::filesystem::exists(f.folder / "kept.qrl"));
         EXPECT_TRUE(f.app.files->autosave.recoverFiles.empty());
         EXPECT_FALSE(f.app.files->autosave.offering);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new app for each row, so an account, token or plugin left by one can't decide the result
    // of the next.
    OnlineFixture f;
    if (c.before) c.before(f);
    // Finding the prefix at position 0 means "starts with", which covers both the "on=false" row
    // and the one that relies on the default. Both are passed over where native code isn't
    // supported.
    if (std::string(c.line).rfind("console.native_code", 0) == 0 && !NativeCodeSupported()) continue;
    const cmd::Result r = f.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    c.check(f);
  }
}

TEST(OnlineCommands, RefusalsSaySoAndChangeNothing) {
  struct Case {
    const char* line;
    std::function<void(OnlineFixture&)> before;
    const char* message;  // the refusal, or how it begins
  };
  // Refusals come from two places. When a command can't act now, its title goes before the reason;
  // when it fails while running, its own text is returned. With edited at -2, "test" gets past the
  // first check, which stops only -1, and AccountReady refuses it; "save" gets past both and stops
  // at the missing name.
  const Case cases[] = {
      {"ai.ask text=hello", {}, "Ask the AI assistant: no assistant is set up yet."},
      {"ai.ask text=hello",
       [](OnlineFixture& f) {
         // The account has to exist, or the "no assistant is set up yet" answer would come first
         // and hide the busy one. Its address is never contacted, since the command is refused
         // before anything is sent.
         f.app.settings.ai_account = {"Test|local|m|http://127.0.0.1:1/v1"};
         f.assistant().busy = true;
       },
       "Ask the AI assistant: the assistant is answering a request."},
      {"ai.stop", {}, "Stop the AI assistant: the assistant isn't answering."},
      {"ai.account what=delete", {}, "An AI account: the AI assistants window has no account open."},
      {"ai.account what=test", [](OnlineFixture& f) { f.assistant().edited = -2; },
       "An AI account: the AI assistants window has no saved account open."},
      {"ai.account what=save", [](OnlineFixture& f) { f.assistant().edited = -2; },
       "The account needs a name."},
      {"mcp.port port=80", {}, "mcp.port: port "},
      {"plugins.enable plugin=nowhere", {}, "There's no plugin \"nowhere\"."},
      {"update.download", {}, "Download the update: no update is offered."},
      {"update.skip", {}, "Skip this version: no update is offered."},
      {"console.edit what=replace", {}, "Edit the console's script: the script console isn't open."},
      {"plugins.reload plugin=nowhere", {}, "There's no plugin \"nowhere\"."},
      {"plugins.edit plugin=nowhere", {}, "There's no plugin \"nowhere\"."},
      {"plugins.new name=\"   \"", {}, "A new plugin needs a name."},
      {"plugins.new name=\"Star tools\"", [](OnlineFixture& f) { f.app.plugins->AddExamples(); },
       "There's already a plugin folder called star-tools."},
      {"file.recover", {}, "Recover unsaved work: there's no unsaved work to recover."},
      {"file.discard_recovery", {}, "Discard unsaved work: there's no unsaved work to recover."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OnlineFixture f;
    if (c.before) c.before(f);
    // Taken after before has run, so only what the refused command does can make a difference.
    const std::string token = f.app.settings.mcp_token, skip = f.app.settings.update_skip;
    const uint32_t port = f.app.settings.mcp_port;
    const size_t sessions = f.app.workspace.sessions.size();
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.substr(0, std::string(c.message).size()), c.message) << r.message;
    // For the port only the beginning of the message is compared; the other rows must match in
    // full. Port 80 is refused by the parameter's range, before UseMcpPort could clamp it to 1024
    // and make a new token.
    if (std::string(c.line).rfind("mcp.port", 0) != 0) EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.app.settings.mcp_token, token);
    EXPECT_EQ(f.app.settings.mcp_port, port);
    EXPECT_EQ(f.app.settings.update_skip, skip);
    EXPECT_EQ(f.app.workspace.sessions.size(), sessions);
  }
}

// An outside assistant at the highest level is offered none of the person's
// own commands, and a call of one, by name or inside a script it runs,
// is refused and changes nothing.
TEST(OnlineCommands, ThePersonsOwnAreNoAssistantsTools) {
  OnlineFixture f;
  // Access is on at level 3, the highest, so a refusal below can't be put down to the level being
  // too low.
  f.app.settings.mcp_enabled = true;
  f.app.settings.mcp_access = 3;
  f.app.settings.mcp_port = uint32_t(testing::FreeLoopbackPort());
  f.app.settings.mcp_token = std::string(48, 'a');
  f.app.online->ai.socketPath = (f.folder / "bridge").string();
  f.app.online->StartMcp();
  ASSERT_NE(f.app.online->ai.server, nullptr);
  json::Value list;
  // The request text is handed straight to the server, so neither the port nor the token plays a
  // part in these calls.
  ASSERT_TRUE(
      json::Parse(f.app.online->ai.server->Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), list));
  std::vector<std::string> listed;
  for (const json::Value& tool : list.Find("result")->Find("tools")->items) listed.push_back(tool.GetString("name", ""));
  const std::filesystem::path script = f.folder / "token.luau";
  for (const std::string& name : kPersonsOwn) {
    SCOPED_TRACE(name);
    const cmd::Command* command = f.app.commands.registry.Find(name);
    // Without this, a command that had been renamed would pass the listing check below simply by
    // not existing.
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->user_only);
    // Of the names in the list, plugins.enable is the one a macro records.
    EXPECT_EQ(command->record, name == "plugins.enable");
    std::string tool = name;
    // Tools are named after commands with the dots turned to underscores: mcp.new_token is looked
    // for as mcp_new_token.
    std::replace(tool.begin(), tool.end(), '.', '_');
    EXPECT_EQ(std::find(listed.begin(), listed.end(), tool), listed.end());
    // Leaving a tool out of the list doesn't by itself stop a client from calling it by name, so
    // the call is tried as well.
    const std::string reply = f.app.online->ai.server->Handle(
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":{}}})");
    EXPECT_NE(reply.find("\"isError\":true"), std::string::npos) << reply;
  }
  // The plugin, console and recovery commands stay tools.
  for (const char* tool : {"plugins_reload", "plugins_new", "console_native_code", "file_recover"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), tool), listed.end()) << tool;
  // The others are called as tools.
  if (NativeCodeSupported()) {
    // Starts on, so that finding it off shows the call really ran.
    f.app.scripts->nativeCode = true;
    const std::string called = f.app.online->ai.server->Handle(
        R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"console_native_code","arguments":{"on":false}}})");
    EXPECT_NE(called.find("\"isError\":false"), std::string::npos) << called;
    EXPECT_FALSE(f.app.scripts->nativeCode);
  }
  // A script the assistant runs runs as the assistant.
  std::ofstream(script) << "qrl.run(\"mcp.new_token\")\n";
  // QuoteString escapes the path for JSON, which matters for the backslashes of a Windows path.
  const std::string reply = f.app.online->ai.server->Handle(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"script_run","arguments":{"path":)" +
      json::QuoteString(PathToUtf8(script)) + "}}}");
  // The wording is checked, not just that there was an error: a script that couldn't be opened
  // would fail too, without showing that the command inside it was refused.
  EXPECT_NE(reply.find("only you can do this"), std::string::npos) << reply;
  EXPECT_EQ(f.app.settings.mcp_token, std::string(48, 'a'));
  // The person runs it.
  ASSERT_TRUE(f.Run("mcp.new_token").ok);
  // The same command that the script was refused now works, so what decides is who runs it and not
  // the state of the app.
  EXPECT_NE(f.app.settings.mcp_token, std::string(48, 'a'));
  // AI access is still on at this point, so the app is shut down while the fixture and its
  // settings folder still exist.
  f.app.Shutdown();
}

// Recorded: the console's native code switch, a plugin's reload and a plugin
// turned off play back from a macro; the person's other own commands are
// left out of it.
TEST(OnlineCommands, AMacroPlaysTheRecordedOnesBack) {
  OnlineFixture recorded;
  recorded.app.plugins->AddExamples();
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  // The recording is compared as text, so these lines are spelt as the recorder writes them, with
  // "on" before "plugin" in the third. Typed commands may use the other order, as the first test
  // does.
  const std::vector<std::string> lines = {"console.native_code on=false", "plugins.reload plugin=star_tools",
                                          "plugins.enable on=false plugin=retro_filters", "ai.new_conversation"};
  if (!NativeCodeSupported()) GTEST_SKIP() << "no native code here";
  for (const std::string& line : lines) ASSERT_TRUE(recorded.Run(line).ok) << line;
  // Copied while recording is still going on, so the comparison doesn't depend on what macro.stop
  // does with the list.
  const std::vector<std::string> kept = recorded.app.commands.registry.recorded;
  // The first three lines only: ai.new_conversation ran successfully but is registered with
  // Flags::Neither, so it must not appear.
  EXPECT_EQ(kept, std::vector<std::string>(lines.begin(), lines.begin() + 3));
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  ASSERT_TRUE(recorded.Run("macro.stop").ok);

  OnlineFixture played;
  played.app.plugins->AddExamples();
  // Set to the opposite of what the macro should leave, so playback has something to change.
  played.app.scripts->nativeCode = true;
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(played.app.scripts->nativeCode);
  EXPECT_FALSE(played.app.plugins->manager->Find("retro_filters")->loaded);
  // Reloading leaves star_tools loaded, and turning retro_filters off must not affect it.
  EXPECT_TRUE(played.app.plugins->manager->Find("star_tools")->loaded);
}

}  // namespace
}  // namespace qrl
