// The script console against bad input: a flood of printed lines, a huge
// script, bytes that aren't UTF-8, breakpoints where there is no code, Stop
// while paused and a handler that fails every frame. Clear messages, and
// nothing of the picture lost.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/scripting/scripting_state.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

struct ConsoleFixture {
  App app;
  ConsoleFixture() {
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    EXPECT_TRUE(app.InitHeadless(options));
    app.NewView(app.AddSession(testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}})));
  }
  Document& doc() { return *app.ActiveSession()->document; }
  int Pixel(int x, int y) { return doc().layers[0].pixels[size_t(y * 16 + x)]; }
  int ErrorLines() {
    int n = 0;
    for (const ScriptLogLine& l : app.scripts->log) n += l.kind != 0;
    return n;
  }
};

TEST(ScriptConsoleBadInput, AMillionPrintedLinesKeepABoundedOutput) {
  ConsoleFixture f;
  const cmd::Result r = f.app.scripts->RunScript("for i = 1, 1000000 do print(i) end\n", "flood");
  ASSERT_TRUE(r.ok) << r.message;
  const auto& log = f.app.scripts->log;
  EXPECT_LE(log.size(), ScriptingState::kMaxLogLines);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].text, "1000000");  // the newest lines are the ones kept
  EXPECT_EQ(log.back().text.rfind("flood: done", 0), 0u);
}

TEST(ScriptConsoleBadInput, AFiveMegabyteScriptIsCheckedAndRun) {
  ConsoleFixture f;
  std::string text;
  while (text.size() < 5u << 20) text += "qrl.draw.pixel{ x = 1, y = 2, colour = 1 } -- " + std::string(60, 'a') + "\n";
  f.app.scripts->SetConsoleText(text, "");
  f.app.scripts->CheckConsoleScript();
  EXPECT_TRUE(f.app.scripts->problems.empty());
  // One misspelt word makes one problem, however long the script.
  text += "qrl.draw.pixle{ x = 1, y = 2, colour = 1 }\n";
  f.app.scripts->SetConsoleText(text, "");
  f.app.scripts->CheckConsoleScript();
  ASSERT_EQ(f.app.scripts->problems.size(), 1u);
  EXPECT_EQ(f.app.scripts->problems[0].message, "qrl.draw.pixle isn't a command. Did you mean qrl.draw.pixel?");
  text.resize(text.rfind("qrl.draw.pixle"));
  f.app.scripts->SetConsoleText(text, "");
  f.app.scripts->RunConsoleScript();
  EXPECT_EQ(f.Pixel(1, 2), 1);
  EXPECT_EQ(f.app.shell.status.text.rfind("console: done (", 0), 0u) << f.app.shell.status.text;
}

TEST(ScriptConsoleBadInput, BytesThatArentUtf8AreShownAsReplacementsAndSaid) {
  ConsoleFixture f;
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("qrl_bad_utf8_" + std::to_string(::getpid()) + ".luau");
  std::ofstream(file, std::ios::binary) << "print(\"caf\xE9 \xFF\xC3\")\nqrl.draw.pixel{ x = 3, y = 3, colour = 2 }\n";
  f.app.scripts->OpenScriptInConsole(file);
  const std::string& text = f.app.scripts->consoleText;
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_NE(text.find("caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(f.app.shell.status.text.find("aren't UTF-8"), std::string::npos) << f.app.shell.status.text;
  // Run from the file, the bytes are the script's own: it still runs.
  const cmd::Result r = f.app.scripts->RunScriptFile(file);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.Pixel(3, 3), 2);
  std::filesystem::remove(file);
}

TEST(ScriptConsoleBadInput, BreakpointsWithoutCodeAndStopWhilePaused) {
  ConsoleFixture f;
  f.app.scripts->SetConsoleText("qrl.draw.pixel{ x = 0, y = 0, colour = 1 }\n\n-- a comment\nqrl.draw.pixel{ x = 1, y = 0, colour = 1 }\n\n", "");
  f.app.scripts->ToggleConsoleBreakpoint(2);  // a blank line: the debugger stops at the next line with code
  f.app.scripts->DebugConsoleScript();
  ScriptEngine& engine = *f.app.scripts->engine;
  ASSERT_TRUE(engine.Paused());
  EXPECT_EQ(engine.PausedLine(), 4);
  EXPECT_EQ(f.app.scripts->breakpoints, (std::set<int>{4}));
  // Past the last line with code there is nowhere to stop.
  f.app.scripts->ToggleConsoleBreakpoint(5);
  EXPECT_EQ(f.app.shell.status.text, "There's no code on or after line 5.");
  EXPECT_EQ(f.app.scripts->breakpoints, (std::set<int>{4}));
  // Stop while paused: what ran stays, as one undo step; the rest never runs.
  f.app.scripts->StopDebuggedScript();
  EXPECT_FALSE(engine.HasScript());
  EXPECT_EQ(f.Pixel(0, 0), 1);
  EXPECT_EQ(f.Pixel(1, 0), 0);
  ASSERT_TRUE(f.app.ActiveSession()->undo.Undo());
  EXPECT_EQ(f.Pixel(0, 0), 0);
  // Stop again, with nothing paused: nothing happens.
  f.app.scripts->StopDebuggedScript();
  EXPECT_FALSE(engine.HasScript());
}

TEST(ScriptConsoleBadInput, AHandlerThatFailsEveryFrameIsStoppedOnce) {
  ConsoleFixture f;
  ASSERT_TRUE(f.app.scripts->RunScript("qrl.draw.pixel{ x = 5, y = 5, colour = 2 }\n"
                              "qrl.on('frame', function() qrl.draw.pixel{ x = 6, y = 5, colour = 1 } error('broken') end)\n",
                              "failing").ok);
  f.app.scripts->log.clear();
  for (int i = 0; i < 10; ++i) f.app.scripts->ScriptEventsStep(1.0 / 60);
  EXPECT_EQ(f.ErrorLines(), 1);
  ASSERT_FALSE(f.app.scripts->log.empty());
  EXPECT_NE(f.app.scripts->log[0].text.find("broken (it was stopped)"), std::string::npos) << f.app.scripts->log[0].text;
  EXPECT_TRUE(RunningScriptNames(f.app.scripts->engine.get()).empty());
  EXPECT_EQ(f.Pixel(5, 5), 2);  // the picture keeps what the run drew
}

}  // namespace
}  // namespace qrl
