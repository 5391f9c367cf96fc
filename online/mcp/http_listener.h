#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The MCP server's transport: a small HTTP/1.1 server on 127.0.0.1 (and on a
// Unix socket for the standard-input bridge) that takes JSON-RPC texts POSTed
// to "/mcp" with the bearer token, hands them to the main thread and writes the
// main thread's answers back. Each connection is read on a thread of its own
// (up to a cap), so a slow or silent client holds up nobody else; only whole
// requests reach the main thread, one request a connection.

namespace qrl::mcphttp {

inline constexpr size_t kHeaderLimit = 65536;
inline constexpr size_t kBodyLimit = 16777216;
inline constexpr size_t kReadPiece = 65536;
inline constexpr size_t kWritePiece = 1048576;
inline constexpr int kBacklog = 128;

// Milliseconds of the steady clock: the time requests arrive in.
int64_t SteadyMs();

// Blanks and tabs off the front; blanks, tabs and carriage returns off the end.
std::string Trim(std::string_view text);
// A Host value or an origin's authority naming this computer: "localhost" or
// "127.0.0.1" (any case, with or without a port), or "[::1]" with anything after.
bool IsLocalHost(std::string_view authority);

// The request line and headers of one request: names lower-cased, a later
// header replacing an earlier one of the same name.
struct Request {
  std::string method, target, path;
  std::vector<std::pair<std::string, std::string>> headers;
  // The header's value, or null.
  const std::string* Header(std::string_view name) const;
};

// What the header block leads to: status 0 to go on and read the body, or the
// status to answer at once; `turnedAway` when it counts as refused.
struct Verdict {
  int32_t status = 0;
  bool turnedAway = false;
};
// Reads the header block (the text before "\r\n\r\n") and applies the checks
// in order: request line, host, origin, path, token, method, announced size.
Verdict CheckRequest(std::string_view headerBlock, const std::string& token, Request& out);

// The body's announced length: the content-length digits (0 without), or
// kBodyLimit + 1 when more than the limit is announced.
size_t ContentLength(const Request& request);
bool IsChunked(const Request& request);

// Takes whole chunks off the front of `buffer` into `body`.
enum class ChunkState { NeedMore, Done, TooLarge };
ChunkState TakeChunks(std::string& buffer, std::string& body);

// The whole answer text for a status of the listener's table.
std::string ResponseText(int32_t status, const std::string& body = {}, const std::string& extraHeaders = {});
// The same up to the body, for a body of `bodySize` bytes sent after it.
std::string ResponseHead(int32_t status, size_t bodySize, const std::string& extraHeaders = {});
// The answer to a request that needed more memory than there was.
std::string OutOfMemoryResponse();

class Listener {
 public:
  struct Pending {
    std::string request;
    std::string reply;
    bool done = false;
    int64_t arrivedMs = 0;  // SteadyMs() when the whole request was in
    int64_t turnMs = 0;     // SteadyMs() when the main thread last gave it a turn (under the lock)
    // The main thread's progress through the request (a batch answered over
    // several turns), made by `prepare` on the connection's thread.
    std::shared_ptr<void> work;
    bool failed = false;     // the handler threw: answered 500
    bool abandoned = false;  // its connection stopped waiting: no more turns
  };
  using Handler = std::function<std::string(const std::string& request)>;
  using TimedHandler = std::function<std::string(const std::string& request, int64_t arrivedMs)>;
  // One turn on a request: true once its reply is stored in the Pending; a
  // request that needs more turns goes to the back of the queue, so that it
  // shares the frames with the requests that came after it.
  using StepHandler = std::function<bool(Pending& pending)>;
  // Times of the listener, shortened by tests.
  struct Limits {
    int32_t readMs = 15000;        // each read from a client
    int32_t headerMs = 2000;       // the header block, from the connection's start
    int32_t connections = 64;      // connections served at once; more wait in the backlog
    int32_t requestMs = 60000;     // the whole request, headers and body, from a client
    int32_t mainThreadMs = 120000; // the main thread's answer (or its next turn on a batch)
    int32_t writeMs = 15000;       // each write to a client
    // With every connection taken, a new one gets in by closing one that has
    // had no whole request, or not taken its answer, for this long...
    int32_t idleMs = 3000;
    // ...or one of a client holding more than this many connections.
    int32_t perClient = 16;
  };

  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::atomic<int32_t> turnedAway{0};
  std::atomic<int32_t> open{0};  // connections being served now
  std::thread thread;
  std::atomic<bool> running{false};
  int socket = -1;      // the loopback TCP socket
  int unixSocket = -1;  // the bridge's socket, or -1
  int stopEvent = -1;   // an eventfd that wakes every wait of the thread at Stop
  int32_t port = 0;
  std::string token;
  std::string unixPath;
  std::function<void()> wake;  // wakes the main loop; may be empty
  std::mutex lock;
  std::condition_variable wakeup;
  std::deque<std::shared_ptr<Pending>> queue;
  Limits limits;
  // Run on the connection's thread once a request is whole (may be empty):
  // what the main thread needs of the request that can be made beforehand.
  std::function<std::shared_ptr<void>(const std::string& request)> prepare;

  // Listens on 127.0.0.1 at `port` (0: any free port, read back into `port`)
  // and, when `socketPath` is given, on a Unix socket there that only this
  // user may reach. False with a sentence in `error`; nothing stays open then.
  bool Start(int32_t port, const std::string& token, std::function<void()> wake, std::string& error,
             const std::string& socketPath = {});
  // Ends the thread at once (a blocked accept or read included); waiting
  // requests are answered 503. Does nothing when stopped.
  void Stop();
  // On the main thread: answers every waiting request with the handler.
  void Pump(const Handler& handler);
  // The same within a frame's share of time: after `budgetMs` no further
  // request is taken (one always is). True when requests are left waiting.
  bool Pump(const TimedHandler& handler, int32_t budgetMs);
  // The same one turn at a time: after `budgetMs` (negative: no limit) no
  // further turn is taken (one always is). A handler that throws finishes its
  // request with an empty reply, answered 500. True when requests are left.
  bool Pump(const StepHandler& handler, int32_t budgetMs);

  // Where a connection is, for choosing which to close when all are taken.
  enum class Phase : int32_t { Reading, Waiting, Writing };
  struct Connection {
    std::mutex fdLock;  // held to close the socket, or to shut it from another thread
    int fd = -1;
    int64_t client = 0;       // the peer's process where known, else 0 (the listener's thread only)
    bool identified = false;  // `client` was looked for
    std::atomic<int32_t> phase{int32_t(Phase::Reading)};
    std::atomic<int64_t> since{0};  // SteadyMs() when the phase began
    std::atomic<bool> finished{false};
    std::atomic<bool> closed{false};  // closed to let another in
  };

 private:
  // The threads' bodies: an allocation that fails inside either is caught
  // there (a connection is answered 503 with the reason), never ends the
  // program.
  void Run();
  void Serve(Connection& connection);
  void ServeRequest(Connection& connection);
  // Waits until `fd` is ready for `events`, Stop is called or the time is up.
  bool WaitFor(int fd, short events, int64_t deadlineMs) const;
  // Writes the whole text; gives up when a write waits past its time, or at
  // once (after what goes without waiting) when the listener stops.
  bool Send(int connection, const std::string& text) const;
};

}  // namespace qrl::mcphttp
