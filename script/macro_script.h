#pragma once
#include <string>
#include <vector>

#include "commands/registry.h"

// A recorded macro as the text of a Luau script that makes the same command
// calls, for a macro saved as a script.

namespace qrl {

// The script of the macro's command lines, in their order: a header comment,
// then one line a command, "qrl.<group>.<word>()" or
// "qrl.<group>.<word>{ name = value, ... }" with the settings in byte order of
// their names. A setting whose parameter is a number or true or false and
// whose text reads as one is written bare; every other value is a Luau string
// (\" \\ \n and \xNN for the other bytes below 32). Blank and comment lines
// give nothing; a line that doesn't parse, and one naming a command the
// registry doesn't have, become comments. Whatever the lines hold, every
// command line of the script is one line and nothing but calls runs: control
// bytes in a commented line are written as escapes, and a name that isn't a
// plain Luau name is written as ["name"].
std::string MacroToScript(const std::vector<std::string>& lines, const cmd::Registry& registry);

}  // namespace qrl
