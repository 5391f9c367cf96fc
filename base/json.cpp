#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "base/utf8.h"
#include "base/text.h"

namespace qrl::json {

namespace {

constexpr int kMaxDepth = 64;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNumberChar(char c) {
  return IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}


// strtod follows the process locale's decimal point; JSON always uses ".".
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

// Reads one value at a time from a text, remembering the first failure.
class Reader {
 public:
  Reader(std::string_view text, size_t position, bool wantMessage)
      : text_(text), pos_(position), wantMessage_(wantMessage) {}

  size_t Position() const { return pos_; }
  const std::string& Error() const { return error_; }

  void SkipWhite() {
    while (pos_ < text_.size() && IsWhite(text_[pos_])) ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Fail(const char* what);

  bool ReadValue(Value& value, int depth);

 private:
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool ReadObject(Value& value, int depth);
  bool ReadArray(Value& value, int depth);
  bool ReadNumber(Value& value);
  bool ReadString(std::string& out);
  bool ReadHex4(uint32_t& unit);

  std::string_view text_;
  size_t pos_;
  bool wantMessage_;
  bool failed_ = false;
  std::string error_;
};

bool Reader::Fail(const char* what) {
  if (failed_) return false;
  failed_ = true;
  if (!wantMessage_) return false;
  size_t line = 1, column = 1;
  for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text_[i]);
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++column;
    }
  }
  error_ = what;
  error_ += " at line " + std::to_string(line) + ", column " + std::to_string(column);
  return false;
}

bool Reader::ReadValue(Value& value, int depth) {
  if (depth > kMaxDepth) return Fail("nesting too deep");
  SkipWhite();
  if (AtEnd()) return Fail("nothing");
  char c = text_[pos_];
  std::string_view rest = text_.substr(pos_);
  switch (c) {
    case '{': return ReadObject(value, depth);
    case '[': return ReadArray(value, depth);
    case '"':
      value.type = Type::String;
      return ReadString(value.text);
    default: break;
  }
  if (rest.starts_with("true") || rest.starts_with("false")) {
    value.type = Type::Bool;
    value.boolean = c == 't';
    pos_ += value.boolean ? 4 : 5;
    return true;
  }
  if (rest.starts_with("null")) {
    value.type = Type::Null;
    pos_ += 4;
    return true;
  }
  if (c == '-' || IsDigit(c)) return ReadNumber(value);
  return Fail("an unexpected character");
}

bool Reader::ReadObject(Value& value, int depth) {
  value.type = Type::Object;
  ++pos_;
  SkipWhite();
  if (Peek('}')) {
    ++pos_;
    return true;
  }
  for (;;) {
    SkipWhite();
    if (!Peek('"')) return Fail("a member name expected");
    std::string name;
    if (!ReadString(name)) return false;
    SkipWhite();
    if (!Peek(':')) return Fail("':' expected");
    ++pos_;
    value.members.emplace_back(std::move(name), Value{});
    if (!ReadValue(value.members.back().second, depth + 1)) return false;
    SkipWhite();
    if (Peek(',')) {
      ++pos_;
      continue;
    }
    if (Peek('}')) {
      ++pos_;
      return true;
    }
    return Fail("',' or '}' expected");
  }
}

bool Reader::ReadArray(Value& value, int depth) {
  value.type = Type::Array;
  ++pos_;
  SkipWhite();
  if (Peek(']')) {
    ++pos_;
    return true;
  }
  for (;;) {
    value.items.emplace_back();
    if (!ReadValue(value.items.back(), depth + 1)) return false;
    SkipWhite();
    if (Peek(',')) {
      ++pos_;
      continue;
    }
    if (Peek(']')) {
      ++pos_;
      return true;
    }
    return Fail("',' or ']' expected");
  }
}

// True when `t` is a number as JSON writes one: an optional minus, 0 or a
// digit 1-9 followed by digits, then optionally a point and at least one
// digit, then optionally e or E, an optional sign and at least one digit.
bool IsJsonNumber(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

bool Reader::ReadNumber(Value& value) {
  size_t start = pos_;
  if (text_[pos_] == '-') ++pos_;
  while (pos_ < text_.size() && IsNumberChar(text_[pos_])) ++pos_;
  const std::string_view token = text_.substr(start, pos_ - start);
  if (!IsJsonNumber(token)) return Fail("a bad number");
  // The number's text is short; copy it so the conversion sees its end.
  std::string digits(token);
  char* end = nullptr;
  double d = strtod_l(digits.c_str(), &end, CLocale());
  if (end != digits.c_str() + digits.size()) return Fail("a bad number");
  // Too big for a double (6e310): no value to give. Too small ones become 0
  // or the nearest tiny value, which is what they mean.
  if (!std::isfinite(d)) return Fail("a number too big");
  value.type = Type::Number;
  value.number = d;
  return true;
}

bool Reader::ReadHex4(uint32_t& unit) {
  if (text_.size() - pos_ < 4) return Fail("a short \\u escape");
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    int h = HexDigit(text_[pos_]);
    if (h < 0) return Fail("a bad \\u escape");
    unit = unit * 16 + static_cast<uint32_t>(h);
    ++pos_;
  }
  return true;
}

bool Reader::ReadString(std::string& out) {
  ++pos_;  // the opening quote
  for (;;) {
    size_t run = pos_;
    while (run < text_.size()) {
      unsigned char b = static_cast<unsigned char>(text_[run]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++run;
    }
    out.append(text_.substr(pos_, run - pos_));
    pos_ = run;
    if (AtEnd()) return Fail("an unfinished string");
    unsigned char b = static_cast<unsigned char>(text_[pos_]);
    if (b == '"') {
      ++pos_;
      return true;
    }
    if (b < 0x20) return Fail("a control character in a string");
    // A backslash.
    if (pos_ + 1 >= text_.size()) return Fail("an unfinished string");
    char e = text_[pos_ + 1];
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default:
        ++pos_;
        return Fail("a bad escape");
    }
    pos_ += 2;
    if (plain) {
      out.push_back(plain);
      continue;
    }
    uint32_t unit = 0;
    if (!ReadHex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.size() - pos_ >= 2 && text_[pos_] == '\\' &&
        text_[pos_ + 1] == 'u') {
      pos_ += 2;
      uint32_t second = 0;
      if (!ReadHex4(second)) return false;
      if (second >= 0xDC00 && second <= 0xDFFF) {
        unit = 0x10000 + (unit - 0xD800) * 1024 + (second - 0xDC00);
      } else {
        AppendUtf8(0xFFFD, out);
        unit = second;
      }
    }
    // A lone surrogate is kept as it is, so nothing the text held is lost.
    AppendUtf8(unit, out);
  }
}

bool Parse(std::string_view text, Value& value, std::string* error) {
  value = Value{};
  Reader reader(text, 0, error != nullptr);
  bool ok = reader.ReadValue(value, 0);
  if (ok) {
    reader.SkipWhite();
    if (!reader.AtEnd()) ok = reader.Fail("text after the end");
  }
  if (!ok && error) *error = reader.Error();
  return ok;
}

bool ParseFrom(std::string_view text, size_t& position, Value& value) {
  if (position > text.size()) return false;
  value = Value{};
  Reader reader(text, position, false);
  if (!reader.ReadValue(value, 0)) return false;
  position = reader.Position();
  return true;
}

// ---- values ----

Value::Value() = default;

const Value* Value::Find(std::string_view name) const {
  if (type != Type::Object) return nullptr;
  for (const auto& m : members)
    if (m.first == name) return &m.second;
  return nullptr;
}

Value* Value::Find(std::string_view name) {
  return const_cast<Value*>(static_cast<const Value*>(this)->Find(name));
}

std::string Value::GetString(std::string_view name, const std::string& fallback) const {
  const Value* v = Find(name);
  return v && v->type == Type::String ? v->text : fallback;
}

double Value::GetNumber(std::string_view name, double fallback) const {
  const Value* v = Find(name);
  return v && v->type == Type::Number ? v->number : fallback;
}

bool Value::GetBool(std::string_view name, bool fallback) const {
  const Value* v = Find(name);
  return v && v->type == Type::Bool ? v->boolean : fallback;
}

Value& Value::Add(std::string name, Value value) {
  if (type == Type::Null) type = Type::Object;
  members.emplace_back(std::move(name), std::move(value));
  return members.back().second;
}

Value& Value::Push(Value value) {
  if (type == Type::Null) type = Type::Array;
  items.push_back(std::move(value));
  return items.back();
}

bool Value::operator==(const Value& other) const {
  if (type != other.type) return false;
  switch (type) {
    case Type::Null: return true;
    case Type::Bool: return boolean == other.boolean;
    case Type::Number: return number == other.number;
    case Type::String: return text == other.text;
    case Type::Array: return items == other.items;
    case Type::Object: return members == other.members;
  }
  return false;
}

Value MakeBool(bool b) {
  Value v;
  v.type = Type::Bool;
  v.boolean = b;
  return v;
}

Value MakeNumber(double n) {
  Value v;
  v.type = Type::Number;
  v.number = n;
  return v;
}

Value MakeString(std::string s) {
  Value v;
  v.type = Type::String;
  v.text = std::move(s);
  return v;
}

Value MakeArray() {
  Value v;
  v.type = Type::Array;
  return v;
}

Value MakeObject() {
  Value v;
  v.type = Type::Object;
  return v;
}

// ---- writing ----

std::string QuoteString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string FormatNumber(double number) {
  if (!std::isfinite(number)) return "null";
  char buffer[64];
  std::to_chars_result r;
  // to_chars with a precision prints exactly as printf's %.0f and %.17g would,
  // but without the process locale.
  if (number == std::floor(number) && std::fabs(number) < 1e15)
    r = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 0);
  else
    r = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 17);
  return std::string(buffer, r.ptr);
}

namespace {

void WriteCompact(const Value& value, std::string& out) {
  switch (value.type) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += value.boolean ? "true" : "false"; break;
    case Type::Number: out += FormatNumber(value.number); break;
    case Type::String: out += QuoteString(value.text); break;
    case Type::Array:
      out.push_back('[');
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i) out.push_back(',');
        WriteCompact(value.items[i], out);
      }
      out.push_back(']');
      break;
    case Type::Object:
      out.push_back('{');
      for (size_t i = 0; i < value.members.size(); ++i) {
        if (i) out.push_back(',');
        out += QuoteString(value.members[i].first);
        out.push_back(':');
        WriteCompact(value.members[i].second, out);
      }
      out.push_back('}');
      break;
  }
}

bool IsContainer(const Value& v) { return v.type == Type::Array || v.type == Type::Object; }

}  // namespace

std::string Write(const Value& value) {
  std::string out;
  WriteCompact(value, out);
  return out;
}

void WritePretty(const Value& value, int depth, std::string& out) {
  if (depth < 0) depth = 0;
  const size_t inner = static_cast<size_t>(depth + 1) * 2, outer = static_cast<size_t>(depth) * 2;
  if (value.type == Type::Object && !value.members.empty()) {
    out += "{\n";
    for (size_t i = 0; i < value.members.size(); ++i) {
      out.append(inner, ' ');
      out += QuoteString(value.members[i].first);
      out += ": ";
      WritePretty(value.members[i].second, depth + 1, out);
      out += i + 1 < value.members.size() ? ",\n" : "\n";
    }
    out.append(outer, ' ');
    out.push_back('}');
    return;
  }
  bool tall = value.type == Type::Array && !value.items.empty() &&
              (value.items.size() > 8 ||
               std::any_of(value.items.begin(), value.items.end(), IsContainer));
  if (tall) {
    out += "[\n";
    for (size_t i = 0; i < value.items.size(); ++i) {
      out.append(inner, ' ');
      WritePretty(value.items[i], depth + 1, out);
      out += i + 1 < value.items.size() ? ",\n" : "\n";
    }
    out.append(outer, ' ');
    out.push_back(']');
    return;
  }
  WriteCompact(value, out);
}

}  // namespace qrl::json
