// Running scripts in the application: script text or a script file run on
// the picture in front as one undo step, the run's report, the running
// scripts and their stop, and the user's scripts folder.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/scripting/script_module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "script/script_examples.h"
#include "script/script_reference.h"

#include <cstdlib>
#include <fstream>

namespace qrl {

namespace {

// A script file's text, read as raw bytes; false when it can't be read.
bool ReadScript(const std::filesystem::path& path, std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// The words bring their own leading space and any trailing punctuation: with " command, " and "
// commands, ", 1 gives "1 command, " and 0 gives "0 commands, ".
std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

// Compares addresses only and never reads through `session`, so it can be asked about a session
// that a script has closed meanwhile.
bool SessionStillOpen(const ModuleContext& context, const Session* session) {
  for (const auto& s : context.Sessions()) {
    if (s.get() == session) return true;
  }
  return false;
}

// Script owners are named "script:" plus the run's name, and 7 is the length of that prefix:
// "script:hello" gives "hello". Owners without the prefix are left out; a null engine gives an
// empty list.
std::vector<std::string> RunningScriptNames(const ScriptEngine* engine) {
  std::vector<std::string> names;
  if (!engine) return names;
  for (const std::string& owner : engine->Owners()) {
    if (owner.starts_with("script:")) names.push_back(owner.substr(7));
  }
  return names;
}

std::filesystem::path ScriptsFolder() { return UserDataDir() / "scripts"; }

// A missing folder or a failing read ends the listing without throwing, keeping what was found so
// far. Extensions are compared exactly, so "LOUD.LUAU" is passed over, and so is a folder named
// "sub.luau".
std::vector<std::filesystem::path> ListScripts(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> scripts;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return scripts;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if ((ext == ".luau" || ext == ".lua") && it->is_regular_file(ec)) scripts.push_back(it->path());
  }
  // Directory iteration has no set order; sorting keeps the menu stable from one build to the
  // next.
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

cmd::Result ScriptModule::RunScript(const std::string& text, const std::string& name) {
  if (!this->engine) BuildScriptEngine();
  ScriptEngine& engine = *this->engine;
  // Both refusals come before the undo group is opened, so a refused run leaves the group of the
  // run in progress alone.
  if (running) return cmd::Result::Fail("A script is already running.");
  if (engine.HasScript())
    return cmd::Result::Fail("A script is paused in the script console's debugger: continue or stop it first.");
  // The session is taken once, before the run: a script may change which picture is in front or
  // close this one, and the group has to be ended on the session where it was begun.
  Session* session = context_.ActiveSession();
  if (session) session->undo.BeginGroup("Script: " + name, false);
  engine.useNativeCode = nativeCode;
  ScriptEngine::RunResult result;
  {
    RunningScope scope(running);
    result = engine.Run(text, name, 30.0);
  }
  // Called for failed runs too, before either return, because it is what ends the undo group; the
  // changes made before an error then stay as one step.
  std::string report = ScriptRunReport(name, result, session);
  if (!result.ok) return cmd::Result::Fail(report);
  if (session && result.commands > 0 && SessionStillOpen(context_, session))
    report += " Undo puts its changes back in one step.";
  return cmd::Result::Ok(report);
}

std::string ScriptModule::ScriptRunReport(const std::string& name, const ScriptEngine::RunResult& result, Session* session) {
  if (session && SessionStillOpen(context_, session)) session->undo.EndGroup();
  lastErrorLine = result.ok ? 0 : result.line;
  lastErrorMessage = result.ok ? std::string() : result.message;
  if (!result.ok) {
    ScriptLog(result.message, 1);
    if (!result.traceback.empty()) {
      ScriptLog("  called from:", 1);
      size_t start = 0;
      // Logs the traceback line by line, skipping empty ones. For "a\nb" (size 3) the first pass
      // ends at 1 and logs "a", the second finds no newline, ends at 3 and logs "b"; `start` then
      // becomes 4 and the loop stops.
      while (start <= result.traceback.size()) {
        size_t end = result.traceback.find('\n', start);
        if (end == std::string::npos) end = result.traceback.size();
        if (end > start) ScriptLog("    " + result.traceback.substr(start, end - start), 1);
        start = end + 1;
      }
    }
    return name + ": " + result.message;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", result.seconds);
  std::string text = name + ": done (" + Counted(result.commands, " command, ", " commands, ") + seconds +
                     (engine && engine->NativeUsed() ? ", native code" : "") + ").";
  if (engine) {
    // The same owner key that RunningScriptNames takes apart. A script that left handlers or tasks
    // behind hasn't finished, so the "done" text is replaced, for example by "hello: running (2
    // handlers and 1 task). Escape or Stop ends it."
    const std::string owner = "script:" + name;
    int handlers = engine->HandlerCount(owner);
    int tasks = engine->TaskCount(owner);
    if (handlers > 0 || tasks > 0) {
      std::string parts;
      if (handlers > 0) parts = Counted(handlers, " handler", " handlers");
      if (tasks > 0) parts += (parts.empty() ? "" : " and ") + Counted(tasks, " task", " tasks");
      text = name + ": running (" + parts + "). Escape or Stop ends it.";
      // What the run changed is not announced as change events.
      watch.valid = false;
    }
  }
  ScriptLog(text, 0);
  return text;
}

cmd::Result ScriptModule::RunScriptFile(const std::filesystem::path& path) {
  std::string text;
  if (!ReadScript(path, text))
    return cmd::Result::Fail("The script " + PathToUtf8(path.filename()) + " couldn't be read.");
  // The stem becomes the run's name, and with it the undo label and the owner key, so "add.lua"
  // and "add.luau" run under the same name.
  return RunScript(text, PathToUtf8(path.stem()));
}

void ScriptModule::OpenScriptInConsole(const std::filesystem::path& path) {
  std::string text;
  if (!ReadScript(path, text)) {
    context_.SetStatus("The script couldn't be read.");
    return;
  }
  // The editor works on UTF-8: stray bytes show as U+FFFD, and the user is
  // told, since saving writes them so.
  const bool wellFormed = IsValidUtf8(text);
  SetConsoleText(wellFormed ? std::move(text) : SanitiseUtf8(text), PathToUtf8(path));
  if (!wellFormed)
    context_.SetStatus("Some bytes of " + PathToUtf8(path.filename()) +
              " aren't UTF-8: they show as \xEF\xBF\xBD, and saving writes them so.");
  consoleOpen = true;
}

void ScriptModule::StopScripts() {
  if (!engine) return;
  // The names are collected before the stop, since the stopped owners are no longer listed
  // afterwards. Handlers for "stop" may still print, so their lines come before the "stopped"
  // line.
  const std::vector<std::string> names = RunningScriptNames(engine.get());
  if (names.empty()) return;
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
  engine->StopOwnersWithPrefix("script:");
  ScriptLog(joined + ": stopped.", 0);
  context_.SetStatus("Stopped " + joined + ".");
}

std::string ExampleCheckText(const ScriptNameIndex& names, const cmd::Registry* registry) {
  std::string out;
  size_t problems = 0;
  for (const ScriptExample& e : ScriptExamples()) {
    for (const LintProblem& p : LintScript(e.source, names, registry)) {
      out += e.group + " / " + e.title + ": line " + std::to_string(p.beginLine + 1) + ": " + p.message + "\n";
      ++problems;
    }
  }
  return out + std::to_string(ScriptExamples().size()) + " examples, " + std::to_string(problems) + " problems\n";
}

void ScriptModule::RunScriptStartSwitches() {
  if (!engine) return;
  // The reference and the command list as assistants see it, into the
  // folder named.
  if (const char* folder = std::getenv("QUOREL_SCRIPT_REFERENCE"); folder && *folder) {
    std::string error;
    if (!WriteScriptReference(PathFromUtf8(folder) / DefaultReferenceFileName(), error)) ScriptLog(error, 1);
    std::ofstream json(PathFromUtf8(folder) / "quorel_commands.json", std::ios::binary | std::ios::trunc);
    if (json) json << context_.Registry().ToolsJson() << "\n";
  }
  // Every example checked, the problems into the user-data folder.
  if (std::getenv("QUOREL_CHECK_EXAMPLES")) {
    std::ofstream check(UserDataDir() / "examples_check.txt", std::ios::binary | std::ios::trunc);
    if (check) check << ExampleCheckText(engine->Names(), &context_.Registry());
  }
}

// The handlers keep a reference to `scripts`, so it must outlive the commands in the registry.
void AddScriptCommands(ScriptModule& scripts) {
  using cmd::ParamType;
  cmd::Registry& registry = scripts.Context().Registry();
  registry.Add(cmd::MakeCommand(
      "script.run", "Run a script", "Runs a Luau script file: its commands on the active picture, as one undo step.",
      {cmd::MakeParam("path", ParamType::FilePath, "The script (.luau).", "", true, cmd::kNoMin, cmd::kNoMax, {})},
      [&scripts](const cmd::Args& a) {
        // Tested before the file is read, so a script that calls script.run gets this message even
        // when the path it names doesn't exist.
        if (scripts.running) return cmd::Result::Fail("Scripts can't run other scripts.");
        return scripts.RunScriptFile(PathFromUtf8(a.Text("path")));
      },
      {}, cmd::Flags::Recorded));
  registry.Add(cmd::MakeCommand(
      "script.console", "Script console", "Opens the script console, to write and run Luau scripts.", {},
      [&scripts](const cmd::Args&) {
        scripts.consoleOpen = true;
        return cmd::Result::Ok();
      },
      {}, cmd::Flags::Neither));
  AddConsoleCommands(scripts);
}

}  // namespace qrl
