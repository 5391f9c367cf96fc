// Outside assistants through the App: the server the App makes, its access
// levels, its undo steps and what bad tool arguments come to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "base/json.h"
#include "online/mcp/http_listener.h"
#include "online/mcp/server.h"

namespace qrl {
namespace {

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Fixture {
  App app;
  double clock = 100;
  explicit Fixture(uint32_t level = 2) {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    app.uiClock = [this] { return clock; };
    app.settings.mcp_enabled = true;
    app.settings.mcp_access = level;
    app.settings.mcp_port = uint32_t(FreePort());
    app.settings.mcp_token = std::string(48, 'a');  // long enough: nothing is saved
    app.ai.socketPath = (std::filesystem::temp_directory_path() / ("qrl-app-mcp-" + std::to_string(::getpid()))).string();
    app.StartMcp();
  }
  ~Fixture() { app.Shutdown(); }

  json::Value Call(const std::string& tool, const std::string& arguments) {
    json::Value reply;
    const std::string text = app.ai.server->Handle(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")" +
                                                   tool + R"(","arguments":)" + arguments + "}}");
    EXPECT_TRUE(json::Parse(text, reply)) << text.substr(0, 200);
    return reply;
  }
  // The answer's sentence and whether it is a failure (a tool error or a
  // JSON-RPC error).
  std::pair<std::string, bool> Outcome(const json::Value& reply) {
    if (const json::Value* error = reply.Find("error")) return {error->GetString("message", ""), true};
    const json::Value* result = reply.Find("result");
    return {result->Find("content")->items[0].GetString("text", ""), result->GetBool("isError", false)};
  }
  Session& Canvas() { return *app.ActiveSession(); }
};

TEST(McpAccess, StartsFromTheSettings) {
  Fixture f;
  ASSERT_TRUE(f.app.ai.listener);
  EXPECT_TRUE(f.app.ai.listener->running);
  EXPECT_TRUE(f.app.ai.status.empty());
  f.app.settings.mcp_enabled = false;
  f.app.StartMcp();
  EXPECT_FALSE(f.app.ai.listener);
  ASSERT_TRUE(f.app.ai.server);  // kept for the rest of the run
  EXPECT_EQ(f.Outcome(f.Call("info_picture", "{}")).first, "Quorel's AI access is off (turned off in Edit > AI access).");
}

// At the highest level every registered command is a tool (after the picture),
// in registration order, its dots made underscores.
TEST(McpAccess, ListsEveryRegisteredCommand) {
  Fixture f(3);
  json::Value list;
  ASSERT_TRUE(json::Parse(f.app.ai.server->Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), list));
  std::vector<std::string> listed;
  for (const json::Value& tool : list.Find("result")->Find("tools")->items) listed.push_back(tool.GetString("name", ""));
  std::vector<std::string> expected = {"picture_view"};
  for (const cmd::Command& command : f.app.registry.commands) {
    if (command.name == "script.console") continue;
    std::string name = command.name;
    std::replace(name.begin(), name.end(), '.', '_');
    expected.push_back(name);
  }
  EXPECT_EQ(listed, expected);
  EXPECT_GT(listed.size(), 40u);
}

// Tool arguments that no command should take: each a failure with a sentence,
// and the picture and its history as they were.
TEST(McpAccess, BadArgumentsChangeNothing) {
  Fixture f;
  const std::string huge(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string tool, arguments;
  };
  const Case cases[] = {
      {"NaN as text", "draw_pixel", R"({"x":"NaN","y":0,"colour":1})"},
      {"infinity as text", "draw_pixel", R"({"x":"inf","y":0,"colour":1})"},
      {"1e308", "draw_rect", R"({"x":0,"y":0,"w":1e308,"h":4,"colour":1})"},
      {"-1e308", "draw_line", R"({"x0":-1e308,"y0":0,"x1":3,"y1":3,"colour":1})"},
      {"negative size", "draw_rect", R"({"x":0,"y":0,"w":-5,"h":4,"colour":1})"},
      {"huge size", "draw_rect", R"({"x":0,"y":0,"w":1000000,"h":1000000,"colour":1,"size":1000000})"},
      {"1 MB string", "draw_pixel", R"({"x":")" + huge + R"(","y":0,"colour":1})"},
      {"1 MB name", huge, "{}"},
      {"1 MB argument name", "draw_pixel", R"({")" + huge + R"(":1})"},
      {"unknown tool", "draw_nothing", "{}"},
      {"unknown argument", "draw_pixel", R"({"x":0,"y":0,"colour":1,"wobble":2})"},
      {"wrong type", "draw_pixel", R"({"x":true,"y":0,"colour":1})"},
      {"object argument", "draw_pixel", R"({"x":{},"y":0,"colour":1})"},
      {"colour past the palette", "draw_pixel", R"({"x":0,"y":0,"colour":9999})"},
      {"missing argument", "draw_pixel", R"({"x":0})"},
  };
  const Document& document = *f.Canvas().document;
  const std::vector<uint8_t> pixels = document.layers[0].pixels;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [text, failed] = f.Outcome(f.Call(c.tool, c.arguments));
    EXPECT_TRUE(failed) << text.substr(0, 200);
    EXPECT_FALSE(text.empty());
    EXPECT_LT(text.size(), 400u);  // what the caller sent is never echoed whole
  }
  EXPECT_EQ(document.layers[0].pixels, pixels);
  EXPECT_TRUE(f.Canvas().undo.UndoList().empty());
}

// A big rectangle is cut to the picture before any pixel is touched: the call
// ends at once and makes one step.
TEST(McpAccess, ABigRectangleIsCutToThePicture) {
  Fixture f;
  const auto [text, failed] =
      f.Outcome(f.Call("draw_rect", R"({"x":-900000,"y":-900000,"w":1000000,"h":1000000,"colour":1,"filled":true})"));
  EXPECT_FALSE(failed) << text;
  ASSERT_EQ(f.Canvas().undo.UndoList().size(), 1u) << f.Canvas().undo.UndoList()[0].label;
}

TEST(McpAccess, CallsCloseTogetherMeltIntoOneStep) {
  Fixture f;
  auto pixel = [&](int x) { return f.Outcome(f.Call("draw_pixel", R"({"x":)" + std::to_string(x) + R"(,"y":0,"colour":1})")); };
  ASSERT_FALSE(pixel(0).second);
  f.clock += 1;
  ASSERT_FALSE(pixel(1).second);
  ASSERT_EQ(f.Canvas().undo.UndoList().size(), 1u);
  EXPECT_EQ(f.Canvas().undo.UndoList().back().label, "AI: 2 changes");
  f.clock += 3;
  ASSERT_FALSE(pixel(2).second);
  ASSERT_EQ(f.Canvas().undo.UndoList().size(), 2u);
  EXPECT_EQ(f.Canvas().undo.UndoList().back().label, "AI: Plot a pixel");
  // A call that fails changes nothing, and the count stays.
  f.clock += 0.5;
  ASSERT_TRUE(f.Outcome(f.Call("draw_pixel", R"({"x":3,"y":0,"colour":9999})")).second);
  EXPECT_EQ(f.app.ai.merged, 1);
  // Every call is logged; the log keeps at most 500 entries.
  EXPECT_EQ(f.app.ai.log.size(), 4u);
  for (int i = 0; i < 498; ++i) f.app.LogMcp("c", "x", true, "");
  EXPECT_EQ(f.app.ai.log.size(), 402u);
}

// Refusals answer as failures: one the level does not allow, one that cannot
// be taken back at level 2; a layer or a frame added at level 2 is an undo
// step and allowed.
TEST(McpAccess, RefusalsAreFailures) {
  struct Case {
    uint32_t level;
    const char* tool;
    bool failed;
  };
  const Case cases[] = {
      {2, "layer_add", false},       {2, "history_forget", true}, {3, "history_forget", false},
      {2, "history_clearredo", true}, {1, "draw_pixel", true},    {1, "history_list", false},
      {2, "file_open", true},        {2, "frame_add", false},      {2, "info_layers", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.level));
    Fixture f(c.level);
    const std::string arguments = std::string(c.tool) == "history_forget" ? R"({"steps":1})"
                                  : std::string(c.tool) == "file_open"    ? R"({"path":"/etc/hostname"})"
                                  : std::string(c.tool) == "draw_pixel"   ? R"({"x":0,"y":0,"colour":1})"
                                                                          : "{}";
    const auto [text, failed] = f.Outcome(f.Call(c.tool, arguments));
    EXPECT_EQ(failed, c.failed) << text;
    if (failed) {
      EXPECT_NE(text, "Done.");
    }
  }
}

}  // namespace
}  // namespace qrl
