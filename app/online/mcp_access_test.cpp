// Outside assistants through the App: the server the App makes, its access
// levels, its undo steps and what bad tool arguments come to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/online/online_module.h"
#include "app/file_type.h"
#include "app/menu_items.h"
#include "app/models/model_module.h"
#include "app/shortcut_keys.h"
#include "base/json.h"
#include "base/utf8.h"
#include "base/version.h"
#include "online/mcp/http_listener.h"
#include "online/mcp/tests/loopback_port.h"
#include "online/mcp/server.h"
#include "platform/memory_room.h"
#include "platform/safe_file.h"

namespace qrl {
namespace {

struct AccessFixture {
  App app;
  double clock = 100;
  explicit AccessFixture(uint32_t level = 2) {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    app.shell.hooks.uiClock = [this] { return clock; };
    app.settings.mcp_enabled = true;
    app.settings.mcp_access = level;
    app.settings.mcp_port = uint32_t(testing::FreeLoopbackPort());
    app.settings.mcp_token = std::string(48, 'a');  // long enough: nothing is saved
    app.online->ai.socketPath = (std::filesystem::temp_directory_path() / ("qrl-app-mcp-" + std::to_string(::getpid()))).string();
    app.online->StartMcp();
  }
  ~AccessFixture() { app.Shutdown(); }

  json::Value Call(const std::string& tool, const std::string& arguments) {
    json::Value reply;
    const std::string text = app.online->ai.server->Handle(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")" +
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
  // Puts a request in the listener's queue, as a connection would.
  std::shared_ptr<mcphttp::Listener::Pending> Queue(const std::string& request) {
    auto pending = std::make_shared<mcphttp::Listener::Pending>();
    pending->request = request;
    std::lock_guard<std::mutex> guard(app.online->ai.listener->lock);
    app.online->ai.listener->queue.push_back(pending);
    return pending;
  }
  // A full fill of the picture with `colour` (each a new undo step's worth of pixels).
  std::pair<std::string, bool> Fill(int colour) {
    return Outcome(Call("draw_rect", R"({"x":0,"y":0,"w":100000,"h":100000,"colour":)" + std::to_string(colour) +
                                         R"(,"filled":true})"));
  }
  uint64_t LastStepBytes() { return UndoStack::MakeHistoryEntry(Canvas().undo.UndoList().back()).bytes; }
};

std::string ToolCall(int id, const std::string& tool, const std::string& arguments) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + "}}";
}

TEST(McpAccess, StartsFromTheSettings) {
  AccessFixture f;
  ASSERT_TRUE(f.app.online->ai.listener);
  EXPECT_TRUE(f.app.online->ai.listener->running);
  EXPECT_TRUE(f.app.online->ai.status.empty());
  f.app.settings.mcp_enabled = false;
  f.app.online->StartMcp();
  EXPECT_FALSE(f.app.online->ai.listener);
  ASSERT_TRUE(f.app.online->ai.server);  // kept for the rest of the run
  EXPECT_EQ(f.Outcome(f.Call("info_picture", "{}")).first, "Quorel's AI access is off (turned off in Edit > AI access).");
}

// At the highest level every registered command is a tool (after the picture),
// in registration order, its dots made underscores.
// One version everywhere: the project's in CMakeLists.txt, the App's (which
// the About window shows) and the one the MCP server tells its clients.
TEST(McpAccess, TellsTheProgramsOneVersion) {
  std::ifstream in(std::string(QRL_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string cmake = text.str();
  const std::string key = "project(Quorel VERSION ";
  const size_t at = cmake.find(key);
  ASSERT_NE(at, std::string::npos);
  const std::string project = cmake.substr(at + key.size(), cmake.find(' ', at + key.size()) - at - key.size());
  ASSERT_FALSE(project.empty());
  EXPECT_EQ(QuorelVersion(), project);
  EXPECT_EQ(AppVersion(), project);
  EXPECT_EQ(AppVersionText().rfind(project + " (", 0), 0u);

  AccessFixture f;
  ASSERT_NE(f.app.online->ai.server, nullptr);
  json::Value reply;
  const std::string answer = f.app.online->ai.server->Handle(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
      R"("clientInfo":{"name":"test","version":"1"}}})");
  ASSERT_TRUE(json::Parse(answer, reply)) << answer;
  const json::Value* result = reply.Find("result");
  ASSERT_NE(result, nullptr) << answer;
  const json::Value* info = result->Find("serverInfo");
  ASSERT_NE(info, nullptr) << answer;
  EXPECT_EQ(info->GetString("version", ""), project);
  EXPECT_EQ(mcp::Server(nullptr, {}, {}, {}, {}, {}).version, project);  // before the App sets it too
}

TEST(McpAccess, ListsEveryRegisteredCommand) {
  AccessFixture f(3);
  json::Value list;
  ASSERT_TRUE(json::Parse(f.app.online->ai.server->Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), list));
  std::vector<std::string> listed;
  for (const json::Value& tool : list.Find("result")->Find("tools")->items) listed.push_back(tool.GetString("name", ""));
  std::vector<std::string> expected = {"picture_view"};
  for (const cmd::Command& command : f.app.commands.registry.commands) {
    if (command.name == "script.console" || command.user_only) continue;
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
  AccessFixture f;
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
  AccessFixture f;
  const auto [text, failed] =
      f.Outcome(f.Call("draw_rect", R"({"x":-900000,"y":-900000,"w":1000000,"h":1000000,"colour":1,"filled":true})"));
  EXPECT_FALSE(failed) << text;
  ASSERT_EQ(f.Canvas().undo.UndoList().size(), 1u) << f.Canvas().undo.UndoList()[0].label;
}

TEST(McpAccess, CallsCloseTogetherMeltIntoOneStep) {
  AccessFixture f;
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
  EXPECT_EQ(f.app.online->ai.merged, 1);
  // Every call is logged; the log keeps at most 500 entries.
  EXPECT_EQ(f.app.online->ai.log.size(), 4u);
  for (int i = 0; i < 498; ++i) f.app.online->LogMcp("c", "x", true, "");
  EXPECT_EQ(f.app.online->ai.log.size(), 402u);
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
      {1, "prop_list", false},       {1, "prop_set", true},        {2, "prop_set", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.level));
    AccessFixture f(c.level);
    const std::string arguments = std::string(c.tool) == "history_forget" ? R"({"steps":1})"
                                  : std::string(c.tool) == "file_open"    ? R"({"path":"/etc/hostname"})"
                                  : std::string(c.tool) == "draw_pixel"   ? R"({"x":0,"y":0,"colour":1})"
                                  : std::string(c.tool) == "prop_set"     ? R"({"name":"hp","value":"3"})"
                                                                          : "{}";
    const auto [text, failed] = f.Outcome(f.Call(c.tool, arguments));
    EXPECT_EQ(failed, c.failed) << text;
    if (failed) {
      EXPECT_NE(text, "Done.");
    }
  }
}

// Calls join by the time they arrived, not by when an idle editor got round to
// them: a call 3 seconds after the last starts a step of its own though the
// frame's clock stood still, and a call a second after joins.
TEST(McpAccess, CallsJoinByTheirArrival) {
  AccessFixture f;
  auto queue = [&](int x, int64_t arrivedMs) {
    auto pending = std::make_shared<mcphttp::Listener::Pending>();
    pending->request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"draw_pixel","arguments":{"x":)" +
                       std::to_string(x) + R"(,"y":0,"colour":1}}})";
    pending->arrivedMs = arrivedMs;
    std::lock_guard<std::mutex> guard(f.app.online->ai.listener->lock);
    f.app.online->ai.listener->queue.push_back(pending);
    return pending;
  };
  const auto first = queue(0, 1000000);
  const auto second = queue(1, 1001000);
  const auto third = queue(2, 1004000);
  f.app.online->PumpMcp();  // one frame, the interface clock unmoved
  for (const auto& pending : {first, second, third}) {
    EXPECT_TRUE(pending->done);
    EXPECT_NE(pending->reply.find("\"isError\":false"), std::string::npos) << pending->reply;
  }
  ASSERT_EQ(f.Canvas().undo.UndoList().size(), 2u);
  EXPECT_EQ(f.Canvas().undo.UndoList()[0].label, "AI: 2 changes");
  EXPECT_EQ(f.Canvas().undo.UndoList()[1].label, "AI: Plot a pixel");
  EXPECT_LT(f.app.online->ai.callArrival, 0);  // forgotten after the call
}

// A batch of heavy calls is answered over several frames, each frame asking
// for the next.
TEST(McpAccess, AFrameAnswersABoundedShare) {
  AccessFixture f;
  std::vector<std::shared_ptr<mcphttp::Listener::Pending>> calls;
  for (int i = 0; i < 6; ++i) {
    auto pending = std::make_shared<mcphttp::Listener::Pending>();
    pending->request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"draw_rect","arguments":{"x":0,"y":0,"w":1000000,"h":1000000,"colour":)" +
                       std::to_string(1 + i % 2) + R"(,"filled":true}}})";
    calls.push_back(pending);
  }
  // Each call held up long enough that a frame's share ends after the first.
  f.app.online->ai.server->log = [](const std::string&, const std::string&, bool, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AiAccess::kFrameBudgetMs + 5));
  };
  {
    std::lock_guard<std::mutex> guard(f.app.online->ai.listener->lock);
    for (const auto& pending : calls) f.app.online->ai.listener->queue.push_back(pending);
  }
  int frames = 0;
  while (!calls.back()->done && frames < 20) {
    f.app.shell.frameState.frameRequested = false;
    f.app.online->PumpMcp();
    ++frames;
    if (!calls.back()->done) { EXPECT_TRUE(f.app.shell.frameState.frameRequested); }
  }
  EXPECT_TRUE(calls.back()->done);
  EXPECT_EQ(frames, 6);
}

// One POST holding a batch is answered a message at a time, as separate
// requests would be: a frame whose share of time is used up leaves the rest
// of the batch for the next frames (the window keeps drawing), and the reply
// holds every answer in order.
TEST(McpAccess, ABatchIsSharedOutOverFrames) {
  AccessFixture f;
  std::string batch = "[";
  for (int i = 0; i < 6; ++i)
    batch += std::string(i ? "," : "") + ToolCall(i, "draw_rect", R"({"x":0,"y":0,"w":1000000,"h":1000000,"colour":)" +
                                                         std::to_string(1 + i % 2) + R"(,"filled":true})");
  batch += "]";
  // Each call held up long enough that a frame's share ends after it.
  f.app.online->ai.server->log = [](const std::string&, const std::string&, bool, const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AiAccess::kFrameBudgetMs + 5));
  };
  const auto pending = f.Queue(batch);
  int frames = 0;
  while (!pending->done && frames < 20) {
    f.app.shell.frameState.frameRequested = false;
    const uint64_t turns = f.app.online->ai.turns;
    f.app.online->PumpMcp();
    ++frames;
    EXPECT_EQ(f.app.online->ai.turns, turns + 1);  // one message a frame
    if (!pending->done) { EXPECT_TRUE(f.app.shell.frameState.frameRequested); }
  }
  EXPECT_EQ(frames, 6);
  json::Value reply;
  ASSERT_TRUE(json::Parse(pending->reply, reply)) << pending->reply;
  ASSERT_EQ(reply.items.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(reply.items[size_t(i)].GetNumber("id", -1), i);
    EXPECT_FALSE(f.Outcome(reply.items[size_t(i)]).second);
  }

  // A batch of many quick messages is answered whole, in order, however many
  // frames it takes; a request that came after it is answered in the same turns.
  f.app.online->ai.server->log = nullptr;
  std::string pings = "[";
  for (int i = 0; i < 3000; ++i) pings += std::string(i ? "," : "") + R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})";
  pings += "]";
  const auto many = f.Queue(pings);
  const auto after = f.Queue(R"({"jsonrpc":"2.0","id":"later","method":"ping"})");
  const uint64_t turns = f.app.online->ai.turns;
  for (frames = 0; !(many->done && after->done) && frames < 10000; ++frames) f.app.online->PumpMcp();
  EXPECT_EQ(f.app.online->ai.turns, turns + 3001);
  ASSERT_TRUE(json::Parse(many->reply, reply));
  ASSERT_EQ(reply.items.size(), 3000u);
  EXPECT_EQ(reply.items[2999].GetNumber("id", -1), 2999);
  EXPECT_EQ(after->reply, R"({"jsonrpc":"2.0","id":"later","result":{}})");
}

// Running out of memory inside a call is answered at once as the call's
// failure, with the sentence, and the call's undo step is closed.
TEST(McpAccess, RunningOutOfMemoryIsAnsweredAtOnce) {
  AccessFixture f;
  f.app.online->ai.server->picture = []() -> const Document* { throw std::bad_alloc(); };
  cmd::Command hungry;
  hungry.name = "test.hungry";
  hungry.title = "Hungry";
  hungry.handler = [](const cmd::Args&) { return cmd::Result::Ok(); };
  hungry.ready = []() -> std::string { throw std::bad_alloc(); };
  f.app.commands.registry.Add(hungry);
  const auto view = f.Queue(ToolCall(1, "picture_view", "{}"));
  const auto call = f.Queue(ToolCall(2, "test_hungry", "{}"));
  f.app.online->PumpMcp();
  ASSERT_TRUE(view->done);
  ASSERT_TRUE(call->done);
  json::Value reply;
  ASSERT_TRUE(json::Parse(view->reply, reply)) << view->reply;
  EXPECT_EQ(f.Outcome(reply), std::make_pair(OutOfMemorySentence("Look at the picture"), true));
  ASSERT_TRUE(json::Parse(call->reply, reply)) << call->reply;
  EXPECT_EQ(f.Outcome(reply), std::make_pair(OutOfMemorySentence("Hungry"), true));
  EXPECT_EQ(f.Canvas().undo.GroupDepth(), 0);
  EXPECT_EQ(f.app.online->ai.groupedCanvas, nullptr);
  // The next call draws as ever.
  EXPECT_FALSE(f.Fill(1).second);
  EXPECT_EQ(f.Canvas().undo.UndoList().size(), 1u);
}

// The history's byte budget holds for AI calls: calls that follow each other
// stop joining one step before it passes the budget, so the old ones can go;
// a call whose step alone would pass it is taken back and refused; and when
// old steps go, the client is told in the call's answer.
TEST(McpAccess, AiStepsKeepTheUndoBudget) {
  AccessFixture f;
  UndoStack& undo = f.Canvas().undo;
  ASSERT_FALSE(f.Fill(1).second);
  const uint64_t fill = f.LastStepBytes();
  undo.SetByteBudget(fill * 3 + fill / 2);
  // Calls close together (the clock stands still): twelve fills.
  std::string notes;
  for (int i = 0; i < 12; ++i) {
    const auto [text, failed] = f.Fill(2 + i % 2);
    EXPECT_FALSE(failed) << text;
    if (text.find("The oldest undo steps") != std::string::npos) notes += text;
  }
  EXPECT_LE(f.LastStepBytes(), undo.ByteBudget());
  EXPECT_LE(undo.Bytes(), undo.ByteBudget());
  EXPECT_EQ(notes, "The oldest undo steps of \"" + f.Canvas().DisplayName() +
                       "\" were let go to keep the history within 0 MB.");  // told once
  for (const UndoStack::Record& step : undo.UndoList()) EXPECT_LE(UndoStack::MakeHistoryEntry(step).bytes, undo.ByteBudget());

  // A step bigger than the whole budget is refused, and the picture is as it was.
  undo.SetByteBudget(fill / 2);
  const std::vector<uint8_t> pixels = f.Canvas().document->layers[0].pixels;
  const size_t steps = undo.UndoList().size();
  f.clock += 5;
  const auto [text, failed] = f.Fill(5);
  EXPECT_TRUE(failed);
  EXPECT_EQ(text, "Draw a rectangle was taken back: its undo step alone would need more than the 0 MB the history may hold.");
  EXPECT_EQ(f.Canvas().document->layers[0].pixels, pixels);
  EXPECT_EQ(undo.UndoList().size(), steps);
  EXPECT_TRUE(undo.RedoList().empty());
}

// A property set among many large ones is a step holding that property
// alone, counted against the budget, and undo and redo still put every
// property back.
TEST(McpAccess, PropertyStepsHoldWhatChanged) {
  AccessFixture f;
  UndoStack& undo = f.Canvas().undo;
  const std::string big(1 << 20, 'v');
  for (int i = 0; i < 12; ++i) {
    f.clock += 3;  // a step each
    const auto [text, failed] =
        f.Outcome(f.Call("prop_set", R"({"name":"p)" + std::to_string(i) + R"(","value":")" + big + R"("})"));
    ASSERT_FALSE(failed) << text;
    EXPECT_GE(f.LastStepBytes(), big.size());
    EXPECT_LT(f.LastStepBytes(), 3 * big.size());  // not the whole set of up to 12 MB
  }
  EXPECT_GE(undo.Bytes(), 12 * big.size());
  // A value changed in the middle, then taken back and made again.
  f.clock += 3;
  ASSERT_FALSE(f.Outcome(f.Call("prop_set", R"({"name":"p5","value":"small"})")).second);
  EXPECT_LT(f.LastStepBytes(), 2 * big.size() + 4096);
  const std::vector<Property> changed = f.Canvas().Head().properties;
  ASSERT_FALSE(f.Outcome(f.Call("edit_undo", "{}")).second);
  EXPECT_EQ(f.Canvas().Head().properties[5].value, big);
  ASSERT_EQ(f.Canvas().Head().properties.size(), 12u);
  ASSERT_FALSE(f.Outcome(f.Call("edit_redo", "{}")).second);
  EXPECT_EQ(f.Canvas().Head().properties, changed);
  ASSERT_FALSE(f.Outcome(f.Call("edit_undo", "{}")).second);
  ASSERT_FALSE(f.Outcome(f.Call("edit_undo", "{}")).second);
  EXPECT_EQ(f.Canvas().Head().properties.size(), 11u);
}

// Forgetting history over MCP forgets, and says how much.
TEST(McpAccess, ForgettingHistorySaysWhatHappened) {
  AccessFixture f(3);
  for (int i = 0; i < 3; ++i) {
    f.clock += 3;
    ASSERT_FALSE(f.Fill(1 + i).second);
  }
  ASSERT_EQ(f.Canvas().undo.UndoList().size(), 3u);
  EXPECT_EQ(f.Outcome(f.Call("history_forget", R"({"steps":2})")),
            std::make_pair(std::string("Forgot 2 old steps of the history."), false));
  EXPECT_EQ(f.Canvas().undo.UndoList().size(), 1u);
  f.clock += 3;
  ASSERT_FALSE(f.Fill(5).second);
  EXPECT_EQ(f.Outcome(f.Call("history_forget", R"({"steps":1})")),
            std::make_pair(std::string("Forgot 1 old step of the history."), false));
  // Inside a step being made (a script's), nothing can go, and it says why.
  f.Canvas().undo.BeginGroup("Script");
  EXPECT_EQ(f.app.commands.registry.RunLine("history.forget steps=5").message,
            "Forgot 0 old steps of the history. None can go while a step is being made (a stroke, a script or an AI "
            "request).");
  f.Canvas().undo.EndGroup();
}

// Replies to what an outside client found wrong, each with its true sentence,
// and every reply well-formed UTF-8 whatever the caller sent.
TEST(McpAccess, RepliesSayWhatHappened) {
  AccessFixture f;
  struct Case {
    const char* name;
    std::string tool, arguments;
    bool failed;
    std::string text;  // the start of the sentence; empty: any
  };
  const Case cases[] = {
      {"duration without ms", "frame_duration", "{}", true, ""},
      {"duration 0", "frame_duration", R"({"ms":0})", true, ""},
      {"duration 65536", "frame_duration", R"({"ms":65536})", true, ""},
      {"duration 250", "frame_duration", R"({"ms":250})", false, ""},
      {"filter settings without kind", "filter_apply", R"({"name":"Invert","settings":"mix=1"})", false, ""},
      {"pixel outside", "draw_pixel", R"({"x":-1,"y":0,"colour":1})", true,
       "(-1, 0) is outside the picture ("},
      {"pixel far outside", "draw_pixel", R"({"x":5,"y":100000,"colour":1})", true, "(5, 100000) is outside"},
      {"invalid UTF-8 tool name", "draw_\xff\xfe", "{}", true, "Unknown tool: "},
      {"invalid UTF-8 argument name", "draw_pixel", "{\"x\":0,\"y\":0,\"colour\":1,\"\xc3\x28\":1}", true, ""},
      {"invalid UTF-8 value", "draw_pixel", "{\"x\":\"\xe2\x82\",\"y\":0,\"colour\":1}", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = f.app.online->ai.server->Handle(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":")" +
                                                    c.tool + R"(","arguments":)" + c.arguments + "}}");
    EXPECT_TRUE(IsValidUtf8(raw)) << raw;
    json::Value reply;
    ASSERT_TRUE(json::Parse(raw, reply)) << raw;
    const auto [text, failed] = f.Outcome(reply);
    EXPECT_EQ(failed, c.failed) << text;
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    if (failed) { EXPECT_NE(text, "Done."); }
  }
  ASSERT_EQ(f.Canvas().document->frames.size(), 1u);
  EXPECT_EQ(f.Canvas().document->frames[0].duration, 250);
}

// What a client can't answer is refused with the reason: closing a canvas
// with unsaved changes would ask whether to save it (before, "Done." and a
// "Save changes" box on screen for each call). A saved one closes.
TEST(McpAccess, ACloseThatWouldAskIsRefused) {
  AccessFixture f(3);
  ASSERT_TRUE(f.app.commands.registry.RunLine("draw.pixel x=1 y=1 colour=3").ok);
  const std::string name = f.Canvas().DisplayName();
  for (int i = 0; i < 3; ++i) {
    const auto [text, failed] = f.Outcome(f.Call("file_close", "{}"));
    EXPECT_TRUE(failed);
    EXPECT_EQ(text, name + " has changes that aren't saved, and closing it would ask whether to save them, which "
                           "can't be answered from here: save it first (file.save), or close it in Quorel.");
  }
  EXPECT_TRUE(f.app.workspace.pendingCloses.empty());
  EXPECT_EQ(f.app.shell.messageBoxes.Shown(), nullptr);
  EXPECT_FALSE(f.app.commands.registry.unattended);
  f.Canvas().Head().changed = false;
  EXPECT_FALSE(f.Outcome(f.Call("file_close", "{}")).second);
  EXPECT_EQ(f.app.workspace.pendingCloses.size(), 1u);
}

// A save or an export that fails names the file it couldn't write, in the
// answer only: no box is left in the window for a caller that can't see it.
TEST(McpAccess, SaveAndExportFailuresNameTheFile) {
  AccessFixture f(3);
  std::vector<std::string> boxes;
  f.app.shell.hooks.showMessage = [&boxes](MessageKind, const std::string& caption, const std::string& text) {
    boxes.push_back(caption + ": " + text);
  };
  const std::string nowhere = "/nonexistent-quorel-folder/";
  struct Case {
    std::string tool, arguments, file;
  };
  const Case cases[] = {
      {"file_save", R"({"path":")" + nowhere + R"(given.qrx"})", nowhere + "given.qrx"},
      {"file_save", "{}", nowhere + "before.qrx"},
      {"file_export", R"({"format":"PNG","path":")" + nowhere + R"(out.png"})", nowhere + "out.png"},
      {"file_save_as", R"({"path":")" + nowhere + R"(as.qrx"})", nowhere + "as.qrx"},
      {"file_save_as", R"({"path":")" + nowhere + R"(as.png"})", nowhere + "as.png"},
  };
  f.Canvas().Head().path = nowhere + "before.qrx";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments);
    const auto [text, failed] = f.Outcome(f.Call(c.tool, c.arguments));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(text.starts_with(c.file + ": ")) << text;
    EXPECT_EQ(boxes, std::vector<std::string>{});
    boxes.clear();
  }
  // Save as without a path would ask in a dialog nobody can answer.
  int asked = 0;
  f.app.shell.hooks.saveFileDialog = [&asked](const std::string&, const std::vector<FileType>&, const std::string&,
                                              std::string&) { return ++asked, false; };
  const auto refused = f.Outcome(f.Call("file_save_as", "{}"));
  EXPECT_TRUE(refused.second);
  EXPECT_EQ(refused.first, "Save as asks for the file's name in a dialog, which can't be answered from here: give a path.");
  EXPECT_EQ(asked, 0);
  // What does go well says so.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl-mcp-save-as-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string copy = (folder / "copy.png").string(), project = (folder / "as.qrx").string();
  EXPECT_EQ(f.Outcome(f.Call("file_save_as", R"({"path":")" + copy + R"("})")),
            std::make_pair(std::string("Exported copy.png as PNG."), false));
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(f.Outcome(f.Call("file_save_as", R"({"path":")" + project + R"("})")),
            std::make_pair("Saved " + project + ".", false));
  EXPECT_EQ(f.Canvas().Head().path, project);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  std::filesystem::remove_all(folder);
  // The same save from the window's File > Save says so in a box.
  f.Canvas().Head().path = nowhere + "before.qrx";
  ASSERT_TRUE(RunMenuEntry(f.app, "File", "Save"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].starts_with("Could not save: " + nowhere + "before.qrx: ")) << boxes[0];
}

// A recent file opens with file.open's answer; one that is gone is taken off
// the list, and the answer says so, naming it, with no box on screen (before:
// "Done." and a box).
TEST(McpAccess, ARecentFileThatIsGoneIsAnsweredSo) {
  AccessFixture f(3);
  std::vector<std::string> boxes;
  f.app.shell.hooks.showMessage = [&boxes](MessageKind, const std::string& caption, const std::string& text) {
    boxes.push_back(caption + ": " + text);
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl-mcp-recent-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string kept = (folder / "kept.qrx").string(), gone = (folder / "gone.qrx").string();
  ASSERT_FALSE(f.Outcome(f.Call("file_save", R"({"path":")" + kept + R"("})")).second);
  f.app.settings.recent = {gone, kept};
  EXPECT_EQ(f.Outcome(f.Call("file_open_recent", R"({"index":0})")),
            std::make_pair(gone + ": It has been moved or deleted, so it has been removed from the recent list.", true));
  EXPECT_EQ(f.app.settings.recent, std::vector<std::string>{kept});
  EXPECT_EQ(f.Outcome(f.Call("file_open_recent", R"({"index":0})")), std::make_pair("Opened " + kept + ".", false));
  EXPECT_EQ(boxes, std::vector<std::string>{});
  std::filesystem::remove_all(folder);
}

// tiles.make_set and map.to_picture answer once what they make is there,
// so that the client's next call can use it (before, they answered while it
// was still being made, and the export that followed failed).
TEST(McpAccess, MapToPictureAnswersOnceThePictureIsThere) {
  AccessFixture f(3);
  const auto made = f.Outcome(f.Call("tiles_make_set", R"({"tile_width":8,"tile_height":8})"));
  EXPECT_FALSE(made.second) << made.first;
  EXPECT_EQ(made.first, "1000 cells became 1 tile. 999 repeated exactly.");
  EXPECT_FALSE(f.app.lifeCycle->jobs.job);
  ASSERT_TRUE(f.Canvas().Kind().Has(ContentPart::Map));
  const size_t sessions = f.app.workspace.sessions.size();
  const auto [text, failed] = f.Outcome(f.Call("map_to_picture", "{}"));
  EXPECT_FALSE(failed) << text;
  EXPECT_EQ(text, "Made a picture of the map. It's a new, unsaved image.");
  EXPECT_EQ(f.app.workspace.sessions.size(), sessions + 1);
  EXPECT_FALSE(f.app.lifeCycle->jobs.job);
  const std::filesystem::path png =
      std::filesystem::temp_directory_path() / ("qrl-map-picture-" + std::to_string(::getpid()) + ".png");
  const auto exported = f.Outcome(f.Call("file_export", R"({"format":"PNG","path":")" + png.string() + R"("})"));
  EXPECT_FALSE(exported.second) << exported.first;
  EXPECT_TRUE(std::filesystem::exists(png));
  std::error_code ec;
  std::filesystem::remove(png, ec);
}

// File > Save, the Ctrl+S key and an assistant's file.save are one action:
// each writes the canvas to its file through the command, clears its mark
// and keeps the recent list, and a macro records it.
TEST(McpAccess, SaveFromTheMenuTheKeyAndAnAssistantAgree) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl-save-ways-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Way {
    const char* name;
    std::function<void(AccessFixture&)> save;
  };
  KeyInput ctrlS;
  ctrlS.ctrl = true;
  ctrlS.pressed = [](int32_t key, bool) { return key == 's'; };
  const Way ways[] = {
      {"menu", [](AccessFixture& f) { ASSERT_TRUE(RunMenuEntry(f.app, "File", "Save")); }},
      {"key", [&ctrlS](AccessFixture& f) { ASSERT_TRUE(RunShortcuts(f.app, ctrlS)); }},
      {"mcp",
       [](AccessFixture& f) {
         const auto outcome = f.Outcome(f.Call("file_save", "{}"));
         EXPECT_FALSE(outcome.second) << outcome.first;
         EXPECT_EQ(outcome.first, "Saved mcp.qrx.");
       }},
  };
  // A Save as dialog that counts how often it is asked and is always cancelled.
  auto CountingRefusal = [](int& asked) {
    return [&asked](const std::string&, const std::vector<FileType>&, const std::string&, std::string&) {
      ++asked;
      return false;
    };
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    AccessFixture f(3);
    int asked = 0;
    f.app.shell.hooks.saveFileDialog = CountingRefusal(asked);
    const std::filesystem::path path = folder / (std::string(way.name) + ".qrx");
    Document& document = *f.Canvas().document;
    document.path = path;
    ASSERT_TRUE(f.app.commands.registry.RunLine("draw.pixel x=1 y=1 colour=3").ok);
    ASSERT_TRUE(document.changed);
    f.app.commands.registry.recording = true;
    way.save(f);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(document.changed);
    // An assistant's calls show in the status line after the save's own note.
    if (std::string_view(way.name) == "mcp")
      EXPECT_TRUE(f.app.shell.status.text.starts_with("AI (")) << f.app.shell.status.text;
    else
      EXPECT_EQ(f.app.shell.status.text, "Saved " + std::string(way.name) + ".qrx");
    ASSERT_FALSE(f.app.settings.recent.empty());
    EXPECT_EQ(f.app.settings.recent.front(), PathToUtf8(path));
    EXPECT_EQ(f.app.commands.registry.recorded, std::vector<std::string>{"file.save"});
    f.app.commands.registry.recording = false;
    Session* reopened = f.app.OpenFile(PathToUtf8(path));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->document->layers[0].pixels, document.layers[0].pixels);
  }

  // A canvas that was never saved: the menu and the key ask for a name (as
  // Save as... does); the command wants a path and asks nothing.
  for (const Way& way : ways) {
    SCOPED_TRACE(std::string(way.name) + ", never saved");
    AccessFixture f(3);
    int asked = 0;
    f.app.shell.hooks.saveFileDialog = CountingRefusal(asked);
    if (std::string_view(way.name) == "mcp") {
      const auto outcome = f.Outcome(f.Call("file_save", "{}"));
      EXPECT_TRUE(outcome.second);
      EXPECT_EQ(outcome.first, "It hasn't been saved before: give a path.");
      EXPECT_EQ(asked, 0);
    } else {
      way.save(f);
      EXPECT_EQ(asked, 1);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// An outside assistant drives the 3D model and voxel commands from opening
// a model to saving voxels; each picture and file equals what the model
// window's own operations make from the same settings.
TEST(McpAccess, DrivesTheModelAndVoxelCommandsAsTheWindowDoes) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl-mcp-models-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string objPath = (folder / "pair.obj").string();
  std::ofstream(objPath) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
                            "o Left\nusemtl red\nf 1 2 3\nf 1 3 4\no Right\nusemtl blue\nf 5 6 7\nf 5 7 8\n";
  AccessFixture f(3);
  const auto call = [&f](const std::string& tool, const std::string& arguments) {
    const auto [text, failed] = f.Outcome(f.Call(tool, arguments));
    EXPECT_FALSE(failed) << tool << ": " << text;
    return text;
  };
  EXPECT_EQ(call("model_open", R"({"path":")" + objPath + R"("})"),
            "Opened pair: 4 triangles, 2 parts, 0 animations (model.info lists them).");
  call("model_view", R"({"width":24,"height":20,"directions":"4","pitch":30})");
  call("model_light", R"({"yaw":10,"ambient":0.5})");
  call("model_style", R"({"outline":"darkest","colours":16})");
  call("model_colour", R"({"material":"blue","colour":"#3060F0"})");
  call("model_pose", R"({"part":"Right","yaw":40})");
  EXPECT_EQ(call("model_frames", "{}"), "Made a picture of 4 frames from pair.");
  const Document framesByTools = *f.app.ActiveSession()->document;

  // The window's way, on the same App: the model loaded afresh, the same
  // settings set as its controls set them, then its own operations.
  ModelModule& m = *f.app.models;
  std::string error;
  ASSERT_TRUE(m.LoadModel3DPath(objPath, error)) << error;
  EXPECT_TRUE(m.window.poses.empty());
  m.window.settings = ModelRenderSettings{};  // from the start, as a new user's window
  m.window.directions = 2;
  m.window.outline = 0;
  m.window.colourCount = 32;
  m.window.settings.width = 24;
  m.window.settings.height = 20;
  m.window.directions = 1;
  m.window.settings.pitch = 30;
  m.window.settings.lightYaw = 10;
  m.window.settings.ambient = 0.5f;
  m.window.outline = 1;
  m.window.colourCount = 16;
  m.window.EditModel().materials[1].colour = Rgb{0x30, 0x60, 0xF0};
  m.window.poses.resize(2);
  m.window.poses[1].yaw = 40;
  m.RenderModelFrames(true);
  m.MakeModelFrames();
  Session* windowSession = f.app.ActiveSession();
  const Document& framesByWindow = *windowSession->document;
  ASSERT_EQ(framesByTools.FrameCount(), framesByWindow.FrameCount());
  for (int32_t k = 0; k < framesByTools.FrameCount(); ++k)
    EXPECT_EQ(framesByTools.FlattenFrame(k, 1), framesByWindow.FlattenFrame(k, 1)) << "frame " << k;
  EXPECT_EQ(framesByTools.palettes[0].colours, framesByWindow.palettes[0].colours);

  // Into a picture: a live 3D layer, posed through its own tool, in one step a run.
  call("model_layer", R"({"x":2,"y":3})");
  call("model_object", R"({"yaw":90})");
  call("model_object", R"({"yaw":100})");
  EXPECT_EQ(call("model_object_pose", R"({"part":"2","pitch":15})"), "Posed Right.");
  const Document& sprites = *windowSession->document;
  const LayerObject live = sprites.layers.back().objects.at(0);
  EXPECT_EQ(live.yaw, 100);
  EXPECT_EQ(live.parts.at(1).pitch, 15);
  EXPECT_EQ(live.parts.at(1).yaw, 40);

  // Voxels: the picture's layers saved through the tool and by the window's operation.
  const std::string byTools = (folder / "tools.vox").string(), byWindow = (folder / "window.vox").string();
  call("voxel_save_layers", R"({"path":")" + byTools + R"("})");
  ASSERT_TRUE(m.SaveLayersAsVox(byWindow).empty());
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(ReadFileBytes(PathFromUtf8(byTools), a, error));
  ASSERT_TRUE(ReadFileBytes(PathFromUtf8(byWindow), b, error));
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  call("voxel_open_layers", R"({"path":")" + byTools + R"("})");
  EXPECT_EQ(f.app.ActiveSession()->document->layers.size(), sprites.layers.size());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace qrl
