// What the console's code editor knows of Luau and of the script interface:
// numbers, the command whose settings are being typed, hover help and
// autocomplete suggestions.
#include "script/script_editor_help.h"

#include <algorithm>
#include <cstdio>

namespace qrl {

namespace {

// Plain range comparisons don't depend on the locale and accept negative char values, so bytes of
// UTF-8 text simply aren't word characters.
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsLetterChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(char c) { return IsLetterChar(c) || IsDigitChar(c) || c == '_'; }
bool IsHexChar(char c) { return IsDigitChar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Luau's keywords and the two words that open type declarations.
const std::string_view kEditorKeywords[] = {"and",   "break", "continue", "do",     "else", "elseif", "end",   "false",
                                      "for",   "function", "if",    "in",     "local", "nil",   "not",   "or",
                                      "repeat", "return", "then",   "true",   "until", "while", "type",  "export"};

// Bytes outside A to Z stay as they are, so UTF-8 text keeps its bytes and its length.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The empty list is static so that a reference can be returned for an unknown path. Paths look
// like "" for the globals, "string" or "qrl.layer".
const std::vector<std::string>& NamesUnder(const ScriptNameIndex& names, const std::string& path) {
  static const std::vector<std::string> none;
  auto it = names.find(path);
  return it == names.end() ? none : it->second;
}

}  // namespace

size_t LuauNumberLength(std::string_view t) {
  if (t.empty()) return 0;
  size_t i = 0;
  if (t[0] == '.') {
    // A point begins a number only with a digit behind it: ".5" goes on to the decimal loop, "."
    // and ".x" give 0.
    if (t.size() < 2 || !IsDigitChar(t[1])) return 0;
  } else {
    if (!IsDigitChar(t[0])) return 0;
    if (t[0] == '0' && t.size() > 1) {
      const char k = t[1];
      const bool hex = k == 'x' || k == 'X', binary = k == 'b' || k == 'B';
      if (hex || binary) {
        i = 2;
        while (i < t.size() && (t[i] == '_' || (hex ? IsHexChar(t[i]) : (t[i] == '0' || t[i] == '1')))) ++i;
        // A prefix without a digit of its base makes the whole text no number, so "0b2" gives 0
        // and not the length of its "0".
        return i == 2 ? 0 : i;
      }
    }
  }
  // Decimal: digits, at most one fraction point (not "..").
  bool point = false;
  while (i < t.size()) {
    if (IsDigitChar(t[i]) || t[i] == '_') {
      ++i;
    } else if (t[i] == '.' && !point) {
      // Two points are Luau's joining operator, so in "1..2" the number ends before the first of
      // them. A single point is taken even with no digit after it: "1. " gives 2.
      if (i + 1 < t.size() && t[i + 1] == '.') break;
      point = true;
      ++i;
    } else {
      break;
    }
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    // `j` looks ahead and `i` moves only once a digit is found. In "2.5E-3" `i` is 3, `j` passes
    // the sign to 5 and the digit to 6; in "1e+" no digit follows and the result stays 1.
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && IsDigitChar(t[j])) {
      while (j < t.size() && IsDigitChar(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

const cmd::Command* CommandAtCursor(std::string_view text, const cmd::Registry& registry) {
  int depth = 0;
  size_t brace = std::string_view::npos;
  // Walks back from the cursor. Each "}" raises the depth and the "{" that belongs to it lowers it
  // again, so tables already closed are passed over and the first unmatched "{" is the open one.
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '}') {
      ++depth;
    } else if (text[i] == '{') {
      if (depth <= 0) {
        brace = i;
        break;
      }
      --depth;
    }
  }
  if (brace == std::string_view::npos) return nullptr;
  // Stepping over blanks, "(" and "," leads from the brace to the end of the name in both forms,
  // qrl.draw.rect({ and qrl.run("draw.rect", {.
  size_t i = brace;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '(' || text[i - 1] == ',')) --i;
  if (i == 0) return nullptr;
  const char q = text[i - 1];
  if (q == '"' || q == '\'') {
    const size_t close = i - 1;
    // Without this, close - 1 would wrap round to the largest size_t and rfind would search the
    // whole text.
    if (close == 0) return nullptr;
    const size_t open = text.rfind(q, close - 1);
    if (open == std::string_view::npos) return nullptr;
    // The name between the quotes is looked up without reading which function is called, so
    // qrl.run and qrl.try are served alike.
    return registry.Find(text.substr(open + 1, close - open - 1));
  }
  size_t start = i;
  while (start > 0 && (IsWordChar(text[start - 1]) || text[start - 1] == '.')) --start;
  // Empty when something other than a name stands before the brace, as in "t = {", and the "qrl."
  // test below then ends the search.
  const std::string_view name = text.substr(start, i - start);
  if (!name.starts_with("qrl.")) return nullptr;
  return registry.Find(name.substr(4));
}

std::string CommandTooltip(const cmd::Command& c) {
  std::string out = "qrl." + c.name + "{ ... }   " + c.title + "\n" + c.help;
  if (c.params.empty()) return out;
  // Each setting begins with its own line break, so this one leaves a blank line between the help
  // and the settings.
  out += "\n";
  for (const cmd::Param& p : c.params) {
    out += "\n  " + p.name + " (" + cmd::ParamTypeName(p.type);
    if (p.required)
      out += ", needed";
    else if (!p.default_value.empty())
      out += ", " + p.default_value + " if not given";
    out += ")";
    if (!p.help.empty()) out += ": " + p.help;
    if (!p.choices.empty()) {
      out += " [";
      for (size_t k = 0; k < p.choices.size(); ++k) out += (k ? ", " : "") + p.choices[k];
      out += "]";
    }
  }
  return out;
}

// Lines are added only for what the setting has. A needed setting shows no default, even if one is
// set.
std::string SettingTooltip(const cmd::Command& c, const cmd::Param& p) {
  std::string out = p.name + " - a setting of qrl." + c.name + " (" + cmd::ParamTypeName(p.type) +
                    (p.required ? ", needed" : "") + ")";
  if (!p.help.empty()) out += "\n" + p.help;
  if (!p.required && !p.default_value.empty()) out += "\nIf not given: " + p.default_value;
  // The range is shown when at least one bound lies inside plus or minus 1e8; wider bounds count
  // as no limit. From 1 to 1000000 prints as "From 1 to 1e+06", while -1e9 to 1e9 prints nothing.
  if ((p.type == cmd::ParamType::WholeNumber || p.type == cmd::ParamType::Number) &&
      (p.min > -1e8 || p.max < 1e8)) {
    char range[96];
    std::snprintf(range, sizeof range, "\nFrom %g to %g", p.min, p.max);
    out += range;
  }
  if (!p.choices.empty()) {
    out += "\nOne of: ";
    for (size_t k = 0; k < p.choices.size(); ++k) out += (k ? ", " : "") + p.choices[k];
  }
  return out;
}

std::string ScriptWordHelp(std::string_view line, size_t col, const ScriptNameIndex& names,
                           const cmd::Registry& registry, bool paused,
                           const std::vector<ScriptEngine::PausedVariable>& locals,
                           const std::vector<ScriptEngine::PausedVariable>& globals) {
  if (col >= line.size() || !IsWordChar(line[col])) return {};
  // The word grows to the left over dots but to the right only to the end of its own part. On
  // qrl.layer.add, pointing at "layer" gives "qrl.layer" and so the group; pointing at "add" gives
  // the whole command.
  size_t begin = col, end = col;
  while (begin > 0 && (IsWordChar(line[begin - 1]) || line[begin - 1] == '.')) --begin;
  while (end < line.size() && IsWordChar(line[end])) ++end;
  const std::string word(line.substr(begin, end - begin));
  const bool dotted = word.find('.') != std::string::npos;
  // Dotted words are left out, so the field in t.radius doesn't show the value of a variable named
  // radius.
  if (paused && !dotted) {
    for (const auto* list : {&locals, &globals}) {
      for (const ScriptEngine::PausedVariable& v : *list)
        if (v.name == word)
          return word + " = " + v.value + "   (" + v.type + (list == &locals ? ", local)" : ", global)");
    }
  }
  // The test of the fourth character keeps a script's own name, such as qrlx, from being taken for
  // the table.
  if (word.starts_with("qrl") && (word.size() == 3 || word[3] == '.')) {
    std::vector<std::string> parts;
    for (size_t s = 0;;) {
      const size_t dot = word.find('.', s);
      parts.push_back(word.substr(s, dot == std::string::npos ? std::string::npos : dot - s));
      if (dot == std::string::npos) break;
      s = dot + 1;
    }
    if (parts.size() == 1)
      return "qrl - Quorel: every command is qrl.<group>.<name>{ settings }, plus qrl.width(), qrl.pixel(x, y) and "
             "friends.\nType qrl. for the list. A command that can't run stops the script with why (qrl.try doesn't).";
    if (parts.size() == 2) {
      // Helpers are tried before groups, so a name that is both shows the helper's text.
      for (const ScriptHelperDoc& h : ScriptHelperDocs())
        if (h.name == parts[1]) return h.call + "\n" + h.description;
      auto group = names.find("qrl." + parts[1]);
      if (group != names.end()) {
        std::string out = "The " + parts[1] + " commands:";
        for (const std::string& n : group->second) out += "\n  qrl." + parts[1] + "." + n;
        return out;
      }
    }
    if (parts.size() == 3)
      if (const cmd::Command* c = registry.Find(parts[1] + "." + parts[2])) return CommandTooltip(*c);
    return {};
  }
  if (!dotted) {
    size_t k = end;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    // A setting is a word followed by a single "="; "==" is a comparison and gets no help.
    if (k < line.size() && line[k] == '=' && (k + 1 >= line.size() || line[k + 1] != '=')) {
      // Only the text before the word is passed, so a "}" later in the line doesn't hide that the
      // table is open here.
      if (const cmd::Command* c = CommandAtCursor(line.substr(0, begin), registry)) {
        for (const cmd::Param& p : c->params)
          if (p.name == word) return SettingTooltip(*c, p);
      }
    }
  }
  return {};
}

std::vector<std::string> ScriptSuggestions(std::string_view line, size_t start, std::string_view typed,
                                           const ScriptNameIndex& names, const cmd::Registry& registry,
                                           const std::vector<std::string>& words) {
  // Keeps `start` inside the line, since substr throws when it begins past the end.
  start = std::min(start, line.size());
  const std::string_view prefix = line.substr(0, start);
  std::vector<std::string> candidates;
  const char before = prefix.empty() ? '\0' : prefix.back();
  // The type of the value before ":" isn't known here, so the string functions are offered
  // whatever it is.
  if (before == ':') {
    candidates = NamesUnder(names, "string");
  } else if (before == '.') {
    // `start` is at least 1 here because the prefix ends in a dot. That dot is left out of the
    // path: "x = qrl." looks up "qrl".
    size_t b = start - 1;
    while (b > 0 && (IsWordChar(prefix[b - 1]) || prefix[b - 1] == '.')) --b;
    candidates = NamesUnder(names, std::string(prefix.substr(b, start - 1 - b)));
  } else if (const cmd::Command* c = CommandAtCursor(prefix, registry)) {
    for (const cmd::Param& p : c->params) candidates.push_back(p.name + " = ");
  } else {
    candidates.assign(std::begin(kEditorKeywords), std::end(kEditorKeywords));
    const std::vector<std::string>& globals = NamesUnder(names, "");
    candidates.insert(candidates.end(), globals.begin(), globals.end());
    for (const std::string& w : words)
      if (w != typed) candidates.push_back(w);
  }
  // Both sides are lowered for comparing, but the suggestion keeps its own spelling. With nothing
  // typed, each candidate counts as beginning with it.
  const std::string low = LowerAscii(typed);
  std::vector<std::string> first, second;
  for (const std::string& c : candidates) {
    const std::string lc = LowerAscii(c);
    if (lc.starts_with(low))
      first.push_back(c);
    else if (low.size() >= 2 && lc.find(low) != std::string::npos)
      second.push_back(c);
  }
  for (auto* list : {&first, &second}) {
    // unique removes neighbours only, so sorting comes first. Equal names always land in the same
    // list, so the joined result has no duplicates either.
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<std::string> ScriptIdentifiers(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      const size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '"' || c == '\'' || c == '`') {
      // A string ends at its own quote mark or at the line's end, so an unclosed one doesn't
      // swallow the lines below. A backslash skips the next character, which keeps \" from ending
      // it.
      for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (IsDigitChar(c)) {
      // Taking the number whole keeps the letters of 0xFF or 1e10 from becoming words. At least
      // one byte is passed, because a text like "0x" has length 0 and the loop would never end.
      i += std::max<size_t>(1, LuauNumberLength(text.substr(i)));
    } else if (IsLetterChar(c) || c == '_') {
      const size_t s = i;
      while (i < text.size() && IsWordChar(text[i])) ++i;
      const std::string_view word = text.substr(s, i - s);
      // Keywords are left out because ScriptSuggestions adds them itself. Repeated words stay in;
      // it removes them too.
      if (std::find(std::begin(kEditorKeywords), std::end(kEditorKeywords), word) == std::end(kEditorKeywords)) words.emplace_back(word);
    } else {
      ++i;
    }
  }
  return words;
}

}  // namespace qrl
