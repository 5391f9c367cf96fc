// Joined hardware sprites on an App without a window: cels split into poses
// as one undo step with the counts in the status line, and the pose and piece
// edits with what they do to the steps that show them.
#include "app/sprites/joined_sprites.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "retro/sprite_pixels.h"

namespace qrl {
namespace joined_sprites_test {

using Bytes = std::vector<uint8_t>;

// Entry i is the grey of level i, so each of the 256 pixel values has a colour of its own.
std::vector<Rgb> Greys() {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < 256; ++i) colours.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  return colours;
}

// Fields not given keep their defaults, so comparing a cel made by a split with one of these also
// checks that nothing else was set on it.
Cel CelAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  Cel cel;
  cel.x = x;
  cel.y = y;
  cel.w = w;
  cel.h = h;
  return cel;
}

// By default a step shows its cel alone, without pose or moves. The tests compare whole steps with
// these, so a leftover move or a changed cel fails as well.
AnimationStep Shows(int32_t cel, int32_t pose = -1, std::vector<PieceMove> moves = {}) {
  AnimationStep step;
  step.cel = cel;
  step.pose = pose;
  step.moves = std::move(moves);
  return step;
}

// A 64 x 32 picture of see-through colour 0 with one sprite "Hero" (origin
// 4, 10) holding the cels and steps each test gives it.
struct JoinedSprites : ::testing::Test, testing::HeadlessApp {
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::PalettePicture(64, 32, Greys(), 1, 0);
    Sprite& hero = picture->sprites.AddSprite();
    hero.name = "Hero";
    // The two origin values differ, so swapping x and y in a piece offset would show up in the
    // expected numbers.
    hero.originX = 4;
    hero.originY = 10;
    Open(std::move(picture));
    // Cleared after opening so that a later check of the flag proves that the edit under test set
    // it.
    head().changed = false;
  }
  // Looked up on each call, so no test holds a reference across an edit or an undo that may
  // replace the sprites.
  Sprite& hero() { return doc().sprites.sprites[0]; }
  // Writes straight into the first layer, row by row, and adds no undo step, so the labels a test
  // reads come from the module's edits alone.
  void Set(int32_t x, int32_t y, uint8_t colour) {
    doc().layers[0].pixels[size_t(y) * size_t(head().width) + size_t(x)] = colour;
  }
  // Paints a w x h block at (x, y).
  void Paint(int32_t x, int32_t y, int32_t w, const Bytes& block) {
    // The block's height follows from its size. With w = 8, entry 10 lands in column 2 of row 1.
    for (size_t i = 0; i < block.size(); ++i) Set(x + int32_t(i % size_t(w)), y + int32_t(i / size_t(w)), block[i]);
  }
  // Pieces are square here, with one size for both sides.
  void Split(const std::vector<int32_t>& cels, int32_t size, bool skipEmpty, bool reuse) {
    PieceSplitSettings options;
    options.pieceW = options.pieceH = size;
    options.skipEmpty = skipEmpty;
    options.reuse = reuse;
    app.sprites->SplitCelsIntoPoses(cels, options, doc(), 1);
  }
};

// w x h pixels that differ from each other and from every mirror image of
// the block: first, first + 1, ...
Bytes Distinct(int32_t w, int32_t h, int32_t first) {
  // Values wrap at 256: a 16 x 16 block from 1 runs 1 to 255 and ends with a 0, the see-through
  // colour. No 8 x 8 piece of it is wholly see-through, so none counts as empty.
  Bytes block;
  for (int32_t i = 0; i < w * h; ++i) block.push_back(uint8_t(first + i));
  return block;
}

TEST_F(JoinedSprites, SplitExamples) {
  struct Row {
    const char* what;
    std::function<void(JoinedSprites&)> paint;
    Cel cel;
    bool skipEmpty, reuse;
    std::vector<PosePiece> pieces;
    size_t newCels;
    const char* report;
  };
  // Piece offsets are the place in the cel minus the origin 4, 10: columns at 0 and 8 give x -4
  // and 4, rows at 0 and 8 give y -10 and -2. New cels count from 1 because cel 0 is the one being
  // split. A 20 x 10 cel needs 3 columns and 2 rows of 8 x 8 pieces, the third column starting at
  // 16 and so at x 12.
  const std::vector<Row> rows = {
      {"a 16 x 16 cel, both flags off",
       [](JoinedSprites& t) { t.Paint(0, 0, 16, Distinct(16, 16, 1)); },
       CelAt(0, 0, 16, 16),
       false,
       false,
       {{1, -4, -10}, {2, 4, -10}, {3, -4, -2}, {4, 4, -2}},
       4,
       "Made 1 pose from 4 hardware sprites, using 4 new cels (0 pieces reuse a cel)."},
      {"the right half mirrors the left, reuse on",
       [](JoinedSprites& t) {
         const Bytes left = Distinct(8, 16, 1);  // top and bottom alike in no mirroring
         t.Paint(0, 0, 8, left);
         // Each right-hand piece is the left one of its row mirrored left to right, so it can
         // reuse that cel with flipX set and 4 pieces need only 2 new cels.
         t.Paint(8, 0, 8, FlipPixels(left, 8, 16, true, false));
       },
       CelAt(0, 0, 16, 16),
       false,
       true,
       {{1, -4, -10}, {1, 4, -10, true, false}, {2, -4, -2}, {2, 4, -2, true, false}},
       2,
       "Made 1 pose from 4 hardware sprites, using 2 new cels (2 pieces reuse a cel)."},
      {"an empty cel, skipping empty pieces", [](JoinedSprites&) {}, CelAt(0, 0, 16, 16), true, true, {}, 0,
       "Made 0 poses from 0 hardware sprites, using 0 new cels (0 pieces reuse a cel)."},
      {"a 20 x 10 cel, both flags off",
       [](JoinedSprites& t) { t.Paint(0, 0, 20, Distinct(20, 10, 1)); },
       CelAt(0, 0, 20, 10),
       false,
       false,
       {{1, -4, -10}, {2, 4, -10}, {3, 12, -10}, {4, -4, -2}, {5, 4, -2}, {6, 12, -2}},
       6,
       "Made 1 pose from 6 hardware sprites, using 6 new cels (0 pieces reuse a cel)."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one fixture, so pixels, undo list, cels, poses and steps are all put back
    // before each of them.
    std::fill(doc().layers[0].pixels.begin(), doc().layers[0].pixels.end(), uint8_t(0));
    // Forgetting as many steps as the list holds empties it, so the labels checked below belong to
    // this row alone.
    undo().ForgetOldest(undo().UndoList().size());
    hero().cels = {row.cel};
    hero().poses.clear();
    hero().animations[0].steps = {Shows(0)};
    const SpriteSet before = doc().sprites;
    row.paint(*this);

    Split({0}, 8, row.skipEmpty, row.reuse);
    EXPECT_EQ(app.shell.status.text, row.report);
    // The 1 is the cel that was split; it stays in the list.
    EXPECT_EQ(hero().cels.size(), 1 + row.newCels);
    // No pose was made, so the sprites must equal their earlier state and no undo step may appear.
    // The checks after this block index poses[0], which does not exist here.
    if (row.pieces.empty()) {
      EXPECT_EQ(doc().sprites, before);
      EXPECT_TRUE(UndoLabels().empty());
      continue;
    }
    ASSERT_EQ(hero().poses.size(), 1u);
    EXPECT_EQ(hero().poses[0].name, "Cel 0 in 8 x 8");
    EXPECT_EQ(hero().poses[0].pieces, row.pieces);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Split into pieces"});
  }
  // The last column and row of the 20 x 10 cel reach 4 and 6 pixels past it.
  EXPECT_EQ(hero().cels[3], CelAt(16, 0, 8, 8));
  // These two checks read what the last row of the table left behind, so the 20 x 10 row has to
  // stay last. Its sixth piece is in column 2 of row 1, hence 16, 8.
  EXPECT_EQ(hero().cels[6], CelAt(16, 8, 8, 8));
}

TEST_F(JoinedSprites, SplitRepointsTheStepsThatShowedTheCelAndUndoesAsOneStep) {
  Paint(0, 0, 16, Distinct(16, 16, 1));
  Paint(16, 0, 16, Distinct(16, 16, 1));
  hero().cels = {CelAt(0, 0, 16, 16), CelAt(16, 0, 16, 16)};
  // This pose takes index 0, so the poses made by the split get 1, 2 and 3.
  hero().AddPose().pieces.push_back(PosePiece{1, 0, 0});
  // Steps show cels 3, 1, 3 and 2 once cels 2 and 3 exist; one more shows
  // cel 1 through the pose already there.
  hero().cels.push_back(CelAt(32, 0, 8, 8));
  hero().cels.push_back(CelAt(40, 0, 8, 8));
  Paint(32, 0, 8, Distinct(8, 8, 50));
  Paint(40, 0, 8, Distinct(8, 8, 120));
  // Cel 3 appears twice, so one new pose has to serve two steps. The last step shows cel 1 through
  // pose 0 and must keep that pose although cel 1 is split too.
  hero().animations[0].steps = {Shows(3), Shows(1), Shows(3), Shows(2), Shows(1, 0)};
  app.sprites->edits.chosenPose = 0;
  const SpriteSet before = doc().sprites;

  const std::vector<int32_t> shown = CelsShownWithoutPose(hero());
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 1, 2}));
  // Cels 3 and 2 are 8 x 8 and give one piece each, while cel 1 is 16 x 16 and gives four: 6
  // pieces, and 6 new cels with reuse off.
  Split(shown, 8, true, false);

  ASSERT_EQ(hero().poses.size(), 4u);
  EXPECT_EQ(hero().poses[1].name, "Cel 3 in 8 x 8");
  EXPECT_EQ(hero().poses[2].name, "Cel 1 in 8 x 8");
  EXPECT_EQ(hero().poses[3].name, "Cel 2 in 8 x 8");
  std::vector<int32_t> poses, cels;
  for (const AnimationStep& step : hero().animations[0].steps) {
    poses.push_back(step.pose);
    cels.push_back(step.cel);
  }
  // Poses are numbered in the order the cels were split: cel 3 became pose 1, cel 1 pose 2 and cel
  // 2 pose 3.
  EXPECT_EQ(poses, (std::vector<int32_t>{1, 2, 1, 3, 0}));
  EXPECT_EQ(cels, (std::vector<int32_t>{3, 1, 3, 2, 1}));  // the steps keep their cels
  EXPECT_EQ(app.sprites->edits.chosenPose, 3);                   // the last pose
  EXPECT_EQ(app.shell.status.text, "Made 3 poses from 6 hardware sprites, using 6 new cels (0 pieces reuse a cel).");
  EXPECT_TRUE(head().changed);

  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Split into pieces"});
  undo().Undo();
  // Compares the whole set, so the single undo has to take back the new cels, the new poses and
  // the changed steps together.
  EXPECT_EQ(doc().sprites, before);
}

TEST_F(JoinedSprites, DeletingAPoseShowsTheCelsAgainAndRenumbersLaterPoses) {
  hero().cels = {CelAt(0, 0, 8, 8), CelAt(8, 0, 8, 8)};
  for (int i = 0; i < 3; ++i) hero().AddPose().pieces.push_back(PosePiece{1, 0, 0});
  // One step for each case around deleting pose 1: it is shown with a move, a later pose is shown,
  // it is shown without moves, an earlier pose is shown, and an index past the end is held. The
  // expected pose indices are -1, 1, -1, 0 and 7.
  hero().animations[0].steps = {Shows(0, 1, {{0, 2, 2}}), Shows(1, 2), Shows(1, 1), Shows(0, 0), Shows(0, 7)};
  app.sprites->edits.chosenPose = 1;

  app.sprites->DeleteChosenPose();
  const std::vector<AnimationStep> expected = {Shows(0), Shows(1, 1), Shows(1), Shows(0, 0), Shows(0, 7)};
  EXPECT_EQ(hero().animations[0].steps, expected);
  EXPECT_EQ(hero().poses.size(), 2u);
  // The former third pose moved down to index 1 but keeps the name it was given.
  EXPECT_EQ(hero().poses[1].name, "Pose 3");
  EXPECT_EQ(app.sprites->edits.chosenPose, 0);
  EXPECT_EQ(LastLabel(), "Delete pose");

  app.sprites->DeleteChosenPose();  // the first: the chosen pose stays 0
  EXPECT_EQ(app.sprites->edits.chosenPose, 0);
  app.sprites->DeleteChosenPose();
  EXPECT_TRUE(hero().poses.empty());
  app.sprites->DeleteChosenPose();  // nothing left: no step
  // Four deletes were asked for with three poses there, so only three steps exist.
  EXPECT_EQ(UndoLabels().size(), 3u);
}

TEST_F(JoinedSprites, RemovingAPieceDropsItsMovesAndRenumbersLaterOnes) {
  hero().cels = {CelAt(0, 0, 8, 8)};
  // The x offsets 0, 8 and 16 tell the pieces apart, so the check shows which one was removed.
  const std::vector<PosePiece> pieces = {{0, 0, 0}, {0, 8, 0}, {0, 16, 0}};
  hero().AddPose().pieces = pieces;
  hero().AddPose().pieces = pieces;
  // Listed out of piece order on purpose of the check: removing piece 1 must drop the first move,
  // turn piece 2 into 1 with its offset 3, 4 intact, and leave the order of the rest alone.
  const std::vector<PieceMove> moves = {{1, 1, 1}, {2, 3, 4}, {0, 5, 6}};
  hero().animations[0].steps = {Shows(0, 0, moves), Shows(0, 1, moves), Shows(0, -1, moves)};

  app.sprites->edits.chosenPose = 0;
  app.sprites->RemovePiece(1);
  EXPECT_EQ(hero().poses[0].pieces, (std::vector<PosePiece>{{0, 0, 0}, {0, 16, 0}}));
  EXPECT_EQ(hero().animations[0].steps[0].moves, (std::vector<PieceMove>{{1, 3, 4}, {0, 5, 6}}));
  // Steps of another pose, or of none, keep their moves.
  EXPECT_EQ(hero().animations[0].steps[1].moves, moves);
  EXPECT_EQ(hero().animations[0].steps[2].moves, moves);
  EXPECT_EQ(LastLabel(), "Remove piece");

  app.sprites->RemovePiece(5);  // no such piece
  // Removing a piece that does not exist leaves the sprites equal, so the count stays at the one
  // earlier step.
  EXPECT_EQ(UndoLabels().size(), 1u);
}

TEST_F(JoinedSprites, PoseAndPieceButtonsAreOneStepEach) {
  hero().cels = {CelAt(0, 0, 8, 8), CelAt(8, 0, 8, 8)};
  // The second step carries a move so that showing a pose in it can be seen to clear the move.
  hero().animations[0].steps = {Shows(0), Shows(1, -1, {{0, 1, 1}})};

  app.sprites->NewPose();
  app.sprites->NewPose();
  ASSERT_EQ(hero().poses.size(), 2u);
  EXPECT_EQ(hero().poses[1].name, "Pose 2");
  EXPECT_EQ(app.sprites->edits.chosenPose, 1);

  app.sprites->edits.chosenCel = 9;  // clamped to the last cel
  app.sprites->AddChosenCelAsPiece();
  EXPECT_EQ(hero().poses[1].pieces, (std::vector<PosePiece>{{1, -4, -10}}));
  app.sprites->FlipPiece(0, true, true);
  app.sprites->FlipPiece(0, false, true);
  app.sprites->FlipPiece(0, false, true);  // already set: no step
  EXPECT_EQ(hero().poses[1].pieces, (std::vector<PosePiece>{{1, -4, -10, true, true}}));

  app.sprites->edits.chosenStep = 1;
  app.sprites->ShowChosenPose();
  // The step keeps cel 1, takes pose 1 and has lost its move.
  EXPECT_EQ(hero().animations[0].steps[1], Shows(1, 1));
  app.sprites->edits.chosenStep = 2;  // no such step
  app.sprites->ShowChosenPose();
  app.sprites->edits.chosenAnimation = 1;  // no such animation
  // Step 0 exists in the only animation, so the missing animation is the sole reason this call
  // changes nothing.
  app.sprites->edits.chosenStep = 0;
  app.sprites->ShowChosenPose();

  // Nine calls leave six steps: the repeated flip and the two calls naming a missing step or
  // animation add none.
  EXPECT_EQ(UndoLabels(),
            (std::vector<std::string>{"New pose", "New pose", "Add piece", "Flip piece", "Flip piece", "Show pose"}));
  EXPECT_TRUE(head().changed);
}

TEST(JoinedSpriteTexts, PieceSizeLabels) {
  struct Row {
    int32_t w, h;
    const char* label;
  };
  // The last two rows match no preset. 16 x 8 is a preset with its sides swapped, which must not
  // be taken for 8 x 16.
  for (const Row& row : std::vector<Row>{{8, 8, "8 x 8"},
                                         {8, 16, "8 x 16"},
                                         {16, 16, "16 x 16"},
                                         {16, 32, "16 x 32"},
                                         {32, 32, "32 x 32"},
                                         {64, 64, "64 x 64"},
                                         {16, 8, "16 x 8"},
                                         {256, 1, "256 x 1"}})
    EXPECT_EQ(PieceSizeLabel(row.w, row.h), row.label);
  EXPECT_EQ(SplitReport(2, 5, 1), "Made 2 poses from 5 hardware sprites, using 1 new cels (4 pieces reuse a cel).");
}

TEST(JoinedSpriteTexts, WithoutAPictureNothingChangesButTheSplitStillReports) {
  testing::HeadlessApp bare;
  ASSERT_TRUE(bare.started);
  auto doc = testing::BlankPicture(8, 8);
  // The document is only passed as an argument and never opened in the app, so there is no chosen
  // sprite and the counts stay 0.
  bare.app.sprites->SplitCelsIntoPoses({0}, PieceSplitSettings{}, *doc, 1);
  EXPECT_EQ(bare.app.shell.status.text, "Made 0 poses from 0 hardware sprites, using 0 new cels (0 pieces reuse a cel).");
  bare.app.sprites->NewPose();
  bare.app.sprites->ShowChosenPose();
}

}  // namespace joined_sprites_test
}  // namespace qrl
