// The Export window (every row of the export table, whether the picture in
// front suits it, and the export through a Save dialog), its HAM preview for
// the Amiga HAM rows, the "Hardware check" popup that asks before a picture
// the machine may not show goes out, and the Print window.
#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/online/ai_assistant.h"
#include "app/menu_items.h"
#include "app/widgets.h"
#include "commands/command_parts.h"
#include "commands/command_line.h"
#include "base/utf8.h"
#include "export/export_formats.h"
#include "machines/ham.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"
#include "panels/test_boxes.h"
#include "render/rgba_texture.h"
#include "app/canvases/canvas_module.h"
#include "panels/online/online_windows.h"
#include "panels/exports/export_windows.h"

namespace qrl {

namespace {

constexpr const char* kHardwareCheck = "Hardware check";

bool ExportNameBegins(const char* name, const char* start) {
  return std::string(name ? name : "").rfind(start, 0) == 0;
}

// The rows made for the picture's machine: those its list of native exports
// names, or without such a list those for its machine name.
std::vector<int32_t> ExportRowsForMachine(const std::vector<ExportFormat>& rows, const SystemProfile& machine) {
  std::vector<int32_t> mine;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool listed =
        machine.exportFormats.empty()
            ? rows[i].machine && machine.name == rows[i].machine
            : std::find(machine.exportFormats.begin(), machine.exportFormats.end(), rows[i].name) !=
                  machine.exportFormats.end();
    if (listed) mine.push_back(int32_t(i));
  }
  return mine;
}

void ExportHeading(const std::string& text) {
  ImGui::Spacing();
  ImGui::TextDisabled("%s", text.c_str());
  ImGui::Separator();
}

void DrawHamPreviewOf(App& app, bool ham8);

// The heading over the rows for the picture's own machine.
std::string MachineHeading(const CanvasHead& document) {
  return "For this machine (" + document.system.FullName() + ")";
}

// The list of formats as wide as its longest line, at least 290 pixels (at
// 100 %).
float FormatListWidth(const std::vector<ExportFormat>& rows, const CanvasHead& document, float scale) {
  float widest = ExportRowsForMachine(rows, document.system).empty()
                     ? 0.0f
                     : ImGui::CalcTextSize(MachineHeading(document).c_str()).x;
  for (const ExportFormat& row : rows)
    widest = std::max({widest, ImGui::CalcTextSize((std::string("  ") + row.name).c_str()).x,
                       ImGui::CalcTextSize(row.group).x});
  return ListWidthFor(widest, 290 * scale);
}

// The Export button's line: the row, and whether a copy is converted first
// and a GIF's equal colours merged.
std::string ExportLine(const App& app, const ExportFormat& row, bool ready) {
  cmd::ArgMap args = {{"format", cmd::ExportRowLineName(row)}};
  if (!ready) args["convert"] = "true";
  if (std::string(row.name) == "GIF" && app.settings.gif_merge_colours) args["merge_colours"] = "true";
  return cmd::FormatLine("file.export", args);
}

void DrawExportWindowOf(App& app) {
  ExportState& state = app.exporting->state;
  if (!state.windowOpen) return;
  const float scale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  const std::vector<ExportFormat>& rows = ExportFormats();
  Session* canvas = app.ActiveSession();
  // First shown wider by what the list of formats needs past its least width,
  // so that the chosen format's side keeps its room.
  const float listExtra = canvas && !rows.empty()
                              ? FormatListWidth(rows, canvas->Head(), scale) - 290 * scale
                              : 0.0f;
  ImGui::SetNextWindowSize(ImVec2(680 * scale + listExtra, 440 * scale), ImGuiCond_FirstUseEver);
  // A window of its own, outside the panel areas.
  if (!ImGui::Begin("Export", &state.windowOpen)) {
    ImGui::End();
    return;
  }
  TestBoxes boxes;
  if (!canvas || rows.empty()) {
    ImGui::TextDisabled("No image open.");
    boxes.out << "noimage\n";
    boxes.Write("export.txt");
    ImGui::End();
    return;
  }
  const CanvasHead& document = canvas->Head();

  // The row last chosen comes back when the window opens (of rows with the
  // same name, the last); none chosen yet, the first.
  if (ImGui::IsWindowAppearing() && !app.settings.export_format.empty())
    for (const ExportFormat& row : rows)
      if (app.settings.export_format == row.name) state.chosen = &row;
  if (!state.chosen) state.chosen = &rows.front();

  // The formats, those for the picture's machine first.
  const std::vector<int32_t> mine = ExportRowsForMachine(rows, document.system);
  ImGui::BeginChild("formats", ImVec2(FormatListWidth(rows, document, scale), 0), true);
  if (!mine.empty()) {
    ExportHeading(MachineHeading(document));
    for (int32_t i : mine) {
      const ExportFormat& row = rows[size_t(i)];
      const std::string label = std::string("  ") + row.name + "##mine" + std::to_string(i);
      if (ImGui::Selectable(label.c_str(), &row == state.chosen)) state.chosen = &row;
      boxes.out << "mine " << i << " " << row.name << "\n";
    }
  }
  const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExportFormat& row = rows[i];
    if (i == 0 || std::string(row.group) != rows[i - 1].group) ExportHeading(row.group);
    bool converts = false;
    const bool ready = app.exporting->ExportReadiness(row, &converts).empty();
    const char* prefix = ready ? "  " : converts ? "~ " : "- ";
    const std::string label = prefix + std::string(row.name) + "##" + std::to_string(i);
    if (!ready && !converts) ImGui::PushStyleColor(ImGuiCol_Text, disabled);
    if (ImGui::Selectable(label.c_str(), &row == state.chosen)) state.chosen = &row;
    if (!ready && !converts) ImGui::PopStyleColor();
    boxes.Item("row " + std::to_string(i) + " " + prefix + row.name);
  }
  ImGui::EndChild();
  // The row chosen (or clamped) this frame is the one the settings keep.
  const ExportFormat& row = *state.chosen;
  if (app.settings.export_format != row.name) {
    app.settings.export_format = row.name;
    app.SaveSettingsNow();
  }

  // The chosen row.
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::TextUnformatted(row.name);
  bool converts = false;
  const std::string readiness = app.exporting->ExportReadiness(row, &converts);
  const bool ready = readiness.empty();
  DrawAiButton(app, "export", ExportAiContext(row.group, row.name, row.description, ready, readiness));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextDisabled("%s", row.description);
  if (document.IsTrueColour()) {
    const std::string name = row.name;
    const bool fullColour = name == "PNG" || name == "JPEG" || name == "TIFF" || name.rfind("HAM", 0) == 0;
    const char* note = fullColour ? "Writes this true-colour picture in full colour."
                                  : "This format needs colour numbers: the true-colour picture is reduced for it, as "
                                    "Image > Convert to a palette would.";
    ImGui::TextDisabled("%s", note);
    boxes.out << "truecolour " << note << "\n";
  }
  ImGui::Spacing();
  std::string verdict;
  if (ready) {
    verdict = "Ready: this image can be exported as it is.";
    ImGui::TextColored(ImVec4(0.35f, 0.75f, 0.4f, 1), "%s", verdict.c_str());
  } else if (converts) {
    verdict = "Converts first.";
    ImGui::TextColored(ImVec4(0.95f, 0.65f, 0.25f, 1), "%s", verdict.c_str());
    ImGui::TextWrapped("This image doesn't suit it as it is: %s", readiness.c_str());
    ImGui::TextWrapped(
        "Quorel will convert a copy to %s %s: fitted to the screen, with the colours below, and colour clashes "
        "fixed. Your image isn't changed.",
        row.maker ? row.maker : "", row.machine ? row.machine : "");
    ImGui::SetNextItemWidth(220 * scale);
    ImGui::Combo("Dither", &state.options.dither, "No dithering\0Ordered (Bayer)\0Floyd-Steinberg\0Atkinson\0");
    boxes.Item("dither");
    ImGui::TextDisabled("For control over the conversion first, use Image > Convert to another machine.");
  } else {
    verdict = "Not available for this image: " + readiness;
    ImGui::TextColored(ImVec4(0.9f, 0.4f, 0.35f, 1), "%s", verdict.c_str());
  }
  if (std::string(row.group) == "Amiga" && !row.extensions.empty() && row.extensions[0] == ".iff")
    DrawHamPreviewOf(app, ExportNameBegins(row.name, "HAM8"));
  if (std::string(row.name) == "GIF") {
    if (ImGui::Checkbox("Merge equal colours (smaller file; colour numbers change)", &app.settings.gif_merge_colours))
      app.SaveSettingsNow();
    boxes.Item("merge colours");
  }
  ImGui::PopTextWrapPos();
  ImGui::Spacing();

  ImGui::BeginDisabled(!ready && !converts);
  // file.export with the row chosen, run once the window is ended. (The
  // keyboard's activation reaches a disabled button too.)
  const std::string line = ready || converts ? ExportLine(app, row, ready) : std::string();
  const bool pressed =
      ui::CommandButtonLater(ready ? "Export..." : "Convert and export...", line, ImVec2(200 * scale, 0));
  boxes.Item("button");
  ImGui::EndDisabled();
  ImGui::EndGroup();
  boxes.out << "chosen " << (&row - rows.data()) << " " << row.name << "\n";
  boxes.out << "verdict " << verdict << "\n";
  boxes.Write("export.txt");
  ImGui::End();

  // The command asks for the file (its dialog runs here, after the window
  // is ended) and for the hardware check's answer, so a macro records the
  // export with its file.
  if (pressed) RunLineWithWarningBox(app, line, "Could not export");
}

void DrawHamPreviewOf(App& app, bool ham8) {
  ExportState& state = app.exporting->state;
  const View* view = app.workspace.activeView;
  if (!view || !view->session || !view->session->document) return;
  const Document& picture = *view->session->document;
  const bool hold = state.hamHold;
  const uint64_t stamp = state.readinessStamp ^ (hold ? 0x9000u : 0u) ^ (ham8 ? 0x5151u : 0x2727u);
  if (stamp != state.hamStamp || (state.hamTexture == 0 && app.shell.mainWindow)) {
    state.hamStamp = stamp;
    const std::vector<uint8_t> rgba = app.canvases->ViewPictureRgba(view);
    std::vector<uint8_t> shown = rgba;
    if (!hold) {
      std::vector<Rgb> base;
      HamOptions options;
      options.search = true;
      options.dither = false;
      if (picture.hamDepth == (ham8 ? 8 : 6)) {
        base = HamBasePalette(picture.PaletteColours(view->paletteSet), ham8);
        options.dither = picture.hamDither != 0;
      }
      const std::vector<uint8_t> values = EncodeHam(rgba, picture.width, picture.height, ham8, base, options);
      shown = DecodeHam(values, picture.width, picture.height, base, ham8);
    }
    state.hamColours = CountRgbaColours(shown);
    ReleaseRgbaTexture(state.hamTexture);
    // Without a window (tests) there is no graphics card to put it on.
    state.hamTexture = shown.empty() || !app.shell.mainWindow
                           ? 0
                           : CreateRgbaTexture(shown.data(), picture.width, picture.height);
    state.hamWidth = picture.width;
    state.hamHeight = picture.height;
  }

  ImGui::Spacing();
  ExportHeading("Preview");
  if (state.hamTexture != 0 && state.hamWidth > 0 && state.hamHeight > 0) {
    const float across = float(std::max(1, picture.mode.pixelWidth));
    const float down = float(std::max(1, picture.mode.pixelHeight));
    const float uiScale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
    const float fit = std::min(220.0f * uiScale / (float(state.hamHeight) * down),
                               ImGui::GetContentRegionAvail().x / (float(state.hamWidth) * across));
    ImGui::Image(reinterpret_cast<ImTextureID>(intptr_t(state.hamTexture)),
                 ImVec2(fit * float(state.hamWidth) * across, fit * float(state.hamHeight) * down));
  }
  ui::ViewButton("Hold to see the original");
  state.hamHold = ImGui::IsItemActive();
  TestBoxes boxes;
  boxes.Item("hold");
  boxes.out << "ham " << (ham8 ? 8 : 6) << " colours " << state.hamColours << " held " << hold << " texture "
            << (state.hamTexture != 0) << "\n";
  boxes.Write("ham.txt");
  ImGui::SameLine();
  ImGui::TextDisabled(hold ? "%d colours" : "%d colours shown", int(state.hamColours));
  ImGui::TextDisabled("Colour fringes along sharp edges are how HAM works: it changes one gun at a time.");
}

void DrawHardwareCheckPopupOf(App& app) {
  ExportState& state = app.exporting->state;
  if (state.checkOpenRequest) {
    ImGui::OpenPopup(kHardwareCheck);
    state.checkOpenRequest = false;
    app.shell.frameState.frameRequested = true;
  }
  const float scale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  ImGui::SetNextWindowSize(ImVec2(520 * scale, 0));
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(kHardwareCheck, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize))
    return;
  TestBoxes boxes;
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(state.checkTitle.c_str());
  for (const std::string& line : state.checkLines) {
    ImGui::Bullet();
    ImGui::TextUnformatted(line.c_str());
    boxes.out << "line " << line << "\n";
  }
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  // Its line runs once the popup has ended, as the export may show a box of
  // its own.
  const bool exportAnyway = ui::CommandButtonLater("Export anyway", "file.export_anyway", ImVec2(130 * scale, 0));
  boxes.Item("anyway");
  ImGui::SameLine();
  bool cancel = ui::ViewButton("Cancel", ImVec2(91 * scale, 0));
  boxes.Item("cancel");
  cancel = cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  boxes.out << "title " << state.checkTitle << "\n";
  boxes.Write("hwcheck.txt");
  // Answered (here, or by the line run from elsewhere: a script, an outside
  // client), it closes.
  if (exportAnyway || cancel || !state.checkThen) {
    ImGui::CloseCurrentPopup();
    if (cancel) {
      state.checkThen = nullptr;
      state.checkLines.clear();
    }
    TestBoxes closed;
    closed.out << "closed\n";
    closed.Write("hwcheck.txt");
  }
  ImGui::EndPopup();
  if (exportAnyway && state.checkThen) app.RunCommandLine("file.export_anyway");
}

}  // namespace

void export_windows::DrawExportWindow(App& app) { DrawExportWindowOf(app); }
void export_windows::DrawHardwareCheckPopup(App& app) { DrawHardwareCheckPopupOf(app); }

}  // namespace qrl
