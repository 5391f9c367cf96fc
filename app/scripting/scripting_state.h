#pragma once
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/dock_layout.h"
#include "app/message_boxes.h"
#include "script/script_checker.h"
#include "script/script_engine.h"

namespace qrl {

class ModuleContext;
class ScriptModule;
struct Session;

// One line of the script console's output: a plain line (kind 0) or an error
// line (any other kind).
struct ScriptLogLine {
  std::string text;
  int kind = 0;
};

// What the previous frame saw of the picture in front, to tell scripts of
// changes: the canvas, its active layer, palette and selection, and the
// drawing colours.
// What the script console showed in its last frame, for the test hook: its
// dock layout, its tabs (identity and screen box), the Options menu's title
// and the editor's word wrap and mini map.
struct ScriptConsoleView {
  DockLayout* layout = nullptr;
  int setWrap = -1;            // the test hook's Word wrap, taken on the next frame
  bool layoutChanged = false;  // the test hook moved a window: save the layout
  std::vector<std::pair<std::string, DockRect>> tabs;
  DockRect optionsMenu;
  bool wordWrap = false, miniMap = false;
};

struct ScriptWatch {
  int32_t session = 0;  // 0 without an active canvas
  int32_t layer = -1;   // -1 without a document
  int32_t left = 0, right = 0;
  uint64_t palette = 0, selection = 0;
  bool valid = false;
};

// What the App keeps for scripts: its one engine, made at start and kept for
// the whole run, and the console's output log.
struct ScriptingState {
  static constexpr size_t kMaxLogLines = 2000;
  static constexpr size_t kLogLinesDropped = 500;

  std::unique_ptr<ScriptEngine> engine;
  std::vector<ScriptLogLine> log;
  bool scrollToEnd = false;  // the console scrolls to the newest line, then clears this
  // Set by the window side: whether the key of a scan code is held now (read
  // live, also while a script keeps the main thread busy), and whether a
  // text box has the keyboard. Empty without a window.
  std::function<bool(int scancode)> keyDown;
  std::function<bool()> typing;
  // Set by the window side: asks a Yes / No / Cancel question in the window
  // and answers later. Without it the hooks' question answers at once.
  std::function<void(const std::string& caption, const std::string& text, std::function<void(MessageAnswer)> then)>
      ask;

  // Running scripts (app/scripting/script_runs.cpp).
  bool running = false;     // a script's main chunk runs now
  // Sets `running` for the length of a run and clears it however the run ends.
  struct RunningScope {
    bool& flag;
    explicit RunningScope(bool& f) : flag(f) { flag = true; }
    ~RunningScope() { flag = false; }
  };
  bool nativeCode = true;   // the console's "Native code" switch, given to each run
  bool consoleOpen = false; // the script console is shown
  // Set by the window side while the console's window exists: carries out
  // one of the console commands on its editor or its windows ("edit" with an
  // editing word, "window" with a window's word and where it goes, "reset"),
  // giving back why not, or empty when done. Empty without a window.
  std::function<std::string(const std::string& action, const std::string& what, const std::string& to)> consoleUi;
  int lastErrorLine = 0;    // of the last run; 0 when it succeeded
  std::string lastErrorMessage;
  bool firingEvents = false;     // handlers or tasks run now; no second firing starts
  ScriptWatch watch;             // the change events' snapshot (app/scripting/script_event_sources.cpp)
  // The pointer as the last mouse event saw it: its canvas window, the
  // picture pixel, and the buttons (bit 0 left, 1 right, 2 middle).
  int32_t mouseView = 0, mouseX = 0, mouseY = 0, mouseButtons = 0;
  // The console editor's text, the file it came from (empty: unsaved) and
  // whether it changed since it was opened or saved.
  // While the console's window is drawn its editor holds the text: an edit
  // only marks this copy stale, and ConsoleText takes the editor's text
  // (through `pullConsoleText`) when something reads it.
  std::string consoleText;
  bool consoleTextStale = false;
  std::function<std::string()> pullConsoleText;
  const std::string& ConsoleText();
  uint64_t consoleEdits = 0;  // goes up with every change of the text, from anywhere
  std::string consolePath;
  ScriptConsoleView consoleView;
  bool consoleChanged = false;
  uint64_t consoleTextRevision = 0;  // goes up when the text is replaced from outside the editor
  // The console's debugger and checker (app/scripting/script_console.cpp): breakpoint
  // lines (from 1), the problems of the text as it is, whether the text
  // changed since they were found, the line the editor should show, and the
  // canvas a debugged run's undo group is open on.
  std::set<int> breakpoints;
  std::vector<LintProblem> problems;
  bool checkNeeded = true;
  // A check running off the main thread, and the edit count its copy of the
  // text was taken at.
  std::future<std::vector<LintProblem>> runningCheck;
  uint64_t runningCheckEdits = 0;
  int showLine = 0;
  // The output window to bring to the front on the next frame (-1 none).
  enum { kOutputTab = 0, kProblemsTab = 1, kVariablesTab = 2, kCallStackTab = 3 };
  int tabToFocus = -1;
  Session* debugSession = nullptr;
  std::string debugName;

  // Appends a line; past 2,000 lines the oldest 500 go.
  void Log(std::string text, int kind);
};

// The name the key event and qrl.key use for a scan code (SDL's numbers) ("A", "7",
// "Space", "Enter", "Left", "LeftShift", "F5", "Keypad0", "Apostrophe"...);
// empty for a scan code without one.
const char* KeyEventName(int scancode);

// The names of the running scripts: the engine's owners that begin with
// "script:", without it, in the engine's order; empty without an engine.
std::vector<std::string> RunningScriptNames(const ScriptEngine* engine);

// The user's scripts folder ("scripts" in the user-data folder), and the
// scripts directly in a folder: files whose extension is exactly ".luau" or
// ".lua", sorted by path; empty when it is not a folder.
std::filesystem::path ScriptsFolder();
std::vector<std::filesystem::path> ListScripts(const std::filesystem::path& folder);

// Fingerprints of a document's first palette and of a selection (its box
// and every 61st byte of its mask), compared frame to frame.
class Document;
class Selection;
uint64_t ScriptPaletteHash(const Document& document);
uint64_t ScriptSelectionHash(const Selection& selection);

// Whether `session` is still one of the open canvases (a script may have
// closed the one it started on).
bool SessionStillOpen(const ModuleContext& context, const Session* session);

// The example check's text: one line a problem ("group / title: line N:
// message"), then "N examples, M problems".
std::string ExampleCheckText(const ScriptNameIndex& names, const cmd::Registry* registry);

// The answers of "info.picture", "info.palette", "info.layers", "info.filters"
// and "info.commands" where they are ready, for the reference; long ones but
// the filters' cut at a word near 600 bytes with " ..." after.
std::map<std::string, std::string> ReferenceAnswers(cmd::Registry& registry);

// File > Save the scripting reference...: asks where (the scripts folder's
// quorel_luau_reference.md first) and writes it; the status says how it went.
void SaveScriptReferenceAs(ScriptModule& scripts);
// Writes the scripting reference to `path` (ScriptModule::WriteScriptReference);
// false with a sentence in `error` when it can't.
bool WriteScriptReferenceFile(ScriptModule& scripts, const std::filesystem::path& path, std::string& error);

// Registers "script.run" and "script.console", and the console's own
// (AddConsoleCommands).
void AddScriptCommands(ScriptModule& scripts);
// console.file, console.edit, console.debug, console.window and
// console.reset_layout: the console window's File, Edit and Debug menus, its
// tabs' Move and Hide and Options > Windows, as commands that the window
// carries out through `consoleUi`.
void AddConsoleCommands(ScriptModule& scripts);
// The words of console.file, console.edit, console.debug and of
// console.window's windows, in menu order.
extern const std::vector<std::string> kConsoleFileWords;
extern const std::vector<std::string> kConsoleDebugWords;
extern const std::vector<std::string> kConsoleEditWords;
extern const std::vector<std::string> kConsoleWindowWords;

}  // namespace qrl
