// The "Working" window: the foreground job's title, what it does now, a
// progress bar, the time it has taken and a Cancel button, modal over the
// interface while the job runs.
#include <imgui.h>

#include <cfloat>

#include "app/app.h"
#include "app/background_jobs.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

constexpr const char* kJobPopup = "Working###job";

ScreenBox ItemBox() {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {a.x, a.y, b.x, b.y};
}

}  // namespace

bool DrawJobProgress(const JobWindowContent& c, float scale, ScreenBox& bar, ScreenBox& button) {
  ImGui::TextDisabled("%s", c.text.c_str());
  ImGui::ProgressBar(c.fraction, ImVec2(-FLT_MIN, 0.0f), c.percent.c_str());
  bar = ItemBox();
  ImGui::TextDisabled("%s", c.elapsed.c_str());
  // The button ends at the content's right edge.
  const float width = 100.0f * scale;
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - width);
  ImGui::BeginDisabled(!c.buttonEnabled);
  // Stop: the job's own command ends early and leaves nothing changed.
  const bool clicked = ui::ViewButton(c.button.c_str(), ImVec2(width, 0.0f));
  ImGui::EndDisabled();
  button = ItemBox();
  return clicked;
}

void BackgroundJobs::Draw(App& app) {
  DropEndedTasks();
  if (!job) {
    // A job that ended while its window was not drawn leaves the popup open.
    if (ImGui::IsPopupOpen(kJobPopup) && ImGui::BeginPopupModal(kJobPopup)) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    shown = false;
    return;
  }
  if (!ImGui::IsPopupOpen(kJobPopup)) ImGui::OpenPopup(kJobPopup);
  const float scale = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(440.0f * scale, 0.0f));
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const bool open = ImGui::BeginPopupModal(
      kJobPopup, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  shown = open;
  if (open) {
    const JobWindowContent c = Content(ImGui::GetTime());
    ImGui::TextUnformatted(c.title.c_str());
    if (DrawJobProgress(c, scale, bar, button)) AskStop();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) AskStop();
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    window = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    if (job->IsReady()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // After the window: the finishing function may open windows of its own.
  if (FinishJob(app)) shown = false;
}

}  // namespace qrl
