/*
 * Feeds JSON-RPC texts to the MCP server and compares the reply texts, the undo steps opened and
 * closed, and the log lines. The fixture ties the server's callbacks to its own fields, so a test
 * assigns a field such as the access level before a call and reads steps and logged after it. Tool
 * calls are wrapped into a request and their replies taken apart by the fixture's helpers. Tests
 * that would be upset by a remembered client name or earlier steps build a new fixture for each
 * case. Two picture tests go beneath the server and check the PNG that Document makes, one of them
 * with outside programs.
 */
#include "online/mcp/server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl::mcp {
namespace {

// Builds a command with a single parameter and no handler; the fixture's add sets the handler. The
// two flags and the parameter type are what the access test varies: file.open and file.new have
// equal flags and differ, apart from their names, just in FilePath against Text, which makes the
// first need level 3 and the second level 2.
cmd::Command MakeCommand(std::string name, bool record, bool changesNothing, cmd::ParamType type = cmd::ParamType::Text) {
  cmd::Command c;
  c.name = std::move(name);
  c.title = "Title of " + c.name;
  c.help = "Help.";
  c.params.push_back(cmd::Param("value", type, "A value."));
  c.record = record;
  c.changes_nothing = changesNothing;
  return c;
}

// A server over a small registry: a reading command, a changing one that
// echoes its arguments, a refusing one, a history command outside the undo
// history, a file command, undo, and the script console.
struct ServerFixture {
  cmd::Registry registry;
  // The widest level is the default so that tests about other things aren't refused. The server
  // asks for it through a callback, so a change after construction still counts.
  Access level = Access::Files;
  std::unique_ptr<Document> picture = testing::BlankPicture(64, 64, 16);
  // False makes the picture callback answer null while the picture itself stays alive.
  bool hasPicture = true;
  std::vector<std::string> steps;  // "begin <label>" and "end"
  std::vector<std::string> logged;
  // Left empty, it lets each call stand; a test fills it before the call whose answer it should
  // alter.
  Server::StepEnd stepEnd;  // what closing a step answers
  // Declared last because members are built in the order of declaration: the registry and the
  // fields the callbacks read exist before the server and outlive it.
  Server server;

  // The callbacks capture this and the server keeps the registry's address, so a fixture must stay
  // where it was built; a moved one would still be served from the old place.
  ServerFixture()
      : server(&registry, [this] { return level; },
               [this]() -> const Document* { return hasPicture ? picture.get() : nullptr; },
               [this](const std::string& label) { steps.push_back("begin " + label); },
               [this] {
                 steps.push_back("end");
                 return stepEnd;
               },
               [this](const std::string& client, const std::string& call, bool ok, const std::string& result) {
                 logged.push_back(client + "|" + call + "|" + (ok ? "ok" : "fail") + "|" + result);
               }) {
    // Commands go in after the server is built, which works because it holds a pointer to the
    // registry. Their order matters: later tests reach draw.pixel as commands[1] and as the third
    // tool listed.
    auto add = [&](cmd::Command c, cmd::Handler h) {
      c.handler = std::move(h);
      registry.Add(std::move(c));
    };
    add(MakeCommand("info.picture", false, true), [](const cmd::Args&) { return cmd::Result::Ok("A picture."); });
    // Echoes the arguments as the command received them. A missing argument ends as an empty text,
    // whether it arrives as an empty value or not at all, so tests can see what the server says
    // when a command has no words of its own.
    add(MakeCommand("draw.pixel", true, false), [](const cmd::Args& a) {
      std::string text;
      for (const auto& [k, v] : a.values) text += k + "=" + v + ";";
      return cmd::Result::Ok(text == "value=;" ? "" : text);
    });
    // Fails without a reason, so the sentence the client reads has to come from the server.
    add(MakeCommand("draw.refuse", true, false), [](const cmd::Args&) { return cmd::Result::Fail(""); });
    // With both flags false it changes something yet makes no undo step, the combination that
    // needs level 3.
    add(MakeCommand("history.forget", false, false), [](const cmd::Args&) { return cmd::Result::Ok(); });
    add(MakeCommand("file.open", true, false, cmd::ParamType::FilePath), [](const cmd::Args&) { return cmd::Result::Ok(); });
    add(MakeCommand("file.new", true, false), [](const cmd::Args&) { return cmd::Result::Ok(); });
    // Flagged just like a drawing command, yet the step test expects no AI step around it.
    add(MakeCommand("edit.undo", true, false), [](const cmd::Args&) { return cmd::Result::Ok(); });
    // Its flags equal those of draw.pixel, so the refusal at every level can't come from them.
    add(MakeCommand("script.console", true, false), [](const cmd::Args&) { return cmd::Result::Ok(); });
  }

  // Pastes the name and the arguments into the request unescaped: the name must need no JSON
  // escapes, and the arguments must be JSON, though not necessarily an object. A reply that
  // doesn't parse fails the test but doesn't stop it.
  json::Value Call(const std::string& name, const std::string& arguments = "{}") {
    const std::string reply = server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                                            name + R"(","arguments":)" + arguments + "}}");
    json::Value v;
    EXPECT_TRUE(json::Parse(reply, v)) << reply;
    return v;
  }
  // An unknown tool or bad params give an error envelope with no result; the marked text then
  // shows up in the failed comparison instead of a null pointer being followed. A result must have
  // at least one content item.
  static std::string Text(const json::Value& reply) {
    const json::Value* result = reply.Find("result");
    if (!result) return "<error " + reply.Find("error")->GetString("message", "") + ">";
    return result->Find("content")->items[0].GetString("text", "");
  }
  // Use it only on replies that carry a result, since an error envelope has none to look in.
  static bool IsError(const json::Value& reply) { return reply.Find("result")->GetBool("isError", false); }
};

TEST(McpServer, AnswersEachKindOfMessage) {
  struct Case {
    const char* message;
    const char* reply;
  };
  // An empty reply means nothing is sent back: for notifications, a null id, an empty batch, a
  // message that is itself a reply, and a method that isn't text. Ids come back as compact JSON,
  // so 7.0 returns as 7 and an object id returns whole. A batch keeps its brackets even when only
  // one answer is left in it.
  const Case cases[] = {
      {"{", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"The message isn't valid JSON: )"},
      {"[1]", R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A JSON-RPC message should be an object."}}])"},
      {"7", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"A JSON-RPC message should be an object."}})"},
      {"[]", ""},
      {R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])", ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}}])"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","id":7.0,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
      {R"({"jsonrpc":"2.0","id":{"k":[1]},"method":"ping"})", R"({"jsonrpc":"2.0","id":{"k":[1]},"result":{}})"},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", ""},
      {R"({"jsonrpc":"2.0","id":3,"method":5})", ""},
      {R"({"jsonrpc":"2.0","id":3,"method":"nope"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Quorel doesn't have the method nope."}})"},
      {R"({"jsonrpc":"2.0","method":"nope"})", ""},
      {R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})", R"({"jsonrpc":"2.0","id":4,"result":{"resources":[]}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"prompts/list"})", R"({"jsonrpc":"2.0","id":4,"result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"tools/call needs params with a name."}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"no_such"}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: no_such"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ServerFixture f;
    const std::string reply = f.server.Handle(c.message);
    // The parser's own words follow the colon, so that case is compared only up to there.
    if (std::string(c.reply).ends_with(": ")) {
      EXPECT_TRUE(reply.starts_with(c.reply)) << reply;
    } else {
      EXPECT_EQ(reply, c.reply);
    }
  }
}

TEST(McpServer, InitializeChoosesTheVersionAndLearnsTheClient) {
  struct Case {
    const char* params;
    const char* version;
    const char* client;
  };
  // A version the server knows is echoed; 1999-01-01, a missing one, or params that aren't an
  // object get the newest. The client's title wins over its name, and empty texts leave the
  // default name standing.
  const Case cases[] = {
      {R"({"protocolVersion":"2024-11-05","clientInfo":{"name":"n","title":"T"}})", "2024-11-05", "T"},
      {R"({"protocolVersion":"1999-01-01","clientInfo":{"name":"n"}})", "2025-11-25", "n"},
      {R"({"clientInfo":{"name":"","title":""}})", "2025-11-25", "an AI client"},
      {"[]", "2025-11-25", "an AI client"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    ServerFixture f;
    json::Value reply;
    ASSERT_TRUE(json::Parse(f.server.Handle(std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") +
                                            c.params + "}"),
                            reply));
    const json::Value& result = *reply.Find("result");
    EXPECT_EQ(result.GetString("protocolVersion", ""), c.version);
    EXPECT_EQ(result.Find("serverInfo")->GetString("name", ""), "quorel");
    // The count is fixed here, so it has to change together with the list of versions in the
    // reply.
    EXPECT_EQ(result.Find("supportedVersions")->items.size(), 4u);
    EXPECT_EQ(f.server.client, c.client);
  }
  // The client is also learned from the _meta of an ordinary request, with no initialize before
  // it.
  ServerFixture f;
  f.server.Handle(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/clientInfo":{"name":"meta"}}}})");
  EXPECT_EQ(f.server.client, "meta");
}

// Which tools each level lists and lets run: the table the AI access window's
// three choices stand for.
TEST(McpServer, AccessLevelsAllowAndRefuse) {
  struct Case {
    const char* tool;
    bool allowed[4];  // levels 0 to 3
  };
  const Case cases[] = {
      {"picture_view", {false, true, true, true}},
      {"info_picture", {false, true, true, true}},
      {"draw_pixel", {false, false, true, true}},
      {"file_new", {false, false, true, true}},
      {"file_open", {false, false, false, true}},
      {"history_forget", {false, false, false, true}},  // cannot be undone
      {"script_console", {false, false, false, false}},
  };
  // Listing and calling are checked separately, because a client can call a tool by name without
  // having seen it in the list.
  for (int level = 0; level <= 3; ++level) {
    ServerFixture f;
    f.level = Access(level);
    json::Value list;
    ASSERT_TRUE(json::Parse(f.server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), list));
    std::vector<std::string> listed;
    for (const json::Value& t : list.Find("result")->Find("tools")->items) listed.push_back(t.GetString("name", ""));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.tool) + " at level " + std::to_string(level));
      const bool isListed = std::find(listed.begin(), listed.end(), c.tool) != listed.end();
      EXPECT_EQ(isListed, c.allowed[level]);
      // The handlers behind these tools all succeed and a picture is open, so an error here can
      // only be the access refusal.
      const json::Value reply = f.Call(c.tool);
      EXPECT_EQ(ServerFixture::IsError(reply), !c.allowed[level]) << ServerFixture::Text(reply);
      // With access off one sentence serves all tools, script_console included; at the other
      // levels the refusal names the tool and the level that is set.
      if (level == 0) {
        EXPECT_EQ(ServerFixture::Text(reply), "Quorel's AI access is off (turned off in Edit > AI access).");
      } else if (!c.allowed[level]) {
        EXPECT_EQ(ServerFixture::Text(reply), std::string(c.tool) + " isn't allowed: Quorel's AI access is set to " +
                                            LevelWord(Access(level)) + " (the person can change it in Edit > AI access).");
      }
    }
  }
}

TEST(McpServer, ToolEntriesCarryTitlesAndHints) {
  ServerFixture f;
  json::Value list;
  ASSERT_TRUE(json::Parse(f.server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), list));
  // The server's own picture_view comes first, then the commands in the order they were added, so
  // index 1 is info.picture and index 2 is draw.pixel.
  const auto& tools = list.Find("result")->Find("tools")->items;
  ASSERT_GE(tools.size(), 3u);
  EXPECT_EQ(tools[0].GetString("name", ""), "picture_view");
  const json::Value& info = tools[1];
  EXPECT_EQ(info.GetString("name", ""), "info_picture");
  EXPECT_EQ(info.GetString("title", ""), "Title of info.picture");
  // The fallback given to GetBool is the opposite of what is expected, here and in the next two
  // checks, so a hint that is missing fails instead of passing by default.
  EXPECT_TRUE(info.Find("annotations")->GetBool("readOnlyHint", false));
  EXPECT_FALSE(info.Find("annotations")->GetBool("destructiveHint", true));
  EXPECT_TRUE(tools[2].Find("annotations")->GetBool("destructiveHint", false));
  EXPECT_EQ(info.Find("inputSchema")->GetString("type", ""), "object");
}

TEST(McpServer, ArgumentsBecomeTextsOrRefuseTheCall) {
  struct Case {
    const char* arguments;
    const char* text;
    bool error;
  };
  // Scalars become the text a command reads, and of a repeated key the last value wins. Null and
  // arrays are refused by parameter name. Arguments that aren't an object at all, like 5, count as
  // none, so the command runs, has nothing to echo, and the server says "Done."
  const Case cases[] = {
      {R"({"value":3})", "value=3;", false},
      {R"({"value":2.5})", "value=2.5;", false},
      {R"({"value":true})", "value=true;", false},
      {R"({"value":"x","value":"y"})", "value=y;", false},
      {R"({"value":null})", "draw.pixel: value should be a number, true/false or text.", true},
      {R"({"value":[1]})", "draw.pixel: value should be a number, true/false or text.", true},
      {"5", "Done.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ServerFixture f;
    const json::Value reply = f.Call("draw_pixel", c.arguments);
    EXPECT_EQ(ServerFixture::Text(reply), c.text);
    EXPECT_EQ(ServerFixture::IsError(reply), c.error);
    // Bad arguments are refused before a step is opened, so they leave no trace; a call that runs
    // leaves exactly one "begin" and one "end".
    EXPECT_EQ(f.steps.size(), c.error ? 0u : 2u);
  }
}

TEST(McpServer, StepsAndLogFollowTheCommand) {
  ServerFixture f;
  // A tool is found by its dotted name as well as by the underscored one that the list gives. A
  // failing command still has its step closed.
  EXPECT_EQ(ServerFixture::Text(f.Call("draw.refuse")), "It couldn't be done.");
  EXPECT_TRUE(ServerFixture::IsError(f.Call("draw_refuse")));
  EXPECT_EQ(f.steps, (std::vector<std::string>{"begin AI: Title of draw.refuse", "end", "begin AI: Title of draw.refuse", "end"}));
  f.steps.clear();
  // Neither reading nor undoing opens a step.
  f.Call("info_picture");
  f.Call("edit_undo");
  EXPECT_TRUE(f.steps.empty());
  ASSERT_FALSE(f.logged.empty());
  // The log has the dotted command name, without arguments when there were none, and the command's
  // own empty result.
  EXPECT_EQ(f.logged.back(), "an AI client|edit.undo|ok|");
}

// A batch is answered one message a turn, so that the caller can spread it
// over frames; the joined reply is what Handle gives for the whole.
TEST(McpServer, ABatchIsAnsweredAMessageATurn) {
  ServerFixture f;
  const std::string batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},)"
                            R"({"jsonrpc":"2.0","id":2,"method":"ping"}])";
  struct Case {
    std::string text;
    int turns;
  };
  // A notification takes a turn although it adds no answer, so the batch of three needs three. A
  // text that doesn't parse and an empty batch are finished in the first turn.
  for (const Case& c : {Case{batch, 3}, Case{R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 1}, Case{"[", 1},
                        Case{"[]", 1}}) {
    SCOPED_TRACE(c.text);
    const auto work = Server::Prepare(c.text);
    std::string reply;
    // The count starts at 1 because the Step that returns true ends the loop uncounted: for the
    // batch two calls return false and the third true, which makes 3.
    int turns = 1;
    while (!f.server.Step(*work, reply)) ++turns;
    EXPECT_EQ(turns, c.turns);
    EXPECT_EQ(reply, f.server.Handle(c.text));
  }
  // The notification between the two pings leaves no empty place or extra comma in the joined
  // reply.
  EXPECT_EQ(f.server.Handle(batch),
            R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":2,"result":{}}])");
}

// What closing the AI step says reaches the client: a refusal as the call's
// failure, a note after its answer. Running out of memory before the command
// runs closes the step and answers with the sentence.
TEST(McpServer, TheStepsEndIsTheClientsToo) {
  ServerFixture f;
  // The command itself succeeds with "value=a;", but a refusal replaces that text and turns the
  // reply into an error.
  f.stepEnd = {"Taken back.", ""};
  json::Value reply = f.Call("draw_pixel", R"({"value":"a"})");
  EXPECT_EQ(ServerFixture::Text(reply), "Taken back.");
  EXPECT_TRUE(ServerFixture::IsError(reply));
  // A note leaves the call a success and follows the answer after a space, in the log too. When
  // the command had nothing to say, the note stands alone, without "Done."
  f.stepEnd = {"", "Old steps went."};
  reply = f.Call("draw_pixel", R"({"value":"a"})");
  EXPECT_EQ(ServerFixture::Text(reply), "value=a; Old steps went.");
  EXPECT_FALSE(ServerFixture::IsError(reply));
  EXPECT_EQ(f.logged.back(), "an AI client|draw.pixel value=a|ok|value=a; Old steps went.");
  EXPECT_EQ(ServerFixture::Text(f.Call("draw_pixel")), "Old steps went.");

  f.stepEnd = {};
  f.steps.clear();
  // Index 1 is draw.pixel, the second command added. Throwing from ready stands for memory running
  // out after the step is opened but before the handler runs; the step must still be closed, or
  // later changes would fall into it.
  f.registry.commands[1].ready = []() -> std::string { throw std::bad_alloc(); };
  reply = f.Call("draw_pixel");
  EXPECT_EQ(ServerFixture::Text(reply), "Title of draw.pixel needed more memory than there is free, so it stopped.");
  EXPECT_TRUE(ServerFixture::IsError(reply));
  EXPECT_EQ(f.steps, (std::vector<std::string>{"begin AI: Title of draw.pixel", "end"}));
  // Looking at the picture likewise.
  f.hasPicture = true;
  // Replaces the server's callback itself, since the fixture's own only answers a pointer or null.
  // The sentence names the viewing call by its own title, not that of the command that failed
  // before.
  f.server.picture = []() -> const Document* { throw std::bad_alloc(); };
  EXPECT_EQ(ServerFixture::Text(f.Call("picture_view")),
            "Look at the picture needed more memory than there is free, so it stopped.");
}

TEST(McpServer, PictureViewScalesAndEncodes) {
  struct Case {
    const char* arguments;
    int width;
  };
  // The picture is 64 wide, so the width tells the factor used. No scale gives 4 times; 0 and -4
  // are raised to 1; 2.9 is cut to 2. 99 is held at 16, giving 1024, although the 2048 bound alone
  // would have left room for 32.
  const Case cases[] = {{"{}", 256}, {R"({"scale":0})", 64}, {R"({"scale":-4})", 64},
                        {R"({"scale":99})", 1024}, {R"({"scale":"4"})", 256}, {R"({"scale":2.9})", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ServerFixture f;
    const json::Value reply = f.Call("picture_view", c.arguments);
    ASSERT_FALSE(ServerFixture::IsError(reply)) << ServerFixture::Text(reply);
    const auto& content = reply.Find("result")->Find("content")->items;
    // The caption comes first and the image second.
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[1].GetString("mimeType", ""), "image/png");
    const std::string caption = content[0].GetString("text", "");
    if (c.width == 64) {
      EXPECT_EQ(caption, "The picture: 64 x 64 pixels, shown actual size.");
    } else {
      EXPECT_EQ(caption, "The picture: 64 x 64 pixels, shown " + std::to_string(c.width / 64) + " times bigger (" +
                             std::to_string(c.width) + " x " + std::to_string(c.width) + ").");
    }
  }
  ServerFixture f;
  // No picture is answered as a tool result with a sentence, not as a JSON-RPC error; Text would
  // otherwise show its "<error" mark.
  f.hasPicture = false;
  EXPECT_EQ(ServerFixture::Text(f.Call("picture_view")), "There's no picture open (or the active tab is a map).");
}

TEST(McpServer, ScaledPngSizes) {
  struct Case {
    int w, h, scale, pngW, pngH;
  };
  // Here 0 lets ScaledPng choose: 4 times for 64 x 64, 3 for 100 x 50, 1 for 320 x 200. Asking 16
  // for a width of 320 is cut to 6, since 6 x 320 = 1920 fits in 2048 and 7 x 320 = 2240 doesn't.
  // A width of 3000 is past the bound already and stays at actual size, because this function's
  // factor doesn't go below 1 here.
  const Case cases[] = {{64, 64, 0, 256, 256}, {100, 50, 0, 300, 150}, {320, 200, 0, 320, 200},
                        {320, 200, 16, 1920, 1200}, {3000, 10, 5, 3000, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto picture = testing::BlankPicture(c.w, c.h, 16);
    std::vector<uint8_t> png;
    std::string error;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(picture->ScaledPng(c.scale, Server::kPictureBound, png, error, w, h)) << error;
    EXPECT_EQ(w, c.pngW);
    EXPECT_EQ(h, c.pngH);
    // The PNG's own header: the size, 8 bits, colour type 6.
    ASSERT_GT(png.size(), 26u);
    // The signature, the chunk length and the chunk type take 16 bytes, so the width starts at
    // byte 16, highest byte first: 300 is stored as 0, 0, 1, 44, and 1 x 256 + 44 = 300.
    EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), c.pngW);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
  }
}

// pngcheck judges the PNG, and PIL reads the pixels back: each picture pixel
// an f x f square of its colour.
TEST(McpServer, PictureViewPngPassesOutsideChecks) {
  auto picture = testing::BlankPicture(4, 3, 16);
  picture->palettes[0].colours[5] = Rgb{200, 10, 30};
  // Pixels lie row by row, so 1 * 4 + 2 is column 2 of row 1 in a picture 4 wide. At 3 times it
  // must cover x 6 to 8 and y 3 to 5 of the 12 x 9 image, the ranges the script checks.
  picture->layers[0].pixels[size_t(1 * 4 + 2)] = 5;
  std::vector<uint8_t> png;
  std::string error;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(picture->ScaledPng(3, 2048, png, error, w, h));
  const auto path = std::filesystem::temp_directory_path() / "quorel_scaled_png_test.png";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the programs below open it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  // A program that isn't installed also gives a non-zero status, so this test needs pngcheck, and
  // python3 with PIL, on the machine.
  EXPECT_EQ(std::system(("pngcheck -q " + path.string() + " >/dev/null").c_str()), 0);
  // The pixel at (5,3) lies just left of the square and must differ, which catches a square that
  // is shifted, too wide or blurred at its edge.
  const std::string script = "/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + path.string() +
                             "'); assert im.mode=='RGBA' and im.size==(12,9), im; "
                             "assert all(im.getpixel((x,y))==(200,10,30,255) for x in range(6,9) for y in range(3,6)); "
                             "assert im.getpixel((5,3))!=(200,10,30,255)\"";
  EXPECT_EQ(std::system(script.c_str()), 0);
  // The checks above are EXPECTs, which carry on after a failure, so the file is removed either
  // way.
  std::filesystem::remove(path);
}

TEST(McpServer, Base64) {
  // One, two and three bytes cover both paddings and none. The last case has bytes above 127,
  // which go wrong if chars are shifted as signed: ff fe fd splits into the six-bit values 63, 63,
  // 59, 61, written "//79".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Base64(in), out);
  }
}

// A view whose PNG would not fit in an answer is shown at a half, a quarter...
// of its size until it does, and the caption says so.
TEST(McpServer, PictureViewTooBigForAnAnswerIsShownSmaller) {
  ServerFixture f;
  // A fixed seed gives the same noise on each run; the unsigned arithmetic wraps by definition.
  uint32_t seed = 12345;
  for (uint8_t& p : f.picture->layers[0].pixels) {  // noise: no PNG makes it small
    seed = seed * 1103515245u + 12345u;
    // Takes the higher bits because the low ones of such a generator repeat after a few values.
    // The remainder keeps the index within 0 to 15.
    p = uint8_t((seed >> 16) % 16);
  }
  // Sixteen evenly spread colours need about 4 bits a pixel, so 64 x 64 takes some 2048 bytes, or
  // about 2730 as base64, which is over 2000. A 32 x 32 view has a quarter of the pixels and fits
  // after one halving.
  f.server.pictureBytes = 2000;
  const json::Value reply = f.Call("picture_view", R"({"scale":1})");
  EXPECT_EQ(ServerFixture::Text(reply), "The picture: 64 x 64 pixels, shown 2 times smaller (32 x 32) so that it fits in one answer.");
  const json::Value& image = reply.Find("result")->Find("content")->items[1];
  EXPECT_LE(image.GetString("data", "").size(), 2000u);
  // The lower bound keeps an empty or nearly empty image from passing as one that fits.
  EXPECT_GT(image.GetString("data", "").size(), 100u);
}

}  // namespace
}  // namespace qrl::mcp
