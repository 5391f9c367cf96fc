/*
 * Turns the Print window's choices into laid-out pages and sends them to a PDF file or a CUPS
 * queue. RebuildPrintPreview fills the state's items and layout; saving and printing then copy
 * those items and lay them out afresh, so nothing prints before a rebuild has found items. Paper
 * and settings are read again when the action starts, while the items stay those of the last
 * rebuild.
 */
#include "app/exports/print_state.h"

#include <algorithm>
#include <memory>

#include "app/exports/print_items.h"
#include "app/module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "document/jobs.h"
#include "export/export_source.h"
#include "export/print_page.h"
#include "app/file_type.h"
#include "app/background_jobs.h"

namespace qrl {

PrintPaper PrintPaperOf(const PrintState& state) {
  const std::vector<PaperSize>& table = PaperSizes();
  // A row outside the table falls to its nearest end, so -1 picks row 0. The table must have at
  // least one row.
  const PaperSize& row = table[size_t(std::clamp(state.paper, 0, int32_t(table.size()) - 1))];
  PrintPaper paper{row.widthMm, row.heightMm, state.marginMm};
  if (state.landscape) std::swap(paper.widthMm, paper.heightMm);
  return paper;
}

PrintSettings PrintSettingsFor(const PrintState& state, const View& view) {
  // Changes go to a copy, so the user's own fit choice is back once "Palette" is left.
  PrintSettings settings = state.settings;
  if (state.what == int32_t(PrintWhat::Palette)) settings.fitToPage = false;
  settings.title = view.session ? view.session->DisplayName() : std::string();
  settings.date = PrintDateText();
  return settings;
}

void RebuildPrintPreview(const ModuleContext& context, MapModule& maps, PrintState& state, const View& view) {
  state.previewItems = BuildPrintItems(context, maps, view, PrintWhat(std::clamp(state.what, 0, 6)), state.tileGrid,
                                       state.previewMessage);
  state.previewLayout = LayoutPrintPages(state.previewItems, PrintPaperOf(state), PrintSettingsFor(state, view), 300);
  // A layout problem replaces the message left by building the items; without one, that message
  // stays.
  if (!state.previewLayout.problem.empty()) state.previewMessage = state.previewLayout.problem;
  const int32_t pages = int32_t(state.previewLayout.pages.size());
  // Pages count from 0: page 5 of 2 becomes 1. The test for fewer than two also keeps clamp from
  // an upper bound of -1 when there are no pages.
  state.previewPage = pages < 2 ? 0 : std::clamp(state.previewPage, 0, pages - 1);
}

namespace print_state_detail {

std::string PagesText(size_t count, const char* one, const char* many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

}  // namespace print_state_detail

using namespace print_state_detail;

bool SavePrintPdf(const ModuleContext& context, PrintState& state, const View& view) {
  if (state.previewItems.empty() || !view.session) return false;
  // Goes into the dialog as the suggested name and comes back as the chosen file.
  std::string path = PrintSettingsFor(state, view).title + ".pdf";
  const WindowHooks& hooks = context.Hooks();
  if (!hooks.saveFileDialog || !hooks.saveFileDialog("Save as PDF", {{"PDF document (*.pdf)", "*.pdf"}}, "pdf", path))
    return false;
  return SavePrintPdfTo(context, state, view, path);
}

bool SavePrintPdfTo(const ModuleContext& context, PrintState& state, const View& view, const std::string& path) {
  if (state.previewItems.empty() || !view.session || path.empty() || context.Jobs().job) return false;
  const PrintSettings settings = PrintSettingsFor(state, view);
  const PrintPaper paper = PrintPaperOf(state);
  // The job reads its own copy, so a preview rebuilt meanwhile can't change the pages being
  // written.
  auto items = std::make_shared<const std::vector<PrintItem>>(state.previewItems);
  const std::string name = std::filesystem::path(path).filename().string();
  // Only the pointer is captured: the context has to outlive the job and its finishing function.
  const ModuleContext* owner = &context;
  context.StartJob("Saving " + name, [items, paper, settings, path, name, owner](Progress& progress) -> Finish {
    const PrintLayout layout = LayoutPrintPages(*items, paper, settings, 300);
    std::vector<uint8_t> bytes;
    std::string error;
    // Page is counted from 0, so the first of 4 reports 0.0 as "Page 1 of 4" and the last 0.75.
    // The callback returns Report's answer to the writer.
    const bool made = WritePdf(*items, layout, settings, paper, bytes, error, [&](int32_t page, int32_t count) {
      progress.SetText("Page " + std::to_string(page + 1) + " of " + std::to_string(count));
      return progress.Report(double(page) / std::max(1, count));
    });
    // A stopped job leaves before the file is written and finishes without a message.
    if (progress.StopAsked()) return [] {};
    // The file is written only once it is whole.
    const bool written = made && WriteFileViaTemp(path, bytes, error);
    const size_t pages = layout.pages.size();
    return [owner, written, error, name, pages] {
      if (written)
        owner->SetStatus("Saved " + name + " (" + PagesText(pages, " page).", " pages)."));
      else
        owner->ShowWarning("Couldn't save the PDF", error);
    };
  });
  return true;
}

bool PrintThroughCups(const ModuleContext& context, PrintState& state, const View& view,
                      const PrintDestination& destination, int32_t copies) {
  if (state.previewItems.empty() || !view.session) return false;
  const PrintSettings settings = PrintSettingsFor(state, view);
  const PrintPaper paper = PrintPaperOf(state);
  auto items = std::make_shared<const std::vector<PrintItem>>(state.previewItems);
  // Shared by both callbacks and the status line below: layoutForDpi fills it, so it must run
  // before writePdf, which would otherwise get a layout without pages.
  auto layout = std::make_shared<PrintLayout>();
  PrintJob job;
  job.documentName = settings.title;
  // The name is that of the unturned row; landscape is passed separately.
  job.paperName = PaperSizes()[size_t(std::clamp(state.paper, 0, int32_t(PaperSizes().size()) - 1))].name;
  job.landscape = state.landscape;
  job.layoutForDpi = [items, layout, paper, settings](int32_t dpi) {
    *layout = LayoutPrintPages(*items, paper, settings, dpi);
    return int32_t(layout->pages.size());
  };
  job.writePdf = [items, layout, paper, settings](std::vector<uint8_t>& pdf, std::string& error) {
    return WritePdf(*items, *layout, settings, paper, pdf, error);
  };
  context.SetStatus("Printing...");
  int32_t id = 0;
  std::string error;
  if (!PrintWithCups(destination, copies, job, id, error)) {
    context.ShowWarning("Couldn't print", error);
    return false;
  }
  context.SetStatus("Sent " + PagesText(layout->pages.size(), " page", " pages") + " to the printer.");
  return true;
}

}  // namespace qrl
