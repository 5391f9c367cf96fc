#pragma once
// A command run as a user's choice: a menu item or a key gives its command
// line, and the command's invoke step asks for what the line leaves out
// (a file through the file dialogs, a size) before it runs. Scripts, macros,
// MCP clients and the assistant run lines through the registry itself and
// never see a dialog. The steps reach the dialogs through the App's
// `openFileDialog` and `saveFileDialog` hooks, so tests answer them without
// a window.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"
#include "app/file_type.h"

namespace qrl {

class App;
class ModuleContext;
struct Session;

// Runs `line` as a user's choice. A command that can run now and has an
// invoke step first asks through it; a step given up runs nothing and
// answers Ok with no message. The completed call runs through the registry
// (so a macro being recorded writes it down with what was asked). A
// malformed line or unknown command fails as RunLine would.
cmd::Result InvokeLine(App& app, std::string_view line);
// The same, its message on the status line when it failed or said something.
cmd::Result InvokeCommandLine(App& app, std::string_view line);

// A file asked for through a dialog, the invoke step of most commands that
// read or write one.
struct PathQuestion {
  std::string param = "path";  // the parameter the file goes into
  std::string title;           // the dialog's title
  std::vector<FileType> types;
  bool save = true;            // a Save dialog; false: an Open dialog
  std::string extension;       // a Save dialog's default extension, without the dot
  // Where a Save dialog starts, from the arguments given (empty: no name).
  std::function<std::string(const cmd::ArgMap&)> start;
  // Puts the chosen file into the arguments, with anything that follows from
  // it or from the row of `types` it was chosen with (a Save dialog's; 0 for
  // an Open dialog); left out: the file as it is into `param`.
  std::function<void(cmd::ArgMap&, const std::string& chosen, size_t type)> fill;
};

// The invoke step that asks `question` when `param` is not given, through
// the context's file dialogs.
std::function<bool(cmd::ArgMap&)> AskForPath(const ModuleContext& context, PathQuestion question);
// Gives the named command of the context's registry that step; false when
// there is no such command.
bool SetPathStep(const ModuleContext& context, std::string_view command, PathQuestion question);

// The name a Save dialog starts from: the canvas's file (else its name) with
// `extension` (with its dot) in place of its own; empty without a canvas.
std::string CanvasFileWith(const Session* canvas, const char* extension);

}  // namespace qrl
