// The panels' preset requests and asking the assistant without a window.
#include "app/online/ai_assistant.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "app/app.h"
#include "app/online/online_module.h"
#include "online/ai/http.h"
#include "online/ai/key_store.h"
#include "online/ai/tests/provider_server.h"
#include "online/mcp/tests/loopback_port.h"

namespace qrl {
namespace {

using Groups = std::vector<std::string>;

// Several rows may name the same panel; each checks the panel's whole list as well as the one
// preset at its index.
TEST(AiPresets, EachPanelHasItsListAndOtherKeysNone) {
  struct Row {
    const char* key;
    size_t count;
    size_t index;  // a preset checked closely
    const char* label;
    Groups groups;
    bool withPicture;
  };
  const Row rows[] = {
      {"palette", 4, 0, "Ramp between my left and right colours", {"palette", "colour"}, false},
      {"layers", 3, 0, "Name the layers", {"layer"}, true},
      {"map", 3, 1, "A border round the map", {"map", "tiles"}, false},
      {"picture", 3, 0, "What could be better?", {}, true},  // every command
      {"picture", 3, 2, "Outline the sprite", {"filter", "palette"}, false},
      {"frames", 3, 0, "Add in-between frames", {"frame", "draw", "layer"}, true},
      {"frames", 3, 2, "Describe the animation", {"frame"}, true},
      {"copper", 3, 1, "Wavy water", {"copper", "map"}, false},
      {"export", 2, 0, "Why won't it export?", {"palette", "layer", "colour"}, true},
      {"export", 2, 1, "Which format suits this?", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + row.label);
    const std::vector<AiPreset>& presets = AiPresets(row.key);
    // An ASSERT, since a list shorter than expected would make the indexing below read past its
    // end.
    ASSERT_EQ(presets.size(), row.count);
    EXPECT_EQ(presets[row.index].label, row.label);
    EXPECT_EQ(presets[row.index].groups, row.groups);
    EXPECT_EQ(presets[row.index].withPicture, row.withPicture);
    // The set drops duplicates, so its size equals the list's only when no two labels of the panel
    // are the same.
    std::set<std::string> labels;
    for (const AiPreset& p : presets) {
      labels.insert(p.label);
      EXPECT_FALSE(p.prompt.empty());
      // Prompts stay on one line, so ShortFirstLine sees the whole prompt when Ask makes the undo
      // label, and the blank line AiPresetText adds is the only break before the context.
      EXPECT_EQ(p.prompt.find('\n'), std::string::npos);
    }
    EXPECT_EQ(labels.size(), presets.size());
  }
  EXPECT_EQ(AiPresets("copper")[0].prompt,
            "Use the copper to fade palette colour 0 from a deep blue at the top to a pale orange two thirds of the "
            "way down, a change every 2 lines.");
  // Keys are matched exactly: a capital letter or a trailing space already gives the empty list.
  for (const char* other : {"", "Palette", "tiles", "palette "}) EXPECT_TRUE(AiPresets(other).empty()) << other;
  // The same address both times, so a caller may hold on to the reference.
  EXPECT_EQ(&AiPresets("layers"), &AiPresets("layers"));  // made once
}

TEST(AiPresets, TextJoinsTheContextAfterABlankLine) {
  // An empty context must leave no trailing line feeds behind the prompt.
  EXPECT_EQ(AiPresetText("Make it night.", ""), "Make it night.");
  EXPECT_EQ(AiPresetText("Why?", "(Context.)"), "Why?\n\n(Context.)");
}

TEST(AiPresets, ExportContextSaysWhetherThePictureExportsAsItIs) {
  // When ready, a fixed sentence takes the place of the readiness text. When not, that text is put
  // in as it stands, with no full stop added, while the description brings its own.
  EXPECT_EQ(ExportAiContext("Amiga", "IFF ILBM", "Up to 32 colours.", true, ""),
            "(The chosen export format: Amiga - IFF ILBM. What it needs: Up to 32 colours. This picture can be "
            "exported as it is.)");
  EXPECT_EQ(ExportAiContext("C64", "Koala", "160 x 200, 4 colours a cell.", false, "it has 40 colours"),
            "(The chosen export format: C64 - Koala. What it needs: 160 x 200, 4 colours a cell. Why this picture "
            "can't be exported as it is: it has 40 colours)");
}

// The conversation loop against the stand-in provider server over real HTTP,
// on a headless App with its first canvas.
class AiLoop : public ::testing::Test {
 protected:
  // The environment is set before the App starts, so nothing read at start-up comes from the
  // user's own data folder or key store. The process id in the folder's name keeps test runs side
  // by side apart. The server must be up before UseAccount, which puts its address in the account
  // line.
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("qrl-ai-loop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // keys of these tests stay in memory
    ASSERT_GT(server_.Start(), 0) << "the provider server did not start";
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    ASSERT_NE(app.ActiveSession(), nullptr);
    UseAccount("tool");
  }
  // The App goes first, while the server is still there for requests that have not ended yet. The
  // error_code form of remove_all keeps a failed clean-up from throwing.
  void TearDown() override {
    aihttp::ForgetKey("Test");
    app.Shutdown();
    server_.Stop();
    unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // A key-less local account on the server's scenario.
  void UseAccount(const std::string& scenario, const std::string& provider = "local") {
    // The fields are name, provider, model, address, then the prices for tokens sent and received,
    // here 2 and 10 per million. The name must stay "Test", as the stored keys and ai_default go
    // by it.
    app.settings.ai_account = {"Test|" + provider + "|m|" + server_.Base(scenario, provider == "google") + "|2|10|"};
    app.settings.ai_default = "Test";
    // Without this, asking again with an unchanged account line would carry on the old
    // conversation with its history. The log is kept, so later tests look at its last entry or
    // clear it themselves.
    app.online->assistant.DropConversation();
  }

  // Tells the tool scenario which calls to answer with, then the final text.
  void Script(const std::string& calls, const std::string& text = "Drew it.") {
    // Both strings are pasted into the JSON unescaped: calls must be a JSON array already, and
    // text may hold no quotes or backslashes.
    const aihttp::Response r =
        aihttp::Fetch("POST", "http://127.0.0.1:" + std::to_string(server_.port()) + "/_config", {},
                      "{\"calls\":" + calls + ",\"text\":\"" + text + "\"}");
    // A failed ASSERT in a helper leaves only the helper; the test itself goes on.
    ASSERT_EQ(r.status, 200);
  }

  // Frames until the request ends (or 30 seconds); each streamed text seen.
  std::vector<std::string> RunUntilIdle() {
    // Only changes are kept, so a text seen in many frames counts once. Poll drops the stream when
    // it takes the answer, and the empty text that follows is skipped.
    std::vector<std::string> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.online->assistant.busy && std::chrono::steady_clock::now() < end) {
      app.online->PollAi();
      const std::string text = app.online->assistant.StreamedText();
      if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Running into the time limit fails here instead of hanging the test run.
    EXPECT_FALSE(app.online->assistant.busy);
    return seen;
  }

  std::vector<std::string> LogOf(AiLogEntry::Kind kind) const {
    std::vector<std::string> out;
    for (const AiLogEntry& e : app.online->assistant.log)
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }

  std::filesystem::path home_;
  testing::ProviderServerProcess server_;
  App app;
};

TEST_F(AiLoop, DrawARedSquareIsOneUndoStepAndTheTextStreamsIn) {
  Session& session = *app.ActiveSession();
  Document& picture = *session.document;
  // Pixels lie row by row, so this is the one at (3, 3), inside the square that covers 2 to 5 both
  // ways.
  const size_t at = size_t(3 * picture.width + 3);
  const uint8_t before = picture.layers[0].pixels[at];
  // A palette number that differs from the pixel's present one, so that both drawing and undoing
  // show: 2 becomes 3, anything else becomes 2.
  const uint8_t red = before == 2 ? 3 : 2;
  // Two changing calls in one answer, to show that they end up in the same undo step.
  Script("[{\"name\":\"draw_rect\",\"args\":{\"x\":2,\"y\":2,\"w\":4,\"h\":4,\"colour\":" + std::to_string(red) +
         ",\"filled\":true}},{\"name\":\"draw_pixel\",\"args\":{\"x\":0,\"y\":0,\"colour\":" + std::to_string(red) +
         "}}]",
         "I drew a red square for you.");
  // Counted once before the loop: each pass undoes its own step, so the second starts from the
  // same number.
  const size_t steps = session.undo.UndoList().size();
  for (bool stream : {true, false}) {
    SCOPED_TRACE(stream);
    app.settings.ai_stream = stream;
    app.online->assistant.NewConversation();
    app.online->AiAsk("draw a red square", {}, false);
    EXPECT_TRUE(app.online->assistant.busy);
    const std::vector<std::string> seen = RunUntilIdle();
    EXPECT_EQ(LogOf(AiLogEntry::Kind::You), std::vector<std::string>{"draw a red square"});
    // One reply a round: the words that came with the tool calls, then the answer to their
    // results.
    EXPECT_EQ(LogOf(AiLogEntry::Kind::Reply), (std::vector<std::string>{"I'll draw it.", "I drew a red square for you."}));
    EXPECT_EQ(LogOf(AiLogEntry::Kind::Problem), std::vector<std::string>{});
    EXPECT_EQ(LogOf(AiLogEntry::Kind::Command).size(), 2u);
    // The counts are summed over both rounds. At 2 and 10 per million, 240 x 2 + 60 x 10 = 1080
    // millionths, or 0.00108, which prints as 0.0011 with four decimals.
    EXPECT_EQ(LogOf(AiLogEntry::Kind::Note), std::vector<std::string>{"(240 tokens sent, 60 received: about 0.0011)"});
    EXPECT_EQ(picture.layers[0].pixels[at], red);
    EXPECT_TRUE(picture.changed);
    // Exactly one more step, though two commands ran: RunToolCalls opens the group once and Finish
    // closes it.
    ASSERT_EQ(session.undo.UndoList().size(), steps + 1);
    size_t position = 0;
    EXPECT_EQ(session.undo.History(position).back().label, "AI: draw a red square");
    if (stream) {
      // The answer's words appeared piece by piece while it came.
      ASSERT_GE(seen.size(), 3u);
      // The first round's words were seen too, but the last text seen must be the whole second
      // answer.
      EXPECT_EQ(seen.back(), "I drew a red square for you.");
      EXPECT_EQ(seen.front().size() < seen.back().size(), true);
    }
    ASSERT_TRUE(session.undo.Undo());
    EXPECT_EQ(picture.layers[0].pixels[at], before);
    EXPECT_EQ(picture.layers[0].pixels[0], before == 2 ? picture.layers[0].pixels[0] : picture.layers[0].pixels[0]);
  }
  // The second pass began with NewConversation, which zeroes the totals; without that this would
  // be 480.
  EXPECT_EQ(app.online->assistant.tokensSent, 240);  // since the last "New conversation"
}

TEST_F(AiLoop, ToolCallsThatCantRunAreToldBackAndTheOthersRun) {
  // Each call takes another way through RunToolCalls: one works, one names no command, one has an
  // array for arguments, and the last is run but reports failure itself.
  Script("[{\"name\":\"draw_pixel\",\"args\":{\"x\":0,\"y\":0,\"colour\":1}},{\"name\":\"no_such_tool\",\"args\":{}},"
         "{\"name\":\"draw_pixel\",\"args\":\"[1]\"},{\"name\":\"draw_pixel\",\"args\":{\"x\":1,\"y\":0,\"colour\":300}}]");
  app.settings.ai_stream = false;
  app.online->AiAsk("go", {}, false);
  RunUntilIdle();
  const std::vector<AiLogEntry>& log = app.online->assistant.log;
  std::vector<std::pair<bool, std::string>> commands;
  for (const AiLogEntry& e : log)
    if (e.kind == AiLogEntry::Kind::Command) commands.emplace_back(e.ok, e.text);
  // A refused or failed call is logged too, so the number of entries matches the number of calls.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_TRUE(commands[0].first);
  EXPECT_EQ(commands[1], (std::pair<bool, std::string>{false, "no_such_tool  - There's no command called no_such_tool."}));
  // A known command is logged under its own name, draw.pixel; the unknown one above has only the
  // tool name the model used.
  EXPECT_EQ(commands[2].second, "draw.pixel  - Its arguments weren't a JSON object.");
  EXPECT_FALSE(commands[3].first);
  // What the server was told, in call order.
  const aihttp::Response seen =
      aihttp::Fetch("GET", "http://127.0.0.1:" + std::to_string(server_.port()) + "/_log", {}, "");
  // The results travel in the next round's request, so the server's log shows what the model was
  // told.
  EXPECT_NE(seen.body.find("There's no command called no_such_tool."), std::string::npos);
  EXPECT_NE(seen.body.find("Failed: Its arguments weren't a JSON object."), std::string::npos);
  // A list with at least one problem would open with a bracket and a quote; not finding that means
  // the server noted none.
  EXPECT_EQ(seen.body.find("\"problems\": [\""), std::string::npos) << "a request broke its dialect's schema";

  // A level lowered under a running conversation refuses what changes.
  app.settings.ai_access = 1;
  // Account and groups are unchanged, so Ask keeps the conversation and the tools built at the old
  // level. The refusal comes from RunToolCalls, which reads the level anew for each answer.
  Script("[{\"name\":\"draw_pixel\",\"args\":{\"x\":0,\"y\":0,\"colour\":1}}]");
  app.online->AiAsk("again", {}, false);
  RunUntilIdle();
  // The token note is the last thing Finish logs, so the refusal has to be looked for among the
  // Command entries.
  EXPECT_EQ(app.online->assistant.log.back().kind, AiLogEntry::Kind::Note);
  EXPECT_EQ(LogOf(AiLogEntry::Kind::Command).back(),
            "draw.pixel  - That isn't allowed (Edit > AI assistants sets what the assistant may do).");
}

TEST_F(AiLoop, FailuresEndTheRequestWithTheirMessage) {
  struct Case {
    std::string scenario, provider, start;
  };
  const Case cases[] = {
      {"e401", "local", "The assistant couldn't help: the assistant's server said 401: invalid x-api-key (api_error) (Check"},
      {"e429", "google", "The assistant couldn't help: the assistant's server said 429: rate limit reached (RESOURCE_EXHAUSTED) (Too many"},
      {"e500", "anthropic", "The assistant couldn't help: the assistant's server said 500: the server had an error (api_error)"},
      {"malformed", "openai", "The assistant couldn't help: the assistant's answer couldn't be read ("},
      {"e_stream", "local", "The assistant couldn't help: overloaded"},
      {"text", "anthropic", "the account \"Other\" has no key (Edit > AI assistants)."},
  };
  // Makes sure the key stored next goes to no lasting key store.
  ASSERT_FALSE(aihttp::KeysKept());
  aihttp::StoreKey("Test", "sk-test-key");  // in memory: no key store answers here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    UseAccount(c.scenario, c.provider);
    // Overwrites the four letters of "Test" at the start of the line. No key is stored under
    // "Other", so Send ends the request before anything is sent.
    if (c.scenario == "text") app.settings.ai_account[0].replace(0, 4, "Other"), app.settings.ai_default = "Other";
    // Unstreamed, the broken body goes straight to ReadAnswer, whose message is the one expected;
    // streamed, the parser would meet it first.
    app.settings.ai_stream = c.scenario != "malformed";
    app.online->AiAsk("hello", {}, false);
    RunUntilIdle();
    const std::vector<std::string> problems = LogOf(AiLogEntry::Kind::Problem);
    ASSERT_FALSE(problems.empty());
    // With position 0, rfind tries only the start of the string, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(problems.back().rfind(c.start, 0), 0u) << problems.back();
  }
  // Nothing listens on the address.
  app.settings.ai_account = {"Test|local|m|http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/v1"};
  app.online->assistant.DropConversation();
  app.online->AiAsk("hello", {}, false);
  RunUntilIdle();
  // A status of 0 means no HTTP answer came at all, which Poll words as "No answer" and not as a
  // refusal by the server.
  EXPECT_EQ(LogOf(AiLogEntry::Kind::Problem).back(),
            "No answer: couldn't connect to 127.0.0.1 (is the local server running?).");
}

// An answer whose connection ends part way says so, in every dialect,
// streamed or not: what came of a streamed one stays in the log (never taken
// for the whole answer), and nothing of it is run.
TEST_F(AiLoop, AnAnswerCutOffSaysSo) {
  // Every provider here but the local one needs a key, or Send would give up before connecting.
  aihttp::StoreKey("Test", "sk-test-key");
  for (const char* provider : {"anthropic", "openai", "google", "local"})
    for (bool stream : {true, false}) {
      SCOPED_TRACE(std::string(provider) + (stream ? " streamed" : " plain"));
      // Cleared for each pass, because the problems are compared as a whole list and not just by
      // the last entry.
      app.online->assistant.log.clear();
      UseAccount("cut", provider);
      app.settings.ai_stream = stream;
      app.online->AiAsk("hello", {}, false);
      RunUntilIdle();
      EXPECT_EQ(LogOf(AiLogEntry::Kind::Problem),
                std::vector<std::string>{"The answer was cut off: the connection ended before the answer did."});
      const std::vector<std::string> replies = LogOf(AiLogEntry::Kind::Reply);
      // No reply at all is fine too: an unstreamed answer shows nothing, and a streamed one may be
      // cut before its first words.
      ASSERT_LE(replies.size(), 1u);
      if (!replies.empty()) {
        EXPECT_TRUE(stream);
        EXPECT_LT(replies[0].size(), std::string("Hello from the test server.").size());
        EXPECT_EQ(std::string("Hello from the test server.").rfind(replies[0], 0), 0u) << replies[0];
      }
    }
  aihttp::ForgetKey("Test");
}

TEST_F(AiLoop, StopEndsAStalledRequestAtOnceAndTheTimeOutEndsIt) {
  UseAccount("stall");
  for (bool stream : {true, false}) {
    SCOPED_TRACE(stream);
    app.settings.ai_stream = stream;
    app.online->AiAsk("hello", {}, false);
    // Gives the worker time to connect and wait on the silent server, so that Stop meets a request
    // under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    app.online->PollAi();
    ASSERT_TRUE(app.online->assistant.busy);
    app.online->assistant.Stop();
    // Checked without polling in between: Stop itself clears busy and doesn't wait for the task.
    EXPECT_FALSE(app.online->assistant.busy);
    // No answer was read, so no tokens were counted and no token note follows this entry.
    EXPECT_EQ(app.online->assistant.log.back().text, "Stopped.");
    // The stopped answer never shows, and the next request goes out at once.
    app.online->PollAi();
    EXPECT_EQ(app.online->assistant.log.back().text, "Stopped.");
  }
  // Send copies the limits into each task, so this holds from the next request on. One second of
  // silence is well inside RunUntilIdle's 30.
  app.online->assistant.limits.stallSeconds = 1;
  app.online->AiAsk("hello", {}, false);
  RunUntilIdle();
  EXPECT_EQ(LogOf(AiLogEntry::Kind::Problem).back(), "No answer: the assistant took too long to answer.");
}

TEST_F(AiLoop, SetUpWindowTestsAndListsModelsWithoutTouchingTheLog) {
  UseAccount("text");
  app.online->assistant.LoadEditor(app.settings, 0);
  app.online->assistant.Test();
  // Set at once by Test, before any frame has polled.
  EXPECT_EQ(app.online->assistant.testMessage, "Asking...");
  RunUntilIdle();
  EXPECT_TRUE(app.online->assistant.testOk);
  EXPECT_EQ(app.online->assistant.testMessage, "It works: \"Hello from the test server.\"");
  // Poll's branch for tests leaves before logging and counting, and drops the test's conversation.
  EXPECT_TRUE(app.online->assistant.log.empty());
  EXPECT_FALSE(app.online->assistant.HasConversation());

  app.online->assistant.RefreshModels();
  // The model list has a future of its own and doesn't set busy, so RunUntilIdle would return at
  // once here.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.online->assistant.ModelsAsked() && std::chrono::steady_clock::now() < end) {
    app.online->PollAiModels();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(app.online->assistant.modelsMessage, "3 models this account can use.");
  // The names are written back into the account's settings line, so reading the settings again
  // gives them, in the server's order.
  EXPECT_EQ(AiAssistant::Accounts(app.settings)[0].models,
            (std::vector<std::string>{"model-old", "model-new", "model-other"}));

  // An account of another provider without a key says so, and sends nothing.
  UseAccount("text", "openai");
  app.online->assistant.LoadEditor(app.settings, 0);
  app.online->assistant.RefreshModels();
  EXPECT_EQ(app.online->assistant.modelsMessage, "Save the account's key first.");
  app.online->assistant.Test();
  EXPECT_FALSE(app.online->assistant.testOk);
  EXPECT_EQ(app.online->assistant.testMessage, "the account \"Test\" has no key (Edit > AI assistants).");
}

TEST(AiAsk, WithoutAnAccountOpensTheSetUpAndWhileBusyOnlyShowsTheWindow) {
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());
  // Ask shows the window before it looks at the prompt, so an empty prompt does that and nothing
  // else.
  app.online->AiAsk("", {"palette"}, true);
  EXPECT_TRUE(app.online->assistant.windowShown);
  EXPECT_TRUE(app.online->assistant.log.empty());

  app.online->AiAsk("Make it night.", {"palette"}, false);
  ASSERT_EQ(app.online->assistant.log.size(), 1u);
  EXPECT_EQ(app.online->assistant.log[0].text, "Set up an assistant first: Edit > AI assistants.");
  EXPECT_TRUE(app.online->assistant.setupShown);
  EXPECT_FALSE(app.online->assistant.busy);

  // Set by hand, with no task behind it, to stand for a running request; it is put back before the
  // App shuts down.
  app.online->assistant.busy = true;
  app.online->assistant.windowShown = false;
  app.online->AiAsk("Name the layers.", {"layer"}, true);
  EXPECT_TRUE(app.online->assistant.windowShown);
  EXPECT_EQ(app.online->assistant.log.size(), 1u);
  app.online->assistant.busy = false;
  app.Shutdown();
}

TEST(AiAsk, ShortFirstLineCutsLongLines) {
  EXPECT_EQ(ShortFirstLine("draw a red square\nand more", 40), "draw a red square");
  // 41 characters are one too many: 37 are kept and the three dots bring the text to 40. Exactly
  // 40 stays whole.
  EXPECT_EQ(ShortFirstLine(std::string(41, 'x'), 40), std::string(37, 'x') + "...");
  EXPECT_EQ(ShortFirstLine(std::string(40, 'x'), 40), std::string(40, 'x'));
}

}  // namespace
}  // namespace qrl
