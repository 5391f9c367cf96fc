#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qrl {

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

// A request for the assistant: the words, the command groups it may use
// (empty: every command) and whether the picture goes with it.
struct AiRequest {
  std::string prompt;
  std::vector<std::string> groups;
  bool withPicture = false;
};

// The built-in assistant's state in the App (App::assistant). Requests are
// asked through App::AiAsk from the panels' "AI" buttons; the conversation
// loop takes the waiting request from here. Interface thread only.
struct AiAssistant {
  static constexpr size_t kInputSize = 4096;

  bool windowShown = false;              // the "AI assistant" window
  bool busy = false;                     // a request is running: asking only shows the window
  std::optional<AiRequest> waiting;      // asked for and not yet taken by the conversation loop
  std::array<char, kInputSize> input{};  // the window's input text, zero-terminated
};

}  // namespace qrl
