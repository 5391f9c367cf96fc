#include "online/mcp/bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "online/mcp/http_listener.h"

namespace qrl::mcp {
namespace {

// A bridge fed from a pipe, writing into another, talking to a listener on a
// Unix socket of its own whose requests a thread answers as the main loop would.
struct Fixture {
  mcphttp::Listener listener;
  std::string path = (std::filesystem::temp_directory_path() / ("qrl-bridge-" + std::to_string(::getpid()))).string();
  std::atomic<bool> pumping{true};
  std::thread pump;
  int in[2], out[2];
  Bridge bridge;
  int starts = 0, sleeps = 0;

  explicit Fixture(bool listening = true, bool editorRuns = false) {
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    std::string error;
    if (listening) {
      EXPECT_TRUE(listener.Start(0, "tok", {}, error, path)) << error;
      pump = std::thread([this] {
        while (pumping) {
          listener.Pump([](const std::string& r) { return r.find("\"id\"") == std::string::npos ? "" : "{\"echo\":" + r + "}"; });
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    bridge.input = in[0];
    bridge.output = out[1];
    bridge.socketPath = path;
    bridge.readToken = [] { return std::string("tok"); };
    bridge.editorRunning = [editorRuns] { return editorRuns; };
    bridge.startEditor = [this] { ++starts; return true; };
    bridge.sleep = [this](int32_t) { ++sleeps; };
    bridge.retries = 3;
  }
  ~Fixture() {
    pumping = false;
    if (pump.joinable()) pump.join();
    listener.Stop();
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
  }
  std::string Run(const std::string& input) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(in[1]);
    EXPECT_EQ(bridge.Run(), 0);
    ::close(out[1]);
    out[1] = ::dup(out[0]);  // something to close later
    std::string text;
    char b[4096];
    ssize_t n;
    while ((n = ::read(out[0], b, sizeof b)) > 0) text.append(b, size_t(n));
    return text;
  }
};

TEST(McpBridge, CarriesLinesInOrder) {
  Fixture f;
  const std::string output = f.Run("{\"id\":1,\"method\":\"a\"}\r\n \t \n{\"method\":\"n\"}\n{\"id\":2,\"method\":\"b\"}\n{\"id\":3}");
  EXPECT_EQ(output, "{\"echo\":{\"id\":1,\"method\":\"a\"}}\n{\"echo\":{\"id\":2,\"method\":\"b\"}}\n");
  EXPECT_EQ(f.starts, 0);
}

TEST(McpBridge, WithoutAnEditorStartsOneOnceThenReportsWhyNot) {
  struct Case {
    bool editorRuns;
    int starts, sleeps;
  };
  // A running editor without AI access: an answer at once, nothing started.
  // Without one: one start, and every line (the notification too) waits for it.
  for (const Case c : {Case{true, 0, 0}, Case{false, 1, 9}}) {
    SCOPED_TRACE(c.editorRuns);
    Fixture f(false, c.editorRuns);
    const std::string output = f.Run("{\"id\":1,\"method\":\"a\"}\n{\"method\":\"n\"}\n{\"id\":\"x\",\"method\":\"b\"}\n");
    const std::string why = "\"error\":{\"code\":-32000,\"message\":\"Quorel isn't letting AI assistants in. In Quorel: Edit > AI access, and turn it on.\"}}\n";
    EXPECT_EQ(output, "{\"jsonrpc\":\"2.0\",\"id\":1," + why + "{\"jsonrpc\":\"2.0\",\"id\":\"x\"," + why);
    EXPECT_EQ(f.starts, c.starts);
    EXPECT_EQ(f.sleeps, c.sleeps);
  }
}

TEST(McpBridge, AWrongTokenIsTurnedAway) {
  Fixture f;
  f.bridge.readToken = [] { return std::string("old"); };
  EXPECT_EQ(f.Run("{\"id\":1,\"method\":\"a\"}\n"),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32000,\"message\":\"Quorel turned the request away (its "
            "AI access token has changed?). Restart the AI app.\"}}\n");
}

}  // namespace
}  // namespace qrl::mcp
