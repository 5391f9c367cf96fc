// The main menu bar drawn by Dear ImGui without a screen: a menu opened with
// a click closes again with Escape, submenus and all.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "app/widgets.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/shell/shell_windows.h"

namespace qrl {
namespace {

class MainMenuFrames : public ::testing::Test, public testing::HeadlessApp {
 protected:
  MainMenuFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    Open(testing::BlankPicture(16, 16));
    ImGuiIO& io = testing::StartHeadlessImGui(1280, 800);
    io.DeltaTime = 1.0f / 60;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;  // as the SDL backend maps it
  }
  void TearDown() override {
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
  }

  void Frame() {
    ImGui::NewFrame();
    shell::DrawMainMenu(app);
    ImGui::Render();
  }
  // Where the bar drew an entry's label last frame (empty when it didn't).
  const MenuRequests::Place* Drawn(const std::string& label) const {
    for (const MenuRequests::Place& place : app.shell.menuRequests.drawn)
      if (place.label == label) return &place;
    return nullptr;
  }
  void ClickAt(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
    Frame();
  }
  void PressEscape() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[SDL_SCANCODE_ESCAPE] = true;
    Frame();
    io.KeysDown[SDL_SCANCODE_ESCAPE] = false;
    Frame();
  }
};

TEST_F(MainMenuFrames, EscapeClosesAnOpenMenuAndItsSubmenu) {
  Frame();
  const MenuRequests::Place* view = Drawn("View");
  ASSERT_NE(view, nullptr);
  ClickAt((view->x0 + view->x1) / 2, (view->y0 + view->y1) / 2);
  ASSERT_NE(Drawn("Zoom in"), nullptr) << "the View menu opened";
  EXPECT_GT(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  PressEscape();
  EXPECT_EQ(Drawn("Zoom in"), nullptr) << "Escape closed the menu";
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);

  // A submenu open inside it goes with it.
  ClickAt((view->x0 + view->x1) / 2, (view->y0 + view->y1) / 2);
  const MenuRequests::Place* sub = Drawn("See colours as");
  ASSERT_NE(sub, nullptr);
  ImGui::GetIO().MousePos = ImVec2(sub->x0 + 4, (sub->y0 + sub->y1) / 2);
  for (int i = 0; i < 20; ++i) Frame();  // hovering opens the submenu after a moment
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 2) << "the submenu opened";
  PressEscape();
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  EXPECT_EQ(Drawn("Zoom in"), nullptr);
}

// Whether a menu or a tooltip was drawn in the frame just rendered (or, with
// `before`, in the frame before it: during a frame, what the screen shows).
bool MenuOrTooltipShown(bool before) {
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if ((before ? window->WasActive : window->Active) &&
        (std::strncmp(window->Name, "##Menu_", 7) == 0 || std::strncmp(window->Name, "##Tooltip_", 10) == 0))
      return true;
  return false;
}

// A dialog keeps the window's last picture behind it: an entry chosen with
// the mouse opens it only once a frame without the menu (and its tooltip)
// has been drawn.
TEST_F(MainMenuFrames, ADialogChosenFromAMenuOpensOverAPictureWithoutTheMenu) {
  int asked = 0;
  bool menuBehind = false;
  app.shell.hooks.openDocumentDialog = [&](std::string&) {
    ++asked;
    menuBehind = MenuOrTooltipShown(true);
    return false;
  };
  Frame();
  const MenuRequests::Place* file = Drawn("File");
  ASSERT_NE(file, nullptr);
  ClickAt((file->x0 + file->x1) / 2, (file->y0 + file->y1) / 2);
  const MenuRequests::Place* open = Drawn("Open...");
  ASSERT_NE(open, nullptr);
  ClickAt(open->x0 + 4, (open->y0 + open->y1) / 2);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(menuBehind);
}

// A message box that comes while a menu is open closes the menu: nothing
// that can't be used stays drawn behind the box.
TEST_F(MainMenuFrames, AMessageBoxClosesAnOpenMenu) {
  Frame();
  const MenuRequests::Place* view = Drawn("View");
  ASSERT_NE(view, nullptr);
  ClickAt((view->x0 + view->x1) / 2, (view->y0 + view->y1) / 2);
  ASSERT_NE(Drawn("Zoom in"), nullptr);
  app.shell.messageBoxes.Show(MessageKind::Warning, "Could not save", "/tmp/x.qrx: The disk is full.");
  for (int i = 0; i < 3; ++i) {
    ImGui::NewFrame();
    shell::DrawMainMenu(app);
    shell::DrawMessageBoxes(app);
    ImGui::Render();
  }
  EXPECT_EQ(Drawn("Zoom in"), nullptr) << "the menu closed under the box";
  EXPECT_TRUE(ImGui::IsPopupOpen("###message box", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  EXPECT_FALSE(g.OpenPopupStack[0].Window->Flags & ImGuiWindowFlags_ChildMenu);
}

// A tooltip goes as a mouse button goes down on its item, and comes back only
// after the pointer rests again: the frame of a press never holds it.
TEST_F(MainMenuFrames, APressPutsATooltipAway) {
  ImGuiIO& io = ImGui::GetIO();
  auto frame = [&](bool down) {
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::Begin("Tooltips");
    ImGui::Button("Open a file");
    TooltipIfHovered("Opens a file.");
    ImGui::End();
    ImGui::Render();
    return MenuOrTooltipShown(false);
  };
  io.MousePos = ImVec2(120, 130);
  bool shown = false;
  for (int i = 0; i < 60 && !shown; ++i) shown = frame(false);
  ASSERT_TRUE(shown) << "the tooltip shows after a rest";
  EXPECT_FALSE(frame(true)) << "the press puts it away";
  EXPECT_FALSE(frame(false)) << "and it waits for a fresh rest";
}

}  // namespace
}  // namespace qrl
