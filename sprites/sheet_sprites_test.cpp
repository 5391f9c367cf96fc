#include "sprites/sheet_sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qrl {
namespace sheet_sprites_test {

SheetSprite Placement(const std::string& name, int32_t x = 0, int32_t y = 0, int32_t w = 8, int32_t h = 8,
                      int32_t duration = 100) {
  SheetSprite p;
  p.name = name;
  p.x = x;
  p.y = y;
  p.w = w;
  p.h = h;
  p.duration = duration;
  return p;
}

TEST(SheetSprites, NumberedFramesBecomeAnimatedSprites) {
  SheetData data;
  data.sprites = {Placement("hero_run_02.png", 10, 0), Placement("hero_idle"), Placement("hero_run_01.png", 0, 0),
                  Placement("7")};
  data.sprites[0].trimX = 3;
  data.sprites[0].trimY = 1;
  data.sprites[0].sourceW = 16;
  data.sprites[0].sourceH = 16;
  data.sprites[1].duration = 0;
  SpriteSet set;
  set.frameRate = 60;
  SheetDataToSprites(data, 4, set, -1);
  ASSERT_EQ(set.sprites.size(), 3u);
  const Sprite& run = set.sprites[0];
  EXPECT_EQ(run.name, "hero_run");
  ASSERT_EQ(run.cels.size(), 2u);
  EXPECT_EQ(run.cels[0].name, "hero_run_01.png");  // sorted by number
  EXPECT_EQ(run.cels[1].frame, 4);
  ASSERT_EQ(run.animations.size(), 1u);
  EXPECT_EQ(run.animations[0].name, "hero_run");
  ASSERT_EQ(run.animations[0].steps.size(), 2u);
  EXPECT_EQ(run.animations[0].steps[0].frames, 6);  // 100 ms at 60 Hz
  EXPECT_EQ(run.animations[0].steps[1].cel, 1);
  // The middles of the two pictures (8 x 8, and 16 x 16 with the stored 8 x 8
  // at 3, 1) stay on one point.
  EXPECT_EQ(run.animations[0].steps[1].offsetX, 4 - (8 - 3));
  EXPECT_EQ(run.animations[0].steps[1].offsetY, 4 - (8 - 1));
  EXPECT_EQ(run.originX, 4);
  EXPECT_EQ(set.sprites[1].name, "hero_idle");
  EXPECT_EQ(set.sprites[1].animations[0].name, "Still");
  EXPECT_EQ(set.sprites[1].animations[0].steps[0].frames, 1);  // no duration: one frame when still
  EXPECT_EQ(set.sprites[2].name, "7");
  EXPECT_EQ(set.sprites[2].animations[0].steps[0].frames, 6);

  SpriteSet none;
  SheetDataToSprites(data, 0, none, 2);
  EXPECT_TRUE(none.sprites.empty());
}

TEST(SheetSprites, TagsGiveOneSpriteWithAnAnimationEach) {
  SheetData data;
  data.picture = "knight.png";
  for (int32_t i = 0; i < 5; ++i) data.sprites.push_back(Placement("f" + std::to_string(i), i * 8, 0, 8, 8, i == 4 ? 0 : 40));
  data.tags = {{"walk", 0, 2, "forward"},     {"back", 1, 3, "pingpong_reverse"}, {"past", 3, 9, "reverse"},
               {"none", 7, 9, "forward"},     {"below", -2, 0, "pingpong"}};
  SpriteSet set;
  SheetDataToSprites(data, 0, set, -1);
  ASSERT_EQ(set.sprites.size(), 1u);
  const Sprite& s = set.sprites[0];
  EXPECT_EQ(s.name, "knight");
  EXPECT_EQ(s.cels.size(), 5u);
  struct Expect {
    const char* name;
    std::vector<int32_t> cels;
    LoopMode loop;
  };
  const std::vector<Expect> expected = {{"walk", {0, 1, 2}, LoopMode::Loop},
                                        {"back", {3, 2, 1}, LoopMode::PingPong},
                                        {"past", {4, 3}, LoopMode::Loop},
                                        {"below", {0}, LoopMode::PingPong}};
  ASSERT_EQ(s.animations.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(s.animations[k].name, expected[k].name);
    EXPECT_EQ(s.animations[k].loop, expected[k].loop) << expected[k].name;
    std::vector<int32_t> cels;
    for (const AnimationStep& st : s.animations[k].steps) cels.push_back(st.cel);
    EXPECT_EQ(cels, expected[k].cels) << expected[k].name;
  }
  EXPECT_EQ(s.animations[0].steps[0].frames, 2);  // 40 ms at 50 Hz
  EXPECT_EQ(s.animations[2].steps[0].frames, 6);  // no duration in an animation

  data.tags = {{"none", 7, 9, "forward"}};
  data.picture.clear();
  SpriteSet all;
  SheetDataToSprites(data, 0, all, -1);
  ASSERT_EQ(all.sprites.size(), 1u);
  EXPECT_EQ(all.sprites[0].name, "Sheet");
  ASSERT_EQ(all.sprites[0].animations.size(), 1u);
  EXPECT_EQ(all.sprites[0].animations[0].name, "All");
  EXPECT_EQ(all.sprites[0].animations[0].steps.size(), 5u);
}

TEST(SheetSprites, CelsFromPlacements) {
  SheetSprite p = Placement("turned", 5, 6, 10, 20);
  p.rotated = true;
  p.anticlockwise = true;
  p.trimX = 1;
  p.trimY = 2;
  p.sourceW = 12;
  p.sourceH = 0;  // only a width: not trimmed
  p.outline = {0, 0, 10, 0, 10, 20};
  p.nineLeft = -4;
  p.nineRight = 70000;
  Cel c = CelFromPlacement(3, p);
  EXPECT_EQ(c.frame, 3);
  EXPECT_EQ(c.w, 20);
  EXPECT_EQ(c.h, 10);
  EXPECT_TRUE(c.rotated && c.anticlockwise);
  EXPECT_EQ(c.sourceW, 0);
  EXPECT_EQ(c.trimX, 0);
  EXPECT_TRUE(c.outline.empty());  // turned placements keep no outline
  EXPECT_EQ(c.nineLeft, 0);
  EXPECT_EQ(c.nineRight, 32767);
  p.rotated = false;
  p.outline = {0, -40000, 10, 0, 10, 20};
  c = CelFromPlacement(0, p);
  EXPECT_FALSE(c.anticlockwise);
  ASSERT_EQ(c.outline.size(), 3u);
  EXPECT_EQ(c.outline[0].y, -32768);
}

TEST(SheetSprites, PlacementsSurviveTheWayThroughCels) {
  SheetData data;
  SheetSprite a = Placement("coin.png", 3, 4, 10, 12, 80);
  a.trimX = 2;
  a.trimY = 1;
  a.sourceW = 16;
  a.sourceH = 16;
  a.nineTop = 3;
  SheetSprite b = Placement("gem", 20, 0, 6, 9, 0);
  b.rotated = true;
  data.sprites = {a, b};
  SpriteSet set;
  SheetDataToSprites(data, 0, set, -1);
  SheetData back;
  SpritesToSheetData(back, set);
  ASSERT_EQ(back.sprites.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const SheetSprite& x = data.sprites[i];
    const SheetSprite& y = back.sprites[i];
    EXPECT_EQ(y.name, x.name);
    EXPECT_EQ(y.x, x.x);
    EXPECT_EQ(y.y, x.y);
    EXPECT_EQ(y.w, x.w);
    EXPECT_EQ(y.h, x.h);
    EXPECT_EQ(y.rotated, x.rotated);
    EXPECT_EQ(y.anticlockwise, x.anticlockwise);
    EXPECT_EQ(y.trimX, x.trimX);
    EXPECT_EQ(y.sourceH, x.sourceH);
    EXPECT_EQ(y.nineTop, x.nineTop);
  }
  // No pivot was read, so none is written: not for an even source size, nor
  // for 9 rows, whose middle row 5 is where the origin went.
  EXPECT_FALSE(back.sprites[0].hasPivot);
  EXPECT_FALSE(back.sprites[1].hasPivot);
  EXPECT_EQ(back.sprites[0].duration, 80);
  EXPECT_EQ(back.sprites[1].duration, 20);  // a one-frame still at 50 Hz
  EXPECT_TRUE(back.tags.empty());
  EXPECT_TRUE(back.picture.empty());
  EXPECT_EQ(back.width, 0);
}

// Frames trimmed by different amounts keep one hot spot in their source
// pictures: read without pivots, they are written back without pivots, and
// a pivot set on the first frame alone stays on the first frame alone.
TEST(SheetSprites, TrimmedFramesOfAnAnimationKeepOneHotSpot) {
  for (const bool pivot : {false, true}) {
    SCOPED_TRACE(pivot);
    SheetData data;
    const int32_t trims[3][2] = {{4, 4}, {2, 2}, {2, 12}};
    for (int32_t k = 0; k < 3; ++k) {
      SheetSprite p = Placement("walk_000" + std::to_string(k + 1), 20 * k, 0, 17, 17);
      p.trimX = trims[k][0];
      p.trimY = trims[k][1];
      p.sourceW = p.sourceH = 32;
      if (pivot && k == 0) {
        p.hasPivot = true;
        p.pivotX = 0.25f;
        p.pivotY = 0.75f;
      }
      data.sprites.push_back(p);
    }
    SpriteSet set;
    SheetDataToSprites(data, 0, set, -1);
    ASSERT_EQ(set.sprites.size(), 1u);
    SheetData back;
    SpritesToSheetData(back, set);
    ASSERT_EQ(back.sprites.size(), 3u);
    for (const SheetSprite& p : back.sprites) {
      SCOPED_TRACE(p.name);
      const bool first = &p == &back.sprites[0];
      EXPECT_EQ(p.hasPivot, pivot && first);
      if (pivot && first) {
        EXPECT_FLOAT_EQ(p.pivotX, 0.25f);
        EXPECT_FLOAT_EQ(p.pivotY, 0.75f);
      }
    }
    // The steps still keep the frames where they stood in their pictures
    // (without pivots) or put each pivot on the origin.
    const Animation& walk = set.sprites[0].animations[0];
    EXPECT_EQ(walk.steps[1].offsetX, pivot ? -2 + (8 - 16) : -2);
    EXPECT_EQ(walk.steps[2].offsetY, pivot ? 8 + (24 - 16) : 8);
  }
}

// A Unity sheet read, made sprites and written again gives every frame back
// its own pivot line for line.
// The sheet data of sprites made from `read`, for its picture and size.
SheetData BackFromSprites(const SpriteSet& set, const SheetData& read) {
  SheetData back;
  SpritesToSheetData(back, set);
  back.picture = read.picture;
  back.width = read.width;
  back.height = read.height;
  return back;
}

TEST(SheetSprites, AUnitySheetKeepsEachFramesPivotThroughSprites) {
  const std::string text =
      ":format=40300\n:texture=hero.png\n:size=64x32\n:pivotpoints=enabled\n"
      "walk_0001;0;0;32;32; 0.25;0.5; 0;0;0;0\n"
      "walk_0002;32;0;32;32; 0.75;0.125; 0;0;0;0\n";
  SheetData read;
  std::string error;
  ASSERT_TRUE(ReadUnitySheet(text, read, error)) << error;
  SpriteSet set;
  SheetDataToSprites(read, 0, set, -1);
  ASSERT_EQ(set.sprites.size(), 1u);  // one animated sprite of both frames
  const SheetData back = BackFromSprites(set, read);
  std::string out;
  ASSERT_TRUE(WriteUnitySheet(back, out, error)) << error;
  EXPECT_NE(out.find("\nwalk_0001;0;0;32;32; 0.25;0.5; 0;0;0;0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nwalk_0002;32;0;32;32; 0.75;0.125; 0;0;0;0\n"), std::string::npos) << out;
}

// A pivot that falls between pixels writes back as it was read, in each
// format that keeps pivots, while the sprite's hot spot stays where it
// rounds to; a hot spot moved since gives the pivot of its pixel.
TEST(SheetSprites, PivotsBetweenPixelsWriteBackAsRead) {
  struct Case {
    const char* what;
    const char* format;
    std::string text;
    const char* kept;   // in the text written back
    const char* moved;  // after the hot spot moved one pixel right
  };
  const std::vector<Case> cases = {
      {"TexturePacker JSON, a 207-pixel frame", "json-hash",
       R"({"frames": {"hero": {"frame": {"x":0,"y":0,"w":207,"h":40}, "rotated": false, "trimmed": false,)"
       R"( "spriteSourceSize": {"x":0,"y":0,"w":207,"h":40}, "sourceSize": {"w":207,"h":40},)"
       R"( "pivot": {"x":0.5,"y":0.7}}}, "meta": {"image": "hero.png", "size": {"w":256,"h":64}}})",
       "\"pivot\": {\"x\":0.5,\"y\":0.69999998807907104}",
       "\"pivot\": {\"x\":0.50724637508392334,\"y\":0.69999998807907104}"},
      {"a Unity pivot", "unity",
       ":format=40300\n:texture=hero.png\n:size=64x64\n:pivotpoints=enabled\nhero;0;0;38;38; 0.5239;0.3117; 0;0;0;0\n",
       "hero;0;0;38;38; 0.5239;0.3117; 0;0;0;0", "hero;0;0;38;38; 0.552632;0.315789; 0;0;0;0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetData read;
    std::string error;
    ASSERT_TRUE(ReadSheetData(c.text, read, error)) << error;
    SpriteSet set;
    SheetDataToSprites(read, 0, set, -1);
    ASSERT_EQ(set.sprites.size(), 1u);
    for (const char* expected : {c.kept, c.moved}) {
      std::string out;
      ASSERT_EQ(WriteSheetData(BackFromSprites(set, read), c.format, out), "");
      EXPECT_NE(out.find(expected), std::string::npos) << out;
      ++set.sprites[0].originX;
    }
  }
}

// Each frame of a numbered group keeps its own pivot (as Unity's sheets give
// one per frame), frames that had none gain none, and the formats that may
// leave pivots and durations out get none the source didn't have.
TEST(SheetSprites, GroupedFramesKeepTheirOwnPivots) {
  struct Case {
    const char* what;
    std::vector<SheetSprite> frames;
  };
  auto framed = [](const std::string& name, int32_t x, int32_t w, int32_t h, bool pivot, float px, float py) {
    SheetSprite p = Placement(name, x, 0, w, h, 0);
    p.hasPivot = pivot;
    if (pivot) {
      p.pivotX = px;
      p.pivotY = py;
    }
    return p;
  };
  const std::vector<Case> cases = {
      {"a pivot a frame", {framed("walk_0001", 0, 32, 32, true, 0.25f, 0.5f),
                           framed("walk_0002", 32, 32, 32, true, 0.75f, 0.125f),
                           framed("walk_0003", 64, 32, 32, true, 0.5f, 1.0f)}},
      {"the first only", {framed("run_0001", 0, 20, 16, true, 0.0f, 1.0f), framed("run_0002", 20, 20, 16, false, 0, 0)}},
      {"odd sizes, no pivots", {framed("hop_0001", 0, 15, 9, false, 0, 0), framed("hop_0002", 15, 17, 11, false, 0, 0),
                                framed("coin", 40, 7, 7, false, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetData data;
    data.format = "unity";
    data.width = data.height = 128;
    data.sprites = c.frames;
    SpriteSet set;
    SheetDataToSprites(data, 0, set, -1);
    SheetData back;
    SpritesToSheetData(back, set);
    ASSERT_EQ(back.sprites.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(c.frames[i].name);
      // A pivot of 0.5, 0.5 is the same as none.
      const bool centred = c.frames[i].pivotX == 0.5f && c.frames[i].pivotY == 0.5f;
      EXPECT_EQ(back.sprites[i].hasPivot, c.frames[i].hasPivot && !centred);
      EXPECT_FLOAT_EQ(back.sprites[i].pivotX, c.frames[i].hasPivot ? c.frames[i].pivotX : 0.5f);
      EXPECT_FLOAT_EQ(back.sprites[i].pivotY, c.frames[i].hasPivot ? c.frames[i].pivotY : 0.5f);
    }
    back.width = back.height = 128;
    for (const char* format : {"json-hash", "json-array", "phaser"}) {
      SCOPED_TRACE(format);
      std::string text;
      ASSERT_EQ(WriteSheetData(back, format, text), "");
      EXPECT_EQ(text.find("\"duration\""), std::string::npos);
      const bool anyPivot = std::any_of(c.frames.begin(), c.frames.end(), [](const SheetSprite& p) {
        return p.hasPivot && !(p.pivotX == 0.5f && p.pivotY == 0.5f);
      });
      EXPECT_EQ(text.find("\"pivot\"") != std::string::npos, anyPivot);
    }
  }
}

TEST(SheetSprites, AnimationsBecomeTagsWhenTheyPlayFramesInOrder) {
  Sprite s;
  s.name = "walk";
  s.originX = 2;
  for (int32_t i = 0; i < 6; ++i) {
    Cel c;
    c.x = i * 16;
    s.cels.push_back(c);
  }
  auto anim = [](const char* name, std::vector<int32_t> cels, LoopMode loop) {
    Animation a;
    a.name = name;
    a.loop = loop;
    for (int32_t c : cels) {
      AnimationStep st;
      st.cel = c;
      st.frames = 5;
      a.steps.push_back(st);
    }
    return a;
  };
  s.animations = {anim("up", {3, 4, 5}, LoopMode::Loop),     anim("mixed", {5, 3, 4}, LoopMode::Loop),
                  anim("down", {2, 1, 0}, LoopMode::PingPong), anim("one", {4}, LoopMode::Loop),
                  anim("bounce", {0, 1}, LoopMode::PingPong),  anim("outside", {5, 6}, LoopMode::Loop)};
  Sprite single;
  single.name = "lone";
  single.cels.push_back(Cel());
  single.animations = {anim("x", {0}, LoopMode::Loop)};
  SpriteSet set;
  set.frameRate = 60;
  set.sprites = {single, s};
  SheetData data;
  SpritesToSheetData(data, set);
  ASSERT_EQ(data.sprites.size(), 7u);
  EXPECT_EQ(data.sprites[0].name, "lone");
  EXPECT_EQ(data.sprites[1].name, "walk_0001");
  EXPECT_EQ(data.sprites[6].name, "walk_0006");
  EXPECT_EQ(data.sprites[4].duration, 83);  // 5 frames at 60 Hz
  EXPECT_TRUE(data.sprites[1].hasPivot);    // origin 2 of 16: not the centre
  EXPECT_FLOAT_EQ(data.sprites[1].pivotX, 2.0f / 16);
  const std::vector<SheetTag> expected = {{"up", 4, 6, "forward"},
                                          {"down", 1, 3, "pingpong_reverse"},
                                          {"one", 5, 5, "forward"},
                                          {"bounce", 1, 2, "pingpong"}};
  EXPECT_EQ(data.tags, expected);
}

TEST(SheetSprites, DurationsInFrames) {
  struct Case {
    int32_t ms, rate, none, frames;
  };
  const std::vector<Case> cases = {{100, 50, 6, 5}, {10, 50, 6, 1}, {30, 50, 6, 2},   {0, 50, 6, 6},
                                   {-5, 50, 1, 1},  {1000, 0, 6, 1}, {250, 60, 6, 15}, {2147483647, 1000, 6, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(DurationToFrames(c.ms, c.rate, c.none), c.frames) << c.ms << " " << c.rate;
}

}  // namespace sheet_sprites_test
}  // namespace qrl
