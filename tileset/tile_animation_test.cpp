/*
 * Checks frame timing, the table of shown tiles, the text form of frame lists and the renumbering
 * of animations. Anim builds an animation from a frame list, and the expected values are worked
 * out by hand.
 */
#include "tileset/tile_animation.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TileAnimation Anim(std::vector<TileAnimation::Frame> frames) {
  TileAnimation a;
  a.frames = std::move(frames);
  return a;
}

TEST(TileAnimation, FrameShownAtATime) {
  // One round lasts 400 ms: 250 is 50 ms into the third frame, -1 wraps to 399, and 99.9 is
  // floored to 99, still in the first.
  TileAnimation a = Anim({{12, 100}, {13, 100}, {14, 200}});
  const struct { double ms; uint32_t tile; } cases[] = {
      {0, 12}, {99, 12}, {100, 13}, {250, 14}, {400, 12}, {-1, 14}, {99.9, 12}};
  for (const auto& c : cases) EXPECT_EQ(a.FrameTileAt(12, c.ms), c.tile) << c.ms;

  // The lengths count as 1, 1 and 10, so the third frame starts at 2 ms.
  TileAnimation shortFrames = Anim({{1, 0}, {2, -5}, {3, 10}});
  EXPECT_EQ(shortFrames.FrameTileAt(0, 0), 1u);  // 0 and negative durations last 1 ms
  EXPECT_EQ(shortFrames.FrameTileAt(0, 1), 2u);
  EXPECT_EQ(shortFrames.FrameTileAt(0, 2), 3u);

  EXPECT_EQ(TileAnimation().FrameTileAt(7, 1234), 7u);
}

TEST(TileAnimation, FrameTable) {
  TileAnimationTable table;
  // Tile 20 is outside the 16 tiles asked for, so nothing is animated and the 42 must survive.
  table[20] = Anim({{1, 100}});
  std::vector<int32_t> out = {42};
  EXPECT_FALSE(TileAnimationFrameTable(table, 16, 0, out));
  EXPECT_EQ(out, std::vector<int32_t>{42});

  table[5] = Anim({{30, 100}});
  table[6] = Anim({{2, 100}});
  ASSERT_TRUE(TileAnimationFrameTable(table, 16, 0, out));
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[5], 5);  // tile 30 is outside the set
  EXPECT_EQ(out[6], 2);
  EXPECT_EQ(out[7], 7);
}

TEST(TileAnimation, ParsingFrameLists) {
  std::vector<TileAnimation::Frame> f;
  ASSERT_TRUE(ParseTileAnimationFrames("3, 4:50;5", 150, f));
  EXPECT_EQ(f, (std::vector<TileAnimation::Frame>{{3, 150}, {4, 50}, {5, 150}}));
  ASSERT_TRUE(ParseTileAnimationFrames("12:0", 100, f));
  EXPECT_EQ(f[0].duration, 1);
  ASSERT_TRUE(ParseTileAnimationFrames("12:1000000", 100, f));
  EXPECT_EQ(f[0].duration, 600000);
  // Leading separators, blanks around the colon and a plain blank between items are all allowed.
  ASSERT_TRUE(ParseTileAnimationFrames(" ,12 : 40 13", 100, f));
  EXPECT_EQ(f, (std::vector<TileAnimation::Frame>{{12, 40}, {13, 100}}));

  for (const char* bad : {"1234567890", "12:100x", "-3", "", " ,; ", "12:", "a"}) {
    // Filled first, so that the empty list below shows the failed read cleared it.
    f = {{1, 1}};
    EXPECT_FALSE(ParseTileAnimationFrames(bad, 100, f)) << bad;
    EXPECT_TRUE(f.empty());
  }
}

TEST(TileAnimation, TextFormReadsBack) {
  std::vector<TileAnimation::Frame> frames = {{12, 100}, {13, 100}, {14, 200}};
  EXPECT_EQ(FormatTileAnimationFrames(frames), "12:100, 13:100, 14:200");
  std::vector<TileAnimation::Frame> back;
  // The default of 1 would show up in a frame whose ":ms" was missed.
  ASSERT_TRUE(ParseTileAnimationFrames(FormatTileAnimationFrames(frames), 1, back));
  EXPECT_EQ(back, frames);
}

TEST(TileAnimation, SwappingTilesMovesKeysAndFrames) {
  TileAnimationTable table;
  table[3] = Anim({{3, 10}, {7, 20}});
  table[7] = Anim({{8, 30}});
  table[40] = Anim({{3, 5}});
  std::vector<int32_t> remap(10);
  for (int i = 0; i < 10; ++i) remap[size_t(i)] = i;
  // Tiles 3 and 7 trade places; 8 maps to itself, and key 40 lies beyond the ten entries, though
  // its frame 3 still moves to 7.
  remap[3] = 7;
  remap[7] = 3;
  MoveTileAnimations(table, remap);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[7], Anim({{7, 10}, {3, 20}}));
  EXPECT_EQ(table[3], Anim({{8, 30}}));
  EXPECT_EQ(table[40], Anim({{7, 5}}));  // beyond the list: keeps its number

  TileAnimationTable clash;
  clash[1] = Anim({{1, 1}});
  clash[2] = Anim({{2, 2}});
  MoveTileAnimations(clash, {0, 5, 5});
  ASSERT_EQ(clash.size(), 1u);
  EXPECT_EQ(clash[5], Anim({{5, 2}}));  // the higher old number wins
}

}  // namespace
}  // namespace qrl
