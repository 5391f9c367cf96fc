#pragma once
// The glTF reader's own small JSON reader: every number form the C library's
// conversion takes (1e3, +1, 0x10), nesting to 200, repeated names kept.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrl {

struct JsonNode {
  // Out of line, so that `members`' element type is made once JsonNode is whole.
  JsonNode();

  static constexpr int32_t kNull = 0, kBool = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5;

  int32_t kind = kNull;
  double number = 0;
  bool flag = false;
  std::string text;
  std::vector<JsonNode> items;
  std::vector<std::pair<std::string, JsonNode>> members;  // file order; a repeated name twice

  // The first member of exactly that name; none on a value that is not an object.
  const JsonNode* Find(std::string_view name) const;
  // The member's number when it is a number, else `fallback`.
  double Number(std::string_view name, double fallback) const;
  // Number truncated toward zero; outside int32 (or NaN) gives -2147483648.
  int32_t Int(std::string_view name, int32_t fallback) const;
  // The member when it is an array, else null (a missing list is empty).
  const JsonNode* Array(std::string_view name) const;
};

// A number truncated as JsonNode::Int truncates.
int32_t TruncateToInt(double value);

class JsonNodeReader {
 public:
  static constexpr int kMaxDepth = 200;

  explicit JsonNodeReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // One value from the current position at nesting `depth` (0 for the top
  // value); the text after it is not looked at. Test `ok` afterwards: a value
  // read after an error is not to be used.
  JsonNode Read(int depth);

  bool ok = true;

 private:
  void SkipSpace();
  // Steps over `c` when it is the next character.
  bool Take(char c);
  bool ReadString(std::string& out);
  bool Fail() { return ok = false; }

  const char* at_;
  const char* end_;
};

// How many values (objects, arrays, strings that are not member names,
// numbers and words) a JSON text holds, counted without reading it, so that a
// huge one can be refused before its tree takes any memory.
uint64_t CountJsonValues(std::string_view text);

}  // namespace qrl
