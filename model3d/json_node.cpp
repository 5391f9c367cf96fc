/*
 * Turns JSON text into a tree of JsonNode values by recursive descent and answers look-ups on that
 * tree. Read picks its branch from the next character and calls itself for what arrays and objects
 * hold, while one shared cursor moves forward. The first error clears `ok`, and the enclosing
 * levels return once they see that, so a failed read leaves a partial tree. CountJsonValues works
 * on the raw text alone, without the reader.
 */
#include "model3d/json_node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

#include "base/utf8.h"

namespace qrl {

namespace {

// strtod follows the process locale's decimal point; JSON always uses ".".
locale_t CLocale() {
  // Made on the first call and kept, so that later numbers do not pay for a new locale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

bool StartsWith(const char* at, const char* end, const char* word) {
  // The length is compared first, so memcmp stays inside the text, which need not end in a zero
  // byte.
  const size_t n = std::strlen(word);
  return size_t(end - at) >= n && std::memcmp(at, word, n) == 0;
}

}  // namespace

JsonNode::JsonNode() = default;

// The pointer leads into `members`, so it is good only while that vector is unchanged.
const JsonNode* JsonNode::Find(std::string_view name) const {
  if (kind != kObject) return nullptr;
  for (const auto& [n, v] : members)
    if (n == name) return &v;
  return nullptr;
}

double JsonNode::Number(std::string_view name, double fallback) const {
  const JsonNode* v = Find(name);
  return v && v->kind == kNumber ? v->number : fallback;
}

int32_t TruncateToInt(double value) {
  const double t = std::trunc(value);
  // Stops what int32 cannot hold before the cast, which would be undefined for it: 3e10 gives
  // -2147483648.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return int32_t(t);
}

int32_t JsonNode::Int(std::string_view name, int32_t fallback) const {
  const JsonNode* v = Find(name);
  return v && v->kind == kNumber ? TruncateToInt(v->number) : fallback;
}

const JsonNode* JsonNode::Array(std::string_view name) const {
  const JsonNode* v = Find(name);
  return v && v->kind == kArray ? v : nullptr;
}

bool JsonNodeReader::Take(char c) {
  if (at_ >= end_ || *at_ != c) return false;
  ++at_;
  return true;
}

void JsonNodeReader::SkipSpace() {
  while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
}

// Appends to `out` without clearing it; on failure `out` keeps what was read so far.
bool JsonNodeReader::ReadString(std::string& out) {
  if (at_ >= end_ || *at_ != '"') return Fail();
  ++at_;
  for (;;) {
    // Plain bytes up to the next quote or backslash are copied in one go.
    const char* stop = at_;
    while (stop < end_ && *stop != '"' && *stop != '\\') ++stop;
    out.append(at_, stop);
    at_ = stop;
    if (at_ >= end_) return Fail();
    if (*at_ == '"') {
      ++at_;
      return true;
    }
    ++at_;  // the backslash
    if (at_ >= end_) return Fail();
    const char c = *at_++;
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
        if (end_ - at_ >= 4) {
          const char digits[5] = {at_[0], at_[1], at_[2], at_[3], 0};
          AppendUtf8(uint32_t(std::strtol(digits, nullptr, 16)) & 0xFFFF, out);
          at_ += 4;
        } else {
          out += 'u';
        }
        break;
      default: out += c; break;
    }
  }
}

JsonNode JsonNodeReader::Read(int depth) {
  JsonNode node;
  SkipSpace();
  // The top value has depth 0, so a value at depth 200 is still read and one at 201 fails.
  if (at_ >= end_ || depth > kMaxDepth) {
    Fail();
    return node;
  }
  const char c = *at_;
  if (c == '{' || c == '[') {
    const bool object = c == '{';
    const char close = object ? '}' : ']';
    node.kind = object ? JsonNode::kObject : JsonNode::kArray;
    ++at_;
    SkipSpace();
    // An empty container ends here, before any child is read. Past this point each comma must be
    // followed by another member or element, so "[1,]" fails.
    if (Take(close)) return node;
    do {
      if (object) {
        SkipSpace();
        std::string name;
        if (!ReadString(name)) return node;
        SkipSpace();
        if (!Take(':')) {
          Fail();
          return node;
        }
        JsonNode value = Read(depth + 1);
        if (!ok) return node;
        node.members.emplace_back(std::move(name), std::move(value));
      } else {
        node.items.push_back(Read(depth + 1));
        if (!ok) return node;
      }
      SkipSpace();
    } while (Take(','));
    if (!Take(close)) Fail();
    return node;
  }
  if (c == '"') {
    node.kind = JsonNode::kString;
    // The result can be ignored because a failure is already held in `ok`.
    ReadString(node.text);
    return node;
  }
  // Only the beginning is matched; in "[truex]" the array then finds an x where a comma or bracket
  // must stand, and fails.
  if (StartsWith(at_, end_, "true") || StartsWith(at_, end_, "false")) {
    node.kind = JsonNode::kBool;
    node.flag = *at_ == 't';
    at_ += node.flag ? 4 : 5;
    return node;
  }
  if (StartsWith(at_, end_, "null")) {
    at_ += 4;
    return node;
  }
  // At most 64 characters go to the C library's conversion, which takes a
  // leading plus, a hexadecimal form and the rest of what it knows.
  char digits[65];
  // The copy supplies the closing zero that strtod_l needs.
  const size_t n = std::min<size_t>(size_t(end_ - at_), 64);
  std::memcpy(digits, at_, n);
  digits[n] = 0;
  char* stop = digits;
  const double value = strtod_l(digits, &stop, CLocale());
  // Nothing was converted, which is how a word such as nope is refused.
  if (stop == digits) {
    Fail();
    return node;
  }
  at_ += stop - digits;
  node.kind = JsonNode::kNumber;
  node.number = value;
  return node;
}

// Counts every string, opening bracket and word, then takes off one per colon outside strings.
// {"a":"b:c","d":[1]} has three strings, two brackets and one number, less two colons: 4.
uint64_t CountJsonValues(std::string_view text) {
  uint64_t values = 0, names = 0;
  bool inWord = false;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    const char c = *at++;
    if (c == '"') {
      ++values;
      inWord = false;
      while (at < end && *at != '"') at += *at == '\\' ? 2 : 1;
      ++at;
      continue;
    }
    if (c == '{' || c == '[') ++values;
    if (c == ':') ++names;
    const bool word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                      c == '-' || c == '.';
    // Only the start of a run counts, so 2.5e3 is one value.
    if (word && !inWord) ++values;
    inWord = word;
  }
  // Every member name was counted as a string.
  return values - std::min(values, names);
}

}  // namespace qrl
