// The Timeline window's headless steps: the clock and the step it shows, the
// counts and sizes the window draws, and its edits and drags as undo steps on
// an App without a window.
#include "app/picture/picture_module.h"
#include "app/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/menu_items.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Each step's cel is its own starting index, so a test can tell the steps apart after they have
// been reordered.
Animation StepsOf(std::vector<int32_t> frames, LoopMode loop) {
  Animation animation;
  animation.loop = loop;
  for (int32_t f : frames) {
    AnimationStep step;
    step.cel = int32_t(animation.steps.size());
    step.frames = f;
    animation.steps.push_back(step);
  }
  return animation;
}

TEST(TimelineClock, FrameShownStepAndCounter) {
  struct Case {
    const char* what;
    std::vector<int32_t> frames;
    LoopMode loop;
    int32_t rate;
    double clock;
    int32_t shown;
    const char* counter;
  };
  // The frame is the clock times the rate, rounded down, and the counter shows it from 1. At rate
  // 50, 0.25 s is 12.5, so frame 12, which wraps to 0 in a 12-frame loop; 0.375 s is frame 18,
  // which wraps to 6, the second step's first. Once stops at frame 11 however late the clock. With
  // steps of 0 and 6 frames the total is 7, since the 0 takes up one frame.
  const Case cases[] = {
      {"loop wraps to the first step", {6, 6}, LoopMode::Loop, 50, 0.25, 0, "1 / 12"},
      {"loop, second step", {6, 6}, LoopMode::Loop, 50, 0.375, 1, "7 / 12"},
      {"once holds the last step", {6, 6}, LoopMode::Once, 50, 5.0, 1, "12 / 12"},
      {"once from the start again", {6, 6}, LoopMode::Once, 50, 0.0, 0, "1 / 12"},
      {"a step of 0 frames lasts one", {0, 6}, LoopMode::Loop, 1, 1.0, 1, "2 / 7"},
      {"a rate below 1 counts as 1", {1, 1}, LoopMode::Loop, 0, 1.0, 1, "2 / 2"},
      {"no steps", {}, LoopMode::Loop, 50, 3.0, -1, "0 / 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TimelinePlayback p = TimelinePlaybackAt(StepsOf(c.frames, c.loop), c.rate, c.clock);
    EXPECT_EQ(p.shown, c.shown);
    EXPECT_EQ(TimelineCounter(p), c.counter);
  }
}

TEST(TimelineClock, PingPongPlaysBackOverTheInnerSteps) {
  const Animation abc = StepsOf({1, 1, 1}, LoopMode::PingPong);
  std::vector<int32_t> shown;
  // The half keeps each sample in the middle of a frame, so rounding at a frame's edge can't
  // change the step.
  for (int frame = 0; frame < 7; ++frame) shown.push_back(TimelinePlaybackAt(abc, 1, frame + 0.5).shown);
  // Three steps forward and the inner one on the way back make 4 frames. The first and last steps
  // are not shown twice in a row at the turns.
  EXPECT_EQ(abc.Length(), 4);
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 1, 0, 1, 2}));
}

// The rate is 1 in these cases, so the clock reads directly in frames. A once animation of 2 + 2
// frames still has frame 3 to come at 2.5, but at 3.5 it is on that last frame and nothing further
// will change. A single looping step of 6 frames counts as moving on because the counter changes
// though the picture does not.
TEST(TimelineClock, PlayingOnShowsSomethingNewUntilAOnceAnimationEnds) {
  struct Case {
    const char* what;
    std::vector<int32_t> frames;
    LoopMode loop;
    double clock;
    bool movesOn;
  } cases[] = {
      {"two steps looping", {1, 1}, LoopMode::Loop, 100.0, true},
      {"one long step: the counter moves", {6}, LoopMode::Loop, 0.0, true},
      {"one frame only", {1}, LoopMode::Loop, 0.0, false},
      {"no steps", {}, LoopMode::Loop, 0.0, false},
      {"once, before its end", {2, 2}, LoopMode::Once, 2.5, true},
      {"once, on its last frame", {2, 2}, LoopMode::Once, 3.5, false},
      {"once, long after", {2, 2}, LoopMode::Once, 100.0, false},
      {"ping-pong", {1, 1, 1}, LoopMode::PingPong, 50.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TimelineMovesOn(StepsOf(c.frames, c.loop), 1, c.clock), c.movesOn);
  }
}

// The arguments are the shown step and the number of steps. Before step 0 of three comes step 2,
// as in a loop; a lone step would be its own predecessor, so it gets -1, as does having no shown
// step.
TEST(TimelinePreview, OnionSkinIsTheStepBeforeAndNoneForOneStep) {
  EXPECT_EQ(OnionSkinStep(0, 3), 2);
  EXPECT_EQ(OnionSkinStep(2, 3), 1);
  EXPECT_EQ(OnionSkinStep(0, 1), -1);
  EXPECT_EQ(OnionSkinStep(-1, 3), -1);
}

TEST(TimelinePreview, PiecesOnALineCountTheBusiestRow) {
  Sprite sprite;
  Cel tall;  // 16 x 16
  Cel wide;
  wide.w = 8;
  wide.h = 32;
  wide.rotated = true;  // stored turned: covers 8 rows
  sprite.cels = {tall, wide};
  // Two pieces side by side on rows 0-15, one below from row 16 (touching,
  // not overlapping), a turned one on rows 12-19 and one naming no cel.
  const std::vector<PosePiece> pieces = {{0, 0, 0}, {0, 16, 0}, {0, 0, 16}, {1, 40, 12}, {7, 0, 0}};
  // Rows 12 to 15 are the busiest, with the two side-by-side pieces and the turned one. From row
  // 16 the lower piece replaces those two, which makes 2. The piece naming cel 7 adds nothing, as
  // the sprite has two cels.
  EXPECT_EQ(PiecesOnALine(sprite, pieces), 3);
  EXPECT_EQ(PiecesOnALine(sprite, {{0, 0, 0}, {0, 0, 16}}), 1);
  EXPECT_EQ(PiecesOnALine(sprite, {}), 0);
}

TEST(TimelinePreview, PieceUnderTheMouseIsTheLastThatHoldsIt) {
  Sprite sprite;
  sprite.cels = {Cel{}};  // 16 x 16
  const std::vector<PosePiece> pieces = {{0, 0, 0}, {0, 8, 0}};
  // Zoom 2, origin at (100, 50): piece 0 covers x 100..131, piece 1 116..147.
  EXPECT_EQ(PieceAt(sprite, pieces, 100, 50, 2, 100, 50), 0);
  // At x 120 both pieces hold the mouse, as they overlap from 116 to 131. The later one in the
  // list wins.
  EXPECT_EQ(PieceAt(sprite, pieces, 100, 50, 2, 120, 60), 1);
  EXPECT_EQ(PieceAt(sprite, pieces, 100, 50, 2, 147.5f, 60), 1);
  EXPECT_EQ(PieceAt(sprite, pieces, 100, 50, 2, 148, 60), -1);  // right edge excluded
  EXPECT_EQ(PieceAt(sprite, pieces, 100, 50, 2, 99.5f, 60), -1);
}

TEST(TimelineTracks, StepTooltipsAndBlocks) {
  AnimationStep step;
  step.frames = 6;
  EXPECT_EQ(StepTooltip(step, 60),
            "Cel 0, 6 frames (100 ms)\nDrag to move it; drag its right edge to change how long.");
  // Only the start of the text is compared, cut to the length of what is expected, so the help
  // line after it doesn't matter here.
  EXPECT_EQ(StepTooltip(step, 50).substr(0, 24), "Cel 0, 6 frames (120 ms)");
  step.offsetY = -2;
  EXPECT_EQ(StepTooltip(step, 50).substr(0, 32), "Cel 0, 6 frames (120 ms), offset");
  // A step of 0 frames is drawn as one frame but says what it holds.
  AnimationStep none;
  none.cel = 3;
  none.frames = 0;
  EXPECT_EQ(StepTooltip(none, 50).substr(0, 23), "Cel 3, 0 frames (0 ms)\n");
  // The width is the frames times the pixels per frame, counting at least one frame and never
  // going below 6 pixels: 0 frames at 7 gives 7, at 3 it would be 3 and is raised to 6, and 6
  // frames at 7 give 42.
  EXPECT_EQ(StepBlockWidth(none, 7), 7);
  EXPECT_EQ(StepBlockWidth(none, 3), 6);
  EXPECT_EQ(StepBlockWidth(step, 7), 42);
}

TEST(TimelineTracks, ClickingAStepSeeksToItsStart) {
  const Animation animation = StepsOf({6, 4, 5}, LoopMode::Loop);
  EXPECT_DOUBLE_EQ(StepClickClock(animation, 2, 50), 0.2);
  EXPECT_DOUBLE_EQ(StepClickClock(animation, 0, 50), 0.0);
  // The stored durations count, a 0 too.
  EXPECT_DOUBLE_EQ(StepClickClock(StepsOf({0, 6}, LoopMode::Loop), 1, 50), 0.0);
}

TEST(TimelineTracks, PlayheadSitsInTheShownStep) {
  const Animation animation = StepsOf({6, 6}, LoopMode::Loop);
  // Frame 8: two frames into the second block, which starts at 42.
  const TimelinePlayback p = TimelinePlaybackAt(animation, 50, 8.0 / 50 + 1e-9);
  // The view's left edge at 100, plus the first block of 6 x 7 pixels, plus two frames of 7 into
  // the second, makes 156.
  EXPECT_FLOAT_EQ(PlayheadX(animation, p, 100, 7), 100 + 42 + 14);
}

TEST(TimelineTracks, MovingAStepLandsItAfterOrBeforeTheTarget) {
  struct Case {
    int32_t from, to;
    std::vector<int32_t> order;  // cels after the move; unchanged when it is refused
    bool moved;
  };
  // In both directions the moved step ends up at index `to`: going right it lands after the
  // target, going left before it. Refused moves are a step onto itself, a start past the four
  // steps and a target below 0, and they must leave the order alone.
  const Case cases[] = {
      {0, 2, {1, 2, 0, 3}, true}, {3, 1, {0, 3, 1, 2}, true}, {0, 3, {1, 2, 3, 0}, true},
      {2, 2, {0, 1, 2, 3}, false}, {4, 0, {0, 1, 2, 3}, false}, {0, -1, {0, 1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " onto " + std::to_string(c.to));
    // Built anew for each case, because MoveAnimationStep reorders the vector it is given.
    std::vector<AnimationStep> steps = StepsOf({6, 6, 6, 6}, LoopMode::Loop).steps;
    EXPECT_EQ(MoveAnimationStep(steps, c.from, c.to), c.moved);
    std::vector<int32_t> order;
    for (const AnimationStep& s : steps) order.push_back(s.cel);
    EXPECT_EQ(order, c.order);
  }
}

TEST(TimelineTracks, DragArithmeticRoundsHalvesAwayFromZeroAndClamps) {
  // The width from the block's start at 100 is divided by 7 pixels a frame. 17.5 is exactly 2.5
  // frames and goes up to 3, while 17.4 stays at 2. The result is held between 1 and 9999, the
  // same range the sprite.step_set command accepts.
  EXPECT_EQ(DurationFromEdge(100 + 17.5f, 100, 7), 3);   // 2.5 frames
  EXPECT_EQ(DurationFromEdge(100 + 17.4f, 100, 7), 2);
  EXPECT_EQ(DurationFromEdge(60, 100, 7), 1);            // left past the start
  EXPECT_EQ(DurationFromEdge(1e7f, 100, 7), 9999);
  // Screen pixels divided by the zoom. Rounding halves away from zero makes a drag to the left
  // mirror one to the right: 1.5 gives 2 and -1.5 gives -2.
  EXPECT_EQ(PieceDragPixels(6, 4), 2);   // 1.5
  EXPECT_EQ(PieceDragPixels(-6, 4), -2);
  EXPECT_EQ(PieceDragPixels(5, 4), 1);
  EXPECT_EQ(PieceDragPixels(-1.9f, 4), 0);
}

// A picture whose one sprite has three cels, a pose of two pieces and an
// animation "Walk" of two steps, the second showing the pose.
struct TimelineEdits : ::testing::Test, testing::HeadlessApp {
  TimelineEdits() : HeadlessApp(testing::NoSettingsNoCanvas()) {}  // the menus run commands
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::BlankPicture(64, 32);
    Sprite& hero = picture->sprites.AddSprite();
    hero.cels = {Cel{}, Cel{}, Cel{}};
    hero.AddPose().pieces = {PosePiece{0, -8, -16}, PosePiece{1, -8, 0}};
    // A sprite made by AddSprite already holds an animation, so this one is renamed and filled,
    // and no second one is added.
    Animation& walk = hero.animations[0];
    walk.name = "Walk";
    walk.steps = {AnimationStep{}, AnimationStep{}};
    // An index into the sprite's poses. At -1 the step shows its cel, which is how the first step
    // is left.
    walk.steps[1].pose = 0;
    Open(std::move(picture));
    // Piece drags are refused while the animation plays, so the tests begin paused.
    app.sprites->edits.playing = false;
  }
  // Looked up in the document at each call, so the tests don't hold a reference to a sprite across
  // an edit or an undo.
  Sprite& hero() { return doc().sprites.sprites[0]; }
  Animation& walk() { return hero().animations[0]; }
};

TEST_F(TimelineEdits, EachEditIsOneStepWithItsLabel) {
  SetTimelineLoopMode(app, 0, LoopMode::PingPong);
  EXPECT_EQ(walk().loop, LoopMode::PingPong);
  SetTimelineLoopMode(app, 0, LoopMode::PingPong);  // no change, no step
  SetTimelineFrameRate(app, 50);                     // already 50
  SetTimelineFrameRate(app, 60);
  EXPECT_EQ(doc().sprites.frameRate, 60);

  app.sprites->edits.chosenCel = 2;
  AddTimelineStep(app);
  // An ASSERT, since the next lines index the new step and must not run if it isn't there.
  ASSERT_EQ(walk().steps.size(), 3u);
  EXPECT_EQ(walk().steps[2].cel, 2);
  EXPECT_EQ(walk().steps[2].frames, 6);
  EXPECT_EQ(app.sprites->edits.chosenStep, 2);

  app.sprites->edits.chosenStep = 1;
  // Put into the document by hand, so it makes no undo step. It gives the duplicate something to
  // copy and ClearTimelineStepMoves something to clear.
  walk().steps[1].moves = {PieceMove{0, 1, 1}};
  DuplicateTimelineStep(app);
  ASSERT_EQ(walk().steps.size(), 4u);
  EXPECT_EQ(walk().steps[2].pose, 0);
  EXPECT_EQ(app.sprites->edits.chosenStep, 2);
  ClearTimelineStepMoves(app);
  // Step 2 is the copy and step 1 the one it came from. Clearing the copy must leave the source's
  // move in place, which shows the two share nothing.
  EXPECT_TRUE(walk().steps[2].moves.empty());
  EXPECT_EQ(walk().steps[1].moves.size(), 1u);
  ShowCelInTimelineStep(app);
  EXPECT_EQ(walk().steps[2].pose, -1);
  ShowPoseInTimelineStep(app, 0);
  EXPECT_EQ(walk().steps[2].pose, 0);
  DeleteTimelineStep(app);
  EXPECT_EQ(walk().steps.size(), 3u);
  // The deleted step was number 2 of four, and the choice goes to the step before it.
  EXPECT_EQ(app.sprites->edits.chosenStep, 1);
  // The steps are now cel 0, the pose and cel 2. Moving the first onto index 2 gives the pose, cel
  // 2, cel 0, and the choice goes along with the moved step.
  DropTimelineStep(app, 0, 2);
  EXPECT_EQ(walk().steps[2].cel, 0);
  EXPECT_EQ(walk().steps[0].pose, 0);
  EXPECT_EQ(app.sprites->edits.chosenStep, 2);
  DropTimelineStep(app, 1, 1);  // onto itself: nothing
  DropTimelineStep(app, 0, 5);  // past the steps: nothing

  // Nine labels for nine real changes. The repeated loop mode, the unchanged frame rate and the
  // two refused drops have none, so an edit without effect must not leave an undo step.
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Loop mode", "Frame rate", "Add step", "Duplicate step",
                                                    "Clear piece moves", "Show cel", "Show pose", "Delete step",
                                                    "Move step"}));
  // Undo returns false once nothing is left to take back, which ends the loop. What remains must
  // be the animation as SetUp made it.
  while (undo().Undo()) {
  }
  EXPECT_EQ(walk().steps.size(), 2u);
  EXPECT_EQ(walk().loop, LoopMode::Loop);
  EXPECT_EQ(doc().sprites.frameRate, 50);
}

TEST_F(TimelineEdits, AnimationsAreAddedNamedByCountAndDeletedKeepingAChoice) {
  // Called on the document directly, so it adds no undo label; the list at the end has one "New
  // animation", from the call below.
  hero().AddAnimation();  // "Animation 2"
  NewTimelineAnimation(app);
  ASSERT_EQ(hero().animations.size(), 3u);
  EXPECT_EQ(hero().animations[2].name, "Animation 3");
  EXPECT_EQ(app.sprites->edits.chosenAnimation, 2);
  EXPECT_EQ(app.sprites->edits.chosenStep, 0);

  // Deleting the chosen animation 0 keeps 0 chosen: the next one moves up.
  app.sprites->edits.chosenAnimation = 0;
  DeleteTimelineAnimation(app);
  EXPECT_EQ(app.sprites->edits.chosenAnimation, 0);
  EXPECT_EQ(hero().animations[0].name, "Animation 2");
  // Two animations are left, and the last of them is chosen. No later one can move into its place,
  // so the choice has to drop to 0.
  app.sprites->edits.chosenAnimation = 1;
  DeleteTimelineAnimation(app);
  EXPECT_EQ(app.sprites->edits.chosenAnimation, 0);
  DeleteTimelineAnimation(app);  // the last one stays
  EXPECT_EQ(hero().animations.size(), 1u);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New animation", "Delete animation", "Delete animation"}));
}

TEST_F(TimelineEdits, ClickingAStepChoosesItPausesAndSeeks) {
  walk().steps[0].frames = 6;
  walk().steps[1].frames = 4;
  walk().steps.push_back(AnimationStep{});
  app.sprites->edits.playing = true;
  // The third step starts after 6 + 4 frames, which at the picture's rate of 50 is 0.2 s.
  ClickTimelineStep(app, 0, 2);
  EXPECT_FALSE(app.sprites->edits.playing);
  EXPECT_EQ(app.sprites->edits.chosenStep, 2);
  EXPECT_DOUBLE_EQ(app.sprites->edits.playTime, 0.2);
  // Choosing an animation goes back to its start, even when it is the one already chosen, and does
  // not set it playing again.
  ChooseTimelineAnimation(app, 0);
  EXPECT_EQ(app.sprites->edits.chosenStep, 0);
  EXPECT_EQ(app.sprites->edits.playTime, 0);
  EXPECT_FALSE(app.sprites->edits.playing);
  // What is chosen and where the clock stands are not part of the document, so clicking about
  // leaves nothing to undo.
  EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(TimelineEdits, PieceDragStartsOnlyPausedAndOnAPiece) {
  app.sprites->edits.playing = true;
  EXPECT_FALSE(StartPieceDrag(app, 1, 0, 10, 10));
  app.sprites->edits.playing = false;
  EXPECT_FALSE(StartPieceDrag(app, 1, -1, 10, 10));  // empty stage
  EXPECT_FALSE(StartPieceDrag(app, 0, 0, 10, 10));   // a step showing a cel
  // A refused start must not leave a piece marked as dragged.
  EXPECT_EQ(app.picture->timeline.draggedPiece, -1);
  EXPECT_TRUE(StartPieceDrag(app, 1, 1, 10, 10));
  EXPECT_EQ(app.picture->timeline.draggedPiece, 1);
}

TEST_F(TimelineEdits, DragInThisStepOnlyEditsOneMoveEntry) {
  app.picture->timeline.dragThisStepOnly = true;
  ASSERT_TRUE(StartPieceDrag(app, 1, 1, 10, 10));
  // The distance is measured from where the drag began, not from the last call: 4 pixels at zoom 4
  // is a move of 1, then 8 pixels is 2. Adding the calls up would give 3.
  MovePieceDrag(app, 14, 10, 4);
  MovePieceDrag(app, 18, 10, 4);  // 8 screen pixels at zoom 4
  EndPieceDrag(app);
  ASSERT_TRUE(StartPieceDrag(app, 1, 1, 50, 50));
  MovePieceDrag(app, 54, 54, 4);
  EndPieceDrag(app);
  ASSERT_EQ(walk().steps[1].moves.size(), 1u);
  // The second drag builds on the first in the same entry: 2 + 1 across and 0 + 1 down. A second
  // entry for piece 1 would fail the size check above.
  EXPECT_EQ(walk().steps[1].moves[0], (PieceMove{1, 3, 1}));
  EXPECT_EQ(hero().poses[0].pieces[1], (PosePiece{1, -8, 0}));
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move piece in this step", "Move piece in this step"}));

  // Off: the pose's piece moves, for every step that shows the pose.
  app.picture->timeline.dragThisStepOnly = false;
  walk().steps[0].pose = 0;
  ASSERT_TRUE(StartPieceDrag(app, 1, 0, 0, 0));
  // -8 and 4 screen pixels at zoom 4 are -2 and 1, which takes the piece from (-8, -16) to (-10,
  // -15).
  MovePieceDrag(app, -8, 4, 4);
  EndPieceDrag(app);
  EXPECT_EQ(hero().poses[0].pieces[0], (PosePiece{0, -10, -15}));
  // Step 0 was never dragged, but it shows the same pose, so the piece has moved there as well.
  EXPECT_EQ(StepPieces(hero(), walk().steps[0])[0].x, -10);
  EXPECT_EQ(LastLabel(), "Move piece");
  undo().Undo();
  EXPECT_EQ(hero().poses[0].pieces[0], (PosePiece{0, -8, -16}));
}

TEST_F(TimelineEdits, DragsMakeOneStepOnlyWhenSomethingMoved) {
  ASSERT_TRUE(StartPieceDrag(app, 1, 0, 10, 10));
  MovePieceDrag(app, 30, 10, 4);
  MovePieceDrag(app, 10, 10, 4);  // and back
  EndPieceDrag(app);
  // The release compares the sprites with the snapshot from the start of the drag. A piece brought
  // back to its place has changed nothing, however far it went in between.
  EXPECT_TRUE(UndoLabels().empty());

  ASSERT_TRUE(StartPieceDrag(app, 1, 0, 10, 10));
  // Twenty mouse moves make twenty small changes to the pose, and still a single undo step on
  // release.
  for (float x = 11; x <= 30; ++x) MovePieceDrag(app, x, 10, 1);
  EndPieceDrag(app);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move piece"}));

  // The right edge: the duration follows the mouse, one step on release.
  StartEdgeDrag(app);
  // 70 pixels at 7 a frame is 10 frames, written to the step at once, before the release. The
  // later 12 pixels are about 1.7 frames, which rounds to 2.
  MoveEdgeDrag(app, 0, 0, 100 + 70, 100, 7);
  EXPECT_EQ(walk().steps[0].frames, 10);
  MoveEdgeDrag(app, 0, 0, 100 + 12, 100, 7);
  EndEdgeDrag(app);
  EXPECT_EQ(walk().steps[0].frames, 2);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move piece", "Change duration"}));
  undo().Undo();
  // Back to the 6 frames from before the drag, not to the 10 it passed through.
  EXPECT_EQ(walk().steps[0].frames, 6);
  StartEdgeDrag(app);
  MoveEdgeDrag(app, 0, 0, 100 + 42, 100, 7);  // 6 frames, as it was
  EndEdgeDrag(app);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move piece"}));
}

TEST_F(TimelineEdits, WindowMenuItemTogglesTheTimeline) {
  // The menus are built again at each call, since an entry's tick is a value taken when the menu
  // is made. The tick is compared before the action flips the flag, and the failure is reached
  // only if no entry matches.
  auto toggle = [this] {
    for (const Menu& menu : MainMenus(app))
      for (const MenuEntry& entry : menu.entries)
        if (menu.name == "Window" && entry.label == "Sprite timeline") {
          EXPECT_EQ(entry.ticked, app.picture->timeline.open);
          entry.action(app);
          return;
        }
    ADD_FAILURE() << "no Window > Sprite timeline";
  };
  toggle();
  EXPECT_TRUE(app.picture->timeline.open);
  toggle();
  EXPECT_FALSE(app.picture->timeline.open);
}

}  // namespace
}  // namespace qrl
