// The assistant's requests against a stand-in for each provider
// (online/ai/tests/provider_server.py), over real HTTP on 127.0.0.1. The
// server checks every request body against its dialect's schema and answers
// 400 with the reason when one breaks it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "online/ai/conversation.h"
#include "online/ai/http.h"
#include "online/ai/stream.h"
#include "online/ai/tests/provider_server.h"
#include "online/mcp/tests/loopback_port.h"

namespace qrl::ai {
namespace {

// One server process serves the whole suite. Acc puts a scenario's name into the account's
// address, so a test chooses how the server behaves by the address alone. Send then takes the turn
// through the conversation, the HTTP client and, when streaming, the StreamParser.
class ProviderServer : public ::testing::Test {
 protected:
  // The port is kept beside the server for the tests that build a URL by hand instead of through
  // Base.
  static void SetUpTestSuite() {
    server_ = new testing::ProviderServerProcess;
    port_ = server_->Start();
    ASSERT_GT(port_, 0) << "the provider server did not start";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Only Google is asked for with the flag set; the other three dialects share one form of base.
  static std::string Base(const std::string& scenario, Provider provider) {
    return server_->Base(scenario, provider == Provider::Google);
  }

  // Two commands are enough for the schemas: one with a required whole number and an optional
  // colour that has a default, and one without parameters that is flagged as changing nothing.
  static std::vector<Tool> Tools() {
    std::vector<cmd::Command> commands{
        cmd::MakeCommand("draw.rect", "Draw a rectangle", "Draws one.",
                         {cmd::MakeRequiredParam("x", cmd::ParamType::WholeNumber, "Left."),
                          cmd::Param("colour", cmd::ParamType::Colour, "Its colour.", "#000000")},
                         [](const cmd::Args&) { return cmd::Result::Ok(); }),
        cmd::MakeCommand("info.picture", "About the picture", "Tells.", {},
                         [](const cmd::Args&) { return cmd::Result::Ok(); }, {}, cmd::Flags::ChangesNothing)};
    return BuildTools(commands, {}, mcp::Access::EditPictures);
  }

  // For a plain request, body is the response's own body. For a stream it is what
  // StreamParser::Finish rebuilt, or empty with the reason in streamError. A stream answered with
  // an error status keeps the raw body, because the parser is never asked then.
  struct Turn {
    aihttp::Response response;
    std::string body;  // the non-streamed body (rebuilt from a stream)
    std::string streamError;
  };

  // Sends the conversation's next turn and reads it as the assistant does.
  static Turn Send(Conversation& c, bool stream, std::shared_ptr<std::atomic<bool>> stop = nullptr,
                   aihttp::Limits limits = {}) {
    Request request = c.BuildRequest(stream);
    // An account holds no key, so the key header is added here, after the conversation has built
    // its own headers.
    request.headers.push_back(AuthHeader(c.account().provider, "sk-test-key"));
    Turn turn;
    StreamParser parser(c.account().provider);
    std::mutex lock;
    aihttp::ChunkFn chunk;
    // A plain request leaves chunk empty, and its answer is then read from the response's body
    // alone. The lambda holds the parser and the lock by reference, so both have to outlive the
    // Fetch call.
    if (stream)
      chunk = [&](int32_t status, const char* bytes, size_t n) {
        // The body of an error status is no event stream. Feeding it would have the parser look
        // for events in an error message, so it is left for ReadAnswer to take from the response.
        if (status < 200 || status > 299) return;
        // StreamParser does no locking itself; the lock lets only one Feed run at a time, whatever
        // thread the client calls back on.
        std::lock_guard<std::mutex> hold(lock);
        parser.Feed(std::string_view(bytes, n));
      };
    turn.response = aihttp::Fetch("POST", request.url, request.headers, request.body, stop, chunk, limits);
    turn.body = turn.response.body;
    // The order of the conditions matters: Finish clears the body it is given, so it may only run
    // for a stream with a 2xx status. Otherwise the provider's error message would be lost here.
    if (stream && turn.response.status >= 200 && turn.response.status <= 299 &&
        !parser.Finish(turn.body, turn.streamError))
      turn.body.clear();
    return turn;
  }

  // The model stays empty, which stands for the provider's default, and the prices stay 0.
  static Account Acc(Provider provider, const std::string& scenario) {
    Account a;
    a.name = "t";
    a.provider = provider;
    a.address = Base(scenario, provider);
    return a;
  }

  static inline testing::ProviderServerProcess* server_ = nullptr;
  static inline int port_ = 0;
};

// The tests that cover every dialect loop over this list. A new Provider value is not tested until
// it is added here.
constexpr Provider kProviders[] = {Provider::Anthropic, Provider::OpenAi, Provider::Google, Provider::Local};

// Four providers, two modes and six scenarios make 48 rounds, less the four plain "malformed"
// ones. The expected values don't depend on provider or mode, which is what shows that a rebuilt
// stream reads like a plain body.
TEST_F(ProviderServer, EachDialectPlainAndStreamedGivesTheSameAnswer) {
  for (Provider provider : kProviders)
    for (bool stream : {false, true})
      for (const char* scenario : {"text", "thinking", "split", "malformed", "plain", "key"}) {
        // The stream parser only counts an event that isn't JSON and goes on, so an answer can
        // still come out of such a stream. A plain body that can't be read has no answer; that
        // case has its own test below.
        if (std::string(scenario) == "malformed" && !stream) continue;
        SCOPED_TRACE(ProviderId(provider) + (stream ? " streamed " : " plain ") + scenario);
        Conversation c(Acc(provider, scenario), Tools(), "Be brief.", 4096);
        // The picture is only the first four bytes of the PNG signature, so nothing on the way may
        // need to decode it. The hex escape ends after 89 because P is no hex digit.
        c.AddUserMessage("Hello?", "\x89PNG");
        const Turn turn = Send(c, stream);
        ASSERT_EQ(turn.response.status, 200) << turn.response.body << turn.response.error;
        ASSERT_TRUE(turn.streamError.empty()) << turn.streamError;
        Answer answer;
        std::string error;
        ASSERT_TRUE(c.ReadAnswer(uint32_t(turn.response.status), turn.body, answer, error)) << error;
        // The comparison is exact, so the thinking itself must not leak into the answer's text.
        const std::string expected = std::string(scenario) == "thinking" ? "Thought it over." : "Hello from the test server.";
        EXPECT_EQ(answer.text, expected);
        EXPECT_TRUE(answer.toolCalls.empty());
        // Each dialect names its token counts differently and streams them in different events;
        // all of them have to end in these two counters.
        EXPECT_EQ(answer.tokensSent, 120);
        EXPECT_EQ(answer.tokensReceived, 30);
        // The answer's turn goes back to the provider in the next request,
        // and the server's schema still accepts it.
        c.AddUserMessage("And again?", "");
        const Turn again = Send(c, false);
        EXPECT_EQ(again.response.status, 200) << again.response.body;
      }
}

TEST_F(ProviderServer, ToolCallsComeBackAndTheirResultsAreAccepted) {
  const std::string config = R"({"calls":[{"name":"draw_rect","args":{"x":3,"colour":"#ff0000"}},)"
                             R"({"name":"no_such_tool","args":{}}],"text":"Drew it."})";
  // Posted once, before the loops: all eight rounds below get these two calls and then the closing
  // text. The second call names a tool that Tools() doesn't offer.
  ASSERT_EQ(aihttp::Fetch("POST", "http://127.0.0.1:" + std::to_string(port_) + "/_config", {}, config).status, 200);
  for (Provider provider : kProviders)
    for (bool stream : {false, true}) {
      SCOPED_TRACE(ProviderId(provider) + (stream ? " streamed" : " plain"));
      Conversation c(Acc(provider, "tool"), Tools(), "Be brief.", 4096);
      c.AddUserMessage("draw a red square", "");
      Turn turn = Send(c, stream);
      Answer answer;
      std::string error;
      ASSERT_TRUE(c.ReadAnswer(uint32_t(turn.response.status), turn.body, answer, error)) << error << turn.body;
      // An ASSERT, because the lines below index both calls.
      ASSERT_EQ(answer.toolCalls.size(), 2u);
      // On the wire the tool is draw_rect; reading the answer maps it back to the command's dotted
      // name.
      EXPECT_EQ(answer.toolCalls[0].commandName, "draw.rect");
      cmd::ArgMap args;
      ASSERT_TRUE(ParseToolArgs(answer.toolCalls[0].arguments, args));
      // Arguments arrive as texts: the JSON number 3 becomes "3".
      EXPECT_EQ(args, (cmd::ArgMap{{"colour", "#ff0000"}, {"x", "3"}}));
      // A tool nobody offered is not an error of the whole answer. Its command name is empty,
      // while toolName still holds what the model wrote, as the result below needs it.
      EXPECT_EQ(answer.toolCalls[1].commandName, "");
      // Each result repeats its call's id and tool name, and the unknown tool gets one too, marked
      // as failed. The Messages API refuses a conversation in which a tool_use has no matching
      // tool_result.
      c.AddToolResults({{answer.toolCalls[0].callId, answer.toolCalls[0].toolName, true, "Drew a rectangle."},
                        {answer.toolCalls[1].callId, answer.toolCalls[1].toolName, false,
                         "There's no command called no_such_tool."}},
                       "\x89PNG picture");
      turn = Send(c, stream);
      // The same Answer object is read into again, so the empty toolCalls below also shows that
      // the first turn's calls don't linger.
      ASSERT_TRUE(c.ReadAnswer(uint32_t(turn.response.status), turn.body, answer, error)) << error << turn.body;
      EXPECT_EQ(answer.text, "Drew it.");
      EXPECT_TRUE(answer.toolCalls.empty());
    }
}

TEST_F(ProviderServer, ErrorStatusesCarryTheProvidersMessage) {
  struct Case {
    const char* scenario;
    const char* ending;
  };
  // The number after the "e" is the status the server answers with; the test takes it from
  // c.scenario + 1, so "e429" gives 429. An empty ending means that no advice is expected after
  // the message.
  const Case cases[] = {
      {"e401", " (Check the account's key in Edit > AI assistants.)"},
      {"e403", " (Check the account's key in Edit > AI assistants.)"},
      {"e429", " (Too many requests, or out of credit: try again in a moment.)"},
      {"e500", ""},
  };
  for (Provider provider : kProviders)
    for (bool stream : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(ProviderId(provider) + " " + c.scenario + (stream ? " streamed" : ""));
        Conversation conversation(Acc(provider, c.scenario), {}, "s", 0);
        conversation.AddUserMessage("hi", "");
        const Turn turn = Send(conversation, stream);
        EXPECT_EQ(turn.response.status, std::atoi(c.scenario + 1));
        // This error is for transport failures. A status such as 401 is a complete HTTP answer,
        // and its message comes out of ReadAnswer instead.
        EXPECT_TRUE(turn.response.error.empty());
        Answer answer;
        std::string error;
        EXPECT_FALSE(conversation.ReadAnswer(uint32_t(turn.response.status), turn.body, answer, error));
        const std::string start = "the assistant's server said " + std::string(c.scenario + 1) + ": ";
        // rfind with position 0 can only match at the very start, so this tests for a prefix
        // without searching the whole text.
        EXPECT_EQ(error.rfind(start, 0), 0u) << error;
        // An empty ending would be found in any text, so the 500 case looks for the server's own
        // message instead.
        EXPECT_NE(error.find(std::string(c.ending) == "" ? "the server had an error" : c.ending), std::string::npos)
            << error;
      }
}

TEST_F(ProviderServer, AMalformedPlainAnswerAndAnErrorInTheStreamAreReported) {
  Conversation c(Acc(Provider::Anthropic, "malformed"), {}, "s", 0);
  c.AddUserMessage("hi", "");
  Turn turn = Send(c, false);
  Answer answer;
  std::string error;
  EXPECT_FALSE(c.ReadAnswer(uint32_t(turn.response.status), turn.body, answer, error));
  // Only the start is compared; the detail in the parentheses comes from the JSON reader.
  EXPECT_EQ(error.rfind("the assistant's answer couldn't be read (", 0), 0u) << error;
  for (Provider provider : kProviders) {
    SCOPED_TRACE(ProviderId(provider));
    Conversation s(Acc(provider, "e_stream"), {}, "s", 0);
    s.AddUserMessage("hi", "");
    turn = Send(s, true);
    // Only Finish sets streamError, and Send calls it only for a 2xx status. So this error arrived
    // as an event inside a stream that had begun normally.
    EXPECT_EQ(turn.streamError, "overloaded");
  }
}

// The text alone is 50 << 20 = 52,428,800 bytes. When streamed, the framing around it counts
// toward the parser's kMostBytes as well, so that limit has to leave room for both.
TEST_F(ProviderServer, AFiftyMegabyteAnswerIsReadWithinItsBound) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream);
    Conversation c(Acc(Provider::Local, "big"), {}, "s", 0);
    c.AddUserMessage("hi", "");
    const Turn turn = Send(c, stream);
    Answer answer;
    std::string error;
    ASSERT_TRUE(c.ReadAnswer(uint32_t(turn.response.status), turn.body, answer, error)) << error;
    EXPECT_EQ(answer.text.size(), size_t(50) << 20);
  }
  aihttp::Limits small;
  small.mostBytes = 1 << 20;
  Conversation c(Acc(Provider::Local, "big"), {}, "s", 0);
  c.AddUserMessage("hi", "");
  // Fetch is called directly, without Send, because the raw body's size is what matters here and
  // not whether it can be read.
  const aihttp::Response cut = aihttp::Fetch("POST", c.EndpointUrl(), c.BuildRequest(false).headers,
                                             c.BuildRequest(false).body, nullptr, nullptr, small);
  EXPECT_EQ(cut.status, 200);
  // The body may pass the limit of 1,048,576 bytes by at most 65,536. The status stays 200
  // although the body was cut.
  EXPECT_LE(cut.body.size(), (size_t(1) << 20) + 16384 * 4);
}

TEST_F(ProviderServer, AStalledStreamEndsOnStopOrItsTimeOut) {
  for (bool stream : {true, false}) {
    SCOPED_TRACE(stream);
    Conversation c(Acc(Provider::Anthropic, "stall"), {}, "s", 0);
    c.AddUserMessage("hi", "");
    // The flag is shared, so it stays alive for both the thread that sets it and the request that
    // watches it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([stop] {
      // The wait lets the request get under way first, so the stop meets it while it is stalled
      // and not before it starts.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      stop->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const Turn turn = Send(c, stream, stop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A std::thread destroyed while still joinable ends the whole program, so it is joined before
    // the loop's scope closes.
    stopper.join();
    EXPECT_EQ(turn.response.status, 0);
    EXPECT_EQ(turn.response.error, "stopped.");
    // The stop comes after about half a second, which leaves some 2.5 seconds for the request to
    // notice it.
    EXPECT_LT(seconds, 3.0);

    aihttp::Limits quick;
    quick.stallSeconds = 1;
    // No stop flag this time: only the one-second stall limit can end the request.
    const Turn slow = Send(c, stream, nullptr, quick);
    EXPECT_EQ(slow.response.status, 0);
    EXPECT_EQ(slow.response.error, "the assistant took too long to answer.");
  }
}

TEST_F(ProviderServer, AKeyNeverGoesToPlainHttpElsewhere) {
  const std::vector<Header> key{{"X-Api-Key", "sk-test-key"}, {"Content-Type", "application/json"}};
  aihttp::Response r = aihttp::Fetch("POST", "http://example.com/v1/messages", key, "{}");
  EXPECT_EQ(r.status, 0);
  // The refusal has its own fixed text and status 0, which tells it apart from a server that
  // answered with an error.
  EXPECT_EQ(r.error, aihttp::kKeyRefused);
  // A redirect to another computer over plain http is not followed with the key.
  Conversation away(Acc(Provider::Anthropic, "redirect_away"), {}, "s", 0);
  away.AddUserMessage("hi", "");
  Turn turn = Send(away, false);
  EXPECT_EQ(turn.response.status, 0);
  EXPECT_EQ(turn.response.error, aihttp::kKeyRefused);
  // One on this computer is.
  Conversation here(Acc(Provider::Anthropic, "redirect_here"), {}, "s", 0);
  here.AddUserMessage("hi", "");
  turn = Send(here, false);
  EXPECT_EQ(turn.response.status, 200) << turn.response.error;
  // Without the right key the server refuses.
  r = aihttp::Fetch("POST", Base("key", Provider::Local) + "/chat/completions", {{"Content-Type", "application/json"}},
                    R"({"model":"m","messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}]})");
  // The body above keeps to the Chat Completions schema. A broken one would bring a 400 and hide
  // whether the missing key was noticed.
  EXPECT_EQ(r.status, 401);
}

TEST_F(ProviderServer, OverHttpsTheCertificateIsCheckedAndAKeyNeverFollowsDownToHttp) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qrl-ai-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string cert = (folder / "cert.pem").string(), key = (folder / "key.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                         "subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  testing::ProviderServerProcess tls;
  ASSERT_GT(tls.Start(60, cert, key), 0);
  // This conversation sends nothing; it only supplies an account, whose address is then pointed at
  // the TLS server.
  Conversation c(Acc(Provider::Anthropic, "text"), {}, "s", 0);
  Account account = c.account();
  account.address = tls.Base("text");
  Conversation secure(account, {}, "s", 0);
  secure.AddUserMessage("hi", "");
  aihttp::Limits trusted;
  // A self-signed certificate is its own authority, so the same file serves as the list of trusted
  // ones.
  trusted.caFile = cert;
  EXPECT_EQ(Send(secure, true, nullptr, trusted).response.status, 200);
  // Without the test's certificate authority the server isn't trusted.
  const Turn untrusted = Send(secure, false);
  EXPECT_EQ(untrusted.response.status, 0);
  EXPECT_EQ(untrusted.response.error.rfind("the request failed (", 0), 0u) << untrusted.response.error;
  // A redirect from https to plain http, even on this computer, keeps the key back.
  account.address = tls.Base("redirect_plain");
  Conversation down(account, {}, "s", 0);
  down.AddUserMessage("hi", "");
  // The test's authority is passed here too. Without it the certificate would already fail, and
  // the redirect would never be reached.
  const Turn refused = Send(down, false, nullptr, trusted);
  EXPECT_EQ(refused.response.status, 0);
  EXPECT_EQ(refused.response.error, aihttp::kKeyRefused);
  // The server is stopped before the folder with its certificate and key is removed.
  tls.Stop();
  std::error_code ec;
  // The error_code overload doesn't throw, so a folder that can't be removed doesn't fail the
  // test.
  std::filesystem::remove_all(folder, ec);
}

TEST_F(ProviderServer, TransportFailuresSayWhatHappened) {
  // The case relies on nothing starting to listen on this port before the request below is made.
  const int closed = testing::FreeLoopbackPort();
  aihttp::Response r = aihttp::Fetch("GET", "http://127.0.0.1:" + std::to_string(closed) + "/v1/models", {}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "couldn't connect to 127.0.0.1 (is the local server running?).");
  r = aihttp::Fetch("GET", "ftp://127.0.0.1/x", {}, "");
  EXPECT_EQ(r.error, "the address isn't a web address (ftp://127.0.0.1/x).");
  // TLS is spoken to the suite's plain HTTP port, so the connection is made but the handshake
  // fails. That gives a different message from a refused connection.
  r = aihttp::Fetch("GET", "https://127.0.0.1:" + std::to_string(port_) + "/text/v1/models", {}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error.rfind("the request failed (", 0), 0u) << r.error;
}

TEST_F(ProviderServer, ModelListsOfEachProvider) {
  for (Provider provider : kProviders) {
    SCOPED_TRACE(ProviderId(provider));
    // The request is sent as built, without a key header.
    const ModelsRequest request = ModelsRequestFor(Acc(provider, "text"));
    const aihttp::Response r = aihttp::Fetch("GET", request.url, request.headers, "");
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(ParseModelList(provider, uint32_t(r.status), r.body, names, error)) << error;
    // OpenAI's models come newest first, while the lists of Anthropic and the local server keep
    // the order in which the server gave them.
    if (provider == Provider::Google)
      EXPECT_EQ(names, (std::vector<std::string>{"gemini-3.6-flash", "gemini-3.6-pro"}));
    else if (provider == Provider::OpenAi)
      EXPECT_EQ(names, (std::vector<std::string>{"model-new", "model-old", "model-other"}));
    else
      EXPECT_EQ(names, (std::vector<std::string>{"model-old", "model-new", "model-other"}));
  }
}

// MaySendKeyTo judges the address text alone, so this needs no server. Over https any host will
// do, with the scheme in any letter case. Over plain http the host must be exactly a loopback one:
// a longer name that merely begins like one, a user part before the host, an address on the local
// network and an unclosed bracket are all refused.
TEST(AiHttp, KeysGoOnlyOverHttpsOrToThisComputer) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.example.com/v1", true},  {"HTTPS://x", true},
      {"http://localhost:11434/v1", true},   {"http://127.0.0.1/v1", true},
      {"http://[::1]:8080/v1", true},        {"http://localhost", true},
      {"http://localhost.evil.com/v1", false}, {"http://127.0.0.1.nip.io/", false},
      {"http://user@localhost/", false},     {"http://192.168.1.2/v1", false},
      {"ftp://localhost/", false},           {"http://[::1", false},
  };
  for (const auto& [address, ok] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(aihttp::MaySendKeyTo(address), ok);
  }
}

}  // namespace
}  // namespace qrl::ai
