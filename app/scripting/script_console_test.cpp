// The script console's actions: debugging with breakpoints and steps, Stop
// while paused, the checker's problems, and saving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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
  app.scripts->SetConsoleText("local a = 1\n\nlocal b = a + 1\nqrl.layer.add()\nprint(a + b)\n", "");
  app.scripts->ToggleConsoleBreakpoint(2);  // a line without code: held, moved when debugging
  app.scripts->ToggleConsoleBreakpoint(3);
  app.scripts->DebugConsoleScript();
  ScriptEngine& engine = *app.scripts->engine;
  ASSERT_TRUE(engine.Paused());
  EXPECT_EQ(engine.PausedLine(), 3);
  EXPECT_EQ(app.scripts->showLine, 3);
  EXPECT_FALSE(engine.PausedStack().empty());
  // Another run waits for the paused one.
  EXPECT_FALSE(app.scripts->RunScript("print(1)", "other").ok);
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
  app.scripts->StopDebuggedScript();
  EXPECT_FALSE(engine.HasScript());
  EXPECT_EQ(app.scripts->log.back().text, "console: stopped in the debugger.");
  EXPECT_EQ(app.shell.status.text, "The script was stopped.");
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
  app.scripts->SetConsoleText("qrl.layer.ad()\n", "");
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
  ASSERT_TRUE(app.scripts->SaveConsoleScript(false));
  EXPECT_FALSE(app.scripts->consoleChanged);
  EXPECT_EQ(app.scripts->ConsoleScriptName(), "qrl_console_save_test");
  // An example's text, unsaved, runs as "console".
  app.scripts->SetConsoleText("print(1)\n", "");
  EXPECT_EQ(app.scripts->ConsoleScriptName(), "console");
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));
  EXPECT_TRUE(app.scripts->RunScriptFile(file).ok);
  std::filesystem::remove(file);
}

// The console's frames check off the main thread, on copies: the problems
// are the ones the check in place finds (the commands' settings included),
// and a check that finishes after the text changed is dropped and made again.
TEST(ScriptConsole, ChecksOnAThreadAndDropsAResultForAnOldText) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  ScriptModule& s = *app.scripts;
  for (const char* text : {"qrl.layer.ad()\n", "qrl.draw.rect{ x = 1, y = 2, w = 'wide', h = 3 }\n",
                           "local unused = 1\nprint(nope)\n", "if then\n", "print(1)\n"}) {
    SCOPED_TRACE(text);
    app.scripts->SetConsoleText(text, "");
    s.CheckConsoleScript();
    const std::vector<LintProblem> inPlace = s.problems;
    s.problems.clear();
    s.StartConsoleCheck();
    EXPECT_FALSE(s.checkNeeded);
    ASSERT_TRUE(s.TakeConsoleCheck(true));
    ASSERT_EQ(s.problems.size(), inPlace.size());
    for (size_t i = 0; i < inPlace.size(); ++i) EXPECT_EQ(s.problems[i].message, inPlace[i].message);
  }
  // A check of a misspelt text; the text is mended before it finishes.
  app.scripts->SetConsoleText("qrl.layer.ad()\n", "");
  s.StartConsoleCheck();
  s.StartConsoleCheck();  // one at a time: this one waits
  app.scripts->SetConsoleText("qrl.layer.add()\n", "");
  EXPECT_FALSE(s.TakeConsoleCheck(true));
  EXPECT_TRUE(s.problems.empty());  // not the old text's problem
  EXPECT_TRUE(s.checkNeeded);
  EXPECT_FALSE(s.TakeConsoleCheck(true));  // nothing runs now
  s.StartConsoleCheck();
  ASSERT_TRUE(s.TakeConsoleCheck(true));
  EXPECT_TRUE(s.problems.empty());
  // An edit counts as a change too, made while the check runs.
  app.scripts->SetConsoleText("print(1)\n", "");
  s.StartConsoleCheck();
  s.consoleText = "qrl.layer.ad()\n";
  ++s.consoleEdits;
  EXPECT_FALSE(s.TakeConsoleCheck(true));
  s.StartConsoleCheck();
  ASSERT_TRUE(s.TakeConsoleCheck(true));
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_EQ(s.problems[0].message, "qrl.layer.ad isn't a command. Did you mean qrl.layer.add?");
}

// Each stretch of a debugged run between pauses is its own undo step, so
// what the user does while the script waits is a step of its own; a pause
// says where it stands and how to go on.
TEST(ScriptConsole, EachStretchBetweenPausesIsItsOwnStep) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));
  app.scripts->SetConsoleText("qrl.layer.add()\nlocal a = 1\nqrl.layer.add()\nlocal b = 2\nqrl.layer.add()\n", "");
  app.scripts->ToggleConsoleBreakpoint(2);
  app.scripts->ToggleConsoleBreakpoint(4);
  app.scripts->DebugConsoleScript();
  ScriptEngine& engine = *app.scripts->engine;
  ASSERT_TRUE(engine.Paused());
  EXPECT_EQ(app.scripts->log.back().text, "> console (debugging)");
  EXPECT_EQ(app.shell.status.text,
            "Paused at line 2 (breakpoint). F5 carries on, F10 steps over, F11 steps into, Shift+F5 stops.");
  EXPECT_EQ(app.scripts->tabToFocus, ScriptingState::kVariablesTab);
  // The user's own step while the script waits.
  ASSERT_TRUE(app.RunCommandLine("layer.add").ok);
  app.scripts->DebugConsoleScript();  // on to line 4
  ASSERT_TRUE(engine.Paused());
  app.scripts->DebugConsoleScript();  // to the end
  ASSERT_FALSE(engine.HasScript());
  UndoStack& undo = app.ActiveSession()->undo;
  size_t done = 0;
  const auto history = undo.History(done);
  ASSERT_GE(done, 4u);
  EXPECT_EQ(history[done - 4].label, "Script: console");
  EXPECT_NE(history[done - 3].label, "Script: console");
  EXPECT_EQ(history[done - 2].label, "Script: console");
  EXPECT_EQ(history[done - 1].label, "Script: console");
  // Undoing the script's last two stretches keeps the user's layer.
  ASSERT_TRUE(undo.Undo());
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 3u);

  // A failed debugged run brings Output to the front.
  app.scripts->tabToFocus = -1;
  app.scripts->SetConsoleText("local t = nil\nprint(t.x)\n", "");
  app.scripts->DebugConsoleScript();
  EXPECT_FALSE(engine.HasScript());
  EXPECT_EQ(app.scripts->tabToFocus, ScriptingState::kOutputTab);
}

// New, Open and an example ask before they replace changed text: Yes saves
// first (a failed save keeps the text), No drops the changes, Cancel keeps
// them; breakpoints go with the text they were set in.
TEST(ScriptConsole, ReplacingChangedTextAsksFirst) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_console_ask_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> asked;
  MessageAnswer answer = MessageAnswer::Cancel;
  app.shell.hooks.askYesNoCancel = [&](const std::string&, const std::string& text) {
    asked.push_back(text);
    return answer;
  };
  std::string savePath;
  app.shell.hooks.saveFileDialog = [&](const std::string&, const std::vector<FileType>&, const std::string&,
                                       std::string& path) {
    path = savePath;
    return true;
  };
  struct Case {
    const char* what;
    MessageAnswer answer;
    std::string saveTo;  // the save dialog's answer
    bool replaced;
    const char* status;  // after, when not empty
  };
  const Case cases[] = {
      {"cancel keeps the text", MessageAnswer::Cancel, "", false, ""},
      {"no drops the changes", MessageAnswer::No, "", true, ""},
      {"yes saves, then replaces", MessageAnswer::Yes, PathToUtf8(dir / "kept.luau"), true, ""},
      {"a failed save keeps the text", MessageAnswer::Yes, PathToUtf8(dir / "missing" / "x.luau"), false,
       "The script couldn't be saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.scripts->SetConsoleText("print('old')\n", "");
    app.scripts->ToggleConsoleBreakpoint(1);
    app.scripts->consoleText = "print('changed')\n";
    app.scripts->consoleChanged = true;
    answer = c.answer;
    savePath = c.saveTo;
    asked.clear();
    app.scripts->AskBeforeReplacingText([&] { app.scripts->SetConsoleText("", ""); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(app.scripts->consoleText.empty(), c.replaced);
    EXPECT_EQ(app.scripts->breakpoints.empty(), c.replaced);
    if (*c.status) {
      EXPECT_EQ(app.shell.status.text, c.status);
    }
  }
  EXPECT_EQ(std::filesystem::exists(dir / "kept.luau"), true);
  // Unchanged text is replaced without a question.
  asked.clear();
  app.scripts->SetConsoleText("print(1)\n", "");
  app.scripts->AskBeforeReplacingText([&] { app.scripts->SetConsoleText("", ""); });
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(app.scripts->consoleText.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrl
