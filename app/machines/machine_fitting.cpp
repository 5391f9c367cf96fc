// Picture kind, palette lock and machine fitting on an open canvas: the
// bodies the menus and the picture-kind commands call, each one ready check,
// one call into the core and one undo step (the kind and the lock: the
// registry's step of the whole picture, which also puts the picture back
// when a conversion fails halfway).
#include <algorithm>
#include <memory>

#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "document/colour_modes.h"
#include "document/palette_edit.h"
#include "paint/colour_spans.h"
#include "app/palettes/palette_panel.h"
#include "app/palettes/palette_module.h"

namespace qrl {

// The command bodies check before they change anything: each returns a sentence saying why it
// refuses, or an empty string when the request is met. They test the session, then the kind of
// content, then the drawing tools, then their own arguments. ChangePictureKind and LockColours
// edit the document in place and raise editCounter, which is part of the key ClashMap caches its
// result under. FixColourClashes paints spans on the active layer, while ConvertToMachine leaves
// its source alone and opens the result as another canvas. During painting, CellHook hands the
// spans to ApplyCellMode, which fits them to the colour cells.
std::string MachineRefusal(const Session& session, const char* const KindMachineSteps::*which) {
  if (CommandDocumentOf(session)) return {};
  const KindMachineSteps* steps = session.Kind().machines;
  return steps ? steps->*which : "there's no picture open.";
}

// Kind 0 converts to true colour, 1 to a palette and 2 to the palette the picture was opened with.
// The dither counts only where pixels are fitted to an existing palette. A failed conversion
// returns before the edit is counted or the status line changes.
std::string MachineModule::ChangePictureKind(Session* session, int32_t kind, int32_t dither) {
  if (!session) return "there's no picture open.";
  // This has to come before the document is dereferenced below, since a session such as a tile
  // map's holds none.
  if (std::string why = MachineRefusal(*session, &KindMachineSteps::noPixels); !why.empty()) return why;
  if (std::string why = tools_.DrawingRefusal(); !why.empty()) return why;
  Document& d = *session->document;
  if (kind == 0 && d.IsTrueColour()) return "the picture is true colour already.";
  if (kind == 1 && !d.IsTrueColour()) return "the picture uses a palette already.";
  // Unlike the two checks above, this one doesn't ask what the picture uses now, so a palette
  // picture can be fitted to its opened palette too.
  if (kind == 2 && d.openedPalette.size() < 2)
    return "this picture wasn't opened with a palette (a true-colour file, or a new picture).";
  // A mode giving 0 colours still converts with 2, and one giving more than 256 stops at 256, the
  // most a one-byte pixel can number.
  const int32_t n = std::clamp(d.mode.maxColours, 2, 256);
  const int32_t lock = d.lockedColours;
  std::string error, status;
  bool ok = true;
  if (kind == 0) {
    ToTrueColour(d);
    status = "The picture is true colour now: any of 16.7 million colours, kept exactly.";
  } else if (kind == 1 && lock <= 0) {
    ok = ToPalette(d, n, error);
    status = "The picture uses a palette again (" + std::to_string(n) + " colours at most; alike colours merged).";
  } else if (kind == 1) {
    // A locked palette can't take new colours, so the pixels are fitted to the ones it has instead
    // of a palette being gathered from the picture.
    ok = KeepToPalette(d, d.MainPalette(), d.seeThrough, DitherKind(dither), error);
    status = "The picture uses its palette again (locked to its " + std::to_string(lock) + " colours).";
  } else {
    ok = KeepToPalette(d, d.openedPalette, d.openedSeeThrough, DitherKind(dither), error);
  }
  if (!ok) return error.empty() ? "the colours couldn't be converted." : error;
  // Written only after the conversion, because it quotes the size of the palette the picture has
  // ended up with.
  if (kind == 2)
    status = "The picture uses the palette it was opened with again (" + std::to_string(d.PaletteSize()) +
             " colours).";
  ++session->editCounter;
  context_.SetStatus(status);
  return {};
}

// A positive number locks the palette to that many colours; zero or less unlocks it.
std::string MachineModule::LockColours(Session* session, int32_t colours) {
  if (!session) return "there's no picture open.";
  if (std::string why = MachineRefusal(*session, &KindMachineSteps::noPalette); !why.empty()) return why;
  if (std::string why = tools_.DrawingRefusal(); !why.empty()) return why;
  Document& d = *session->document;
  const int32_t count = d.PaletteSize();
  if (colours > 0 && colours > count) return "the palette has " + std::to_string(count) + " colours.";
  // Asking for the lock that already holds, or unlocking an unlocked palette, succeeds without
  // counting an edit.
  if (colours == d.lockedColours || (colours <= 0 && d.lockedColours <= 0)) return {};
  std::string error;
  // The result is the number of pixels moved to another colour, or negative on failure. Every
  // unlocking request is passed on as 0.
  const int32_t moved = SetPaletteSize(d, std::max(colours, 0), error);
  if (moved < 0) return error;
  ++session->editCounter;
  if (colours > 0) {
    std::string text = "The palette is locked to its " + std::to_string(colours) + " colours";
    if (moved > 0) text += "; " + std::to_string(moved) + " pixels in colours past them now use the nearest of them";
    context_.SetStatus(text + ".");
  } else {
    context_.SetStatus("The palette is unlocked: colours can be added again.");
  }
  // The tools hold palette slots, which may now lie past the end. With 2 colours left, last is 1
  // and a drawing colour of 3 becomes 1; an empty palette gives 0, not -1.
  const int32_t last = std::max(0, d.PaletteSize() - 1);
  tools_.leftColour = std::min(tools_.leftColour, last);
  tools_.rightColour = std::min(tools_.rightColour, last);
  tools_.editSlot = std::min(tools_.editSlot, last);
  return {};
}

// Rewrites the spans in place before they are painted. They stay as they are when the picture is
// true colour, its mode has no cells or the session paints freely.
void MachineModule::ApplyCellMode(Session* session, std::vector<ColourSpan>& spans) {
  if (!session || !CommandDocumentOf(*session) || spans.empty()) return;
  const Document& d = *session->document;
  if (d.IsTrueColour() || !d.mode.HasCells() || session->picture->cellMode == CellPaintMode::Free) return;
  // A palette the library previews on one of this canvas's views is the one
  // the cells are judged by while it shows.
  const View* preview = palettes_.palettePanel.previewView;
  // A preview on another canvas's view, or one without colours, leaves the picture's own first
  // palette as the judge.
  const bool previewed = preview && preview->session == session && !palettes_.palettePanel.preview.empty();
  std::vector<ColourSpan> out;
  ApplyCellRulesToSpans(d, previewed ? palettes_.palettePanel.preview : d.PaletteColours(0), session->picture->cellMode,
                        spans, out);
  spans.swap(out);
}

// Returns a reference to the map stored with the picture, so a later call that searches again
// changes what the caller sees.
const qrl::ClashMap& Session::ClashMap(bool strokeActive) {
  if (!document || !picture) {
    // Static because the returned reference must outlive the call.
    static const qrl::ClashMap none;
    return none;
  }
  const Document& d = *document;
  qrl::ClashMap& clashes = picture->clashes;
  uint64_t& clashKey = picture->clashKey;
  // An edit that changes none of these numbers goes unnoticed, so code writing pixels directly
  // must raise editCounter. The cast through uint32_t keeps a negative layer number from filling
  // the upper bits.
  const uint64_t key = d.serial * 0x9E3779B97F4A7C15ull ^
                       (((uint64_t(uint32_t(d.currentLayer)) << 20) ^ d.layersVersion) << 20) ^
                       editCounter * 1099511628211ull ^ (strokeActive ? 21845u : 0u);
  // During a stroke the stored map is returned however old it is, which spares a search of the
  // picture for each dab; the first call afterwards catches up.
  if (!strokeActive && (key != clashKey || clashes.flags.empty())) {
    clashes = FindClashes(d);
    clashKey = key;
  }
  return clashes;
}

// The hook keeps plain pointers to the module and the session, so both must outlive it.
SpanHook MachineModule::CellHook(Session* session) {
  return [this, session](std::vector<ColourSpan>& spans) { ApplyCellMode(session, spans); };
}

std::string MachineModule::FixColourClashes(Session* session, const ClashDither& dither, int32_t paletteSet) {
  if (!session) return "there's no picture open.";
  if (std::string why = MachineRefusal(*session, &KindMachineSteps::noColourCells); !why.empty()) return why;
  if (std::string why = tools_.DrawingRefusal(); !why.empty()) return why;
  Document& d = *session->document;
  if (d.IsTrueColour()) return "a true-colour picture has no colour cells: convert it to a palette first.";
  if (!d.mode.HasCells())
    return "the screen mode \"" + d.mode.name + "\" has no colour cells (its cells are " +
           std::to_string(d.mode.cellWidth) + " x " + std::to_string(d.mode.cellHeight) + "), so nothing clashes.";
  const Layer* layer = d.ActiveLayer();
  if (!layer || layer->kind != LayerKind::Pixels) return "the active layer has no pixels to fix.";
  if (layer->locked) return "\"" + layer->name + "\" is locked.";
  std::vector<ColourSpan> spans;
  // With two palettes, set 5 becomes 1 and -1 becomes 0. The inner max keeps the upper bound from
  // falling to -1, below the lower one, when there are no palettes.
  FixClashes(d, d.PaletteColours(std::clamp(paletteSet, 0, std::max(0, int32_t(d.palettes.size()) - 1))), spans,
             &dither);
  if (spans.empty()) {
    context_.SetStatus("No colour cell clashes: nothing to fix.");
    return {};
  }
  // The same step, label and status line as the Fix colour clashes dialog's Apply.
  if (!PaintFixedClashes(*this, *session, spans)) return "the layer couldn't be painted.";
  return {};
}

std::string MachineModule::ConvertToMachine(Session* session, const std::string& machine,
                                            const std::string& mode, const ConvertOptions& options) {
  if (!session) return "there's no picture open.";
  if (std::string why = MachineRefusal(*session, &KindMachineSteps::noPixels); !why.empty()) return why;
  if (std::string why = tools_.DrawingRefusal(); !why.empty()) return why;
  // Machine and mode names must match exactly, capitals and spaces included.
  const auto found = std::find_if(systems.begin(), systems.end(),
                                  [&](const SystemProfile& s) { return s.FullName() == machine; });
  if (found == systems.end()) return "there's no machine called \"" + machine + "\".";
  const auto modeFound = std::find_if(found->modes.begin(), found->modes.end(),
                                      [&](const ScreenMode& m) { return m.name == mode; });
  if (modeFound == found->modes.end()) return machine + " has no screen mode called \"" + mode + "\".";
  const View* shown = nullptr;
  for (const auto& view : context_.Views())
    if (view->session == session) {
      shown = view.get();
      break;
    }
  const Document& source = *session->document;
  // The conversion takes the layers as the first view of this canvas shows them, with that view's
  // palette set. Without a view it uses the document's own visible layers and set 0.
  const uint32_t mask = shown ? context_.ViewLayerMask(shown) : source.VisibleLayerMask();
  const int32_t paletteSet = shown ? shown->paletteSet : 0;
  std::unique_ptr<Document> result;
  std::string message;
  ConvertToSystem(result, source, mask, paletteSet, *found, *modeFound, options, message);
  // A missing result is the sign of failure, and the message then holds the reason.
  if (!result) return message;
  context_.OpenCanvas(std::move(result), session->DisplayName() + " (" + machine + ")");
  context_.SetStatus("Converted to " + machine + ". The new image is unsaved.");
  return {};
}

}  // namespace qrl
