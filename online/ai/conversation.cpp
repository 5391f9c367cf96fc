// The assistant's conversation: tools, the requests of each turn in the four
// dialects, and the reading of answers. See online/ai/conversation.h.
#include "online/ai/conversation.h"

#include <algorithm>

#include "commands/tool_json.h"

namespace qrl::ai {

namespace {

using json::QuoteString;

// The result includes its quotes, so it goes straight after a colon. Tool schemas and stored turns
// are already JSON and must not pass through here, or they would turn into strings.
std::string Q(std::string_view text) { return QuoteString(text); }

// Appends a piece of the answer's text, on a line of its own.
void AppendPiece(std::string& text, const std::string& piece) {
  if (!text.empty()) text += '\n';
  text += piece;
}

std::string PngDataUrl(const std::string& png) { return "data:image/png;base64," + mcp::Base64(png); }

// Anthropic and Google take the bare base64 text with the media type beside it, while the two
// OpenAI-style forms below want a data URL that holds both.
std::string AnthropicPicture(const std::string& png) {
  return R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":)" + Q(mcp::Base64(png)) +
         "}}";
}

std::string GooglePicture(const std::string& png) {
  return R"({"inline_data":{"mime_type":"image/png","data":)" + Q(mcp::Base64(png)) + "}}";
}

std::string OpenAiPicture(const std::string& png) {
  return R"({"type":"input_image","image_url":)" + Q(PngDataUrl(png)) + "}";
}

std::string LocalPicture(const std::string& png) {
  return R"({"type":"image_url","image_url":{"url":)" + Q(PngDataUrl(png)) + "}}";
}

// The output text of a result in the OpenAI-style dialects.
std::string OutputText(const ToolResult& result) {
  // Never empty: success without a message gives "Done.", a failure with the message "no layer"
  // gives "Failed: no layer". These dialects get no separate error flag, so the prefix is what
  // tells the model that the call failed.
  std::string text = result.ok ? "" : "Failed: ";
  if (!result.message.empty()) return text + result.message;
  return result.ok ? "Done." : text;
}

const json::Value* Member(const json::Value& value, std::string_view name) { return MemberOf(&value, name); }

}  // namespace

std::vector<Tool> BuildTools(const std::vector<cmd::Command>& commands, const std::vector<std::string>& groups,
                             mcp::Access level) {
  std::vector<Tool> tools;
  for (const cmd::Command& command : commands) {
    // The access level is tested before the groups, so the exception for "info" can't let through
    // a command that the level forbids.
    if (!mcp::Allows(command, level)) continue;
    // "info.state" gives "info". A name without a dot is its own group, as find then returns npos
    // and substr takes the whole name.
    const std::string group = command.name.substr(0, command.name.find('.'));
    const bool always = command.changes_nothing && group == "info";
    if (!groups.empty() && !always && std::find(groups.begin(), groups.end(), group) == groups.end()) continue;
    Tool tool;
    tool.toolName = command.name;
    // OpenAI and Anthropic refuse dots in tool names. The command's own name is kept beside the
    // new one because the change can't be undone from the text: "a_b" could come from "a.b" or
    // "a_b".
    std::replace(tool.toolName.begin(), tool.toolName.end(), '.', '_');
    tool.commandName = command.name;
    tool.description = command.title + ". " + command.help + (command.changes_nothing ? " (Changes nothing.)" : "");
    tool.schema = cmd::InputSchema(command);
    tools.push_back(std::move(tool));
  }
  return tools;
}

// Works on the text, at any depth, and so depends on the schema being written without spaces. Both
// cuts begin with a comma, which keeps the rest valid as long as neither member comes first:
// {"type":"object","required":[]} becomes {"type":"object"}. A "required" that lists names stays.
// Text inside a description can't match, because its quotes are escaped.
std::string LooseSchema(std::string schema) {
  for (const std::string_view cut : {std::string_view(",\"additionalProperties\":false"),
                                     std::string_view(",\"required\":[]")}) {
    for (size_t at = schema.find(cut); at != std::string::npos; at = schema.find(cut, at)) schema.erase(at, cut.size());
  }
  return schema;
}

std::string JoinComma(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    out += texts[i];
  }
  return out;
}

bool ParseToolArgs(const std::string& arguments, cmd::ArgMap& args) {
  // Cleared before parsing, so arguments from an earlier call can't survive a failure.
  args.clear();
  json::Value root;
  if (!json::Parse(arguments.empty() ? std::string_view("{}") : std::string_view(arguments), root) ||
      root.type != json::Type::Object)
    return false;
  for (const auto& [name, value] : root.members) {
    switch (value.type) {
      // A null counts as an argument not given. This `continue` goes on to the next member, past
      // the switch.
      case json::Type::Null: continue;
      case json::Type::Bool: args[name] = value.boolean ? "true" : "false"; break;
      case json::Type::Number: args[name] = json::FormatNumber(value.number); break;
      case json::Type::String: args[name] = value.text; break;
      // Arrays and objects are passed on as JSON text, so [1, 2] arrives as "[1,2]" and the
      // command has to parse it.
      default: args[name] = json::Write(value); break;
    }
  }
  return true;
}

// A limit below kLeastTokens is raised to it: 100 becomes 256.
Conversation::Conversation(Account account, std::vector<Tool> tools, std::string system, int32_t tokenLimit)
    : account_(std::move(account)),
      tools_(std::move(tools)),
      system_(std::move(system)),
      tokenLimit_(std::max(tokenLimit, kLeastTokens)) {
  // Filled in here, once, because the model's name goes into the request body and, for Google,
  // into the URL path as well.
  if (account_.model.empty()) account_.model = DefaultModel(account_.provider);
}

std::string Conversation::EndpointUrl() const {
  const std::string base = account_.BaseUrl();
  switch (account_.provider) {
    case Provider::Anthropic: return base + "/messages";
    case Provider::OpenAi: return base + "/responses";
    case Provider::Google: return base + "/models/" + account_.model + ":generateContent";
    default: return base + "/chat/completions";
  }
}

// The message is stored as finished JSON in the provider's dialect, so a stored turn can't be
// moved to a conversation with another provider. For OpenAI it goes to pending_, the input not yet
// answered; the others keep it in history_, which is sent whole every turn.
void Conversation::AddUserMessage(const std::string& text, const std::string& png) {
  const bool picture = !png.empty();
  switch (account_.provider) {
    case Provider::Anthropic:
      history_.push_back(R"({"role":"user","content":[)" + (picture ? AnthropicPicture(png) + "," : "") +
                         R"({"type":"text","text":)" + Q(text) + "}]}");
      break;
    case Provider::OpenAi:
      pending_.push_back(R"({"role":"user","content":[{"type":"input_text","text":)" + Q(text) + "}" +
                         (picture ? "," + OpenAiPicture(png) : "") + "]}");
      break;
    case Provider::Google:
      history_.push_back(R"({"role":"user","parts":[)" + (picture ? GooglePicture(png) + "," : "") +
                         R"({"text":)" + Q(text) + "}]}");
      break;
    default:
      // Content is an array only when there is a picture; plain text stays a plain string, the
      // simpler of the two forms that chat completions accept.
      if (picture)
        history_.push_back(R"({"role":"user","content":[{"type":"text","text":)" + Q(text) + "}," +
                           LocalPicture(png) + "]}");
      else
        history_.push_back(R"({"role":"user","content":)" + Q(text) + "}");
      break;
  }
}

// Changes nothing in the conversation, so after a failed turn the same request can simply be built
// again. No authorization header is added here.
Request Conversation::BuildRequest(bool stream) const {
  Request request;
  request.url = EndpointUrl();
  if (account_.provider == Provider::Google && stream) {
    // Google streams through another method of the same URL: ".../m:generateContent" becomes
    // ".../m:streamGenerateContent?alt=sse", where alt=sse asks for server-sent events. The search
    // runs from the end, since the method is the last part of the path.
    const size_t at = request.url.rfind(":generateContent");
    if (at != std::string::npos) request.url = request.url.substr(0, at) + ":streamGenerateContent?alt=sse";
  }
  request.headers.push_back({"Content-Type", "application/json"});
  if (account_.provider == Provider::Anthropic) request.headers.push_back(AnthropicVersionHeader());
  const std::string limit = std::to_string(tokenLimit_);
  std::vector<std::string> items;
  std::string& b = request.body;
  switch (account_.provider) {
    case Provider::Anthropic:
      for (const Tool& t : tools_)
        items.push_back("{\"name\":" + Q(t.toolName) + ",\"description\":" + Q(t.description) +
                        ",\"input_schema\":" + t.schema + "}");
      // The server keeps nothing between turns in this dialect, so the whole history goes out each
      // time. The tools member is left out altogether when there are no tools.
      b = "{\"model\":" + Q(account_.model) + ",\"max_tokens\":" + limit + (stream ? ",\"stream\":true" : "") +
          ",\"system\":" + Q(system_) + (items.empty() ? "" : ",\"tools\":[" + JoinComma(items) + "]") +
          ",\"messages\":[" + JoinComma(history_) + "]}";
      break;
    case Provider::OpenAi:
      for (const Tool& t : tools_)
        items.push_back("{\"type\":\"function\",\"name\":" + Q(t.toolName) + ",\"description\":" + Q(t.description) +
                        ",\"parameters\":" + LooseSchema(t.schema) + "}");
      // Only the new input is sent; the earlier turns are reached through previous_response_id,
      // which is absent until a first answer has been read. The instructions are repeated because
      // the Responses API doesn't carry them over from the previous response.
      b = "{\"model\":" + Q(account_.model) + ",\"instructions\":" + Q(system_) + ",\"max_output_tokens\":" + limit +
          (stream ? ",\"stream\":true" : "") +
          (previousId_.empty() ? "" : ",\"previous_response_id\":" + Q(previousId_)) +
          (items.empty() ? "" : ",\"tools\":[" + JoinComma(items) + "]") + ",\"input\":[" + JoinComma(pending_) + "]}";
      break;
    case Provider::Google:
      for (const Tool& t : tools_) {
        const std::string loose = LooseSchema(t.schema);
        // A tool without parameters is declared without the member, since Gemini refuses an object
        // schema whose properties are empty. The test is on the text and needs the schema to be
        // written without spaces.
        const bool none = loose.find("\"properties\":{}") != std::string::npos;
        items.push_back("{\"name\":" + Q(t.toolName) + ",\"description\":" + Q(t.description) +
                        (none ? "" : ",\"parameters\":" + loose) + "}");
      }
      b = "{\"system_instruction\":{\"parts\":[{\"text\":" + Q(system_) + "}]},\"contents\":[" + JoinComma(history_) +
          "]" + (items.empty() ? "" : ",\"tools\":[{\"functionDeclarations\":[" + JoinComma(items) + "]}]") +
          ",\"generationConfig\":{\"maxOutputTokens\":" + limit + "}}";
      break;
    default: {
      for (const Tool& t : tools_)
        items.push_back("{\"type\":\"function\",\"function\":{\"name\":" + Q(t.toolName) +
                        ",\"description\":" + Q(t.description) + ",\"parameters\":" + LooseSchema(t.schema) + "}}");
      // The system text is put in front of a copy of the history. It isn't stored there, so it
      // can't pile up from turn to turn.
      std::vector<std::string> messages{"{\"role\":\"system\",\"content\":" + Q(system_) + "}"};
      messages.insert(messages.end(), history_.begin(), history_.end());
      // Without include_usage a streamed chat completion reports no token counts.
      b = "{\"model\":" + Q(account_.model) + ",\"max_tokens\":" + limit +
          (stream ? ",\"stream\":true,\"stream_options\":{\"include_usage\":true}" : "") + ",\"messages\":[" +
          JoinComma(messages) + "]" + (items.empty() ? "" : ",\"tools\":[" + JoinComma(items) + "]") + "}";
      break;
    }
  }
  return request;
}

// Belongs after a ReadAnswer that returned tool calls, with each callId copied from its ToolCall
// so the provider can pair the two. With no results nothing is added, not even the picture.
void Conversation::AddToolResults(const std::vector<ToolResult>& results, const std::string& png) {
  if (results.empty()) return;
  const bool picture = !png.empty();
  std::vector<std::string> items;
  switch (account_.provider) {
    case Provider::Anthropic:
      for (const ToolResult& r : results) {
        const std::string text = !r.message.empty() ? r.message : r.ok ? "Done." : "Failed.";
        items.push_back("{\"type\":\"tool_result\",\"tool_use_id\":" + Q(r.callId) + ",\"content\":" + Q(text) +
                        (r.ok ? "" : ",\"is_error\":true") + "}");
      }
      // The caption and picture come after the results, because Anthropic wants the tool_result
      // blocks first in the message. All results of a turn share that one user message, which its
      // API also requires.
      if (picture) {
        items.push_back("{\"type\":\"text\",\"text\":" + Q(kCaption) + "}");
        items.push_back(AnthropicPicture(png));
      }
      history_.push_back("{\"role\":\"user\",\"content\":[" + JoinComma(items) + "]}");
      break;
    case Provider::OpenAi:
      for (const ToolResult& r : results)
        pending_.push_back("{\"type\":\"function_call_output\",\"call_id\":" + Q(r.callId) +
                           ",\"output\":" + Q(OutputText(r)) + "}");
      // A function_call_output here holds only text, so the picture follows as a user message of
      // its own.
      if (picture)
        pending_.push_back("{\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":" + Q(kCaption) + "}," +
                           OpenAiPicture(png) + "]}");
      break;
    case Provider::Google:
      for (const ToolResult& r : results) {
        // ReadGoogle uses the tool's name as the callId when a call came without an id. Equal
        // names therefore mean there was none, and none is sent back.
        const bool id = !r.callId.empty() && r.callId != r.toolName;
        items.push_back("{\"functionResponse\":{\"name\":" + Q(r.toolName) + (id ? ",\"id\":" + Q(r.callId) : "") +
                        ",\"response\":{\"ok\":" + (r.ok ? "true" : "false") + ",\"result\":" + Q(r.message) + "}}}");
      }
      if (picture) {
        items.push_back("{\"text\":" + Q(kCaption) + "}");
        items.push_back(GooglePicture(png));
      }
      history_.push_back("{\"role\":\"user\",\"parts\":[" + JoinComma(items) + "]}");
      break;
    default:
      for (const ToolResult& r : results)
        history_.push_back("{\"role\":\"tool\",\"tool_call_id\":" + Q(r.callId) + ",\"content\":" + Q(OutputText(r)) +
                           "}");
      if (picture)
        history_.push_back("{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":" + Q(kCaption) + "}," +
                           LocalPicture(png) + "]}");
      break;
  }
}

// Gives "" for a name that isn't among the tools. The readers store that in commandName, so a
// caller must check it before running the call.
std::string Conversation::CommandForTool(std::string_view toolName) const {
  for (const Tool& tool : tools_)
    if (tool.toolName == toolName) return tool.commandName;
  return {};
}

// `body` must be one whole JSON object. The events of a streamed answer have to be joined into the
// shape of an unstreamed one before they come here.
bool Conversation::ReadAnswer(uint32_t status, const std::string& body, Answer& answer, std::string& error) {
  // Emptied first, so a failed turn can't leave the text or tool calls of the previous one behind.
  answer = Answer{};
  if (status < 200 || status > 299) {
    const std::string said = ErrorText(body);
    error = "the assistant's server said " + std::to_string(status) + (said.empty() ? "." : ": " + said);
    if (status == 401 || status == 403) error += " (Check the account's key in Edit > AI assistants.)";
    if (status == 404) error += " (Check the model's name.)";
    if (status == 429) error += " (Too many requests, or out of credit: try again in a moment.)";
    return false;
  }
  json::Value root;
  std::string message;
  if (!json::Parse(body, root, &message) || root.type != json::Type::Object) {
    error = "the assistant's answer couldn't be read (" + message + ").";
    return false;
  }
  switch (account_.provider) {
    case Provider::Anthropic: return ReadAnthropic(root, answer, error);
    case Provider::OpenAi: return ReadOpenAi(root, answer, error);
    case Provider::Google: return ReadGoogle(root, answer, error);
    default: return ReadLocal(root, answer, error);
  }
}

bool Conversation::ReadAnthropic(const json::Value& root, Answer& answer, std::string& error) {
  const json::Value* content = root.Find("content");
  if (!IsArray(content)) {
    error = "the answer had no content.";
    return false;
  }
  for (const json::Value& block : content->items) {
    const std::string type = TextMember(&block, "type");
    if (type == "text") {
      AppendPiece(answer.text, TextMember(&block, "text"));
    } else if (type == "tool_use") {
      ToolCall call;
      call.callId = TextMember(&block, "id");
      call.toolName = TextMember(&block, "name");
      call.commandName = CommandForTool(call.toolName);
      const json::Value* input = block.Find("input");
      // Anthropic sends the input as a JSON object; it is written back to text because ToolCall
      // holds text in every dialect.
      call.arguments = input ? json::Write(*input) : "{}";
      answer.toolCalls.push_back(std::move(call));
    }
  }
  // The content is kept whole, including block types not read above. The next request must show
  // each tool_use block again, or the tool_result that names its id would be refused.
  history_.push_back("{\"role\":\"assistant\",\"content\":" + json::Write(*content) + "}");
  const json::Value* usage = root.Find("usage");
  answer.tokensSent = IntMember(usage, "input_tokens");
  answer.tokensReceived = IntMember(usage, "output_tokens");
  return true;
}

bool Conversation::ReadOpenAi(const json::Value& root, Answer& answer, std::string& error) {
  const json::Value* failure = root.Find("error");
  // An error can also come inside a successful HTTP answer. A normal response has "error": null,
  // which isn't an object and passes.
  if (IsObject(failure)) {
    error = "the assistant's server said: " + TextMember(failure, "message");
    return false;
  }
  const json::Value* output = root.Find("output");
  if (!IsArray(output)) {
    error = "the answer had no output.";
    return false;
  }
  for (const json::Value& item : output->items) {
    const std::string type = TextMember(&item, "type");
    if (type == "message") {
      const json::Value* content = Member(item, "content");
      if (IsArray(content))
        for (const json::Value& part : content->items)
          if (TextMember(&part, "type") == "output_text") AppendPiece(answer.text, TextMember(&part, "text"));
    } else if (type == "function_call") {
      ToolCall call;
      call.callId = TextMember(&item, "call_id");
      call.toolName = TextMember(&item, "name");
      call.commandName = CommandForTool(call.toolName);
      const json::Value* arguments = item.Find("arguments");
      // The arguments are already JSON text inside a string, so they are taken as they are.
      // ParseToolArgs finds out later whether they parse.
      call.arguments = arguments && arguments->type == json::Type::String ? arguments->text : "{}";
      answer.toolCalls.push_back(std::move(call));
    }
  }
  previousId_ = TextMember(&root, "id");
  // Cleared only once the answer has passed the checks above. After a failure pending_ and
  // previousId_ are as before, and the next BuildRequest sends the same input again.
  pending_.clear();
  // Just the response's id: in this dialect history_ records the turns but is not sent.
  history_.push_back(previousId_);
  const json::Value* usage = root.Find("usage");
  answer.tokensSent = IntMember(usage, "input_tokens");
  answer.tokensReceived = IntMember(usage, "output_tokens");
  return true;
}

bool Conversation::ReadGoogle(const json::Value& root, Answer& answer, std::string& error) {
  const json::Value* candidates = root.Find("candidates");
  // A prompt that Google blocks gets no candidates, and the reason is then in promptFeedback.
  if (!IsArray(candidates) || candidates->items.empty()) {
    error = "the assistant gave no answer";
    if (const json::Value* feedback = root.Find("promptFeedback"))
      error += " (" + TextMember(feedback, "blockReason") + ")";
    error += ".";
    return false;
  }
  const json::Value& first = candidates->items[0];
  const json::Value* content = Member(first, "content");
  if (!IsObject(content)) {
    error = "the answer was empty (" + TextMember(&first, "finishReason") + ").";
    return false;
  }
  const json::Value* parts = content->Find("parts");
  // Content without parts is accepted and gives an answer with no text and no tool calls.
  if (IsArray(parts))
    for (const json::Value& part : parts->items) {
      const json::Value* text = Member(part, "text");
      const json::Value* thought = Member(part, "thought");
      // Text is shown when "thought" is absent or false. A thought's text stays out of the answer
      // but remains in the content stored below, so the model gets it back.
      const bool shown = !thought || (thought->type == json::Type::Bool && !thought->boolean);
      if (text && text->type == json::Type::String && shown) AppendPiece(answer.text, text->text);
      const json::Value* function = Member(part, "functionCall");
      if (IsObject(function)) {
        ToolCall call;
        call.toolName = TextMember(function, "name");
        const json::Value* id = function->Find("id");
        // Not every call carries an id. The name takes its place, and AddToolResults recognises
        // that case by comparing the two.
        call.callId = id && id->type == json::Type::String ? id->text : call.toolName;
        call.commandName = CommandForTool(call.toolName);
        const json::Value* args = function->Find("args");
        call.arguments = args ? json::Write(*args) : "{}";
        answer.toolCalls.push_back(std::move(call));
      }
    }
  history_.push_back(json::Write(*content));
  const json::Value* usage = root.Find("usageMetadata");
  answer.tokensSent = IntMember(usage, "promptTokenCount");
  answer.tokensReceived = IntMember(usage, "candidatesTokenCount");
  return true;
}

bool Conversation::ReadLocal(const json::Value& root, Answer& answer, std::string& error) {
  const json::Value* choices = root.Find("choices");
  if (!IsArray(choices) || choices->items.empty()) {
    error = "the answer had no choices.";
    return false;
  }
  const json::Value* message = Member(choices->items[0], "message");
  if (!IsObject(message)) {
    error = "the answer had no message.";
    return false;
  }
  answer.text = TextMember(message, "content");
  const json::Value* calls = message->Find("tool_calls");
  std::vector<std::string> items;
  if (IsArray(calls))
    for (const json::Value& item : calls->items) {
      const json::Value* function = Member(item, "function");
      if (!function) continue;
      ToolCall call;
      call.callId = TextMember(&item, "id");
      call.toolName = TextMember(function, "name");
      call.commandName = CommandForTool(call.toolName);
      const json::Value* arguments = Member(*function, "arguments");
      // Servers differ here: text is taken as it is, an object is written out as text, and a
      // missing member becomes "{}".
      call.arguments = !arguments                                ? "{}"
                       : arguments->type == json::Type::String ? arguments->text
                                                               : json::Write(*arguments);
      // Some servers send no id. The number is the call's place in this answer, so the first
      // becomes "call_1". It has to be set before the two uses below, so that the stored turn and
      // the later tool result name the same id.
      if (call.callId.empty()) call.callId = "call_" + std::to_string(answer.toolCalls.size() + 1);
      items.push_back("{\"id\":" + Q(call.callId) + ",\"type\":\"function\",\"function\":{\"name\":" +
                      Q(call.toolName) + ",\"arguments\":" + Q(call.arguments) + "}}");
      answer.toolCalls.push_back(std::move(call));
    }
  // Unlike in the other dialects, the turn is rebuilt from what was read instead of stored as
  // received. That puts the made-up ids and the arguments as text into the history, and drops
  // other members of the message.
  history_.push_back("{\"role\":\"assistant\",\"content\":" + Q(answer.text) +
                     (items.empty() ? "" : ",\"tool_calls\":[" + JoinComma(items) + "]") + "}");
  const json::Value* usage = root.Find("usage");
  answer.tokensSent = IntMember(usage, "prompt_tokens");
  answer.tokensReceived = IntMember(usage, "completion_tokens");
  return true;
}

}  // namespace qrl::ai
