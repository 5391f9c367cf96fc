// The scripting reference's own rules: numbers, cells, headings, facts,
// settings rows, group order, the filters table, answers and the globals
// left out, on a small registry made for each case.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "script/script_engine.h"
#include "script/script_reference.h"

namespace qrl {
namespace {

using cmd::MakeCommand;
using cmd::Param;
using cmd::ParamType;

// Plain substring search, so a match says nothing of where it sits; checks on order or neighbours
// need one long part or find() positions.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ScriptReference, NumbersCellsAndNames) {
  // The rows sit at the edges of the two formats: 999 is the largest whole number without a comma,
  // -1000 keeps its sign apart from the grouping, and 1e15 is the first value past the comma
  // range, so "%g" gives "1e+15". With "%g", 1234567 would come out as "1.23457e+06".
  const std::pair<double, const char*> numbers[] = {
      {1234567, "1,234,567"}, {-1000, "-1,000"}, {999, "999"}, {0, "0"}, {0.5, "0.5"}, {1e15, "1e+15"}, {-2.25, "-2.25"}};
  for (const auto& [value, text] : numbers) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReferenceNumber(value), text);
  }
  // A raw "|" would end the cell and a raw line feed the whole row, so both must be replaced.
  EXPECT_EQ(MarkdownCell("a | b\nc"), "a \\| b<br>c");
  EXPECT_EQ(AiToolName("layer.merge_down"), "layer_merge_down");
  // Wrapped in std::string because EXPECT_EQ on two char pointers would compare addresses, not
  // characters.
  EXPECT_EQ(std::string(DefaultReferenceFileName()), "quorel_luau_reference.md");
  const ScriptNameIndex names = {{"", {"print", "require"}}};
  EXPECT_TRUE(HasMember(names, "", "require"));
  EXPECT_FALSE(HasMember(names, "", "io"));
  EXPECT_FALSE(HasMember(names, "math", "abs"));
}

TEST(ScriptReference, CommandsByGroupWithTheirFactsAndSettings) {
  cmd::Registry registry;
  auto ok = [](const cmd::Args&) { return cmd::Result::Ok(); };
  // Registered first yet expected last, while aardvark comes last here and is expected before it,
  // so the order checks below can't pass on registration order.
  registry.Add(MakeCommand("plugin.stars_scatter", "Scatter", "A plugin's.", {}, ok));
  // Flags::Neither still counts as changing things in the facts line; only ChangesNothing, as on
  // the next command, makes it a question.
  registry.Add(MakeCommand("info.quiet", "Quiet", "Asks.", {}, ok, nullptr, cmd::Flags::Neither));
  registry.Add(MakeCommand("info.asks", "Asks", "Only reads.", {}, ok, nullptr, cmd::Flags::ChangesNothing));
  // Each setting covers one form of the range cell. Limits of -1e9 and 1e9 count as open: x has
  // both and gets an empty cell, n runs "0 to ...", mix "... to 0.5", and size shows both ends.
  // pen lists its choices instead.
  registry.Add(MakeCommand(
      "draw.thing", "Draw a thing", "Draws.",
      {cmd::MakeRequiredParam("x", ParamType::WholeNumber, "Across | left\nfrom 0.", -1e9, 1e9),
       Param("n", ParamType::WholeNumber, "Count.", "3", false, 0, 1e9),
       Param("size", ParamType::WholeNumber, "Size.", "", false, 1, 16384),
       Param("mix", ParamType::Number, "Mix.", "0.25", false, -1e9, 0.5),
       cmd::MakeParam("pen", ParamType::Choice, "Pen.", "round", false, cmd::kNoMin, cmd::kNoMax, {"round", "square"})},
      ok));
  registry.Add(MakeCommand("filter.apply", "Apply a filter", "Filters.",
                           {cmd::MakeRequiredParam("name", ParamType::Text, "Which.")}, ok));
  registry.Add(MakeCommand("aardvark.dig", "Dig", "Digs.", {}, ok));

  // Each line of the filters answer is split at its colon into name and settings; the line without
  // one must give no row. info.filters is not registered here, so the table depends on the answer
  // and not on a command of that name.
  ExampleAnswers answers = {{"info.asks", "one\ntwo"}, {"info.filters", "Blur: a = radius.\nno colon here\nInvert: none."}};
  const std::string text = WriteReferenceMarkdown(registry, {}, "9.9", answers);
  EXPECT_TRUE(Has(text, "Written by Quorel 9.9 from"));

  // Known groups first in their order, then the others by name, with no
  // description of their own.
  const size_t draw = text.find("### draw\n"), filter = text.find("### filter\n"), info = text.find("### info\n"),
               aardvark = text.find("### aardvark\n"), plugin = text.find("### plugin\n");
  // npos is the largest size_t, so once plugin is found, the chain of "less than" checks below
  // also proves that the other four headings were found.
  ASSERT_NE(plugin, std::string::npos);
  EXPECT_LT(draw, filter);
  EXPECT_LT(filter, info);
  EXPECT_LT(info, aardvark);
  EXPECT_LT(aardvark, plugin);
  EXPECT_EQ(text.find("### palette\n"), std::string::npos);  // a group without commands is left out
  EXPECT_TRUE(Has(text, "### plugin\n\n#### `qrl.plugin.stars_scatter()` - Scatter\n\nA plugin's.\n\n"));
  EXPECT_TRUE(Has(text, "### info\n\nQuestions: they change nothing and answer as text.\n\n"));

  EXPECT_TRUE(Has(text, "#### `qrl.info.quiet()` - Quiet\n\nAsks.\n\n*Changes things (one undo step). Not written "
                        "into recorded macros. By name: `\"info.quiet\"`. For AI: `info_quiet`.*\n\nNo settings.\n\n"));
  EXPECT_TRUE(Has(text, "*A question: changes nothing. Not written into recorded macros. By name: `\"info.asks\"`. "
                        "For AI: `info_asks`.*"));
  // Inside the fence the answer keeps its line feed, where a table cell would turn it into "<br>".
  EXPECT_TRUE(Has(text, "For example, it answered:\n\n```text\none\ntwo\n```\n\n"));

  EXPECT_TRUE(Has(text, "#### `qrl.draw.thing{ }` - Draw a thing\n"));
  // Heading, rows and closing blank line are one string, so an extra, missing or reordered row
  // fails too.
  EXPECT_TRUE(Has(text, "| Setting | Type | Needed / default | Range or choices | What it is |\n"
                        "| --- | --- | --- | --- | --- |\n"
                        "| `x` | whole number | *needed* |  | Across \\| left<br>from 0. |\n"
                        "| `n` | whole number | `3` | 0 to ... | Count. |\n"
                        "| `size` | whole number | - | 1 to 16,384 | Size. |\n"
                        "| `mix` | number | `0.25` | ... to 0.5 | Mix. |\n"
                        "| `pen` | choice | `round` | `round`, `square` | Pen. |\n\n"))
      << text;
  EXPECT_TRUE(Has(text, "What each filter's settings mean:\n\n| Filter (`name`) | Its settings |\n| --- | --- |\n"
                        "| `Blur` | a = radius. |\n| `Invert` | none. |\n\n"));

  // Without an answer for info.filters there is no filter table.
  answers.erase("info.filters");
  EXPECT_FALSE(Has(WriteReferenceMarkdown(registry, {}, "9.9", answers), "What each filter's settings mean"));
}

TEST(ScriptReference, LibrariesGlobalsAndWhatIsLeftOut) {
  cmd::Registry registry;
  // math and string are globals with entries of their own, so they get library lines and stay out
  // of the built-in list. _G has an entry too but stays built in, qrl appears in neither, and os
  // gets its line without being among the globals.
  const ScriptNameIndex names = {{"", {"_G", "math", "print", "qrl", "require", "string"}},
                                 {"_G", {"x"}},
                                 {"math", {"abs", "floor"}},
                                 {"os", {"clock"}},
                                 {"qrl", {"width"}},
                                 {"qrl.draw", {"rect"}},
                                 {"string", {"len"}}};
  const std::string text = WriteReferenceMarkdown(registry, names, "1", {});
  EXPECT_TRUE(Has(text, "- **math**: `abs`, `floor`\n- **os** (no files, programs or environment: only the time): "
                        "`clock`\n- **string**: `len`\n- **Built in (globals):** `_G`, `print`, `require`\n\n"))
      << text;
  // Left without the closing asterisks so that it catches both qrl and qrl.draw.
  EXPECT_FALSE(Has(text, "- **qrl"));
  EXPECT_TRUE(Has(text, "- **Not there:** `io`, `load`, `loadstring`, `dofile`, `loadfile`, `getfenv`, `setfenv`, "
                        "`module`, `package`, `collectgarbage`, `newproxy`.\n"));
  // The total is taken from LuauFlags(), so a longer list needs no edit here, but every flag must
  // be on in the test process: with five flags the text must say "5 of 5 on."
  const std::string flags = std::to_string(LuauFlags().size());
  EXPECT_TRUE(Has(text, flags + " of " + flags + " on.\n"));
  // Every example once under its group, map examples marked, no blank line
  // before a closing fence, and the document ends with one blank line.
  EXPECT_TRUE(Has(text, "### Tile maps\n\n#### About the map (needs a map)\n\n```lua\n-- "));
  // An opening fence has its language right after the backticks, so this pattern can only match a
  // closing one.
  EXPECT_FALSE(Has(text, "\n\n```\n"));
  // The 6 is the length of the expected ending: a line feed, three backticks and two line feeds.
  // Change both together.
  EXPECT_EQ(text.substr(text.size() - 6), "\n```\n\n");
}

}  // namespace
}  // namespace qrl
