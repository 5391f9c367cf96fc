// Sprite sheets opened with their data files and saved back, on an App
// without a window, with real files in a fresh folder: projects, numbered
// multipack sets, data files of several pictures, pictures that are missing
// or broken, and sets saved one file a sheet or all in one.
#include "app/sprites/sheet_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "base/utf8.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "platform/safe_file.h"
#include "platform/tests/file_size_limit.h"
#include "sprites/sheet_sprites.h"
#include "sprites/tps_project.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Builds one placement for the data files written here. w and h are the sprite's upright size even
// when `rotated` is set: a turned 8 x 4 sprite covers 4 across and 8 down in the sheet. A Cel
// differs, as its w and h are the area as stored in the picture. The other fields keep
// SheetSprite's defaults.
SheetSprite PlacedAt(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, bool rotated = false,
                      int32_t page = 0) {
  SheetSprite p;
  p.name = name;
  p.x = x;
  p.y = y;
  p.w = w;
  p.h = h;
  p.rotated = rotated;
  p.page = page;
  return p;
}

// Describes one sheet without looking at a picture. The size is only what the data claims; the
// default 32 x 32 matches the default of SheetFiles::Picture, and a test can pass another size to
// make the two disagree. An empty `picture` gives data that names no picture.
SheetData DataFor(const std::string& picture, std::vector<SheetSprite> placements, int32_t w = 32, int32_t h = 32) {
  SheetData data;
  data.picture = picture;
  data.width = w;
  data.height = h;
  data.sprites = std::move(placements);
  return data;
}

// Reads in binary mode so that comparisons see the exact bytes, with no line-ending translation. A
// file that can't be opened reads as an empty string, so a missing file shows up as a mismatch
// with the expected text rather than as an error of its own.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A headless App with every command, warnings recorded, and a folder of its
// own for the sheet files.
struct SheetFiles : testing::HeadlessApp {
  // Each SheetFiles gets its own folder, which is why tests that loop over cases build a new one
  // inside the loop: files left by one case would otherwise be siblings, or old files, for the
  // next.
  testing::TempFolder dir{"sheet_sets"};
  std::vector<std::string> warnings;  // "caption: text"

  // Starts with no canvas open, so tests can compare the number of sessions directly with the
  // number of sheets opened. The hook keeps a pointer to this object, so a SheetFiles must stay
  // where it was built and not be copied or moved.
  SheetFiles() : testing::HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
  }

  // The temporary stream closes at the end of its statement, so the file is complete before its
  // path is returned. `name` may hold subfolders, but they must exist already: the stream creates
  // no folders, and a failed write isn't reported here.
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  // A w x h true-colour PNG with a pattern, so no two pictures are alike.
  fs::path Picture(const std::string& name, int32_t w = 32, int32_t h = 32) {
    // Pixel i is worked out from i alone, so the pattern is the same on every run: pixel 0 is
    // 0xFF000000 and pixel 1 is 0xFF9E3779. Setting the top byte last keeps each pixel opaque,
    // whatever bits the shift leaves there.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<uint8_t> png;
    std::string error;
    // A failed encode marks the test as failed but doesn't stop it, because a helper that returns
    // a value can't use ASSERT. The error text is printed with the failure.
    EXPECT_TRUE(EncodePngTrueColour(pixels, w, h, png, error)) << error;
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    return dir / name;
  }
  // Writes the form that opens with the format key "json-hash". The data file's name and the
  // picture named inside it are independent, which lets a test make data whose picture is missing
  // or is called something else.
  fs::path Json(const std::string& name, const SheetData& data) { return Write(name, WriteJsonSheet(data, false)); }
  // Both names are taken as they would stand in a project beside its files. "{n}" in `dataName`
  // stands for the sheet number, as in "hero{n}.json", and an empty `textureName` leaves the
  // project without a picture of its own.
  fs::path Project(const std::string& name, const std::string& dataName, const std::string& textureName = "") {
    TpsProject project;
    project.dataFileName = dataName;
    project.textureFileName = textureName;
    return Write(name, WriteTpsProject(project));
  }
  // Lists the sheets of the latest open in the order they were opened, by data file and not by
  // picture, so a data file of several pictures would repeat its name. `sheets.opened` is replaced
  // by each successful open, while sessions from earlier opens can still be in the workspace.
  std::vector<std::string> OpenedNames() const {
    std::vector<std::string> names;
    for (const Session* s : app.sprites->sheets.opened) names.push_back(PathToUtf8(s->picture->sheetDataPath.filename()));
    return names;
  }
};

// A canvas with sprites: one per name, each one cel at (8 i, 0), 8 x 8.
Session* CanvasWithSprites(testing::HeadlessApp& h, const std::vector<std::string>& names, int32_t setId = 0,
                           int32_t setIndex = 0) {
  // The canvas is 64 wide and each sprite takes 8, so up to eight names fit side by side before a
  // cel would start past the right edge.
  Session* s = h.Open(testing::BlankPicture(64, 16));
  for (size_t i = 0; i < names.size(); ++i) {
    Sprite sprite = Sprite::MakeNew(names[i]);
    Cel cel;
    cel.x = int32_t(i) * 8;
    cel.w = cel.h = 8;
    sprite.cels.push_back(cel);
    s->document->sprites.sprites.push_back(sprite);
  }
  // Membership is set straight on the picture, without taking an id from `sheets.nextSetId`. A set
  // id of 0 means the canvas belongs to no set, and its index then has no effect.
  s->picture->setId = setId;
  s->picture->setIndex = setIndex;
  return s;
}

// Opening through a project whose data name holds a number must bring in the whole set, even by
// the route that asks for a single sheet.
TEST(OpenSheetSet, AProjectNamingNumberedDataOpensItsWholeSetEvenForOneSheet) {
  SheetFiles f;
  f.Picture("hero0.png");
  f.Picture("hero1.png");
  f.Json("hero0.json", DataFor("hero0.png", {PlacedAt("a", 0, 0, 8, 8)}));
  f.Json("hero1.json", DataFor("hero1.png", {PlacedAt("b", 0, 0, 8, 8), PlacedAt("c", 8, 0, 8, 8)}));
  // "ignored.png" is never written to the folder, so the open could not succeed if it took the
  // project's texture name. For a numbered set the pictures come from each member's own data.
  const fs::path project = f.Project("hero.tps", "hero{n}.json", "ignored.png");

  // Through the File menu's way of opening any file: one sheet asked for.
  Session* returned = f.app.OpenFile(project.string());
  EXPECT_TRUE(f.warnings.empty());
  EXPECT_NE(returned, nullptr);
  EXPECT_EQ(returned, f.app.ActiveSession());
  ASSERT_EQ(f.app.workspace.sessions.size(), 2u);
  EXPECT_EQ(f.OpenedNames(), (std::vector<std::string>{"hero0.json", "hero1.json"}));
  for (int32_t i = 0; i < 2; ++i) {
    // Ids are handed out from 1, because 0 is kept for canvases outside any set. The index follows
    // the number in the file name.
    EXPECT_EQ(f.app.sprites->sheets.opened[size_t(i)]->picture->setId, 1);
    EXPECT_EQ(f.app.sprites->sheets.opened[size_t(i)]->picture->setIndex, i);
  }
  EXPECT_EQ(f.app.sprites->sheets.nextSetId, 2);
  EXPECT_EQ(f.app.shell.menuRequests.panelToFront, "Sprites");
  EXPECT_EQ(f.app.shell.status.text,
            "Opened the set's 2 sheets (hero0.json to hero1.json) with 3 frames. Saving any of them saves the whole "
            "set.");

  // With only sheet 0 there is no set.
  fs::remove(f.dir / "hero1.json");
  // The project still names a numbered pattern, but a set needs at least two members. One sheet
  // opens with set id 0 and uses up no id, so `nextSetId` stays at 2.
  EXPECT_EQ(f.app.sprites->OpenSheetSet(project, false), "");
  EXPECT_EQ(f.OpenedNames(), std::vector<std::string>{"hero0.json"});
  EXPECT_EQ(f.app.sprites->sheets.opened[0]->picture->setId, 0);
  EXPECT_EQ(f.app.sprites->sheets.nextSetId, 2);
}

// The table covers the steps of opening a project in turn: reading the file, recognising it,
// finding its data file's name and reading that data. The last part checks which picture wins when
// the project and the data disagree.
TEST(OpenSheetSet, ProjectsAndTheirRefusals) {
  struct Case {
    const char* what;
    std::string project;  // the project file's text; empty: no file
    std::string error;
  };
  // A default project has an empty data file name, which is the third refusal. `missingData` names
  // a file that is never created, which is the fourth.
  TpsProject noData;
  TpsProject missingData;
  missingData.dataFileName = "gone.json";
  const std::vector<Case> cases = {
      {"no project", "", "the project couldn't be read."},
      {"not a project", "<?xml version=\"1.0\"?><data/>", "That isn't a TexturePacker project (.tps)."},
      {"no data file named", WriteTpsProject(noData), "the project doesn't name its data file."},
      {"data file missing", WriteTpsProject(missingData),
       "the data file gone.json couldn't be read (it should be beside the project)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetFiles f;
    const fs::path path = f.dir / "odd.TPS";  // upper-case letters name a project too
    if (!c.project.empty()) f.Write("odd.TPS", c.project);
    // By way of OpenFile the refusal reaches the user as one message and the caller gets a null
    // session. OpenSheetSet, called directly, returns the sentence instead, without the caption in
    // front.
    EXPECT_EQ(f.app.OpenFile(path.string()), nullptr);
    EXPECT_EQ(f.warnings, std::vector<std::string>{"Couldn't open the sprite sheet: " + c.error});
    EXPECT_TRUE(f.app.workspace.sessions.empty());
  }

  // A project's texture is the picture, whatever the data names.
  SheetFiles f;
  // The data names other.png, which doesn't exist, and claims 32 x 32 while this picture is 16 x
  // 16. The open succeeds only because the project's texture name is used in place of the data's.
  f.Picture("texture.png", 16, 16);
  f.Json("data.json", DataFor("other.png", {PlacedAt("a", 0, 0, 8, 8)}));
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.Project("p.tps", "data.json", "texture.png"), false), "");
  ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
  EXPECT_EQ(f.app.workspace.sessions[0]->name, "texture (imported)");
  EXPECT_EQ(f.app.workspace.sessions[0]->picture->sheetDataPath, f.dir / "data.json");  // the data file, not the project
  EXPECT_EQ(f.app.workspace.sessions[0]->picture->sheetFormat, "json-hash");
}

TEST(OpenSheetSet, AWholeSetOpensTheNumberedSiblingsInNumberOrder) {
  SheetFiles f;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    f.Picture("hero" + n + ".png");
    std::vector<SheetSprite> placements;
    // Sheet i gets i + 1 sprites, so the frames add up to 1 + 2 + 3 = 6 and each sheet can be told
    // by its count. The names end in a letter because numbered names such as walk_0001 and
    // walk_0002 are joined into one animated sprite, which would change the counts.
    for (int j = 0; j <= i; ++j) placements.push_back(PlacedAt(std::string(1, char('a' + j)) + "x", j * 8, 0, 8, 8));
    f.Json("hero" + n + ".json", DataFor("hero" + n + ".png", placements));
  }
  f.Json("heroic1.json", DataFor("hero0.png", {}));  // another prefix: not a member

  // The open starts from the middle member, yet the set must begin at hero0. The file asked for
  // only supplies the prefix and doesn't decide the order.
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "hero1.json", true), "");
  EXPECT_EQ(f.OpenedNames(), (std::vector<std::string>{"hero0.json", "hero1.json", "hero2.json"}));
  for (int32_t i = 0; i < 3; ++i) {
    const Session& s = *f.app.sprites->sheets.opened[size_t(i)];
    EXPECT_EQ(s.picture->setId, 1);
    EXPECT_EQ(s.picture->setIndex, i);
    EXPECT_EQ(s.document->sprites.sprites.size(), size_t(i + 1));
  }
  EXPECT_EQ(f.app.shell.status.text,
            "Opened the set's 3 sheets (hero0.json to hero2.json) with 6 frames. Saving any of them saves the whole "
            "set.");

  // A name without a number opens as one sheet, outside any set.
  f.Picture("solo.png");
  f.Json("solo.json", DataFor("solo.png", {PlacedAt("a", 0, 0, 8, 8)}));
  // Asking for the whole set is harmless when the name has no number: the sheet opens alone with
  // set id 0, and `nextSetId` stays where the first open left it.
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "solo.json", true), "");
  EXPECT_EQ(f.OpenedNames(), std::vector<std::string>{"solo.json"});
  EXPECT_EQ(f.app.sprites->sheets.opened[0]->picture->setId, 0);
  EXPECT_EQ(f.app.sprites->sheets.nextSetId, 2);
}

TEST(OpenSheetSet, OneDataFileOfThreePicturesIsOneSet) {
  SheetFiles f;
  std::vector<SheetData> pages;
  for (int i = 0; i < 3; ++i) {
    f.Picture("page" + std::to_string(i) + ".png");
    pages.push_back(DataFor("page" + std::to_string(i) + ".png", {}));
  }
  // Two, one and one sprites make the 4 frames of the summary. The uneven counts also show whether
  // sprites were given to the right page.
  pages[0].sprites = {PlacedAt("a", 0, 0, 8, 8), PlacedAt("b", 8, 0, 8, 8)};
  pages[1].sprites = {PlacedAt("c", 0, 0, 8, 8)};
  pages[2].sprites = {PlacedAt("d", 0, 0, 8, 8)};
  std::string text, error;
  ASSERT_TRUE(WriteLibgdxSet(pages, text, error)) << error;
  f.Write("anim.atlas", text);
  // The pages of one data file belong together whether or not the whole set was asked for. Both
  // rounds use the same App, so the second open has to take a fresh id.
  for (const bool wholeSet : {false, true}) {
    SCOPED_TRACE(wholeSet);
    ASSERT_EQ(f.app.sprites->OpenSheetSet(f.dir / "anim.atlas", wholeSet), "");
    ASSERT_EQ(f.app.sprites->sheets.opened.size(), 3u);
    // The id is read back rather than fixed, because it differs between the rounds: 1 for the
    // first and 2 for the second, which leaves `nextSetId` at 3 after the loop.
    const int32_t setId = f.app.sprites->sheets.opened[0]->picture->setId;
    EXPECT_NE(setId, 0);
    for (int32_t i = 0; i < 3; ++i) {
      const Session& s = *f.app.sprites->sheets.opened[size_t(i)];
      EXPECT_EQ(s.name, "page" + std::to_string(i) + " (imported)");
      EXPECT_EQ(s.picture->setId, setId);
      EXPECT_EQ(s.picture->setIndex, i);
      EXPECT_EQ(s.picture->sheetFormat, "libgdx");
    }
    EXPECT_EQ(f.app.sprites->sheets.opened[0]->document->sprites.sprites.size(), 2u);
    EXPECT_EQ(f.app.sprites->sheets.opened[2]->document->sprites.sprites[0].name, "d");
    EXPECT_EQ(f.app.shell.status.text,
              "Opened 3 sheets with 4 frames from anim.atlas (libGDX atlas): 4 sprites in the Sprites panel; File > "
              "Sprite sheets > Save the sheet's data writes them back.");
  }
  EXPECT_EQ(f.app.sprites->sheets.nextSetId, 3);
}

TEST(OpenSheetSet, DataNamingNoPictureOpensThePngOfItsOwnName) {
  SheetFiles f;
  f.Picture("hero.png");
  // With an empty picture name the reader has to fall back to hero.png, taken from hero.txt. The
  // three frames give two sprites: walk_0001 and walk_0002 join into one animated sprite and idle
  // stands alone, hence "2 sprites (1 animated)".
  SheetData data = DataFor("", {PlacedAt("walk_0001", 0, 0, 8, 8), PlacedAt("walk_0002", 8, 0, 8, 8),
                              PlacedAt("idle", 16, 0, 8, 8)});
  std::string text, error;
  ASSERT_TRUE(data.WriteGideros(text, error)) << error;
  f.Write("hero.txt", text);
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "hero.txt", false), "");
  ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
  const Session& s = *f.app.workspace.sessions[0];
  EXPECT_EQ(s.name, "hero (imported)");
  EXPECT_EQ(s.picture->sheetDataPath, f.dir / "hero.txt");
  EXPECT_EQ(s.picture->sheetFormat, "gideros");
  EXPECT_EQ(f.app.shell.status.text,
            "Opened hero.png with 3 frames from hero.txt (Gideros): 2 sprites (1 animated) in the Sprites panel; "
            "File > Sprite sheets > Save the sheet's data writes them back.");
}

// The data is read by the registered sprite-sheet kinds: by its name's, or
// by the first when no kind claims the name, as each reads every engine's
// data from its first characters.
TEST(OpenSheetSet, DataIsReadByTheRegisteredSheetKindsWhateverItsName) {
  for (const char* name : {"hero.json", "hero.sheet"}) {
    SCOPED_TRACE(name);
    SheetFiles f;
    f.Picture("hero.png");
    std::string text, error;
    // The text is Gideros data in both rounds, even under the name hero.json, so the format
    // recorded afterwards must come from the content and not from the extension.
    ASSERT_TRUE(DataFor("", {PlacedAt("idle", 0, 0, 8, 8)}).WriteGideros(text, error)) << error;
    f.Write(name, text);
    EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / name, false), "");
    ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
    EXPECT_EQ(f.app.workspace.sessions[0]->picture->sheetFormat, "gideros");
  }
}

// A SpriteFrames resource names its picture by a res:// path: it is found in
// the project the resource lies in (the folder holding project.godot, however
// far up), and, outside any project, beside the resource.
// A SpriteFrames resource of two frames of the picture at `named`.
std::string GodotWalk(const std::string& named) {
  // `named` is put in as it stands, as the path of the one outside picture. Both regions are 16 x
  // 16 and lie side by side, so the picture must be at least 32 x 16 for the frames to fit inside
  // it.
  return std::string("[gd_resource type=\"SpriteFrames\" load_steps=4 format=3]\n\n"
                     "[ext_resource type=\"Texture2D\" uid=\"uid://b2\" path=\"") +
         named +
         "\" id=\"1_tex\"]\n\n"
         "[sub_resource type=\"AtlasTexture\" id=\"A_0\"]\natlas = ExtResource(\"1_tex\")\n"
         "region = Rect2(0, 0, 16, 16)\n\n"
         "[sub_resource type=\"AtlasTexture\" id=\"A_1\"]\natlas = ExtResource(\"1_tex\")\n"
         "region = Rect2(16, 0, 16, 16)\n\n"
         "[resource]\nanimations = [{\n\"frames\": [{\n\"duration\": 1.0,\n"
         "\"texture\": SubResource(\"A_0\")\n}, {\n\"duration\": 1.0,\n"
         "\"texture\": SubResource(\"A_1\")\n}],\n\"loop\": true,\n\"name\": &\"walk\",\n"
         "\"speed\": 10.0\n}]\n";
}

TEST(OpenSheetSet, GodotPicturesAreFoundFromTheProjectRoot) {
  struct Case {
    const char* what;
    const char* project;  // where project.godot is, "" for nowhere
    const char* tres;     // the resource, from the folder
    const char* picture;  // the picture, from the folder
    const char* named;    // the path the resource gives
  };
  const Case cases[] = {
      {"two folders down", "game", "game/anims/hero/walk.tres", "game/textures/hero.png", "res://textures/hero.png"},
      {"beside the project file", "game", "game/walk.tres", "game/art/hero.png", "res://art/hero.png"},
      {"a relative path", "game", "game/anims/walk.tres", "game/textures/hero.png", "../textures/hero.png"},
      {"no project: beside the resource", "", "loose/walk.tres", "loose/hero.png", "res://textures/hero.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetFiles f;
    // An empty project name means that no project.godot is written, so the search upwards finds
    // nothing and the fallback beside the resource is what gets tested.
    if (*c.project) {
      fs::create_directories(f.dir.path() / c.project);
      f.Write(std::string(c.project) + "/project.godot", "config_version=5\n");
    }
    // The folders must be made before the files, because Write and Picture create none. In some
    // cases they exist already, which create_directories accepts.
    fs::create_directories((f.dir.path() / c.tres).parent_path());
    fs::create_directories((f.dir.path() / c.picture).parent_path());
    f.Picture(c.picture, 32, 16);
    const fs::path tres = f.Write(c.tres, GodotWalk(c.named));
    ASSERT_EQ(f.app.sprites->OpenSheetSet(tres, false), "");
    ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
    const Session& s = *f.app.workspace.sessions[0];
    EXPECT_EQ(s.Head().width, 32);
    EXPECT_EQ(s.picture->sheetFormat, "godot");
    ASSERT_EQ(s.document->sprites.sprites.size(), 1u);
    EXPECT_EQ(s.document->sprites.sprites[0].cels.size(), 2u);
    // Only the start of the summary is looked for, as this test is about which picture was found;
    // the wording of the rest is checked by other tests.
    EXPECT_NE(f.app.shell.status.text.find("Opened hero.png with 2 frames from walk.tres (Godot SpriteFrames)"),
              std::string::npos)
        << f.app.shell.status.text;
  }
}

// A res:// picture that can't be found is refused with a sentence naming
// the path and what was missing: the project file, or the picture in it.
TEST(OpenSheetSet, AGodotPictureNotFoundIsNamedWithWhatIsMissing) {
  struct Case {
    const char* what;
    // Whether project.godot is written. Without it, the expected refusal relies on no folder above
    // the temporary one holding a project.godot either.
    bool project;
    std::string refusal;
  };
  const Case cases[] = {
      {"no project.godot above", false,
       "the sheet picture res://textures/hero.png is a path in a Godot project, and no folder above walk.tres holds "
       "project.godot to say where the project starts."},
      {"not in the project", true, "the sheet picture res://textures/hero.png isn't in the Godot project ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetFiles f;
    fs::create_directories(f.dir.path() / "game" / "anims");
    if (c.project) f.Write("game/project.godot", "config_version=5\n");
    const fs::path tres = f.Write("game/anims/walk.tres", GodotWalk("res://textures/hero.png"));
    const std::string refusal = f.app.sprites->OpenSheetSet(tres, false);
    // Only the start is compared, because in the second case the sentence goes on with the
    // project's folder, which lies in a temporary place with a changing name. The next check
    // covers the end of that sentence.
    EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal) << refusal;
    if (c.project) EXPECT_NE(refusal.find("textures/hero.png) nor beside the data file."), std::string::npos) << refusal;
    EXPECT_TRUE(f.app.workspace.sessions.empty());
  }
}

TEST(OpenSheetSet, APictureMissingOrBrokenStopsTheOpen) {
  // The same three-page atlas serves both halves; what differs is which of p0.png, p1.png and
  // p2.png exist and whether they can be decoded.
  std::vector<SheetData> pages;
  for (int i = 0; i < 3; ++i)
    pages.push_back(DataFor("p" + std::to_string(i) + ".png", {PlacedAt(std::string(1, char('a' + i)), 0, 0, 8, 8)}));
  std::string atlas, error;
  ASSERT_TRUE(WriteLibgdxSet(pages, atlas, error)) << error;

  // Missing: nothing opens, not even the pictures that are there.
  {
    SheetFiles f;
    // The missing picture is the middle one, with good ones on either side. An open that looked
    // for each picture only when its turn came would already have p0 open; the empty workspace
    // shows that all are looked for first.
    f.Picture("p0.png");
    f.Picture("p2.png");
    f.Write("set.atlas", atlas);
    EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "set.atlas", false), "the sheet picture p1.png isn't beside the data file.");
    EXPECT_TRUE(f.app.workspace.sessions.empty());
    f.Json("one.json", DataFor("gone.png", {PlacedAt("a", 0, 0, 8, 8)}));
    EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "one.json", false), "the sheet picture gone.png isn't beside the data file.");
    EXPECT_TRUE(f.app.workspace.sessions.empty());
  }
  // Broken: the two before it stay open; the picture's own open said why.
  {
    SheetFiles f;
    f.Picture("p0.png");
    f.Picture("p1.png");
    // The file exists, so it passes the check for missing pictures and fails only when it is
    // decoded. By then p0 and p1 are open, and they stay open.
    f.Write("p2.png", "not a picture");
    f.Write("set.atlas", atlas);
    EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "set.atlas", false), "the sheet picture p2.png couldn't be opened.");
    EXPECT_EQ(f.app.workspace.sessions.size(), 2u);
    // The one warning comes from the picture's own open. OpenSheetSet hands its sentence back to
    // the caller and shows no second message.
    EXPECT_EQ(f.warnings.size(), 1u);
  }
}

TEST(OpenSheetSet, AMemberThatFailsStopsTheSetAndLeavesTheEarlierOnesOutsideIt) {
  SheetFiles f;
  f.Picture("walk0.png");
  f.Json("walk0.json", DataFor("walk0.png", {PlacedAt("a", 0, 0, 8, 8)}));
  // A file holding only white space counts as empty. The refusal puts the member's name in front,
  // since the user asked for walk2.json and would not otherwise know which file was at fault.
  f.Write("walk1.json", " \n");
  f.Picture("walk2.png");
  f.Json("walk2.json", DataFor("walk2.png", {PlacedAt("a", 0, 0, 8, 8)}));
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "walk2.json", true), "walk1.json: The data file is empty.");
  // Members open in number order, so walk0 is already open when walk1 fails, and walk2 is never
  // reached although it was the file asked for.
  ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
  EXPECT_EQ(f.app.workspace.sessions[0]->picture->sheetDataPath, f.dir / "walk0.json");
  // walk0 is taken out of the set again. Left with the set's id, it would still be marked as part
  // of a set that never finished opening.
  EXPECT_EQ(f.app.workspace.sessions[0]->picture->setId, 0);
  EXPECT_EQ(f.app.sprites->sheets.nextSetId, 2);  // the failed set's id stays used
}

TEST(OpenSheetSet, PlacementsPastTheEdgeAreNotedWithTurnedOnesMeasuredExchanged) {
  SheetFiles f;
  // The data was made for a bigger sheet than the picture beside it.
  f.Picture("sheet.png", 16, 8);
  // Each is measured across and down: turned, its height goes across.
  f.Json("sheet.json", DataFor("sheet.png",
                             {PlacedAt("fits", 0, 0, 8, 8), PlacedAt("wide turned", 10, 0, 8, 4, true),
                              PlacedAt("tall turned", 10, 0, 4, 8, true), PlacedAt("wide", 10, 0, 8, 4),
                              PlacedAt("low", 0, 4, 2, 6)},
                             32, 32));
  // Measured against the real 16 x 8 picture and not the 32 x 32 the data claims. "wide turned"
  // covers 4 across from x = 10 and ends at 14, so it fits; "tall turned" covers 8 and ends at 18.
  // "wide" also ends at 18, and "low" ends at 4 + 6 = 10 down. "fits" ends exactly on the bottom
  // edge, which is allowed.
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "sheet.json", false), "");
  const std::string& status = f.app.shell.status.text;
  EXPECT_EQ(status.find("Opened sheet.png with 5 frames from sheet.json (JSON hash, 2 rotated): 5 sprites in the "
                        "Sprites panel; File > Sprite sheets > Save the sheet's data writes them back. Note: "),
            0u)
      << status;
  // The names are looked for with their quotation marks, so that "wide" can't be mistaken for part
  // of "wide turned".
  for (const char* name : {"fits", "wide turned"})
    EXPECT_EQ(status.find(std::string("\"") + name + "\""), std::string::npos) << name;
  for (const char* name : {"tall turned", "wide", "low"})
    EXPECT_NE(status.find(std::string("Note: \"") + name +
                          "\" reaches past the sheet's edge (the picture may not be the one the data was made for)."),
              std::string::npos)
        << name;
  EXPECT_EQ(f.app.workspace.sessions.size(), 1u);  // the notes stop nothing
}

TEST(SheetSetBaseName, TheStemWithoutItsTrailingDigits) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/walk7.json", "walk"}, {"/a/12.json", "sheet"}, {"hero.tps", "hero"},
      {"/a/b2c10.tar.gz", "b2c10.tar"}, {"/a/run_01", "run_"}};
  // Only the last extension and the digits at the very end go: "b2c10.tar.gz" becomes "b2c10.tar",
  // which ends in a letter, so its inner digits stay. "run_01" loses both digits but keeps the
  // underscore, and "12" has nothing left, which gives "sheet".
  for (const auto& [path, base] : cases) EXPECT_EQ(SheetSetBaseName(path), base) << path;
}

TEST(SheetSetCanvases, SortedBySetIndexWithoutTileMapsElseTheCanvasAlone) {
  testing::HeadlessApp h(testing::NoSettingsNoCanvas());
  // The canvases are opened in the order 2, 0, 1 so that a result in opening order would fail. The
  // map has the same set id and index as c1, so only its kind can keep it out.
  Session* c2 = CanvasWithSprites(h, {"a"}, 4, 2);
  Session* c0 = CanvasWithSprites(h, {"a"}, 4, 0);
  Session* map = CanvasWithSprites(h, {"a"}, 4, 1);
  map->SetKind(MapContent());
  Session* c1 = CanvasWithSprites(h, {"a"}, 4, 1);
  Session* other = CanvasWithSprites(h, {"a"}, 5, 0);
  Session* loose = CanvasWithSprites(h, {"a"}, 0, 0);
  EXPECT_EQ(h.app.sprites->SheetSetCanvases(*c2), (std::vector<Session*>{c0, c1, c2}));
  EXPECT_EQ(h.app.sprites->SheetSetCanvases(*other), std::vector<Session*>{other});
  EXPECT_EQ(h.app.sprites->SheetSetCanvases(*loose), std::vector<Session*>{loose});
  // Turning c1 into a map and taking c2 out of the set leaves c0 as the only sheet with id 4. A
  // set that has shrunk to one canvas is treated like a canvas that never had a set.
  c1->SetKind(MapContent());
  c2->picture->setId = 0;
  EXPECT_EQ(h.app.sprites->SheetSetCanvases(*c0), std::vector<Session*>{c0});  // one left: saved as one sheet
}

TEST(SaveSheetData, AProjectWritesItsJsonHashProjectAndPicture) {
  SheetFiles f;
  Session* canvas = CanvasWithSprites(f, {"idle", "jump"});
  // A value set on the canvas, so that the shapePadding read back from the project below can be
  // traced to these settings.
  canvas->picture->packSettings.padding = 3;
  EXPECT_EQ(f.app.sprites->SaveSheetData(*canvas, f.dir / "hero.tps", "tps", true), "");
  // For a single sheet the canvas remembers the JSON file the project points to, and the format of
  // that file, not "tps". A set saved as a project remembers the project's path instead, as the
  // table in the next test shows.
  EXPECT_EQ(canvas->picture->sheetDataPath, f.dir / "hero.json");
  EXPECT_EQ(canvas->picture->sheetFormat, "json-hash");
  EXPECT_EQ(f.app.shell.status.text, "Saved 2 frames to hero.tps (with its data, hero.json) and the sheet to hero.png.");

  TpsProject project;
  std::string error;
  ASSERT_TRUE(ReadTpsProject(FileText(f.dir / "hero.tps"), project, error)) << error;
  EXPECT_EQ(project.dataFormat, "json");
  EXPECT_EQ(project.dataFileName, "hero.json");
  EXPECT_EQ(project.textureFileName, "hero.png");
  EXPECT_EQ(project.fileList, (std::vector<std::string>{"idle", "jump"}));
  EXPECT_EQ(project.shapePadding, 3);
  EXPECT_FALSE(project.multiPack);
  SheetData data;
  ASSERT_TRUE(ReadSheetData(FileText(f.dir / "hero.json"), data, error)) << error;
  EXPECT_EQ(data.format, "json-hash");
  EXPECT_EQ(data.picture, "hero.png");
  ASSERT_EQ(data.sprites.size(), 2u);
  // The second sprite is drawn at 8 x 1 = 8, so this shows that positions reach the file and not
  // just names.
  EXPECT_EQ(data.sprites[1].x, 8);

  // The project opens again as the sheet it describes.
  EXPECT_EQ(f.app.sprites->OpenSheetSet(f.dir / "hero.tps", false), "");
  // Opening the project must go through hero.json to hero.png and arrive at the same 64-wide sheet
  // with both sprites, which proves that the three saved files agree with each other.
  ASSERT_EQ(f.app.sprites->sheets.opened.size(), 1u);
  EXPECT_EQ(f.app.sprites->sheets.opened[0]->Head().width, 64);
  EXPECT_EQ(f.app.sprites->sheets.opened[0]->document->sprites.sprites.size(), 2u);
}

TEST(SaveSheetData, ASetIsSavedWholeUnderTheBaseOfTheChosenName) {
  struct Case {
    // The name the user picked. Any trailing number in it is dropped and numbering starts again at
    // 0, so walk7.json gives walk0 to walk2 and no walk7.
    const char* name;
    const char* key;
    std::vector<std::string> files;  // everything the save leaves in the folder
    std::vector<std::string> dataPaths;  // each canvas's sheet data path after it
    std::string status;
  };
  const std::vector<Case> cases = {
      {"walk7.json", "json-hash",
       {"walk0.json", "walk0.png", "walk1.json", "walk1.png", "walk2.json", "walk2.png"},
       {"walk0.json", "walk1.json", "walk2.json"},
       "Saved the set's 3 sheets (6 frames): walk0 to walk2.json, with walk0.png to walk2.png."},
      {"anim.atlas", "libgdx",
       {"anim.atlas", "anim0.png", "anim1.png", "anim2.png"},
       {"anim.atlas", "anim.atlas", "anim.atlas"},
       "Saved the set's 3 sheets (6 frames): anim.atlas, with anim0.png to anim2.png."},
      {"12.json", "json-array",
       {"sheet0.json", "sheet0.png", "sheet1.json", "sheet1.png", "sheet2.json", "sheet2.png"},
       {"sheet0.json", "sheet1.json", "sheet2.json"},
       "Saved the set's 3 sheets (6 frames): sheet0 to sheet2.json, with sheet0.png to sheet2.png."},
      {"run.tps", "tps",
       {"run.tps", "run0.json", "run0.png", "run1.json", "run1.png", "run2.json", "run2.png"},
       {"run.tps", "run.tps", "run.tps"},
       "Saved the set's 3 sheets (6 frames): run.tps, with run0.png to run2.png."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SheetFiles f;
    // Opened out of set order; the names tell the sheets apart.
    Session* s2 = CanvasWithSprites(f, {"cx", "cy"}, 7, 2);
    Session* s0 = CanvasWithSprites(f, {"ax", "ay"}, 7, 0);
    Session* s1 = CanvasWithSprites(f, {"bx", "by"}, 7, 1);
    const std::vector<Session*> set = {s0, s1, s2};
    // The save is asked of the middle sheet, yet all three must be written in order of their set
    // index. Nothing here depends on which member is active.
    EXPECT_EQ(f.app.sprites->SaveSheetData(*s1, f.dir / c.name, c.key, true), "");
    std::vector<std::string> files;
    // A directory is listed in no particular order, so the names are sorted before being compared.
    // Listing the whole folder also catches files that shouldn't be there, such as half-written
    // ones.
    for (const auto& entry : fs::directory_iterator(f.dir.path())) files.push_back(PathToUtf8(entry.path().filename()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(set[i]->picture->sheetDataPath, f.dir / c.dataPaths[i]) << i;
      // "tps" is a kind of project and not a data format, so the canvases record the "json-hash"
      // of the data files it points to. The other keys are recorded as given.
      EXPECT_EQ(set[i]->picture->sheetFormat, std::string(c.key) == "tps" ? "json-hash" : c.key) << i;
    }
    EXPECT_EQ(f.app.shell.status.text, c.status);

    // What the data says of each sheet: its picture, and the sprites of the
    // canvas with that set index.
    std::string error;
    if (std::string(c.key) == "libgdx") {
      SheetData data;
      ASSERT_TRUE(ReadSheetData(FileText(f.dir / c.name), data, error)) << error;
      EXPECT_EQ(data.pages, (std::vector<std::string>{"anim0.png", "anim1.png", "anim2.png"}));
      ASSERT_EQ(data.sprites.size(), 6u);
      // Sprites follow sheet order: ax and ay fill entries 0 and 1, so entry 2 is the first sprite
      // of sheet 1 and must carry page 1.
      EXPECT_EQ(data.sprites[2].name, "bx");
      EXPECT_EQ(data.sprites[2].page, 1);
    } else if (std::string(c.key) == "tps") {
      TpsProject project;
      ASSERT_TRUE(ReadTpsProject(FileText(f.dir / c.name), project, error)) << error;
      EXPECT_EQ(project.dataFileName, "run{n}.json");
      EXPECT_EQ(project.textureFileName, "run{n}.png");
      EXPECT_TRUE(project.multiPack);
      EXPECT_EQ(project.fileList, (std::vector<std::string>{"ax", "ay", "bx", "by", "cx", "cy"}));
    } else {
      SheetData data;
      // The middle sheet's file is read because its contents must come from the canvas with index
      // 1, which was the last one opened. Sorting by opening order would put other sprites here.
      ASSERT_TRUE(ReadSheetData(FileText(f.dir / c.dataPaths[1]), data, error)) << error;
      EXPECT_EQ(data.picture, PathToUtf8(fs::path(c.dataPaths[1]).replace_extension(".png")));
      ASSERT_EQ(data.sprites.size(), 2u);
      EXPECT_EQ(data.sprites[0].name, "bx");
    }
  }
}

// A save the disk can't hold writes both files or neither: when the picture
// doesn't fit, no data names it; when the data doesn't fit, the picture
// written before it is taken back. Old files stay as they were.
TEST(SaveSheetData, AFullDiskSavesBothFilesOrNeither) {
  struct Case {
    const char* what;
    // The sizes choose which file breaks the 8192-byte limit. Noise of 256 x 256 is too big as a
    // PNG, while 64 x 16 has just 1024 pixels and fits; there the 300 sprites make the JSON too
    // long instead.
    int32_t width, height, sprites;
    bool oldFiles;
  };
  const Case cases[] = {
      {"the picture doesn't fit", 256, 256, 2, false},
      {"the picture doesn't fit over old files", 256, 256, 2, true},
      {"the data doesn't fit", 64, 16, 300, false},
      {"the data doesn't fit over old files", 64, 16, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetFiles f;
    Session* canvas = f.Open(testing::BlankPicture(c.width, c.height));
    canvas->document->layers[0].pixels = testing::Noise(size_t(c.width) * size_t(c.height), 7);  // packs badly
    for (int32_t i = 0; i < c.sprites; ++i) {
      Sprite sprite = Sprite::MakeNew("frame" + std::to_string(i));
      Cel cel;
      // All the cels lie at the canvas's corner. Their place doesn't matter here, only that each
      // adds an entry to the data.
      cel.w = cel.h = 8;
      sprite.cels.push_back(cel);
      canvas->document->sprites.sprites.push_back(sprite);
    }
    if (c.oldFiles) {
      f.Write("hero.json", "old data");
      f.Write("hero.png", "old picture");
    }
    std::string refusal;
    // A fatal failure inside the helper would only leave the helper, so it is passed on here to
    // stop the test. Otherwise the checks below would judge a save that never ran under the limit.
    ASSERT_NO_FATAL_FAILURE(test::WithFileSizeLimit(
        8192, [&] { refusal = f.app.sprites->SaveSheetData(*canvas, f.dir / "hero.json", "json-hash", true); }));
    // rfind with position 0 tests for a prefix. What follows it depends on which file failed, so
    // that part isn't fixed here.
    EXPECT_EQ(refusal.rfind("nothing was saved: ", 0), 0u) << refusal;
    if (c.oldFiles) {
      EXPECT_EQ(FileText(f.dir / "hero.json"), "old data");
      EXPECT_EQ(FileText(f.dir / "hero.png"), "old picture");
    }
    // Counting entries catches what comparing the two files can't: temporary files left behind, or
    // a picture written before the data failed. The count is 2 when there were old files and 0
    // otherwise.
    int32_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.dir.path())) ++entries;
    EXPECT_EQ(entries, c.oldFiles ? 2 : 0);
    // A failed save must not record a data file, or the canvas would point to one that was never
    // written from it.
    EXPECT_TRUE(canvas->picture->sheetDataPath.empty());
  }
}

TEST(SaveSheetData, RefusalsWriteNothingAndLeaveTheCanvasesAlone) {
  SheetFiles f;
  Session* s0 = CanvasWithSprites(f, {"a"}, 3, 0);
  Session* s1 = CanvasWithSprites(f, {}, 3, 1);
  Session* s2 = CanvasWithSprites(f, {"c"}, 3, 2);
  // The refusal names the sheet by its set index, not the canvas the save was asked of. The empty
  // folder checked at the end shows that sheet 0, which was fine, wasn't written first.
  EXPECT_EQ(f.app.sprites->SaveSheetData(*s2, f.dir / "walk.json", "json-hash", true), "sheet 1 of the set has no sprites.");
  Session* bare = CanvasWithSprites(f, {});
  EXPECT_EQ(f.app.sprites->SaveSheetData(*bare, f.dir / "bare.json", "json-hash", true),
            "the picture has no sprites to describe (open a sheet, pack one, or mark sprites in the Sprites panel).");
  // The map is given a sprite so that the refusal can only come from its kind and not from a lack
  // of sprites.
  Session* map = CanvasWithSprites(f, {"a"});
  map->SetKind(MapContent());
  EXPECT_EQ(f.app.sprites->SaveSheetData(*map, f.dir / "map.json", "json-hash", true), "a map isn't a sprite sheet.");
  // A writer's own refusal: Gideros data holds no turned sprites.
  s0->picture->setId = 0;
  s0->document->sprites.sprites[0].cels[0].rotated = true;
  EXPECT_NE(f.app.sprites->SaveSheetData(*s0, f.dir / "turned.txt", "gideros", true), "");
  EXPECT_TRUE(fs::is_empty(f.dir.path()));
  // The map has no sheet picture at all, so it is left out of the loop below, which follows that
  // pointer for each canvas.
  EXPECT_EQ(map->picture, nullptr);  // a map is no sheet
  for (const Session* s : {s0, s1, s2, bare}) {
    EXPECT_TRUE(s->picture->sheetDataPath.empty());
    EXPECT_TRUE(s->picture->sheetFormat.empty());
  }
}

// The saved PNG and JSON hash judged from outside: Pillow cuts every frame
// out of the sheet as an engine would (turned ones turned back, trimmed ones
// put back into their untrimmed size) and compares it with the sprite's own
// picture, made here from the pixels each sprite was drawn with.
TEST(SaveSheetData, PillowCutsEverySavedFrameBackOut) {
  // Nothing is printed when Python or Pillow is missing, so the test is skipped on such a machine
  // rather than failing.
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  SheetFiles f;
  const int32_t W = 40, H = 24;
  auto picture = testing::BlankPicture(W, H);
  picture->colourMode = ColourMode::TrueColour;
  std::vector<uint32_t>& sheet = picture->layers[0].rgba;
  // Starts fully clear, so the areas between the sprites have alpha 0. A frame cut even one pixel
  // off would pick up clear pixels and differ.
  sheet.assign(size_t(W) * H, 0);
  uint32_t seed = 7;
  // Gives a fixed run of opaque colours, the arithmetic wrapping at 32 bits. From the seed 7 the
  // first is 0xFF3D20BD. Neighbouring pixels differ, so a shifted, mirrored or wrongly turned
  // frame doesn't match by chance.
  auto colour = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return 0xFF000000u | (seed >> 8);
  };
  // A sprite as it should look once cut out: upright and at its full untrimmed size, whatever the
  // sheet stores. The name must match the cel's, as it also names the PNG compared with that
  // frame.
  struct Own {
    std::string name;
    int32_t w, h;
    std::vector<uint32_t> pixels;
  };
  std::vector<Own> own;
  Sprite sprite = Sprite::MakeNew("judge");

  // Plain: 8 x 6 at (0, 0).
  Cel plain;
  plain.name = "plain";
  plain.w = 8;
  plain.h = 6;
  own.push_back({"plain", 8, 6, {}});
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) own.back().pixels.push_back(sheet[size_t(y) * W + x] = colour());
  // Trimmed: 5 x 4 stored at (10, 0), standing at (2, 1) in a 9 x 7 sprite.
  Cel trimmed;
  trimmed.name = "trimmed";
  trimmed.x = 10;
  trimmed.w = 5;
  trimmed.h = 4;
  trimmed.trimX = 2;
  trimmed.trimY = 1;
  trimmed.sourceW = 9;
  trimmed.sourceH = 7;
  // Starts as 9 x 7 = 63 clear pixels, since the trimmed-off border must come back clear when the
  // frame is put into its full size.
  own.push_back({"trimmed", 9, 7, std::vector<uint32_t>(63, 0)});
  // Each colour goes to the sheet and to the expected picture at once. The stored corner (0, 0) is
  // sheet pixel (10, 0) and lands at (2, 1) of the full sprite, which is index 1 x 9 + 2 = 11.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x)
      own.back().pixels[size_t(y + 1) * 9 + size_t(x + 2)] = sheet[size_t(y) * W + 10 + x] = colour();
  // Turned: a 6 x 4 sprite stored a quarter turn clockwise, 4 wide and 6
  // high, at (20, 0): its pixel (c, r) is the picture's (20 + 3 - r, c).
  Cel turned;
  turned.name = "turned";
  turned.x = 20;
  // The cel's size is the area in the sheet, 4 wide and 6 high, while the expected picture above
  // is the upright 6 x 4. Exchanging the two here would describe a different area.
  turned.w = 4;
  turned.h = 6;
  turned.rotated = true;
  own.push_back({"turned", 6, 4, {}});
  // Walks the upright sprite row by row, so its pixels can simply be appended. The top left pixel
  // (0, 0) is stored at sheet (23, 0), and the bottom right pixel (5, 3) at (20, 5).
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) own.back().pixels.push_back(sheet[size_t(c) * W + size_t(20 + 3 - r)] = colour());
  sprite.cels = {plain, trimmed, turned};
  picture->sprites.sprites.push_back(sprite);
  // The picture is handed over here, so `sheet`, a reference into it, must not be used after this
  // line.
  Session* canvas = f.Open(std::move(picture));

  ASSERT_EQ(f.app.sprites->SaveSheetData(*canvas, f.dir / "judge.json", "json-hash", true), "");
  fs::create_directory(f.dir / "own");
  for (const Own& o : own) {
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePngTrueColour(o.pixels, o.w, o.h, png, error)) << error;
    std::ofstream(f.dir / "own" / (o.name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  // Error output is joined to the normal output, so if the script fails, its message appears in
  // the comparison below instead of being lost.
  const std::string text = testing::RunCommand(
      std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/retro/tests/sheet_cut_pillow.py " +
      testing::Quoted(f.dir / "judge.png") + " " + testing::Quoted(f.dir / "judge.json") + " " +
      testing::Quoted(f.dir / "own") + " 2>&1");
  EXPECT_EQ(text, "ok plain\nok trimmed\nok turned\nframes 3\n");
}

// A palette sheet whose edges are partly see-through (alpha values between
// clear and opaque in its tRNS chunk, and two clear entries) comes back from
// a save with every pixel's alpha as the file had it, as Pillow reads both.
TEST(SaveSheetData, APaletteSheetKeepsEveryAlphaValue) {
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  SheetFiles f;
  const unsigned W = 16, H = 8;
  lodepng::State state;
  // lodepng normally picks the colour type it finds smallest. Turning that off makes it keep the
  // 8-bit palette asked for below, which the test depends on.
  state.encoder.auto_convert = 0;
  const uint8_t alphas[6] = {0, 255, 200, 128, 40, 0};
  // The raw and the PNG side get the same palette, so the index bytes go into the file as they
  // are. Entries 0 and 5 both have alpha 0 but different colours, so an entry can't be found by
  // its alpha alone.
  for (LodePNGColorMode* m : {&state.info_raw, &state.info_png.color}) {
    m->colortype = LCT_PALETTE;
    m->bitdepth = 8;
    for (unsigned i = 0; i < 6; ++i) lodepng_palette_add(m, uint8_t(40 * i), uint8_t(200 - 30 * i), 90, alphas[i]);
  }
  std::vector<uint8_t> numbers(W * H);
  // As 7 leaves 1 when divided by 6, the index goes up by one with each pixel and by one more at
  // each new row: row 0 starts 0, 1, 2 and row 1 starts at 5. All six entries are used.
  for (unsigned i = 0; i < numbers.size(); ++i) numbers[i] = uint8_t((i * 7 + i / W) % 6);
  std::vector<uint8_t> png;
  ASSERT_EQ(lodepng::encode(png, numbers.data(), W, H, state), 0u);
  testing::WriteBytes(f.dir / "edges.png", png);
  f.Json("edges.json", DataFor("edges.png", {PlacedAt("a", 0, 0, 8, 8), PlacedAt("b", 8, 0, 8, 8)}, W, H));
  ASSERT_EQ(f.app.sprites->OpenSheetSet(f.dir / "edges.json", false), "");
  ASSERT_EQ(f.app.workspace.sessions.size(), 1u);
  ASSERT_EQ(f.app.sprites->SaveSheetData(*f.app.workspace.sessions[0], f.dir / "again.json", "json-hash", true), "");

  // The results come in the order of the paths, so the first is the file as it was made and the
  // second the one saved after opening.
  const std::vector<json::Value> seen = testing::DescribePngs({f.dir / "edges.png", f.dir / "again.png"});
  const json::Value* before = seen[0].Find("rgba");
  const json::Value* after = seen[1].Find("rgba");
  // Stops the test when either description lacks its pixels, because both pointers are followed
  // straight after.
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->items.size(), size_t(W * H));
  ASSERT_EQ(after->items.size(), size_t(W * H));
  int64_t changed = 0;
  for (size_t i = 0; i < before->items.size(); ++i) {
    const auto& a = before->items[i].items;
    const auto& b = after->items[i].items;
    // The colour of a clear pixel is no part of the picture.
    const bool same = a[3].number == b[3].number &&
                      (a[3].number == 0 || (a[0].number == b[0].number && a[1].number == b[1].number &&
                                            a[2].number == b[2].number));
    // Adds 1 for each differing pixel, so a failure reports how many changed instead of printing a
    // line for each of them.
    changed += !same;
  }
  EXPECT_EQ(changed, 0);
}

TEST(WriteTextFile, AFailedWriteLeavesTheOldFileWhole) {
  testing::TempFolder dir("write_text_file");
  EXPECT_TRUE(WriteTextFile(dir / "a.json", "new text"));
  EXPECT_EQ(FileText(dir / "a.json"), "new text");
  // A failure names the file and says why, as a save would.
  std::string why;
  // The missing folder isn't created on the way. The message gives the bare file name and not the
  // whole path.
  EXPECT_FALSE(WriteTextFile(dir / "no folder" / "a.json", "x", &why));
  EXPECT_EQ(why, "a.json: Could not create the file. Check the folder exists and is writable.");
  fs::create_directory(dir / "folder.json");
  // A folder already has this name, so the write can't take its place. `why` still holds the
  // earlier sentence, and the exact comparison shows that it is replaced and not added to.
  EXPECT_FALSE(WriteTextFile(dir / "folder.json", "x", &why));
  EXPECT_EQ(why, "folder.json: Could not save the file. There is a folder of that name.");
  // Nothing half-written is left beside it.
  int32_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace qrl
