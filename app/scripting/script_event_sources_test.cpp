// Script events from the application: changes seen frame to frame, the
// frame step's undo grouping, files, the pointer, and handler errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/app.h"
#include "app/life_cycle/life_cycle.h"
#include "app/scripting/script_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

std::unique_ptr<Document> EventPicture() {
  auto d = testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}});
  d->layers.push_back(d->layers[0]);
  d->layers[1].name = "top";
  return d;
}

std::string Heard(App& app) {
  std::string out;
  for (const ScriptLogLine& l : app.scripts->log) {
    if (l.text.rfind("ev ", 0) == 0) out += l.text.substr(3) + ";";
  }
  app.scripts->log.clear();
  return out;
}

TEST(ScriptEventSources, ChangesFireOncePerFrameInOrder) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(EventPicture()));
  ASSERT_TRUE(app.scripts->RunScript(R"(
    for _, e in {'picture', 'layer', 'palette', 'selection', 'colour'} do
      qrl.on(e, function(t)
        local parts = {e}
        for _, k in {'name', 'index', 'colours', 'empty', 'x', 'w', 'left', 'right'} do
          if t[k] ~= nil then table.insert(parts, k .. '=' .. tostring(t[k])) end
        end
        print('ev ' .. table.concat(parts, ' '))
      end)
    end)", "watch").ok);
  Document& d = *app.ActiveSession()->document;
  // The first frame only looks; the run's own changes are not announced.
  d.currentLayer = 1;
  app.scripts->ScriptEventsStep(0.016);
  EXPECT_EQ(Heard(app), "");
  d.currentLayer = 0;
  d.palettes[0].colours[2] = {1, 2, 3};
  app.ActiveSession()->selection = Selection::Rectangle(2, 3, 5, 6, 8, 8);
  app.strokes->tools.leftColour = 2;
  app.scripts->ScriptEventsStep(0.016);
  EXPECT_EQ(Heard(app), "layer name=Background index=0;palette colours=3;selection empty=false x=2 w=4;"
                        "colour left=2 right=0;");
  app.scripts->ScriptEventsStep(0.016);
  EXPECT_EQ(Heard(app), "");
  // Another picture: only "picture" (and "colour" when the colours changed).
  app.NewView(app.AddSession(EventPicture()));
  app.ActiveSession()->document->currentLayer = 1;
  app.strokes->tools.leftColour = 1;
  app.scripts->ScriptEventsStep(0.016);
  const std::string heard = Heard(app);
  EXPECT_EQ(heard.rfind("picture name=", 0), 0u) << heard;
  EXPECT_NE(heard.find(";colour left=1 right=0;"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("layer"), std::string::npos) << heard;
}

TEST(ScriptEventSources, HandlerStepsJoinAndErrorsStopTheirOwner) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(EventPicture()));
  UndoStack& undo = app.ActiveSession()->undo;
  ASSERT_TRUE(app.scripts->RunScript("qrl.on('frame', function() qrl.layer.add() end)", "adder").ok);
  size_t before = 0;
  undo.History(before);
  for (int i = 0; i < 3; ++i) app.scripts->ScriptEventsStep(0.016);
  size_t after = 0;
  auto history = undo.History(after);
  ASSERT_EQ(after, before + 1);
  EXPECT_EQ(history.back().label, "Script: adder");
  EXPECT_EQ(app.ActiveSession()->document->layers.size(), 5u);

  // A handler that errors every frame is stopped at the first error, once.
  ASSERT_TRUE(app.scripts->RunScript("qrl.on('frame', function() error('no') end)", "bad").ok);
  app.scripts->log.clear();
  for (int i = 0; i < 5; ++i) app.scripts->ScriptEventsStep(0.016);
  int errors = 0;
  for (const ScriptLogLine& l : app.scripts->log) {
    if (l.kind != 0) {
      ++errors;
      EXPECT_EQ(l.text.rfind("bad: ", 0), 0u) << l.text;
      EXPECT_TRUE(l.text.ends_with(" (it was stopped)")) << l.text;
    }
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(app.shell.status.text.rfind("bad stopped: ", 0), 0u) << app.shell.status.text;
  EXPECT_EQ(RunningScriptNames(app.scripts->engine.get()), std::vector<std::string>{"adder"});
}

TEST(ScriptEventSources, PointerAndFiles) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(EventPicture()));
  ASSERT_TRUE(app.scripts->RunScript(R"(
    qrl.on('mouse', function(t)
      print('ev ' .. t.x .. ',' .. t.y .. ' ' .. tostring(t.pressed) .. ' ' .. tostring(t.released))
      return true
    end)
    qrl.on('open', function(t) print('ev open ' .. t.path) end))", "m").ok);
  const int32_t view = app.workspace.activeView->id;
  EXPECT_FALSE(app.scripts->ScriptMouseEvent(view, 1, 2, 0, 0));  // a move is not claimed
  EXPECT_FALSE(app.scripts->ScriptMouseEvent(view, 1, 2, 0, 0));  // resting: nothing
  EXPECT_TRUE(app.scripts->ScriptMouseEvent(view, 1, 2, 1, 0));   // a press is
  EXPECT_FALSE(app.scripts->ScriptMouseEvent(view, 1, 2, 1, 0));  // held still: nothing
  EXPECT_FALSE(app.scripts->ScriptMouseEvent(view, 1, 2, 0, 0));  // the release
  EXPECT_TRUE(app.scripts->ScriptMouseEvent(view, 1, 2, 0, 1.0f)); // the wheel, every time
  EXPECT_EQ(Heard(app), "1,2 nil nil;1,2 left nil;1,2 nil left;1,2 nil nil;");
  app.scripts->ScriptFileEvent("open", "/tmp/x.png");
  EXPECT_EQ(Heard(app), "open /tmp/x.png;");
}

// Every file that opens is heard of, not only projects: a picture imported
// and a tile map, each under the path it was opened from; a file that
// doesn't open says nothing.
TEST(ScriptEventSources, OpenIsHeardForEveryKindOfFile) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  ASSERT_TRUE(app.scripts->RunScript("qrl.on('open', function(t) print('ev open ' .. t.path) end)", "o").ok);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_open_event_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  ASSERT_TRUE(EventPicture()->EncodePng(dir / "pic.png", false, 0, ~0u, error)) << error;
  std::vector<std::filesystem::path> files = {dir / "pic.png"};
  const std::filesystem::path map = "/usr/share/doc/tiled/examples/desert.tmx";
  if (std::filesystem::exists(map)) files.push_back(map);
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    ASSERT_NE(app.OpenFile(file.string()), nullptr);
    EXPECT_EQ(Heard(app), "open " + file.string() + ";");
  }
  app.shell.hooks.showMessage = [](MessageKind, const std::string&, const std::string&) {};
  EXPECT_EQ(app.OpenFile((dir / "missing.png").string()), nullptr);
  EXPECT_EQ(Heard(app), "");
  std::filesystem::remove_all(dir);
}

// A game lives on frames: while any owner has a "frame" handler or a task
// (waiting or not), the loop keeps drawing without input; handlers of other
// events, "stop" handlers and stopped scripts leave the editor idle.
TEST(ScriptEventSources, FrameHandlersAndTasksKeepFramesComing) {
  App app;
  ASSERT_TRUE(app.InitHeadless(testing::NoSettingsNoCanvas()));
  app.NewView(app.AddSession(EventPicture()));
  // Whether frames are asked for with nothing else asking (a run's redraw
  // request, the first frame's theme, a canvas taking the focus, left out).
  auto needsFrames = [&app] {
    app.shell.frameState = {};
    app.shell.frameState.themeDirty = false;
    app.workspace.focusFrames = 0;
    return app.lifeCycle->NeedsFrames();
  };
  ASSERT_FALSE(needsFrames());
  struct Case {
    const char* script;
    bool frames;
  };
  const Case cases[] = {
      {"qrl.on('frame', function() end)", true},
      {"qrl.spawn(function() qrl.wait(60) end)", true},
      {"qrl.spawn(function() while true do qrl.wait() end end)", true},
      {"qrl.on('key', function() end)", false},
      {"qrl.on('stop', function() end)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ASSERT_TRUE(app.scripts->RunScript(c.script, "game").ok);
    app.scripts->ScriptEventsStep(1.0 / 60);  // a task's first resume
    EXPECT_EQ(needsFrames(), c.frames);
    app.scripts->StopScripts();
    EXPECT_FALSE(needsFrames());
  }
  // A plugin's owner counts as a script's does.
  ScriptEngine& engine = *app.scripts->engine;
  const std::string before = engine.SwapOwner("plugin:demo");
  ASSERT_TRUE(engine.Run("qrl.on('frame', function() end)", "p", 5).ok);
  engine.SwapOwner(before);
  EXPECT_TRUE(needsFrames());
  engine.StopOwner("plugin:demo");
  EXPECT_FALSE(needsFrames());
}

}  // namespace
}  // namespace qrl
