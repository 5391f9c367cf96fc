#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrl {

// One element of a read XML text. A small, forgiving reader for the map and
// tile-set files of other editors: no namespaces, no document types, no
// validation, and end tags are not matched by name.
struct XmlElement {
  std::string name;  // as written; a prefix such as "a:b" stays part of it
  // All character data directly inside the element in document order: text
  // runs with references decoded and CDATA copied raw, nothing trimmed.
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;  // decoded, in order
  std::vector<XmlElement> children;

  // The value of the first attribute with exactly this name, or null.
  const std::string* FindAttribute(std::string_view attribute) const;
  // A copy of that value, or of `fallback` when there is none.
  std::string Attribute(std::string_view attribute, const std::string& fallback = {}) const;
  // The value read as a decimal integer the way atol reads it ("12px" gives
  // 12, "x" gives 0; clamped to 32 bits), or `fallback` when there is none.
  int32_t IntAttribute(std::string_view attribute, int32_t fallback) const;
  // The first child element with exactly this name, or null.
  const XmlElement* FindChild(std::string_view childName) const;
};

// Reads the first element of `text` and everything inside it into `root`
// (declarations, comments, a byte-order mark or stray bytes before it are
// passed over; anything after it is not read). Returns false with a sentence
// in `error`, such as "<layer> isn't closed.", when the text has no element or
// ends early; `root` then holds what was read up to the problem. At most 65
// levels of elements are read.
bool ParseXml(std::string_view text, XmlElement& root, std::string& error);

// Decodes the references &amp; &lt; &gt; &quot; &apos; &#N; and &#xN; (code
// points written as UTF-8); anything else is copied unchanged.
std::string XmlUnescape(std::string_view text);

}  // namespace qrl
