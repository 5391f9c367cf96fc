/*
 * Reads XML text into a tree of XmlElement by recursive descent, in one forward pass. ParseXml
 * empties the root and hands it to an XmlReader, whose Parse finds the first element; ParseElement
 * then reads the attributes and the content, calling itself for each child. Results are written
 * straight into the tree, so a failure leaves what was read so far. Attribute values and text runs
 * go through XmlUnescape, while CDATA is copied raw.
 */
#include "base/xml.h"

#include <limits>

#include "base/utf8.h"

namespace qrl {

namespace {

// The root has depth 0, so depths 0 to 64 make 65 levels. The limit also bounds how deep
// ParseElement recurses on the stack.
constexpr int kMaxDepth = 64;

// Wider than XML's own white space by \v and \f, because IntAttribute uses it too, to skip what
// atol skips.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}


// "#65" or "#x41" (the name between "&" and ";"): digits are read as far as
// they go, so a reference without digits gives the byte 0.
void AppendCharacterReference(std::string_view name, std::string& out) {
  bool hex = name.size() >= 2 && (name[1] == 'x' || name[1] == 'X');
  uint32_t cp = 0;
  bool tooBig = false;
  for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
    char c = name[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // For "#x41" this gives 4 * 16 + 1 = 65. The cap below keeps the largest product at 0x110000 *
    // 16 + 15, which fits 32 bits; a wrapped value could pass for a valid code point.
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    if (cp > 0x10FFFF) tooBig = true;
    if (tooBig) cp = 0x110000;  // keep it from wrapping round
  }
  // Beyond Unicode there is no UTF-8 to write; mark the place instead.
  AppendUtf8(tooBig ? 0xFFFD : cp, out);
}

// A cursor over text it does not own, so the text must outlive the reader. pos_ moves only forward
// and never past the end, which At relies on: substr throws for a start beyond the size.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  bool Parse(XmlElement& root, std::string& error);

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool At(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // May return an empty name, as for "<>" or an attribute that starts with "=".
  std::string ReadName() {
    size_t start = pos_;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (IsSpace(c) || c == '>' || c == '/' || c == '=') break;
      ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }
  // Moves past the next `s` searched from the position; false when there is none.
  bool SkipPast(std::string_view s) {
    size_t at = text_.find(s, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + s.size();
    return true;
  }
  // A comment, or a declaration, processing instruction or document type.
  bool SkipMarkup() { return SkipPast(At("<!--") ? "-->" : ">"); }

  bool ParseElement(XmlElement& element, std::string& error, int depth);

  std::string_view text_;
  size_t pos_ = 0;
};

bool XmlReader::Parse(XmlElement& root, std::string& error) {
  SkipSpace();
  while (!AtEnd()) {
    if (At("<?") || At("<!")) {
      // Markup without an end swallows the rest of the text, so no element can follow and the
      // error below applies.
      if (!SkipMarkup()) break;
      SkipSpace();
    } else if (text_[pos_] == '<') {
      return ParseElement(root, error, 0);
    } else {
      ++pos_;  // a byte-order mark or stray bytes
    }
  }
  error = "There's no XML element in it.";
  return false;
}

// Expects pos_ on the "<" of a start tag. On success pos_ is just past the element's end, where
// the parent goes on reading.
bool XmlReader::ParseElement(XmlElement& element, std::string& error, int depth) {
  if (depth > kMaxDepth) {
    error = "The XML is nested too deeply.";
    return false;
  }
  ++pos_;
  element.name = ReadName();
  const std::string tag = "<" + element.name + ">";

  for (;;) {
    SkipSpace();
    if (AtEnd()) {
      error = "The XML ends inside " + tag + ".";
      return false;
    }
    char c = text_[pos_];
    // A slash between attributes ends the element at the next ">", and whatever stands between the
    // two is dropped.
    if (c == '/') {
      if (!SkipPast(">")) {
        error = "The XML ends inside " + tag + ".";
        return false;
      }
      return true;
    }
    if (c == '>') {
      ++pos_;
      break;
    }
    // Each round moves on: either ReadName takes at least one byte, or the byte is "=" and is
    // stepped over below.
    std::string name = ReadName();
    SkipSpace();
    if (AtEnd() || text_[pos_] != '=') continue;  // a bare word adds nothing
    ++pos_;
    SkipSpace();
    if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
      error = "A bad attribute in " + tag + ".";
      return false;
    }
    // Searches for the same quote that opened the value, so the other kind may stand inside it.
    size_t close = text_.find(text_[pos_], pos_ + 1);
    if (close == std::string_view::npos) {
      error = "An attribute in " + tag + " isn't closed.";
      return false;
    }
    element.attributes.emplace_back(std::move(name),
                                    XmlUnescape(text_.substr(pos_ + 1, close - pos_ - 1)));
    pos_ = close + 1;
  }

  // Unfinished comments, CDATA sections and end tags also leave the element open.
  const std::string notClosed = tag + " isn't closed.";
  // The order of the tests matters: a plain "<" starts a child, so CDATA, end tags and comments
  // must be recognised before it.
  for (;;) {
    if (AtEnd()) {
      error = notClosed;
      return false;
    }
    if (At("<![CDATA[")) {
      // 9 is the length of "<![CDATA[", and the section's text starts right after it.
      size_t end = text_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos) {
        error = notClosed;
        return false;
      }
      element.text.append(text_.substr(pos_ + 9, end - pos_ - 9));
      pos_ = end + 3;
    } else if (At("</")) {
      if (!SkipPast(">")) {
        error = notClosed;
        return false;
      }
      return true;
    } else if (At("<!--") || At("<?")) {
      if (!SkipMarkup()) {
        error = notClosed;
        return false;
      }
    } else if (text_[pos_] == '<') {
      // Refused before the child is made, so that what was read keeps to the
      // levels allowed.
      if (depth + 1 > kMaxDepth) {
        error = "The XML is nested too deeply.";
        return false;
      }
      // The child joins the tree before it is read, so a failure inside it keeps its finished
      // part. The reference stays valid because the recursive call adds to the child's own list,
      // not to this one.
      element.children.emplace_back();
      if (!ParseElement(element.children.back(), error, depth + 1)) return false;
    } else {
      size_t lt = text_.find('<', pos_);
      if (lt == std::string_view::npos) lt = text_.size();
      // Appended, since children or comments can split the text: "1<!-- gone -->2" gives "12".
      element.text += XmlUnescape(text_.substr(pos_, lt - pos_));
      pos_ = lt;
    }
  }
}

}  // namespace

// The text must not point into root, which is emptied before reading starts.
bool ParseXml(std::string_view text, XmlElement& root, std::string& error) {
  root = XmlElement{};
  XmlReader reader(text);
  return reader.Parse(root, error);
}

// Decoded output is not scanned again, so "&amp;amp;" gives "&amp;" and not "&".
std::string XmlUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      i = amp;  // no reference can follow; the rest is copied as it is
      break;
    }
    std::string_view name = text.substr(amp + 1, semi - amp - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (!name.empty() && name[0] == '#') AppendCharacterReference(name, out);
    else out.append(text.substr(amp, semi - amp + 1));
    i = semi + 1;
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

// The pointer refers into attributes and is valid only until that list changes.
const std::string* XmlElement::FindAttribute(std::string_view attribute) const {
  for (const auto& a : attributes)
    if (a.first == attribute) return &a.second;
  return nullptr;
}

std::string XmlElement::Attribute(std::string_view attribute, const std::string& fallback) const {
  const std::string* v = FindAttribute(attribute);
  return v ? *v : fallback;
}

int32_t XmlElement::IntAttribute(std::string_view attribute, int32_t fallback) const {
  const std::string* v = FindAttribute(attribute);
  if (!v) return fallback;
  size_t i = 0;
  while (i < v->size() && IsSpace((*v)[i])) ++i;
  bool negative = false;
  if (i < v->size() && ((*v)[i] == '-' || (*v)[i] == '+')) negative = (*v)[i++] == '-';
  int64_t n = 0;
  for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i) {
    n = n * 10 + ((*v)[i] - '0');
    // The cap lies beyond both 32-bit limits, so 99999999999 ends as 2147483647, and its negative
    // as the smallest int32_t.
    if (n > int64_t(1) << 32) n = int64_t(1) << 32;  // saturate; clamped below
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(n);
}

const XmlElement* XmlElement::FindChild(std::string_view childName) const {
  for (const auto& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

}  // namespace qrl
