/*
 * Turns a command call into one line of text and back. ParseLine walks a single index over the
 * line, first the name, then key=value items until the end or a "#", and clears the name and
 * arguments again when an item is malformed. FormatLine joins the same parts and leaves the values
 * to QuoteValue, whose escapes must stay the exact reverse of ParseLine's quoted branch. Text
 * echoed in an error passes through EchoValue.
 */
#include "commands/command_line.h"

#include <utility>

namespace qrl::cmd {

namespace {

// Skipped between items.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends a name, a key or an unquoted value.
bool IsWhite(char c) {
  // IsBlank doesn't skip \v or \f, so one of them between items leaves an empty key and the line
  // is malformed.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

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
    // A "#" starts a comment only where an item could begin: z=1#x keeps its "#".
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
        // Later rounds arrive with i on the next opening quote, so this one step serves them too.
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
    // An "=" or "#" would read back unquoted as well; white space or a leading quote would not.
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

std::string EchoValue(std::string_view value) {
  // Counted in written bytes, so \x1B uses four. 100 plain letters come back whole; 101 give the
  // first 100 and "...".
  constexpr size_t kMost = 100;
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // Unsigned, because a signed 0xC3 would be negative, pass the c < 0x20 test and be written as
    // an escape.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // Stop at a character's first byte; a run of stray continuation bytes
    // stops a little later.
    if ((out.size() >= kMost && (c & 0xC0) != 0x80) || out.size() >= kMost + 4) return out + "...";
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace qrl::cmd
