// The built-in assistant's conversation loop: asking, sending each turn on a
// worker task, reading the answer, running its tool calls as commands at the
// access level the user chose, one undo step a request. See app/online/ai_assistant.h.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "app/online/ai_assistant.h"
#include "app/module.h"
#include "app/session.h"
#include "platform/settings.h"
#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "online/ai/conversation.h"
#include "online/ai/key_store.h"
#include "online/ai/stream.h"
#include "online/mcp/server.h"

namespace qrl {

// Held by shared pointer from both the assistant and the request task, so either may let go first.
// The lock guards the parser, which the task feeds while the interface thread reads the text so
// far.
struct AiAssistant::Stream {
  explicit Stream(ai::Provider provider) : parser(provider) {}
  std::mutex lock;
  ai::StreamParser parser;
};

namespace {

mcp::Access AccessLevel(const Settings& settings) {
  // A settings value outside the range is pulled in: 0 counts as 1, 7 as 3.
  return mcp::Access(std::clamp<int32_t>(int32_t(settings.ai_access), 1, 3));
}

// The account's model list is left out, so refreshing it doesn't cost the user the conversation; a
// changed price or address does start a new one.
bool SameAccount(const ai::Account& a, const ai::Account& b) {
  return a.name == b.name && a.provider == b.provider && a.model == b.model && a.address == b.address &&
         a.priceIn == b.priceIn && a.priceOut == b.priceOut;
}

// A reply too long to show every frame is cut (never inside a character).
std::string ShownReply(const std::string& text) {
  if (text.size() <= AiAssistant::kMostReplyShown) return text;
  // The text is longer than the limit, so text[cut] exists. UTF-8 continuation bytes have the top
  // bits 10; stepping back over them reaches a character's first byte. A three-byte character
  // starting at 99999 is thus left out whole, with cut at 99999.
  size_t cut = AiAssistant::kMostReplyShown;
  while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...\n(The rest of this very long answer isn't shown.)";
}

}  // namespace

AiAssistant::AiAssistant(ModuleContext& context) : context_(context) {}

AiAssistant::~AiAssistant() {
  // The flags are all set before the members are destroyed. The destructor of a std::async future
  // blocks until its task ends, so this lets the tasks wind down together.
  if (stop_) stop_->store(true);
  if (modelsStop_) modelsStop_->store(true);
  for (auto& [stop, task] : abandoned_) stop->store(true);
  // The futures wait for their tasks here; each ends within about a second
  // of its stop flag.
}

void AiAssistant::Log(AiLogEntry::Kind kind, std::string text, bool ok) {
  log.push_back(AiLogEntry{kind, std::move(text), ok});
}

std::vector<ai::Account> AiAssistant::Accounts(const Settings& settings) {
  std::vector<ai::Account> accounts;
  for (const std::string& line : settings.ai_account) {
    ai::Account account;
    // Lines that don't read are skipped, so a position in this list can differ from the line's
    // position in the settings.
    if (account.FromText(line)) accounts.push_back(std::move(account));
  }
  return accounts;
}

std::optional<ai::Account> AiAssistant::CurrentAccount(const Settings& settings) const {
  const std::vector<ai::Account> accounts = Accounts(settings);
  if (accounts.empty()) return std::nullopt;
  // Only one name is looked for. If the window's choice no longer exists, the first account is
  // taken, not the default.
  const std::string& wanted = accountChoice.empty() ? settings.ai_default : accountChoice;
  for (const ai::Account& account : accounts)
    if (account.name == wanted) return account;
  return accounts.front();
}

std::string AiAssistant::Context() const {
  Session* session = context_.ActiveSession();
  if (!context_.ActiveView() || !session) return {};
  // Leaves out untouched and returns false when the command is missing or fails, so a failing
  // command adds nothing to the context.
  auto run = [&](const char* name, std::string& out) {
    if (!context_.Registry().Find(name)) return false;
    const cmd::Result result = context_.Registry().Run(name, {});
    if (result.ok) out = result.message;
    return result.ok;
  };
  std::string context, layers;
  // A kind of its own (a tile map) names the command that tells of it.
  if (const std::string& describe = CommandStepsOf(session->Kind()).describeCommand; !describe.empty()) {
    run(describe.c_str(), context);
  } else {
    run("info.picture", context);
    if (run("info.layers", layers)) context += "\nLayers:\n" + layers;
  }
  return context;
}

// With no pixel picture in front, or when encoding fails, the result is empty and the callers send
// the request without a picture.
std::string AiAssistant::PicturePng() const {
  Session* session = FrontWith(context_, ContentPart::Pixels);
  if (!session || !session->document) return {};
  std::vector<uint8_t> png;
  std::string error;
  int32_t w = 0, h = 0;
  if (!session->document->ScaledPng(0, 1024, png, error, w, h)) return {};
  return std::string(png.begin(), png.end());
}

void AiAssistant::Ask(const std::string& prompt, const std::vector<std::string>& askGroups,
                      bool withPicture) {
  windowShown = true;
  if (busy || prompt.empty()) return;
  const std::optional<ai::Account> account = CurrentAccount(context_.UserSettings());
  if (!account) {
    Log(AiLogEntry::Kind::Problem, "Set up an assistant first: Edit > AI assistants.", false);
    setupShown = true;
    return;
  }
  // A conversation is tied to its account and tools, so a change of either needs a new one. The
  // access level isn't compared; RunToolCalls checks it again for each answer.
  if (!conversation_ || !SameAccount(conversation_->account(), *account) || groups != askGroups) {
    groups = askGroups;
    std::vector<ai::Tool> tools = ai::BuildTools(context_.Registry().commands, groups, AccessLevel(context_.UserSettings()));
    conversation_ = std::make_unique<ai::Conversation>(*account, std::move(tools), kSystemText, kAnswerTokens);
    if (!log.empty())
      Log(AiLogEntry::Kind::Note,
          std::string("(A new conversation: ") + (groups.empty() ? "every command" : "this panel's commands") + ".)");
  }
  // Gathered anew for each prompt, since the user may have edited or switched pictures since the
  // last one.
  const std::string context = Context();
  requestPicture_ = withPicture || context_.UserSettings().ai_picture;
  requestSent_ = requestReceived_ = 0;
  const std::string png = requestPicture_ ? PicturePng() : std::string();
  const std::string text = context.empty() ? prompt : "(What's in front now: " + context + ")\n\n" + prompt;
  conversation_->AddUserMessage(text, png);
  Log(AiLogEntry::Kind::You, prompt + (png.empty() ? "" : "  [with the picture]"));
  // The label is fixed here but used only when the first changing command opens the undo group.
  undoLabel_ = "AI: " + ShortFirstLine(prompt, 40);
  rounds = 0;
  scrollToEnd = true;
  Send();
}

// Letting go of a std::async future blocks until its task ends, which would freeze the interface.
// The future is parked here instead, and Poll removes it once it is ready.
void AiAssistant::Abandon(std::shared_ptr<std::atomic<bool>> stop, std::future<aihttp::Response> task) {
  if (!task.valid()) return;
  if (stop) stop->store(true);
  abandoned_.emplace_back(std::move(stop), std::move(task));
}

void AiAssistant::Send() {
  if (!conversation_) return;
  ai::Request request = conversation_->BuildRequest(false);
  const ai::Account& account = conversation_->account();
  std::string key = aihttp::ReadKey(account.name);
  // A local server may do without a key; for the other providers the request ends here, before a
  // task starts.
  if (key.empty() && account.provider != ai::Provider::Local) {
    Finish("the account \"" + account.name + "\" has no key (Edit > AI assistants).");
    return;
  }
  if (!key.empty()) request.headers.push_back(ai::AuthHeader(account.provider, key));
  std::fill(key.begin(), key.end(), '\0');
  // Between rounds Poll has already taken pending_, so this does nothing; a task still running is
  // told to stop. The new request then gets a flag of its own, as the old task may still hold the
  // old one.
  Abandon(std::move(stop_), std::move(pending_));
  stop_ = std::make_shared<std::atomic<bool>>(false);
  busy = true;
  ++rounds;
  // A test is never streamed, because Poll reads its answer straight from the response body.
  const bool streamed = context_.UserSettings().ai_stream && !testing;
  stream_ = streamed ? std::make_shared<Stream>(account.provider) : nullptr;
  if (streamed) {
    // Building the streamed form replaces the whole request, so the headers, with the key's among
    // them, are carried across.
    std::vector<ai::Header> headers = std::move(request.headers);
    request = conversation_->BuildRequest(true);
    request.headers = std::move(headers);
  }
  aihttp::ChunkFn chunk;
  // The lambda holds its own reference to the stream, so a late chunk still finds the parser after
  // Stop or Poll has reset stream_.
  if (stream_)
    chunk = [stream = stream_](int32_t status, const char* bytes, size_t count) {
      // The body of an error isn't stream data; Poll hands it to ReadAnswer from the response.
      if (status < 200 || status > 299) return;
      std::lock_guard<std::mutex> hold(stream->lock);
      stream->parser.Feed(std::string_view(bytes, count));
    };
  // The async policy matters: a deferred task would never report ready to Poll's wait_for, and the
  // request would hang. Everything the task needs is copied or moved in, so it never touches the
  // assistant.
  pending_ = std::async(std::launch::async, [request = std::move(request), stop = stop_, chunk = std::move(chunk),
                                             limits = limits]() mutable {
    aihttp::Response response = aihttp::Fetch("POST", request.url, request.headers, request.body, stop, chunk, limits);
    // The headers hold the key, so they are zeroed once the fetch is over, as Send does with its
    // own copy.
    for (ai::Header& header : request.headers) std::fill(header.value.begin(), header.value.end(), '\0');
    return response;
  });
}

void AiAssistant::Poll() {
  // A future that is ready can be destroyed without waiting.
  abandoned_.erase(std::remove_if(abandoned_.begin(), abandoned_.end(),
                                  [](const auto& task) {
                                    return task.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                                  }),
                   abandoned_.end());
  if (!busy || !pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  const aihttp::Response response = pending_.get();
  // Looked at before the response, so an answer that came in after the flag was set is not used.
  if (stop_ && stop_->load()) {
    Finish("Stopped.");
    return;
  }
  if (testing) {
    // The set-up window's test only fills in its message: it returns before the log, the token
    // counts and Finish.
    busy = testing = false;
    ai::Answer answer;
    std::string error;
    if (response.status != 0 && conversation_ &&
        conversation_->ReadAnswer(uint32_t(response.status), response.body, answer, error)) {
      testOk = true;
      testMessage = "It works: \"" + ShortFirstLine(answer.text, 80) + "\"";
    } else {
      testOk = false;
      testMessage = response.status != 0 ? "It answered, but: " + error : "No answer: " + response.error;
    }
    conversation_.reset();
    return;
  }
  if (response.status == 0) {
    Finish("No answer: " + response.error);
    return;
  }
  if (!conversation_) {  // dropped while the request ran: nothing to read it against
    Finish("");
    return;
  }
  std::string body = response.body;
  if (stream_ && response.status >= 200 && response.status <= 299) {
    std::string error, shown;
    bool ok;
    {
      std::lock_guard<std::mutex> hold(stream_->lock);
      // On success body holds what ReadAnswer reads below, so streamed and plain answers share the
      // rest of the way.
      ok = stream_->parser.Finish(body, error);
      if (!ok || !response.cut.empty()) shown = stream_->parser.answerText();
    }
    // What came of an answer that ended early stays in the log, followed by
    // why it is not all; its commands are not run.
    if (!ok || !response.cut.empty()) {
      if (!shown.empty()) Log(AiLogEntry::Kind::Reply, ShownReply(shown));
      // The broken connection is named first, since a parser error after it would only be a result
      // of it.
      Finish(!response.cut.empty() ? "The answer was cut off: " + response.cut
                                   : "The assistant couldn't help: " + error);
      return;
    }
  }
  // From here StreamedText is empty, so the reply logged below doesn't show twice.
  stream_.reset();
  // An error status is let through even when cut, so that ReadAnswer can still give the server's
  // message.
  if (!response.cut.empty() && response.status >= 200 && response.status <= 299) {
    Finish("The answer was cut off: " + response.cut);
    return;
  }
  ai::Answer answer;
  std::string error;
  if (!conversation_->ReadAnswer(uint32_t(response.status), body, answer, error)) {
    Finish("The assistant couldn't help: " + error);
    return;
  }
  // Two sets of counts: these run until NewConversation, while the request's own are summed over
  // its rounds and cleared by Finish.
  tokensSent += answer.tokensSent;
  tokensReceived += answer.tokensReceived;
  requestSent_ += answer.tokensSent;
  requestReceived_ += answer.tokensReceived;
  if (const std::optional<ai::Account> account = CurrentAccount(context_.UserSettings()))
    cost += account->Cost(answer.tokensSent, answer.tokensReceived);
  if (!answer.text.empty()) Log(AiLogEntry::Kind::Reply, ShownReply(answer.text));
  scrollToEnd = true;
  // An answer without tool calls ends the request; otherwise RunToolCalls sends the results and
  // the next Poll goes on from there.
  if (answer.toolCalls.empty()) {
    Finish("");
    return;
  }
  RunToolCalls(answer);
}

void AiAssistant::RunToolCalls(const ai::Answer& answer) {
  const mcp::Access level = AccessLevel(context_.UserSettings());
  std::vector<ai::ToolResult> results;
  bool changing = false;
  for (const ai::ToolCall& call : answer.toolCalls) {
    // Each call gets one result under its own id, in call order, whether it ran or not, so the
    // model can match them up.
    ai::ToolResult result{call.callId, call.toolName, true, ""};
    const cmd::Command* command = call.commandName.empty() ? nullptr : context_.Registry().Find(call.commandName);
    cmd::ArgMap args;
    if (command && !command->changes_nothing) changing = true;
    if (!command) {
      result = {call.callId, call.toolName, false, "There's no command called " + call.toolName + "."};
    } else if (!mcp::Allows(*command, level)) {
      result = {call.callId, call.toolName, false,
                "That isn't allowed (Edit > AI assistants sets what the assistant may do)."};
    } else if (!ai::ParseToolArgs(call.arguments, args)) {
      result = {call.callId, call.toolName, false, "Its arguments weren't a JSON object."};
    } else {
      // The group opens at the first changing command and stays open over later rounds until
      // Finish. The session is remembered because a command may bring another one to the front.
      if (!command->changes_nothing && !undoOpen_) {
        if (Session* session = context_.ActiveSession()) {
          undoSession_ = session;
          session->undo.BeginGroup(undoLabel_);
          undoOpen_ = true;
        }
      }
      // Read before Run, as the command pointer must not be used once the registry may have
      // changed.
      const bool changes = !command->changes_nothing;
      const std::string name = command->name;  // the registry may change while the command runs
      // The model can't answer a question a command would ask.
      const cmd::UnattendedScope unattended(context_.Registry());
      const cmd::Result run = context_.Registry().Run(name, args);
      result.ok = run.ok;
      result.message = !run.message.empty() ? run.message : run.ok ? "Done." : "It failed.";
      if (changes)
        if (Session* session = context_.ActiveSession()) session->Head().changed = true;
    }
    // Refused calls are logged without arguments, since these are parsed only after the other
    // checks.
    Log(AiLogEntry::Kind::Command,
        cmd::FormatLine(call.commandName.empty() ? call.toolName : call.commandName, args) +
            (result.ok ? "" : "  - " + result.message),
        result.ok);
    results.push_back(std::move(result));
  }
  std::string png;
  // A new picture goes along only if the request had pictures on and the answer called a changing
  // command.
  if (requestPicture_ && changing) png = PicturePng();
  conversation_->AddToolResults(results, png);
  // Send counts the rounds, so at most 12 requests go out for one prompt. The twelfth answer's
  // commands still run and their results are already in the conversation, so asking again can
  // build on them.
  if (rounds < kMostRounds)
    Send();
  else
    Finish("Stopped after " + std::to_string(kMostRounds) + " rounds of commands (ask again to carry on).");
}

// Every way a request can end comes through here except the set-up window's test. An empty message
// means it ended well.
void AiAssistant::Finish(const std::string& message) {
  if (!message.empty()) Log(AiLogEntry::Kind::Problem, message, false);
  if (requestSent_ != 0 || requestReceived_ != 0) {
    const std::optional<ai::Account> account = CurrentAccount(context_.UserSettings());
    const double price = account ? account->Cost(requestSent_, requestReceived_) : 0;
    char line[160];
    if (account && price > 0)
      std::snprintf(line, sizeof line, "(%d tokens sent, %d received: about %.4f)", requestSent_, requestReceived_,
                    price);
    else
      std::snprintf(line, sizeof line, "(%d tokens sent, %d received)", requestSent_, requestReceived_);
    Log(AiLogEntry::Kind::Note, line);
    requestSent_ = requestReceived_ = 0;
  }
  stream_.reset();
  // The session may have been closed while the group was open, so the kept pointer is only
  // compared with the living sessions and never followed.
  if (undoOpen_) {
    for (const auto& session : context_.Sessions())
      if (session.get() == undoSession_) session->undo.EndGroup();
  }
  undoOpen_ = false;
  undoSession_ = nullptr;
  busy = false;
  scrollToEnd = true;
}

void AiAssistant::Stop() {
  // The flag is passed as a copy and stays in stop_; the future moves out, so a later Poll finds
  // nothing to take.
  Abandon(stop_, std::move(pending_));
  Finish("Stopped.");
}

// The log and counts stay. If a request is running, Poll finds no conversation when its answer
// comes and ends it without a message.
void AiAssistant::DropConversation() { conversation_.reset(); }

void AiAssistant::NewConversation() {
  conversation_.reset();
  log.clear();
  tokensSent = tokensReceived = 0;
  cost = 0;
}

std::string AiAssistant::StreamedText() const {
  // The lock is shared with the worker's Feed, so the text is never read halfway through a chunk.
  const std::shared_ptr<Stream> stream = stream_;
  if (!stream) return {};
  std::lock_guard<std::mutex> hold(stream->lock);
  return ShownReply(stream->parser.answerText());
}

int32_t AiAssistant::EstimateTokens() const {
  const size_t bytes = std::char_traits<char>::length(input.data());
  // About four bytes a token, rounded up: 17 bytes give (17 + 3) / 4 = 5.
  int64_t tokens = int64_t(bytes + 3) / 4;
  const Session* session = FrontWith(context_, ContentPart::Pixels);
  if (context_.UserSettings().ai_picture && session && session->document) {
    const int64_t width = session->Head().width, height = session->Head().height;
    // The smallest whole divisor that brings the longer side to 1024 or less: for 2000 x 1000,
    // (2000 + 1023) / 1024 = 2, giving 1000 x 500.
    const int64_t k = std::max<int64_t>(1, (std::max(width, height) + 1023) / 1024);
    const int64_t w = width / k, h = height / k;
    // Those 1000 x 500 pixels add 500000 / 750 = 666 tokens, and a 64 x 64 picture the least, 85.
    // A very thin picture whose short side divides down to 0 adds nothing.
    if (w > 0 && h > 0) tokens += std::max<int64_t>(85, w * h / 750);
  }
  return int32_t(std::clamp<int64_t>(tokens, 0, INT32_MAX));
}

}  // namespace qrl
