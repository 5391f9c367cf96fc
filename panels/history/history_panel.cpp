// The History window: the undo history of the canvas in front as a list or a
// timeline; a click goes to a step, a step can be opened as a new picture, and
// old or redo steps can be forgotten. Clicks only record requests, carried out
// after the list is drawn.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/canvases/history_steps.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "panels/action_items.h"
#include "panels/history/history_panel.h"
#include "panels/history/history_window.h"
#include "panels/shell/window_parts.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

ImU32 StyleColour(ImGuiCol which) { return ImGui::GetColorU32(which); }  // global alpha applied
constexpr float kShortHoverDelay = 0.15f;  // seconds before a row's tooltip shows
const ImVec4 kHistoryRed(220 / 255.0f, 60 / 255.0f, 60 / 255.0f, 1.0f);

// The text of step k's row: "k  label  (layer)", cut at 219 bytes.
std::string RowText(size_t k, const UndoStack::HistoryEntry& e) {
  std::string text = std::to_string(k) + "  " + e.label;
  if (!e.layerName.empty()) text += "  (" + e.layerName + ")";
  if (text.size() > 219) text.resize(219);
  return text;
}

// Rows are numbered from 1, with the start of the history as 0, so a step's number equals the
// position just after it. Steps numbered above `position` are redo steps and are greyed. A click
// only sets goTo, so `steps` stays valid for the whole loop.
void DrawList(App& app, const std::vector<UndoStack::HistoryEntry>& steps, int64_t position, float room) {
  HistoryPanel& h = Window(app).historyPanel;
  ImGui::BeginChild("list", ImVec2(0, std::max(room, 60.0f)), true);
  // Scrolls only in a frame where the position or the count has changed; otherwise the list would
  // pull back against the user's own scrolling.
  const bool scroll = position != h.lastPosition || int64_t(steps.size()) != h.lastCount;
  h.lastPosition = position;
  h.lastCount = int64_t(steps.size());
  if (ImGui::Selectable("Start of the history", position == 0)) h.goTo = 0;
  TooltipIfHovered("As the picture was before the first step listed (when it was opened, or the oldest step kept).");
  ImGuiListClipper clipper;
  clipper.Begin(int(steps.size()));
  // Index of the current step's row: position 5 gives 4, and position 0 falls back to row 0. The
  // clipper skips rows out of view, so this one is forced in; without that the scroll call below
  // would never be reached for it.
  const int keep = int(std::max<int64_t>(position, 1)) - 1;
  if (scroll && !steps.empty()) clipper.ForceDisplayRangeByIndices(keep, keep + 1);
  const ImU32 disabled = StyleColour(ImGuiCol_TextDisabled);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const size_t k = size_t(i) + 1;
      const UndoStack::HistoryEntry& e = steps[size_t(i)];
      ImGui::PushID(i);
      const bool redo = int64_t(k) > position;
      if (redo) ImGui::PushStyleColor(ImGuiCol_Text, disabled);
      const float left = ImGui::GetCursorScreenPos().x;
      if (ImGui::Selectable(RowText(k, e).c_str(), int64_t(k) == position, ImGuiSelectableFlags_AllowItemOverlap))
        h.goTo = int64_t(k);
      if (redo) ImGui::PopStyleColor();
      // ImGui's internal timer counts how long the hovered item has been under the pointer, so
      // sweeping across the rows doesn't flash a tooltip on each.
      if (ImGui::IsItemHovered() && ImGui::GetCurrentContext()->HoveredIdTimer >= kShortHoverDelay) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(e.label.c_str());
        ImGui::Text("Made at %s (%s). Holds %s.", DescribeClock(e.time).c_str(), DescribeAge(e.time).c_str(),
                    DescribeBytes(e.bytes).c_str());
        ImGui::TextUnformatted("Click to go to just after it; right-click for more.");
        ImGui::EndTooltip();
      }
      ui::WalkPopup("step");
      if (ImGui::BeginPopupContextItem("step")) {
        history_window::DrawHistoryStepMenu(app, int64_t(k));
        ImGui::EndPopup();
      }
      // Picks the same row as `keep` above and centres it in the list.
      if (scroll && int64_t(k) == std::max<int64_t>(position, 1)) ImGui::SetScrollHereY(0.5f);
      const std::string age = DescribeAge(e.time);
      const float width = ImGui::CalcTextSize(age.c_str()).x;
      const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
      ImGui::SameLine();
      // Sets the age against the right edge on the row's own line. In a narrow window it stops 8
      // pixels from the row's left edge instead of running off that side.
      ImGui::SetCursorScreenPos(ImVec2(std::max(right - width, left + 8), ImGui::GetCursorScreenPos().y));
      ImGui::TextDisabled("%s", age.c_str());
      ImGui::PopID();
    }
  }
  // At position 0 the loop has centred step 1, so this overrides it to bring the start row at the
  // top into view.
  if (scroll && position == 0) ImGui::SetScrollY(0);
  ImGui::EndChild();
}

// Gives every step a place along one wide strip, which is a single invisible button. The strip is
// painted by hand, and the step meant is worked out from the pointer's x. Zoom is a power of two,
// so 0 means one unscaled pixel a second.
void DrawTimeline(App& app, const std::vector<UndoStack::HistoryEntry>& steps, int64_t position, float room) {
  HistoryPanel& h = Window(app).historyPanel;
  const float s = app.shell.dpiScale;
  ImGui::SetNextItemWidth(160 * s);
  ImGui::SliderInt("##zoom", &h.zoom, -3, 6, "Zoom", ImGuiSliderFlags_AlwaysClamp);
  TooltipIfHovered(
      "Spread the steps out or squeeze them together. Pauses longer than 30 seconds show as a break (a dashed line).");
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = style.FramePadding.y * 2 + ImGui::GetFontSize() + style.ItemSpacing.y;
  ImGui::BeginChild("timeline", ImVec2(0, std::max(room - row, 70.0f)), true, ImGuiWindowFlags_HorizontalScrollbar);
  // Places of the steps, and the breaks before them.
  std::vector<float> x(steps.size());
  std::vector<bool> gap(steps.size(), false);
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i == 0) {
      x[i] = 12 * s;
      continue;
    }
    const double t = steps[i].time - steps[i - 1].time;
    gap[i] = t > 30;
    // Distance grows with the pause, capped at 30 seconds and never under 7 pixels before scaling.
    // At zoom 0 and scale 1, pauses of 2, 20 and 100 seconds give 7, 20 and 30; at zoom 2, 10
    // seconds give 40. The minimum keeps the places rising even if the clock went back, which the
    // pointer search below relies on.
    x[i] = x[i - 1] + std::max(float(std::min(t, 30.0) * std::ldexp(1.0, h.zoom)) * s, 7 * s);
  }
  const float stripWidth = (steps.empty() ? 12 * s : x.back()) + 40 * s;
  // Leaves room for the horizontal scrollbar, so that the strip doesn't need a vertical one unless
  // the window is very low.
  const float height = std::max(ImGui::GetContentRegionAvail().y - style.ScrollbarSize, 40.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("strip", ImVec2(stripWidth, height));
  const bool held = ImGui::IsItemActive();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 border = StyleColour(ImGuiCol_Border), disabled = StyleColour(ImGuiCol_TextDisabled),
              text = StyleColour(ImGuiCol_Text);
  const float top = origin.y, bottom = origin.y + height, axis = origin.y + std::floor(height / 2) + 0.5f;
  draw->AddLine(ImVec2(origin.x, axis), ImVec2(origin.x + stripWidth, axis), border, 1.0f);
  for (size_t i = 0; i < steps.size(); ++i) {
    const float xi = std::floor(origin.x + x[i]) + 0.5f;
    if (gap[i]) {
      // The break stands 3.5 pixels before its step, half the smallest distance, so it can't touch
      // the step before.
      const float bx = std::floor(origin.x + x[i] - 3.5f * s) + 0.5f;
      for (float y = top + 4; y < bottom - 4; y += 6) draw->AddLine(ImVec2(bx, y), ImVec2(bx, y + 3), disabled, 1.0f);
    }
    draw->AddLine(ImVec2(xi, axis - 9 * s), ImVec2(xi, axis + 9 * s), int64_t(i) < position ? AccentColour() : disabled,
                  2 * s);
  }
  // The marker stands just after the last step done, and short of the next one, which is at least
  // 7 away. At position 0 it goes to 4, left of the first step at 12.
  const float marker = position > 0 && size_t(position) <= steps.size() ? x[size_t(position) - 1] + 3 * s : 4 * s;
  const float xm = std::floor(origin.x + marker) + 0.5f;
  draw->AddLine(ImVec2(xm, top + 2), ImVec2(xm, bottom - 2), text, 1.5f * s);
  draw->AddTriangleFilled(ImVec2(xm - 5 * s, top + 2), ImVec2(xm + 5 * s, top + 2), ImVec2(xm, top + 9 * s), text);
  // The first time is written at the bottom and the last at the top, so they don't run into each
  // other when the strip is short. With no steps, front and back would be invalid.
  if (!steps.empty()) {
    const std::string first = DescribeClock(steps.front().time), last = DescribeClock(steps.back().time);
    draw->AddText(ImVec2(origin.x + x.front() - 4, bottom - 2 - ImGui::GetFontSize()), disabled, first.c_str());
    const float w = std::ceil(ImGui::CalcTextSize(last.c_str()).x);
    draw->AddText(ImVec2(origin.x + x.back() - w / 2, top + 2), disabled, last.c_str());
  }
  // The step under the pointer.
  const float pointer = ImGui::GetIO().MousePos.x - origin.x;
  // Finds the last step whose place, less 3.5, is at or left of the pointer. With steps at 12, 19
  // and 40 and scale 1, a pointer at 20 gives step 2. A pointer at 5 gives 0, the start of the
  // history, which has no entry and so no tooltip.
  int64_t under = 0;
  for (size_t i = 0; i < steps.size(); ++i)
    if (x[i] - 3.5f * s <= pointer) under = int64_t(i) + 1;
  if (ImGui::IsItemHovered() && under > 0) {
    const UndoStack::HistoryEntry& e = steps[size_t(under) - 1];
    ImGui::BeginTooltip();
    ImGui::Text("%lld  %s%s%s", static_cast<long long>(under), e.label.c_str(), e.layerName.empty() ? "" : "  on ",
                e.layerName.c_str());
    ImGui::Text("%s (%s)", DescribeClock(e.time).c_str(), DescribeAge(e.time).c_str());
    ImGui::EndTooltip();
  }
  // Dragging walks the history as the pointer crosses steps; resting on the current one asks for
  // nothing.
  if (held && under != position) h.goTo = under;
  ui::WalkPopup("stepmenu");
  if (ImGui::BeginPopupContextItem("stepmenu")) {
    history_window::DrawHistoryStepMenu(app, position);
    ImGui::EndPopup();
  }
  // While the strip is held it must not scroll: it would slide under the pointer and change the
  // step being picked. lastPosition is still updated below, so letting go causes no jump either.
  if (position != h.lastPosition && !held) {
    const float scroll = ImGui::GetScrollX(), width = ImGui::GetWindowWidth();
    // Scrolls only when the marker is out of view, then centres it: a marker at 900 in a window
    // 400 wide scrolls to 700.
    if (marker < scroll || marker > scroll + width - 20) ImGui::SetScrollX(std::max(marker - width / 2, 0.0f));
  }
  h.lastPosition = position;
  ImGui::EndChild();
}

// Runs in the window itself, outside the list's child and the step menu, because ImGui finds a
// popup by the ID stack: opening and drawing must happen at the same level. A goTo of 0 is a real
// request, the start of the history, so only negative values mean none.
void CarryOut(App& app, Session& session, int64_t position, int64_t count) {
  HistoryPanel& h = Window(app).historyPanel;
  // The panel shows the canvas in front's history, which history.goto walks.
  if (h.goTo >= 0 && &session == app.ActiveSession()) app.RunCommandLine("history.goto step=" + std::to_string(h.goTo));
  if (h.forget > 0) {
    // The question stays open over many frames while the request is cleared in this one, so the
    // count is kept apart for the text and the command.
    h.forgetCount = h.forget;
    ImGui::OpenPopup("Forget steps?");
  }
  if (h.clearRedo) ImGui::OpenPopup("Clear the redo steps?");
  h.ClearRequests();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::BeginPopupModal("Forget steps?", nullptr, flags)) {
    ImGui::Text("Forget the %lld oldest step%s? The picture stays as it is, but undo won't go back past here.",
                static_cast<long long>(h.forgetCount), h.forgetCount == 1 ? "" : "s");
    ImGui::TextColored(kHistoryRed, "This can't be undone.");
    if (ui::CommandButton(app, "Forget them", "history.forget steps=" + std::to_string(h.forgetCount)))
      ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ui::ViewButton("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (ImGui::BeginPopupModal("Clear the redo steps?", nullptr, flags)) {
    // Worked out anew each frame the question is open: 12 steps with 9 done leave 3.
    const int64_t redo = count - position;
    ImGui::Text("Forget the %lld step%s after this one (those Redo would bring back)?", static_cast<long long>(redo),
                redo == 1 ? "" : "s");
    ImGui::TextColored(kHistoryRed, "This can't be undone.");
    if (ui::CommandButton(app, "Clear them", "history.clearredo")) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ui::ViewButton("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

}  // namespace

// Shared by the list's rows and the timeline. It reads the history afresh, since `step` alone
// doesn't tell which steps are done, and `step` may be 0 for the start. The menu is drawn inside a
// popup, so the two questions are only requested here and opened later by CarryOut.
void history_window::DrawHistoryStepMenu(App& app, int64_t step) {
  Session* s = app.ActiveSession();
  if (!s) return;
  size_t position = 0;
  const size_t count = s->undo.History(position).size();
  const std::string at = std::to_string(step);
  ui::CommandMenuItem(app, "Go here", "history.goto step=" + at);
  ui::CommandMenuItem(app, "Open the picture as it was here, as a new picture", "history.branch step=" + at, nullptr,
                      false, s->Kind().Has(ContentPart::Pixels));
  ImGui::Separator();
  // The two that can't be undone ask first (the window's own question).
  if (ui::ViewMenuItem("Forget the steps before this one...", nullptr, false, step >= 2 && step <= int64_t(position)))
    Window(app).historyPanel.forget = step - 1;
  if (ui::ViewMenuItem("Clear the redo steps...", nullptr, false, position < count))
    Window(app).historyPanel.clearRedo = true;
}

void history_window::DrawHistoryWindow(App& app) {
  if (app.BeginPanel("History")) {
    Session* s = app.workspace.activeView ? app.workspace.activeView->session : nullptr;
    if (!s) {
      ImGui::TextDisabled("No picture open.");
    } else {
      HistoryPanel& h = Window(app).historyPanel;
      size_t done = 0;
      // History also sets `done`, the number of steps in effect; the rest are redo steps. The
      // local vector serves the whole frame, for the totals, the view and the buttons alike.
      const std::vector<UndoStack::HistoryEntry> steps = s->undo.History(done);
      const int64_t position = int64_t(done), count = int64_t(steps.size());
      uint64_t bytes = 0;
      for (const auto& e : steps) bytes += e.bytes;
      if (ImGui::RadioButton("List", h.view == 0)) h.view = 0;
      SameLineIfFits(CheckboxWidth("Timeline"));
      if (ImGui::RadioButton("Timeline", h.view == 1)) h.view = 1;
      char held[96];
      std::snprintf(held, sizeof held, "%lld step%s, %s", static_cast<long long>(count), count == 1 ? "" : "s",
                    DescribeBytes(bytes).c_str());
      SameLineIfFits(ImGui::CalcTextSize(held).x);
      ImGui::TextDisabled("%s", held);
      TooltipIfHovered("The memory the history holds (each step keeps the pixels it changed, before and after).");
      const ImGuiStyle& style = ImGui::GetStyle();
      const float row = style.FramePadding.y * 2 + ImGui::GetFontSize() + style.ItemSpacing.y;
      // Holds back a little over one row below the view for the buttons.
      const float room = ImGui::GetContentRegionAvail().y - 1.15f * row;
      if (h.view == 0)
        DrawList(app, steps, position, room);
      else
        DrawTimeline(app, steps, position, room);
      ui::CommandButton(app, "Branch", "history.branch step=" + std::to_string(position));
      TooltipIfHovered(
          "Open the picture as it is at this point of the history as a new picture (the original and its history "
          "stay).");
      SameLineIfFits(ButtonWidth("Forget older..."));
      ImGui::BeginDisabled(position == 0);
      // Keeps the current step itself: at position 5 this asks to forget 4.
      if (ui::ViewButton("Forget older...")) h.forget = position - 1;
      ImGui::EndDisabled();
      TooltipIfHovered(
          "Forget the steps before the current one, to free memory. The picture stays as it is. This can't be "
          "undone.");
      SameLineIfFits(ButtonWidth("Clear redo..."));
      ImGui::BeginDisabled(position == count);
      if (ui::ViewButton("Clear redo...")) h.clearRedo = true;
      ImGui::EndDisabled();
      TooltipIfHovered("Forget the steps after the current one (those Redo would bring back). This can't be undone.");
      // Comes last because going to a step changes the history that the view and buttons above
      // were drawn from.
      CarryOut(app, *s, position, count);
    }
  }
  // Called whether or not BeginPanel returned true.
  app.EndPanel();
}

}  // namespace qrl
