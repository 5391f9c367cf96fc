// Scripts run in the application: the run's report and its one undo step,
// the two script commands, the running scripts and their stop, and the
// scripts folder's listing.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "app/menu_items.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

std::filesystem::path RunsFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("qrl_script_runs_" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteScript(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ScriptRuns, ReportsAndOneUndoStep) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));
  UndoStack& undo = app.ActiveSession()->undo;
  size_t before = 0;
  undo.History(before);

  struct Case {
    const char* source;
    bool ok;
    const char* begins;  // the Result's message
  } cases[] = {
      {"local x = 1", true, "hello: done (0 commands, "},
      {"qrl.layer.add()", true, "hello: done (1 command, "},
      {"qrl.layer.add() qrl.layer.add()", true, "hello: done (2 commands, "},
      {"qrl.layer.add() error('boom')", false, "hello: "},
      {"qrl.run('script.run', {path = 'x.luau'})", false, "hello: "},
      {"qrl.on('key', function() end) qrl.on('frame', function() end) qrl.spawn(function() qrl.wait(10) end)", true,
       "hello: running (2 handlers and 1 task). Escape or Stop ends it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    cmd::Result r = app.scripts->RunScript(c.source, "hello");
    EXPECT_EQ(r.ok, c.ok) << r.message;
    EXPECT_EQ(r.message.rfind(c.begins, 0), 0u) << r.message;
    const bool undoSentence = r.message.ends_with(" Undo puts its changes back in one step.");
    EXPECT_EQ(undoSentence, c.ok && std::string(c.source).starts_with("qrl.layer")) << r.message;
    EXPECT_EQ(app.scripts->lastErrorLine != 0, !c.ok);
  }
  // Scripts can't run scripts; the message reached the output.
  bool refused = false;
  for (const ScriptLogLine& l : app.scripts->log) refused |= l.text.find("Scripts can't run other scripts.") != std::string::npos;
  EXPECT_TRUE(refused);

  // Each run that pushed steps left exactly one, labelled with its name; the
  // failed run's layer stays, as one step.
  size_t after = 0;
  std::vector<UndoStack::HistoryEntry> history = undo.History(after);
  ASSERT_EQ(after, before + 3);
  for (size_t i = before; i < after; ++i) EXPECT_EQ(history[i].label, "Script: hello");
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 5u);

  // Running lists the script; Stop names it in the output and status line.
  ASSERT_EQ(RunningScriptNames(app.scripts->engine.get()), std::vector<std::string>{"hello"});
  ASSERT_TRUE(app.scripts->RunScript("qrl.on('key', function() end)", "b").ok);
  ASSERT_TRUE(app.scripts->RunScript("qrl.on('stop', function() print('bye') end)", "c").ok);
  EXPECT_EQ(RunningScriptNames(app.scripts->engine.get()), (std::vector<std::string>{"hello", "b"}));
  const std::vector<Menu> menus = MainMenus(app);
  const MenuEntry* stop = FindMenuEntry(menus, "Edit", "Stop running scripts", true);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->label, "Stop running scripts (hello, b)");
  EXPECT_TRUE(stop->Enabled());
  app.scripts->StopScripts();
  EXPECT_EQ(app.shell.status.text, "Stopped hello, b.");
  EXPECT_EQ(app.scripts->log.back().text, "hello, b: stopped.");
  EXPECT_EQ(app.scripts->log[app.scripts->log.size() - 2].text, "bye");
  EXPECT_TRUE(RunningScriptNames(app.scripts->engine.get()).empty());
}

// A million printed lines: the output keeps the newest and the run ends.
TEST(ScriptRuns, AMillionLinesOfOutputStayBounded) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  cmd::Result r = app.scripts->RunScript("for i = 1, 1000000 do print(i) end", "loud");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_LE(app.scripts->log.size(), ScriptingState::kMaxLogLines);
  ASSERT_GE(app.scripts->log.size(), 2u);
  EXPECT_EQ(app.scripts->log[app.scripts->log.size() - 2].text, "1000000");
}

TEST(ScriptRuns, NoPictureNoUndoSentence) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  cmd::Result r = app.scripts->RunScript("print('hi')", "hello");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message.rfind("hello: done (0 commands, ", 0), 0u);
  EXPECT_FALSE(r.message.ends_with("one step."));
}

TEST(ScriptRuns, FilesCommandsAndTheScriptsMenu) {
  const std::filesystem::path dir = RunsFolder("data");
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}})));

  // No folder yet: the Scripts submenu says so.
  const std::vector<Menu> menus = MainMenus(app);
  const MenuEntry* none = FindMenuEntry(menus, "Edit", "No scripts yet.");
  EXPECT_NE(none, nullptr);

  const std::filesystem::path folder = ScriptsFolder();
  ASSERT_EQ(folder.parent_path().parent_path(), dir);
  std::filesystem::create_directories(folder);
  WriteScript(folder / "add.luau", "qrl.layer.add()\n");
  WriteScript(folder / "bad.lua", "\xff\xfe syntax(\n");
  WriteScript(folder / "LOUD.LUAU", "print('x')\n");
  std::filesystem::create_directories(folder / "sub.luau");
  std::vector<std::filesystem::path> listed = ListScripts(folder);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].filename(), "add.luau");
  EXPECT_EQ(listed[1].filename(), "bad.lua");

  // A menu item runs script.run with the file, so macros record it.
  app.commands.registry.recording = true;
  ASSERT_TRUE(RunMenuEntry(app, "Edit", "add"));
  app.commands.registry.recording = false;
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 2u);
  ASSERT_FALSE(app.commands.registry.recorded.empty());
  EXPECT_EQ(app.commands.registry.recorded.back().rfind("script.run ", 0), 0u) << app.commands.registry.recorded.back();

  // Invalid UTF-8 and bad syntax fail with a message; nothing changes.
  cmd::Result r = app.commands.registry.RunLine(cmd::FormatLine("script.run", {{"path", PathToUtf8(folder / "bad.lua")}}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("bad: bad:1: ", 0), 0u) << r.message;
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 2u);
  r = app.scripts->RunScriptFile(folder / "missing.luau");
  EXPECT_EQ(r.message, "The script missing.luau couldn't be read.");

  // script.console opens the console; opening a file puts it in the editor.
  ASSERT_TRUE(app.commands.registry.RunLine("script.console").ok);
  EXPECT_TRUE(app.scripts->consoleOpen);
  app.scripts->consoleOpen = false;
  app.scripts->OpenScriptInConsole(folder / "add.luau");
  EXPECT_TRUE(app.scripts->consoleOpen);
  EXPECT_EQ(app.scripts->consoleText, "qrl.layer.add()\n");
  EXPECT_FALSE(app.scripts->consoleChanged);
  app.scripts->OpenScriptInConsole(folder / "missing.luau");
  EXPECT_EQ(app.shell.status.text, "The script couldn't be read.");
  EXPECT_EQ(app.scripts->consoleText, "qrl.layer.add()\n");
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace qrl
