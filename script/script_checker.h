#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"

namespace qrl {

// One problem the script checker found: a range (lines and columns from 0,
// columns in bytes, the end just past it) and what is wrong.
struct LintProblem {
  int32_t beginLine = 0, beginColumn = 0;
  int32_t endLine = 0, endColumn = 0;
  std::string message;
  bool syntaxError = false;
};

// The names scripts can reach, by table path (ScriptEngine::Names()): "" the
// globals, "qrl" its helpers and groups, "qrl.<group>" a group's commands, a
// library's name its members. Every list sorted, without duplicates.
using ScriptNameIndex = std::map<std::string, std::vector<std::string>>;

// Reads a script without running it: its syntax errors, or, when it parses,
// misspelt commands, groups, helpers, library members and events, command
// settings that don't fit, globals read but never set, and locals never
// used. Sorted by position. `registry` may be null (no command checks).
std::vector<LintProblem> LintScript(std::string_view source, const ScriptNameIndex& names,
                                    const cmd::Registry* registry);

// The closest of `candidates` to `word` (letters compared without case), or
// empty text when none is near enough; the first of equally close ones wins.
std::string ClosestName(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace qrl
