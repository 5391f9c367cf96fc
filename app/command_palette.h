#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"

// The Command palette (Edit > Command palette..., Ctrl+Shift+P): every
// registered command found by words, its parameters filled in, run, and its
// command line shown as a macro or script would write it. This is the
// window's state and every step that needs no window; shell::DrawCommandPalette
// (panels/shell/command_palette_window.cpp) only draws it and calls these.

namespace qrl {

class ModuleContext;

// A command matches when every blank-separated piece of the search occurs in
// its name, title and help (ASCII letters compared without case). A search of
// blanks only matches every command.
bool CommandMatches(const cmd::Command& command, std::string_view search);
// The matching commands, in registration order.
std::vector<const cmd::Command*> MatchingCommands(const cmd::Registry& registry, std::string_view search);
// What the command's ready check answers now: empty when it may run (or has
// no check).
std::string ReadyAnswer(const cmd::Command& command);
// The tooltip of a parameter's help: its name, a colon and its type's words
// ("width: whole number").
std::string ParamTooltip(const cmd::Param& param);

// The palette's state. It lives as long as the App: the search, the
// selection, the values typed and the last result survive closing the window.
struct CommandPalette {
  static constexpr size_t kSearchBytes = 128;
  static constexpr size_t kValueBytes = 512;  // an editor's buffer, with its zero

  bool open = false;
  bool focusRequest = false;  // take the focus and put the keyboard in the search box next frame
  bool lastRunOk = true;      // chooses the colour of lastResult
  char search[kSearchBytes] = {};
  int32_t selected = 0;                          // index into the matching rows
  std::string heldCommand;                       // whose values `heldValues` are
  std::map<std::string, std::string> heldValues;  // parameter name -> editor text
  std::string lastResult;                        // what the last run from the palette answered
  float shownBox[4] = {};   // where the window was drawn last (left, top, right, bottom)
  float browseBox[4] = {};  // where the last "..." button of a file path was drawn
  struct RowBox {
    std::string name;  // the row's command
    float box[4];
  };
  std::vector<RowBox> rowBoxes;  // where the list drew its rows this frame

  // Shown by the menu item and the key: opens and asks for the focus.
  void Open() { open = focusRequest = true; }

  // Moves the selection one row down and / or up, never past the last row or
  // above the first, and keeps it within `rows` (0 when there are none).
  void MoveSelection(bool down, bool up, size_t rows);

  // Holds the command's values: when it is not the held command, the values
  // start again from its parameters' defaults. Returns true when it changed.
  bool Hold(const cmd::Command& command);

  // The call's arguments: every held value that is not empty and differs from
  // its parameter's default, in name order.
  cmd::ArgMap CallArgs(const cmd::Command& command) const;
  // The call as a command line.
  std::string Line(const cmd::Command& command) const;

  // Runs a command line through the context's registry: a failure or a
  // message goes to the status line; lastResult becomes the message ("Done."
  // for a success without one), after "Couldn't: " when it failed.
  cmd::Result Run(const ModuleContext& context, const std::string& line);
};

}  // namespace qrl
