// Frame operations, their undo steps and playback on the App without a window.
#include <gtest/gtest.h>

#include <functional>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Everything the frame steps touch: frame order, durations, own palettes,
// the current frame, and each frame's pixels.
struct Frames {
  // The lists run in parallel: entry i of each describes the frame at position i.
  std::vector<int32_t> ids, durations;
  std::vector<bool> ownPalette;
  int32_t current = 0;
  std::vector<std::vector<uint8_t>> pixels;
  // Compares all the members, so an undo that restores the order but not the pixels still fails.
  // Palette colours are not held here; the own-palette test compares them separately.
  bool operator==(const Frames&) const = default;
};

// Flattens the frames by index from a const document, so taking a snapshot doesn't change which
// frame is current.
Frames Look(const Document& d) {
  Frames f;
  for (int32_t i = 0; i < d.FrameCount(); ++i) {
    f.ids.push_back(d.frames[size_t(i)].id);
    f.durations.push_back(d.frames[size_t(i)].duration);
    f.ownPalette.push_back(d.frames[size_t(i)].hasPalette);
    f.pixels.push_back(d.FlattenFrame(i, d.VisibleLayerMask()));
  }
  f.current = d.currentFrame;
  return f;
}

struct FramesFixture : testing::HeadlessApp {
  // A picture of `frames` frames (ids 1, 2, ...), frame i's pixel i set to
  // colour i + 1 so that each frame's pixels tell it apart; frame 0 current.
  explicit FramesFixture(int32_t frames = 4) : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(8, 4, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {9, 9, 9}}));
    Document& d = Doc();
    // Frames are added on the document itself, not through the commands, so the undo list is still
    // empty when a test starts.
    for (int32_t i = 1; i < frames; ++i) d.AddFrame(i, false);
    for (int32_t i = 0; i < frames; ++i) {
      d.SetCurrentFrame(i);
      // The layer's pixels are those of the current frame, so the frame must be made current
      // before its mark is written. Frame 2, for example, gets colour 3 at pixel 2.
      d.layers[0].pixels[size_t(i)] = uint8_t(i + 1);
    }
    d.SetCurrentFrame(0);
  }
  Document& Doc() { return doc(); }
  UndoStack& Undo() { return session->undo; }
  // Goes through the command line, with its own checks and messages; other tests call the module's
  // methods directly.
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
};

TEST(FrameOperations, EachChangeIsOneNamedStepThatUndoesAndRedoes) {
  struct Case {
    const char* what;
    int32_t start;  // current frame before
    std::function<void(FramesFixture&)> act;
    const char* label;  // empty: no step
    std::vector<int32_t> ids;
    int32_t current;
  };
  // An added frame takes the next unused id, 5, and sits after the current one. Deleting index 2
  // makes the frame before it current, while deleting the first leaves index 0 current. Moving
  // index 0 by 3 swaps the two end frames, giving 4, 2, 3, 1, rather than shifting those between.
  const Case cases[] = {
      {"add a copy", 1, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.add").ok); }, "New frame (copy)", {1, 2, 5, 3, 4}, 2},
      {"add blank", 3, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.add copy=false").ok); }, "New frame",
       {1, 2, 3, 4, 5}, 4},
      {"delete", 2, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.delete").ok); }, "Delete frame", {1, 2, 4}, 1},
      {"delete the first", 0, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.delete").ok); }, "Delete frame", {2, 3, 4},
       0},
      {"move later", 1, [](FramesFixture& f) { f.app.picture->CmdMoveFrame(1); }, "Move frame", {1, 3, 2, 4}, 2},
      {"move 0 by 3", 0, [](FramesFixture& f) { f.app.picture->CmdMoveFrame(3); }, "Move frame", {4, 2, 3, 1}, 3},
      {"duration", 1, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.duration ms=250").ok); }, "Frame timing",
       {1, 2, 3, 4}, 1},
      {"duration of all", 1, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.duration ms=250 all=true").ok); },
       "Timing of all frames", {1, 2, 3, 4}, 1},
      {"go", 1, [](FramesFixture& f) { EXPECT_TRUE(f.Run("frame.go index=3").ok); }, "", {1, 2, 3, 4}, 3},
      {"move the last later", 3, [](FramesFixture& f) { f.app.picture->CmdMoveFrame(1); }, "", {1, 2, 3, 4}, 3},
      {"move the first earlier", 0, [](FramesFixture& f) { f.app.picture->CmdMoveFrame(-1); }, "", {1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramesFixture f;
    f.Doc().SetCurrentFrame(c.start);
    // Taken after the start frame is set, so undo must also bring back which frame was current.
    const Frames before = Look(f.Doc());
    c.act(f);
    const Frames after = Look(f.Doc());
    EXPECT_EQ(after.ids, c.ids);
    EXPECT_EQ(after.current, c.current);
    // Going to a frame and moves past either end must leave the undo list empty; there is nothing
    // to undo, so the rest is skipped.
    if (!*c.label) {
      EXPECT_TRUE(f.Undo().UndoList().empty());
      continue;
    }
    ASSERT_EQ(f.Undo().UndoList().size(), 1u);
    EXPECT_EQ(f.Undo().UndoList()[0].label, c.label);
    ASSERT_TRUE(f.Undo().Undo());
    // Undo must give the full earlier state and redo the full later one, not merely the right
    // order.
    EXPECT_EQ(Look(f.Doc()), before);
    ASSERT_TRUE(f.Undo().Redo());
    EXPECT_EQ(Look(f.Doc()), after);
  }
}

TEST(FrameOperations, StepsFindTheirFrameByIdAfterOtherFramesMoved) {
  FramesFixture f;
  f.Doc().SetCurrentFrame(2);
  f.app.picture->CmdDeleteFrame();                   // frame 3 out
  // Makes another frame current than the one deleted, so the two steps work at different positions
  // and the first undo can't lean on the second's.
  f.Doc().SetCurrentFrame(0);
  f.app.picture->CmdAddFrame(false);                 // frame 5 at index 1
  // Without frame 3 the order is 1, 2, 4, and the new frame goes in after frame 1. It gets id 5:
  // the id of the deleted frame is not used again.
  ASSERT_EQ(Look(f.Doc()).ids, (std::vector<int32_t>{1, 5, 2, 4}));
  ASSERT_TRUE(f.Undo().Undo());     // frame 5 out again, by its id
  ASSERT_TRUE(f.Undo().Undo());     // frame 3 back at index 2, current
  EXPECT_EQ(Look(f.Doc()).ids, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(f.Doc().currentFrame, 2);
  // The fixture marked frame 3, at index 2, with colour 3 at pixel 2.
  EXPECT_EQ(f.Doc().layers[0].pixels[2], 3) << "the deleted frame's pixels came back";
}

TEST(FrameOperations, TypedDigitsOfOneFrameAreOneTimingStep) {
  FramesFixture f(8);
  f.Doc().SetCurrentFrame(6);
  ASSERT_EQ(f.Doc().frames[6].id, 7);
  // The times set are 10 (1 is clamped), 15 and 150. All three are real changes, so only the
  // shared merge key keeps them to one step.
  for (const char* digits : {"1", "15", "150"}) f.app.picture->CmdSetFrameDuration(std::stoi(digits), false);
  ASSERT_EQ(f.Undo().UndoList().size(), 1u);
  EXPECT_EQ(f.Undo().UndoList()[0].label, "Frame timing");
  // The frame is at index 6 but has id 7, which shows that the key is made from the id.
  EXPECT_EQ(f.Undo().UndoList()[0].mergeKey, "frame-time-7");
  EXPECT_EQ(f.Doc().frames[6].duration, 150);
  ASSERT_TRUE(f.Undo().Undo());
  // One undo skips 10 and 15 and returns to the 100 ms the frame began with.
  EXPECT_EQ(f.Doc().frames[6].duration, 100);
  ASSERT_TRUE(f.Undo().Redo());
  // Another frame's timing starts a step of its own; so does each "All frames".
  f.Doc().SetCurrentFrame(2);
  f.app.picture->CmdSetFrameDuration(40, false);
  // Frame 3 has 40 ms already, but the other frames don't, so this is still a change and a step.
  f.app.picture->CmdSetFrameDuration(40, true);
  f.app.picture->CmdSetFrameDuration(40, true);  // every frame has it already: no step
  f.app.picture->CmdSetFrameDuration(90, true);
  std::vector<std::string> labels;
  for (const auto& r : f.Undo().UndoList()) labels.push_back(r.label);
  // The first label is the three typed times merged, the second is frame 3 alone, and the last two
  // are 40 and 90 for all. Those two follow each other unmerged because the timing of all frames
  // is pushed with an empty key.
  EXPECT_EQ(labels, (std::vector<std::string>{"Frame timing", "Frame timing", "Timing of all frames",
                                              "Timing of all frames"}));
}

TEST(FrameOperations, DurationsAreClampedAndAnUnchangedOneAddsNoStep) {
  const struct {
    // The 100 row is the time a new frame already has, so nothing changes and no step is expected;
    // 5 and 0 both end at the lower limit of 10.
    int ms, want;
    size_t steps;
  } cases[] = {{5, 10, 1}, {70000, 60000, 1}, {100, 100, 0}, {0, 10, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    FramesFixture f;
    f.app.picture->CmdSetFrameDuration(c.ms, false);
    EXPECT_EQ(f.Doc().frames[0].duration, c.want);
    EXPECT_EQ(f.Undo().UndoList().size(), c.steps);
  }
}

TEST(FrameOperations, GoingWrapsRoundAndCommandsRefuseWithTheirSentences) {
  // Steps longer than the picture wrap too: 9 from frame 1 of 4 is one step on, to frame 2, and -6
  // from frame 2 is two steps back, to frame 0. A single frame stays where it is.
  const struct {
    int32_t frames, start, step, want;
  } cases[] = {{4, 0, -1, 3}, {4, 1, 9, 2}, {4, 3, 1, 0}, {1, 0, 1, 0}, {4, 2, -6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + " from " + std::to_string(c.start));
    FramesFixture f(c.frames);
    f.Doc().SetCurrentFrame(c.start);
    f.app.picture->GoToFrame(c.step);
    EXPECT_EQ(f.Doc().currentFrame, c.want);
  }
  FramesFixture f;
  // Indexes count from 0, so 3 is the last of four frames. The command refuses 4 where GoToFrame
  // would wrap round.
  const cmd::Result far = f.Run("frame.go index=4");
  EXPECT_FALSE(far.ok);
  EXPECT_EQ(far.message, "The picture has 4 frames.");
  FramesFixture one(1);
  const cmd::Result last = one.Run("frame.delete");
  EXPECT_FALSE(last.ok);
  EXPECT_EQ(last.message, "A picture always keeps at least one frame.");
  // The method called directly has its own guard and its own sentence, put in the status line
  // instead of a result.
  one.app.picture->CmdDeleteFrame();
  EXPECT_EQ(one.app.shell.status.text, "An image always has at least one frame.");
  EXPECT_TRUE(one.Undo().UndoList().empty());
}

TEST(FrameOperations, NothingChangesWhileAStrokeIsHeldOrOnATileMap) {
  FramesFixture f;
  const Frames before = Look(f.Doc());
  // Set by hand in place of a real stroke. One comparison after the six calls is enough, since any
  // one of them taking effect would alter the snapshot or the undo list.
  f.app.strokes->tools.strokeActive = true;
  f.app.picture->CmdAddFrame(true);
  f.app.picture->CmdDeleteFrame();
  f.app.picture->CmdMoveFrame(1);
  f.app.picture->GoToFrame(1);
  f.app.picture->CmdSetFrameDuration(300, true);
  f.app.picture->CmdSetOwnPalette(true);
  EXPECT_EQ(Look(f.Doc()), before);
  EXPECT_TRUE(f.Undo().UndoList().empty());
  // The stroke is ended first, so that what follows tests the tile map alone.
  f.app.strokes->tools.strokeActive = false;
  f.session->SetKind(MapContent());
  f.app.picture->CmdAddFrame(true);
  f.app.picture->GoToFrame(1);
  EXPECT_EQ(f.session->document, nullptr);  // a map holds no frames to add to
}

TEST(FrameOperations, AnOwnPaletteOnAndOffIsTwoStepsThatUndoExactly) {
  FramesFixture f;
  Document& d = f.Doc();
  // A full copy of the document, because the snapshot from Look lacks the palette colours and the
  // stashed ones compared at the end.
  const Document start = d;
  f.app.picture->CmdSetOwnPalette(true);
  EXPECT_EQ(f.app.shell.status.text, "This frame's colours are its own now: changing them leaves the other frames alone.");
  // Set on the document directly, so it adds no undo step of its own; the count of two below
  // relies on that.
  d.SetPaletteColour(0, 2, {1, 2, 3});  // this frame's own green
  // A copy of it keeps its own colours.
  f.app.picture->CmdAddFrame(true);
  EXPECT_TRUE(d.frames[1].hasPalette);
  EXPECT_EQ(d.palettes[0].colours[2], (Rgb{1, 2, 3}));
  // Takes the copy out again, so the next call acts on the first frame and not on its copy.
  ASSERT_TRUE(f.Undo().Undo());
  f.app.picture->CmdSetOwnPalette(false);
  EXPECT_EQ(f.app.shell.status.text, "This frame uses the shared palette again.");
  EXPECT_EQ(d.palettes[0].colours[2], (Rgb{0, 255, 0})) << "the shared colours came back";
  ASSERT_EQ(f.Undo().UndoList().size(), 2u);
  EXPECT_EQ(f.Undo().UndoList()[0].label, "Own palette for this frame");
  EXPECT_EQ(f.Undo().UndoList()[1].label, "Shared palette for this frame");
  ASSERT_TRUE(f.Undo().Undo());
  ASSERT_TRUE(f.Undo().Undo());
  // Three comparisons are needed: the frames and their flags, the colours in use, and the stash,
  // which must be as it was before the first switch.
  EXPECT_EQ(Look(d), Look(start));
  EXPECT_EQ(d.palettes[0].colours, start.palettes[0].colours);
  EXPECT_EQ(d.stashedMainColours, start.stashedMainColours);
}

// The Frames window's checkbox runs frame.own_palette: the same two steps
// and status lines, and it is recorded.
TEST(FrameOperations, TheOwnPaletteLineSwitchesItAsTheCheckboxDoes) {
  FramesFixture f;
  Document& d = f.Doc();
  EXPECT_TRUE(f.app.commands.registry.Find("frame.own_palette")->record);
  // Without an argument the command switches the own palette on; switching it off takes on=false.
  ASSERT_TRUE(f.app.RunCommandLine("frame.own_palette").ok);
  EXPECT_TRUE(d.frames[size_t(d.currentFrame)].hasPalette);
  EXPECT_EQ(f.app.shell.status.text, "This frame's colours are its own now: changing them leaves the other frames alone.");
  ASSERT_TRUE(f.app.RunCommandLine("frame.own_palette on=false").ok);
  EXPECT_FALSE(d.frames[size_t(d.currentFrame)].hasPalette);
  EXPECT_EQ(f.app.shell.status.text, "This frame uses the shared palette again.");
  ASSERT_EQ(f.Undo().UndoList().size(), 2u);
  EXPECT_EQ(f.Undo().UndoList()[1].label, "Shared palette for this frame");
}

TEST(Playback, SixteenMillisecondTicksShowAHundredMillisecondFrameAtTheSeventh) {
  FramesFixture f(3);
  f.app.picture->TogglePlayback();
  EXPECT_EQ(f.app.shell.status.text, "Playing. Press 4 (or Stop) to stop.");
  double now = 1000;
  // It only gives the later ticks a time to count from.
  f.app.picture->playback.Tick(f.app, now);  // the first tick after a start moves nothing
  for (int tick = 1; tick <= 7; ++tick) {
    now += 16;
    f.app.picture->playback.Tick(f.app, now);
    // Six ticks make 96 ms, short of the frame's 100; the seventh makes 112 and moves on.
    EXPECT_EQ(f.Doc().currentFrame, tick < 7 ? 0 : 1) << "tick " << tick;
  }
  // The 12 ms beyond 100 are carried into the next frame, so late ticks don't slow the animation
  // down.
  EXPECT_DOUBLE_EQ(f.app.picture->playback.elapsed, 12);
  // The second frame also lasts 100 ms: 100 - 12 leaves 88 at the last tick, and 58 when asked 30
  // ms later.
  EXPECT_EQ(f.app.picture->PlaybackDueMs(now), 88);
  EXPECT_EQ(f.app.picture->PlaybackDueMs(now + 30), 58);
  f.app.picture->TogglePlayback();
  EXPECT_EQ(f.app.shell.status.text, "Stopped.");
  // -1 tells a stopped playback from a frame that is due now, which gives 0.
  EXPECT_EQ(f.app.picture->PlaybackDueMs(now), -1);
  FramesFixture one(1);
  // With one frame there is nothing to step to, so playback must not start and the status line
  // says what is needed.
  one.app.picture->TogglePlayback();
  EXPECT_FALSE(one.app.picture->playback.playing);
  EXPECT_EQ(one.app.shell.status.text, "Add frames to play an animation (Frames panel, or the + buttons).");
}

}  // namespace
}  // namespace qrl
