#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"
#include "script/script_checker.h"
#include "script/script_engine.h"

namespace qrl {

// How many bytes of `text` from its start make one Luau number (0x..., 0b...,
// digits with "_" separators, a fraction, an exponent); 0 when none begins
// there. "1..2" gives the 1 alone, "1e" the 1 alone, "0x" alone nothing.
size_t LuauNumberLength(std::string_view text);

// The command whose settings table is open at the end of `text` (the line up
// to the cursor): qrl.group.name{ ... or qrl.run("group.name", { ...; null
// when the text holds no open table of a known command.
const cmd::Command* CommandAtCursor(std::string_view text, const cmd::Registry& registry);

// The hover help of a command, and of one of its settings.
std::string CommandTooltip(const cmd::Command& command);
std::string SettingTooltip(const cmd::Command& command, const cmd::Param& param);

// The help for the word at byte `col` of `line`: a paused script's variable
// (locals first) when `paused`, the qrl table, a helper or command group, a
// command, or a setting inside a command's table. Empty when there is none.
std::string ScriptWordHelp(std::string_view line, size_t col, const ScriptNameIndex& names,
                           const cmd::Registry& registry, bool paused,
                           const std::vector<ScriptEngine::PausedVariable>& locals,
                           const std::vector<ScriptEngine::PausedVariable>& globals);

// Autocomplete: the suggestions for the text typed at byte `start` of `line`
// up to the cursor. `words` are the identifiers of the whole script. Those
// that begin with the typed text come first, then (typed text of two or more
// characters) those that contain it; each list sorted, without duplicates.
std::vector<std::string> ScriptSuggestions(std::string_view line, size_t start, std::string_view typed,
                                           const ScriptNameIndex& names, const cmd::Registry& registry,
                                           const std::vector<std::string>& words);

// The identifier words of a script, outside comments and strings, in order.
std::vector<std::string> ScriptIdentifiers(std::string_view text);

}  // namespace qrl
