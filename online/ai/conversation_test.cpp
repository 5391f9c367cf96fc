/*
 * Runs the assistant's conversation code against canned data, with no server involved. The tests
 * turn a handful of made-up commands into tools, give a Conversation user messages, tool results
 * or a reply's status and body, then look at the request it builds, the Answer it fills in and the
 * history it keeps. Expected values are largely exact JSON text, so the order of members and the
 * wording sent to the models count as behaviour here. Where a reply leads to tool results,
 * ReadAnswer has to come before AddToolResults, as the next request is built from both.
 */
#include "online/ai/conversation.h"

#include <gtest/gtest.h>

namespace qrl::ai {
namespace {

// The title is made from the name, so an expected description can be read off directly:
// "layer.add" gives "Title of layer.add. Help." The handler does nothing, because the tests look
// at how commands are described and matched, not at running them.
cmd::Command Made(const std::string& name, bool changesNothing, std::vector<cmd::Param> params = {}) {
  return cmd::MakeCommand(name, "Title of " + name, "Help.", std::move(params),
                          [](const cmd::Args&) { return cmd::Result::Ok(); }, {},
                          changesNothing ? cmd::Flags::ChangesNothing : cmd::Flags::Recorded);
}

std::vector<cmd::Command> Commands() {
  return {Made("layer.add", false), Made("info.picture", true), Made("info.poke", false),
          Made("select.all", false), Made("draw.rect", false, {cmd::MakeRequiredParam("x", cmd::ParamType::WholeNumber, "X")})};
}

// An empty address makes BaseUrl fall back to the provider's default. The model stays unset too,
// and the Google address expected below then names the default model.
Account Of(Provider provider, const std::string& address = "") {
  Account a;
  a.name = "a";
  a.provider = provider;
  a.address = address;
  return a;
}

// A failed parse is reported but doesn't end the test, since an ASSERT can't be used in a function
// that returns a value. The caller then goes on with whatever the parser left in the value.
json::Value Parsed(const std::string& text) {
  json::Value v;
  EXPECT_TRUE(json::Parse(text, v)) << text;
  return v;
}

TEST(AiTools, OfferTheGroupsCommandsAndTheInfoReadersAtTheLevelAllowed) {
  auto names = [](const std::vector<Tool>& tools) {
    std::vector<std::string> out;
    for (const Tool& t : tools) out.push_back(t.toolName);
    return out;
  };
  // The info group isn't asked for, yet info.picture is offered because it changes nothing, while
  // info.poke is left out. draw.rect falls to the group filter. Tools keep the order of the
  // commands, and the dot in a name becomes an underscore.
  EXPECT_EQ(names(BuildTools(Commands(), {"layer", "select"}, mcp::Access::EditPictures)),
            (std::vector<std::string>{"layer_add", "info_picture", "select_all"}));
  // An empty list of groups sets no limit by group, so here it is the access level that leaves a
  // single tool.
  EXPECT_EQ(names(BuildTools(Commands(), {}, mcp::Access::ReadOnly)), std::vector<std::string>{"info_picture"});
  const std::vector<Tool> all = BuildTools(Commands(), {}, mcp::Access::EditPictures);
  EXPECT_EQ(all[1].description, "Title of info.picture. Help. (Changes nothing.)");
  EXPECT_EQ(all[1].commandName, "info.picture");
  // The loose form has neither "required" nor "additionalProperties"; the Anthropic request below
  // carries both for the same command.
  EXPECT_EQ(LooseSchema(all[0].schema), R"({"type":"object","properties":{}})");
}

TEST(AiRequest, WritesEachDialectsToolsLimitAndAddress) {
  const std::vector<Tool> tools = BuildTools(Commands(), {"layer", "draw"}, mcp::Access::EditPictures);
  // The slash at the end of the address must not be doubled: "/v1/" becomes "/v1" before
  // "/messages" is added.
  Conversation anthropic(Of(Provider::Anthropic, "http://127.0.0.1:9/v1/"), tools, "sys", 64);
  anthropic.AddUserMessage("hi", "");
  Request r = anthropic.BuildRequest(true);
  EXPECT_EQ(r.url, "http://127.0.0.1:9/v1/messages");
  // The whole list is compared, so this also holds BuildRequest to adding no key header.
  EXPECT_EQ(r.headers, (std::vector<Header>{{"Content-Type", "application/json"}, AnthropicVersionHeader()}));
  json::Value body = Parsed(r.body);
  // The conversation was given a limit of 64 and sends 256, so a small limit is raised; the 4096
  // of the Google case below goes out unchanged.
  EXPECT_EQ(body.GetNumber("max_tokens", 0), 256);
  EXPECT_TRUE(body.GetBool("stream", false));
  EXPECT_NE(r.body.find(R"("input_schema":{"type":"object","properties":{},"required":[],"additionalProperties":false})"),
            std::string::npos);

  Conversation google(Of(Provider::Google), tools, "sys", 4096);
  google.AddUserMessage("hi", "PNG");
  r = google.BuildRequest(true);
  EXPECT_EQ(r.url, "https://generativelanguage.googleapis.com/v1beta/models/gemini-3.6-flash:streamGenerateContent?alt=sse");
  // The brace right after the description shows that a command without parameters is sent to
  // Google with no "parameters" member at all. draw_rect, checked next, does have one.
  EXPECT_NE(r.body.find(R"({"name":"layer_add","description":"Title of layer.add. Help."})"), std::string::npos);
  EXPECT_NE(r.body.find(R"("parameters":{"type":"object","properties":{"x":)"), std::string::npos);
  // "UE5H" is base64 for the three bytes "PNG". The picture goes ahead of the text in the same
  // message.
  EXPECT_NE(r.body.find(R"("parts":[{"inline_data":{"mime_type":"image/png","data":"UE5H"}},{"text":"hi"}])"),
            std::string::npos);
  EXPECT_NE(r.body.find(R"("generationConfig":{"maxOutputTokens":4096})"), std::string::npos);

  Conversation local(Of(Provider::Local), tools, "sys", 4096);
  local.AddUserMessage("hi", "");
  r = local.BuildRequest(false);
  // A request that isn't streamed must leave the member out altogether, not send it as false.
  EXPECT_EQ(r.body.find("stream"), std::string::npos);
  // For a local server the system text is the first message, and without a picture the user's
  // content is a plain string instead of a list of parts.
  EXPECT_NE(r.body.find(R"("messages":[{"role":"system","content":"sys"},{"role":"user","content":"hi"}])"),
            std::string::npos);
  EXPECT_NE(r.body.find(R"({"type":"function","function":{"name":"layer_add","description":"Title of layer.add. Help.","parameters":{"type":"object","properties":{}}}})"),
            std::string::npos);
}

TEST(AiRequest, OpenAiSendsOnlyWhatIsNewAfterItsLastAnswer) {
  Conversation c(Of(Provider::OpenAi), {}, "sys", 4096);
  c.AddUserMessage("hi", "");
  Answer answer;
  std::string error;
  // The reply packs in several rules: a null "error" is no failure, the reasoning item yields no
  // tool call, and c2, which has no arguments, gets "{}". Its id "r1" is what the next request
  // refers to.
  ASSERT_TRUE(c.ReadAnswer(200,
                           R"({"id":"r1","error":null,"output":[{"type":"reasoning"},)"
                           R"({"type":"function_call","call_id":"c1","name":"t","arguments":"{}"},)"
                           R"({"type":"function_call","call_id":"c2","name":"t"}]})",
                           answer, error))
      << error;
  ASSERT_EQ(answer.toolCalls.size(), 2u);
  EXPECT_EQ(answer.toolCalls[1].arguments, "{}");
  c.AddToolResults({{"c1", "t", true, ""}, {"c2", "t", false, "no room"}}, "P");
  const json::Value body = Parsed(c.BuildRequest(false).body);
  EXPECT_EQ(body.GetString("previous_response_id", ""), "r1");
  // Neither "hi" nor the earlier calls are sent again, as "r1" stands for them. A success without
  // a message reads "Done.", a failure carries its reason, and the picture follows in a user
  // message of its own ("UA==" is base64 for "P").
  EXPECT_EQ(json::Write(*body.Find("input")),
            R"([{"type":"function_call_output","call_id":"c1","output":"Done."},)"
            R"({"type":"function_call_output","call_id":"c2","output":"Failed: no room"},)"
            R"({"role":"user","content":[{"type":"input_text","text":"The picture now, after those commands:"},)"
            R"({"type":"input_image","image_url":"data:image/png;base64,UA=="}]}])");
}

TEST(AiRequest, ToolResultsInEachDialect) {
  Conversation anthropic(Of(Provider::Anthropic), {}, "s", 0);
  // Without results nothing is added, even when a picture is given.
  anthropic.AddToolResults({}, "PNG");
  EXPECT_TRUE(anthropic.history().empty());
  anthropic.AddToolResults({{"u1", "t", false, ""}}, "");
  EXPECT_EQ(anthropic.history().back(),
            R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"u1","content":"Failed.","is_error":true}]})");
  Conversation google(Of(Provider::Google), {}, "s", 0);
  // An id equal to the tool's name is left out, and "id9" is sent back. This fits the reading
  // side, where a Google call that came without an id gets the tool's name as its id.
  google.AddToolResults({{"t", "t", true, ""}, {"id9", "t", false, "m"}}, "");
  EXPECT_EQ(google.history().back(),
            R"({"role":"user","parts":[{"functionResponse":{"name":"t","response":{"ok":true,"result":""}}},)"
            R"({"functionResponse":{"name":"t","id":"id9","response":{"ok":false,"result":"m"}}}]})");
  Conversation local(Of(Provider::Local), {}, "s", 0);
  local.AddToolResults({{"c", "t", false, ""}}, "");
  EXPECT_EQ(local.history().back(), R"({"role":"tool","tool_call_id":"c","content":"Failed: "})");
}

TEST(AiAnswer, ReadsTextCallsAndTokensOfEachDialect) {
  const std::vector<Tool> tools = BuildTools(Commands(), {}, mcp::Access::EditPictures);
  struct Case {
    Provider provider;
    const char* body;
    const char* text;
    std::vector<std::vector<std::string>> calls;  // id, tool, command, arguments
    int32_t sent, received;
  };
  // Anthropic: thinking is left out, two texts are joined by a line feed, a missing input becomes
  // "{}" and 2.9 tokens count as 2. Google: the part marked as thought is skipped, and a tool
  // nobody offered keeps its name but has an empty command. Local: calls without an id are
  // numbered from call_1, and arguments given as an object instead of a string are taken as their
  // JSON text.
  const Case cases[] = {
      {Provider::Anthropic,
       R"({"content":[{"type":"thinking","thinking":"hm","signature":"s"},{"type":"text","text":"a"},{"type":"text","text":"b"},)"
       R"({"type":"tool_use","id":"u1","name":"layer_add"}],"usage":{"input_tokens":10,"output_tokens":2.9}})",
       "a\nb", {{"u1", "layer_add", "layer.add", "{}"}}, 10, 2},
      {Provider::Google,
       R"({"candidates":[{"content":{"role":"model","parts":[{"text":"think","thought":true},{"text":"x"},)"
       R"({"functionCall":{"name":"nope","args":{"a":1}}}]}}],"usageMetadata":{"promptTokenCount":3,"candidatesTokenCount":4}})",
       "x", {{"nope", "nope", "", R"({"a":1})"}}, 3, 4},
      {Provider::Local,
       R"({"choices":[{"message":{"content":"ok","tool_calls":[{"function":{"name":"draw_rect","arguments":{"x":1}}},)"
       R"({"function":{"name":"layer_add"}}]}}],"usage":{"prompt_tokens":7,"completion_tokens":1}})",
       "ok", {{"call_1", "draw_rect", "draw.rect", R"({"x":1})"}, {"call_2", "layer_add", "layer.add", "{}"}}, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Conversation conversation(Of(c.provider), tools, "s", 0);
    Answer answer;
    std::string error;
    // A failure here leaves the whole test, so the rows after it don't run; the trace above names
    // the body at fault.
    ASSERT_TRUE(conversation.ReadAnswer(200, c.body, answer, error)) << error;
    EXPECT_EQ(answer.text, c.text);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(answer.toolCalls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(answer.toolCalls[i].callId, c.calls[i][0]);
      EXPECT_EQ(answer.toolCalls[i].toolName, c.calls[i][1]);
      EXPECT_EQ(answer.toolCalls[i].commandName, c.calls[i][2]);
      EXPECT_EQ(answer.toolCalls[i].arguments, c.calls[i][3]);
    }
    EXPECT_EQ(answer.tokensSent, c.sent);
    EXPECT_EQ(answer.tokensReceived, c.received);
    // The conversation is new for each row, so one entry means that a reply is recorded once,
    // however many texts and calls it holds.
    EXPECT_EQ(conversation.history().size(), 1u);
  }
}

TEST(AiAnswer, FailuresLeaveTheConversationAsItWas) {
  struct Case {
    Provider provider;
    uint32_t status;
    const char* body;
    // Null where the message ends in the JSON parser's own words; then just its fixed beginning is
    // checked.
    const char* error;
  };
  // "busy" isn't JSON, so the 429 row shows the status and hint alone. "[]" does parse but is no
  // object, which leaves the parser's message empty and gives "()". The OpenAI row with "boom"
  // shows that an error member fails the answer even at status 200.
  const Case cases[] = {
      {Provider::Anthropic, 429, "busy",
       "the assistant's server said 429. (Too many requests, or out of credit: try again in a moment.)"},
      {Provider::Anthropic, 401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
       "the assistant's server said 401: invalid x-api-key (authentication_error) (Check the account's key in Edit > AI "
       "assistants.)"},
      {Provider::Local, 404, R"({"error":"model not found"})",
       "the assistant's server said 404: model not found (Check the model's name.)"},
      {Provider::Anthropic, 200, R"({"content":[{"type":"text","text":"cut)", nullptr},
      {Provider::Anthropic, 200, "[]", "the assistant's answer couldn't be read ()."},
      {Provider::Anthropic, 200, "{}", "the answer had no content."},
      {Provider::OpenAi, 200, R"({"error":{"message":"boom"},"output":[]})", "the assistant's server said: boom"},
      {Provider::OpenAi, 200, R"({"id":"r"})", "the answer had no output."},
      {Provider::Google, 200, R"({"candidates":[{"finishReason":"SAFETY"}]})", "the answer was empty (SAFETY)."},
      {Provider::Google, 200, R"({"promptFeedback":{"blockReason":"OTHER"}})", "the assistant gave no answer (OTHER)."},
      {Provider::Google, 200, R"({"candidates":[]})", "the assistant gave no answer."},
      {Provider::Local, 200, R"({"choices":[{}]})", "the answer had no message."},
      {Provider::Local, 200, R"({"choices":[]})", "the answer had no choices."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Conversation conversation(Of(c.provider), {}, "s", 0);
    conversation.AddUserMessage("hi", "");
    // The request body serves as a snapshot of the conversation: if a failed answer left a trace
    // in it, the second build would differ.
    const std::string before = conversation.BuildRequest(false).body;
    Answer answer;
    // Old text put in on purpose, to show that ReadAnswer empties the answer even when it fails.
    answer.text = "stale";
    std::string error;
    EXPECT_FALSE(conversation.ReadAnswer(c.status, c.body, answer, error));
    if (c.error)
      EXPECT_EQ(error, c.error);
    else
      EXPECT_EQ(error.rfind("the assistant's answer couldn't be read (", 0), 0u) << error;
    EXPECT_TRUE(answer.text.empty());
    EXPECT_EQ(conversation.BuildRequest(false).body, before);
  }
}

TEST(AiAnswer, ToolArgumentsBecomeCommandArguments) {
  cmd::ArgMap args{{"old", "1"}};
  // The map is replaced, not added to, so "old" must be gone. Strings lose their quotes, null
  // drops the argument, and the array is kept as JSON text.
  ASSERT_TRUE(ParseToolArgs(R"({"x":1,"y":true,"z":null,"w":[1,2],"s":"t","f":0.5})", args));
  EXPECT_EQ(args, (cmd::ArgMap{{"x", "1"}, {"y", "true"}, {"w", "[1,2]"}, {"s", "t"}, {"f", "0.5"}}));
  // Empty text is a call without arguments, not an error; an array or JSON cut short, as below, is
  // one.
  EXPECT_TRUE(ParseToolArgs("", args));
  EXPECT_TRUE(args.empty());
  EXPECT_FALSE(ParseToolArgs("[1]", args));
  EXPECT_FALSE(ParseToolArgs("{\"x\":", args));
  EXPECT_TRUE(args.empty());
}

}  // namespace
}  // namespace qrl::ai
