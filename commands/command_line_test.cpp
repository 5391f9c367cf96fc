/*
 * Checks the text form of commands in both directions, then through a Registry. The first tests
 * call ParseLine, QuoteValue and FormatLine directly, from tables and in a round trip. The later
 * ones build a Recorder, whose single command keeps the texts it received, and compare these with
 * what the registry recorded, reported or answered. Steps within a test build on the texts and
 * lines left by the steps before them, so their order matters.
 */
#include "commands/command_line.h"
#include "commands/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrl::cmd {
namespace {

// One line and what ParseLine should make of it. A non-empty `error` decides the outcome: such a
// row expects false and emptied outputs, whatever `call` and `args` hold.
struct ParseCase {
  std::string line;
  bool call;
  std::string name;
  ArgMap args;
  std::string error;
};

// Some rows pin down edges of the quoting. In x="1"y=2 the closing quote ends the value, so y
// needs no space before it. In x="it's "" the value ends at the second quote, and the third is
// then read as a key with no "=" after it, which is why the message shows a lone quote.
TEST(CommandLine, ParsesTheGrammar) {
  const std::vector<ParseCase> cases = {
      {"", false, "", {}, ""},
      {" \t \r", false, "", {}, ""},
      {"   # a note", false, "", {}, ""},
      {"#", false, "", {}, ""},
      {"layer.add", true, "layer.add", {}, ""},
      {"  layer.add # comment", true, "layer.add", {}, ""},
      {"layer.add\r", true, "layer.add", {}, ""},
      {"draw.line x0=1 y0=2 x1=5 y1=5 colour=3", true, "draw.line",
       {{"colour", "3"}, {"x0", "1"}, {"x1", "5"}, {"y0", "2"}, {"y1", "5"}}, ""},
      {"a.b x=\"say \\\"hi\\\"\" y=2", true, "a.b", {{"x", "say \"hi\""}, {"y", "2"}}, ""},
      {"a.b x=\"1\"y=2", true, "a.b", {{"x", "1"}, {"y", "2"}}, ""},
      {"a.b x=\"c:\\\\dir\\n\"", true, "a.b", {{"x", "c:\\dirn"}}, ""},
      {"a.b a=b=c z=1#x", true, "a.b", {{"a", "b=c"}, {"z", "1#x"}}, ""},
      {"a.b a= b=\"\"", true, "a.b", {{"a", ""}, {"b", ""}}, ""},
      {"a.b a=", true, "a.b", {{"a", ""}}, ""},
      {"a.b x=\"it's \"\"", true, "a.b", {}, "Expected name=value after a.b (at \"\"\")."},
      {"a.b x=\"\xc3\xa9t\xc3\xa9\" y=\xe2\x82\xac", true, "a.b",
       {{"x", "\xc3\xa9t\xc3\xa9"}, {"y", "\xe2\x82\xac"}}, ""},
      {"a_1.b2 k=v\tk2=v2", true, "a_1.b2", {{"k", "v"}, {"k2", "v2"}}, ""},
      // A line feed inside quotes is taken as it is.
      {"a.b t=\"one\ntwo\"", true, "a.b", {{"t", "one\ntwo"}}, ""},
      // Malformed lines.
      {"a.b x=1 x=2", false, "", {}, "x is given twice."},
      {"a.b =1", false, "", {}, "Expected name=value after a.b (at \"\")."},
      {"a.b x", false, "", {}, "Expected name=value after a.b (at \"x\")."},
      {"a.b x y=1", false, "", {}, "Expected name=value after a.b (at \"x\")."},
      {"a.b x=\"abc", false, "", {}, "The quotes after x= aren't closed."},
      {"a.b x=\"abc\\", false, "", {}, "The quotes after x= aren't closed."},
      {"a.b x=\"abc\\\"", false, "", {}, "The quotes after x= aren't closed."},
      {"Draw.line", false, "", {}, "\"Draw.line\" isn't a command name (they're like layer.add)."},
      {"draw-line x=1", false, "", {},
       "\"draw-line\" isn't a command name (they're like layer.add)."},
      {"\vdraw.line", false, "", {}, "\"\" isn't a command name (they're like layer.add)."},
      // Straight after closing quotes an "=" alone still begins no key.
      {"a.b x=\"1\"=2", false, "", {}, "Expected name=value after a.b (at \"\")."},
      {"a.b x=\"1\"=", false, "", {}, "Expected name=value after a.b (at \"\")."},
      {"a.b x=\"1\" =\"2\"", false, "", {}, "Expected name=value after a.b (at \"\")."},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The outputs start out filled, so a ParseLine that left old contents behind on a blank or
    // malformed line would fail here.
    std::string name = "stale", error = "stale";
    ArgMap args = {{"stale", "1"}};
    bool call = ParseLine(c.line, name, args, error);
    if (!c.call || !c.error.empty()) {
      EXPECT_FALSE(call);
      EXPECT_EQ(error, c.error);
      EXPECT_TRUE(name.empty());
      EXPECT_TRUE(args.empty());
      continue;
    }
    EXPECT_TRUE(call);
    EXPECT_EQ(error, "");
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(args, c.args);
  }
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  // A tab forces quotes but stands unescaped inside them, while a line feed becomes the "=" joint,
  // even when it is the first or last character. The bytes of \xc3\xa9 are neither white space nor
  // special, so that value stays bare.
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"c:\\x", "\"c:\\\\x\""},
      {"#FF8800", "\"#FF8800\""},
      {"round", "round"},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"tab\there", "\"tab\there\""},
      {"\xc3\xa9", "\xc3\xa9"},
      {"-1.5e3", "-1.5e3"},
      {"one\ntwo", "\"one\"=\"two\""},
      {"\n", "\"\"=\"\""},
      {"end\n", "\"end\"=\"\""},
      {"a\\\nb\"", "\"a\\\\\"=\"b\\\"\""},
  };
  for (const auto& [value, quoted] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(QuoteValue(value), quoted);
  }
}

TEST(CommandLine, FormatThenParseGivesTheCallBack) {
  // The last value is given its length, 8, because a string built from the bare literal would stop
  // at the nul after three characters.
  const std::vector<std::string> values = {
      "", " ", "plain", "a b", "\"", "\\", "\\\"", "#", "=", "x=\"1\"", "say \"hi\"\\",
      "one\ntwo", "\n", "\n\n", "trailing\n", "\nleading", "mixed\r\n\tend", "\"\n\"",
      "\\\n\\", "# not a comment", "\xc3\xa9\n\xe2\x82\xac", std::string("nul\0byte", 8)};
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    // In key order the line reads colour, text, x0. The value under test therefore has an argument
    // on both sides, and quotes that ended too early or too late would spoil x0 as well.
    ArgMap args = {{"text", v}, {"x0", "1"}, {"colour", "#FF8800"}};
    std::string line = FormatLine("text.add", args);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::string name, error;
    ArgMap back;
    // An assertion rather than an expectation, as comparing the name and map says nothing once the
    // line has failed to read.
    ASSERT_TRUE(ParseLine(line, name, back, error)) << error;
    EXPECT_EQ(name, "text.add");
    EXPECT_EQ(back, args);
  }
  EXPECT_EQ(FormatLine("layer.add", {}), "layer.add");
  EXPECT_EQ(FormatLine("draw.line", {{"y0", "2"}, {"x0", "1"}, {"colour", "3"}}),
            "draw.line colour=3 x0=1 y0=2");
}

// A registry with one command that keeps what it was given.
struct Recorder {
  Registry reg;
  std::vector<std::string> texts;

  Recorder() {
    Command add;
    add.name = "text.add";
    add.title = "Add a text";
    // The upper limit of 1000 is what the macro tests lean on: x=1001 and x=2000 must be refused,
    // x=1000 accepted.
    add.params = {MakeRequiredParam("text", ParamType::Text, "The words."),
                  Param("x", ParamType::WholeNumber, "Across.", "0", false, 0, 1000)};
    // The handler holds a pointer to this Recorder, so the object has to stay where it was built;
    // a handler copied elsewhere would still add to this one's texts.
    add.handler = [this](const Args& a) {
      texts.push_back(a.Text("text"));
      return Result::Ok();
    };
    reg.Add(add);
  }
};

TEST(CommandLine, ARecordedMacroWithLineFeedsReplays) {
  Recorder first;
  first.reg.recording = true;
  // x is given as 3.0 and recorded as x=3, so the recorded line holds the checked number and not
  // the caller's spelling.
  ASSERT_TRUE(first.reg.Run("text.add", {{"text", "Hello\nWorld"}, {"x", "3.0"}}).ok);
  ASSERT_TRUE(first.reg.Run("text.add", {{"text", "say \"hi\" \\o/\n\n"}}).ok);
  ASSERT_EQ(first.reg.recorded.size(), 2u);
  EXPECT_EQ(first.reg.recorded[0], "text.add text=\"Hello\"=\"World\" x=3");

  std::string macro;
  // Joining with line feeds works because a recorded line contains none itself; a raw one inside a
  // text would split that command in two.
  for (const std::string& line : first.reg.recorded) macro += line + "\n";
  Recorder second;
  Result r = second.reg.RunText(macro);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Ran 2 commands.");
  EXPECT_EQ(second.texts, first.texts);
}

TEST(CommandLine, RunLineRunsAtTheCallersLevel) {
  Recorder rec;
  rec.reg.recording = true;
  std::vector<std::string> finished;
  rec.reg.on_finished = [&](const std::string& line, const Result&) { finished.push_back(line); };
  EXPECT_TRUE(rec.reg.RunLine("text.add text=hi x=1e1").ok);
  // The recorded line and the one handed to on_finished must be the same text, with 1e1 already
  // turned into 10.
  EXPECT_EQ(rec.reg.recorded, (std::vector<std::string>{"text.add text=hi x=10"}));
  EXPECT_EQ(finished, rec.reg.recorded);

  // Malformed, blank and comment lines run nothing and leave no trace.
  Result bad = rec.reg.RunLine("text.add text=\"hi");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, "The quotes after text= aren't closed.");
  Result blank = rec.reg.RunLine("  # nothing");
  EXPECT_TRUE(blank.ok);
  EXPECT_EQ(blank.message, "");
  // Still one entry each: neither the unclosed line nor the comment reached the handler or the
  // callback.
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_EQ(rec.texts.size(), 1u);
}

TEST(CommandLine, MacrosCountAndStop) {
  Recorder rec;
  rec.reg.recording = true;
  std::vector<std::string> finished;
  rec.reg.on_finished = [&](const std::string& line, const Result&) { finished.push_back(line); };

  Result empty = rec.reg.RunText("");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.message, "Ran 0 commands.");
  EXPECT_EQ(rec.reg.RunText("text.add text=a").message, "Ran 1 command.");
  // The comment and the empty line, both ended by \r\n, are passed over without counting towards
  // the two commands.
  Result two = rec.reg.RunText("# my macro\r\n\r\ntext.add text=b\r\ntext.add text=c x=2\r\n");
  EXPECT_TRUE(two.ok);
  EXPECT_EQ(two.message, "Ran 2 commands.");

  Result firstFails = rec.reg.RunText("text.add\ntext.add text=never");
  EXPECT_FALSE(firstFails.ok);
  EXPECT_EQ(firstFails.message, "Line 1: text.add needs text (text).");
  Result unclosed = rec.reg.RunText("text.add text=d\ntext.add text=\"e\ntext.add text=f");
  EXPECT_EQ(unclosed.message, "Line 2: The quotes after text= aren't closed.");
  Result range = rec.reg.RunText("\n\n#\ntext.add text=g x=2000");
  EXPECT_EQ(range.message, "Line 4: text.add: x should be 0 to 1000 (it was 2000).");

  // "d" stays although its macro failed on the next line: a failure stops the macro but doesn't
  // take back the commands that ran before it.
  EXPECT_EQ(rec.texts, (std::vector<std::string>{"a", "b", "c", "d"}));
  // Nothing inside a macro is recorded or reported on its own.
  EXPECT_TRUE(rec.reg.recorded.empty());
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(rec.reg.depth, 0);
}

TEST(CommandLine, ALongMacroStopsAtItsFirstFailingLine) {
  Recorder rec;
  std::string macro = "# a long macro\n";
  for (int i = 0; i < 600; ++i) {
    if (i % 50 == 0) macro += "\n# part " + std::to_string(i / 50) + "\n";
    if (i == 437) macro += "text.add text=\"line " + std::to_string(i) + "\" x=1001\n";
    else macro += "text.add text=\"line " + std::to_string(i) + "\" x=" + std::to_string(i) + "\n";
  }
  // 1 heading, 2 lines before each of the 9 parts begun by then, 437 commands.
  const int failingLine = 1 + 9 * 2 + 437 + 1;
  Result r = rec.reg.RunText(macro);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message,
            "Line " + std::to_string(failingLine) + ": text.add: x should be 0 to 1000 (it was 1001).");
  ASSERT_EQ(rec.texts.size(), 437u);
  EXPECT_EQ(rec.texts.back(), "line 436");
  EXPECT_EQ(rec.reg.depth, 0);

  // Without this the second run would add its 600 texts to the 437 already kept.
  rec.texts.clear();
  // x=1001 occurs once, since the other commands use their own number, at most 599. The
  // replacement is the limit itself, which is allowed.
  size_t bad = macro.find("x=1001");
  macro.replace(bad, 6, "x=1000");
  Result all = rec.reg.RunText(macro);
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(all.message, "Ran 600 commands.");
  EXPECT_EQ(rec.texts.size(), 600u);
}

}  // namespace
}  // namespace qrl::cmd
