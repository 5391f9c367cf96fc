/*
 * Feeds hand-written event streams to StreamParser and checks the text so far, the body Finish
 * rebuilds or the error it gives instead. FedBothWays runs a stream through two parsers, whole and
 * byte by byte, and returns the agreed result for a test to compare with a literal; Finished wraps
 * Finish for it. The rebuilt body of one test also goes through Conversation::ReadAnswer, to show
 * that it reads like any other answer.
 */
#include "online/ai/stream.h"

#include <gtest/gtest.h>

#include "online/ai/conversation.h"

namespace qrl::ai {
namespace {

// Returns the body or the error, whichever is expected. EXPECT rather than ASSERT, since ASSERT
// needs a function returning void.
std::string Finished(StreamParser& parser, bool expectOk = true) {
  std::string body, error;
  EXPECT_EQ(parser.Finish(body, error), expectOk) << error;
  return expectOk ? body : error;
}

// The same stream fed whole, and cut at every byte, comes to the same body.
std::string FedBothWays(Provider provider, const std::string& stream, bool expectOk = true) {
  StreamParser whole(provider), bytes(provider);
  whole.Feed(stream);
  for (char c : stream) bytes.Feed(std::string_view(&c, 1));
  // Compared before Finish, which can still end an open event and so add to the text.
  EXPECT_EQ(whole.answerText(), bytes.answerText());
  const std::string a = Finished(whole, expectOk);
  EXPECT_EQ(Finished(bytes, expectOk), a);
  return a;
}

// The first event's JSON is split over two data lines and is readable only once they are joined.
TEST(AiStream, FramesEventsWhereverTheChunksAreCut) {
  const std::string stream =
      "event: content_block_delta\r\n"
      "data: {\"type\":\"content_block_delta\",\"index\":0,\r\n"
      "data:\"delta\":{\"type\":\"text_delta\",\"text\":\"Hel\"}}\r\n\r\n"
      ": comment\n\ndata: [DONE]\n\n"
      "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"lo\"}}\n";
  StreamParser parser(Provider::Anthropic);
  // 40 bytes are the 28 of the event line and 12 of the next, so no event is complete yet.
  parser.Feed(stream.substr(0, 40));
  EXPECT_EQ(parser.answerText(), "");
  parser.Feed(stream.substr(40));
  EXPECT_EQ(parser.answerText(), "Hel");
  // The last event has no blank line yet: Finish ends it. No block ever
  // started, so there is no answer to rebuild.
  EXPECT_EQ(Finished(parser, false), "the answer was empty.");
  EXPECT_EQ(parser.answerText(), "Hello");
}

// Pieces go to the block of their index: {"x": and 4} join to {"x":4}, and a tool block without
// input comes out with {}. Index 3 is never started and leaves nothing in the body. Index 5000 is
// held to the last slot, so its block still comes out, last and with its unknown type intact.
TEST(AiStream, AnthropicRebuildsTextThinkingAndToolBlocks) {
  const std::string stream =
      R"(data: {"type":"message_start","message":{"usage":{"input_tokens":12}}})" "\n\n"
      R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})" "\n\n"
      R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm"}})" "\n\n"
      R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"S"}})" "\n\n"
      R"(data: {"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})" "\n\n"
      R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Hel"}})" "\n\n"
      R"(data: {"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"lo"}})" "\n\n"
      R"(data: {"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"u","name":"t","input":{}}})" "\n\n"
      R"(data: {"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"x\":"}})" "\n\n"
      R"(data: {"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"4}"}})" "\n\n"
      R"(data: {"type":"content_block_start","index":4,"content_block":{"type":"tool_use","id":"v","name":"t"}})" "\n\n"
      R"(data: {"type":"content_block_start","index":5000,"content_block":{"type":"server_thing","z":1}})" "\n\n"
      R"(data: {"type":"message_delta","usage":{"output_tokens":7}})" "\n\n";
  EXPECT_EQ(FedBothWays(Provider::Anthropic, stream),
            R"({"content":[{"type":"thinking","thinking":"hm","signature":"S"},{"type":"text","text":"Hello"},)"
            R"({"type":"tool_use","id":"u","name":"t","input":{"x":4}},{"type":"tool_use","id":"v","name":"t","input":{}},)"
            R"({"type":"server_thing","z":1}],"usage":{"input_tokens":12,"output_tokens":7}})");
  StreamParser parser(Provider::Anthropic);
  // Whichever call runs first grows the list to full size, so the second can't move it and the two
  // addresses stay comparable.
  EXPECT_EQ(&parser.Block(9999), &parser.Block(4095));
  EXPECT_EQ(parser.blocks().size(), 4096u);
}

// The body is the response object of the completed event, not built from the deltas, so Hi isn't
// in it. Without that event the text so far is refused, as it may be only half the answer.
TEST(AiStream, OpenAiTakesTheCompletedResponse) {
  EXPECT_EQ(FedBothWays(Provider::OpenAi,
                        "event: response.output_text.delta\ndata: {\"delta\":\"Hi\"}\n\n"
                        "data: {\"type\":\"response.completed\",\"response\":{\"id\":\"r\",\"output\":[]}}\n\n"),
            R"({"id":"r","output":[]})");
  EXPECT_EQ(FedBothWays(Provider::OpenAi, "data: {\"type\":\"response.output_text.delta\",\"delta\":\"Hi\"}\n\n", false),
            "the answer stopped before it was finished.");
  EXPECT_EQ(FedBothWays(Provider::OpenAi, "data: {\"type\":\"response.failed\",\"response\":{}}\n\n", false),
            "the response failed.");
}

// Plain texts next to each other join, a and b to ab. A call ends the run, and a part with a
// signature stays by itself, so d isn't added to c. The second event's finish reason holds
// although the third has none.
TEST(AiStream, GoogleJoinsPlainTextPartsBetweenCallsAndSignatures) {
  EXPECT_EQ(FedBothWays(Provider::Google,
                        R"(data: {"candidates":[{"content":{"parts":[{"text":"a"},{"text":"b"}]}}]})" "\n\n"
                        R"(data: {"candidates":[{"content":{"parts":[{"functionCall":{"name":"t"}}]},"finishReason":"STOP"}]})" "\n\n"
                        R"(data: {"candidates":[{"content":{"parts":[{"text":"c","thoughtSignature":"s"},{"text":"d"}]}}],"usageMetadata":{"x":1}})" "\n\n"),
            R"({"candidates":[{"content":{"role":"model","parts":[{"text":"ab"},{"functionCall":{"name":"t"}},)"
            R"({"text":"c","thoughtSignature":"s"},{"text":"d"}]},"finishReason":"STOP"}],"usageMetadata":{"x":1}})");
  EXPECT_EQ(FedBothWays(Provider::Google, R"(data: {"candidates":[{"finishReason":"MAX_TOKENS"}]})" "\n\n", false),
            "the answer was empty (MAX_TOKENS).");
  EXPECT_EQ(FedBothWays(Provider::Google, R"(data: {"promptFeedback":{"blockReason":"SAFETY"}})" "\n\n", false),
            "blocked (SAFETY)");
}

// Pieces join by index: dra and w_rect make draw_rect. The call without an index gets the next
// slot, and 300 is held to the last of the 256. Calls without an id are named after their slot
// counted from 1, hence call_2 for slot 1 and call_256 for slot 255. The empty slots between don't
// come out as calls.
TEST(AiStream, LocalJoinsToolCallPiecesBySlot) {
  const std::string body = FedBothWays(
      Provider::Local,
      R"(data: {"choices":[{"delta":{"content":"Hi","tool_calls":[{"index":0,"id":"c0","function":{"name":"dra","arguments":""}}]}}]})" "\n\n"
      R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"w_rect","arguments":"{\"x\":1}"}}]}}]})" "\n\n"
      R"(data: {"choices":[{"delta":{"tool_calls":[{"function":{"name":"more"}}]}}]})" "\n\n"
      R"(data: {"choices":[{"delta":{"tool_calls":[{"index":300,"function":{"name":"last","arguments":{"a":2}}}]}}]})" "\n\n"
      R"(data: {"choices":[],"usage":{"prompt_tokens":5,"completion_tokens":6}})" "\n\ndata: [DONE]\n\n");
  Conversation c(Account{"a", Provider::Local}, {}, "s", 0);
  Answer answer;
  std::string error;
  ASSERT_TRUE(c.ReadAnswer(200, body, answer, error)) << error << body;
  EXPECT_EQ(answer.text, "Hi");
  ASSERT_EQ(answer.toolCalls.size(), 3u);
  EXPECT_EQ(answer.toolCalls[0].toolName, "draw_rect");
  EXPECT_EQ(answer.toolCalls[0].callId, "c0");
  EXPECT_EQ(answer.toolCalls[0].arguments, R"({"x":1})");
  EXPECT_EQ(answer.toolCalls[1].callId, "call_2");
  EXPECT_EQ(answer.toolCalls[1].arguments, "{}");
  EXPECT_EQ(answer.toolCalls[2].callId, "call_256");
  EXPECT_EQ(answer.toolCalls[2].arguments, R"({"a":2})");
  EXPECT_EQ(answer.tokensReceived, 6);
}

// A body that isn't an event stream comes back byte for byte, leading blanks included. Blanks
// alone count as an empty answer, and an error event gives its own message.
TEST(AiStream, APlainAnswerToAStreamedRequestPassesThrough) {
  EXPECT_EQ(FedBothWays(Provider::Anthropic, "  \n{\"content\":[]}"), "  \n{\"content\":[]}");
  EXPECT_EQ(FedBothWays(Provider::Local, " \r\n\t", false), "the answer was empty.");
  EXPECT_EQ(FedBothWays(Provider::Anthropic, "data: {\"type\":\"error\",\"error\":{\"message\":\"Overloaded\"}}\n\n", false),
            "Overloaded");
}

// A stream that brought nothing readable says so rather than passing for an
// empty answer; a bad event among good ones is only skipped.
TEST(AiStream, AStreamWithNothingReadableSaysSo) {
  struct Case {
    Provider provider;
    std::string stream, error;
  };
  // [1, 2] is valid JSON but counts as unreadable too, since it isn't an object; [DONE] isn't
  // counted. An event that could be read but held no answer gives the empty message instead.
  const Case cases[] = {
      {Provider::Local, "data: {not json\n\ndata: [1, 2]\n\n", "the answer couldn't be read (2 parts weren't JSON)."},
      {Provider::Local, "data: <html>\n\n", "the answer couldn't be read (1 part wasn't JSON)."},
      {Provider::Local, "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":5}}\n\ndata: [DONE]\n\n", "the answer was empty."},
      {Provider::Anthropic, "event: x\ndata: {oops\n\n", "the answer couldn't be read (1 part wasn't JSON)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    EXPECT_EQ(FedBothWays(c.provider, c.stream, false), c.error);
  }
  EXPECT_EQ(FedBothWays(Provider::Local,
                        "data: {oops\n\ndata: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\n"),
            R"({"choices":[{"message":{"role":"assistant","content":"Hi"}}]})");
}

TEST(AiStream, StopsReadingPastItsLimit) {
  StreamParser parser(Provider::Local);
  // Each line is 1 MiB of text with 46 bytes around it, so 64 of them pass the 64 MiB limit and
  // the remaining six must be ignored.
  const std::string line = "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(1 << 20, 'x') + "\"}}]}\n\n";
  for (int i = 0; i < 70; ++i) parser.Feed(line);
  EXPECT_LE(parser.received(), StreamParser::kMostBytes + line.size());
  EXPECT_LT(parser.answerText().size(), size_t(65) << 20);
  EXPECT_GT(parser.answerText().size(), size_t(60) << 20);
  // What came is not taken for the whole answer.
  EXPECT_EQ(Finished(parser, false), "the answer was longer than 64 MB, so it was cut off.");
}

}  // namespace
}  // namespace qrl::ai
