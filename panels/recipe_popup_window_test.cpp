// The "Save recipe" popup drawn by Dear ImGui without a screen, its buttons
// pressed by their ids: Save keeps the filter window's settings under the
// typed name (a bar made a slash), an empty name keeps the popup open, and
// Cancel closes it with nothing saved.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "platform/folders.h"
#include "panels/headless_imgui.h"
#include "panels/filters/filter_windows.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Gives each test an App and a Dear ImGui context of its own, with the user data folder pointed at
// an empty temporary one. Ask brings the popup up, Press works its buttons, and the tests then
// read the filter module's state.
class RecipePopupFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quorel_recipe_popup_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Set before the App is made, so that it can't start from the recipes of whoever runs the
    // tests.
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    headless_.reset(new testing::HeadlessApp(testing::NoSettingsNoCanvas()));
    ASSERT_TRUE(headless_->started);
    headless_->Open(testing::PalettePicture(4, 4, {{0, 0, 0}, {255, 255, 255}}));
    testing::StartHeadlessImGui(1280, 800);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    // The App goes before the variable and the folder do, so whatever it does on its way out still
    // finds them.
    headless_.reset();
    unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  App& app() { return headless_->app; }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      filter_windows::DrawRecipePopup(app());
      ImGui::Render();
    }
  }
  // Looks at the whole stack of open popups, which is enough while the recipe popup is the only
  // thing drawn.
  static bool PopupOpen() { return !GImGui->OpenPopupStack.empty(); }
  void Ask(const char* name) {
    app().filtering->state.filterSettings = FilterSettings::ForKind(26);
    app().filtering->state.filterSettings.a = 42;
    // strncpy fills the rest of the range with zeros, so a shorter name leaves nothing of an
    // earlier one behind; the last byte isn't touched.
    std::strncpy(app().filtering->state.recipeName.data(), name, app().filtering->state.recipeName.size() - 1);
    app().filtering->state.recipePopupRequested = true;
    Frames(2);
  }
  void Press(const char* button) {
    ImGuiWindow* popup = ImGui::FindWindowByName("Save recipe");
    ASSERT_NE(popup, nullptr);
    // A button's ID is its label hashed with the window's ID as seed, so this reaches only buttons
    // drawn without a pushed ID. The activation takes effect in a later frame, hence the frames
    // after it.
    ImGui::ActivateItem(ImHashStr(button, 0, popup->ID));
    Frames(3);
  }

 private:
  fs::path folder_;
  std::unique_ptr<testing::HeadlessApp> headless_;
};

TEST_F(RecipePopupFrames, SaveKeepsTheSettingsUnderTheTypedName) {
  Ask("Warm|Sepia");
  EXPECT_FALSE(app().filtering->state.recipePopupRequested);
  EXPECT_TRUE(PopupOpen());
  Press("Save");
  EXPECT_FALSE(PopupOpen());
  ASSERT_EQ(app().filtering->state.recipes.size(), 1u);
  EXPECT_EQ(app().filtering->state.recipes[0].name, "Warm/Sepia");
  // Compares the whole settings, so a field lost on the way into the recipe shows up here.
  EXPECT_EQ(app().filtering->state.recipes[0].settings, app().filtering->state.filterSettings);
  EXPECT_EQ(app().shell.status.text, "Saved the recipe \"Warm/Sepia\". Image > Recipes applies it again.");
}

TEST_F(RecipePopupFrames, AnEmptyNameSavesNothingAndCancelCloses) {
  Ask("");
  Press("Save");
  EXPECT_TRUE(PopupOpen());
  EXPECT_TRUE(app().filtering->state.recipes.empty());
  // Still the popup from the one Ask above: the refused Save must have left it usable.
  Press("Cancel");
  EXPECT_FALSE(PopupOpen());
  EXPECT_TRUE(app().filtering->state.recipes.empty());
  // The list in memory being empty isn't enough; no recipes file may have been written either.
  EXPECT_FALSE(fs::exists(UserDataDir() / kRecipesFileName));
}

}  // namespace
}  // namespace qrl
