#pragma once
#include <string>
#include <string_view>

#include "commands/registry.h"

// Commands described as tools for AI models and MCP clients: each command is a
// JSON object with its name, a description and a JSON Schema of its
// parameters. The texts are built in one fixed order without white space, and
// callers rely on that shape: the MCP server rewrites the leading name and the
// closing brace of each tool object, and the assistant takes the schema alone.

namespace qrl::cmd {

// A JSON string literal: " \ and control bytes escaped, UTF-8 bytes as they are.
std::string JsonQuote(std::string_view text);

// The JSON Schema object of the command's parameters, in declaration order,
// with additional properties refused. Never fails.
std::string InputSchema(const Command& command);

// One tool object: {"name":...,"description":...,"inputSchema":...}. The
// description is the title, ". " and the help, plus " (Changes nothing.)" for
// a command that only reads. Never fails.
std::string ToolJson(const Command& command);

}  // namespace qrl::cmd
