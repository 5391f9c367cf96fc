/*
 * Checks camera moves and storyboard sheets on small pictures whose pixel values can be worked out
 * by hand. The camera tests go from the settings through the path of the camera to the pixels of
 * the finished frames, and also check the sentence that turns down a move too large to make. The
 * storyboard tests check the measurements of the sheet first and then where the pixels of each
 * frame land on it.
 */
#include "paint/animation_helpers.h"

#include <gtest/gtest.h>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A picture whose pixel (x, y) holds colour number (x + 3y) mod 256.
std::unique_ptr<Document> Ramp(int w, int h) {
  // Neighbours in a row differ by 1 and neighbours in a column by 3, so a view that is one pixel
  // off in either direction gives wrong values.
  auto d = testing::BlankPicture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d->layers[0].pixels[size_t(y) * w + x] = uint8_t((x + 3 * y) % 256);
  return d;
}

TEST(CameraMove, SetUpPansAcrossAndMakesFramesOfWhatTheCameraSees) {
  auto source = Ramp(320, 200);
  CameraMove move;
  SetUpCameraMove(move, 320, 200);
  // The frame is half the picture each way. The start x of 80 is half a frame width, which puts
  // the left edge at 0; the end x of 240 puts the right edge at 320.
  EXPECT_EQ(move.frameWidth, 160);
  EXPECT_EQ(move.frameHeight, 100);
  EXPECT_EQ(move.start.x, 80);
  EXPECT_EQ(move.end.x, 240);
  EXPECT_EQ(move.start.y, 100);
  auto made = MakeCameraMove(*source, ~0u, move);
  ASSERT_EQ(made->FrameCount(), 16);
  EXPECT_EQ(made->width, 160);
  EXPECT_EQ(made->height, 100);
  EXPECT_TRUE(made->changed);
  for (int f : {0, 15}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(made->frames[f].duration, 50);
    const std::vector<uint8_t> pixels = made->FlattenFrame(f, ~0u);
    // The left edge is the camera's x less 80: 0 in the first frame, 160 in the last. The top row
    // is 100 - 50 = 50, so the first pixel of frame 15 is (160 + 150) mod 256 = 54.
    const int left = f == 0 ? 0 : 160;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 160; ++x)
        ASSERT_EQ(pixels[size_t(y) * 160 + x], uint8_t((left + x + 3 * (50 + y)) % 256)) << x << "," << y;
  }
  CameraMove small;
  SetUpCameraMove(small, 20, 20);
  // Half of 20 would be 10; the frame is held to at least 16.
  EXPECT_EQ(small.frameWidth, 16);
  EXPECT_EQ(small.frameHeight, 16);
}

TEST(CameraMove, ZoomChangesByOneFactorAndWrapRepeatsThePicture) {
  CameraMove move;
  move.frames = 3;
  move.start.zoom = 1;
  move.end.zoom = 4;
  const auto path = CameraPath(move);
  ASSERT_EQ(path.size(), 3u);
  EXPECT_DOUBLE_EQ(path[0].zoom, 1);
  // Each step multiplies the zoom by 2. Equal additions would give 2.5 here.
  EXPECT_DOUBLE_EQ(path[1].zoom, 2);
  EXPECT_DOUBLE_EQ(path[2].zoom, 4);
  move.frames = 1;
  EXPECT_EQ(CameraPath(move).size(), 1u);

  // A 4 x 1 camera centred on the left edge of a 4 x 2 picture sees two
  // pixels past it: see-through without wrap, the right edge with it.
  auto source = Ramp(4, 2);
  // The ramp only reaches 6 at this size, so 200 can't be mistaken for a pixel of the picture.
  source->seeThrough = 200;
  CameraMove edge;
  edge.frameWidth = 4;
  edge.frameHeight = 1;
  edge.frames = 1;
  // With y at 0.5 the one-row camera lies exactly over row 0, which holds 0 1 2 3. Columns -2 and
  // -1 wrap to 2 and 3.
  edge.start = {0, 0.5, 1};
  EXPECT_EQ(MakeCameraMove(*source, ~0u, edge)->layers[0].pixels, (std::vector<uint8_t>{200, 200, 0, 1}));
  edge.wrap = true;
  EXPECT_EQ(MakeCameraMove(*source, ~0u, edge)->layers[0].pixels, (std::vector<uint8_t>{2, 3, 0, 1}));
}

// A camera move is refused before anything is made when its frames would be
// past the limit or past the memory there is, with a sentence saying why.
TEST(CameraMove, RefusesMovesTooBigBeforeMakingThem) {
  // The largest 64-bit number as the room means that only the fixed limit can refuse the move.
  constexpr uint64_t kUnknown = ~uint64_t(0), kMB = 1048576;
  struct Case {
    const char* name;
    int32_t w, h, frames;
    bool trueColour;
    uint64_t room;
    const char* sentence;  // empty: made
  } cases[] = {
      {"the start settings", 160, 100, 16, false, kUnknown, ""},
      {"999 frames of 4096 x 4096", 4096, 4096, 999, false, kUnknown,
       "A camera move of 999 frames of 4096 x 4096 would take 15984 MB; the most is 2048 MB. Make fewer or smaller "
       "frames."},
      {"true colour counts four bytes", 1024, 1024, 600, true, kUnknown,
       "A camera move of 600 frames of 1024 x 1024 would take 2400 MB; the most is 2048 MB. Make fewer or smaller "
       "frames."},
      {"just within the limit", 1024, 1024, 512, true, kUnknown, ""},
      {"within the limit but not the memory", 1024, 1024, 100, false, 120 * kMB,
       "This camera move needs about 100 MB of memory, and only 120 MB is free: nothing was changed."},
      {"sizes clamp as the maker clamps them", 9000, 1, 1, false, kUnknown, ""},
  };
  // A 4096 x 4096 frame takes 16 MB, and 999 of them 15984 MB. In true colour 512 frames of 4 MB
  // make exactly 2048 MB, which is still allowed. 100 MB is refused with 120 MB free, so some room
  // has to be left over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraMove move;
    move.frameWidth = c.w;
    move.frameHeight = c.h;
    move.frames = c.frames;
    EXPECT_EQ(CameraMoveRefusal(move, c.trueColour, c.room), c.sentence);
  }
}

TEST(StoryboardSheet, SizesCellsAndLabels) {
  auto source = testing::BlankPicture(32, 24);
  for (int i = 1; i < 6; ++i) source->AddFrame(i, false);
  struct Case {
    int across, scale;
    bool numbers, times;
    int width, height;
  } cases[] = {{4, 1, true, false, 148, 80}, {4, 1, false, false, 148, 60}, {10, 1, true, false, 4 * 7 + 6 * 32, 42},
               {4, 2, true, false, 4 * 5 + 4 * 64, 4 * 3 + 2 * (10 + 48)}};
  // Six frames at 4 across make two rows: 5 gaps of 4 and 4 cells of 32 give 148 wide, 3 gaps and
  // 2 cells of 24 give 60 high, and labels add 10 a row. Asking for 10 across still gives only six
  // columns. The label height does not grow with the scale.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.across) + " across, scale " + std::to_string(c.scale));
    StoryboardSheet sheet;
    sheet.across = c.across;
    sheet.scale = c.scale;
    sheet.frameNumbers = c.numbers;
    sheet.times = c.times;
    auto made = MakeStoryboardSheet(*source, ~0u, sheet);
    EXPECT_EQ(made->width, c.width);
    EXPECT_EQ(made->height, c.height);
  }
  EXPECT_EQ(StoryboardLabel(2, 100, true, true), "3  100ms");
  EXPECT_EQ(StoryboardLabel(2, 100, false, true), "100ms");
  EXPECT_EQ(StoryboardLabel(2, 100, true, false), "3");
}

TEST(StoryboardSheet, FramesStandInTheirCellsOverTheBackground) {
  auto source = testing::PalettePicture(2, 1, {{0, 0, 0}, {9, 9, 9}, {50, 50, 50}}, 1, 0);
  source->layers[0].pixels = {1, 1};
  source->AddFrame(1, false);
  // The layer's pixels are those of the current frame, so the switch comes before the second
  // assignment; otherwise the 2s would replace the 1s of frame 0.
  source->SetCurrentFrame(1);
  source->layers[0].pixels = {2, 2};
  StoryboardSheet sheet;
  sheet.across = 1;
  sheet.gap = 1;
  sheet.frameNumbers = false;
  sheet.background = 7;
  auto made = MakeStoryboardSheet(*source, ~0u, sheet);
  ASSERT_EQ(made->width, 4);
  ASSERT_EQ(made->height, 5);
  // Read in rows of 4: background, frame 0 between two gaps, background, frame 1 between two gaps,
  // background.
  EXPECT_EQ(made->layers[0].pixels,
            (std::vector<uint8_t>{7, 7, 7, 7, 7, 1, 1, 7, 7, 7, 7, 7, 7, 2, 2, 7, 7, 7, 7, 7}));
}

}  // namespace
}  // namespace qrl
