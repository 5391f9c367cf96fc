#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/version.h"
#include "commands/registry.h"

namespace qrl {
class Document;
}

// The MCP server: JSON-RPC 2.0 texts in, reply texts out, with the program's
// commands offered as tools. It knows no transport (the HTTP listener and the
// standard-input bridge carry the texts) and runs on the main thread only.

namespace qrl::mcp {

// What outside assistants may do, stored as an int.
enum class Access : int32_t {
  Off = 0,
  ReadOnly = 1,
  EditPictures = 2,  // no files, and nothing that cannot be undone
  Files = 3,         // also open, save and export files, macros and scripts
};

// "read only", "edit pictures", "edit, open, save and export files", or "?".
std::string LevelWord(Access level);

// The rule every assistant is judged by. "script.console" and the commands
// marked user_only never; level 1 only
// commands that change nothing; level 2 commands that touch no files and either
// change nothing or make an undo step (a command outside the undo history, such
// as forgetting history steps, cannot be taken back, so it needs level 3);
// level 3 everything else; level 0 nothing.
bool Allows(const cmd::Command& command, Access level);

// The supported protocol versions, newest first.
const std::vector<std::string>& ProtocolVersions();

// The JSON-RPC envelopes, written compactly by hand. `id` is the compact JSON
// text of the request's id; an empty id is written as null in an error.
std::string ResultMessage(const std::string& id, const std::string& result);
std::string ErrorMessage(const std::string& id, int32_t code, const std::string& message);
std::string TextContent(const std::string& text, bool isError);

// Standard base64 (RFC 4648, "+" and "/", "=" padding, no line breaks).
std::string Base64(std::string_view bytes);

class Server {
 public:
  using AccessFn = std::function<Access()>;
  using PictureFn = std::function<const Document*()>;
  using BeginStepFn = std::function<void(const std::string& label)>;
  // Closes the step of one AI call. An empty answer lets the call stand; a
  // refusal takes the call back and is its answer; a note is added to what
  // the call answers.
  struct StepEnd {
    std::string refusal;
    std::string note;
  };
  using EndStepFn = std::function<StepEnd()>;
  using LogFn = std::function<void(const std::string& client, const std::string& call, bool ok,
                                   const std::string& result)>;

  // A parsed message: the id as compact JSON (empty when absent or null), the
  // method, and the params as found (`hasParams` false when absent).
  struct Message {
    std::string id;
    std::string method;
    json::Value params;
    bool hasParams = false;
  };

  Server(cmd::Registry* registry, AccessFn access, PictureFn picture, BeginStepFn beginStep,
         EndStepFn endStep, LogFn log, std::string version = QuorelVersion());

  // One message text (or a batch) in, the reply text out; empty for none.
  std::string Handle(std::string_view text);

  // One request on its way through the server: the parsed text and, for a
  // batch, how far its answers have got. A batch is answered one message at
  // a time, so that a caller can spread it over several turns.
  struct Work {
    json::Value root;
    bool parsed = false;
    std::string parseError;
    size_t next = 0;     // the batch's next message
    std::string joined;  // the batch's answers so far, joined by ","
  };
  // Parses a request. Touches nothing of the server, so any thread may call it.
  static std::shared_ptr<Work> Prepare(std::string_view text);
  // Answers the next message of the work (a single message whole, or one
  // message of a batch). True once the reply is complete, in `reply`.
  bool Step(Work& work, std::string& reply);

  cmd::Registry* registry = nullptr;
  AccessFn access;
  PictureFn picture;
  BeginStepFn beginStep;
  EndStepFn endStep;
  LogFn log;
  std::string version = QuorelVersion();
  std::string client = "an AI client";

  // The picture_view bound: the longest side the PNG may have.
  static constexpr int32_t kPictureBound = 2048;
  // The most picture data (base64) an answer carries, well inside what the
  // standard-input bridge passes on; a bigger view is shown smaller.
  size_t pictureBytes = size_t(40) << 20;

 private:
  Access Level() const;
  std::string HandleOne(const json::Value& value);
  std::string DispatchGuarded(const Message& message);
  std::string Dispatch(const Message& message);
  std::string InitializeResult(const std::string& version) const;
  std::string ToolList() const;
  std::string CallTool(const std::string& id, const json::Value& params);
  std::string PictureView(const std::string& id, const json::Value* arguments);
  void NoteClientInfo(const json::Value& info);
  void Log(const std::string& call, bool ok, const std::string& result) const;

  // What the call under way is, for the sentence when it runs out of memory.
  std::string callTitle;
};

}  // namespace qrl::mcp
