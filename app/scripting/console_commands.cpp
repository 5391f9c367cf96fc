// The script console window's own commands: its File menu, its Edit menu on
// the editor, its Debug menu (running, stepping and stopping the script, its
// breakpoints), its windows moved above or below, hidden or shown, and its
// layout as at first.
// The editor and the console's panel areas belong to the window side, which
// carries each out through the script module's `consoleUi`; without the
// console's window they refuse.
#include <string>
#include <vector>

#include "app/module.h"
#include "app/scripting/script_module.h"
#include "app/scripting/scripting_state.h"
#include "commands/command_parts.h"
#include "script/script_engine.h"

namespace qrl {

// Registers the `console.` commands and turns each call into an action, a word and a target for
// the module's `consoleUi`. The word lists here are the choices a command accepts and also the
// words that reach `consoleUi`, so a word added to a list needs handling there too. Carry makes
// the answer into a command result, and ConsoleReady gives the reason for refusing while there is
// no console window. Only the native code switch goes another way: it sets a flag on the module
// itself.
const std::vector<std::string> kConsoleEditWords = {"undo",    "redo",        "cut",     "copy",
                                                    "paste",   "replace",     "replace_all", "comment",
                                                    "indent",  "unindent",    "trim_spaces"};
// The handler of console.file compares with the literal "example"; renaming that word only here
// would make it send the path in place of the title.
const std::vector<std::string> kConsoleFileWords = {"new", "open", "save", "save_as", "reference", "example"};
const std::vector<std::string> kConsoleDebugWords = {"run", "debug", "over",       "into",
                                                     "out", "stop",  "breakpoint", "clear_breakpoints"};
const std::vector<std::string> kConsoleWindowWords = {"script", "output", "problems", "variables", "call_stack"};

namespace {

using cmd::Args;
using cmd::Result;

// An empty string means ready. Both parts are needed: the console must be open, and `consoleUi`
// must be set because Carry calls it without a check.
std::string ConsoleReady(const ScriptModule& scripts) {
  return scripts.consoleOpen && scripts.consoleUi ? "" : "the script console isn't open.";
}

// `consoleUi` answers with an empty string when it took the action, and otherwise with the reason
// it refused, which becomes the failure's message. Moving the output window below arrives there as
// "window", "output", "below".
Result Carry(ScriptModule& scripts, const std::string& action, const std::string& what, const std::string& to) {
  const std::string refusal = scripts.consoleUi(action, what, to);
  return refusal.empty() ? Result::Ok() : Result::Fail(refusal);
}

}  // namespace

// The handlers keep a reference to `scripts`, so the module must outlive the commands registered
// here.
void AddConsoleCommands(ScriptModule& scripts) {
  using cmd::Flags;
  using cmd::Register;
  using cmd::MakeParam;
  using cmd::ParamType;
  cmd::Registry& r = scripts.Context().Registry();
  // Passed on as a function and not as an answer, because the console can open and close long
  // after the commands are registered.
  auto ready = [&scripts] { return ConsoleReady(scripts); };
  Register(r, "console.edit", "Edit the console's script",
           "Does one of the script console's Edit menu items on its editor: undo, redo, cut, copy, paste, replace "
           "(the find bar's match that is selected, then finds the next), replace all (the find bar's text with its "
           "replacement), comment or uncomment, indent or unindent the chosen lines, remove trailing spaces.",
           {MakeParam("what", ParamType::Choice, "The edit.", "", true, cmd::kNoMin, cmd::kNoMax, kConsoleEditWords)},
           [&scripts](const Args& a) { return Carry(scripts, "edit", a.Text("what"), ""); }, ready,
           Flags::Recorded);
  // Path and name are both optional, since the chosen item decides which of them counts.
  Register(r, "console.file", "The console's script file",
           "Does one of the script console's File menu items: a new empty script, open a script (the file at path, "
           "else one asked for), save it (save_as: under a name asked for), save the scripting reference, or put "
           "an example (by its title) in the editor. Replacing unsaved text asks first.",
           {MakeParam("what", ParamType::Choice, "The item.", "", true, cmd::kNoMin, cmd::kNoMax, kConsoleFileWords),
            MakeParam("path", ParamType::FilePath, "The script to open (left out: asked for).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("name", ParamType::Text, "The example's title.", "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [&scripts](const Args& a) {
             // One target slot serves both parameters: "example" sends the name, while every other
             // item sends the path. So "open" with a path hands over that path, and a name given
             // with it is ignored.
             return Carry(scripts, "file", a.Text("what"), a.Text(a.Text("what") == "example" ? "name" : "path"));
           },
           ready, Flags::Recorded);
  // The item is carried out once the console is drawn, so an Ok here says that it was accepted,
  // not how the script's run ended.
  Register(r, "console.debug", "Run or debug the console's script",
           "Does one of the script console's Debug menu items once the console is drawn: run the script at full "
           "speed, debug it (or continue a paused one), step over, into or out, stop it, toggle a breakpoint on the "
           "cursor's line, or remove every breakpoint.",
           {MakeParam("what", ParamType::Choice, "The item.", "", true, cmd::kNoMin, cmd::kNoMax, kConsoleDebugWords)},
           [&scripts](const Args& a) { return Carry(scripts, "debug", a.Text("what"), ""); }, ready,
           Flags::Recorded);
  Register(r, "console.window", "Arrange the console's windows",
           "Moves one of the script console's windows above or below, hides it or shows it, as its tab's "
           "right-click menu and Options > Windows do.",
           {MakeParam("what", ParamType::Choice, "The window.", "", true, cmd::kNoMin, cmd::kNoMax,
                      kConsoleWindowWords),
            MakeParam("to", ParamType::Choice, "Where it goes.", "", true, cmd::kNoMin, cmd::kNoMax,
                      {"above", "below", "hide", "show"})},
           [&scripts](const Args& a) { return Carry(scripts, "window", a.Text("what"), a.Text("to")); }, ready,
           Flags::Recorded);
  // Its readiness check asks about the processor and not about the window, so the switch can be
  // set while the console is closed.
  Register(r, "console.native_code", "Native code for the console's runs",
           "Whether Run compiles the console's script to this computer's own machine code (Luau's code "
           "generator); debugging always uses the interpreter. Left out \"on\": the other way round.",
           {cmd::FlagParam("on", "On or off (left out: the other way round).", "")},
           [&scripts](const Args& a) {
             // Given tells a left-out "on" from an explicit false. With native code on, both turn
             // it off; with it off, leaving "on" out turns it on, while false keeps it off.
             scripts.nativeCode = a.Given("on") ? a.Bool("on") : !scripts.nativeCode;
             return Result::Ok();
           },
           [] { return NativeCodeSupported() ? "" : "this computer's processor can't run Luau's native code."; },
           Flags::Recorded);
  // There is nothing to choose, so the word and the target go out empty and the action alone says
  // what to do.
  Register(r, "console.reset_layout", "Reset the console's layout",
           "The script console's editor above and Output, Problems, Variables and Call stack tabbed below it, as "
           "at first.",
           {}, [&scripts](const Args&) { return Carry(scripts, "reset", "", ""); }, ready, Flags::Recorded);
}

}  // namespace qrl
