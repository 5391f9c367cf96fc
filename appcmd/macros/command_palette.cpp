// The Command palette's state and steps without a window. See
// appcmd/macros/command_palette.h.
#include "appcmd/macros/command_palette.h"

#include <algorithm>

#include "app/module.h"
#include "base/text.h"
#include "commands/command_line.h"

namespace qrl {

// Finds commands, holds the values typed for one of them and runs the resulting line, all without
// drawing anything. A search gives rows, Hold loads the defaults of the command picked, Line turns
// what was changed into text, and Run passes that text to the registry and keeps the outcome for
// display. Hold must come before Line, which reads the held values.
bool CommandMatches(const cmd::Command& command, std::string_view search) {
  const std::string haystack = LowerCaseAscii(command.name + " " + command.title + " " + command.help);
  const std::string words = LowerCaseAscii(std::string(search));
  size_t at = 0;
  while (at < words.size()) {
    // The last word has no space after it, so its end is the end of the text. Doubled spaces give
    // empty words, which the next test skips.
    const size_t end = std::min(words.find(' ', at), words.size());
    if (end > at && haystack.find(std::string_view(words).substr(at, end - at)) == std::string::npos) return false;
    at = end + 1;
  }
  return true;
}

// The rows point into the registry, so they mustn't be kept longer than its commands.
std::vector<const cmd::Command*> MatchingCommands(const cmd::Registry& registry, std::string_view search) {
  std::vector<const cmd::Command*> rows;
  for (const cmd::Command& command : registry.commands)
    if (CommandMatches(command, search)) rows.push_back(&command);
  return rows;
}

std::string ReadyAnswer(const cmd::Command& command) { return command.ready ? command.ready() : std::string(); }

std::string ParamTooltip(const cmd::Param& param) { return param.name + ": " + cmd::ParamTypeName(param.type); }

void CommandPalette::MoveSelection(bool down, bool up, size_t rows) {
  // With no rows this is -1, and the last line then settles on 0.
  const int32_t last = int32_t(std::min<size_t>(rows, INT32_MAX)) - 1;
  if (down) selected = std::min(selected + 1, last);
  if (up) selected = std::max(selected - 1, 0);
  selected = rows == 0 ? 0 : std::clamp(selected, 0, last);
}

// Asking again for the same command keeps what was typed.
bool CommandPalette::Hold(const cmd::Command& command) {
  if (command.name == heldCommand) return false;
  heldCommand = command.name;
  heldValues.clear();
  for (const cmd::Param& p : command.params) heldValues[p.name] = p.default_value;
  return true;
}

cmd::ArgMap CommandPalette::CallArgs(const cmd::Command& command) const {
  cmd::ArgMap args;
  for (const auto& [name, value] : heldValues) {
    if (value.empty()) continue;
    const auto param = std::find_if(command.params.begin(), command.params.end(),
                                    [&n = name](const cmd::Param& p) { return p.name == n; });
    // Defaults are left out to keep the line short: width=320 on file.new gives just "file.new".
    if (param == command.params.end() || value == param->default_value) continue;
    args.emplace(name, value);
  }
  return args;
}

std::string CommandPalette::Line(const cmd::Command& command) const {
  return cmd::FormatLine(command.name, CallArgs(command));
}

cmd::Result CommandPalette::Run(const ModuleContext& context, const std::string& line) {
  cmd::Result result = context.Registry().RunLine(line);
  // A silent success leaves the status line alone.
  if (!result.ok || !result.message.empty()) context.SetStatus(result.message);
  if (result.ok)
    lastResult = result.message.empty() ? "Done." : result.message;
  else
    // A refusal always carries its sentence; one without says no more than that.
    lastResult = result.message.empty() ? "Couldn't." : "Couldn't: " + result.message;
  lastRunOk = result.ok;
  return result;
}

}  // namespace qrl
