/*
 * Passes JSON-RPC messages between an AI app and a running editor: Bridge::Run cuts its input into
 * lines, ForwardLine posts each over a Unix socket as an HTTP request and writes the reply back as
 * one line. When nobody listens and no editor holds the lock file, ForwardLine starts one and
 * tries again for a while. PostToEditor sorts what happened into a PostResult, and only
 * NotReachable leads to a retry. A request that fails for good is answered with a JSON-RPC error,
 * so the app isn't left waiting.
 */
#include "online/mcp/bridge.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/folders.h"
#include "platform/settings.h"

extern char** environ;

namespace qrl::mcp {

namespace {

// An XDG_RUNTIME_DIR that isn't an absolute path is ignored, as the XDG rules ask; the file then
// goes to the user's data folder under its other name.
std::string RuntimeFile(const char* runtimeName, const char* dataName) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + runtimeName;
  return (UserDataDir() / dataName).string();
}

// write may take only part of the text, so each round goes on from done. A write of 0 bytes counts
// as a failure, or the loop could spin.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// "16 MiB", or the bytes when not a whole number of MiB.
std::string SizeText(size_t bytes) {
  if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string BridgeSocketPath() { return RuntimeFile("quorel-mcp.sock", "mcp.sock"); }
std::string EditorLockPath() { return RuntimeFile("quorel-editor.lock", "editor.lock"); }

// The lock is shared, so several editors can hold it at once, and it lasts as long as the returned
// descriptor stays open. O_CLOEXEC keeps it from programs the editor starts, which could otherwise
// hold it on after the editor has gone.
int HoldEditorLock() {
  const int fd = ::open(EditorLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Tries for the exclusive lock, which fails while an editor has its shared one. There is no
// O_CREAT: a missing file means no editor. A lock the probe does get goes with the close.
bool EditorRunning() {
  const int fd = ::open(EditorLockPath().c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::string ExePathUtf8() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "quorel";
  return std::string(path, size_t(n));
}

PostResult PostToEditor(const std::string& socketPath, const std::string& token, const std::string& body,
                        int32_t& status, std::string& reply, size_t answerLimit) {
  status = 0;
  reply.clear();
  sockaddr_un address{};
  // The path must fit with its closing zero; a cut path would name another socket.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return PostResult::NotReachable;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return PostResult::Failed;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Longer than the editor's own wait of 120 seconds for its main thread.
  timeval wait{130, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  // No socket file, or one nobody listens on, may only mean that the editor isn't up yet, so
  // ForwardLine can retry; other errors are final.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR ? PostResult::NotReachable
                                                                        : PostResult::Failed;
  // The token goes only to a program of this user.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid())
    return PostResult::Failed;

  std::string request = "POST /mcp HTTP/1.1\r\nHost: localhost\r\nUser-Agent: Quorel-MCP-Bridge\r\n"
                        "Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                        "Authorization: Bearer " +
                        token + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
  // The editor may answer before it has taken the whole message (413) and
  // close: its answer is read all the same.
  size_t sent = 0;
  PostResult sendFault = PostResult::Answered;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a closed connection into EPIPE; SIGPIPE would by default end the bridge.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sendFault = errno == EPIPE || errno == ECONNRESET ? PostResult::NotReachable : PostResult::Failed;
      break;
    }
    sent += size_t(n);
  }
  std::string answer;
  std::vector<char> piece(65536);
  PostResult readFault = PostResult::Answered;
  // The request asks for Connection: close, so the end of the stream marks the end of the answer.
  for (;;) {
    const ssize_t n = ::recv(fd, piece.data(), piece.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      readFault = errno == ECONNRESET ? PostResult::NotReachable : PostResult::Failed;
      break;
    }
    if (n == 0) break;
    answer.append(piece.data(), size_t(n));
    if (answer.size() > answerLimit + 65536) return PostResult::TooBig;  // the body, with room for the headers
  }
  const size_t headerEnd = answer.find("\r\n\r\n");
  // 12 bytes reach to the end of the status in HTTP/1.1 200, which starts at offset 9. Without a
  // full header the send fault, being the earlier, decides over the read fault.
  if (!answer.starts_with("HTTP/1.") || answer.size() < 12 || headerEnd == std::string::npos) {
    if (sendFault != PostResult::Answered) return sendFault;
    return readFault != PostResult::Answered ? readFault : PostResult::Failed;
  }
  if (answer.size() - headerEnd - 4 > answerLimit) return PostResult::TooBig;
  status = std::atoi(answer.c_str() + 9);
  reply = answer.substr(headerEnd + 4);
  if (status == 401 || status == 403 || status == 421) return PostResult::TurnedAway;
  return PostResult::Answered;
}

bool StartEditor(int* startedPid) {
  const std::string exe = ExePathUtf8();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Nothing of the editor may reach the MCP client's standard output.
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  // A session of its own keeps the editor clear of signals sent to the bridge's terminal or
  // process group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = 0;
  const bool started = ::posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started && startedPid) *startedPid = int(pid);
  return started;
}

// A line break ends a message here, so those inside become spaces. In JSON they can only stand
// between tokens, where a space means the same.
void Bridge::WriteLine(const std::string& text) const {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  WriteAll(output, line);
}

// Only a request may be answered. A notification has no id and a response has no method, so for
// those, and for text that isn't a JSON object, nothing is written.
void Bridge::WriteBridgeError(const std::string& line, const std::string& error) const {
  json::Value message;
  if (!json::Parse(line, message) || message.type != json::Type::Object) return;
  const json::Value* id = message.Find("id");
  if (!id || id->type == json::Type::Null || !message.Find("method")) return;
  WriteLine("{\"jsonrpc\":\"2.0\",\"id\":" + json::Write(*id) + ",\"error\":{\"code\":-32000,\"message\":" +
            json::QuoteString(error) + "}}");
}

// The result is kept once true: waitpid collects the ended child, and its number may then belong
// to another process. Without a positive pid it isn't asked, as waitpid takes 0 for the process
// group and -1 for any child.
bool Bridge::StartedEditorEnded() {
  if (startedEditorEnded || startedPid <= 0) return startedEditorEnded;
  int state = 0;
  const pid_t ended = ::waitpid(pid_t(startedPid), &state, WNOHANG);
  if (ended == pid_t(startedPid) || (ended < 0 && errno == ECHILD)) startedEditorEnded = true;
  return startedEditorEnded;
}

void Bridge::ForwardLine(const std::string& line) {
  // Read again for each attempt, so a token changed between two tries is picked up.
  auto token = [&] {
    if (readToken) return readToken();
    Settings settings;
    settings.Load();
    return settings.mcp_token;
  };
  const std::string path = socketPath.empty() ? BridgeSocketPath() : socketPath;
  int32_t status = 0;
  std::string reply;
  PostResult result = PostToEditor(path, token(), line, status, reply, answerLimit);
  if (result == PostResult::NotReachable) {
    const bool running = editorRunning ? editorRunning() : EditorRunning();
    if (!startedEditor && !running) {
      // Set whether or not the start works, so later lines don't start a second editor.
      startedEditor = true;
      (void)(startEditor ? startEditor() : StartEditor(&startedPid));
    }
    for (int32_t i = 0; i < retries && result == PostResult::NotReachable; ++i) {
      // An editor that runs but does not listen has its AI access off; one
      // this bridge started and that has ended will never answer.
      if (!startedEditor && (editorRunning ? editorRunning() : EditorRunning())) break;
      if (startedEditor && StartedEditorEnded()) break;
      if (sleep)
        sleep(retryMs);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(retryMs));
      result = PostToEditor(path, token(), line, status, reply, answerLimit);
    }
  }
  std::string error;
  switch (result) {
    case PostResult::NotReachable:
      if (startedEditor && StartedEditorEnded())
        error = "The Quorel started for this AI app has ended. Start Quorel again (with Edit > AI access on), then "
                "try again.";
      else
        error = "Quorel isn't letting AI assistants in. In Quorel: Edit > AI access, and turn it on.";
      break;
    case PostResult::TooBig:
      error = "Quorel's answer was too big to pass on (over " + SizeText(answerLimit) + ").";
      break;
    case PostResult::TurnedAway:
      error = "Quorel turned the request away (its AI access token has changed?). Restart the AI app.";
      break;
    case PostResult::Failed: error = "Quorel couldn't be reached."; break;
    case PostResult::Answered:
      // A 200 without a body is no usable reply and ends in the error below, while a 202 accepts a
      // message that gets no reply, so nothing is written.
      if (status == 200 && !reply.empty()) {
        WriteLine(reply);
        return;
      }
      if (status == 202) return;
      if (status == 413) {
        error = "The message was too big for Quorel (16 MiB at most): it wasn't run.";
        break;
      }
      error = "Quorel answered " + std::to_string(status) + ".";
      break;
  }
  WriteBridgeError(line, error);
}

// Returns 1 when input isn't an open descriptor, and 0 once it ends or a read fails.
int32_t Bridge::Run() {
  struct stat info {};
  if (input < 0 || ::fstat(input, &info) != 0) return 1;
  // A line longer than the limit is refused with one error and skipped up to
  // its end; each read is searched for line ends only in its new bytes.
  const std::string tooLong = "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":" +
                              json::QuoteString("The message is longer than Quorel takes (" + SizeText(lineLimit) +
                                                "): it wasn't passed on.") +
                              "}}";
  std::string buffer;
  bool skipping = false;  // in the rest of a refused line
  std::vector<char> piece(65536);
  for (;;) {
    const ssize_t n = ::read(input, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    const size_t scanned = buffer.size();  // these bytes hold no line end
    buffer.append(piece.data(), size_t(n));
    size_t start = 0;
    // The search starts at the new bytes, then just past each line end found. With {"id" held and
    // :1} plus a line end read, it begins at byte 5, but the line is still cut from byte 0.
    for (size_t end; (end = buffer.find('\n', std::max(start, scanned))) != std::string::npos; start = end + 1) {
      if (skipping) {
        skipping = false;
        continue;
      }
      if (end - start > lineLimit) {
        WriteLine(tooLong);
        continue;
      }
      std::string line = buffer.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) ForwardLine(line);
    }
    buffer.erase(0, start);
    // With a limit of 10, say 25 bytes come as 12, 12 and 1 with the line end. The first 12 give
    // the error and are dropped, the next 12 are dropped silently, and the line end then clears
    // skipping.
    if (buffer.size() > lineLimit) {
      if (!skipping) WriteLine(tooLong);
      skipping = true;
      buffer.clear();
    }
  }
}

int32_t RunStdioBridge() {
  Bridge bridge;
  return bridge.Run();
}

}  // namespace qrl::mcp
