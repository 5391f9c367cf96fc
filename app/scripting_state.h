#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/script_engine.h"

namespace qrl {

// One line of the script console's output: a plain line (kind 0) or an error
// line (any other kind).
struct ScriptLogLine {
  std::string text;
  int kind = 0;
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

  // Appends a line; past 2,000 lines the oldest 500 go.
  void Log(std::string text, int kind);
};

// The name the key event and qrl.key use for a scan code (SDL's numbers) ("A", "7",
// "Space", "Enter", "Left", "LeftShift", "F5", "Keypad0", "Apostrophe"...);
// empty for a scan code without one.
const char* KeyEventName(int scancode);

}  // namespace qrl
