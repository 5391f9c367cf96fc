// The selection commands on the App without a window: each makes the right
// selection as one undo step, refuses with a sentence, and keeps the wand
// settings the Tools window shows.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/selection/selection_module.h"

namespace qrl {
namespace {

// Colours 1 and 2 differ by 10 of 255 in red alone, so they match at a tolerance of 10 but not at
// 0, while colour 3 is far from both.
const std::vector<Rgb> kSelectColours = {{0, 0, 0}, {200, 0, 0}, {210, 0, 0}, {0, 0, 255}, {255, 255, 255}};

// An 8 x 4 palette picture: columns 0-1 colour 1, 2-3 colour 3, 4-7 colour 2,
// and one pixel of colour 1 at (6, 1).
struct SelectFixture : testing::HeadlessApp {
  explicit SelectFixture(std::unique_ptr<Document> document = nullptr) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    if (!document) {
      document = testing::PalettePicture(8, 4, kSelectColours, 2);
      // Pixels are stored row by row, so (x, y) is at y * 8 + x. With the odd pixel set below,
      // colour 1 has 8 + 1 = 9 pixels, colour 3 has 8 and colour 2 has 16 - 1 = 15; the expected
      // counts in the tests are built from these.
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) document->layers[0].pixels[size_t(y) * 8 + x] = x < 2 ? 1 : x < 4 ? 3 : 2;
      document->layers[0].pixels[1 * 8 + 6] = 1;
      document->currentLayer = 0;
    }
    Open(std::move(document));
  }
  // Runs the command as a line of text, so parameter parsing and the ready checks are tested along
  // with the command itself.
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  size_t Steps() const { return session->undo.UndoList().size(); }
};

// One line to run and what must hold afterwards. The count is compared after a refusal too, which
// shows that the selection was left alone.
struct Case {
  const char* line;
  bool ok;
  const char* message;
  size_t count;       // pixels or cells selected after
  const char* label;  // the step it pushed; null: no new step
};

// The cases share one fixture and run in order, so each starts from the selection and the wand
// settings the one before it left. Moving a case can change what the later ones should expect.
void RunCases(SelectFixture& f, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const size_t before = f.Steps();
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(f.session->selection.Count(), c.count);
    if (c.label) {
      // This must hold before the last step is read. A failed assertion leaves RunCases only; the
      // calling test goes on.
      ASSERT_EQ(f.Steps(), before + 1);
      EXPECT_EQ(f.session->undo.UndoList().back().label, c.label);
    } else {
      EXPECT_EQ(f.Steps(), before);
    }
  }
}

TEST(SelectCommands, PictureCasesMakeOneStepEach) {
  SelectFixture f;
  for (const char* name : {"select.all", "select.none", "select.invert", "select.wand", "select.tile", "select.fill",
                           "select.colour", "select.rect"}) {
    SCOPED_TRACE(name);
    const cmd::Command* command = f.app.commands.registry.Find(name);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->record && !command->changes_nothing);
  }
  // The joined=false given for x=5 stays with the tool, so the wand cases after it look anywhere.
  // The rectangle covers columns 0-5 of row 0, and its overlap with colour 1 is 2 pixels; adding
  // colour 2 makes 2 + 15 = 17, and taking colour 1 away leaves 15.
  RunCases(f, {
      {"select.all", true, "", 32, "Select all"},
      {"select.all", true, "", 32, nullptr},  // the same selection: no step
      {"select.invert", true, "", 0, "Invert selection"},
      {"select.invert", true, "", 32, "Invert selection"},
      {"select.none", true, "", 0, "Select none"},
      {"select.none", true, "", 0, nullptr},
      {"select.fill", false, "Nothing is selected.", 0, nullptr},
      {"select.wand x=0 y=0", true, "8 pixels selected.", 8, "Magic wand"},
      {"select.wand x=6 y=1 mode=add", true, "9 pixels selected.", 9, "Magic wand"},
      {"select.wand x=5 y=0 joined=false", true, "15 pixels selected.", 15, "Magic wand"},
      {"select.rect x=0 y=0 w=6 h=1", true, "", 6, "Select rectangle"},
      {"select.wand x=0 y=0 mode=overlap", true, "2 pixels selected.", 2, "Magic wand"},
      {"select.wand x=5 y=3 mode=add", true, "17 pixels selected.", 17, "Magic wand"},
      {"select.wand x=6 y=1 mode=\"take away\"", true, "15 pixels selected.", 15, "Magic wand"},
      {"select.wand x=20 y=0 mode=add", true, "15 pixels selected.", 15, nullptr},  // beside: nothing
      {"select.wand x=20 y=0", true, "0 pixels selected.", 0, "Magic wand"},      // beside: deselects
      {"select.rect x=0 y=0 w=1 h=1", true, "", 1, "Select rectangle"},
      {"select.wand x=20 y=0 mode=add", true, "1 pixel selected.", 1, nullptr},
      {"select.rect x=-2 y=-2 w=4 h=4", true, "", 4, "Select rectangle"},
      {"select.rect x=100 y=0 w=2 h=2", false, "That rectangle is outside the picture.", 4, nullptr},
      {"select.colour", false, "Give index, the colour number.", 4, nullptr},
      {"select.colour index=20", false, "The palette has 5 colours.", 4, nullptr},
      {"select.colour index=1", true, "9 pixels selected.", 9, "Select colour"},  // anywhere, joined or not
      {"select.colour index=3 mode=add", true, "17 pixels selected.", 17, "Select colour"},
  });
  EXPECT_EQ(f.Run("select.tile tile=0").message, "Select every cell of a tile: there's no map in front.");

  // Undo gives back the exact selection before.
  const Selection before = f.session->selection;
  // Selecting everything is a real change here, since 17 of the 32 pixels were selected, so there
  // is a step for the undo to take back.
  ASSERT_TRUE(f.Run("select.all").ok);
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_EQ(f.session->selection, before);

  // Fill: the selected pixels of the current layer in the left colour, one step.
  ASSERT_TRUE(f.Run("select.rect x=0 y=0 w=2 h=1").ok);
  f.app.strokes->tools.leftColour = 4;
  RunCases(f, {{"select.fill", true, "", 2, "Fill selection"}});
  // Held by reference, so the check after the second fill reads the pixels as they are then. Pixel
  // 8 is the first of row 1, just outside the selection, and must keep colour 1.
  const std::vector<uint8_t>& pixels = f.session->document->layers[0].pixels;
  EXPECT_EQ(pixels[0], 4);
  EXPECT_EQ(pixels[1], 4);
  EXPECT_EQ(pixels[8], 1);

  // With the paint mode: Behind paints only the see-through pixels.
  f.session->document->layers[0].pixels[2] = 0;
  ASSERT_TRUE(f.Run("select.rect x=0 y=0 w=4 h=1").ok);
  f.app.strokes->tools.paint.mode = PaintMode::Behind;
  f.app.strokes->tools.leftColour = 2;
  RunCases(f, {{"select.fill", true, "", 4, "Fill selection"}});
  // Before this fill the row began 4, 4, 0, 3, 2. Colour 0 is the see-through one, so only the
  // third pixel takes colour 2; the case still counts 4, the pixels selected rather than those
  // painted.
  EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 5)), (std::vector<uint8_t>{4, 4, 2, 3, 2}));

  // A locked layer refuses both, and the command says why.
  f.session->document->layers[0].locked = true;
  f.session->document->layers[0].name = "Sky";
  RunCases(f, {{"select.fill", false, "\"Sky\" is locked.", 4, nullptr},
               {"edit.delete", false, "\"Sky\" is locked.", 4, nullptr}});
}

TEST(SelectCommands, TrueColourPictureSelectsByColour) {
  auto d = testing::BlankPicture(4, 2);
  d->colourMode = ColourMode::TrueColour;
  // Two rows of four: pure red at (0, 0), (1, 0) and (1, 1), a near red at (0, 1) and see-through
  // pixels at (3, 0), (2, 1) and (3, 1), which touch each other. Exact red finds 3 and tolerance 5
  // adds the near one; the wand case sets tolerance 0 again because 5 would have stayed.
  d->layers[0].rgba = {PackRgba(255, 0, 0, 255), PackRgba(255, 0, 0, 255), PackRgba(0, 0, 255, 255), 0,
                       PackRgba(250, 0, 0, 255), PackRgba(255, 0, 0, 255), 0, 0};
  SelectFixture f(std::move(d));
  RunCases(f, {
      {"select.colour index=1", false, "Give colour (#RRGGBB): this picture is true colour.", 0, nullptr},
      {"select.colour colour=#FF0000", true, "3 pixels selected.", 3, "Select colour"},
      {"select.colour colour=#FF0000 tolerance=5", true, "4 pixels selected.", 4, "Select colour"},
      {"select.wand x=3 y=0 tolerance=0", true, "3 pixels selected.", 3, "Magic wand"},  // see-through: all of it
  });
}

TEST(SelectCommands, WandArgumentsStayForTheToolEvenWhenRefused) {
  SelectFixture f;
  ASSERT_TRUE(f.Run("select.wand x=0 y=0 tolerance=30 joined=false layers=visible").ok);
  EXPECT_EQ(f.app.strokes->tools.wandTolerance, 30);
  EXPECT_FALSE(f.app.strokes->tools.wandJoined);
  EXPECT_TRUE(f.app.strokes->tools.wandAllLayers);
  // 99 is within the parameter's 0 to 255 but beyond the 5 colours, so the refusal comes from the
  // command itself, after it has stored the settings.
  EXPECT_FALSE(f.Run("select.colour index=99 tolerance=40 layers=active").ok);
  EXPECT_EQ(f.app.strokes->tools.wandTolerance, 40);
  EXPECT_FALSE(f.app.strokes->tools.wandAllLayers);
  // Left out, they stay as they are.
  ASSERT_TRUE(f.Run("select.wand x=0 y=0").ok);
  EXPECT_EQ(f.app.strokes->tools.wandTolerance, 40);
  EXPECT_FALSE(f.app.strokes->tools.wandJoined);
}

// The wand reads the settings the Tools window writes: tolerance, joined and
// the visible layers (layer 1 covers row 0 in colour 3).
TEST(SelectCommands, WandUsesTheToolsWindowSettings) {
  // At tolerance 10, colours 1 and 2 make 9 + 15 = 24 pixels, but colour 3 in columns 2-3 keeps
  // the joined search at 8. With all layers row 0 drops out: 24 loses 2 of colour 1 and 4 of
  // colour 2, which leaves 18.
  struct WandCase {
    int32_t tolerance;
    bool joined, allLayers;
    size_t count;
  } cases[] = {
      {0, true, false, 8},      // columns 0-1
      {10, true, false, 8},     // colour 2 is near but not joined
      {10, false, false, 24},   // colours 1 and 2 anywhere
      {0, false, false, 9},     // colour 1 anywhere
      {0, true, true, 6},       // row 0 shows colour 3
      {10, false, true, 18},
  };
  for (const WandCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tolerance << " " << c.joined << " " << c.allLayers);
    // A new fixture for each case keeps the settings and the selection of one from reaching the
    // next.
    SelectFixture f;
    for (int x = 0; x < 8; ++x) f.session->document->layers[1].pixels[size_t(x)] = 3;
    f.app.strokes->tools.wandTolerance = c.tolerance;
    f.app.strokes->tools.wandJoined = c.joined;
    f.app.strokes->tools.wandAllLayers = c.allLayers;
    // The start is in row 1 because row 0 shows colour 3 when all layers count; from (0, 1) the
    // wand starts on colour 1 in every case.
    f.app.selection->MagicWandAt(*f.session, 0, 1, 0);
    EXPECT_EQ(f.session->selection.Count(), c.count);
    // The menu's select.colour takes the same tolerance and layers, never joined.
    ASSERT_TRUE(f.Run("select.colour index=1").ok);
    // The expected number leaves c.joined out, which is the point: 7 is the 9 pixels of colour 1
    // less the 2 hidden in row 0.
    EXPECT_EQ(f.session->selection.Count(), c.allLayers ? (c.tolerance ? 18u : 7u) : (c.tolerance ? 24u : 9u));
  }
}

TEST(SelectCommands, TileMapCasesWorkInCells) {
  auto level = testing::PalettePicture(32, 16, kSelectColours);
  level->layers[0].pixels.clear();
  SelectFixture f(std::move(level));
  Session& map = *f.session;
  map.SetKind(MapContent());
  // Eight cells, with tile 1 unflipped in three of them. (0, 0) and (1, 0) touch, while (3, 1) has
  // only the flipped cell and an empty one beside it, so the joined wand finds 2 where select.tile
  // finds 3, and inverting those 2 gives 6.
  map.map->liveMap.Reset(4, 2);
  map.map->liveMap.Set(0, 0, TileCell{1});
  map.map->liveMap.Set(1, 0, TileCell{1});
  map.map->liveMap.Set(3, 1, TileCell{1});
  map.map->liveMap.Set(2, 1, TileCell{1, 1});  // flipped across
  RunCases(f, {
      {"select.all", true, "", 8, "Select all"},
      {"select.tile tile=1", true, "3 cells selected.", 3, "Select tile"},
      {"select.tile tile=1 flipx=true mode=add", true, "4 cells selected.", 4, "Select tile"},
      {"select.tile tile=9", true, "0 cells selected.", 0, "Select tile"},
      {"select.wand x=0 y=0", true, "2 cells selected.", 2, "Magic wand"},
      {"select.invert", true, "", 6, "Invert selection"},
      {"select.rect x=3 y=1 w=5 h=5", true, "", 1, "Select rectangle"},
      {"select.tile tile=1 flipx=true", true, "1 cell selected.", 1, "Select tile"},
      {"select.rect x=10 y=0 w=1 h=1", false, "That rectangle is outside the map.", 1, nullptr},
  });
  // A map in front doesn't count as a picture in front, so the ready check refuses before the
  // index is looked at.
  EXPECT_EQ(f.Run("select.colour index=1").message, "Select by colour: there's no picture in front.");
}

}  // namespace
}  // namespace qrl
