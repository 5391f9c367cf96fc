// The joined section drawn by Dear ImGui without a screen, its buttons pressed
// and its pose name typed by their ids: each press and each typed name is one
// undo step with its label.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/sprites/sprite_panels.h"

namespace qrl {
namespace {

class JoinedSectionFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  // The buttons run the pose commands: every group registered.
  JoinedSectionFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::BlankPicture(32, 32);
    // Cel 0 holds a 16 x 16 block of colour 1 with its top-right corner empty.
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        if (x < 8 || y >= 8) picture->layers[0].pixels[size_t(y) * 32 + size_t(x)] = 1;
    Sprite& hero = picture->sprites.AddSprite();
    hero.cels.push_back(Cel{});
    AnimationStep step;
    hero.animations[0].steps = {step, step};
    Open(std::move(picture));
    testing::StartHeadlessImGui(1280, 800);
    app.sprites->edits.lastWidget = [] {
      return TrackedWidget{ImGui::IsItemActivated(), ImGui::IsItemDeactivatedAfterEdit()};
    };
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // Frames of a window holding the section; `before` runs inside it first.
  void Frames(int count, const std::function<void()>& before = {}) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowSize(ImVec2(600, 600));
      ImGui::Begin("Sprites test");
      if (before) before();
      if (Sprite* sprite = app.sprites->ChosenSprite()) sprite_panels::DrawJoinedSection(app, *sprite);
      ImGui::End();
      ImGui::Render();
    }
  }
  static ImGuiID Id(const char* label, ImGuiID scope = 0) {
    if (!scope) scope = ImGui::FindWindowByName("Sprites test")->ID;
    return ImHashStr(label, 0, scope);
  }
  static ImGuiID PieceScope(int piece) {
    return ImHashData(&piece, sizeof piece, ImGui::FindWindowByName("Sprites test")->ID);
  }
  void Press(ImGuiID id) {
    ImGui::ActivateItem(id);
    Frames(2);
  }
  Sprite& hero() { return doc().sprites.sprites[0]; }
};

TEST_F(JoinedSectionFrames, ButtonsMakeOneStepEach) {
  Frames(2);
  Press(Id("Split the chosen cel"));  // 8 x 8, empty pieces skipped, reuse on
  ASSERT_EQ(hero().poses.size(), 1u);
  EXPECT_EQ(hero().poses[0].pieces.size(), 3u);
  EXPECT_EQ(app.shell.status.text, "Made 1 pose from 3 hardware sprites, using 1 new cels (2 pieces reuse a cel).");
  EXPECT_EQ(hero().animations[0].steps[0].pose, 0);

  Press(Id("x", PieceScope(1)));
  EXPECT_EQ(hero().poses[0].pieces.size(), 2u);
  Press(Id("X", PieceScope(0)));
  EXPECT_TRUE(hero().poses[0].pieces[0].flipX);
  Press(Id("New empty pose"));
  EXPECT_EQ(app.sprites->edits.chosenPose, 1);
  Press(Id("Add the chosen cel as a piece"));
  EXPECT_EQ(hero().poses[1].pieces.size(), 1u);
  app.sprites->edits.chosenStep = 1;
  Press(Id("Use it in the chosen step"));
  EXPECT_EQ(hero().animations[0].steps[1].pose, 1);
  Press(Id("Delete pose"));
  EXPECT_EQ(hero().animations[0].steps[1].pose, -1);
  EXPECT_EQ(app.sprites->edits.chosenPose, 0);

  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Split into pieces", "Remove piece", "Flip piece", "New pose",
                                                    "Add piece", "Show pose", "Delete pose"}));
}

TEST_F(JoinedSectionFrames, TypingAPoseNameIsOneStep) {
  Frames(2);
  Press(Id("New empty pose"));
  const ImGuiID field = Id("##poseName");
  // The field taken for keyboard input, as Enter on it would.
  Frames(1, [field] {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavActivateId = g.NavActivateInputId = field;
    g.NavInputSource = ImGuiInputSource_Keyboard;
  });
  Frames(1);
  for (char c : std::string("Run")) {
    ImGui::GetIO().AddInputCharacter(c);
    Frames(1);
  }
  Frames(1, [] { ImGui::ClearActiveID(); });  // the field is let go
  Frames(1);
  EXPECT_EQ(hero().poses[0].name, "Run");
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New pose", "Rename pose"}));
  undo().Undo();
  EXPECT_EQ(hero().poses[0].name, "Pose 1");
}

}  // namespace
}  // namespace qrl
