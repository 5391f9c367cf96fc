#include "base/json.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace qrl::json {
namespace {

std::string Nested(int levels, const char* open, const char* inner, const char* close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

struct ErrorCase {
  std::string text;
  std::string message;
};

TEST(JsonRead, ErrorsNameTheLineAndColumn) {
  const ErrorCase cases[] = {
      {"", "nothing at line 1, column 1"},
      {"  \n ", "nothing at line 2, column 2"},
      {"  {} x", "text after the end at line 1, column 6"},
      {"\"\xC3\xA9\" x", "text after the end at line 1, column 5"},  // é counts once
      {"[1,]", "an unexpected character at line 1, column 4"},
      {"{\"a\":1,}", "a member name expected at line 1, column 8"},
      {"{1:2}", "a member name expected at line 1, column 2"},
      {"{", "a member name expected at line 1, column 2"},
      {"{\n  \"a\" 1}", "':' expected at line 2, column 7"},
      {"{\"a\":1 \"b\":2}", "',' or '}' expected at line 1, column 8"},
      {"{\"a\":1", "',' or '}' expected at line 1, column 7"},
      {"[1 2]", "',' or ']' expected at line 1, column 4"},
      {"[truex]", "',' or ']' expected at line 1, column 6"},
      {"truex", "text after the end at line 1, column 5"},
      {"tru", "an unexpected character at line 1, column 1"},
      {".5", "an unexpected character at line 1, column 1"},
      {"+1", "an unexpected character at line 1, column 1"},
      {"NaN", "an unexpected character at line 1, column 1"},
      {"Infinity", "an unexpected character at line 1, column 1"},
      {"-", "a bad number at line 1, column 2"},
      {"[1-2]", "a bad number at line 1, column 5"},
      {"1e", "a bad number at line 1, column 3"},
      // JSON's grammar: no leading zeros, digits after a point and an e.
      {"08", "a bad number at line 1, column 3"},
      {"007", "a bad number at line 1, column 4"},
      {"-00.", "a bad number at line 1, column 5"},
      {"1.", "a bad number at line 1, column 3"},
      {"[1.e5]", "a bad number at line 1, column 6"},
      {"-.5", "a bad number at line 1, column 4"},
      {"1e+", "a bad number at line 1, column 4"},
      // Past the largest double: refused, not read as infinity.
      {"6e310", "a number too big at line 1, column 6"},
      {"[-1e400]", "a number too big at line 1, column 8"},
      {"\"a\tb\"", "a control character in a string at line 1, column 3"},
      {"\"abc", "an unfinished string at line 1, column 5"},
      {"\"abc\\", "an unfinished string at line 1, column 5"},
      {"\"\\q\"", "a bad escape at line 1, column 3"},
      {"\"\\u12\"", "a short \\u escape at line 1, column 4"},
      {"\"\\u12g4\"", "a bad \\u escape at line 1, column 6"},
      {"\"\\ud83d\\u12\"", "a short \\u escape at line 1, column 10"},
      {Nested(65, "[", "1", "]"), "nesting too deep at line 1, column 66"},
      {Nested(65, "{\"k\":", "1", "}"), "nesting too deep at line 1, column 326"},
  };
  for (const auto& c : cases) {
    Value v;
    std::string error;
    EXPECT_FALSE(Parse(c.text, v, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    EXPECT_FALSE(Parse(c.text, v)) << "no error text wanted: " << c.text;
  }
}

TEST(JsonRead, NestingUpToTheLimitIsRead) {
  Value v;
  std::string error;
  ASSERT_TRUE(Parse(Nested(64, "[", "1", "]"), v, &error)) << error;
  const Value* p = &v;
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(p->type, Type::Array);
    ASSERT_EQ(p->items.size(), 1u);
    p = &p->items[0];
  }
  EXPECT_EQ(p->type, Type::Number);
  EXPECT_TRUE(Parse(Nested(64, "{\"k\":", "null", "}"), v, &error)) << error;
}

TEST(JsonRead, Strings) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},        // a pair makes one code point
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},        // either case of hex digits
      {R"("\ud83dx")", "\xED\xA0\xBDx"},                // lone high surrogate kept
      {R"("\udc00")", "\xED\xB0\x80"},                  // lone low surrogate kept
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},        // broken pair
      {R"("\u0000\u00e9\u20ac")", std::string("\0", 1) + "\xC3\xA9\xE2\x82\xAC"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"\"caf\xC3\xA9 \xFF\"", "caf\xC3\xA9 \xFF"},      // high bytes copied unchecked
      {R"("")", ""},
  };
  for (const auto& [text, expected] : cases) {
    Value v;
    std::string error;
    ASSERT_TRUE(Parse(text, v, &error)) << text << ": " << error;
    EXPECT_EQ(v.type, Type::String);
    EXPECT_EQ(v.text, expected) << text;
  }
}

TEST(JsonRead, Numbers) {
  const std::pair<const char*, double> cases[] = {
      {"0", 0.0},       {"-42", -42.0},   {"-0", 0.0},       {"10", 10.0},
      {"0.5", 0.5},     {"-0.25e2", -25}, {"1E+3", 1000.0},  {"2e-3", 0.002},
      {"123456789012345678", 123456789012345678.0},  {"1e-7", 1e-7},  {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0.0},  // too small for a double: as near as it gets
  };
  for (const auto& [text, expected] : cases) {
    Value v;
    std::string error;
    ASSERT_TRUE(Parse(text, v, &error)) << text << ": " << error;
    EXPECT_EQ(v.type, Type::Number);
    EXPECT_EQ(v.number, expected) << text;
  }
}

TEST(JsonRead, LiteralsAndContainers) {
  Value v;
  std::string error;
  ASSERT_TRUE(Parse(" {\"t\": true, \"f\":false ,\"n\":null, \"a\":[ ], \"o\":{ }}\r\n", v, &error))
      << error;
  ASSERT_EQ(v.members.size(), 5u);
  EXPECT_TRUE(v.Find("t")->boolean);
  EXPECT_EQ(v.Find("f")->type, Type::Bool);
  EXPECT_FALSE(v.Find("f")->boolean);
  EXPECT_EQ(v.Find("n")->type, Type::Null);
  EXPECT_EQ(v.Find("a")->type, Type::Array);
  EXPECT_EQ(v.Find("o")->type, Type::Object);
  EXPECT_EQ(v.Find("missing"), nullptr);
  EXPECT_EQ(v.Find("a")->Find("t"), nullptr);  // not an object
}

TEST(JsonRead, MembersKeepTheirOrderAndDuplicates) {
  Value v;
  ASSERT_TRUE(Parse(R"({"z":1,"a":2,"m":3,"a":4})", v));
  ASSERT_EQ(v.members.size(), 4u);
  const char* names[] = {"z", "a", "m", "a"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.members[i].first, names[i]);
    EXPECT_EQ(v.members[i].second.number, double(i + 1));
  }
  EXPECT_EQ(v.Find("a")->number, 2);
  EXPECT_EQ(Write(v), R"({"z":1,"a":2,"m":3,"a":4})");

  Value dup;
  ASSERT_TRUE(Parse(R"({"a":1,"a":2})", dup));
  EXPECT_EQ(dup.Find("a")->number, 1);
  EXPECT_EQ(Write(dup), R"({"a":1,"a":2})");
}

TEST(JsonRead, ParseFromReadsOneValueAndStops) {
  Value v;
  size_t pos = 2;
  const std::string text = "xx  {\"a\":[1]}yy";
  ASSERT_TRUE(ParseFrom(text, pos, v));
  EXPECT_EQ(pos, 13u);
  EXPECT_EQ(Write(v), R"({"a":[1]})");

  pos = 0;
  EXPECT_TRUE(ParseFrom("12 34", pos, v));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(v.number, 12);

  pos = 1;
  EXPECT_FALSE(ParseFrom("[[1,]", pos, v));
  EXPECT_EQ(pos, 1u);
}

TEST(JsonValue, AccessorsFallBack) {
  Value v;
  ASSERT_TRUE(Parse(R"({"s":"x","n":2.5,"b":true,"wrong":1})", v));
  EXPECT_EQ(v.GetString("s", "d"), "x");
  EXPECT_EQ(v.GetString("wrong", "d"), "d");
  EXPECT_EQ(v.GetString("none", "d"), "d");
  EXPECT_EQ(v.GetNumber("n", 0), 2.5);
  EXPECT_EQ(v.GetNumber("s", -1), -1);
  EXPECT_TRUE(v.GetBool("b", false));
  EXPECT_TRUE(v.GetBool("n", true));
  EXPECT_EQ(Value{}.GetString("s", "d"), "d");
}

TEST(JsonValue, BuildersAndDeepCopies) {
  Value root;
  root.Add("name", MakeString("Layer 1"));
  Value& list = root.Add("list", MakeArray());
  list.Push(MakeNumber(1));
  list.Push(MakeBool(false));
  list.Push(Value{});
  EXPECT_EQ(root.type, Type::Object);
  EXPECT_EQ(Write(root), R"({"name":"Layer 1","list":[1,false,null]})");

  Value copy = root;
  copy.Find("list")->items[0].number = 2;
  EXPECT_EQ(root.Find("list")->items[0].number, 1);
  EXPECT_FALSE(copy == root);
  copy.Find("list")->items[0].number = 1;
  EXPECT_TRUE(copy == root);
}

TEST(JsonWrite, FormatNumber) {
  const std::pair<double, const char*> cases[] = {
      {3, "3"},
      {-42, "-42"},
      {0, "0"},
      {0.5, "0.5"},
      {-1.5, "-1.5"},
      {0.1, "0.10000000000000001"},
      {1e20, "1e+20"},
      {1e15, "1000000000000000"},
      {999999999999999, "999999999999999"},
      {-999999999999999, "-999999999999999"},
      {1e-7, "9.9999999999999995e-08"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(FormatNumber(number), text) << number;
}

TEST(JsonWrite, QuoteString) {
  EXPECT_EQ(QuoteString("a\"b\\c\n\r\t\x01\x1f/\xC3\xA9\x7f"),
            "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u001f/\xC3\xA9\x7f\"");
  EXPECT_EQ(QuoteString(std::string("\0\b\f", 3)), "\"\\u0000\\u0008\\u000c\"");
  EXPECT_EQ(QuoteString(""), "\"\"");
}

TEST(JsonWrite, CompactAndIndented) {
  struct Case {
    const char* input;
    const char* compact;
    const char* pretty;
  };
  const Case cases[] = {
      {R"({"a":[1,2],"b":{}})", R"({"a":[1,2],"b":{}})", "{\n  \"a\": [1,2],\n  \"b\": {}\n}"},
      {" [ ] ", "[]", "[]"},
      {"{}", "{}", "{}"},
      {"\"x\"", "\"x\"", "\"x\""},
      {"[1,2,3,4,5,6,7,8]", "[1,2,3,4,5,6,7,8]", "[1,2,3,4,5,6,7,8]"},
      {"[1,2,3,4,5,6,7,8,9]", "[1,2,3,4,5,6,7,8,9]",
       "[\n  1,\n  2,\n  3,\n  4,\n  5,\n  6,\n  7,\n  8,\n  9\n]"},
      {R"([1,[],"s"])", R"([1,[],"s"])", "[\n  1,\n  [],\n  \"s\"\n]"},
      {R"({"o":{"p":[{"q":null}]},"t":true})", R"({"o":{"p":[{"q":null}]},"t":true})",
       "{\n  \"o\": {\n    \"p\": [\n      {\n        \"q\": null\n      }\n    ]\n  },\n"
       "  \"t\": true\n}"},
  };
  for (const auto& c : cases) {
    Value v;
    std::string error;
    ASSERT_TRUE(Parse(c.input, v, &error)) << c.input << ": " << error;
    EXPECT_EQ(Write(v), c.compact);
    std::string pretty;
    WritePretty(v, 0, pretty);
    EXPECT_EQ(pretty, c.pretty);
    Value again;
    ASSERT_TRUE(Parse(pretty, again, &error)) << error;
    EXPECT_TRUE(again == v) << pretty;
  }
  // Appends, and indents from the depth given.
  Value v;
  ASSERT_TRUE(Parse(R"({"a":1})", v));
  std::string out = "x";
  WritePretty(v, 1, out);
  EXPECT_EQ(out, "x{\n    \"a\": 1\n  }");
}

// Python's json module is an independent reader and writer: it must accept
// what we write, and we must read back what it writes from it.
TEST(JsonWrite, RoundTripThroughPython) {
  Value doc;
  doc.Add("name", MakeString("Tiles \"A\" \\ caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC"));
  doc.Add("control", MakeString(std::string("tab\tline\nnul\0bell\x07", 18)));
  doc.Add("slash", MakeString("a/b"));
  Value& numbers = doc.Add("numbers", MakeArray());
  for (double d : {0.0, -1.0, 3.0, 0.1, 2.5e-8, 1e20, 1e15, 999999999999999.0, -123.456,
                   1.7976931348623157e308, 5e-324})
    numbers.Push(MakeNumber(d));
  doc.Add("flags", MakeArray()).Push(MakeBool(true));
  doc.Find("flags")->Push(MakeBool(false));
  doc.Find("flags")->Push(Value{});
  Value& nested = doc.Add("zeta", MakeObject());
  nested.Add("z", MakeNumber(1));
  nested.Add("a", MakeNumber(2));
  nested.Add("empty", MakeObject());
  nested.Add("list", MakeArray()).Push(MakeObject()).Add("deep", MakeArray());
  doc.Add("alpha", MakeString(""));

  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qrl_json_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};
  std::string pretty;
  WritePretty(doc, 0, pretty);
  std::ofstream(dir / "compact.json", std::ios::binary) << Write(doc);
  std::ofstream(dir / "pretty.json", std::ios::binary) << pretty;

  const std::string script =
      "import json,sys\n"
      "a=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "b=json.load(open(sys.argv[2],encoding='utf-8'))\n"
      "assert a==b, 'compact and indented texts differ'\n"
      "assert list(a)==['name','control','slash','numbers','flags','zeta','alpha'], list(a)\n"
      "assert list(a['zeta'])==['z','a','empty','list']\n"
      "assert a['numbers'][3]==0.1 and a['numbers'][10]==5e-324\n"
      "assert a['name'].endswith('\\U0001F600 \\u20ac')\n"
      "open(sys.argv[3],'w',encoding='ascii').write(json.dumps(a,ensure_ascii=True,indent=1))\n";
  std::ofstream(dir / "check.py") << script;
  std::string command = "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" +
                        (dir / "compact.json").string() + "' '" + (dir / "pretty.json").string() +
                        "' '" + (dir / "python.json").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream in(dir / "python.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Python escapes everything outside ASCII, so our reader meets surrogate pairs.
  EXPECT_NE(text.str().find("\\ud83d\\ude00"), std::string::npos);
  Value back;
  std::string error;
  ASSERT_TRUE(Parse(text.str(), back, &error)) << error;
  EXPECT_TRUE(back == doc) << Write(back) << "\n" << Write(doc);
}

}  // namespace
}  // namespace qrl::json
