#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The Luau language as scripts write it: its tokens, its syntax tree and the
// parser that makes one from source text. The tree keeps every node's line
// and column, so the translator can put each statement back on its own line
// and the script checker can point at what it reports. Types are parsed fully
// (so the parser knows where they end) and kept as their source text.

namespace qrl::luau {

enum class Tok {
  Eof,
  Name,
  Number,
  String,       // a quoted or long string; `text` holds its bytes
  InterpBegin,  // `text{   (the text before the first brace)
  InterpMid,    // }text{
  InterpEnd,    // }text`
  InterpSimple, // `text`  (no braces at all)
  // keywords
  And, Break, Do, Else, Elseif, End, False, For, Function, If, In, Local, Nil,
  Not, Or, Repeat, Return, Then, True, Until, While,
  // symbols
  Plus, Minus, Star, Slash, SlashSlash, Percent, Caret, Hash,
  Eq, Ne, Lt, Le, Gt, Ge, Assign,
  LParen, RParen, LBrace, RBrace, LBracket, RBracket,
  Semicolon, Colon, ColonColon, Comma, Dot, DotDot, Ellipsis,
  PlusAssign, MinusAssign, StarAssign, SlashAssign, SlashSlashAssign,
  PercentAssign, CaretAssign, DotDotAssign,
  Arrow, Question, Pipe, Amp, At,
  Error,  // a malformed token; `text` holds the message
};

struct Token {
  Tok kind = Tok::Eof;
  int line = 1;
  int col = 1;
  int endLine = 1;    // line of the token's last character
  std::string text;   // a name, a string's bytes, a number's source text
  double number = 0;  // for Number
  size_t offset = 0;  // byte offset of the token in the source
  size_t endOffset = 0;
};

// How a token reads in an error message ("'end'", "identifier 'x'", "<eof>").
std::string DescribeToken(const Token& token);
// The source spelling of a keyword or symbol token.
std::string_view TokenSpelling(Tok kind);

// Splits source text into tokens; comments and white space are dropped. A
// malformed token (an unfinished string, a bad escape, a malformed number)
// comes back as Tok::Error with its message, and the tokens after it follow.
std::vector<Token> Lex(std::string_view source);

struct Expr;
struct Stat;
struct Block;
using ExprPtr = std::unique_ptr<Expr>;
using StatPtr = std::unique_ptr<Stat>;

// A local name being bound (a local, a parameter, a loop variable), with the
// source text of its type annotation when it has one.
struct Binding {
  std::string name;
  std::string type;
  int line = 0;
  int col = 0;
};

struct FunctionBody {
  std::vector<Binding> params;
  bool vararg = false;
  bool method = false;  // made with ':' (an implicit `self` first)
  std::string generics;     // "<T, U...>" as written, or empty
  std::string returnType;   // as written, or empty
  std::vector<std::string> attributes;  // "@native" ... as written
  std::unique_ptr<Block> body;
  int line = 0;     // the `function` keyword (or the name's line)
  int endLine = 0;  // the closing `end`
};

enum class ExprKind {
  Nil, True, False, Number, String, Vararg,
  Name,        // name
  Index,       // a[b]      kids: a, b
  Field,       // a.name    kids: a
  Call,        // f(args)   kids: f, args...
  Method,      // a:name(args) kids: a, args...
  Function,    // function ... end
  Table,       // { fields }
  Unary,       // op kids[0]; name = "-", "not", "#"
  Binary,      // kids[0] op kids[1]; name = the operator
  Paren,       // (kids[0])
  IfElse,      // kids: cond1, then1, cond2, then2, ..., else
  Interp,      // `...`: strings are the texts between the expressions (kids)
  Cast,        // kids[0] :: type
  Error,       // what could not be parsed (the parser already reported it)
};

struct TableField {
  enum Kind { Item, Named, Keyed } kind = Item;
  std::string name;  // Named
  ExprPtr key;       // Keyed
  ExprPtr value;
  int line = 0;
};

struct Expr {
  ExprKind kind = ExprKind::Nil;
  int line = 0;
  int col = 0;
  std::string name;   // Name, Field, Method; operator of Unary and Binary; String's bytes; Cast's type
  double number = 0;  // Number
  std::string source; // Number's source text
  std::vector<ExprPtr> kids;
  std::vector<TableField> fields;      // Table
  std::vector<std::string> strings;    // Interp
  std::unique_ptr<FunctionBody> function;  // Function
  int endLine = 0;    // last line of the expression
};

enum class StatKind {
  Expr,           // a call: exprs[0]
  Assign,         // targets = exprs
  Compound,       // targets[0] op= exprs[0]; op in `name`
  Do,             // blocks[0]
  While,          // while exprs[0] do blocks[0]
  Repeat,         // repeat blocks[0] until exprs[0]
  If,             // exprs[i] then blocks[i]; one more block for else
  NumericFor,     // bindings[0] = exprs[0], exprs[1] [, exprs[2]] do blocks[0]
  GenericFor,     // bindings in exprs do blocks[0]
  Function,       // function target (name path in `names`, method in `name`) body
  LocalFunction,  // local function name body
  Local,          // local bindings [= exprs]
  Return,         // return exprs
  Break,
  Continue,
  TypeAlias,      // [export] type name<...> = type (name; type text in `typeText`)
  Error,          // what could not be parsed
};

struct Stat {
  StatKind kind = StatKind::Expr;
  int line = 0;
  int col = 0;
  int endLine = 0;
  std::string name;                 // compound op, local function name, method name, alias name
  std::vector<std::string> names;   // a function statement's dotted name path
  std::vector<Binding> bindings;
  std::vector<ExprPtr> targets;
  std::vector<ExprPtr> exprs;
  std::vector<std::unique_ptr<Block>> blocks;
  std::unique_ptr<FunctionBody> function;
  std::string typeText;
  std::vector<std::string> attributes;  // "local" in `local attr`, the attributes of a function
  bool exported = false;
  bool hasElse = false;  // If
};

struct Block {
  std::vector<StatPtr> stats;
  int line = 0;
  int endLine = 0;
};

struct SyntaxError {
  int line = 0;
  int col = 0;
  std::string message;
};

struct ParseResult {
  std::unique_ptr<Block> root;   // always set, also when there are errors
  std::vector<SyntaxError> errors;  // in source order; empty when the text parsed
  std::vector<Token> tokens;
};

// Parses a whole chunk. Never fails: every problem is an error with its line,
// and the tree holds what could be read around it (error nodes stand where a
// statement or expression could not be). Nesting deeper than 200 levels is an
// error rather than a deep recursion.
ParseResult Parse(std::string_view source);

}  // namespace qrl::luau
