#pragma once
// The application's side of scripts: the one script engine and its host
// callbacks, scripts run on the picture in front as one undo step, the
// events scripts hear (changes, the frame step, files, the pointer), the
// script console's actions and its start switches, and the scripting
// reference written to a file. It owns the state the console and the runs
// share (ScriptingState); the window side draws the console
// (panels/scripting/script_console_window.cpp) and hands it the keys. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/module.h"
#include "app/scripting/scripting_state.h"
#include "commands/registry.h"
#include "script/script_engine.h"

namespace qrl {

struct PaintTools;
struct Session;

class ScriptModule : public ScriptingState, public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;

  // Reaches the canvases, the registry, the status line and the window
  // side's hooks through the context, and reads the drawing colours (the
  // "colour" event) from the paint tools.
  ScriptModule(ModuleContext& context, const PaintTools& tools) : context_(context), tools_(tools) {}

  ModuleContext& Context() const { return context_; }

  // What a module built on scripts adds to them (the game module and the
  // plugin module add theirs as they are made): callbacks of its own filled
  // into every engine made, work at the start of each frame's script events
  // and after that frame's tasks ran while scripts still run, the names a
  // console file reaches besides a script's, and a console file saved. Any
  // may be empty; they run in the order they were added.
  struct Extension {
    std::function<void(ScriptEngine::Host& host)> fillHost;
    std::function<void()> frameStart;
    std::function<void()> afterTasks;
    std::function<void(const std::filesystem::path& file, ScriptNameIndex& names)> fileNames;
    std::function<void(const std::filesystem::path& file)> fileSaved;
  };
  void AddExtension(Extension extension) { extensions_.push_back(std::move(extension)); }

  // Registers "script.run" and "script.console".
  void RegisterScriptCommands();
  // Makes the one script engine with its host callbacks (at start, and again
  // when a run finds none).
  void BuildScriptEngine();
  // One line of the script console's output: kind 0 plain, others errors.
  void ScriptLog(const std::string& text, int kind) { Log(text, kind); }

  // Runs script text on the picture in front as one undo step "Script: " +
  // name, and reports it.
  cmd::Result RunScript(const std::string& text, const std::string& name);
  // Reads a script file and runs it under its stem.
  cmd::Result RunScriptFile(const std::filesystem::path& path);
  // The report of a finished run (also written to the console output); closes
  // the run's undo group on `session` while that is still open.
  std::string ScriptRunReport(const std::string& name, const ScriptEngine::RunResult& result, Session* session);
  // Reads a script file into the console editor and opens the console.
  void OpenScriptInConsole(const std::filesystem::path& path);
  // Stops every running script (their "stop" handlers run first).
  void StopScripts();
  // True while any owner has a "frame" handler or a task: the frame step
  // must keep coming for them (a game, an animation) without input.
  bool NeedsFrames() const;

  // Script events: the one door every event but "frame" goes through (true
  // when a handler swallowed it), the errors of handlers and tasks reported,
  // the frame's change events and frame step with the frame's seconds, files
  // opened or saved, and the pointer over a canvas (buttons: bit 0 left, 1
  // right, 2 middle; true when a handler claimed a press or the wheel).
  bool FireScriptEvent(std::string_view event, const ScriptEngine::ArgPusher& pusher);
  void ReportEventErrors(const std::vector<ScriptEngine::EventError>& errors);
  void ScriptEventsStep(double dt);
  void ScriptFileEvent(std::string_view event, const std::filesystem::path& path);
  bool ScriptMouseEvent(int32_t view, int32_t x, int32_t y, int32_t buttons, float wheel);

  // The script console's actions: the console's run name (its file's stem,
  // or "console"), Run, Debug or Continue, a step (1 into, 2 over, 3 out;
  // starts a debugged run paused at its first line when none is paused), Stop
  // of a paused script, a breakpoint toggled on a line (from 1), the text
  // checked, and Save / Save as.
  std::string ConsoleScriptName() const;
  void RunConsoleScript();
  void DebugConsoleScript();
  void StepConsoleScript(int mode);
  void StopDebuggedScript();
  void ToggleConsoleBreakpoint(int line);
  void CheckConsoleScript();
  // The same check off the main thread, for the console's frames: Start
  // copies the text, the names and the commands' parameters once and checks
  // the copy on a thread of its own (nothing while a check still runs; check
  // needed stays set then). Take puts a finished check's problems in place
  // (true), or drops them when the text changed since it started (false);
  // with `wait` it waits for a running check, else it returns false while
  // that runs.
  void StartConsoleCheck();
  bool TakeConsoleCheck(bool wait);
  bool SaveConsoleScript(bool as);
  // Replaces the console's text (New, an example, a file) as unchanged text;
  // its breakpoints go with the old text.
  void SetConsoleText(std::string text, std::string path);
  // New, Open and an example: runs `replace` at once while the text has no
  // unsaved changes, else after asking (Yes saves first and replaces only
  // when that saved, No drops the changes, Cancel keeps everything).
  void AskBeforeReplacingText(std::function<void()> replace);

  // At start, after the engine is made: QUOREL_SCRIPT_REFERENCE writes the
  // reference and the command list into the folder it names,
  // QUOREL_CHECK_EXAMPLES the check of every example into the user-data
  // folder.
  void RunScriptStartSwitches();
  // Writes the scripting reference to a file; false with the reason in
  // `error` when it can't be written.
  bool WriteScriptReference(const std::filesystem::path& path, std::string& error);

 private:
  ModuleContext& context_;
  const PaintTools& tools_;
  std::vector<Extension> extensions_;
};

}  // namespace qrl
