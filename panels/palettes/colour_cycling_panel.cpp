// The "Colour cycling" panel: the play controls of the active canvas, one
// block per cycle range of the palette set it shows, the buttons that add
// ranges, and the section that turns the cycling into data for games. What
// the buttons change is done by app/palettes/colour_cycling.h; this file draws.
#include "panels/palettes/colour_cycling_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/palettes/colour_cycling.h"
#include "app/palettes/palette_module.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "document/cycle_frames.h"
#include "machines/colour_model.h"
#include "machines/cycle_data.h"
#include "palette/colour_text.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"
#include "panels/shell/window_parts.h"
#include "app/canvases/canvas_module.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {

namespace {

// A private-use code point that a font may not have. DrawCycling asks GlyphShown before giving the
// button a square width, and passes "x" as the text to use otherwise.
constexpr const char* kRemoveGlyph = "\xee\x86\x8e";  // U+E18E
// Serves as the popup's id as well as its title, so OpenPopup and BeginPopupModal must both use
// it, at the same level of the id stack.
constexpr const char* kTablesPopup = "Cycling as palette tables";

// A released field or drag ends the undo stack's merge run, so that the
// next edit of the same range is a step of its own.
void EndMergeOnRelease(App& app) {
  // This asks about the last item drawn, so the call belongs right after its field, before another
  // item is submitted.
  if (!ImGui::IsItemDeactivated()) return;
  if (Session* session = app.ActiveSession()) session->undo.EndMerging();
}

// One square swatch of the frame's height x 0.8; true when clicked.
bool Swatch(const char* id, Rgb colour, uint32_t outline, float thickness) {
  const float side = ImGui::GetFrameHeight() * 0.8f;
  // The position is read before the button, which moves the cursor on. The invisible button takes
  // the space and the clicks; the two rectangles are only painted over it, so it stays the last
  // item for hover tests by the caller.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, ImVec2(at.x + side, at.y + side), PackRgba(colour, 255));
  draw->AddRect(at, ImVec2(at.x + side, at.y + side), outline, 0.0f, 0, thickness);
  return clicked;
}

constexpr uint32_t kSwatchGrey = 0xA0808080u;  // grey 0x80, alpha 0xA0

// Lays swatches 12 to a row, 2 pixels apart.
void SwatchSpacing(size_t index, size_t count) {
  // Indexes 0 to 10 keep the line open and index 11 doesn't, so the 13th swatch starts a new row.
  // The last swatch never keeps it open, which puts whatever follows on a line of its own.
  if (index + 1 < count && (index + 1) % 12 != 0) ImGui::SameLine(0.0f, 2.0f);
}

// The inner max keeps the upper bound from falling below the lower one: with no slots the result
// is 0, not -1.
int32_t ClampSlot(int32_t slot, int32_t n) { return std::clamp(slot, 0, std::max(n - 1, 0)); }

Rgb ShownColour(const std::vector<Rgb>& shown, int32_t slot) {
  // An empty palette gives a default colour; otherwise a slot outside it takes the nearest end.
  if (shown.empty()) return {};
  return shown[size_t(std::clamp(slot, 0, int32_t(shown.size()) - 1))];
}

std::string StatusWithWarnings(std::string text, const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) text += " " + w;
  return text;
}

}  // namespace

// Keeps the window's place, then finds the palette set the active canvas shows and hands it to
// DrawCycling. EndPanel is called whatever BeginPanel returned. An image without palettes, of a
// kind that gives no message, leaves the panel empty.
void ColourCyclingPanel::Draw(App& app) {
  if (app.BeginPanel("Colour cycling")) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // Left, top, right and bottom in ImGui's screen coordinates, renewed in each frame the panel
    // is drawn.
    box[0] = at.x, box[1] = at.y, box[2] = at.x + size.x, box[3] = at.y + size.y;
    Session* session = app.ActiveSession();
    Document* document = session ? session->document.get() : nullptr;
    View* activeView = app.workspace.activeView;
    // `document` is only set when there is a session, so the branches after this one can use
    // `session` without testing it again.
    if (!activeView || !document) {
      ImGui::TextDisabled("No image open.");
    } else if (const char* none = PanelsOf(session->Kind()).panels.noColourCycling) {
      ImGui::TextDisabled("%s", none);
    } else if (!document->palettes.empty()) {
      // The view's number may be past the end of the list, so it is brought into range before it
      // is used as an index. The list isn't empty here, so the upper bound is at least 0.
      int32_t index = std::clamp(activeView->paletteSet, 0, int32_t(document->palettes.size()) - 1);
      ImGui::TextDisabled("Palette set: %s", document->palettes[size_t(index)].name.c_str());
      DrawCycling(app, *document, index);
    }
  }
  app.EndPanel();
}

namespace {

// A colour cycling command's line on palette `set` (with the kind of range
// to add, when given).
std::string CyclingLine(const char* name, int32_t set, const char* kind = nullptr) {
  // Numbers travel as text in a command line. `kind` is left out altogether when it isn't given,
  // as for palette.cycle_bake.
  cmd::ArgMap args{{"set", std::to_string(set)}};
  if (kind) args["kind"] = kind;
  return cmd::FormatLine(name, args);
}

}  // namespace

// `paletteIndex` must be a valid index into the document's palettes, as it is used without a test
// here; ColourCyclingPanel::Draw clamps it first. Changes take two ways: controls edit a copy of a
// range that EditCycleStep stores, while buttons give command lines.
void DrawCycling(App& app, Document& document, int32_t paletteIndex) {
  View* view = app.workspace.activeView;
  Session* session = view ? view->session : nullptr;
  if (!session) return;

  // Play controls.
  ImGui::Checkbox("Cycle in this canvas", &view->cycling);
  TooltipIfHovered("Tab plays and pauses. Each canvas cycles on its own.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Writes straight to the view, with no command and no undo step, as the checkbox above it does.
  // The logarithmic scale gives slowing down to a quarter as much room as speeding up to four
  // times.
  ImGui::SliderFloat("##cspeed", &view->cycleSpeed, 0.25f, 4.0f, "Speed %.2fx",
                     ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
  // Step and Reset move this canvas's own clock: what it shows, not the picture.
  if (ui::ViewSmallButton("Step")) StepColourCycling(*view, document.palettes[size_t(paletteIndex)]);
  TooltipIfHovered("Pause, and move on one step of the fastest range.");
  SameLineIfFits(ButtonWidth("Reset"));
  if (ui::ViewSmallButton("Reset")) view->cycleClock = 0;
  TooltipIfHovered("Back to the start.");
  SameLineIfFits(ButtonWidth("Bake into palette"));
  ui::CommandSmallButton(app, "Bake into palette", CyclingLine("palette.cycle_bake", paletteIndex));
  TooltipIfHovered("Make the colours as they are right now the palette's own (undo puts them back).");

  // One block per range, each on a copy.
  const int32_t n = int32_t(document.palettes[0].colours.size());
  // A copy, so that the loop's count and references hold whatever EditCycleStep does to the
  // document's own list while the blocks are being drawn.
  const std::vector<CycleRange> ranges = document.palettes[size_t(paletteIndex)].cycles;
  // palette.cycle_remove, or a range's button's palette.cycle_edit, run once
  // the list is drawn.
  std::string remove;
  // The editors share this one record: a button pressed in any range fills in its line, its range
  // and the number of colours the range had before.
  CycleButtonLine later;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // The place in the list separates the ids, since every block uses the same names, such as
    // "##on" and "##name".
    ImGui::PushID(int(i));
    ImGui::Separator();
    // The controls below write to this copy only. It reaches the document through EditCycleStep,
    // and only if one of them reported a change.
    CycleRange copy = ranges[i];
    bool changed = ImGui::Checkbox("##on", &copy.enabled);
    TooltipIfHovered("On or off");
    ImGui::SameLine();
    // Worked out before the name field, which is drawn first but must leave room for the remove
    // button on the same line.
    const float removeWidth = GlyphShown(kRemoveGlyph) ? ImGui::GetFrameHeight()
                                               : ImGui::CalcTextSize("x").x + ImGui::GetStyle().FramePadding.x * 2;
    // The name takes what is left after the button and one gap, but at least 40 pixels, so it can
    // still be used in a very narrow panel.
    ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - removeWidth -
                                                ImGui::GetStyle().ItemSpacing.x));
    char name[64];
    // The field needs a buffer it can write to. A name longer than 63 bytes is cut to fit, always
    // with its closing zero.
    std::snprintf(name, sizeof name, "%s", copy.name.c_str());
    char hint[32];
    // Shown only while the name is empty. People count from 1 and the commands from 0: "Cycle 1"
    // is range=0 in the line below.
    std::snprintf(hint, sizeof hint, "Cycle %d", int(i + 1));
    if (ImGui::InputTextWithHint("##name", hint, name, sizeof name)) {
      copy.name = name;
      changed = true;
    }
    EndMergeOnRelease(app);
    ImGui::SameLine();
    const std::string line = cmd::FormatLine("palette.cycle_remove", {{"range", std::to_string(i)},
                                                                        {"set", std::to_string(paletteIndex)}});
    // The press is only noted here. Running the command at this point would take a range out of
    // the document while the loop is still drawing by index.
    if (IconButtonWith("##remove", kRemoveGlyph, "x", "Remove this cycle", true,
                       [&line](const char* text, const ImVec2& size) { return ui::CommandButtonLater(text, line, size); }))
      remove = line;
    // `|=` always evaluates its right side, so the editor is drawn even when the checkbox or the
    // name has already set `changed`; with `||` it would vanish for that frame.
    changed |= DrawCycleRangeEditor(app, copy, int32_t(i), n, paletteIndex, &later);
    if (changed) EditCycleStep(*session, paletteIndex, int32_t(i), copy);
    ImGui::PopID();
  }
  // Only one of the two lines is run, and a removal goes first: the ranges after it move down a
  // place, so a stored index might then mean another range.
  if (!remove.empty())
    app.RunCommandLine(remove);
  else if (!later.line.empty() && app.RunCommandLine(later.line).ok && later.addsColour) {
    // The colour added is the one chosen, as it was when the button added it.
    const std::vector<CycleRange>& now = document.palettes[size_t(paletteIndex)].cycles;
    // The command has changed the list, so the range and its new length are looked up again. Only
    // a list that really grew moves the choice: if range 2 went from 4 colours to 5, selectedStep
    // becomes 2 * 1000 + 5 - 1 = 2004.
    if (size_t(later.range) < now.size() && now[size_t(later.range)].colours.size() > later.coloursBefore)
      Window(app).colourCycling.selectedStep = later.range * 1000 + int32_t(now[size_t(later.range)].colours.size()) - 1;
  }

  // Adding ranges.
  ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  // The three buttons differ only in the kind they pass to palette.cycle_add. Each is measured
  // first, so that one that doesn't fit goes to the next line.
  ImGui::TextUnformatted("Add:");
  SameLineIfFits(ButtonWidth("Range"));
  ui::CommandSmallButton(app, "Range", CyclingLine("palette.cycle_add", paletteIndex, "range"));
  TooltipIfHovered("From the left colour to the right colour");
  SameLineIfFits(ButtonWidth("Chosen slots"));
  ui::CommandSmallButton(app, "Chosen slots", CyclingLine("palette.cycle_add", paletteIndex, "slots"));
  SameLineIfFits(ButtonWidth("Colour list"));
  ui::CommandSmallButton(app, "Colour list", CyclingLine("palette.cycle_add", paletteIndex, "colours"));
  TooltipIfHovered("The left colour's slot steps through its own list of colours.");

  DrawCycleGameData(app, document, paletteIndex);
}

namespace {

// The controls of one cycle range, drawn on a copy of it: each step draws
// its part and sets `changed` when the copy changed.
struct CycleRangeEditor {
  App& app;
  CycleRange& range;
  int32_t n;
  // The colours as the active canvas shows them, copied when the editor is made, so the swatches
  // and the "Left colour" buttons of one block agree with each other.
  std::vector<Rgb> shown;
  // `left` and `right` are the slots of the tools' two colours; `top` is the last valid slot, 0
  // when the palette has none.
  int32_t left = 0, right = 0, top = 0;
  bool changed = false;
  // Keeps values typed into a slider or drag within its limits too; without it ImGui limits only
  // the dragging.
  static constexpr ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;

  int32_t set = 0, index = 0;    // the palette and the range's place in it
  CycleButtonLine* line = nullptr;  // gets the line of a button pressed

  CycleRangeEditor(App& a, CycleRange& r, int32_t slots)
      : app(a), range(r), n(slots), shown(a.canvases->ShownPalette(a.workspace.activeView)), left(a.strokes->tools.leftColour),
        right(a.strokes->tools.rightColour), top(std::max(slots - 1, 0)) {}

  // A button of the range: a palette.cycle_edit line, which the window runs
  // once its list is drawn. True when pressed.
  bool Button(const char* label, cmd::ArgMap args) {
    // The range and the set are added here, so callers give only what differs: "what" and its own
    // values.
    args["range"] = std::to_string(index);
    args["set"] = std::to_string(set);
    const std::string text = cmd::FormatLine("palette.cycle_edit", args);
    if (!ui::CommandSmallButtonLater(label, text)) return false;
    // The number of colours is noted before the command runs, which lets DrawCycling tell
    // afterwards whether one was added. Without a `line` the press is reported but recorded
    // nowhere.
    if (line) *line = CycleButtonLine{text, index, range.colours.size(), args["what"] == "add_colour"};
    return true;
  }

  void Kind() {
    static const char* kKinds[] = {"Range of slots", "Chosen slots, any order", "One slot, its own colours",
                                   "Hue shift (HSV)"};
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The combo needs an index into its four names, so a kind outside them shows as the nearest
    // one. The stored kind changes only when an entry is chosen.
    int kind = std::clamp(int(range.kind), 0, 3);
    if (ImGui::Combo("##kind", &kind, kKinds, 4)) {
      // Changes the copy at once, so the controls drawn next are already those of the new kind.
      // The slot count and the shown colours go along for setting it up.
      SetCycleKind(range, uint8_t(kind), n, shown);
      changed = true;
    }
    TooltipIfHovered(
        "Range: the colours between two slots rotate round, as on the old machines.\n"
        "Chosen slots: any slots, in the order you add them, not necessarily side by side.\n"
        "One slot, its own colours: a single slot steps through a list of colours (blinking lights, flashes).\n"
        "Hue shift: a range of slots turns round the hue wheel, and can pulse saturation and brightness.");
  }

  // The ends of a range or a hue shift: two drags side by side as one pair,
  // each with its own words, and a button that takes the left and right
  // colours.
  void Ends(const char* id, const char* button) {
    // Pointers let one loop draw and store both ends. Each can be set freely from 0 to `top`; the
    // drags don't force the first to stay below the last.
    int* slots[2] = {&range.firstSlot, &range.lastSlot};
    const char* formats[2] = {"From %d", "to %d"};
    ImGui::PushID(id);
    // Pushes two item widths, and each pass of the loop pops one, so the number of passes must
    // match.
    ImGui::PushMultiItemsWidths(2, ImGui::GetContentRegionAvail().x);
    for (int k = 0; k < 2; ++k) {
      if (k > 0) ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
      ImGui::PushID(k);
      int value = *slots[k];
      if (ImGui::DragInt("##end", &value, 0.2f, 0, top, formats[k], clamp)) {
        *slots[k] = std::clamp(value, 0, top);
        changed = true;
      }
      EndMergeOnRelease(app);
      ImGui::PopID();
      ImGui::PopItemWidth();
    }
    ImGui::PopID();
    // The button puts the pair in order, whichever colour is on which side: left 9 and right 4
    // give first=4 and last=9.
    Button(button, {{"what", "ends"},
                    {"first", std::to_string(std::min(left, right))},
                    {"last", std::to_string(std::max(left, right))}});
  }

  void Slider(const char* id, float* value, float low, float high, const char* format, ImGuiSliderFlags flags = 0) {
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Each slider made here gets the limits and ends its own merge run on release, so callers
    // don't have to add either.
    changed |= ImGui::SliderFloat(id, value, low, high, format, flags | clamp);
    EndMergeOnRelease(app);
  }

  void HueShift() {
    Ends("##hrange", "Left to right colour##h");
    Slider("##hdeg", &range.hueDegrees, -360.0f, 360.0f, "Turns %.0f degrees a loop");
    ImGui::SetNextItemWidth(-FLT_MIN);
    changed |= ImGui::SliderInt("##hsteps", &range.hueSteps, 2, 360, "%d steps a loop",
                                ImGuiSliderFlags_Logarithmic | clamp);
    EndMergeOnRelease(app);
    // The range keeps the pulses as fractions and the sliders show percentages: 0.5 reads 50%. The
    // value is written back only after a move, so drawing alone never disturbs it by rounding.
    float saturation = range.saturationPulse * 100.0f, brightness = range.brightnessPulse * 100.0f;
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::SliderFloat("##hsat", &saturation, -100.0f, 100.0f, "Saturation pulse %.0f%%", clamp)) {
      range.saturationPulse = saturation / 100.0f;
      changed = true;
    }
    EndMergeOnRelease(app);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::SliderFloat("##hval", &brightness, -100.0f, 100.0f, "Brightness pulse %.0f%%", clamp)) {
      range.brightnessPulse = brightness / 100.0f;
      changed = true;
    }
    TooltipIfHovered("Swells and fades once a loop: glows, throbs, breathing lights.");
    EndMergeOnRelease(app);
  }

  // Chosen slots: their swatches in order, and buttons that add the left
  // colour's slot or take slots away.
  void ChosenSlots() {
    for (size_t s = 0; s < range.slots.size(); ++s) {
      ImGui::PushID(int(s));
      // A slot beyond the end of the shown palette takes its last colour, and an empty palette
      // gives a default one. The swatch's click is ignored: the order is changed only with the
      // buttons below.
      Swatch("##slot", shown.empty() ? Rgb{} : shown[std::min(size_t(range.slots[s]), shown.size() - 1)],
             kSwatchGrey, 1.0f);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Step %d: slot %d", int(s + 1), int(range.slots[s]));
      ImGui::PopID();
      SwatchSpacing(s, range.slots.size());
    }
    // The left colour's slot is limited to this palette before it goes into the command. Like the
    // other two buttons here it leaves the copy alone, so `changed` stays as it was.
    Button("+ Left colour", {{"what", "add_slot"}, {"slot", std::to_string(ClampSlot(left, n))}});
    TooltipIfHovered(
        "Adds the left colour's slot to the end of the sequence. Pick colours in the palette above, then add them "
        "in order.");
    SameLineIfFits(ButtonWidth("Remove last"));
    Button("Remove last", {{"what", "remove_last_slot"}});
    SameLineIfFits(ButtonWidth("Clear##bank"));
    Button("Clear##bank", {{"what", "clear_slots"}});
  }

  // One slot, its own colours: the slot, the list of colours with the one
  // chosen (kept per range in the panel) and its colour picker.
  void OwnColours(int32_t rangeIndex) {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
    // This kind has a single slot and keeps it in firstSlot, the field that holds the start of a
    // range in the other kinds.
    int slot = range.firstSlot;
    if (ImGui::DragInt("##slot", &slot, 0.2f, 0, top, "Slot %d", clamp)) {
      range.firstSlot = std::clamp(slot, 0, top);
      changed = true;
    }
    EndMergeOnRelease(app);
    SameLineIfFits(ButtonWidth("Use left colour"));
    Button("Use left colour", {{"what", "slot"}, {"slot", std::to_string(ClampSlot(left, n))}});
    int32_t& selected = Window(app).colourCycling.selectedStep;
    // A chosen step is held as the range's index times 1000 plus its place in the list: place 3 of
    // range 2 is 2003. A number outside this range's list falls back to `base`, its first colour.
    const int32_t base = rangeIndex * 1000;
    if (selected < base || selected > base + int32_t(range.colours.size()) - 1) selected = base;
    for (size_t s = 0; s < range.colours.size(); ++s) {
      ImGui::PushID(int(s));
      const bool isSelected = selected == base + int32_t(s);
      if (Swatch("##step", range.colours[s], isSelected ? g_accentColour : kSwatchGrey, isSelected ? 2.0f : 1.0f))
        selected = base + int32_t(s);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Step %d", int(s + 1));
      ImGui::PopID();
      SwatchSpacing(s, range.colours.size());
    }
    if (!range.colours.empty()) {
      // A reference into the range's copy, so assigning to it below is the edit itself.
      Rgb& edited = range.colours[size_t(std::clamp(selected - base, 0, int32_t(range.colours.size()) - 1))];
      float rgb[3] = {edited.r / 255.0f, edited.g / 255.0f, edited.b / 255.0f};
      ImGui::SetNextItemWidth(-FLT_MIN);
      if (ImGui::ColorEdit3("##edit", rgb, ImGuiColorEditFlags_DisplayHex)) {
        // ImGui works in floats from 0 to 1. Rounding to the nearest, not cutting off, brings a
        // byte back unchanged after the trip through a float; 0.5 becomes 128.
        Rgb picked{uint8_t(std::lround(std::clamp(rgb[0], 0.0f, 1.0f) * 255)),
                   uint8_t(std::lround(std::clamp(rgb[1], 0.0f, 1.0f) * 255)),
                   uint8_t(std::lround(std::clamp(rgb[2], 0.0f, 1.0f) * 255))};
        if (Session* session = app.ActiveSession()) picked = SnapToSystemColour(session->Head().system, picked);
        // Compared after the colour has been snapped to the system's colours: a drag that still
        // lands on the same one changes nothing and makes no edit.
        if (!(picked == edited)) {
          edited = picked;
          changed = true;
        }
      }
      EndMergeOnRelease(app);
    }
    // Passes the colour itself as hex text, not the slot, so the new entry doesn't follow later
    // changes to that slot.
    Button("+ Left colour's colour", {{"what", "add_colour"}, {"colour", HexText(ShownColour(shown, ClampSlot(left, n)))}});
    SameLineIfFits(ButtonWidth("Remove"));
    if (Button("Remove", {{"what", "remove_colour"},
                          {"step", std::to_string(std::clamp(selected - base, 0, int32_t(range.colours.size()) - 1))}}))
      selected = base;
  }

  // Steps a second, or every N frames at 50 or 60 Hz.
  void Timing() {
    // Keeps the second button from being drawn as chosen in the frame in which the first is
    // clicked.
    bool stepsClicked = false;
    // framesPerStep is also the switch between the two ways of timing: above 0 it counts display
    // frames, otherwise stepsPerSecond applies.
    if (ImGui::RadioButton("Steps a second", range.framesPerStep <= 0)) {
      stepsClicked = true;
      changed |= UseStepsASecond(range);
    }
    SameLineIfFits(CheckboxWidth("Every N frames"));
    if (ImGui::RadioButton("Every N frames", range.framesPerStep > 0 && !stepsClicked)) changed |= UseFramesPerStep(range);
    TooltipIfHovered("Exact game timing: one step every N display frames, at 50 Hz (PAL) or 60 Hz (NTSC).");
    // Tested again after both buttons, so the field below goes by the value they left.
    if (range.framesPerStep <= 0) {
      ImGui::SetNextItemWidth(-FLT_MIN);
      changed |= ImGui::SliderFloat("##speed", &range.stepsPerSecond, 0.1f, 60.0f, "%.2f steps a second",
                                    ImGuiSliderFlags_Logarithmic | clamp);
      EndMergeOnRelease(app);
    } else {
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
      int frames = range.framesPerStep;
      if (ImGui::InputInt("##frames", &frames, 1, 5)) {
        // The lower limit is 1 because 0 would mean steps a second: typing 0 gives 1. The
        // comparison that follows comes after the limit, so typing 0 into a field that already
        // holds 1 is no change.
        frames = std::clamp(frames, 1, 600);
        if (frames != range.framesPerStep) {
          range.framesPerStep = frames;
          changed = true;
        }
      }
      ImGui::SameLine();
      ImGui::SetNextItemWidth(-FLT_MIN);
      static const char* kRates[] = {"frames at 50 Hz", "frames at 60 Hz"};
      // Any rate other than 60 is shown as 50 Hz.
      int rate = range.rateHz == 60 ? 1 : 0;
      if (ImGui::Combo("##hz", &rate, kRates, 2)) {
        const int32_t hz = rate == 1 ? 60 : 50;
        // Must come before the assignment, or the old and new rates would always be equal and the
        // choice would not be reported.
        changed |= hz != range.rateHz;
        range.rateHz = hz;
      }
    }
  }

  void DirectionAndBlending() {
    changed |= ImGui::Checkbox("Bounce", &range.bounce);
    TooltipIfHovered("Back and forth instead of wrapping round.");
    SameLineIfFits(CheckboxWidth("Reverse"));
    changed |= ImGui::Checkbox("Reverse", &range.reverse);
    SameLineIfFits(CheckboxWidth("Smooth"));
    changed |= ImGui::Checkbox("Smooth", &range.smooth);
    TooltipIfHovered("Blend between steps instead of jumping (a modern touch: real hardware steps).");
    // Offered only where there are steps to blend between; a hue shift, kind 3, already goes round
    // the wheel. Hiding the box leaves the stored setting alone.
    if (range.smooth && range.kind != 3) {
      SameLineIfFits(CheckboxWidth("Through hue"));
      changed |= ImGui::Checkbox("Through hue", &range.throughHue);
      TooltipIfHovered("Blend round the hue wheel (HSV) instead of straight through RGB:\nred to blue goes by "
                       "magenta, not dull purple.");
    }
  }

  // Where the loop starts, and how long it is.
  void PhaseAndLoop() {
    const int64_t steps = CycleNominalSteps(range);
    // The upper end is at least 1, so the slider still has a span when the range has no steps yet.
    Slider("##phase", &range.phase, 0.0f, float(std::max<int64_t>(steps, 1)), "Start %.1f steps in");
    TooltipIfHovered("Start part-way round, so several ranges don't move in step.");
    // A range that is switched off gets no line about its loop, and neither does one with enough
    // steps but no loop length.
    if (range.enabled) {
      if (steps < 2) {
        ImGui::TextDisabled("Needs at least two colours to move.");
      } else if (const float loop = CycleLoopLength(range); loop > 0) {
        ImGui::TextDisabled("%d steps, %.2f a second: loops every %.2f s", int(steps), double(CycleStepRate(range)),
                            double(loop));
      }
    }
  }
};

}  // namespace

// Kind comes first because it can change which of the middle parts is drawn; timing, direction and
// phase follow for every kind. The result covers only edits to `range`: a button pressed is
// reported through `line` instead, which may be null.
bool DrawCycleRangeEditor(App& app, CycleRange& range, int32_t rangeIndex, int32_t n, int32_t paletteSet,
                          CycleButtonLine* line) {
  CycleRangeEditor editor(app, range, n);
  editor.set = paletteSet;
  editor.index = rangeIndex;
  editor.line = line;
  editor.Kind();
  if (range.kind == 0) {
    editor.Ends("##range", "Left to right colour");
  } else if (range.kind == 3) {
    editor.HueShift();
  } else if (range.kind == 1) {
    editor.ChosenSlots();
  } else if (range.kind == 2) {
    editor.OwnColours(rangeIndex);
  }
  editor.Timing();
  editor.DirectionAndBlending();
  editor.PhaseAndLoop();
  return editor.changed;
}

void DrawCycleGameData(App& app, Document& document, int32_t paletteIndex) {
  // The panel keeps the export choices between frames. The frame rate is set in the tables popup,
  // but the two command buttons here pass it on too.
  ColourCyclingPanel& panel = Window(app).colourCycling;
  const Palette& palette = document.palettes[size_t(paletteIndex)];
  ImGui::Separator();
  ImGui::TextUnformatted("For games");
  // One range with a loop is enough. Without any, the three buttons are greyed out and the hint
  // below says why.
  const bool any = std::any_of(palette.cycles.begin(), palette.cycles.end(),
                               [](const CycleRange& r) { return CycleLoopLength(r) > 0; });
  ImGui::BeginDisabled(!any);
  if (ui::ViewSmallButton("Export palette tables...")) ImGui::OpenPopup(kTablesPopup);
  TooltipIfHovered("The palette at every step of one loop, in a machine's colour format, with how many frames each "
                   "lasts.");
  SameLineIfFits(ButtonWidth("Cycle definitions..."));
  // palette.cycle_export, asking for the file.
  ui::InvokeSmallButton(app, "Cycle definitions...",
                        cmd::FormatLine("palette.cycle_export", {{"rate", std::to_string(panel.frameRate)},
                                                                 {"set", std::to_string(paletteIndex)}}));
  TooltipIfHovered("Each cycle as numbers your game can run itself: slots, frames per step, direction, bounce.\n"
                   "Hue shifts and smooth blends can't be described this way: export those as palette tables.");
  ui::CommandSmallButton(app, "Make frames from cycling",
                         cmd::FormatLine("palette.cycle_frames", {{"rate", std::to_string(panel.frameRate)},
                                                                  {"set", std::to_string(paletteIndex)}}));
  TooltipIfHovered("A new image with one frame per step of the loop, for machines without palette animation:\n"
                   "the palette stays fixed and the pixels change. Colour lists, hue shifts and blends use the "
                   "nearest colour.");
  ImGui::EndDisabled();
  if (!any) ImGui::TextDisabled("Add a cycle first.");

  // The palette-tables popup, worked out afresh every frame it is open.
  ImGui::SetNextWindowSize(ImVec2(470 * app.shell.dpiScale, 0));
  // EndPopup may be called only when this returned true, so a closed popup leaves the function
  // here, before any of the tables are worked out.
  if (!ImGui::BeginPopupModal(kTablesPopup, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::SetNextItemWidth(320 * app.shell.dpiScale);
  if (ImGui::BeginCombo("Format", CycleFormatName(panel.tableFormat))) {
    for (int32_t f = 0; f < kCycleFormatCount; ++f)
      if (ImGui::Selectable(CycleFormatName(f), f == panel.tableFormat)) panel.tableFormat = f;
    ImGui::EndCombo();
  }
  ImGui::SetNextItemWidth(320 * app.shell.dpiScale);
  static const char* kRates[] = {"50 Hz (PAL)", "60 Hz (NTSC)"};
  // The combo's index stands for the rate itself, which is what the panel stores: 0 for 50 and 1
  // for 60.
  int rate = panel.frameRate == 60 ? 1 : 0;
  if (ImGui::Combo("Frame rate", &rate, kRates, 2)) panel.frameRate = rate == 1 ? 60 : 50;
  // Comes after the rate's combo, so a new choice already counts in this frame's figures.
  const CycleSteps steps = MakeCycleSteps(palette, panel.frameRate);
  // Finds the first and last slot whose colour differs from step 0 at any step; -1 means none
  // does. If only slots 16, 18 and 23 change, the span is 16 to 23, with the still ones between
  // them included.
  int32_t lo = -1, hi = -1;
  for (const std::vector<Rgb>& step : steps.stepPalettes) {
    // Compares only the slots both steps have, so steps of different lengths never read past an
    // end.
    const size_t shorter = std::min(step.size(), steps.stepPalettes[0].size());
    for (size_t c = 0; c < shorter; ++c)
      if (!(step[c] == steps.stepPalettes[0][c])) {
        lo = lo < 0 ? int32_t(c) : std::min(lo, int32_t(c));
        hi = std::max(hi, int32_t(c));
      }
  }
  if (lo >= 0) {
    char label[96];
    std::snprintf(label, sizeof label, "Only the colours that change (%d to %d)", lo, hi);
    ImGui::Checkbox(label, &panel.onlyChanging);
  } else {
    // With nothing changing the box is greyed out but keeps its setting for a palette where it
    // applies.
    ImGui::BeginDisabled();
    ImGui::Checkbox("Only the colours that change", &panel.onlyChanging);
    ImGui::EndDisabled();
  }
  ImGui::Checkbox("Each step starts with how many frames it lasts", &panel.leadWithFrames);
  TooltipIfHovered("A 16-bit word in the format's byte order (one byte for RGB and Next), then the colours.");
  // The setting counts only when some colour changes; otherwise the whole palette is exported. A
  // span of 16 to 23 gives first 16 and count 23 - 16 + 1 = 8.
  const bool part = panel.onlyChanging && lo >= 0;
  const int32_t first = part ? lo : 0;
  const int32_t count = part ? hi - lo + 1 : int32_t(palette.colours.size());
  std::vector<std::string> warnings;
  // Built in every frame the popup is open just to show the size and the warnings; nothing is
  // written until Export is pressed.
  const std::vector<uint8_t> bytes =
      CyclePaletteTables(steps, first, count, panel.tableFormat, panel.leadWithFrames, warnings);
  ImGui::PushTextWrapPos(0.0f);
  // The seconds are frames divided by the rate: 100 frames at 50 Hz read 2.00 s.
  ImGui::TextDisabled("%zu steps over %d frames (%.2f s)%s: %zu bytes.", steps.stepPalettes.size(), steps.totalFrames,
                      double(steps.totalFrames) / double(steps.sampleRate),
                      steps.complete ? "" : ", the start of a loop longer than 4,096 frames", bytes.size());
  for (const std::string& w : warnings) ImGui::TextDisabled("%s", w.c_str());
  ImGui::PopTextWrapPos();
  if (ImGui::Button("Export...", ImVec2(110 * app.shell.dpiScale, 0))) {
    std::string path = palette.name + " cycling.bin";
    // The hook is tested before it is called. Without one, or when the dialog is cancelled, the
    // popup stays open with its choices.
    if (app.shell.hooks.saveFileDialog && app.shell.hooks.saveFileDialog("Export palette tables",
                                         {{"Binary, C or assembler (*.bin, *.h, *.asm)", "*.bin;*.h;*.asm"}}, "bin",
                                         path)) {
      std::string error;
      // The preview above has already filled this list, so it is emptied to keep the same warnings
      // from appearing twice in the status line.
      warnings.clear();
      if (ExportCyclePaletteTables(path, steps, first, count, panel.tableFormat, panel.leadWithFrames, warnings,
                                   error))
        app.SetStatus(StatusWithWarnings("Exported the palette tables.", warnings));
      else
        app.SetStatus(error);
      // Closes after a failure too; the status line then carries the error.
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::SameLine();
  // The button stands first so that it is drawn in every frame; Escape does the same as pressing
  // it.
  if (ui::ViewButton("Cancel", ImVec2(110 * app.shell.dpiScale, 0)) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
