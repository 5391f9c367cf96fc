// Palette edits made from the Palette window and its sections, palette files
// brought into a canvas, the palette library's folder, the machine's colour
// depth and the palette lock: each one undo step on the active canvas. No
// window code: the headless App and the dropped-files handler use them too.
#include <algorithm>
#include <memory>
#include <system_error>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/palettes/palette_module.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "document/colour_map_step.h"
#include "document/colour_modes.h"
#include "document/palette_edit.h"
#include "document/palette_files.h"
#include "document/palette_use.h"
#include "formats/file_kinds.h"
#include "formats/palette_colours.h"
#include "machines/colour_model.h"
#include "palette/colour_convert.h"
#include "palette/colour_map.h"
#include "palette/colour_text.h"
#include "app/palettes/palette_panel.h"
#include "platform/folders.h"

namespace qrl {
namespace {

// Turns clicks, drops, typed colours and palette files into changes of a canvas. Edits of the
// document go through step functions that get the document together with its session's undo
// history; stencil and drawing colour changes are written directly, without an undo step. The
// larger operations build on smaller ones: loading a file ends in UsePalette, a drop in
// ApplyPaletteMap and a typed colour in SetEditedColour. The status line is shared between them,
// so a caller extends or replaces the text only after the inner call has succeeded. Callers that
// hold just a document find its history here by the document's address.
Session* SessionOf(const ModuleContext& context, const Document& document) {
  for (const auto& s : context.Sessions())
    if (s->document.get() == &document) return s.get();
  return nullptr;
}

// The view's palette number can lie beyond the palettes the canvas has, so it is clamped: number 5
// with 3 palettes gives 2. With no palettes the answer is 0, which is not a valid index, so
// callers check for an empty list before indexing. The inner max keeps the clamp's upper bound
// from falling below its lower one.
int32_t ShownPaletteIndex(const View& view) {
  const CanvasHead& d = view.session->Head();
  return std::clamp(view.paletteSet, 0, std::max(0, int32_t(d.palettes.size()) - 1));
}

}  // namespace

void PaletteModule::AddFileKinds() { context_.AddFileKinds(PaletteFileKinds()); }

bool PaletteModule::EditPalette(const std::string& label, const std::string& mergeKey,
                                const std::function<void(Document&)>& edit) {
  // Asks for a canvas with pixels, so a tile map in front has nothing to edit here and the answer
  // is false.
  Session* session = FrontWith(context_, ContentPart::Pixels);
  if (!session || !session->document) return false;
  return EditPaletteStep(*session->document, session->undo, label, mergeKey, edit);
}

bool PaletteModule::ApplyPaletteMap(const std::vector<int32_t>& map, int32_t newSize, const std::string& label,
                                    bool keepDrawingColours) {
  Session* s = context_.ActiveSession();
  // A floating selection holds pixels outside the layers, so renumbering colours while it floats
  // is refused. This return leaves the status line as it was.
  if (!s || !s->document || selection_.floating.active) return false;
  std::string status;
  PaintTools& tools = tools_;
  // The stencil and both drawing colours are passed by address because they hold colour numbers
  // too. The step can then move them along with the pixels, or leave the drawing colours alone
  // when keepDrawingColours is set.
  const bool done = ApplyPaletteMapStep(*s->document, s->undo,
                                        {&s->picture->stencil, &s->picture->stencilChanges, &tools.leftColour, &tools.rightColour},
                                        map, newSize, label, keepDrawingColours, status);
  context_.SetStatus(status);
  return done;
}

bool PaletteModule::UsePalette(const std::vector<Rgb>& colours, const std::string& label) {
  View* view = context_.ActiveView();
  if (!view || !view->session) return false;
  Session& s = *view->session;
  // A tile map shows its tile set's colours, and follows them.
  if (!s.document) {
    context_.SetStatus("A tile map shows its tile set's colours: load the palette into the tile set.");
    return false;
  }
  Document& d = *s.document;
  if (d.palettes.empty()) return false;
  const int32_t palette = ShownPaletteIndex(*view);
  int32_t changed = 0, dropped = 0;
  // Fitting happens before the step, so the edit only writes finished colours and the counts of
  // changed and dropped colours are ready for the report.
  const std::vector<Rgb> fitted = FitColoursToDocument(d, palette, colours, &changed, &dropped);
  EditPaletteStep(d, s.undo, label, "", [&](Document& doc) { UsePaletteColours(doc, palette, fitted); });
  context_.SetStatus(UsePaletteReport(label, colours.size(), fitted.size(), changed, dropped, d.system.FullName()));
  return true;
}

// A note from the reader, such as one about a file that did load, is added after UsePalette
// because UsePalette writes its own report to the status line first. When UsePalette refuses, its
// reason stays there and the note is dropped.
bool PaletteModule::LoadPaletteInto(const std::filesystem::path& path, const std::string& label) {
  std::vector<Rgb> colours;
  std::string error, note;
  if (!LoadPaletteColours(path, colours, error, &note)) {
    context_.ShowWarning("Couldn't load the palette", PathToUtf8(path.filename()) + ": " + error);
    return false;
  }
  if (!UsePalette(colours, label)) return false;
  if (!note.empty()) context_.SetStatus(context_.StatusText() + " " + note);
  return true;
}

void ClickPaletteSlot(PaintTools& tools, Session& session, int32_t paletteSet, int32_t number, int32_t button, bool ctrl) {
  // Only the left button with Ctrl reaches the stencil; a right click with Ctrl goes on below and
  // picks the right colour. The change count goes up so that whatever was built from the stencil
  // can tell it is out of date.
  if (button == 0 && ctrl) {
    if (!session.picture) return;  // only a picture's pixels have a stencil
    PictureSide& picture = *session.picture;
    // The stencil has 256 entries, so a number outside 0..255 toggles nothing, though the stencil
    // is still turned on.
    if (number >= 0 && number < 256) picture.stencil[size_t(number)] = !picture.stencil[size_t(number)];
    picture.stencilOn = true;
    ++picture.stencilChanges;
    return;
  }
  if (button != 0 && button != 1) return;
  const CanvasHead& doc = session.Head();  // a map shows its head's colours too
  const std::vector<Rgb>& colours = doc.PaletteColours(paletteSet);
  // A number outside the palette gets the default colour instead of reading past the end.
  const Rgb c = number >= 0 && size_t(number) < colours.size() ? colours[size_t(number)] : Rgb{};
  // The see-through colour is packed as 0, with no alpha, so drawing with it clears instead of
  // painting the colour its slot shows.
  const uint32_t rgba = number == int32_t(doc.seeThrough) ? 0u : PackRgba(c);
  (button == 0 ? tools.leftColour : tools.rightColour) = number;
  tools.editSlot = number;
  (button == 0 ? tools.leftRgba : tools.rightRgba) = rgba;
}

void PaletteModule::DropPaletteColour(int32_t from, int32_t to, int32_t colours, bool swap) {
  // This check comes first because the map makers are given both numbers as positions in a map of
  // `colours` entries. Equal numbers would only add an empty step.
  if (from < 0 || from >= colours || to < 0 || to >= colours || from == to) return;
  const ColourNumberMap map = swap ? MakeSwapColourMap(colours, from, to) : MakeMoveColourMap(colours, from, to);
  const std::string label = swap ? "Swap colours" : "Move colour";
  // On refusal the text ApplyPaletteMap left in the status line stands.
  if (!ApplyPaletteMap(map, colours, label)) return;
  // Keep the sentences about colour cycles that the step added.
  const std::string lead = label + ": the picture looks the same.";
  // The step's text starts with the lead and adds any cycle sentences after it, so cutting by the
  // lead's length leaves just those, with their leading space. They are copied out before
  // SetStatus replaces the text this reference reads.
  const std::string& status = context_.StatusText();
  const std::string cycles = status.size() > lead.size() ? status.substr(lead.size()) : "";
  context_.SetStatus("Colour " + std::to_string(from) + (swap ? " swapped with " : " moved to ") + std::to_string(to) +
                ". The picture looks the same; undo puts it back." + cycles);
}

// Unlocks all colours but leaves the stencil switched on or off as it was.
void ClearStencil(Session& session) {
  if (!session.picture) return;
  session.picture->stencil.fill(false);
  ++session.picture->stencilChanges;
}

void InvertStencil(Session& session, int32_t colours) {
  if (!session.picture) return;
  // Flips only the palette's own colours: with 16 colours, entries 0 to 15 change and 16 to 255
  // keep their value. The limit of 256 keeps a larger count inside the array.
  for (int32_t i = 0; i < std::min(colours, 256); ++i) session.picture->stencil[size_t(i)] = !session.picture->stencil[size_t(i)];
  session.picture->stencilOn = true;
  ++session.picture->stencilChanges;
}

void PalettePanel::FollowColour(uint64_t document, int32_t palette, int32_t number, Rgb colour) {
  // An unchanged colour leaves the memory untouched, so values the sliders hold are not replaced
  // by the rounded ones that RGB converts back to.
  if (hsvDocument == document && hsvColour == number && hsvPalette == palette && hsvRgb == colour) return;
  // True when the same slot is still edited and only its colour changed, the one case where old
  // hue or saturation is worth keeping.
  const bool same = hsvDocument == document && hsvColour == number && hsvPalette == palette;
  const Hsv hsv = RgbToHsv(colour);
  brightness = hsv.v;
  // Black has no saturation and grey no hue of its own. If a slot with hue 200 is dragged to
  // black, brightness becomes 0 while the hue and saturation stay, so raising brightness again
  // brings the colour back. A newly chosen black slot takes all three values from the conversion
  // instead.
  if (!(same && hsv.v == 0)) saturation = hsv.s;
  if (!(same && hsv.s == 0)) hue = hsv.h;
  hsvDocument = document;
  hsvColour = number;
  hsvPalette = palette;
  hsvRgb = colour;
}

// Returns the snapped colour even when no session holds the document and nothing was written, so
// the caller can show what the machine would display. Steps with the same key merge, which lets a
// drag through many colours undo as one.
Rgb PaletteModule::SetEditedColour(Document& document, int32_t palette, int32_t number, Rgb colour,
                                   const std::string& key) {
  const Rgb snapped = SnapToSystemColour(document.system, colour);
  if (Session* s = SessionOf(context_, document))
    EditPaletteStep(document, s->undo, "Edit colour", key,
                    [&](Document& d) { SetPaletteEntry(d, palette, number, snapped); });
  return snapped;
}

bool PaletteModule::EnterHexColour(Document& document, int32_t palette, int32_t number,
                                   const std::string& text) {
  Rgb typed;
  if (!ParseHexRgb(text, typed)) {
    context_.SetStatus("Type a colour as #RRGGBB (or #RGB).");
    return false;
  }
  // The typed colour is snapped like any other edit, so the slot can end up with a slightly
  // different value from the text.
  SetEditedColour(document, palette, number, typed, "");
  return true;
}

void PaletteModule::SetDocumentSystem(const SystemProfile& system, bool snap, const std::string& label) {
  Session* s = context_.ActiveSession();
  if (!s || !s->document) return;
  SetDocumentSystemStep(*s->document, s->undo, system, snap, label);
}

std::filesystem::path PaletteModule::PaletteLibraryFolder() const {
  return palettePanel.folder.empty() ? UserDataDir() / "Palettes" : palettePanel.folder;
}

// Without a view or a palette this answers false with `error` untouched and no warning box; only a
// failed write fills it.
bool PaletteModule::AddToPaletteLibrary(std::string& error) {
  const View* view = context_.ActiveView();
  if (!view || !view->session) return false;
  const CanvasHead& d = view->session->Head();
  if (d.palettes.empty()) return false;
  const Palette& palette = d.palettes[size_t(ShownPaletteIndex(*view))];
  const std::filesystem::path folder = PaletteLibraryFolder();
  std::error_code ec;
  // The error code form doesn't throw. A folder that could not be made shows up as a failed save
  // just below, where it is reported.
  std::filesystem::create_directories(folder, ec);
  if (!SavePaletteColours(palette.colours, palette.name, FreeLibraryPath(folder, palette.name), error)) {
    context_.ShowWarning("Couldn't save the palette", error);
    return false;
  }
  // Makes the library list be read again, so the new file appears in it.
  palettePanel.readLibrary = true;
  context_.SetStatus("Added to your palettes in the library.");
  return true;
}

}  // namespace qrl
