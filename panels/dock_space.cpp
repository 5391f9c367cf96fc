// The panel areas of the main window drawn with Dear ImGui: a host window
// under everything paints the areas, their tab strips and the splitters
// between them; each docked window is an undecorated window laid over its
// area's content when its tab shows. The arrangement itself is DockLayout's.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "app/app.h"
#include "app/theme.h"
#include "panels/action_items.h"
#include "panels/dock_space.h"
#include "panels/shell/window_parts.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

constexpr float kGap = 4.0f;           // between areas, at 96 DPI
constexpr float kMinAreaSize = 48.0f;  // an area is never narrower where there is room, at 96 DPI
// The default side columns' least widths and the centre's, at 96 DPI: the
// widths the panels' rows are laid out for (a 1,400-pixel window's).
constexpr float kLeftColumnLeast = 220.0f, kRightColumnLeast = 300.0f, kCentreLeast = 320.0f;

// The layouts the layout file's "Dock" sections fill, by section name.
std::vector<std::pair<std::string, DockLayout*>>& SettingsLayouts() {
  static std::vector<std::pair<std::string, DockLayout*>> layouts;
  return layouts;
}

ImRect ToImRect(const DockRect& r) { return ImRect(r.x, r.y, r.x + r.w, r.y + r.h); }

}  // namespace

void InstallDockSettings(DockLayout* layout, const char* section) {
  auto& layouts = SettingsLayouts();
  std::erase_if(layouts, [&](const auto& entry) { return entry.first == section; });
  layouts.emplace_back(section, layout);
  if (ImGui::FindSettingsHandler("Dock")) return;
  ImGuiSettingsHandler handler;
  handler.TypeName = "Dock";
  handler.TypeHash = ImHashStr("Dock");
  handler.ClearAllFn = [](ImGuiContext*, ImGuiSettingsHandler*) {
    for (auto& [name, l] : SettingsLayouts()) l->Clear();
  };
  handler.ReadOpenFn = [](ImGuiContext*, ImGuiSettingsHandler*, const char* name) -> void* {
    for (auto& [section, l] : SettingsLayouts())
      if (section == name) return l;
    return nullptr;
  };
  handler.ReadLineFn = [](ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    if (entry) static_cast<DockLayout*>(entry)->ReadLine(line);
  };
  handler.ApplyAllFn = [](ImGuiContext*, ImGuiSettingsHandler*) {
    for (auto& [name, l] : SettingsLayouts()) l->FinishReading();
  };
  handler.WriteAllFn = [](ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out) {
    for (auto& [section, l] : SettingsLayouts()) {
      std::string text = l->ToText();
      out->appendf("[Dock][%s]\n", section.c_str());
      out->append(text.c_str(), text.c_str() + text.size());
      out->append("\n");
    }
  };
  ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

void DockSpace::DrawAreas(float dpiScale) {
  layout.BeginFrame();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float gap = std::max(1.0f, std::round(kGap * dpiScale));
  if (!layoutBuilt || rebuildLayout) {
    layoutBuilt = true;
    if (rebuildLayout || !layout.loaded) {
      rebuildLayout = false;
      layout.BuildDefault();
      // On a small screen the side panels keep the width their texts need.
      layout.WidenDefaultSides(viewport->WorkSize.x, gap, kLeftColumnLeast * dpiScale, kRightColumnLeast * dpiScale,
                               kCentreLeast * dpiScale);
      layout.loaded = true;
      ImGui::MarkIniSettingsDirty();
    }
  }

  DockRect work{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkSize.x, viewport->WorkSize.y};
  // The status line, when there is one, sits in the canvas windows; the whole
  // work area below the menu bar belongs to the panels.
  const float minSize = kMinAreaSize * dpiScale;

  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##DockHost", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(3);
  host_ = ImGui::GetCurrentWindow();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The empty colour goes only where no area's opaque box will be drawn over
  // it (the gaps, an empty centre): on a software driver each layer drawn over the
  // whole window costs the first frame some milliseconds.
  std::vector<DockRect> boxes;
  const std::array<DockRect, kDockAreaCount> areas = layout.Areas(work, gap, minSize);
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool opaqueBoxes = style.Alpha >= 1.0f && style.Colors[ImGuiCol_WindowBg].w >= 1.0f;
  for (int i = 0; opaqueBoxes && i < kDockAreaCount; ++i)
    if (HasBox(DockArea(i), areas[size_t(i)])) boxes.push_back(areas[size_t(i)]);
  const DockRect whole{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkSize.x, viewport->WorkSize.y};
  for (const DockEdges& e : UncoveredParts(whole, boxes))
    draw->AddRectFilled(ImVec2(e.x0, e.y0), ImVec2(e.x1, e.y1), ImGui::GetColorU32(g_dockEmptyColour));

  inWindow_ = false;
  boxed_.fill(false);
  for (auto& covering : covering_) covering.clear();
  lateBoxes_ = opaqueBoxes;
  // (The boxes' strips then stand alone over the host's drawing.)
  lateBoxes_ = lateBoxes_ && style.Colors[ImGuiCol_MenuBarBg].w >= 1.0f;
  hostClip_ = {draw->GetClipRectMin().x, draw->GetClipRectMin().y, draw->GetClipRectMax().x, draw->GetClipRectMax().y};
  DrawStripsAndSplitters(work, gap, minSize, draw);
  ImGui::End();
}

void DockSpace::DrawAreasIn(const DockRect& work, float dpiScale) {
  layout.BeginFrame();
  // Built whenever nothing was read or kept (a wiped layout file included):
  // the window's own windows have nowhere else to go.
  if (rebuildLayout || !layout.loaded) {
    rebuildLayout = false;
    layoutBuilt = true;
    layout.BuildDefault();
    layout.loaded = true;
    ImGui::MarkIniSettingsDirty();
  }
  inWindow_ = true;
  host_ = nullptr;
  lateBoxes_ = false;
  boxed_.fill(false);
  const float gap = std::max(1.0f, std::round(kGap * dpiScale));
  const ImVec2 back = ImGui::GetCursorScreenPos();
  DrawStripsAndSplitters(work, gap, kMinAreaSize * dpiScale, ImGui::GetWindowDrawList());
  ImGui::SetCursorScreenPos(back);
}

bool DockSpace::HasBox(DockArea area, const DockRect& r) const {
  if (r.w < 2 || r.h < ImGui::GetFrameHeight() + 2) return false;
  return area != DockArea::Centre || !layout.VisibleTabs(area).empty();
}

void DockSpace::DrawStripsAndSplitters(const DockRect& work, float gap, float minSize, ImDrawList* draw) {
  std::array<DockRect, kDockAreaCount> areas = layout.Areas(work, gap, minSize);
  tabBoxes.clear();
  const float stripHeight = ImGui::GetFrameHeight();
  for (int i = 0; i < kDockAreaCount; ++i) {
    const DockArea area = DockArea(i);
    const DockRect& r = areas[size_t(i)];
    content_[size_t(i)] = {};
    if (r.w < 2 || r.h < stripHeight + 2) continue;
    ImRect box = ToImRect(r);
    std::vector<std::string> tabs = layout.VisibleTabs(area);
    if (HasBox(area, r) && lateBoxes_) {
      // The strip now; the rest of the box and its border once the frame
      // tells which of it the area's window covers (FinishFrame).
      draw->AddRectFilled(box.Min, ImVec2(box.Max.x, box.Min.y + stripHeight),
                          ImGui::GetColorU32(ImGuiCol_MenuBarBg));
      boxes_[size_t(i)] = {box.Min.x, box.Min.y, box.Max.x, box.Max.y};
      boxStrips_[size_t(i)] = box.Min.y + stripHeight;
      boxed_[size_t(i)] = true;
    } else if (HasBox(area, r)) {
      draw->AddRectFilled(box.Min, box.Max, ImGui::GetColorU32(ImGuiCol_WindowBg));
      draw->AddRectFilled(box.Min, ImVec2(box.Max.x, box.Min.y + stripHeight),
                          ImGui::GetColorU32(ImGuiCol_MenuBarBg));
      draw->AddRect(box.Min, box.Max, ImGui::GetColorU32(ImGuiCol_Border));
    }
    content_[size_t(i)] = {r.x, r.y + stripHeight, r.w, r.h - stripHeight};
    if (tabs.empty()) continue;

    ImGui::SetCursorScreenPos(box.Min);
    ImGui::PushID(i);
    ImGui::BeginChild("##tabs", ImVec2(r.w, stripHeight), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
    const bool pending = layout.TakePendingSelect(area);
    if (ImGui::BeginTabBar("##strip", ImGuiTabBarFlags_FittingPolicyScroll |
                                          ImGuiTabBarFlags_NoTooltip)) {
      const std::string selected = layout.Selected(area);
      for (const std::string& id : tabs) {
        std::string name = layout.NameOf(id);
        ImGuiTabItemFlags flags = pending && id == selected ? ImGuiTabItemFlags_SetSelected : 0;
        bool open = true;
        bool shown = ImGui::BeginTabItem(name.c_str(), layout.Closable(id) ? &open : nullptr, flags);
        {
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          tabBoxes.push_back({id, {a.x, a.y, b.x - a.x, b.y - a.y}});
        }
        // A right click selects the tab too; the window must not take the
        // focus then, or its menu would close at once.
        ImGui::PushID(id.c_str());
        const bool menuOpen = ImGui::IsPopupOpen("##tabmenu");
        ImGui::PopID();
        if (shown) {
          if (id != layout.Selected(area) && !pending) {
            layout.Select(id, true);
            if (!menuOpen) layout.Focus(id);
            // The strip already shows it; only the focus is still wanted.
            layout.TakePendingSelect(area);
          }
          ImGui::EndTabItem();
        }
        if (!open) layout.RequestClose(id);
        // A right click on a tab (pressed, so that a quick click counts)
        // opens its menu: move it to another area, or hide it.
        ImGui::PushID(id.c_str());
        if (!moveLabels.empty() && ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
          ImGui::OpenPopup("##tabmenu");
        if (!moveLabels.empty() && lineApp) ui::WalkPopup("##tabmenu");
        if (!moveLabels.empty() && lineApp && ImGui::BeginPopup("##tabmenu")) {
          for (int to = 0; to < DockAreaCount(layout.Shape()) && to < int(moveLabels.size()); ++to) {
            if (to == i) continue;
            ui::CommandMenuItem(*lineApp, moveLabels[size_t(to)].c_str(), tabLine(id, DockArea(to)));
          }
          ui::CommandMenuItem(*lineApp, "Hide", tabLine(id, DockArea::None));
          ImGui::EndPopup();
        }
        ImGui::PopID();
      }
      ImGui::EndTabBar();
    }
    ImGui::EndChild();
    ImGui::PopID();
  }

  // Splitters between the areas.
  std::array<DockRect, kDockSplitCount> splitters = layout.Splitters(work, gap, minSize);
  for (int s = 0; s < kDockSplitCount; ++s) {
    const DockRect& r = splitters[size_t(s)];
    if (r.w <= 0 || r.h <= 0) continue;
    // A vertical gap, dragged across: the main window's column splits.
    const bool across = layout.Shape() == DockShape::Main && (s == 0 || s == 2);
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
    ImGui::PushID(100 + s);
    ImGui::InvisibleButton("##split", ImVec2(r.w, r.h));
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) {
      splitDragged_ = s;
      splitGrab_ = across ? ImGui::GetIO().MousePos.x - r.x : ImGui::GetIO().MousePos.y - r.y;
    }
    if (hovered || active)
      ImGui::SetMouseCursor(across ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (active && splitDragged_ == s) {
      float at = (across ? ImGui::GetIO().MousePos.x : ImGui::GetIO().MousePos.y) - splitGrab_;
      float before = layout.splits[size_t(s)];
      layout.DragSplit(s, work, gap, at, minSize);
      if (layout.splits[size_t(s)] != before) ImGui::MarkIniSettingsDirty();
    }
    if (!active && splitDragged_ == s) splitDragged_ = -1;
    if (hovered || active)
      draw->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h),
                          ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered));
    ImGui::PopID();
  }
}

bool DockSpace::BeginPanel(const char* name, bool* open, int windowFlags) {
  const DockArea area = layout.AreaOf(name);
  if (area == DockArea::None) {
    bool visible = ImGui::Begin(name, open, windowFlags);
    panelBegun_.push_back(true);
    childBegun_.push_back(false);
    return visible;
  }
  if (open && layout.TakeCloseRequest(name)) *open = false;
  if ((open && !*open) || !layout.Shown(name)) {
    panelBegun_.push_back(false);
    return false;
  }
  layout.NoteDrawn(name, open != nullptr);
  const DockRect& c = content_[size_t(area)];
  if (!layout.ShowsNow(name) || c.w < 1 || c.h < 1) {
    panelBegun_.push_back(false);
    return false;
  }
  if (inWindow_) {
    // A child of the window that holds the dock space, over its area.
    ImGui::SetCursorScreenPos(ImVec2(c.x, c.y));
    if (!layout.TakeFocusRequest(name).empty()) ImGui::SetNextWindowFocus();
    ImGui::BeginChild(name, ImVec2(c.w, c.h), false, windowFlags);
    panelBegun_.push_back(true);
    childBegun_.push_back(true);
    return true;
  }
  childBegun_.push_back(false);
  ImGui::SetNextWindowPos(ImVec2(c.x, c.y));
  ImGui::SetNextWindowSize(ImVec2(c.w, c.h));
  if (!layout.TakeFocusRequest(name).empty()) ImGui::SetNextWindowFocus();
  const bool opaque = !(ImGui::GetCurrentContext()->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasBgAlpha) &&
                      ImGui::GetStyle().Alpha >= 1.0f && ImGui::GetStyleColorVec4(ImGuiCol_WindowBg).w >= 1.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  bool visible = ImGui::Begin(name, nullptr,
                              windowFlags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(2);
  // An opaque window's background covers that much of the area's box.
  if (const ImGuiWindow* window = ImGui::GetCurrentWindow();
      !window->Hidden && !window->Collapsed && !(window->Flags & ImGuiWindowFlags_NoBackground) && opaque)
    covering_[size_t(area)].push_back({window->Pos.x, window->Pos.y, window->Size.x, window->Size.y});
  dockedWindows_.push_back(ImGui::GetCurrentWindow());
  panelBegun_.push_back(true);
  return visible;
}

void DockSpace::EndPanel() {
  if (panelBegun_.empty()) return;
  bool begun = panelBegun_.back();
  panelBegun_.pop_back();
  if (!begun) return;
  const bool child = !childBegun_.empty() && childBegun_.back();
  if (!childBegun_.empty()) childBegun_.pop_back();
  child ? ImGui::EndChild() : ImGui::End();
}

void DockSpace::FocusPanel(const char* name) {
  if (layout.AreaOf(name) != DockArea::None)
    layout.Focus(name);
  else if (ImGui::FindWindowByName(name))
    ImGui::SetWindowFocus(name);
}

void DockSpace::FinishFrame() {
  // The areas' boxes below their strips, where no window covers them, and
  // their borders, in the host's drawing (under every window).
  if (auto* host = static_cast<ImGuiWindow*>(host_); host && lateBoxes_) {
    ImDrawList* draw = host->DrawList;
    draw->PushClipRect(ImVec2(hostClip_.x0, hostClip_.y0), ImVec2(hostClip_.x1, hostClip_.y1));
    for (size_t i = 0; i < boxes_.size(); ++i) {
      if (!boxed_[i]) continue;
      const DockEdges& b = boxes_[i];
      const DockRect below{b.x0, boxStrips_[i], b.x1 - b.x0, b.y1 - boxStrips_[i]};
      for (const DockEdges& e : UncoveredParts(below, covering_[i]))
        draw->AddRectFilled(ImVec2(e.x0, e.y0), ImVec2(e.x1, e.y1), ImGui::GetColorU32(ImGuiCol_WindowBg));
      draw->AddRect(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), ImGui::GetColorU32(ImGuiCol_Border));
    }
    draw->PopClipRect();
  }
  lateBoxes_ = false;
  // Docked windows stay under floating ones whatever was clicked; the host
  // stays under them all.
  lastDockedIds_.clear();
  for (auto it = dockedWindows_.rbegin(); it != dockedWindows_.rend(); ++it) {
    auto* window = static_cast<ImGuiWindow*>(*it);
    ImGui::BringWindowToDisplayBack(window);
    lastDockedIds_.push_back(window->ID);
  }
  if (host_) ImGui::BringWindowToDisplayBack(static_cast<ImGuiWindow*>(host_));
  dockedWindows_.clear();
  panelBegun_.clear();
  childBegun_.clear();
}

void DockSpace::Reset(App& app) {
  ImGui::ClearIniSettings();
  if (!app.lifeCycle->layoutIniPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(app.lifeCycle->layoutIniPath, ec);
  }
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 workPos = viewport->WorkPos, workSize = viewport->WorkSize;
  const ImVec2 centre(workPos.x + workSize.x * 0.5f, workPos.y + workSize.y * 0.5f);
  std::vector<std::string> canvasTitles;
  for (const auto& view : app.workspace.views) canvasTitles.push_back(app.canvases->ViewWindowTitle(view.get()));
  int moved = 0;
  for (ImGuiWindow* window : g.Windows) {
    if (std::find(lastDockedIds_.begin(), lastDockedIds_.end(), window->ID) != lastDockedIds_.end())
      continue;
    if (window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip |
                         ImGuiWindowFlags_Popup | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoTitleBar))
      continue;
    std::string name = window->Name;
    if (name.rfind("Debug##", 0) == 0) continue;
    if (IsDefaultPanelName(name)) continue;
    if (std::find(canvasTitles.begin(), canvasTitles.end(), name) != canvasTitles.end()) continue;
    ImVec2 size(std::min(window->Size.x, workSize.x * 0.8f), std::min(window->Size.y, workSize.y * 0.8f));
    float shift = 24.0f * app.shell.dpiScale * float(moved % 8);
    ImGui::SetWindowSize(window, size, ImGuiCond_Always);
    ImGui::SetWindowPos(window, ImVec2(centre.x - size.x * 0.5f + shift, centre.y - size.y * 0.5f + shift),
                        ImGuiCond_Always);
    if (window->Collapsed) ImGui::SetWindowCollapsed(window, false, ImGuiCond_Always);
    ++moved;
  }
  rebuildLayout = true;
  app.SetStatus("The panel layout is back as it was when Quorel was first run.");
}

void App::DefaultDockLayout() { Window(*this).dock.DrawAreas(shell.dpiScale); }
bool App::BeginPanel(const char* name, bool* open, int windowFlags) { return Window(*this).dock.BeginPanel(name, open, windowFlags); }
void App::EndPanel() { Window(*this).dock.EndPanel(); }
void App::FocusPanel(const char* name) { Window(*this).dock.FocusPanel(name); }
void App::FinishDockFrame() { Window(*this).dock.FinishFrame(); }
void App::ResetPanelLayout() { Window(*this).dock.Reset(*this); }

bool IsDefaultPanelName(const std::string& name) {
  for (const auto& [area, names] : DockLayout::DefaultPanels())
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  return false;
}

}  // namespace qrl
