/*
 * Prepares what a client needs to start this program as its server: a random token, a JSON entry,
 * and the client's settings text with that entry merged in. The merging and the snippet for
 * pasting by hand build the same entry, so both ways give the client the same command and
 * arguments. Settings text goes in and comes out as strings; the code looks for settings files on
 * disk but doesn't open them, so reading and saving are the caller's part. The functions share no
 * state and need no order of calls.
 */
#include "online/mcp/client_setup.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qrl::mcp {

namespace fs = std::filesystem;

std::string MakeToken() {
  unsigned char bytes[24];
  size_t got = 0;
  // getrandom may give fewer bytes than asked, so the loop goes on from where the last call
  // stopped. An error gives an empty string, not a shorter token, so callers must check for empty.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return {};
    got += size_t(n);
  }
  std::string token;
  char hex[3];
  for (unsigned char b : bytes) {
    // Two digits with a leading zero (10 gives "0a") keep the length at 48; the third character of
    // the buffer holds the terminating null.
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

json::Value ServerEntry(const std::string& command, const std::vector<std::string>& arguments) {
  json::Value entry = json::MakeObject();
  entry.Add("command", json::MakeString(command));
  json::Value args = json::MakeArray();
  for (const std::string& a : arguments) args.Push(json::MakeString(a));
  entry.Add("args", std::move(args));
  return entry;
}

// Merging {"a":{"y":2}} into {"a":{"x":1}} gives {"a":{"x":1,"y":2}}, while merging {"a":3} gives
// {"a":3}. Arrays are replaced whole, not joined.
void MergeObject(json::Value& target, const json::Value& source) {
  for (const auto& [name, value] : source.members) {
    json::Value* existing = target.Find(name);
    if (!existing)
      target.Add(name, value);
    else if (existing->type == json::Type::Object && value.type == json::Type::Object)
      MergeObject(*existing, value);
    else
      *existing = value;
  }
}

bool ParseBlocks(const std::string& text, json::Value& merged, int32_t& blocks) {
  merged = json::MakeObject();
  blocks = 0;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n' ||
                                text[at] == ','))
      ++at;
    if (at >= text.size()) break;
    json::Value block;
    // ParseFrom has to move `at` past the block it read, or the loop would not advance. One bad
    // block fails the whole text, though `merged` may already hold the earlier ones.
    if (!json::ParseFrom(text, at, block) || block.type != json::Type::Object) return false;
    MergeObject(merged, block);
    ++blocks;
  }
  return blocks >= 2;
}

// `newText` is written only on success and `error` only on failure. `blocks` stays 0 unless the
// text was several objects in a row.
bool AddServerToConfig(const std::string& oldText, const std::string& key, const std::string& command,
                       const std::vector<std::string>& arguments, std::string& newText, std::string& error,
                       bool& replaced, int32_t& blocks) {
  replaced = false;
  blocks = 0;
  std::string text = oldText;
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  json::Value root;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    root = json::MakeObject();
  } else {
    std::string parseError;
    // The strict parse comes first; only text it refuses is tried as several blocks. If that fails
    // too, the message gives the strict parser's reason.
    if (!json::Parse(text, root, &parseError)) {
      int32_t count = 0;
      if (!ParseBlocks(text, root, count)) {
        error = "The settings file isn't valid JSON: " + parseError + ".";
        return false;
      }
      blocks = count;
    }
  }
  if (root.type != json::Type::Object) {
    error = "The settings file isn't a JSON object ({ ... }).";
    return false;
  }
  if (!root.Find("mcpServers")) root.Add("mcpServers", json::MakeObject());
  json::Value& servers = *root.Find("mcpServers");
  if (servers.type != json::Type::Object) {
    error = "\"mcpServers\" in the settings file isn't an object ({ ... }).";
    return false;
  }
  json::Value entry = ServerEntry(command, arguments);
  if (json::Value* existing = servers.Find(key)) {
    replaced = true;
    // Only "command" and "args" are overwritten, in place, so anything else the person put in the
    // entry, such as "env", survives.
    if (existing->type == json::Type::Object) {
      for (const auto& [name, value] : entry.members) {
        if (json::Value* member = existing->Find(name))
          *member = value;
        else
          existing->Add(name, value);
      }
    } else {
      *existing = entry;
    }
  } else {
    servers.Add(key, std::move(entry));
  }
  newText.clear();
  json::WritePretty(root, 0, newText);
  newText += "\n";
  return true;
}

std::string ServerEntrySnippet(const std::string& key, const std::string& command,
                               const std::vector<std::string>& arguments) {
  json::Value outer = json::MakeObject();
  outer.Add(key, ServerEntry(command, arguments));
  std::string text;
  json::WritePretty(outer, 0, text);
  text += "\n";
  const size_t first = text.find('\n');
  // Nested closing braces are indented, so the last line break followed directly by a brace is the
  // outer object's end. What lies between it and the first line break is the member itself, one
  // level too deep.
  const size_t last = text.rfind("\n}");
  if (first == std::string::npos || last == std::string::npos || last <= first) return {};
  const std::string inner = text.substr(first + 1, last - first - 1);
  std::string out;
  size_t at = 0;
  while (at <= inner.size()) {
    size_t end = inner.find('\n', at);
    if (end == std::string::npos) end = inner.size();
    std::string line = inner.substr(at, end - at);
    if (line.starts_with("  ")) line.erase(0, 2);
    if (!out.empty()) out += '\n';
    out += line;
    at = end + 1;
  }
  return out;
}

std::vector<std::string> ClaudeDesktopConfigPaths() {
  std::vector<fs::path> folders;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative path in either variable is ignored. With neither usable the list stays empty, and
  // so does the result.
  if (config && config[0] == '/')
    folders.push_back(fs::path(config) / "Claude");
  else if (home && home[0] == '/')
    folders.push_back(fs::path(home) / ".config" / "Claude");
  std::vector<std::string> existing, toMake;
  for (const fs::path& folder : folders) {
    std::error_code error;
    const fs::path file = folder / "claude_desktop_config.json";
    if (fs::is_regular_file(file, error))
      existing.push_back(file.string());
    else if (fs::is_directory(folder, error))
      toMake.push_back(file.string());
  }
  return existing.empty() ? toMake : existing;
}

}  // namespace qrl::mcp
