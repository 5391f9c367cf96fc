#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one JSON library of the program: project-file texts, map-object and stamp
// files, sprite-sheet data, plugin manifests, assistant and MCP messages.
namespace qrl::json {

enum class Type : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// A JSON value. Only the fields that belong to `type` are meaningful; a
// default-constructed value is Null. Object members keep their insertion
// order and may repeat a name (the reader keeps duplicates).
struct Value {
  // Defined in json.cpp: an inline default constructor lets clang instantiate
  // `members`' element type while Value is still incomplete.
  Value();

  Type type = Type::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;                                   // UTF-8
  std::vector<Value> items;                           // Array
  std::vector<std::pair<std::string, Value>> members; // Object

  // The value of the first member with exactly this name; null when this is
  // not an Object or has no such member.
  const Value* Find(std::string_view name) const;
  Value* Find(std::string_view name);

  // The member's text when it exists and is a String, else `fallback`.
  std::string GetString(std::string_view name, const std::string& fallback) const;
  // The member's number when it exists and is a Number, else `fallback`.
  double GetNumber(std::string_view name, double fallback) const;
  // The member's value when it exists and is a Bool, else `fallback`.
  bool GetBool(std::string_view name, bool fallback) const;

  // Appends a member (turning a Null into an empty Object first) and returns
  // the stored value, valid until this value's members change. An existing
  // member of the same name is kept.
  Value& Add(std::string name, Value value);
  // Appends an item (turning a Null into an empty Array first) and returns the
  // stored item, valid until this value's items change.
  Value& Push(Value value);

  // Deep equality of the fields that belong to the type; members compare in
  // order, numbers by value (so NaN never equals itself).
  bool operator==(const Value& other) const;
};

// Builders for values made in code.
Value MakeBool(bool b);
Value MakeNumber(double n);
Value MakeString(std::string s);
Value MakeArray();
Value MakeObject();

// Reads one whole JSON text into `value` (reset to Null first). Returns false
// on bad input and, when `error` is given, sets it to the first problem with
// its place, such as "':' expected at line 3, column 12". After a failure
// `value` may hold a partly built tree. Never throws for bad input.
bool Parse(std::string_view text, Value& value, std::string* error = nullptr);

// Skips white space from `position`, reads one value and on success moves
// `position` just past it (what follows is not looked at). On failure returns
// false and leaves `position` as it was; there is no message.
bool ParseFrom(std::string_view text, size_t& position, Value& value);

// Compact text with no blanks: {"a":[1,2],"b":"x"}.
std::string Write(const Value& value);

// Appends indented text (two blanks a level) to `out`; the top call passes
// depth 0. Empty containers and flat arrays of up to 8 scalars stay on one
// line. No line feed follows the last bracket.
void WritePretty(const Value& value, int depth, std::string& out);

// True when `text` is a number as JSON writes one: an optional minus, the
// whole part without leading zeros, then an optional fraction and exponent.
bool IsJsonNumber(std::string_view text);

// A JSON string literal with its quotes; bytes 0x80 and up pass unchanged.
std::string QuoteString(std::string_view text);

// The JSON text of a number: whole numbers below 1e15 in magnitude without a
// fraction, others with 17 significant digits, "null" for NaN and infinity.
std::string FormatNumber(double number);

}  // namespace qrl::json
