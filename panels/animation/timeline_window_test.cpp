// The Timeline window drawn by Dear ImGui without a screen, its step blocks
// found by their ids and dragged with the mouse: a block dropped on another
// moves the step as one undo step, a block's right edge dragged changes its
// duration as one.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/animation/animation_panels.h"

namespace qrl {
namespace {

class TimelineFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  // A sprite with four cels and an animation of four 6-frame steps, step i
  // showing cel i; `withAnimation` off: the sprite has no animation at all.
  void Start(bool withAnimation) {
    ASSERT_TRUE(started);
    auto picture = testing::BlankPicture(64, 16);
    Sprite& hero = picture->sprites.AddSprite();
    for (int32_t i = 0; i < 4; ++i) {
      Cel cel;
      cel.x = 16 * i;
      hero.cels.push_back(cel);
    }
    hero.animations[0].name = "Walk";
    for (int32_t i = 0; i < 4; ++i) {
      AnimationStep step;
      step.cel = i;
      hero.animations[0].steps.push_back(step);
    }
    if (!withAnimation) hero.animations.clear();
    Open(std::move(picture));
    ImGuiIO& io = testing::StartHeadlessImGui(1280, 800);
    io.DeltaTime = 1.0f / 60;
    app.sprites->edits.lastWidget = [] {
      return TrackedWidget{ImGui::IsItemActivated(), ImGui::IsItemDeactivatedAfterEdit()};
    };
    app.picture->timeline.open = true;
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }

  void Frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    animation_panels::DrawTimelineWindow(app);
    ImGui::Render();
  }
  // The mouse moved from `from` to `to` a few pixels a frame, held down.
  void DragTo(ImVec2 from, ImVec2 to) {
    for (int i = 1; i <= 10; ++i)
      Frame(ImVec2(from.x + (to.x - from.x) * float(i) / 10, from.y + (to.y - from.y) * float(i) / 10), true);
  }

  static ImGuiWindow* Tracks() {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
      if (std::strncmp(window->Name, "Timeline/tracks_", 16) == 0) return window;
    return nullptr;
  }
  // The id of item `label` ("step" or "edge") of step `step` on the track of
  // animation `animation`.
  static ImGuiID BlockId(int animation, int step, const char* label) {
    const ImGuiID track = ImHashData(&animation, sizeof animation, Tracks()->ID);
    return ImHashStr(label, 0, ImHashData(&step, sizeof step, track));
  }
  // Finds, along the middle of the first track, the leftmost point over item
  // `id`: the left edge of step 0's block.
  float FindLeft(ImGuiID id, float y) {
    const float x0 = Tracks()->Pos.x;
    for (float x = x0; x < x0 + 400; x += 1) {
      Frame(ImVec2(x, y), false);
      if (ImGui::GetCurrentContext()->HoveredId == id) return x;
    }
    return -1;
  }
  bool Hovers(ImVec2 at, ImGuiID id) {
    Frame(at, false);
    return ImGui::GetCurrentContext()->HoveredId == id;
  }
  std::vector<int32_t> Cels() {
    std::vector<int32_t> cels;
    for (const AnimationStep& s : doc().sprites.sprites[0].animations[0].steps) cels.push_back(s.cel);
    return cels;
  }
};

TEST_F(TimelineFrames, DraggingABlockMovesTheStepAndItsEdgeChangesTheDuration) {
  Start(true);
  Frame(ImVec2(-1, -1), false);
  Frame(ImVec2(-1, -1), false);
  ASSERT_NE(Tracks(), nullptr);
  const float y = Tracks()->Pos.y + 17;  // the middle of the first track, 34 high
  const float left = FindLeft(BlockId(0, 0, "step"), y);
  ASSERT_GE(left, 0) << "step 0's block not found";
  // Blocks of 6 frames are 42 pixels apart, their clickable parts 38 wide.
  const ImVec2 step0(left + 19, y), step2(left + 2 * 42 + 19, y);
  ASSERT_TRUE(Hovers(step2, BlockId(0, 2, "step")));

  Frame(step0, true);
  EXPECT_FALSE(app.sprites->edits.playing);  // the click paused playback
  DragTo(step0, step2);
  Frame(step2, true);
  Frame(step2, false);  // dropped
  Frame(step2, false);
  EXPECT_EQ(Cels(), (std::vector<int32_t>{1, 2, 0, 3}));
  EXPECT_EQ(app.sprites->edits.chosenStep, 2);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move step"}));

  // Step 1's right edge, 4 pixels past its clickable part, dragged 14 pixels
  // to the right: from 6 frames to round((42 + 12) / 7) = 8.
  const ImVec2 edge(left + 42 + 40, y), further(left + 42 + 40 + 14, y);
  ASSERT_TRUE(Hovers(edge, BlockId(0, 1, "edge")));
  Frame(edge, true);
  DragTo(edge, further);
  EXPECT_EQ(doc().sprites.sprites[0].animations[0].steps[1].frames, 8);  // live while held
  EXPECT_EQ(UndoLabels().size(), 1u);
  Frame(further, false);
  Frame(further, false);
  EXPECT_EQ(doc().sprites.sprites[0].animations[0].steps[1].frames, 8);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move step", "Change duration"}));
  undo().Undo();
  EXPECT_EQ(doc().sprites.sprites[0].animations[0].steps[1].frames, 6);
  EXPECT_EQ(Cels(), (std::vector<int32_t>{1, 2, 0, 3}));
}

TEST_F(TimelineFrames, DraggingAPieceOnTheStageMovesItInThePoseOnlyWhilePaused) {
  Start(true);
  Sprite& hero = doc().sprites.sprites[0];
  hero.AddPose().pieces = {PosePiece{0, -8, -16}};
  hero.animations[0].steps.resize(1);
  hero.animations[0].steps[0].pose = 0;
  app.picture->timeline.zoom = 2;
  Frame(ImVec2(-1, -1), false);
  Frame(ImVec2(-1, -1), false);
  ImGuiWindow* preview = nullptr;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (std::strncmp(window->Name, "Timeline/preview_", 17) == 0) preview = window;
  ASSERT_NE(preview, nullptr);
  // The stage is the pane's last item: find its top and bottom down the
  // middle of the pane, and its left and right across.
  const ImGuiID stage = ImHashStr("stage", 0, preview->ID);
  const float middleX = preview->Pos.x + preview->Size.x / 2;
  float top = -1, bottom = -1, left = -1, right = -1;
  for (float y = preview->Pos.y; y < preview->Pos.y + preview->Size.y; ++y)
    if (Hovers(ImVec2(middleX, y), stage)) {
      if (top < 0) top = y;
      bottom = y + 1;
    }
  ASSERT_GE(top, 0) << "no stage";
  const float middleY = (top + bottom) / 2;
  for (float x = preview->Pos.x; x < preview->Pos.x + preview->Size.x; ++x)
    if (Hovers(ImVec2(x, middleY), stage)) {
      if (left < 0) left = x;
      right = x + 1;
    }
  // The origin sits half-way across and 60% down; the piece, 16 x 16 at
  // zoom 2, covers origin + (-16, -32) to origin + (16, 0).
  const ImVec2 origin(left + std::floor(0.5f * (right - left)), top + std::floor(0.6f * (bottom - top)));
  const ImVec2 grab(origin.x - 12, origin.y - 28), moved(grab.x + 10, grab.y + 6);

  ASSERT_TRUE(app.sprites->edits.playing);
  Frame(grab, true);  // playing: no drag
  DragTo(grab, moved);
  Frame(moved, false);
  EXPECT_EQ(hero.poses[0].pieces[0], (PosePiece{0, -8, -16}));

  app.sprites->edits.playing = false;
  Frame(grab, false);
  Frame(grab, true);
  DragTo(grab, moved);
  EXPECT_EQ(app.picture->timeline.draggedPiece, 0);
  Frame(moved, false);
  Frame(moved, false);
  // 10 and 6 screen pixels at zoom 2: 5 and 3 sprite pixels.
  EXPECT_EQ(doc().sprites.sprites[0].poses[0].pieces[0], (PosePiece{0, -3, -13}));
  EXPECT_EQ(app.picture->timeline.draggedPiece, -1);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Move piece"}));
}

TEST_F(TimelineFrames, ASpriteWithoutAnimationsGetsIdleWithoutAnUndoStep) {
  Start(false);
  Frame(ImVec2(-1, -1), false);
  Frame(ImVec2(-1, -1), false);
  ASSERT_EQ(doc().sprites.sprites[0].animations.size(), 1u);
  EXPECT_EQ(doc().sprites.sprites[0].animations[0].name, "Idle");
  EXPECT_TRUE(doc().sprites.sprites[0].animations[0].steps.empty());
  EXPECT_TRUE(UndoLabels().empty());
}

}  // namespace
}  // namespace qrl
