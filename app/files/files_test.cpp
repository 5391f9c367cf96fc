// Opening and saving canvases, their saved state, autosave and recovery, and
// the New image dialog's picture, on an App without a window. Dialogs are
// answered through the App's hooks; every file lives in a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/files/files_module.h"
#include "app/content_kind.h"
#include "app/machines/machine_module.h"
#include "app/maps/maps_module.h"
#include "app/picture/picture_module.h"
#include "base/utf8.h"
#include "document/colour_modes.h"
#include "document/project_blocks.h"
#include "document/project_file.h"
#include "document/tests/test_pictures.h"
#include "app/file_type.h"
#include "platform/run_lock.h"
#include "app/canvases/canvas_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An App with its start canvas, no user files, dialogs answered from a list
// and messages and questions recorded; files go to a folder of its own.
struct Fixture {
  App app;
  fs::path dir;
  std::vector<std::string> answers;        // dialog answers, oldest first ("" cancels)
  std::vector<std::string> warnings;       // "caption: text"
  std::vector<std::string> questions;
  App::Answer answer = App::Answer::No;
  double clock = 0;

  // `commands`: every command group registered (the New image dialog makes
  // its picture through file.new).
  explicit Fixture(bool startCanvas = true, bool commands = false) {
    dir = fs::temp_directory_path() / ("quorel_files_" + std::to_string(getpid()) + "_" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = startCanvas;
    options.registerCommands = commands;
    app.InitHeadless(options);
    app.files->autosave.folder = dir / "Autosave";
    app.shell.hooks.uiClock = [this] { return clock; };
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    app.shell.hooks.askYesNoCancel = [this](const std::string&, const std::string& text) {
      questions.push_back(text);
      return answer;
    };
    auto take = [this](std::string& path) {
      if (answers.empty()) return false;
      path = answers.front();
      answers.erase(answers.begin());
      return !path.empty();
    };
    app.shell.hooks.openDocumentDialog = take;
    app.shell.hooks.saveFileDialog = [take](const std::string&, const std::vector<FileType>&, const std::string&,
                                std::string& path) { return take(path); };
  }
  ~Fixture() {
    app.Shutdown();
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }

  // A 6 x 4 palette PNG with a pattern of its 16 colours.
  fs::path Png(const std::string& name) {
    auto d = testing::BlankPicture(6, 4, 16);
    d->palettes[0].colours.resize(16);
    for (int i = 0; i < 16; ++i) d->palettes[0].colours[size_t(i)] = {uint8_t(i * 16), uint8_t(255 - i * 9), 77};
    for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t(1 + i % 15);
    std::string error;
    EXPECT_TRUE(d->EncodePng(dir / name, false, 0, ~0u, error)) << error;
    return dir / name;
  }
  Session* Active() { return app.ActiveSession(); }
  std::vector<uint8_t> Picture() { return app.canvases->ViewPictureRgba(app.workspace.activeView); }
};

// Marks a pixel changed the way an edit does.
void Paint(Session* s, size_t index, uint8_t colour) {
  s->document->layers[0].pixels[index] = colour;
  s->Head().changed = true;
  s->undo.NoteChange();
}

TEST(OpenFile, ImportsAPictureInPlaceOfTheUntouchedStartCanvasOnly) {
  Fixture f;
  const fs::path photo = f.Png("photo.PNG");
  Session* first = f.app.OpenFile(photo.string());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "photo (imported)");
  EXPECT_TRUE(first->Head().path.empty());
  EXPECT_EQ(f.app.shell.status.text, "Imported photo.PNG. Save keeps it as a .qrx project.");
  ASSERT_EQ(f.app.workspace.pendingCloses.size(), 1u);  // the start canvas goes at the next frame
  EXPECT_EQ(f.app.workspace.pendingCloses[0]->session, f.app.workspace.sessions[0].get());
  EXPECT_EQ(f.app.settings.recent, std::vector<std::string>{photo.string()});
  f.app.CloseView(f.app.workspace.pendingCloses[0]);
  f.app.workspace.pendingCloses.clear();

  ASSERT_NE(f.app.OpenFile(f.Png("second.png").string()), nullptr);
  EXPECT_TRUE(f.app.workspace.pendingCloses.empty());
  EXPECT_EQ(f.app.workspace.sessions.size(), 2u);
  EXPECT_EQ(f.app.settings.recent.front(), (f.dir / "second.png").string());
}

// A file a canvas has open already opens no second canvas: that canvas comes
// to the front, however the path to the file is spelt, and nothing is said.
TEST(OpenFile, AFileOpenAlreadyBringsItsCanvasToTheFront) {
  Fixture f;
  Session* first = f.app.OpenFile(f.Png("cat.png").string());
  ASSERT_NE(first, nullptr);
  f.answers = {(f.dir / "cat.qrx").string()};
  ASSERT_TRUE(f.app.SaveSessionAs(first));
  View* firstView = f.app.workspace.activeView;
  Session* other = f.app.OpenFile(f.Png("dog.png").string());
  ASSERT_NE(other, nullptr);
  fs::create_directories(f.dir / "sub");
  fs::create_symlink(f.dir / "cat.qrx", f.dir / "sub" / "link.qrx");
  const std::string status = f.app.shell.status.text;
  for (const fs::path& spelling : {f.dir / "cat.qrx", f.dir / "sub" / ".." / "cat.qrx", f.dir / "sub" / "link.qrx"}) {
    SCOPED_TRACE(spelling.string());
    const size_t sessions = f.app.workspace.sessions.size(), views = f.app.workspace.views.size();
    f.app.workspace.MakeActive(f.app.workspace.views.back().get());
    EXPECT_EQ(f.app.OpenFile(spelling.string()), first);
    EXPECT_EQ(f.app.workspace.sessions.size(), sessions);
    EXPECT_EQ(f.app.workspace.views.size(), views);
    EXPECT_EQ(f.app.workspace.activeView, firstView);
    EXPECT_EQ(f.app.workspace.focusView, firstView);
    EXPECT_EQ(f.app.shell.status.text, status);
  }
  // A picture imported is a new canvas each time: it has no file of its own.
  EXPECT_NE(f.app.OpenFile((f.dir / "dog.png").string()), other);
  EXPECT_TRUE(f.warnings.empty());
}

TEST(OpenFile, BadInputChangesNothingAndSaysWhy) {
  Fixture f;
  WriteBytes(f.dir / "text.png", "this is not a picture");
  const fs::path project = f.dir / "whole.qrx";
  {
    std::vector<uint8_t> bytes;
    std::string error;
    WriteProject(*testing::BlankPicture(8, 8), bytes, error);
    std::ofstream(f.dir / "cut.qrx", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size() / 2));
  }
  fs::create_directory(f.dir / "x.png");
  const fs::path locked = f.Png("locked.png");
  fs::permissions(locked, fs::perms::none);
  fs::create_symlink(f.dir / "gone.png", f.dir / "dangling.png");
  struct Case {
    const char* name;
    bool skip;
  } cases[] = {{"text.png", false}, {"cut.qrx", false}, {"x.png", false}, {"locked.png", geteuid() == 0},
               {"dangling.png", false}, {"missing.qrx", false}};
  f.app.settings.recent = {"kept"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.skip) continue;  // root reads any file
    const std::vector<uint8_t> before = Bytes(f.dir / c.name);
    f.warnings.clear();
    EXPECT_EQ(f.app.OpenFile((f.dir / c.name).string()), nullptr);
    ASSERT_EQ(f.warnings.size(), 1u);
    // The box names the file and gives a reason, never the caption's sentence again.
    const std::string named = "Could not open the file: " + (f.dir / c.name).string() + ": ";
    EXPECT_EQ(f.warnings[0].rfind(named, 0), 0u) << f.warnings[0];
    EXPECT_GT(f.warnings[0].size(), named.size() + 10) << f.warnings[0];
    EXPECT_EQ(f.warnings[0].find("Could not open the file.", named.size()), std::string::npos) << f.warnings[0];
    EXPECT_EQ(f.app.workspace.sessions.size(), 1u);
    EXPECT_TRUE(f.app.workspace.pendingCloses.empty());
    EXPECT_EQ(f.app.settings.recent, std::vector<std::string>{"kept"});
    EXPECT_EQ(Bytes(f.dir / c.name), before);
  }
  EXPECT_TRUE(fs::is_symlink(f.dir / "dangling.png"));
}

TEST(SaveSession, AFailedSaveNamesTheFile) {
  Fixture f;
  Session* canvas = f.app.workspace.sessions[0].get();
  // A folder that isn't there: Save as, then Save to the path it had.
  const fs::path nowhere = f.dir / "gone" / "picture.qrx";
  f.answers = {nowhere.string()};
  EXPECT_FALSE(f.app.SaveSessionAs(canvas));
  canvas->Head().path = nowhere;
  EXPECT_FALSE(f.app.SaveSession(canvas));
  ASSERT_EQ(f.warnings.size(), 2u);
  for (const std::string& warning : f.warnings) {
    SCOPED_TRACE(warning);
    const std::string named = "Could not save: " + nowhere.string() + ": ";
    EXPECT_EQ(warning.rfind(named, 0), 0u);
    EXPECT_GT(warning.size(), named.size() + 10);
  }
}

TEST(OpenFile, OnlyAPictureMadeSmallerGetsABoxOtherNotesGoToTheStatus) {
  Fixture f;
  std::string error;
  auto colourful = testing::BlankPicture(32, 24, 16);
  ToTrueColour(*colourful);
  for (size_t i = 0; i < colourful->layers[0].rgba.size(); ++i)  // 768 colours: too many for a palette
    colourful->layers[0].rgba[i] = 0xFF000000u | uint32_t(i * 21841u);
  ASSERT_TRUE(colourful->EncodePng(f.dir / "colourful.png", false, 0, ~0u, error)) << error;
  auto wide = testing::BlankPicture(4100, 2, 16);
  ASSERT_TRUE(wide->EncodePng(f.dir / "wide.png", false, 0, ~0u, error)) << error;
  struct Case {
    const char* name;
    bool box;
  } cases[] = {{"colourful.png", false}, {"wide.png", true}, {"photo.PNG", false}};
  f.Png("photo.PNG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.warnings.clear();
    ASSERT_NE(f.app.OpenFile((f.dir / c.name).string()), nullptr);
    if (c.box) {
      ASSERT_EQ(f.warnings.size(), 1u);
      EXPECT_EQ(f.warnings[0].rfind("Picture made smaller: This picture is 4100 x 2", 0), 0u) << f.warnings[0];
    } else {
      EXPECT_TRUE(f.warnings.empty()) << f.warnings[0];
      EXPECT_EQ(f.app.shell.status.text.rfind(std::string("Imported ") + c.name + ". Save keeps it as a .qrx project.", 0),
                0u)
          << f.app.shell.status.text;
    }
    if (c.name == std::string("colourful.png")) {
      EXPECT_EQ(f.app.shell.status.text,
                "Imported colourful.png. Save keeps it as a .qrx project. Opened a 32 x 24 picture as true colour.");
    }
  }
}

// The "As Amiga HAM6" and "HAM8" ways of opening turn a full-colour picture
// file into a HAM picture; palette files and projects open as they are.
TEST(OpenFile, TheHamWaysOfOpeningMakeFullColourPicturesHam) {
  Fixture f;
  std::string error;
  ASSERT_TRUE(testing::PhotoPicture(24, 16)->EncodePng(f.dir / "photo.png", false, 0, ~0u, error)) << error;
  f.Png("eight.png");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteProject(*testing::PhotoPicture(24, 16), bytes, error)) << error;
  std::ofstream(f.dir / "kept.qrx", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  struct Case {
    uint32_t openKind;
    const char* name;
    int hamDepth;
  } cases[] = {{3, "photo.png", 6}, {4, "photo.png", 8}, {0, "photo.png", 0},
               {3, "eight.png", 0}, {4, "kept.qrx", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.openKind) + " " + c.name);
    f.app.settings.open_kind = c.openKind;
    f.app.files->ApplyGridDefaults();
    Session* s = f.app.OpenFile((f.dir / c.name).string());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->document->hamDepth, c.hamDepth);
    EXPECT_FALSE(s->Head().changed);
  }
}

// A file name that is not UTF-8 (an older system's "café" in Latin-1) opens,
// and the canvas's name, title and status show it with a stand-in character
// instead of swallowing the text after it.
TEST(OpenFile, AFileNameThatIsNotUtf8ShowsWholeNames) {
  Fixture f;
  const fs::path latin = f.Png("caf\xE9.png");
  Session* s = f.app.OpenFile(PathToUtf8(latin));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "caf\xEF\xBF\xBD (imported)");
  EXPECT_EQ(f.app.shell.status.text, "Imported caf\xEF\xBF\xBD.png. Save keeps it as a .qrx project.");
  s->Head().path = f.dir / "caf\xE9.qrx";
  EXPECT_EQ(s->DisplayName(), "caf\xEF\xBF\xBD.qrx");
  EXPECT_EQ(f.app.canvases->MainWindowTitle(), "caf\xEF\xBF\xBD.qrx - Quorel");
}

// A project with sprites opens with the Sprite timeline shown; one without
// leaves it as it was.
TEST(OpenFile, APictureWithSpritesShowsTheTimeline) {
  Fixture f;
  std::string error;
  for (bool sprites : {false, true}) {
    SCOPED_TRACE(sprites ? "sprites" : "none");
    auto d = testing::BlankPicture(8, 8, 16);
    if (sprites) d->sprites.AddSprite();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteProject(*d, bytes, error)) << error;
    const fs::path path = f.dir / (sprites ? "walk.qrx" : "plain.qrx");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    f.app.picture->timeline.open = false;
    ASSERT_NE(f.app.OpenFile(path.string()), nullptr);
    EXPECT_EQ(f.app.picture->timeline.open, sprites);
  }
}

TEST(SaveSession, SaveAsMakesAProjectThatReopensPixelForPixel) {
  Fixture f;
  Session* s = f.app.OpenFile(f.Png("cat.png").string());
  ASSERT_NE(s, nullptr);
  Paint(s, 3, 9);
  const std::vector<uint8_t> picture = f.Picture();

  // A copy in another format keeps the canvas's mark and (no) path.
  f.answers = {(f.dir / "copy.png").string()};
  EXPECT_FALSE(f.app.SaveSessionAs(s));
  EXPECT_TRUE(fs::exists(f.dir / "copy.png"));
  EXPECT_TRUE(s->Head().changed);
  EXPECT_TRUE(s->Head().path.empty());

  // Save with no path asks for one; Cancel saves nothing.
  f.answers = {""};
  EXPECT_FALSE(f.app.SaveSession(s));
  f.answers = {(f.dir / "cat.qrx").string()};
  EXPECT_TRUE(f.app.SaveSession(s));
  EXPECT_EQ(s->Head().path, f.dir / "cat.qrx");
  EXPECT_FALSE(s->Head().changed);
  EXPECT_EQ(f.app.shell.status.text, "Saved cat.qrx");
  EXPECT_EQ(f.app.canvases->MainWindowTitle(), "cat.qrx - Quorel");
  EXPECT_EQ(f.app.settings.recent.front(), (f.dir / "cat.qrx").string());

  f.app.CloseView(f.app.workspace.activeView);
  Session* again = f.app.OpenFile(f.app.settings.recent.front());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(f.app.shell.status.text, "Opened cat.qrx");
  EXPECT_EQ(f.Picture(), picture);
  EXPECT_FALSE(again->Head().changed);
}

// Save as starts from the file's name with .qrx, or from the canvas's name
// and .qrx: a map named after its tile set's file never starts as that file.
TEST(SaveSession, SaveAsStartsFromTheFileOrTheCanvasName) {
  Fixture f;
  std::string offered;
  f.app.shell.hooks.saveFileDialog = [&offered](const std::string&, const std::vector<FileType>&, const std::string&,
                                    std::string& path) {
    offered = path;
    return false;
  };
  struct Case {
    const char* name;
    const char* path;
    const char* offered;
  } cases[] = {{"Untitled 3", "", "Untitled 3.qrx"},
               {"cat.qrx map", "", "cat.qrx map.qrx"},
               {"v1.5 sprites (imported)", "", "v1.5 sprites (imported).qrx"},
               {"ignored", "/levels/cat.qrx", "/levels/cat.qrx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session* s = f.Active();
    s->name = c.name;
    s->Head().path = c.path;
    EXPECT_FALSE(f.app.SaveSessionAs(s));
    EXPECT_EQ(offered, c.offered);
  }
}

TEST(SaveSession, AWriteThatFailsKeepsTheMarkAndTheAutosaveFile) {
  Fixture f;
  Session* s = f.Active();
  Paint(s, 0, 1);
  s->Head().path = f.dir / "no folder" / "a.qrx";
  s->autosavePath = f.dir / "kept.qrx";
  WriteBytes(s->autosavePath, "autosave");
  EXPECT_FALSE(f.app.SaveSession(s));
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0].rfind("Could not save: ", 0), 0u);
  EXPECT_TRUE(s->Head().changed);
  EXPECT_TRUE(fs::exists(f.dir / "kept.qrx"));
}

// A tile map with one layer on a tile set of its own file.
Session* MakeMap(Fixture& f, const fs::path& tileSetPath, bool embed) {
  Session* tiles = f.app.AddSession(testing::BlankPicture(16, 8, 16));
  tiles->Head().path = tileSetPath;
  std::string error;
  if (!tileSetPath.empty()) {
    EXPECT_TRUE(SaveProjectFile(tileSetPath, *tiles->document, error)) << error;
  }
  Session* map = f.app.AddSession(testing::BlankPicture(32, 16, 16));
  map->SetKind(MapContent());
  map->map->liveMap.Reset(4, 2);
  map->map->liveMap.Set(1, 1, TileCell{3});
  map->map->tileSet = tiles->tileSetHandle;
  map->map->embedTileSets = embed;
  f.app.NewView(map);
  return map;
}

TEST(SaveSession, SaveAsOfAMapUnderAPicturesNameSaysWhyAndWritesNothing) {
  Fixture f;
  Session* map = MakeMap(f, f.dir / "tiles.qrx", false);
  WriteBytes(f.dir / "level.qrx", "an older level");
  f.answers = {(f.dir / "level.png").string()};
  EXPECT_FALSE(f.app.SaveSessionAs(map));
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0],
            "Could not export: Not for a tile map as it is: use Tiles > Map to picture first, or export its tiles "
            "and map.");
  EXPECT_TRUE(f.questions.empty());
  EXPECT_FALSE(fs::exists(f.dir / "level.png"));
  const std::vector<uint8_t> now = Bytes(f.dir / "level.qrx");
  EXPECT_EQ(std::string(now.begin(), now.end()), "an older level");
  EXPECT_TRUE(map->Head().path.empty());
}

TEST(SessionState, AMapWhoseTileSetWasNeverSavedSaysSoWhenReopened) {
  Fixture f;
  Session* map = MakeMap(f, {}, false);
  f.answers = {(f.dir / "world.qrx").string()};
  // Written as an autosave writes it: a map's own save would save its tile
  // set beside it.
  f.app.files->autosaving = true;
  ASSERT_TRUE(f.app.SaveSessionAs(map));
  f.app.files->autosaving = false;
  Fixture g(false);
  Session* back = g.app.OpenFile((f.dir / "world.qrx").string());
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->map->tileSet);
  EXPECT_EQ(g.app.shell.status.text,
            "This map's tile set had never been saved, so it couldn't be opened with the map. The map shows its last "
            "saved look.");
}

TEST(SessionState, AProjectReopensWithViewsStencilSelectionAndEmbeddedTileSet) {
  Fixture f;
  f.app.settings.save_layouts = true;
  Session* map = MakeMap(f, {}, true);
  // A map's selection is of cells; its project file keeps a blank document
  // one tile in size (8 x 8 here), which the selection is kept within.
  map->selection = Selection::Rectangle(2, 3, 5, 4, 32, 16);
  f.app.canvases->NewViewOfImage();
  f.app.workspace.views.back()->zoom = 11;
  f.app.workspace.views.back()->panX = 12.5f;
  f.answers = {(f.dir / "world.qrx").string()};
  ASSERT_TRUE(f.app.SaveSessionAs(map));

  Fixture g(false);
  Session* back = g.app.OpenFile((f.dir / "world.qrx").string());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->Kind().Has(ContentPart::Map));
  EXPECT_EQ(back->map->liveMap, map->map->liveMap);
  EXPECT_EQ(back->picture, nullptr);  // a map has no stencil
  EXPECT_EQ(back->selection, map->selection);
  std::vector<View*> mapViews;
  for (const auto& v : g.app.workspace.views)
    if (v->session == back) mapViews.push_back(v.get());
  ASSERT_EQ(mapViews.size(), 2u);
  EXPECT_EQ(mapViews[1]->zoom, 11);
  EXPECT_EQ(mapViews[1]->panX, 12.5f);
  EXPECT_EQ(g.app.workspace.activeView, mapViews[0]);
  Session* tiles = nullptr;
  for (const auto& s : g.app.workspace.sessions)
    if (s->tileSetHandle == back->map->tileSet) tiles = s.get();
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->name, "world.qrx tile set");
  EXPECT_EQ(tiles->ownerSessionId, back->id);
  EXPECT_FALSE(tiles->Head().changed);
  EXPECT_EQ(tiles->Head().width, 16);

  // A picture's stencil comes back with it.
  Session* picture = f.app.AddSession(testing::BlankPicture(8, 8, 16));
  picture->picture->stencilOn = true;
  picture->picture->stencil[5] = true;
  f.answers = {(f.dir / "stencil.qrx").string()};
  ASSERT_TRUE(f.app.SaveSessionAs(picture));
  Session* again = g.app.OpenFile((f.dir / "stencil.qrx").string());
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->picture, nullptr);
  EXPECT_TRUE(again->picture->stencilOn);
  EXPECT_TRUE(again->picture->stencil[5]);
  EXPECT_FALSE(again->picture->stencil[4]);
}

// The map projects this run saved or opened are the ones the map module
// knows of (a tile moved in their tile set names them); a picture's are not.
TEST(SessionState, MapProjectsSavedOrOpenedAreKnownToTheMapModule) {
  Fixture f;
  Session* map = MakeMap(f, f.dir / "tiles.qrx", false);
  f.answers = {(f.dir / "world.qrx").string(), (f.dir / "picture.qrx").string()};
  ASSERT_TRUE(f.app.SaveSessionAs(map));
  ASSERT_TRUE(f.app.SaveSessionAs(f.app.AddSession(testing::BlankPicture(8, 8, 16))));
  EXPECT_EQ(f.app.maps->knownFiles, std::vector<fs::path>{f.dir / "world.qrx"});

  Fixture g(false);
  ASSERT_NE(g.app.OpenFile((f.dir / "picture.qrx").string()), nullptr);
  EXPECT_TRUE(g.app.maps->knownFiles.empty());
  ASSERT_NE(g.app.OpenFile((f.dir / "world.qrx").string()), nullptr);
  EXPECT_EQ(g.app.maps->knownFiles, std::vector<fs::path>{f.dir / "world.qrx"});
}

// A map of a tile, an object and an image layer, the object layer active,
// goes through the session's map into a project, comes back the same, and
// writes the same bytes again.
TEST(SessionState, AMapOfTileObjectAndImageLayersSavesReopensAndSavesTheSameBytes) {
  Fixture f;
  Session* map = MakeMap(f, f.dir / "tiles.qrx", false);
  MapData& m = *map->map;
  m.layers.resize(3);
  m.layers[0].name = "Ground";
  m.layers[1].name = "Things";
  MapObject chest;
  chest.id = 4;
  chest.name = "chest";
  chest.x = 8;
  chest.y = 4;
  m.layers[1].content = ObjectLayerPart{{chest}, Rgb{200, 30, 40}};
  m.layers[1].map.Reset(4, 2);
  m.layers[2].name = "Sky";
  m.layers[2].content = ImageLayerPart{};
  m.layers[2].wrap = true;
  m.layers[2].wrapAxes = 1;
  m.layers[2].map.Reset(4, 2);
  ASSERT_TRUE(m.SetActiveLayer(1));
  EXPECT_EQ(m.layers[0].map.At(1, 1).tile, 3);  // the first grid went back into its record
  f.answers = {(f.dir / "world.qrx").string()};
  ASSERT_TRUE(f.app.SaveSessionAs(map));

  Fixture g(false);
  Session* back = g.app.OpenFile((f.dir / "world.qrx").string());
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Kind().Has(ContentPart::Map));
  EXPECT_EQ(back->map->activeLayer, 1);
  EXPECT_EQ(back->map->liveMap, m.liveMap);
  ASSERT_EQ(back->map->layers.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    MapLayerInfo expected = m.layers[i];
    expected.tileSet = back->map->layers[i].tileSet;
    EXPECT_EQ(back->map->layers[i], expected);
  }
  EXPECT_TRUE(bool(back->map->tileSet));
  // The map's part of the file is the same bytes from the reopened session.
  auto mapBytes = [](const SavedSessionState& state) {
    std::vector<uint8_t> out;
    ByteSink sink(out);
    WriteTileMapBlock(sink, state);
    return out;
  };
  EXPECT_EQ(mapBytes(g.app.files->CaptureSessionState(back)), mapBytes(f.app.files->CaptureSessionState(map)));
  // And the whole file, once the picture has been through one reopening too
  // (its preview is made on the way), saves the same bytes again and again.
  g.answers = {(f.dir / "again.qrx").string()};
  ASSERT_TRUE(g.app.SaveSessionAs(back));
  Fixture h(false);
  Session* third = h.app.OpenFile((f.dir / "again.qrx").string());
  ASSERT_NE(third, nullptr);
  h.answers = {(f.dir / "third.qrx").string()};
  ASSERT_TRUE(h.app.SaveSessionAs(third));
  EXPECT_EQ(Bytes(f.dir / "third.qrx"), Bytes(f.dir / "again.qrx"));
}

// The paint mixer's surface goes into the project once it is painted on and
// comes back with its mixing model; an untouched one is not kept.
TEST(SessionState, ThePaintedMixingSurfaceComesBackWithTheProject) {
  Fixture f;
  Session* s = f.app.OpenFile(f.Png("mix.png").string());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(f.app.files->CaptureSessionState(s).mixerWidth, 0);
  s->picture->mixer.mode = int32_t(MixModel::Paint);
  s->picture->mixer.Dab(20, 10, 6, {0, 0, 255}, 1.0);
  s->picture->mixer.Dab(26, 12, 6, {255, 255, 0}, 0.7);
  std::vector<Rgb> painted;
  for (int32_t y = 0; y < s->picture->mixer.height; ++y)
    for (int32_t x = 0; x < s->picture->mixer.width; ++x) painted.push_back(s->picture->mixer.PixelSrgb(x, y));
  ASSERT_NE(painted[size_t(10 * s->picture->mixer.width + 20)], (Rgb{255, 255, 255}));
  f.answers = {(f.dir / "mix.qrx").string()};
  ASSERT_TRUE(f.app.SaveSessionAs(s));

  Fixture g(false);
  Session* back = g.app.OpenFile((f.dir / "mix.qrx").string());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->picture->mixer.mode, int32_t(MixModel::Paint));
  ASSERT_EQ(back->picture->mixer.width, s->picture->mixer.width);
  ASSERT_EQ(back->picture->mixer.height, s->picture->mixer.height);
  std::vector<Rgb> again;
  for (int32_t y = 0; y < back->picture->mixer.height; ++y)
    for (int32_t x = 0; x < back->picture->mixer.width; ++x) again.push_back(back->picture->mixer.PixelSrgb(x, y));
  EXPECT_EQ(again, painted);
  EXPECT_GE(back->picture->mixer.changeCount, 2u);
}

TEST(SessionState, OpensTileSetFilesOnlyBesideOrBelowTheProject) {
  struct Case {
    const char* tileSet;  // relative to the test folder
    bool opened;
  } cases[] = {{"project/tiles.qrx", true}, {"project/art/tiles.qrx", true}, {"elsewhere/tiles.qrx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tileSet);
    Fixture f;
    fs::create_directories(f.dir / "project" / "art");
    fs::create_directories(f.dir / "elsewhere");
    Session* map = MakeMap(f, f.dir / c.tileSet, false);
    f.answers = {(f.dir / "project" / "map.qrx").string()};
    ASSERT_TRUE(f.app.SaveSessionAs(map));

    Fixture g(false);
    Session* back = g.app.OpenFile((f.dir / "project" / "map.qrx").string());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bool(back->map->tileSet), c.opened);
    EXPECT_EQ(g.app.workspace.sessions.size(), c.opened ? 2u : 1u);
    if (!c.opened) {
      EXPECT_NE(g.app.shell.status.text.find((f.dir / c.tileSet).string()), std::string::npos);
    }
  }
}

TEST(Autosave, NamesFilesByRunSessionAndAStemOfTheName) {
  struct Case {
    std::string name, stem;
  } cases[] = {{"Untitled 3", "Untitled 3"},
               {"\xC3\xA9\xC3\xA8", "image"},
               {"a/b:c*d", "abcd"},
               {std::string(50, 'x'), std::string(40, 'x')},
               {"cat.qrx", "catqrx"},
               {"red (imported)", "red"},
               {"red (imported) (recovered)", "red"},
               {"(recovered)", "recovered"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AutosaveNameStem(c.name), c.stem);
  }
  EXPECT_EQ(AutosaveFileName("0123456789abcdef", 5, "Untitled 3"), "0123456789abcdef-5-Untitled 3.qrx");
  EXPECT_EQ(AutosaveDisplayName("0123456789abcdef-5-my-cat.qrx"), "my-cat");
  // A picture recovered again and again keeps its name.
  std::string name = "red (imported)";
  for (int i = 0; i < 3; ++i) name = AutosaveDisplayName(AutosaveFileName("0123456789abcdef", 5, name)) + " (recovered)";
  EXPECT_EQ(name, "red (recovered)");
  // Two runs never share an id, whatever their process ids.
  const std::string one = NewAutosaveRunId(), two = NewAutosaveRunId();
  EXPECT_TRUE(IsAutosaveRunId(one));
  EXPECT_NE(one, two);
  EXPECT_FALSE(IsAutosaveRunId("0123456789ABCDEF"));
  EXPECT_FALSE(IsAutosaveRunId("4242"));
  // The older naming, by process id, is still read.
  EXPECT_EQ(AutosaveOwnerId("4242-5-Untitled 3.qrx"), 4242);
  EXPECT_EQ(AutosaveDisplayName("4242-5-my-cat.qrx"), "my-cat");
  EXPECT_EQ(AutosaveOwnerId("12ab456789abcdef-5-x.qrx"), 0);
  EXPECT_EQ(AutosaveOwnerId("1234567890123456-5-x.qrx"), 0);
  EXPECT_EQ(AutosaveOwnerId("odd.qrx"), 0);
}

// Frames until the pass's copy is taken (its write then runs on its thread).
void TickUntilWriting(Fixture& f) {
  do f.app.files->AutosaveTick();
  while (f.app.files->autosave.copying);
}

void Tick(Fixture& f) {
  TickUntilWriting(f);
  f.app.files->WaitForAutosave();
}

TEST(Autosave, WritesOnceAMinuteFromACopyAndDeletesWhenUnchanged) {
  Fixture f;
  f.app.files->autosave.runId = "0123456789abcdef";
  Session* s = f.Active();
  s->name = "Untitled 3";
  const fs::path file = f.dir / "Autosave" / ("0123456789abcdef-" + std::to_string(s->id) + "-Untitled 3.qrx");
  Paint(s, 0, 2);
  f.clock = 59;
  Tick(f);
  EXPECT_FALSE(fs::exists(file));
  f.clock = 60;
  Tick(f);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(s->autosavePath, file);
  EXPECT_EQ(s->autosaveStamp, s->undo.ChangeCounter());
  EXPECT_TRUE(s->Head().changed);  // autosave never touches the canvas's own mark
  std::string error;
  auto read = ReadProjectFile(file, error);
  ASSERT_NE(read, nullptr) << error;
  EXPECT_EQ(read->layers[0].pixels, s->document->layers[0].pixels);

  // A change made while the copy is taken starts the copy again; one made
  // while the copy is written waits for the next pass. Neither is lost.
  f.app.files->autosave.frameBudgetMs = 0;  // a piece a frame
  f.clock = 120;
  Paint(s, 1, 3);
  f.app.files->AutosaveTick();
  ASSERT_NE(f.app.files->autosave.copying, nullptr);
  Paint(s, 2, 4);
  Tick(f);
  EXPECT_EQ(s->autosaveStamp, s->undo.ChangeCounter());
  EXPECT_EQ(ReadProjectFile(file, error)->layers[0].pixels, s->document->layers[0].pixels);
  f.clock = 180;
  Paint(s, 3, 5);
  TickUntilWriting(f);
  Paint(s, 4, 6);
  f.app.files->WaitForAutosave();
  EXPECT_NE(s->autosaveStamp, s->undo.ChangeCounter());
  f.clock = 240;
  Tick(f);
  EXPECT_EQ(ReadProjectFile(file, error)->layers[0].pixels, s->document->layers[0].pixels);

  // Unchanged again (undone to the saved state): the next pass deletes it.
  s->Head().changed = false;
  f.clock = 300;
  Tick(f);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(s->autosavePath.empty());
}

TEST(Autosave, ACopyTakenPieceByPieceWritesTheSameFileAsTheCanvas) {
  for (bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour ? "true colour" : "palette");
    Fixture f;
    auto d = testing::BlankPicture(40, 30, 16);
    d->AddLayer("second");
    for (size_t i = 0; i < d->layers[1].pixels.size(); ++i) d->layers[1].pixels[i] = uint8_t(i % 13);
    if (trueColour) ToTrueColour(*d);
    d->AddFrame(1, true);
    d->AddFrame(2, true);
    d->layers[0].pixels.assign(d->layers[0].pixels.size(), 7);
    Session* s = f.app.AddSession(std::move(d));
    Paint(s, 0, 1);
    f.app.files->autosave.frameBudgetMs = 0;  // a piece a frame
    f.clock = 60;
    int frames = 0;
    do {
      f.app.files->AutosaveTick();
      ++frames;
    } while (f.app.files->autosave.copying);
    f.app.files->WaitForAutosave();
    EXPECT_GT(frames, 4);
    const std::string name = f.dir / "same.qrx";
    std::string error;
    ASSERT_TRUE(f.app.files->SaveMapWithTileSet(s, name, error)) << error;
    EXPECT_EQ(Bytes(s->autosavePath), Bytes(name));
  }
}

TEST(Autosave, ACanvasClosedDuringItsWriteLeavesNoFile) {
  Fixture f;
  Session* s = f.Active();
  Paint(s, 0, 2);
  f.clock = 60;
  TickUntilWriting(f);
  s->Head().changed = false;
  f.app.CloseView(f.app.workspace.activeView);
  f.app.files->WaitForAutosave();
  // Nothing but this run's lock.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(f.dir / "Autosave")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{f.app.files->autosave.runId + ".lock"});
}

TEST(Autosave, OffersOnlyFilesWhoseRunHasEnded) {
  Fixture f;
  const fs::path dir = f.dir / "Autosave";
  fs::create_directories(dir);
  // Runs of the current naming: one whose process holds its lock, one whose
  // lock is free (it was killed), one with no lock file, and this run.
  const std::string live = "1111111111111111", killed = "2222222222222222", gone = "3333333333333333";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const char taken = TakeRunLock(dir / (live + ".lock")) >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &taken, 1);
    for (;;) pause();
  }
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'y');
  close(ready[0]);
  close(ready[1]);
  WriteBytes(dir / (killed + ".lock"), "");
  const std::string own = f.app.files->autosave.RunId();

  // Files of the older naming, by process id: a child of this test runs this
  // very program; a `sleep` runs another one (an id a reused process took); an
  // ended child's id runs nothing. This process never writes that naming, so
  // a file with its id is another run's, one in a pid namespace of its own.
  const pid_t same = fork();
  if (same == 0) {
    pause();
    _exit(0);
  }
  const pid_t other = fork();
  if (other == 0) {
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(1);
  }
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  // Until the exec has happened: the other id runs `sleep`, not this program
  // (a minute at most, however loaded the machine).
  const std::string otherExe = "/proc/" + std::to_string(other) + "/exe";
  std::error_code ignored;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until &&
       fs::read_symlink(otherExe, ignored) == fs::read_symlink("/proc/self/exe", ignored);)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  struct Case {
    std::string name;
    bool offered;
  } cases[] = {{live + "-1-running.qrx", false},
               {killed + "-1-killed.qrx", true},
               {gone + "-1-no lock.qrx", true},
               {own + "-1-mine.qrx", false},
               {std::to_string(getpid()) + "-1-same id.qrx", true},
               {std::to_string(same) + "-1-running.qrx", false},
               {std::to_string(other) + "-1-reused.qrx", true},
               {std::to_string(ended) + "-1-ended.qrx", true},
               {"nobody.qrx", true},
               {"1-1-wrong.QRX", false}};
  for (const Case& c : cases) WriteBytes(dir / c.name, "x");
  f.app.files->ListAutosaves();
  for (pid_t child : {holder, same, other}) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool listed = false;
    for (const auto& r : f.app.files->autosave.recoverFiles) listed |= r.path.filename() == c.name;
    EXPECT_EQ(listed, c.offered);
  }
  EXPECT_TRUE(f.app.files->autosave.showRecover);
}

TEST(Autosave, StartClearsOnlyTheTemporariesOfRunsThatHaveEnded) {
  Fixture f;
  const fs::path dir = f.dir / "Autosave";
  fs::create_directories(dir);
  const std::string killed = "2222222222222222", done = "4444444444444444";
  WriteBytes(dir / (killed + ".lock"), "");
  WriteBytes(dir / (done + ".lock"), "");  // a run whose files are all gone
  Fixture live;  // another editor, running
  live.app.files->autosave.folder = dir;
  const std::string running = live.app.files->autosave.RunId();
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {{killed + "-2-cat.qrx.saving-77-1.tmp", false},
               {killed + "-2-cat.qrx", true},  // its work is offered, not cleared
               {running + "-2-cat.qrx.saving-78-1.tmp", true},
               {running + "-2-cat.qrx", true},
               {std::to_string(ended) + "-1-old.qrx.saving-" + std::to_string(ended) + "-3.tmp", false},
               {"notes.tmp", true},  // nobody's: not ours to remove
               {done + ".lock", false},
               {killed + ".lock", true},
               {running + ".lock", true}};
  for (const Case& c : cases)
    if (!fs::exists(dir / c.name)) WriteBytes(dir / c.name, "x");
  f.app.files->ListAutosaves();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(dir / c.name), c.kept);
  }
  EXPECT_TRUE(RunLockHeld(dir / (running + ".lock")));
}

TEST(Autosave, RecoversWhatItCanReadAndLeavesTheRestWithItsMessage) {
  Fixture f;
  Session* picture = f.app.AddSession(testing::BlankPicture(8, 8, 16));
  picture->name = "cat";
  Paint(picture, 5, 7);
  Session* map = MakeMap(f, {}, true);
  map->name = "level";
  map->Head().changed = true;
  EXPECT_EQ(f.app.files->AutosaveNow(), "");
  const fs::path damaged = f.dir / "Autosave" / "9-9-broken.qrx";
  WriteBytes(damaged, "QORL and then nothing of use");

  Fixture g;  // the next start, with its untouched start canvas
  g.app.files->autosave.folder = f.dir / "Autosave";
  g.app.files->ListAutosaves();
  ASSERT_EQ(g.app.files->autosave.recoverFiles.size(), 1u);  // the first run still runs
  f.app.files->autosave.ReleaseLock();  // and now it has ended, as a crash ends it
  g.app.files->ListAutosaves();
  ASSERT_EQ(g.app.files->autosave.recoverFiles.size(), 3u);  // unchanged canvases have no file
  EXPECT_EQ(g.app.files->RecoverAutosaves(), 2);
  ASSERT_EQ(g.app.files->autosave.recoverFiles.size(), 1u);
  EXPECT_EQ(g.app.files->autosave.recoverFiles[0].path, damaged);
  EXPECT_FALSE(g.app.files->autosave.recoverFiles[0].message.empty());
  EXPECT_TRUE(fs::exists(damaged));
  EXPECT_NE(g.app.shell.status.text.find("9-9-broken.qrx"), std::string::npos);
  EXPECT_EQ(g.app.workspace.pendingCloses.size(), 1u);  // the start canvas makes way

  const Session* cat = nullptr;
  const Session* level = nullptr;
  for (const auto& s : g.app.workspace.sessions) {
    if (s->name == "cat (recovered)") cat = s.get();
    if (s->name == "level (recovered)") level = s.get();
  }
  ASSERT_NE(cat, nullptr);
  EXPECT_TRUE(cat->Head().changed);
  EXPECT_TRUE(cat->Head().path.empty());
  EXPECT_EQ(cat->document->layers[0].pixels, picture->document->layers[0].pixels);
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->Kind().Has(ContentPart::Map));  // the map itself comes back, not only the picture side
  EXPECT_TRUE(level->Head().changed);  // so closing it asks, and autosave keeps it
  EXPECT_TRUE(level->Head().path.empty());
  EXPECT_EQ(level->map->liveMap, map->map->liveMap);
  EXPECT_TRUE(bool(level->map->tileSet));

  // The recovered files are this run's autosaves of the recovered canvases
  // now: another start leaves them alone while this run lives, and offers
  // them again once it has crashed.
  for (const Session* s : {cat, level}) {
    ASSERT_TRUE(fs::exists(s->autosavePath));
    EXPECT_EQ(s->autosaveStamp, s->undo.ChangeCounter());
    EXPECT_EQ(PathToUtf8(s->autosavePath.filename()).rfind(g.app.files->autosave.runId + "-", 0), 0u);
  }
  Fixture h;
  h.app.files->autosave.folder = f.dir / "Autosave";
  h.app.files->ListAutosaves();
  EXPECT_EQ(h.app.files->autosave.recoverFiles.size(), 1u);  // the damaged file only
  g.app.files->autosave.ReleaseLock();
  h.app.files->ListAutosaves();
  EXPECT_EQ(h.app.files->autosave.recoverFiles.size(), 3u);

  g.app.files->DiscardAutosaves();
  EXPECT_FALSE(fs::exists(damaged));
}

// A recovered map finds its tile set again: the saved file it names (the
// autosave is the program's own file, wherever the tile set lies), or the
// unsaved picture recovered with it.
TEST(Autosave, ARecoveredMapFindsItsTileSetAgain) {
  for (bool savedTileSet : {true, false}) {
    SCOPED_TRACE(savedTileSet ? "saved tile set" : "unsaved tile set");
    Fixture f;
    fs::create_directories(f.dir / "elsewhere");
    Session* map = MakeMap(f, savedTileSet ? f.dir / "elsewhere" / "tiles.qrx" : fs::path(), false);
    map->name = "level";
    map->Head().changed = true;
    Session* tiles = FindTileSetSession(f.app.workspace.sessions, map->map->tileSet);
    ASSERT_NE(tiles, nullptr);
    tiles->name = "tiles";
    if (!savedTileSet) Paint(tiles, 2, 5);
    EXPECT_EQ(f.app.files->AutosaveNow(), "");
    f.app.files->autosave.ReleaseLock();

    Fixture g;
    g.app.files->autosave.folder = f.dir / "Autosave";
    g.app.files->ListAutosaves();
    EXPECT_EQ(g.app.files->RecoverAutosaves(), savedTileSet ? 1 : 2);
    const Session* level = nullptr;
    for (const auto& s : g.app.workspace.sessions)
      if (s->name == "level (recovered)") level = s.get();
    ASSERT_NE(level, nullptr);
    const Session* found = FindTileSetSession(g.app.workspace.sessions, level->map->tileSet);
    ASSERT_NE(found, nullptr) << g.app.shell.status.text;
    if (savedTileSet) {
      EXPECT_EQ(found->Head().path, f.dir / "elsewhere" / "tiles.qrx");
    } else {
      EXPECT_EQ(found->name, "tiles (recovered)");
      EXPECT_EQ(found->document->layers[0].pixels, tiles->document->layers[0].pixels);
    }
  }
}

TEST(Autosave, AFailedWriteIsToldAndTriedAgainSoon) {
  Fixture f;
  Session* s = f.Active();
  s->name = "cat";
  // A file where the folder should be: nothing can be written there.
  WriteBytes(f.dir / "blocked", "a file, not a folder");
  f.app.files->autosave.folder = f.dir / "blocked" / "Autosave";
  f.app.files->autosave.runId = "0123456789abcdef";
  EXPECT_EQ(f.app.files->AutosaveDueAt(), -1);  // nothing changed: nothing to wake for
  Paint(s, 0, 2);
  EXPECT_EQ(f.app.files->AutosaveDueAt(), 60);
  f.clock = 60;
  Tick(f);
  EXPECT_EQ(f.app.shell.status.text.rfind("Could not autosave cat. Could not create the file.", 0), 0u) << f.app.shell.status.text;
  EXPECT_NE(f.app.shell.status.text.find("Trying again in 10 seconds."), std::string::npos);
  EXPECT_GE(f.app.shell.status.until, 70);  // up until the next try
  EXPECT_EQ(f.app.files->AutosaveDueAt(), 70);
  const std::string lost = f.app.files->AutosaveNow();
  EXPECT_EQ(lost.rfind("The unsaved changes to cat could not be kept. Could not create the file.", 0), 0u) << lost;

  // The folder can be written again: the next try keeps the work and the
  // message goes.
  fs::remove(f.dir / "blocked");
  f.clock = 70;
  Tick(f);
  EXPECT_TRUE(fs::exists(s->autosavePath));
  EXPECT_EQ(s->autosaveStamp, s->undo.ChangeCounter());
  EXPECT_LE(f.app.shell.status.until, 70);
  EXPECT_TRUE(f.app.files->autosave.failure.empty());
  EXPECT_EQ(f.app.files->AutosaveDueAt(), -1);
  EXPECT_EQ(f.app.files->AutosaveNow(), "");

  // A later change that cannot be written: the earlier file is what is kept.
  Paint(s, 1, 3);
  fs::permissions(s->autosavePath, fs::perms::owner_read);  // the writer will not replace it
  EXPECT_NE(f.app.files->AutosaveNow().find("Only an earlier autosave of it is kept."), std::string::npos);
}

// A canvas can be changed before its history moves (an imported picture is
// changed from the start): a write that fails must not count as kept.
TEST(Autosave, AFailedFirstWriteOfAnUntouchedChangedCanvasIsNotTakenAsKept) {
  Fixture f;
  Session* s = f.Active();
  s->name = "photo (imported)";
  s->Head().changed = true;
  ASSERT_EQ(s->undo.ChangeCounter(), 0u);
  WriteBytes(f.dir / "blocked", "a file, not a folder");
  f.app.files->autosave.folder = f.dir / "blocked" / "Autosave";
  f.app.files->autosave.runId = "0123456789abcdef";
  f.clock = 60;
  Tick(f);
  EXPECT_EQ(f.app.shell.status.text.rfind("Could not autosave photo (imported).", 0), 0u) << f.app.shell.status.text;
  EXPECT_EQ(f.app.files->AutosaveDueAt(), 70);  // tried again
  EXPECT_EQ(f.app.files->AutosaveNow().rfind("The unsaved changes to photo (imported) could not be kept.", 0), 0u);

  fs::remove(f.dir / "blocked");
  f.clock = 70;
  Tick(f);
  EXPECT_TRUE(fs::exists(s->autosavePath));
  EXPECT_EQ(s->autosaveStamp, 0u);
  EXPECT_EQ(f.app.files->AutosaveNow(), "");
}

TEST(NewImage, CreatesTheChosenModeInPlaceOfTheFreshCanvas) {
  Fixture f(true, true);
  NewImageDialog& d = f.app.shell.newImage;
  ASSERT_FALSE(f.app.machines->systems.empty());
  d.Reset(f.app);
  d.ChooseSystem(f.app, 0);
  const ScreenMode chosen = d.Mode(f.app);
  struct Case {
    int32_t width;
    int32_t clamped;
  } cases[] = {{5000, 4096}, {0, 1}, {-7, 1}, {chosen.width, chosen.width}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    d.working.width = c.width;
    d.Clamp(f.app);
    EXPECT_EQ(d.working.width, c.clamped);
  }
  d.working.maxColours = 100000;
  d.Clamp(f.app);
  EXPECT_EQ(d.working.maxColours, d.ColourLimit(f.app));

  d.ChooseSystem(f.app, 0);  // discards the customisations
  Session* plain = d.Create(f.app);
  EXPECT_EQ(plain->Head().mode.name, chosen.name);
  EXPECT_EQ(f.app.workspace.pendingCloses.size(), 1u);  // the untouched start canvas
  EXPECT_EQ(f.app.settings.last_mode, chosen.name);
  EXPECT_FALSE(plain->Head().changed);
  f.app.CloseView(f.app.workspace.pendingCloses[0]);
  f.app.workspace.pendingCloses.clear();

  Paint(plain, 0, 1);  // now it was used: the next picture opens beside it
  d.working.pixelWidth = 2;
  Session* wide = d.Create(f.app);
  EXPECT_EQ(wide->Head().mode.name, chosen.name + " (customised)");
  EXPECT_TRUE(f.app.workspace.pendingCloses.empty());
  EXPECT_EQ(f.app.settings.last_mode, chosen.name);

  // A true-colour picture is made so: it has nothing to save until painted.
  d.trueColour = true;
  Session* full = d.Create(f.app);
  EXPECT_EQ(full->Head().colourMode, ColourMode::TrueColour);
  EXPECT_FALSE(full->Head().changed);
}

}  // namespace
}  // namespace qrl
