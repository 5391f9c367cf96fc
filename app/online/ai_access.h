#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qrl {

namespace mcp {
class Server;
}
namespace mcphttp {
class Listener;
}
struct Session;

// One tool call of an outside assistant, for the AI access window's log.
struct McpLogEntry {
  std::string time;  // "hh:mm:ss"
  std::string client, call, result;
  bool ok = false;
};

// Outside assistants' access to the program (app/online/online.cpp, panels/online/ai_access_window.cpp):
// the MCP server, made once; its listener while access is on; the log; the
// undo group of the AI call under way; the AI access window's state.
struct AiAccess {
  static constexpr size_t kLogLimit = 500;  // more entries drop the oldest 100
  static constexpr int32_t kFrameBudgetMs = 40;  // time a frame gives to waiting calls

  std::shared_ptr<mcp::Server> server;
  std::shared_ptr<mcphttp::Listener> listener;
  std::string status;  // why the last start failed
  std::vector<McpLogEntry> log;

  Session* groupedCanvas = nullptr;  // the canvas whose undo group an AI call has open
  uint64_t groupCounter = 0;         // its undo change counter when the group opened
  double lastStepEnd = -1e9;         // when the call of the last AI step arrived (AiCallTime)
  double callArrival = -1;           // steady-clock seconds the call being answered arrived; -1: none
  int32_t merged = 0;                // AI calls melted into the last AI step
  std::string stepLabel;             // the label of the AI step under way
  std::string stepRefusal;           // why the last AI step was taken back; told to the client
  std::string stepNote;              // what the last AI step's history let go; told to the client
  uint64_t turns = 0;                // messages answered, one a turn (a batch's one by one)

  bool windowOpen = false;
  int32_t editedPort = 0;            // the port being edited, 0 until first shown
  std::string setupResult;           // the desktop client set-up's outcome
  bool setupOk = false;
  int editorLock = -1;               // held while the editor runs (the bridge looks for it)
  std::string socketPath;            // the bridge's socket; empty: the usual place
};

}  // namespace qrl
