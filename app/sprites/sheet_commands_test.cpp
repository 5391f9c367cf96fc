// The sprite-sheet commands run through the registry on an App without a
// window: 9-patch borders kept within each cel, one undo step or none, and
// saving and opening sheets by command.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "base/utf8.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Runs the commands by name through the registry and checks the result's message, the document,
// the undo labels and the files written. Hero puts its sprite straight into the document, which
// makes no undo step, so a test can count the steps its commands make. The fixture is made anew
// for each test, with no picture open until Hero or Open gives it one.
struct SheetCommands : ::testing::Test {
  testing::HeadlessApp h{testing::NoSettingsNoCanvas()};

  cmd::Result Run(const std::string& name, const cmd::ArgMap& args) { return h.app.commands.registry.Run(name, args); }

  // A picture with a sprite "hero" of the given cels.
  Sprite& Hero(std::vector<Cel> cels) {
    // A new picture is opened on each call, so the cases of a loop start with one sprite and no
    // undo steps. The reference returned points into the sprites vector, so adding another sprite
    // can leave it dangling.
    h.Open(testing::BlankPicture(64, 32));
    Sprite sprite = Sprite::MakeNew("hero");
    sprite.cels = std::move(cels);
    h.doc().sprites.sprites.push_back(sprite);
    return h.doc().sprites.sprites.back();
  }
};

Cel NineCel(int32_t w, int32_t h) {
  // Only the size is set. The tests rely on the borders starting at 0 in a new cel.
  Cel cel;
  cel.w = w;
  cel.h = h;
  return cel;
}

TEST_F(SheetCommands, AreRegisteredInOrderAndCheckTheirArguments) {
  const auto& list = h.app.commands.registry.commands;
  const auto open =
      std::find_if(list.begin(), list.end(), [](const cmd::Command& c) { return c.name == "sheet.open"; });
  // The other commands are reached by stepping on from sheet.open, so there must be room for four
  // before open[1] to open[3] are read.
  ASSERT_LE(open + 4, list.end());
  EXPECT_EQ(open[1].name, "sheet.nine");
  EXPECT_EQ(open[2].name, "sheet.save");
  EXPECT_EQ(open[3].name, "sheet.pack");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(open[i].record) << open[i].name;
    EXPECT_FALSE(open[i].changes_nothing) << open[i].name;
    EXPECT_FALSE(open[i].ready) << open[i].name;
  }
  // The registry refuses what the parameters don't allow before a handler runs.
  Hero({NineCel(8, 8)});
  struct Case {
    const char* command;
    cmd::ArgMap args;
  };
  // The hero sprite exists, so sheet.nine's refusals come from its arguments. The numbers sit one
  // past an end of their range: -2 under -1, 4097 over 4096, 15 under 16 and 65 over 64.
  const std::vector<Case> refused = {
      {"sheet.open", {}},
      {"sheet.nine", {{"cel", "0"}}},
      {"sheet.nine", {{"sprite", "hero"}, {"cel", "-2"}}},
      {"sheet.nine", {{"sprite", "hero"}, {"left", "4097"}}},
      {"sheet.save", {{"path", "/tmp/x.json"}, {"format", "xml"}}},
      {"sheet.pack", {{"max", "15"}}},
      {"sheet.pack", {{"padding", "65"}}},
      {"sheet.pack", {{"from", "everything"}}},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(Run(c.command, c.args).ok) << c.command;
    EXPECT_TRUE(h.UndoLabels().empty()) << c.command;
  }
}

TEST_F(SheetCommands, NineBordersAreKeptWithinEachCelsWholeSize) {
  struct Case {
    const char* what;
    Cel cel;
    int32_t left, top, right, bottom;
    int32_t wantLeft, wantTop, wantRight, wantBottom;
  };
  Cel plain = NineCel(12, 8);
  Cel trimmed = NineCel(4, 4);  // trimmed out of a 20 x 10 sprite
  trimmed.sourceW = 20;
  trimmed.sourceH = 10;
  Cel turned = NineCel(12, 4);  // stored 12 x 4, standing 4 x 12
  turned.rotated = true;
  // Left and top are fitted first, and right and bottom get what remains. In the 12 wide cel, left
  // 10 leaves 2 for the right, and left 20 is cut to 12 and leaves 0. The trimmed cel is measured
  // by its 20 x 10 source: left 15 leaves 5, top 8 leaves 2. The turned one stands 4 wide and 12
  // high, so left 10 becomes 4 and top 10 leaves 2.
  const std::vector<Case> cases = {
      {"within", plain, 3, 2, 4, 1, 3, 2, 4, 1},
      {"right takes what left leaves", plain, 10, 0, 10, 0, 10, 0, 2, 0},
      {"left past the width", plain, 20, 0, 10, 0, 12, 0, 0, 0},
      {"bottom takes what top leaves", plain, 0, 6, 0, 6, 0, 6, 0, 2},
      {"trimmed: the untrimmed size", trimmed, 15, 8, 10, 8, 15, 8, 5, 2},
      {"turned: width and height exchanged", turned, 10, 10, 0, 10, 4, 10, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hero({c.cel});
    ASSERT_TRUE(Run("sheet.nine", {{"sprite", "hero"},
                                   {"left", std::to_string(c.left)},
                                   {"top", std::to_string(c.top)},
                                   {"right", std::to_string(c.right)},
                                   {"bottom", std::to_string(c.bottom)}})
                    .ok);
    const Cel& cel = h.doc().sprites.sprites[0].cels[0];
    EXPECT_EQ(cel.nineLeft, c.wantLeft);
    EXPECT_EQ(cel.nineTop, c.wantTop);
    EXPECT_EQ(cel.nineRight, c.wantRight);
    EXPECT_EQ(cel.nineBottom, c.wantBottom);
    EXPECT_EQ(h.UndoLabels(), std::vector<std::string>{"9-patch borders"});
  }
}

TEST_F(SheetCommands, NineChangesOneCelOrEveryCelOfTheFirstSpriteOfThatName) {
  Hero({NineCel(8, 8), NineCel(8, 8), NineCel(8, 8)});
  Sprite twin = Sprite::MakeNew("hero");
  twin.cels = {NineCel(8, 8)};
  h.doc().sprites.sprites.push_back(twin);
  // A reference, not a copy: the checks below read the live list after each command and after the
  // undo.
  const std::vector<Sprite>& sprites = h.doc().sprites.sprites;

  ASSERT_TRUE(Run("sheet.nine", {{"sprite", "hero"}, {"cel", "1"}, {"left", "2"}}).ok);
  EXPECT_EQ(sprites[0].cels[0].nineLeft, 0);
  EXPECT_EQ(sprites[0].cels[1].nineLeft, 2);
  EXPECT_EQ(sprites[0].cels[2].nineLeft, 0);
  // Without a cel the default of -1 takes them all, so the cel that had 2 goes to 3 as well.
  ASSERT_TRUE(Run("sheet.nine", {{"sprite", "hero"}, {"left", "3"}}).ok);
  for (const Cel& cel : sprites[0].cels) EXPECT_EQ(cel.nineLeft, 3);
  EXPECT_EQ(sprites[1].cels[0].nineLeft, 0);  // the second of the name is left alone
  EXPECT_EQ(h.UndoLabels().size(), 2u);

  // The same borders again change nothing and make no step.
  ASSERT_TRUE(Run("sheet.nine", {{"sprite", "hero"}, {"left", "3"}}).ok);
  EXPECT_EQ(h.UndoLabels().size(), 2u);
  // Undo brings back the borders from before the step.
  ASSERT_TRUE(Run("edit.undo", {}).ok);
  // Only the last step is undone, so the cels return to 0, 2, 0 as the first step left them, not
  // to 0 throughout.
  EXPECT_EQ(sprites[0].cels[0].nineLeft, 0);
  EXPECT_EQ(sprites[0].cels[1].nineLeft, 2);
  EXPECT_EQ(sprites[0].cels[2].nineLeft, 0);
}

TEST_F(SheetCommands, NineRefusesWhatItCannotFind) {
  // Nothing has been opened yet, so there is no session in front to look in.
  EXPECT_EQ(Run("sheet.nine", {{"sprite", "hero"}}).message, "put a picture with sprites in front.");
  Hero({NineCel(8, 8), NineCel(8, 8)});
  EXPECT_EQ(Run("sheet.nine", {{"sprite", "Hero"}}).message, "the picture has no sprite called \"Hero\".");
  EXPECT_EQ(Run("sheet.nine", {{"sprite", "hero"}, {"cel", "2"}}).message, "\"hero\" has 2 cels.");
  // With 0 cels the default of -1 still passes the range check. The edit loops over nothing, so
  // the command succeeds without an undo step.
  Sprite empty = Sprite::MakeNew("empty");
  h.doc().sprites.sprites.push_back(empty);
  EXPECT_TRUE(Run("sheet.nine", {{"sprite", "empty"}, {"left", "1"}}).ok);  // every cel of none
  EXPECT_TRUE(h.UndoLabels().empty());
  // The sprite is still in the document; only the canvas's kind has changed, so the refusal comes
  // from the kind.
  h.session->SetKind(MapContent());
  EXPECT_EQ(Run("sheet.nine", {{"sprite", "hero"}}).message, "put a picture with sprites in front.");
}

TEST_F(SheetCommands, SaveWritesTheDataAndThePictureOnlyWhenAsked) {
  testing::TempFolder dir("sheet_commands");
  EXPECT_EQ(Run("sheet.save", {{"path", PathToUtf8(dir / "hero.tps")}}).message, "there's no picture open.");
  Hero({NineCel(8, 8), NineCel(8, 8)});
  // The tps format writes two data files, the project and its JSON hash; png = false holds back
  // just the picture.
  const cmd::Result saved =
      Run("sheet.save", {{"path", PathToUtf8(dir / "hero.tps")}, {"format", "tps"}, {"png", "false"}});
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.message, "");
  EXPECT_TRUE(fs::exists(dir / "hero.tps"));
  EXPECT_TRUE(fs::exists(dir / "hero.json"));
  EXPECT_FALSE(fs::exists(dir / "hero.png"));
  EXPECT_EQ(h.app.shell.status.text, "Saved 2 frames to hero.tps (with its data, hero.json).");

  // Gideros by default, with the picture.
  ASSERT_TRUE(Run("sheet.save", {{"path", PathToUtf8(dir / "again.txt")}}).ok);
  // The save leaves its format on the session's picture, here the default, since none was given.
  EXPECT_EQ(h.session->picture->sheetFormat, "gideros");
  EXPECT_TRUE(fs::exists(dir / "again.png"));
  // The saver's refusals come back as the result.
  h.doc().sprites.sprites.clear();
  EXPECT_EQ(Run("sheet.save", {{"path", PathToUtf8(dir / "none.json")}}).message,
            "the picture has no sprites to describe (open a sheet, pack one, or mark sprites in the Sprites panel).");
}

TEST_F(SheetCommands, OpenOpensTheSheetOrItsWholeSet) {
  testing::TempFolder dir("sheet_commands");
  h.Open(testing::BlankPicture(16, 16));
  Sprite sprite = Sprite::MakeNew("a");
  sprite.cels = {NineCel(8, 8)};
  h.doc().sprites.sprites.push_back(sprite);
  // The names differ only in their number, which is what makes run0.json and run1.json one
  // multipack set.
  ASSERT_TRUE(Run("sheet.save", {{"path", PathToUtf8(dir / "run0.json")}, {"format", "json-hash"}}).ok);
  ASSERT_TRUE(Run("sheet.save", {{"path", PathToUtf8(dir / "run1.json")}, {"format", "json-hash"}}).ok);

  ASSERT_TRUE(Run("sheet.open", {{"path", PathToUtf8(dir / "run1.json")}}).ok);
  EXPECT_EQ(h.app.sprites->sheets.opened.size(), 1u);
  // The set is asked for by its second file, so run0 has to be found from run1. The count ends at
  // 2, not 3, although run1 was opened before.
  const cmd::Result set = Run("sheet.open", {{"path", PathToUtf8(dir / "run1.json")}, {"set", "true"}});
  ASSERT_TRUE(set.ok) << set.message;
  EXPECT_EQ(set.message, "");
  EXPECT_EQ(h.app.sprites->sheets.opened.size(), 2u);
  EXPECT_EQ(Run("sheet.open", {{"path", PathToUtf8(dir / "gone.json")}}).message,
            "the data file gone.json couldn't be read (it should be beside the project).");
}

}  // namespace
}  // namespace qrl
