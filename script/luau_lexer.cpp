// The Luau tokeniser: names, keywords, numbers (decimal, hexadecimal and
// binary, with underscores), quoted strings with every escape Luau knows, long
// strings, interpolated strings and comments.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "script/luau_syntax.h"

namespace qrl::luau {

namespace {

// Pairs a reserved word with its token kind; Next scans the table in order.
struct Keyword {
  const char* word;
  Tok kind;
};
// Words such as continue, type and export are left out on purpose: they come out as Tok::Name, and
// the parser decides from the following tokens whether they act as keywords.
constexpr Keyword kKeywords[] = {
    {"and", Tok::And},       {"break", Tok::Break},   {"do", Tok::Do},
    {"else", Tok::Else},     {"elseif", Tok::Elseif}, {"end", Tok::End},
    {"false", Tok::False},   {"for", Tok::For},       {"function", Tok::Function},
    {"if", Tok::If},         {"in", Tok::In},         {"local", Tok::Local},
    {"nil", Tok::Nil},       {"not", Tok::Not},       {"or", Tok::Or},
    {"repeat", Tok::Repeat}, {"return", Tok::Return}, {"then", Tok::Then},
    {"true", Tok::True},     {"until", Tok::Until},   {"while", Tok::While},
};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that passed IsHex. Setting bit 0x20 turns a capital into its small letter, so
// 'F' becomes 'f' and gives 15.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Writes one code point as one to four bytes, the first byte telling the length and the others
// carrying six bits each. 0x20AC takes the three-byte branch and gives E2 82 AC. The caller must
// have limited cp to 0x10FFFF, as ReadEscape does.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Turns the text into tokens with a single forward cursor, p_. Problems don't stop it: they become
// Tok::Error tokens that carry the message, and the parser reports them when it reaches them. The
// source is held as a view, so it must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : s_(src) {}

  // Ends because Next consumes at least one character unless the text is used up. The list
  // therefore closes with exactly one Eof token, which the parser's cursor relies on.
  std::vector<Token> Run() {
    std::vector<Token> out;
    for (;;) {
      Token t = Next();
      // Read before the push, which moves the token away.
      bool eof = t.kind == Tok::Eof;
      out.push_back(std::move(t));
      if (eof) break;
    }
    return out;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
  int line_ = 1;
  // Offset of the first character of the current line; columns are counted from it in bytes,
  // starting at 1.
  size_t lineStart_ = 0;
  // One entry an open brace: true for the brace that opened an expression
  // inside an interpolated string.
  std::vector<bool> braces_;

  // Gives '\0' past the end, so lookahead needs no bounds checks. A zero byte in the text looks
  // the same, which is why loops that must find the real end compare p_ with the size.
  char At(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  char Cur() const { return At(p_); }

  // Must be called with p_ on a line end character. The one place where line_ grows, so any path
  // that passes a line end has to come through here or later positions will be off.
  void NewLine() {
    // "\r\n" and "\n\r" are one line end, as in Lua.
    char c = s_[p_++];
    // The second character must differ from the first, so "\n\n" still counts as two lines.
    if (p_ < s_.size() && (s_[p_] == '\r' || s_[p_] == '\n') && s_[p_] != c) ++p_;
    ++line_;
    lineStart_ = p_;
  }

  // Takes p_ and line_ as the end of the token, so call it after the token has been consumed. For
  // a string over several lines endLine is then greater than line.
  Token Make(Tok kind, size_t start, int line, int col) {
    Token t;
    t.kind = kind;
    t.line = line;
    t.col = col;
    t.endLine = line_;
    t.offset = start;
    t.endOffset = p_;
    return t;
  }

  // The message travels in text, where the parser's own Fail picks it up.
  Token Fail(size_t start, int line, int col, std::string message) {
    Token t = Make(Tok::Error, start, line, col);
    t.text = std::move(message);
    return t;
  }

  // Skips "[" "="* "[" and returns the level, or -1 when it isn't a long bracket.
  int LongBracketLevel(size_t at) const {
    // Only looks ahead and leaves p_ alone. "[[" gives 0, "[==[" gives 2, and "[=" without a
    // second bracket gives -1.
    if (At(at) != '[') return -1;
    size_t q = at + 1;
    int level = 0;
    while (At(q) == '=') ++level, ++q;
    return At(q) == '[' ? level : -1;
  }

  // Reads a long string whose opening bracket starts at p_; false when unclosed.
  bool ReadLong(int level, std::string& out) {
    // The opening bracket is two "[" and level "=" signs: "[==[" has level 2 and is 4 characters
    // long.
    p_ += size_t(level) + 2;
    if (Cur() == '\r' || Cur() == '\n') NewLine();  // the first line end is skipped
    for (;;) {
      if (p_ >= s_.size()) return false;
      char c = Cur();
      if (c == ']') {
        size_t q = p_ + 1;
        int l = 0;
        while (At(q) == '=') ++l, ++q;
        // Only a closing bracket of the same level ends the string.
        if (l == level && At(q) == ']') {
          p_ = q + 1;
          return true;
        }
        // Takes just this one "]", because the next one may begin the real end: at level 1, "]]=]"
        // is a "]" of text followed by the closing bracket.
        out += c;
        ++p_;
      } else if (c == '\r' || c == '\n') {
        NewLine();
        // A line end in the text becomes a single '\n', whichever form the source uses.
        out += '\n';
      } else {
        out += c;
        ++p_;
      }
    }
  }

  void SkipSpaceAndComments() {
    for (;;) {
      char c = Cur();
      if (c == '\n' || c == '\r') {
        NewLine();
      } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        ++p_;
      } else if (c == '-' && At(p_ + 1) == '-') {
        // Step over the dashes first, so that a long bracket is recognised only when it follows
        // them directly; otherwise the comment runs to the end of the line.
        p_ += 2;
        int level = LongBracketLevel(p_);
        if (level >= 0) {
          std::string ignored;
          if (!ReadLong(level, ignored)) return;  // an unfinished comment just ends the text
        } else {
          while (p_ < s_.size() && Cur() != '\n' && Cur() != '\r') ++p_;
        }
      } else {
        return;
      }
    }
  }

  // One escape after a backslash inside a quoted or interpolated string.
  // Returns an error message, or empty.
  std::string ReadEscape(std::string& out) {
    // p_ is on the backslash at entry. After an error p_ is past the backslash but may still be
    // inside the escape; the caller goes on from there to find the end of the string.
    ++p_;  // the backslash
    char c = Cur();
    switch (c) {
      case 'a': out += '\a'; ++p_; return {};
      case 'b': out += '\b'; ++p_; return {};
      case 'f': out += '\f'; ++p_; return {};
      case 'n': out += '\n'; ++p_; return {};
      case 'r': out += '\r'; ++p_; return {};
      case 't': out += '\t'; ++p_; return {};
      case 'v': out += '\v'; ++p_; return {};
      case '\\': case '"': case '\'': case '`': case '{':
        out += c; ++p_; return {};
      case '\n': case '\r':
        // A backslash before a line end puts a line end in the string. NewLine keeps the line
        // count right and takes "\r\n" as one.
        NewLine();
        out += '\n';
        return {};
      case 'z':
        // "\z" adds nothing itself and drops the white space after it, line ends included, so a
        // long string can go on in the next line.
        ++p_;
        while (p_ < s_.size()) {
          char w = Cur();
          if (w == '\n' || w == '\r') NewLine();
          else if (w == ' ' || w == '\t' || w == '\f' || w == '\v') ++p_;
          else break;
        }
        return {};
      case 'x': {
        // Both digits are checked before anything is consumed. "\x49" gives 4 * 16 + 9 = 73, the
        // letter I.
        if (!IsHex(At(p_ + 1)) || !IsHex(At(p_ + 2))) return "Invalid hexadecimal escape sequence";
        out += char(HexValue(At(p_ + 1)) * 16 + HexValue(At(p_ + 2)));
        p_ += 3;
        return {};
      }
      case 'u': {
        if (At(p_ + 1) != '{') return "Invalid unicode escape sequence";
        p_ += 2;
        unsigned long cp = 0;
        int digits = 0;
        while (IsHex(Cur())) {
          cp = cp * 16 + unsigned(HexValue(Cur()));
          ++p_;
          // Tested after each digit, so cp can't grow far enough to overflow; the digit count
          // stops endless leading zeros, which the value test would let through.
          if (++digits > 8 || cp > 0x10FFFF) return "Invalid unicode escape sequence";
        }
        if (digits == 0 || Cur() != '}') return "Invalid unicode escape sequence";
        ++p_;
        AppendUtf8(out, cp);
        return {};
      }
      default:
        if (IsDigit(c)) {
          int value = 0;
          // Takes at most three digits, so "\0651" is character 65 followed by the text "1". Three
          // digits can reach 999, hence the check against 255.
          for (int i = 0; i < 3 && IsDigit(Cur()); ++i) value = value * 10 + (Cur() - '0'), ++p_;
          if (value > 255) return "Invalid escape sequence";
          out += char(value);
          return {};
        }
        return "Invalid escape sequence";
    }
  }

  // Reads up to the matching quote. A bad escape is remembered and reading continues, so the rest
  // of the string isn't taken for code; only the first such error is kept.
  Token Quoted(char quote, size_t start, int line, int col) {
    ++p_;
    std::string text;
    std::string error;
    for (;;) {
      if (p_ >= s_.size()) return Fail(start, line, col, "Malformed string; did you forget to finish it?");
      char c = Cur();
      if (c == quote) { ++p_; break; }
      // The line end is left unread, so the next line is tokenised normally and later errors keep
      // their proper lines.
      if (c == '\n' || c == '\r') return Fail(start, line, col, "Malformed string; did you forget to finish it?");
      if (c == '\\') {
        std::string e = ReadEscape(text);
        if (!e.empty() && error.empty()) error = e;
        continue;
      }
      text += c;
      ++p_;
    }
    if (!error.empty()) return Fail(start, line, col, error);
    Token t = Make(Tok::String, start, line, col);
    t.text = std::move(text);
    return t;
  }

  // A piece of an interpolated string from p_ (after "`" or "}") up to "{" or "`".
  Token InterpPiece(bool first, size_t start, int line, int col) {
    // `a {x} b` becomes InterpBegin "a ", the tokens of x, and InterpEnd " b"; further expressions
    // put an InterpMid between them. A string without expressions is one InterpSimple. The first
    // flag separates the opening piece from those that follow a "}".
    std::string text;
    std::string error;
    for (;;) {
      if (p_ >= s_.size()) return Fail(start, line, col, "Malformed interpolated string; did you forget to add a '`'?");
      char c = Cur();
      if (c == '`') {
        ++p_;
        Token t = Make(first ? Tok::InterpSimple : Tok::InterpEnd, start, line, col);
        t.text = std::move(text);
        if (!error.empty()) return Fail(start, line, col, error);
        return t;
      }
      if (c == '{') {
        ++p_;
        if (Cur() == '{') return Fail(start, line, col, "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
        // Marks this brace so that Next returns to string reading at the matching "}". It is
        // pushed even when an escape error is pending, or the rest of the string would be read as
        // code.
        braces_.push_back(true);
        if (!error.empty()) return Fail(start, line, col, error);
        Token t = Make(first ? Tok::InterpBegin : Tok::InterpMid, start, line, col);
        t.text = std::move(text);
        return t;
      }
      if (c == '\n' || c == '\r') return Fail(start, line, col, "Malformed interpolated string; did you forget to add a '`'?");
      if (c == '\\') {
        std::string e = ReadEscape(text);
        if (!e.empty() && error.empty()) error = e;
        continue;
      }
      text += c;
      ++p_;
    }
  }

  Token NumberToken(size_t start, int line, int col) {
    std::string digits;
    bool hex = false, binary = false;
    // The prefix is skipped and not put in digits, so "0x" alone leaves digits empty and is
    // refused below.
    if (Cur() == '0' && (At(p_ + 1) == 'x' || At(p_ + 1) == 'X')) hex = true, p_ += 2;
    else if (Cur() == '0' && (At(p_ + 1) == 'b' || At(p_ + 1) == 'B')) binary = true, p_ += 2;
    // Take everything that could belong to a number, as Lua does, then judge it.
    while (p_ < s_.size()) {
      char c = Cur();
      // A sign belongs to the number only right after a decimal exponent: "1e-5" is one token,
      // while in "0x1e+2" the e is a digit and the plus an operator.
      if ((c == 'e' || c == 'E') && !hex && !binary && (At(p_ + 1) == '+' || At(p_ + 1) == '-')) {
        digits += c;
        digits += At(p_ + 1);
        p_ += 2;
      } else if (IsNameStart(c) || IsDigit(c) || c == '.') {
        // Underscores are dropped wherever they stand, so "1_000_000" is judged as "1000000".
        if (c != '_') digits += c;
        ++p_;
      } else {
        break;
      }
    }
    Token t = Make(Tok::Number, start, line, col);
    // Keeps the spelling as written, with prefix and underscores, beside the value computed below.
    t.text = std::string(s_.substr(start, p_ - start));
    if (hex || binary) {
      if (digits.empty()) return Fail(start, line, col, "Malformed number");
      unsigned long long value = 0;
      for (char c : digits) {
        int d = hex ? (IsHex(c) ? HexValue(c) : -1) : (c == '0' || c == '1' ? c - '0' : -1);
        // Catches digits that don't belong to the base, as in 0xZZ or 0b12.
        if (d < 0) return Fail(start, line, col, "Malformed number");
        unsigned long long next = value * (hex ? 16 : 2) + unsigned(d);
        // Unsigned arithmetic wraps, so undoing the step must give the old value back. Sixteen F
        // digits still fit in 64 bits; with a seventeenth the top bits are lost and the division
        // gives a smaller number.
        if ((next - unsigned(d)) / (hex ? 16 : 2) != value) {
          return Fail(start, line, col, hex ? "Hexadecimal number value is out of range" : "Binary number value is out of range");
        }
        value = next;
      }
      // A double holds whole numbers exactly up to 2^53; larger ones may be rounded here.
      t.number = double(value);
      return t;
    }
    char* end = nullptr;
    t.number = std::strtod(digits.c_str(), &end);
    // strtod must use up the whole text, which refuses "1..2". It also understands hexadecimal, so
    // "0_x10", which becomes "0x10" without its underscore, has to be refused by the search for x.
    if (digits.empty() || end != digits.c_str() + digits.size() || digits.find_first_of("xX") != std::string::npos) {
      return Fail(start, line, col, "Malformed number");
    }
    return t;
  }

  // Reads one token. The order of the tests matters: names and literals come first, then symbols
  // from the longest to the shortest.
  Token Next() {
    SkipSpaceAndComments();
    size_t start = p_;
    int line = line_;
    int col = int(p_ - lineStart_) + 1;
    if (p_ >= s_.size()) return Make(Tok::Eof, start, line, col);
    char c = Cur();
    if (IsNameStart(c)) {
      while (IsNameStart(Cur()) || IsDigit(Cur())) ++p_;
      std::string_view word = s_.substr(start, p_ - start);
      for (const Keyword& k : kKeywords) {
        if (word == k.word) return Make(k.kind, start, line, col);
      }
      Token t = Make(Tok::Name, start, line, col);
      t.text = std::string(word);
      return t;
    }
    // ".5" must be tried before the dot symbols, or it would split into a dot and a number.
    if (IsDigit(c) || (c == '.' && IsDigit(At(p_ + 1)))) return NumberToken(start, line, col);
    if (c == '"' || c == '\'') return Quoted(c, start, line, col);
    if (c == '`') {
      ++p_;
      return InterpPiece(true, start, line, col);
    }
    if (c == '[') {
      int level = LongBracketLevel(p_);
      if (level >= 0) {
        std::string text;
        if (!ReadLong(level, text)) return Fail(start, line, col, "Malformed string; did you forget to finish it?");
        Token t = Make(Tok::String, start, line, col);
        t.text = std::move(text);
        return t;
      }
      // "[=" that opens no long bracket is an error, while a plain "[" falls through to the
      // symbols.
      if (At(p_ + 1) == '=') {
        ++p_;
        return Fail(start, line, col, "Malformed string; did you forget to finish it?");
      }
    }
    auto two = [&](char a, char b) { return c == a && At(p_ + 1) == b; };
    // Moves p_ before calling Make, which reads the end of the token from it.
    auto sym = [&](Tok k, size_t len) {
      p_ += len;
      return Make(k, start, line, col);
    };
    // Three-character symbols go before their two-character beginnings; otherwise "..=" would come
    // out as ".." and "=".
    if (c == '.' && At(p_ + 1) == '.' && At(p_ + 2) == '.') return sym(Tok::Ellipsis, 3);
    if (c == '.' && At(p_ + 1) == '.' && At(p_ + 2) == '=') return sym(Tok::DotDotAssign, 3);
    if (c == '/' && At(p_ + 1) == '/' && At(p_ + 2) == '=') return sym(Tok::SlashSlashAssign, 3);
    if (two('.', '.')) return sym(Tok::DotDot, 2);
    if (two('/', '/')) return sym(Tok::SlashSlash, 2);
    if (two('=', '=')) return sym(Tok::Eq, 2);
    if (two('~', '=')) return sym(Tok::Ne, 2);
    if (two('<', '=')) return sym(Tok::Le, 2);
    if (two('>', '=')) return sym(Tok::Ge, 2);
    if (two(':', ':')) return sym(Tok::ColonColon, 2);
    if (two('-', '>')) return sym(Tok::Arrow, 2);
    if (two('+', '=')) return sym(Tok::PlusAssign, 2);
    if (two('-', '=')) return sym(Tok::MinusAssign, 2);
    if (two('*', '=')) return sym(Tok::StarAssign, 2);
    if (two('/', '=')) return sym(Tok::SlashAssign, 2);
    if (two('%', '=')) return sym(Tok::PercentAssign, 2);
    if (two('^', '=')) return sym(Tok::CaretAssign, 2);
    switch (c) {
      case '+': return sym(Tok::Plus, 1);
      case '-': return sym(Tok::Minus, 1);
      case '*': return sym(Tok::Star, 1);
      case '/': return sym(Tok::Slash, 1);
      case '%': return sym(Tok::Percent, 1);
      case '^': return sym(Tok::Caret, 1);
      case '#': return sym(Tok::Hash, 1);
      case '<': return sym(Tok::Lt, 1);
      case '>': return sym(Tok::Gt, 1);
      case '=': return sym(Tok::Assign, 1);
      case '(': return sym(Tok::LParen, 1);
      case ')': return sym(Tok::RParen, 1);
      case '{':
        // A plain brace is recorded too, so the "}" of a table inside an interpolated expression
        // closes the table and not the expression.
        braces_.push_back(false);
        return sym(Tok::LBrace, 1);
      case '}':
        if (!braces_.empty() && braces_.back()) {
          braces_.pop_back();
          ++p_;
          // The "}" is the start of the next string piece, so the parser gets no RBrace for it.
          return InterpPiece(false, start, line, col);
        }
        // An unmatched "}" still becomes a token and is left for the parser to report.
        if (!braces_.empty()) braces_.pop_back();
        return sym(Tok::RBrace, 1);
      case '[': return sym(Tok::LBracket, 1);
      case ']': return sym(Tok::RBracket, 1);
      case ';': return sym(Tok::Semicolon, 1);
      case ':': return sym(Tok::Colon, 1);
      case ',': return sym(Tok::Comma, 1);
      case '.': return sym(Tok::Dot, 1);
      case '?': return sym(Tok::Question, 1);
      case '|': return sym(Tok::Pipe, 1);
      case '&': return sym(Tok::Amp, 1);
      case '@': return sym(Tok::At, 1);
      default: break;
    }
    // Consumes the character even though it is refused, so that Run makes progress.
    ++p_;
    // A multi-byte UTF-8 character is one unexpected symbol, not several.
    while (p_ < s_.size() && (static_cast<unsigned char>(Cur()) & 0xC0) == 0x80) ++p_;
    // Printable ASCII is shown as it is and anything else as the number of its first byte, so a
    // character starting with 0xE2 appears as "\226".
    std::string shown = static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127
                            ? std::string(1, c)
                            : "\\" + std::to_string(static_cast<unsigned char>(c));
    return Fail(start, line, col, "Unexpected symbol '" + shown + "'");
  }
};

}  // namespace

// Not only for messages: the parser stores these spellings as the operator names in its tree, and
// derives the operator of a compound assignment by cutting the last character. Changing one
// changes the tree as well.
std::string_view TokenSpelling(Tok kind) {
  switch (kind) {
    case Tok::Eof: return "<eof>";
    case Tok::Name: return "identifier";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::InterpBegin: case Tok::InterpMid: case Tok::InterpEnd: case Tok::InterpSimple:
      return "interpolated string";
    case Tok::And: return "and";
    case Tok::Break: return "break";
    case Tok::Do: return "do";
    case Tok::Else: return "else";
    case Tok::Elseif: return "elseif";
    case Tok::End: return "end";
    case Tok::False: return "false";
    case Tok::For: return "for";
    case Tok::Function: return "function";
    case Tok::If: return "if";
    case Tok::In: return "in";
    case Tok::Local: return "local";
    case Tok::Nil: return "nil";
    case Tok::Not: return "not";
    case Tok::Or: return "or";
    case Tok::Repeat: return "repeat";
    case Tok::Return: return "return";
    case Tok::Then: return "then";
    case Tok::True: return "true";
    case Tok::Until: return "until";
    case Tok::While: return "while";
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::SlashSlash: return "//";
    case Tok::Percent: return "%";
    case Tok::Caret: return "^";
    case Tok::Hash: return "#";
    case Tok::Eq: return "==";
    case Tok::Ne: return "~=";
    case Tok::Lt: return "<";
    case Tok::Le: return "<=";
    case Tok::Gt: return ">";
    case Tok::Ge: return ">=";
    case Tok::Assign: return "=";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::LBrace: return "{";
    case Tok::RBrace: return "}";
    case Tok::LBracket: return "[";
    case Tok::RBracket: return "]";
    case Tok::Semicolon: return ";";
    case Tok::Colon: return ":";
    case Tok::ColonColon: return "::";
    case Tok::Comma: return ",";
    case Tok::Dot: return ".";
    case Tok::DotDot: return "..";
    case Tok::Ellipsis: return "...";
    case Tok::PlusAssign: return "+=";
    case Tok::MinusAssign: return "-=";
    case Tok::StarAssign: return "*=";
    case Tok::SlashAssign: return "/=";
    case Tok::SlashSlashAssign: return "//=";
    case Tok::PercentAssign: return "%=";
    case Tok::CaretAssign: return "^=";
    case Tok::DotDotAssign: return "..=";
    case Tok::Arrow: return "->";
    case Tok::Question: return "?";
    case Tok::Pipe: return "|";
    case Tok::Amp: return "&";
    case Tok::At: return "@";
    case Tok::Error: return "error";
  }
  // Reached only for a value that the switch doesn't list.
  return "?";
}

// Gives the "got ..." part of a message. Names and numbers show their own text, as in identifier
// 'print', while strings are only called string, so their contents don't fill the message.
std::string DescribeToken(const Token& token) {
  switch (token.kind) {
    case Tok::Eof: return "<eof>";
    case Tok::Name: return "identifier '" + token.text + "'";
    case Tok::Number: return "'" + token.text + "'";
    case Tok::String: return "string";
    case Tok::InterpBegin: case Tok::InterpMid: case Tok::InterpEnd: case Tok::InterpSimple:
      return "interpolated string";
    default: return "'" + std::string(TokenSpelling(token.kind)) + "'";
  }
}

// Offsets in the tokens count from the start of source, and the parser cuts type texts out of the
// same source with them.
std::vector<Token> Lex(std::string_view source) { return Lexer(source).Run(); }

}  // namespace qrl::luau
