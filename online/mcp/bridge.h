#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The standard-input bridge: `quorel --mcp` opens no window and carries
// JSON-RPC lines between an MCP client on standard input and output and the
// editor the person works in. It reaches the editor over the editor's Unix
// socket, which it first proves belongs to this user (SO_PEERCRED), so the
// access token goes to nobody else; when no editor runs it starts one.

namespace qrl::mcp {

// The editor's socket for the bridge: "quorel-mcp.sock" in $XDG_RUNTIME_DIR,
// or "mcp.sock" in the user-data folder when that is not set.
std::string BridgeSocketPath();

// A running editor holds a shared lock on this file for its whole run, so a
// bridge can tell whether one runs. HoldEditorLock takes it (a descriptor that
// stays open, -1 when it cannot); EditorRunning asks.
std::string EditorLockPath();
int HoldEditorLock();
bool EditorRunning();

// The program's full path ("quorel" when it cannot be had).
std::string ExePathUtf8();

enum class PostResult : int32_t { Answered = 0, NotReachable = 1, TurnedAway = 2, Failed = 3, TooBig = 4 };

// The longest answer the bridge passes on, and the longest line it reads.
inline constexpr size_t kAnswerLimit = size_t(64) << 20;
inline constexpr size_t kLineLimit = size_t(16) << 20;

// POSTs one message to the editor's socket with the token. Answered: `status`
// and `reply` hold the editor's answer (also one the editor gave before taking
// the whole message, such as 413). TooBig: the answer is longer than
// `answerLimit`. A socket owned by another user is never sent anything (Failed).
PostResult PostToEditor(const std::string& socketPath, const std::string& token, const std::string& body,
                        int32_t& status, std::string& reply, size_t answerLimit = kAnswerLimit);

// The bridge's state and its ties to the system, replaced by tests.
struct Bridge {
  int input = 0;   // file descriptors
  int output = 1;
  std::string socketPath;                      // empty: BridgeSocketPath()
  std::function<std::string()> readToken;      // empty: "mcp_token" from the settings file
  std::function<bool()> editorRunning;         // empty: EditorRunning
  std::function<bool()> startEditor;           // empty: StartEditor
  std::function<void(int32_t ms)> sleep;       // empty: a real sleep
  int32_t retries = 60;
  int32_t retryMs = 500;
  size_t answerLimit = kAnswerLimit;
  size_t lineLimit = kLineLimit;  // a longer line is refused, not passed on
  bool startedEditor = false;
  int startedPid = 0;             // the editor this bridge started, when known
  bool startedEditorEnded = false;

  // True once the editor this bridge started has ended.
  bool StartedEditorEnded();

  // Reads lines until end of input; 0, or 1 without standard input.
  int32_t Run();
  // Carries one message and writes its answer or a bridge error.
  void ForwardLine(const std::string& line);
  void WriteLine(const std::string& text) const;
  // A -32000 error for a request (an object with a non-null id and a method);
  // nothing for anything else.
  void WriteBridgeError(const std::string& line, const std::string& error) const;
};

// Starts the editor detached (its own session, no terminal, standard streams
// on /dev/null). True when it was started; its process id in `pid` when given.
bool StartEditor(int* pid = nullptr);

// The program's "--mcp" mode: Bridge().Run().
int32_t RunStdioBridge();

}  // namespace qrl::mcp
