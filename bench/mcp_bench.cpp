// Outside assistants under load: 20 clients, each making 500 small drawing
// calls over the loopback HTTP listener, answered by the App's main loop.
// Counters: calls a second, the longest time the main loop spent answering
// in one turn (its share of a frame, which must stay under 50 ms), and the
// slowest call from its connect to its answer (`ratio` is that over the goal
// of 900 ms; under 1 meets it). The run fails when a call goes unanswered or
// the undo history does not hold exactly the successful calls.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/online/online_module.h"
#include "online/mcp/http_listener.h"
#include "online/mcp/tests/loopback_port.h"

namespace {

constexpr int kClients = 20;
constexpr int kCalls = 500;
constexpr double kSlowestCallGoalMs = 900;
const std::string kToken(48, 'b');

// One POST; the reply's body, or empty when the connection failed.
std::string Post(int port, const std::string& body) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {  // the backlog of 8 is full
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, size_t(n));
    ::close(fd);
    if (!reply.empty()) return reply;
  }
  return {};
}

// A headless App with a picture of `size` x `size` and AI access on at level
// 2 on a free port; false (the run marked skipped) when either fails.
bool StartAccess(qrl::App& app, int size, const char* socketName, benchmark::State& state) {
  qrl::App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  app.InitHeadless(options);
  if (!app.RunCommandLine("file.new width=" + std::to_string(size) + " height=" + std::to_string(size) +
                          " colours=16")
           .ok) {
    state.SkipWithError("no picture");
    return false;
  }
  app.settings.mcp_enabled = true;
  app.settings.mcp_access = 2;
  app.settings.mcp_port = uint32_t(qrl::testing::FreeLoopbackPort());
  app.settings.mcp_token = kToken;
  app.online->ai.socketPath = (std::filesystem::temp_directory_path() / socketName).string();
  app.online->StartMcp();
  if (!app.online->ai.listener) state.SkipWithError(app.online->ai.status.c_str());
  return app.online->ai.listener != nullptr;
}

void BM_McpLoad(benchmark::State& state) {
  for (auto _ : state) {
    qrl::App app;
    std::mutex lock;
    std::condition_variable woken;
    bool wake = false;
    app.shell.hooks.wakeMainLoop = [&] {
      std::lock_guard<std::mutex> guard(lock);
      wake = true;
      woken.notify_one();
    };
    const auto start = std::chrono::steady_clock::now();
    app.shell.hooks.uiClock = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!StartAccess(app, 100, "qrl-mcp-bench.sock", state)) return;
    const int port = app.online->ai.listener->port;

    std::atomic<int> answered{0}, succeeded{0}, clientsDone{0};
    std::vector<double> slowestMs(kClients, 0.0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        for (int i = 0; i < kCalls; ++i) {
          const int n = c * kCalls + i;
          const std::string body =
              R"({"jsonrpc":"2.0","id":)" + std::to_string(n) +
              R"(,"method":"tools/call","params":{"name":"draw_pixel","arguments":{"x":)" + std::to_string(n % 100) +
              R"(,"y":)" + std::to_string(n / 100) + R"(,"colour":1}}})";
          const auto sent = std::chrono::steady_clock::now();
          const std::string reply = Post(port, body);
          const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
          slowestMs[size_t(c)] = std::max(slowestMs[size_t(c)], ms);
          if (reply.find("HTTP/1.1 200") == 0) ++answered;
          if (reply.find("\"isError\":false") != std::string::npos) ++succeeded;
        }
        ++clientsDone;
      });

    double longestMs = 0;
    while (clientsDone < kClients) {
      {
        std::unique_lock<std::mutex> guard(lock);
        woken.wait_for(guard, std::chrono::milliseconds(16), [&] { return wake; });
        wake = false;
      }
      const auto turn = std::chrono::steady_clock::now();
      app.online->PumpMcp();
      longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count());
    }
    for (std::thread& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every success painted its own pixel, and the AI steps hold them all.
    const qrl::Session& canvas = *app.ActiveSession();
    int painted = 0;
    for (uint8_t p : canvas.document->layers[0].pixels) painted += p == 1;
    int inHistory = 0;
    for (const auto& step : canvas.undo.UndoList()) {
      if (step.label.rfind("AI: ", 0) != 0) continue;
      const int n = std::atoi(step.label.c_str() + 4);
      inHistory += n > 0 && step.label.find(" changes") != std::string::npos ? n : 1;
    }
    state.counters["calls_per_s"] = double(kClients * kCalls) / seconds;
    state.counters["longest_turn_ms"] = longestMs;
    const double slowest = *std::max_element(slowestMs.begin(), slowestMs.end());
    state.counters["slowest_call_ms"] = slowest;
    state.counters["ratio"] = slowest / kSlowestCallGoalMs;
    state.counters["answered"] = double(answered.load());
    state.counters["history_calls"] = inHistory;
    if (answered != kClients * kCalls || succeeded != answered || painted != succeeded || inHistory != succeeded)
      state.SkipWithError("a call went unanswered, or the history does not hold exactly the successful calls");
    if (longestMs >= 50) state.SkipWithError("the main loop spent 50 ms or more answering in one turn");
    app.Shutdown();
  }
}
BENCHMARK(BM_McpLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A batch of heavy calls in one POST, then AI access turned off while a
// client does not read its answer. Counters: the longest turn the main loop
// spent answering while the batch ran (one call's time, not the batch's),
// the whole batch's time, and how long turning access off took; `ratio` is
// the longest turn over the whole batch (1 would be a frozen window) and
// `stop_frames` the turning off in 60 Hz frames.
void BM_McpBatchAndUntick(benchmark::State& state) {
  constexpr int kFilters = 40;
  for (auto _ : state) {
    qrl::App app;
    if (!StartAccess(app, 1024, "qrl-mcp-bench-batch.sock", state)) return;
    const int port = app.online->ai.listener->port;
    std::string batch = "[";
    for (int i = 0; i < kFilters; ++i)
      batch += std::string(i ? "," : "") + R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
               R"(,"method":"tools/call","params":{"name":"filter_apply","arguments":{"name":"Invert"}}})";
    batch += "]";
    std::atomic<bool> answered{false};
    std::string reply;
    std::thread client([&] {
      reply = Post(port, batch);
      answered = true;
    });
    const auto start = std::chrono::steady_clock::now();
    double longestMs = 0;
    while (!answered) {
      const auto turn = std::chrono::steady_clock::now();
      app.online->PumpMcp();
      longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - turn).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the frame's drawing
    }
    client.join();
    const double batchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (reply.find("\"id\":" + std::to_string(kFilters - 1)) == std::string::npos) state.SkipWithError("the batch went unanswered");

    // A client asks for a big answer and never reads it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::string pings = "[";
    for (int i = 0; i < 300000; ++i)
      pings += std::string(i ? "," : "") + R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})";
    pings += "]";
    const std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
                             "\r\nContent-Length: " + std::to_string(pings.size()) + "\r\n\r\n" + pings;
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    const uint64_t turns = app.online->ai.turns;
    while (app.online->ai.turns < turns + 300000) {
      app.online->PumpMcp();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its connection waits in its write
    const auto untick = std::chrono::steady_clock::now();
    app.online->StopMcp();
    const double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - untick).count();
    ::close(fd);

    state.counters["longest_turn_ms"] = longestMs;
    state.counters["batch_ms"] = batchMs;
    state.counters["stop_ms"] = stopMs;
    state.counters["stop_frames"] = stopMs / (1000.0 / 60.0);
    state.counters["ratio"] = longestMs / std::max(batchMs, 1e-3);
    app.Shutdown();
  }
}
BENCHMARK(BM_McpBatchAndUntick)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
