#include "commands/command_line.h"

#include <utility>

namespace qrl::cmd {

namespace {

// Skipped between items.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends a name, a key or an unquoted value.
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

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

bool ParseLine(std::string_view line, std::string& name, ArgMap& args, std::string& error) {
  name.clear();
  args.clear();
  error.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n || line[i] == '#') return false;

  size_t start = i;
  while (i < n && !IsWhite(line[i])) ++i;
  std::string_view word = line.substr(start, i - start);
  bool good = !word.empty();
  for (char c : word) good = good && IsNameChar(c);
  if (!good) {
    error = "\"" + EchoValue(word) + "\" isn't a command name (they're like layer.add).";
    return false;
  }
  name = std::string(word);

  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n || line[i] == '#') return true;

    start = i;
    while (i < n && line[i] != '=' && !IsWhite(line[i])) ++i;
    std::string key(line.substr(start, i - start));
    if (i == n || line[i] != '=' || key.empty()) {
      error = "Expected name=value after " + EchoValue(name) + " (at \"" + EchoValue(key) + "\").";
      name.clear();
      args.clear();
      return false;
    }
    ++i;  // the "="

    std::string value;
    if (i < n && line[i] == '"') {
      for (;;) {
        ++i;  // the opening quote
        bool closed = false;
        while (i < n) {
          char c = line[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c == '\\' && i < n) c = line[i++];
          value += c;
        }
        if (!closed) {
          error = "The quotes after " + EchoValue(key) + "= aren't closed.";
          name.clear();
          args.clear();
          return false;
        }
        // "=" straight after the closing quote and before an opening one
        // continues the value after a line feed.
        if (i + 1 < n && line[i] == '=' && line[i + 1] == '"') {
          value += '\n';
          ++i;
          continue;
        }
        break;
      }
    } else {
      start = i;
      while (i < n && !IsWhite(line[i])) ++i;
      value = std::string(line.substr(start, i - start));
    }

    if (args.count(key)) {
      error = EchoValue(key) + " is given twice.";
      name.clear();
      args.clear();
      return false;
    }
    args.emplace(std::move(key), std::move(value));
  }
}

std::string QuoteValue(std::string_view value) {
  bool plain = !value.empty();
  for (char c : value) {
    if (IsWhite(c) || c == '"' || c == '#' || c == '=' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '\n') {
      out += "\"=\"";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string FormatLine(std::string_view name, const ArgMap& args) {
  std::string line(name);
  for (const auto& [key, value] : args) {
    line += ' ';
    line += key;
    line += '=';
    line += QuoteValue(value);
  }
  return line;
}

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
