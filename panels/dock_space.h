#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dock_layout.h"

namespace qrl {

class App;

// The panel areas of the main window: their arrangement (DockLayout) and what
// the window side keeps of them from frame to frame. The App holds one
// (App::dock); its DefaultDockLayout, BeginPanel, EndPanel, FocusPanel,
// FinishDockFrame and ResetPanelLayout only call in here. The drawing is in
// panels/dock_space.cpp (window side). Interface thread only.
struct DockSpace {
  DockLayout layout;
  bool layoutBuilt = false;    // the default arrangement was looked at in this run
  bool rebuildLayout = false;  // DrawAreas builds the default arrangement on its next call

  // Builds the default arrangement when needed and draws the areas with their
  // tab strips and the splitters between them, at the interface scale given.
  void DrawAreas(float dpiScale);
  // Begins a panel window: a docked panel is drawn in its area when its tab
  // shows (true) and skipped otherwise (false); a window the layout does not
  // dock floats as an ordinary window. EndPanel must follow either way.
  bool BeginPanel(const char* name, bool* open, int windowFlags);
  void EndPanel();
  // Shows a docked panel's tab and gives the panel the keyboard focus.
  void FocusPanel(const char* name);
  // Ends the frame's docking: docked windows go behind floating ones.
  void FinishFrame();
  // Wipes the saved layout (the App's layout file), brings floating windows
  // back to the middle and has the default arrangement built again.
  void Reset(App& app);

 private:
  // The content rectangle of each area this frame, the docked windows drawn
  // (Dear ImGui windows), their ids last frame, and for each BeginPanel
  // whether it began a window.
  std::array<DockRect, kDockAreaCount> content_{};
  std::vector<void*> dockedWindows_;
  std::vector<uint32_t> lastDockedIds_;
  std::vector<bool> panelBegun_;
  void* host_ = nullptr;
  int32_t splitDragged_ = -1;
  float splitGrab_ = 0;
};

// Registers the "[Dock][Main]" section of the layout file with the current
// Dear ImGui context: reading it fills the layout, writing it takes the
// layout's text, and clearing the settings forgets the arrangement.
void InstallDockSettings(DockLayout* layout);

// True for the names of the panels the default arrangement docks.
bool IsDefaultPanelName(const std::string& name);

}  // namespace qrl
