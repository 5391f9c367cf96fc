/*
 * Runs commands through a Registry and compares the exact sentences, recorded macro lines and
 * finish reports that come back, so rewording a message in the registry means changing it here
 * too. A fixture registers a small set of commands, with recording switched on, and its tests send
 * them text lines through RunLine or ready argument maps through Run. What a run did is then read
 * from shared state: the arguments the last handler noted, the reports, the recorded lines and the
 * nesting depth. Further tests add commands whose handlers call back into the registry, to check
 * nesting, self-removal and the depth limit. The last two use a registry of their own, for the
 * flags of a built command and for the order of calls around an undo step.
 */
#include "commands/registry.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_line.h"

namespace qrl::cmd {
namespace {

// Commands shaped like the program's own, with handlers that only note what
// they were given.
class RegistryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so commands added or removed in one test don't
  // reach the next. The order of the Add calls matters: a later test expects draw.line at position
  // 0 and draw.rect at position 2.
  void SetUp() override {
    // Flattens a report to one text, such as "draw.fill x=1 -> fail: draw.fill went wrong.". With
    // an empty message the text ends in "ok: ", trailing space included, and the tests compare
    // that exactly.
    reg.on_finished = [this](const std::string& line, const Result& r) {
      finished.push_back(line + " -> " + (r.ok ? "ok" : "fail") + ": " + r.message);
    };
    // Recording starts switched on, so a command that must not be recorded shows up as an unwanted
    // line instead of passing unnoticed.
    reg.recording = true;

    // Shared by draw.line and draw.pixel. The limits are inclusive: 255 passes and 256 is refused
    // with "colour should be 0 to 255".
    Param colour = MakeRequiredParam("colour", ParamType::WholeNumber, "Colour number.", 0, 255);
    // Left out by the caller, size reaches the handler as "1" but stays out of the recorded line,
    // because it counts as a default and not as given.
    Param size("size", ParamType::WholeNumber, "Thickness.", "1", false, 1, 64);
    Param pen = MakeParam("pen", ParamType::Choice, "Pen shape.", "round", false, kNoMin, kNoMax,
                          {"round", "square"});

    Command line;
    line.name = "draw.line";
    line.title = "Draw a line";
    // The declaration order shows in messages: an unknown name is answered with "it takes x0 y0 x1
    // y1 colour size pen", and of several missing parameters the first declared one is named.
    line.params = {MakeRequiredParam("x0", ParamType::WholeNumber, "Start, across."),
                   MakeRequiredParam("y0", ParamType::WholeNumber, "Start, down."),
                   MakeRequiredParam("x1", ParamType::WholeNumber, "End, across."),
                   MakeRequiredParam("y1", ParamType::WholeNumber, "End, down."),
                   colour, size, pen};
    line.handler = Note();
    reg.Add(line);

    Command pixel;
    pixel.name = "draw.pixel";
    pixel.title = "Plot a pixel";
    pixel.params = {MakeRequiredParam("x", ParamType::WholeNumber, "Across."),
                    MakeRequiredParam("y", ParamType::WholeNumber, "Down."), colour};
    pixel.handler = Note();
    reg.Add(pixel);

    Command rect;
    rect.name = "draw.rect";
    rect.title = "Draw a rectangle";
    rect.params = {MakeRequiredParam("x", ParamType::WholeNumber, "Left edge.")};
    // Reads pictureOpen at the moment of the run, so a test can open the picture after
    // registration. The clause starts in lower case because the refusal puts the title before it:
    // "Draw a rectangle: there's no picture open."
    rect.ready = [this] { return pictureOpen ? std::string() : "there's no picture open."; };
    rect.handler = Note();
    reg.Add(rect);

    Command fill;
    fill.name = "draw.fill";
    fill.title = "Flood fill";
    fill.params = {MakeRequiredParam("x", ParamType::WholeNumber, "Where, across.")};
    // The exception's own text must not reach the caller, who gets "draw.fill went wrong."
    // instead.
    fill.handler = [](const Args&) -> Result { throw std::runtime_error("stack empty"); };
    reg.Add(fill);

    Command big;
    big.name = "draw.huge";
    big.title = "Draw something huge";
    // Running out of memory gets a sentence of its own, which begins with the title where the one
    // for other exceptions begins with the name.
    big.handler = [](const Args&) -> Result { throw std::bad_alloc(); };
    reg.Add(big);

    Command add;
    add.name = "layer.add";
    add.title = "Add a layer";
    add.handler = Note();
    reg.Add(add);

    Command set;
    set.name = "palette.set";
    set.title = "Set a palette colour";
    set.params = {MakeRequiredParam("colour", ParamType::Colour, "The new colour.")};
    set.handler = Note();
    reg.Add(set);

    Command types;
    types.name = "test.types";
    types.title = "Every kind of parameter";
    // Only label is required, so "test.types label=x" is a complete call. The others have no
    // default, which lets the tests see what a handler gets for an omitted switch, number, path or
    // text.
    types.params = {
        Param("flag", ParamType::TrueOrFalse, "A switch."),
        Param("scale", ParamType::Number, "Bounded.", "", false, 0.25, 4),
        Param("amount", ParamType::Number, "Unbounded."),
        MakeRequiredParam("label", ParamType::Text, "Some words."),
        Param("file", ParamType::FilePath, "Somewhere."),
        Param("note", ParamType::Text, "Optional words."),
    };
    types.handler = Note();
    reg.Add(types);

    Command info;
    info.name = "info.picture";
    info.title = "About the picture";
    // Both switches are set by hand because this command isn't built with MakeCommand, which would
    // derive them from Flags::ChangesNothing.
    info.record = false;
    info.changes_nothing = true;
    info.handler = [](const Args&) { return Result::Ok("64 x 64, 16 colours"); };
    reg.Add(info);

    Command later;
    later.name = "plugin.later";
    later.title = "Not there yet";
    // Added without a handler on purpose: running it must give "plugin.later isn't ready yet." and
    // not call an empty std::function.
    reg.Add(later);
  }

  // Makes a handler that copies its checked arguments into seen and succeeds with an empty
  // message. The copy matters, since the tests look at the arguments after the run has ended.
  Handler Note() {
    return [this](const Args& a) {
      seen = a;
      return Result::Ok();
    };
  }

  Registry reg;
  // Holds the arguments of the last Note handler that ran. A refused call doesn't reach the
  // handler, so after one this still shows the earlier run.
  Args seen;
  // False at the start, so draw.rect is refused until a test sets it.
  bool pictureOpen = false;
  std::vector<std::string> finished;
};

// One row of the table below: the line to run, then the expected outcome, message and recording.
struct LineCase {
  const char* line;
  bool ok;
  const char* message;
  const char* recorded;  // the line a macro records; "" when nothing is recorded
};

// Drives one registry through a table, a row at a time, checking result, message, recording and
// nesting together. A new parsing or checking rule is best covered by adding a row.
TEST_F(RegistryTest, CommandLinesGiveTheirResults) {
  // Numbers are converted before they are judged. "0x1.8p1" is 1.5 times 2, so x becomes 3, and
  // "0x1p-99999" underflows to 0 and passes. For a whole number "inf" fails on the range while
  // "nan" fails as not whole, but a plain number parameter refuses "inf" as not a number. An
  // echoed value is quoted when it can't be read as the type and bare when it is merely out of
  // range.
  const LineCase cases[] = {
      // Given names only, in name order, values rewritten; defaults stay out.
      {"draw.line x0=1.0 y0=2 x1=5 y1=5 colour=3", true, "",
       "draw.line colour=3 x0=1 x1=5 y0=2 y1=5"},
      {"draw.line x0=1e3 y0=0x10 x1=-0 y1=+7 colour=3", true, "",
       "draw.line colour=3 x0=1000 x1=0 y0=16 y1=7"},
      {"draw.line x0=1 y0=2 x1=5 y1=5 colour=3 pen=Square size=64", true, "",
       "draw.line colour=3 pen=square size=64 x0=1 x1=5 y0=2 y1=5"},
      // Unknown names: the first in byte order, and before a missing one.
      {"draw.line x0=1 width=2 height=3", false,
       "draw.line has no \"height\" (it takes x0 y0 x1 y1 colour size pen)", ""},
      {"layer.add x=1", false, "layer.add has no \"x\" (it takes nothing)", ""},
      {"draw.pixel x=1 colour=3", false, "draw.pixel needs y (whole number).", ""},
      {"palette.set", false, "palette.set needs colour (colour (#RRGGBB)).", ""},
      // Whole numbers.
      {"draw.line x0=1 y0=2 x1=5 y1=5 colour=3 size=100", false,
       "draw.line: size should be 1 to 64 (it was 100).", ""},
      {"draw.line x0=1 y0=2 x1=5 y1=5 colour=3 size=0", false,
       "draw.line: size should be 1 to 64 (it was 0).", ""},
      {"draw.pixel x=2.5 y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"2.5\").", ""},
      {"draw.pixel x= y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"\").", ""},
      {"draw.pixel x=abc y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"abc\").", ""},
      {"draw.pixel x=12abc y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"12abc\").", ""},
      {"draw.pixel x=nan y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"nan\").", ""},
      {"draw.pixel x=inf y=0 colour=1", false,
       "draw.pixel: x should be -1000000000 to 1000000000 (it was inf).", ""},
      {"draw.pixel x=1,5 y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"1,5\").", ""},
      {"draw.pixel x=0 y=0 colour=256", false,
       "draw.pixel: colour should be 0 to 255 (it was 256).", ""},
      // Hexadecimal as strtod reads it: one sign only, before the 0x.
      {"draw.pixel x=0x1.8p1 y=-0x10 colour=0XA", true, "", "draw.pixel colour=10 x=3 y=-16"},
      {"draw.pixel x=-0x-3 y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"-0x-3\").", ""},
      {"draw.pixel x=0x-5 y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"0x-5\").", ""},
      {"draw.pixel x=0x+5 y=0 colour=1", false,
       "draw.pixel: x should be a whole number (it was \"0x+5\").", ""},
      {"draw.pixel x=0x y=0 colour=1", false, "draw.pixel: x should be a whole number (it was \"0x\").", ""},
      {"draw.pixel x=0x1p99999 y=0 colour=1", false,
       "draw.pixel: x should be -1000000000 to 1000000000 (it was 0x1p99999).", ""},
      {"draw.pixel x=-0x1p99999 y=0 colour=1", false,
       "draw.pixel: x should be -1000000000 to 1000000000 (it was -0x1p99999).", ""},
      {"draw.pixel x=0x1p-99999 y=0 colour=1", true, "", "draw.pixel colour=1 x=0 y=0"},
      // Choices.
      {"draw.line x0=1 y0=2 x1=5 y1=5 colour=3 pen=hex", false,
       "draw.line: pen should be one of round, square (it was \"hex\").", ""},
      // Colours.
      {"palette.set colour=#ff8800", true, "", "palette.set colour=\"#FF8800\""},
      {"palette.set colour=ff8800", true, "", "palette.set colour=\"#FF8800\""},
      {"palette.set colour=FF8800", true, "", "palette.set colour=\"#FF8800\""},
      {"palette.set colour=##ff8800", false,
       "palette.set: colour should be a colour like #FF8800 (it was \"##ff8800\").", ""},
      {"palette.set colour=#ff880", false,
       "palette.set: colour should be a colour like #FF8800 (it was \"#ff880\").", ""},
      {"palette.set colour=\" ff8800\"", false,
       "palette.set: colour should be a colour like #FF8800 (it was \" ff8800\").", ""},
      // True or false, numbers and texts.
      {"test.types label=a flag=YES", true, "", "test.types flag=true label=a"},
      {"test.types label=a flag=Off", true, "", "test.types flag=false label=a"},
      {"test.types label=a flag=", false,
       "test.types: flag should be true or false (it was \"\").", ""},
      {"test.types label=a flag=maybe", false,
       "test.types: flag should be true or false (it was \"maybe\").", ""},
      {"test.types label=a amount=0.123456789", true, "", "test.types amount=0.123457 label=a"},
      {"test.types label=a amount=1234567", true, "", "test.types amount=1234567 label=a"},
      {"test.types label=a scale=0.25", true, "", "test.types label=a scale=0.25"},
      {"test.types label=a scale=5", false, "test.types: scale should be 0.25 to 4 (it was 5).",
       ""},
      {"test.types label=a amount=inf", false,
       "test.types: amount should be a number (it was \"inf\").", ""},
      {"test.types label=a amount=", false,
       "test.types: amount should be a number (it was \"\").", ""},
      {"test.types label=", false, "test.types: label can't be empty.", ""},
      {"test.types label=x file= note=", true, "", "test.types file=\"\" label=x note=\"\""},
      // Refusals before the handler.
      {"layer.ad", false, "There's no command \"layer.ad\".", ""},
      {"draw.rect x=1", false, "Draw a rectangle: there's no picture open.", ""},
      // After the handler.
      {"draw.fill x=1", false, "draw.fill went wrong.", ""},
      {"draw.huge", false, "Draw something huge needed more memory than there is free, so it stopped.", ""},
      {"plugin.later", false, "plugin.later isn't ready yet.", ""},
      {"info.picture", true, "64 x 64, 16 colours", ""},
      // Lines that hold no call, and malformed lines.
      {"   ", true, "", ""},
      {"  # a note", true, "", ""},
      {"Layer.Add", false, "\"Layer.Add\" isn't a command name (they're like layer.add).", ""},
      {"layer.add top", false, "Expected name=value after layer.add (at \"top\").", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The rows share one registry, so lines recorded by the row before have to go first.
    reg.recorded.clear();
    Result r = reg.RunLine(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    std::vector<std::string> want;
    // An empty text in the row leaves want empty, so the comparison then demands that nothing was
    // recorded; otherwise exactly one line must be there.
    if (*c.recorded) want.push_back(c.recorded);
    EXPECT_EQ(reg.recorded, want);
    // Also holds for the rows whose handlers throw: a level left counted would bring later runs
    // closer to kMaxDepth.
    EXPECT_EQ(reg.depth, 0);
  }
}

TEST_F(RegistryTest, EchoedValuesAreCutAndShowControlBytesEscaped) {
  // 1 << 20 is 1048576 bytes, long enough that echoing the value whole would swamp a status line
  // or console.
  const std::string huge(1 << 20, 'a');
  // The limit is 100 bytes of the value, followed by three dots. In the row with 1 and 200 zeros
  // the digit 1 counts too, so 99 zeros remain.
  const std::string cut = std::string(100, 'a') + "...";
  // The rows cover the registry's own messages and the line parser's, as both echo what the caller
  // typed. Control bytes come out as visible escapes, so the escape byte 0x1B shows as \x1B and
  // can't steer a terminal.
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {huge, "There's no command \"" + cut + "\"."},
      {"draw.pixel x=" + huge + " y=0 colour=1", "draw.pixel: x should be a whole number (it was \"" + cut + "\")."},
      {"draw.pixel x=1" + std::string(200, '0') + " y=0 colour=1",
       "draw.pixel: x should be -1000000000 to 1000000000 (it was 1" + std::string(99, '0') + "...)."},
      {"draw.pixel " + huge + "=1", "draw.pixel has no \"" + cut + "\" (it takes x y colour)"},
      {"draw.line pen=\"\x1b[2J\x07\t\r\x7f\" x0=0 y0=0 x1=1 y1=1 colour=1",
       "draw.line: pen should be one of round, square (it was \"\\x1B[2J\\x07\\t\\r\\x7F\")."},
      {"Layer\x1b.Add", "\"Layer\\x1B.Add\" isn't a command name (they're like layer.add)."},
      {"layer.add " + huge, "Expected name=value after layer.add (at \"" + cut + "\")."},
      {huge + " x", "Expected name=value after " + cut + " (at \"x\")."},
      {"layer.add " + huge + "=\"x", "The quotes after " + cut + "= aren't closed."},
      {"layer.add " + huge + "=1 " + huge + "=2", cut + " is given twice."},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters because several of these lines are a megabyte or more, and a failure
    // would print them in full.
    SCOPED_TRACE(c.line.substr(0, 60));
    EXPECT_EQ(reg.RunLine(c.line).message, c.message);
  }
  // A NUL byte and a new line in a value, and a character never cut in half.
  EXPECT_EQ(reg.Run("draw.pixel", {{"x", std::string("1\0\n", 3)}, {"y", "0"}, {"colour", "1"}}).message,
            "draw.pixel: x should be a whole number (it was \"1\\x00\\n\").");
  // The two-byte character begins at byte 100, so a plain cut after 100 bytes would split it. It
  // is kept whole, giving 101 bytes before the dots.
  EXPECT_EQ(EchoValue(std::string(99, 'a') + "\xC3\xA9" + "tail"), std::string(99, 'a') + "\xC3\xA9...");
  // A value of exactly 100 bytes is at the limit and gets no dots.
  EXPECT_EQ(EchoValue(std::string(100, 'a')), std::string(100, 'a'));
}

TEST_F(RegistryTest, HandlerSeesEveryParameterCheckedAndCompleted) {
  ASSERT_TRUE(reg.RunLine("draw.line x0=1.0 y0=2 x1=5 y1=5 colour=3").ok);
  EXPECT_EQ(seen.Text("x0"), "1");
  EXPECT_EQ(seen.Text("size"), "1");
  EXPECT_EQ(seen.Text("pen"), "round");
  // Five given arguments plus the defaults of size and pen: a handler finds an entry for each of
  // the seven declared parameters.
  EXPECT_EQ(seen.values.size(), 7u);
  // The names follow the declaration, unlike the recorded line, which sorts them by name and puts
  // colour first.
  EXPECT_EQ(seen.given, (std::vector<std::string>{"x0", "y0", "x1", "y1", "colour"}));
  EXPECT_TRUE(seen.Given("colour"));
  EXPECT_FALSE(seen.Given("size"));
  EXPECT_EQ(seen.Int("x1"), 5);
  // Asking for an undeclared name is no error: Int gives 0 and Text an empty text, so a misspelt
  // name in a handler goes unnoticed.
  EXPECT_EQ(seen.Int("nothing"), 0);
  EXPECT_EQ(seen.Text("nothing"), "");

  // An optional parameter without default: true or false becomes "false",
  // anything else stays empty and unchecked.
  ASSERT_TRUE(reg.RunLine("test.types label=x").ok);
  EXPECT_EQ(seen.Text("flag"), "false");
  EXPECT_FALSE(seen.Bool("flag"));
  // Uses at, which throws for a missing key, to show that the entry exists and is empty.
  EXPECT_EQ(seen.values.at("scale"), "");
  // 0 lies outside the declared 0.25 to 4, because an empty default isn't checked. A handler that
  // needs the range must first ask Given or look for the empty text.
  EXPECT_EQ(seen.Number("scale"), 0.0);
  ASSERT_TRUE(reg.RunLine("test.types label=x flag=on scale=2.5").ok);
  EXPECT_TRUE(seen.Bool("flag"));
  EXPECT_EQ(seen.Number("scale"), 2.5);
}

TEST_F(RegistryTest, ArgsReadersReadLikeTheCFunctions) {
  Args a;
  // Filled by hand, without CheckArgs, since checked values wouldn't contain trailing letters or
  // leading spaces.
  a.values = {{"big", "99999999999"}, {"neg", "-42abc"}, {"pad", "  +7"}, {"real", "2.5e1x"},
              {"yes", "TRUE"}};
  // 99999999999 doesn't fit in 32 bits and is clamped to the largest value, not wrapped round.
  EXPECT_EQ(a.Int("big"), 2147483647);
  EXPECT_EQ(a.Int("neg"), -42);
  EXPECT_EQ(a.Int("pad"), 7);
  // The same text read two ways: Int stops at the full stop and gives 2, while Number takes in the
  // exponent, 2.5 times 10, and stops at the x.
  EXPECT_EQ(a.Int("real"), 2);
  EXPECT_EQ(a.Number("real"), 25.0);
  EXPECT_FALSE(a.Bool("yes"));  // only the checked spelling counts
}

TEST_F(RegistryTest, RefusalsLeaveNoTraceButAFailedRunIsReported) {
  reg.recorded.clear();
  // Three refusals at different stages: the ready check, a missing argument, and an unknown name.
  // None gets as far as a handler, so none may be reported.
  EXPECT_FALSE(reg.Run("draw.rect", {{"x", "1"}}).ok);
  EXPECT_FALSE(reg.Run("draw.pixel", {{"x", "1"}}).ok);
  EXPECT_FALSE(reg.Run("no.such", {}).ok);
  EXPECT_TRUE(finished.empty());

  // The handler ran and failed: reported, not recorded.
  EXPECT_FALSE(reg.Run("draw.fill", {{"x", "1.0"}}).ok);
  ASSERT_EQ(finished.size(), 1u);
  // The report shows the checked value, so the "1.0" that was passed in appears as x=1.
  EXPECT_EQ(finished[0], "draw.fill x=1 -> fail: draw.fill went wrong.");
  EXPECT_EQ(reg.depth, 0);

  // After a throw the next outermost call is recorded and reported as usual.
  pictureOpen = true;
  EXPECT_TRUE(reg.Run("draw.rect", {{"x", "4"}}).ok);
  EXPECT_EQ(reg.recorded, (std::vector<std::string>{"draw.rect x=4"}));
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[1], "draw.rect x=4 -> ok: ");

  // A reading command is reported but never recorded; nothing is recorded
  // while recording is off.
  EXPECT_TRUE(reg.Run("info.picture", {}).ok);
  reg.recording = false;
  EXPECT_TRUE(reg.Run("layer.add", {}).ok);
  // Still the single draw.rect line: info.picture doesn't record, and layer.add ran with recording
  // off.
  EXPECT_EQ(reg.recorded.size(), 1u);
  // Reporting doesn't depend on recording. The four are draw.fill, draw.rect, info.picture and
  // layer.add.
  EXPECT_EQ(finished.size(), 4u);
}

TEST_F(RegistryTest, NestedRunsAreNeitherRecordedNorReported) {
  Command outer;
  outer.name = "test.outer";
  outer.title = "Outer";
  outer.handler = [this](const Args&) {
    // The outermost run counts as level 1 while its handler is working.
    EXPECT_EQ(reg.depth, 1);
    // On its own this call would be recorded. Inside another command it must not be, or replaying
    // the macro would add the layer twice: once through test.outer and once by its own line.
    Result inner = reg.RunLine("layer.add");
    EXPECT_TRUE(inner.ok);
    return reg.RunLine("draw.pixel x=1 y=1 colour=1");
  };
  reg.Add(outer);
  reg.recorded.clear();
  EXPECT_TRUE(reg.RunLine("test.outer").ok);
  EXPECT_EQ(reg.recorded, (std::vector<std::string>{"test.outer"}));
  EXPECT_EQ(finished, (std::vector<std::string>{"test.outer -> ok: "}));
}

TEST_F(RegistryTest, AddReplacesInPlaceAndRemoveKeepsTheOrder) {
  size_t count = reg.commands.size();
  Command other;
  other.name = "draw.line";
  other.title = "Another line";
  EXPECT_TRUE(reg.replaced.empty());
  reg.Add(other);
  EXPECT_EQ(reg.commands.size(), count);
  EXPECT_EQ(reg.replaced, std::vector<std::string>{"draw.line"});  // a name registered twice shows
  // draw.line was registered first, so its replacement must stand at position 0 and not at the
  // end.
  EXPECT_EQ(reg.commands[0].title, "Another line");
  EXPECT_EQ(reg.Find("draw.line")->title, "Another line");

  std::vector<std::string> before;
  for (const Command& c : reg.commands) before.push_back(c.name);
  EXPECT_TRUE(reg.Remove("draw.rect"));
  EXPECT_FALSE(reg.Remove("draw.rect"));
  // Position 2 is draw.rect, after draw.line and draw.pixel. The copy of the names then gives the
  // order the registry must have kept.
  before.erase(before.begin() + 2);
  ASSERT_EQ(reg.commands.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(reg.commands[i].name, before[i]);
    ASSERT_NE(reg.Find(before[i]), nullptr);
    // Compares addresses, not just names: after a removal the index must point to the new place of
    // each command that moved up. An index left as it was would find the neighbour instead.
    EXPECT_EQ(reg.Find(before[i]), &reg.commands[i]);
  }
  EXPECT_EQ(reg.Find("draw.rect"), nullptr);
  EXPECT_EQ(reg.Find("DRAW.LINE"), nullptr);
}

TEST_F(RegistryTest, ACommandMayRemoveItselfWhileItRuns) {
  Command once;
  once.name = "plugin.once";
  once.title = "Once";
  // Removes the entry it was started from and then adds 50 more, so neither the running handler
  // nor what Run needs afterwards may live in the commands list. A reference kept into that list
  // would dangle here.
  once.handler = [this](const Args&) {
    reg.Remove("plugin.once");
    for (int i = 0; i < 50; ++i) {  // move the list's storage
      Command c;
      c.name = "plugin.filler" + std::to_string(i);
      reg.Add(c);
    }
    return Result::Ok("gone");
  };
  reg.Add(once);
  reg.recorded.clear();
  Result r = reg.Run("plugin.once", {});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "gone");
  // The run is still recorded although the command is gone, so its name and record switch must
  // outlast the removal.
  EXPECT_EQ(reg.recorded, (std::vector<std::string>{"plugin.once"}));
  EXPECT_EQ(reg.Find("plugin.once"), nullptr);
}

TEST_F(RegistryTest, ParamTypeWordsAndColours) {
  EXPECT_EQ(ParamTypeName(ParamType::WholeNumber), "whole number");
  EXPECT_EQ(ParamTypeName(ParamType::Number), "number");
  EXPECT_EQ(ParamTypeName(ParamType::TrueOrFalse), "true or false");
  EXPECT_EQ(ParamTypeName(ParamType::Text), "text");
  EXPECT_EQ(ParamTypeName(ParamType::Choice), "choice");
  EXPECT_EQ(ParamTypeName(ParamType::Colour), "colour (#RRGGBB)");
  EXPECT_EQ(ParamTypeName(ParamType::FilePath), "file path");
  // 7 is one past the last enumerator, FilePath at 6. The enumeration has a fixed underlying type,
  // so the cast itself is well defined.
  EXPECT_EQ(ParamTypeName(static_cast<ParamType>(7)), "");

  uint8_t rgb[3] = {1, 2, 3};
  EXPECT_TRUE(ParseColour("#Ff8801", rgb));
  EXPECT_EQ(rgb[0], 0xFF);
  EXPECT_EQ(rgb[1], 0x88);
  EXPECT_EQ(rgb[2], 0x01);
  // Near misses: no digits, five, seven, a letter beyond f, a trailing space and a doubled "#".
  for (const char* bad : {"", "#", "ff880", "ff88001", "#ff880g", "ff8800 ", "##ff8800"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseColour(bad, rgb));
  }
  EXPECT_EQ(FormatG6(0.5), "0.5");
  EXPECT_EQ(FormatG6(1), "1");
  // Whole numbers whole: a range's limit is never rounded to another number.
  EXPECT_EQ(FormatG6(1000000), "1000000");
  EXPECT_EQ(FormatG6(1048575), "1048575");
  EXPECT_EQ(FormatG6(-1e9), "-1000000000");
  // The half makes it not a whole number, so it falls back to six significant digits; 1234567
  // without the half would be written in full.
  EXPECT_EQ(FormatG6(1234567.5), "1.23457e+06");
  // Has no fraction either, yet stays in exponent form instead of being spelt out in 301 digits.
  EXPECT_EQ(FormatG6(1e300), "1e+300");
}

TEST_F(RegistryTest, CheckArgsStandsAlone) {
  // Points into reg.commands, so it holds only as long as nothing is added or removed.
  const Command* line = reg.Find("draw.line");
  Args out;
  // A leftover from an earlier use of the same Args: CheckArgs has to empty it, or a handler could
  // see arguments that nobody gave.
  out.values["stale"] = "x";
  std::string error;
  EXPECT_TRUE(Registry::CheckArgs(
      *line, {{"x0", "1"}, {"y0", "2"}, {"x1", "3"}, {"y1", "4"}, {"colour", "5"}}, out, error));
  EXPECT_EQ(out.values.count("stale"), 0u);
  EXPECT_EQ(out.values.at("pen"), "round");
  EXPECT_FALSE(Registry::CheckArgs(*line, {{"x0", "1"}}, out, error));
  // y0, x1, y1 and colour are all missing; the message names the first of them in declaration
  // order.
  EXPECT_EQ(error, "draw.line needs y0 (whole number).");
}

// A macro command that plays a macro text through the registry, as the
// application's macro commands do.
Command PlayCommand(Registry& reg, const std::string& text) {
  Command play;
  play.name = "macro.play";
  play.title = "Play a macro";
  play.params = {Param("times", ParamType::WholeNumber, "How often.", "1", false, 1, 100)};
  // Takes the text by copy but the registry by reference, so the registry must outlive the
  // command.
  play.handler = [&reg, text](const Args& a) {
    Result r = Result::Ok();
    // Stops at the first failed round and returns that result. This is also what ends the
    // self-playing macro: without the r.ok test, each level would go on with its remaining rounds.
    for (int i = 0; i < a.Int("times") && r.ok; ++i) r = reg.RunText(text);
    return r;
  };
  return play;
}

TEST_F(RegistryTest, AMacroThatPlaysItselfStopsWithASentence) {
  reg.Add(PlayCommand(reg, "# plays itself\nmacro.play\n"));
  reg.recorded.clear();
  Result r = reg.RunLine("macro.play");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message,
            "Line 2: Play a macro: commands are nested more than 32 deep, so this one was "
            "stopped (a macro or script may be running itself).");
  EXPECT_EQ(reg.depth, 0);
  EXPECT_TRUE(reg.recorded.empty());
  // One report for the whole pile of nested runs, made by the outermost.
  EXPECT_EQ(finished, (std::vector<std::string>{"macro.play -> fail: " + r.message}));

  // The registry is whole afterwards, and a later failure deep in macros is
  // told as usual.
  EXPECT_TRUE(reg.RunLine("layer.add").ok);
  EXPECT_EQ(reg.recorded, (std::vector<std::string>{"layer.add"}));
  // Checks that the special handling of the depth refusal is over: an ordinary failure gets its
  // own line number and message again.
  Result plain = reg.RunText("layer.add\nlayer.ad");
  EXPECT_EQ(plain.message, "Line 2: There's no command \"layer.ad\".");
}

TEST_F(RegistryTest, DeepButFiniteNestingRuns) {
  // Each level of a macro played by a macro costs two: the command and its text.
  int levels = 0;
  Command deeper;
  deeper.name = "test.deeper";
  deeper.title = "Deeper";
  deeper.handler = [&](const Args&) {
    ++levels;
    // The handler runs at depths 1, 3, 5 and so on. At 31 it stops, because one more macro and its
    // command would need depth 33, past the limit of 32.
    if (reg.depth >= Registry::kMaxDepth - 2) return Result::Ok();
    return reg.RunText("test.deeper");
  };
  reg.Add(deeper);
  Result r = reg.RunLine("test.deeper");
  EXPECT_TRUE(r.ok) << r.message;
  // The odd depths from 1 to 31 make 16 levels, half of kMaxDepth.
  EXPECT_EQ(levels, Registry::kMaxDepth / 2);
  EXPECT_EQ(reg.depth, 0);
}

TEST_F(RegistryTest, DirectSelfCallsStopAtTheLimit) {
  int calls = 0;
  Command self;
  self.name = "test.self";
  // With no title to show, the refusal below has to begin with the command's name.
  self.title = "";
  self.handler = [&](const Args&) {
    ++calls;
    return reg.Run("test.self", {});
  };
  reg.Add(self);
  Result r = reg.Run("test.self", {});
  EXPECT_FALSE(r.ok);
  // Here a level costs one, with no macro text in between: 32 handlers run, and the 33rd call is
  // refused before its handler.
  EXPECT_EQ(calls, Registry::kMaxDepth);
  EXPECT_EQ(r.message,
            "test.self: commands are nested more than 32 deep, so this one was stopped (a "
            "macro or script may be running itself).");
  EXPECT_EQ(reg.depth, 0);
}

// Every command is built by MakeCommand: its flags give the two switches the
// registry and the tool descriptions read.
TEST(MakeCommand, FlagsGiveRecordAndChangesNothing) {
  struct Case {
    Flags flags;
    bool record, changesNothing;
  };
  for (const Case& c : {Case{Flags::Recorded, true, false}, Case{Flags::ChangesNothing, false, true},
                        Case{Flags::Neither, false, false}}) {
    SCOPED_TRACE(int(c.flags));
    const Command command = MakeCommand("test.made", "Made", "Help.", {Param("n", ParamType::WholeNumber, "N.")},
                                        [](const Args&) { return Result::Ok("ran"); }, {}, c.flags);
    EXPECT_EQ(command.record, c.record);
    EXPECT_EQ(command.changes_nothing, c.changesNothing);
  }
  Registry reg;
  // Leaves out the flags to reach their default, and gives a ready check that always refuses, so
  // the handler's "ran" must not appear.
  reg.Add(MakeCommand("test.made", "Made", "Help.", {}, [](const Args&) { return Result::Ok("ran"); },
                      [] { return std::string("not now."); }));
  EXPECT_TRUE(reg.Find("test.made")->record);  // recorded unless told otherwise
  EXPECT_EQ(reg.Run("test.made", {}).message, "Made: not now.");
}

// A command that names what it changes gets its undo step from the
// registry's hook: kept before the handler under the step's name (the
// command's own for the arguments, else its title), finished after it with
// the result; a refusal before the handler keeps nothing, and a flagged
// command run inside another's handler leaves the step to the outer one.
TEST(UndoByTheRegistry, AFlaggedCommandsStepIsKeptAroundItsHandler) {
  Registry reg;
  // Hook and handlers write into the same list, so their order relative to one another can be
  // compared.
  std::vector<std::string> trace;
  reg.undo_steps = [&trace](const Command& command, const std::string& label,
                            const std::string& key) -> Registry::UndoFinish {
    trace.push_back("keep " + command.name + " as " + label + (key.empty() ? "" : " merging by " + key));
    // Keeps its own copy of the label, since the reference passed to the hook needn't be valid any
    // more when the handler has finished.
    return [&trace, label](const Result& result) {
      trace.push_back((result.ok ? "finish " : "finish refused ") + label);
    };
  };
  bool ready = true;
  Command paint = MakeCommand("test.paint", "Paint", "Paints.", {Param("n", ParamType::WholeNumber, "How much.", "1")},
                              [&](const Args& a) {
                                trace.push_back("body");
                                // n=0 passes the argument check and fails in the handler, so the
                                // step has already been kept and must be finished with the failed
                                // result.
                                return a.Int("n") > 0 ? Result::Ok() : Result::Fail("Nothing to paint.");
                              },
                              [&ready] { return ready ? std::string() : std::string("not now."); });
  paint.changes = UndoScope::Document;
  // For n=2 the step is called "Paint twice"; for n=1 the empty text makes the registry fall back
  // to the title, "Paint".
  paint.undo_label = [](const Args& a) { return a.Int("n") > 1 ? std::string("Paint twice") : std::string(); };
  reg.Add(paint);
  Command plain = MakeCommand("test.plain", "Plain", "Keeps its own steps.", {}, [&](const Args&) {
    trace.push_back("plain body");
    return Result::Ok();
  });
  reg.Add(plain);
  Command both = MakeCommand("test.both", "Both", "Paints twice inside.", {}, [&](const Args&) {
    trace.push_back("both body");
    // Both inner calls would make steps if run alone. Inside this flagged command their handlers
    // run but the hook isn't called, so one undo takes back the whole.
    reg.RunLine("test.paint");
    reg.RunLine("test.paint n=2");
    return Result::Ok();
  });
  both.changes = UndoScope::Document;
  reg.Add(both);
  // A step's merge key comes from the arguments: the same key, the same step.
  Command nudge = MakeCommand("test.nudge", "Nudge", "Moves a thing.", {Param("id", ParamType::WholeNumber, "Which.", "1")},
                              [&](const Args&) {
                                trace.push_back("body");
                                return Result::Ok();
                              });
  nudge.changes = UndoScope::Selection;
  // With id=7 the key is "nudge:7", so nudging another id gives a different key and the steps stay
  // apart.
  nudge.undo_merge = [](const Args& a) { return "nudge:" + std::to_string(a.Int("id")); };
  reg.Add(nudge);

  struct Case {
    const char* line;
    std::vector<std::string> trace;
  } cases[] = {
      {"test.paint", {"keep test.paint as Paint", "body", "finish Paint"}},
      {"test.paint n=2", {"keep test.paint as Paint twice", "body", "finish Paint twice"}},
      {"test.paint n=0", {"keep test.paint as Paint", "body", "finish refused Paint"}},
      {"test.paint n=x", {}},  // a bad argument: refused before anything is kept
      {"test.plain", {"plain body"}},
      {"test.both", {"keep test.both as Both", "both body", "body", "body", "finish Both"}},
      {"test.nudge id=7", {"keep test.nudge as Nudge merging by nudge:7", "body", "finish Nudge"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The list is shared by the rows and by the checks after them, so each starts from an empty
    // one.
    trace.clear();
    reg.RunLine(c.line);
    EXPECT_EQ(trace, c.trace);
  }
  // A ready check that refuses keeps nothing either.
  ready = false;
  trace.clear();
  EXPECT_EQ(reg.RunLine("test.paint").message, "Paint: not now.");
  EXPECT_TRUE(trace.empty());
  // In a macro, each flagged line keeps its own step.
  ready = true;
  trace.clear();
  // RunText is no flagged command itself, so it opens no outer step, and the two paint lines stay
  // separately undoable.
  EXPECT_TRUE(reg.RunText("test.paint\ntest.plain\ntest.paint n=2\n").ok);
  EXPECT_EQ(trace, (std::vector<std::string>{"keep test.paint as Paint", "body", "finish Paint", "plain body",
                                             "keep test.paint as Paint twice", "body", "finish Paint twice"}));
}

}  // namespace
}  // namespace qrl::cmd
