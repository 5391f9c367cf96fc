#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"
#include "online/ai/provider.h"
#include "online/mcp/server.h"

// One conversation of the built-in assistant with a provider: the tools made
// from the command registry, what was said so far, the request of each turn
// in the provider's dialect, and the reading of its answers. Main thread only;
// BuildRequest gives an independent record that a request task takes over.

namespace qrl::ai {

// One command offered to the assistant.
struct Tool {
  std::string toolName;     // the command's name with "." as "_"
  std::string commandName;  // the command's own name
  std::string description;  // title. help (Changes nothing.)
  std::string schema;       // the JSON Schema of its parameters
};

// What one tool call came to, for the next turn.
struct ToolResult {
  std::string callId;
  std::string toolName;
  bool ok = true;
  std::string message;
};

// One command the answer asks for.
struct ToolCall {
  std::string callId;
  std::string toolName;
  std::string commandName;  // empty: the conversation has no such tool
  std::string arguments;    // JSON text
};

struct Answer {
  std::string text;
  std::vector<ToolCall> toolCalls;
  int32_t tokensSent = 0;
  int32_t tokensReceived = 0;
};

// One POST request.
struct Request {
  std::string url;
  std::vector<Header> headers;
  std::string body;
};

// The tools for the commands that `level` allows, of the given groups (empty:
// every group; commands of "info" that change nothing always pass).
std::vector<Tool> BuildTools(const std::vector<cmd::Command>& commands, const std::vector<std::string>& groups,
                             mcp::Access level);

// The schema without the strict members some dialects refuse.
std::string LooseSchema(std::string schema);

std::string JoinComma(const std::vector<std::string>& texts);

// Turns a call's JSON arguments into command arguments. False when the text
// is not a JSON object (`args` then stays empty); "" counts as "{}".
bool ParseToolArgs(const std::string& arguments, cmd::ArgMap& args);

class Conversation {
 public:
  static constexpr int32_t kLeastTokens = 256;
  static constexpr const char* kCaption = "The picture now, after those commands:";

  Conversation(Account account, std::vector<Tool> tools, std::string system, int32_t tokenLimit);

  std::string EndpointUrl() const;
  void AddUserMessage(const std::string& text, const std::string& png);
  Request BuildRequest(bool stream) const;
  void AddToolResults(const std::vector<ToolResult>& results, const std::string& png);

  // Reads the answer of a turn. True: `answer` is filled and the conversation
  // holds the assistant's turn. False: `error` says why, lower case and ending
  // in a full stop, and the conversation is unchanged.
  bool ReadAnswer(uint32_t status, const std::string& body, Answer& answer, std::string& error);
  std::string CommandForTool(std::string_view toolName) const;

  const Account& account() const { return account_; }
  const std::vector<Tool>& tools() const { return tools_; }
  const std::vector<std::string>& history() const { return history_; }
  const std::vector<std::string>& pendingInput() const { return pending_; }
  const std::string& previousResponseId() const { return previousId_; }
  int32_t tokenLimit() const { return tokenLimit_; }

 private:
  bool ReadAnthropic(const json::Value& root, Answer& answer, std::string& error);
  bool ReadOpenAi(const json::Value& root, Answer& answer, std::string& error);
  bool ReadGoogle(const json::Value& root, Answer& answer, std::string& error);
  bool ReadLocal(const json::Value& root, Answer& answer, std::string& error);

  Account account_;
  std::vector<Tool> tools_;
  std::string system_;
  int32_t tokenLimit_ = kLeastTokens;
  std::vector<std::string> history_;
  std::vector<std::string> pending_;
  std::string previousId_;
};

}  // namespace qrl::ai
