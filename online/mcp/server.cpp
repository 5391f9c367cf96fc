/*
 * Answers JSON-RPC messages that let an AI client look at the active picture and run the program's
 * own commands on it. A message is parsed into a Work and then stepped until its reply is ready;
 * an object found in it passes through HandleOne, DispatchGuarded and Dispatch, and a tool call
 * goes on to CallTool or PictureView. An empty string stands for "nothing to send back" all along
 * that path. The access level is asked for afresh when tools are listed and when one is called,
 * and the same rule decides both. Two members link the steps: the client's name, kept from message
 * to message for the log, and the title of the running call, which the guard uses to word a
 * failure.
 */
#include "online/mcp/server.h"

#include <cmath>
#include <cstdio>

#include "base/utf8.h"
#include "commands/command_line.h"
#include "commands/tool_json.h"
#include "document/document.h"
#include "document/png_file.h"
#include "platform/memory_room.h"

namespace qrl::mcp {

namespace {

// Turns "edit.undo" into "edit_undo". Names that differ only in a dot and an underscore become the
// same, and CallTool then takes the first in the registry.
std::string Dotless(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '.') c = '_';
  return out;
}

// Plain text, quoted as JSON when it is sent. The tool names in it are in the underscore form the
// client sees, so renaming a command means changing them here too.
const char kInstructions[] =
    "Quorel is a pixel art program "
    "for game graphics. Pictures are usually indexed: each pixel is a colour number into the palette "
    "(colour = 5 means palette entry 5), and the system chosen for the picture (Amiga, Spectrum, C64...) "
    "may limit colours. Every tool is one of Quorel's own commands, acting on the active picture (the "
    "tab the person has open) - they watch it change live, and each call you make is one undo step "
    "labelled AI. Start with info_picture, info_palette and info_layers to see what you're working on; "
    "call picture_view to look at the result after drawing. Coordinates are pixels from the top left "
    "(0, 0). A palette picture has one see-through colour (usually 0: info_picture says which): pixels "
    "in it show as empty and export as transparent, so for a solid background use another colour, or "
    "palette_transparent to change it. draw_line, draw_rect and draw_ellipse take size for thicker "
    "lines. A tool that can't do something says why instead of guessing.";

// Hand-written JSON that ToolList pastes in as it is, so it must stay one complete object with no
// comma after it. The scale limits of 1 and 16 are the same ones PictureView clamps to.
const char kPictureViewTool[] =
    "{\"name\":\"picture_view\",\"title\":\"Look at the picture\",\"description\":\"Look at the active "
    "picture: a PNG of how it looks now (every visible layer), scaled up by a whole number so each pixel "
    "is a sharp square. Use it to check what you've drawn.\",\"inputSchema\":{\"type\":\"object\","
    "\"properties\":{\"scale\":{\"type\":\"integer\",\"minimum\":1,\"maximum\":16,\"description\":\"How "
    "many times bigger (each pixel this many screen pixels across). Default: enough to be about 256 "
    "across.\"}},\"additionalProperties\":false},\"annotations\":{\"readOnlyHint\":true}}";

// The picture at 1 / shrink of its size (every shrink-th pixel across and down)
// as a PNG.
bool ShrunkPng(const Document& document, int32_t shrink, std::vector<uint8_t>& png, std::string& error,
               int32_t& width, int32_t& height) {
  const std::vector<uint32_t> pixels = document.FlattenFrameRgba(document.currentFrame, document.VisibleLayerMask());
  // Rounded up so that an incomplete last block still gets a pixel: 5 across at shrink 2 gives (5
  // + 1) / 2 = 3, taken from columns 0, 2 and 4. The last source column, (width - 1) * shrink,
  // therefore stays inside the picture.
  width = (document.width + shrink - 1) / shrink;
  height = (document.height + shrink - 1) / shrink;
  std::vector<uint32_t> fewer(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      fewer[size_t(y) * size_t(width) + size_t(x)] =
          pixels[size_t(y) * size_t(shrink) * size_t(document.width) + size_t(x) * size_t(shrink)];
  return EncodePngTrueColour(fewer, width, height, png, error);
}

}  // namespace

// Worded to fit the sentence in CallTool that refuses a command. Off has no words here because
// CallTool answers that level earlier.
std::string LevelWord(Access level) {
  switch (level) {
    case Access::ReadOnly: return "read only";
    case Access::EditPictures: return "edit pictures";
    case Access::Files: return "edit, open, save and export files";
    default: return "?";
  }
}

// Used both to build the list and to check a call, so a tool left out of the list is also refused
// when a client names it anyway.
bool Allows(const cmd::Command& command, Access level) {
  // Comes before the level is looked at, so these stay refused even at Files, which otherwise
  // allows everything.
  if (command.user_only || command.name == "script.console") return false;
  switch (level) {
    case Access::ReadOnly: return command.changes_nothing;
    case Access::EditPictures:
      // A command that neither only reads nor is recorded stands outside the
      // undo history: what it removes is gone for good.
      return !command.TouchesFiles() && (command.changes_nothing || command.record);
    case Access::Files: return true;
    // Off, or a level added later without a case of its own, allows nothing.
    default: return false;
  }
}

// Newest first: the front entry is the one offered when the client asks for a version not in the
// list.
const std::vector<std::string>& ProtocolVersions() {
  static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
  return versions;
}

// Both id and result must already be JSON text, since neither is quoted here. An id of "abc"
// arrives with its quotes on.
std::string ResultMessage(const std::string& id, const std::string& result) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":" + result + "}";
}

// Unlike the id, message is plain text and is quoted here. An empty id is written as null, for
// messages whose id could not be read.
std::string ErrorMessage(const std::string& id, int32_t code, const std::string& message) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + (id.empty() ? std::string("null") : id) +
         ",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":" + json::QuoteString(message) + "}}";
}

// A tool that fails still gives a JSON-RPC result, with isError set, so the reason reaches the
// client as the tool's own output. ErrorMessage is for requests that are themselves wrong.
std::string TextContent(const std::string& text, bool isError) {
  return "{\"content\":[{\"type\":\"text\",\"text\":" + json::QuoteString(text) + "}],\"isError\":" +
         (isError ? "true" : "false") + "}";
}

// Three bytes make 24 bits, which are cut into four groups of six: "Man" becomes "TWFu".
std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The groups of three are rounded up, so 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters, padding
  // included.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The cast to uint8_t must come before the widening: where char is signed, a byte of 0xFF
    // would otherwise fill all the upper bits and spoil its neighbours.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and are marked with "=":
  // "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Any of the callbacks may be empty, as each is tested before use. The registry is held as a bare
// pointer, so it has to outlive the calls made on this server.
Server::Server(cmd::Registry* registry_, AccessFn access_, PictureFn picture_, BeginStepFn beginStep_,
               EndStepFn endStep_, LogFn log_, std::string version_)
    : registry(registry_),
      access(std::move(access_)),
      picture(std::move(picture_)),
      beginStep(std::move(beginStep_)),
      endStep(std::move(endStep_)),
      log(std::move(log_)),
      version(std::move(version_)) {}

// Asked anew each time, so a changed setting counts from the next call on. Without a callback the
// level is Off.
Access Server::Level() const { return access ? access() : Access::Off; }

void Server::Log(const std::string& call, bool ok, const std::string& result) const {
  if (log) log(client, call, ok, result);
}

// Runs a whole message, batch included, without a pause. A caller that wants to do other work
// between the messages of a batch uses Prepare and Step itself.
std::string Server::Handle(std::string_view text) {
  std::string reply;
  const std::shared_ptr<Work> work = Prepare(text);
  while (!Step(*work, reply)) {
  }
  return reply;
}

// A parse failure is only noted in the Work; Step turns it into the answer.
std::shared_ptr<Server::Work> Server::Prepare(std::string_view text) {
  auto work = std::make_shared<Work>();
  work->parsed = json::Parse(text, work->root, &work->parseError);
  return work;
}

// Returns true once reply is final, and false, with reply untouched, while a batch has messages
// left. A batch of three gives false, false, true.
bool Server::Step(Work& work, std::string& reply) {
  if (!work.parsed) {
    reply = ErrorMessage({}, -32700, "The message isn't valid JSON: " + work.parseError + ".");
  } else if (work.root.type != json::Type::Array) {
    reply = HandleOne(work.root);
  } else {
    if (work.next < work.root.items.size()) {
      // Each message is let go once answered, so a big batch frees its
      // memory as it goes rather than all at once at the end.
      const json::Value item = std::move(work.root.items[work.next++]);
      const std::string answer = HandleOne(item);
      // Notifications and responses give no answer, so the comma depends on what has been joined
      // so far and not on the position in the batch.
      if (!answer.empty()) {
        if (!work.joined.empty()) work.joined += ',';
        work.joined += answer;
      }
    }
    // Tested after the message is handled, so the last one also finishes the batch in the same
    // step.
    if (work.next < work.root.items.size()) return false;
    // When nothing in the batch needed an answer the reply is empty, not "[]".
    reply = work.joined.empty() ? std::string() : "[" + work.joined + "]";
    work.joined.clear();
  }
  // Names and values from the caller are echoed in sentences: whatever bytes
  // they held, the reply is well-formed UTF-8.
  if (!IsValidUtf8(reply)) reply = SanitiseUtf8(reply);
  return true;
}

std::string Server::HandleOne(const json::Value& value) {
  if (value.type != json::Type::Object) return ErrorMessage({}, -32600, "A JSON-RPC message should be an object.");
  Message message;
  // Writing the id back as JSON returns it in its own type: 7 stays 7 and "7" keeps its quotes. A
  // null id counts as no id, so that message gets no answer.
  if (const json::Value* id = value.Find("id"); id && id->type != json::Type::Null) message.id = json::Write(*id);
  const json::Value* method = value.Find("method");
  if (!method || method->type != json::Type::String) return {};  // a response, or nothing to answer
  message.method = method->text;
  // The type of params is not checked here; Dispatch and CallTool test for an object before they
  // look inside.
  if (const json::Value* params = value.Find("params")) {
    message.params = *params;
    message.hasParams = true;
  }
  return DispatchGuarded(message);
}

std::string Server::DispatchGuarded(const Message& message) {
  // Whatever goes wrong inside a message is answered at once, as a tool's
  // failure when it was a tool call, so that the client reads the reason
  // and its request never waits for an answer that will not come.
  std::string sentence;
  // Without this, a failure in a later message would be blamed on the tool that ran before it. The
  // title is set again only once a tool has been picked.
  callTitle.clear();
  try {
    return Dispatch(message);
  } catch (const std::bad_alloc&) {
    sentence = OutOfMemorySentence(callTitle.empty() ? std::string("That call") : callTitle);
  } catch (...) {
    sentence = (callTitle.empty() ? std::string("That call") : callTitle) + " went wrong, so it stopped.";
  }
  if (message.id.empty()) return {};
  // The log entry is made here because an exception leaves CallTool before it reaches its own Log.
  if (message.method == "tools/call") {
    Log(callTitle.empty() ? std::string("tools/call") : callTitle, false, sentence);
    return ResultMessage(message.id, TextContent(sentence, true));
  }
  return ErrorMessage(message.id, -32603, sentence);
}

// The title is preferred to the name. If both are empty the name learnt earlier is kept, so a
// request with no details doesn't wipe it.
void Server::NoteClientInfo(const json::Value& info) {
  std::string label = info.GetString("title", "");
  if (label.empty()) label = info.GetString("name", "");
  if (!label.empty()) client = label;
}

std::string Server::Dispatch(const Message& message) {
  // A message without an id is dropped before its method is looked at, so a tools/call sent as a
  // notification runs nothing.
  if (message.method.starts_with("notifications/") || message.id.empty()) return {};
  const bool objectParams = message.hasParams && message.params.type == json::Type::Object;
  if (message.method == "initialize") {
    // Replaced only by an exact match: a client asking for "2024-11-05" gets that back, while one
    // asking for an unlisted version gets the front entry.
    std::string chosen = ProtocolVersions().front();
    if (objectParams) {
      if (const json::Value* asked = message.params.Find("protocolVersion");
          asked && asked->type == json::Type::String)
        for (const std::string& v : ProtocolVersions())
          if (v == asked->text) chosen = v;
      if (const json::Value* info = message.params.Find("clientInfo")) NoteClientInfo(*info);
    }
    return ResultMessage(message.id, InitializeResult(chosen));
  }
  if (message.method == "server/discover")
    return ResultMessage(message.id, InitializeResult(ProtocolVersions().front()));
  if (message.method == "ping") return ResultMessage(message.id, "{}");
  // A client may name itself in any request instead of in initialize. This comes before the tool
  // call so that the call is logged under the right name.
  if (objectParams)
    if (const json::Value* meta = message.params.Find("_meta"); meta && meta->type == json::Type::Object)
      if (const json::Value* info = meta->Find("io.modelcontextprotocol/clientInfo")) NoteClientInfo(*info);
  if (message.method == "tools/list") return ResultMessage(message.id, ToolList());
  if (message.method == "tools/call") return CallTool(message.id, message.hasParams ? message.params : json::Value());
  // Answered with empty lists, so a client that asks for these as routine doesn't get an error.
  if (message.method == "resources/list") return ResultMessage(message.id, "{\"resources\":[]}");
  if (message.method == "prompts/list") return ResultMessage(message.id, "{\"prompts\":[]}");
  return ErrorMessage(message.id, -32601, "Quorel doesn't have the method " + message.method + ".");
}

// Serves both initialize and server/discover. With listChanged false the client is told to expect
// no notice of a new tool list, so it learns of a changed access level by asking again.
std::string Server::InitializeResult(const std::string& chosen) const {
  std::string versions;
  for (const std::string& v : ProtocolVersions()) {
    if (!versions.empty()) versions += ',';
    versions += json::QuoteString(v);
  }
  return "{\"protocolVersion\":" + json::QuoteString(chosen) +
         ",\"capabilities\":{\"tools\":{\"listChanged\":false}},\"serverInfo\":{\"name\":\"quorel\",\"title\":"
         "\"Quorel\",\"version\":" +
         json::QuoteString(version) + "},\"supportedVersions\":[" + versions +
         "],\"instructions\":" + json::QuoteString(kInstructions) + "}";
}

std::string Server::ToolList() const {
  const Access level = Level();
  std::string entries;
  if (level != Access::Off) {
    entries = kPictureViewTool;
    if (registry)
      for (const cmd::Command& command : registry->commands) {
        if (!Allows(command, level)) continue;
        std::string tool = cmd::ToolJson(command);
        // The command's JSON opens with its dotted name. That opening is cut off and replaced by
        // the dotless name and the title, and the rest is kept as it is.
        const std::string head = "{\"name\":" + json::QuoteString(command.name);
        // A text that doesn't have the expected shape is left out, since cutting it would break
        // the JSON of the whole list. The test also ensures that the lengths below can't go under
        // zero.
        if (!tool.starts_with(head) || tool.empty() || tool.back() != '}') continue;
        std::string entry = "{\"name\":" + json::QuoteString(Dotless(command.name)) +
                            ",\"title\":" + json::QuoteString(command.title);
        // The final brace is left behind so that annotations can be added inside the object. The
        // head for edit.undo is 19 characters, so from a text of 60 this copies 60 - 19 - 1 = 40.
        entry.append(tool, head.size(), tool.size() - head.size() - 1);
        const char* readOnly = command.changes_nothing ? "true" : "false";
        const char* destructive = command.changes_nothing ? "false" : "true";
        entry += std::string(",\"annotations\":{\"readOnlyHint\":") + readOnly + ",\"destructiveHint\":" +
                 destructive + ",\"idempotentHint\":false,\"openWorldHint\":false}}";
        // The comma is always right because picture_view is already the first entry.
        entries += ',';
        entries += entry;
      }
  }
  return "{\"tools\":[" + entries + "]}";
}

std::string Server::CallTool(const std::string& id, const json::Value& params) {
  if (params.type != json::Type::Object) return ErrorMessage(id, -32602, "tools/call needs params with a name.");
  const std::string name = params.GetString("name", "");
  const json::Value* arguments = params.Find("arguments");
  const Access level = Level();
  if (level == Access::Off)
    return ResultMessage(id, TextContent("Quorel's AI access is off (turned off in Edit > AI access).", true));
  // Handled ahead of the registry, so it works at every level but Off, and a command of the same
  // name could not be reached.
  if (name == "picture_view") return PictureView(id, arguments);

  const cmd::Command* command = nullptr;
  if (registry)
    for (const cmd::Command& c : registry->commands)
      if (Dotless(c.name) == name || c.name == name) {
        command = &c;
        break;
      }
  if (!command) return ErrorMessage(id, -32602, "Unknown tool: " + cmd::EchoValue(name));

  if (!Allows(*command, level)) {
    const std::string text = cmd::EchoValue(name) + " isn't allowed: Quorel's AI access is set to " +
                             LevelWord(level) + " (the person can change it in Edit > AI access).";
    Log(command->name, false, text);
    return ResultMessage(id, TextContent(text, true));
  }

  cmd::ArgMap args;
  // Commands take their arguments as text, so true becomes "true". A null, list or object is
  // refused before anything has run; arguments that are missing altogether leave the map empty.
  if (arguments && arguments->type == json::Type::Object)
    for (const auto& [member, value] : arguments->members) {
      switch (value.type) {
        case json::Type::Bool: args[member] = value.boolean ? "true" : "false"; break;
        case json::Type::Number: args[member] = json::FormatNumber(value.number); break;
        case json::Type::String: args[member] = value.text; break;
        default:
          return ResultMessage(id, TextContent(command->name + ": " + cmd::EchoValue(member) +
                                                   " should be a number, true/false or text.",
                                               true));
      }
    }

  // The registry's list may change while the command runs (a script adding
  // commands): keep what is needed after the run.
  const std::string dotted = command->name;
  const std::string title = command->title;
  // From here on, an exception is reported under this title by DispatchGuarded.
  callTitle = title;
  // Only a change is an AI step: neither what changes nothing, nor moving
  // through the history or forgetting part of it (which an open step would
  // stop).
  const bool stepped = !command->changes_nothing && dotted != "edit.undo" && dotted != "edit.redo" &&
                       !dotted.starts_with("history.");
  const std::string call = cmd::FormatLine(dotted, args);
  cmd::Result result;
  StepEnd end;
  // Nobody at this end answers a question the command might ask.
  const cmd::UnattendedScope unattended(*registry);
  if (stepped && beginStep) {
    // If this throws, the closer doesn't exist yet, so endStep is not called for a step that never
    // opened.
    beginStep("AI: " + title);
    // The step is closed whatever happens inside, an exception included.
    struct Closer {
      const EndStepFn& endStep;
      StepEnd* end;
      ~Closer() {
        if (!endStep) return;
        // The destructor may run while another exception is on its way out, and a second one
        // leaving it would end the program.
        try {
          StepEnd got = endStep();
          if (end) *end = std::move(got);
        } catch (...) {
        }
      }
    } closer{endStep, &end};
    try {
      result = registry->Run(dotted, args);
    } catch (...) {
      // The outcome of the step is of no use once the command has thrown. The closer still ends
      // the step, but drops what endStep returns.
      closer.end = nullptr;
      throw;
    }
  } else {
    result = registry->Run(dotted, args);
  }
  // By now the closer has run and filled in end. A refusal on closing the step turns even a
  // successful command into a failure.
  if (!end.refusal.empty()) result = cmd::Result::Fail(end.refusal);
  // A note (the history let old steps go) is told to the client with the
  // call's own answer.
  if (result.ok && !end.note.empty())
    result.message = result.message.empty() ? end.note : result.message + " " + end.note;
  Log(call, result.ok, result.message);
  std::string text = result.message;
  // Filled in after logging, so the log keeps the command's own empty message while the client
  // always gets a sentence.
  if (text.empty()) text = result.ok ? "Done." : "It couldn't be done.";
  return ResultMessage(id, TextContent(text, !result.ok));
}

std::string Server::PictureView(const std::string& id, const json::Value* arguments) {
  callTitle = "Look at the picture";
  const Document* document = picture ? picture() : nullptr;
  if (!document) {
    Log("picture_view", false, "no picture");
    return ResultMessage(id, TextContent("There's no picture open (or the active tab is a map).", true));
  }
  // 0 means that no scale was given. It can't be mistaken for a request, as the clamp below only
  // gives 1 to 16.
  int32_t scale = 0;
  if (arguments && arguments->type == json::Type::Object)
    if (const json::Value* s = arguments->Find("scale"); s && s->type == json::Type::Number) {
      const double t = std::trunc(s->number);
      // NaN has to be tested first: it fails both comparisons and would reach the cast, which is
      // undefined for it. Clamping before the cast does the same for huge numbers. So 2.9 gives 2,
      // 0.5 gives 1 and 1000 gives 16.
      scale = std::isnan(t) ? 1 : t < 1 ? 1 : t > 16 ? 16 : int32_t(t);
    }
  std::vector<uint8_t> png;
  std::string error;
  int32_t width = 0, height = 0;
  // A picture whose PNG would not fit in an answer is shown at a half, a
  // quarter... of its size until it does.
  int32_t shrink = 1;
  // The requested scale counts only in the first round; the later ones start from the full picture
  // and take fewer pixels.
  for (;;) {
    if (!(shrink == 1 ? document->ScaledPng(scale, kPictureBound, png, error, width, height)
                      : ShrunkPng(*document, shrink, png, error, width, height))) {
      Log("picture_view", false, error);
      return ResultMessage(id, TextContent(error, true));
    }
    // This is the Base64 length, worked out without encoding: 1000 bytes need 1002 / 3 * 4 = 1336
    // characters. A 1 x 1 image is accepted whatever its length, which makes sure the loop ends: 5
    // x 3 goes to 3 x 2, 2 x 1 and 1 x 1.
    if ((png.size() + 2) / 3 * 4 <= pictureBytes || (width <= 1 && height <= 1)) break;
    shrink *= 2;
  }
  char caption[240];
  // Shrinking is tested first, because the last branch divides the widths to get the scale, and
  // that only works for an enlarged image: 256 / 64 says 4 times bigger.
  if (shrink > 1)
    std::snprintf(caption, sizeof caption,
                  "The picture: %d x %d pixels, shown %d times smaller (%d x %d) so that it fits in one answer.",
                  document->width, document->height, shrink, width, height);
  else if (width == document->width)
    std::snprintf(caption, sizeof caption, "The picture: %d x %d pixels, shown actual size.", document->width,
                  document->height);
  else
    std::snprintf(caption, sizeof caption, "The picture: %d x %d pixels, shown %d times bigger (%d x %d).",
                  document->width, document->height, width / document->width, width, height);
  Log("picture_view", true, caption);
  const std::string data = Base64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  // The image data goes between the quotes unescaped, which works because no character of the
  // Base64 alphabet needs escaping in JSON.
  return ResultMessage(id, "{\"content\":[{\"type\":\"text\",\"text\":" + json::QuoteString(caption) +
                               "},{\"type\":\"image\",\"data\":\"" + data +
                               "\",\"mimeType\":\"image/png\"}],\"isError\":false}");
}

}  // namespace qrl::mcp
