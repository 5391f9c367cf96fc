#include "online/mcp/http_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "platform/memory_room.h"

namespace qrl::mcphttp {
namespace {

TEST(McpHttp, IsLocalHost) {
  const std::pair<const char*, bool> cases[] = {
      {"LOCALHOST:8655", true}, {"127.0.0.1", true}, {"[::1]:8655", true}, {"localhost", true},
      {"localhost.", false},    {"::1", false},      {"", false},          {"example.com", false},
      {"127.0.0.2", false},     {"localhost.evil.example:80", false}};
  for (const auto& [host, local] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(IsLocalHost(host), local);
  }
}

// The header checks in their order: the first that fails answers.
TEST(McpHttp, HeaderChecksInOrder) {
  const std::string ok = "Host: localhost:1\r\nAuthorization: Bearer tok\r\n";
  struct Case {
    std::string block;
    int status;
    bool turnedAway;
  };
  const Case cases[] = {
      {"POST /mcp HTTP/1.1\r\n" + ok + "Content-Length: 2", 0, false},
      {"POST /mcp?x=1 HTTP/1.1\r\n" + ok, 0, false},
      {"POST /mcp/ HTTP/1.1\r\n" + ok, 0, false},
      {"POST\r\n" + ok, 400, false},
      {"POST /mcp\r\n" + ok, 400, false},
      {"POST /mcp HTTP/1.1\r\nAuthorization: Bearer tok", 421, true},
      {"POST /mcp HTTP/1.1\r\nHost: evil.example\r\nAuthorization: Bearer bad", 421, true},
      {"POST /mcp HTTP/1.1\r\n" + ok + "Origin: null", 403, true},
      {"POST /mcp HTTP/1.1\r\n" + ok + "Origin: https://evil.example", 403, true},
      {"POST /mcp HTTP/1.1\r\n" + ok + "Origin: http://localhost:3000", 0, false},
      {"POST /MCP HTTP/1.1\r\n" + ok, 404, false},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: bearer tok", 401, true},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer tok2", 401, true},
      {"POST /mcp HTTP/1.1\r\nHost: localhost", 401, true},
      {"post /mcp HTTP/1.1\r\n" + ok, 405, false},
      {"GET /mcp HTTP/1.1\r\n" + ok, 405, false},
      {"POST /mcp HTTP/1.1\r\n" + ok + "Content-Length: 16777216", 0, false},
      {"POST /mcp HTTP/1.1\r\n" + ok + "Content-Length: 16777217", 413, false},
      {"POST /mcp HTTP/1.1\r\n" + ok + "Content-Length: 99999999999999999999999999", 413, false},
      {"POST /mcp HTTP/1.1\r\n  HOST : localhost \r\nhost: evil\r\nAuthorization: Bearer tok", 421, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Request request;
    const Verdict v = CheckRequest(c.block, "tok", request);
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.turnedAway, c.turnedAway);
  }
  Request request;
  EXPECT_EQ(CheckRequest("POST /mcp HTTP/1.1\r\n" + ok, "", request).status, 401);  // no token: nobody gets in
}

TEST(McpHttp, ChunkedBodies) {
  struct Case {
    std::string wire;
    ChunkState state;
    std::string body;
  };
  const Case cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", ChunkState::Done, "hello"},
      {"3;ext=1\r\nabc\r\n2\r\nde\r\n0\r\n", ChunkState::Done, "abcde"},
      {"5\r\nhel", ChunkState::NeedMore, ""},
      {"1000001\r\n", ChunkState::TooLarge, ""},
      {"FFFFFFFFFFFFFFFFFFFF\r\n", ChunkState::TooLarge, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    std::string buffer = c.wire, body;
    EXPECT_EQ(TakeChunks(buffer, body), c.state);
    EXPECT_EQ(body, c.body);
  }
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

std::string ReadAll(int fd) {
  std::string out;
  char b[4096];
  ssize_t n;
  while ((n = ::recv(fd, b, sizeof b, 0)) > 0) out.append(b, size_t(n));
  ::close(fd);
  return out;
}

std::string Post(int port, const std::string& body, const std::string& token = "tok") {
  int fd = Connect(port);
  const std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "extra";
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  return ReadAll(fd);
}

TEST(McpHttp, ServesThroughTheMainThreadsPump) {
  Listener listener;
  std::string error;
  std::atomic<int> wakes{0};
  ASSERT_TRUE(listener.Start(0, "tok", [&] { ++wakes; }, error)) << error;
  ASSERT_GT(listener.port, 0);
  auto answer = std::async(std::launch::async, [&] { return Post(listener.port, "ping"); });
  auto notification = std::async(std::launch::async, [&] { return Post(listener.port, "quiet"); });
  std::vector<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.size() < 2 && std::chrono::steady_clock::now() < until) {
    listener.Pump([&](const std::string& request) {
      seen.push_back(request);
      return request == "ping" ? std::string("{\"pong\":1}") : std::string();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string reply = answer.get();
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Type: application/json\r\n")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"pong\":1}"));
  const std::string quiet = notification.get();
  EXPECT_TRUE(quiet.starts_with("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nCache-Control")) << quiet;
  EXPECT_EQ(seen.size(), 2u);  // each body cut to its length
  EXPECT_GE(wakes.load(), 2);
  EXPECT_EQ(listener.turnedAway.load(), 0);
  EXPECT_TRUE(Post(listener.port, "x", "wrong").starts_with("HTTP/1.1 401 Unauthorized"));
  EXPECT_EQ(listener.turnedAway.load(), 1);
}

// An oversized body is refused from its header alone: the client never sends
// a byte of it and still gets its answer.
TEST(McpHttp, RefusesAnOversizedBodyBeforeReadingIt) {
  Listener listener;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  int fd = Connect(listener.port);
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer tok\r\n"
                           "Content-Length: 16777217\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(ReadAll(fd).starts_with("HTTP/1.1 413 Payload Too Large"));
}

// Stopping wakes a read that waits on a silent client and a request waiting
// for the main thread at once; the waiting request gets 503. The client and
// main-thread limits are far longer than the test waits, so only the wake can
// end either wait in time.
TEST(McpHttp, StopNeverHangs) {
  Listener listener;
  listener.limits.headerMs = listener.limits.readMs = 600000;
  listener.limits.mainThreadMs = 600000;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  auto waiting = std::async(std::launch::async, [&] { return Post(listener.port, "ping"); });
  while (true) {  // until the request waits in the queue
    std::lock_guard<std::mutex> guard(listener.lock);
    if (!listener.queue.empty()) break;
  }
  auto stopped = std::async(std::launch::async, [&] { listener.Stop(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(waiting.get().starts_with("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"));

  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  int silent = Connect(listener.port);  // sends nothing: the thread waits in its read
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stopped = std::async(std::launch::async, [&] { listener.Stop(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ::close(silent);
}

// Whether the listener has closed the connection. Closing with bytes of
// ours still unread, it resets the connection rather than ending the stream:
// either is a drop.
bool DroppedByListener(int fd) {
  char b[64];
  const ssize_t got = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

// A client that trickles its request in is dropped when the request's whole
// time is up, though each of its reads comes in time and its header has time
// left; the next is served.
TEST(McpHttp, EachConnectionHasATotalDeadline) {
  Listener listener;
  listener.limits.requestMs = 300;
  listener.limits.headerMs = 600000;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  int slow = Connect(listener.port);
  bool dropped = false;
  // A byte every 50 ms for a minute at most: far past the 300 ms, however slow the machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!dropped && std::chrono::steady_clock::now() < until) {
    if (::send(slow, "P", 1, MSG_NOSIGNAL) != 1) {
      dropped = errno == EPIPE || errno == ECONNRESET;
      break;
    }
    dropped = DroppedByListener(slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(dropped);
  ::close(slow);
  auto next = std::async(std::launch::async, [&] { return Post(listener.port, "ping"); });
  const auto answerBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (next.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < answerBy)
    listener.Pump([](const std::string&) { return std::string("{}"); });
  EXPECT_TRUE(next.get().starts_with("HTTP/1.1 200 OK"));
}

TEST(McpHttp, BusyMainThreadAnswers503AndDropsTheRequest) {
  Listener listener;
  listener.limits.mainThreadMs = 100;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  const std::string reply = Post(listener.port, "ping");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 503")) << reply;
  EXPECT_TRUE(reply.ends_with("{\"error\":\"Quorel is busy (a dialog box open?).\"}"));
  std::lock_guard<std::mutex> guard(listener.lock);
  EXPECT_TRUE(listener.queue.empty());
}

TEST(McpHttp, APortInUseIsReported) {
  Listener first, second;
  std::string error;
  ASSERT_TRUE(first.Start(0, "tok", {}, error));
  EXPECT_FALSE(second.Start(first.port, "tok", {}, error));
  EXPECT_EQ(error, "Port " + std::to_string(first.port) + " is in use by another program: choose another.");
  EXPECT_FALSE(second.running);
}

// A POST whose connect, send and receive each give up after `limitMs`, so a
// listener that never serves it cannot hold the test. Empty when it timed out.
std::string PostWithin(int port, const std::string& body, int limitMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval limit{limitMs / 1000, (limitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);  // connect's limit too
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return {};
  }
  const std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  return ReadAll(fd);
}

// Pumps as the main loop would until `done` or the time is up.
void PumpUntil(Listener& listener, const std::function<bool()>& done, int limitMs,
               const Listener::Handler& handler = [](const std::string& r) { return "{\"echo\":\"" + r + "\"}"; }) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < until) {
    listener.Pump(handler);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Pumps until the answer of a POST sent on another thread is in; the answer.
std::string PumpUntilAnswered(Listener& listener, std::future<std::string>& answer, int limitMs,
                              const Listener::Handler& handler = [](const std::string&) { return std::string("{}"); }) {
  PumpUntil(listener, [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limitMs,
            handler);
  return answer.get();
}

// A client that sends its request a byte at a time, without a token yet,
// holds up nobody: another client's three calls are answered while the slow
// one is still in, and the slow one is dropped when its header's time is up.
TEST(McpHttp, ASlowClientHoldsUpNobody) {
  Listener listener;
  listener.limits.headerMs = 5000;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  const int port = listener.port;
  std::atomic<bool> slowIn{false}, slowDropped{false};
  std::thread slow([&] {
    int fd = Connect(port);
    slowIn = true;
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer tok";
    // A byte every half second, the header never finished, until dropped (a
    // minute at most).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (size_t i = 0; !slowDropped && std::chrono::steady_clock::now() < until; ++i) {
      if (i < head.size() && ::send(fd, head.data() + i, 1, MSG_NOSIGNAL) != 1) break;
      slowDropped = DroppedByListener(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    slowIn = false;
    ::close(fd);
  });
  while (!slowIn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its first bytes are in
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    auto answer = std::async(std::launch::async, [&] { return PostWithin(port, "ping", 60000); });
    PumpUntil(listener, [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 61000);
    const std::string reply = answer.get();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK")) << reply;
    EXPECT_FALSE(slowDropped) << "answered only once the slow client was gone";
  }
  slow.join();
  EXPECT_TRUE(slowDropped);
}

// Twenty clients drawing at once all get in and all are answered. How soon
// each is answered is measured by the MCP load benchmark (bench/mcp_bench.cpp).
TEST(McpHttp, TwentyClientsDrawingTogether) {
  Listener listener;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  const int port = listener.port;
  constexpr int kClients = 20, kCalls = 5;
  std::atomic<int> answered{0}, timedOut{0}, finished{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        const std::string reply = PostWithin(port, "draw", 60000);
        if (reply.starts_with("HTTP/1.1 200 OK")) ++answered;
        if (reply.empty()) ++timedOut;
      }
      ++finished;
    });
  PumpUntil(listener, [&] { return finished == kClients; }, 600000, [](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the drawing
    return std::string("{}");
  });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(timedOut.load(), 0);
  EXPECT_EQ(answered.load(), kClients * kCalls);
}

// Stopping while a client doesn't read its answer (a big one, stuck in the
// socket) returns at once: the connection is closed, not drained, whatever
// time a write may otherwise wait.
TEST(McpHttp, StopDoesNotWaitForAClientThatDoesNotRead) {
  Listener listener;
  listener.limits.writeMs = 90000;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  int fd = Connect(listener.port);
  const std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok\r\nContent-Length: 4\r\n\r\nping";
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  bool answered = false;
  PumpUntil(listener, [&] { return answered; }, 60000, [&](const std::string&) {
    answered = true;
    return std::string(size_t(64) << 20, ' ');  // far more than the socket holds
  });
  ASSERT_TRUE(answered);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the connection waits in its write
  auto stopped = std::async(std::launch::async, [&] { listener.Stop(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  stopped.wait();
  ::close(fd);
}

// A handler that throws still finishes its request: answered 500 at once,
// and the next request is served.
TEST(McpHttp, AHandlerThatThrowsIsAnsweredAtOnce) {
  Listener listener;
  listener.limits.mainThreadMs = 90000;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  auto reply = std::async(std::launch::async, [&] { return PostWithin(listener.port, "ping", 30000); });
  EXPECT_TRUE(PumpUntilAnswered(listener, reply, 30000, [](const std::string&) -> std::string {
                throw std::bad_alloc();
              }).starts_with("HTTP/1.1 500 Internal Server Error"));
  auto next = std::async(std::launch::async, [&] { return PostWithin(listener.port, "ping", 30000); });
  EXPECT_TRUE(PumpUntilAnswered(listener, next, 30000).starts_with("HTTP/1.1 200 OK"));
}

// With every connection taken by clients that send their requests slowly (the
// token given, the rest trickling), a new client still gets in: the one idle
// longest without a whole request is closed for it. The same when one client
// holds more than its share of connections, idle or not.
TEST(McpHttp, ANewClientAlwaysGetsIn) {
  struct Case {
    const char* name;
    bool idle;    // the slow ones are idle past the limit; else they only hold more than their share
    bool bridge;  // the slow connections come through the bridge's socket
  };
  for (const Case c : {Case{"idle", true, false}, Case{"past its share", false, false},
                       Case{"past its share through the bridge", false, true}}) {
    SCOPED_TRACE(c.name);
    Listener listener;
    listener.limits.connections = 4;
    listener.limits.headerMs = listener.limits.readMs = listener.limits.requestMs = 90000;
    listener.limits.idleMs = c.idle ? 200 : 90000;
    listener.limits.perClient = 2;
    const std::string socketPath = "/tmp/qrl-share-" + std::to_string(::getpid()) + ".sock";
    std::string error;
    ASSERT_TRUE(listener.Start(0, "tok", {}, error, c.bridge ? socketPath : std::string())) << error;
    std::vector<int> slow;
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer tok\r\nContent-Length: 100\r\n\r\n{";
    for (int i = 0; i < 4; ++i) {
      int fd = -1;
      if (c.bridge) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, socketPath.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      } else {
        fd = Connect(listener.port);
      }
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      slow.push_back(fd);
    }
    while (listener.open < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // all taken
    auto answer = std::async(std::launch::async, [&] { return PostWithin(listener.port, "ping", 30000); });
    EXPECT_TRUE(PumpUntilAnswered(listener, answer, 40000).starts_with("HTTP/1.1 200 OK"));
    int closed = 0;
    for (int fd : slow) {
      closed += DroppedByListener(fd);
      ::close(fd);
    }
    EXPECT_GE(closed, 1);
    EXPECT_LT(closed, 4);  // only as many as needed
    listener.Stop();
  }
}

// A request answered over many turns (a long batch) has the main thread's
// time again at each turn, however long the whole takes.
TEST(McpHttp, EachTurnOnARequestGivesItTimeAgain) {
  Listener listener;
  listener.limits.mainThreadMs = 3000;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error));
  auto reply = std::async(std::launch::async, [&] { return PostWithin(listener.port, "batch", 60000); });
  int turns = 0;
  const auto start = std::chrono::steady_clock::now();
  const Listener::StepHandler step = [&](Listener::Pending& pending) {
    if (++turns < 100 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(4000)) return false;
    pending.reply = "{}";
    return true;
  };
  while (reply.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready) listener.Pump(step, 0);
  EXPECT_TRUE(reply.get().starts_with("HTTP/1.1 200 OK"));
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));  // longer than one time
}

// A frame takes waiting requests only for its share of time; the rest wait for
// the next frames, in order, each with the time it arrived.
TEST(McpHttp, PumpTakesABoundedShareOfAFrame) {
  Listener listener;
  for (int i = 0; i < 10; ++i) {
    auto pending = std::make_shared<Listener::Pending>();
    pending->request = std::to_string(i);
    pending->arrivedMs = 1000 + i;
    listener.queue.push_back(pending);
  }
  std::vector<std::string> order;
  std::vector<int64_t> arrivals;
  auto heavy = [&](const std::string& request, int64_t arrivedMs) {
    order.push_back(request);
    arrivals.push_back(arrivedMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::string("{}");
  };
  int frames = 0;
  size_t most = 0;
  while (frames < 20) {
    const size_t before = order.size();
    const bool more = listener.Pump(heavy, 30);
    ++frames;
    most = std::max(most, order.size() - before);
    EXPECT_EQ(more, order.size() < 10);
    if (!more) break;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(arrivals.front(), 1000);
  EXPECT_EQ(arrivals.back(), 1009);
  EXPECT_GE(most, 1u);
  EXPECT_LE(most, 3u);  // 30 ms of 20 ms calls: two, or three on a slow clock
  EXPECT_GE(frames, 4);
}

constexpr const char* kMemoryChild = "QUOREL_LISTENER_MEMORY_CHILD";

// Run only by the test below, in a fresh process (whose heap holds no room
// freed by earlier tests): the listener under an address-space limit 20 MB
// above what the process has, every large block from fresh address space. A
// 16 MB body (whose growing buffer cannot fit) is answered 503 with the
// reason; a small request then as usual, and so is one whose 24 MB answer
// was made before the limit (written without a copy).
TEST(McpHttpMemoryChild, ServesUnderATightLimit) {
  if (!std::getenv(kMemoryChild)) GTEST_SKIP() << "run by McpHttp.RunningOutOfMemoryOnAConnectionIsAnAnswer";
  Listener listener;
  std::string error;
  ASSERT_TRUE(listener.Start(0, "tok", {}, error)) << error;
  const std::string body(size_t(16) << 20, 'x');
  std::string bigReply(size_t(24) << 20, 'r');
  std::vector<std::string> replies(3);
  std::atomic<int> done{0};
  std::atomic<bool> go{false};
  // The client sends the head, then the body from the text made above; it
  // keeps the head of each answer and its length, not its bytes.
  std::thread client([&] {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string small = "small", big = "big";
    for (int i = 0; i < 3; ++i) {
      const std::string& b = i == 0 ? body : i == 1 ? small : big;
      const int fd = Connect(listener.port);
      const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer tok\r\nContent-Length: " +
                               std::to_string(b.size()) + "\r\n\r\n";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      for (size_t sent = 0; sent < b.size();) {
        const ssize_t n = ::send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      char piece[65536];
      size_t total = 0;
      for (ssize_t n; (n = ::recv(fd, piece, sizeof piece, 0)) > 0; total += size_t(n))
        replies[size_t(i)].append(piece, std::min(size_t(n), 400 - std::min<size_t>(400, replies[size_t(i)].size())));
      ::close(fd);
      replies[size_t(i)] += "|" + std::to_string(total);
      ++done;
    }
  });
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const uint64_t limit = ReadMemoryFacts().addressUsed + (uint64_t(20) << 20);
  const rlimit lowered{rlim_t(limit), rlim_t(limit)};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  go = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(100);
  while (done < 3 && std::chrono::steady_clock::now() < until) {
    listener.Pump(
        [&](Listener::Pending& pending) {
          pending.reply = pending.request == "big" ? std::move(bigReply) : std::string("{\"ok\":1}");
          return true;
        },
        -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  client.join();
  EXPECT_TRUE(replies[0].starts_with("HTTP/1.1 503 Service Unavailable")) << replies[0];
  EXPECT_NE(replies[0].find("{\"error\":\"This request needed more memory than there is free, so it stopped.\"}"),
            std::string::npos) << replies[0];
  EXPECT_EQ(replies[1], ResponseText(200, "{\"ok\":1}") + "|" + std::to_string(ResponseText(200, "{\"ok\":1}").size()));
  EXPECT_EQ(replies[2].substr(replies[2].rfind('|')),
            "|" + std::to_string(ResponseHead(200, size_t(24) << 20).size() + (size_t(24) << 20)));
  EXPECT_TRUE(replies[2].starts_with(ResponseHead(200, size_t(24) << 20))) << replies[2];
}

// Memory running out on a connection's thread ends that request with an
// answer, never the program (before, the child was ended by the escaping
// allocation failure).
TEST(McpHttp, RunningOutOfMemoryOnAConnectionIsAnAnswer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  if (std::getenv(kMemoryChild)) GTEST_SKIP();
  char self[4096] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kMemoryChild) + "=1 '" +
                              self + "' --gtest_filter=McpHttpMemoryChild.ServesUnderATightLimit 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
  const int status = ::pclose(child);
  SCOPED_TRACE(output);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos);
#endif
}

}  // namespace
}  // namespace qrl::mcphttp
