/*
 * Keeps the list of commands and runs them by name with text arguments. Run looks the command up,
 * has CheckArgs turn each argument into one plain spelling, asks the command's ready check, and
 * then calls the handler, which reads the values through Args. The accessors in Args rely on that
 * spelling, so they do little checking themselves. The nesting depth is shared by all runs in
 * progress: it stops runaway recursion and tells the outermost run, the only one that records a
 * line or reports that it finished. Numbers are read and written without regard to the process
 * locale.
 */
#include "commands/registry.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "commands/command_line.h"
#include "platform/memory_room.h"

namespace qrl::cmd {

namespace {

// Written out instead of calling isspace, which depends on the locale and is undefined for
// negative char values.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Changes ASCII letters only; other bytes, such as those of UTF-8 text, pass through as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// The "C" locale, made once (POSIX; on Windows _create_locale and _strtod_l).
locale_t CLocale() {
  // A function static is initialised once even when threads race to it; the locale is kept for the
  // life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// Reads the longest number at the start of `text` the way strtod does
// (leading white space, a sign, decimal or 0x hexadecimal digits with an
// exponent, inf, infinity, nan), but always with "." as the decimal point, so
// that macros mean the same whatever locale the process runs in. Returns how
// many characters were used; 0 when there is no number.
size_t ReadDouble(std::string_view text, double& value) {
  // Set before anything can fail, so a caller that ignores the returned count, as Args::Number
  // does, still gets 0.
  value = 0;
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  // The sign is taken here because from_chars accepts a minus but not a plus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  double v = 0;
  const char* stop = nullptr;
  // from_chars in its general format knows no 0x prefix: it would read "0x10" as 0 and stop at the
  // x.
  if (end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    // strtod itself, in the "C" locale: it reads "0x" without digits after it
    // as the 0 alone (so no second sign gets in), gives HUGE_VAL past the
    // range and 0 or a subnormal below it. A copy supplies the ending NUL.
    const std::string copy(begin, end);
    char* used = nullptr;
    v = strtod_l(copy.c_str(), &used, CLocale());
    // strtod_l's end pointer is in the copy, so its offset is carried over to the caller's text.
    stop = begin + (used - copy.c_str());
  } else {
    // Without this, from_chars would accept the minus in "+-5" and the text would pass as a
    // number.
    if (begin < end && (*begin == '+' || *begin == '-')) return 0;  // a second sign
    auto r = std::from_chars(begin, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // strtod gives HUGE_VAL or 0 here while from_chars leaves v alone: read
      // it again with the wider type to tell overflow from underflow.
      long double wide = 0;
      auto w = std::from_chars(begin, end, wide, std::chars_format::general);
      if (w.ec == std::errc()) {
        // Where long double has the wider range, 1e999 is read here and becomes infinity as a
        // double, and 1e-999 becomes 0.
        v = double(wide);
      } else {
        // Even the wider type couldn't hold it, so the exponent's sign decides: 1e-9999 becomes 0
        // and 1e9999 infinity.
        std::string_view digits(begin, size_t(r.ptr - begin));
        size_t e = digits.find_first_of("eE");
        v = (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-')
                ? 0.0
                : std::numeric_limits<double>::infinity();
      }
      stop = r.ptr;
    } else if (r.ec == std::errc()) {
      stop = r.ptr;
    } else {
      return 0;
    }
  }
  value = negative ? -v : v;
  // Counted from the start of the text, so leading white space and the sign are included: " -2.5x"
  // gives 5.
  return size_t(stop - text.data());
}

// The whole text as a number, nothing left over.
bool ReadWholeDouble(std::string_view text, double& value) {
  // The test for more than 0 keeps empty text from counting as a number, since 0 used of 0 would
  // match. White space may lead but not trail: "5 " uses 1 of 2 characters and is refused.
  size_t used = ReadDouble(text, value);
  return used > 0 && used == text.size();
}

std::string Quoted(std::string_view value) { return "\"" + EchoValue(value) + "\""; }

std::string RangeProblem(const Param& p, std::string_view value) {
  return "should be " + FormatG6(p.min) + " to " + FormatG6(p.max) + " (it was " + EchoValue(value) + ").";
}

// Checks one value against its parameter and rewrites it to its plain form.
bool CheckValue(const Command& c, const Param& p, bool given, std::string& value,
                std::string& error) {
  // An argument left out with no default stays empty, which Args later reads as 0 or empty text. A
  // default that isn't empty goes through the same checks as a given value.
  if (value.empty() && !given) {
    if (p.type == ParamType::TrueOrFalse) value = "false";
    return true;
  }
  switch (p.type) {
    case ParamType::WholeNumber: {
      double v = 0;
      // Compares the value, not the spelling, so "2.0" and "1e3" pass and become "2" and "1000".
      // NaN fails because it is unequal to itself; infinity passes here and is left to the range
      // check.
      if (!ReadWholeDouble(value, v) || v != std::floor(v))
        return ArgError(c, p, "should be a whole number (it was " + Quoted(value) + ").", error);
      if (v < p.min || v > p.max) return ArgError(c, p, RangeProblem(p, value), error);
      // Clamped so that a parameter declared with a range wider than 64 bits
      // can never turn into an undefined conversion.
      constexpr double kLimit = 9.2233720368547748e18;
      // kLimit is the largest double below 2^63, so whatever reaches the cast fits; 1e19, if the
      // range allows it, becomes 9223372036854775807.
      long long whole = v >= kLimit    ? std::numeric_limits<long long>::max()
                        : v <= -kLimit ? std::numeric_limits<long long>::min()
                                       : static_cast<long long>(v);
      value = std::to_string(whole);
      return true;
    }
    case ParamType::Number: {
      double v = 0;
      // ReadDouble accepts "inf" and "nan", so they have to be turned away here.
      if (!ReadWholeDouble(value, v) || !std::isfinite(v))
        return ArgError(c, p, "should be a number (it was " + Quoted(value) + ").", error);
      if (v < p.min || v > p.max) return ArgError(c, p, RangeProblem(p, value), error);
      // The handler gets six significant digits unless the number is whole: 0.1234567 arrives as
      // 0.123457.
      value = FormatG6(v);
      return true;
    }
    case ParamType::TrueOrFalse: {
      // The four spellings of each answer shrink to "true" or "false", which Args::Bool depends
      // on.
      std::string low = Lowered(value);
      if (low == "true" || low == "yes" || low == "on" || low == "1") {
        value = "true";
        return true;
      }
      if (low == "false" || low == "no" || low == "off" || low == "0") {
        value = "false";
        return true;
      }
      return ArgError(c, p, "should be true or false (it was " + Quoted(value) + ").", error);
    }
    case ParamType::Choice: {
      std::string low = Lowered(value);
      for (const std::string& choice : p.choices) {
        if (Lowered(choice) == low) {
          // Case is ignored in matching, but the declared spelling is passed on, so a handler can
          // compare it exactly.
          value = choice;
          return true;
        }
      }
      std::string list;
      for (size_t i = 0; i < p.choices.size(); ++i) {
        if (i) list += ", ";
        list += p.choices[i];
      }
      return ArgError(c, p, "should be one of " + list + " (it was " + Quoted(value) + ").",
                      error);
    }
    case ParamType::Colour: {
      uint8_t rgb[3];
      if (!ParseColour(value, rgb))
        return ArgError(c, p, "should be a colour like #FF8800 (it was " + Quoted(value) + ").",
                        error);
      static const char kHex[] = "0123456789ABCDEF";
      // Rewritten with the # and capital digits, so "ff8800" and "#FF8800" both become "#FF8800".
      value = "#";
      for (uint8_t b : rgb) {
        // High four bits first, then the low four: 0x8A gives "8" and "A".
        value += kHex[b >> 4];
        value += kHex[b & 15];
      }
      return true;
    }
    case ParamType::Text:
    case ParamType::FilePath:
    default:
      // Empty text is refused only when the parameter is required; for an optional one it is a
      // valid value, distinct from leaving it out because CheckArgs notes the name as given.
      if (value.empty() && given && p.required) return ArgError(c, p, "can't be empty.", error);
      return true;
  }
}

// Keeps the registry's nesting count right on every way out of a run.
class DepthGuard {
 public:
  // Counts one more while it lives (when `counts`).
  explicit DepthGuard(int& depth, bool counts = true) : depth_(depth), counts_(counts) {
    // Remembers `counts` so that the destructor undoes exactly what was done here, also when an
    // exception leaves the block.
    if (counts_) ++depth_;
  }
  ~DepthGuard() {
    if (counts_) --depth_;
  }
  // A copy would lower the count a second time when it is destroyed.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
  bool counts_;
};

}  // namespace

std::string ParamTypeName(ParamType type) {
  switch (type) {
    case ParamType::WholeNumber: return "whole number";
    case ParamType::Number: return "number";
    case ParamType::TrueOrFalse: return "true or false";
    case ParamType::Text: return "text";
    case ParamType::Choice: return "choice";
    case ParamType::Colour: return "colour (#RRGGBB)";
    case ParamType::FilePath: return "file path";
  }
  // Reached only by a value outside the enumeration.
  return {};
}

Param::Param(std::string name_, ParamType type_, std::string help_, std::string default_value_,
             bool required_, double min_, double max_)
    : name(std::move(name_)),
      type(type_),
      help(std::move(help_)),
      default_value(std::move(default_value_)),
      required(required_),
      min(min_),
      max(max_) {}

Param MakeRequiredParam(std::string name, ParamType type, std::string help, double min,
                        double max) {
  return Param(std::move(name), type, std::move(help), {}, true, min, max);
}

Param MakeParam(std::string name, ParamType type, std::string help, std::string default_value,
                bool required, double min, double max, std::vector<std::string> choices) {
  Param p(std::move(name), type, std::move(help), std::move(default_value), required, min, max);
  p.choices = std::move(choices);
  return p;
}

Command MakeCommand(std::string name, std::string title, std::string help, std::vector<Param> params,
                    Handler handler, ReadyCheck ready, Flags flags) {
  Command command;
  command.name = std::move(name);
  command.title = std::move(title);
  command.help = std::move(help);
  command.params = std::move(params);
  command.handler = std::move(handler);
  command.ready = std::move(ready);
  // A command gets at most one of these two marks, since both come from the same single flag.
  command.record = flags == Flags::Recorded;
  command.changes_nothing = flags == Flags::ChangesNothing;
  return command;
}

Result Result::Ok(std::string message) { return Result{true, std::move(message)}; }
Result Result::Fail(std::string message) { return Result{false, std::move(message)}; }

// Tells an argument the caller wrote from one filled in by its default; both are in `values`.
bool Args::Given(std::string_view name) const {
  for (const std::string& g : given)
    if (g == name) return true;
  return false;
}

// Gives 0 for a missing or empty value and clamps to the 32-bit range, so "3000000000" gives
// 2147483647. Reading stops at the first character that isn't a digit.
int32_t Args::Int(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end()) return 0;
  const std::string& t = it->second;
  size_t i = 0;
  while (i < t.size() && IsCSpace(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    // Stopping here also keeps the next multiplication by 10 from overflowing 64 bits, however
    // many digits follow.
    if (v > (1LL << 32)) break;  // already past any 32-bit value
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

double Args::Number(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end()) return 0;
  double v = 0;
  ReadDouble(it->second, v);
  return v;
}

bool Args::Bool(std::string_view name) const {
  auto it = values.find(name);
  // Exact comparison is enough because CheckValue has already turned "yes", "on" and "1" into
  // "true".
  return it != values.end() && it->second == "true";
}

const std::string& Args::Text(std::string_view name) const {
  // Static, so the reference returned for a missing name stays valid; otherwise the reference
  // lives only as long as the entry in this Args.
  static const std::string kEmpty;
  auto it = values.find(name);
  return it == values.end() ? kEmpty : it->second;
}

// Takes exactly six hexadecimal digits with or without a leading #, so the short form "#F80" is
// refused. `rgb` is written only on success.
bool ParseColour(std::string_view text, uint8_t rgb[3]) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() != 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + uint32_t(d);
  }
  // The casts keep the low eight bits: for FF8800 the shifts give FF, FF88 and FF8800, stored as
  // 255, 136 and 0.
  rgb[0] = uint8_t(v >> 16);
  rgb[1] = uint8_t(v >> 8);
  rgb[2] = uint8_t(v);
  return true;
}

// Always returns false, so a check can fill in the error and fail in one return statement.
bool ArgError(const Command& command, const Param& param, std::string_view problem,
              std::string& error) {
  error = command.name + ": " + param.name + " ";
  error += problem;
  return false;
}

std::string FormatG6(double value) {
  char buf[64];
  // A whole number within a double's exact range is printed whole: a limit
  // of 1048575 shown as 1.04857e+06 would name a different number.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // The size limit also keeps the cast to long long in range; infinity and NaN fail the test and
  // go to the general form below.
  if (value == std::floor(value) && std::fabs(value) < kExact) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    // to_chars writes no ending NUL, so the length has to come from r.ptr.
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

void Registry::Add(Command command) {
  auto it = index.find(command.name);
  if (it != index.end()) {
    // A command of the same name takes over the old one's position, so the index stays right and
    // the order is unchanged; the name is noted in `replaced`.
    replaced.push_back(command.name);
    commands[it->second] = std::move(command);
    return;
  }
  // Copied first, because the move on the next line takes the name out of `command`.
  std::string name = command.name;
  commands.push_back(std::move(command));
  index.emplace(std::move(name), commands.size() - 1);
}

bool Registry::Remove(std::string_view name) {
  auto it = index.find(name);
  if (it == index.end()) return false;
  commands.erase(commands.begin() + std::ptrdiff_t(it->second));
  // Every command after the erased one moves down a place, so the stored positions are rebuilt:
  // with three commands, removing position 1 turns 2 into 1.
  index.clear();
  for (size_t i = 0; i < commands.size(); ++i) index.emplace(commands[i].name, i);
  return true;
}

// Returns null when there is none. Adding or removing a command can make the pointer stale, which
// is why Run looks again after a ready check.
const Command* Registry::Find(std::string_view name) const {
  auto it = index.find(name);
  return it == index.end() ? nullptr : &commands[it->second];
}

Command* Registry::Find(std::string_view name) {
  auto it = index.find(name);
  return it == index.end() ? nullptr : &commands[it->second];
}

// Refuses unknown names first, then checks the parameters in declared order and stops at the first
// problem. After a failure `out` may hold only some of the values, so use it only when this
// returns true.
bool Registry::CheckArgs(const Command& command, const ArgMap& given, Args& out,
                         std::string& error) {
  out = Args{};
  for (const auto& [key, value] : given) {
    bool known = false;
    for (const Param& p : command.params) {
      if (p.name == key) {
        known = true;
        break;
      }
    }
    if (known) continue;
    error = command.name + " has no \"" + EchoValue(key) + "\"";
    if (command.params.empty()) {
      error += " (it takes nothing)";
    } else {
      error += " (it takes";
      for (const Param& p : command.params) error += " " + p.name;
      error += ")";
    }
    return false;
  }
  for (const Param& p : command.params) {
    auto it = given.find(p.name);
    bool isGiven = it != given.end();
    if (!isGiven && p.required) {
      error = command.name + " needs " + p.name + " (" + ParamTypeName(p.type) + ").";
      return false;
    }
    std::string value = isGiven ? it->second : p.default_value;
    // Only names the caller supplied go in here; Run builds the recorded line from them.
    if (isGiven) out.given.push_back(p.name);
    if (!CheckValue(command, p, isGiven, value, error)) return false;
    out.values[p.name] = std::move(value);
  }
  return true;
}

Result Registry::Run(std::string_view name, const ArgMap& args) {
  const Command* found = Find(name);
  if (!found) return Result::Fail("There's no command \"" + EchoValue(name) + "\".");
  Args checked;
  std::string error;
  if (!CheckArgs(*found, args, checked, error)) return Result::Fail(error);
  // Also a script or macro an assistant started: what it runs is the assistant's.
  if (found->user_only && unattended)
    return Result::Fail((found->title.empty() ? found->name : found->title) +
                        ": only you can do this, at the program itself; an assistant can't.");
  if (found->ready) {
    // Copies, because a check may add or remove commands.
    std::string title = found->title;
    ReadyCheck ready = found->ready;
    // An empty answer means ready; any other text is the reason shown to the user.
    std::string answer = ready();
    if (!answer.empty()) return Result::Fail(title + ": " + answer);
    // The check may have moved or removed the record, so the old pointer can't be used any more.
    found = Find(name);
    if (!found) return Result::Fail("There's no command \"" + EchoValue(name) + "\".");
  }
  // `depth` counts the handlers now running, so a run is refused once kMaxDepth of them are under
  // way.
  if (depth >= kMaxDepth) {
    const std::string& who = found->title.empty() ? found->name : found->title;
    too_deep_message_ = who + ": commands are nested more than " + std::to_string(kMaxDepth) +
                        " deep, so this one was stopped (a macro or script may be running "
                        "itself).";
    return Result::Fail(too_deep_message_);
  }

  // The handler may add or remove commands (a plugin unloading itself), which
  // would move or destroy the record; keep what is needed after it runs.
  std::string commandName = found->name;
  const std::string commandTitle = found->title.empty() ? found->name : found->title;
  bool records = found->record;
  // A copy, so the function being called stays alive even if the handler removes its own command.
  Handler handler = found->handler;
  // The undo step the registry makes for a flagged command, once for the
  // outermost flagged run.
  Registry::UndoFinish finishStep;
  // undo_scopes_ is above 0 while an outer run holds a step, so flagged commands it runs in turn
  // fall under that step and make none of their own.
  if (found->changes != UndoScope::None && undo_steps && undo_scopes_ == 0 && handler) {
    const std::string label = found->undo_label ? found->undo_label(checked) : commandTitle;
    const std::string key = found->undo_merge ? found->undo_merge(checked) : std::string();
    finishStep = undo_steps(*found, label.empty() ? commandTitle : label, key);
  }

  Result result = Result::Ok();
  {
    DepthGuard guard(depth);
    // Counts only if a step was really made; otherwise a flagged command run inside this one can
    // still make its own.
    DepthGuard scope(undo_scopes_, bool(finishStep));
    if (!handler) {
      result = Result::Fail(commandName + " isn't ready yet.");
    } else {
      // Exceptions become failed results here, so the undo step is still finished and the run
      // still reported below.
      try {
        result = handler(checked);
      } catch (const std::bad_alloc&) {
        result = Result::Fail(OutOfMemorySentence(commandTitle));
      } catch (...) {
        result = Result::Fail(commandName + " went wrong.");
      }
    }
  }
  // Called after failures too, with the result. Both guards have ended by now, so the counts are
  // back to their values before this run.
  if (finishStep) finishStep(result);
  // Only the outermost run gets here with 0. Commands run by a handler aren't recorded separately,
  // as replaying the outer line would run them twice.
  if (depth == 0) {
    too_deep_message_.clear();
    ArgMap givenOnly;
    // Uses the checked spelling and leaves defaults out: an argument given as "on" is recorded as
    // "true".
    for (const std::string& g : checked.given) givenOnly[g] = checked.values[g];
    std::string line = FormatLine(commandName, givenOnly);
    if (recording && result.ok && records && !result.unrecorded) recorded.push_back(line);
    // Failed runs are reported too, but a run refused before its handler's turn, by bad arguments
    // or a ready check, has returned earlier and isn't.
    if (on_finished) on_finished(line, result);
  }
  return result;
}

}  // namespace qrl::cmd
