#include "script/luau_to_lua.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace qrl::luau {

namespace {

// Names that Luau lets a script use but LuaJIT reserves, and the names the
// translation itself uses, are written with a suffix.
std::string LuaName(const std::string& name) {
  if (name == "goto" || name.rfind("__q", 0) == 0) return name + "__";
  return name;
}

bool IsLuaKeyword(const std::string& name) { return name == "goto"; }

bool PlainName(const std::string& name) {
  if (name.empty() || IsLuaKeyword(name)) return false;
  return true;
}

std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 32 || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string NumberText(double v) {
  if (std::isinf(v)) return v > 0 ? "(1/0)" : "(-1/0)";
  if (std::isnan(v)) return "(0/0)";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  // The shortest text that reads back the same keeps the code readable.
  for (int precision = 1; precision < 17; ++precision) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, v);
    if (std::strtod(shorter, nullptr) == v) {
      std::snprintf(buf, sizeof buf, "%s", shorter);
      break;
    }
  }
  return buf;
}

bool KnownString(const Expr& e) {
  if (e.kind == ExprKind::String || e.kind == ExprKind::Interp) return true;
  if (e.kind == ExprKind::Binary && e.name == "..") return true;
  if (e.kind == ExprKind::Paren || e.kind == ExprKind::Cast) return KnownString(*e.kids[0]);
  return false;
}

// A whole number that LuaJIT writes as Luau does (fewer than 15 digits).
bool ShortWhole(double v) { return v == std::floor(v) && std::fabs(v) < 1e14; }

// Whether a block binds or assigns `name` anywhere, its functions included.
bool Rebinds(const Block& b, const std::string& name);

bool ExprRebinds(const Expr& e, const std::string& name) {
  if (e.function) {
    for (const auto& p : e.function->params) {
      if (p.name == name) return true;
    }
    if (e.function->body && Rebinds(*e.function->body, name)) return true;
  }
  for (const auto& k : e.kids) {
    if (ExprRebinds(*k, name)) return true;
  }
  for (const auto& f : e.fields) {
    if ((f.key && ExprRebinds(*f.key, name)) || (f.value && ExprRebinds(*f.value, name))) return true;
  }
  return false;
}

bool Rebinds(const Block& b, const std::string& name) {
  for (const auto& s : b.stats) {
    for (const auto& bind : s->bindings) {
      if (bind.name == name) return true;
    }
    if (s->kind == StatKind::LocalFunction && s->name == name) return true;
    if (s->kind == StatKind::Function && s->names.size() == 1 && s->name.empty() && s->names[0] == name) return true;
    if (s->function) {
      for (const auto& p : s->function->params) {
        if (p.name == name) return true;
      }
      if (s->function->body && Rebinds(*s->function->body, name)) return true;
    }
    for (const auto& t : s->targets) {
      if (t->kind == ExprKind::Name && t->name == name) return true;
      if (ExprRebinds(*t, name)) return true;
    }
    for (const auto& e : s->exprs) {
      if (ExprRebinds(*e, name)) return true;
    }
    for (const auto& inner : s->blocks) {
      if (inner && Rebinds(*inner, name)) return true;
    }
  }
  return false;
}

// A whole-number literal (or its negation) of fewer than `limit` in magnitude.
bool WholeLiteral(const Expr& e, double limit) {
  if (e.kind == ExprKind::Number) return ShortWhole(e.number) && std::fabs(e.number) < limit;
  if ((e.kind == ExprKind::Unary && e.name == "-") || e.kind == ExprKind::Paren) return WholeLiteral(*e.kids[0], limit);
  return false;
}

// Never nil or false, whatever it evaluates to.
bool KnownTruthy(const Expr& e) {
  switch (e.kind) {
    case ExprKind::True: case ExprKind::Number: case ExprKind::String: case ExprKind::Interp:
    case ExprKind::Table: case ExprKind::Function:
      return true;
    case ExprKind::Paren: case ExprKind::Cast:
      return KnownTruthy(*e.kids[0]);
    case ExprKind::Binary:
      return e.name == ".." || e.name == "+" || e.name == "-" || e.name == "*" || e.name == "/" ||
             e.name == "//" || e.name == "%" || e.name == "^";
    case ExprKind::Unary:
      return e.name == "#" || e.name == "-";
    default:
      return false;
  }
}

// Whether a function body has a loop of its own (those of the functions it
// makes don't count).
bool HasLoop(const Block& b) {
  for (const auto& s : b.stats) {
    if (s->kind == StatKind::While || s->kind == StatKind::Repeat || s->kind == StatKind::NumericFor ||
        s->kind == StatKind::GenericFor) {
      return true;
    }
    for (const auto& inner : s->blocks) {
      if (inner && HasLoop(*inner)) return true;
    }
  }
  return false;
}

class Translator {
 public:
  explicit Translator(const TranslateOptions& o) : options_(o) {}

  std::string Run(const Block& chunk) {
    // The second assignment makes both locals writable to LuaJIT, so it never
    // takes their pointers for constants and proves the two places apart in
    // a loop; `__qk` is the flag again, for the checks that need no store.
    W("local __q = ...; local __qf, __qs = __q.flag, __q.sink; __qf, __qs = __qf, __qs; local __qk = __q.flag;");
    Body(chunk, /*functionTop=*/true);
    W("\n");
    return out_;
  }

 private:
  const TranslateOptions& options_;
  std::string out_;
  int line_ = 1;
  int labels_ = 0;
  // One entry a loop being written: the label `continue` jumps to, and whether it was used.
  struct Loop {
    std::string label;
    bool used = false;
  };
  std::vector<Loop> loops_;
  std::vector<bool> varargFunction_{true};
  int functionDepth_ = 0;
  // Loop variables of numeric loops that count whole numbers from a whole
  // start by a small whole step and that nothing in the body binds again:
  // they stay below 15 digits, where LuaJIT writes numbers as Luau does.
  std::vector<std::string> wholeNames_;

  bool KnownWhole(const Expr& e) const {
    if (e.kind == ExprKind::Number) return ShortWhole(e.number);
    if (e.kind == ExprKind::Paren || e.kind == ExprKind::Cast) return KnownWhole(*e.kids[0]);
    if (e.kind == ExprKind::Name) {
      for (const auto& n : wholeNames_) {
        if (n == e.name) return true;
      }
    }
    return false;
  }

  // Joined by LuaJIT's own `..` with the same text Luau gives, and no error.
  bool Joinable(const Expr& e) const { return KnownString(e) || KnownWhole(e); }

  void To(int line) {
    while (line_ < line) {
      out_ += '\n';
      ++line_;
    }
  }

  void W(std::string_view s) {
    if (!s.empty() && !out_.empty()) {
      char last = out_.back();
      char first = s.front();
      auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
      // Keep words apart, and never let two minus signs make a comment.
      if ((word(last) && word(first)) || (last == '-' && first == '-') || (last == '.' && (first == '.' || word(first)) && false)) {
        out_ += ' ';
      }
    }
    for (char c : s) {
      if (c == '\n') ++line_;
    }
    out_ += s;
  }

  // Storing what was read into the sink keeps LuaJIT from lifting the
  // flag's load out of a loop: it can't tell that the two places differ, and
  // the store can't be dropped as one that changes nothing. A function's
  // entry needs that only when the function may end in a tail call, the one
  // way calls make a loop without growing the stack; any other entry reads
  // the flag through `__qk`, which never changes, so compiled code reads the
  // flag's own address in two instructions.
  void Check(bool store) {
    if (options_.checks == Checks::None) return;
    W(store ? " if __qf[0]~=0 then __q.tick() end __qs[0]=__qf[0] " : " if __qk[0]~=0 then __q.tick() end ");
  }

  static bool MayTailCall(const Block& b) {
    for (const auto& st : b.stats) {
      if (st->kind == StatKind::Return && !st->exprs.empty()) {
        ExprKind k = st->exprs.back()->kind;
        if (k == ExprKind::Call || k == ExprKind::Method || k == ExprKind::IfElse || k == ExprKind::Cast) return true;
      }
      for (const auto& inner : st->blocks) {
        if (inner && MayTailCall(*inner)) return true;
      }
    }
    return false;
  }

  void Body(const Block& b, bool functionTop = false) {
    (void)functionTop;
    for (const auto& s : b.stats) Statement(*s);
  }

  void Block_(const Block& b) { Body(b); }

  // Writes a loop body, with the check at its start and the label that
  // `continue` jumps to at its end.
  // The check stands on the body's first line, so stepping into a loop or a
  // function stops where its code begins.
  void CheckAtStart(const Block& b, bool loop) {
    if (!b.stats.empty()) To(b.stats.front()->line);
    Check(loop);
  }

  void LoopBody(const Block& b, int endLine) {
    loops_.push_back({"__qcont" + std::to_string(++labels_), false});
    CheckAtStart(b, true);
    Body(b);
    To(endLine);
    if (loops_.back().used) W(" ::" + loops_.back().label + ":: ");
    loops_.pop_back();
  }

  void Function(const FunctionBody& f, const std::string& head, bool selfFirst = false) {
    W(head);
    W("(");
    bool first = true;
    if (selfFirst) {
      W("self");
      first = false;
    }
    for (const auto& p : f.params) {
      if (!first) W(", ");
      first = false;
      W(LuaName(p.name));
    }
    if (f.vararg) W(first ? "..." : ", ...");
    W(")");
    varargFunction_.push_back(f.vararg);
    ++functionDepth_;
    auto savedLoops = std::move(loops_);
    loops_.clear();
    CheckAtStart(*f.body, MayTailCall(*f.body));
    // The loops of a function read the flag's pointers from locals of its
    // own: compiled, an upvalue is read again on every turn of a loop that
    // stores, where a local is read once.
    if (options_.checks == Checks::Flag && HasLoop(*f.body)) W(" local __qf, __qs = __qf, __qs ");
    Body(*f.body);
    loops_ = std::move(savedLoops);
    --functionDepth_;
    varargFunction_.pop_back();
    To(f.endLine);
    W(" end");
  }

  static const Expr* Leftmost(const Expr& e) {
    const Expr* p = &e;
    while ((p->kind == ExprKind::Call || p->kind == ExprKind::Method || p->kind == ExprKind::Field ||
            p->kind == ExprKind::Index) && !p->kids.empty()) {
      p = p->kids[0].get();
    }
    return p;
  }

  void Statement(const Stat& s) {
    To(s.line);
    switch (s.kind) {
      case StatKind::Expr:
        if (Leftmost(*s.exprs[0])->kind == ExprKind::Paren) W(";");
        Exp(*s.exprs[0]);
        W(" ");
        break;
      case StatKind::Assign: {
        if (Leftmost(*s.targets[0])->kind == ExprKind::Paren) W(";");
        for (size_t i = 0; i < s.targets.size(); ++i) {
          if (i) W(", ");
          Exp(*s.targets[i]);
        }
        W(" = ");
        ExpList(s.exprs);
        W(" ");
        break;
      }
      case StatKind::Compound: Compound(s); break;
      case StatKind::Do:
        W("do ");
        Body(*s.blocks[0]);
        To(s.endLine);
        W(" end ");
        break;
      case StatKind::While:
        W("while ");
        Exp(*s.exprs[0]);
        W(" do ");
        LoopBody(*s.blocks[0], s.endLine);
        W(" end ");
        break;
      case StatKind::Repeat: {
        W("repeat ");
        LoopBody(*s.blocks[0], s.blocks[0]->endLine);
        W(" until ");
        Exp(*s.exprs[0]);
        W(" ");
        break;
      }
      case StatKind::If:
        for (size_t i = 0; i < s.exprs.size(); ++i) {
          if (i) To(s.exprs[i]->line);
          W(i ? " elseif " : "if ");
          Exp(*s.exprs[i]);
          W(" then ");
          Body(*s.blocks[i]);
        }
        if (s.hasElse) {
          To(s.blocks.back()->line);
          W(" else ");
          Body(*s.blocks.back());
        }
        To(s.endLine);
        W(" end ");
        break;
      case StatKind::NumericFor: {
        W("for " + LuaName(s.bindings[0].name) + " = ");
        ExpList(s.exprs);
        W(" do ");
        const bool whole = WholeLiteral(*s.exprs[0], 1e9) && (s.exprs.size() < 3 || WholeLiteral(*s.exprs[2], 1001)) &&
                           !Rebinds(*s.blocks[0], s.bindings[0].name);
        if (whole) wholeNames_.push_back(s.bindings[0].name);
        LoopBody(*s.blocks[0], s.endLine);
        if (whole) wholeNames_.pop_back();
        W(" end ");
        break;
      }
      case StatKind::GenericFor: {
        W("for ");
        for (size_t i = 0; i < s.bindings.size(); ++i) W((i ? ", " : "") + LuaName(s.bindings[i].name));
        W(" in ");
        if (s.exprs.size() == 1 && !DirectIterator(*s.exprs[0])) {
          W("__q.iter(");
          Exp(*s.exprs[0]);
          W(")");
        } else {
          ExpList(s.exprs);
        }
        W(" do ");
        LoopBody(*s.blocks[0], s.endLine);
        W(" end ");
        break;
      }
      case StatKind::Function: {
        std::string head = "function " + LuaName(s.names[0]);
        bool plain = true;
        for (size_t i = 1; i < s.names.size(); ++i) plain = plain && PlainName(s.names[i]);
        if (!s.name.empty()) plain = plain && PlainName(s.name);
        if (plain) {
          for (size_t i = 1; i < s.names.size(); ++i) head += "." + s.names[i];
          if (!s.name.empty()) head += ":" + s.name;
          Function(*s.function, head);
        } else {
          // A field name LuaJIT reserves: assign a function expression instead.
          std::string target = LuaName(s.names[0]);
          for (size_t i = 1; i < s.names.size(); ++i) target += "[" + Quote(s.names[i]) + "]";
          if (!s.name.empty()) target += "[" + Quote(s.name) + "]";
          W(target + " = ");
          Function(*s.function, "function", !s.name.empty());
        }
        W(" ");
        break;
      }
      case StatKind::LocalFunction:
        Function(*s.function, "local function " + LuaName(s.name));
        W(" ");
        break;
      case StatKind::Local:
        W("local ");
        for (size_t i = 0; i < s.bindings.size(); ++i) W((i ? ", " : "") + LuaName(s.bindings[i].name));
        if (!s.exprs.empty()) {
          W(" = ");
          ExpList(s.exprs);
        }
        W(" ");
        break;
      case StatKind::Return:
        // `return` must end a Lua block; a do-block keeps that true whatever follows.
        W("do return ");
        for (size_t i = 0; i < s.exprs.size(); ++i) {
          if (i) W(", ");
          // An operator the runtime carries out is no tail call, so its
          // error names this line rather than the caller's.
          const ExprKind k = s.exprs[i]->kind;
          const bool wrap = i + 1 == s.exprs.size() && (k == ExprKind::Unary || k == ExprKind::Binary || k == ExprKind::Interp);
          if (wrap) W("(");
          Exp(*s.exprs[i]);
          if (wrap) W(")");
        }
        W(" end ");
        break;
      case StatKind::Break:
        W("do break end ");
        break;
      case StatKind::Continue:
        if (!loops_.empty()) {
          loops_.back().used = true;
          W("goto " + loops_.back().label + " ");
        }
        break;
      case StatKind::TypeAlias:
      case StatKind::Error:
        break;
    }
  }

  // `pairs(t)`, `ipairs(t)` and `next, t` keep LuaJIT's own fast loops.
  static bool DirectIterator(const Expr& e) {
    if (e.kind == ExprKind::Call && e.kids[0]->kind == ExprKind::Name) {
      const std::string& n = e.kids[0]->name;
      return n == "pairs" || n == "ipairs";
    }
    return false;
  }

  void Compound(const Stat& s) {
    const Expr& t = *s.targets[0];
    const std::string& op = s.name;
    auto combine = [&](const std::string& read) {
      if (op == "//") {
        W("__q.idiv(" + read + ", ");
        Exp(*s.exprs[0]);
        W(")");
      } else if (op == "..") {
        W("__q.cat(" + read + ", ");
        Exp(*s.exprs[0]);
        W(")");
      } else {
        W(read + " " + op + " (");
        Exp(*s.exprs[0]);
        W(")");
      }
    };
    if (t.kind == ExprKind::Name) {
      std::string n = LuaName(t.name);
      W(n + " = ");
      combine(n);
    } else if (t.kind == ExprKind::Field) {
      W("do local __qt = ");
      Exp(*t.kids[0]);
      std::string slot = PlainName(t.name) ? "__qt." + t.name : "__qt[" + Quote(t.name) + "]";
      W("; " + slot + " = ");
      combine(slot);
      W(" end ");
    } else {
      W("do local __qt, __qk = ");
      Exp(*t.kids[0]);
      W(", ");
      Exp(*t.kids[1]);
      W("; __qt[__qk] = ");
      combine("__qt[__qk]");
      W(" end ");
    }
    W(" ");
  }

  void ExpList(const std::vector<ExprPtr>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) W(", ");
      Exp(*list[i]);
    }
  }

  void Args(const Expr& call, size_t first) {
    W("(");
    for (size_t i = first; i < call.kids.size(); ++i) {
      if (i > first) W(", ");
      To(call.kids[i]->line);
      Exp(*call.kids[i]);
    }
    W(")");
  }

  void Exp(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Nil: W("nil"); break;
      case ExprKind::True: W("true"); break;
      case ExprKind::False: W("false"); break;
      case ExprKind::Number: W(NumberText(e.number)); break;
      case ExprKind::String: W(Quote(e.name)); break;
      case ExprKind::Vararg:
        // The chunk's own `...` holds the run-time table first.
        W(functionDepth_ == 0 ? "__q.rest(...)" : "...");
        break;
      case ExprKind::Name: W(LuaName(e.name)); break;
      case ExprKind::Field:
        Prefix(*e.kids[0]);
        if (PlainName(e.name)) W("." + e.name);
        else W("[" + Quote(e.name) + "]");
        break;
      case ExprKind::Index:
        Prefix(*e.kids[0]);
        W("[");
        Exp(*e.kids[1]);
        W("]");
        break;
      case ExprKind::Call:
        Prefix(*e.kids[0]);
        Args(e, 1);
        break;
      case ExprKind::Method:
        if (PlainName(e.name)) {
          Prefix(*e.kids[0]);
          W(":" + e.name);
          Args(e, 1);
        } else {
          W("__q.callm(");
          Exp(*e.kids[0]);
          W(", " + Quote(e.name));
          for (size_t i = 1; i < e.kids.size(); ++i) {
            W(", ");
            Exp(*e.kids[i]);
          }
          W(")");
        }
        break;
      case ExprKind::Function:
        To(e.line);
        Function(*e.function, "function");
        break;
      case ExprKind::Table:
        W("{");
        for (size_t i = 0; i < e.fields.size(); ++i) {
          const TableField& f = e.fields[i];
          if (i) W(", ");
          To(f.line);
          if (f.kind == TableField::Named) {
            W(PlainName(f.name) ? f.name + " = " : "[" + Quote(f.name) + "] = ");
          } else if (f.kind == TableField::Keyed) {
            W("[");
            Exp(*f.key);
            W("] = ");
          }
          Exp(*f.value);
        }
        W("}");
        break;
      case ExprKind::Unary:
        if (e.name == "#" && e.kids[0]->kind != ExprKind::String) {
          W("__q.len(");
          Exp(*e.kids[0]);
          W(")");
          break;
        }
        W("(");
        W(e.name == "not" ? "not " : e.name);
        if (e.name == "-") W(" ");
        Exp(*e.kids[0]);
        W(")");
        break;
      case ExprKind::Binary:
        if (e.name == "//") {
          W("__q.idiv(");
          Exp(*e.kids[0]);
          W(", ");
          Exp(*e.kids[1]);
          W(")");
        } else if (e.name == ".." && !(Joinable(*e.kids[0]) && Joinable(*e.kids[1]))) {
          W("__q.cat(");
          Exp(*e.kids[0]);
          W(", ");
          Exp(*e.kids[1]);
          W(")");
        } else {
          W("(");
          Exp(*e.kids[0]);
          W(" " + e.name + " ");
          Exp(*e.kids[1]);
          W(")");
        }
        break;
      case ExprKind::Paren:
        W("(");
        Exp(*e.kids[0]);
        W(")");
        break;
      case ExprKind::Cast:
        W("(");
        Exp(*e.kids[0]);
        W(")");
        break;
      case ExprKind::IfElse: IfElse(e); break;
      case ExprKind::Interp:
        if (e.kids.empty()) {
          W(Quote(e.strings.empty() ? std::string() : e.strings[0]));
        } else {
          W("__q.interp(");
          for (size_t i = 0; i < e.kids.size(); ++i) {
            W(Quote(e.strings[i]) + ", ");
            Exp(*e.kids[i]);
            W(", ");
          }
          W(Quote(e.strings.size() > e.kids.size() ? e.strings[e.kids.size()] : std::string()) + ")");
        }
        break;
      case ExprKind::Error: W("nil"); break;
    }
  }

  // A prefix expression that Lua only accepts as a name, an index, a call or
  // a parenthesised expression.
  void Prefix(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Name: case ExprKind::Field: case ExprKind::Index: case ExprKind::Call:
      case ExprKind::Method: case ExprKind::Paren:
        Exp(e);
        break;
      default:
        W("(");
        Exp(e);
        W(")");
    }
  }

  // if c1 then a elseif c2 then b else d: `c and a or ...` where a can't be
  // false or nil, else a one-item table picks the value without evaluating
  // the other branches.
  void IfElse(const Expr& e) {
    size_t pairs = (e.kids.size() - 1) / 2;
    bool truthy = true;
    for (size_t i = 0; i < pairs; ++i) truthy = truthy && KnownTruthy(*e.kids[2 * i + 1]);
    // Each part stays on its own line, so an error in it names that line.
    auto part = [&](const Expr& k) {
      To(k.line);
      Exp(k);
    };
    if (truthy) {
      W("(");
      for (size_t i = 0; i < pairs; ++i) {
        W("(");
        part(*e.kids[2 * i]);
        W(") and (");
        part(*e.kids[2 * i + 1]);
        W(") or ");
      }
      W("(");
      part(*e.kids.back());
      W(")");
      W(")");
      return;
    }
    W("((");
    for (size_t i = 0; i < pairs; ++i) {
      W("(");
      part(*e.kids[2 * i]);
      W(") and {");
      part(*e.kids[2 * i + 1]);
      W("} or ");
    }
    W("{");
    part(*e.kids.back());
    W("}");
    W(")[1])");
  }
};

}  // namespace

std::string ToLua(const Block& chunk, const TranslateOptions& options) { return Translator(options).Run(chunk); }

bool TranslateLuau(std::string_view source, std::string_view chunkName, std::string& lua, std::string& error,
                   const TranslateOptions& options) {
  ParseResult parsed = Parse(source);
  if (!parsed.errors.empty()) {
    const SyntaxError& first = parsed.errors.front();
    error = std::string(chunkName) + ":" + std::to_string(first.line) + ": " + first.message;
    return false;
  }
  lua = ToLua(*parsed.root, options);
  return true;
}

}  // namespace qrl::luau
