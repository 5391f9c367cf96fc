/*
 * Keeps the Print window's preview up to date and offers printing as commands. The choices live in
 * `state`, which the window and the commands share, so a choice given to a command stays in the
 * window afterwards. Rebuild turns the choices into items, a page layout and an RGBA picture of
 * the current page, then stamps the result with PreviewHash; Refresh compares that stamp to decide
 * whether to build again. The PDF and printer commands run TakeChoices, then BuildPages, and only
 * then hand the state on for writing.
 */
#include "app/exports/print_module.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/background_jobs.h"
#include "app/exports/print_items.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/session.h"
#include "base/hash.h"
#include "app/module.h"
#include "commands/registry.h"
#include "document/jobs.h"
#include "export/print_page.h"
#include "app/background_jobs.h"

namespace qrl {

const std::vector<std::string>& PrintWhatLabels() {
  // The order matters: TakeChoices stores a label's position here as the PrintWhat value.
  static const std::vector<std::string> labels = {"This picture", "Every frame", "Tiles, numbered", "Storyboard",
                                                  "The map",      "Map overview", "Palette"};
  return labels;
}

namespace print_module_detail {

// Rounds to a tenth of a millimetre for the hash: 10.04 and 10 both give 100, so a difference that
// rounds away doesn't make the preview stale.
uint64_t PrintTenths(float mm) { return uint64_t(int64_t(std::lround(double(mm) * 10))); }

}  // namespace print_module_detail

using namespace print_module_detail;

void PrintModule::KeepChoiceFor(const View& view) {
  if (!view.session) return;
  // Since `what` is part of PreviewHash, a choice changed here makes the next Refresh build the
  // preview again.
  state.what = int32_t(PrintChoiceFor(view.session->Kind(), PrintWhat(state.what)));
}

// Whatever the items, the layout or the drawn page depend on has to be mixed in here. An input
// left out would let Refresh keep an outdated preview.
uint64_t PrintModule::PreviewHash(const View& view) const {
  uint64_t h = kKeyStart;
  const auto mix = [&h](uint64_t v) { h = MixKey(h, v); };
  const Session* session = view.session;
  if (session) {
    mix(uint64_t(session->id));
    mix(session->editCounter);
    mix(session->undo.ChangeCounter());
    mix(uint64_t(session->gridWidth));
    mix(uint64_t(session->gridHeight));
    const CanvasHead& head = session->Head();
    mix(head.serial);
    mix(head.paletteVersion);
    mix(std::hash<std::string>{}(head.path.string()));
    // A map may have no document, so these counters are mixed in only when there is one; the
    // head's values above cover both cases.
    if (const Document* d = session->document.get()) {
      mix(d->layersVersion);
      mix(d->framesVersion);
      mix(uint64_t(d->currentFrame));
    }
    mix(std::hash<std::string>{}(session->name));
  }
  const PrintSettings& s = state.settings;
  // For the palette the fit setting counts as off, so switching it there doesn't cause a rebuild.
  const bool fit = s.fitToPage && state.what != int32_t(PrintWhat::Palette);
  // The scale is compared in hundredths, finer than the tenths used for margin and overlap: 0.25
  // mm gives 25. The page number is in the list too, so turning the page goes through a full
  // Rebuild.
  for (uint64_t v : {uint64_t(state.what), uint64_t(state.paper), uint64_t(state.landscape), PrintTenths(state.marginMm),
                     uint64_t(fit), uint64_t(int64_t(std::lround(double(s.mmPerPixel) * 100))), PrintTenths(s.overlapMm),
                     uint64_t(s.labels), uint64_t(s.header), uint64_t(s.pixelGrid), uint64_t(s.assemblyMarks),
                     uint64_t(state.tileGrid), uint64_t(int64_t(view.paletteSet)),
                     uint64_t(int64_t(maps_.overview.dotChoice)), uint64_t(context_.ViewLayerMask(&view)),
                     uint64_t(int64_t(state.previewPage))})
    mix(v);
  return h;
}

void PrintModule::Rebuild(const View& view) {
  previewStamp = PreviewHash(view);
  RebuildPrintPreview(context_, maps_, state, view);
  // Emptied first, so that when there are no pages the old picture doesn't stay on show.
  previewRgba.clear();
  previewWidth = previewHeight = 0;
  const PrintLayout& layout = state.previewLayout;
  if (!layout.pages.empty() && layout.pageHeight > 0) {
    // Shrinks tall pages and never enlarges: a page height of 1,400 gives 0.5 and 700 rows, a
    // height of 600 gives 1 and 600 rows. The test above keeps the division from meeting a zero
    // height.
    const double scale = std::min(700.0 / layout.pageHeight, 1.0);
    const int32_t rows = int32_t(std::ceil(scale * layout.pageHeight));
    std::vector<uint8_t> rgb;
    int32_t width = 0;
    RenderPrintPage(state.previewItems, layout, PrintSettingsFor(state, view), state.previewPage, scale, 0, rows, rgb,
                    width);
    // The width is known only after RenderPrintPage has set it, so the buffer is sized here. The
    // loop widens three bytes a pixel to four: pixel 2 is read from bytes 6 to 8 and written to 8
    // to 10, with its alpha in 11.
    previewRgba.resize(size_t(width) * size_t(rows) * 4);
    for (size_t i = 0, n = size_t(width) * size_t(rows); i < n; ++i) {
      std::copy_n(&rgb[i * 3], 3, &previewRgba[i * 4]);
      previewRgba[i * 4 + 3] = 255;
    }
    previewWidth = width;
    previewHeight = rows;
  }
  // The stamp is taken again: the page may have been clamped.
  previewStamp = PreviewHash(view);
  // Goes up even when no page was drawn, so whoever shows the picture also learns that it became
  // empty.
  ++previewSerial;
}

bool PrintModule::Refresh(const View& view, bool mouseHeld) {
  // The held button is tested first, which saves working out the hash during a drag. The stamp
  // stays old meanwhile, so the first call after the release sees the difference.
  if (mouseHeld || PreviewHash(view) == previewStamp) return false;
  Rebuild(view);
  return true;
}

bool PrintModule::OpenPrintDialog() {
  const View* view = context_.ActiveView();
  // Looks at the items of the last Rebuild and builds nothing itself, so the preview has to be
  // made before this is called.
  if (!view || !view->session || state.previewItems.empty()) return false;
  // The dialog opens even when the list is empty, with the reason in `problem`; PrintChosen then
  // returns false.
  dialog.printers = ListPrintDestinations(dialog.problem);
  dialog.chosen = 0;
  // Starts from the first printer's own number of copies, raised to at least 1.
  dialog.copies = dialog.printers.empty() ? 1 : std::max(1, dialog.printers.front().copies);
  dialog.open = true;
  return true;
}

bool PrintModule::PrintChosen(const View& view) {
  if (dialog.printers.empty()) return false;
  // An index past the end falls back to the last printer: 5 among 3 printers becomes 2. The empty
  // list must be turned away first, as clamp needs an upper bound that isn't below the lower one.
  const PrintDestination& printer =
      dialog.printers[size_t(std::clamp(dialog.chosen, 0, int32_t(dialog.printers.size()) - 1))];
  // The dialog closes whether or not the printing then succeeds. The list isn't cleared, so
  // `printer` still refers to a valid entry.
  dialog.open = false;
  return PrintThroughCups(context_, state, view, printer, std::clamp(dialog.copies, 1, 999));
}

void PrintModule::CancelPrintDialog() {
  dialog.open = false;
  context_.SetStatus("Printing cancelled.");
}

// ---- Commands -------------------------------------------------------------

namespace print_module_detail {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Keeps the order of PaperSizes, because TakeChoices stores the position of the name as the
// paper's index.
std::vector<std::string> PaperNames() {
  std::vector<std::string> names;
  for (const PaperSize& p : PaperSizes()) names.push_back(p.name);
  return names;
}

// The choices a print command may give, written into the window's state;
// true when it chose what to print.
bool TakeChoices(PrintModule& print, const Args& args) {
  // Writes straight into the shared state. Arguments left out keep the window's values, and a name
  // that isn't in its list is passed over. Only a recognised "what" makes the result true; paper
  // and landscape don't.
  PrintState& state = print.state;
  const std::vector<std::string>& labels = PrintWhatLabels();
  bool chose = false;
  if (args.Given("what")) {
    const auto at = std::find(labels.begin(), labels.end(), args.Text("what"));
    if (at != labels.end()) {
      state.what = int32_t(at - labels.begin());
      chose = true;
    }
  }
  if (args.Given("paper")) {
    const std::vector<std::string> names = PaperNames();
    const auto at = std::find(names.begin(), names.end(), args.Text("paper"));
    if (at != names.end()) state.paper = int32_t(at - names.begin());
  }
  if (args.Given("landscape")) state.landscape = args.Bool("landscape");
  return chose;
}

// The choices offered come from the same lists that TakeChoices searches, so the two can't drift
// apart.
std::vector<cmd::Param> ChoiceParams() {
  return {MakeParam("what", ParamType::Choice, "What to print (left out: as the Print window has it).", "", false,
                    cmd::kNoMin, cmd::kNoMax, PrintWhatLabels()),
          MakeParam("paper", ParamType::Choice, "The paper (left out: as the Print window has it).", "", false,
                    cmd::kNoMin, cmd::kNoMax, PaperNames()),
          MakeParam("landscape", ParamType::TrueOrFalse,
                    "Landscape (true) or portrait (left out: as the Print window has it).", "", false, cmd::kNoMin,
                    cmd::kNoMax, {})};
}

// The pages of the canvas in front, built from the window's choices; the
// reason there are none, or the empty text. A choice the command gave is
// judged as given (a map's items for a picture are refused); the window's
// own choice is first made to suit the canvas, as the window does.
std::string BuildPages(const ModuleContext& context, PrintModule& print, bool chosenByCommand) {
  View* view = context.ActiveView();
  if (!view || !view->session) return "Open an image to print.";
  if (!chosenByCommand) print.KeepChoiceFor(*view);
  // Rebuild and not Refresh, so the pages are made fresh even if the window is closed or a mouse
  // button is down.
  print.Rebuild(*view);
  if (print.state.previewLayout.pages.empty())
    return print.state.previewMessage.empty() ? "There's nothing to print." : print.state.previewMessage;
  return {};
}

// An empty text means the command can run; otherwise it is the reason it can't.
std::string NeedsCanvas(const ModuleContext& context) {
  const View* view = context.ActiveView();
  return view && view->session ? std::string() : "there's no picture or map open.";
}

void Add(cmd::Registry& registry, std::string name, std::string title, std::string help,
         std::vector<cmd::Param> params, cmd::Handler handler, cmd::ReadyCheck ready, cmd::Flags flags) {
  registry.Add(cmd::MakeCommand(std::move(name), std::move(title), std::move(help), std::move(params),
                                std::move(handler), std::move(ready), flags));
}

}  // namespace print_module_detail

void PrintModule::Register() {
  using cmd::Flags;
  cmd::Registry& r = context_.Registry();
  // The handlers keep these bare pointers, so the module and its context must outlive the
  // registered commands.
  PrintModule* self = this;
  const ModuleContext* owner = &context_;
  const cmd::ReadyCheck ready = [owner] { return NeedsCanvas(*owner); };
  Add(
      r, "print.window", "Print",
      "Opens the Print window: what to print, the paper and sizes, a preview of every page, then Print... or Save "
      "as PDF....",
      {},
      [owner, self](const Args&) {
        self->state.windowOpen = true;
        if (const View* view = owner->ActiveView()) self->KeepChoiceFor(*view);
        return Result::Ok();
      },
      ready, Flags::Neither);
  std::vector<cmd::Param> pdfParams = ChoiceParams();
  pdfParams.insert(pdfParams.begin(), MakeParam("path", ParamType::FilePath,
                                                "The PDF file to write (left out: the Save dialog asks).", "", false,
                                                cmd::kNoMin, cmd::kNoMax, {}));
  Add(
      r, "print.pdf", "Save as PDF",
      "Saves the pages the Print window shows as a PDF file (300 dots an inch), in the background.", pdfParams,
      [owner, self](const Args& args) {
        const bool chose = TakeChoices(*self, args);
        if (const std::string problem = BuildPages(*owner, *self, chose); !problem.empty())
          return Result::Fail(problem);
        // Comes after the pages are built, so a canvas that can't be printed is reported first.
        // The choices taken above stay in the window even when the command stops here.
        if (owner->Jobs().job) return Result::Fail("Another job is running: wait for it or stop it first.");
        // BuildPages gave no problem, which means there is an active view with a session, so the
        // pointer isn't null.
        const View& view = *owner->ActiveView();
        // Cancelling the Save dialog does nothing; the job reports the rest.
        if (args.Text("path").empty())
          SavePrintPdf(*owner, self->state, view);
        else
          SavePrintPdfTo(*owner, self->state, view, args.Text("path"));
        return Result::Ok();
      },
      ready, Flags::Recorded);
  std::vector<cmd::Param> sendParams = ChoiceParams();
  // The range of copies matches the limits PrintChosen clamps to in the dialog.
  sendParams.insert(sendParams.begin(),
                    {MakeParam("printer", ParamType::Text, "The printer's queue name (left out: the default one).",
                               "", false, cmd::kNoMin, cmd::kNoMax, {}),
                     MakeParam("copies", ParamType::WholeNumber, "How many copies.", "1", false, 1, 999, {})});
  Add(
      r, "print.send", "Print",
      "Prints the pages the Print window shows on a printer, laid out at the printer's own resolution.", sendParams,
      [owner, self](const Args& args) {
        const bool chose = TakeChoices(*self, args);
        if (const std::string problem = BuildPages(*owner, *self, chose); !problem.empty())
          return Result::Fail(problem);
        std::string error;
        const std::vector<PrintDestination> printers = ListPrintDestinations(error);
        if (printers.empty()) return Result::Fail(error);
        const std::string& name = args.Text("printer");
        // No name takes the first printer in the list. A given name must equal the queue name
        // exactly; the descriptive `info` text isn't searched.
        const auto at = name.empty() ? printers.begin()
                                     : std::find_if(printers.begin(), printers.end(),
                                                    [&](const PrintDestination& d) { return d.name == name; });
        if (at == printers.end()) return Result::Fail("There's no printer called \"" + name + "\".");
        if (!PrintThroughCups(*owner, self->state, *owner->ActiveView(), *at, args.Int("copies")))
          return Result::Fail("Couldn't print.");
        return Result::Ok(owner->StatusText());
      },
      ready, Flags::Recorded);
  // Has no ready check, so the printers can be listed with no canvas open.
  Add(
      r, "print.printers", "List printers", "The printers there are to print on, the default one first.", {},
      [](const Args&) {
        std::string error;
        const std::vector<PrintDestination> printers = ListPrintDestinations(error);
        if (printers.empty()) return Result::Fail(error);
        std::string text;
        // A default printer named "laser" with the info "Office" becomes the line "laser (Office),
        // the default".
        for (const PrintDestination& d : printers)
          text += d.name + (d.info.empty() ? "" : " (" + d.info + ")") + (d.isDefault ? ", the default" : "") + "\n";
        // Drops the last line break. The list isn't empty at this point, so there is always one to
        // remove.
        text.pop_back();
        return Result::Ok(text);
      },
      {}, Flags::ChangesNothing);
}

}  // namespace qrl
