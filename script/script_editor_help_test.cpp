// The code editor's knowledge of Luau and of the script interface: numbers,
// the command being typed, hover help and autocomplete.
#include <gtest/gtest.h>

#include "script/script_editor_help.h"

namespace qrl {
namespace {

TEST(ScriptEditorHelp, NumbersAsLuauReadsThem) {
  // Each pair holds a text and the bytes its number should take. Text after the number shows where
  // reading stops: "3.14.15" ends at the second point, after 4 bytes.
  const std::pair<const char*, size_t> cases[] = {
      {"0xFF_FF", 7}, {"0b1010", 6}, {"1_000", 5}, {".5", 2},     {"1e10", 4},  {"2.5E-3", 6}, {"1. ", 2},
      {"1..2", 1},    {"1e", 1},     {"0xg", 0},   {"0x", 0},     {"x1", 0},    {".", 0},      {".x", 0},
      {"3.14.15", 4}, {"7+1", 1},    {"0", 1},     {"0b2", 0},    {"1e+", 1},
  };
  for (const auto& [text, length] : cases) {
    // Names the text in a failure message, since the cases share one EXPECT line.
    SCOPED_TRACE(text);
    EXPECT_EQ(LuauNumberLength(text), length);
  }
}

// A small registry and a matching name index. The index is written by hand and not built from the
// registry, so a command added to one has to be added to the other.
struct HelpFixture {
  cmd::Registry registry;
  ScriptNameIndex names;
  HelpFixture() {
    // The handler does no work: these tests read the commands' descriptions and never run one.
    auto ok = [](const cmd::Args&) { return cmd::Result::Ok(); };
    // The four settings take different paths through the tooltips: bounds too wide to show, bounds
    // that are shown, a plain default, and a default with choices.
    registry.Add(cmd::MakeCommand(
        "draw.rect", "Draw a rectangle", "A rectangle.",
        {cmd::MakeRequiredParam("x", cmd::ParamType::WholeNumber, "Left edge.", -1e9, 1e9),
         cmd::MakeRequiredParam("w", cmd::ParamType::WholeNumber, "Width.", 1, 1000000),
         cmd::Param("filled", cmd::ParamType::TrueOrFalse, "Filled.", "false"),
         cmd::MakeParam("pen", cmd::ParamType::Choice, "Pen.", "round", false, cmd::kNoMin, cmd::kNoMax, {"round", "square"})},
        ok));
    registry.Add(cmd::MakeCommand("layer.add", "New layer", "Adds one.", {}, ok));
    registry.Add(cmd::MakeCommand("layer.delete", "Delete layer", "Takes one out.", {}, ok));
    // "pixel" and "width" stand under "qrl" without a command in the registry, as helpers do.
    names = {{"", {"math", "print", "qrl", "string"}},
             {"qrl", {"draw", "layer", "pixel", "width"}},
             {"qrl.draw", {"rect"}},
             {"qrl.layer", {"add", "delete"}},
             {"string", {"format", "len", "sub"}},
             {"math", {"abs", "floor"}}};
  }
  // `typed` must be the end of `line`, because its length gives the start: "qrl.layer.d" with "d"
  // starts at 11 - 1 = 10.
  std::vector<std::string> Suggest(std::string_view line, std::string_view typed,
                                   std::vector<std::string> words = {}) {
    return ScriptSuggestions(line, line.size() - typed.size(), typed, names, registry, words);
  }
  // Points at the first place where `at` occurs in the line, so `at` has to be chosen so that
  // nothing earlier matches.
  std::string Help(std::string_view line, std::string_view at, bool paused = false) {
    // "radius" is in both lists with different values, which shows that the local one wins.
    const std::vector<ScriptEngine::PausedVariable> locals = {{"radius", "number", "5"}},
                                                    globals = {{"radius", "number", "9"}, {"total", "string", "\"a\""}};
    return ScriptWordHelp(line, line.find(at), names, registry, paused, locals, globals);
  }
};

TEST(ScriptEditorHelp, CommandAtTheCursor) {
  HelpFixture f;
  // The null cases cover a closed table, a table that belongs to no command, an unknown command, a
  // name without "qrl." and a closed table inside an open one.
  const std::pair<const char*, const char*> cases[] = {
      {"qrl.draw.rect{ x = 1, ", "draw.rect"},
      {"qrl.draw.rect({ ", "draw.rect"},
      {"qrl.run(\"draw.rect\", { w = 2, ", "draw.rect"},
      {"qrl.try('draw.rect', {", "draw.rect"},
      {"qrl.draw.rect{ x = 1 } print(", nullptr},  // closed
      {"t = { ", nullptr},
      {"qrl.draw.nothing{ ", nullptr},
      {"draw.rect{ ", nullptr},
      {"local t = { a = { b = 1 }, ", nullptr},
  };
  for (const auto& [text, name] : cases) {
    SCOPED_TRACE(text);
    const cmd::Command* c = CommandAtCursor(text, f.registry);
    // A null result and a null expectation both become empty text, so one comparison serves found
    // and not found.
    EXPECT_EQ(c ? c->name : std::string(), name ? std::string(name) : std::string());
  }
}

TEST(ScriptEditorHelp, SuggestionsByWhatComesBefore) {
  HelpFixture f;
  EXPECT_EQ(f.Suggest("x = qrl.", ""), (std::vector<std::string>{"draw", "layer", "pixel", "width"}));
  EXPECT_EQ(f.Suggest("qrl.layer.d", "d"), (std::vector<std::string>{"delete"}));
  EXPECT_EQ(f.Suggest("s:", ""), (std::vector<std::string>{"format", "len", "sub"}));
  // A table the index doesn't know gives no suggestions, rather than falling back to keywords and
  // globals.
  EXPECT_TRUE(f.Suggest("foo.", "").empty());
  // Inside a command's table: its settings, sorted by name, ready to fill.
  const std::vector<std::string> settings = {"filled = ", "pen = ", "w = ", "x = "};
  EXPECT_EQ(f.Suggest("qrl.draw.rect{ x = 1, ", ""), settings);
  EXPECT_EQ(f.Suggest("qrl.run(\"draw.rect\", { ", ""), settings);
  EXPECT_EQ(f.Suggest("qrl.draw.rect{ x = 1, fi", "fi"), (std::vector<std::string>{"filled = "}));
  // Elsewhere: keywords, globals and the script's words; beginning before
  // containing, and containing only from two characters typed.
  EXPECT_EQ(f.Suggest("local a = ra", "ra", {"parallax", "radius", "ra"}), (std::vector<std::string>{"radius", "parallax"}));
  // With one letter typed, "parallax" stays out, and so do "for" and "print", which only contain
  // an r.
  const std::vector<std::string> r = f.Suggest("r", "r", {"parallax", "radius"});
  EXPECT_EQ(r, (std::vector<std::string>{"radius", "repeat", "return"}));
  EXPECT_EQ(f.Suggest("  wh", "wh"), (std::vector<std::string>{"while"}));
  // "parallax" is in a comment, "not" in a string and "local" is a keyword, so none of them
  // appears. "radius" comes twice because repeats are kept.
  EXPECT_EQ(ScriptIdentifiers("local radius = 5 -- parallax\nprint(\"not\", radius)"),
            (std::vector<std::string>{"radius", "print", "radius"}));
}

TEST(ScriptEditorHelp, HoverHelp) {
  HelpFixture f;
  EXPECT_EQ(f.Help("qrl.layer.add()", "add"), "qrl.layer.add{ ... }   New layer\nAdds one.");
  EXPECT_EQ(f.Help("qrl.layer.add()", "layer"), "The layer commands:\n  qrl.layer.add\n  qrl.layer.delete");
  // rfind from position 0 compares just the beginning, so the rest of the help text can change
  // without breaking the test.
  EXPECT_EQ(f.Help("qrl.layer.add()", "qrl").rfind("qrl - Quorel: every command is", 0), 0u);
  // This text comes from ScriptHelperDocs, not from the fixture's names.
  EXPECT_EQ(f.Help("print(qrl.pixel(1, 2))", "pixel").rfind("qrl.pixel(x, y)\n", 0), 0u);
  EXPECT_EQ(f.Help("qrl.draw.rect{ x = 8, w = 2 }", "x"),
            "x - a setting of qrl.draw.rect (whole number, needed)\nLeft edge.");  // no range: the unset default
  // "w =" is searched for because a plain "w" would first be found in "draw".
  EXPECT_EQ(f.Help("qrl.draw.rect{ x = 8, w = 2 }", "w ="),
            "w - a setting of qrl.draw.rect (whole number, needed)\nWidth.\nFrom 1 to 1e+06");
  // A choice has no range line, since bounds are printed for the two number types alone.
  EXPECT_EQ(f.Help("qrl.draw.rect{ x = 8, pen = 'round' }", "pen"),
            "pen - a setting of qrl.draw.rect (choice)\nPen.\nIf not given: round\nOne of: round, square");
  EXPECT_EQ(f.Help("if x == 8 then", "x"), "");
  // Even inside a command's open table, "==" keeps x from being read as a setting.
  EXPECT_EQ(f.Help("qrl.draw.rect{ x == 8 }", "x"), "");
  EXPECT_EQ(f.Help("print(radius)", "radius", true), "radius = 5   (number, local)");
  EXPECT_EQ(f.Help("print(total)", "total", true), "total = \"a\"   (string, global)");
  // The same variable gives nothing when the script isn't paused.
  EXPECT_EQ(f.Help("print(radius)", "radius", false), "");
  EXPECT_EQ(f.Help("print(radius)", "("), "");
  const cmd::Command& rect = *f.registry.Find("draw.rect");
  // Compares the whole text, so the blank line before the settings and the order in which they
  // were registered are checked too.
  EXPECT_EQ(CommandTooltip(rect),
            "qrl.draw.rect{ ... }   Draw a rectangle\nA rectangle.\n\n  x (whole number, needed): Left edge.\n"
            "  w (whole number, needed): Width.\n  filled (true or false, false if not given): Filled.\n"
            "  pen (choice, round if not given): Pen. [round, square]");
}

}  // namespace
}  // namespace qrl
