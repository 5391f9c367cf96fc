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
// Every loop body and every function starts with a check that asks the
// engine's limits now and then; the ask raises the error that stops the
// script when its time is up or the user asked it to stop.
//  - Flag (for code LuaJIT may compile): the check reads a flag that the
//    engine's watchdog raises every few milliseconds and calls `__q.tick()`
//    when it is up. It is plain Lua reading plain memory, so LuaJIT keeps it
//    in compiled code, where debug hooks are never called.
//  - Count (for interpreted code): the check counts a local down and calls
//    `__q.count()` when it runs out, which asks the limits and gives the next
//    count. Reading the flag costs the interpreter a call, and a count hook
//    slows down every instruction, where this costs five instructions a loop
//    turn or call.
//  - None: the caller's hooks do it (the count hook, or the debugger's line
//    hook).

namespace qrl::luau {

enum class Checks { None, Flag, Count };

struct TranslateOptions {
  Checks checks = Checks::Flag;
};

std::string ToLua(const Block& chunk, const TranslateOptions& options = {});

// Whether every function the chunk makes has a loop of its own. Counting
// pays for interpreted code only then: a check costs the interpreter about
// what the count hook adds to a handful of instructions, which a loop turn
// soon runs, but a short function called over and over (a recursive one,
// say) would pay it on every call.
bool EveryFunctionLoops(const Block& chunk);

// Parses and translates in one step; on a syntax error returns false with the
// first error as "<chunk>:<line>: <message>".
bool TranslateLuau(std::string_view source, std::string_view chunkName, std::string& lua, std::string& error,
                   const TranslateOptions& options = {});

}  // namespace qrl::luau
