#include "online/mcp/bridge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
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
    // Written beside the bridge, so that input longer than a pipe holds
    // still goes in.
    std::thread writer([this, &input] {
      size_t done = 0;
      while (done < input.size()) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      ::close(in[1]);
    });
    EXPECT_EQ(bridge.Run(), 0);
    writer.join();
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

std::string BridgeError(const std::string& id, const std::string& message) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":{\"code\":-32000,\"message\":\"" + message + "\"}}\n";
}

// What goes wrong between the bridge and the editor, each told in its own
// sentence: a message the editor refuses as too big, an answer too big to
// pass on, and an editor the bridge started that has since been killed.
TEST(McpBridge, EachTransportFaultHasItsOwnSentence) {
  {
    SCOPED_TRACE("413 from the editor");
    Fixture f;
    f.bridge.lineLimit = size_t(20) << 20;
    const std::string line = "{\"id\":1,\"method\":\"a\",\"pad\":\"" + std::string((size_t(16) << 20) + 10, 'x') + "\"}\n";
    EXPECT_EQ(f.Run(line), BridgeError("1", "The message was too big for Quorel (16 MiB at most): it wasn't run."));
    EXPECT_EQ(f.starts, 0);
  }
  {
    SCOPED_TRACE("an answer too big");
    Fixture f;
    f.bridge.answerLimit = 1000;
    const std::string output = f.Run("{\"id\":1,\"method\":\"a\",\"pad\":\"" + std::string(2000, 'x') +
                                     "\"}\n{\"id\":2,\"method\":\"b\"}\n");
    EXPECT_EQ(output, BridgeError("1", "Quorel's answer was too big to pass on (over 1000 bytes).") +
                          "{\"echo\":{\"id\":2,\"method\":\"b\"}}\n");
  }
  {
    SCOPED_TRACE("the editor it started was killed");
    Fixture f(false);
    pid_t editor = -1;
    f.bridge.startEditor = [&] {
      ++f.starts;
      editor = ::fork();
      if (editor == 0) {
        ::sleep(30);
        ::_exit(0);
      }
      f.bridge.startedPid = int(editor);
      return editor > 0;
    };
    f.bridge.retries = 60;
    f.bridge.sleep = [&](int32_t) {
      if (++f.sleeps == 2) {
        ::kill(editor, SIGKILL);
        siginfo_t info{};
        ::waitid(P_PID, id_t(editor), &info, WEXITED | WNOWAIT);  // ended, not yet reaped
      }
    };
    const std::string why = "The Quorel started for this AI app has ended. Start Quorel again (with Edit > AI access on), then try again.";
    EXPECT_EQ(f.Run("{\"id\":1,\"method\":\"a\"}\n{\"id\":2,\"method\":\"b\"}\n"), BridgeError("1", why) + BridgeError("2", why));
    EXPECT_EQ(f.starts, 1);
    EXPECT_EQ(f.sleeps, 2);  // no more waiting once it had ended
    if (editor > 0) {
      ::kill(editor, SIGKILL);
      ::waitpid(editor, nullptr, WNOHANG);
    }
  }
}

// A line longer than the bridge takes is refused with one error, whether it
// comes in one read or many, and the bridge carries on at the next line.
TEST(McpBridge, ALongLineIsRefusedAndTheNextCarried) {
  Fixture f;
  f.bridge.lineLimit = 1000;
  const std::string refused = "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"The message is "
                              "longer than Quorel takes (1000 bytes): it wasn't passed on.\"}}\n";
  const std::string output = f.Run("{\"id\":1,\"method\":\"a\"}\n" + std::string(1500, 'y') + "\n{\"id\":2,\"method\":\"b\"}\n" +
                                   std::string(300000, 'z') + "\n{\"id\":3,\"method\":\"c\"}\n");
  EXPECT_EQ(output, "{\"echo\":{\"id\":1,\"method\":\"a\"}}\n" + refused + "{\"echo\":{\"id\":2,\"method\":\"b\"}}\n" +
                        refused + "{\"echo\":{\"id\":3,\"method\":\"c\"}}\n");
}

}  // namespace
}  // namespace qrl::mcp
