// The Pack window drawn by Dear ImGui without a screen, its combo, buttons and
// folder picker worked by their ids: packing the frames of a small animation
// opens a sheet canvas with one sprite per frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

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

class PackWindowFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  std::vector<std::string> warnings;

  void SetUp() override {
    ASSERT_TRUE(started);
    // Three 8 x 8 frames, frame i filled with colour i + 1.
    auto picture = testing::PalettePicture(8, 8, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    for (int i = 0; i < 3; ++i) {
      if (i > 0) picture->SetCurrentFrame(picture->AddFrame(i, false));
      picture->layers[0].pixels.assign(picture->PixelCount(), uint8_t(i + 1));
    }
    picture->SetCurrentFrame(0);
    Open(std::move(picture));
    session->name = "walk";
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    app.sprites->sheets.packWindowShown = true;
    app.sprites->sheets.packSource = int32_t(PackSource::Sprites);
    testing::StartHeadlessImGui(1280, 800);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      sprite_panels::DrawPackSheetWindow(app);
      ImGui::Render();
    }
  }
  static ImGuiID Id(const char* label, const char* window = "Pack a sprite sheet") {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w ? ImHashStr(label, 0, w->ID) : 0;
  }
  // An item of the open combo's list, which pushes each item's index as an id.
  static ImGuiID ComboItem(int index, const char* label) {
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    if (!list) return 0;
    return ImHashStr(label, 0, ImHashData(&index, sizeof index, list->ID));
  }
  void Press(ImGuiID id) {
    ASSERT_NE(id, 0u);
    ImGui::ActivateItem(id);
    Frames(2);
  }
};

TEST_F(PackWindowFrames, PackingThePicturesFramesOpensASheetWithASpritePerFrame) {
  Frames(2);
  Press(Id("Pack"));  // the combo opens
  Press(ComboItem(0, "The picture's frames"));
  EXPECT_EQ(app.sprites->sheets.packSource, int32_t(PackSource::Frames));

  Press(Id("Pack##run"));
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  ASSERT_EQ(app.workspace.sessions.size(), 2u);
  const Session& sheet = *app.workspace.sessions.back();
  EXPECT_EQ(sheet.name, "walk sheet");
  size_t cels = 0;
  for (const Sprite& sprite : sheet.document->sprites.sprites) cels += sprite.cels.size();
  EXPECT_EQ(cels, 3u);
  EXPECT_TRUE(app.sprites->sheets.packWindowShown);  // the window stays open
}

TEST_F(PackWindowFrames, AFolderPackPicksItsFolderAndRefusesWithoutOne) {
  app.sprites->sheets.packSource = int32_t(PackSource::Folder);
  Frames(2);
  Press(Id("Pack##run"));
  EXPECT_EQ(warnings, (std::vector<std::string>{"Couldn't pack the sheet: pick a folder of pictures."}));
  EXPECT_EQ(app.workspace.sessions.size(), 1u);

  std::string offered = "?";
  app.shell.hooks.pickFolderDialog = [&offered](std::string& folder) {
    offered = folder;
    folder = "/pictures/heroes";
    return true;
  };
  Press(Id("Pick the folder..."));
  EXPECT_EQ(offered, "");
  EXPECT_EQ(app.sprites->sheets.packFolder, std::filesystem::path("/pictures/heroes"));
}

}  // namespace
}  // namespace qrl
