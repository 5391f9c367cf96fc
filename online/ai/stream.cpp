// Streamed answers: the server-sent-events framing, each dialect's events,
// and the non-streamed body rebuilt at the end. See online/ai/stream.h.
#include "online/ai/stream.h"

#include <algorithm>
#include <cmath>

namespace qrl::ai {

namespace {

// A number member truncated, or `fallback` when it is not a number.
int64_t WholeMember(const json::Value* value, std::string_view name, int64_t fallback) {
  const json::Value* member = MemberOf(value, name);
  // NaN and infinity can't be cast to an integer, so they take the fallback too.
  if (!member || member->type != json::Type::Number || !std::isfinite(member->number)) return fallback;
  // Casting a double outside int64_t's range is undefined, so the value is limited first: 2.9
  // gives 2, and 1e300 gives 1e15.
  return int64_t(std::clamp(std::trunc(member->number), -1e15, 1e15));
}

// A Google part that is only text (and maybe its signature).
bool PlainTextPart(const json::Value& part) {
  if (part.type != json::Type::Object) return false;
  const json::Value* text = part.Find("text");
  if (!text || text->type != json::Type::String) return false;
  // Any other member, such as "thought" or "functionCall", makes the part one that has to be kept
  // as it came.
  for (const auto& [name, value] : part.members)
    if (name != "text" && name != "thoughtSignature") return false;
  return true;
}

// Why a stream that brought nothing has no answer.
std::string NothingRead(int32_t unreadable) {
  if (unreadable == 0) return "the answer was empty.";
  return "the answer couldn't be read (" + std::to_string(unreadable) +
         (unreadable == 1 ? " part wasn't JSON)." : " parts weren't JSON).");
}

}  // namespace

// Chunks may break anywhere, even inside a line. whole_ keeps every byte, both for the size limit
// and for Finish, which may find that the answer was no stream at all. Once the limit is passed,
// full_ stays set and later chunks are dropped.
void StreamParser::Feed(std::string_view chunk) {
  if (full_) return;
  whole_.append(chunk);
  if (whole_.size() > kMostBytes) {
    full_ = true;
    return;
  }
  lines_.append(chunk);
  TakeLines();
}

void StreamParser::TakeLines() {
  // Only the bytes that came since the last search are searched: a long line
  // arriving in many chunks is read once.
  size_t start = 0;
  // Example: after "data: a" no line end is found and scanned_ becomes 7. With "b\n\n" added, the
  // search starts at 7, finds the line end at 8 and hands on "data: ab"; the next search starts at
  // 9 and finds the empty line that closes the event.
  for (size_t end = lines_.find('\n', scanned_); end != std::string::npos; end = lines_.find('\n', start)) {
    std::string_view line(lines_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The line is a view into lines_, so nothing called from here may change lines_. The finished
    // lines are erased together after the loop.
    HandleLine(line);
    start = end + 1;
  }
  lines_.erase(0, start);
  scanned_ = lines_.size();
}

// Fields are gathered in event_ and data_ until an empty line hands them to OnEvent. Comment lines
// and other fields, such as "id:" and "retry:", match no branch and are passed over.
void StreamParser::HandleLine(std::string_view line) {
  auto rest = [&](size_t n) {
    std::string_view value = line.substr(n);
    // Only one blank belongs to the framing; "data:  x" with two keeps the second.
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return value;
  };
  if (line.empty()) {
    // Empty lines with nothing gathered are no event, so they leave seen_ alone.
    if (!data_.empty() || !event_.empty()) OnEvent(event_, data_);
    data_.clear();
    event_.clear();
  } else if (line.substr(0, 6) == "event:") {
    event_ = std::string(rest(6));
  } else if (line.substr(0, 5) == "data:") {
    // Several data lines of one event are joined by line ends, as the event-stream format asks.
    if (!data_.empty()) data_ += '\n';
    data_ += rest(5);
  }
}

// The index comes from the server, so it is held within bounds: a negative one means block 0, and
// those past kMostBlocks share the last block instead of growing the memory. Don't keep the
// reference across another call, which may resize blocks_.
StreamBlock& StreamParser::Block(int64_t index) {
  if (index < 0) index = 0;
  if (size_t(index) >= blocks_.size()) blocks_.resize(std::min(size_t(index) + 1, kMostBlocks));
  return blocks_[std::min(size_t(index), blocks_.size() - 1)];
}

void StreamParser::OnEvent(const std::string& name, const std::string& data) {
  // Set even for an event that can't be read: from here on Finish treats the answer as a stream
  // and no longer as a plain body.
  seen_ = true;
  // This end mark isn't JSON, so it has to be caught before the parse or it would count as
  // unreadable.
  if (data == "[DONE]") return;
  json::Value root;
  if (!json::Parse(data, root) || root.type != json::Type::Object) {
    // One bad event doesn't end the stream; the count only matters if nothing else arrives.
    ++unreadable_;
    return;
  }
  std::string kind = TextMember(&root, "type");
  // The type inside the data wins; the event's name is used only when there is none.
  if (kind.empty()) kind = name;
  const json::Value* error = root.Find("error");
  // For OpenAI an error member alone doesn't decide, only the kind does; a failed response is
  // handled in OnOpenAi.
  if (kind == "error" || (IsObject(error) && provider_ != Provider::OpenAi)) {
    if (IsObject(error))
      error_ = TextMember(error, "message");
    else if (!TextMember(&root, "message").empty())
      error_ = TextMember(&root, "message");
    else
      error_ = data;
    return;
  }
  switch (provider_) {
    case Provider::Anthropic: OnAnthropic(kind, root); break;
    case Provider::OpenAi: OnOpenAi(kind, root); break;
    case Provider::Google: OnGoogle(root); break;
    default: OnLocal(root); break;
  }
}

// A block is opened by content_block_start and filled by deltas with the same index, so blocks may
// arrive interleaved. RebuildAnthropic later turns them into one body.
void StreamParser::OnAnthropic(const std::string& kind, const json::Value& data) {
  const int64_t index = WholeMember(&data, "index", 0);
  if (kind == "message_start") {
    if (const json::Value* message = data.Find("message")) {
      messageStarted_ = true;
      tokensSent_ = IntMember(MemberOf(message, "usage"), "input_tokens");
    }
  } else if (kind == "content_block_start") {
    if (const json::Value* content = data.Find("content_block")) {
      StreamBlock& block = Block(index);
      block.type = TextMember(content, "type");
      // The start event's JSON also marks the block as begun; RebuildAnthropic skips a block
      // without it.
      block.blockJson = json::Write(*content);
      if (block.type == "text") block.text = TextMember(content, "text");
    }
  } else if (kind == "content_block_delta") {
    if (const json::Value* delta = data.Find("delta")) {
      const std::string type = TextMember(delta, "type");
      if (type == "text_delta") {
        const std::string text = TextMember(delta, "text");
        Block(index).text += text;
        answerText_ += text;
      } else if (type == "input_json_delta") {
        // The fragments aren't JSON one by one, so they are only joined here and parsed once the
        // stream is over.
        Block(index).input += TextMember(delta, "partial_json");
      } else if (type == "thinking_delta") {
        // Thinking goes into the block but not into answerText_, so it isn't taken for part of the
        // answer.
        Block(index).text += TextMember(delta, "thinking");
      } else if (type == "signature_delta") {
        Block(index).signature += TextMember(delta, "signature");
      }
    }
  } else if (kind == "message_delta") {
    const int32_t out = IntMember(data.Find("usage"), "output_tokens");
    // The count is a running total, so it replaces the earlier one instead of being added; a
    // missing count leaves the old one.
    if (out != 0) tokensReceived_ = out;
  }
}

void StreamParser::OnOpenAi(const std::string& kind, const json::Value& data) {
  if (kind == "response.output_text.delta") {
    // The deltas only build the live text. The body comes from the closing event, which carries
    // the complete response, tool calls included.
    answerText_ += TextMember(&data, "delta");
  } else if (kind == "response.completed" || kind == "response.incomplete") {
    if (const json::Value* response = data.Find("response")) response_ = json::Write(*response);
  } else if (kind == "response.failed") {
    const json::Value* error = MemberOf(data.Find("response"), "error");
    error_ = IsObject(error) ? TextMember(error, "message") : "the response failed.";
  }
}

void StreamParser::OnGoogle(const json::Value& data) {
  const json::Value* candidates = data.Find("candidates");
  if (candidates && candidates->type == json::Type::Array && !candidates->items.empty()) {
    const json::Value& first = candidates->items[0];
    const json::Value* parts = MemberOf(MemberOf(&first, "content"), "parts");
    if (parts && parts->type == json::Type::Array)
      for (const json::Value& part : parts->items) {
        // Each part is kept as JSON, so function calls and signatures survive unchanged;
        // RebuildGoogle joins the texts later.
        parts_.push_back(json::Write(part));
        const json::Value* text = MemberOf(&part, "text");
        const json::Value* thought = MemberOf(&part, "thought");
        // A part counts as answer text when "thought" is missing or false.
        if (text && text->type == json::Type::String &&
            (!thought || (thought->type == json::Type::Bool && !thought->boolean)))
          answerText_ += text->text;
      }
    const std::string reason = TextMember(&first, "finishReason");
    if (!reason.empty()) finishReason_ = reason;
  }
  // Usage and a blocked prompt are read outside the candidates' branch, since a blocked prompt can
  // come without any candidate.
  if (const json::Value* usage = data.Find("usageMetadata")) usage_ = json::Write(*usage);
  const std::string blocked = TextMember(data.Find("promptFeedback"), "blockReason");
  if (!blocked.empty()) error_ = "blocked (" + blocked + ")";
}

void StreamParser::OnLocal(const json::Value& data) {
  const json::Value* usage = data.Find("usage");
  // Usage is taken before the choices are looked at: the chunk that carries it can have an empty
  // choices list, for which the function returns early.
  if (IsObject(usage)) usage_ = json::Write(*usage);
  const json::Value* choices = data.Find("choices");
  if (!choices || choices->type != json::Type::Array || choices->items.empty()) return;
  const json::Value& choice = choices->items[0];
  const json::Value* delta = MemberOf(&choice, "delta");
  // Some servers send a whole message instead of a delta; it is read the same way.
  if (!delta) delta = MemberOf(&choice, "message");
  if (!delta) return;
  const json::Value* content = MemberOf(delta, "content");
  if (content && content->type == json::Type::String) answerText_ += content->text;
  const json::Value* calls = MemberOf(delta, "tool_calls");
  if (!calls || calls->type != json::Type::Array) return;
  for (const json::Value& item : calls->items) {
    // Without an index the item becomes a new call: with two calls known it gets slot 2. The upper
    // bound keeps a huge index from growing calls_ past kMostCalls.
    const int64_t slot =
        std::clamp<int64_t>(WholeMember(&item, "index", int64_t(calls_.size())), 0, int64_t(kMostCalls) - 1);
    if (size_t(slot) >= calls_.size()) calls_.resize(size_t(slot) + 1);
    StreamToolCall& call = calls_[size_t(slot)];
    const std::string id = TextMember(&item, "id");
    // Later fragments of a call usually leave the id out, so an empty one must not wipe it. Name
    // and arguments come in pieces and are appended: "{\"x\"" and ":3}" make one text.
    if (!id.empty()) call.id = id;
    if (const json::Value* function = MemberOf(&item, "function")) {
      call.name += TextMember(function, "name");
      if (const json::Value* arguments = MemberOf(function, "arguments"))
        call.arguments += arguments->type == json::Type::String ? arguments->text : json::Write(*arguments);
    }
  }
}

// The checks run in a fixed order. The rest of the input is flushed first, since it may hold an
// error. Then a reported error wins over any text received, then the size limit, and only then is
// a body built for the dialect.
bool StreamParser::Finish(std::string& body, std::string& error) {
  body.clear();
  error.clear();
  // The last line and event end here (the received text itself stays as it came).
  if (!lines_.empty() && !full_) {
    // The first line end closes an unfinished line, the second makes the empty line that sends off
    // its event.
    lines_ += "\n\n";
    TakeLines();
  }
  // Still needed when the stream ended right after a complete data line: lines_ is empty then, but
  // no empty line has closed the event.
  if (!data_.empty()) {
    OnEvent(event_, data_);
    data_.clear();
  }
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  if (full_) {
    error = "the answer was longer than " + std::to_string(kMostBytes >> 20) + " MB, so it was cut off.";
    return false;
  }
  if (!seen_) {
    // No event came at all. A server that ignored the request to stream sends one JSON object,
    // which is passed on as it is.
    const size_t first = whole_.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && whole_[first] == '{') {
      body = whole_;
      return true;
    }
    error = "the answer was empty.";
    return false;
  }
  bool ok = true;
  switch (provider_) {
    case Provider::Anthropic:
      body = RebuildAnthropic(ok);
      if (!ok)
        error = NothingRead(unreadable_);
      return ok;
    case Provider::OpenAi:
      // Only a completed or incomplete response event fills this, so a connection that broke off
      // midway is not passed off as a whole answer.
      if (response_.empty()) {
        error = "the answer stopped before it was finished.";
        return false;
      }
      body = response_;
      return true;
    case Provider::Google: body = RebuildGoogle(ok, error); return ok;
    default:
      // Events that brought nothing (or none that could be read) are said,
      // not shown as an empty answer.
      if (answerText_.empty() && calls_.empty()) {
        error = NothingRead(unreadable_);
        return false;
      }
      body = RebuildLocal();
      return true;
  }
}

// Fails only if neither message_start nor a block arrived. A message without blocks is a valid
// answer with empty content.
std::string StreamParser::RebuildAnthropic(bool& ok) {
  using json::QuoteString;
  std::vector<std::string> items;
  for (const StreamBlock& block : blocks_) {
    // Slots opened only by growing the list, or by deltas without a start event, have no JSON and
    // are left out.
    if (block.blockJson.empty()) continue;
    if (block.type == "text") {
      items.push_back("{\"type\":\"text\",\"text\":" + QuoteString(block.text) + "}");
    } else if (block.type == "tool_use") {
      json::Value start, input;
      json::Parse(block.blockJson, start);
      // A tool without arguments may stream no input at all. That, and input that isn't an object,
      // becomes "{}", because the dialect requires an object here.
      const bool object = json::Parse(block.input, input) && input.type == json::Type::Object;
      items.push_back("{\"type\":\"tool_use\",\"id\":" + QuoteString(TextMember(&start, "id")) +
                      ",\"name\":" + QuoteString(TextMember(&start, "name")) +
                      ",\"input\":" + (object ? json::Write(input) : "{}") + "}");
    } else if (block.type == "thinking") {
      // The signature belongs to exactly this thinking text; the two have to go back to the
      // provider together and unchanged.
      items.push_back("{\"type\":\"thinking\",\"thinking\":" + QuoteString(block.text) +
                      ",\"signature\":" + QuoteString(block.signature) + "}");
    } else {
      // Kinds that aren't put together here keep the JSON of their start event.
      items.push_back(block.blockJson);
    }
  }
  if (!messageStarted_ && items.empty()) {
    ok = false;
    return {};
  }
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) joined += (i ? "," : "") + items[i];
  return "{\"content\":[" + joined + "],\"usage\":{\"input_tokens\":" + std::to_string(tokensSent_) +
         ",\"output_tokens\":" + std::to_string(tokensReceived_) + "}}";
}

// Neighbouring text parts become one, but a signature closes its run. "a", then "b" with signature
// s, then "c" give the part "ab" with s and the part "c".
std::string StreamParser::RebuildGoogle(bool& ok, std::string& error) {
  using json::QuoteString;
  std::vector<std::string> tidy;
  std::string runText, runSignature;
  bool pending = false;
  auto writeRun = [&] {
    if (!pending) return;
    tidy.push_back("{\"text\":" + QuoteString(runText) +
                   (runSignature.empty() ? "" : ",\"thoughtSignature\":" + QuoteString(runSignature)) + "}");
    runText.clear();
    runSignature.clear();
    pending = false;
  };
  for (const std::string& text : parts_) {
    json::Value part;
    json::Parse(text, part);
    if (PlainTextPart(part)) {
      // The run already has its signature; adding more text would attach that signature to words
      // it wasn't given for.
      if (pending && !runSignature.empty()) writeRun();
      runText += part.Find("text")->text;
      runSignature = TextMember(&part, "thoughtSignature");
      pending = true;
    } else {
      // The waiting text is written first, so the parts keep the order in which they came.
      writeRun();
      tidy.push_back(text);
    }
  }
  writeRun();
  parts_ = tidy;
  if (parts_.empty()) {
    ok = false;
    // The finish reason, when there is one, tells the user why nothing came.
    error = "the answer was empty" + (finishReason_.empty() ? "" : " (" + finishReason_ + ")") + ".";
    return {};
  }
  std::string joined;
  for (size_t i = 0; i < parts_.size(); ++i) joined += (i ? "," : "") + parts_[i];
  // finishReason_ is bare text and needs quoting, while the parts and usage_ are already JSON and
  // go in as they are.
  return "{\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[" + joined + "]}" +
         (finishReason_.empty() ? "" : ",\"finishReason\":" + QuoteString(finishReason_)) + "}]" +
         (usage_.empty() ? "" : ",\"usageMetadata\":" + usage_) + "}";
}

std::string StreamParser::RebuildLocal() {
  using json::QuoteString;
  std::string items;
  for (size_t slot = 0; slot < calls_.size(); ++slot) {
    const StreamToolCall& call = calls_[slot];
    // A gap left by a skipped index has no name and is dropped.
    if (call.name.empty()) continue;
    // A result is matched to its call by the id, so a missing one is made from the slot: slot 0
    // becomes "call_1". Gaps keep their number, so ids made this way don't collide with each
    // other.
    const std::string id = call.id.empty() ? "call_" + std::to_string(slot + 1) : call.id;
    if (!items.empty()) items += ',';
    // In this dialect the arguments are a JSON text inside a string, hence the quoting; a call
    // without them gets "{}".
    items += "{\"id\":" + QuoteString(id) + ",\"type\":\"function\",\"function\":{\"name\":" + QuoteString(call.name) +
             ",\"arguments\":" + QuoteString(call.arguments.empty() ? "{}" : call.arguments) + "}}";
  }
  return "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":" + QuoteString(answerText_) +
         (items.empty() ? "" : ",\"tool_calls\":[" + items + "]") + "}}]" +
         (usage_.empty() ? "" : ",\"usage\":" + usage_) + "}";
}

}  // namespace qrl::ai
