#pragma once
#include <string>
#include <string_view>

#include "commands/arg_map.h"

// The one-line text form of a command call, as menus build it, macros record
// it and scripts read it back:
//
//   draw.line x0=1 y0=2 x1=5 y1=5 colour=3 # a note
//
// A name of lower-case letters, digits, "." and "_", then key=value pairs.
// A value is either every character up to the next white space, or quoted:
// "a b", where a backslash takes the next character as it is (\" a quote,
// \\ a backslash, \n the letter n). A line feed inside a value is written by
// closing the quotes and opening new ones straight after an "=":
// text="first line"="second line" holds "first line", a line feed and
// "second line". Before line feeds could be written this way such text was
// always malformed (an "=" cannot begin a key), so every line that read
// before reads the same now, and a recorded line always stays one line.

namespace qrl::cmd {

// Reads one command line. True: `name` and `args` hold a call. False with an
// empty `error`: the line is blank or a comment. False with a non-empty
// `error`: the line is malformed and `error` says how. All three outputs are
// cleared first.
bool ParseLine(std::string_view line, std::string& name, ArgMap& args, std::string& error);

// The value as it is written in a line: unchanged when it needs no quotes,
// else quoted with \ before " and \, and each line feed written as "=".
std::string QuoteValue(std::string_view value);

// The command line of a call: the name, then " key=value" for each argument
// in key order. ParseLine reads back exactly this name and map as long as the
// keys are plain parameter names.
std::string FormatLine(std::string_view name, const ArgMap& args);

// A caller's text as a message may show it: control bytes written as \n, \t,
// \r or \xNN, and cut after about 100 characters (never inside a UTF-8
// character) with "..." after it. Every message that echoes what a caller
// gave goes through this, so no message grows with its input or carries
// terminal control sequences.
std::string EchoValue(std::string_view value);

}  // namespace qrl::cmd
