// The Luau parser: a recursive descent over the tokens, one function a rule of
// the grammar. A problem marks the parser as failed; every rule then returns
// at once, and the statement loop records the error and resumes at the next
// token that can begin a statement, so one mistake gives one error.
#include <utility>

#include "script/luau_syntax.h"

namespace qrl::luau {

namespace {

// One limit for blocks, expressions and types together, since they share depth_. It turns very
// deep nesting into an ordinary error before the recursion can exhaust the native stack.
constexpr int kMaxDepth = 200;

// Also used by ContinuesAnExpression, so a new compound operator must be added here for both uses.
bool IsCompound(Tok k) {
  switch (k) {
    case Tok::PlusAssign: case Tok::MinusAssign: case Tok::StarAssign: case Tok::SlashAssign:
    case Tok::SlashSlashAssign: case Tok::PercentAssign: case Tok::CaretAssign: case Tok::DotDotAssign:
      return true;
    default:
      return false;
  }
}

// Binary operator priorities as Luau has them: left and right binding power.
struct Priority {
  // An operator is taken when left is above the current limit, and its right operand is then
  // parsed with right as the new limit.
  int left, right;
};
// Returning false ends the operator loop in ParseExpr and leaves p as it was.
bool BinaryPriority(Tok k, Priority& p) {
  switch (k) {
    case Tok::Or: p = {1, 1}; return true;
    case Tok::And: p = {2, 2}; return true;
    case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge:
      p = {3, 3}; return true;
    // A right power below the left one groups to the right: in a .. b .. c the second operator has
    // 5 > 4, so it goes into the right operand and gives a .. (b .. c). With equal powers, as for
    // plus, the grouping is to the left.
    case Tok::DotDot: p = {5, 4}; return true;
    case Tok::Plus: case Tok::Minus: p = {6, 6}; return true;
    case Tok::Star: case Tok::Slash: case Tok::SlashSlash: case Tok::Percent:
      p = {7, 7}; return true;
    case Tok::Caret: p = {10, 9}; return true;
    default: return false;
  }
}
// Lies between the multiplying operators (7) and the power operator (10), so -x ^ 2 is -(x ^ 2)
// and -x * 2 is (-x) * 2.
constexpr int kUnaryPriority = 8;

// Walks the token list with the cursor i_ and builds the tree bottom up. Nodes that failed are
// still returned, partly filled, or as null from some statement rules, so code using a result has
// to test bad_ or the pointer.
class Parser {
 public:
  // The tokens must come from this same source, because type annotations are cut out of it by
  // token offsets.
  Parser(std::string_view source, std::vector<Token> tokens) : src_(source), t_(std::move(tokens)) {}

  // Use once per parser: the errors and tokens are moved into the result at the end.
  ParseResult Run() {
    ParseResult r;
    r.root = ParseBlock();
    r.root->line = 1;
    // ParseBlock also stops at words such as end or until, which close nothing at the top level,
    // so anything but Eof here is an error.
    if (!bad_ && Cur().kind != Tok::Eof) {
      Fail(Cur(), "Expected <eof>, got " + DescribeToken(Cur()));
    }
    Recover(true);
    // Whatever remains after the top-level block went wrong is read as more
    // statements, so later errors are found too.
    while (Cur().kind != Tok::Eof) {
      // Remembered to guarantee progress: if neither the block nor the recovery moved the cursor,
      // one token is skipped so that the loop ends.
      size_t before = i_;
      auto more = ParseBlock();
      // The statements join the root block, so the caller sees a single list.
      for (auto& s : more->stats) r.root->stats.push_back(std::move(s));
      if (!bad_ && Cur().kind != Tok::Eof) Fail(Cur(), "Expected <eof>, got " + DescribeToken(Cur()));
      Recover(true);
      if (i_ == before && Cur().kind != Tok::Eof) ++i_;
    }
    // Must come before the tokens are moved out, since Cur reads them.
    r.root->endLine = Cur().line;
    r.errors = std::move(errors_);
    r.tokens = std::move(t_);
    return r;
  }

 private:
  std::string_view src_;
  std::vector<Token> t_;
  size_t i_ = 0;
  // Set by Fail and cleared only by Recover. While it is set, no further error is recorded.
  bool bad_ = false;
  // Nesting of blocks, expressions and types at this moment. Each function that raises it lowers
  // it again on every way out, including the error returns.
  int depth_ = 0;
  // Loops around the current position within the current function; at zero, break and continue are
  // refused.
  int loopDepth_ = 0;
  std::vector<SyntaxError> errors_;

  // Valid at any time because the list ends with Eof and the cursor isn't moved past that token.
  const Token& Cur() const { return t_[i_]; }
  // Looking beyond the end gives the last token, Eof, so callers need no length check.
  const Token& Peek(size_t n = 1) const { return t_[std::min(i_ + n, t_.size() - 1)]; }
  // The token consumed last; its end marks where a finished construct or type text ends. At the
  // start it gives the first token.
  const Token& Prev() const { return t_[i_ > 0 ? i_ - 1 : 0]; }
  bool Is(Tok k) const { return Cur().kind == k; }
  void Advance() {
    if (Cur().kind != Tok::Eof) ++i_;
  }
  // Unlike Expect, it still consumes tokens while bad_ is set, so a loop driven by it should test
  // bad_ as well.
  bool Accept(Tok k) {
    if (!Is(k)) return false;
    Advance();
    return true;
  }

  // Only the first problem counts until Recover, since later ones are likely results of it.
  void Fail(const Token& at, std::string message) {
    if (bad_) return;
    bad_ = true;
    // A malformed token says what is wrong with it rather than that it was unexpected.
    if (at.kind == Tok::Error) message = at.text;
    errors_.push_back({at.line, at.col, std::move(message)});
  }

  // On a mismatch the token stays unread, so Recover starts from the place of the error.
  bool Expect(Tok k, const char* context = nullptr) {
    if (bad_) return false;
    if (Accept(k)) return true;
    std::string m = "Expected '" + std::string(TokenSpelling(k)) + "'";
    if (context) m += std::string(" when parsing ") + context;
    Fail(Cur(), m + ", got " + DescribeToken(Cur()));
    return false;
  }

  // Expects the word that closes a construct opened at `open`.
  bool ExpectClose(Tok k, Tok openKind, const Token& open) {
    if (bad_) return false;
    if (Accept(k)) return true;
    std::string m = "Expected '" + std::string(TokenSpelling(k)) + "' (to close '" +
                    std::string(TokenSpelling(openKind)) + "' at ";
    // Points to the opening word by line, or by column when it is on the same line as the error
    // and the line would say nothing new.
    m += open.line == Cur().line ? "column " + std::to_string(open.col) : "line " + std::to_string(open.line);
    Fail(Cur(), m + "), got " + DescribeToken(Cur()));
    return false;
  }

  // Reserved words have their own token kinds and are refused here, while continue, type and
  // export are plain names and pass. Returns an empty string on failure.
  std::string Name(const char* context) {
    if (bad_) return {};
    if (Is(Tok::Name)) {
      std::string n = Cur().text;
      Advance();
      return n;
    }
    Fail(Cur(), std::string("Expected identifier when parsing ") + context + ", got " + DescribeToken(Cur()));
    return {};
  }

  // After an error: skip to a token that can begin a statement (on a later
  // line than the error, or after `end`), and clear the failure.
  void Recover(bool top) {
    if (!bad_) return;
    // Resuming depends on the line of the last error: the rest of that line is passed over.
    int line = errors_.empty() ? Cur().line : errors_.back().line;
    // Steps over a token on the error line, so the one that caused the error isn't tried again.
    if (Cur().kind != Tok::Eof && Cur().line == line) Advance();
    while (Cur().kind != Tok::Eof) {
      Tok k = Cur().kind;
      bool starts = k == Tok::Local || k == Tok::Function || k == Tok::If || k == Tok::For ||
                    k == Tok::While || k == Tok::Repeat || k == Tok::Return || k == Tok::Do ||
                    k == Tok::Break || (k == Tok::Name && Cur().line > line);
      if (starts && Cur().line > line) break;
      // Inside a block, a closing word on a later line also stops the skipping, so the enclosing
      // construct can still find its end. At the top level no construct waits for it, so it is
      // skipped.
      if (!top && (k == Tok::End || k == Tok::Until || k == Tok::Else || k == Tok::Elseif) && Cur().line > line) break;
      Advance();
    }
    bad_ = false;
  }

  // Only looks; the construct that opened the block consumes the closing word or reports a wrong
  // one.
  bool BlockEnds() const {
    switch (Cur().kind) {
      case Tok::Eof: case Tok::End: case Tok::Else: case Tok::Elseif: case Tok::Until:
        return true;
      default:
        return false;
    }
  }

  // Reads statements up to a closing word and returns a block even after an error, never null.
  // Errors inside a statement are recovered from here, so the block can go on with the next one.
  std::unique_ptr<Block> ParseBlock() {
    auto block = std::make_unique<Block>();
    block->line = Cur().line;
    if (++depth_ > kMaxDepth) {
      Fail(Cur(), "Exceeded allowed recursion depth; simplify your block to make the code compile");
      --depth_;
      return block;
    }
    while (!BlockEnds() && !bad_) {
      if (Accept(Tok::Semicolon)) continue;
      size_t before = i_;
      StatPtr s = ParseStatement();
      // Worked out before the push, which moves s away.
      bool last = s && (s->kind == StatKind::Return || s->kind == StatKind::Break || s->kind == StatKind::Continue);
      if (s) block->stats.push_back(std::move(s));
      if (bad_) {
        // Resume inside this block when the error did not end it.
        auto err = std::make_unique<Stat>();
        err->kind = StatKind::Error;
        err->line = errors_.back().line;
        err->col = errors_.back().col;
        block->stats.push_back(std::move(err));
        Recover(false);
        // Without this a statement that fails without consuming anything could be tried again at
        // the same token forever.
        if (i_ == before) Advance();
        continue;
      }
      if (last) {
        // return, break and continue must be last in their block. One semicolon may follow; after
        // that only a closing word or the end of the text is accepted.
        Accept(Tok::Semicolon);
        if (!BlockEnds()) {
          Fail(Cur(), "Expected <eof>, got " + DescribeToken(Cur()));
          if (Prev().kind == Tok::Eof) break;
        }
        break;
      }
    }
    block->endLine = Cur().line;
    --depth_;
    return block;
  }

  // Reads a run of attributes before a function and returns each as text with its "@".
  std::vector<std::string> Attributes() {
    std::vector<std::string> out;
    while (Is(Tok::At) && !bad_) {
      Advance();
      if (Is(Tok::LBracket)) {
        // @[name, name(args)]: kept as written, unused by the translator
        size_t start = Cur().offset;
        int depth = 0;
        // Counts brackets so that a nested pair in the arguments doesn't end the list early; stops
        // at the end of the text if they don't balance.
        do {
          if (Is(Tok::LBracket)) ++depth;
          if (Is(Tok::RBracket)) --depth;
          Advance();
        } while (depth > 0 && !Is(Tok::Eof));
        out.push_back("@" + std::string(src_.substr(start, Prev().endOffset - start)));
      } else {
        out.push_back("@" + Name("attribute"));
      }
    }
    return out;
  }

  // Sets where the statement starts. The end line is filled in by the caller once the last token
  // has been read, usually from Prev.
  StatPtr NewStat(StatKind k, const Token& at) {
    auto s = std::make_unique<Stat>();
    s->kind = k;
    s->line = at.line;
    s->col = at.col;
    return s;
  }

  // Picks the rule from the first token. May return null after an error, which ParseBlock allows
  // for.
  StatPtr ParseStatement() {
    const Token start = Cur();
    switch (start.kind) {
      case Tok::If: return ParseIf();
      case Tok::While: {
        Advance();
        auto s = NewStat(StatKind::While, start);
        s->exprs.push_back(ParseExpr());
        Expect(Tok::Do, "while loop");
        // Raised just for the body, where break and continue belong to this loop.
        ++loopDepth_;
        s->blocks.push_back(ParseBlock());
        --loopDepth_;
        ExpectClose(Tok::End, Tok::While, start);
        s->endLine = Prev().line;
        return s;
      }
      case Tok::Do: {
        Advance();
        auto s = NewStat(StatKind::Do, start);
        s->blocks.push_back(ParseBlock());
        ExpectClose(Tok::End, Tok::Do, start);
        s->endLine = Prev().line;
        return s;
      }
      case Tok::Repeat: {
        Advance();
        auto s = NewStat(StatKind::Repeat, start);
        ++loopDepth_;
        s->blocks.push_back(ParseBlock());
        --loopDepth_;
        ExpectClose(Tok::Until, Tok::Repeat, start);
        // The condition comes after the block, so for this statement the expression is read last.
        s->exprs.push_back(ParseExpr());
        s->endLine = Prev().line;
        return s;
      }
      case Tok::For: return ParseFor();
      case Tok::Function: {
        Advance();
        auto s = NewStat(StatKind::Function, start);
        // "function a.b.c:d" fills names with a, b, c and puts d in name; method records that the
        // colon was used.
        s->names.push_back(Name("function name"));
        while (Accept(Tok::Dot)) s->names.push_back(Name("field name"));
        bool method = false;
        if (Accept(Tok::Colon)) {
          s->name = Name("method name");
          method = true;
        }
        s->function = ParseFunctionBody(start, method);
        s->endLine = Prev().line;
        return s;
      }
      case Tok::At: {
        auto attrs = Attributes();
        if (Is(Tok::Local) && Peek().kind == Tok::Function) {
          // The attributes are already consumed, so the call reads the plain declaration and they
          // are attached to its function afterwards.
          auto s = ParseStatement();
          if (s && s->function) s->function->attributes = attrs;
          return s;
        }
        if (!Is(Tok::Function)) {
          Fail(Cur(), "Expected 'function' declaration after attribute, but got " + DescribeToken(Cur()) + " instead");
          return nullptr;
        }
        auto s = ParseStatement();
        if (s && s->function) s->function->attributes = attrs;
        return s;
      }
      case Tok::Local: {
        Advance();
        if (Is(Tok::Function)) {
          // The function word, not local, is what a missing end is reported against.
          const Token fn = Cur();
          Advance();
          auto s = NewStat(StatKind::LocalFunction, start);
          s->name = Name("variable name");
          s->function = ParseFunctionBody(fn, false);
          s->endLine = Prev().line;
          return s;
        }
        auto s = NewStat(StatKind::Local, start);
        s->bindings = ParseBindingList(true);
        // Without "=" exprs stays empty, which is how a declaration without values shows in the
        // tree.
        if (Accept(Tok::Assign)) s->exprs = ParseExprList();
        s->endLine = Prev().line;
        return s;
      }
      case Tok::Return: {
        Advance();
        auto s = NewStat(StatKind::Return, start);
        // A return directly before a closing word or a semicolon has no values; parsing an
        // expression there would fail.
        if (!BlockEnds() && !Is(Tok::Semicolon)) s->exprs = ParseExprList();
        s->endLine = Prev().line;
        return s;
      }
      case Tok::Break: {
        Advance();
        if (loopDepth_ == 0) {
          // Reported at the word itself, which has already been consumed.
          Fail(start, "break statement must be inside a loop");
          return nullptr;
        }
        auto s = NewStat(StatKind::Break, start);
        s->endLine = start.line;
        return s;
      }
      default:
        break;
    }
    if (start.kind == Tok::Name) {
      const Token& next = Peek();
      // continue, type and export are names everywhere else.
      if (start.text == "continue" && !ContinuesAnExpression(next.kind)) {
        Advance();
        if (loopDepth_ == 0) {
          Fail(start, "continue statement must be inside a loop");
          return nullptr;
        }
        auto s = NewStat(StatKind::Continue, start);
        s->endLine = start.line;
        return s;
      }
      // Two tokens of lookahead separate an alias from ordinary use of the name: "type Point ="
      // and "type List<" are aliases, while "type = 'x'" and "type(x)" go on to the expression
      // statement.
      if (start.text == "type" && next.kind == Tok::Name && (Peek(2).kind == Tok::Assign || Peek(2).kind == Tok::Lt)) {
        Advance();
        return ParseTypeAlias(start, false);
      }
      if (start.text == "type" && next.kind == Tok::Function) {
        // Moves onto the function word, which ParseTypeFunction expects to read itself.
        Advance();
        return ParseTypeFunction(start, false);
      }
      if (start.text == "export" && next.kind == Tok::Name && next.text == "type") {
        // Steps over both export and type, so the two rules below start at the same token as
        // without export.
        Advance();
        Advance();
        if (Is(Tok::Function)) return ParseTypeFunction(start, true);
        return ParseTypeAlias(start, true);
      }
    }
    return ParseExprStatement();
  }

  // Tokens after which a leading continue is read as a variable, as in "continue = continue + 1"
  // or "continue.x = 1". Before other tokens it is the statement.
  static bool ContinuesAnExpression(Tok k) {
    switch (k) {
      case Tok::LParen: case Tok::Dot: case Tok::LBracket: case Tok::Colon: case Tok::Assign:
      case Tok::Comma: case Tok::String: case Tok::LBrace: case Tok::InterpBegin: case Tok::InterpSimple:
        return true;
      default:
        return IsCompound(k);
    }
  }

  StatPtr ParseTypeAlias(const Token& start, bool exported) {
    auto s = NewStat(StatKind::TypeAlias, start);
    s->exported = exported;
    s->name = Name("type name");
    size_t from = Cur().offset;
    // The parameters are checked but not stored; the alias keeps only the text after "=".
    if (Is(Tok::Lt)) SkipGenerics(true);
    Expect(Tok::Assign, "type alias");
    from = Cur().offset;
    ParseType();
    // Runs from the first token of the type to the end of the last one read, so inner spacing is
    // kept as written: "type List<T> = { T }" stores "{ T }".
    s->typeText = std::string(src_.substr(from, Prev().endOffset - from));
    s->endLine = Prev().line;
    return s;
  }

  StatPtr ParseTypeFunction(const Token& start, bool exported) {
    const Token fn = Cur();
    Expect(Tok::Function);
    // Uses the alias kind with no type text; the parsed body is thrown away and serves only to
    // find the end and report errors in it.
    auto s = NewStat(StatKind::TypeAlias, start);
    s->exported = exported;
    s->name = Name("type function name");
    ParseFunctionBody(fn, false);  // runs in the type checker only; nothing at run time
    s->endLine = Prev().line;
    return s;
  }

  // Conditions and blocks run in parallel: exprs[n] guards blocks[n]. With an else part there is
  // one block more than conditions, so "if a ... elseif b ... else ..." has two conditions and
  // three blocks.
  StatPtr ParseIf() {
    const Token start = Cur();
    Advance();
    auto s = NewStat(StatKind::If, start);
    s->exprs.push_back(ParseExpr());
    Expect(Tok::Then, "if statement");
    s->blocks.push_back(ParseBlock());
    while (Is(Tok::Elseif) && !bad_) {
      Advance();
      s->exprs.push_back(ParseExpr());
      Expect(Tok::Then, "if statement");
      s->blocks.push_back(ParseBlock());
    }
    if (Accept(Tok::Else)) {
      s->hasElse = true;
      s->blocks.push_back(ParseBlock());
    }
    ExpectClose(Tok::End, Tok::If, start);
    s->endLine = Prev().line;
    return s;
  }

  // Both kinds of loop begin with names, so the variables are read first and the token after them
  // decides.
  StatPtr ParseFor() {
    const Token start = Cur();
    Advance();
    std::vector<Binding> vars = ParseBindingList(false);
    if (bad_) return nullptr;
    // "=" makes a numeric loop only after a single variable; several variables must be followed by
    // in.
    if (vars.size() == 1 && Is(Tok::Assign)) {
      Advance();
      auto s = NewStat(StatKind::NumericFor, start);
      s->bindings = std::move(vars);
      s->exprs.push_back(ParseExpr());
      Expect(Tok::Comma, "for loop");
      s->exprs.push_back(ParseExpr());
      // The step is optional, so a numeric loop holds two or three expressions: start, limit and
      // perhaps step.
      if (Accept(Tok::Comma)) s->exprs.push_back(ParseExpr());
      Expect(Tok::Do, "for loop");
      ++loopDepth_;
      s->blocks.push_back(ParseBlock());
      --loopDepth_;
      ExpectClose(Tok::End, Tok::For, start);
      s->endLine = Prev().line;
      return s;
    }
    auto s = NewStat(StatKind::GenericFor, start);
    s->bindings = std::move(vars);
    if (!Accept(Tok::In)) {
      Fail(Cur(), vars.size() == 1 ? "Expected '=' or 'in' when parsing for loop, got " + DescribeToken(Cur())
                                   : "Expected 'in' when parsing for loop, got " + DescribeToken(Cur()));
      return s;
    }
    // Takes one or more expressions, so both "in pairs(t)" and "in next, t" fit, as does a bare
    // table.
    s->exprs = ParseExprList();
    Expect(Tok::Do, "for loop");
    ++loopDepth_;
    s->blocks.push_back(ParseBlock());
    --loopDepth_;
    ExpectClose(Tok::End, Tok::For, start);
    s->endLine = Prev().line;
    return s;
  }

  // name [: Type] {, name [: Type]}; `attributes` allows `<const>` after a local's name.
  std::vector<Binding> ParseBindingList(bool local) {
    std::vector<Binding> out;
    do {
      Binding b;
      b.line = Cur().line;
      b.col = Cur().col;
      // The flag only chooses the wording of the message.
      b.name = Name(local ? "variable name" : "for loop variable");
      if (Accept(Tok::Colon)) {
        size_t from = Cur().offset;
        ParseType();
        // Cut from the source right after ParseType, while Prev is still the last token of the
        // type.
        b.type = std::string(src_.substr(from, Prev().endOffset - from));
      }
      out.push_back(std::move(b));
    } while (!bad_ && Accept(Tok::Comma));
    return out;
  }

  // Starts after the function word and any name, at the generics or the parameter list. start is
  // the token that a missing end is reported against.
  std::unique_ptr<FunctionBody> ParseFunctionBody(const Token& start, bool method) {
    auto f = std::make_unique<FunctionBody>();
    f->line = start.line;
    // Only the flag is stored; no self parameter is added to params.
    f->method = method;
    if (Is(Tok::Lt)) {
      size_t from = Cur().offset;
      SkipGenerics(false);
      f->generics = std::string(src_.substr(from, Prev().endOffset - from));
    }
    Expect(Tok::LParen, "function");
    if (!Is(Tok::RParen) && !bad_) {
      do {
        if (Is(Tok::Ellipsis)) {
          Advance();
          f->vararg = true;
          if (Accept(Tok::Colon)) {
            if (Is(Tok::Name) && Peek().kind == Tok::Ellipsis) Advance(), Advance();  // T...
            else ParseType();
          }
          // Nothing may follow the varargs, so the loop ends here and the closing parenthesis is
          // required next.
          break;
        }
        Binding b;
        b.line = Cur().line;
        b.col = Cur().col;
        b.name = Name("function parameter");
        if (Accept(Tok::Colon)) {
          size_t from = Cur().offset;
          ParseType();
          b.type = std::string(src_.substr(from, Prev().endOffset - from));
        }
        f->params.push_back(std::move(b));
      } while (!bad_ && Accept(Tok::Comma));
    }
    Expect(Tok::RParen, "function");
    if (Accept(Tok::Colon)) {
      size_t from = Cur().offset;
      ParseReturnType();
      f->returnType = std::string(src_.substr(from, Prev().endOffset - from));
    }
    // A function starts its own count, so a break in it can't refer to a loop around the function.
    // The old count is put back afterwards for the rest of that loop.
    int saved = loopDepth_;
    loopDepth_ = 0;
    f->body = ParseBlock();
    loopDepth_ = saved;
    ExpectClose(Tok::End, Tok::Function, start);
    f->endLine = Prev().line;
    return f;
  }

  // An assignment and a call begin alike, so the first part is read as an expression and the next
  // token decides what the statement is.
  StatPtr ParseExprStatement() {
    const Token start = Cur();
    ExprPtr first = ParsePrimary();
    if (bad_) return nullptr;
    if (Is(Tok::Assign) || Is(Tok::Comma)) {
      auto s = NewStat(StatKind::Assign, start);
      s->targets.push_back(std::move(first));
      while (Accept(Tok::Comma)) s->targets.push_back(ParsePrimary());
      for (auto& target : s->targets) {
        // Only a name, an index or a field can be assigned to; "f() = 1" and "(a) = 1" are
        // refused.
        if (!bad_ && target->kind != ExprKind::Name && target->kind != ExprKind::Index && target->kind != ExprKind::Field) {
          Fail(start, "Assigned expression must be a variable or a field");
        }
      }
      Expect(Tok::Assign, "assignment");
      s->exprs = ParseExprList();
      s->endLine = Prev().line;
      return s;
    }
    if (IsCompound(Cur().kind)) {
      auto s = NewStat(StatKind::Compound, start);
      std::string op(TokenSpelling(Cur().kind));
      // Drops the "=" to leave the plain operator: "+=" gives "+" and "..=" gives "..".
      s->name = op.substr(0, op.size() - 1);
      Advance();
      if (first->kind != ExprKind::Name && first->kind != ExprKind::Index && first->kind != ExprKind::Field) {
        Fail(start, "Assigned expression must be a variable or a field");
      }
      s->targets.push_back(std::move(first));
      s->exprs.push_back(ParseExpr());
      s->endLine = Prev().line;
      return s;
    }
    // Any other expression standing alone, such as "x", has no effect and isn't a statement in
    // Luau.
    if (first->kind != ExprKind::Call && first->kind != ExprKind::Method) {
      Fail(Cur(), "Incomplete statement: expected assignment or a function call");
      return nullptr;
    }
    auto s = NewStat(StatKind::Expr, start);
    s->exprs.push_back(std::move(first));
    s->endLine = Prev().line;
    return s;
  }

  // Reads at least one expression, so an empty list must be ruled out by the caller, as ParseArgs
  // does for "()".
  std::vector<ExprPtr> ParseExprList() {
    std::vector<ExprPtr> out;
    out.push_back(ParseExpr());
    while (!bad_ && Accept(Tok::Comma)) out.push_back(ParseExpr());
    return out;
  }

  ExprPtr NewExpr(ExprKind k, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->line = at.line;
    e->col = at.col;
    // Only a first value; ParseExpr and ParsePrimary set it again when the whole expression has
    // been read.
    e->endLine = at.endLine;
    return e;
  }

  // Stands in for a failed expression, so callers can use the pointer without testing for null.
  ExprPtr ErrorExpr() {
    auto e = NewExpr(ExprKind::Error, Cur());
    return e;
  }

  // Precedence climbing: reads one operand, then takes operators that bind tighter than limit. In
  // 1 + 2 * 3 the right side of plus is read with limit 6, and since 7 > 6 it takes the product,
  // giving 1 + (2 * 3).
  ExprPtr ParseExpr(int limit = 0) {
    if (bad_) return ErrorExpr();
    if (++depth_ > kMaxDepth) {
      Fail(Cur(), "Exceeded allowed recursion depth; simplify your expression to make the code compile");
      --depth_;
      return ErrorExpr();
    }
    ExprPtr left;
    const Token start = Cur();
    if (Is(Tok::Not) || Is(Tok::Minus) || Is(Tok::Hash)) {
      std::string op(TokenSpelling(Cur().kind));
      Advance();
      auto e = NewExpr(ExprKind::Unary, start);
      e->name = op;
      // The limit lets only the power operator join the operand; others apply to the finished
      // unary expression.
      e->kids.push_back(ParseExpr(kUnaryPriority));
      left = std::move(e);
    } else {
      left = ParseSimple();
    }
    Priority p;
    // The comparison is strict, so an operator of equal power ends the inner call and is taken by
    // the outer loop. That makes 1 - 2 - 3 into (1 - 2) - 3.
    while (!bad_ && BinaryPriority(Cur().kind, p) && p.left > limit) {
      const Token opTok = Cur();
      Advance();
      auto e = NewExpr(ExprKind::Binary, opTok);
      // A binary expression starts where its left operand starts, not at the operator.
      e->line = left->line;
      e->col = left->col;
      e->name = std::string(TokenSpelling(opTok.kind));
      e->kids.push_back(std::move(left));
      e->kids.push_back(ParseExpr(p.right));
      left = std::move(e);
    }
    left->endLine = Prev().endLine;
    --depth_;
    return left;
  }

  ExprPtr ParseSimple() {
    const Token start = Cur();
    ExprPtr e;
    switch (start.kind) {
      case Tok::Nil: Advance(); e = NewExpr(ExprKind::Nil, start); break;
      case Tok::True: Advance(); e = NewExpr(ExprKind::True, start); break;
      case Tok::False: Advance(); e = NewExpr(ExprKind::False, start); break;
      case Tok::Ellipsis:
        Advance();
        e = NewExpr(ExprKind::Vararg, start);
        break;
      case Tok::Number:
        Advance();
        e = NewExpr(ExprKind::Number, start);
        e->number = start.number;
        // The written form is kept beside the value, so the spelling of the literal isn't lost.
        e->source = start.text;
        break;
      case Tok::String:
        Advance();
        e = NewExpr(ExprKind::String, start);
        e->name = start.text;
        break;
      case Tok::InterpSimple: case Tok::InterpBegin:
        e = ParseInterp();
        break;
      case Tok::LBrace:
        e = ParseTable();
        break;
      case Tok::At: {
        auto attrs = Attributes();
        if (!Is(Tok::Function)) {
          Fail(Cur(), "Expected 'function' declaration after attribute, but got " + DescribeToken(Cur()) + " instead");
          return ErrorExpr();
        }
        e = ParseSimple();
        if (e->function) e->function->attributes = attrs;
        break;
      }
      case Tok::Function: {
        Advance();
        e = NewExpr(ExprKind::Function, start);
        e->function = ParseFunctionBody(start, false);
        break;
      }
      case Tok::If: {
        Advance();
        e = NewExpr(ExprKind::IfElse, start);
        // kids holds condition and value in pairs, then the else value: "if x then 1 elseif y then
        // 2 else 3" gives x, 1, y, 2, 3. The number is odd because else is required.
        e->kids.push_back(ParseExpr());
        Expect(Tok::Then, "if-then-else expression");
        e->kids.push_back(ParseExpr());
        while (!bad_ && Accept(Tok::Elseif)) {
          e->kids.push_back(ParseExpr());
          Expect(Tok::Then, "if-then-else expression");
          e->kids.push_back(ParseExpr());
        }
        if (!bad_ && !Accept(Tok::Else)) {
          Fail(Cur(), "Expected 'else' when parsing if-then-else expression, got " + DescribeToken(Cur()));
        }
        e->kids.push_back(ParseExpr());
        break;
      }
      default:
        e = ParsePrimary();
        break;
    }
    // The cast is handled before ParseExpr sees any operator, so it binds tighter than all of
    // them: "a + b :: T" casts only b. It is taken once per operand, so a second cast needs
    // parentheses around the first.
    if (!bad_ && Is(Tok::ColonColon)) {
      Advance();
      auto cast = NewExpr(ExprKind::Cast, start);
      size_t from = Cur().offset;
      ParseType();
      cast->name = std::string(src_.substr(from, Prev().endOffset - from));
      cast->kids.push_back(std::move(e));
      e = std::move(cast);
    }
    return e;
  }

  // On success strings has one entry more than kids, and the two alternate: `a {x} b {y} c` has
  // three strings and two expressions. A string without braces has one entry and no expressions.
  ExprPtr ParseInterp() {
    const Token start = Cur();
    auto e = NewExpr(ExprKind::Interp, start);
    if (Is(Tok::InterpSimple)) {
      e->strings.push_back(Cur().text);
      Advance();
      return e;
    }
    e->strings.push_back(Cur().text);
    Advance();
    for (;;) {
      if (bad_) return e;
      // A string piece where an expression should begin means the braces were empty.
      if (Is(Tok::InterpMid) || Is(Tok::InterpEnd)) {
        Fail(Cur(), "Malformed interpolated string, expected expression inside '{}'");
        return e;
      }
      e->kids.push_back(ParseExpr());
      if (bad_) return e;
      if (Is(Tok::InterpMid)) {
        e->strings.push_back(Cur().text);
        Advance();
        continue;
      }
      if (Is(Tok::InterpEnd)) {
        e->strings.push_back(Cur().text);
        Advance();
        return e;
      }
      if (Is(Tok::Error)) {
        Fail(Cur(), Cur().text);
      } else {
        // The expression ended but the closing brace didn't follow, as in `{a b}`.
        Fail(Cur(), "Malformed interpolated string; did you forget to add a '}'?");
      }
      return e;
    }
  }

  ExprPtr ParseTable() {
    const Token start = Cur();
    Advance();
    auto e = NewExpr(ExprKind::Table, start);
    while (!Is(Tok::RBrace) && !bad_) {
      TableField f;
      f.line = Cur().line;
      if (Is(Tok::LBracket)) {
        Advance();
        f.kind = TableField::Keyed;
        f.key = ParseExpr();
        Expect(Tok::RBracket, "table constructor");
        Expect(Tok::Assign, "table field");
        f.value = ParseExpr();
      } else if (Is(Tok::Name) && Peek().kind == Tok::Assign) {
        f.kind = TableField::Named;
        f.name = Cur().text;
        Advance();
        Advance();
        f.value = ParseExpr();
      } else {
        f.kind = TableField::Item;
        f.value = ParseExpr();
      }
      e->fields.push_back(std::move(f));
      // Either separator will do, and one before the closing brace is fine because the loop tests
      // for the brace again.
      if (!Accept(Tok::Comma) && !Accept(Tok::Semicolon)) break;
    }
    ExpectClose(Tok::RBrace, Tok::LBrace, start);
    return e;
  }

  // prefixexp { . name | [exp] | : name args | args }
  ExprPtr ParsePrimary() {
    if (bad_) return ErrorExpr();
    const Token start = Cur();
    ExprPtr e;
    if (Is(Tok::Name)) {
      e = NewExpr(ExprKind::Name, start);
      e->name = start.text;
      Advance();
    } else if (Is(Tok::LParen)) {
      Advance();
      // Parentheses stay in the tree because they matter: in Lua they cut several results down to
      // one, and they make a name unassignable.
      e = NewExpr(ExprKind::Paren, start);
      e->kids.push_back(ParseExpr());
      ExpectClose(Tok::RParen, Tok::LParen, start);
    } else {
      Fail(Cur(), "Expected identifier when parsing expression, got " + DescribeToken(Cur()));
      return ErrorExpr();
    }
    // Chained calls loop here instead of recursing, so depth_ doesn't see them, yet each makes the
    // tree one level deeper. They get their own limit of 200 * 50 = 10000.
    int calls = 0;
    while (!bad_) {
      const Token at = Cur();
      if (Is(Tok::Dot)) {
        Advance();
        auto f = NewExpr(ExprKind::Field, at);
        f->line = e->line;
        f->col = e->col;
        f->name = Name("field name");
        // What has been read so far becomes the first child of the new node, so a.b[1] is an index
        // whose first child is the field b of a.
        f->kids.push_back(std::move(e));
        e = std::move(f);
      } else if (Is(Tok::LBracket)) {
        Advance();
        auto f = NewExpr(ExprKind::Index, at);
        f->line = e->line;
        f->col = e->col;
        f->kids.push_back(std::move(e));
        f->kids.push_back(ParseExpr());
        Expect(Tok::RBracket, "index expression");
        e = std::move(f);
      } else if (Is(Tok::Colon)) {
        Advance();
        auto f = NewExpr(ExprKind::Method, at);
        f->line = e->line;
        f->col = e->col;
        f->name = Name("method name");
        f->kids.push_back(std::move(e));
        // ParseArgs adds the arguments after the object, which is the first child. A false result
        // means nothing was consumed, so the error points at the unexpected token.
        if (!bad_ && !ParseArgs(*f)) Fail(Cur(), "Expected '(', '{' or <string> when parsing function call, got " + DescribeToken(Cur()));
        e = std::move(f);
      } else if (Is(Tok::LParen) || Is(Tok::LBrace) || Is(Tok::String) || Is(Tok::InterpSimple) || Is(Tok::InterpBegin)) {
        // A '(' on a new line is a new statement in the making; Luau refuses the ambiguity.
        if (Is(Tok::LParen) && at.line != Prev().endLine) {
          Fail(at, "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new statement; use ';' to separate statements");
          break;
        }
        auto f = NewExpr(ExprKind::Call, at);
        f->line = e->line;
        f->col = e->col;
        f->kids.push_back(std::move(e));
        ParseArgs(*f);
        e = std::move(f);
        if (++calls > kMaxDepth * 50) {
          Fail(at, "Exceeded allowed recursion depth; simplify your expression to make the code compile");
        }
      } else {
        break;
      }
    }
    e->endLine = Prev().endLine;
    return e;
  }

  // Appends the arguments to call, whose first child must already be the callee. A table or string
  // without parentheses is a single argument.
  bool ParseArgs(Expr& call) {
    const Token start = Cur();
    if (Is(Tok::LParen)) {
      Advance();
      if (!Is(Tok::RParen)) {
        auto list = ParseExprList();
        for (auto& a : list) call.kids.push_back(std::move(a));
      }
      ExpectClose(Tok::RParen, Tok::LParen, start);
      return true;
    }
    if (Is(Tok::LBrace)) {
      call.kids.push_back(ParseTable());
      return true;
    }
    if (Is(Tok::String)) {
      auto s = NewExpr(ExprKind::String, start);
      s->name = start.text;
      Advance();
      call.kids.push_back(std::move(s));
      return true;
    }
    if (Is(Tok::InterpSimple) || Is(Tok::InterpBegin)) {
      call.kids.push_back(ParseInterp());
      return true;
    }
    return false;
  }

  // ---- types: parsed to find where they end; the text is what is kept ----

  void SkipGenerics(bool withDefaults) {
    Expect(Tok::Lt);
    while (!bad_ && !Is(Tok::Gt)) {
      Name("generic type name");
      Accept(Tok::Ellipsis);
      if (withDefaults && Accept(Tok::Assign)) {
        if (Is(Tok::LParen)) ParseReturnType();
        else ParseType();
      }
      if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::Gt, "generic type list");
  }

  void ParseReturnType() {
    if (Accept(Tok::Ellipsis)) {  // ...T
      ParseType();
      return;
    }
    if (Is(Tok::Name) && Peek().kind == Tok::Ellipsis) {  // T...
      Advance();
      Advance();
      return;
    }
    // Allows a list in parentheses without an arrow, as in "(number, string)" for several results.
    ParseType(true);
  }

  // Reads one type and leaves the cursor after it. Unions and intersections share one loop without
  // precedence, since only the end of the type is needed.
  void ParseType(bool packAllowed = false) {
    if (bad_) return;
    if (++depth_ > kMaxDepth) {
      Fail(Cur(), "Exceeded allowed recursion depth; simplify your type annotation to make the code compile");
      --depth_;
      return;
    }
    // A type may begin with "|" or "&", as unions written over several lines do.
    Accept(Tok::Pipe) || Accept(Tok::Amp);
    ParseSimpleType(packAllowed);
    while (!bad_) {
      if (Accept(Tok::Question)) continue;
      if (Accept(Tok::Pipe) || Accept(Tok::Amp)) {
        // A list without an arrow can only be the first part, so it isn't allowed after "|" or
        // "&".
        ParseSimpleType(false);
        continue;
      }
      break;
    }
    --depth_;
  }

  void ParseTypeArgs() {
    Expect(Tok::Lt);
    while (!bad_ && !Is(Tok::Gt)) {
      if (Is(Tok::Ellipsis)) {
        Advance();
        ParseType();
      } else if (Is(Tok::Name) && Peek().kind == Tok::Ellipsis) {
        Advance();
        Advance();
      } else {
        ParseType(true);
      }
      if (!Accept(Tok::Comma)) break;
    }
    // The lexer has no ">>" token, so nested lists such as List<List<T>> close one ">" at a time.
    Expect(Tok::Gt, "type parameters");
  }

  void ParseSimpleType(bool packAllowed) {
    if (bad_) return;
    const Token start = Cur();
    switch (start.kind) {
      case Tok::Nil: case Tok::True: case Tok::False: case Tok::String: case Tok::InterpSimple:
        Advance();
        return;
      case Tok::Name:
        // typeof takes an expression rather than a type, so the type parser goes back to ParseExpr
        // here.
        if (start.text == "typeof" && Peek().kind == Tok::LParen) {
          Advance();
          Advance();
          ParseExpr();
          ExpectClose(Tok::RParen, Tok::LParen, start);
          return;
        }
        Advance();
        if (Accept(Tok::Dot)) Name("type name");
        if (Is(Tok::Lt)) ParseTypeArgs();
        return;
      case Tok::LBrace: {
        Advance();
        while (!bad_ && !Is(Tok::RBrace)) {
          // read and write count as modifiers only before another name or a "["; in "{ read:
          // number }" the word is an ordinary property name.
          if (Is(Tok::Name) && (Cur().text == "read" || Cur().text == "write") &&
              (Peek().kind == Tok::Name || Peek().kind == Tok::LBracket)) {
            Advance();
          }
          if (Is(Tok::LBracket)) {
            Advance();
            // Tells a property with a quoted name, ["a b"]: T, from an indexer such as [string]:
            // T.
            if (Is(Tok::String)) Advance();
            else ParseType();
            Expect(Tok::RBracket, "table type");
            Expect(Tok::Colon, "table type");
            ParseType();
          } else if (Is(Tok::Name) && Peek().kind == Tok::Colon) {
            Advance();
            Advance();
            ParseType();
          } else {
            ParseType();  // {T}: an array
          }
          if (!Accept(Tok::Comma) && !Accept(Tok::Semicolon)) break;
        }
        ExpectClose(Tok::RBrace, Tok::LBrace, start);
        return;
      }
      case Tok::Lt:
        SkipGenerics(false);
        ParseFunctionTypeTail(true);
        return;
      case Tok::LParen: {
        // "(number)" is just a type in parentheses, and an arrow makes a function type. An empty
        // or longer list without an arrow passes only where packAllowed is set.
        bool single = ParseTypeList();
        if (Is(Tok::Arrow)) {
          Advance();
          ParseReturnType();
        } else if (!single && !packAllowed) {
          Fail(Cur(), "Expected '->' when parsing function type, got " + DescribeToken(Cur()));
        }
        return;
      }
      case Tok::Function:
        Advance();
        Fail(start, "Using 'function' as a type annotation is not supported, consider replacing with a function type annotation e.g. '(...any) -> ...any'");
        return;
      default:
        Fail(start, "Expected type, got " + DescribeToken(start));
        return;
    }
  }

  void ParseFunctionTypeTail(bool needArrow) {
    // Follows the generics of a function type, where the parameter list is required; with
    // needArrow the arrow and result are too.
    ParseTypeList();
    if (needArrow) {
      Expect(Tok::Arrow, "function type");
      ParseReturnType();
    }
  }

  // "(" [ [name ":"] Type { "," ... } ] ")": true when it held exactly one plain type.
  bool ParseTypeList() {
    const Token start = Cur();
    Expect(Tok::LParen);
    int count = 0;
    bool plain = true;
    while (!bad_ && !Is(Tok::RParen)) {
      ++count;
      if (Is(Tok::Ellipsis)) {
        Advance();
        ParseType();
        plain = false;
      } else if (Is(Tok::Name) && Peek().kind == Tok::Ellipsis) {
        Advance();
        Advance();
        plain = false;
      } else {
        if (Is(Tok::Name) && Peek().kind == Tok::Colon) {
          Advance();
          Advance();
          // A named entry can only be a parameter, so "(x: number)" isn't a type in parentheses
          // and needs an arrow.
          plain = false;
        }
        ParseType();
      }
      if (!Accept(Tok::Comma)) break;
    }
    ExpectClose(Tok::RParen, Tok::LParen, start);
    // Zero entries also give false, so "()" needs an arrow unless the caller allows a list.
    return count == 1 && plain;
  }
};

}  // namespace

// Tokenises the whole text first and then parses it. The result has a root block even for broken
// input, so callers must look at errors to know whether the tree is complete.
ParseResult Parse(std::string_view source) {
  std::vector<Token> tokens = Lex(source);
  return Parser(source, std::move(tokens)).Run();
}

}  // namespace qrl::luau
