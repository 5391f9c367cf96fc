// The registry's runs of text: one command line, and a macro's lines one
// after another.
#include <string>
#include <string_view>

#include "commands/command_line.h"
#include "commands/registry.h"

namespace qrl::cmd {

namespace {

// Holds the registry's nesting count raised for as long as a macro runs.
class MacroScope {
 public:
  MacroScope(int& depth, int& macros) : depth_(depth), macros_(macros) {
    ++depth_;
    ++macros_;
  }
  ~MacroScope() {
    --depth_;
    --macros_;
  }
  MacroScope(const MacroScope&) = delete;
  MacroScope& operator=(const MacroScope&) = delete;

 private:
  int& depth_;
  int& macros_;
};

}  // namespace

Result Registry::RunLine(std::string_view line) {
  std::string name, error;
  ArgMap args;
  if (ParseLine(line, name, args, error)) return Run(name, args);
  if (!error.empty()) return Result::Fail(error);
  return Result::Ok();
}

Result Registry::RunText(std::string_view text) {
  Result outcome = [&]() -> Result {
    MacroScope scope(depth, macros_running_);
    int ran = 0;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++lineNumber;

      std::string name, error;
      ArgMap args;
      Result result;
      if (ParseLine(line, name, args, error)) {
        result = Run(name, args);
      } else if (!error.empty()) {
        result = Result::Fail(error);
      } else {
        continue;
      }
      if (result.ok) {
        ++ran;
        continue;
      }
      // A refusal for nesting too deep passes up through the macros that play
      // each other unchanged, so that the user reads it once, after the line
      // number in the outermost macro.
      if (macros_running_ > 1 && !too_deep_message_.empty() &&
          result.message == too_deep_message_)
        return result;
      return Result::Fail("Line " + std::to_string(lineNumber) + ": " + result.message);
    }
    return Result::Ok("Ran " + std::to_string(ran) + (ran == 1 ? " command." : " commands."));
  }();
  if (depth == 0) too_deep_message_.clear();
  return outcome;
}

}  // namespace qrl::cmd
