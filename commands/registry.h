#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arg_map.h"
#include "commands/command_line.h"

// Every action of the program is a named command in one Registry. Menus,
// shortcuts, macros, scripts, plugins, the MCP server and the assistant all
// call commands by name with text arguments; the registry checks and converts
// those arguments against the command's declared parameters, asks the command
// whether it can run now, runs it and reports a Result. The registry knows
// nothing of windows or of the application: a command brings everything it
// needs in its own callables.

namespace qrl::cmd {

enum class ParamType : uint8_t {
  WholeNumber = 0,
  Number = 1,
  TrueOrFalse = 2,
  Text = 3,
  Choice = 4,
  Colour = 5,
  FilePath = 6,
};

// The words used for a type in messages ("whole number", "colour (#RRGGBB)");
// the empty text for a value outside the enumeration.
std::string ParamTypeName(ParamType type);

// The limits a number parameter has when it has no range; tool descriptions
// leave out a limit that equals these.
inline constexpr double kNoMin = -1e9;
inline constexpr double kNoMax = 1e9;

// One declared parameter of a command.
struct Param {
  std::string name;  // the key in command lines: x0, size, pen
  ParamType type = ParamType::Text;
  std::string help;
  std::string default_value;  // used when the caller leaves the argument out; may be empty
  bool required = false;
  double min = kNoMin;  // range of WholeNumber and Number
  double max = kNoMax;
  std::vector<std::string> choices;  // allowed values of a Choice, in the order shown

  Param() = default;
  Param(std::string name, ParamType type, std::string help, std::string default_value = {},
        bool required = false, double min = kNoMin, double max = kNoMax);
};

// A required parameter with an empty default.
Param MakeRequiredParam(std::string name, ParamType type, std::string help,
                        double min = kNoMin, double max = kNoMax);
// A parameter with every field given; the choices are moved in.
Param MakeParam(std::string name, ParamType type, std::string help, std::string default_value,
                bool required, double min, double max, std::vector<std::string> choices);

// What a command run comes to: the message is what the status line, the
// console, a script or a remote caller shows.
struct Result {
  bool ok = true;
  std::string message;
  // Set by a run that a macro being recorded leaves out although its command
  // is recorded: opening a dialog, whose own command writes down what it does.
  bool unrecorded = false;

  static Result Ok(std::string message = {});
  static Result Fail(std::string message);
};

// The checked arguments a handler receives. After a successful check every
// declared parameter has an entry in `values`, already rewritten to its plain
// form (whole numbers as decimals, choices in their own spelling, colours as
// #RRGGBB, true or false as "true"/"false").
struct Args {
  ArgMap values;
  std::vector<std::string> given;  // names the caller gave itself, in declaration order

  // True when the caller gave the argument (a default does not count).
  bool Given(std::string_view name) const;
  // The value as a decimal 32-bit integer read like atol (leading digits only,
  // clamped to the 32-bit range); 0 when absent or not a number.
  int32_t Int(std::string_view name) const;
  // The value as a double read like atof; 0 when absent or not a number.
  double Number(std::string_view name) const;
  // True only when the value is exactly "true".
  bool Bool(std::string_view name) const;
  // The value, or a shared empty text when absent.
  const std::string& Text(std::string_view name) const;
};

// What a command changes, for the undo step the registry makes around its
// handler (Registry::undo_steps): nothing the registry keeps (the handler
// writes its own steps, or changes nothing undoable), the whole Document of
// the canvas in front, or one part of what is in front: the tile set's
// tables (terrain sets, tile animations, tile collisions), the map's layers
// with their cells and objects, the selection, the frames' timing, the map's
// objects and templates, the picture's copper list, the picture's sprites,
// the layers' names, blend modes and opacities, the order of the layers and
// of the frames, the layers and the frames a change adds (of a change that
// only adds them), the active layer or the current frame a change takes
// out, the document's custom properties and their types, the layers'
// adjustment settings, the object layers' objects in the current frame. The
// program says what each keeps and pushes.
enum class UndoScope : uint8_t {
  None,
  Document,
  TileSetTables,
  MapLayers,
  Selection,
  FrameTiming,
  MapObjects,
  Copper,
  Sprites,
  LayerSettings,
  LayerFrameOrder,
  LayersAdded,
  FramesAdded,
  ActiveLayerTakenOut,
  CurrentFrameTakenOut,
  DocProperties,
  Adjustments,
  LayerObjects,
  TileSetLink,  // a map's tile sets (its own and its layers') and the colours it takes from them
  MapLayerProperties,  // a map's layers' custom properties
};

using Handler = std::function<Result(const Args&)>;
// Empty text: the command can run now; any other text says why not, as a
// lower-case clause ("there's no picture open.").
using ReadyCheck = std::function<std::string()>;

struct Command {
  std::string name;   // unique, lower-case words joined by dots, group first: draw.line
  std::string title;  // short human title: "Draw a line"
  std::string help;   // one or more sentences
  std::vector<Param> params;  // in declaration order
  Handler handler;    // may be empty: the command then says it isn't ready yet
  ReadyCheck ready;   // may be empty: always ready
  bool record = true;            // a successful outermost run goes into a macro being recorded
  bool changes_nothing = false;  // the command only reads
  // Only the person at the program runs it (its menus, buttons, keys, the
  // command palette, macros and scripts): no assistant, outside or built in,
  // is offered it or may call it (it would grant rights, reach secrets or
  // run fetched code, or it drives the assistant itself).
  bool user_only = false;
  // The invoke step: before a user's choice (a menu item, a key) runs the
  // command, it asks for what the call leaves out that only the user can give
  // (a file, a size) and adds it to `args`; false when the user gave up, and
  // nothing runs. Scripts, macros and remote callers give every argument and
  // never reach it. May be empty.
  std::function<bool(ArgMap& args)> invoke;
  // What the registry keeps one undo step of for a run (UndoScope), and the
  // step's name for the checked arguments (empty: the title).
  UndoScope changes = UndoScope::None;
  std::function<std::string(const Args& args)> undo_label;
  // The step's merge key for the checked arguments (empty, or left empty:
  // never merges): a step whose key is the last step's merges into it, as a
  // run of the same edit stays one step.
  std::function<std::string(const Args& args)> undo_merge;

  // True when the command reads or writes files, or runs macros or scripts:
  // a parameter is a file path, or its group is file (but file.new and file.new_image), macro or
  // script (but script.console). Outside assistants need the highest access
  // level for it.
  bool TouchesFiles() const;
};

// What a command is to macros and tool descriptions. Recorded: it changes
// something and a macro being recorded writes it down. ChangesNothing: it only
// reports, and is never recorded. Neither: not recorded, yet not a mere report
// (commands that act on the history or on the recorder itself).
enum class Flags : uint8_t { Recorded, ChangesNothing, Neither };

// Every command is built here, whoever registers it: its texts, its
// parameters in order, the handler, the ready check (empty: always ready) and
// its flags.
Command MakeCommand(std::string name, std::string title, std::string help, std::vector<Param> params,
                    Handler handler, ReadyCheck ready = {}, Flags flags = Flags::Recorded);

class Registry {
 public:
  // How many command runs may be in progress inside one another. A macro that
  // plays itself, or a script that runs itself through a command, is stopped
  // here with a failed result instead of running until the stack overflows.
  static constexpr int kMaxDepth = 32;

  // Called when an outermost run ends (also when it failed), with the call as
  // a command line and its result. May be empty.
  std::function<void(const std::string& line, const Result& result)> on_finished;
  std::vector<Command> commands;  // in registration order
  std::map<std::string, size_t, std::less<>> index;  // name -> position in commands
  bool recording = false;              // a macro is being recorded
  std::vector<std::string> recorded;   // command lines recorded so far
  int depth = 0;                       // command runs in progress (nesting level)
  // The commands run for a caller that can't answer a question (an outside
  // AI client): a command that would ask refuses instead, saying why, and a
  // user-only command (Command::user_only) refuses, also inside a script or
  // macro that caller started.
  bool unattended = false;

  std::vector<std::string> replaced;   // names Add met again, oldest first (a command registered twice)

  // The undo step of a command that names what it changes (Command::changes
  // other than None): called before its handler with the command, the
  // step's name and its merge key (Command::undo_merge), it keeps what the scope names and gives what to call after
  // the handler with its result, which pushes one step when the run
  // succeeded and changed something (a refusal or a run that changed nothing
  // pushes none). A flagged command run inside another's handler makes no
  // step of its own: the outer one's holds it. Empty: no steps made here
  // (the program sets it).
  using UndoFinish = std::function<void(const Result& result)>;
  std::function<UndoFinish(const Command& command, const std::string& label, const std::string& merge_key)>
      undo_steps;

  // Adds a command, or replaces the one of the same name in place (same
  // position) and notes the name in `replaced`. Never fails.
  void Add(Command command);
  // Takes out the named command; the later ones move up one place. False when
  // there is no such command.
  bool Remove(std::string_view name);
  // The command of exactly that name (case-sensitive), or null.
  const Command* Find(std::string_view name) const;
  Command* Find(std::string_view name);

  // Checks and completes `given` against the command's parameters. True: `out`
  // holds every parameter's checked value. False: `error` holds a sentence
  // naming the command, the parameter and what was wrong. Reads nothing of any
  // registry, so a script checker may call it on its own.
  static bool CheckArgs(const Command& command, const ArgMap& given, Args& out,
                        std::string& error);

  // Runs a command by name: looks it up, checks the arguments, asks its ready
  // check, calls the handler (an exception becomes "<name> went wrong."). An
  // outermost run is recorded into a macro being recorded (when it succeeded
  // and the command records) and reported to on_finished. A call refused before
  // its handler runs leaves no trace but its result. Never throws.
  Result Run(std::string_view name, const ArgMap& args);

  // Parses one command line and runs it at the caller's nesting level. A blank
  // or comment line succeeds with an empty message; a malformed one fails with
  // the parser's message and runs nothing.
  Result RunLine(std::string_view line);

  // Runs a macro: one command line a line, blank and comment lines passed over.
  // Stops at the first line that fails, with "Line N: " and its message;
  // commands run before keep their effects. Else "Ran N commands.". Nothing in
  // the macro is recorded or reported on its own.
  Result RunText(std::string_view text);

  // Every command's tool description as a JSON array, one tool object a line,
  // in registration order.
  std::string ToolsJson() const;

 private:
  int macros_running_ = 0;       // RunText calls in progress
  int undo_scopes_ = 0;          // flagged runs in progress (Command::changes)
  std::string too_deep_message_;  // the refusal given when kMaxDepth was reached
};

// Reads a colour as six hexadecimal digits, with or without one leading "#",
// no white space. True and the three bytes red, green, blue on success;
// false and rgb untouched otherwise.
bool ParseColour(std::string_view text, uint8_t rgb[3]);

// Composes an argument problem as "<command>: <param> <problem>" into `error`
// and returns false, so a check can end with `return ArgError(...)`.
bool ArgError(const Command& command, const Param& param, std::string_view problem,
              std::string& error);

// A number as printf's "%.6g" writes it, always with a full stop as the
// decimal point whatever the process's locale (0.5, 1.23457), except that a
// whole number is written whole (1000000, 1048575, -1000000000).
std::string FormatG6(double value);

// The runs inside its lifetime are unattended (Registry::unattended), and the
// flag is as before once it ends, however the runs end.
class UnattendedScope {
 public:
  explicit UnattendedScope(Registry& registry) : registry_(registry), before_(registry.unattended) {
    registry.unattended = true;
  }
  ~UnattendedScope() { registry_.unattended = before_; }
  UnattendedScope(const UnattendedScope&) = delete;
  UnattendedScope& operator=(const UnattendedScope&) = delete;

 private:
  Registry& registry_;
  bool before_;
};

}  // namespace qrl::cmd
