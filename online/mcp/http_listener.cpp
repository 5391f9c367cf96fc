#include "base/text.h"
#include "online/mcp/http_listener.h"
#include "platform/memory_room.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qrl::mcphttp {

namespace {

int64_t NowMs() { return SteadyMs(); }

const char* Reason(int32_t status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Trim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) --b;
  return std::string(text.substr(a, b - a));
}

bool IsLocalHost(std::string_view authority) {
  std::string host = LowerCaseAscii(std::string(authority));
  if (host.starts_with("[::1]")) return true;
  if (size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  return host == "localhost" || host == "127.0.0.1";
}

const std::string* Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

Verdict CheckRequest(std::string_view block, const std::string& token, Request& out) {
  out = Request();
  const size_t lineEnd = std::min(block.find("\r\n"), block.size());
  const std::string_view line = block.substr(0, lineEnd);
  const size_t blank1 = line.find(' ');
  if (blank1 == std::string_view::npos) return {400, false};
  const size_t blank2 = line.find(' ', blank1 + 1);
  if (blank2 == std::string_view::npos) return {400, false};
  out.method = std::string(line.substr(0, blank1));
  out.target = std::string(line.substr(blank1 + 1, blank2 - blank1 - 1));
  out.path = out.target.substr(0, out.target.find('?'));

  size_t at = lineEnd;
  while (at < block.size()) {
    at += 2;  // past "\r\n"
    if (at > block.size()) break;
    const size_t end = std::min(block.find("\r\n", at), block.size());
    const std::string_view header = block.substr(at, end - at);
    if (size_t colon = header.find(':'); colon != std::string_view::npos) {
      std::string name = LowerCaseAscii(std::string(Trim(header.substr(0, colon))));
      std::string value = Trim(header.substr(colon + 1));
      bool replaced = false;
      for (auto& [key, old] : out.headers)
        if (key == name) {
          old = std::move(value);
          replaced = true;
          break;
        }
      if (!replaced) out.headers.emplace_back(std::move(name), std::move(value));
    }
    at = end;
  }

  const std::string* host = out.Header("host");
  if (!host || !IsLocalHost(*host)) return {421, true};
  if (const std::string* origin = out.Header("origin")) {
    std::string value = LowerCaseAscii(std::string(*origin));
    if (size_t scheme = value.find("://"); scheme != std::string::npos) value = value.substr(scheme + 3);
    if (!IsLocalHost(value)) return {403, true};
  }
  if (out.path != "/mcp" && out.path != "/mcp/") return {404, false};
  const std::string* authorization = out.Header("authorization");
  if (token.empty() || !authorization || *authorization != "Bearer " + token) return {401, true};
  if (out.method != "POST") return {405, false};
  if (!IsChunked(out) && ContentLength(out) > kBodyLimit) return {413, false};
  return {};
}

size_t ContentLength(const Request& request) {
  const std::string* value = request.Header("content-length");
  if (!value) return 0;
  size_t n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') break;
    n = n * 10 + size_t(c - '0');
    if (n > kBodyLimit) return kBodyLimit + 1;  // bounded before it can overflow
  }
  return n;
}

bool IsChunked(const Request& request) {
  const std::string* value = request.Header("transfer-encoding");
  return value && LowerCaseAscii(std::string(*value)).find("chunked") != std::string::npos;
}

ChunkState TakeChunks(std::string& buffer, std::string& body) {
  for (;;) {
    const size_t lineEnd = buffer.find("\r\n");
    if (lineEnd == std::string::npos) return buffer.size() > kHeaderLimit ? ChunkState::TooLarge : ChunkState::NeedMore;
    size_t size = 0;
    for (size_t i = 0; i < lineEnd; ++i) {
      const char c = buffer[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) break;
      size = size * 16 + size_t(digit);
      if (size > kBodyLimit) return ChunkState::TooLarge;
    }
    if (body.size() + size > kBodyLimit) return ChunkState::TooLarge;
    if (size == 0) return ChunkState::Done;
    const size_t need = lineEnd + 2 + size + 2;
    if (buffer.size() < need) return ChunkState::NeedMore;
    body.append(buffer, lineEnd + 2, size);
    buffer.erase(0, need);
  }
}

std::string ResponseHead(int32_t status, size_t bodySize, const std::string& extraHeaders) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  text += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  if (bodySize != 0) text += "Content-Type: application/json\r\n";
  text += "Cache-Control: no-store\r\nConnection: close\r\n";
  text += extraHeaders;
  text += "\r\n";
  return text;
}

std::string ResponseText(int32_t status, const std::string& body, const std::string& extraHeaders) {
  return ResponseHead(status, body.size(), extraHeaders) + body;
}

std::string OutOfMemoryResponse() {
  return ResponseText(503, "{\"error\":\"" + OutOfMemorySentence("This request") + "\"}");
}

Listener::~Listener() { Stop(); }

bool Listener::Start(int32_t port_, const std::string& token_, std::function<void()> wake_, std::string& error,
                     const std::string& socketPath) {
  Stop();
  const std::string inUse = "Port " + std::to_string(port_) + " is in use by another program: choose another.";
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "A network socket couldn't be made.";
    return false;
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
    ::close(fd);
    error = inUse;
    return false;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

  int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event < 0) {
    ::close(fd);
    error = "A network socket couldn't be made.";
    return false;
  }

  // The bridge's socket: in a folder of this user, readable by this user only;
  // a socket left by an editor that ended is replaced. Without it the loopback
  // port still serves.
  int local = -1;
  if (!socketPath.empty()) {
    sockaddr_un unixAddress{};
    if (socketPath.size() < sizeof unixAddress.sun_path) {
      unixAddress.sun_family = AF_UNIX;
      std::memcpy(unixAddress.sun_path, socketPath.c_str(), socketPath.size() + 1);
      local = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (local >= 0) {
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress) == 0;
        if (probe >= 0) ::close(probe);
        if (!taken) ::unlink(socketPath.c_str());
        const mode_t old = ::umask(0177);
        const bool bound =
            !taken && ::bind(local, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress) == 0;
        ::umask(old);
        if (!bound || ::listen(local, kBacklog) != 0) CloseFd(local);
      }
    }
  }

  socket = fd;
  unixSocket = local;
  unixPath = local >= 0 ? socketPath : std::string();
  stopEvent = event;
  port = int32_t(ntohs(address.sin_port));
  token = token_;
  wake = std::move(wake_);
  running = true;
  thread = std::thread([this] { Run(); });
  return true;
}

void Listener::Stop() {
  if (!running.exchange(false)) return;
  const uint64_t one = 1;
  (void)!::write(stopEvent, &one, sizeof one);
  {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& pending : queue) pending->done = true;
    queue.clear();
  }
  wakeup.notify_all();
  if (thread.joinable()) thread.join();
  CloseFd(socket);
  if (unixSocket >= 0) {
    CloseFd(unixSocket);
    ::unlink(unixPath.c_str());
  }
  CloseFd(stopEvent);
}

bool Listener::WaitFor(int fd, short events, int64_t deadlineMs) const {
  for (;;) {
    const int64_t left = deadlineMs - NowMs();
    if (left <= 0 || !running) return false;
    pollfd fds[2] = {{fd, events, 0}, {stopEvent, POLLIN, 0}};
    const int n = ::poll(fds, 2, int(std::min<int64_t>(left, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (fds[1].revents & POLLIN)) return false;
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

namespace {

// The process at the other end of a Unix socket; 0 when unknown.
int64_t PeerProcess(int connection) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  return int64_t(peer.pid);
}

// The processes at the other end of loopback TCP connections to `port`:
// /proc/net/tcp names the socket bound to each peer's port, and /proc/*/fd
// the process holding it (only this user's are readable, which is all that
// can hold the token). Each connection is looked up once.
void FindLoopbackPeers(const std::vector<Listener::Connection*>& connections, int32_t port) {
  std::map<int32_t, Listener::Connection*> byPort;
  for (Listener::Connection* c : connections) {
    c->identified = true;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    std::lock_guard<std::mutex> guard(c->fdLock);
    if (c->fd >= 0 && ::getpeername(c->fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET)
      byPort[int32_t(ntohs(address.sin_port))] = c;
  }
  if (byPort.empty()) return;
  auto portOf = [](const std::string& text) -> int32_t {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return -1;
    return int32_t(std::strtol(text.c_str() + colon + 1, nullptr, 16));
  };
  std::map<uint64_t, Listener::Connection*> byInode;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    uint64_t uid = 0, timeout = 0, inode = 0;
    if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
    auto found = byPort.find(portOf(local));
    if (found != byPort.end() && portOf(remote) == port && inode != 0) byInode[inode] = found->second;
  }
  if (byInode.empty()) return;
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
    const std::string name = process->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      char target[64];
      const ssize_t n = ::readlink(fd->path().c_str(), target, sizeof target - 1);
      if (n <= 8) continue;
      target[n] = 0;
      if (std::strncmp(target, "socket:[", 8) != 0) continue;
      auto found = byInode.find(std::strtoull(target + 8, nullptr, 10));
      if (found != byInode.end()) found->second->client = std::atoll(name.c_str());
    }
  }
}

}  // namespace

void Listener::Run() {
  // The connections being served, each on its own thread; a finished one is
  // joined at the next turn of the loop.
  struct Worker {
    std::thread thread;
    std::shared_ptr<Connection> connection;
  };
  std::vector<Worker> workers;
  auto reap = [&workers] {
    for (auto it = workers.begin(); it != workers.end();)
      if (it->connection->finished) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
  };
  const size_t cap = size_t(std::max(1, limits.connections));
  // Connections that still count against the cap (those closed to let
  // another in are on their way out).
  auto serving = [&workers] {
    return size_t(std::count_if(workers.begin(), workers.end(), [](const Worker& w) { return !w.connection->closed; }));
  };
  // With every connection taken and a new one waiting: closes one that has
  // had no whole request (or not taken its answer) for the idle time, else
  // one of a client past its share, the one idle longest first. False when
  // every connection is busy with the main thread or within its time.
  auto makeRoom = [&] {
    const int64_t now = NowMs();
    std::vector<Connection*> unknown;
    for (const Worker& w : workers)
      if (!w.connection->identified && !w.connection->closed) unknown.push_back(w.connection.get());
    if (!unknown.empty()) FindLoopbackPeers(unknown, port);
    std::map<int64_t, size_t> perClient;
    for (const Worker& w : workers)
      if (!w.connection->closed && w.connection->client != 0) ++perClient[w.connection->client];
    Connection* victim = nullptr;
    int rank = 0;
    for (const Worker& w : workers) {
      Connection& c = *w.connection;
      if (c.closed || c.finished || c.phase == int32_t(Phase::Waiting)) continue;
      const bool idle = now - c.since >= limits.idleMs;
      const bool overShare = c.client != 0 && perClient[c.client] > size_t(std::max(1, limits.perClient));
      const int r = idle ? 2 : overShare ? 1 : 0;
      if (r > rank || (r == rank && r > 0 && victim && c.since < victim->since)) {
        victim = &c;
        rank = r;
      }
    }
    if (!victim) return false;
    victim->closed = true;
    std::lock_guard<std::mutex> guard(victim->fdLock);
    if (victim->fd >= 0) ::shutdown(victim->fd, SHUT_RDWR);  // its thread sees the end and closes it
    return true;
  };
  while (running) {
    try {
      reap();
      // At the cap, a waiting connection gets in by another being closed;
      // when none may be, it waits in the backlog until one ends.
      bool full = serving() >= cap;
      if (full) {
        pollfd waiting[2] = {{socket, POLLIN, 0}, {unixSocket, POLLIN, 0}};
        if (::poll(waiting, 2, 0) > 0 && makeRoom()) full = false;
      }
      pollfd fds[3] = {{full ? -1 : socket, POLLIN, 0}, {stopEvent, POLLIN, 0}, {full ? -1 : unixSocket, POLLIN, 0}};
      const int n = ::poll(fds, 3, full ? 20 : 250);
      if (!running) break;
      if (n < 0) {
        if (errno != EINTR) ::usleep(10000);
        continue;
      }
      for (int i : {0, 2}) {
        if (fds[i].fd < 0 || !(fds[i].revents & POLLIN) || serving() >= cap) continue;
        int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        int64_t client = 0;
        if (i == 2) {
          // Only this user's programs may use the bridge's socket.
          ucred peer{};
          socklen_t length = sizeof peer;
          if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            ++turnedAway;
            ::close(fd);
            continue;
          }
          client = PeerProcess(fd);
        }
        bool counted = false;
        try {
          auto connection = std::make_shared<Connection>();
          connection->fd = fd;
          connection->client = client;
          connection->identified = i == 2;
          connection->since = NowMs();
          // A client that saw its answer end may be back before the loop's
          // next turn: the threads that ended are joined first, so that the
          // new one never waits on memory an ended one still holds.
          reap();
          workers.reserve(workers.size() + 1);  // so that the push below cannot throw
          ++open;
          counted = true;
          std::thread thread([this, connection] {
            Serve(*connection);
            // Finished before the socket closes, so that the client's next
            // connection finds this thread ready to be joined.
            --open;
            connection->finished = true;
            std::lock_guard<std::mutex> guard(connection->fdLock);
            ::close(connection->fd);
            connection->fd = -1;
          });
          workers.push_back({std::move(thread), std::move(connection)});
        } catch (...) {
          if (counted) --open;
          ::close(fd);  // no thread to be had: the client may try again
        }
      }
    } catch (const std::exception&) {
      // Memory ran out looking after the connections (a peer look-up, the
      // list of workers): the turn is given up, and the next one tries again.
      ::usleep(10000);
    }
  }
  // Every wait of a connection's thread watches the stop, so these end at once.
  for (Worker& worker : workers) worker.thread.join();
}

bool Listener::Send(int connection, const std::string& text) const {
  // After Stop only what the socket takes without waiting is written (a
  // waiting request's 503 fits): a client that doesn't read holds up nobody.
  size_t sent = 0;
  while (sent < text.size()) {
    pollfd fds[2] = {{connection, POLLOUT, 0}, {stopEvent, POLLIN, 0}};
    const int ready = ::poll(fds, running ? 2 : 1, running ? limits.writeMs : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fds[0].revents & POLLOUT)) return false;
    const ssize_t n = ::send(connection, text.data() + sent, std::min(kWritePiece, text.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

void Listener::Serve(Connection& served) {
  try {
    ServeRequest(served);
  } catch (const std::bad_alloc&) {
    // The request or its answer needed more memory than there is: the client
    // is told so, and what the request held is already let go.
    try {
      Send(served.fd, OutOfMemoryResponse());
    } catch (const std::exception&) {
      // Not even the short answer fits: the connection is dropped.
    }
  } catch (const std::exception&) {
    // Anything else that breaks a connection ends only that connection.
  }
}

void Listener::ServeRequest(Connection& served) {
  const int connection = served.fd;
  auto enter = [&served](Phase phase) {
    served.since = NowMs();
    served.phase = int32_t(phase);
  };
  const int64_t start = NowMs();
  const int64_t requestDeadline = start + limits.requestMs;
  // Until the token is checked a client gets only a short time for its headers.
  int64_t deadline = std::min(requestDeadline, start + limits.headerMs);
  std::string buffer;
  std::vector<char> piece(kReadPiece);
  // One read into the buffer; false when the client closed, failed, stalled
  // or the listener stops.
  auto readMore = [&]() -> bool {
    for (;;) {
      if (!WaitFor(connection, POLLIN, std::min(deadline, NowMs() + limits.readMs))) return false;
      const ssize_t n = ::recv(connection, piece.data(), piece.size(), 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      buffer.append(piece.data(), size_t(n));
      return true;
    }
  };

  size_t headerEnd = std::string::npos;
  while ((headerEnd = buffer.size() > 3 ? buffer.find("\r\n\r\n") : std::string::npos) == std::string::npos) {
    if (buffer.size() > kHeaderLimit) {
      Send(connection, ResponseText(431));
      return;
    }
    if (!readMore()) return;
  }
  if (headerEnd > kHeaderLimit) {
    Send(connection, ResponseText(431));
    return;
  }

  Request request;
  const Verdict verdict = CheckRequest(std::string_view(buffer).substr(0, headerEnd), token, request);
  if (verdict.turnedAway) ++turnedAway;
  switch (verdict.status) {
    case 0: break;
    case 401:
      Send(connection, ResponseText(401, "{\"error\":\"Quorel needs its AI access token (Edit > AI access).\"}",
                                    "WWW-Authenticate: Bearer realm=\"Quorel\"\r\n"));
      return;
    case 405: Send(connection, ResponseText(405, {}, "Allow: POST\r\n")); return;
    default: Send(connection, ResponseText(verdict.status)); return;
  }

  deadline = requestDeadline;
  buffer.erase(0, headerEnd + 4);
  std::string body;
  if (IsChunked(request)) {
    for (;;) {
      const ChunkState state = TakeChunks(buffer, body);
      if (state == ChunkState::Done) break;
      if (state == ChunkState::TooLarge) {
        Send(connection, ResponseText(413));
        return;
      }
      if (!readMore()) return;
    }
  } else {
    const size_t length = ContentLength(request);
    while (buffer.size() < length)
      if (!readMore()) return;
    buffer.resize(length);
    body = std::move(buffer);
  }

  enter(Phase::Waiting);
  auto pending = std::make_shared<Pending>();
  pending->request = std::move(body);
  pending->arrivedMs = NowMs();
  pending->turnMs = pending->arrivedMs;
  if (prepare) {
    try {
      pending->work = prepare(pending->request);
    } catch (...) {
      // Left to the main thread, which answers what it cannot do.
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(pending);
  }
  if (wake) wake();

  std::unique_lock<std::mutex> guard(lock);
  // The main thread has its time from the request's arrival, and again from
  // each turn it gives the request (a batch answered over many frames).
  bool answered = false;
  for (;;) {
    const int64_t by = pending->turnMs + limits.mainThreadMs;
    answered = wakeup.wait_for(guard, std::chrono::milliseconds(std::max<int64_t>(0, by - NowMs())),
                               [&] { return pending->done || !running; });
    if (answered || NowMs() >= pending->turnMs + limits.mainThreadMs) break;
  }
  if (!answered) {
    pending->abandoned = true;
    for (auto it = queue.begin(); it != queue.end(); ++it)
      if (*it == pending) {
        queue.erase(it);
        break;
      }
    guard.unlock();
    Send(connection, ResponseText(503, "{\"error\":\"Quorel is busy (a dialog box open?).\"}"));
    return;
  }
  const bool stopped = !running;
  const bool failed = pending->failed;
  const std::string reply = std::move(pending->reply);
  // What the request held is let go before the answer is written, so that a
  // stop while the client is slow to read frees nothing big.
  std::shared_ptr<void> work = std::move(pending->work);
  std::string held = std::move(pending->request);
  guard.unlock();
  work.reset();
  held = std::string();
  enter(Phase::Writing);
  if (stopped)
    Send(connection, ResponseText(503));
  else if (failed)
    Send(connection, ResponseText(500));
  else if (reply.size() > kWritePiece)
    Send(connection, ResponseHead(200, reply.size())) && Send(connection, reply);  // no copy of a large answer
  else if (!reply.empty())
    Send(connection, ResponseText(200, reply));  // one write: a small answer isn't held back behind its head
  else
    Send(connection, ResponseText(202));
}

void Listener::Pump(const Handler& handler) {
  Pump([&handler](const std::string& request, int64_t) { return handler(request); }, -1);
}

bool Listener::Pump(const TimedHandler& handler, int32_t budgetMs) {
  return Pump(
      [&handler](Pending& pending) {
        pending.reply = handler(pending.request, pending.arrivedMs);
        return true;
      },
      budgetMs);
}

bool Listener::Pump(const StepHandler& handler, int32_t budgetMs) {
  const int64_t start = NowMs();
  for (bool first = true;; first = false) {
    std::shared_ptr<Pending> pending;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (queue.empty()) return false;
      if (!first && budgetMs >= 0 && NowMs() - start >= budgetMs) return true;
      pending = queue.front();
      queue.pop_front();
    }
    // The reply is written outside the lock: its connection reads it only
    // once done is set.
    bool finished = true;
    try {
      finished = handler(*pending);
    } catch (...) {
      pending->reply.clear();
      pending->failed = true;
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      pending->turnMs = NowMs();
      if (finished)
        pending->done = true;
      else if (!pending->abandoned)
        queue.push_back(pending);
    }
    if (finished) wakeup.notify_all();
  }
}

}  // namespace qrl::mcphttp
