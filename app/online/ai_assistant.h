#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "online/ai/http.h"
#include "online/ai/provider.h"

namespace qrl {

class ModuleContext;
struct Session;
struct Settings;
namespace ai {
class Conversation;
struct Answer;
}

// One preset request of a panel's "AI" button.
struct AiPreset {
  std::string label;                // the text of the menu entry
  std::string prompt;               // the words sent
  std::vector<std::string> groups;  // command groups the conversation may use; empty: every command
  bool withPicture = false;         // send the picture with this request even when ai_picture is off
};

// The presets of a panel ("palette", "layers", "map", "picture", "frames",
// "copper", "export"), in menu order; any other key gives an empty list. The
// tables are made on first use and live for the program.
const std::vector<AiPreset>& AiPresets(const std::string& key);

// The words a panel's preset sends: the prompt alone for an empty context,
// else the prompt, two line feeds and the context.
std::string AiPresetText(const std::string& prompt, const std::string& context);

// The context the Export window gives its "AI" button for the chosen format:
// its group, name and what it needs, then whether the picture can be exported
// as it is or, when not, why not (the readiness text).
std::string ExportAiContext(const std::string& group, const std::string& name, const std::string& description,
                            bool ready, const std::string& readiness);

// The text up to the first line feed, cut to n characters ("..." in the last three).
std::string ShortFirstLine(const std::string& text, size_t n);

// One line of the assistant's log.
struct AiLogEntry {
  enum class Kind : int32_t { You = 0, Reply = 1, Command = 2, Problem = 3, Note = 4 };
  Kind kind = Kind::Note;
  std::string text;
  bool ok = true;  // Command: whether it worked; false for Problem entries
};

// The built-in assistant (App::assistant): the conversation with the account
// in use, its requests on worker tasks, the tool calls run as commands at the
// access level the user chose (one undo step a request), the log, and the
// "AI assistants" set-up window's state and steps. The windows
// (panels/ai/ai_windows.cpp) only draw and call these. Interface thread only,
// but for the request tasks, which share a stop flag and the stream.
class AiAssistant {
 public:
  static constexpr size_t kInputSize = 4096;
  static constexpr int32_t kMostRounds = 12;
  static constexpr int32_t kAnswerTokens = 4096;
  static constexpr size_t kMostReplyShown = 100000;  // a longer reply is cut in the log
  static constexpr const char* kSystemText =
      "You are the assistant inside Quorel, a pixel-art and game-graphics editor used by people making retro and "
      "indie games. You act by calling its commands (the tools): each tool is one Quorel command, the same ones its "
      "menus, macros and scripts use, and every change you make can be undone. Palette colours are numbered from 0; "
      "colours are written #RRGGBB; positions are pixels from the top-left; layers are numbered from 0 at the "
      "bottom. Call the info tools when you need to know more about the picture. Do what's asked with as few "
      "commands as it needs, then say in a sentence or two what you did. Answer questions plainly and briefly. If "
      "something can't be done with the tools you have, say so and suggest how the person could do it in Quorel.";

  // The state of one streamed answer, shared with its request task.
  struct Stream;

  // Reaches the settings, the registry and the canvas in front through the
  // online module's context.
  explicit AiAssistant(ModuleContext& context);
  ~AiAssistant();  // stops the tasks still running and waits for them
  AiAssistant(const AiAssistant&) = delete;
  AiAssistant& operator=(const AiAssistant&) = delete;

  // ---- The assistant window ------------------------------------------------
  bool windowShown = false;
  std::array<char, kInputSize> input{};  // zero-terminated
  std::string accountChoice;             // empty: the default account
  std::vector<AiLogEntry> log;
  bool busy = false;
  bool testing = false;  // the running request is the set-up window's test
  bool scrollToEnd = false;
  int32_t rounds = 0;
  int32_t tokensSent = 0, tokensReceived = 0;  // since the start or "New conversation"
  double cost = 0;
  std::vector<std::string> groups;  // the conversation's command groups
  aihttp::Limits limits;            // of every request (tests shorten them)
  std::array<float, 4> inputBox{};  // where the window last drew its input (x0, y0, x1, y1)

  // The accounts of the settings' ai_account lines (those that read).
  static std::vector<ai::Account> Accounts(const Settings& settings);
  // The account chosen in the window, else the default, else the first.
  std::optional<ai::Account> CurrentAccount(const Settings& settings) const;

  // Starts a request (the panels' buttons and the window): shows the window;
  // nothing more while busy or for an empty prompt.
  void Ask(const std::string& prompt, const std::vector<std::string>& groups, bool withPicture);
  // Sends the conversation's next turn on a worker task.
  void Send();
  // Once a frame: takes a finished answer, runs its commands, sends the next round.
  void Poll();
  // Ends the running request, logging a non-empty message as a problem.
  void Finish(const std::string& message);
  // Stop: the request's task is told to stop and the request ends at once.
  void Stop();
  // Drops the conversation, empties the log and the counts.
  void NewConversation();
  void DropConversation();
  bool HasConversation() const { return conversation_ != nullptr; }
  // The text of the streamed answer so far (empty when none streams).
  std::string StreamedText() const;
  // The window's estimate of the tokens the input will cost.
  int32_t EstimateTokens() const;

  // ---- The "AI assistants" set-up window -----------------------------------
  bool setupShown = false;
  int32_t edited = -1;  // -1 none, -2 a new account, else the saved account's position
  std::array<char, 64> nameField{};
  std::array<char, 128> modelField{};
  std::array<char, 256> addressField{};
  std::array<char, 256> keyField{};  // never saved anywhere; zeroed after use
  ai::Provider providerField = ai::Provider::Anthropic;
  double priceInField = 0, priceOutField = 0;
  std::string modelsMessage;
  bool modelsOk = false;
  std::string testMessage;
  bool testOk = false;

  void LoadEditor(const Settings& settings, int32_t index);
  void ChangeProvider(ai::Provider provider);
  // Why the name field can't be saved: empty when it can, else a reason
  // ("There's already an account called that." for a clash).
  std::string NameProblem(const Settings& settings) const;
  bool NameUsable(const Settings& settings) const { return NameProblem(settings).empty(); }
  void SaveEditor();
  void DeleteAccount(int32_t index);
  void SetDefault(const std::string& name);
  void SetAccess(int32_t level);
  void SetStream(bool on);
  // Writes the accounts back as ai_account lines and keeps ai_default sound.
  void WriteAccounts(const std::vector<ai::Account>& accounts, bool keepDefault = false);
  void Test();
  void RefreshModels();
  bool ModelsAsked() const { return models_.valid(); }
  void PollModels();

 private:
  void Log(AiLogEntry::Kind kind, std::string text, bool ok = true);
  std::string Context() const;
  std::string PicturePng() const;
  void RunToolCalls(const ai::Answer& answer);
  void Abandon(std::shared_ptr<std::atomic<bool>> stop, std::future<aihttp::Response> task);

  ModuleContext& context_;
  std::unique_ptr<ai::Conversation> conversation_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::future<aihttp::Response> pending_;
  std::shared_ptr<Stream> stream_;
  int32_t requestSent_ = 0, requestReceived_ = 0;
  bool requestPicture_ = false;
  Session* undoSession_ = nullptr;
  bool undoOpen_ = false;
  std::string undoLabel_;
  std::future<aihttp::Response> models_;
  std::shared_ptr<std::atomic<bool>> modelsStop_;
  std::string modelsAccount_;
  // Stopped tasks still finishing, kept so nothing waits for them now.
  std::vector<std::pair<std::shared_ptr<std::atomic<bool>>, std::future<aihttp::Response>>> abandoned_;
};

}  // namespace qrl
