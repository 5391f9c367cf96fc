// The script checker against the engine's own name index and a small
// registry: each case a script and the problems it gets, in order.
#include "script/script_checker.h"

#include <gtest/gtest.h>

#include "script/script_engine.h"

namespace qrl {
namespace {

// Runs LintScript on short scripts and compares its findings with expected text. The fixture
// supplies what names are looked up in: a registry of two commands and an engine built on it,
// whose Names() gives the index. Problems turns the results into one line each, so a case can
// state ranges, messages and order together. The engine is given the registry's address, so the
// registry is declared first and destroyed last, and a fixture must stay where it was built.
struct CheckerFixture {
  cmd::Registry registry;
  std::unique_ptr<ScriptEngine> engine;

  CheckerFixture() {
    auto ok = [](const cmd::Args&) { return cmd::Result::Ok(); };
    // w and h are required and range from 1 to 100, so both leaving them out and passing 500 give
    // problems; x and filled have defaults.
    registry.Add(cmd::MakeCommand(
        "draw.rect", "Rectangle", "Draws one.",
        {cmd::MakeParam("x", cmd::ParamType::WholeNumber, "x", "0", false, 0, 100, {}),
         cmd::MakeParam("w", cmd::ParamType::WholeNumber, "w", "", true, 1, 100, {}),
         cmd::MakeParam("h", cmd::ParamType::WholeNumber, "h", "", true, 1, 100, {}),
         cmd::MakeParam("filled", cmd::ParamType::TrueOrFalse, "f", "false", false, cmd::kNoMin, cmd::kNoMax, {})},
        ok));
    registry.Add(cmd::MakeCommand("draw.line", "Line", "Draws one.", {}, ok));
    ScriptEngine::Host host;
    host.registry = &registry;
    engine = std::make_unique<ScriptEngine>(host);
  }
};

// Lines are put back to counting from 1 while columns stay from 0, so pirnt at the very start
// reads 1:0-5. The end line isn't shown.
std::string Problems(const CheckerFixture& f, const std::string& source, bool withRegistry = true) {
  std::string out;
  for (const LintProblem& p : LintScript(source, f.engine->Names(), withRegistry ? &f.registry : nullptr)) {
    out += std::to_string(p.beginLine + 1) + ":" + std::to_string(p.beginColumn) + "-" +
           std::to_string(p.endColumn) + (p.syntaxError ? " syntax " : " ") + p.message + "\n";
  }
  return out;
}

TEST(ScriptChecker, FindsWhatWouldFailWhenRun) {
  CheckerFixture f;
  // The cases below depend on the engine's names, so the test stops here if it isn't ready.
  ASSERT_TRUE(f.engine->Ready()) << f.engine->StateError();
  struct Case {
    const char* source;
    // Null where the wording isn't fixed: the case then only has to give some problem.
    const char* problems;
  } cases[] = {
      {"", ""},
      {"print(1)\nlocal x = 1\nprint(x)", ""},
      {"pirnt('a')\npirnt('b')", "1:0-5 'pirnt' isn't set anywhere (nil). Did you mean print?\n"},
      {"count = count + 1\nprint(late)\nlate = 2", ""},
      {"qrl.draw.rec{w = 1, h = 1}", "1:9-12 qrl.draw.rec isn't a command. Did you mean qrl.draw.rect?\n"},
      {"qrl.drw.rect{w = 1, h = 1}", "1:4-7 qrl.drw isn't a command group or helper. Did you mean qrl.draw?\n"},
      {"print(math.flor(2.5))", "1:11-15 math.flor doesn't exist. Did you mean math.floor?\n"},
      {"print(_G.anything)\nmine = {}\nprint(mine.what)", ""},
      {"qrl.on('fram', function() end)", "1:7-13 There's no \"fram\" event. Did you mean \"frame\"?\n"},
      {"local e = 'x'\nqrl.on(e, function() end)", ""},
      {"qrl.run('draw.rec', {})", "1:8-18 \"draw.rec\" isn't a command. Did you mean \"draw.rect\"?\n"},
      {"qrl.draw.rect(5)", "1:14-15 qrl.draw.rect's settings should be a table, like { x = 1, y = 2 }.\n"},
      {"local s = {}\nqrl.draw.rect(s)", ""},
      {"qrl.draw.rect{1, 2}",
       "1:0-13 qrl.draw.rect needs w (whole number) and h (whole number).\n"
       "1:14-15 qrl.draw.rect's settings are named, like { x = 1 }.\n"
       "1:17-18 qrl.draw.rect's settings are named, like { x = 1 }.\n"},
      {"local v = 500\nqrl.draw.rect{w = v, h = 2, hh = 1, wide = 1}",
       "2:28-30 qrl.draw.rect has no setting 'hh'. Did you mean h?\n2:36-40 qrl.draw.rect has no setting 'wide'.\n"},
      {"qrl.try('draw.rect', {w = 500, h = -1})", nullptr},
      {"local unused = 1\nlocal _unused = 2\nlocal later\nlater = 3",
       "1:6-12 the local 'unused' is never used.\n"},
      {"print(1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string got = Problems(f, c.source);
    if (c.problems) {
      EXPECT_EQ(got, c.problems);
      continue;
    }
    EXPECT_FALSE(got.empty());
  }
  // Out of range constants get the registry's own message, at the constant.
  const std::vector<LintProblem> range = LintScript("qrl.try('draw.rect', {w = 500, h = 3})", f.engine->Names(),
                                                    &f.registry);
  // h = 3 is within its range, so w = 500 is the one problem, placed on the 500 at column 26.
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(range[0].beginColumn, 26);
  EXPECT_FALSE(range[0].syntaxError);
  // A syntax error is the only problem, at least one column wide.
  const std::vector<LintProblem> syntax = LintScript("pirnt(1\nlocal unused = 1", f.engine->Names(), &f.registry);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(syntax.empty());
  for (const LintProblem& p : syntax) {
    EXPECT_TRUE(p.syntaxError);
    EXPECT_GT(p.endColumn, p.beginColumn);
  }
  // Without a registry the settings checks are off; the rest still run.
  EXPECT_EQ(Problems(f, "qrl.draw.rect(5)\npirnt(1)", false),
            "2:0-5 'pirnt' isn't set anywhere (nil). Did you mean print?\n");
}

TEST(ScriptChecker, ClosestName) {
  const std::vector<std::string> names = {"rect", "line", "fill", "floor", "Frame"};
  EXPECT_EQ(ClosestName("rec", names), "rect");
  // Case is ignored in comparing, but the candidate's own spelling is returned.
  EXPECT_EQ(ClosestName("LINE", names), "line");
  EXPECT_EQ(ClosestName("frame", names), "Frame");
  // A word of two letters allows a single edit, and none of the names is that near.
  EXPECT_EQ(ClosestName("zz", names), "");
  EXPECT_EQ(ClosestName("x", {}), "");
  EXPECT_EQ(ClosestName("fil", names), "fill");  // lengthening counts as one edit
}

}  // namespace
}  // namespace qrl
