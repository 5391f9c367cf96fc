// Packing sheets on the App without a window: what each source gathers and
// names, the colour mode of the sheet, sets of several sheets, and what is
// refused before anything opens.
#include "app/picture/picture_module.h"
#include "app/sprites/sheet_pack.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "base/tests/wait_until.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Numbers 0 to 3 are the ones these palettes hold. Number 0 is black and also the see-through one
// in the filled pictures, so tests that need drawn pixels use 1 to 3.
const std::vector<Rgb> kColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Gives each test a fresh app and a folder of its own for pictures. After a pack, `session` and
// `view` still stand for the picture the test opened, and Newest() gives the sheet that came out
// of it.
class SheetPack : public ::testing::Test, public testing::HeadlessApp {
 protected:
  fs::path dir;

  SheetPack() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    // The process number keeps test processes running side by side apart, and the clock count does
    // the same for tests within one process.
    dir = fs::temp_directory_path() /
          ("quorel_sheet_pack_" + std::to_string(getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
  }
  ~SheetPack() override {
    // With an error code, a folder that can't be removed doesn't throw; an exception leaving a
    // destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // A w x h palette picture in kColours, see-through 0, every pixel `colour`.
  static std::unique_ptr<Document> Filled(int w, int h, uint8_t colour) {
    auto d = testing::PalettePicture(w, h, kColours);
    // assign replaces the whole plane, so its length must be the picture's pixel count. `colour`
    // is a colour number and should be below 4 to have an entry in kColours.
    d->layers[0].pixels.assign(d->PixelCount(), colour);
    return d;
  }
  // Writes the picture as a PNG under the folder (making folders on the way).
  fs::path Write(const Document& picture, const std::string& relative) {
    const fs::path path = dir / relative;
    fs::create_directories(path.parent_path());
    std::string error;
    // A failed write marks the test as failed but doesn't stop it, so the path comes back either
    // way.
    EXPECT_TRUE(picture.EncodePng(path, true, 0, picture.VisibleLayerMask(), error)) << error;
    return path;
  }
  // Without trimming or padding a cel keeps its picture's full size, and without the power of two
  // rule the sheet is free to be as small as 16 x 16. Tests change single fields from here.
  static SheetPackSettings Loose() {
    SheetPackSettings settings;
    settings.trim = false;
    settings.padding = 0;
    settings.pot = false;
    return settings;
  }
  // Every cel of the document's sprites by its name.
  static std::map<std::string, Cel> CelsByName(const Document& d) {
    // Cels are copied, so the map doesn't depend on the document staying alive. Of two cels with
    // the same name the later one wins, so a map as large as the pack also shows that the names
    // differ.
    std::map<std::string, Cel> cels;
    for (const Sprite& sprite : d.sprites.sprites)
      for (const Cel& cel : sprite.cels) cels[cel.name] = cel;
    return cels;
  }
  static std::set<std::string> Names(const Document& d) {
    std::set<std::string> names;
    for (const auto& [name, cel] : CelsByName(d)) names.insert(name);
    return names;
  }
  // A pack adds its sheets at the end of the list. The list must not be empty, which is why tests
  // assert that the pack gave no refusal before calling this.
  Session* Newest() { return app.workspace.sessions.back().get(); }
};

TEST_F(SheetPack, AFolderPacksItsPicturesNamedByTheirPathThere) {
  Write(*Filled(4, 4, 1), "heroes/a.png");
  Write(*Filled(3, 2, 2), "heroes/b/c.png");
  Write(*Filled(2, 2, 3), "heroes/D.PNG");
  // A file with another extension must be passed over rather than make the pack fail.
  std::ofstream(dir / "heroes" / "notes.txt") << "not a picture";

  // Path order compares characters by their codes, so the capital D of D.PNG comes before the
  // small a of a.png.
  EXPECT_EQ(ListPackPictures(dir / "heroes"),
            (std::vector<fs::path>{dir / "heroes/D.PNG", dir / "heroes/a.png", dir / "heroes/b/c.png"}));
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Folder, dir / "heroes", Loose()), "");
  ASSERT_EQ(app.workspace.sessions.size(), 1u);
  const Session& sheet = *Newest();
  EXPECT_EQ(sheet.name, "heroes sheet");
  EXPECT_EQ(sheet.picture->packFolder, dir / "heroes");
  // Set number 0 means a sheet that stands alone; SheetSetCanvases then gives just that canvas
  // when saving.
  EXPECT_EQ(sheet.picture->setId, 0);
  EXPECT_EQ(Names(*sheet.document), (std::set<std::string>{"D.PNG", "a.png", "b/c.png"}));
  // A missing name would give a newly made Cel here instead of a crash, and the size checks below
  // would report it.
  const Cel c = CelsByName(*sheet.document)["b/c.png"];
  EXPECT_EQ(c.w, 3);
  EXPECT_EQ(c.h, 2);
  EXPECT_EQ(sheet.document->layers[0].name, "Sheet");
  EXPECT_TRUE(sheet.Head().changed);
  EXPECT_NE(app.workspace.activeView, nullptr);
  EXPECT_EQ(app.ActiveSession(), &sheet);
}

TEST_F(SheetPack, FolderRefusalsOpenNothing) {
  fs::create_directories(dir / "empty");
  std::ofstream(dir / "empty" / "readme.txt") << "no pictures";
  fs::create_directories(dir / "bad");
  std::ofstream(dir / "bad" / "broken.png", std::ios::binary) << "not a png";
  // The good picture sorts before broken.png, so the folder isn't refused for lack of pictures,
  // and the good one must not open by itself either.
  Write(*Filled(2, 2, 1), "bad/a.png");
  // An empty path, a missing folder and a path to a file all get the same words. For an unreadable
  // picture only the file name at the start is fixed, since the rest depends on what the decoder
  // says.
  const struct {
    fs::path folder;
    std::string reason;  // the start of it
  } cases[] = {
      {fs::path(), "pick a folder of pictures."},
      {dir / "missing", "pick a folder of pictures."},
      {dir / "bad" / "a.png", "pick a folder of pictures."},
      {dir / "empty", "the folder has no pictures in it."},
      {dir / "bad", "broken.png: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const std::string reason = app.sprites->CmdPackSheet(PackSource::Folder, c.folder, Loose());
    // substr takes what there is when the reason is shorter, so an empty reason shows up as a
    // mismatch and doesn't throw.
    EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
    EXPECT_TRUE(app.workspace.sessions.empty());
  }
}

TEST_F(SheetPack, AFolderTakes4096PicturesAndNoMore) {
  Write(*Filled(1, 1, 1), "one.png");
  std::string png;
  {
    std::ifstream in(dir / "one.png", std::ios::binary);
    // The picture is encoded once and its bytes are written out again for every file, so the
    // folder holds 4096 identical pictures.
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::create_directories(dir / "many");
  for (int i = 0; i < 4096; ++i)
    std::ofstream(dir / "many" / ("p" + std::to_string(10000 + i) + ".png"), std::ios::binary) << png;
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Folder, dir / "many", Loose()), "");
  ASSERT_EQ(app.workspace.sessions.size(), 1u);
  // Identical pictures still get a cel each under their own names; none is dropped as a duplicate.
  EXPECT_EQ(CelsByName(*Newest()->document).size(), 4096u);

  // The picture that makes 4097 lies in an inner folder, so the limit is shown to count the whole
  // tree and not just the top folder.
  fs::create_directories(dir / "many" / "more");
  std::ofstream(dir / "many" / "more" / "p.png", std::ios::binary) << png;
  EXPECT_EQ(app.sprites->CmdPackSheet(PackSource::Folder, dir / "many", Loose()), "the folder has more than 4,096 pictures.");
  EXPECT_EQ(app.workspace.sessions.size(), 1u);
}

TEST_F(SheetPack, SharedPalettesGiveAPaletteSheetAndAnythingElseTrueColour) {
  // Palette pictures in one palette with see-through 0.
  Write(*Filled(2, 2, 1), "shared/a.png");
  Write(*Filled(2, 2, 3), "shared/b.png");
  // The same with a true-colour picture among them.
  Write(*Filled(2, 2, 1), "mixed/a.png");
  // A single true-colour picture is enough to turn the whole sheet to true colour.
  Write(*testing::PhotoPicture(2, 2), "mixed/b.png");

  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Folder, dir / "shared", Loose()), "");
  const Document& paletteSheet = *Newest()->document;
  EXPECT_FALSE(paletteSheet.IsTrueColour());
  // The palette may be longer than the source's, so only its first four colours are compared. The
  // size is asserted first because taking begin() + 4 of a shorter one would be undefined.
  ASSERT_GE(paletteSheet.palettes[0].colours.size(), 4u);
  EXPECT_EQ(std::vector<Rgb>(paletteSheet.palettes[0].colours.begin(), paletteSheet.palettes[0].colours.begin() + 4),
            kColours);
  EXPECT_EQ(paletteSheet.seeThrough, 0);
  // The pixel at the cel's top left corner is at y * width + x in the sheet's plane. Finding 3
  // there shows that colour numbers are carried over unchanged.
  Cel b = CelsByName(paletteSheet)["b.png"];
  EXPECT_EQ(paletteSheet.layers[0].pixels[size_t(b.y) * size_t(paletteSheet.width) + size_t(b.x)], 3);

  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Folder, dir / "mixed", Loose()), "");
  const Document& colourSheet = *Newest()->document;
  ASSERT_TRUE(colourSheet.IsTrueColour());
  const Cel a = CelsByName(colourSheet)["a.png"];
  // The palette picture's colour 1 as an opaque colour.
  EXPECT_EQ(colourSheet.layers[0].rgba[size_t(a.y) * size_t(colourSheet.width) + size_t(a.x)],
            PackRgba(Rgb{255, 0, 0}, 255));
}

TEST_F(SheetPack, ANinePatchPacksWithoutItsBorderKeepingItsBordersInTrueColour) {
  // A 6 x 6 picture: black marks along the top and left over columns and rows
  // 2-3, and along the bottom and right over the whole content; inside, 4 x 4
  // of colour 2.
  auto button = testing::PalettePicture(6, 6, kColours);
  auto& p = button->layers[0].pixels;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) p[size_t(i) * 6 + size_t(j)] = 2;
  // With rows of 6, p[i] lies in row 0 and p[i * 6] in column 0. Number 5 gets its palette entry a
  // few lines below.
  for (int i : {2, 3}) p[size_t(i)] = p[size_t(i) * 6] = 5;  // the top and the left
  for (int i = 1; i <= 4; ++i) p[5 * 6 + size_t(i)] = p[size_t(i) * 6 + 5] = 5;  // the bottom and the right
  // Entry 4 only fills the gap so that the next one becomes 5. The marks need this second black
  // because number 0, though black too, is see-through and would be written as transparent.
  button->palettes[0].colours.push_back({1, 1, 1});
  button->palettes[0].colours.push_back({0, 0, 0});  // 5: black
  Write(*button, "ui/button.9.png");
  Write(*Filled(2, 2, 1), "ui/gem.png");

  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Folder, dir / "ui", Loose()), "");
  const Document& sheet = *Newest()->document;
  EXPECT_TRUE(sheet.IsTrueColour());
  // The name loses its ".9" with the border.
  EXPECT_EQ(Names(sheet), (std::set<std::string>{"button.png", "gem.png"}));
  const Cel cel = CelsByName(sheet)["button.png"];
  EXPECT_EQ(cel.w, 4);
  EXPECT_EQ(cel.h, 4);
  // The content covers columns 1 to 4 and the marks columns 2 and 3, which leaves one column on
  // the left and one on the right; the rows work out the same way.
  EXPECT_EQ((std::vector<int>{cel.nineLeft, cel.nineTop, cel.nineRight, cel.nineBottom}),
            (std::vector<int>{1, 1, 1, 1}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(sheet.layers[0].rgba[size_t(cel.y + y) * size_t(sheet.width) + size_t(cel.x + x)],
                PackRgba(Rgb{0, 255, 0}, 255));
}

// A palette picture of `frames` frames of w x h, frame i filled with colour i + 1.
std::unique_ptr<Document> FramesPicture(int w, int h, int frames) {
  auto d = testing::PalettePicture(w, h, kColours);
  for (int i = 0; i < frames; ++i) {
    // layers[0].pixels is the plane of the current frame, so the new frame must be made current
    // before it is filled. Frame 0 exists from the start and isn't added.
    if (i > 0) d->SetCurrentFrame(d->AddFrame(i, false));
    // Each frame gets its own colour, so the packer counts them all as different. Three frames use
    // up colours 1 to 3; a fourth would need a number that kColours lacks.
    d->layers[0].pixels.assign(d->PixelCount(), uint8_t(i + 1));
  }
  d->SetCurrentFrame(0);
  return d;
}

TEST_F(SheetPack, FramesOfAnUnsavedPictureAreNamedAfterItsCanvas) {
  Open(FramesPicture(4, 4, 3));
  session->name = "Untitled 3";
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Frames, {}, Loose()), "");
  ASSERT_EQ(app.workspace.sessions.size(), 2u);
  const Session& sheet = *Newest();
  EXPECT_EQ(sheet.name, "Untitled 3 sheet");
  EXPECT_EQ(Names(*sheet.document),
            (std::set<std::string>{"Untitled 3_0001", "Untitled 3_0002", "Untitled 3_0003"}));
  // With no folder recorded, a saved project lists the sprites by their bare names (see
  // ProjectSpriteFile).
  EXPECT_TRUE(sheet.picture->packFolder.empty());
  EXPECT_EQ(sheet.picture->packSettings, Loose());
  EXPECT_TRUE(app.picture->timeline.open);
  const Document& d = *sheet.document;
  EXPECT_EQ(app.shell.status.text, PackedStatusText(3, 3, 0, 1, d.width, d.height));
  // Names count frames from 1 in four digits, so _0002 is frame 1, which was filled with colour 2.
  const Cel second = CelsByName(d)["Untitled 3_0002"];
  EXPECT_EQ(d.layers[0].pixels[size_t(second.y) * size_t(d.width) + size_t(second.x)], 2);
  // The picture packed from is left as it was.
  EXPECT_EQ(session->document->sprites.sprites.size(), 0u);
}

// A picture imported from hero.gif is named after that file, without the
// canvas's "(imported)" mark.
TEST_F(SheetPack, FramesOfAnImportedPictureAreNamedAfterItsFile) {
  Open(FramesPicture(4, 4, 2));
  session->name = "hero (imported)";
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Frames, {}, Loose()), "");
  EXPECT_EQ(Newest()->name, "hero sheet");
  EXPECT_EQ(Names(*Newest()->document), (std::set<std::string>{"hero_0001", "hero_0002"}));
}

TEST_F(SheetPack, LayersPackEachVisibleLayerAndHiddenOnesNothing) {
  auto d = Filled(4, 4, 1);
  d->layers[0].name = "body";
  // AddLayer gives the new layer's index and runs before the element is looked up, so it doesn't
  // matter if the list moves as it grows. 16 is the 4 x 4 pixel count.
  d->layers[d->AddLayer("hat")].pixels.assign(16, 2);
  d->layers[d->AddLayer("hidden")].visible = false;
  // This layer is left visible, so its absence from the sheet comes from its kind and not from
  // being hidden.
  d->layers[d->AddLayer("tint")].kind = LayerKind::Adjustment;
  Open(std::move(d));
  // Packing by outlines always trims and never turns or extrudes.
  SheetPackSettings settings = Loose();
  settings.polygons = true;
  settings.rotate = true;
  settings.extrude = 2;
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Layers, {}, settings), "");
  EXPECT_EQ(Names(*Newest()->document), (std::set<std::string>{"body", "hat"}));
  // The sheet records the settings as they were really applied, not as they were asked for; a
  // project saved from it later is written from this record.
  EXPECT_TRUE(Newest()->picture->packSettings.trim);
  EXPECT_FALSE(Newest()->picture->packSettings.rotate);
  EXPECT_EQ(Newest()->picture->packSettings.extrude, 0);
  EXPECT_TRUE(Newest()->picture->packSettings.polygons);

  // The first pack put its sheet in front, so the source's view has to be made active again before
  // packing its layers.
  app.workspace.activeView = view;
  for (Layer& layer : doc().layers) layer.visible = false;
  EXPECT_EQ(app.sprites->CmdPackSheet(PackSource::Layers, {}, Loose()), "There's nothing to pack.");
  EXPECT_EQ(app.workspace.sessions.size(), 2u);
}

// The Pack window packs a small pack at once and a large one in the
// "Working" window, whose end opens the sheet (or shows why it couldn't).
TEST_F(SheetPack, ALargePackFromTheWindowRunsAsAJob) {
  // Two sprites of 4 pixels are far below kPackAtOnceSprites and kPackAtOncePixels, so the sheet
  // is there as soon as the call returns and no job is started.
  Open(FramesPicture(2, 2, 2));
  ASSERT_EQ(app.sprites->StartPackSheet(PackSource::Frames, {}, Loose()), "");
  EXPECT_EQ(app.workspace.sessions.size(), 2u);
  EXPECT_FALSE(app.lifeCycle->jobs.Busy());

  // 4100 x 4100 is 16,810,000 pixels, just over kPackAtOncePixels (16,777,216), so this single
  // sprite is enough to need the job.
  Open(FramesPicture(4100, 4100, 1));
  const size_t before = app.workspace.sessions.size();
  SheetPackSettings big = Loose();
  big.maxWidth = big.maxHeight = 8192;
  ASSERT_EQ(app.sprites->StartPackSheet(PackSource::Frames, {}, big), "");
  EXPECT_EQ(app.workspace.sessions.size(), before);  // not yet: it is being packed
  // The sheet is opened by FinishJob when it finds the job done, so the count of sessions can't
  // change before this wait.
  bool finished = testing::WaitUntil([&] { return app.lifeCycle->jobs.FinishJob(app); }, std::chrono::milliseconds(25));
  ASSERT_TRUE(finished);
  ASSERT_EQ(app.workspace.sessions.size(), before + 1);
  EXPECT_EQ(Newest()->Head().width, 4100);

  // A refusal found by the job comes as a warning when it ends.
  std::vector<std::string> warnings;
  app.shell.hooks.showMessage = [&](MessageKind, const std::string& caption, const std::string& text) {
    warnings.push_back(caption + ": " + text);
  };
  // A side of 4100 can't fit in 4096. The start still returns no refusal, because the pixel count
  // sends the pack to the job and the misfit is found there.
  SheetPackSettings small = Loose();
  small.maxWidth = small.maxHeight = 4096;
  ASSERT_EQ(app.sprites->StartPackSheet(PackSource::Frames, {}, small), "");
  finished = testing::WaitUntil([&] { return app.lifeCycle->jobs.FinishJob(app); }, std::chrono::milliseconds(25));
  ASSERT_TRUE(finished);
  EXPECT_EQ(app.workspace.sessions.size(), before + 1);
  ASSERT_EQ(warnings.size(), 1u);
  // rfind from position 0 matches only at the start, so this checks the caption and leaves the
  // reason's wording open.
  EXPECT_EQ(warnings[0].rfind("Couldn't pack the sheet: ", 0), 0u);
}

TEST_F(SheetPack, ThreeSheetsOpenAsOneSet) {
  Open(FramesPicture(16, 16, 3));
  head().path = dir / "hero.qrx";
  SheetPackSettings settings = Loose();
  settings.multipack = true;
  // A sheet of 16 x 16 holds exactly one frame, so three frames need three sheets.
  settings.maxWidth = settings.maxHeight = 16;
  // Read before the pack, because the set takes this number and moves the counter on by one.
  const int32_t setId = app.sprites->sheets.nextSetId;
  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Frames, {}, settings), "");
  ASSERT_EQ(app.workspace.sessions.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Session 0 is the source picture, so sheet k is session k + 1. Names count sheets from 1
    // while setIndex counts from 0.
    const Session& sheet = *app.workspace.sessions[size_t(k) + 1];
    EXPECT_EQ(sheet.name, "hero sheet " + std::to_string(k + 1));
    EXPECT_EQ(sheet.picture->setId, setId);
    EXPECT_EQ(sheet.picture->setIndex, k);
    EXPECT_EQ(Names(*sheet.document), (std::set<std::string>{"hero_000" + std::to_string(k + 1)}));
  }
  EXPECT_NE(setId, 0);
  EXPECT_EQ(app.sprites->sheets.nextSetId, setId + 1);
  EXPECT_EQ(app.shell.status.text, PackedStatusText(3, 3, 0, 3, 16, 16));
}

TEST_F(SheetPack, ATurnedCelPacksAsTheSpriteShowsIt) {
  // The sprite shows 3 x 2 pixels; the picture stores them turned a quarter
  // clockwise as 2 x 3 at (1, 1).
  const uint8_t shown[2][3] = {{1, 2, 3}, {3, 0, 1}};
  auto d = testing::PalettePicture(6, 6, kColours);
  // The left stored column is the shown bottom row and the right one the top row, both read
  // downwards, so the stored rows are 3 1, 0 2 and 1 3. The shown top left pixel, 1, lands at (2,
  // 1) in the picture.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) d->layers[0].pixels[size_t(1 + y) * 6 + size_t(1 + x)] = shown[1 - x][y];
  Sprite& sprite = d->sprites.AddSprite();
  sprite.name = "arrow";
  Cel cel;
  cel.x = cel.y = 1;
  // A cel's size is the area it covers in the picture, here 2 x 3; the packed cel below has the
  // shown size, 3 x 2.
  cel.w = 2;
  cel.h = 3;
  cel.rotated = true;
  sprite.cels = {cel};
  Open(std::move(d));

  ASSERT_EQ(app.sprites->CmdPackSheet(PackSource::Sprites, {}, Loose()), "");
  const Document& sheet = *Newest()->document;
  const Cel packed = CelsByName(sheet)["arrow"];
  EXPECT_FALSE(packed.rotated);
  ASSERT_EQ(packed.w, 3);
  ASSERT_EQ(packed.h, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(sheet.layers[0].pixels[size_t(packed.y + y) * size_t(sheet.width) + size_t(packed.x + x)],
                shown[y][x])
          << x << ", " << y;

  app.workspace.activeView = view;
  // The sprite itself stays in the list; one without cels gives nothing to pack and counts as no
  // sprites.
  doc().sprites.sprites[0].cels.clear();
  EXPECT_EQ(app.sprites->CmdPackSheet(PackSource::Sprites, {}, Loose()),
            "the picture has no sprites (mark them in the Sprites panel, or pack its frames or layers).");
}

TEST_F(SheetPack, ThePictureInFrontMustBeAPicture) {
  EXPECT_EQ(app.sprites->CmdPackSheet(PackSource::Frames, {}, Loose()), "put a picture in front.");
  Open(Filled(2, 2, 1));
  // The canvas is still in front with its document, but its kind is no longer a picture, and it
  // gets the same refusal as having nothing open.
  session->SetKind(MapContent());
  EXPECT_EQ(app.sprites->CmdPackSheet(PackSource::Layers, {}, Loose()), "put a picture in front.");
  EXPECT_EQ(app.workspace.sessions.size(), 1u);
}

TEST_F(SheetPack, ASheetLargerThanAPictureMayBeIsRefused) {
  // 8192 wide with a border of 1 round it: 8194.
  Open(Filled(8192, 1, 1));
  SheetPackSettings settings = Loose();
  // The packer's own limit is set well above 8194, so the refusal has to come from the largest
  // size a picture may have.
  settings.maxWidth = settings.maxHeight = 16384;
  settings.border = 1;
  const std::string reason = app.sprites->CmdPackSheet(PackSource::Frames, {}, settings);
  // The height is 1 plus the border above and below, 3. The 29 characters compared end at the p
  // after it.
  EXPECT_EQ(reason.substr(0, 29), "the sheet would be 8194 x 3 p") << reason;
  EXPECT_EQ(app.workspace.sessions.size(), 1u);
  // The counter starts at 1, and a refused pack must not use up a set number.
  EXPECT_EQ(app.sprites->sheets.nextSetId, 1);
}

TEST(SheetPackWords, StatusLine) {
  EXPECT_EQ(PackedStatusText(12, 10, 2, 1, 256, 128),
            "Packed 12 sprites (10 different, 2 turned) into a 256 x 128 sheet. File > Sprite sheets > Save the "
            "sheet's data writes the data file and the PNG.");
  // For several sheets the size isn't mentioned, so the 1024 x 1024 passed in leaves no trace, and
  // with 0 turned that part is left out.
  EXPECT_EQ(PackedStatusText(40, 40, 0, 3, 1024, 1024),
            "Packed 40 sprites (40 different) into 3 sheets. File > Sprite sheets > Save the sheet's data writes the "
            "data file and the PNG (for each sheet).");
}

TEST(SheetPackWords, PackValues) {
  auto d = testing::PalettePicture(2, 1, kColours, 1, 3);
  std::vector<PackSprite> list;
  // The see-through number is 3 here, so 3 becomes 0. Number 7 has no entry in the palette and
  // still gives 0xFF000007, since the number is only packed and never looked up.
  AddPackSprite(list, *d, std::vector<uint8_t>{3, 7}, "n");
  // White with alpha 0 becomes 0, while black with alpha 1 is the smallest value that is kept as
  // it is.
  AddPackSprite(list, *d, std::vector<uint32_t>{0x00FFFFFFu, 0x01000000u}, "c");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].pixels, (std::vector<uint32_t>{0u, 0xFF000007u}));
  EXPECT_EQ(list[1].pixels, (std::vector<uint32_t>{0u, 0x01000000u}));
  EXPECT_EQ(list[1].name, "c");
  EXPECT_EQ(list[1].width, 2);
  EXPECT_EQ(list[1].height, 1);
}

}  // namespace
}  // namespace qrl
