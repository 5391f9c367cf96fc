// The XML reader on any text. A refused text gets a sentence; no element is
// read deeper than 65 levels; decoding references never lengthens a text, and
// a text without "&" decodes to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/xml.h"
#include "fuzz/fuzz_support.h"

namespace {

int Depth(const qrl::XmlElement& e) {
  int deepest = 0;
  for (const qrl::XmlElement& child : e.children) deepest = std::max(deepest, Depth(child));
  return deepest + 1;
}

}  // namespace

QRL_FUZZ_TARGET(xml_fuzz) {
  using namespace qrl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string unescaped = XmlUnescape(text);
  if (unescaped.size() > text.size()) fuzz::Fail("decoding references never lengthens a text");
  if (text.find('&') == std::string_view::npos && unescaped != text)
    fuzz::Fail("a text without references decodes to itself");
  XmlElement root;
  std::string error;
  if (!ParseXml(text, root, error) && error.empty()) fuzz::Fail("a refused XML text gets a sentence");
  if (Depth(root) > 65) fuzz::Fail("at most 65 levels of elements are read", std::to_string(Depth(root)));
  return 0;
}
