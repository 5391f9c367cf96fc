// The App without a window: sessions, views, the status line, playback and
// commands run through the registry. This program links no SDL, OpenGL or
// Dear ImGui, so nothing here can reach the window side.
#include "app/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/content_kind.h"
#include "app/files/files_module.h"
#include "app/life_cycle/life_cycle.h"
#include "app/picture/picture_module.h"
#include "commands/command_line.h"
#include "document/colour_modes.h"
#include "document/project_file.h"
#include "document/tests/test_pictures.h"
#include "app/canvases/canvas_module.h"
#include "app/maps/maps_module.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// Drives the App without a window, through its modules and command lines, and reads the outcome
// from the workspace, the documents and the status text. Each test makes an App of its own; apart
// from the first, which looks at it unstarted, it calls InitHeadless, adds small pictures or takes
// the start canvas, and ends with Shutdown. Lambdas set in `shell.hooks` stand in for the window
// side: they answer questions, supply a clock or record what they are given, and hold references
// to the test's locals. Tests that read or write real files do so under QRL_BINARY_DIR.
App::HeadlessOptions NoUserFiles() {
  App::HeadlessOptions options;
  options.loadSettings = false;  // never touch the real user-data folder
  return options;
}

// No user files, no first canvas and no commands: the tests add what they need.
App::HeadlessOptions Bare() {
  App::HeadlessOptions options = NoUserFiles();
  options.firstCanvas = false;
  options.registerCommands = false;
  return options;
}

// Wraps one test mode in a system made for it and lets MakeDocument lay out the picture, then
// replaces the colours of palette set 0. A colour's index is its place in the list given, and
// `seeThrough` is such an index, which the tests on colour picking depend on.
std::unique_ptr<Document> SmallPicture(std::vector<Rgb> colours, uint8_t seeThrough = 0) {
  const ScreenMode mode = testing::TestMode(8, 4, 16, "Standard");
  SystemProfile system;
  system.name = "Test";
  system.modes.push_back(mode);
  auto document = MakeDocument(system, mode);
  document->palettes[0].colours = std::move(colours);
  document->seeThrough = seeThrough;
  return document;
}

// Records how often the App asked its question and holds the answer to give. It starts as Cancel,
// which keeps a changed canvas open.
struct Asked {
  int count = 0;
  App::Answer answer = App::Answer::Cancel;
};

// The hook reads `asked` by reference at each question, so a test can change the answer between
// two closings; `asked` has to live as long as the App may still ask.
void Answering(App& app, Asked& asked) {
  app.shell.hooks.askYesNoCancel = [&asked](const std::string&, const std::string&) {
    ++asked.count;
    return asked.answer;
  };
}

TEST(App, AnswersWithItsDefaultsBeforeStarting) {
  App app;
  EXPECT_FALSE(app.lifeCycle->ready);
  EXPECT_TRUE(app.workspace.sessions.empty());
  EXPECT_EQ(app.workspace.activeView, nullptr);
  EXPECT_EQ(app.strokes->tools.tool, Tool::Freehand);
  EXPECT_EQ(app.strokes->tools.leftColour, 1);
  EXPECT_EQ(app.strokes->tools.rightColour, 0);
  EXPECT_EQ(app.strokes->tools.leftRgba, 0xFFFFFFFFu);
  EXPECT_TRUE(app.shell.frameState.themeDirty);
  EXPECT_EQ(app.canvases->MainWindowTitle(), "Quorel");
  app.Shutdown();  // not started: nothing to stop
  EXPECT_FALSE(app.lifeCycle->ready);
}

TEST(App, StartsHeadlessWithAnUntitledCanvasAndItsCommands) {
  App app;
  ASSERT_TRUE(app.InitHeadless(NoUserFiles()));
  EXPECT_TRUE(app.lifeCycle->ready);
  ASSERT_EQ(app.workspace.sessions.size(), 1u);
  ASSERT_EQ(app.workspace.views.size(), 1u);
  EXPECT_EQ(app.workspace.sessions[0]->name, "Untitled 1");
  EXPECT_TRUE(app.workspace.sessions[0]->isStartCanvas);
  EXPECT_EQ(app.workspace.activeView, app.workspace.views[0].get());
  EXPECT_EQ(app.canvases->MainWindowTitle(), "Untitled 1 - Quorel");
  EXPECT_NE(app.commands.registry.Find("draw.pixel"), nullptr);
  EXPECT_NE(app.commands.registry.Find("info.picture"), nullptr);
  app.Shutdown();
  EXPECT_FALSE(app.lifeCycle->ready);
  EXPECT_TRUE(app.workspace.sessions.empty());
  EXPECT_TRUE(app.workspace.views.empty());
  EXPECT_EQ(app.workspace.activeView, nullptr);
  app.Shutdown();  // a second stop does nothing
}

TEST(App, RunsCommandLinesOnTheActiveCanvasAsUndoableSteps) {
  App app;
  ASSERT_TRUE(app.InitHeadless(NoUserFiles()));
  Session* first = app.ActiveSession();
  ASSERT_NE(first, nullptr);
  Session* second = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}));
  // NewView makes its canvas the active one, and commands act on that; AddSession alone opens no
  // window on it.
  app.NewView(second);
  ASSERT_EQ(app.ActiveSession(), second);

  cmd::Result result = app.RunCommandLine("draw.pixel x=3 y=2 colour=2");
  ASSERT_TRUE(result.ok) << result.message;
  const Document& picture = *second->document;
  EXPECT_EQ(picture.layers[0].pixels[size_t(2 * picture.width + 3)], 2);
  EXPECT_TRUE(picture.changed);
  EXPECT_EQ(second->undo.UndoList().size(), 1u);
  EXPECT_EQ(app.commands.lastCommandLine.rfind("draw.pixel ", 0), 0u) << app.commands.lastCommandLine;
  EXPECT_TRUE(app.commands.lastCommandResult.ok);
  EXPECT_FALSE(first->Head().changed);  // only the active canvas was touched

  // One step back restores the pixel, taken on the history itself and not through a command.
  ASSERT_TRUE(second->undo.Undo());
  EXPECT_EQ(picture.layers[0].pixels[size_t(2 * picture.width + 3)], 0);

  result = app.RunCommandLine("info.picture");
  EXPECT_TRUE(result.ok) << result.message;

  // A failure reaches the status line.
  result = app.RunCommandLine("no.such_command");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(app.shell.status.text, result.message);
  EXPECT_DOUBLE_EQ(app.shell.status.until, 5.0);  // no interface clock: 0 + 5 seconds

  // While a stroke is under way the shared commands see no picture.
  app.strokes->tools.strokeActive = true;
  result = app.RunCommandLine("draw.pixel x=1 y=1 colour=1");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(picture.layers[0].pixels[size_t(1 * picture.width + 1)], 0);
  app.strokes->tools.strokeActive = false;

  // With every canvas closed the commands refuse too.
  Asked asked;
  // No lets a changed canvas close unsaved. With Cancel it would stay open and the loop below
  // would not end.
  asked.answer = App::Answer::No;
  Answering(app, asked);
  while (!app.workspace.views.empty()) app.CloseView(app.workspace.views.back().get());
  EXPECT_TRUE(app.workspace.sessions.empty());
  EXPECT_EQ(app.workspace.activeView, nullptr);
  result = app.RunCommandLine("draw.pixel x=1 y=1 colour=1");
  EXPECT_FALSE(result.ok);
  app.Shutdown();
}

TEST(App, NamesCanvasesByARunningNumber) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  for (int i = 0; i < 3; ++i) app.NewView(app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}})));
  EXPECT_EQ(app.workspace.sessions[0]->name, "Untitled 1");
  EXPECT_EQ(app.workspace.sessions[2]->name, "Untitled 3");
  EXPECT_EQ(app.workspace.sessions[0]->id, 1);
  EXPECT_EQ(app.workspace.sessions[2]->id, 3);
  // Leaves two of three canvases open. The next one is still Untitled 4 with id 4, so the number
  // comes from a running count and not from how many are open.
  app.CloseView(app.workspace.views[1].get());
  Session* fourth = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(fourth->name, "Untitled 4");
  EXPECT_EQ(fourth->id, 4);
  app.Shutdown();
}

TEST(App, TitlesViewsAndTheMainWindow) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  auto document = SmallPicture({{0, 0, 0}, {255, 255, 255}});
  document->path = "/pictures/cat.qrx";
  Session* session = app.AddSession(std::move(document));
  View* first = app.NewView(session);
  // Dear ImGui takes a window's identity from the part beginning at ###, so the visible name may
  // change, as it does below, while the window keeps its place and state.
  EXPECT_EQ(app.canvases->ViewWindowTitle(first), "cat.qrx###view" + std::to_string(first->id));
  View* second = app.NewView(session, first);
  EXPECT_EQ(second->number, 2);
  // A second view on the same canvas gives the first one a number too; alone it had none.
  EXPECT_EQ(app.canvases->ViewWindowTitle(first), "cat.qrx (1)###view" + std::to_string(first->id));
  session->document->AddPalette("Night", 0);
  session->Head().palettes[0].name = "Main";
  // The palette set's name joins the title now that there are two sets to tell apart.
  EXPECT_EQ(app.canvases->ViewWindowTitle(second), "cat.qrx (2) - Main###view" + std::to_string(second->id));
  second->paletteSet = 7;  // clamped to the last set
  EXPECT_EQ(app.canvases->ViewWindowTitle(second), "cat.qrx (2) - Night###view" + std::to_string(second->id));

  session->Head().changed = false;
  std::string given;
  app.shell.hooks.setWindowTitle = [&given](const std::string& title) { given = title; };
  app.canvases->UpdateWindowTitle();
  EXPECT_EQ(given, "cat.qrx - Quorel");
  session->Head().changed = true;
  app.canvases->UpdateWindowTitle();
  EXPECT_EQ(given, "cat.qrx * - Quorel");
  // Emptied so that a repeated call of the hook would show: the title is handed over only when it
  // differs from the one given last.
  given.clear();
  app.canvases->UpdateWindowTitle();  // unchanged: not given again
  EXPECT_EQ(given, "");
  app.Shutdown();
}

TEST(App, AsksToSaveOnlyWhenTheLastViewOfAChangedCanvasCloses) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Asked asked;
  Answering(app, asked);
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* first = app.NewView(session);
  View* second = app.NewView(session, first);
  session->Head().changed = true;

  // The canvas is changed, but another view still shows it, so nothing could be lost and no
  // question comes.
  app.CloseView(second);
  EXPECT_EQ(asked.count, 0);
  EXPECT_EQ(app.workspace.views.size(), 1u);
  EXPECT_EQ(app.workspace.activeView, first);

  asked.answer = App::Answer::Cancel;
  app.CloseView(first);
  EXPECT_EQ(asked.count, 1);
  EXPECT_EQ(app.workspace.views.size(), 1u);  // Cancel keeps it open
  EXPECT_EQ(app.workspace.sessions.size(), 1u);

  asked.answer = App::Answer::Yes;  // saving is refused for now, so the canvas stays
  app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
  app.CloseView(first);
  EXPECT_EQ(app.workspace.views.size(), 1u);

  asked.answer = App::Answer::No;
  app.CloseView(first);
  EXPECT_TRUE(app.workspace.views.empty());
  EXPECT_TRUE(app.workspace.sessions.empty());
  EXPECT_EQ(app.workspace.activeView, nullptr);
  // The view has already been closed, so `first` can't be relied on to point at anything;
  // CloseView has to find it among the open views before it reads from it.
  app.CloseView(first);  // no longer open: ignored
  app.Shutdown();
}

// The title's "*" follows the history: undoing back to the state last saved
// (or, never saved, to the first one) leaves the canvas unchanged, and its
// autosave file goes at the next pass; a change that no step holds keeps the
// mark however far the history is undone.
TEST(App, UndoingBackToTheSavedStateLeavesTheCanvasUnchanged) {
  const std::filesystem::path dir = std::filesystem::path(QRL_BINARY_DIR) / "app_test_save_point";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  App app;
  ASSERT_TRUE(app.InitHeadless(NoUserFiles()));
  // The test moves this clock by hand, so the time between autosave passes doesn't depend on how
  // fast it runs.
  double clock = 0;
  app.shell.hooks.uiClock = [&clock] { return clock; };
  app.files->autosave.folder = dir / "Autosave";
  const std::string saved = (dir / "pic.qrx").string();
  // One command and whether the canvas counts as changed after it. The first save comes with one
  // step done, so with none or two done the star shows and back at one it goes. Drawing at x=2
  // from the state with no steps drops the saved step from the redo list, which puts the saved
  // state out of reach until the next save.
  struct Step {
    std::string line;
    bool star;
  } steps[] = {
      {"draw.pixel x=0 y=0 colour=2", true},
      {"edit.undo", false},
      {"edit.redo", true},
      {"file.save path=\"" + saved + "\"", false},
      {"edit.undo", true},  // past the save
      {"edit.redo", false},
      {"draw.pixel x=1 y=0 colour=2", true},
      {"edit.undo", false},
      {"edit.undo", true},
      {"draw.pixel x=2 y=0 colour=2", true},  // the saved state can't come back now
      {"edit.undo", true},
      {"file.save", false},
      {"paint.wrap on=true", true},  // kept with the picture, but no step
      {"draw.pixel x=3 y=0 colour=2", true},
      {"edit.undo", true},
  };
  Session* session = app.ActiveSession();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const cmd::Result result = app.RunCommandLine(step.line);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(session->Head().changed, step.star);
    const std::string title = app.canvases->MainWindowTitle();
    EXPECT_EQ(title.find(" *") != std::string::npos, step.star) << title;
  }

  // Autosaved while changed; undone to the saved state, the file goes.
  ASSERT_TRUE(app.RunCommandLine("file.save").ok);
  ASSERT_TRUE(app.RunCommandLine("draw.pixel x=4 y=0 colour=2").ok);
  // One autosave pass: the clock moves on by 60, then ticks run until the picture's copy is
  // finished, at least one even when none is being copied yet. WaitForAutosave lets the file work
  // end, so that the checks on the disk after it don't race the writer.
  auto pass = [&app, &clock] {
    clock += 60;
    do app.files->AutosaveTick();
    while (app.files->autosave.copying);
    app.files->WaitForAutosave();
  };
  pass();
  // A copy, because the session's own path is empty once the file has been deleted.
  const std::filesystem::path autosave = session->autosavePath;
  ASSERT_FALSE(autosave.empty());
  EXPECT_TRUE(std::filesystem::exists(autosave));
  ASSERT_TRUE(app.RunCommandLine("edit.undo").ok);
  EXPECT_FALSE(session->Head().changed);
  pass();
  EXPECT_FALSE(std::filesystem::exists(autosave));
  EXPECT_TRUE(session->autosavePath.empty());
  app.Shutdown();
  std::filesystem::remove_all(dir);
}

TEST(App, ClosingALastViewDeletesItsAutosaveFile) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* view = app.NewView(session);
  std::filesystem::path file = std::filesystem::path(QRL_BINARY_DIR) / "app_test_autosave.qrx";
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // view closes.
  std::ofstream(file) << "x";
  // Hands the session a file no autosave pass wrote, so only the path it holds can lead CloseView
  // to delete it.
  session->autosavePath = file;
  app.CloseView(view);
  EXPECT_FALSE(std::filesystem::exists(file));
  app.Shutdown();
}

TEST(App, PicksTheBrightestColourToDrawWith) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}, 0));
  // NewView picks the drawing colours: the brightest goes to the left, white at index 1 here, and
  // 0 to the right.
  app.NewView(session);
  EXPECT_EQ(app.strokes->tools.leftColour, 1);
  EXPECT_EQ(app.strokes->tools.rightColour, 0);
  EXPECT_EQ(app.strokes->tools.editSlot, 1);
  // The see-through colour is never chosen, even when it is the brightest.
  Session* other = app.AddSession(SmallPicture({{255, 255, 255}, {10, 10, 10}, {0, 200, 0}}, 0));
  app.NewView(other);
  // White at index 0 is brighter but see-through, so green, 0, 200, 0, wins over the near-black at
  // index 1.
  EXPECT_EQ(app.strokes->tools.leftColour, 2);
  EXPECT_EQ(app.strokes->tools.rightColour, 0);
  // Only the see-through colour: colour 0.
  Session* lone = app.AddSession(SmallPicture({{255, 255, 255}}, 0));
  app.NewView(lone);
  EXPECT_EQ(app.strokes->tools.leftColour, 0);
  app.strokes->tools.SwapColours();
  EXPECT_EQ(app.strokes->tools.leftColour, 0);
  EXPECT_EQ(app.strokes->tools.rightColour, 0);
  app.Shutdown();
}

TEST(App, ShowsLayersByTheViewsOwnVisibility) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* view = app.NewView(session);
  Document& d = *session->document;
  d.AddLayer("Two");
  d.AddLayer("Three");
  d.layers[1].visible = false;
  // One bit a layer, the first layer in the lowest bit. With layer 1 hidden, layers 0 and 2 give
  // 101.
  EXPECT_EQ(app.canvases->ViewLayerMask(view), 0b101u);
  view->ownVisibility = true;
  view->hiddenLayers = {d.layers[2].id};
  // The view's own list replaces the picture's flags: layer 1 shows although the picture hides it,
  // and layer 2 is left out, giving 011.
  EXPECT_EQ(app.canvases->ViewLayerMask(view), 0b011u);
  EXPECT_EQ(app.canvases->ViewLayerMask(nullptr), 0u);
  app.Shutdown();
}

TEST(App, PlaysFramesByTheirDurations) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* view = app.NewView(session);
  Document& d = *session->document;
  d.AddFrame(1, true);
  d.AddFrame(2, true);
  ASSERT_EQ(d.FrameCount(), 3);
  d.SetCurrentFrame(0);
  app.picture->playback.playing = true;
  app.picture->playback.session = session;
  app.picture->playback.Advance(app, 250);
  // 250 covers the first two frames, 200 together, so frame 2 shows with 50 of its time gone.
  EXPECT_EQ(d.currentFrame, 2);
  EXPECT_DOUBLE_EQ(app.picture->playback.elapsed, 50);
  // A long pause skips at most one loop.
  app.picture->playback.Advance(app, 100000);
  EXPECT_TRUE(app.picture->playback.playing);
  EXPECT_LT(app.picture->playback.elapsed, 100000);
  // A stroke stops it.
  app.strokes->tools.strokeActive = true;
  app.picture->playback.Advance(app, 10);
  EXPECT_FALSE(app.picture->playback.playing);
  app.strokes->tools.strokeActive = false;
  // Closing its canvas stops it.
  app.picture->playback.playing = true;
  // Playback holds a plain pointer to the session, which must not outlive the canvas; after the
  // close below one more Advance has to find it cleared or clear it.
  app.picture->playback.session = session;
  Asked asked;
  asked.answer = App::Answer::No;
  Answering(app, asked);
  app.CloseView(view);
  app.picture->playback.Advance(app, 10);
  EXPECT_FALSE(app.picture->playback.playing);
  EXPECT_EQ(app.picture->playback.session, nullptr);
  app.Shutdown();
}

TEST(App, StopsPlayingWhenOneFrameIsLeft) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  app.NewView(session);
  app.picture->playback.playing = true;
  app.picture->playback.session = session;
  app.picture->playback.Advance(app, 10);
  EXPECT_FALSE(app.picture->playback.playing);
  app.Shutdown();
}

TEST(App, SwapsToTheSparePageAndBack) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}, {0, 0, 255}}, 2));
  View* picture = app.NewView(session);
  // Marks the picture, so that a spare page copied from it could be told from a blank one.
  session->document->layers[0].pixels[0] = 1;
  // Chosen to differ from what opening a canvas would pick: blue at index 2 is the see-through
  // colour, so a fresh pick would give white at 1. If the swap picked anew, the checks below would
  // fail.
  app.strokes->tools.leftColour = 2;
  app.strokes->tools.rightColour = 1;
  app.canvases->SwapSparePage();
  ASSERT_EQ(app.workspace.sessions.size(), 2u);
  Session* spare = app.workspace.sessions[1].get();
  EXPECT_EQ(spare->name, "Spare page");
  EXPECT_EQ(spare->Head().palettes, session->Head().palettes);
  EXPECT_EQ(spare->Head().seeThrough, 2);
  EXPECT_EQ(spare->Head().width, session->Head().width);
  EXPECT_EQ(spare->document->layers[0].pixels[0], 0);  // blank
  EXPECT_EQ(app.strokes->tools.leftColour, 2);  // the drawing colours stay
  EXPECT_EQ(app.strokes->tools.rightColour, 1);
  View* spareView = app.workspace.activeView;
  EXPECT_EQ(spareView->session, spare);
  // Two more swaps go back and forth between the same two views; a second spare page would show as
  // a third session.
  app.canvases->SwapSparePage();
  EXPECT_EQ(app.workspace.activeView, picture);
  app.canvases->SwapSparePage();
  EXPECT_EQ(app.workspace.activeView, spareView);
  EXPECT_EQ(app.workspace.sessions.size(), 2u);
  app.Shutdown();
}

// J on a tile map goes to the tile set of its active layer, and J on that
// tile set back to the map, whatever canvas was in front before them.
TEST(App, PreviousCanvasGoesBetweenATileMapAndItsTileSet) {
  App app;
  ASSERT_TRUE(app.InitHeadless(Bare()));
  Session* tiles = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* tilesView = app.NewView(tiles);
  TileMap cells;
  cells.tileWidth = cells.tileHeight = 2;
  cells.width = cells.height = 4;
  // The map takes the picture `tiles` as its tile set, and its view becomes the active one, which
  // the next lines rely on.
  Session* level = app.maps->NewMapSession(*tiles, cells);
  View* levelView = app.workspace.activeView;
  ASSERT_EQ(levelView->session, level);
  // A third canvas, the one a plain switch to the previous canvas would choose.
  View* otherView = app.NewView(app.AddSession(SmallPicture({{0, 0, 0}, {255, 0, 0}})));

  app.workspace.activeView = levelView;
  app.workspace.previousView = otherView;
  app.canvases->SwapSparePage();
  EXPECT_EQ(app.workspace.activeView, tilesView);
  EXPECT_EQ(app.workspace.previousView, levelView);
  EXPECT_TRUE(tilesView->focus);

  // Set to the third canvas again, as the swap above had made the map the previous one and a plain
  // switch would then pass too.
  app.workspace.previousView = otherView;
  app.canvases->SwapSparePage();
  EXPECT_EQ(app.workspace.activeView, levelView);
  EXPECT_EQ(app.workspace.previousView, tilesView);

  // With no previous canvas the map still finds its tile set.
  app.workspace.previousView = nullptr;
  app.canvases->SwapSparePage();
  EXPECT_EQ(app.workspace.activeView, tilesView);
  EXPECT_EQ(app.workspace.sessions.size(), 3u);  // no spare page was made
  app.Shutdown();
}

TEST(App, OpensASecondViewOfTheSameImage) {
  App app;
  ASSERT_TRUE(app.InitHeadless(NoUserFiles()));
  View* first = app.workspace.activeView;
  first->paletteSet = 0;
  first->ownVisibility = true;
  first->hiddenLayers = {5};
  app.canvases->NewViewOfImage();
  ASSERT_EQ(app.workspace.views.size(), 2u);
  View* second = app.workspace.activeView;
  EXPECT_NE(second, first);
  EXPECT_EQ(second->session, first->session);
  EXPECT_EQ(second->dockBeside, first);
  EXPECT_EQ(second->hiddenLayers, first->hiddenLayers);
  EXPECT_EQ(app.workspace.previousView, first);
  EXPECT_EQ(app.shell.status.text,
            "New view of the same image. Its palette and layer visibility can differ from the other view.");
  app.Shutdown();
}

TEST(App, KeepsTheSettingsFileWhenStartedFromIt) {
  std::filesystem::path home = std::filesystem::path(QRL_BINARY_DIR) / "app_test_home";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "Quorel");
  std::ofstream(home / "Quorel" / "settings.ini") << "theme=dark\nsplash=0\n";
  // Has to come before InitHeadless, which looks up the user-data folder from it; the 1 replaces a
  // value already set.
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    App app;
    ASSERT_TRUE(app.InitHeadless());
    EXPECT_EQ(app.settings.theme, 2);
    EXPECT_FALSE(app.settings.splash);
    EXPECT_EQ(app.lifeCycle->layoutIniPath, home / "Quorel" / "layout.ini");
    app.settings.grid = false;
    app.Shutdown();
  }
  std::ifstream in(home / "Quorel" / "settings.ini");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("grid=0"), std::string::npos);
  EXPECT_NE(text.find("theme=dark"), std::string::npos);
  // The environment belongs to the whole test program; left set, it would send later tests to a
  // deleted folder.
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home);
}

// The settings are written on a thread of their own: an open returns without
// waiting for the disk, the file holds its recent entry soon after, and a
// write that fails puts its sentence on the status line at a later frame.
TEST(App, WritesTheSettingsSoonAfterAChangeAndSaysWhenItCannot) {
  const std::filesystem::path home = std::filesystem::path(QRL_BINARY_DIR) / "app_test_settings_writer";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "Quorel");
  const std::filesystem::path ini = home / "Quorel" / "settings.ini";
  const std::filesystem::path picture = home / "picture.qrx";
  {
    std::string error;
    ASSERT_TRUE(SaveProjectFile(picture, *qrl::testing::BlankPicture(8, 8), error)) << error;
  }
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    App app;
    ASSERT_TRUE(app.InitHeadless());
    ASSERT_TRUE(app.RunCommandLine(cmd::FormatLine("file.open", {{"path", picture.string()}})).ok);
    std::string error;
    // Waits for the writer's thread, so the file is complete when it is read into `saved`; without
    // it the load could come too early.
    ASSERT_TRUE(app.lifeCycle->FlushSettings(error)) << error;
    Settings saved;
    ASSERT_TRUE(saved.LoadFrom(ini));
    ASSERT_FALSE(saved.recent.empty());
    EXPECT_EQ(saved.recent.front(), picture.string());

    // A folder in the file's place.
    std::filesystem::remove(ini);
    std::filesystem::create_directories(ini);
    // Changes a setting, so there is something to write that the file didn't hold.
    app.settings.grid = !app.settings.grid;
    app.SaveSettingsNow();
    const std::string sentence = "Could not save the file. There is a folder of that name.";
    // The failure comes from another thread at no fixed moment. The loop looks for it every 5 ms
    // and gives up after 60 seconds, so a lost message fails the test and doesn't hang it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.shell.status.text != sentence && std::chrono::steady_clock::now() < end) {
      // The writer's thread leaves the failure for the main thread to collect, and this call puts
      // it on the status line.
      app.lifeCycle->ReportSettingsFailure();  // what each frame does
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(app.shell.status.text, sentence);
    std::filesystem::remove(ini);
    // Exit writes what is pending.
    app.settings.splash = false;
    app.SaveSettingsNow();
    app.Shutdown();
  }
  Settings saved;
  ASSERT_TRUE(saved.LoadFrom(ini));
  EXPECT_FALSE(saved.splash);
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(home);
}

TEST(App, AFocusRequestMakesItsViewActiveWhileItsCountLasts) {
  App app;
  app.InitHeadless(Bare());
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* first = app.NewView(session);
  View* second = app.NewView(session, first);
  ASSERT_EQ(app.workspace.activeView, second);
  app.workspace.focusView = first;
  app.workspace.focusFrames = 0;
  EXPECT_FALSE(app.canvases->ApplyFocusRequest(first));  // the count ran out
  EXPECT_EQ(app.workspace.activeView, second);
  app.workspace.focusFrames = 4;
  EXPECT_FALSE(app.canvases->ApplyFocusRequest(second));  // not the view asked for
  EXPECT_FALSE(app.canvases->ApplyFocusRequest(nullptr));
  EXPECT_TRUE(app.canvases->ApplyFocusRequest(first));
  EXPECT_EQ(app.workspace.activeView, first);
  EXPECT_EQ(app.workspace.previousView, second);
  EXPECT_TRUE(app.canvases->ApplyFocusRequest(first));  // kept in front on the following frames
  // The repeat must not count as a switch, or `first` would become its own previous view.
  EXPECT_EQ(app.workspace.previousView, second);
  EXPECT_TRUE(app.lifeCycle->NeedsFrames());
  app.CloseView(first);  // a closed view asks for nothing more
  // Pointer and count are cleared together; a pointer left behind would lead to a closed view.
  EXPECT_EQ(app.workspace.focusView, nullptr);
  EXPECT_EQ(app.workspace.focusFrames, 0);
  EXPECT_EQ(app.workspace.activeView, second);
  app.Shutdown();
}

// The panel layout is the window side's: a closing canvas window is named to
// it by the window's title, and a layout it still has to build keeps frames
// coming.
TEST(App, TheWindowSideHearsOfAClosingCanvasAndAsksForFrames) {
  App app;
  app.InitHeadless(Bare());
  Session* session = app.AddSession(SmallPicture({{0, 0, 0}, {255, 255, 255}}));
  View* first = app.NewView(session);
  app.NewView(session, first);
  std::vector<std::string> closed;
  app.shell.hooks.canvasWindowClosing = [&](const std::string& title) { closed.push_back(title); };
  // Taken before the close, because the title is built from the view; with two views open it also
  // carries the number (1).
  const std::string title = app.canvases->ViewWindowTitle(first);
  app.CloseView(first);
  EXPECT_EQ(closed, std::vector<std::string>{title});
  app.CloseView(first);  // no longer open: nothing to say
  EXPECT_EQ(closed.size(), 1u);

  // Clears the other reasons for a frame set here, so that the hook's answer can decide.
  app.shell.frameState = {};
  app.workspace.focusFrames = 0;
  // Other parts may still want frames, so the result without the hook is the measure for the last
  // check and not simply false.
  const bool before = app.lifeCycle->NeedsFrames();
  bool layoutWaiting = true;
  app.shell.hooks.windowWantsFrame = [&] { return layoutWaiting; };
  EXPECT_TRUE(app.lifeCycle->NeedsFrames());
  layoutWaiting = false;
  EXPECT_EQ(app.lifeCycle->NeedsFrames(), before);
  app.Shutdown();
}

TEST(App, ALockedTrueColourPictureSnapsTheDrawingColours) {
  // Colour 0 is see-through; the lock keeps colours 0 to 2.
  const std::vector<Rgb> colours = {{0, 0, 0}, {250, 10, 10}, {10, 10, 250}, {20, 240, 20}};
  // Snapping changes the colour but keeps the alpha: 255 and 100 come back in the expected values.
  const uint32_t left = PackRgba(30, 200, 30, 255), right = PackRgba(4, 4, 4, 100);
  // One picture and its expected drawing colours. `locked` counts colours from index 0, so 3
  // leaves 0 to 2 open to snapping and 4 adds green at index 3; 0 means no lock.
  struct Case {
    const char* what;
    bool trueColour;
    int32_t locked;
    bool tileMap;
    bool withView;
    uint32_t wantLeft, wantRight;
  };
  const Case cases[] = {
      // Green is locked away: blue is nearer than red; black skips the see-through colour.
      {"locked true colour", true, 3, false, true, PackRgba(10, 10, 250, 255), PackRgba(10, 10, 250, 100)},
      {"the lock at the palette's size", true, 4, false, true, PackRgba(20, 240, 20, 255), PackRgba(10, 10, 250, 100)},
      {"not locked", true, 0, false, true, left, right},
      {"a palette picture", false, 3, false, true, left, right},
      {"a tile map", true, 3, true, true, left, right},
      {"no canvas showing", true, 3, false, false, left, right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app;
    app.InitHeadless(Bare());
    auto document = SmallPicture(colours);
    if (c.trueColour) ToTrueColour(*document);
    document->lockedColours = c.locked;
    Session* session = app.AddSession(std::move(document));
    session->SetKind(c.tileMap ? MapContent() : PictureContent());
    // Without a view there is no active canvas, so snapping finds no palette and leaves the
    // colours.
    if (c.withView) app.NewView(session);
    // Set after NewView, which picks drawing colours of its own and would overwrite these.
    app.strokes->tools.leftRgba = left;
    app.strokes->tools.rightRgba = right;
    app.picture->SnapDrawingColours();
    EXPECT_EQ(app.strokes->tools.leftRgba, c.wantLeft);
    EXPECT_EQ(app.strokes->tools.rightRgba, c.wantRight);
    app.Shutdown();
  }
}

}  // namespace
}  // namespace qrl
