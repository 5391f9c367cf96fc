// The Palette window: the palette row (choose, new, rename, delete), the file
// buttons, the colour grid with its drags and the stencil, bank colours, the
// stencil row and the palette lock; then the colour editor, the mixer and the
// colour depth section in their own files.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/content_kind.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "app/selection/selection_module.h"
#include "commands/command_line.h"
#include "document/colour_map_step.h"
#include "document/palette_edit.h"
#include "document/palette_use.h"
#include "palette/colour_map.h"
#include "panels/palettes/colour_field.h"
#include "app/palettes/palette_panel.h"
#include "panels/palettes/palette_sections.h"
#include "panels/shell/window_parts.h"
#include "panels/online/online_windows.h"
#include "panels/palettes/palette_windows.h"
#include "panels/action_items.h"

namespace qrl {

// Draws the Palette window for the active canvas, afresh each frame and from top to bottom.
// DrawPaletteWindow takes the canvas's document, or a picture built from its head when it has
// none, clamps the view's palette index and draws the palette row. The row can change which
// palette is shown, so the sizes and counts in PaletteFrame are worked out after it, for the grid,
// bank, stencil and lock parts to read. The shown palette's index lives in the View, while caches,
// the rename state and the grid's position live in PalettePanel. Edits leave mostly as command
// lines, some through the palette module.
bool PaletteSmallButton(const char* label, bool enabled, const char* tooltip) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::SmallButton(label);
  ImGui::EndDisabled();
  if (tooltip) TooltipIfHovered(tooltip);
  return clicked && enabled;
}

// Gives back what the command button reports, so a caller can follow up on a command that ran, as
// DrawBankColours does when it selects the first added colour.
bool PaletteCommandButton(App& app, const char* label, const std::string& line, bool enabled, const char* tooltip) {
  ImGui::BeginDisabled(!enabled);
  const bool ran = ui::CommandSmallButton(app, label, line);
  ImGui::EndDisabled();
  if (tooltip) TooltipIfHovered(tooltip);
  return ran;
}

// IM_COL32 shifts each channel into place without masking it, so alpha has to stay within 0 to
// 255: 256 would shift out of the 32 bits and come out as fully transparent.
unsigned int PackedColour(Rgb colour, unsigned int alpha) { return IM_COL32(colour.r, colour.g, colour.b, alpha); }

namespace {

// Both texts are printf formats filled by the same SetTooltip call in DrawColourGrid, so each must
// take a number and then two strings, in that order.
constexpr const char* kSlotTooltip =
    "Colour %d%s\n%s\nLeft-click: left button colour\nRight-click: right button colour\nCtrl+click: lock or unlock "
    "(stencil)\nDrag onto another colour: move it there (Ctrl: swap)";
// A map's colours are picked, not locked or moved: they are its tile set's.
constexpr const char* kMapSlotTooltip =
    "Colour %d%s\n%s\nLeft-click: left button colour\nRight-click: right button colour";

// The picture a canvas without one (a map) shows its colours through: its
// head's, kept until its colours change.
Document& HeadPicture(PalettePanel& panel, const Session& session) {
  const CanvasHead& head = session.Head();
  // Session and version are compared together, since two sessions can be at the same version
  // number. The result belongs to the panel's cache and is replaced at the next rebuild, so don't
  // keep the reference beyond the frame.
  if (!panel.headPicture || panel.headPictureSession != session.id || panel.headPictureVersion != head.paletteVersion) {
    panel.headPicture = HeadOnlyDocument(head);
    panel.headPictureSession = session.id;
    panel.headPictureVersion = head.paletteVersion;
  }
  return *panel.headPicture;
}

// The colour uses for "Mark unused colours", counted again only when the
// frames, the layers, the palette size, the document or the canvas change.
const std::vector<uint64_t>& ColourUses(PalettePanel& panel, const Session& session) {
  // Needs a session with a document; DrawColourGrid checks that before calling.
  const Document& d = *session.document;
  // The session id is compared besides the address because a new document can be allocated where a
  // closed one was. Colour values are not among the keys: the counts are per colour number.
  if (panel.usesDocument != &d || panel.usesSession != session.id || panel.usesFrames != d.framesVersion ||
      panel.usesLayers != d.layersVersion || panel.usesSize != d.PaletteSize()) {
    panel.uses = CountDocumentColourUses(d);
    panel.usesDocument = &d;
    panel.usesSession = session.id;
    panel.usesFrames = d.framesVersion;
    panel.usesLayers = d.layersVersion;
    panel.usesSize = d.PaletteSize();
  }
  return panel.uses;
}

void DrawCross(ImDrawList* draw, ImVec2 a, ImVec2 b, ImU32 colour, float width) {
  draw->AddLine(a, b, colour, width);
  draw->AddLine(ImVec2(b.x, a.y), ImVec2(a.x, b.y), colour, width);
}

// What the parts of the Palette window read in one frame.
struct PaletteFrame {
  // The references point at objects owned elsewhere, so a PaletteFrame must not outlive the frame
  // it was built in. For a canvas without a document, doc is the picture from HeadPicture.
  View& view;
  Session& session;
  Document& doc;
  float scale = 1;
  int32_t colours = 0;  // in the shown palette
  float side = 0, gap = 0;  // of a colour slot
  // At least 1, because the grids take slot numbers modulo this.
  int32_t columns = 1;
};

// A palette command's line on palette `set`.
std::string PaletteLine(const char* name, int32_t set) { return cmd::FormatLine(name, {{"set", std::to_string(set)}}); }

// Palette row: choose, new, rename, delete, the file buttons and the rename
// popup.
void DrawPaletteRow(App& app, View& view, Document& doc) {
  PalettePanel& panel = app.palettes->palettePanel;
  const float scale = app.shell.dpiScale;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float frameHeight = ImGui::GetFrameHeight();
  // Taken before the combo below can change view.paletteSet, so the buttons of this frame act on
  // the palette that was showing when the frame began. It indexes doc.palettes unchecked: the
  // caller has clamped it.
  const int32_t shown = view.paletteSet;
  // Leaves room for the three icon buttons and their spacing, but keeps at least 40 pixels. With
  // 300 available, a frame height of 20 and a spacing of 8, the combo gets 300 - 3 * 28 = 216.
  ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - 3 * (frameHeight + style.ItemSpacing.x)));
  if (ImGui::BeginCombo("##set", doc.palettes[size_t(shown)].name.c_str())) {
    for (size_t i = 0; i < doc.palettes.size(); ++i) {
      // Dear ImGui makes ids from labels, so palettes of the same name would clash without the
      // index pushed here.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(doc.palettes[i].name.c_str(), int32_t(i) == shown)) view.paletteSet = int32_t(i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered("The palette this canvas shows. Each canvas can show a different one.");
  ImGui::SameLine();
  // The size in the line below is read after the command has run, so it selects the last palette,
  // the new one: 3 palettes become 4 and index 3 is shown.
  if (ui::CommandIconButton(app, "new", "\xee\x84\xbd", "+", "New palette (a copy of this one)",
                            PaletteLine("palette.new", shown), doc.palettes.size() < Document::kMaxPalettes))
    view.paletteSet = int32_t(doc.palettes.size()) - 1;
  ImGui::SameLine();
  if (ui::ViewIconButton("rename", "\xee\x87\xb9", "Rename", "Rename palette")) {
    // The index is remembered so that the rename goes to the palette the popup was opened for, not
    // to whatever the view shows when it is confirmed.
    panel.renaming = shown;
    // A name longer than the buffer is cut to fit, and the text is always zero-terminated.
    std::snprintf(panel.nameBuffer, sizeof panel.nameBuffer, "%s", doc.palettes[size_t(shown)].name.c_str());
    ImGui::OpenPopup("Rename palette");
  }
  ImGui::SameLine();
  // Offered from two palettes up, so one remains. The clamp handles deleting the last in the list:
  // with index 2 of 3 deleted, two remain and index 1 is shown.
  if (ui::CommandIconButton(app, "delete", "\xee\x86\x8e", "Delete", "Delete palette",
                            PaletteLine("palette.delete", shown), doc.palettes.size() >= 2))
    view.paletteSet = std::clamp(view.paletteSet, 0, int32_t(doc.palettes.size()) - 1);

  // Passes the view's index rather than `shown`, since the combo and buttons above may just have
  // changed it.
  DrawPaletteFileButtons(app, doc, view.paletteSet);

  // Rename popup.
  if (ImGui::BeginPopupModal("Rename palette", nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    // Focus is set on the popup's first frame alone; setting it every frame would keep pulling it
    // back from the buttons.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(260 * scale);
    const bool entered = ImGui::InputText("##name", panel.nameBuffer, sizeof panel.nameBuffer,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    // An empty name gives an empty line, which also keeps Enter from confirming below.
    const std::string line =
        panel.nameBuffer[0] ? cmd::FormatLine("palette.rename", {{"name", panel.nameBuffer},
                                                                 {"set", std::to_string(panel.renaming)}})
                            : std::string();
    const bool confirm = ui::CommandButtonLater("Rename", line, ImVec2(100 * scale, 0)) || (entered && !line.empty());
    ImGui::SameLine();
    const bool cancel = ui::ViewButton("Cancel", ImVec2(100 * scale, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    // The button and Enter both end here, so the command runs from one place. Confirm is tested
    // first and wins over cancel; both reset renaming to -1, meaning no palette.
    if (confirm) {
      app.RunCommandLine(line);
      panel.renaming = -1;
      ImGui::CloseCurrentPopup();
    } else if (cancel) {
      panel.renaming = -1;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// The colour grid: a slot a colour, with the unused marks, the stencil's
// crosses, clicks, drags between slots and mixed colours dropped in.
void DrawColourGrid(App& app, const PaletteFrame& f) {
  PalettePanel& panel = app.palettes->palettePanel;
  Session& session = f.session;
  const Document& doc = f.doc;
  const int32_t p = f.view.paletteSet;
  // A copy, not a reference: a mixed colour dropped on a slot edits the palette inside the loop,
  // and the remaining slots still read from this list.
  const std::vector<Rgb> colours = doc.palettes[size_t(p)].colours;
  const int32_t n = f.colours;
  const float side = f.side, gap = f.gap, scale = f.scale;
  const int32_t columns = f.columns;
  const bool ctrl = ImGui::GetIO().KeyCtrl;
  const bool canDrag = session.Kind().Has(ContentPart::Pixels) && !app.selection->floating.active;
  // Only a picture's pixels use colours: a map's are its tile set's.
  const std::vector<uint64_t>* uses = panel.markUnused && session.document ? &ColourUses(panel, session) : nullptr;
  // A drop between slots is noted here and carried out after the loop, so colours don't change
  // places while the grid is half drawn. -1 means no drop this frame.
  int32_t dropFrom = -1, dropTo = -1;
  ImGui::Dummy(ImVec2(0, 2 * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
  for (int32_t i = 0; i < n; ++i) {
    // A new row starts at each multiple of columns: with 8 columns, slots 8 and 16 skip SameLine.
    if (i % columns != 0) ImGui::SameLine();
    char id[16];
    std::snprintf(id, sizeof id, "##c%d", i);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Records where the grid lies on screen. Slot i is then at column i % columns and row i /
    // columns, each one slotStep apart: with 8 columns, slot 10 is in column 2 of row 1.
    if (i == 0) {
      panel.slotsX = at.x;
      panel.slotsY = at.y;
      panel.slotSide = side;
      panel.slotStep = side + gap;
      panel.slotColumns = columns;
    }
    const Rgb c = colours[size_t(i)];
    const int32_t click = ColourFieldWidget(id, c, side, i == app.strokes->tools.leftColour, i == app.strokes->tools.rightColour,
                                            i == int32_t(doc.seeThrough));
    const ImVec2 b(at.x + side, at.y + side);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Marked when the count is zero. The size check covers a count list shorter than the palette,
    // whose remaining slots stay unmarked.
    if (uses && size_t(i) < uses->size() && (*uses)[size_t(i)] == 0) {
      draw->AddRectFilled(at, b, IM_COL32(128, 128, 128, 150));
      draw->AddLine(at, b, IM_COL32(220, 60, 60, 220), 1.5f);
    }
    // The stencil is looked up for colours below 256, and a canvas without a picture has none to
    // show.
    if (i < 256 && session.picture && session.picture->stencil[size_t(i)]) {
      const ImVec2 a3(at.x + 3, at.y + 3), b3(b.x - 3, b.y - 3);
      // A thick dark cross under a thin light one, so the mark shows on both dark and light
      // colours.
      DrawCross(draw, a3, b3, IM_COL32(0, 0, 0, 220), 3);
      DrawCross(draw, a3, b3, IM_COL32(255, 255, 255, 230), 1.5f);
    }
    // A negative click means the slot was not clicked this frame.
    if (click >= 0) ClickPaletteSlot(app.strokes->tools, session, p, i, click, ctrl);
    if (canDrag && ImGui::BeginDragDropSource()) {
      // Dear ImGui copies the payload's bytes, so pointing it at the loop variable is fine.
      ImGui::SetDragDropPayload("qrlcolour", &i, sizeof i);
      ImGui::ColorButton("##drag", ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1), ImGuiColorEditFlags_NoTooltip,
                         ImVec2(20 * scale, 20 * scale));
      ImGui::SameLine();
      ImGui::Text("Colour %d", i);
      ImGui::TextDisabled("Drop on another colour to move it there (Ctrl: swap them).\nThe picture stays the same.");
      ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
      // By default the payload is handed over on the frame the mouse button is released, so a
      // hover alone sets no drop.
      if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("qrlcolour")) {
        int32_t from = 0;
        std::memcpy(&from, payload->Data, sizeof from);
        dropFrom = from;
        dropTo = i;
      }
      // Three bytes in the order red, green, blue. This edit is made at once, unlike a move,
      // because it changes one entry and leaves the others in their places.
      if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("qrlrgb")) {
        const uint8_t* bytes = static_cast<const uint8_t*>(payload->Data);
        const Rgb mixed{bytes[0], bytes[1], bytes[2]};
        app.palettes->EditPalette("Mixed colour", "", [&](Document& d) { SetPaletteEntry(d, p, i, mixed); });
        app.SetStatus("Colour " + std::to_string(i) + " is the mixed colour now.");
      }
      ImGui::EndDragDropTarget();
    }
    // Held back during a left drag, where the drag's own preview text is showing.
    if (ImGui::IsItemHovered() && !ImGui::IsMouseDragging(ImGuiMouseButton_Left))
      ImGui::SetTooltip(session.picture ? kSlotTooltip : kMapSlotTooltip, i, i == int32_t(doc.seeThrough) ? " (transparent)" : "",
                        doc.system.ColourName(c).c_str());
  }
  ImGui::PopStyleVar();

  // Tests that open the sections look at what follows the grid.
  if (panel.openSections) ImGui::SetScrollHereY(0.0f);

  // Ctrl as read at the start of this frame decides between swapping and moving, so it counts at
  // the moment of the drop, not when the drag began.
  if (dropFrom >= 0) app.palettes->DropPaletteColour(dropFrom, dropTo, n, ctrl);
}

// Bank colours.
void DrawBankColours(App& app, const PaletteFrame& f) {
  const Document& doc = f.doc;
  const int32_t p = f.view.paletteSet;
  const Palette& shownPalette = doc.palettes[size_t(p)];
  const int32_t banks = int32_t(shownPalette.bank.size());
  // Hidden for palettes without bank colours unless they have exactly 256 colours. Existing bank
  // colours keep the section visible at any palette size, so they can still be edited or removed.
  if (banks == 0 && f.colours != 256) return;
  char header[64];
  // The part after ### alone makes the id, so the header stays open when the count in its label
  // changes, say from 16 to 32.
  std::snprintf(header, sizeof header, "Bank colours (%d)###bankcolours", banks);
  if (!ImGui::CollapsingHeader(header)) return;
  ImGui::PushTextWrapPos(0);
  ImGui::TextDisabled(
      "Colours 256 and up, for tile maps with more than 16 palette banks (up to 256 banks of 16). Pixels can't "
      "use them; map cells reach them through their bank.");
  ImGui::PopTextWrapPos();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(f.gap, f.gap));
  for (int32_t k = 0; k < banks; ++k) {
    if (k % f.columns != 0) ImGui::SameLine();
    char id[16];
    std::snprintf(id, sizeof id, "##b%d", k);
    // Bank colours are numbered on from the 256 ordinary ones: k = 20 is colour 276, which the
    // tooltip gives as bank 276 / 16 = 17, slot 276 % 16 = 4.
    const int32_t number = 256 + k;
    const Rgb c = shownPalette.bank[size_t(k)];
    // A click with either button chooses the colour for editing; the left and right painting
    // colours stay as they are.
    if (ColourFieldWidget(id, c, f.side, app.strokes->tools.editSlot == number, false, false) >= 0) app.strokes->tools.editSlot = number;
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Bank colour %d (bank %d of 16, slot %d)\n%s\nClick: edit it", number, number / 16,
                        number % 16, doc.system.ColourName(c).c_str());
  }
  ImGui::PopStyleVar();
  // `banks` was counted before the command, so 256 + banks is the first of the added colours: with
  // 32 before, colour 288 is chosen. The button is off when 16 more would pass the limit.
  if (PaletteCommandButton(app, "Add 16 bank colours", PaletteLine("palette.bank_add", p),
                           banks + 16 <= int32_t(Palette::kMaxBankColours)))
    app.strokes->tools.editSlot = 256 + banks;
  ImGui::SameLine();
  PaletteCommandButton(app, "Remove the last 16", PaletteLine("palette.bank_remove", p), banks > 0);
}

// Stencil row.
void DrawStencilRow(App& app, const PaletteFrame& f) {
  Session& session = f.session;
  ImGui::Spacing();
  // The checkbox writes straight into the picture without a command, so the change counter has to
  // be raised by hand. Needs session.picture, which the caller checks.
  if (ImGui::Checkbox("Stencil", &session.picture->stencilOn)) ++session.picture->stencilChanges;
  TooltipIfHovered("Ctrl+click colours to lock them. While the stencil is on,\npixels in locked colours are never "
                   "changed.");
  ImGui::SameLine();
  ImGui::TextDisabled("%d locked", int(std::count(session.picture->stencil.begin(), session.picture->stencil.end(), true)));
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Clear##stencil", "palette.stencil what=clear");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Invert##stencil", "palette.stencil what=invert");
}

// Palette lock.
void DrawPaletteLock(App& app, const PaletteFrame& f) {
  const Document& doc = f.doc;
  const int32_t n = f.colours;
  const int32_t opened = int32_t(doc.openedPalette.size());
  // The number of colours to lock to: the opened file's count, but no more than there are now.
  // Opened with 16 and now 20 gives 16; opened with 32 and now 24 gives 24. With fewer than two
  // opened colours, the current count is used.
  const int32_t b = opened < 2 ? n : std::min(n, opened);
  // A copy for the checkbox to flip. The document changes through the command alone, so after a
  // refusal the box shows the old state again on the next frame.
  bool locked = doc.lockedColours > 0;
  char label[64];
  if (locked) std::snprintf(label, sizeof label, "Locked to %d colours", doc.lockedColours);
  else if (opened < 2) std::snprintf(label, sizeof label, "Lock to these %d colours", b);
  else std::snprintf(label, sizeof label, "Lock to the %d loaded colours", b);
  if (ImGui::Checkbox(label, &locked)) {
    // The command's refusal reads "<title>: <reason>"; the box shows the reason.
    const std::string line = locked ? cmd::FormatLine("palette.lock", {{"colours", std::to_string(b)}})
                                    : cmd::FormatLine("palette.lock", {{"on", "false"}});
    // Run on the registry directly, because the result is needed here to show a refusal in a
    // warning box.
    const cmd::Result result = app.commands.registry.RunLine(line);
    if (!result.ok) {
      std::string reason = result.message;
      // Cuts up to and including the first colon and space; a message without them is shown whole.
      if (const size_t colon = reason.find(": "); colon != std::string::npos) reason.erase(0, colon + 2);
      app.ShowWarning("Could not lock the palette", reason);
    }
  }
  // Reads the document again after the command, so the tooltip fits the new state at once.
  if (doc.lockedColours > 0)
    TooltipIfHovered("No colours can be added; the ones there can still be changed. A true-colour picture paints "
                     "in these\ncolours only, and Convert to a palette and exports go back to them. Untick to "
                     "unlock.");
  else if (n > b)
    TooltipIfHovered("Keep to the colours the file was opened with: the colours added since are taken off, and "
                     "pixels in\nthem become the nearest loaded colour (one undo step). Then none can be added.");
  else
    TooltipIfHovered("Keep to the colours the file was opened with: they can still be changed, but none can be "
                     "added. A\ntrue-colour picture paints in them only, and Convert to a palette and exports go "
                     "back to them.");
}

}  // namespace

void DrawPaletteWindow(App& app) {
  PalettePanel& panel = app.palettes->palettePanel;
  // EndPanel is called on every way out, also when BeginPanel returns false.
  if (!app.BeginPanel("Palette")) {
    app.EndPanel();
    return;
  }
  // The canvas windows count this frame after the Palette window is drawn.
  const ImVec2 windowAt = ImGui::GetWindowPos(), windowSize = ImGui::GetWindowSize();
  // The window's rectangle on screen, stamped with the frame it belongs to: with canvasFrame at 41
  // here, 42 is stored. When the panel isn't drawn these keep their old values, and the stamp
  // tells that they are stale.
  panel.x0 = windowAt.x;
  panel.y0 = windowAt.y;
  panel.x1 = windowAt.x + windowSize.x;
  panel.y1 = windowAt.y + windowSize.y;
  panel.drawnFrame = app.workspace.canvasFrame + 1;

  View* view = app.workspace.activeView;
  // Asks the head rather than the document, since a map has no document. An empty palette list has
  // to stop here: the clamp below would get an upper bound of -1.
  if (!view || !view->session || view->session->Head().palettes.empty()) {
    ImGui::TextDisabled("No image open.");
    app.EndPanel();
    return;
  }
  Session& session = *view->session;
  Document& doc = session.document ? *session.document : HeadPicture(panel, session);
  // The view keeps its index between frames while palettes can disappear, so it is brought back
  // into range before anything indexes with it: index 3 with two palettes left becomes 1.
  view->paletteSet = std::clamp(view->paletteSet, 0, int32_t(doc.palettes.size()) - 1);
  DrawPaletteRow(app, *view, doc);

  const float scale = app.shell.dpiScale;
  PaletteFrame f{*view, session, doc, scale};
  f.colours = int32_t(doc.palettes[size_t(view->paletteSet)].colours.size());
  f.side = 20 * scale;
  f.gap = 3 * scale;
  // N slots take N sides and N - 1 gaps, so one gap is added to the width before dividing. At
  // scale 1, a width of 181 gives 184 / 23 = 8 columns, and 180 gives 7. A very narrow window
  // still gets one.
  f.columns = std::max(1, int32_t(std::floor((ImGui::GetContentRegionAvail().x + f.gap) / (f.side + f.gap))));
  DrawColourGrid(app, f);
  DrawBankColours(app, f);
  if (session.picture) DrawStencilRow(app, f);  // a picture's own: a map's tiles have no stencil
  if (session.Kind().Has(ContentPart::Pixels)) DrawPaletteLock(app, f);

  const int32_t p = view->paletteSet;
  // Without a document, doc is a cached copy made from the head, and an edit to it would not reach
  // the tile set, so a note replaces the editor.
  if (session.document) {
    DrawColourEditor(app, doc, p);
  } else {
    // Its colours follow its tile set's: they are changed there.
    SeparatorWithText("Colour");
    ImGui::PushTextWrapPos(0);
    ImGui::TextDisabled("A tile map shows its tile set's colours: change them in the tile set.");
    ImGui::PopTextWrapPos();
  }
  if (session.picture) DrawMixer(app, session, p);  // the picture's own mixing surface
  // Drawn for maps too. The window's test expects the mixer, this check and the colour depth in
  // this order.
  DrawColourBlindCheck(app, session, p);
  DrawColourDepth(app, doc.system);

  ImGui::Spacing();
  ui::CommandSmallButton(app, "Colour cycling...", "window.show what=colour_cycling");
  TooltipIfHovered("Colour cycling has its own panel (docked with Layers, Tiles and Frames).");
  DrawAiButton(app, "palette", "");
  app.EndPanel();
}

}  // namespace qrl
