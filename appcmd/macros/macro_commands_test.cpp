// The macro, information and paint-stroke commands on the App without a
// window: recording and saving macros, playing them back (and refusing files
// that aren't macros), and a mouse stroke recorded as a paint.stroke line that
// paints the same pixels again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/online/online_module.h"
#include "app/brush_actions.h"
#include "app/menu_items.h"
#include "app/picture/picture_module.h"
#include "base/json.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"
#include "online/mcp/server.h"
#include "online/mcp/tests/loopback_port.h"
#include "app/file_type.h"
#include "platform/safe_file.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Tests that drive the App by command lines, the same text a macro file holds. A fixture opens a
// small picture, sends lines to the registry and compares answers, pixels, undo labels and saved
// bytes. The stroke tests go round in a circle: a mouse stroke is turned into a paint.stroke line
// by the recorder, and that line is run on a second, equal picture. Since nearly every answer is
// compared word for word, changing a message or parameter name in the commands means changing it
// here too. This constant is the first line expected in every saved .qrlmacro or .txt file.
const std::string kMacroFileHeader = "# Quorel macro: one command a line (Edit > Command palette lists them all)\n";

// A 48 x 48 picture of 16 colours: the left half colour 2 with a square of
// colour 4 at (20..27, 20..27), the right half colour 0, so that fills and
// picked-up brushes have something to take. Left colour 3, right colour 5.
std::unique_ptr<Document> StrokePicture() {
  // Pixels are stored row by row, so (x, y) is at y * 48 + x. The columns from 24 on are not
  // written here and stay as PalettePicture made them.
  auto d = testing::PalettePicture(48, 48, testing::SixteenGreys());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 24; ++x) d->layers[0].pixels[size_t(y) * 48 + x] = 2;
  // This must come after the left half: the square straddles the middle, and its columns 20..23
  // would otherwise be painted over with colour 2.
  for (int y = 20; y < 28; ++y)
    for (int x = 20; x < 28; ++x) d->layers[0].pixels[size_t(y) * 48 + x] = 4;
  // The pixels were written straight into the layer to set the scene, so the picture must not
  // start out counted as edited.
  d->changed = false;
  return d;
}

// A folder of its own for the files a test writes, removed at the end.
struct MacroFolder {
  fs::path path;
  MacroFolder() {
    // The process number keeps test programs running side by side apart, and the clock's ticks
    // keep apart the folders that one process makes.
    path = fs::temp_directory_path() /
           ("quorel_macro_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~MacroFolder() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do: an exception leaving it would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Writes `bytes` exactly as given and returns the full path. Binary mode matters for the cases
  // with "\r\n" line ends and NUL bytes. The stream is a temporary, so it is flushed and closed at
  // the end of its statement, before a command can open the file.
  std::string File(const std::string& name, const std::string& bytes) const {
    const fs::path file = path / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  // Only builds a path and creates nothing, so it also serves for files that a command is to write
  // and for files that must be missing.
  std::string Name(const std::string& name) const { return (path / name).string(); }
};

// Gives a file's whole content. A failed read comes back as text with the reason, so a comparison
// with the expected bytes fails and shows why instead of stopping the test.
std::string MacroFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error)) return "(unreadable: " + error + ")";
  return std::string(bytes.begin(), bytes.end());
}

// An App without a window, with one picture open. It starts from known colours, left 3 and right
// 5, because recorded lines and painted pixels are compared with those numbers. Each case builds
// its own fixture, so layers, undo steps and recordings don't leak from one case to the next.
struct MacroFixture : testing::HeadlessApp {
  explicit MacroFixture(std::unique_ptr<Document> picture = StrokePicture())
      : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(std::move(picture));
    // Commands work on the workspace's active view; with it null, paint.stroke answers that
    // there's no picture open.
    app.workspace.activeView = view;
    app.strokes->tools.leftColour = 3;
    app.strokes->tools.rightColour = 5;
  }
  // The one way the tests give a command: a line is read and run just as a line of a macro would
  // be, and the result holds `ok` and the message.
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  // What the canvas does for a mouse stroke through `points`.
  void MouseStroke(const std::vector<Point>& points, bool right = false) {
    // The first point is where the button goes down, so `points` must hold at least one. A list of
    // one point is a press and release on the spot.
    app.strokes->BeginStroke(view, points[0].x, points[0].y, right);
    // The stroke can stop being active before the points run out. The check in the loop keeps
    // further moves from reaching a stroke that has ended.
    for (size_t i = 1; i < points.size() && app.strokes->tools.strokeActive; ++i) {
      // A sixtieth of a second passes for each move. This has an effect only after StartClock,
      // since nothing else hands this clock to the App.
      clock += 1.0 / 60;
      app.strokes->UpdateStroke(points[i].x, points[i].y);
    }
    if (app.strokes->tools.strokeActive) {
      // The stroke is ended first and recorded afterwards, so the line is made from the finished
      // stroke. Both are skipped when the stroke is no longer active.
      app.strokes->EndStroke();
      app.strokes->RecordStroke();
    }
  }
  // An interface clock that moves a frame a point of a mouse stroke.
  void StartClock() {
    // The hook reads this fixture's own `clock` through `this`, so the fixture must stay where it
    // is for as long as the App may ask for the time.
    app.shell.hooks.uiClock = [this] { return clock; };
  }
  double clock = 10;
  // The palette pixels of the bottom entry in the layer list, whichever layer is active. It
  // returns a reference, so a test that wants the state before a command must copy it.
  const std::vector<uint8_t>& Pixels() { return doc().layers[0].pixels; }
};

TEST(MacroCommands, RegisteredWithTheirTextsParametersAndFlags) {
  MacroFixture f;
  // One row for each command, holding what the registry should say about it. `ready` tells only
  // whether the command has a ready check at all; what the check answers is tested further down.
  struct Case {
    const char* name;
    const char* title;
    const char* help;
    bool record, changesNothing, ready;
    std::vector<std::string> params;  // name:type:default:required:min:max:choices
  };
  const Case cases[] = {
      {"macro.record", "Record a macro",
       "Starts writing down every command run (from the menus, keys, the command palette...) until macro.stop.",
       false, false, false, {}},
      {"macro.stop", "Stop recording", "Stops recording, and saves the macro to `path` if given (else asks where).",
       false, false, false, {"path:file path::0:-1000000000:1000000000:"}},
      {"macro.play", "Play a macro", "Runs the commands in a macro file, in order, stopping at the first that fails.",
       false, false, false, {"path:file path::0:-1000000000:1000000000:"}},
      {"info.commands", "List the commands",
       "Every command's id and title (the command palette shows them with their settings).", false, true, false, {}},
      {"paint.stroke", "Paint a stroke",
       "Does what dragging the mouse through these points with a tool does (a recorded stroke).", true, false, true,
       {"tool:choice::1:-1000000000:1000000000:Freehand,Dotted freehand,Airbrush,Line,Rectangle,Filled rectangle,Circle,Filled "
        "circle,Ellipse,Filled ellipse,Fill,Pick up brush,Select rectangle,Select lasso",
        "button:choice:left:0:-1000000000:1000000000:left,right", "points:text::1:-1000000000:1000000000:",
        "colour:whole number::0:0:255:", "size:whole number::0:1:64:", "shape:choice::0:-1000000000:1000000000:round,square",
        "perfect:true or false::0:-1000000000:1000000000:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cmd::Command* command = f.app.commands.registry.Find(c.name);
    // This has to be an ASSERT: the pointer is used on the next lines, and a missing command would
    // crash the test program.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->title, c.title);
    EXPECT_EQ(command->help, c.help);
    EXPECT_EQ(command->record, c.record);
    EXPECT_EQ(command->changes_nothing, c.changesNothing);
    EXPECT_EQ(bool(command->ready), c.ready);
    std::vector<std::string> params;
    // Each parameter is flattened to one string, so a single comparison covers names, order and
    // limits. For example "size:whole number::0:1:64:" has an empty default, isn't required, runs
    // from 1 to 64 and has no choices. Parameters without limits of their own show -1000000000 and
    // 1000000000.
    for (const cmd::Param& p : command->params) {
      std::string choices;
      for (const std::string& choice : p.choices) choices += (choices.empty() ? "" : ",") + choice;
      params.push_back(p.name + ":" + cmd::ParamTypeName(p.type) + ":" + p.default_value + ":" +
                       (p.required ? "1" : "0") + ":" + cmd::FormatG6(p.min) + ":" + cmd::FormatG6(p.max) + ":" +
                       choices);
    }
    EXPECT_EQ(params, c.params);
  }
  // Parameter help, byte for byte.
  const cmd::Command& stroke = *f.app.commands.registry.Find("paint.stroke");
  // Parameters are picked by their position in the registration, the same order as in the table
  // above. Moving one in the command means moving its help text here.
  EXPECT_EQ(stroke.params[0].help, "The tool, as the mouse would use it (its current settings: paint mode, brush...).");
  EXPECT_EQ(stroke.params[1].help, "The mouse button (left paints with the left colour).");
  EXPECT_EQ(stroke.params[2].help, "The points: \"x,y x,y ...\" (the first is where the button went down).");
  EXPECT_EQ(stroke.params[3].help, "The colour number to paint with (left out: the button's colour as it is).");
  EXPECT_EQ(stroke.params[4].help, "A built-in brush's size (left out: the brush as it is).");
  EXPECT_EQ(stroke.params[5].help, "A built-in brush's shape (left out: the brush as it is).");
  EXPECT_EQ(stroke.params[6].help,
            "Freehand with the 1-pixel brush: take out the doubled corners (pixel-perfect; left out: as the Tools "
            "panel has it).");
  EXPECT_EQ(f.app.commands.registry.Find("macro.stop")->params[0].help,
            "Where to save it: a .qrlmacro file, or a .luau script doing the same.");
  EXPECT_EQ(f.app.commands.registry.Find("macro.play")->params[0].help, "The macro (.qrlmacro). Left out: asks.");

  // Outside assistants: the macro commands, and the console's run of its
  // script, which may do whatever a script may, touch files (level 3 only);
  // the list reads at level 1; a stroke is an undo step, so level 2.
  using mcp::Access;
  // Three access levels are in play, each allowing more than the one before: read, edit pictures,
  // files. These commands are tried just below and at the level they need, which pins the border
  // between the two.
  for (const char* name : {"macro.record", "macro.stop", "macro.play", "console.debug"}) {
    SCOPED_TRACE(name);
    const cmd::Command& command = *f.app.commands.registry.Find(name);
    EXPECT_TRUE(command.TouchesFiles());
    EXPECT_FALSE(mcp::Allows(command, Access::EditPictures));
    EXPECT_TRUE(mcp::Allows(command, Access::Files));
  }
  EXPECT_TRUE(mcp::Allows(*f.app.commands.registry.Find("info.commands"), Access::ReadOnly));
  EXPECT_FALSE(mcp::Allows(stroke, Access::ReadOnly));
  EXPECT_TRUE(mcp::Allows(stroke, Access::EditPictures));

  // The ready check of paint.stroke.
  f.app.strokes->tools.strokeActive = true;
  // The flag is set by hand with no stroke behind it, which is enough because the refusal comes
  // before the command does anything.
  EXPECT_EQ(f.Run("paint.stroke tool=Line points=1,1").message, "Paint a stroke: finish what's being drawn first.");
  // It must be cleared again before the next check, or the answer would still be about the
  // unfinished stroke and not about the missing picture.
  f.app.strokes->tools.strokeActive = false;
  f.app.workspace.activeView = nullptr;
  EXPECT_EQ(f.Run("paint.stroke tool=Line points=1,1").message, "Paint a stroke: there's no picture open.");
}

// An assistant at "edit pictures" can't reach a file through the macro
// commands: refused before anything runs, so no file appears and the
// recording goes on; at "files" the same call saves.
TEST(MacroCommands, AssistantsNeedFileAccessForMacros) {
  MacroFolder folder;
  // Level 2 is "edit pictures" and level 3 is "files". The same calls are made at both, so the
  // level is the only thing that differs.
  for (uint32_t level : {2u, 3u}) {
    SCOPED_TRACE(level);
    MacroFixture f;
    f.app.settings.mcp_enabled = true;
    f.app.settings.mcp_access = level;
    // A port that is free at this moment, so that the server can start while other programs or
    // tests hold ports of their own.
    f.app.settings.mcp_port = uint32_t(testing::FreeLoopbackPort());
    f.app.settings.mcp_token = std::string(48, 'a');
    f.app.online->ai.socketPath = (fs::temp_directory_path() / ("qrl-macro-mcp-" + std::to_string(::getpid()))).string();
    f.app.online->StartMcp();
    // The server is used through this pointer below, so the test can't go on if it didn't start.
    ASSERT_TRUE(f.app.online->ai.server);
    ASSERT_TRUE(f.Run("macro.record").ok);
    // Puts one line in the recording before the assistant calls anything. It is the "1 command"
    // that macro_stop reports at level 3.
    ASSERT_TRUE(f.Run("layer.add").ok);
    const std::string target = folder.Name("assistant" + std::to_string(level) + ".qrlmacro");
    const std::string played = folder.File("played.qrlmacro", "layer.add\n");
    // Counted after the layer.add above, so any further layer can only come from the macro that
    // the assistant plays.
    const size_t layers = f.doc().layers.size();
    std::vector<std::string> answers;
    // Tool names have an underscore where the command has a dot. The play comes first, while the
    // recording is still on, so the saved count also shows that neither macro.play nor the
    // layer.add inside it was written down.
    const std::string calls[] = {
        "\"name\":\"macro_play\",\"arguments\":{\"path\":" + json::QuoteString(played) + "}",
        "\"name\":\"macro_stop\",\"arguments\":{\"path\":" + json::QuoteString(target) + "}"};
    for (const std::string& call : calls) {
      json::Value reply;
      // Each call is set into a JSON-RPC tools/call request and given straight to the server's
      // handler, without a connection.
      ASSERT_TRUE(json::Parse(f.app.online->ai.server->Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{)" +
                                                       call + "}}"),
                              reply));
      // A refusal is read from the same place as a success, the text of the result's first content
      // item, so both levels can share this line.
      answers.push_back(reply.Find("result")->Find("content")->items[0].GetString("text", ""));
    }
    if (level == 2) {
      EXPECT_EQ(answers[0], "macro_play isn't allowed: Quorel's AI access is set to edit pictures (the person can "
                            "change it in Edit > AI access).");
      EXPECT_EQ(answers[1], "macro_stop isn't allowed: Quorel's AI access is set to edit pictures (the person can "
                            "change it in Edit > AI access).");
      EXPECT_FALSE(fs::exists(target));
      // The refused macro_stop must leave the recording on, or an assistant without file access
      // could end the person's recording.
      EXPECT_TRUE(f.app.commands.registry.recording);
      EXPECT_EQ(f.doc().layers.size(), layers);
    } else {
      EXPECT_EQ(answers[0], "Ran 1 command.");
      EXPECT_EQ(answers[1], "Saved a macro of 1 command to assistant3.qrlmacro.");
      EXPECT_TRUE(fs::exists(target));
      EXPECT_EQ(f.doc().layers.size(), layers + 1);
    }
  }
}

// The Edit menu's entries run the commands: Record a macro, then Stop
// recording with the count so far.
TEST(MacroCommands, TheEditMenuRecordsAndStops) {
  MacroFixture f;
  ASSERT_TRUE(RunMenuEntry(f.app, "Edit", "Record a macro"));
  EXPECT_TRUE(f.app.commands.registry.recording);
  ASSERT_TRUE(f.Run("layer.add").ok);
  // The entry is found by its full text, so this passes only if the menu's count has followed the
  // one command just run.
  ASSERT_TRUE(RunMenuEntry(f.app, "Edit", "Stop recording (1 so far)..."));
  EXPECT_FALSE(f.app.commands.registry.recording);
  // The menu gives no path and the App has no save dialog here, so the recording ends without a
  // file. The message is read from the status text because a menu entry hands back no command
  // result.
  EXPECT_EQ(f.app.shell.status.text, "Stopped recording (not saved).");
}

TEST(MacroCommands, InfoListsEveryCommandInOrder) {
  MacroFixture f;
  const cmd::Result r = f.Run("info.commands");
  ASSERT_TRUE(r.ok);
  std::string expected;
  // Built from the registry itself, so a newly added command needs no change here. The order is
  // that of registration.
  for (const cmd::Command& c : f.app.commands.registry.commands)
    expected += (expected.empty() ? "" : "; ") + c.name + " (" + c.title + ")";
  EXPECT_EQ(r.message, expected);
  // The separators at both ends and in between show that the two commands stand side by side, with
  // others before and after them.
  EXPECT_NE(r.message.find("; macro.record (Record a macro); macro.stop (Stop recording); "), std::string::npos);
}

TEST(MacroCommands, RecordingAndSaving) {
  MacroFolder folder;
  // A macro with no lines, so that playing it during a recording succeeds and changes nothing
  // else.
  const std::string empty = folder.File("empty.qrlmacro", "");
  struct Case {
    const char* what;
    std::vector<std::string> lines;   // run after macro.record
    std::string stop;                  // the macro.stop line
    bool ok;
    std::string message;
    std::vector<std::string> recorded;  // the lines that reach the file
    std::string file;                   // its name in the folder ("" for none)
  };
  // In the row with two commands, macro.record comes a second time halfway. That starts the
  // recording afresh: "Ink one" and colour 7 from before it are dropped, and only the layer.add
  // and colour 2 after it reach the file.
  const Case cases[] = {
      {"stop without a recording", {}, "macro.stop", false, "No macro is being recorded.", {}, ""},
      {"nothing recorded", {"macro.record"}, "macro.stop", true, "Stopped recording: nothing was recorded.", {}, ""},
      {"one command", {"macro.record", "layer.add"}, "macro.stop path=" + folder.Name("one.qrlmacro"), true,
       "Saved a macro of 1 command to one.qrlmacro.", {"layer.add"}, "one.qrlmacro"},
      {"two commands; the recorder's own, plays and lists are not written down",
       {"macro.record", "layer.add name=\"Ink one\"", "info.commands", "macro.play path=" + empty,
        "colour.left index=7", "macro.record", "layer.add", "colour.left index=2", "info.commands"},
       "macro.stop path=" + folder.Name("two.txt"), true, "Saved a macro of 2 commands to two.txt.",
       {"layer.add", "colour.left index=2"}, "two.txt"},
      {"a dialog opened is not written down, what it did is; a panel shown is",
       {"macro.record", "window.show what=resize", "picture.resize kind=scale2x", "window.show what=history"},
       "macro.stop path=" + folder.Name("dialog.qrlmacro"), true, "Saved a macro of 2 commands to dialog.qrlmacro.",
       {"picture.resize kind=scale2x", "window.show what=history"}, "dialog.qrlmacro"},
      {"a failed command is not written down", {"macro.record", "frame.go index=9", "layer.add"},
       "macro.stop path=" + folder.Name("failed.qrlmacro"), true, "Saved a macro of 1 command to failed.qrlmacro.",
       {"layer.add"}, "failed.qrlmacro"},
      {"a folder that doesn't exist", {"macro.record", "layer.add"},
       "macro.stop path=" + folder.Name("no/such/folder.qrlmacro"), false, "The macro couldn't be saved.", {}, ""},
      {"no path and no dialog", {"macro.record", "layer.add"}, "macro.stop", true, "Stopped recording (not saved).",
       {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroFixture f;
    for (const std::string& line : c.lines) {
      const cmd::Result r = f.Run(line);
      // Only macro.record has to succeed. Other lines may fail on purpose, such as frame.go
      // index=9 on a picture of one frame, to show that a failed line isn't written down.
      if (line == "macro.record") {
        ASSERT_TRUE(r.ok);
      }
    }
    const cmd::Result r = f.Run(c.stop);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    // Stopped in every case: the lines are not offered again.
    EXPECT_FALSE(f.app.commands.registry.recording);
    // The list is emptied even when saving failed, so after "The macro couldn't be saved." the
    // recorded lines are gone and a second macro.stop can't try another path.
    EXPECT_TRUE(f.app.commands.registry.recorded.empty());
    EXPECT_EQ(f.Run("macro.stop").message, "No macro is being recorded.");
    // Rows without a file name end here, since there are no bytes to compare and no path to
    // remember.
    if (c.file.empty()) continue;
    std::string expected = kMacroFileHeader;
    for (const std::string& line : c.recorded) expected += line + "\n";
    // Compared as a whole, so the header, the line ends and the last newline all count.
    EXPECT_EQ(MacroFileBytes(folder.Name(c.file)), expected);
    // The saved file becomes the one that the next Open dialog starts at.
    EXPECT_EQ(f.app.commands.macros.lastPath, fs::path(folder.Name(c.file)));
  }
}

TEST(MacroCommands, SavedAsALuauScriptByItsExtension) {
  MacroFolder folder;
  // The extension decides the format, in any mix of capitals, and both .lua and .luau give a
  // script. Where file names ignore case, two of these are one file, which does no harm as each is
  // read right after it is saved.
  for (const char* name : {"shapes.LUAU", "shapes.lua", "shapes.Luau"}) {
    SCOPED_TRACE(name);
    MacroFixture f;
    ASSERT_TRUE(f.Run("macro.record").ok);
    ASSERT_TRUE(f.Run("layer.add name=\"Two \\\"words\\\"\"").ok);
    ASSERT_TRUE(f.Run("frame.go index=0").ok);
    const cmd::Result r = f.Run(std::string("macro.stop path=") + folder.Name(name));
    EXPECT_EQ(r.message, std::string("Saved a macro of 2 commands to ") + name + ".");
    // Each command becomes a call with a table of settings. The text value keeps its quotes and
    // its escaped inner ones, while the number is written bare as 0.
    EXPECT_EQ(MacroFileBytes(folder.Name(name)),
              "-- Quorel script (a recorded macro). Every command: qrl.<group>.<name>{ settings }; see Edit > Command "
              "palette.\nqrl.layer.add{ name = \"Two \\\"words\\\"\" }\nqrl.frame.go{ index = 0 }\n");
  }
}

// Without a path, macro.stop asks with the Save dialog and macro.play with
// the Open dialog, which starts at the macro saved or played last.
TEST(MacroCommands, DialogsAskForThePath) {
  MacroFolder folder;
  MacroFixture f;
  std::vector<std::string> asked;
  // What the person picks in either dialog. Both hooks read it when they are called, so changing
  // it later changes the next answer, and an empty string means cancelled.
  std::string answer = folder.Name("asked.qrlmacro");
  f.app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>& types, const std::string& ext,
                             std::string& path) {
    // The path is noted before it is overwritten, because on the way in it holds the name that the
    // dialog should suggest.
    std::string text = title + "|" + ext + "|" + path;
    for (const FileType& t : types) text += "|" + t.label + "=" + t.patterns;
    asked.push_back(text);
    path = answer;
    return !answer.empty();
  };
  f.app.shell.hooks.openFileDialog = [&](const std::string& title, const std::vector<FileType>& types, std::string& path) {
    // As for saving, but this dialog is given no default extension, so the text has one part less.
    std::string text = title + "|" + path;
    for (const FileType& t : types) text += "|" + t.label + "=" + t.patterns;
    asked.push_back(text);
    path = answer;
    return !answer.empty();
  };
  ASSERT_TRUE(f.Run("macro.record").ok);
  ASSERT_TRUE(f.Run("layer.add").ok);
  EXPECT_EQ(f.Run("macro.stop").message, "Saved a macro of 1 command to asked.qrlmacro.");
  // Counted after the recorded layer.add, so the layer that appears next is the one the played
  // macro adds.
  const size_t layers = f.doc().layers.size();
  EXPECT_EQ(f.Run("macro.play").message, "Ran 1 command.");
  EXPECT_EQ(f.doc().layers.size(), layers + 1);
  answer.clear();  // cancelled
  // Cancelling gives an empty message, not an error sentence, so nothing is shown to a person who
  // changed their mind.
  EXPECT_EQ(f.Run("macro.play").message, "");
  ASSERT_TRUE(f.Run("macro.record").ok);
  ASSERT_TRUE(f.Run("layer.add").ok);
  EXPECT_EQ(f.Run("macro.stop").message, "Stopped recording (not saved).");
  // Two more than before: one from the macro played and one from the layer.add just above. The
  // cancelled play added none.
  EXPECT_EQ(f.doc().layers.size(), layers + 2);
  // Expected for both saves. The suggested name is macro.qrlmacro the second time too, even though
  // a macro has been saved as asked.qrlmacro by then.
  const std::string saveAsked =
      "Save the macro|qrlmacro|macro.qrlmacro|Quorel macro (*.qrlmacro)=*.qrlmacro|Luau script (*.luau)=*.luau";
  const std::string openAsked =
      "Play a macro|" + folder.Name("asked.qrlmacro") + "|Quorel macro (*.qrlmacro)=*.qrlmacro|All files=*.*";
  // Shows that each dialog came up once for each command without a path, in this order. The two
  // equal Open entries show that the remembered macro is still there the second time.
  EXPECT_EQ(asked, (std::vector<std::string>{saveAsked, openAsked, openAsked, saveAsked}));
}

TEST(MacroCommands, PlayingRunsTheLinesAndStopsAtTheFirstFailure) {
  MacroFolder folder;
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::string message;
    // Layers that stay after the run. A failure doesn't take back the lines before it, so this can
    // be more than 0 when `ok` is false.
    size_t layersAdded;
    std::vector<std::string> steps;  // the undo steps the run added
  };
  // Comments and blank lines are skipped and not counted: the first text has four lines but
  // answers "Ran 2 commands."
  const Case cases[] = {
      {"two commands, one step each", "# two layers\nlayer.add\n\nlayer.add name=Ink\n", true, "Ran 2 commands.", 2,
       {"New layer", "New layer"}},
      {"the third line fails; the first two stay", "layer.add\nlayer.add\nframe.go index=9\nlayer.add\n", false,
       "Line 3: The picture has 1 frames.", 2, {"New layer", "New layer"}},
      {"an unknown command stops the run there", "layer.add\nlayer.fly\nlayer.add\n", false,
       "Line 2: There's no command \"layer.fly\".", 1, {"New layer"}},
      {"line ends of another system", "layer.add\r\nlayer.add\r\n", true, "Ran 2 commands.", 2,
       {"New layer", "New layer"}},
      {"an empty file", "", true, "Ran 0 commands.", 0, {}},
      {"a stroke line", "paint.stroke tool=Line points=\"0,0 5,0\" colour=9\n", true, "Ran 1 command.", 0, {"Line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroFixture f;
    const std::string path = folder.File("play.qrlmacro", c.text);
    const size_t layers = f.doc().layers.size();
    const cmd::Result r = f.Run("macro.play path=" + path);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.doc().layers.size(), layers + c.layersAdded);
    // Each line leaves its own undo step, so two layer.add lines give two "New layer" entries and
    // not one step for the whole macro.
    EXPECT_EQ(f.UndoLabels(), c.steps);
    // Remembered even when a line failed, since the file itself could be read.
    EXPECT_EQ(f.app.commands.macros.lastPath, fs::path(path));
    // The list of macros being played must be empty again after a failure too. It is what tells a
    // macro that plays itself from one that is played a second time later.
    EXPECT_TRUE(f.app.commands.macros.playing.empty());
  }
  MacroFixture f;
  EXPECT_EQ(f.Run("macro.play path=" + folder.Name("missing.qrlmacro")).message, "The macro couldn't be read.");
  // A folder instead of a file gets the same answer as a missing file.
  EXPECT_EQ(f.Run("macro.play path=" + folder.path.string()).message, "The macro couldn't be read.");
  // A path that couldn't be read isn't remembered, unlike that of a macro that was read and then
  // failed.
  EXPECT_TRUE(f.app.commands.macros.lastPath.empty());
  EXPECT_EQ(f.Run("macro.play").message, "");  // no dialog without a window: cancelled
}

// Files that aren't macros, or macros that can't end, give a sentence; those
// refused before they run change nothing.
TEST(MacroCommands, BadMacroFilesGiveASentence) {
  MacroFolder folder;
  // These paths are needed before the files exist, because the macros name themselves and each
  // other in their text.
  const std::string self = folder.Name("self.qrlmacro");
  const std::string ping = folder.Name("ping.qrlmacro"), pong = folder.Name("pong.qrlmacro");
  // Written here because the loop below writes only the file a case names: "ping" gets its own
  // case, and "pong" must already be there when ping plays it.
  folder.File("pong.qrlmacro", "layer.add\nmacro.play path=" + ping + "\n");
  std::string hundredThousand;
  for (int i = 0; i < 100000; ++i) hundredThousand += i % 2 ? "tool.set name=Line\n" : "# a note\n";
  struct Case {
    const char* what;
    std::string name, text;
    bool ok;
    std::string message;
    size_t layersAdded;
  };
  const Case cases[] = {
      {"a 10 MB line of no command", "long.qrlmacro", "layer.add\n" + std::string(10u << 20, 'X') + "\n", false,
       "Line 2: \"" + std::string(100, 'X') + "...\" isn't a command name (they're like layer.add).", 1},
      {"a 10 MB comment line", "note.qrlmacro", "#" + std::string(10u << 20, 'x') + "\nlayer.add\n", true,
       "Ran 1 command.", 1},
      {"a 10 MB value", "value.qrlmacro", "layer.add\nframe.go index=" + std::string(10u << 20, '9') + "\n", false,
       "", 1},
      {"a NUL byte", "nul.qrlmacro", std::string("layer.add\nlayer.add name=a\0b\n", 29), false,
       "Line 2 of the macro holds a NUL byte: it isn't text, so nothing was played.", 0},
      {"bytes that aren't UTF-8", "latin1.qrlmacro", "layer.add\n\nlayer.add name=Caf\xe9\n", false,
       "Line 3 of the macro isn't UTF-8 text, so nothing was played.", 0},
      {"100,000 lines", "many.qrlmacro", hundredThousand, true, "Ran 50000 commands.", 0},
      {"a macro that plays itself", "self.qrlmacro", "layer.add\nmacro.play path=" + self + "\nlayer.add\n", false,
       "Line 2: The macro self.qrlmacro plays itself, so it was stopped there.", 1},
      {"two macros that play each other", "ping.qrlmacro", "macro.play path=" + pong + "\n", false,
       "Line 1: Line 2: The macro ping.qrlmacro plays itself, so it was stopped there.", 1},
      {"too big to be a macro", "big.qrlmacro", "layer.add\n" + std::string(16u << 20, '#'), false,
       "The macro is bigger than 16 MB, too big to be one, so nothing was played.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroFixture f;
    // The cases with 0 layers start with a good layer.add line. That it adds nothing shows that
    // the whole text is looked over before the first line runs.
    const std::string path = folder.File(c.name, c.text);
    const size_t layers = f.doc().layers.size();
    const cmd::Result r = f.Run("macro.play path=" + path);
    // Only the first 300 characters are printed on a failure, as a message gone wrong could be as
    // long as the 10 MB line.
    EXPECT_EQ(r.ok, c.ok) << r.message.substr(0, 300);
    // An empty expected message means that the wording isn't checked, as for the 10 MB value. Its
    // length still is, below.
    if (!c.message.empty()) {
      EXPECT_EQ(r.message, c.message);
    }
    EXPECT_LT(r.message.size(), 400u);  // no message grows with the file
    EXPECT_EQ(f.doc().layers.size(), layers + c.layersAdded);
    EXPECT_TRUE(f.app.commands.macros.playing.empty());
    // Every nested run must count itself out again however it ends. A count left above 0 would use
    // up part of the nesting limit for later commands.
    EXPECT_EQ(f.app.commands.registry.depth, 0);
  }
}

// The registry's nesting limit stops a chain of distinct macros, each
// playing the next, as it stops a macro that plays itself.
TEST(MacroCommands, AChainOfMacrosDeeperThanTheNestingLimitIsStopped) {
  MacroFolder folder;
  // Four links past the limit, so the chain has to be cut before its end. Taken from the constant
  // so that the chain grows with the limit, though the number in the message below is written out.
  const int links = cmd::Registry::kMaxDepth + 4;
  for (int i = 0; i < links; ++i)
    folder.File("chain" + std::to_string(i) + ".qrlmacro",
                "macro.play path=" + folder.Name("chain" + std::to_string(i + 1) + ".qrlmacro") + "\n");
  // The last file holds the only command with a visible effect, so an unchanged layer count shows
  // that the chain never got there.
  folder.File("chain" + std::to_string(links) + ".qrlmacro", "layer.add\n");
  MacroFixture f;
  const size_t layers = f.doc().layers.size();
  const cmd::Result r = f.Run("macro.play path=" + folder.Name("chain0.qrlmacro"));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("nested more than 32 deep"), std::string::npos) << r.message;
  EXPECT_EQ(f.doc().layers.size(), layers);
  EXPECT_TRUE(f.app.commands.macros.playing.empty());
}

TEST(PaintStroke, PointsAreReadOrRefused) {
  std::string tooMany;
  // The loop runs to 100000 inclusive, which makes 100,001 points, one more than a stroke may
  // hold.
  for (int i = 0; i <= 100000; ++i) tooMany += "1,1 ";
  struct Case {
    std::string points;
    bool ok;
    std::string message;
    std::vector<Point> painted;  // pixels that take colour 9
    size_t steps = 0;            // undo steps made
  };
  // Reading is lenient after a point's second number, so "10,20x" is 10,20, but both numbers must
  // be there. Blanks alone reach the command's own check, while an empty value is refused earlier,
  // by the parameter check, with other words. 1048577 is one past the limit, and the number of
  // twenty nines, too big for 64 bits, gets the same answer and doesn't wrap round into range.
  const Case cases[] = {
      {"10,20x", true, "", {{10, 20}}, 1},
      {"+3,+4", true, "", {{3, 4}}, 1},
      {"-1,-1 -5,-9", true, "", {}, 0},  // outside the picture: nothing painted, no step
      {"\t 7,7\n", true, "", {{7, 7}}, 1},
      {"10;20", false, "points should be like \"10,20 11,21\" (\"10;20\" isn't).", {}},
      {"1,2 3", false, "points should be like \"10,20 11,21\" (\"3\" isn't).", {}},
      {",5", false, "points should be like \"10,20 11,21\" (\",5\" isn't).", {}},
      {"5,", false, "points should be like \"10,20 11,21\" (\"5,\" isn't).", {}},
      {" \t ", false, "points is empty.", {}},
      {"", false, "paint.stroke: points can't be empty.", {}},
      {"0,0 1,-1048577", false, "points should lie within 1048576 pixels of the picture (\"1,-1048577\" doesn't).",
       {}},
      {"99999999999999999999,1", false,
       "points should lie within 1048576 pixels of the picture (\"99999999999999999999,1\" doesn't).", {}},
      {tooMany, false, "points holds more than 100000 points, more than a stroke records.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.substr(0, 40));
    MacroFixture f;
    // A copy, since Pixels gives a reference that would show the state after the command.
    const std::vector<uint8_t> before = f.Pixels();
    // The value is quoted because the points hold blanks, tabs, line ends or nothing at all, which
    // would otherwise break up the line.
    const cmd::Result r = f.Run("paint.stroke tool=Freehand colour=9 points=" + cmd::QuoteValue(c.points));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    std::vector<uint8_t> expected = before;
    // Starts from the old pixels and changes just the listed ones, so a stray pixel fails as well
    // as a missing one. For "+3,+4" it is index 4 * 48 + 3 = 195.
    for (const Point& p : c.painted) expected[size_t(p.y) * 48 + size_t(p.x)] = 9;
    EXPECT_EQ(f.Pixels(), expected);
    EXPECT_EQ(f.UndoLabels().size(), c.steps);
    // The stroke was asked for in colour 9, and the person's own left colour must be 3 again
    // whether it was painted or refused.
    EXPECT_EQ(f.app.strokes->tools.leftColour, 3);
  }
}

// Points as far out as paint.stroke takes them, with the biggest brush and
// pixel-perfect on, are painted by every tool: painting clips to the picture
// (a tool that walked every point out there would run into the test's time
// limit).
TEST(PaintStroke, TheFarthestPointsArePaintedByEveryTool) {
  // Taken from the command's own choices, so a new tool is tested without a change here. The list
  // is copied, because the fixture it comes from is gone after this statement.
  const std::vector<std::string> tools = MacroFixture().app.commands.registry.Find("paint.stroke")->params[0].choices;
  for (const std::string& name : tools) {
    SCOPED_TRACE(name);
    MacroFixture f;
    // The clock stands still at 10 here, since only MouseStroke moves it and the strokes are run
    // as commands.
    f.StartClock();
    // The two settings take turns, not together, because pixel-perfect is for the 1-pixel brush.
    // Both strokes go on the same picture, the second over the first.
    for (const char* extra : {" size=32", " perfect=true"}) {
      const cmd::Result r = f.Run("paint.stroke tool=" + cmd::QuoteValue(name) +
                                  " points=\"-1048576,-1048576 1048576,1048576 -1048576,1048576 24,24\"" + extra);
      EXPECT_TRUE(r.ok) << extra << ": " << r.message;
    }
  }
}

// paint.stroke changes the tool settings for its stroke only, whichever way
// it ends.
TEST(PaintStroke, KeepsTheToolSettingsAsItFoundThem) {
  MacroFixture f;
  // Text isn't one of the tools paint.stroke takes, so a tool left behind by any stroke below
  // would show.
  f.app.strokes->tools.tool = Tool::Text;
  f.app.strokes->tools.paint.pixelPerfect = false;
  const Brush brush = f.app.strokes->tools.paint.brush;
  const int32_t version = f.app.strokes->tools.brushVersion;
  // Called after each way of ending a stroke. The brush is compared by its pixels and width as
  // well as by size and shape, as these could disagree after a half-done restore.
  auto unchanged = [&] {
    EXPECT_EQ(f.app.strokes->tools.tool, Tool::Text);
    EXPECT_FALSE(f.app.strokes->tools.paint.pixelPerfect);
    EXPECT_EQ(f.app.strokes->tools.leftColour, 3);
    EXPECT_EQ(f.app.strokes->tools.rightColour, 5);
    EXPECT_EQ(f.app.strokes->tools.paint.brush.pixels, brush.pixels);
    EXPECT_EQ(f.app.strokes->tools.paint.brush.width, brush.width);
    EXPECT_EQ(f.app.strokes->tools.paint.brushSize, 1);
    // Shape 1 is the round brush and 0 the square one.
    EXPECT_EQ(f.app.strokes->tools.paint.brushShape, 1);
    EXPECT_FALSE(f.app.strokes->tools.replayingStroke);
  };
  // A colour the palette hasn't: refused, the tool and pixel-perfect as before.
  const cmd::Result refused = f.Run("paint.stroke tool=Line points=1,1 colour=16 perfect=true size=4");
  // Sixteen colours are numbered 0 to 15, so 16 is the first one refused. The line asks for
  // pixel-perfect and a size too, to show that these aren't left switched on by the refusal.
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "The palette has 16 colours.");
  unchanged();
  // The version hasn't moved, so the refused command didn't even swap the brush for a moment.
  EXPECT_EQ(f.app.strokes->tools.brushVersion, version);
  EXPECT_TRUE(f.UndoLabels().empty());

  // size 64: a 32-pixel square, then the brush as it was.
  ASSERT_TRUE(f.Run("paint.stroke tool=Freehand points=24,24 colour=9 size=64 shape=square").ok);
  size_t painted = 0;
  for (uint8_t v : f.Pixels()) painted += v == 9;
  // The brush is held to 32 pixels a side, giving 1,024 painted pixels. Around 24,24 it fits in
  // the 48 x 48 picture, so none are clipped away and counting them is enough.
  EXPECT_EQ(painted, 32u * 32u);
  unchanged();
  EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Freehand"});

  // A tool named in another letter case; the right button takes the right colour.
  ASSERT_TRUE(f.Run("paint.stroke tool=\"fILLED rectangle\" button=right points=\"1,40 4,44\" colour=11").ok);
  // The area looked at is wider than the rectangle, so that painting one pixel too far is caught.
  // Both corners belong to it: columns 1..4 and rows 40..44, 20 pixels in all.
  for (int y = 38; y < 46; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 4 && y >= 40 && y <= 44;
      EXPECT_EQ(f.Pixels()[size_t(y) * 48 + x] == 11, inside) << x << "," << y;
    }
  unchanged();
  EXPECT_EQ(f.LastLabel(), "Filled rectangle");

  // A single point: pressed and released there.
  ASSERT_TRUE(f.Run("paint.stroke tool=Line points=30,2").ok);
  // No colour was given, so the button's own colour 3 is used. The neighbour, in the right half,
  // keeps its 0, so the line is one pixel long.
  EXPECT_EQ(f.Pixels()[2 * 48 + 30], 3);
  EXPECT_EQ(f.Pixels()[2 * 48 + 31], 0);
  EXPECT_EQ(f.LastLabel(), "Line");
  unchanged();
}

TEST(PaintStroke, ATrueColourPictureIgnoresTheColourNumber) {
  MacroFixture f(testing::PhotoPicture(16, 16));
  // In true colour the stroke takes this value and not a palette number, so the pixel must hold it
  // exactly.
  f.app.strokes->tools.leftRgba = 0xFF0000FFu;
  ASSERT_TRUE(f.Run("paint.stroke tool=Freehand points=2,2 colour=200").ok);
  // Number 200 would be refused in a picture of 16 colours, but here it is left unused. The pixel
  // is at 2 * 16 + 2, as this picture is 16 wide.
  EXPECT_EQ(f.doc().layers[0].rgba[2 * 16 + 2], 0xFF0000FFu);
  EXPECT_EQ(f.app.strokes->tools.leftColour, 3);
}

// A painting tool pressed on an object of an object layer drags the object:
// the recorded line drags it the same way.
TEST(RecordStroke, AnObjectDraggedWithAPaintingToolMovesTheSameWayAgain) {
  MacroFixture mouse, replay;
  // Both pictures get the same object layer and object. The comparison afterwards means something
  // only if they start out equal.
  for (MacroFixture* f : {&mouse, &replay}) {
    f->app.picture->CmdAddObjectLayer();
    f->app.picture->AddTextObject(*f->session, f->app.picture->NewObject(1, 4, 6));
  }
  // A copy taken before the drag, to compare with later.
  const LayerObject before = mouse.doc().ActiveLayer()->objects.at(0);
  ASSERT_TRUE(mouse.Run("macro.record").ok);
  // The press at 5,7 lands on the object placed just above, so the drag takes hold of it instead
  // of painting.
  mouse.MouseStroke({{5, 7}, {9, 9}, {15, 12}});
  ASSERT_EQ(mouse.app.commands.registry.recorded.size(), 1u);
  const LayerObject moved = mouse.doc().ActiveLayer()->objects.at(0);
  // Without this the test would also pass if neither picture's object had moved.
  EXPECT_NE(moved.x, before.x);
  ASSERT_TRUE(replay.Run(mouse.app.commands.registry.recorded[0]).ok) << mouse.app.commands.registry.recorded[0];
  const LayerObject again = replay.doc().ActiveLayer()->objects.at(0);
  EXPECT_EQ(again.x, moved.x);
  EXPECT_EQ(again.y, moved.y);
  EXPECT_EQ(replay.UndoLabels(), mouse.UndoLabels());
}

// What a mouse stroke's line says about the stroke.
TEST(RecordStroke, TheLineSaysWhatTheStrokeDependsOn) {
  struct Case {
    const char* what;
    // Changes the tool settings on a fresh fixture before the recording starts, so each case
    // differs from the plain stroke in one respect.
    std::function<void(MacroFixture&)> setUp;
    bool right;
    std::string line;
  };
  // The last point lies outside the 48 x 48 picture and has to be written as it is, negative
  // number included. Clipping it would change the slope of the last stretch.
  const std::vector<Point> points = {{4, 4}, {10, 6}, {-2, 50}};
  // Settings are written in alphabetical order, and only where they matter: the left button is the
  // default and left out, and perfect=true appears only for freehand with the plain 1-pixel brush,
  // as the three cases after it show.
  const Case cases[] = {
      {"a plain stroke", [](MacroFixture&) {}, false,
       "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" shape=round size=1 tool=Freehand"},
      {"the right button", [](MacroFixture&) {}, true,
       "paint.stroke button=right colour=5 points=\"4,4 10,6 -2,50\" shape=round size=1 tool=Freehand"},
      {"pixel-perfect freehand",
       [](MacroFixture& f) { f.app.strokes->tools.paint.pixelPerfect = true; }, false,
       "paint.stroke colour=3 perfect=true points=\"4,4 10,6 -2,50\" shape=round size=1 tool=Freehand"},
      {"pixel-perfect with a bigger brush",
       [](MacroFixture& f) {
         f.app.strokes->tools.paint.pixelPerfect = true;
         // The setting stays on, yet the line doesn't mention it, as it has no effect on a brush
         // of size 5.
         UseBuiltInBrush(f.app, 5);
       },
       false, "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" shape=round size=5 tool=Freehand"},
      {"pixel-perfect while smearing",
       [](MacroFixture& f) {
         f.app.strokes->tools.paint.pixelPerfect = true;
         f.app.strokes->tools.paint.mode = PaintMode::Smear;
       },
       false, "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" shape=round size=1 tool=Freehand"},
      {"pixel-perfect with smooth edges",
       [](MacroFixture& f) {
         f.app.strokes->tools.paint.pixelPerfect = true;
         f.app.strokes->tools.paint.smoothEdges = 50;
       },
       false, "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" shape=round size=1 tool=Freehand"},
      {"a square brush",
       [](MacroFixture& f) {
         // The shape goes first, because the next call is given only a size and builds the brush
         // in the shape then set.
         f.app.strokes->tools.paint.brushShape = 0;
         UseBuiltInBrush(f.app, 3);
       },
       false, "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" shape=square size=3 tool=Freehand"},
      {"a custom brush: no size, no shape",
       [](MacroFixture& f) { SetCurrentBrush(f.app, Brush::FromPixels(2, 1, {1, 2})); }, false,
       "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" tool=Freehand"},
      {"a built-in brush turned round its handle: not built in",
       [](MacroFixture& f) { SetBrushHandle(f.app.strokes->tools, BrushHandle::TopLeft); }, false,
       "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" tool=Freehand"},
      {"a tool named with blanks",
       [](MacroFixture& f) { f.app.strokes->tools.tool = Tool::SelectLasso; }, false,
       "paint.stroke colour=3 points=\"4,4 10,6 -2,50\" shape=round size=1 tool=\"Select lasso\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacroFixture f;
    // Done before macro.record, so that nothing but the stroke can reach the list.
    c.setUp(f);
    ASSERT_TRUE(f.Run("macro.record").ok);
    f.MouseStroke(points, c.right);
    // The whole list is compared, so a second line for the same stroke would fail too.
    EXPECT_EQ(f.app.commands.registry.recorded, std::vector<std::string>{c.line});
  }
  // A true-colour picture: no colour number.
  MacroFixture t(testing::PhotoPicture(16, 16));
  ASSERT_TRUE(t.Run("macro.record").ok);
  t.MouseStroke({{1, 1}, {3, 3}});
  EXPECT_EQ(t.app.commands.registry.recorded,
            std::vector<std::string>{"paint.stroke points=\"1,1 3,3\" shape=round size=1 tool=Freehand"});
  // Not recording, or a tool that isn't recorded: nothing.
  MacroFixture n;
  // Made before the recording starts. Together with the colour-picking stroke it is checked by the
  // single empty list below.
  n.MouseStroke({{1, 1}, {3, 3}});
  ASSERT_TRUE(n.Run("macro.record").ok);
  n.app.strokes->tools.tool = Tool::PickColour;
  n.MouseStroke({{1, 1}, {3, 3}});
  EXPECT_TRUE(n.app.commands.registry.recorded.empty());
  // The stroke paint.stroke draws is written down once, as the command.
  ASSERT_TRUE(n.Run("paint.stroke tool=Line points=\"1,1 3,3\"").ok);
  // Holds just the settings that were given, put in alphabetical order. Colour, size and shape
  // aren't filled in as they are for a mouse stroke.
  EXPECT_EQ(n.app.commands.registry.recorded, std::vector<std::string>{"paint.stroke points=\"1,1 3,3\" tool=Line"});
}

// A mouse stroke recorded with each tool paint.stroke takes, played on a
// second copy of the picture, gives the same pixels, selection, brush and
// undo steps.
TEST(RecordStroke, EveryToolReplaysToTheSamePicture) {
  // The path starts in the left half, crosses the square of colour 4 at 21,22 and leaves the
  // picture on the left, so it meets different colours and the edge.
  const std::vector<Point> points = {{4, 4}, {10, 6}, {12, 14}, {21, 22}, {5, 30}, {-3, 31}};
  const std::vector<std::string> tools = MacroFixture().app.commands.registry.Find("paint.stroke")->params[0].choices;
  // Keeps the loop from passing with an empty list, and makes anyone who adds a tool look at this
  // test.
  ASSERT_EQ(tools.size(), 14u);
  for (const std::string& name : tools) {
    SCOPED_TRACE(name);
    MacroFixture mouse, replay;
    // Both clocks start at 10, but only the mouse's moves on with each point. The other stands
    // still while the line runs, and the pictures must come out equal all the same.
    mouse.StartClock();
    replay.StartClock();
    const Tool tool = *ToolByName(name);
    // Set on the mouse's side only. The replay keeps its starting tool, so the tool has to come
    // from the line.
    mouse.app.strokes->tools.tool = tool;
    ASSERT_TRUE(mouse.Run("macro.record").ok);
    // Fill gets a single press inside the square, which turns its colour 4 into the left colour 3
    // and so changes the picture.
    mouse.MouseStroke(tool == Tool::Fill ? std::vector<Point>{{21, 22}} : points);
    ASSERT_EQ(mouse.app.commands.registry.recorded.size(), 1u);
    const std::string line = mouse.app.commands.registry.recorded[0];
    SCOPED_TRACE(line);

    // From here on the line is all that passes from one App to the other, so anything it leaves
    // out has to be equal in two fresh fixtures.
    const cmd::Result r = replay.Run(line);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(replay.Pixels(), mouse.Pixels());
    EXPECT_TRUE(replay.session->selection == mouse.session->selection);
    EXPECT_EQ(replay.UndoLabels(), mouse.UndoLabels());
    // Picking up a brush changes the brush and not the picture, so the pixels alone would not show
    // a difference there.
    EXPECT_EQ(replay.app.strokes->tools.paint.brush.pixels, mouse.app.strokes->tools.paint.brush.pixels);
    // Each stroke did something for the comparison to catch.
    if (tool == Tool::SelectRectangle || tool == Tool::SelectLasso)
      EXPECT_FALSE(mouse.session->selection.Empty());
    else if (tool == Tool::PickUpBrush)
      EXPECT_TRUE(mouse.app.strokes->tools.paint.brush.ownColours);
    else
      EXPECT_NE(mouse.Pixels(), StrokePicture()->layers[0].pixels);
  }
}

}  // namespace
}  // namespace qrl
