// The "Hardware and scene" section and its "Export sprites" dialog drawn by
// Dear ImGui without a screen, the buttons pressed by their ids as the
// keyboard would.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "panels/file_dialog.h"
#include "app/sprites/sprite_checks.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/sprites/sprite_panels.h"

namespace qrl {
namespace {

// Draws the checks section without a screen, in a window called Timeline, for an app holding one
// sprite on a 16 x 16 picture. Widgets are pressed by working out the ids ImGui gives them, and a
// press is just a request, so frames have to be drawn before its effect can be checked. The tests
// then look at what the drawing left in the edit state, the document, the undo list and the status
// text. The app is started before ImGui, and ImGui is taken down before the app.
class SpriteChecksFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    app.InitHeadless(options);
    testing::StartHeadlessImGui(1280, 800);
    auto picture = testing::PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}});
    picture->layers[0].pixels.assign(picture->PixelCount(), 1);
    Sprite& hero = picture->sprites.AddSprite();
    hero.cels.push_back(Cel{});
    // AddSprite has to have made an animation already, since none is added here before
    // animations[0] is used.
    hero.animations[0].steps = {AnimationStep{}};
    app.NewView(app.AddSession(std::move(picture)));
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app.Shutdown();
    // A folder that was never made is no error for remove_all, so tests that write nothing need no
    // special case.
    std::filesystem::remove_all(dir);
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      ImGui::SetNextWindowSize(ImVec2(900, 500));
      ImGui::Begin("Timeline");
      sprite_panels::DrawSpriteChecks(app, app.sprites->ChosenSprite(), 0);
      ImGui::End();
      ImGui::Render();
    }
  }
  // Hashes the key with the window's id as the seed, as ImGui does for a widget at the window's
  // root. The window must have been drawn once, or the lookup gives null.
  ImGuiID TimelineId(const char* key) { return ImHashStr(key, 0, ImGui::FindWindowByName("Timeline")->ID); }
  // OpenPopup ran inside Timeline, so the popup's id is seeded by that window. The flag searches
  // the whole stack of open popups.
  bool DialogOpen() { return ImGui::IsPopupOpen(TimelineId("Export sprites"), ImGuiPopupFlags_AnyPopupLevel); }
  void PressInDialog(const char* label) {
    // The modal is a window of its own, so the ids of its buttons are seeded by its id and not by
    // Timeline's.
    ImGuiWindow* popup = ImGui::FindWindowByName("Export sprites");
    ASSERT_NE(popup, nullptr);
    ImGui::ActivateItem(ImHashStr(label, 0, popup->ID));
    Frames(3);
  }

  App app;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_sprite_checks_" + std::to_string(::getpid()));
};

TEST_F(SpriteChecksFrames, ExportSpritesOpensTheDialogOnTheMachinesFormatAndCancelClosesIt) {
  app.ActiveSession()->document->sprites.hardware = "Spectrum Next";
  Frames(2);
  ImGui::ActivateItem(TimelineId("Export sprites..."));
  Frames(3);
  EXPECT_TRUE(DialogOpen());
  // A row number in SpriteFormats(), so a format added above that row changes the number expected
  // here.
  EXPECT_EQ(app.sprites->edits.exportFormat, 11);
  PressInDialog("Cancel");
  EXPECT_FALSE(DialogOpen());
}

TEST_F(SpriteChecksFrames, ExportWritesTheChosenFileAndClosesTheDialog) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "hero.h").string();
  std::string asked;
  app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>&, const std::string&,
                           std::string& chosen) {
    asked = title;
    chosen = path;
    return true;
  };
  Frames(2);
  ImGui::ActivateItem(TimelineId("Export sprites..."));
  Frames(3);
  ASSERT_TRUE(DialogOpen());
  PressInDialog("Export...");
  EXPECT_EQ(asked, "Export sprites");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(DialogOpen());
  EXPECT_EQ(app.shell.status.text, "Exported the sprites (Raw (one byte a pixel)).");
}

TEST_F(SpriteChecksFrames, ChoosingAMachineListsItsFindingsAndAClickGoesToTheStep) {
  Document& d = *app.ActiveSession()->document;
  // Step 1 shows an 8 x 8 cel, which the NES has; step 2 the 16 x 16 one.
  Sprite& hero = d.sprites.sprites[0];
  Cel small;
  small.w = small.h = 8;
  hero.cels.push_back(small);
  hero.animations[0].steps = {AnimationStep{}, AnimationStep{}};
  hero.animations[0].steps[0].cel = 1;
  Frames(2);
  ImGui::ActivateItem(TimelineId("##machine"));
  Frames(3);
  // ImGui names a combo's list window by its popup depth, 00 being the outermost.
  ImGuiWindow* combo = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(combo, nullptr);
  ImGui::ActivateItem(ImHashStr("NES", 0, combo->ID));
  Frames(3);
  EXPECT_EQ(d.sprites.hardware, "NES");
  EXPECT_EQ(app.ActiveSession()->undo.UndoList().back().label, "Sprite hardware");
  ASSERT_EQ(app.sprites->edits.issues.size(), 1u);
  EXPECT_EQ(app.sprites->edits.issues[0].step, 1);

  // The line, under its own id (its place in the list).
  const ImGuiID window = ImGui::FindWindowByName("Timeline")->ID;
  const int line = 0;
  // Repeats PushID(int(i)) from the drawing loop: the bytes of an int hashed with the window's id.
  // The type has to stay int for the ids to match.
  const ImGuiID scope = ImHashData(&line, sizeof line, window);
  const std::string text = SpriteIssueLine(d.sprites.sprites[0], app.sprites->edits.issues[0]);
  // Set so that the click can be seen to stop the playing.
  app.sprites->edits.playing = true;
  ImGui::ActivateItem(ImHashStr(text.c_str(), 0, scope));
  Frames(2);
  EXPECT_EQ(app.sprites->edits.chosenStep, 1);
  EXPECT_FALSE(app.sprites->edits.playing);
  EXPECT_DOUBLE_EQ(app.sprites->edits.playTime, 6.0 / 50);
}

}  // namespace
}  // namespace qrl
