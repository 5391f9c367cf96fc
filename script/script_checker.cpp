// The script checker: one walk of the syntax tree that resolves locals by
// scope, after a first walk that collects the globals the script assigns.
#include "script/script_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>

#include "script/luau_syntax.h"
#include "script/script_engine.h"

namespace qrl {

namespace {

using luau::Block;
using luau::Expr;
using luau::ExprKind;
using luau::Stat;
using luau::StatKind;

// Finds likely mistakes in a script without running it. LintScript parses the text and returns
// just the syntax errors if there are some; otherwise a Walker goes over the tree twice,
// CollectAssigned before Check, since a global may be read above the place that sets it. Both
// walks open and close scopes alike, so a name that Resolve finds is a local and one it doesn't
// find is a global. The second walk compares names, events and settings with the index,
// ScriptEvents and the registry, places problems by the parser's tokens and takes suggestions from
// ClosestName.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Counts the insertions, deletions and replacements that turn a into b, keeping a single row of
// the usual table. For "rec" and "rect" the row starts as 0 1 2 3 4 and its last cell ends as 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old row[j] is the upper-left cell for j + 1; up saved it before row[j] was
      // overwritten.
      diagonal = up;
    }
  }
  return row[b.size()];
}

std::string DidYouMean(const std::string& suggestion, const std::string& prefix) {
  return suggestion.empty() ? std::string() : " Did you mean " + prefix + suggestion + "?";
}

// A binary search, so the list must be sorted, as those of a ScriptNameIndex are.
bool Contains(const std::vector<std::string>& sorted, const std::string& name) {
  return std::binary_search(sorted.begin(), sorted.end(), name);
}

// "%.0f" for whole numbers below 1e15 in magnitude, else "%.17g".
std::string NumberText(double v) {
  char buffer[64];
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  else
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Gives a literal's value as the text CheckArgs takes. False means the value isn't plain from the
// source, and CheckSettings then leaves it unchecked: -1 gives "-1", but 2 * 3 gives false.
bool ConstantText(const Expr& e, std::string& out) {
  switch (e.kind) {
    case ExprKind::Number: out = NumberText(e.number); return true;
    case ExprKind::String: out = e.name; return true;
    case ExprKind::True: out = "true"; return true;
    case ExprKind::False: out = "false"; return true;
    case ExprKind::Unary:
      if (e.name == "-" && !e.kids.empty() && e.kids[0]->kind == ExprKind::Number) {
        out = NumberText(-e.kids[0]->number);
        return true;
      }
      return false;
    default: return false;
  }
}

struct Local {
  std::string name;
  int line = 0, col = 0;
  int uses = 0;
};

// Refers to the parse result's tokens, the names and the source without copying them, so they must
// outlive it. One Walker serves one script.
class Walker {
 public:
  Walker(std::string_view source, const luau::ParseResult& parsed, const ScriptNameIndex& names,
         const cmd::Registry* registry)
      : source_(source), tokens_(parsed.tokens), names_(names), registry_(registry) {
    // Leads from a node's start position to its token, which also knows where it ends; the problem
    // ranges need that.
    for (size_t i = 0; i < tokens_.size(); ++i) tokenAt_[Key(tokens_[i].line, tokens_[i].col)] = i;
    // With no such entry globals_ stays null, and GlobalRead then accepts only _G and the names
    // the script assigns.
    if (auto it = names.find(""); it != names.end()) globals_ = &it->second;
  }

  // First walk: the globals the script assigns anywhere.
  void CollectAssigned(const Block& root) {
    // While this is set, Add drops problems and the name checks are skipped.
    collecting_ = true;
    WalkBlock(root);
    collecting_ = false;
    for (const std::string& n : assigned_) assignedSorted_.push_back(n);
  }

  void Check(const Block& root) {
    locals_.clear();
    declared_.clear();
    WalkBlock(root);
    for (const Local* l : declared_) {
      // An assignment counts as a use, because WalkStat walks targets like reads: later = 3 is
      // enough to keep later from being reported.
      if (l->name.empty() || l->name[0] == '_' || l->uses > 0) continue;
      Add(l->line, l->col, l->line, l->col + int(l->name.size()), "the local '" + l->name + "' is never used.");
    }
  }

  std::vector<LintProblem> problems;

 private:
  static uint64_t Key(int line, int col) { return (uint64_t(uint32_t(line)) << 32) | uint32_t(col); }

  // Takes a range in the parser's counting, from 1, and stores it from 0: pirnt at columns 1 to 6
  // becomes 0 to 5.
  void Add(int line, int col, int endLine, int endCol, std::string message) {
    if (collecting_) return;
    LintProblem p;
    p.beginLine = line - 1;
    p.beginColumn = col - 1;
    p.endLine = endLine - 1;
    p.endColumn = std::max(endCol - 1, col);
    p.message = std::move(message);
    problems.push_back(std::move(p));
  }

  // The range of the token that starts at (line, col), or one column.
  void AddAtToken(size_t index, std::string message) {
    const luau::Token& t = tokens_[index];
    int endCol = t.col + int(t.endOffset - t.offset);
    int endLine = t.line;
    if (t.endLine != t.line) {
      endLine = t.endLine;
      // The end column of a token over several lines counts from the last line break inside it.
      // With that break at offset 7 and endOffset 12, endCol is 12 - 8 + 1 = 5.
      const size_t lineStart = source_.rfind('\n', t.endOffset - 1);
      endCol = int(t.endOffset - (lineStart == std::string_view::npos ? 0 : lineStart + 1)) + 1;
    }
    Add(t.line, t.col, endLine, endCol, std::move(message));
  }
  // Marks the whole token, so 'fram' is covered with its quotes. A Field or Call, or an expression
  // with no token at its position, gets one column.
  void AddAtExpr(const Expr& e, std::string message) {
    auto it = tokenAt_.find(Key(e.line, e.col));
    if (it != tokenAt_.end() && e.kind != ExprKind::Field && e.kind != ExprKind::Call)
      return AddAtToken(it->second, std::move(message));
    Add(e.line, e.col, e.line, e.col + 1, std::move(message));
  }
  // The whole of a dotted chain such as qrl.draw.rect: from its first token
  // to the end of its last name.
  void AddAtChain(const Expr& e, int members, std::string message) {
    auto it = tokenAt_.find(Key(e.line, e.col));
    if (it == tokenAt_.end()) return Add(e.line, e.col, e.line, e.col + 1, std::move(message));
    size_t last = MemberToken(e, members);
    const luau::Token& a = tokens_[it->second];
    const luau::Token& b = tokens_[last == SIZE_MAX ? it->second : last];
    Add(a.line, a.col, b.line, b.col + int(b.endOffset - b.offset), std::move(message));
  }

  // The token of the n-th member name (from 1) of a pure dotted chain that
  // begins at e's first token.
  size_t MemberToken(const Expr& chainStart, int n) const {
    auto it = tokenAt_.find(Key(chainStart.line, chainStart.col));
    if (it == tokenAt_.end()) return SIZE_MAX;
    size_t i = it->second;
    // Counts pairs of a dot and a name: in qrl.draw.rect, n = 2 stops at rect, four tokens after
    // qrl.
    for (int seen = 0; i + 1 < tokens_.size(); ++i) {
      if (tokens_[i].kind == luau::Tok::Dot && tokens_[i + 1].kind == luau::Tok::Name && ++seen == n) return i + 1;
    }
    return SIZE_MAX;
  }

  // Searches from the innermost scope outwards and from the newest local back, so a shadowing
  // declaration wins. Null means the name is global at this point of the walk.
  Local* Resolve(const std::string& name) {
    for (auto scope = locals_.rbegin(); scope != locals_.rend(); ++scope) {
      for (auto l = scope->rbegin(); l != scope->rend(); ++l) {
        if ((*l)->name == name) return l->get();
      }
    }
    return nullptr;
  }
  // Closed locals move to keep_ instead of being freed, since declared_ still points at them and
  // Check reads their use counts after the walk.
  void PopScope() {
    for (auto& l : locals_.back()) keep_.push_back(std::move(l));
    locals_.pop_back();
  }
  // Needs an open scope. Each Local has its own allocation, so the returned pointer stays valid
  // when the scope's vector grows or PopScope moves the owner.
  Local* Declare(const luau::Binding& b) {
    locals_.back().push_back(std::make_unique<Local>(Local{b.name, b.line, b.col, 0}));
    return locals_.back().back().get();
  }
  Local* DeclareName(const std::string& name) {
    luau::Binding b;
    b.name = name;
    return Declare(b);
  }

  // qrl, m1, m2... of a chain of "." accesses ending at the global qrl, with
  // the innermost expression (the name qrl itself); empty otherwise.
  std::vector<std::string> DottedPath(const Expr& e, const Expr** root) {
    std::vector<std::string> path;
    const Expr* at = &e;
    while (at->kind == ExprKind::Field) {
      path.push_back(at->name);
      at = at->kids[0].get();
    }
    // A local called qrl hides the global, so the path comes out empty and the qrl checks don't
    // apply.
    if (at->kind != ExprKind::Name || at->name != "qrl" || Resolve("qrl")) return {};
    path.push_back("qrl");
    std::reverse(path.begin(), path.end());
    if (root) *root = at;
    return path;
  }

  bool IsGlobal(const Expr& e, const char* name) {
    return e.kind == ExprKind::Name && e.name == name && !Resolve(name);
  }

  // Reports a global that neither the index nor the script provides, once a name: of two calls to
  // pirnt only the first is marked.
  void GlobalRead(const Expr& e) {
    const std::string& name = e.name;
    // _G is every script's, whether or not the index lists it.
    if (name == "_G" || (globals_ && Contains(*globals_, name)) || assigned_.count(name) || reported_.count(name)) return;
    reported_.insert(name);
    std::vector<std::string> candidates;
    if (globals_) candidates = *globals_;
    // The index's names come first, so they win over equally close names the script assigns.
    candidates.insert(candidates.end(), assignedSorted_.begin(), assignedSorted_.end());
    AddAtExpr(e, "'" + name + "' isn't set anywhere (nil)." + DidYouMean(ClosestName(name, candidates), ""));
  }

  void Assigned(const Expr& target) {
    // Scopes are kept in the first walk too, so assigning to a local isn't taken for setting a
    // global. A target such as t.x sets no global either.
    if (target.kind == ExprKind::Name && !Resolve(target.name) && collecting_) assigned_.insert(target.name);
  }

  void WalkBlock(const Block& block) {
    locals_.emplace_back();
    for (const auto& s : block.stats) WalkStat(*s);
    PopScope();
  }

  // self and the parameters get a scope around the body's own. They don't enter declared_, so
  // unused ones aren't reported.
  void WalkFunction(const luau::FunctionBody& f) {
    locals_.emplace_back();
    if (f.method) DeclareName("self");
    for (const luau::Binding& b : f.params) Declare(b);
    if (f.body) WalkBlock(*f.body);
    PopScope();
  }

  void WalkStat(const Stat& s) {
    switch (s.kind) {
      case StatKind::Expr:
      case StatKind::Return:
        for (const auto& e : s.exprs) WalkExpr(*e);
        break;
      case StatKind::Assign:
      case StatKind::Compound:
        for (const auto& t : s.targets) {
          Assigned(*t);
          WalkExpr(*t);
        }
        for (const auto& e : s.exprs) WalkExpr(*e);
        break;
      case StatKind::Do: WalkBlock(*s.blocks[0]); break;
      case StatKind::While:
        for (const auto& e : s.exprs) WalkExpr(*e);
        for (const auto& b : s.blocks) WalkBlock(*b);
        break;
      case StatKind::Repeat:
        // The until condition can use the body's locals, so both share this scope; WalkBlock would
        // close it before the condition.
        locals_.emplace_back();
        if (!s.blocks.empty())
          for (const auto& st : s.blocks[0]->stats) WalkStat(*st);
        for (const auto& e : s.exprs) WalkExpr(*e);
        PopScope();
        break;
      case StatKind::If:
        for (size_t i = 0; i < s.blocks.size(); ++i) {
          if (i < s.exprs.size()) WalkExpr(*s.exprs[i]);
          WalkBlock(*s.blocks[i]);
        }
        break;
      case StatKind::NumericFor:
      case StatKind::GenericFor:
        // Walked before the loop variables exist: in for i = i, 10 the second i is an outer one.
        for (const auto& e : s.exprs) WalkExpr(*e);
        locals_.emplace_back();
        for (const luau::Binding& b : s.bindings) Declare(b);
        for (const auto& b : s.blocks) WalkBlock(*b);
        PopScope();
        break;
      case StatKind::Function:
        if (!s.names.empty()) {
          // A first name that is a local counts as used. Otherwise a single name with s.name empty
          // sets a global, while a longer one, as in function t.f(), reads its first name, which
          // must be set somewhere.
          if (Local* l = Resolve(s.names[0])) {
            ++l->uses;
          } else if (s.names.size() == 1 && s.name.empty()) {
            if (collecting_) assigned_.insert(s.names[0]);
          } else if (!collecting_) {
            Expr g;
            g.kind = ExprKind::Name;
            g.name = s.names[0];
            g.line = s.line;
            g.col = s.col;
            auto it = tokenAt_.find(Key(s.line, s.col));
            // The name follows the `function` keyword.
            if (it != tokenAt_.end() && it->second + 1 < tokens_.size()) {
              g.line = tokens_[it->second + 1].line;
              g.col = tokens_[it->second + 1].col;
            }
            GlobalRead(g);
          }
        }
        if (s.function) WalkFunction(*s.function);
        break;
      case StatKind::LocalFunction:
        // Declared before its body is walked, so the function can call itself. It doesn't enter
        // declared_, so an unused one isn't reported.
        DeclareName(s.name)->uses = 1;
        if (s.function) WalkFunction(*s.function);
        break;
      case StatKind::Local: {
        // The values come before the bindings: in local x = x the right-hand x is an outer local
        // or a global.
        for (const auto& e : s.exprs) WalkExpr(*e);
        for (const luau::Binding& b : s.bindings) {
          Local* l = Declare(b);
          if (!collecting_) declared_.push_back(l);
        }
        break;
      }
      default:
        for (const auto& e : s.exprs) WalkExpr(*e);
        for (const auto& b : s.blocks) WalkBlock(*b);
        break;
    }
  }

  // Function and Table return early because their contents hang off function and fields. A call's
  // callee is among its kids, so a misspelt qrl.draw.rec is reported by CheckField and not by
  // CheckCall.
  void WalkExpr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Name:
        if (Local* l = Resolve(e.name))
          ++l->uses;
        else if (!collecting_)
          GlobalRead(e);
        return;
      case ExprKind::Field:
        if (!collecting_ && !CheckField(e)) return;
        break;
      case ExprKind::Call:
        if (!collecting_) CheckCall(e);
        break;
      case ExprKind::Function:
        if (e.function) WalkFunction(*e.function);
        return;
      case ExprKind::Table:
        for (const luau::TableField& f : e.fields) {
          if (f.key) WalkExpr(*f.key);
          if (f.value) WalkExpr(*f.value);
        }
        return;
      default: break;
    }
    for (const auto& k : e.kids) WalkExpr(*k);
  }

  // False when the chain's inner accesses are not to be walked again.
  bool CheckField(const Expr& e) {
    const Expr* root = nullptr;
    const std::vector<std::string> path = DottedPath(e, &root);
    if (!path.empty()) {
      if (path.size() < 2) return false;
      auto qrl = names_.find("qrl");
      const std::string& m1 = path[1];
      if (qrl != names_.end() && !Contains(qrl->second, m1)) {
        ReportMember(*root, 1, "qrl." + m1 + " isn't a command group or helper." +
                                   DidYouMean(ClosestName(m1, qrl->second), "qrl."));
      } else if (path.size() >= 3) {
        // Without a list for this name in the index, the next name isn't checked. Names past the
        // third are left alone.
        auto group = names_.find("qrl." + m1);
        const std::string& m2 = path[2];
        if (group != names_.end() && !Contains(group->second, m2))
          ReportMember(*root, 2, "qrl." + m1 + "." + m2 + " isn't a command." +
                                     DidYouMean(ClosestName(m2, group->second), "qrl." + m1 + "."));
      }
      // The whole chain has been judged here. Walking on from qrl.drw.rect to the inner qrl.drw
      // would report drw twice.
      return false;
    }
    const Expr& object = *e.kids[0];
    if (object.kind == ExprKind::Name && !Resolve(object.name)) {
      const std::string& g = object.name;
      if (g == "_G" || assigned_.count(g)) return true;
      auto list = names_.find(g);
      if (list != names_.end() && !Contains(list->second, e.name))
        ReportMember(object, 1, g + "." + e.name + " doesn't exist." + DidYouMean(ClosestName(e.name, list->second), g + "."));
    }
    return true;
  }

  void ReportMember(const Expr& chainStart, int n, std::string message) {
    const size_t token = MemberToken(chainStart, n);
    if (token == SIZE_MAX) return AddAtExpr(chainStart, std::move(message));
    AddAtToken(token, std::move(message));
  }

  // kids holds the callee and then the arguments. Event and command names are checked only as
  // string literals; one held in a variable passes.
  void CheckCall(const Expr& call) {
    const Expr& callee = *call.kids[0];
    const size_t argc = call.kids.size() - 1;
    const Expr* first = argc >= 1 ? call.kids[1].get() : nullptr;
    const std::vector<std::string> path = DottedPath(callee, nullptr);
    const bool pluginOn = (callee.kind == ExprKind::Field || callee.kind == ExprKind::Method) && callee.name == "on" &&
                          IsGlobal(*callee.kids[0], "plugin");
    const bool isOn = (path.size() == 2 && path[1] == "on") || pluginOn;
    if (isOn && first && first->kind == ExprKind::String) {
      std::vector<std::string> events;
      for (const ScriptEvent& ev : ScriptEvents()) events.push_back(ev.name);
      if (std::find(events.begin(), events.end(), first->name) == events.end()) {
        std::string m = "There's no \"" + first->name + "\" event.";
        const std::string s = ClosestName(first->name, events);
        if (!s.empty()) m += " Did you mean \"" + s + "\"?";
        AddAtExpr(*first, m);
      }
    }
    if (!registry_) return;
    if (path.size() == 3) {
      if (const cmd::Command* c = registry_->Find(path[1] + "." + path[2])) CheckSettings(*c, callee, first, argc >= 1);
    } else if (path.size() == 2 && (path[1] == "run" || path[1] == "try") && first &&
               first->kind == ExprKind::String) {
      // For run and try the settings are the second argument, kids[2]. Without one CheckSettings
      // gets null and reports the required settings as missing.
      if (const cmd::Command* c = registry_->Find(first->name)) {
        CheckSettings(*c, callee, argc >= 2 ? call.kids[2].get() : nullptr, argc >= 2);
      } else {
        std::vector<std::string> all;
        for (const cmd::Command& command : registry_->commands) all.push_back(command.name);
        std::string m = "\"" + first->name + "\" isn't a command.";
        const std::string s = ClosestName(first->name, all);
        if (!s.empty()) m += " Did you mean \"" + s + "\"?";
        AddAtExpr(*first, m);
      }
    }
  }

  void CheckSettings(const cmd::Command& command, const Expr& callee, const Expr* arg, bool given) {
    const std::string label = "qrl." + command.name;
    // A literal number, string or boolean can't be settings. Other expressions, such as a
    // variable, have a value known only at run time, so nothing is said, not even about missing
    // settings.
    if (given && arg && arg->kind != ExprKind::Table) {
      if (arg->kind == ExprKind::Number || arg->kind == ExprKind::String || arg->kind == ExprKind::True ||
          arg->kind == ExprKind::False)
        AddAtExpr(*arg, label + "'s settings should be a table, like { x = 1, y = 2 }.");
      return;
    }
    std::set<std::string> named;
    if (arg) {
      for (const luau::TableField& f : arg->fields) {
        if (f.kind == luau::TableField::Item) {
          if (f.value) AddAtExpr(*f.value, label + "'s settings are named, like { x = 1 }.");
          continue;
        }
        if (f.kind == luau::TableField::Keyed) continue;
        // Added before the value is looked at, so a setting with a bad value isn't reported as
        // missing too.
        named.insert(f.name);
        const cmd::Param* param = nullptr;
        std::vector<std::string> paramNames;
        for (const cmd::Param& p : command.params) {
          paramNames.push_back(p.name);
          if (p.name == f.name) param = &p;
        }
        if (!param) {
          ReportFieldName(f, label + " has no setting '" + f.name + "'." + DidYouMean(ClosestName(f.name, paramNames), ""));
          continue;
        }
        std::string text;
        if (!f.value || !ConstantText(*f.value, text)) continue;
        // CheckArgs gets a copy of the command cut down to this one setting, so its error can be
        // placed on this value: with a maximum of 100, w = 500 is marked at the 500.
        cmd::Command one = command;
        one.params = {*param};
        one.params[0].required = false;
        cmd::Args out;
        std::string error;
        if (!cmd::Registry::CheckArgs(one, {{f.name, text}}, out, error)) AddAtExpr(*f.value, error);
      }
    }
    std::vector<std::string> missing;
    for (const cmd::Param& p : command.params) {
      if (p.required && !named.count(p.name)) missing.push_back(p.name + " (" + cmd::ParamTypeName(p.type) + ")");
    }
    if (missing.empty()) return;
    std::string list;
    for (size_t i = 0; i < missing.size(); ++i) {
      // Three entries read as "a, b and c": i = 1 adds the comma, and i = 2, the last, adds " and
      // ".
      if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
      list += missing[i];
    }
    int members = 0;
    // Counts the dots of the callee, 2 for qrl.draw.rect and 1 for qrl.run, so that the mark
    // covers the name as written.
    for (const Expr* at = &callee; at->kind == ExprKind::Field; at = at->kids[0].get()) ++members;
    const Expr* start = &callee;
    while (start->kind == ExprKind::Field) start = start->kids[0].get();
    AddAtChain(*start, members, label + " needs " + list + ".");
  }

  void ReportFieldName(const luau::TableField& f, std::string message) {
    // The name stands two tokens before its value (name = value).
    if (f.value) {
      auto it = tokenAt_.find(Key(f.value->line, f.value->col));
      // In hh = 1 the token two before the value is hh. If the text there differs, the first
      // column of the field's line is marked instead.
      if (it != tokenAt_.end() && it->second >= 2 && tokens_[it->second - 2].text == f.name)
        return AddAtToken(it->second - 2, std::move(message));
    }
    Add(f.line, 1, f.line, 2, std::move(message));
  }

  std::string_view source_;
  const std::vector<luau::Token>& tokens_;
  const ScriptNameIndex& names_;
  const cmd::Registry* registry_;
  const std::vector<std::string>* globals_ = nullptr;
  std::unordered_map<uint64_t, size_t> tokenAt_;
  bool collecting_ = false;
  std::set<std::string> assigned_;
  std::vector<std::string> assignedSorted_;
  std::set<std::string> reported_;
  // The open scopes, innermost at the back.
  std::vector<std::vector<std::unique_ptr<Local>>> locals_;
  // Locals from local statements of the second walk, in source order; owned by locals_ and later
  // keep_.
  std::vector<Local*> declared_;
  std::vector<std::unique_ptr<Local>> keep_;
};

}  // namespace

std::string ClosestName(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string w = Lower(word);
  if (candidates.empty()) return {};
  // One more than the edits allowed: 1 edit for words of up to 2 letters, 2 for up to 8, then a
  // third of the length (9 letters give a limit of 4, so 3 edits).
  size_t limit = w.size() <= 2 ? 2 : w.size() <= 8 ? 3 : w.size() / 3 + 1;
  std::string best;
  for (const std::string& candidate : candidates) {
    const std::string c = Lower(candidate);
    if (c == w) return candidate;
    size_t d = EditDistance(w, c);
    // A word that begins a candidate counts as one edit at most, however much is missing: "rec"
    // would match "rectangle" though six letters are absent.
    if (w.size() >= 3 && c.starts_with(w)) d = std::min<size_t>(d, 1);
    if (d < limit) {
      best = candidate;
      // A later candidate must now be strictly closer, so the first of equals stays.
      limit = d;
    }
  }
  return best;
}

std::vector<LintProblem> LintScript(std::string_view source, const ScriptNameIndex& names,
                                    const cmd::Registry* registry) {
  const luau::ParseResult parsed = luau::Parse(source);
  std::vector<LintProblem> problems;
  for (const luau::SyntaxError& e : parsed.errors) {
    LintProblem p;
    p.beginLine = p.endLine = std::max(0, e.line - 1);
    p.beginColumn = std::max(0, e.col - 1);
    p.endColumn = p.beginColumn + 1;
    p.message = e.message;
    p.syntaxError = true;
    problems.push_back(std::move(p));
  }
  if (problems.empty() && parsed.root) {
    Walker walker(source, parsed, names, registry);
    walker.CollectAssigned(*parsed.root);
    walker.Check(*parsed.root);
    problems = std::move(walker.problems);
  }
  // Unused locals are added after the walk, and a call's missing settings after its field
  // problems, so the list isn't in source order yet. The stable sort keeps problems at one
  // position in the order they were found.
  std::stable_sort(problems.begin(), problems.end(), [](const LintProblem& a, const LintProblem& b) {
    return a.beginLine != b.beginLine ? a.beginLine < b.beginLine : a.beginColumn < b.beginColumn;
  });
  return problems;
}

}  // namespace qrl
