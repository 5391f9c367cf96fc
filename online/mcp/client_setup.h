#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"

// Setting up MCP clients that start their servers as programs: the access
// token, and the entry "quorel" (this program with "--mcp") merged into a
// client's JSON settings file under "mcpServers".

namespace qrl::mcp {

// 48 lower-case hexadecimal characters from 24 bytes of getrandom; empty when
// the system gives no random bytes.
std::string MakeToken();

// {"command": command, "args": [arguments...]}.
json::Value ServerEntry(const std::string& command, const std::vector<std::string>& arguments);
// Merges the source object's members into the target: objects into objects,
// anything else replaced, missing names appended.
void MergeObject(json::Value& target, const json::Value& source);
// Reads several { } blocks written one after another (commas and white space
// between them) as one merged object. True only for two or more objects.
bool ParseBlocks(const std::string& text, json::Value& merged, int32_t& blocks);
// The settings text with the entry merged in under "mcpServers"/key.
bool AddServerToConfig(const std::string& oldText, const std::string& key, const std::string& command,
                       const std::vector<std::string>& arguments, std::string& newText, std::string& error,
                       bool& replaced, int32_t& blocks);
// The member text to paste inside "mcpServers" by hand.
std::string ServerEntrySnippet(const std::string& key, const std::string& command,
                               const std::vector<std::string>& arguments);
// The desktop client's settings files for this user: those that exist, else
// the files to make in its settings folders that exist. On Linux the folder is
// "Claude" in $XDG_CONFIG_HOME (~/.config).
std::vector<std::string> ClaudeDesktopConfigPaths();

}  // namespace qrl::mcp
