#pragma once
#include <string>
#include <string_view>

#include "script/luau_syntax.h"

// Turns a Luau syntax tree into Lua 5.1 text for LuaJIT. Every statement of
// the script stands on its own source line in the result, so error messages,
// tracebacks and the debugger's line numbers name the script's lines.
//
// The text begins with `local __q = ...; ` and the check's locals on line 1:
// the chunk is called with the run-time table (script/luau_runtime.lua) as
// its first argument. The
// parts of Luau that Lua 5.1 lacks become calls into that table: `//`,
// concatenation with Luau's number text, generalized iteration, string
// interpolation, if-then-else expressions, `continue` (a goto to the loop's
// end) and compound assignment (the target read and written once).
//
// Compiled code (LuaJIT may compile it) gets a check at the start of every
// loop body and every function: it reads a flag that the engine's watchdog
// raises every few milliseconds and calls `__q.tick()` when it is up, which
// raises the error that stops the script when its time is up or the user
// asked it to stop. It is plain Lua reading plain memory, so LuaJIT keeps it
// in compiled code, where debug hooks are never called. Interpreted code has
// no checks (Checks::None): the engine's hooks ask the limits.

namespace qrl::luau {

enum class Checks { None, Flag };

struct TranslateOptions {
  Checks checks = Checks::Flag;
};

std::string ToLua(const Block& chunk, const TranslateOptions& options = {});

// Parses and translates in one step; on a syntax error returns false with the
// first error as "<chunk>:<line>: <message>".
bool TranslateLuau(std::string_view source, std::string_view chunkName, std::string& lua, std::string& error,
                   const TranslateOptions& options = {});

}  // namespace qrl::luau
