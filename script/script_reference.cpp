// The scripting reference: a Markdown document written from the program's own
// command registry, script names, helpers, events and examples.
#include "script/script_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

extern "C" {
#include <luajit-2.1/luajit.h>
}

#include "script/script_engine.h"
#include "script/script_examples.h"

namespace qrl {

const char* DefaultReferenceFileName() { return "quorel_luau_reference.md"; }

// Candidates only: WriteLuau lists a name as left out just when the real globals lack it, so an
// entry here can't make the reference deny something that exists.
const std::vector<std::string>& LeftOutGlobals() {
  static const std::vector<std::string> names = {"io",      "require", "load",    "loadstring",     "dofile",  "loadfile",
                                                 "getfenv", "setfenv", "module",  "package", "collectgarbage", "newproxy"};
  return names;
}

// The order here is the order of the sections in WriteCommands. A group with no commands gets no
// section, and a registry group missing from this list is still written, after these and without a
// description. Keep the names distinct, as a repeated one would print its commands twice.
const std::vector<CommandGroupDoc>& CommandGroupDocs() {
  static const std::vector<CommandGroupDoc> groups = {
      {"draw", "Drawing on the active layer of the active picture with colour numbers (a palette picture). Painting stays "
               "inside the selection if there is one. Each command is one undo step (a whole script run is one step "
               "too)."},
      {"palette", "The palette: setting colours and making ramps."},
      {"layer", "Layers: adding, choosing, showing, flipping, merging."},
      {"frame", "Animation frames."},
      {"select", "Selections (painting then stays inside them)."},
      {"filter", "Filters and adjustments, as in the Image menu."},
      {"info", "Questions: they change nothing and answer as text."},
      {"map", "Tile maps (a map open in the active tab): cells, tiles and attributes."},
      {"edit", "Undo, redo and deleting the selection."},
      {"colour", "The colours the mouse buttons paint with."},
      {"tool", "The painting tool."},
      {"brush", "The brush."},
      {"paint", "Painting as the mouse does (recorded strokes)."},
      {"file", "Files: new pictures, opening, saving, exporting."},
      {"macro", "Recording and playing macros."},
      {"script", "Running scripts."},
  };
  return groups;
}

// A bare "|" would end the cell and a line feed would end the row, so the first is escaped and the
// second becomes a break. Row doesn't do this, so text that may hold either goes through here
// first.
std::string MarkdownCell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n')
      out += "<br>";
    else
      out += c;
  }
  return out;
}

// Whole numbers get commas between thousands, so 1234567 becomes "1,234,567"; other values take
// the short %g form, so 2.5 stays "2.5".
std::string ReferenceNumber(double value) {
  // Below 1e15 a double holds whole numbers exactly and the digits fit the array easily. Larger
  // values, infinities and NaN fail this test and go to %g.
  if (value > -1e15 && value < 1e15 && value == std::floor(value)) {
    char digits[32];
    // The sign is dropped here and put back at the end, because it would count as a digit: "-100"
    // would otherwise come out as "-,100".
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
    const std::string d = digits;
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
      // A comma goes in where the digits still to come are a multiple of three: with 7 digits,
      // before positions 1 and 4.
      if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
      out += d[i];
    }
    return value < 0 ? "-" + out : out;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The member lists must be sorted, since this is a binary search. The path "" stands for the
// globals, and an unknown path answers false.
bool HasMember(const ScriptNameIndex& names, const std::string& path, const std::string& name) {
  auto it = names.find(path);
  return it != names.end() && std::binary_search(it->second.begin(), it->second.end(), name);
}

// Turns "draw.line" into "draw_line"; each dot is replaced, not just the first.
std::string AiToolName(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '.', '_');
  return out;
}

namespace {

// Adds the code marks only; text bound for a table cell has to go through MarkdownCell before
// this.
std::string Ticks(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string Joined(const std::vector<std::string>& items, bool ticks) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + (ticks ? Ticks(item) : item);
  return out;
}

// Doc::Code ends the code with its own line feed, so one left here would show as an empty line
// above the closing fence.
std::string WithoutTrailingLineFeeds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Takes what stands before the first dot, so "draw.line" is in "draw"; a name without a dot is its
// own group.
std::string GroupOf(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Builds the document a line at a time: every line ends with a line feed.
struct Doc {
  std::string text;
  // Called without an argument it writes an empty line. It returns the Doc so that calls can be
  // chained, which Para and Code use for their closing blank line.
  Doc& Line(std::string_view line = {}) {
    text += line;
    text += '\n';
    return *this;
  }
  // A heading or paragraph and the blank line after it.
  Doc& Para(std::string_view line) { return Line(line).Line(); }
  // The closing fence has to start a line of its own, which Line sees to. Empty code gives two
  // fences with nothing between them.
  Doc& Code(const char* language, std::string_view code) {
    Line(std::string("```") + language);
    if (!code.empty()) Line(code);
    return Line("```").Line();
  }
  // Writes the cells as they come, without escaping, and needs as many of them as the header row
  // has columns.
  Doc& Row(const std::vector<std::string>& cells) {
    std::string row = "|";
    for (const std::string& c : cells) row += " " + c + " |";
    return Line(row);
  }
};

// Bounds are shown for the two number types only, and an open end is written as dots: a minimum of
// 1 with no maximum gives "1 to ...", while 0 and 1000 give "0 to 1,000". With neither bounds nor
// choices the cell is empty.
std::string RangeCell(const cmd::Param& p) {
  std::string range;
  if ((p.type == cmd::ParamType::WholeNumber || p.type == cmd::ParamType::Number) &&
      (p.min > cmd::kNoMin || p.max < cmd::kNoMax)) {
    range = (p.min > cmd::kNoMin ? ReferenceNumber(p.min) : "...") + " to " +
            (p.max < cmd::kNoMax ? ReferenceNumber(p.max) : "...");
  }
  std::string choices;
  for (const std::string& c : p.choices) choices += (choices.empty() ? "" : ", ") + Ticks(c);
  return MarkdownCell(range + choices);
}

// Writes one command's section: heading, help, a line of facts, its settings, and a sample answer
// if one was supplied. The heading shows "()" for a command without settings and "{ }" for one
// that takes a table.
void WriteCommand(Doc& doc, const cmd::Command& c, const ExampleAnswers& answers) {
  doc.Para("#### " + Ticks("qrl." + c.name + (c.params.empty() ? "()" : "{ }")) + " - " + c.title);
  doc.Para(c.help);
  // The wording follows the command's own flags, so a command that sets changes_nothing wrongly is
  // also described wrongly here.
  std::string facts = c.changes_nothing ? "A question: changes nothing." : "Changes things (one undo step).";
  if (!c.record) facts += " Not written into recorded macros.";
  facts += " By name: " + Ticks("\"" + c.name + "\"") + ". For AI: " + Ticks(AiToolName(c.name)) + ".";
  doc.Para("*" + facts + "*");
  if (c.params.empty()) {
    doc.Para("No settings.");
  } else {
    doc.Line("| Setting | Type | Needed / default | Range or choices | What it is |");
    doc.Line("| --- | --- | --- | --- | --- |");
    for (const cmd::Param& p : c.params) {
      // Being required wins over having a default; an optional setting without a default shows
      // "-".
      const std::string needed = p.required ? "*needed*" : !p.default_value.empty() ? Ticks(p.default_value) : "-";
      doc.Row({Ticks(p.name), cmd::ParamTypeName(p.type), needed, RangeCell(p), MarkdownCell(p.help)});
    }
    // The blank line ends the table; without it the next paragraph could be read as another row.
    doc.Line();
  }
  // The meaning of a filter's settings depends on the filter, which the table above can't show, so
  // it is taken from the answer to info.filters. Without that answer this part is left out.
  if (c.name == "filter.apply") {
    auto filters = answers.find("info.filters");
    if (filters != answers.end() && !filters->second.empty()) {
      doc.Para("What each filter's settings mean:");
      doc.Line("| Filter (`name`) | Its settings |");
      doc.Line("| --- | --- |");
      const std::string& all = filters->second;
      // Goes through the answer line by line. The last line may lack a line feed: end then becomes
      // the size and start one more, which stops the loop. A final line feed only leads to an
      // empty line, which is skipped below.
      for (size_t start = 0; start <= all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        // Splits at the first colon followed by a space, so later colons stay in the settings
        // text. A line without one isn't a filter and gets no row.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
          doc.Row({Ticks(MarkdownCell(line.substr(0, colon))), MarkdownCell(line.substr(colon + 2))});
        start = end + 1;
      }
      doc.Line();
    }
  }
  // Empty answers are skipped, so no empty code block appears under a command.
  if (auto answer = answers.find(c.name); answer != answers.end() && !answer->second.empty()) {
    doc.Para("For example, it answered:");
    doc.Code("text", answer->second);
  }
}

// Writes the title, the introduction and the helper table. The prose is fixed text; only the
// version and the helper rows come from the program, so a change in behaviour has to be carried
// into the sentences by hand.
void WriteStart(Doc& doc, const std::string& version) {
  doc.Para("# Quorel scripting reference (Luau)");
  doc.Para("Written by Quorel " + version +
           " from its own command list, Luau build and examples, so it matches that version exactly.");
  doc.Para("## Getting started");
  doc.Para(
      "Scripts are written in Luau, a fast, typed, sandboxed form of Lua 5.1 "
      "([luau.org](https://luau.org)). Open Edit > Script console, type a script and press Run (Ctrl+Enter). "
      "Everything a script does to a picture is one undo step.");
  // The braces inside the backticks are Luau's string interpolation and go out as they stand;
  // nothing is filled in here.
  doc.Code("lua",
           "qrl.palette.set{ index = 1, colour = \"#FF0000\" }\n"
           "qrl.draw.rect{ x = 8, y = 8, w = 16, h = 16, colour = 1, filled = true }\n"
           "print(`the picture is {qrl.width()} x {qrl.height()}`)");
  doc.Line(
      "- **Commands:** every action is a command, called as `qrl.<group>.<name>{ settings }`: the same commands "
      "the command palette (Ctrl+Shift+P), recorded macros and AI assistants use.");
  doc.Line(
      "- **Where scripts live:** the \"scripts\" folder in the settings folder, listed in the Edit menu's Scripts, "
      "which can also open the folder; Edit > Run a script runs any \".luau\" or \".lua\" file, and the command "
      "\"script.run\" runs one from a macro.");
  doc.Line(
      "- **Macros as scripts:** Edit > Stop recording, saved as a \".luau\" file, writes the recorded steps as a "
      "script.");
  doc.Line("- **Output:** `print(...)` writes to the console's Output, values separated by tabs.");
  // The 30 seconds is plain text here and again in WriteLuau and WritePlugins, so a new limit has
  // to be changed in each place.
  doc.Line("- **Stopping:** Escape stops a running script; one that runs for more than 30 seconds is stopped.");
  doc.Line();

  doc.Para("## Calling commands");
  doc.Code("lua",
           "qrl.draw.line{ x0 = 0, y0 = 0, x1 = 31, y1 = 31, colour = 2 } -- settings by name\n"
           "qrl.layer.duplicate() -- a command without settings\n"
           "local answer = qrl.run(\"info.picture\", {}) -- a command by name, keeping its message\n"
           "local ok, message = qrl.try(\"layer.select\", { index = 9 }) -- never stops the script\n"
           "print(answer, ok, message)");
  doc.Line(
      "- **Settings** are named, in a table. Every setting is checked before the command runs: an unknown setting, "
      "a needed one left out, a value of the wrong kind or out of range stops the script with the reason and the "
      "line, so nothing is half done.");
  doc.Line("- **Values:** numbers, `true`/`false`, or text. By type:");
  // Ends the list, so that the table after it starts as a block of its own.
  doc.Line();
  doc.Line("| Type | Give | Notes |");
  doc.Line("| --- | --- | --- |");
  // These type rows are written by hand, while the Type column of each command comes from
  // cmd::ParamTypeName; a new or renamed type needs its row changed here as well.
  doc.Line("| whole number | `5` and `-3` | within the setting's range |");
  doc.Line("| number | `2.5` | within the setting's range |");
  doc.Line("| true or false | `true` and `false` | also the texts yes/no, on/off and 1/0 |");
  doc.Line("| text | a text such as `\"Sky\"` | any text |");
  doc.Line("| choice | a choice such as `\"Posterise\"` | one of the setting's choices, capitals not mattering |");
  doc.Line("| colour | a text such as `\"#FF8800\"` | #RRGGBB |");
  doc.Line("| path | a path such as `\"C:/Art/hero.qrx\"` | a file |");
  doc.Line();
  doc.Line(
      "- **What a command gives back:** its message as text, often empty; the answer for the info questions. A "
      "command that can't run (no picture open, the layer locked, a colour not in the palette) stops the script "
      "with its own reason; `qrl.try` gives ok and the message instead and carries on; `pcall` catches it too.");
  doc.Line(
      "- **Undo:** a whole script run is one undo step, labelled \"Script: \" and the script's name, however many "
      "commands it runs.");
  doc.Line(
      "- **Names:** in Luau a command is `qrl.<group>.<name>`; by name (`qrl.run`, `qrl.try`, macros) it is "
      "\"group.name\"; AI assistants see it as group_name.");
  doc.Line();

  doc.Para("## The qrl helpers");
  doc.Para(
      "Quick questions about the active picture, answered as Luau values. With no picture open, or a map in the "
      "active tab, the picture questions stop the script with \"there's no picture open.\"");
  doc.Line("| Helper | What it does and gives back |");
  doc.Line("| --- | --- |");
  // One row for each entry of ScriptHelperDocs, in that order. The call is escaped before the code
  // marks go round it, so a "|" in it can't split the row.
  for (const ScriptHelperDoc& h : ScriptHelperDocs()) doc.Row({Ticks(MarkdownCell(h.call)), MarkdownCell(h.description)});
  // Added by hand because print is a global and not one of the qrl helpers.
  doc.Row({"`print(...)`", "Writes its values to the Output, separated by tabs."});
  doc.Line();
}

// Settles the order of the groups first, then goes through the registry once for each group, so
// commands keep their registry order inside a section.
void WriteCommands(Doc& doc, const cmd::Registry& registry, const ExampleAnswers& answers) {
  doc.Para("## Commands");
  doc.Para(
      "Every command, by group: what it does, and every setting (*needed* ones must be given; the others have the "
      "default shown, or are left as they are).");
  std::vector<std::string> order;
  std::set<std::string> known;
  for (const CommandGroupDoc& g : CommandGroupDocs()) {
    order.push_back(g.group);
    known.insert(g.group);
  }
  // Groups found in the registry but not described. The set drops repeats and sorts them, so the
  // output doesn't depend on the order in which commands were registered. With these added, no
  // command is left out.
  std::set<std::string> others;
  for (const cmd::Command& c : registry.commands)
    if (!known.count(GroupOf(c.name))) others.insert(GroupOf(c.name));
  order.insert(order.end(), others.begin(), others.end());
  for (const std::string& group : order) {
    // Holds the heading back until a first command turns up, so a described group without commands
    // leaves no empty section.
    bool any = false;
    for (const cmd::Command& c : registry.commands) {
      if (GroupOf(c.name) != group) continue;
      if (!any) {
        doc.Para("### " + group);
        // Looks for the group's description; one of the added groups matches nothing and goes
        // straight to its commands.
        for (const CommandGroupDoc& g : CommandGroupDocs())
          if (group == g.group) doc.Para(g.description);
        any = true;
      }
      WriteCommand(doc, c, answers);
    }
  }
}

// Mixes fixed prose with what the build reports: the library and global lists come from names, the
// feature table from LuauFlags, and the LuaJIT version from its header.
void WriteLuau(Doc& doc, const ScriptNameIndex& names) {
  doc.Para("## Luau in Quorel");
  // The std::string at the front makes the joins below string additions; two plain literals
  // couldn't be added to a const char* this way.
  doc.Line(std::string("- **Luau:** Quorel reads Luau with a front end of its own (parser, checks and translation, "
                       "written for Quorel, keeping every line where it is written) and runs it on ") +
           LUAJIT_VERSION +
           " (MIT licence, Mike Pall), with Luau's libraries written for it. No code of the Luau project itself is "
           "built in.");
  doc.Line(
      "- **Native code:** Run (Ctrl+Enter) compiles a script's busy loops to the computer's own machine code with "
      "LuaJIT's trace compiler where the processor supports it (x64 or ARM64), so maths, loops, tables and buffers "
      "run several times faster while commands take the same time. Script console > Options > Native code turns it "
      "off. Debugging always uses the interpreter, which breakpoints and stepping need.");
  doc.Line(
      "- **Compiled with:** full debug information: line numbers and local names, for errors and the debugger; "
      "every line stays where it is written.");
  doc.Line(
      "- **Language:** all of Luau's syntax: `continue`, compound assignment with its eight operators (`+=`, `-=`, "
      "`*=`, `/=`, `//=`, `%=`, `^=`, `..=`), if-then-else expressions, string interpolation with backticks, floor "
      "division, generalised iteration, numbers with \"_\" separators and \"0b\" binary, and type annotations, "
      "which the console's checks read and which slow nothing.");
  doc.Line();
  doc.Para("### Libraries");
  doc.Para("What a script can use - everything listed is there in this build:");
  for (const auto& [path, members] : names) {
    // Skips the globals, which are listed further down, and the qrl tree, which has its own
    // sections. The rfind from position 0 is a test for the prefix, and its dot keeps a name that
    // merely begins with "qrl" from being skipped.
    if (path.empty() || path == "qrl" || path.rfind("qrl.", 0) == 0 || path == "_G") continue;
    // Only these two libraries get a remark, because they hold less than a reader who knows Lua
    // would expect.
    const char* note = path == "os"      ? " (no files, programs or environment: only the time)"
                       : path == "debug" ? " (only looking: no hooks or changing variables)"
                                         : "";
    doc.Line("- **" + path + "**" + note + ": " + Joined(members, true));
  }
  // Keeps the globals that have no member list of their own: "print" goes here, while "math" has a
  // list and was written above. "_G" is let through because the loop above passed over it.
  std::vector<std::string> globals;
  if (auto it = names.find(""); it != names.end())
    for (const std::string& g : it->second)
      if (!names.count(g) || g == "_G") globals.push_back(g);
  doc.Line("- **Built in (globals):** " + Joined(globals, true));
  doc.Line();
  doc.Para("### Left out on purpose");
  std::vector<std::string> missing;
  // Checked against the real globals, so a name that has since been made available drops out of
  // the list by itself.
  for (const std::string& g : LeftOutGlobals())
    if (!HasMember(names, "", g)) missing.push_back(g);
  doc.Line("- **Not there:** " + Joined(missing, true) + ".");
  doc.Line(
      "- **The sandbox:** scripts can't read or write files, use the network, start programs or load other code; the "
      "libraries and the `qrl` table are read-only; each run starts with fresh globals.");
  // Fixed wording again: neither the limit nor the treatment of paused time is read from the
  // engine.
  doc.Line(
      "- **Limits:** a run is stopped after 30 seconds (time paused in the debugger not counting) or when Escape is "
      "pressed.");
  doc.Line(
      "- **Not built in:** Luau's type checker and linter (the console's own checks cover the mistakes that matter) "
      "and `require`.");
  doc.Line();
  doc.Para("### Luau's optional features in this build");
  doc.Para(
      "Luau keeps its newer language features behind switches, off unless the program using it turns them on. "
      "Quorel's front end reads every one of the features below.");
  // Fetched once and used for both the count and the rows, so the two agree.
  const auto flags = LuauFlags();
  int on = 0;
  for (const auto& [name, isOn] : flags) on += isOn ? 1 : 0;
  doc.Para(std::to_string(on) + " of " + std::to_string(flags.size()) + " on.");
  doc.Line("| Feature | On |");
  doc.Line("| --- | --- |");
  for (const auto& [name, isOn] : flags) doc.Row({Ticks(name), isOn ? "yes" : "no (experimental)"});
  doc.Line();
}

// Takes no data at all: every shortcut, menu name and panel name is literal text. Whoever changes
// one in the console has to change it here too.
void WriteConsole(Doc& doc) {
  doc.Para("## The script console");
  doc.Line(
      "- **Editor:** Luau colours, line numbers, bracket matching, find and replace (Ctrl+F), several cursors "
      "(Ctrl+D selects the next match), comment lines (Ctrl+/), indent (Ctrl+] and Ctrl+[), undo and redo.");
  // The quoted message is a sample typed in by hand, not one produced by the checker.
  doc.Line(
      "- **Checks as you type:** syntax errors and mistakes such as a misspelt command (`qrl.draw.rectangle` gives "
      "\"qrl.draw.rectangle isn't a command. Did you mean qrl.draw.rect?\"), a setting that doesn't fit, or a "
      "global that is never set: underlined, marked by the line number and listed under Problems.");
  doc.Line(
      "- **Autocomplete** as you type or with Ctrl+Space: after `qrl.` its groups and helpers, after a group its "
      "commands, inside a command's braces its settings, after a library's name its functions, otherwise keywords, "
      "globals and the script's own names.");
  doc.Line(
      "- **Hover help:** a command's description and settings, a setting's meaning inside the braces, a helper's "
      "use, and while paused a variable's value.");
  doc.Line(
      "- **Errors:** the line is highlighted red with the message; the Output shows where it was called from, each "
      "line clickable.");
  doc.Line(
      "- **Layout:** the editor and the Output, Problems, Variables and Call stack panels are docked windows; "
      "Options > Reset the console's layout puts them back.");
  doc.Line();
  doc.Para("### The debugger");
  // The second heading is left blank, but its column must still be there, as each row below has
  // two cells.
  doc.Line("| Key | |");
  doc.Line("| --- | --- |");
  doc.Line("| Ctrl+Enter, Ctrl+F5 | Run (native code, no stopping) |");
  doc.Line("| F5 | Debug: run, stopping at breakpoints; Continue when paused |");
  doc.Line("| F9, or click left of a line number | Breakpoint on or off |");
  doc.Line("| F10 | Step over (when nothing's running: start, stopped at the first line) |");
  doc.Line("| F11 | Step into |");
  doc.Line("| Shift+F11 | Step out |");
  doc.Line("| Shift+F5 | Stop the paused script |");
  doc.Line("| Pause, or F6 | Pause a debugged script where it is (even an endless loop) |");
  doc.Line("| Escape | Stop any running script |");
  doc.Line();
  doc.Para(
      "When a script pauses, its line is highlighted. Variables shows the local variables and the globals the "
      "script made, tables in brief; Call stack shows the functions it is in (one click shows that function's "
      "variables); hovering a variable shows its value. The picture can be looked at meanwhile, and each stretch "
      "the script runs between pauses is one undo step.");
}

// Explains scripts that stay running, shows a sample, then lists the events from ScriptEvents, so
// a new event appears in the table without a change here.
void WriteEvents(Doc& doc) {
  doc.Para("## Events: scripts that keep running");
  doc.Para(
      "Most scripts run once, top to bottom. A script can instead give Quorel a function to call when something "
      "happens, with `qrl.on`, or start a task with `qrl.spawn`; it then keeps running after its last line. The "
      "menu bar says it is running, and Escape, the console's Stop, Edit > Stop running scripts, `qrl.stop()` or "
      "running it again ends it. Plugins use `plugin.on` the same way; their handlers last while the plugin is "
      "loaded.");
  // The sample covers a frame handler, a key handler that returns true to use up the key, and a
  // task that waits. Its x % qrl.width() brings the pixel back to column 0: in a picture 320 wide,
  // x = 320 draws at 0.
  doc.Code("lua",
           "local x = 0\n"
           "qrl.on(\"frame\", function(dt, t)\n"
           "  qrl.draw.pixel{ x = x % qrl.width(), y = 10, colour = 1 }\n"
           "  x += 1\n"
           "end)\n"
           "qrl.on(\"key\", function(e)\n"
           "  if e.key == \"Space\" then\n"
           "    print(\"Space!\")\n"
           "    return true -- used up: Quorel doesn't act on it\n"
           "  end\n"
           "  return false\n"
           "end)\n"
           "qrl.spawn(function()\n"
           "  for i = 1, 3 do\n"
           "    qrl.wait(1)\n"
           "    print(`{i} seconds`)\n"
           "  end\n"
           "end)");
  doc.Line(
      "- Each call has a quarter of a second at most; a handler that fails or takes longer stops its script (the "
      "error goes to the console's Output).");
  // Together with the line above, this tells authors what they can rely on; the quarter of a
  // second is literal text, not read from the engine.
  doc.Line(
      "- What handlers change is one undo step, joined frame after frame while nothing else happens: one Undo takes "
      "back a whole run.");
  doc.Line("- The events, and what the handler is given:");
  doc.Line();
  doc.Line("| Event | The handler gets | When |");
  doc.Line("|---|---|---|");
  for (const ScriptEvent& e : ScriptEvents())
    doc.Row({Ticks(e.name), *e.arguments ? Ticks(e.arguments) : "nothing", MarkdownCell(e.help)});
  doc.Line();
}

// The guide is fixed text, with samples for menu, panel and filter; only the example plugins at
// the end are passed in, and their files are printed in full in the order given.
void WritePlugins(Doc& doc, const std::vector<ReferencePluginFile>& examplePlugins) {
  doc.Para("## Plugins");
  doc.Para(
      "A plugin is Luau that adds to Quorel itself - menu items, panels and filters - rather than running once. "
      "Plugins > Manage plugins turns them on and off, reloads them after editing, makes a new one from a template "
      "and adds the examples; Plugins > Open the plugins folder shows where they live (the \"plugins\" folder in the "
      "settings folder).");
  doc.Para("### A plugin's files");
  doc.Para("Each plugin is a folder with two files:");
  // One string with a line feed in it, so both paths land in the same code block.
  doc.Code("text", "plugins/star-tools/plugin.json\nplugins/star-tools/main.luau");
  doc.Para("`plugin.json` says who it is (all optional; `main` defaults to `main.luau`):");
  doc.Code("json",
           "{\n"
           "  \"name\": \"Star tools\",\n"
           "  \"version\": \"1.0\",\n"
           "  \"author\": \"A. Painter\",\n"
           "  \"description\": \"Scatters stars.\",\n"
           "  \"main\": \"main.luau\"\n"
           "}");
  doc.Para(
      "`main.luau` runs once when the plugin loads. Unlike a script, what it makes lives on while the plugin is "
      "loaded (its locals keep their values between calls). It has everything a script has, plus the `plugin` "
      "table. Saving it in the script console reloads the plugin, and so does Reload in Manage plugins.");
  doc.Para("### plugin.menu");
  doc.Code("lua",
           "plugin.menu(\"Clear to colour 0\", \"Fills the active layer with colour 0.\", function()\n"
           "  qrl.draw.rect{ x = 0, y = 0, w = qrl.width(), h = qrl.height(), colour = 0, filled = true }\n"
           "end)");
  doc.Para(
      "A menu item in the Plugins menu (a plugin with several gets a submenu named after it). It is also a command "
      "named \"plugin.\" + the plugin's id + \"_\" + the label made a name, so the command palette, macros, scripts "
      "and AI assistants can run it. Each run is one undo step and may run for up to 30 seconds (Escape stops it).");
  doc.Para("### plugin.panel");
  // The sample keeps count outside the draw function and stores the slider's result back in it.
  // The widgets return their values, so a local made inside the function would start again at 20
  // on every frame.
  doc.Code("lua",
           "local count = 20\n"
           "plugin.panel(\"Stars\", function()\n"
           "  count = ui.slider_int(\"Stars\", count, 1, 200)\n"
           "  if ui.button(\"Scatter\") then\n"
           "    for _ = 1, count do\n"
           "      qrl.draw.pixel{ x = math.random(0, qrl.width() - 1), y = math.random(0, qrl.height() - 1), colour = 15 }\n"
           "    end\n"
           "  end\n"
           "end)");
  doc.Para(
      "A window of its own, dockable anywhere, shown or hidden from Plugins > Panels. draw runs every frame and lays "
      "the panel out with the widgets of `ui`, which give back their values for the plugin to keep in its "
      "variables. A draw that fails, or takes over half a second, stops the panel and shows why (Try again, or "
      "reload the plugin).");
  // Written by hand, so a widget added to ui, or one whose arguments change, needs its row changed
  // here.
  doc.Line("| Widget | Gives back |");
  doc.Line("| --- | --- |");
  doc.Line("| `ui.text(...)` | - (text, wrapped) |");
  doc.Line("| `ui.button(label)` | true when pressed |");
  doc.Line("| `ui.checkbox(label, value)` | the value (true or false) |");
  doc.Line("| `ui.slider(label, value, min, max)` | the value (a number) |");
  doc.Line("| `ui.slider_int(label, value, min, max)` | the value (a whole number) |");
  doc.Line("| `ui.colour(label, index)` | a palette colour number (a swatch that opens the palette) |");
  doc.Line("| `ui.choice(label, index, list)` | the chosen item's number (1 first); the list is a table of texts "
           "`{\"a\", \"b\", ...}` |");
  doc.Line("| `ui.input(label, text)` | the text |");
  doc.Line("| `ui.separator()` | - (a line) |");
  doc.Line("| `ui.same_line()` | - (the next widget goes on the same line) |");
  doc.Line();
  doc.Para("### plugin.filter");
  // The sample fills every chosen row with one call: with w = 16 and every = 2 the fills start at
  // bytes 0, 32, 64 and so on. That sum holds at one byte a pixel, which is why it first refuses
  // true colour, where a pixel takes four.
  doc.Code("lua",
           "plugin.filter(\"Scanlines\", {\n"
           "  { name = \"colour\", label = \"Colour\", type = \"colour\", default = 1 },\n"
           "  { name = \"every\", label = \"Every\", help = \"Every how many rows.\", type = \"int\", min = 2, max = 8, default = 2 },\n"
           "}, function(px, w, h, s, info)\n"
           "  if info.truecolour then error(\"Scanlines works on palette pictures.\") end\n"
           "  for y = 0, h - 1, s.every do\n"
           "    buffer.fill(px, y * w, s.colour, w)\n"
           "  end\n"
           "end)");
  doc.Para(
      "A filter in the Image menu's plugin filters (and the Plugins menu's Filters) with a dialog of its settings and "
      "a live preview, "
      "then Apply (one undo step) or Cancel. It is also a command whose settings are those of the filter, checked "
      "the same way.");
  // The setting types named here are the plugin ones and differ from the command types in the
  // table of WriteStart, so the two lists are kept apart.
  doc.Line(
      "- **Settings:** each a table of name, label, help, type, min, max and default; type is number, int, bool, "
      "colour (a palette colour number, 0 to 255) or choice (with its choices, the default given by its text).");
  // The buffer has the layout that ActiveLayerBytes produces, so code written for qrl.pixels()
  // works on px as well.
  doc.Line(
      "- **apply(px, w, h, s, info):** px is the active layer as a buffer laid out as `qrl.pixels()` gives it (1 "
      "byte a pixel, the colour number; 4 for true colour, R G B A); w and h its size; s the settings by name; "
      "info.truecolour, info.colours and info.bytes. Change px in place or give back a new buffer of the same size; "
      "Quorel writes the result inside the selection if there is one; an error stops it with its message.");
  doc.Line();
  doc.Para("### The example plugins");
  doc.Para("Manage plugins > **Add the example plugins** puts these in the plugins folder:");
  // With an empty list the heading and the sentence above are still written, followed by no files.
  for (const ReferencePluginFile& f : examplePlugins) {
    doc.Para("#### " + Ticks(f.path));
    // The ending picks the colouring of the code block: ".json" is shown as JSON and any other
    // file as Lua. The length test asks for at least one character in front of the ending.
    const bool json = f.path.size() >= 6 && f.path.ends_with(".json");
    doc.Code(json ? "json" : "lua", WithoutTrailingLineFeeds(f.contents));
  }
}

// Prints each built-in example in full, in the order ScriptExamples gives, with a heading wherever
// the group changes.
void WriteExamples(Doc& doc) {
  doc.Para("## Examples");
  doc.Para(
      "The console's examples (the Examples of its File menu), by category. Those marked *needs a map* want a tile "
      "map in the active tab.");
  // Points at the group of the example before, null at the start. It refers into the list itself,
  // which stays in place during the loop, so nothing is copied.
  const std::string* group = nullptr;
  for (const ScriptExample& e : ScriptExamples()) {
    // Compares with the previous example only, so examples of one group have to stand together; a
    // group split in two would get its heading twice.
    if (!group || *group != e.group) doc.Para("### " + e.group);
    group = &e.group;
    doc.Para("#### " + e.title + (e.needsMap ? " (needs a map)" : ""));
    doc.Code("lua", WithoutTrailingLineFeeds(e.source));
  }
}

}  // namespace

// Each writer appends to the same Doc, so the order of these calls is the order of the sections.
// The result is returned as text and nothing is saved here. Missing answers or plugin files only
// leave their parts out, while names should hold the real globals, or the library lists come out
// empty.
std::string WriteReferenceMarkdown(const cmd::Registry& registry, const ScriptNameIndex& names,
                                   const std::string& version, const ExampleAnswers& answers,
                                   const std::vector<ReferencePluginFile>& examplePlugins) {
  Doc doc;
  WriteStart(doc, version);
  WriteCommands(doc, registry, answers);
  WriteLuau(doc, names);
  WriteConsole(doc);
  WriteEvents(doc);
  WritePlugins(doc, examplePlugins);
  WriteExamples(doc);
  return doc.text;
}

}  // namespace qrl
