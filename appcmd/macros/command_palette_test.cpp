// The Command palette's steps on the App without a window: finding commands,
// holding their values, the line of a call and running it.
#include "appcmd/macros/command_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/module.h"
#include "app/module_host.h"
#include "app/shortcut_keys.h"

namespace qrl {
namespace {

struct PaletteFixture {
  App app;
  CommandPalette& palette = app.commands.commandPalette;
  PaletteFixture() {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
  }
  ~PaletteFixture() { app.Shutdown(); }
  const cmd::Command& Command(const char* name) { return *app.commands.registry.Find(name); }
  const ModuleContext& Context() { return ModuleHost::Of(app).Context(); }
  std::vector<std::string> Names(const char* search) {
    std::vector<std::string> names;
    for (const cmd::Command* c : MatchingCommands(app.commands.registry, search)) names.push_back(c->name);
    return names;
  }
};

bool Has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(CommandPalette, FindsCommandsByEveryWordInNameTitleAndHelp) {
  PaletteFixture f;
  std::vector<std::string> all;
  for (const cmd::Command& c : f.app.commands.registry.commands) all.push_back(c.name);

  const std::vector<std::string> layerAdd = f.Names("layer add");
  EXPECT_TRUE(Has(layerAdd, "layer.add"));
  // Each row holds both words somewhere, and every command that holds both is
  // a row; each word alone finds more.
  const std::vector<std::string> layer = f.Names("layer");
  for (const cmd::Command& c : f.app.commands.registry.commands) {
    std::string text = c.name + " " + c.title + " " + c.help;
    for (char& ch : text) ch = char(std::tolower(uint8_t(ch)));
    const bool hasLayer = text.find("layer") != std::string::npos;
    EXPECT_EQ(Has(layerAdd, c.name.c_str()), hasLayer && text.find("add") != std::string::npos) << c.name;
    EXPECT_EQ(Has(layer, c.name.c_str()), hasLayer) << c.name;
  }
  EXPECT_GT(layer.size(), layerAdd.size());
  // Rows keep the registry's order.
  std::vector<std::string> inOrder;
  for (const std::string& name : all)
    if (Has(layer, name.c_str())) inOrder.push_back(name);
  EXPECT_EQ(layer, inOrder);

  struct Case {
    const char* search;
    std::vector<std::string> same;  // the rows must equal those of this search
  };
  for (const Case& c : {Case{"LAYER Add", layerAdd}, Case{"  add   layer ", layerAdd}, Case{"", all},
                        Case{"     ", all}, Case{"lay ad", f.Names("ad lay")}}) {
    SCOPED_TRACE(std::string("\"") + c.search + "\"");
    EXPECT_EQ(f.Names(c.search), c.same);
  }
  EXPECT_TRUE(Has(f.Names("lay ad"), "layer.add"));
  EXPECT_TRUE(f.Names("layer zzqx").empty());
  EXPECT_TRUE(f.Names("zzqx").empty());
  // The title counts: "New layer" is layer.add's title, not its name.
  EXPECT_TRUE(Has(f.Names("new layer"), "layer.add"));
}

TEST(CommandPalette, HeldValuesMakeTheLineOfTheCall) {
  PaletteFixture f;
  const cmd::Command& fileNew = f.Command("file.new");
  EXPECT_TRUE(f.palette.Hold(fileNew));
  EXPECT_EQ(f.palette.heldValues,
            (std::map<std::string, std::string>{{"colours", "256"}, {"height", "200"}, {"width", "320"}}));
  EXPECT_EQ(f.palette.Line(fileNew), "file.new");

  struct Step {
    const char* param;
    const char* value;
    const char* line;
  };
  for (const Step& s : {Step{"width", "640", "file.new width=640"},
                        Step{"colours", "16", "file.new colours=16 width=640"},
                        Step{"width", "320", "file.new colours=16"},  // back to the default: left out
                        Step{"colours", "", "file.new"},              // emptied: left out
                        Step{"height", "a b", "file.new height=\"a b\""}}) {
    SCOPED_TRACE(std::string(s.param) + "=" + s.value);
    f.palette.heldValues[s.param] = s.value;
    EXPECT_EQ(f.palette.Line(fileNew), s.line);
  }
  // The same command again keeps what was typed; another starts from its defaults.
  EXPECT_FALSE(f.palette.Hold(fileNew));
  EXPECT_EQ(f.palette.heldValues["height"], "a b");
  const cmd::Command& left = f.Command("colour.left");
  EXPECT_TRUE(f.palette.Hold(left));
  EXPECT_EQ(f.palette.heldCommand, "colour.left");
  EXPECT_EQ(f.palette.heldValues, (std::map<std::string, std::string>{{"index", ""}}));
  EXPECT_TRUE(f.palette.Hold(fileNew));
  EXPECT_EQ(f.palette.heldValues["height"], "200");
  // A value held under a name the command does not have is not put on the line.
  f.palette.heldValues["depth"] = "8";
  EXPECT_EQ(f.palette.Line(fileNew), "file.new");
}

TEST(CommandPalette, RunsTheLineAndSaysWhatCameOfIt) {
  PaletteFixture f;
  bool quietRan = false;
  f.app.commands.registry.Add(cmd::MakeCommand("test.quiet", "Quiet", "Succeeds and says nothing.", {},
                                      [&quietRan](const cmd::Args&) {
                                        quietRan = true;
                                        return cmd::Result::Ok();
                                      }));
  const size_t layers = f.app.ActiveSession()->document->layers.size();

  // A required value left empty is not on the line: the registry refuses it.
  const cmd::Command& left = f.Command("colour.left");
  f.palette.Hold(left);
  EXPECT_EQ(f.palette.Line(left), "colour.left");
  cmd::Result r = f.palette.Run(f.Context(), f.palette.Line(left));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "colour.left needs index (whole number).");
  EXPECT_EQ(f.palette.lastResult, "Couldn't: colour.left needs index (whole number).");
  EXPECT_FALSE(f.palette.lastRunOk);
  EXPECT_EQ(f.app.shell.status.text, r.message);

  // A success with a message: shown as it is, in the status line too.
  r = f.palette.Run(f.Context(), "layer.add");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ(f.palette.lastResult, r.message);
  EXPECT_TRUE(f.palette.lastRunOk);
  EXPECT_EQ(f.app.shell.status.text, r.message);
  EXPECT_EQ(f.app.ActiveSession()->document->layers.size(), layers + 1);
  // The palette's runs are the App's last command, as any outermost run.
  EXPECT_EQ(f.app.commands.lastCommandLine, "layer.add");

  // A success without one: "Done.", and the status line keeps what it showed.
  f.app.SetStatus("Something else.");
  r = f.palette.Run(f.Context(), "test.quiet");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(quietRan);
  EXPECT_EQ(f.palette.lastResult, "Done.");
  EXPECT_TRUE(f.palette.lastRunOk);
  EXPECT_EQ(f.app.shell.status.text, "Something else.");

  // A refusal without a sentence still reads as one.
  f.app.commands.registry.Add(cmd::MakeCommand("test.mute", "Mute", "Fails and says nothing.", {},
                                      [](const cmd::Args&) { return cmd::Result::Fail(""); }));
  r = f.palette.Run(f.Context(), "test.mute");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.palette.lastResult, "Couldn't.");
  EXPECT_FALSE(f.palette.lastRunOk);

  // An argument out of range comes back from the registry the same way.
  f.palette.Hold(f.Command("file.new"));
  f.palette.heldValues["width"] = "0";
  r = f.palette.Run(f.Context(), f.palette.Line(f.Command("file.new")));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.palette.lastResult, "Couldn't: " + r.message);
  EXPECT_NE(r.message.find("width"), std::string::npos) << r.message;
}

TEST(CommandPalette, ACommandThatCannotRunNowSaysWhy) {
  PaletteFixture f;
  const cmd::Command& undo = f.Command("edit.undo");
  EXPECT_EQ(ReadyAnswer(f.Command("file.new")), "");  // no ready check at all
  f.app.workspace.activeView = nullptr;
  EXPECT_EQ(ReadyAnswer(undo), "there's no picture open.");
  const cmd::Result r = f.palette.Run(f.Context(), f.palette.Line(undo));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(f.palette.lastResult, "Couldn't: Undo: there's no picture open.");
  EXPECT_FALSE(f.palette.lastRunOk);
  EXPECT_EQ(f.app.shell.status.text, "Undo: there's no picture open.");
  // A stroke under way is another answer of the same check.
  f.app.workspace.activeView = f.app.workspace.views.front().get();
  f.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(ReadyAnswer(undo), "finish what's being drawn first.");
  f.app.strokes->tools.strokeActive = false;
}

TEST(CommandPalette, ArrowKeysKeepTheSelectionWithinTheRows) {
  struct Case {
    int32_t from;
    bool down, up;
    size_t rows;
    int32_t to;
  };
  for (const Case& c : {Case{0, true, false, 3, 1}, Case{2, true, false, 3, 2},   // not past the last row
                        Case{1, false, true, 3, 0}, Case{0, false, true, 3, 0},   // not above the first
                        Case{7, false, false, 3, 2}, Case{7, true, false, 3, 2},  // the rows shrank
                        Case{-4, false, false, 3, 0}, Case{5, true, true, 0, 0},  // none: row 0
                        Case{0, true, false, 1, 0}, Case{1, true, true, 3, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.from << " down " << c.down << " up " << c.up << " rows " << c.rows);
    CommandPalette p;
    p.selected = c.from;
    p.MoveSelection(c.down, c.up, c.rows);
    EXPECT_EQ(p.selected, c.to);
  }
}

TEST(CommandPalette, ParameterTooltipsNameTheType) {
  struct Case {
    cmd::ParamType type;
    const char* tooltip;
  };
  for (const Case& c : {Case{cmd::ParamType::WholeNumber, "p: whole number"}, Case{cmd::ParamType::Number, "p: number"},
                        Case{cmd::ParamType::TrueOrFalse, "p: true or false"}, Case{cmd::ParamType::Text, "p: text"},
                        Case{cmd::ParamType::Choice, "p: choice"}, Case{cmd::ParamType::Colour, "p: colour (#RRGGBB)"},
                        Case{cmd::ParamType::FilePath, "p: file path"}}) {
    EXPECT_EQ(ParamTooltip(cmd::Param("p", c.type, "Help.")), c.tooltip);
  }
}

TEST(CommandPalette, MenuItemAndKeyOpenItWithTheFocus) {
  PaletteFixture f;
  EXPECT_FALSE(f.palette.open);
  ASSERT_TRUE(RunMenuEntry(f.app, "Edit", "Command palette..."));
  EXPECT_TRUE(f.palette.open);
  EXPECT_TRUE(f.palette.focusRequest);
  // Ctrl+Shift+P again after the window took the focus and was closed.
  f.palette.open = f.palette.focusRequest = false;
  KeyInput keys;
  keys.ctrl = keys.shift = true;
  keys.pressed = [](int32_t key, bool) { return key == 'p'; };
  EXPECT_TRUE(RunShortcuts(f.app, keys));
  EXPECT_TRUE(f.palette.open);
  EXPECT_TRUE(f.palette.focusRequest);
  EXPECT_NE(f.app.shell.status.text.rfind("Not in this build yet", 0), 0u) << f.app.shell.status.text;
  const std::vector<Menu> menus = MainMenus(f.app);
  const MenuEntry* item = FindMenuEntry(menus, "Edit", "Command palette...", false);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut, "Ctrl+Shift+P");
  EXPECT_EQ(item->tooltip,
            "Every command by name: find one, set it up and run it (and see the line a macro or script would use).");
  EXPECT_TRUE(item->missing.empty());
}

}  // namespace
}  // namespace qrl
