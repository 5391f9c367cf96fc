#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/dock_layout.h"

struct ImDrawList;

namespace qrl {

class App;

// The panel areas of the main window: their arrangement (DockLayout) and what
// the window side keeps of them from frame to frame. The App holds one
// (App::dock); its DefaultDockLayout, BeginPanel, EndPanel, FocusPanel,
// FinishDockFrame and ResetPanelLayout only call in here. The drawing is in
// panels/dock_space.cpp (window side). Interface thread only.
struct DockSpace {
  explicit DockSpace(DockShape shape = DockShape::Main) : layout(shape) {}

  DockLayout layout;
  bool layoutBuilt = false;    // the default arrangement was looked at in this run
  bool rebuildLayout = false;  // DrawAreas builds the default arrangement on its next call

  // Builds the default arrangement when needed and draws the areas with their
  // tab strips and the splitters between them, at the interface scale given.
  void DrawAreas(float dpiScale);
  // The same inside the current window, over `work` (screen coordinates): a
  // window's own dock space. Its docked windows are children of that window,
  // so BeginPanel and EndPanel must come before the window ends.
  void DrawAreasIn(const DockRect& work, float dpiScale);
  // Names shown in a tab's right-click menu ("Move above"), one for each area
  // of the shape; empty: the tabs can't be moved.
  std::vector<std::string> moveLabels;
  // The command line the menu runs to move the tab of window `id` to area
  // `to` (None: hide it), and the App it runs on; both set with moveLabels.
  std::function<std::string(const std::string& id, DockArea to)> tabLine;
  App* lineApp = nullptr;
  // The tabs drawn in the last frame: identity and box on the screen.
  std::vector<std::pair<std::string, DockRect>> tabBoxes;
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
  std::vector<bool> panelBegun_, childBegun_;  // for each begun panel: a child window
  void* host_ = nullptr;
  bool inWindow_ = false;
  // The areas' boxes whose lower part and border wait for FinishFrame (with
  // the host's clip rectangle), where each strip ends, and the windows over
  // each area that cover it with their own opaque background.
  bool lateBoxes_ = false;
  std::array<bool, kDockAreaCount> boxed_{};
  std::array<DockEdges, kDockAreaCount> boxes_{};
  std::array<float, kDockAreaCount> boxStrips_{};
  std::array<std::vector<DockRect>, kDockAreaCount> covering_{};
  DockEdges hostClip_;
  // Whether area `area`, at `r`, is drawn as a box (its background, strip
  // and border): every area large enough but an empty centre.
  bool HasBox(DockArea area, const DockRect& r) const;
  void DrawStripsAndSplitters(const DockRect& work, float gap, float minSize, ImDrawList* draw);
  int32_t splitDragged_ = -1;
  float splitGrab_ = 0;
};

// Registers a "[Dock][<section>]" section of the layout file with the current
// Dear ImGui context: reading it fills the layout, writing it takes the
// layout's text, and clearing the settings forgets the arrangement. Each
// layout has its own section ("Main" for the main window's).
void InstallDockSettings(DockLayout* layout, const char* section = "Main");

// True for the names of the panels the default arrangement docks.
bool IsDefaultPanelName(const std::string& name);

}  // namespace qrl
