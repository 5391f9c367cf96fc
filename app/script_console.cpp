// The script console's actions, without a window: running and debugging its
// text on the picture in front, breakpoints, the checker's problems, and
// saving the text to a script file.
#include "app/app.h"
#include "app/scripting_state.h"
#include "base/utf8.h"
#include "panels/file_dialog.h"
#include "platform/safe_file.h"

namespace qrl {

std::string App::ConsoleScriptName() const {
  if (scripting.consolePath.empty()) return scripting.consoleTitle.empty() ? "console" : scripting.consoleTitle;
  return PathToUtf8(PathFromUtf8(scripting.consolePath).stem());
}

void App::SetConsoleText(std::string text, std::string path) {
  if (scripting.engine && scripting.engine->HasScript()) StopDebuggedScript();
  scripting.consoleText = std::move(text);
  scripting.consolePath = std::move(path);
  scripting.consoleTitle.clear();
  scripting.consoleChanged = false;
  scripting.checkNeeded = true;
  scripting.lastErrorLine = 0;
  ++scripting.consoleTextRevision;
}

void App::RunConsoleScript() {
  if (scripting.engine && scripting.engine->Paused()) return;
  ScriptLog("> " + ConsoleScriptName(), 0);
  const cmd::Result r = RunScript(scripting.consoleText, ConsoleScriptName());
  SetStatus(r.message);
  if (!r.ok && scripting.lastErrorLine > 0) scripting.showLine = scripting.lastErrorLine;
}

// What a debugged run did: paused (its undo group stays open), or ended
// (reported, and its group closed).
static void AfterDebugStep(App& app, const ScriptEngine::RunResult& r) {
  ScriptingState& s = app.scripting;
  if (r.paused) {
    s.showLine = r.line;
    return;
  }
  Session* session = s.debugSession;
  s.debugSession = nullptr;
  const std::string report = app.ScriptRunReport(s.debugName, r, session);
  app.SetStatus(report);
  if (!r.ok && s.lastErrorLine > 0) s.showLine = s.lastErrorLine;
}

static void StartDebugging(App& app, bool pauseAtFirstLine) {
  ScriptingState& s = app.scripting;
  if (!s.engine) app.BuildScriptEngine();
  if (s.running) return;
  s.debugName = app.ConsoleScriptName();
  s.debugSession = app.ActiveSession();
  if (s.debugSession) s.debugSession->undo.BeginGroup("Script: " + s.debugName, false);
  s.engine->breakpointLines = s.breakpoints;
  s.running = true;
  const ScriptEngine::RunResult r = s.engine->Start(s.consoleText, s.debugName, 30.0, true, pauseAtFirstLine);
  s.running = false;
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
  AfterDebugStep(app, r);
}

void App::DebugConsoleScript() {
  if (scripting.engine && scripting.engine->Paused()) return StepConsoleScript(0);
  StartDebugging(*this, false);
}

void App::StepConsoleScript(int mode) {
  if (!scripting.engine || !scripting.engine->Paused()) {
    if (mode == 3) return;
    return StartDebugging(*this, true);
  }
  scripting.running = true;
  const ScriptEngine::RunResult r = scripting.engine->Continue(mode);
  scripting.running = false;
  AfterDebugStep(*this, r);
}

void App::StopDebuggedScript() {
  if (!scripting.engine || !scripting.engine->HasScript()) return;
  scripting.engine->Stop();
  if (scripting.debugSession && SessionStillOpen(*this, scripting.debugSession)) scripting.debugSession->undo.EndGroup();
  scripting.debugSession = nullptr;
  ScriptLog(scripting.debugName + ": stopped.", 0);
  SetStatus("Stopped " + scripting.debugName + ".");
}

void App::ToggleConsoleBreakpoint(int line) {
  if (line < 1) return;
  const bool on = !scripting.breakpoints.count(line);
  if (scripting.engine && scripting.engine->HasScript()) {
    // While a script is debugged the breakpoint moves to the first line at
    // or after it that holds code.
    const int at = scripting.engine->SetBreakpoint(line, on);
    if (on && at < 0) return SetStatus("There's no code on or after line " + std::to_string(line) + ".");
    scripting.breakpoints.erase(line);
    if (at > 0) {
      if (on)
        scripting.breakpoints.insert(at);
      else
        scripting.breakpoints.erase(at);
    }
    return;
  }
  if (on)
    scripting.breakpoints.insert(line);
  else
    scripting.breakpoints.erase(line);
}

void App::CheckConsoleScript() {
  scripting.checkNeeded = false;
  ScriptNameIndex names;
  if (scripting.engine) names = scripting.engine->Names();
  // A plugin's file also reaches the `plugin` table.
  if (!scripting.consolePath.empty() && plugins.HoldingPlugin(PathFromUtf8(scripting.consolePath))) {
    PluginModule::AddPluginNames(names);
  }
  scripting.problems = LintScript(scripting.consoleText, names, &registry);
}

bool App::SaveConsoleScript(bool as) {
  std::string path = scripting.consolePath;
  if (as || path.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(ScriptsFolder(), ec);
    std::string chosen = path.empty() ? PathToUtf8(ScriptsFolder() / "script.luau") : path;
    const std::vector<FileType> types = {{"Luau script (*.luau)", "*.luau"}};
    if (!saveFileDialog || !saveFileDialog("Save the script", types, "luau", chosen) || chosen.empty()) return false;
    path = chosen;
  }
  std::string error;
  if (!WriteFileSafely(PathFromUtf8(path), scripting.consoleText, error)) {
    SetStatus(error);
    return false;
  }
  scripting.consolePath = path;
  scripting.consoleChanged = false;
  SetStatus("Saved " + PathToUtf8(PathFromUtf8(path).filename()) + ".");
  ReloadPlugin(PathFromUtf8(path));  // a plugin's file: the plugin reloads
  return true;
}

}  // namespace qrl
