// The script console's actions: debugging with breakpoints and steps, Stop
// while paused, the checker's problems, and saving.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "app/file_type.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(ScriptConsole, DebugsStepsAndStopsWhilePaused) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));
  app.SetConsoleText("local a = 1\n\nlocal b = a + 1\nqrl.layer.add()\nprint(a + b)\n", "");
  app.scripts->ToggleConsoleBreakpoint(2);  // a line without code: held, moved when debugging
  app.scripts->ToggleConsoleBreakpoint(3);
  app.scripts->DebugConsoleScript();
  ScriptEngine& engine = *app.scripts->engine;
  ASSERT_TRUE(engine.Paused());
  EXPECT_EQ(engine.PausedLine(), 3);
  EXPECT_EQ(app.scripts->showLine, 3);
  EXPECT_FALSE(engine.PausedStack().empty());
  // Another run waits for the paused one.
  EXPECT_FALSE(app.RunScript("print(1)", "other").ok);
  app.scripts->StepConsoleScript(2);
  ASSERT_TRUE(engine.Paused());
  EXPECT_EQ(engine.PausedLine(), 4);
  bool sawA = false;
  std::string seen;
  for (const auto& v : engine.PausedLocals(0)) seen += v.name + "=" + v.value + ";", sawA |= v.name == "a";
  EXPECT_TRUE(sawA) << seen;
  app.scripts->StepConsoleScript(2);
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 2u);
  // Stop while paused: the script ends, its work stays as one undo step.
  app.StopDebuggedScript();
  EXPECT_FALSE(engine.HasScript());
  EXPECT_EQ(app.scripts->log.back().text, "console: stopped.");
  size_t done = 0;
  auto history = app.ActiveSession()->undo.History(done);
  ASSERT_GE(done, 1u);
  EXPECT_EQ(history[done - 1].label, "Script: console");
  // Debugging to the end reports as a run does.
  app.scripts->breakpoints.clear();
  app.scripts->DebugConsoleScript();
  EXPECT_FALSE(engine.HasScript());
  EXPECT_EQ(app.scripts->log.back().text.rfind("console: done (1 command, ", 0), 0u) << app.scripts->log.back().text;
  size_t now = 0;
  history = app.ActiveSession()->undo.History(now);
  ASSERT_EQ(now, done + 1);
  EXPECT_EQ(history[now - 1].label, "Script: console");
  // Paused across frames and stepped to the end: one step too.
  app.scripts->ToggleConsoleBreakpoint(3);
  app.scripts->DebugConsoleScript();
  ASSERT_TRUE(engine.Paused());
  app.scripts->StepConsoleScript(2);
  app.scripts->StepConsoleScript(2);
  app.scripts->DebugConsoleScript();  // continues
  EXPECT_FALSE(engine.HasScript());
  history = app.ActiveSession()->undo.History(now);
  ASSERT_EQ(now, done + 2);
  EXPECT_EQ(history[now - 1].label, "Script: console");
}

TEST(ScriptConsole, ChecksAndSaves) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.SetConsoleText("qrl.layer.ad()\n", "");
  app.scripts->CheckConsoleScript();
  ASSERT_EQ(app.scripts->problems.size(), 1u);
  EXPECT_EQ(app.scripts->problems[0].message, "qrl.layer.ad isn't a command. Did you mean qrl.layer.add?");
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "qrl_console_save_test.luau";
  app.shell.hooks.saveFileDialog = [&](const std::string&, const std::vector<FileType>&, const std::string&, std::string& path) {
    path = PathToUtf8(file);
    return true;
  };
  app.scripts->consoleText = "qrl.layer.add()\n";
  app.scripts->consoleChanged = true;
  ASSERT_TRUE(app.SaveConsoleScript(false));
  EXPECT_FALSE(app.scripts->consoleChanged);
  EXPECT_EQ(app.scripts->ConsoleScriptName(), "qrl_console_save_test");
  app.SetConsoleText("print(1)\n", "");
  app.scripts->consoleTitle = "Rings";
  EXPECT_EQ(app.scripts->ConsoleScriptName(), "Rings");
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));
  EXPECT_TRUE(app.RunScriptFile(file).ok);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace qrl
