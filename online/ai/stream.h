#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "online/ai/provider.h"

// A streamed answer (server-sent events) read while it arrives: the text so
// far for the window, and at the end one body in the provider's non-streamed
// form, which Conversation::ReadAnswer reads like any other. No lock of its
// own: the owner locks around every call.

namespace qrl::ai {

struct StreamBlock {
  std::string type, blockJson, input, text, signature;
};

struct StreamToolCall {
  std::string id, name, arguments;
};

class StreamParser {
 public:
  static constexpr size_t kMostBytes = size_t(64) << 20;  // past this, nothing more is read
  static constexpr size_t kMostBlocks = 4096;
  static constexpr size_t kMostCalls = 256;

  explicit StreamParser(Provider provider) : provider_(provider) {}

  // One received chunk, cut anywhere; handles every line it completes.
  void Feed(std::string_view chunk);
  // One event's name and data.
  void OnEvent(const std::string& name, const std::string& data);
  // The block of an index, growing the list up to kMostBlocks.
  StreamBlock& Block(int64_t index);
  // Ends the stream: true with the rebuilt body, or false with an error (an
  // event that couldn't be read, or a stream past kMostBytes, is one: what
  // came of it would pass for the whole answer).
  bool Finish(std::string& body, std::string& error);

  const std::string& answerText() const { return answerText_; }
  const std::vector<StreamBlock>& blocks() const { return blocks_; }
  const std::vector<StreamToolCall>& toolCalls() const { return calls_; }
  size_t received() const { return whole_.size(); }

 private:
  void OnAnthropic(const std::string& kind, const json::Value& data);
  void OnOpenAi(const std::string& kind, const json::Value& data);
  void OnGoogle(const json::Value& data);
  void OnLocal(const json::Value& data);
  void TakeLines();
  void HandleLine(std::string_view line);
  std::string RebuildAnthropic(bool& ok);
  std::string RebuildGoogle(bool& ok, std::string& error);
  std::string RebuildLocal();

  Provider provider_;
  std::string lines_;
  size_t scanned_ = 0;  // the bytes of lines_ already searched for a line feed
  int32_t unreadable_ = 0;  // events whose data was not JSON
  std::string event_;
  std::string data_;
  std::string whole_;
  std::string answerText_;
  std::string error_;
  bool seen_ = false;
  bool full_ = false;
  bool messageStarted_ = false;
  std::vector<StreamBlock> blocks_;
  int32_t tokensSent_ = 0;
  int32_t tokensReceived_ = 0;
  std::string response_;
  std::string finishReason_;
  std::string usage_;
  std::vector<std::string> parts_;
  std::vector<StreamToolCall> calls_;
};

}  // namespace qrl::ai
