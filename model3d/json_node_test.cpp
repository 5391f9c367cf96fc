/*
 * Checks the JSON reader, its look-ups and the value counter against short texts with known
 * answers. ReadText does one whole read and hands back the tree together with the final `ok`,
 * which the first two tests examine. The table-driven loops label each case with SCOPED_TRACE, so
 * a failure shows which text caused it.
 */
#include "model3d/json_node.h"

#include <gtest/gtest.h>

#include <string>

namespace qrl {
namespace {

struct Read {
  JsonNode value;
  bool ok;
};

// The reader points into `text` and does not copy it, whereas the returned tree owns its strings
// and may outlive both.
Read ReadText(const std::string& text) {
  JsonNodeReader reader(text);
  JsonNode value = reader.Read(0);
  return {value, reader.ok};
}

// Nested(2, "1") gives [[1]].
std::string Nested(int arrays, const std::string& inside) {
  return std::string(size_t(arrays), '[') + inside + std::string(size_t(arrays), ']');
}

TEST(JsonNodeReader, NestingNumbersAndFailures) {
  struct Case {
    std::string name, text;
    bool ok;
  };
  // The outermost array has depth 0, so the innermost of 201 has depth 200, the limit. Empty, it
  // passes; a number inside it would be at depth 201, so a number fits in 200 arrays at most.
  const Case cases[] = {
      {"201 nested empty arrays", Nested(201, ""), true},
      {"202 nested empty arrays", Nested(202, ""), false},
      {"201 nested arrays around a number", Nested(201, "1"), false},
      {"200 nested arrays around a number", Nested(200, "1"), true},
      {"empty containers with space", "{ \"a\" : [ ] , \"b\" : { \t\r\n } , \"c\":[],\"d\":{}}", true},
      {"true followed by a letter as a member value", "{\"a\":truex}", false},
      {"a string without its closing quote", "\"abc", false},
      {"a name that is not a string", "{a:1}", false},
      {"a missing colon", "{\"a\" 1}", false},
      {"a word that is no number", "[nope]", false},
      {"nothing", "  ", false},
      {"a missing comma", "[1 2]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadText(c.text).ok, c.ok);
  }
  const Read numbers = ReadText("[1e3, -0.5, 0x10, +7, 2.5E-1]");
  ASSERT_TRUE(numbers.ok);
  // An assertion that stops the test, since the loop below indexes five items.
  ASSERT_EQ(numbers.value.items.size(), 5u);
  // All five are exact in binary, so they can be compared without a tolerance.
  const double expected[] = {1000, -0.5, 16, 7, 0.25};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(numbers.value.items[i].kind, JsonNode::kNumber);
    EXPECT_EQ(numbers.value.items[i].number, expected[i]);
  }
  // Text after the top value is left alone: "true" is read, what follows it is not judged.
  JsonNodeReader reader("truex");
  EXPECT_TRUE(reader.Read(0).flag);
  EXPECT_TRUE(reader.ok);
}

TEST(JsonNodeReader, StringEscapesAndLookUps) {
  const Read r = ReadText(
      R"({"s":"\u00e9\u20ac\ud83d\ude00\q\"\\\/\n\t\u41zz","a":1,"a":2,"i":-3.9,"big":3e10,"t":"x","n":null,"b":false})");
  ASSERT_TRUE(r.ok);
  const JsonNode& v = r.value;
  ASSERT_NE(v.Find("s"), nullptr);
  EXPECT_EQ(v.Find("s")->text,
            "\xC3\xA9"
            "\xE2\x82\xAC"
            "\xED\xA0\xBD\xED\xB8\x80"
            "q\"\\/\n\tA");
  EXPECT_EQ(v.Number("a", 0), 1);  // the first of a repeated name
  EXPECT_EQ(v.Int("i", 0), -3);
  // Written as a subtraction because 2147483648 does not fit an int, even with a minus in front.
  EXPECT_EQ(v.Int("big", 0), -2147483647 - 1);
  EXPECT_EQ(v.Number("t", 5), 5);  // not a number: the default
  EXPECT_EQ(v.Number("gone", 6), 6);
  // A null member is found and has a kind, unlike a missing name, for which Find returns a null
  // pointer.
  EXPECT_EQ(v.Find("n")->kind, JsonNode::kNull);
  EXPECT_EQ(v.Find("b")->kind, JsonNode::kBool);
  EXPECT_EQ(v.Array("a"), nullptr);
  EXPECT_EQ(v.Find("s")->Find("s"), nullptr);  // a string has no members
}

TEST(JsonNodeReader, CountsValuesWithoutReadingThem) {
  struct Case {
    std::string text;
    uint64_t values;
  };
  // In the third text, three objects and arrays, four strings outside the brackets' count, and so
  // on, are not told apart by the counter: it sees ten starts, less three colons outside strings,
  // which gives 7.
  const Case cases[] = {
      {"{}", 1},
      {"[1, 2.5e3, -4]", 4},
      {R"({"a":"b:c,{[","d":[true,null,{"e":0x1F}]})", 7},
      {R"(["\"quoted\" name:", "x"])", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountJsonValues(c.text), c.values);
  }
}

}  // namespace
}  // namespace qrl
