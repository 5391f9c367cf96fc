// The Sprites window's edits on an App without a window: each is one undo
// step with its label, and the chosen indices, the origin and the steps and
// poses that show cels follow them.
#include "app/picture/picture_module.h"
#include "app/sprites/sprite_window_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Runs the window's edits on a headless App and compares the sprite set, the choice and the undo
// labels afterwards. The fixture opens a blank picture for each test; a test then sets up
// app.sprites->edits, calls an edit and reads the result through first() and set(). Calls that
// must do nothing are mostly checked by undo labels that do not grow. The origin rule is tested on
// a bare Sprite, and the last test has no picture at all. Place reduces a cel to its rectangle so
// that whole lists can be compared at once.
struct Place {
  int32_t x, y, w, h;
  bool operator==(const Place&) const = default;
};

// Leaves out the frame, so a comparison of places says nothing about which frame a cel shows.
std::vector<Place> Places(const std::vector<Cel>& cels) {
  std::vector<Place> places;
  for (const Cel& c : cels) places.push_back({c.x, c.y, c.w, c.h});
  return places;
}

class SpriteWindowEdits : public ::testing::Test, public testing::HeadlessApp {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started);
    Open(testing::BlankPicture(64, 32));  // every pixel the see-through colour 0
    // Cleared after opening, so that a true value later can only come from what the test did.
    head().changed = false;
  }
  SpriteSet& set() { return doc().sprites; }
  // Looks the sprite up on each call, so it stays right after an undo or a deletion, but the set
  // must not be empty.
  Sprite& first() { return set().sprites[0]; }
  // Colour 1 over the w x h block at x, y of the current frame.
  void Paint(int32_t x, int32_t y, int32_t w, int32_t h) {
    // 64 is the width of the picture from SetUp, so pixel 47, 31 is at index 31 * 64 + 47 = 2031.
    // Another picture size would need another row length here.
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) doc().layers[0].pixels[size_t(j) * 64 + size_t(i)] = 1;
  }
};

TEST_F(SpriteWindowEdits, NewSpritesAreNumberedChosenAndOpenTheTimeline) {
  // Starting from 3 makes the zeros checked below proof of a reset rather than of untouched
  // defaults.
  app.sprites->edits.chosenAnimation = app.sprites->edits.chosenStep = app.sprites->edits.chosenCel = 3;
  NewSprite(*app.sprites);
  ASSERT_EQ(set().sprites.size(), 1u);
  EXPECT_EQ(first().name, "Sprite 1");
  EXPECT_EQ(first().originX, 0);
  EXPECT_EQ(first().originY, 0);
  EXPECT_TRUE(first().cels.empty());
  EXPECT_TRUE(first().poses.empty());
  ASSERT_EQ(first().animations.size(), 1u);
  EXPECT_EQ(first().animations[0].name, "Idle");
  EXPECT_TRUE(first().animations[0].steps.empty());
  EXPECT_EQ(first().animations[0].loop, LoopMode::Loop);
  EXPECT_TRUE(app.picture->timeline.open);
  EXPECT_EQ(app.sprites->edits.chosenAnimation, 0);
  EXPECT_EQ(app.sprites->edits.chosenStep, 0);
  EXPECT_EQ(app.sprites->edits.chosenCel, 0);
  EXPECT_TRUE(head().changed);

  app.sprites->edits.chosenSprite = 0;
  NewSprite(*app.sprites);
  EXPECT_EQ(set().sprites[1].name, "Sprite 2");
  EXPECT_EQ(app.sprites->edits.chosenSprite, 1);
  // Two edits in a row with the same label stay two undo steps.
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New sprite", "New sprite"}));
}

TEST_F(SpriteWindowEdits, DeletingStepsTheChoiceBackAndTheOnlySpriteLeavesNone) {
  for (int i = 0; i < 3; ++i) NewSprite(*app.sprites);
  // Deletes the middle sprite: Sprite 3 moves down to index 1 while the choice goes to 0, Sprite
  // 1.
  app.sprites->edits.chosenSprite = 1;
  DeleteChosenSprite(*app.sprites);
  ASSERT_EQ(set().sprites.size(), 2u);
  EXPECT_EQ(set().sprites[1].name, "Sprite 3");
  EXPECT_EQ(app.sprites->edits.chosenSprite, 0);

  // The first call removes Sprite 1 and the second Sprite 3, both at index 0, which is why one
  // undo brings back Sprite 3.
  DeleteChosenSprite(*app.sprites);
  DeleteChosenSprite(*app.sprites);
  EXPECT_TRUE(set().sprites.empty());
  EXPECT_EQ(app.sprites->edits.chosenSprite, 0);
  EXPECT_EQ(app.sprites->ChosenSprite(), nullptr);
  DeleteChosenSprite(*app.sprites);  // nothing left to delete: no step
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New sprite", "New sprite", "New sprite", "Delete sprite",
                                                    "Delete sprite", "Delete sprite"}));
  undo().Undo();
  ASSERT_EQ(set().sprites.size(), 1u);
  EXPECT_EQ(first().name, "Sprite 3");
}

TEST_F(SpriteWindowEdits, ChoosingASpriteStartsItsAnimationAgain) {
  NewSprite(*app.sprites);
  NewSprite(*app.sprites);
  app.sprites->edits.chosenAnimation = app.sprites->edits.chosenStep = app.sprites->edits.chosenCel = 2;
  app.sprites->edits.playTime = 4.5;
  ChooseSprite(*app.sprites, 0);
  EXPECT_EQ(app.sprites->edits.chosenSprite, 0);
  EXPECT_EQ(app.sprites->edits.chosenAnimation + app.sprites->edits.chosenStep + app.sprites->edits.chosenCel, 0);
  EXPECT_EQ(app.sprites->edits.playTime, 0);
  // The two steps are those of the NewSprite calls.
  EXPECT_EQ(UndoLabels().size(), 2u);  // choosing is no edit
}

// At 16 x 16 the 64 x 32 picture holds 4 columns and 2 rows, so 8 cels. At 20 x 20 only 3 columns
// and 1 row fit; the 4 columns of pixels on the right and the 12 rows below go into no cel.
TEST_F(SpriteWindowEdits, GridCutsWholeCellsRowByRowAndSkipsEmptyOnes) {
  struct Case {
    const char* what;
    int32_t cellW, cellH;
    bool skipEmpty;
    std::vector<Place> cels;
  } cases[] = {
      {"16 x 16, empty kept", 16, 16, false,
       {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}, {48, 0, 16, 16},
        {0, 16, 16, 16}, {16, 16, 16, 16}, {32, 16, 16, 16}, {48, 16, 16, 16}}},
      {"16 x 16, empty skipped", 16, 16, true, {{16, 0, 16, 16}, {32, 16, 16, 16}}},
      {"20 x 20, only whole cells", 20, 20, false, {{0, 0, 20, 20}, {20, 0, 20, 20}, {40, 0, 20, 20}}},
  };
  Paint(20, 3, 2, 2);   // in the second cell of the top row
  // This cell covers x 32 to 47 and y 16 to 31, so a search for paint that stopped one pixel short
  // would take it for empty.
  Paint(47, 31, 1, 1);  // the last pixel of the third cell of the bottom row
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set().sprites.clear();
    // With the list just cleared, the new sprite is at index 0 and chosen, so first() is the
    // sprite the grid cels go to.
    NewSprite(*app.sprites);
    app.sprites->edits.gridCelWidth = c.cellW;
    app.sprites->edits.gridCelHeight = c.cellH;
    app.sprites->edits.skipEmptyGridCells = c.skipEmpty;
    EXPECT_EQ(AddGridCels(*app.sprites), c.cels.size());
    EXPECT_EQ(Places(first().cels), c.cels);
    EXPECT_EQ(LastLabel(), "Add cels");
    EXPECT_EQ(app.shell.status.text, "Added " + std::to_string(c.cels.size()) + " cels from this frame's " +
                                  std::to_string(c.cellW) + " x " + std::to_string(c.cellH) + " grid.");
  }
}

// Leans on the default edit state, 16 x 16 cells with empty ones skipped, so the blank picture
// yields no cels.
TEST_F(SpriteWindowEdits, AnEmptyGridAddsNothingButStillReports) {
  NewSprite(*app.sprites);
  EXPECT_EQ(AddGridCels(*app.sprites), 0u);
  EXPECT_EQ(app.shell.status.text, "Added 0 cels from this frame's 16 x 16 grid.");
  // An edit that leaves the sprite as it was adds no undo step.
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"New sprite"});
}

TEST_F(SpriteWindowEdits, TheFirstCelsPutAnUnsetOriginAtTheFirstCelsBottomCentre) {
  auto cel = [](int32_t w, int32_t h) {
    Cel c;
    c.w = w;
    c.h = h;
    return c;
  };
  // Only the first added cel counts: 16 x 24 gives 16 / 2 = 8 and 24 - 1 = 23, whatever the 32 x 8
  // one after it. For 15 x 1 the result is 7, 0.
  struct Case {
    const char* what;
    int32_t originX, originY;
    std::vector<Cel> before, added;
    int32_t expectX, expectY;
  } cases[] = {
      {"first cels, origin unset", 0, 0, {}, {cel(16, 24), cel(32, 8)}, 8, 23},
      {"odd width rounds down", 0, 0, {}, {cel(15, 1)}, 7, 0},
      {"origin already set", 3, 4, {}, {cel(16, 24)}, 3, 4},
      {"the sprite had cels", 0, 0, {cel(8, 8)}, {cel(16, 24)}, 0, 0},
      {"nothing added", 0, 0, {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite sprite = Sprite::MakeNew("Hero");
    sprite.originX = c.originX;
    sprite.originY = c.originY;
    // Assigned directly rather than through AppendCels, which would already have moved the origin
    // in the case where the sprite had cels.
    sprite.cels = c.before;
    AppendCels(sprite, c.added);
    EXPECT_EQ(sprite.cels.size(), c.before.size() + c.added.size());
    EXPECT_EQ(sprite.originX, c.expectX);
    EXPECT_EQ(sprite.originY, c.expectY);
  }
}

TEST_F(SpriteWindowEdits, EachFrameBecomesAWholePictureCel) {
  ASSERT_GE(doc().AddFrame(1, false), 0);
  ASSERT_GE(doc().AddFrame(2, false), 0);
  NewSprite(*app.sprites);
  AddFrameCels(*app.sprites);
  ASSERT_EQ(first().cels.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first().cels[size_t(i)].frame, i);
    EXPECT_EQ((Place{first().cels[size_t(i)].x, first().cels[size_t(i)].y, first().cels[size_t(i)].w,
                     first().cels[size_t(i)].h}),
              (Place{0, 0, 64, 32}));
  }
  // The origin comes from the first frame's cel: 64 / 2 = 32 and 32 - 1 = 31.
  EXPECT_EQ(first().originX, 32);
  EXPECT_EQ(first().originY, 31);
  EXPECT_EQ(LastLabel(), "Add cels");
}

TEST_F(SpriteWindowEdits, TheSelectionCelNeedsASelectionAndKeepsItsWholeRectangle) {
  NewSprite(*app.sprites);
  EXPECT_FALSE(CanAddSelectionCel(*app.sprites));
  AddSelectionCel(*app.sprites);
  EXPECT_TRUE(first().cels.empty());
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"New sprite"});

  // A rectangle reaching past the left and bottom edges of the 64 x 32 picture.
  session->selection = Selection::FromBoundsAndMask(IntRect{-4, 20, 9, 39}, std::vector<uint8_t>(14 * 20, 1));
  ASSERT_GE(doc().AddFrame(1, false), 0);
  // The frame changes after the selection is made, so the check for frame 1 shows that the cel
  // takes the frame current at the time of adding.
  doc().SetCurrentFrame(1);
  ASSERT_TRUE(CanAddSelectionCel(*app.sprites));
  AddSelectionCel(*app.sprites);
  ASSERT_EQ(first().cels.size(), 1u);
  const Cel& cel = first().cels[0];
  // With inclusive edges the width is 9 + 4 + 1 = 14 and the height 39 - 20 + 1 = 20; clipping to
  // the picture would have given 10 x 12.
  EXPECT_EQ((Place{cel.x, cel.y, cel.w, cel.h}), (Place{-4, 20, 14, 20}));
  EXPECT_EQ(cel.frame, 1);
  EXPECT_EQ(LastLabel(), "Add cel");
}

TEST_F(SpriteWindowEdits, RemovingACelDropsWhatShowedItAndRenumbersTheRest) {
  NewSprite(*app.sprites);
  Sprite& hero = first();
  for (int32_t i = 0; i < 5; ++i) {
    Cel c;
    // The x position marks each cel with its old index, so x = 48 still identifies old cel 3 after
    // the renumbering.
    c.x = i * 16;
    hero.cels.push_back(c);
  }
  Pose pose;
  // Removing cel 2 drops the first piece, turns the second's cel 4 into 3 and leaves the third's
  // cel 1 alone.
  pose.pieces = {PosePiece{2, 0, 0}, PosePiece{4, 8, 0}, PosePiece{1, 0, 8}};
  hero.poses = {pose};
  auto step = [](int32_t cel, int32_t pose = -1) {
    AnimationStep s;
    s.cel = cel;
    s.pose = pose;
    return s;
  };
  hero.animations[0].steps = {step(0), step(2), step(3), step(2, 0), step(4), step(2)};
  // A second animation shows that the removal reaches beyond the chosen one: its step for cel 2
  // goes and the one for cel 1 stays.
  hero.AddAnimation().steps = {step(2), step(1)};
  app.sprites->edits.chosenCel = 2;

  RemoveChosenCel(*app.sprites);
  ASSERT_EQ(hero.cels.size(), 4u);
  EXPECT_EQ(hero.cels[2].x, 48);
  std::vector<std::pair<int32_t, int32_t>> shown;
  for (const AnimationStep& s : hero.animations[0].steps) shown.push_back({s.cel, s.pose});
  // The posed step keeps showing its pose.
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {2, -1}, {2, 0}, {3, -1}}));
  ASSERT_EQ(hero.animations[1].steps.size(), 1u);
  EXPECT_EQ(hero.animations[1].steps[0].cel, 1);
  ASSERT_EQ(hero.poses[0].pieces.size(), 2u);
  EXPECT_EQ(hero.poses[0].pieces[0].cel, 3);
  EXPECT_EQ(hero.poses[0].pieces[1].cel, 1);
  EXPECT_EQ(app.sprites->edits.chosenCel, 1);
  EXPECT_EQ(LastLabel(), "Remove cel");

  // A chosen cel past the end removes the last one.
  app.sprites->edits.chosenCel = 9;
  // Four cels are left, so 9 is clamped to 3. That is old cel 4, which leaves old cel 3 at the end
  // and the choice at 2.
  RemoveChosenCel(*app.sprites);
  EXPECT_EQ(hero.cels.size(), 3u);
  EXPECT_EQ(hero.cels.back().x, 48);
  EXPECT_EQ(app.sprites->edits.chosenCel, 2);

  undo().Undo();
  undo().Undo();
  // Goes through first() instead of hero, so the check does not depend on the undo keeping the
  // sprite at the same address.
  EXPECT_EQ(first().cels.size(), 5u);
  EXPECT_EQ(first().animations[0].steps.size(), 6u);
}

TEST_F(SpriteWindowEdits, ADoubleClickAddsAStepOnlyWhenThereIsAnAnimation) {
  NewSprite(*app.sprites);
  // Changed directly, not through an edit, so this setup adds no undo label of its own.
  first().cels.resize(3);
  first().animations.clear();
  AddStepForCel(*app.sprites, 1);
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"New sprite"});

  first().animations.resize(2);
  app.sprites->edits.chosenAnimation = 7;  // past the end: the last animation
  AddStepForCel(*app.sprites, 1);
  AddStepForCel(*app.sprites, 5);  // no such cel
  EXPECT_TRUE(first().animations[0].steps.empty());
  ASSERT_EQ(first().animations[1].steps.size(), 1u);
  const AnimationStep& step = first().animations[1].steps[0];
  EXPECT_EQ(step.cel, 1);
  // Written as a number, so a change to kNewStepFrames has to be made here as well.
  EXPECT_EQ(step.frames, 6);
  EXPECT_EQ(step.offsetX, 0);
  EXPECT_EQ(step.offsetY, 0);
  EXPECT_EQ(step.pose, -1);
  EXPECT_TRUE(step.moves.empty());
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New sprite", "Add step"}));
}

// A plain TEST with its own HeadlessApp, because the fixture's SetUp would open a picture.
TEST(SpriteWindowEditsWithoutPicture, NothingHappensAndNoEditRuns) {
  testing::HeadlessApp bare;
  ASSERT_TRUE(bare.started);
  NewSprite(*bare.app.sprites);
  DeleteChosenSprite(*bare.app.sprites);
  EXPECT_EQ(AddGridCels(*bare.app.sprites), 0u);
  AddFrameCels(*bare.app.sprites);
  AddSelectionCel(*bare.app.sprites);
  RemoveChosenCel(*bare.app.sprites);
  AddStepForCel(*bare.app.sprites, 0);
  EXPECT_FALSE(CanAddSelectionCel(*bare.app.sprites));
  EXPECT_FALSE(bare.app.picture->timeline.open);
  // The flag shows that the callback itself is not called, which matters to callers whose lambdas
  // do more than change the sprite.
  bool ran = false;
  EditChosenSprite(*bare.app.sprites, "x", [&ran](Sprite&) { ran = true; });
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qrl
