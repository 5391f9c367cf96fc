/*
 * Turns recorded command lines into the text of a Luau script, one call for each line that parses
 * and names a registered command. Each line is parsed into a name and settings, the name is looked
 * up in the registry, and the command's declared parameter types then decide which values are
 * written bare and which are quoted. A line that fails with an error message, or whose command is
 * unknown, stays in the script as a comment, so one bad line doesn't stop the rest.
 */
#include "script/macro_script.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "commands/command_line.h"

namespace qrl {

namespace {

constexpr std::string_view kHeader =
    "-- Quorel script (a recorded macro). Every command: qrl.<group>.<name>{ settings }; see Edit > Command "
    "palette.\n";

bool IsLuauKeyword(std::string_view word) {
  static constexpr std::array<std::string_view, 21> kKeywords = {
      "and", "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
      "local", "nil", "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};
  for (std::string_view k : kKeywords)
    if (k == word) return true;
  return false;
}

// A name Luau reads after a full stop or before " = " in a table.
bool IsPlainName(std::string_view word) {
  if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return false;
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !IsLuauKeyword(word);
}

void AppendHexByte(unsigned char c, std::string& out) {
  char hex[8];
  // Always two digits, because Luau reads exactly two after \x: byte 1 followed by the character 2
  // becomes \x012 and still reads back as two characters.
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
}

// The text as a Luau string in double quotes.
std::string LuauString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (c < 32) {
      // Bytes from 128 up aren't escaped, so UTF-8 text stays readable in the script.
      AppendHexByte(c, out);
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

// A line that becomes a comment, kept on one line of the script.
std::string CommentLine(std::string_view prefix, std::string_view line) {
  std::string out(prefix);
  for (char ch : line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // A raw line break would end the comment and let the rest of the line run as code.
    if (c < 32 && ch != '\t')
      AppendHexByte(c, out);
    else
      out += ch;
  }
  out += '\n';
  return out;
}

bool OnlyNumberCharacters(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (std::string_view("-0123456789.e+").find(c) == std::string_view::npos) return false;
  return true;
}

std::string ValueText(const cmd::Command& command, const std::string& key, const std::string& value) {
  // A key the command doesn't declare keeps this type, so its value is quoted.
  cmd::ParamType type = cmd::ParamType::Text;
  for (const cmd::Param& p : command.params)
    if (p.name == key) type = p.type;
  switch (type) {
    case cmd::ParamType::WholeNumber:
    case cmd::ParamType::Number:
      // A value with any other character, such as 50%, or an empty one falls through to the quoted
      // form.
      if (OnlyNumberCharacters(value)) return value;
      break;
    case cmd::ParamType::TrueOrFalse:
      if (value == "true" || value == "false") return value;
      break;
    default: break;
  }
  return LuauString(value);
}

// "qrl.group.word", each part that isn't a plain name as ["part"].
std::string CallTarget(std::string_view name) {
  std::string out = "qrl";
  size_t pos = 0;
  // Each turn writes one part between full stops, so edit.end becomes qrl.edit["end"], since end
  // is a keyword; the last part is the one with no full stop after it.
  for (;;) {
    const size_t dot = name.find('.', pos);
    const std::string_view part = name.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (IsPlainName(part))
      out += "." + std::string(part);
    else
      out += "[" + LuauString(part) + "]";
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return out;
}

}  // namespace

std::string MacroToScript(const std::vector<std::string>& lines, const cmd::Registry& registry) {
  std::string script(kHeader);
  for (const std::string& line : lines) {
    std::string name, error;
    cmd::ArgMap settings;
    if (!cmd::ParseLine(line, name, settings, error)) {
      // A line that fails without a message leaves nothing in the script.
      if (!error.empty()) script += CommentLine("-- ", line);
      continue;
    }
    const cmd::Command* command = registry.Find(name);
    if (!command) {
      script += CommentLine("-- (unknown command) ", line);
      continue;
    }
    script += CallTarget(name);
    if (settings.empty()) {
      script += "()\n";
      continue;
    }
    script += "{ ";
    bool first = true;
    for (const auto& [key, value] : settings) {
      if (!first) script += ", ";
      first = false;
      script += IsPlainName(key) ? key : "[" + LuauString(key) + "]";
      script += " = ";
      script += ValueText(*command, key, value);
    }
    script += " }\n";
  }
  return script;
}

}  // namespace qrl
