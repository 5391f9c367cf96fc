// The script console: its menu bar and toolbar, the code editor, and the
// Output, Problems, Variables and Call stack tabs below it.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <cstdio>
#include <set>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/scripting/script_module.h"
#include "app/scripting/scripting_state.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/code_editor.h"
#include "panels/dock_space.h"
#include "panels/scripting/script_console_window.h"
#include "panels/file_dialog.h"
#include "script/script_editor_help.h"
#include "script/script_engine.h"
#include "script/script_examples.h"

namespace qrl {

namespace {

constexpr const char* kStartingText =
    "-- Quorel script (Luau). Run: Ctrl+Enter. Debug: F5 (click left of a line number for a breakpoint).\n"
    "-- Every command is qrl.<group>.<name>{ settings }: type qrl. for the list; hover a command for its help.\n"
    "\n"
    "qrl.draw.rect{ x = 8, y = 8, w = 32, h = 16, colour = 2, filled = true }\n"
    "print(`The picture is {qrl.width()} x {qrl.height()} pixels.`)\n";

// The console's windows, by their identities in its dock space, with their
// names in Options > Windows.
struct ConsoleWindow {
  const char* id;
  const char* label;
};
constexpr ConsoleWindow kConsoleWindows[] = {{"###scripteditor", "Script"},
                                             {"###scriptoutput", "Output"},
                                             {"###scriptproblems", "Problems"},
                                             {"###scriptvariables", "Variables"},
                                             {"###scriptstack", "Call stack"}};

// What the console acts on once it has been drawn: from its keys, its menus
// and its toolbar, through console.file and console.debug.
enum ConsoleAction { kNone, kNew, kRun, kDebug, kOver, kInto, kOut, kStop, kBreak, kSave, kOpen, kFind };

// The console's actions as console.file's and console.debug's words, by
// ConsoleAction (kNone and kFind have none).
constexpr const char* kActionLines[] = {"",
                                        "console.file what=new",
                                        "console.debug what=run",
                                        "console.debug what=debug",
                                        "console.debug what=over",
                                        "console.debug what=into",
                                        "console.debug what=out",
                                        "console.debug what=stop",
                                        "console.debug what=breakpoint",
                                        "console.file what=save",
                                        "console.file what=open",
                                        ""};

struct ConsoleUi {
  CodeEditor editor;
  uint64_t textRevision = UINT64_MAX;  // the App's text revision the editor holds
  uint64_t savedRevision = 0;          // the editor's revision when it was last opened or saved
  uint64_t syncedRevision = 0;         // the editor's revision the App's text was last taken from
  double changedAt = 0;
  char find[256] = {};
  char replace[256] = {};
  bool focusFind = false;
  int frame = 0;  // the call stack level the Variables tab shows
  DockSpace dock{DockShape::Console};
  DockRect optionsMenu;  // where the Options menu's title was last drawn
  bool started = false;
  // While the window is drawn, a command's action waits here (with the file
  // console.file's open was given) until the window has been drawn.
  bool drawing = false;
  ConsoleAction pending = kNone;
  std::string pendingPath;
};

// The word console.window gives a window of the console by its identity;
// empty for one it doesn't know.
std::string ConsoleWindowWord(const std::string& id) {
  for (size_t i = 0; i < std::size(kConsoleWindows); ++i)
    if (id == kConsoleWindows[i].id) return kConsoleWindowWords[i];
  return {};
}

ConsoleUi& Ui() {
  static ConsoleUi ui = [] {
    ConsoleUi made;
    made.dock.moveLabels = {"Move above", "Move below"};
    made.dock.tabLine = [](const std::string& id, DockArea to) {
      const char* where = to == DockArea::None ? "hide" : to == kConsoleUpper ? "above" : "below";
      return cmd::FormatLine("console.window", {{"what", ConsoleWindowWord(id)}, {"to", where}});
    };
    return made;
  }();
  return ui;
}

// Does a console action: a script made, opened (from `path`, else one asked
// for) or saved; the script run, debugged, stepped or stopped; a breakpoint
// toggled on the cursor's line.
void DoConsoleAction(App& app, ConsoleUi& ui, ScriptModule& s, ConsoleAction action, const std::string& path) {
  const ScriptEngine* engine = s.engine.get();
  const bool paused = engine && engine->Paused();
  switch (action) {
    case kNew: s.AskBeforeReplacingText([&s] { s.SetConsoleText("", ""); }); break;
    case kRun: s.RunConsoleScript(); break;
    case kDebug: ui.frame = 0, s.DebugConsoleScript(); break;
    case kOver: ui.frame = 0, s.StepConsoleScript(2); break;
    case kInto: ui.frame = 0, s.StepConsoleScript(1); break;
    case kOut: ui.frame = 0, s.StepConsoleScript(3); break;
    case kStop: paused ? s.StopDebuggedScript() : s.StopScripts(); break;
    case kBreak: s.ToggleConsoleBreakpoint(ui.editor.Cursor().line + 1); break;
    case kSave: s.SaveConsoleScript(false); break;
    case kOpen: {
      std::string chosen = path;
      const std::vector<FileType> types = {{"Luau scripts (*.luau, *.lua)", "*.luau;*.lua"}, {"All files", "*.*"}};
      if (chosen.empty() && app.shell.hooks.openFileDialog)
        app.shell.hooks.openFileDialog("Open a script", types, chosen);
      if (!chosen.empty()) s.AskBeforeReplacingText([&s, chosen] { s.OpenScriptInConsole(PathFromUtf8(chosen)); });
      break;
    }
    default: break;
  }
}

// console.file and console.debug: what runs a script or replaces the
// editor's text waits, while the window is drawn, until it has been; the
// rest is done at once.
std::string CarryFileOrDebug(App& app, ConsoleUi& ui, ScriptModule& s, const std::string& what,
                             const std::string& pathOrName) {
  if (what == "save_as") {
    s.SaveConsoleScript(true);
  } else if (what == "reference") {
    SaveScriptReferenceAs(s);
  } else if (what == "clear_breakpoints") {
    for (int line : std::set<int>(s.breakpoints)) s.ToggleConsoleBreakpoint(line);
    s.breakpoints.clear();
  } else if (what == "example") {
    const std::vector<ScriptExample>& examples = ScriptExamples();
    const auto e = std::find_if(examples.begin(), examples.end(),
                                [&pathOrName](const ScriptExample& x) { return x.title == pathOrName; });
    if (e == examples.end()) return "There's no example \"" + pathOrName + "\" among the console's examples.";
    const std::string source = e->source;
    s.AskBeforeReplacingText([&s, source] { s.SetConsoleText(source, ""); });
  } else {
    ConsoleAction action = kNone;
    for (size_t a = 0; a < std::size(kActionLines); ++a) {
      const std::string line = kActionLines[a];
      if (!line.empty() && line.substr(line.find('=') + 1) == what) action = ConsoleAction(a);
    }
    if (action == kNone) return "The console can't \"" + what + "\".";
    if (ui.drawing) {
      ui.pending = action;
      ui.pendingPath = pathOrName;
    } else {
      DoConsoleAction(app, ui, s, action, pathOrName);
    }
  }
  return {};
}

// Carries out a console command (console.edit, console.window,
// console.reset_layout) on the editor and the console's panel areas; the
// refusal, or empty when done.
std::string CarryConsoleCommand(App& app, ConsoleUi& ui, ScriptModule& s, const std::string& action,
                                const std::string& what, const std::string& to) {
  DockLayout& layout = ui.dock.layout;
  if (action == "file" || action == "debug") return CarryFileOrDebug(app, ui, s, what, to);
  if (action == "reset") {
    ui.dock.rebuildLayout = true;
    layout.Select("###scriptoutput");
    return {};
  }
  if (action == "window") {
    const size_t at = size_t(std::find(kConsoleWindowWords.begin(), kConsoleWindowWords.end(), what) -
                             kConsoleWindowWords.begin());
    if (at >= std::size(kConsoleWindows)) return "The console has no window \"" + what + "\".";
    const char* id = kConsoleWindows[at].id;
    if (to == "hide") {
      layout.SetShown(id, false);
    } else if (to == "show") {
      layout.SetShown(id, true);
      layout.Select(id);
    } else {
      layout.Dock(id, to == "above" ? kConsoleUpper : kConsoleLower);
      layout.Focus(id);
    }
    ImGui::MarkIniSettingsDirty();
    return {};
  }
  CodeEditor& editor = ui.editor;
  const ScriptEngine* engine = s.engine.get();
  if (what != "copy" && engine && engine->HasScript())
    return "The script can't be edited while the debugger holds it: stop it first.";
  if (what == "undo") {
    if (!editor.CanUndo()) return "There's nothing in the script to undo.";
    editor.Undo();
  } else if (what == "redo") {
    if (!editor.CanRedo()) return "There's nothing in the script to redo.";
    editor.Redo();
  } else if (what == "cut") {
    editor.Cut();
  } else if (what == "copy") {
    editor.Copy();
  } else if (what == "paste") {
    editor.Paste();
  } else if (what == "replace") {
    if (!editor.ReplaceNext(ui.find, ui.replace)) return "Not found.";
  } else if (what == "replace_all") {
    if (!ui.find[0]) return "Type what to find in the console's find bar first.";
    app.SetStatus("Replaced " + std::to_string(editor.ReplaceAll(ui.find, ui.replace)) + ".");
  } else if (what == "comment") {
    editor.ToggleComment();
  } else if (what == "indent" || what == "unindent") {
    editor.Indent(what == "indent");
  } else if (what == "trim_spaces") {
    editor.RemoveTrailingSpaces();
  }
  return {};
}

// A toolbar button: its icon when the icon font holds it, else its word;
// `colour` (when given) draws the label. The tooltip shows over a disabled
// button too.
bool ToolButton(const char* id, const char* glyph, const char* word, bool enabled, const char* tooltip,
                ImU32 colour = 0) {
  // A button that would run past the window's edge starts the next row.
  if (ImGui::GetCursorPosX() > ImGui::GetCursorStartPos().x &&
      ImGui::GetCursorPosX() + IconButtonWidth(glyph, word) > ImGui::GetWindowContentRegionMax().x)
    ImGui::NewLine();
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour);
  const bool pressed = IconButton(id, glyph, word, nullptr, enabled);
  if (colour) ImGui::PopStyleColor();
  TooltipNow(tooltip);
  ImGui::SameLine();
  return pressed;
}

// Run's green and Stop's and Break's red, for the theme in use.
ImU32 RunColour() { return g_isDark ? IM_COL32(110, 210, 120, 255) : IM_COL32(30, 140, 50, 255); }
ImU32 StopColour() { return g_isDark ? IM_COL32(240, 100, 100, 255) : IM_COL32(200, 40, 40, 255); }

// Options > About Luau: what the scripts run on, and its optional features
// grouped by the first word of their names.
void DrawAboutLuau() {
  ImGui::TextUnformatted("Scripts run on Luau (MIT licence): its language, compiler, VM and native code generator.");
  ImGui::Text("Native code: %s.", NativeCodeSupported() ? "available" : "not supported on this processor");
  const std::vector<std::pair<std::string, bool>> flags = LuauFlags();
  int on = 0;
  for (const auto& f : flags) on += f.second;
  ImGui::Text("Optional features on: %d of %d (the experimental ones are left off).", on, int(flags.size()));
  ImGui::TextUnformatted("Libraries: math, string, table, coroutine, bit32, utf8, buffer, vector, integer, os (clock, "
                         "time, date), debug (traceback, info).");
  ImGui::TextUnformatted("Sandboxed: no files, no network, no loading other code.");
  if (!ImGui::BeginMenu("Features")) return;
  // Short name ("Luau" off, "CodeGen" as "Codegen") and its group: up to its
  // first capital after the first letter.
  std::map<std::string, std::vector<std::pair<std::string, bool>>> groups;
  for (const auto& [name, isOn] : flags) {
    std::string shortName = name.rfind("Luau", 0) == 0 ? name.substr(4) : name;
    if (shortName.rfind("CodeGen", 0) == 0) shortName.replace(0, 7, "Codegen");
    size_t end = 1;
    while (end < shortName.size() && !std::isupper(uint8_t(shortName[end]))) ++end;
    groups[shortName.substr(0, std::min(end, shortName.size()))].push_back({shortName, isOn});
  }
  std::vector<std::pair<std::string, bool>> loose;
  for (const auto& [group, members] : groups) {
    if (members.size() <= 2) {
      loose.insert(loose.end(), members.begin(), members.end());
      continue;
    }
    int groupOn = 0;
    for (const auto& m : members) groupOn += m.second;
    const std::string title = group + " (" + std::to_string(groupOn) + " of " + std::to_string(members.size()) + " on)";
    if (ImGui::BeginMenu(title.c_str())) {
      for (const auto& [shortName, isOn] : members) {
        const std::string label = shortName.size() > group.size() ? shortName.substr(group.size()) : shortName;
        ui::ViewMenuItem(label.c_str(), nullptr, isOn, false);
      }
      ImGui::EndMenu();
    }
  }
  std::sort(loose.begin(), loose.end());
  if (!loose.empty()) ImGui::Separator();
  for (const auto& [shortName, isOn] : loose) ui::ViewMenuItem(shortName.c_str(), nullptr, isOn, false);
  ImGui::Separator();
  ImGui::TextDisabled("Ticked: on. The experimental ones are left off.");
  ImGui::EndMenu();
}



// One frame of the console: the App, its script module, the engine's state as
// the frame began, and the action chosen so far.
struct ConsolePass {
  App& app;
  ConsoleUi& ui;
  ScriptModule& s;
  ScriptEngine* engine = nullptr;
  bool paused = false;
  bool readOnly = false;
  std::vector<std::string> running;
  ConsoleAction action = kNone;
};

// Takes the App's text into the editor when it was set from outside (and the
// starting text the first time the console has none).
void SyncEditorFromModule(ConsoleUi& ui, ScriptModule& s) {
  if (!ui.started) {
    ui.started = true;
    if (s.consoleText.empty() && s.consolePath.empty()) {
      s.consoleText = kStartingText;
      ++s.consoleTextRevision;
    }
  }
  if (ui.textRevision != s.consoleTextRevision) {
    ui.textRevision = s.consoleTextRevision;
    ui.editor.SetText(s.consoleText);
    // The editor's form of it (tabs as spaces, line feeds only) is the text
    // that runs, is checked and is saved; it is taken when one of those
    // needs it.
    s.consoleTextStale = true;
    ui.savedRevision = ui.syncedRevision = ui.editor.revision;
    s.checkNeeded = true;
  }
  // A save (or a text set from outside) makes the editor's text the saved one.
  if (!s.consoleChanged) ui.savedRevision = ui.editor.revision;
}

// The window's title: the script's file name, a star when it has changed,
// and whether the debugger holds it.
std::string ConsoleTitle(const ConsolePass& c) {
  std::string title = "Script console";
  if (!c.s.consolePath.empty()) title += " - " + PathToUtf8(PathFromUtf8(c.s.consolePath).filename());
  if (c.ui.editor.revision != c.ui.savedRevision) title += " *";
  if (c.paused) title += "  [paused]";
  title += "###scriptconsole";
  return title;
}

// Keys of the console, while it (or its editor) has the keyboard.
ConsoleAction ConsoleKeyAction() {
  const bool here = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  auto key = [](int sdlScancode) { return ImGui::IsKeyPressed(sdlScancode, false); };
  const ImGuiIO& io = ImGui::GetIO();
  ConsoleAction action = kNone;
  if (here) {
    // SDL scan codes: Enter 40, F5 62, F9 66, F10 67, F11 68, S 22, O 18, F 9.
    if (io.KeyCtrl && (key(40) || key(88))) action = kRun;
    else if (io.KeyShift && key(62)) action = kStop;
    else if (key(62)) action = kDebug;
    else if (key(67)) action = kOver;
    else if (io.KeyShift && key(68)) action = kOut;
    else if (key(68)) action = kInto;
    else if (key(66)) action = kBreak;
    else if (io.KeyCtrl && key(22)) action = kSave;
    else if (io.KeyCtrl && key(18)) action = kOpen;
    else if (io.KeyCtrl && key(9)) action = kFind;
  }
  return action;
}

// File > Examples: the catalogue in submenus by group.
void DrawExamplesMenu(App& app) {
  if (!ImGui::BeginMenu("Examples")) return;
  std::string group;
  bool groupOpen = false;
  for (const ScriptExample& e : ScriptExamples()) {
    if (e.group != group) {
      if (groupOpen) ImGui::EndMenu();
      group = e.group;
      ui::WalkPopup(group.c_str());
      groupOpen = ImGui::BeginMenu(group.c_str());
    }
    if (!groupOpen) continue;
    ui::CommandMenuItem(app, e.title.c_str(), cmd::FormatLine("console.file", {{"what", "example"}, {"name", e.title}}));
    if (e.needsMap) TooltipNow("Open a tile map first.");
  }
  if (groupOpen) ImGui::EndMenu();
  ImGui::EndMenu();
}

void DrawFileMenu(ConsolePass& c) {
  ui::WalkPopup("File");
  if (!ImGui::BeginMenu("File")) return;
  App& app = c.app;
  ui::CommandMenuItem(app, "New", kActionLines[kNew]);
  ui::CommandMenuItem(app, "Open...", kActionLines[kOpen], "Ctrl+O");
  ui::CommandMenuItem(app, "Save", kActionLines[kSave], "Ctrl+S");
  ui::CommandMenuItem(app, "Save as...", "console.file what=save_as");
  ImGui::Separator();
  ui::WalkPopup("Examples");
  DrawExamplesMenu(app);
  ui::CommandMenuItem(app, "Save the scripting reference...", "console.file what=reference");
  TooltipNow("Every command with every setting, the qrl helpers, the Luau libraries and features in this build, and "
             "the examples, as a Markdown document.");
  ImGui::EndMenu();
}

void DrawEditMenu(ConsolePass& c) {
  ui::WalkPopup("Edit");
  if (!ImGui::BeginMenu("Edit")) return;
  ConsoleUi& ui = c.ui;
  const bool readOnly = c.readOnly;
  App& app = c.app;
  ui::CommandMenuItem(app, "Undo", "console.edit what=undo", "Ctrl+Z", false, !readOnly && ui.editor.CanUndo());
  ui::CommandMenuItem(app, "Redo", "console.edit what=redo", "Ctrl+Y", false, !readOnly && ui.editor.CanRedo());
  ImGui::Separator();
  ui::CommandMenuItem(app, "Cut", "console.edit what=cut", "Ctrl+X", false, !readOnly);
  ui::CommandMenuItem(app, "Copy", "console.edit what=copy", "Ctrl+C");
  ui::CommandMenuItem(app, "Paste", "console.edit what=paste", "Ctrl+V", false, !readOnly);
  ImGui::Separator();
  if (ui::ViewMenuItem("Find / replace", "Ctrl+F")) c.action = kFind;
  ui::CommandMenuItem(app, "Replace all", "console.edit what=replace_all", nullptr, false, !readOnly && ui.find[0]);
  ImGui::Separator();
  ui::CommandMenuItem(app, "Comment / uncomment lines", "console.edit what=comment", "Ctrl+/", false, !readOnly);
  ui::CommandMenuItem(app, "Indent", "console.edit what=indent", "Ctrl+]", false, !readOnly);
  ui::CommandMenuItem(app, "Unindent", "console.edit what=unindent", "Ctrl+[", false, !readOnly);
  ui::CommandMenuItem(app, "Remove trailing spaces", "console.edit what=trim_spaces", nullptr, false, !readOnly);
  ImGui::Separator();
  ImGui::TextDisabled("Ctrl+Space: suggestions. Ctrl+D: select the next match.");
  ImGui::EndMenu();
}

void DrawDebugMenu(ConsolePass& c) {
  ui::WalkPopup("Debug");
  if (!ImGui::BeginMenu("Debug")) return;
  App& app = c.app;
  const bool paused = c.paused;
  ui::CommandMenuItem(app, "Run", kActionLines[kRun], "Ctrl+Enter", false, !paused);
  TooltipNow("Runs the script at full speed (as native code), without stopping at breakpoints.");
  ui::CommandMenuItem(app, paused ? "Continue" : "Debug", kActionLines[kDebug], "F5");
  ui::CommandMenuItem(app, "Step over", kActionLines[kOver], "F10");
  ui::CommandMenuItem(app, "Step into", kActionLines[kInto], "F11");
  ui::CommandMenuItem(app, "Step out", kActionLines[kOut], "Shift+F11", false, paused);
  ui::CommandMenuItem(app, "Stop", kActionLines[kStop], "Shift+F5", false, paused);
  ImGui::Separator();
  ui::CommandMenuItem(app, "Toggle breakpoint", kActionLines[kBreak], "F9");
  ui::CommandMenuItem(app, "Remove all breakpoints", "console.debug what=clear_breakpoints");
  ImGui::Separator();
  ImGui::TextDisabled("Pause (or F6) stops a debugged script where it is.");
  ImGui::TextDisabled("Escape stops any script.");
  ImGui::EndMenu();
}

// Options > Windows: which of the console's windows show.
void DrawWindowsMenu(App& app, ConsoleUi& ui) {
  ui::WalkPopup("Windows");
  if (!ImGui::BeginMenu("Windows")) return;
  for (const ConsoleWindow& w : kConsoleWindows) {
    const bool shown = ui.dock.layout.Shown(w.id);
    ui::CommandMenuItem(app, w.label,
                        cmd::FormatLine("console.window", {{"what", ConsoleWindowWord(w.id)},
                                                           {"to", shown ? "hide" : "show"}}),
                        nullptr, shown);
  }
  ImGui::Separator();
  ImGui::TextDisabled("Right-click a tab to move it above or below.");
  ImGui::EndMenu();
}

void DrawOptionsMenu(ConsolePass& c) {
  ConsoleUi& ui = c.ui;
  ui::WalkPopup("Options");
  const bool options = ImGui::BeginMenu("Options");
  {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.optionsMenu = {a.x, a.y, b.x - a.x, b.y - a.y};
  }
  if (!options) return;
  const bool native = NativeCodeSupported();
  ui::CommandMenuItem(c.app, "Native code", c.s.nativeCode ? "console.native_code on=false" : "console.native_code on=true",
                      nullptr, c.s.nativeCode, native);
  TooltipNow(native ? "Run compiles scripts to this computer's own machine code (Luau's code generator): their own "
                   "maths and loops run several times faster. Debugging always uses the interpreter."
                 : "This computer's processor can't run Luau's native code; scripts are interpreted.");
  // How the editor shows and types its text, for this window alone.
  for (auto [label, on] : {std::pair{"Word wrap", &ui.editor.wordWrap}, std::pair{"Mini map", &ui.editor.miniMap},
                           std::pair{"Show spaces and tabs", &ui.editor.showSpaces},
                           std::pair{"Close brackets and quotes", &ui.editor.closeBrackets}})
    if (ui::ViewMenuItem(label, nullptr, *on)) *on = !*on;
  TooltipNow("Typing ( [ { \" or ' adds its partner after the cursor; with text selected, wraps it.");
  ImGui::Separator();
  DrawWindowsMenu(c.app, ui);
  ui::CommandMenuItem(c.app, "Reset the console's layout", "console.reset_layout");
  TooltipNow("The editor above and Output, Problems, Variables and Call stack tabbed below it, as at first.");
  ImGui::Separator();
  if (ImGui::BeginMenu("About Luau")) {
    DrawAboutLuau();
    ImGui::EndMenu();
  }
  ImGui::EndMenu();
}

void DrawConsoleMenuBar(ConsolePass& c) {
  if (!ImGui::BeginMenuBar()) return;
  DrawFileMenu(c);
  DrawEditMenu(c);
  DrawDebugMenu(c);
  DrawOptionsMenu(c);
  ImGui::EndMenuBar();
}

// The toolbar: file and edit buttons, the debugger's, and the script's state.
void DrawConsoleToolbar(ConsolePass& c) {
  ScriptModule& s = c.s;
  ConsoleUi& ui = c.ui;
  const bool paused = c.paused, readOnly = c.readOnly;
  ConsoleAction& action = c.action;
  if (ToolButton("new", "\uE0C9", "New", true, "New script (an empty editor).")) action = kNew;
  if (ToolButton("open", "\uE247", "Open", true, "Ctrl+O: open a script.")) action = kOpen;
  if (ToolButton("save", "\uE14D", "Save", true, "Ctrl+S: save the script (File > Save as... for a new name)."))
    action = kSave;
  ToolbarSeparator();
  ImGui::SameLine(0, 0);
  if (ToolButton("undo", "\uE2A1", "Undo", !readOnly && ui.editor.CanUndo(), "Ctrl+Z: undo."))
    c.app.RunCommandLine("console.edit what=undo");
  if (ToolButton("redo", "\uE2A0", "Redo", !readOnly && ui.editor.CanRedo(), "Ctrl+Y: redo."))
    c.app.RunCommandLine("console.edit what=redo");
  if (ToolButton("find", "\uE151", "Find", true, "Ctrl+F: find and replace.")) action = kFind;
  if (ToolButton("comment", "\uE56C", "--", !readOnly, "Ctrl+/: comment or uncomment the lines."))
    c.app.RunCommandLine("console.edit what=comment");
  ToolbarSeparator();
  ImGui::SameLine(0, 0);
  if (ToolButton("run", "\uE13C", "Run", !paused,
                 "Run (Ctrl+Enter): at full speed, without stopping at breakpoints.\nEscape stops it; it's stopped "
                 "after 30 seconds.",
                 RunColour()))
    action = kRun;
  if (ToolButton("debug", paused ? "\uE3EA" : "\uE20C", paused ? "Continue" : "Debug", true,
                 paused ? "Continue (F5): on to the next breakpoint (or the end)."
                        : "Debug (F5): run, stopping at breakpoints (click left of a line number to add one).\nPause "
                          "or F6 stops it where it is."))
    action = kDebug;
  if (ToolButton("over", "\uE450", "Over", true, "Step over (F10): run this line (calls and all) and stop at the next."))
    action = kOver;
  if (ToolButton("into", "\uE44D", "Into", true, "Step into (F11): into the function this line calls.")) action = kInto;
  if (ToolButton("out", "\uE44E", "Out", paused,
                 "Step out (Shift+F11): finish this function, stop back where it was called."))
    action = kOut;
  if (ToolButton("stop", "\uE167", "Stop", paused || !c.running.empty(),
                 paused ? "Stop (Shift+F5): end the paused script here."
                        : "Stop: end the running scripts (those still handling events or running tasks). Escape does "
                          "too.",
                 StopColour()))
    action = kStop;
  ToolbarSeparator();
  ImGui::SameLine(0, 0);
  if (ToolButton("bp", "\uE345", "Break", true, "Toggle a breakpoint on the cursor's line (F9).", StopColour()))
    action = kBreak;
  ImGui::AlignTextToFramePadding();
  if (paused)
    ImGui::Text("paused at line %d", c.engine->PausedLine());
  else if (!c.running.empty())
    ImGui::TextUnformatted("running");
  else
    ImGui::NewLine();
}

// The find and replace line under the toolbar.
void DrawFindBar(ConsolePass& c) {
  ConsoleUi& ui = c.ui;
  App& app = c.app;
  if (ImGui::IsWindowAppearing() || c.action == kFind) ui.focusFind = c.action == kFind;
  if (ui.focusFind) {
    ImGui::SetKeyboardFocusHere();
    ui.focusFind = false;
  }
  ImGui::SetNextItemWidth(200 * app.shell.dpiScale);
  if (ImGui::InputTextWithHint("##find", "Find (Enter: next)", ui.find, sizeof ui.find,
                               ImGuiInputTextFlags_EnterReturnsTrue)) {
    if (!ui.editor.FindNext(ui.find)) app.SetStatus("Not found.");
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160 * app.shell.dpiScale);
  ImGui::InputTextWithHint("##replace", "Replace with", ui.replace, sizeof ui.replace);
  ImGui::SameLine();
  // Read-only while a script runs: the buttons stay, greyed.
  if (c.readOnly) ImGui::BeginDisabled();
  ui::CommandSmallButton(app, "Replace", "console.edit what=replace");
  TooltipNow("Replaces the match that is selected and finds the next.");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "All", "console.edit what=replace_all");
  TooltipNow("Replaces every match (one undo step).");
  if (c.readOnly) ImGui::EndDisabled();
}

// The line under the editor: the cursor, the problems found and how Run runs.
std::string EditorStatusLine(const ConsolePass& c) {
  const ConsoleUi& ui = c.ui;
  const ScriptModule& s = c.s;
  int errors = 0, warnings = 0;
  for (const LintProblem& p : s.problems) (p.syntaxError ? errors : warnings)++;
  std::string status = "Ln " + std::to_string(ui.editor.Cursor().line + 1) + ", Col " +
                       std::to_string(ui.editor.Cursor().col + 1);
  if (errors) status += "   " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
  if (warnings) status += "   " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  if (!errors && !warnings) status += "   no problems";
  if (c.paused)
    status += "   paused at line " + std::to_string(c.engine->PausedLine()) + " (" + c.engine->PauseReason() + ")";
  else
    status += s.nativeCode && NativeCodeSupported() ? "   Run: native code" : "   Run: interpreted";
  return status;
}

// The Script window: the code editor with help and suggestions from the
// engine's names and the registry, and the status line under it. Edits made
// here, from the menus or by the replace buttons go back to the App's text.
void DrawEditorPanel(ConsolePass& c, double now) {
  ConsoleUi& ui = c.ui;
  ScriptModule& s = c.s;
  App& app = c.app;
  ScriptEngine* engine = c.engine;
  const bool paused = c.paused;
  // Checked once typing rests, on a thread of its own; the problems come
  // back on a later frame, unless the text changed meanwhile.
  if (s.checkNeeded && now - ui.changedAt > 0.3) s.StartConsoleCheck();
  s.TakeConsoleCheck(false);
  CodeEditor::Frame frame;
  frame.readOnly = c.readOnly;
  frame.breakpoints = &s.breakpoints;
  frame.pausedLine = paused ? engine->PausedLine() : 0;
  if (paused) frame.pauseReason = engine->PauseReason();
  frame.errorLine = s.lastErrorLine;
  frame.errorMessage = s.lastErrorMessage;
  frame.problems = &s.problems;
  // Help and suggestions from the engine's names and the app.commands.registry.
  static const ScriptNameIndex noNames;
  const ScriptNameIndex& names = engine ? engine->Names() : noNames;
  if (auto globals = names.find(""); globals != names.end()) frame.knownWords = &globals->second;
  frame.help = [&](int line, int col) {
    const std::string text = ui.editor.Line(line);
    std::vector<ScriptEngine::PausedVariable> locals, globals;
    if (paused) {
      locals = engine->PausedLocals(ui.frame);
      globals = engine->PausedVariables();
    }
    return ScriptWordHelp(text, size_t(col), names, app.commands.registry, paused, locals, globals);
  };
  frame.suggest = [&](int line, int startCol, std::string_view typed) {
    return ScriptSuggestions(ui.editor.Line(line), size_t(startCol), typed, names, app.commands.registry,
                             ScriptIdentifiers(s.ConsoleText()));
  };
  bool changed = false;
  if (ui.dock.BeginPanel("Script###scripteditor", nullptr,
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    const float editorHeight = std::max(40.0f * app.shell.dpiScale, ImGui::GetContentRegionAvail().y -
                                                             ImGui::GetTextLineHeightWithSpacing());
    if (s.showLine > 0) {
      ui.editor.GoToLine(s.showLine);
      s.showLine = 0;
    }
    const int gutterLine = ui.editor.Draw("##luau", editorHeight, frame, changed);
    if (gutterLine > 0) s.ToggleConsoleBreakpoint(gutterLine);
    ImGui::TextUnformatted(EditorStatusLine(c).c_str());
    if (!s.problems.empty() && ImGui::IsItemClicked()) ui.dock.layout.Select("###scriptproblems");
  } else {
    ui.editor.focused = false;  // hidden, or behind another tab
  }
  ui.dock.EndPanel();
  // Edits from the menus and the replace buttons count as well as typing.
  if (changed || ui.editor.revision != ui.syncedRevision) {
    ui.syncedRevision = ui.editor.revision;
    s.consoleTextStale = true;
    ++s.consoleEdits;
    s.consoleChanged = ui.editor.revision != ui.savedRevision;
    s.checkNeeded = true;
    s.lastErrorLine = 0;  // the error's mark goes with the text it was for
    ui.changedAt = now;
  }
}

// The Output window: the log, its error lines that name a line of the
// console's script leading there.
void DrawOutputPanel(ConsolePass& c) {
  ScriptModule& s = c.s;
  if (c.ui.dock.BeginPanel("Output###scriptoutput", nullptr, 0)) {
    if (ui::ViewSmallButton("Clear")) s.log.clear();
    ImGui::BeginChild("##outputlines", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
    const std::string scriptPrefix = s.ConsoleScriptName() + ":";
    ImGuiListClipper clipper;
    clipper.Begin(int(s.log.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const ScriptLogLine& l = s.log[size_t(i)];
        if (l.kind == 0) {
          ImGui::TextUnformatted(l.text.c_str());
          continue;
        }
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95f, 0.35f, 0.3f, 1));
        // An error line that names a line of the console's script goes
        // there (not one of the runtime's own lines).
        const size_t text = l.text.find_first_not_of(' ');
        const bool ours = text != std::string::npos && l.text.compare(text, scriptPrefix.size(), scriptPrefix) == 0;
        const int line = ours ? ScriptEngine::RunResult::Line(l.text) : 0;
        if (line > 0) {
          ImGui::PushID(i);
          if (ImGui::Selectable(l.text.c_str())) s.showLine = line;
          ImGui::PopID();
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("Go to line %d.", line);
        } else {
          ImGui::TextUnformatted(l.text.c_str());
        }
        ImGui::PopStyleColor();
      }
    }
    if (s.scrollToEnd) {
      ImGui::SetScrollHereY(1.0f);
      s.scrollToEnd = false;
    }
    if (ImGui::BeginPopupContextWindow("##logmenu")) {
      if (ui::ViewMenuItem("Clear")) s.log.clear();
      if (ui::ViewMenuItem("Copy all")) {
        std::string all;
        for (const ScriptLogLine& l : s.log) all += l.text + "\n";
        ImGui::SetClipboardText(all.c_str());
      }
      ImGui::EndPopup();
    }
    ImGui::EndChild();
  }
  c.ui.dock.EndPanel();
}

// The Problems window: the checker's findings, each leading to its line.
void DrawProblemsPanel(ConsolePass& c) {
  ScriptModule& s = c.s;
  const std::string problemsTab =
      s.problems.empty() ? "Problems###scriptproblems"
                         : "Problems (" + std::to_string(s.problems.size()) + ")###scriptproblems";
  if (c.ui.dock.BeginPanel(problemsTab.c_str(), nullptr, 0)) {
    ImGuiListClipper clipper;
    clipper.Begin(int(s.problems.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const LintProblem& p = s.problems[size_t(i)];
        const std::string row = std::string(p.syntaxError ? "error" : "warning") + "  line " +
                                std::to_string(p.beginLine + 1) + ": " + p.message + "##problem" + std::to_string(i);
        ImGui::PushStyleColor(ImGuiCol_Text, p.syntaxError ? ImVec4(0.95f, 0.35f, 0.30f, 1) : ImVec4(0.95f, 0.70f, 0.20f, 1));
        if (ImGui::Selectable(row.c_str())) s.showLine = p.beginLine + 1;
        ImGui::PopStyleColor();
      }
    }
    if (s.problems.empty()) ImGui::TextDisabled("No problems found.");
  }
  c.ui.dock.EndPanel();
}

// Rows of the Variables table: name, value (whole in a tooltip when long) and
// type.
void DrawVariableRows(const std::vector<ScriptEngine::PausedVariable>& vars) {
  for (const auto& v : vars) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(v.name.c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(v.value.c_str());
    if (v.value.size() > 40 && ImGui::IsItemHovered()) WrappedTooltip(v.value.c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(v.type.c_str());
  }
}

// The Variables window: a paused script's locals at the chosen call stack
// level, then its globals.
void DrawVariablesPanel(ConsolePass& c) {
  const float dpiScale = c.app.shell.dpiScale;
  if (c.ui.dock.BeginPanel("Variables###scriptvariables", nullptr, 0)) {
    if (!c.paused) {
      ImGui::TextWrapped("While a script is paused in the debugger (F5 with a breakpoint, or F10 to step from the "
                         "start), its variables are here.");
    } else if (ImGui::BeginTable("##vars", 3,
                                 ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV |
                                     ImGuiTableFlags_ScrollY)) {
      ImGui::TableSetupScrollFreeze(0, 1);
      ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 120 * dpiScale);
      ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthFixed, 70 * dpiScale);
      ImGui::TableHeadersRow();
      DrawVariableRows(c.engine->PausedLocals(c.ui.frame));
      const std::vector<ScriptEngine::PausedVariable> globals = c.engine->PausedVariables();
      if (!globals.empty()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextDisabled("(globals)");
        DrawVariableRows(globals);
      }
      ImGui::EndTable();
    }
  }
  c.ui.dock.EndPanel();
}

// The Call stack window: a paused script's frames; choosing one shows its
// variables and its line.
void DrawCallStackPanel(ConsolePass& c) {
  if (c.ui.dock.BeginPanel("Call stack###scriptstack", nullptr, 0)) {
    if (!c.paused) {
      ImGui::TextWrapped("Where a paused script is: the function it's in, and what called it.");
    } else {
      const auto stack = c.engine->PausedStack();
      for (size_t i = 0; i < stack.size(); ++i) {
        const std::string row = stack[i].name + "  line " + std::to_string(stack[i].line) + "##frame" +
                                std::to_string(i);
        if (ImGui::Selectable(row.c_str(), c.ui.frame == int(i))) {
          c.ui.frame = int(i);
          c.s.showLine = stack[i].line;
        }
      }
    }
  }
  c.ui.dock.EndPanel();
}

// Does what the keys, menus or toolbar chose, once the window is drawn: the
// keys' and toolbar's choice runs its command line now, and a menu's line
// run while the window was drawn does what it left waiting.
void RunConsoleAction(ConsolePass& c) {
  ConsoleUi& ui = c.ui;
  ui.drawing = false;
  if (c.action != kNone && *kActionLines[c.action]) c.app.RunCommandLine(kActionLines[c.action]);
  const ConsoleAction pending = ui.pending;
  const std::string path = std::move(ui.pendingPath);
  ui.pending = kNone;
  ui.pendingPath.clear();
  if (pending != kNone) DoConsoleAction(c.app, ui, c.s, pending, path);
}

}  // namespace

DockLayout& ScriptConsoleLayout() { return Ui().dock.layout; }



void DrawScriptConsoleWindow(App& app, double now) {
  ConsoleUi& ui = Ui();
  ScriptModule& s = *app.scripts;
  if (!s.ask)  // questions go to the window's own message box
    s.ask = [&app](const std::string& caption, const std::string& text, std::function<void(MessageAnswer)> then) {
      app.canvases->Ask(caption, text, std::move(then), "");
    };
  s.pullConsoleText = [&ui] { return ui.editor.Text(); };
  s.consoleUi = [&app, &ui, &s](const std::string& action, const std::string& what, const std::string& to) {
    return CarryConsoleCommand(app, ui, s, action, what, to);
  };
  ui.dock.lineApp = &app;
  SyncEditorFromModule(ui, s);
  if (!s.consoleOpen) return;
  ScriptEngine* engine = s.engine.get();
  ConsolePass c{app, ui, s, engine, engine && engine->Paused(), engine && engine->HasScript(),
                RunningScriptNames(engine), kNone};

  const std::string title = ConsoleTitle(c);
  ImGui::SetNextWindowSize(ImVec2(760 * app.shell.dpiScale, 640 * app.shell.dpiScale), ImGuiCond_FirstUseEver);
  bool open = true;
  if (!ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_MenuBar)) {
    ImGui::End();
    if (!open) s.consoleOpen = false;
    return;
  }
  c.action = ConsoleKeyAction();
  ui.drawing = true;
  DrawConsoleMenuBar(c);
  DrawConsoleToolbar(c);
  DrawFindBar(c);

  // The dock space under the toolbar: the editor and the output windows.
  {
    const ImVec2 at = ImGui::GetCursorScreenPos(), room = ImGui::GetContentRegionAvail();
    ui.dock.DrawAreasIn({at.x, at.y, room.x, room.y}, app.shell.dpiScale);
  }
  DrawEditorPanel(c, now);
  DrawOutputPanel(c);
  DrawProblemsPanel(c);
  DrawVariablesPanel(c);
  DrawCallStackPanel(c);
  ImGui::End();
  if (s.consoleView.setWrap >= 0) ui.editor.wordWrap = s.consoleView.setWrap == 1;
  if (s.consoleView.layoutChanged) ImGui::MarkIniSettingsDirty();
  s.consoleView = {&ui.dock.layout, -1, false, ui.dock.tabBoxes, ui.optionsMenu, ui.editor.wordWrap, ui.editor.miniMap};

  RunConsoleAction(c);
  // A failed run brings Output to the front, a pause Variables.
  if (s.tabToFocus >= 0 && s.tabToFocus <= ScriptingState::kCallStackTab)
    ui.dock.layout.Select(kConsoleWindows[s.tabToFocus + 1].id);
  s.tabToFocus = -1;
  // Closing the console ends a script paused in its debugger.
  if (!open) {
    s.consoleOpen = false;
    if (engine && engine->HasScript()) s.StopDebuggedScript();
  }
}

}  // namespace qrl
