/*
 * Checks the XML reader through its public functions. Whole trees are compared as one-line strings
 * made by Dump, and failures by their exact message and by what is left in the root. Nested builds
 * texts on either side of the depth limit, and the last test reads a map file from the source
 * tree.
 */
#include "base/xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qrl {
namespace {

// A one-line picture of a tree: name{a=1,b=2}"text"[children].
std::string Dump(const XmlElement& e) {
  // Text comes before the children whatever their order in the source, because an element keeps
  // its text as one string: "<a> x <b/> y </a>" shows both runs joined, then [b].
  std::string s = e.name;
  if (!e.attributes.empty()) {
    s += "{";
    for (size_t i = 0; i < e.attributes.size(); ++i)
      s += (i ? "," : "") + e.attributes[i].first + "=" + e.attributes[i].second;
    s += "}";
  }
  if (!e.text.empty()) s += "\"" + e.text + "\"";
  if (!e.children.empty()) {
    s += "[";
    for (size_t i = 0; i < e.children.size(); ++i) s += (i ? " " : "") + Dump(e.children[i]);
    s += "]";
  }
  return s;
}

// The tags are balanced, so depth is the only thing that can make such a text fail.
std::string Nested(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<e>";
  for (int i = 0; i < levels; ++i) s += "</e>";
  return s;
}

// The cases cover what the reader forgives as well as plain XML, so a stricter parser would fail
// here.
TEST(XmlRead, Trees) {
  const std::pair<std::string, std::string> cases[] = {
      {"<?xml version=\"1.0\"?><!-- c --><map a='1' b=\"x &amp; y\"/>", "map{a=1,b=x & y}"},
      {"<a> x <b/> y </a>", "a\" x  y \"[b]"},
      {"<a><![CDATA[<&>]]></a>", "a\"<&>\""},
      {"<a>&#65;&#x42;&unknown;</a>", "a\"AB&unknown;\""},
      {"<a></b>", "a"},                                   // end tags are not matched
      {"<a checked x = \"1\" x='2'/>", "a{x=1,x=2}"},     // bare words dropped, repeats kept
      {"<a/ junk>", "a"},
      {"<p:q r:s=\"t\">1<!-- gone -->2<?pi?>3</p:q>", "p:q{r:s=t}\"123\""},
      {"\xEF\xBB\xBFjunk <root/> <other/>", "root"},        // stray bytes before, nothing after
      {"<!DOCTYPE x><a><b><c/></b><d>t</d></a>", "a[b[c] d\"t\"]"},
      {"<a>&lt;&gt;&quot;&apos;&amp;amp;</a>", "a\"<>\"'&amp;\""},
  };
  // A new root and error for each case, and the text is printed on failure to tell which row it
  // was.
  for (const auto& [text, tree] : cases) {
    XmlElement root;
    std::string error;
    ASSERT_TRUE(ParseXml(text, root, error)) << text << ": " << error;
    EXPECT_EQ(Dump(root), tree) << text;
  }
}

// The message tells how far the reader came: "ends inside" means the start tag was unfinished,
// "isn't closed" that its content was. In the third case the <a/> lies within the open comment, so
// it is not found.
TEST(XmlRead, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "There's no XML element in it."},
      {"just text", "There's no XML element in it."},
      {"<!-- never closed <a/>", "There's no XML element in it."},
      {"<a><b>", "<b> isn't closed."},
      {"<a>text", "<a> isn't closed."},
      {"<a b=1>", "A bad attribute in <a>."},
      {"<a b=", "A bad attribute in <a>."},
      {"<a b=\"1>", "An attribute in <a> isn't closed."},
      {"<a", "The XML ends inside <a>."},
      {"<a x='1' ", "The XML ends inside <a>."},
      {"<a/", "The XML ends inside <a>."},
      {"<a><!-- open", "<a> isn't closed."},
      {"<a><![CDATA[ open", "<a> isn't closed."},
      {"<a><?pi", "<a> isn't closed."},
      {"<a></a", "<a> isn't closed."},
      {Nested(66), "The XML is nested too deeply."},
  };
  for (const auto& [text, message] : cases) {
    XmlElement root;
    std::string error;
    EXPECT_FALSE(ParseXml(text, root, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

// 65 is the deepest text accepted and 66, among the error cases, the shallowest refused; a change
// of kMaxDepth must move both.
TEST(XmlRead, SixtyFiveLevelsAreRead) {
  XmlElement root;
  std::string error;
  ASSERT_TRUE(ParseXml(Nested(65), root, error)) << error;
  int levels = 1;
  // Each element has at most one child here, so following the first one counts all levels.
  for (const XmlElement* e = &root; !e->children.empty(); e = &e->children[0]) ++levels;
  EXPECT_EQ(levels, 65);
}

// The reader refuses the 66th element before adding it to its parent, so the partial tree is no
// deeper than a valid one.
TEST(XmlRead, TooDeepATextKeepsSixtyFiveLevels) {
  XmlElement root;
  std::string error;
  EXPECT_FALSE(ParseXml(Nested(70), root, error));
  EXPECT_EQ(error, "The XML is nested too deeply.");
  int levels = 1;
  for (const XmlElement* e = &root; !e->children.empty(); e = &e->children[0]) ++levels;
  EXPECT_EQ(levels, 65);
}

// <c> is already in the tree when its unquoted value is refused, but y is not, as an attribute is
// added only once its value has been read. Hence "b c" with no braces after c.
TEST(XmlRead, KeepsWhatWasReadBeforeAFailure) {
  XmlElement root;
  std::string error;
  EXPECT_FALSE(ParseXml("<a x='1'><b/>text<c y=oops", root, error));
  EXPECT_EQ(Dump(root), "a{x=1}\"text\"[b c]");
}

// 233 is 0xE9, written in UTF-8 as C3 A9; the two references after it need three and four bytes.
// The expected value with zero bytes is given its length, since a plain literal would end at the
// first zero.
TEST(XmlUnescape, References) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a &amp; b", "a & b"},
      {"&#233;&#x20AC;&#X1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"&#12abc;", "\x0c"},                      // digits as far as they go
      {"&#;&#x;", std::string("\0\0", 2)},       // no digits gives the byte 0
      {"&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond Unicode
      {"&;&nbsp;", "&;&nbsp;"},
      {"a & b; c", "a & b; c"},
      {"fish & chips", "fish & chips"},          // no ";" anywhere after
      {"&lt;&amp", "<&amp"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(XmlUnescape(text), expected) << text;
}

TEST(XmlElement, AttributeLookups) {
  XmlElement e;
  std::string error;
  // w stands twice, with different values, to show that a lookup returns the first.
  ASSERT_TRUE(ParseXml("<t w='12px' h=\" 7\" n='-3' x='x' big='99999999999' w='5'/>", e, error));
  EXPECT_EQ(*e.FindAttribute("w"), "12px");
  EXPECT_EQ(e.FindAttribute("W"), nullptr);
  EXPECT_EQ(e.Attribute("h", "d"), " 7");
  EXPECT_EQ(e.Attribute("none", "d"), "d");
  EXPECT_EQ(e.Attribute("none"), "");
  const std::pair<const char*, int32_t> ints[] = {
      {"w", 12}, {"h", 7}, {"n", -3}, {"x", 0}, {"big", 2147483647}, {"none", 42}};
  // The fallback of 42 shows which path was taken: x has no digits but exists, so it gives 0,
  // while only the absent name gives 42.
  for (const auto& [name, value] : ints) EXPECT_EQ(e.IntAttribute(name, 42), value) << name;
}

TEST(XmlRead, MapFile) {
  // Binary mode keeps the bytes as they are in the file, which the exact text comparison below
  // depends on.
  std::ifstream in(std::string(QRL_SOURCE_DIR) + "/document/tests/xml_map.tmx", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  XmlElement map;
  std::string error;
  ASSERT_TRUE(ParseXml(text.str(), map, error)) << error;
  EXPECT_EQ(map.name, "map");
  EXPECT_EQ(map.Attribute("orientation"), "isometric");
  EXPECT_EQ(map.IntAttribute("tilewidth", 0), 16);
  ASSERT_EQ(map.children.size(), 3u);

  const XmlElement* props = map.FindChild("properties");
  ASSERT_NE(props, nullptr);
  // ASSERT and not EXPECT, because the lines below index both children.
  ASSERT_EQ(props->children.size(), 2u);
  EXPECT_EQ(props->children[0].Attribute("value"), "Caf\xC3\xA9 & bar");
  EXPECT_EQ(props->children[1].text, "a < b && c");

  const XmlElement* data = map.FindChild("layer")->FindChild("data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Attribute("encoding"), "csv");
  // The line breaks at both ends show that text isn't trimmed, so a user of CSV data must allow
  // for them.
  EXPECT_EQ(data->text, "\n1,2,3,4,\n5,6,7,8\n");

  const XmlElement* group = map.FindChild("objectgroup");
  ASSERT_EQ(group->children.size(), 1u);
  EXPECT_EQ(group->children[0].IntAttribute("x", 0), -8);
  // Read as a string because IntAttribute would stop at the point and give 12.
  EXPECT_EQ(group->children[0].Attribute("y"), "12.5");
  EXPECT_EQ(group->text, "");
}

}  // namespace
}  // namespace qrl
