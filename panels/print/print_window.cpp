// The Print window: what to print and how, a live preview of any page, then
// "Print..." (our print dialog of the CUPS printers) or "Save as PDF...". Its
// choices and steps are the print module's (app/exports/print_module.h).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/exports/print_module.h"
#include "app/session.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "render/rgba_texture.h"
#include "panels/action_items.h"
#include "panels/print/print_window.h"

namespace qrl {

namespace {

// The preview picture on the graphics card, made again when the module's
// picture changes.
struct PreviewTexture {
  // Zero stands for no texture, and DrawPreview tests it before drawing.
  uint32_t texture = 0;
  uint64_t serial = 0;
  int32_t width = 0, height = 0;
};

// Compares serials rather than pixels: the module's previewSerial tells one picture from the next,
// so an unchanged page costs no upload. Call it after print.Refresh, or the texture stays a frame
// behind the settings.
void KeepTexture(const App& app, PreviewTexture& shown, const PrintModule& print) {
  // Without a window (tests) there is no graphics card to put it on.
  if (!app.shell.mainWindow) return;
  // The second half covers a picture that has pixels but no texture yet: the upload is then tried
  // again, even though the serial already matches. With no pixels there is nothing to upload, and
  // a matching serial is enough.
  if (shown.serial == print.previewSerial && (shown.texture || print.previewRgba.empty())) return;
  // The old texture is given up before a new one is made, so changing settings over and over
  // doesn't pile up textures on the card.
  ReleaseRgbaTexture(shown.texture);
  shown.serial = print.previewSerial;
  shown.width = print.previewWidth;
  shown.height = print.previewHeight;
  if (!print.previewRgba.empty())
    shown.texture = CreateRgbaTexture(print.previewRgba.data(), print.previewWidth, print.previewHeight);
}

void Heading(const char* text) {
  ImGui::Spacing();
  SeparatorWithText(text);
}

// The flag limits what is typed into the slider; the clamp after it also pulls in a value that
// came from elsewhere. A margin of 45 mm with the range 0 to 30 becomes 30 the first time it is
// drawn. The result tells only of the user's own edit, not of such a correction.
bool SliderClamped(const char* id, float* value, float low, float high, const char* format,
                   ImGuiSliderFlags flags = 0) {
  ImGui::SetNextItemWidth(-1);
  const bool changed = ImGui::SliderFloat(id, value, low, high, format, flags | ImGuiSliderFlags_AlwaysClamp);
  *value = std::clamp(*value, low, high);
  return changed;
}

// Writes straight into print.state. DrawPreview runs later in the same frame and hands the view to
// print.Refresh, so nothing here has to announce a change.
void DrawSettings(App& app, PrintModule& print, const View& view) {
  PrintState& state = print.state;
  PrintSettings& settings = state.settings;
  const Session& session = *view.session;
  // A content kind may bring its own test of what it prints. When it does, that test alone decides
  // and the rules for maps and frames below are skipped.
  const auto prints = PanelsOf(session.Kind()).panels.prints;
  const int32_t frames = session.document ? int32_t(session.document->frames.size()) : 0;

  Heading("What");
  const std::vector<std::string>& labels = PrintWhatLabels();
  // The row number is also the PrintWhat value kept in state.what, so the labels must stay in the
  // order of the enum.
  for (int32_t i = 0; i < int32_t(labels.size()); ++i) {
    bool disabled = false;
    if (prints) disabled = !prints(i);
    else if (i == int32_t(PrintWhat::Map) || i == int32_t(PrintWhat::MapOverview)) disabled = true;
    else if ((i == int32_t(PrintWhat::EveryFrame) || i == int32_t(PrintWhat::Storyboard)) && frames < 2) disabled = true;
    // Disabling a row stops clicks but leaves state.what alone, which may still name that row
    // after another canvas became active.
    ImGui::BeginDisabled(disabled);
    if (ImGui::RadioButton(labels[size_t(i)].c_str(), state.what == i)) state.what = i;
    ImGui::EndDisabled();
    if (i == int32_t(PrintWhat::Tiles))
      TooltipIfHovered("The picture cut by the sprite and tile grid (Tiles > Grid size), each tile numbered.");
    if (i == int32_t(PrintWhat::MapOverview))
      TooltipIfHovered("The whole level, each area a dot, as Window > Map overview is set.");
  }
  // Comes after the buttons, to see this frame's click, and before the sections below, which read
  // state.what.
  print.KeepChoiceFor(view);

  Heading("Page");
  const std::vector<PaperSize>& papers = PaperSizes();
  // Keeps the index usable for the lookups below, whatever number was stored. The list must hold
  // at least one paper.
  state.paper = std::clamp(state.paper, 0, int32_t(papers.size()) - 1);
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##paper", papers[size_t(state.paper)].name.c_str())) {
    for (int32_t i = 0; i < int32_t(papers.size()); ++i)
      if (ImGui::Selectable(papers[size_t(i)].name.c_str(), state.paper == i)) state.paper = i;
    ImGui::EndCombo();
  }
  if (ImGui::RadioButton("Portrait", !state.landscape)) state.landscape = false;
  ImGui::SameLine();
  if (ImGui::RadioButton("Landscape", state.landscape)) state.landscape = true;
  SliderClamped("##margin", &state.marginMm, 0, 30, "Margins %.0f mm");

  Heading("Size");
  const bool palette = state.what == int32_t(PrintWhat::Palette);
  // A palette counts as not fitted, whatever fitToPage says. The setting itself is left as it is,
  // so the user's choice is back once something else is printed.
  const bool fit = settings.fitToPage && !palette;
  ImGui::BeginDisabled(palette);
  if (ImGui::RadioButton("Fit to the page", fit)) settings.fitToPage = true;
  TooltipIfHovered("Each picture as big as fits on a page of its own (whole printer dots a pixel: crisp).");
  if (ImGui::RadioButton("Each pixel:", !fit)) settings.fitToPage = false;
  TooltipIfHovered("Pictures at this size per pixel, several to a page; one too big for a page is split across pages.");
  ImGui::SameLine();
  // Nested in the block above: the slider is greyed when fitting, and also for a palette, since an
  // inner BeginDisabled(false) doesn't lift an outer one.
  ImGui::BeginDisabled(fit);
  // The logarithmic scale gives 0.1 to 1 mm as much of the slider as 1 to 10 mm, so small sizes
  // can still be set finely.
  SliderClamped("##pixelmm", &settings.mmPerPixel, 0.1f, 10.0f, "%.1f mm", ImGuiSliderFlags_Logarithmic);
  TooltipIfHovered("Pictures at this size per pixel, several to a page; one too big for a page is split across pages.");
  ImGui::EndDisabled();
  ImGui::EndDisabled();
  SliderClamped("##overlap", &settings.overlapMm, 0, 20, "Overlap %.0f mm");
  TooltipIfHovered("Split pictures: how much neighbouring pages share, so they can be trimmed and lined up.");
  ImGui::Checkbox("Assembly marks", &settings.assemblyMarks);
  TooltipIfHovered("Dashed lines where the next page of a split picture starts, and each part captioned with its row "
                   "and column.");

  Heading("Show");
  ImGui::Checkbox("Labels", &settings.labels);
  TooltipIfHovered("Names, frame and tile numbers, colour values.");
  ImGui::Checkbox("Title, date and page numbers", &settings.header);
  ImGui::Checkbox("Pixel grid", &settings.pixelGrid);
  TooltipIfHovered("Fine lines between pixels, where they're printed big enough to see.");
  ImGui::BeginDisabled(state.what != int32_t(PrintWhat::Picture) && state.what != int32_t(PrintWhat::Map));
  ImGui::Checkbox("Tile grid", &state.tileGrid);
  ImGui::EndDisabled();
  TooltipIfHovered("Darker lines on the tile grid (the map's tiles, or Tiles > Grid size).");
  (void)app;
}

// Our print dialog: the printer, its papers, the copies.
void DrawPrintDialog(App& app, PrintModule& print) {
  // dialog.open is the module's word on whether the box should be up, and Dear ImGui keeps its own
  // popup state. The two are brought together here: a set flag opens the popup, a cleared one
  // closes it.
  PrintModule::Dialog& dialog = print.dialog;
  // Opened here and not where the button is pressed, because OpenPopup and BeginPopupModal must
  // run under the same ID stack. The check keeps it from being opened anew each frame.
  if (dialog.open && !ImGui::IsPopupOpen("Print###printdialog")) ImGui::OpenPopup("Print###printdialog");
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(420 * s, 0), ImGuiCond_Appearing);
  // When this gives false, EndPopup must not be called; once it gave true, each way out needs it.
  if (!ImGui::BeginPopupModal("Print###printdialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (!dialog.open) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // Counted from the layout DrawPreview refreshed earlier in this frame. A paper picked below
  // changes the count from the next frame on.
  const int32_t pages = int32_t(print.state.previewLayout.pages.size());
  if (dialog.printers.empty()) {
    ImGui::PushTextWrapPos(400 * s);
    ImGui::TextUnformatted(dialog.problem.empty() ? "There are no printers to print on." : dialog.problem.c_str());
    ImGui::PopTextWrapPos();
  } else {
    dialog.chosen = std::clamp(dialog.chosen, 0, int32_t(dialog.printers.size()) - 1);
    // Stays on the printer chosen before this frame's click: after a change in the combo, the
    // paper list below follows in the next frame.
    const PrintDestination& chosen = dialog.printers[size_t(dialog.chosen)];
    // Shows the description with the queue name behind it: "Office" and "laser1" give "Office
    // (laser1)". When the description is empty or the same as the name, the name stands alone.
    const auto nameOf = [](const PrintDestination& d) {
      return d.info.empty() || d.info == d.name ? d.name : d.info + " (" + d.name + ")";
    };
    ImGui::TextUnformatted("Printer");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##printer", nameOf(chosen).c_str())) {
      for (int32_t i = 0; i < int32_t(dialog.printers.size()); ++i)
        if (ImGui::Selectable(nameOf(dialog.printers[size_t(i)]).c_str(), dialog.chosen == i)) {
          dialog.chosen = i;
          // Picking a printer replaces the number typed so far with that printer's own default,
          // raised to 1 if it is lower.
          dialog.copies = std::max(1, dialog.printers[size_t(i)].copies);
        }
      ImGui::EndCombo();
    }
    // The paper is the Print window's: changing it here lays the pages out again.
    const std::vector<PaperSize>& papers = PaperSizes();
    PrintState& state = print.state;
    ImGui::TextUnformatted("Paper");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##printpaper", papers[size_t(std::clamp(state.paper, 0, int32_t(papers.size()) - 1))].name.c_str())) {
      for (int32_t i = 0; i < int32_t(papers.size()); ++i) {
        const std::string media = CupsMediaName(papers[size_t(i)].name);
        // A printer that lists no papers is taken to accept all of them; otherwise the whole list
        // would be greyed out.
        const bool takes = chosen.papers.empty() ||
                           std::find(chosen.papers.begin(), chosen.papers.end(), media) != chosen.papers.end();
        ImGui::BeginDisabled(!takes);
        if (ImGui::Selectable(papers[size_t(i)].name.c_str(), state.paper == i)) state.paper = i;
        ImGui::EndDisabled();
      }
      ImGui::EndCombo();
    }
    ImGui::TextUnformatted("Copies");
    ImGui::SetNextItemWidth(120 * s);
    ImGui::InputInt("##copies", &dialog.copies);
    // The field takes any whole number, so 0 becomes 1 and 5000 becomes 999 before the line is
    // built.
    dialog.copies = std::clamp(dialog.copies, 1, 999);
    ImGui::TextDisabled("%d %s, laid out at the printer's own resolution.", pages, pages == 1 ? "page" : "pages");
  }
  ImGui::Spacing();
  ImGui::BeginDisabled(dialog.printers.empty() || pages < 1);
  // print.send on the chosen printer: the box closes once the line ran.
  std::string line;
  if (!dialog.printers.empty())
    line = cmd::FormatLine("print.send",
                           {{"printer", dialog.printers[size_t(std::clamp(dialog.chosen, 0,
                                                                          int32_t(dialog.printers.size()) - 1))].name},
                            {"copies", std::to_string(std::clamp(dialog.copies, 1, 999))}});
  // A failure without a message marks "not pressed this frame": it is neither ok nor has text, so
  // the test below leaves the box open. A real failure carries its message and closes the box just
  // as success does.
  cmd::Result sent = cmd::Result::Fail("");
  ui::CommandButton(app, "Print", line, ImVec2(100 * s, 0), &sent);
  if (sent.ok || !sent.message.empty()) dialog.open = false;
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui::ViewButton("Cancel", ImVec2(100 * s, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    print.CancelPrintDialog();
  // Closes the popup in the same frame the flag was cleared, by printing or by cancelling, instead
  // of at the check in the next one.
  if (!dialog.open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// Works in a fixed order: refresh the module's page, bring the texture up to date, draw it, then
// the page arrows and the buttons. An arrow only changes previewPage; the new page is fetched by
// the Refresh of the next frame.
void DrawPreview(App& app, PrintModule& print, const View& view) {
  // Static, so the texture outlives the frame; there is one for the whole program.
  static PreviewTexture shown;
  PrintState& state = print.state;
  const float s = app.shell.dpiScale;
  // The module is also told whether the left button is down, as it is while a slider is being
  // dragged.
  print.Refresh(view, ImGui::IsMouseDown(ImGuiMouseButton_Left));
  KeepTexture(app, shown, print);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const ImVec2 free = ImGui::GetContentRegionAvail();
  // Leaves room for the row of page arrows and the row of buttons, with a little air. In a very
  // low window areaH goes negative, which the tests and the max below allow for.
  const float areaW = free.x, areaH = free.y - 2.2f * row;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (shown.texture && areaW > 20 && areaH > 20 && shown.width > 0 && shown.height > 0) {
    // One scale for both directions keeps the page's proportions. A picture of 1000 x 1600 in an
    // area of 500 x 400 gets min(0.5, 0.25) = 0.25, so it is drawn 250 x 400 and starts 125 from
    // the left.
    const float k = std::min(areaW / float(shown.width), areaH / float(shown.height));
    const float w = float(shown.width) * k, h = float(shown.height) * k;
    const ImVec2 p0(at.x + (areaW - w) / 2, at.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The page's shadow, drawn first so that the picture covers all but its right and lower edges.
    draw->AddRectFilled(ImVec2(p0.x + 3, p0.y + 3), ImVec2(p0.x + w + 3, p0.y + h + 3), IM_COL32(0, 0, 0, 60));
    draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(shown.texture)), p0, ImVec2(p0.x + w, p0.y + h));
  } else if (!state.previewMessage.empty() && areaH > 0) {
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + areaH / 2));
    // The wrap position counts from the window's left edge, not the screen's, hence GetCursorPosX.
    // At least 40 keeps the text readable in a narrow window.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(areaW, 40.0f));
    ImGui::TextUnformatted(state.previewMessage.c_str());
    ImGui::PopTextWrapPos();
  }
  // The draw list doesn't move the cursor, so it is set by hand; the controls then keep their
  // place whether a picture, a message or nothing was drawn above.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + std::max(areaH, 0.0f)));
  const int32_t pages = int32_t(state.previewLayout.pages.size());
  ImGui::BeginDisabled(state.previewPage <= 0);
  if (ImGui::ArrowButton("##prevpage", ImGuiDir_Left)) --state.previewPage;
  ImGui::EndDisabled();
  ImGui::SameLine();
  // previewPage counts from 0 and the text from 1; without pages it reads "Page 0 of 0".
  ImGui::Text("Page %d of %d", pages > 0 ? state.previewPage + 1 : 0, pages);
  ImGui::SameLine();
  ImGui::BeginDisabled(pages == 0 || state.previewPage >= pages - 1);
  if (ImGui::ArrowButton("##nextpage", ImGuiDir_Right)) ++state.previewPage;
  ImGui::EndDisabled();
  ImGui::SameLine();
  const PrintPaper paper = PrintPaperOf(state);
  ImGui::TextDisabled("%s, %.0f x %.0f mm", PaperSizes()[size_t(std::clamp(state.paper, 0, int32_t(PaperSizes().size()) - 1))].name.c_str(),
                      double(paper.widthMm), double(paper.heightMm));

  const float button = 130 * s;
  ImGui::BeginDisabled(pages == 0);
  if (ui::ViewButton("Print...", ImVec2(button, 0))) print.OpenPrintDialog();
  TooltipIfHovered("Choose a printer and print every page, at the printer's own resolution.");
  ImGui::SameLine();
  ui::CommandButton(app, "Save as PDF...", "print.pdf", ImVec2(button, 0));
  TooltipIfHovered("The same pages as a PDF file (300 dots an inch), for sharing or printing elsewhere.");
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui::ViewButton("Close", ImVec2(button * 0.7f, 0))) state.windowOpen = false;
}

// The settings come first, the preview second and the dialog last, so each works with what the one
// before it changed in this frame. Without an active canvas none of them is drawn.
void DrawPrintWindowOf(App& app, PrintModule& print) {
  PrintState& state = print.state;
  if (!state.windowOpen) return;
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(720 * s, 560 * s), ImGuiCond_FirstUseEver);
  bool open = true;
  if (ImGui::Begin("Print", &open, ImGuiWindowFlags_NoCollapse)) {
    const View* view = app.workspace.activeView;
    if (!view || !view->session) {
      ImGui::TextDisabled("Open an image to print.");
    } else {
      ImGui::BeginChild("##printsettings", ImVec2(250 * s, 0));
      DrawSettings(app, print, *view);
      ImGui::EndChild();
      ImGui::SameLine();
      ImGui::BeginGroup();
      DrawPreview(app, print, *view);
      ImGui::EndGroup();
      // Drawn inside the Print window, whose ID the popup then belongs to.
      DrawPrintDialog(app, print);
    }
  }
  // Begin needs its End even when it gave false, so this stands outside the block.
  ImGui::End();
  // The title bar's cross clears the same flag as the Close button; the window is gone from the
  // next frame on.
  if (!open) state.windowOpen = false;
}

}  // namespace

void print_window::DrawPrintWindow(App& app) { DrawPrintWindowOf(app, app.exporting->printing); }

}  // namespace qrl
