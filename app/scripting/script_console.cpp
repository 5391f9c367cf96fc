// The script console's actions, without a window: running and debugging its
// text on the picture in front, breakpoints, the checker's problems, and
// saving the text to a script file.
#include "app/file_type.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "base/utf8.h"
#include "platform/safe_file.h"

namespace qrl {

std::string ScriptModule::ConsoleScriptName() const {
  if (consolePath.empty()) return consoleTitle.empty() ? "console" : consoleTitle;
  return PathToUtf8(PathFromUtf8(consolePath).stem());
}

void ScriptModule::SetConsoleText(std::string text, std::string path) {
  if (engine && engine->HasScript()) StopDebuggedScript();
  consoleText = std::move(text);
  consolePath = std::move(path);
  consoleTitle.clear();
  consoleChanged = false;
  checkNeeded = true;
  lastErrorLine = 0;
  ++consoleTextRevision;
}

void ScriptModule::RunConsoleScript() {
  if (engine && engine->Paused()) return;
  ScriptLog("> " + ConsoleScriptName(), 0);
  const cmd::Result r = RunScript(consoleText, ConsoleScriptName());
  context_.SetStatus(r.message);
  if (!r.ok && lastErrorLine > 0) showLine = lastErrorLine;
}

// What a debugged run did: paused (its undo group stays open), or ended
// (reported, and its group closed).
static void AfterDebugStep(ScriptModule& s, const ScriptEngine::RunResult& r) {
  if (r.paused) {
    s.showLine = r.line;
    return;
  }
  Session* session = s.debugSession;
  s.debugSession = nullptr;
  const std::string report = s.ScriptRunReport(s.debugName, r, session);
  s.Context().SetStatus(report);
  if (!r.ok && s.lastErrorLine > 0) s.showLine = s.lastErrorLine;
}

static void StartDebugging(ScriptModule& s, bool pauseAtFirstLine) {
  if (!s.engine) s.BuildScriptEngine();
  if (s.running) return;
  s.debugName = s.ConsoleScriptName();
  s.debugSession = s.Context().ActiveSession();
  if (s.debugSession) s.debugSession->undo.BeginGroup("Script: " + s.debugName, false);
  s.engine->breakpointLines = s.breakpoints;
  ScriptEngine::RunResult r;
  {
    ScriptModule::RunningScope scope(s.running);
    r = s.engine->Start(s.consoleText, s.debugName, 30.0, true, pauseAtFirstLine);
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
  ScriptEngine::RunResult r;
  {
    RunningScope scope(running);
    r = engine->Continue(mode);
  }
  AfterDebugStep(*this, r);
}

void ScriptModule::StopDebuggedScript() {
  if (!engine || !engine->HasScript()) return;
  engine->Stop();
  if (debugSession && SessionStillOpen(context_, debugSession)) debugSession->undo.EndGroup();
  debugSession = nullptr;
  ScriptLog(debugName + ": stopped.", 0);
  context_.SetStatus("Stopped " + debugName + ".");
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

void ScriptModule::CheckConsoleScript() {
  checkNeeded = false;
  ScriptNameIndex names;
  if (engine) names = engine->Names();
  // What else the file reaches (a plugin's file, the `plugin` table).
  if (!consolePath.empty()) {
    for (const Extension& extension : extensions_)
      if (extension.fileNames) extension.fileNames(PathFromUtf8(consolePath), names);
  }
  problems = LintScript(consoleText, names, &context_.Registry());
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
  if (!WriteFileSafely(PathFromUtf8(path), consoleText, error)) {
    context_.SetStatus(error);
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
