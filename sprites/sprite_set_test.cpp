#include "sprites/sprite_set.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

Animation Steps(std::initializer_list<int> frames, LoopMode loop = LoopMode::Loop) {
  Animation a;
  a.loop = loop;
  for (int f : frames) {
    AnimationStep s;
    s.frames = f;
    a.steps.push_back(s);
  }
  return a;
}

TEST(Sprites, Defaults) {
  SpriteSet set;
  EXPECT_TRUE(set.sprites.empty());
  EXPECT_EQ(set.frameRate, 50);
  EXPECT_TRUE(set.hardware.empty());
  Sprite s;
  EXPECT_EQ(s.name, "Sprite");
  EXPECT_TRUE(s.animations.empty());
  Sprite made = Sprite::MakeNew("Sprite 1");
  ASSERT_EQ(made.animations.size(), 1u);
  EXPECT_EQ(made.animations[0].name, "Idle");
  EXPECT_EQ(made.animations[0].loop, LoopMode::Loop);
  EXPECT_TRUE(made.animations[0].steps.empty());
  Cel c;
  EXPECT_EQ(c.w, 16);
  EXPECT_EQ(c.h, 16);
  EXPECT_FALSE(c.IsTrimmed());
  EXPECT_FALSE(c.IsNinePatch());
  EXPECT_EQ(Pose().name, "Pose");
  AnimationStep step;
  EXPECT_EQ(step.frames, 6);
  EXPECT_EQ(step.pose, -1);

  set.sprites.push_back(made);
  SpriteSet copy = set;
  copy.sprites[0].cels.push_back(c);
  EXPECT_TRUE(set.sprites[0].cels.empty());
  EXPECT_NE(copy, set);
}

TEST(Cel, RotatedCels) {
  Cel c;
  c.x = 100;
  c.y = 50;
  c.w = 10;
  c.h = 4;
  EXPECT_EQ(c.ToPicture(2, 3), (Point{102, 53}));
  c.rotated = true;
  EXPECT_EQ(c.ShownWidth(), 4);
  EXPECT_EQ(c.ShownHeight(), 10);
  EXPECT_EQ(c.ToPicture(0, 0), (Point{109, 50}));
  EXPECT_EQ(c.ToPicture(3, 9), (Point{100, 53}));
  c.anticlockwise = true;
  EXPECT_EQ(c.ToPicture(0, 0), (Point{100, 53}));
  EXPECT_EQ(c.ToPicture(3, 9), (Point{109, 50}));
}

TEST(Cel, Outline) {
  Cel c;
  c.outline = {{0, 0}, {4, 0}};
  EXPECT_TRUE(c.Contains(100, 100));
  c.outline = {{0, 0}, {4, 0}, {0, 4}};
  EXPECT_TRUE(c.Contains(0, 0));
  EXPECT_TRUE(c.Contains(1, 1));
  EXPECT_FALSE(c.Contains(3, 3));
  EXPECT_FALSE(c.Contains(-1, 0));
}

TEST(Animation, LengthAndSteps) {
  Animation loop = Steps({2, 0, 3});
  EXPECT_EQ(loop.Length(), 6);
  const int loopSteps[] = {0, 0, 1, 2, 2, 2, 0};
  for (int t = 0; t < 7; ++t) EXPECT_EQ(loop.StepAt(t), loopSteps[t]) << t;
  EXPECT_EQ(loop.StepAt(-1), 2);

  Animation ping = Steps({2, 0, 3}, LoopMode::PingPong);
  EXPECT_EQ(ping.Length(), 7);
  EXPECT_EQ(ping.StepAt(5), 2);
  EXPECT_EQ(ping.StepAt(6), 1);
  EXPECT_EQ(ping.StepAt(7), 0);

  Animation once = Steps({2, 0, 3}, LoopMode::Once);
  EXPECT_EQ(once.StepAt(2), 1);
  EXPECT_EQ(once.StepAt(6), 2);
  EXPECT_EQ(once.StepAt(600), 2);
  EXPECT_EQ(once.StepAt(-1), 2);
  Animation stored = Steps({1, 1, 1});
  stored.loop = LoopMode(7);  // read from a file: acts as Once
  EXPECT_EQ(stored.StepAt(10), 2);

  for (auto frames : {std::initializer_list<int>{4}, std::initializer_list<int>{1, 2}}) {
    Animation a = Steps(frames), b = Steps(frames, LoopMode::PingPong);
    EXPECT_EQ(a.Length(), b.Length());
    for (int t = 0; t < 8; ++t) EXPECT_EQ(a.StepAt(t), b.StepAt(t));
  }
  Animation empty;
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.StepAt(3), -1);
}

TEST(Sprite, ClampIndices) {
  Sprite s;
  s.cels.resize(3);
  s.poses.resize(2);
  s.poses[0].pieces = {{-3, 0, 0, false, false}, {9, 0, 0, false, false}};
  Animation a = Steps({1, 1, 1});
  a.steps[0].pose = 5;
  a.steps[1].cel = 7;
  a.steps[2].pose = -1;
  s.animations.push_back(a);
  SpriteSet::ClampIndices(s);
  EXPECT_EQ(s.poses[0].pieces[0].cel, 0);
  EXPECT_EQ(s.poses[0].pieces[1].cel, 2);
  EXPECT_EQ(s.animations[0].steps[0].pose, 1);
  EXPECT_EQ(s.animations[0].steps[1].cel, 2);
  EXPECT_EQ(s.animations[0].steps[2].pose, -1);

  s.cels.clear();
  s.poses.clear();
  s.animations[0].steps[0].pose = 5;
  s.ClampIndices();
  EXPECT_EQ(s.animations[0].steps[0].pose, -1);
  EXPECT_EQ(s.animations[0].steps[1].cel, 0);
}

// What a step draws: a pose's pieces with the step's moves, or the step's one
// cel at minus the origin, all moved by the step's offset.
TEST(Sprite, StepPieces) {
  Sprite s;
  s.originX = 5;
  s.originY = -2;
  s.cels.resize(2);
  Pose pose;
  pose.pieces = {{1, -8, -8, true, false}, {0, 0, -8, false, true}};
  s.poses.push_back(pose);

  AnimationStep posed;
  posed.pose = 0;
  posed.offsetX = 3;
  posed.offsetY = 1;
  posed.moves = {{1, 10, 20}, {1, 1, 1}, {2, 100, 100}, {-1, 100, 100}};  // the last two name no piece
  const std::vector<PosePiece> moved = StepPieces(s, posed);
  EXPECT_EQ(moved, (std::vector<PosePiece>{{1, -5, -7, true, false}, {0, 14, 14, false, true}}));

  AnimationStep celStep;
  celStep.cel = 1;
  celStep.offsetX = -1;
  celStep.moves = {{0, 50, 50}};  // a cel step has no pieces to move
  EXPECT_EQ(StepPieces(s, celStep), (std::vector<PosePiece>{{1, -6, 2, false, false}}));

  AnimationStep pastPoses = celStep;
  pastPoses.pose = 1;  // names no pose: the cel is shown
  EXPECT_EQ(StepPieces(s, pastPoses), StepPieces(s, celStep));

  for (int32_t cel : {-1, 2}) {
    AnimationStep missing;
    missing.cel = cel;
    EXPECT_TRUE(StepPieces(s, missing).empty()) << cel;
  }
}

// The editor's names count the new record in, so the first is number 1.
TEST(Sprites, NewRecordsAreNumbered) {
  SpriteSet set;
  EXPECT_EQ(set.AddSprite().name, "Sprite 1");
  Sprite& second = set.AddSprite();
  EXPECT_EQ(second.name, "Sprite 2");
  EXPECT_EQ(second, Sprite::MakeNew("Sprite 2"));
  EXPECT_EQ(second.AddPose().name, "Pose 1");
  EXPECT_EQ(second.AddPose().name, "Pose 2");
  EXPECT_TRUE(second.poses[1].pieces.empty());
  Animation& walk = second.AddAnimation();  // after "Idle"
  EXPECT_EQ(walk.name, "Animation 2");
  EXPECT_TRUE(walk.steps.empty());
  EXPECT_EQ(walk.loop, LoopMode::Loop);
  EXPECT_EQ(set.sprites.size(), 2u);
}

// Removing a cel takes the pieces and cel steps that showed it with it and
// renumbers everything that showed a later cel; steps showing a pose stay.
TEST(Sprite, RemoveCel) {
  auto make = [] {
    Sprite s;
    s.cels.resize(5);
    for (int32_t i = 0; i < 5; ++i) s.cels[size_t(i)].x = i;
    Pose pose;
    pose.pieces = {{1, 0, 0, false, false}, {2, 8, 0, true, false}, {4, 16, 0, false, true}};
    s.poses.push_back(pose);
    Animation a = Steps({1, 2, 3, 4, 5});
    for (int32_t i = 0; i < 5; ++i) a.steps[size_t(i)].cel = i;
    a.steps.push_back(a.steps[2]);
    a.steps.back().pose = 0;  // shows the pose, whatever its cel
    s.animations.push_back(a);
    return s;
  };
  auto cels = [](const Sprite& s) {
    std::vector<int32_t> out;
    for (const Cel& c : s.cels) out.push_back(c.x);
    return out;
  };
  auto pieceCels = [](const Sprite& s) {
    std::vector<int32_t> out;
    for (const PosePiece& p : s.poses[0].pieces) out.push_back(p.cel);
    return out;
  };
  auto stepCels = [](const Sprite& s) {
    std::vector<int32_t> out;
    for (const AnimationStep& st : s.animations[0].steps) out.push_back(st.pose < 0 ? st.cel : 100 + st.cel);
    return out;
  };
  struct Case {
    int32_t removed;
    std::vector<int32_t> cels, pieces, steps;  // steps: cel, or 100 + cel for the posed step
  };
  const Case cases[] = {
      {2, {0, 1, 3, 4}, {1, 3}, {0, 1, 2, 3, 102}},
      {0, {1, 2, 3, 4}, {0, 1, 3}, {0, 1, 2, 3, 101}},
      {4, {0, 1, 2, 3}, {1, 2}, {0, 1, 2, 3, 102}},
      {5, {0, 1, 2, 3, 4}, {1, 2, 4}, {0, 1, 2, 3, 4, 102}},   // names no cel
      {-1, {0, 1, 2, 3, 4}, {1, 2, 4}, {0, 1, 2, 3, 4, 102}},  // names no cel
  };
  for (const Case& c : cases) {
    Sprite s = make();
    s.RemoveCel(c.removed);
    EXPECT_EQ(cels(s), c.cels) << c.removed;
    EXPECT_EQ(pieceCels(s), c.pieces) << c.removed;
    EXPECT_EQ(stepCels(s), c.steps) << c.removed;
  }
  // The pieces that stay keep their places and flips.
  Sprite s = make();
  s.RemoveCel(1);
  EXPECT_EQ(s.poses[0].pieces, (std::vector<PosePiece>{{1, 8, 0, true, false}, {3, 16, 0, false, true}}));
  // A posed step that showed the last cel is brought back into range.
  Sprite last = make();
  last.animations[0].steps.back().cel = 4;
  last.RemoveCel(4);
  EXPECT_EQ(last.animations[0].steps.back().cel, 3);
  EXPECT_EQ(last.animations[0].steps.back().pose, 0);
  Sprite lone;
  lone.cels.resize(1);
  lone.poses.resize(1);
  lone.animations.push_back(Steps({1, 1}));
  lone.animations[0].steps[1].pose = 0;
  lone.RemoveCel(0);
  ASSERT_EQ(lone.animations[0].steps.size(), 1u);
  EXPECT_EQ(lone.animations[0].steps[0].cel, 0);
}

// After a split, the steps that showed the cel on its own show the new pose.
TEST(Sprite, ShowPoseForCel) {
  Sprite s;
  s.cels.resize(3);
  s.poses.resize(2);
  Animation a = Steps({2, 3, 4, 5});
  a.steps[0].cel = 1;
  a.steps[1].cel = 2;
  a.steps[2].cel = 1;
  a.steps[2].pose = 0;  // already a pose: left alone
  a.steps[3].cel = 1;
  a.steps[3].offsetX = 7;
  s.animations = {a, a};
  s.ShowPoseForCel(1, 1);
  for (const Animation& anim : s.animations) {
    EXPECT_EQ(anim.steps[0].pose, 1);
    EXPECT_EQ(anim.steps[1].pose, -1);
    EXPECT_EQ(anim.steps[2].pose, 0);
    EXPECT_EQ(anim.steps[3].pose, 1);
    EXPECT_EQ(anim.steps[3].cel, 1);
    EXPECT_EQ(anim.steps[3].frames, 5);
    EXPECT_EQ(anim.steps[3].offsetX, 7);
  }
}

}  // namespace
}  // namespace qrl
