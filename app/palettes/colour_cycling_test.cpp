// The Colour cycling window's edits on an App without a window: each one
// palette undo step with its label, and the play controls' clock.
#include "app/palettes/colour_cycling.h"
#include "app/palettes/palette_module.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Each test starts with one 8 by 8 picture of 16 colours already open, so session and view are set
// before the test body runs.
struct Cycling : ::testing::Test, testing::HeadlessApp {
  void SetUp() override {
    ASSERT_TRUE(started);
    auto d = testing::BlankPicture(8, 8, 16);
    // Each slot's colour tells its number, so a test can see where a copied colour came from: slot
    // 3 is {48, 3, 9}. The highest red, 15 * 16 = 240, still fits a byte.
    for (int i = 0; i < 16; ++i) d->palettes[0].colours[size_t(i)] = {uint8_t(i * 16), uint8_t(i), 9};
    Open(std::move(d));
  }
  Palette& palette() { return session->Head().palettes[0]; }
  std::vector<std::string> Labels() const { return UndoLabels(); }
};

TEST_F(Cycling, EveryEditIsOneStepWithItsLabel) {
  app.strokes->tools.leftColour = 3;
  app.strokes->tools.rightColour = 3;
  // Equal ends give a hint in the status line, but the range is added all the same. It becomes
  // cycles[0], which is why the next add is checked at cycles[1].
  EXPECT_TRUE(app.palettes->AddCycleStep(*session, 0, NewCycleKind::Range));
  EXPECT_EQ(app.shell.status.text, "Pick different left and right colours to set the ends of the range.");
  app.strokes->tools.rightColour = 40;  // clamped to the palette
  EXPECT_TRUE(app.palettes->AddCycleStep(*session, 0, NewCycleKind::Range));
  EXPECT_EQ(palette().cycles[1].lastSlot, 15);
  EXPECT_TRUE(app.palettes->AddCycleStep(*session, 0, NewCycleKind::ChosenSlots));
  EXPECT_TRUE(app.palettes->AddCycleStep(*session, 0, NewCycleKind::ColourList));
  // The new list holds the left slot's colour and then white. The right colour plays no part: its
  // clamped slot, 15, would be {240, 15, 9}.
  EXPECT_EQ(palette().cycles[3].colours, (std::vector<Rgb>{{48, 3, 9}, {255, 255, 255}}));

  // A name typed letter by letter is one step; a release starts another.
  CycleRange named = palette().cycles[0];
  // Four calls leave one undo step. The three "Edit colour cycle" labels below are this run,
  // "Lava!" after EndMerging, and the bounce on range 1.
  for (const char* name : {"L", "La", "Lav", "Lava"}) {
    named.name = name;
    EXPECT_TRUE(EditCycleStep(*session, 0, 0, named));
  }
  session->undo.EndMerging();
  named.name = "Lava!";
  EXPECT_TRUE(EditCycleStep(*session, 0, 0, named));
  // Another range's edit has another key.
  CycleRange other = palette().cycles[1];
  other.bounce = true;
  EXPECT_TRUE(EditCycleStep(*session, 0, 1, other));
  EXPECT_FALSE(EditCycleStep(*session, 0, 9, other));  // a range that is gone
  EXPECT_TRUE(RemoveCycleStep(*session, 0, 2));
  // By 0.3 seconds the cycle has moved on, so the bake has colours to write and makes a step.
  view->cycleClock = 0.3;
  EXPECT_TRUE(app.palettes->BakeColourCyclingStep(*view, 0));
  EXPECT_EQ(view->cycleClock, 0.0);
  EXPECT_EQ(app.shell.status.text, "The palette now holds the colours as they are at this point in the cycle.");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Add colour cycle", "Add colour cycle", "Add colour cycle",
                                                "Add colour cycle", "Edit colour cycle", "Edit colour cycle",
                                                "Edit colour cycle", "Remove colour cycle",
                                                "Bake colour cycling"}));
  EXPECT_EQ(palette().cycles.size(), 3u);
  EXPECT_EQ(palette().cycles[0].name, "Lava!");
  // These two take back the bake and then the removal, so the fourth range returns.
  ASSERT_TRUE(session->undo.Undo());
  ASSERT_TRUE(session->undo.Undo());
  EXPECT_EQ(palette().cycles.size(), 4u);
}

TEST_F(Cycling, TogglePlaysAndPausesWithAHintWhenNothingCycles) {
  app.palettes->ToggleColourCycling();
  // Playing starts even with no ranges; the hint is only a message.
  EXPECT_TRUE(view->cycling);
  EXPECT_EQ(app.shell.status.text, "This palette has no cycle ranges yet. Add one in the Palette panel.");
  app.palettes->ToggleColourCycling();
  EXPECT_FALSE(view->cycling);
  app.workspace.activeView = nullptr;
  app.palettes->ToggleColourCycling();  // no view: nothing
  EXPECT_FALSE(view->cycling);
}

TEST_F(Cycling, BakeWithNothingMovingOnlyResetsTheClock) {
  CycleRange off;
  off.firstSlot = 2;
  off.lastSlot = 6;
  off.enabled = false;
  // Set directly and not through an edit step, so the undo list stays empty unless the bake adds
  // to it.
  palette().cycles = {off};
  view->cycleClock = 2.5;
  EXPECT_FALSE(app.palettes->BakeColourCyclingStep(*view, 0));
  EXPECT_EQ(view->cycleClock, 0.0);
  EXPECT_TRUE(session->undo.UndoList().empty());
}

// One step lasts 1 / the highest rate. From a clock of 1.0, rates 4 and 10 give 1 + 1/10, a single
// 4 gives 1 + 1/4, and no ranges leave the clock where it was.
TEST_F(Cycling, StepMovesOnOneStepOfTheFastestRange) {
  struct Case {
    const char* name;
    std::vector<float> rates;  // ranges of slots 0..3 at these step rates
    double clockAfter;
  } cases[] = {{"none", {}, 1.0}, {"4 and 10 a second", {4, 10}, 1.1}, {"one at 4", {4}, 1.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    palette().cycles.clear();
    for (float rate : c.rates) {
      CycleRange r;
      r.lastSlot = 3;
      r.stepsPerSecond = rate;
      palette().cycles.push_back(r);
    }
    // Set to playing each time, so the check below shows that stepping pauses the cycle, even when
    // there is no range.
    view->cycling = true;
    view->cycleClock = 1.0;
    StepColourCycling(*view, palette());
    EXPECT_FALSE(view->cycling);
    EXPECT_NEAR(view->cycleClock, c.clockAfter, 1e-9);
  }
}

TEST(CycleRangeEditor, KindAndTimingSwitches) {
  CycleRange r;
  r.firstSlot = 8;
  r.lastSlot = 5;
  // The ends are given backwards, 8 to 5, yet the slots come out in rising order.
  SetCycleKind(r, 1, 16, {});
  EXPECT_EQ(r.slots, (std::vector<uint8_t>{5, 6, 7, 8}));
  SetCycleKind(r, 0, 16, {});
  SetCycleKind(r, 1, 16, {});
  EXPECT_EQ(r.slots.size(), 4u);  // kept for later
  SetCycleKind(r, 2, 2, {{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(r.colours, (std::vector<Rgb>{{4, 5, 6}, {255, 255, 255}}));  // slot 8 clamped to 1

  CycleRange t;
  t.stepsPerSecond = 4;
  // The two timings convert at 50 frames a second: 50 / 4 = 12.5 becomes 13 whole frames. Going
  // back gives 50 / 13, about 3.85, and not the 4 it began with.
  EXPECT_TRUE(UseFramesPerStep(t));
  EXPECT_EQ(t.framesPerStep, 13);  // 12.5 rounded away from zero
  EXPECT_FALSE(UseFramesPerStep(t));
  EXPECT_TRUE(UseStepsASecond(t));
  EXPECT_NEAR(t.stepsPerSecond, 50.0 / 13.0, 1e-5);
  EXPECT_EQ(t.framesPerStep, 0);
  // 50 / 0.001 would be 50,000 frames a step; the count stops at 600.
  t.stepsPerSecond = 0.001f;
  UseFramesPerStep(t);
  EXPECT_EQ(t.framesPerStep, 600);
}

}  // namespace
}  // namespace qrl
