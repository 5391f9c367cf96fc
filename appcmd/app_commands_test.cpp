// The application's command set on the App without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include <unistd.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/files/files_module.h"
#include "commands/command_line.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

struct CommandsFixture {
  App app;
  CommandsFixture() {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
  }
  ~CommandsFixture() { app.Shutdown(); }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  Session& Canvas() { return *app.ActiveSession(); }
  // Paints one pixel through the shared command: one undo step.
  void Paint(int x) { ASSERT_TRUE(Run("draw.pixel x=" + std::to_string(x) + " y=0 colour=1").ok); }
};

TEST(AppCommands, RegisteredAfterTheSharedOnesInIndexOrder) {
  CommandsFixture f;
  std::vector<std::string> names;
  for (const cmd::Command& c : f.app.commands.registry.commands) names.push_back(c.name);
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  const char* order[] = {"file.new", "file.open", "file.save", "file.export", "edit.undo", "edit.redo",
                         "edit.delete", "colour.left", "colour.right", "tool.set", "layer.add", "layer.duplicate",
                         "layer.delete", "layer.up", "layer.down", "layer.rename", "layer.blend", "layer.merge_down",
                         "prop.list", "prop.set", "prop.remove", "types.enum", "types.class", "types.remove",
                         "history.list", "history.goto", "history.forget", "history.clearredo", "select.all",
                         "select.none", "select.invert", "select.wand", "select.tile", "select.fill",
                         "select.colour", "select.rect", "frame.add",
                         "frame.delete", "frame.go", "macro.record", "macro.stop", "macro.play", "info.commands",
                         "paint.stroke", "reference.add", "reference.set", "reference.remove", "paint.wrap",
                         "brush.set", "copper.info", "copper.colour", "copper.gradient", "copper.wave", "copper.clear",
                         "copper.show", "map.info", "map.cell", "map.set", "map.attr", "map.save_tiled"};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_LT(at(order[i]), at(order[i + 1]));
  }
  EXPECT_GT(at("file.new"), at("info.layers"));  // the shared document commands come first
  EXPECT_LT(at("frame.duration"), at("file.new"));  // keeps the shared command's place
  EXPECT_EQ(f.app.commands.registry.Find("frame.duration")->params.size(), 2u);  // the App's own, with "all"
  // Every command is registered once: no group takes another's name.
  EXPECT_EQ(f.app.commands.registry.replaced, std::vector<std::string>{});
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  const cmd::Command* forget = f.app.commands.registry.Find("history.forget");
  EXPECT_FALSE(forget->record || forget->changes_nothing);
  EXPECT_TRUE(f.app.commands.registry.Find("history.list")->changes_nothing);
}

TEST(AppCommands, ReadyChecksSayWhyNot) {
  CommandsFixture f;
  struct Case {
    const char* line;
    const char* message;
  };
  // With a stroke under way, then with no canvas at all.
  f.app.strokes->tools.strokeActive = true;
  for (const Case& c : {Case{"edit.undo", "Undo: finish what's being drawn first."},
                        Case{"history.list", "List the undo history: finish what's being drawn first."}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(f.Run(c.line).message, c.message);
  }
  f.app.strokes->tools.strokeActive = false;
  f.app.workspace.activeView = nullptr;
  for (const Case& c : {Case{"file.save", "Save: there's no picture open."},
                        Case{"layer.add", "New layer: there's no picture open."},
                        Case{"history.list", "List the undo history: there's no picture or map open."},
                        Case{"frame.go index=0", "Go to a frame: there's no picture open."}}) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
  }
  // A tile map refuses the pixel-picture commands.
  CommandsFixture g;
  g.Canvas().SetKind(MapContent());
  EXPECT_EQ(g.Run("layer.delete").message,
            "Delete layer: this is a tile map: paint it with tiles (Tiles > Map to picture makes a picture of it).");
}

TEST(AppCommands, FileEditColourAndTool) {
  CommandsFixture f;
  const cmd::Result made = f.Run("file.new width=16 height=8 colours=32");
  ASSERT_TRUE(made.ok);
  EXPECT_EQ(f.Canvas().Head().width, 16);
  EXPECT_TRUE(made.message.starts_with("New picture, 16 x 8, 32 colours; colour ")) << made.message;
  struct Case {
    const char* line;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"file.new width=5000", false, ""},
      {"file.open path=/no/such/file.qrx", false, "There's no file /no/such/file.qrx."},
      {"file.save", false, "It hasn't been saved before: give a path."},
      {"edit.undo", false, "There's nothing to undo."},
      {"edit.redo", false, "There's nothing to redo."},
      {"colour.left index=40", false, "The palette has 32 colours."},
      {"colour.right index=3", true, ""},
      {"tool.set name=\"MAGIC WAND\"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    EXPECT_TRUE(r.message.starts_with(c.message)) << r.message;
  }
  EXPECT_EQ(f.app.strokes->tools.tool, Tool::MagicWand);
  EXPECT_EQ(f.app.strokes->tools.rightColour, 3);
  const Rgb c3 = f.Canvas().Head().palettes[0].colours[3];
  EXPECT_EQ(f.app.strokes->tools.rightRgba, 0xFF000000u | c3.r | uint32_t(c3.g) << 8 | uint32_t(c3.b) << 16);


  f.Paint(0);
  EXPECT_TRUE(f.Run("edit.undo").ok);
  const std::string label = f.Canvas().undo.RedoList().back().label;
  EXPECT_EQ(f.app.shell.status.text, "Undid " + label);
  EXPECT_TRUE(f.Run("edit.redo").ok);
  EXPECT_EQ(f.app.shell.status.text, "Redid " + label);
}

// file.save keeps a name that already ends in the project's extension, in any
// case, and adds ".qrx" to any other (a folder's dot or a colon's tail are not
// the name's extension).
TEST(AppCommands, FileSaveAddsTheProjectExtensionOnlyWhenTheNameLacksIt) {
  CommandsFixture f;
  ASSERT_TRUE(f.Run("file.new width=4 height=4 colours=4").ok);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qrl_file_save_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "v1.5");
  struct Case {
    const char* name;
    const char* saved;
  } cases[] = {
      {"a.qrx", "a.qrx"},
      {"B.QRX", "B.QRX"},
      {"c.png", "c.png.qrx"},
      {"v1.5/d", "v1.5/d.qrx"},
      {"e.qrx:x", "e.qrx:x"},
      {".qrx", ".qrx.qrx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    const cmd::Result r = f.Run("file.save path=\"" + path + "\"");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(std::filesystem::exists(dir / c.saved));
    EXPECT_EQ(f.Canvas().Head().path, dir / c.saved);
  }
  std::filesystem::remove_all(dir);
}

TEST(AppCommands, History) {
  CommandsFixture f;
  EXPECT_EQ(f.Run("history.list").message, "0 steps, 0 done.");
  for (int x = 0; x < 3; ++x) f.Paint(x);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  const std::string list = f.Run("history.list").message;
  // A paint step names the layer it painted on.
  const std::string label = f.Canvas().undo.UndoList().back().label + " (" + f.Canvas().undo.UndoList().back().layerName + ")";
  EXPECT_TRUE(list.starts_with("3 steps, 2 done.\n1  " + label + "  ")) << list;
  EXPECT_NE(list.find("\n2* " + label + "  "), std::string::npos) << list;
  EXPECT_EQ(list.find("\n3* "), std::string::npos) << list;
  EXPECT_TRUE(list.ends_with("  (undone)")) << list;
  EXPECT_EQ(f.Run("history.goto step=4").message, "The history has 3 steps.");
  EXPECT_TRUE(f.Run("history.goto step=0").ok);
  EXPECT_EQ(f.Canvas().undo.UndoList().size(), 0u);
  EXPECT_TRUE(f.Run("history.goto step=3").ok);
  EXPECT_EQ(f.Canvas().undo.UndoList().size(), 3u);
  ASSERT_TRUE(f.Run("history.goto step=2").ok);
  ASSERT_TRUE(f.Run("history.forget steps=1000000").ok);
  EXPECT_EQ(f.app.shell.status.text, "Forgot 2 old steps of the history.");
  EXPECT_EQ(f.Canvas().undo.RedoList().size(), 1u);
  f.Canvas().undo.BeginGroup("open");
  f.Paint(5);
  ASSERT_TRUE(f.Run("history.forget steps=5").ok);
  EXPECT_EQ(f.app.shell.status.text, "Forgot 0 old steps of the history.");
  f.Canvas().undo.EndGroup();
  ASSERT_TRUE(f.Run("history.clearredo").ok);
  EXPECT_EQ(f.app.shell.status.text, "The redo steps are cleared.");
  EXPECT_TRUE(f.Canvas().undo.RedoList().empty());
}

// The layer commands run the App's layer operations: one undo step each, and
// a refusal answers as a failure that changes nothing.
TEST(AppCommands, LayerCommandsMakeOneStepOrRefuse) {
  CommandsFixture f;
  struct Case {
    const char* line;
    bool ok;
    size_t layers;  // after the command
    size_t steps;   // undo steps after the command
    const char* says = nullptr;  // a refusal's sentence, the same as the status line's
  };
  const Case cases[] = {
      {"layer.delete", false, 1, 0, "An image always keeps at least one layer."},  // the last layer stays
      {"layer.merge_down", false, 1, 0, "There's no layer below to merge onto."},   // nothing below
      {"layer.add name=Ink", true, 2, 1},
      {"layer.up", false, 2, 1},               // already the top layer
      {"layer.duplicate", true, 3, 2},
      {"layer.blend opacity=50", true, 3, 3},
      {"layer.rename name=Lines index=0", true, 3, 4},
      {"layer.rename name=X index=9", false, 3, 4},
      {"layer.down", true, 3, 5},
      {"layer.merge_down", true, 2, 6},
      {"layer.delete", true, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.says) {
      const std::string says = c.says;
      EXPECT_EQ(r.message.substr(r.message.size() - std::min(r.message.size(), says.size())), says);
      EXPECT_EQ(f.app.shell.status.text, says);
    }
    EXPECT_EQ(f.Canvas().document->layers.size(), c.layers);
    EXPECT_EQ(f.Canvas().undo.UndoList().size(), c.steps);
  }
}

// The Layers window's drag (layer.move_to) and the object layer's "Turn it
// into a pixel layer" (layer.flatten_objects): one step each, or a refusal.
TEST(AppCommands, MovingALayerToAPlaceAndFlatteningObjects) {
  CommandsFixture f;
  ASSERT_TRUE(f.Run("layer.add name=Ink").ok);
  ASSERT_TRUE(f.Run("layer.add name=Top").ok);
  Document& d = *f.Canvas().document;
  const size_t steps = f.Canvas().undo.UndoList().size();
  struct Case {
    const char* line;
    bool ok;
    const char* says;
  };
  const Case refusals[] = {
      {"layer.move_to from=3 to=0", false, "The picture has 3 layers."},
      {"layer.move_to from=0 to=3", false, "The picture has 3 layers."},
      {"layer.move_to from=1 to=1", true, "It's there already."},
      {"layer.flatten_objects", false, "The active layer holds no objects."},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.says);
  }
  EXPECT_EQ(f.Canvas().undo.UndoList().size(), steps);
  ASSERT_TRUE(f.Run("layer.move_to from=2 to=0").ok);
  EXPECT_EQ(d.layers[0].name, "Top");
  EXPECT_EQ(f.Canvas().undo.UndoList().back().label, "Move layer");
  d.layers[size_t(d.currentLayer)].kind = LayerKind::Objects;
  ASSERT_TRUE(f.Run("layer.flatten_objects").ok);
  EXPECT_EQ(d.layers[size_t(d.currentLayer)].kind, LayerKind::Pixels);
  EXPECT_EQ(f.Canvas().undo.UndoList().back().label, "Flatten to pixels");
  EXPECT_EQ(f.Canvas().undo.UndoList().size(), steps + 2);
}

// paint.wrap turns the picture's wrap-around on and off (no undo step) and
// refuses a tile map with the map layers' own word.
TEST(AppCommands, PaintWrapSwitchesThePicturesWrapAround) {
  CommandsFixture f;
  const cmd::Command* wrap = f.app.commands.registry.Find("paint.wrap");
  ASSERT_NE(wrap, nullptr);
  EXPECT_TRUE(wrap->record);
  EXPECT_TRUE(f.Run("paint.wrap").ok);
  EXPECT_TRUE(f.Canvas().document->wrapAround);
  EXPECT_EQ(f.app.shell.status.text,
            "Wrap around: the picture repeats round itself, and paint over an edge comes in at the other side.");
  EXPECT_TRUE(f.Run("paint.wrap on=false").ok);
  EXPECT_FALSE(f.Canvas().document->wrapAround);
  EXPECT_TRUE(f.Canvas().undo.UndoList().empty());
  f.Canvas().SetKind(MapContent());
  EXPECT_EQ(f.Run("paint.wrap").message, "Wrap around: there's no picture in front (map layers have their own wrap).");
}

// Koala pictures as other programs save them: at $2000 (not the usual
// $6000) under each of the names they go by, and without a load address,
// open over the untouched start canvas like any other, and the command says
// it opened. Files of other sizes, and the packed kind (.gg), are refused
// with the reason, naming the file: in the answer alone for a caller that
// can't see the window, in one box for File > Open and a drop.
TEST(AppCommands, FileOpenOfKoalaPicturesSaysWhatHappened) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qrl_open_start_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    size_t bytes;
    const char* refusal;  // null: it opens
  };
  const Case cases[] = {
      {"at2000.koa", 10003, nullptr},
      {"at2000.kla", 10003, nullptr},
      {"at2000.koala", 10003, nullptr},
      {"AT2000.KOA", 10003, nullptr},
      {"bare.koa", 10001, nullptr},
      {"short.koa", 10002, "A Koala picture is 10,003 bytes."},
      {"padded.kla", 10006, "A Koala picture is 10,003 bytes."},
      {"packed.gg", 10003, "Quorel can't read that kind of picture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> koala(c.bytes, 0x11);
    if (c.bytes != 10001) {
      koala[0] = 0x00;
      koala[1] = 0x20;
    }
    const std::string path = (dir / c.name).string();
    {
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(koala.data(), 1, koala.size(), out);
      std::fclose(out);
    }
    CommandsFixture f;
    std::vector<std::string> boxes;
    f.app.shell.hooks.showMessage = [&boxes](MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back(caption + ": " + text);
    };
    ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
    ASSERT_TRUE(f.Canvas().isStartCanvas);
    cmd::Result opened;
    {
      const cmd::UnattendedScope unattended(f.app.commands.registry);
      opened = f.Run("file.open path=" + cmd::QuoteValue(path));
    }
    if (c.refusal == nullptr) {
      EXPECT_TRUE(opened.ok) << opened.message;
      EXPECT_EQ(opened.message, "Opened " + path + ".");
      EXPECT_EQ(f.Canvas().Head().width, 160);
      EXPECT_EQ(f.Canvas().Head().height, 200);
      EXPECT_EQ(boxes, std::vector<std::string>{});
      continue;
    }
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.message, path + ": " + c.refusal);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    // File > Open in the window, then a drop: one box each.
    f.app.files->OpenByCommand(path);
    f.app.files->DropFiles({path}, 5, 5);
    EXPECT_EQ(boxes, std::vector<std::string>(2, "Could not open the file: " + opened.message));
    EXPECT_EQ(f.app.workspace.sessions.size(), 1u);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrl
