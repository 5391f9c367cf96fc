#include "app/frame_damage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qrl {
namespace {

constexpr uintptr_t kFont = 1, kPicture = 5, kIcon = 7;

DrawnCommand Command(uint64_t hash, ScreenRect box, uintptr_t texture = kFont) {
  DrawnCommand c;
  c.hash = hash;
  c.box = box;
  c.texture = texture;
  return c;
}

DrawnCommand Picture(ScreenRect quad) {
  DrawnCommand c = Command(99, quad, kPicture);
  c.solidQuad = true;
  c.covered = PixelsCoveredBy(quad);
  return c;
}

// A 200 x 100 display: a background window and a canvas window with its picture.
DrawnFrame Window() {
  DrawnFrame f;
  f.width = 200;
  f.height = 100;
  static const char* names[] = {"Back", "Canvas"};
  f.lists.push_back({names[0], {Command(1, {0, 0, 200, 100}), Command(2, {10, 10, 40, 20})}, {}, {}});
  f.lists.push_back({names[1], {Command(3, {100, 0, 200, 100}), Picture({120, 20, 180, 80}), Command(4, {150, 50, 160, 60})}, {}, {}});
  return f;
}

// An outline of a 20 x 20 square, one pixel wide, as four quads; and a
// command of more triangles than are looked through.
TEST(FrameDamage, AnOutlineReachesOnlyTheRectanglesItsTrianglesMeet) {
  DrawnList list;
  auto quad = [&](float x0, float y0, float x1, float y1) {
    const uint32_t first = uint32_t(list.vertices.size());
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) list.vertices.push_back({x, y, 0, 0, ~0u});
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(first + k);
  };
  quad(100, 100, 120, 101);
  quad(100, 119, 120, 120);
  quad(100, 100, 101, 120);
  quad(119, 100, 120, 120);
  DrawnCommand outline;
  outline.vertexCount = uint32_t(list.vertices.size());
  outline.indexCount = uint32_t(list.indices.size());
  outline.box = {100, 100, 120, 120};
  const struct {
    const char* name;
    ScreenRect clip;
    bool reaches;
  } cases[] = {
      {"inside, away from the edges", {104, 104, 116, 116}, false},
      {"across the top edge", {104, 96, 116, 104}, true},
      {"the pixel beside the left edge (the margin)", {101, 104, 110, 110}, true},
      {"two pixels from the left edge", {102, 104, 110, 110}, false},
      {"outside", {130, 130, 140, 140}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrianglesReach(list, outline, c.clip), c.reaches);
  }
  DrawnList many;
  many.vertices.assign(3, DrawnVertex{0, 0, 0, 0, 0});
  many.indices.assign(3 * 1025, 0);
  DrawnCommand big;
  big.vertexCount = 3;
  big.indexCount = uint32_t(many.indices.size());
  EXPECT_TRUE(TrianglesReach(many, big, {50, 50, 60, 60})) << "too many triangles to look through";
}

TEST(FrameDamage, WhatChangedBetweenTwoFrames) {
  struct Case {
    const char* name;
    void (*edit)(DrawnFrame&);
    std::vector<TextureChange> known;
    bool comparable;
    std::vector<ScreenRect> rects;
  };
  const std::vector<TextureChange> unchanged{{kPicture, {}}};
  const Case cases[] = {
      {"nothing", [](DrawnFrame&) {}, unchanged, true, {}},
      {"a picture that may have changed anywhere", [](DrawnFrame&) {}, {}, true, {{120, 20, 180, 80}}},
      {"a picture changed in a corner", [](DrawnFrame&) {}, {{kPicture, {{170.5f, 70, 200, 100}}}}, true,
       {{170, 70, 180, 80}}},
      {"a picture changed in two places far apart: each alone", [](DrawnFrame&) {},
       {{kPicture, {{121, 21, 124, 24}, {170, 70, 175, 75}}}}, true, {{121, 21, 124, 24}, {170, 70, 175, 75}}},
      {"text moved: where it was and where it is, rounded out",
       [](DrawnFrame& f) { f.lists[0].commands[1] = Command(8, {12.5f, 10, 42.5f, 20}); }, unchanged, true,
       {{10, 10, 43, 20}}},
      {"two changes far apart stay apart",
       [](DrawnFrame& f) {
         f.lists[0].commands[1].hash = 9;
         f.lists[1].commands[2].hash = 9;
       },
       unchanged, true, {{10, 10, 40, 20}, {150, 50, 160, 60}}},
      {"a command more at a list's end: only it",
       [](DrawnFrame& f) { f.lists[0].commands.push_back(Command(5, {1, 1, 2, 2})); }, unchanged, true,
       {{1, 1, 2, 2}}},
      {"a command gone from a list's middle: only where it was",
       [](DrawnFrame& f) { f.lists[1].commands.erase(f.lists[1].commands.begin() + 1); }, unchanged, true,
       {{120, 20, 180, 80}}},
      {"a list with a command more and one changed: from the first change to the last",
       [](DrawnFrame& f) {
         f.lists[1].commands[0].hash = 8;
         f.lists[1].commands.push_back(Command(5, {101, 1, 102, 2}));
       },
       unchanged, true, {{100, 0, 200, 100}}},
      {"an icon texture counts as changed", [](DrawnFrame& f) { f.lists[0].commands[1].texture = kIcon; },
       unchanged, true, {{10, 10, 40, 20}}},
      {"another window", [](DrawnFrame& f) { f.lists[1].owner = "Other"; }, unchanged, false, {}},
      {"a window more", [](DrawnFrame& f) { f.lists.push_back({}); }, unchanged, false, {}},
      {"another display size", [](DrawnFrame& f) { f.width = 300; }, unchanged, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnFrame now = Window();
    c.edit(now);
    std::vector<ScreenRect> rects;
    EXPECT_EQ(FindDamage(Window(), now, kFont, c.known, rects), c.comparable);
    if (c.comparable) {
      EXPECT_EQ(rects, c.rects);
    }
  }
}

// A grid's lines and a pointer's mark drawn in one command, as Dear ImGui
// merges them: two triangles spanning the display, two for the mark.
DrawnFrame GridAndMark(float markX, uint32_t markColour = 0xff0000ffu) {
  DrawnFrame f;
  f.width = 200;
  f.height = 100;
  DrawnList list;
  list.owner = "Canvas";
  list.vertices = {{0, 0, 0, 0, 1}, {200, 0, 0, 0, 1}, {200, 1, 0, 0, 1}, {0, 1, 0, 0, 1},
                   {markX, 40, 0, 0, markColour}, {markX + 4, 40, 0, 0, markColour},
                   {markX + 4, 44, 0, 0, markColour}, {markX, 44, 0, 0, markColour}};
  list.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  DrawnCommand c = Command(uint64_t(markX) * 131 + markColour, {0, 0, 200, 44});
  c.scissor = {0, 0, 200, 100};
  c.vertexCount = 8;
  c.indexCount = 12;
  list.commands.push_back(c);
  f.lists.push_back(list);
  return f;
}

TEST(FrameDamage, ACommandThatChangedALittleIsRedrawnWhereItChanged) {
  std::vector<ScreenRect> rects;
  // The mark moved: where it was and where it is, not the whole line.
  ASSERT_TRUE(FindDamage(GridAndMark(20), GridAndMark(30), kFont, {}, rects));
  EXPECT_EQ(rects, (std::vector<ScreenRect>{{20, 40, 34, 44}}));
  // Only its colour changed: where it is.
  ASSERT_TRUE(FindDamage(GridAndMark(20), GridAndMark(20, 0xff00ff00u), kFont, {}, rects));
  EXPECT_EQ(rects, (std::vector<ScreenRect>{{20, 40, 24, 44}}));
  // Other triangles, another clip or nothing kept: all it covers.
  DrawnFrame other = GridAndMark(30);
  other.lists[0].indices[7] = 6;
  ASSERT_TRUE(FindDamage(GridAndMark(20), other, kFont, {}, rects));
  EXPECT_EQ(rects, (std::vector<ScreenRect>{{0, 0, 200, 44}}));
  other = GridAndMark(30);
  other.lists[0].commands[0].scissor = {0, 0, 150, 100};
  ASSERT_TRUE(FindDamage(GridAndMark(20), other, kFont, {}, rects));
  EXPECT_EQ(rects, (std::vector<ScreenRect>{{0, 0, 200, 44}}));
  other = GridAndMark(30);
  other.lists[0].commands[0].vertexCount = 0;
  ASSERT_TRUE(FindDamage(GridAndMark(20), other, kFont, {}, rects));
  EXPECT_EQ(rects, (std::vector<ScreenRect>{{0, 0, 200, 44}}));
}

TEST(FrameDamage, PixelsAScissorAndAQuadCover) {
  // OpenGL counts scissor rows from the bottom of the 100-pixel display.
  EXPECT_EQ(ScissorOf({10.5f, 20.5f, 30.25f, 40.75f}, 100), (ScreenRect{10, 21, 29, 41}));
  EXPECT_EQ(ScissorOf({0, 0, 200, 100}, 100), (ScreenRect{0, 0, 200, 100}));
  // Centres on an edge (10.5) are left out; 40.5 lies inside 40.75.
  EXPECT_EQ(PixelsCoveredBy({10.5f, 20.25f, 30.5f, 40.75f}), (ScreenRect{11, 20, 30, 41}));
  EXPECT_EQ(PixelsCoveredBy({120, 20, 180, 80}), (ScreenRect{120, 20, 180, 80}));
}

TEST(FrameDamage, AnOpaquePictureHidesWhatLiesUnderIt) {
  const DrawnFrame f = Window();
  const std::vector<uintptr_t> opaque{kPicture};
  // Inside the picture: from the picture (command 3 of all) on.
  auto plan = PlanRedraw(f, {{130, 30, 170, 70}}, opaque);
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].rect, (ScreenRect{130, 30, 170, 70}));
  EXPECT_EQ(plan[0].firstCommand, 3u);
  // Reaching past its right edge: the part outside is drawn from the start.
  plan = PlanRedraw(f, {{170, 30, 190, 70}}, opaque);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].rect, (ScreenRect{170, 30, 180, 70}));
  EXPECT_EQ(plan[0].firstCommand, 3u);
  EXPECT_EQ(plan[1].rect, (ScreenRect{180, 30, 190, 70}));
  EXPECT_EQ(plan[1].firstCommand, 0u);
  // A picture that may hold see-through pixels hides nothing; nor does one elsewhere.
  EXPECT_EQ(PlanRedraw(f, {{130, 30, 170, 70}}, {}).at(0).firstCommand, 0u);
  EXPECT_EQ(PlanRedraw(f, {{10, 10, 40, 20}}, opaque).at(0).firstCommand, 0u);
}

// One more frame follows a frame that drew something new or still lays a
// window out, until two in a row draw the same; a picture that changes every
// frame gets a bounded run, and a new run after a pause.
TEST(FrameSettle, AsksForFramesUntilTheDrawingStopsChanging) {
  struct Step {
    uint64_t hash;
    bool laidOut;
    uint64_t ms;
    bool more;
  };
  const std::vector<Step> steps = {
      {1, false, 0, true},     // the first frame is new
      {1, false, 16, false},   // the same again: at rest
      {1, true, 5000, true},   // a popup asked for, hidden in its first frame
      {2, false, 5016, true},  // it shows
      {2, false, 5032, false},
  };
  FrameSettle settle;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(settle.Note(steps[i].hash, steps[i].laidOut, steps[i].ms), steps[i].more);
  }
  uint32_t asked = 0;
  for (uint64_t k = 0; k < 100; ++k) asked += settle.Note(100 + k, false, 6000 + 16 * k);
  EXPECT_EQ(asked, FrameSettle::kMostInARow);
  EXPECT_TRUE(settle.Note(7, false, 6000 + 16 * 100 + 1000));  // after a pause, a change gets its frames again
}

// Frames of a played animation may skip the interface only once playback
// alone drew its frames long enough with one interface for each key; anything
// else starts over.
TEST(PlaybackRest, RestsOnceEveryFrameDrewTheSameInterface) {
  const int a = 0, b = 0;
  struct Step {
    bool playbackOnly;
    uint64_t hash;
    const void* played;
    int frame, count;
    uint64_t ms;
    bool resting;  // afterwards, for frame 0 of `played` (or a) with `count` frames and key 0
  };
  const uint64_t t = 10000, least = PlaybackRest::kLeastMs;
  const std::vector<Step> steps = {
      {true, 7, &a, 0, 3, t, false},
      {true, 7, &a, 1, 3, t + 100, false},
      {true, 7, &a, 2, 3, t + 200, false},           // every frame, too soon
      {true, 7, &a, 0, 3, t + least, true},           // long enough
      {false, 7, &a, 1, 3, t + least + 100, false},   // a frame something else asked for
      {true, 7, &a, 2, 3, t + 1000, false},
      {true, 7, &a, 0, 3, t + 1100, false},
      {true, 7, &a, 2, 3, t + 1000 + least, false},   // too few frames drawn since
      {true, 7, &a, 1, 3, t + 1100 + least, true},
      {true, 8, &a, 2, 3, t + 1200 + least, false},   // the interface changed with the frame
      {true, 8, &a, 0, 3, t + 1300 + least, false},
      {true, 8, &a, 1, 3, t + 1200 + 2 * least, true},
      {true, 8, &b, 1, 3, t + 1300 + 2 * least, false},  // another canvas plays
      {true, 8, &b, 0, 2, t + 1400 + 2 * least, false},  // a frame went
      {true, 8, &b, 1, 2, t + 1500 + 3 * least, true},
      {true, 8, nullptr, -1, 0, t + 1600 + 3 * least, false},  // playback stopped
  };
  PlaybackRest rest;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    rest.Note(s.playbackOnly ? PlaybackRest::Came::Playback : PlaybackRest::Came::Other, s.hash, s.played, s.frame,
              s.count, 0, s.ms);
    EXPECT_EQ(rest.Resting(s.played ? s.played : &a, s.count, 0, 0), s.resting);
  }
  rest.Note(PlaybackRest::Came::Playback, 9, &a, 0, 1, 0, t + 5000);
  rest.Note(PlaybackRest::Came::Quiet, 9, &a, 0, 1, 0, t + 5000 + least);
  EXPECT_TRUE(rest.Resting(&a, 1, 0, 0));
  EXPECT_FALSE(rest.Resting(&a, 2, 0, 0));  // asked of another frame count
  EXPECT_FALSE(rest.Resting(&b, 1, 0, 0));
  rest.Forget();
  EXPECT_FALSE(rest.Resting(&a, 1, 0, 0));
}

// Frames whose keys differ (a pixel under the pointer, say) may draw
// different interfaces: a frame keeps the one on screen only when its key
// drew it on two frames or on this one, and one key drawing two interfaces
// starts the learning over. The frames are not all seen first.
TEST(PlaybackRest, EachKeyKeepsTheInterfaceItDrew) {
  const int a = 0;
  const uint64_t t = 10000, least = PlaybackRest::kLeastMs;
  const auto P = PlaybackRest::Came::Playback, Q = PlaybackRest::Came::Quiet;
  struct Step {
    PlaybackRest::Came came;
    int frame;
    uint64_t key, hash, ms;
    int askFrame;
    uint64_t askKey;
    bool resting;  // afterwards, for askFrame with askKey
  };
  const std::vector<Step> steps = {
      {P, 0, 1, 7, t, 3, 1, false},
      {P, 1, 1, 7, t + 100, 3, 1, false},
      {P, 2, 1, 7, t + 200, 3, 1, false},            // too soon
      {P, 3, 1, 7, t + least, 4, 1, true},           // key 1 drew one interface on four frames
      {P, 3, 1, 7, t + least, 4, 2, false},          // key 2 is new
      {P, 4, 2, 8, t + least + 100, 5, 2, false},    // key 2 drew on one frame only
      {Q, 4, 2, 8, t + least + 116, 4, 2, true},     // ... this one (a frame to settle)
      {P, 4, 2, 8, t + least + 116, 5, 1, false},    // key 1 drew another interface than the one shown
      {P, 5, 2, 8, t + least + 200, 6, 2, true},
      {P, 6, 1, 7, t + least + 300, 7, 1, true},
      // A message ends: the interface changed without a new played frame.
      {Q, 6, 1, 5, t + least + 350, 7, 1, false},    // key 1 drew it on one frame so far
      {Q, 6, 1, 5, t + least + 350, 6, 1, true},
      {P, 7, 1, 5, t + least + 400, 8, 1, true},     // no new half second needed
      {P, 8, 2, 6, t + least + 500, 9, 2, false},
      {P, 9, 1, 9, t + least + 600, 10, 1, false},   // key 1 drew another interface: start over
      {P, 10, 1, 9, t + least + 700, 11, 1, false},
      {P, 11, 1, 9, t + 2 * least + 600, 12, 1, true},
      {P, 11, 1, 9, t + 2 * least + 600, 12, 2, false},  // forgotten with the rest
  };
  PlaybackRest rest;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    rest.Note(s.came, s.hash, &a, s.frame, 64, s.key, s.ms);
    EXPECT_EQ(rest.Resting(&a, 64, s.askFrame, s.askKey), s.resting);
  }
}

}  // namespace
}  // namespace qrl
