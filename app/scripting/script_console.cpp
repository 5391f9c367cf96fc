// The script console's actions, without a window: running and debugging its
// text on the picture in front, breakpoints, the checker's problems, and
// saving the text to a script file.
#include <chrono>
#include <future>

#include "app/file_type.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "base/utf8.h"
#include "platform/safe_file.h"

namespace qrl {

std::string ScriptModule::ConsoleScriptName() const {
  if (consolePath.empty()) return "console";  // an unsaved text, an example's too
  return PathToUtf8(PathFromUtf8(consolePath).stem());
}

const std::string& ScriptingState::ConsoleText() {
  if (consoleTextStale && pullConsoleText) consoleText = pullConsoleText();
  consoleTextStale = false;
  return consoleText;
}

void ScriptModule::SetConsoleText(std::string text, std::string path) {
  if (engine && engine->HasScript()) StopDebuggedScript();
  consoleText = std::move(text);
  consoleTextStale = false;
  ++consoleEdits;
  consolePath = std::move(path);
  consoleChanged = false;
  checkNeeded = true;
  lastErrorLine = 0;
  lastErrorMessage.clear();
  breakpoints.clear();
  ++consoleTextRevision;
}

void ScriptModule::AskBeforeReplacingText(std::function<void()> replace) {
  if (!consoleChanged) return replace();
  auto answered = [this, replace](MessageAnswer answer) {
    if (answer == MessageAnswer::Cancel) return;
    if (answer == MessageAnswer::Yes && !SaveConsoleScript(false)) return;
    replace();
  };
  static const char* const kCaption = "Script console";
  static const char* const kText = "The script has changes that aren't saved. Save them first?";
  const WindowHooks& hooks = context_.Hooks();
  if (hooks.askYesNoCancel) return answered(hooks.askYesNoCancel(kCaption, kText));
  if (ask) return ask(kCaption, kText, answered);
}

void ScriptModule::RunConsoleScript() {
  if (engine && engine->Paused()) return;
  ScriptLog("> " + ConsoleScriptName(), 0);
  const cmd::Result r = RunScript(ConsoleText(), ConsoleScriptName());
  context_.SetStatus(r.message);
  if (!r.ok) tabToFocus = kOutputTab;
  if (!r.ok && lastErrorLine > 0) showLine = lastErrorLine;
}

// What a debugged run did: paused (the stretch it ran is one undo step,
// closed here, so what the user paints while it waits is a step of its own),
// or ended (reported, and its group closed).
static void AfterDebugStep(ScriptModule& s, const ScriptEngine::RunResult& r) {
  if (r.paused) {
    if (s.debugSession && SessionStillOpen(s.Context(), s.debugSession)) s.debugSession->undo.EndGroup();
    s.showLine = r.line;
    s.tabToFocus = ScriptingState::kVariablesTab;
    s.Context().SetStatus("Paused at line " + std::to_string(r.line) + " (" + s.engine->PauseReason() +
                          "). F5 carries on, F10 steps over, F11 steps into, Shift+F5 stops.");
    return;
  }
  Session* session = s.debugSession;
  s.debugSession = nullptr;
  const std::string report = s.ScriptRunReport(s.debugName, r, session);
  s.Context().SetStatus(report);
  if (!r.ok) s.tabToFocus = ScriptingState::kOutputTab;
  if (!r.ok && s.lastErrorLine > 0) s.showLine = s.lastErrorLine;
}

static void StartDebugging(ScriptModule& s, bool pauseAtFirstLine) {
  if (!s.engine) s.BuildScriptEngine();
  if (s.running) return;
  s.debugName = s.ConsoleScriptName();
  s.ScriptLog("> " + s.debugName + " (debugging)", 0);
  s.debugSession = s.Context().ActiveSession();
  if (s.debugSession) s.debugSession->undo.BeginGroup("Script: " + s.debugName, false);
  s.engine->breakpointLines = s.breakpoints;
  ScriptEngine::RunResult r;
  {
    ScriptModule::RunningScope scope(s.running);
    r = s.engine->Start(s.ConsoleText(), s.debugName, 30.0, true, pauseAtFirstLine);
  }
  // A breakpoint on a line without code acts on the next line that has
  // some; the gutter shows it there.
  if (s.engine->HasScript()) {
    std::set<int> moved;
    for (int line : s.breakpoints) {
      const int at = s.engine->SetBreakpoint(line, true);
      moved.insert(at > 0 ? at : line);
    }
    s.breakpoints = std::move(moved);
  }
  AfterDebugStep(s, r);
}

void ScriptModule::DebugConsoleScript() {
  if (engine && engine->Paused()) return StepConsoleScript(0);
  StartDebugging(*this, false);
}

void ScriptModule::StepConsoleScript(int mode) {
  if (!engine || !engine->Paused()) {
    if (mode == 3) return;
    return StartDebugging(*this, true);
  }
  // Each stretch between pauses is its own step, on the canvas the run
  // started on while that is still open.
  if (debugSession && !SessionStillOpen(context_, debugSession)) debugSession = nullptr;
  if (debugSession) debugSession->undo.BeginGroup("Script: " + debugName, false);
  ScriptEngine::RunResult r;
  {
    RunningScope scope(running);
    r = engine->Continue(mode);
  }
  AfterDebugStep(*this, r);
}

void ScriptModule::StopDebuggedScript() {
  if (!engine || !engine->HasScript()) return;
  const bool paused = engine->Paused();
  engine->Stop();
  // A paused run's group was closed at the pause.
  if (!paused && debugSession && SessionStillOpen(context_, debugSession)) debugSession->undo.EndGroup();
  debugSession = nullptr;
  ScriptLog(debugName + ": stopped in the debugger.", 0);
  context_.SetStatus("The script was stopped.");
}

void ScriptModule::ToggleConsoleBreakpoint(int line) {
  if (line < 1) return;
  const bool on = !breakpoints.count(line);
  if (engine && engine->HasScript()) {
    // While a script is debugged the breakpoint moves to the first line at
    // or after it that holds code.
    const int at = engine->SetBreakpoint(line, on);
    if (on && at < 0) return context_.SetStatus("There's no code on or after line " + std::to_string(line) + ".");
    breakpoints.erase(line);
    if (at > 0) {
      if (on)
        breakpoints.insert(at);
      else
        breakpoints.erase(at);
    }
    return;
  }
  if (on)
    breakpoints.insert(line);
  else
    breakpoints.erase(line);
}

// The names the console's text may use: the engine's, and what else its
// file reaches (a plugin's file, the `plugin` table).
static ScriptNameIndex ConsoleNames(const ScriptEngine* engine, const std::string& consolePath,
                                    const std::vector<ScriptModule::Extension>& extensions) {
  ScriptNameIndex names;
  if (engine) names = engine->Names();
  if (!consolePath.empty()) {
    for (const ScriptModule::Extension& extension : extensions)
      if (extension.fileNames) extension.fileNames(PathFromUtf8(consolePath), names);
  }
  return names;
}

void ScriptModule::CheckConsoleScript() {
  checkNeeded = false;
  problems = LintScript(ConsoleText(), ConsoleNames(engine.get(), consolePath, extensions_), &context_.Registry());
}

// What the checker reads of the commands (names and parameters), without
// their handlers, for a check on another thread while plugins may add or
// take commands on this one.
static cmd::Registry CheckerCopy(const cmd::Registry& registry) {
  cmd::Registry copy;
  for (const cmd::Command& c : registry.commands) {
    cmd::Command command;
    command.name = c.name;
    command.params = c.params;
    copy.Add(std::move(command));
  }
  return copy;
}

void ScriptModule::StartConsoleCheck() {
  if (runningCheck.valid()) return;
  checkNeeded = false;
  runningCheckEdits = consoleEdits;
  runningCheck = std::async(std::launch::async, [text = ConsoleText(),
                                                 names = ConsoleNames(engine.get(), consolePath, extensions_),
                                                 registry = CheckerCopy(context_.Registry())] {
    return LintScript(text, names, &registry);
  });
}

bool ScriptModule::TakeConsoleCheck(bool wait) {
  if (!runningCheck.valid()) return false;
  if (!wait && runningCheck.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  std::vector<LintProblem> found = runningCheck.get();
  if (runningCheckEdits != consoleEdits) {  // the text changed meanwhile: checked again
    checkNeeded = true;
    return false;
  }
  problems = std::move(found);
  return true;
}

bool ScriptModule::SaveConsoleScript(bool as) {
  std::string path = consolePath;
  if (as || path.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(ScriptsFolder(), ec);
    std::string chosen = path.empty() ? PathToUtf8(ScriptsFolder() / "script.luau") : path;
    const std::vector<FileType> types = {{"Luau script (*.luau)", "*.luau"}};
    const WindowHooks& hooks = context_.Hooks();
    if (!hooks.saveFileDialog || !hooks.saveFileDialog("Save the script", types, "luau", chosen) || chosen.empty()) return false;
    path = chosen;
  }
  std::string error;
  if (!WriteFileSafely(PathFromUtf8(path), ConsoleText(), error)) {
    context_.SetStatus("The script couldn't be saved.");
    return false;
  }
  consolePath = path;
  consoleChanged = false;
  context_.SetStatus("Saved " + PathToUtf8(PathFromUtf8(path).filename()) + ".");
  for (const Extension& extension : extensions_)  // a plugin's file: the plugin reloads
    if (extension.fileSaved) extension.fileSaved(PathFromUtf8(path));
  return true;
}

}  // namespace qrl
