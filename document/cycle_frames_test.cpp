/*
 * Checks MakeCycleFrames on a small picture whose run of four reds cycles. The first test compares
 * each frame, pixel by pixel, with the colours MakeCycleSteps gives for that step; the second goes
 * through the refusals, the note about missing colours and a stop request. Both start from
 * Cycling() and swap in other cycles where they need them.
 */
#include "document/cycle_frames.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document/jobs.h"
#include "document/tests/test_pictures.h"
#include "machines/cycle_data.h"

namespace qrl {
namespace {

// Both ends belong to the cycle: slots 1 to 4 give four steps. The kind and the colour list keep
// their defaults until a test sets them.
CycleRange Slots(int32_t first, int32_t last, float stepsPerSecond) {
  CycleRange r;
  r.firstSlot = first;
  r.lastSlot = last;
  r.stepsPerSecond = stepsPerSecond;
  return r;
}

// Colour 0 see-through, 1..4 a run of reds that cycles, 5 a blue that stays.
std::unique_ptr<Document> Cycling() {
  auto d = testing::PalettePicture(4, 2, {{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {150, 0, 0}, {200, 0, 0}, {0, 0, 255}});
  // Uses each of the six colour numbers at least once, so see-through, cycled and still pixels are
  // all covered.
  d->layers[0].pixels = {1, 2, 3, 4, 5, 0, 1, 5};
  d->palettes[0].name = "Lava";
  d->palettes[0].cycles = {Slots(1, 4, 4)};
  return d;
}

TEST(MakeCycleFrames, OneFramePerStepWithThePaletteFixed) {
  auto d = Cycling();
  std::string notes, error;
  auto frames = MakeCycleFrames(*d, d->VisibleLayerMask(), 0, 50, notes, error);
  ASSERT_TRUE(frames) << error;
  EXPECT_TRUE(notes.empty()) << notes;
  ASSERT_EQ(frames->FrameCount(), 4);
  EXPECT_EQ(frames->palettes.size(), 1u);
  EXPECT_EQ(frames->palettes[0].name, "Lava");
  EXPECT_EQ(frames->palettes[0].colours, d->palettes[0].colours);
  // Left-over cycles would animate the frames a second time.
  EXPECT_TRUE(frames->palettes[0].cycles.empty());
  EXPECT_EQ(frames->layers[0].name, "Cycled");
  EXPECT_TRUE(frames->changed);
  // Each frame shows what the cycling showed at its step, in fixed colours.
  const CycleSteps steps = MakeCycleSteps(d->palettes[0], 50);
  const std::vector<uint8_t> flat = d->FlattenFrame(0, d->VisibleLayerMask());
  for (int32_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(frames->frames[size_t(f)].duration, std::lround(steps.stepFrames[size_t(f)] * 1000.0 / 50));
    const std::vector<uint32_t> shown = frames->FlattenFrameRgba(f, frames->VisibleLayerMask());
    const std::vector<uint8_t> numbers = frames->FlattenFrame(f, frames->VisibleLayerMask());
    for (size_t p = 0; p < flat.size(); ++p) {
      // A see-through pixel must keep its number, as its palette colour says nothing about what
      // shows.
      if (flat[p] == 0) {
        EXPECT_EQ(numbers[p], 0);
        continue;
      }
      // Colours are compared, not numbers: the cycle only moves reds that the palette holds, so
      // the match must be exact.
      EXPECT_EQ(frames->palettes[0].colours[numbers[p]], steps.stepPalettes[size_t(f)][flat[p]]) << p;
    }
    EXPECT_EQ(shown.size(), flat.size());
  }
  EXPECT_EQ(frames->currentFrame, 0);
}

TEST(MakeCycleFrames, NotesAndRefusals) {
  struct Case {
    const char* name;
    std::vector<CycleRange> cycles;
    const char* error;
  } cases[] = {
      {"nothing moves", {}, "This palette set has no colour cycling that changes anything."},
      {"too many steps",
       {[] {
         // The last entry wraps to red 0 but has green 128, so it still differs from the first,
         // and all 257 are distinct.
         CycleRange r = Slots(0, 0, 100);  // one slot of 257 own colours, one a frame
         r.kind = 2;
         for (int i = 0; i < 257; ++i) r.colours.push_back(Rgb{uint8_t(i), uint8_t(i / 2), 7});
         return r;
       }()},
       "The cycling has 257 different steps: too many frames (the most is 256)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Cycling();
    d->palettes[0].cycles = c.cycles;
    std::string notes, error;
    EXPECT_FALSE(MakeCycleFrames(*d, d->VisibleLayerMask(), 0, 100, notes, error));
    EXPECT_EQ(error, c.error);
  }
  // A hue shift's colours are not in the palette: the nearest stand in.
  auto d = Cycling();
  // Only the blue in slot 5 shifts, which leads to colours that the palette lacks.
  CycleRange hue = Slots(5, 5, 4);
  hue.kind = 3;
  d->palettes[0].cycles = {hue};
  std::string notes, error;
  ASSERT_TRUE(MakeCycleFrames(*d, d->VisibleLayerMask(), 7, 50, notes, error)) << error;  // set 7 clamps to 0
  EXPECT_EQ(notes,
            "Some cycled colours aren't in the palette (colour lists, hue shifts or smooth blends), so those frames "
            "use the nearest palette colour.");
  // Asked to stop: nothing made.
  Progress progress;
  // The stop is asked for before the call, so the first progress report already ends the work.
  progress.AskStop();
  EXPECT_FALSE(MakeCycleFrames(*Cycling(), 1, 0, 50, notes, error, &progress));
  EXPECT_EQ(error, "Cancelled.");
}

}  // namespace
}  // namespace qrl
