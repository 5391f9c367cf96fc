// The machine dialogs' windows: Resize, Fix colour clashes, Convert to another
// machine, Extract outlines and Amiga HAM picture. Their steps are in
// app/machines/machine_dialog_steps.cpp.
#include "app/machines/machine_dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/app.h"
#include "panels/action_items.h"
#include "app/content_kind.h"
#include "app/machines/machine_module.h"
#include "app/picture/picture_module.h"
#include "app/widgets.h"
#include "base/hash.h"
#include "base/pixel_scale.h"
#include "machines/pixel_resize.h"
#include "panels/test_boxes.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

const ImVec4 kNoteColour(0.95f, 0.55f, 0.30f, 1.0f);

// Alpha is fixed at 255, so a picture colour fully covers the preview's background.
ImU32 Colour(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// The false turns key repeat off, so holding Escape down counts as one press, not as a new one
// each time the key repeats.
bool Escape() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

// Notes that the dialog `name` is open this frame and where its window is.
void NoteWindow(const char* name) {
  // Must be called between a window's Begin and End, because ImGui gives the position and size of
  // the current window. The line holds two corners, not a size: "resize" at (100, 50) and 460 x
  // 300 is noted as "open resize 100 50 560 350".
  TestBoxes& boxes = MachineDialogBoxes();
  if (!boxes.on) return;
  const ImVec2 a = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  boxes.out << "open " << name << " " << int(a.x) << " " << int(a.y) << " " << int(a.x + size.x) << " "
            << int(a.y + size.y) << "\n";
}

// A button whose place the test file notes as "dialog/label", that only
// changes the dialog (closes it, shows the original while held).
bool NotedViewButton(const char* dialog, const char* label, ImVec2 size) {
  // The place is noted whether or not the button was pressed, so a dialog's buttons are listed in
  // each frame that draws them.
  const bool pressed = ui::ViewButton(label, size);
  MachineDialogBoxes().Item(std::string(dialog) + "/" + label);
  return pressed;
}

// The same for a button that runs `line`: true when pressed and the line
// ran (its refusal's sentence goes to the status line).
bool NotedCommandButton(App& app, const char* dialog, const char* label, const std::string& line, ImVec2 size) {
  // Failure with an empty message is the mark for "nothing ran": it gives neither ok nor a
  // sentence, so the return value stays false. A refusal that carries a sentence counts as run, so
  // a caller that closes its dialog on true closes it on such a refusal too.
  cmd::Result ran = cmd::Result::Fail("");  // as it is unless the line ran
  ui::CommandButton(app, label, line, size, &ran);
  MachineDialogBoxes().Item(std::string(dialog) + "/" + label);
  return ran.ok || !ran.message.empty();
}

// Draws a preview of w x h pixels into a square of `side` screen pixels:
// whole cells when a pixel gets at least one, else each screen pixel shows the
// preview pixel `picks` names for it (sw x sh picture pixel indices), or by
// default its block's top-left pixel.
template <typename ColourAt>
void DrawPreviewSquare(float side, int32_t w, int32_t h, ColourAt colourAt,
                       const std::vector<int32_t>* picks = nullptr) {
  // colourAt(x, y, c) either fills c and returns true, or returns false to leave that pixel
  // showing the window background painted here first. A width or height of 0 draws just the empty
  // square, which callers use when they have no usable preview.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  list->AddRectFilled(origin, ImVec2(origin.x + side, origin.y + side), ImGui::GetColorU32(ImGuiCol_WindowBg));
  if (w > 0 && h > 0) {
    // The longer side decides the cell, so the picture fits both ways and keeps its shape: 64 x 48
    // in a square of 200 gives 200 / 64 = 3.125.
    float cell = side / float(std::max(w, h));
    if (cell >= 1) {
      // Rounding down gives cells of equal whole size, without uneven columns. 3.125 becomes 3, so
      // 64 x 48 covers 192 x 144 and the rest of the square stays background.
      cell = std::floor(cell);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          ImU32 c = 0;
          if (!colourAt(x, y, c)) continue;
          const ImVec2 a(origin.x + x * cell, origin.y + y * cell);
          list->AddRectFilled(a, ImVec2(a.x + cell, a.y + cell), c);
        }
    } else {
      // Below one screen pixel a cell, the loop runs over screen pixels instead: 400 x 300 in 200
      // gives cell 0.5 and 200 x 150 rectangles. The floor of 1 keeps a very thin picture from
      // vanishing.
      const int32_t sw = std::max(1, int32_t(std::floor(w * cell))), sh = std::max(1, int32_t(std::floor(h * cell)));
      // The picks are used only when their count matches the grid worked out here. A list made for
      // another size would be read past its end or with its rows shifted, so the top-left rule
      // takes over.
      const bool picked = picks && picks->size() == size_t(sw) * size_t(sh);
      for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) {
          ImU32 c = 0;
          // Screen column 199 at cell 0.5 reads picture column 398. The cap at w - 1 keeps a
          // rounding error in the division from reading one past the last column, and the next
          // line does the same for rows.
          int32_t px = std::min(int32_t(std::floor(x / cell)), w - 1);
          int32_t py = std::min(int32_t(std::floor(y / cell)), h - 1);
          if (picked) {
            // A pick is a row-major index into the whole picture, so it splits into column and row
            // by w: with w = 400, pick 1203 is column 3 of row 3.
            const int32_t at = (*picks)[size_t(y) * size_t(sw) + size_t(x)];
            px = at % w;
            py = at / w;
          }
          if (!colourAt(px, py, c)) continue;
          list->AddRectFilled(ImVec2(origin.x + x, origin.y + y), ImVec2(origin.x + x + 1, origin.y + y + 1), c);
        }
    }
  }
  // Drawing into the list doesn't move ImGui's cursor. The dummy item reserves the full square, so
  // the next widget lands below the preview and the layout stays put whatever was drawn.
  ImGui::Dummy(ImVec2(side, side));
}

// Opens a modal machine dialog when it was asked for (`opening` runs first)
// and begins it. False when it does not show, or when it has just closed
// because the active canvas is no longer a picture.
template <typename Opening>
bool BeginPictureModal(const char* title, float width, bool& openRequest, const Session* s, Opening opening) {
  // A request made while there is no document stays set and is honoured in a later frame that has
  // one. It is cleared before the popup opens, so `opening` runs once for each request and doesn't
  // reset the user's choices every frame.
  if (openRequest && s && s->document) {
    openRequest = false;
    opening();
    ImGui::OpenPopup(title);
  }
  // A height of 0 lets ImGui fit the window to its content, while the width stays fixed.
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (!ImGui::BeginPopupModal(title, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return false;
  // The popup has already begun here, so it must be ended before returning false. Callers rely on
  // this: after true they call EndPopup themselves, after false they must not.
  if (!s || !s->document || !s->Kind().Has(ContentPart::Pixels)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

}  // namespace

// One shared set of notes for all the dialogs here, made on first use. It collects through the
// frame until DrawHamDialog writes and clears it.
TestBoxes& MachineDialogBoxes() {
  static TestBoxes boxes;
  return boxes;
}

// ---- Resize -----------------------------------------------------------------

void DrawResizeDialog(App& app) {
  // The order of a frame matters: the widgets change `r`, then Target turns those choices into a
  // size, and that one size feeds the text, the preview and the command. Computing the size
  // earlier would show and run last frame's choice.
  ResizeDialog& r = app.machines->dialogs.resize;
  Session* s = app.ActiveSession();
  const float scale = app.shell.dpiScale;
  if (!BeginPictureModal("Resize", 460 * scale, r.openRequest, s, [&] {
        r.Propose(s->Head().width, s->Head().height, s->Head().IsTrueColour());
      }))
    return;
  NoteWindow("resize");
  const Document& d = *s->document;
  const bool trueColour = d.IsTrueColour();
  struct Choice {
    const char* label;
    int32_t kind;
  };
  // The numbers are the values stored in r.kind and don't follow the order on screen: 4 is listed
  // first. 1 to 3 are the fixed enlargements, while 0 and 4 take a typed size.
  for (const Choice c : {Choice{"Shrink, keeping edges and outlines", 4}, Choice{"Nearest neighbour (any size)", 0},
                         Choice{"Scale2x (EPX): twice the size", 1}, Choice{"Scale3x: three times", 2},
                         Choice{"Scale4x: four times", 3}}) {
    const bool epx = c.kind >= 1 && c.kind <= 3;
    // The disabled block wraps just the radio button and closes before the tooltip call, whose
    // text tells the user why the choice is greyed out.
    ImGui::BeginDisabled(epx && trueColour);
    if (ImGui::RadioButton(c.label, r.kind == c.kind)) r.kind = c.kind;
    ImGui::EndDisabled();
    if (c.kind == 4)
      TooltipNow("For photos and big art to pixel art: each new pixel takes the main colour of the pixels it covers\n(no "
          "blending, so no new colours and hard edges), keeping thin dark lines such as outlines.");
    else if (epx)
      TooltipNow(trueColour ? "Palette pictures only (it compares colour numbers): Image > Convert to a palette first."
                     : "Rounds off staircase edges without adding colours.");
  }
  bool held = false;
  // The fixed enlargements get their size from the kind alone, so the size fields are hidden for
  // them.
  if (r.kind == 0 || r.kind == 4) {
    // The fields edit a copy, and Typed gets the picture's size along with both numbers. Writing
    // straight into r.width and r.height would bypass it and its chance to apply the "Keep the
    // shape" choice.
    int v[2] = {r.width, r.height};
    ImGui::SetNextItemWidth(180 * scale);
    if (ImGui::InputInt2("New size", v)) r.Typed(d.width, d.height, v[0], v[1]);
    // Collects whether the size fields, or the slider further down, are being used right now. The
    // preview update is given the opposite, so it can tell a finished change from one still under
    // way.
    held |= ImGui::IsItemActive();
    ImGui::SameLine();
    ImGui::Checkbox("Keep the shape", &r.keepShape);
    // Percentages go by the document's own size, not by the size now in the fields, so pressing
    // 50% twice passes the same numbers twice.
    for (int p : {10, 25, 33, 50, 200, 300, 400}) {
      char label[16];
      std::snprintf(label, sizeof label, "%d%%", p);
      if (p != 10) ImGui::SameLine();
      if (ui::ViewSmallButton(label)) r.Percent(d.width, d.height, p);  // the dialog's size
    }
    if (r.kind == 4) {
      ImGui::SetNextItemWidth(180 * scale);
      ImGui::SliderInt("Keep dark lines", &r.darkLines, 0, 100, "%d", ImGuiSliderFlags_AlwaysClamp);
      held |= ImGui::IsItemActive();
      TooltipNow("0: each new pixel simply takes the main colour. Higher: thin dark lines (outlines, edges) win\neven when "
          "they cover less of the pixel, so they don't break up.");
    }
  }
  int32_t tw = 0, th = 0;
  // tw and th are filled in by Target, including for the fixed enlargements that have no size
  // fields.
  r.Target(d.width, d.height, tw, th);
  ImGui::Text("%d x %d  ->  %d x %d, every layer and frame", d.width, d.height, tw, th);
  const bool whole = UpdateResizePreview(*app.machines, tw, th, !held);
  DrawPreviewSquare(200 * scale, r.previewWidth, r.previewHeight, [&](int32_t x, int32_t y, ImU32& c) {
    // The preview has its own size, separate from tw x th. An index past the flags, or a flag of
    // 0, leaves the background showing, so unpainted pixels stay visible as such.
    const size_t i = size_t(y) * r.previewWidth + x;
    if (i >= r.previewFlags.size() || !r.previewFlags[i]) return false;
    c = Colour(r.previewColours[i]);
    return true;
  });
  ImGui::TextUnformatted(whole ? "Preview: the whole result." : "Preview: the middle of the picture, enlarged.");
  // picture.resize (a refusal in a warning box).
  const bool resize = ui::CommandButtonLater("Resize", ResizeLine(r, tw, th), ImVec2(100 * scale, 0));
  MachineDialogBoxes().Item("resize/Resize");
  // The line runs while the popup is still current, and then the popup closes whether or not the
  // resize was accepted.
  if (resize) {
    RunResize(*app.machines, r, tw, th);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (NotedViewButton("resize", "Cancel", ImVec2(100 * scale, 0)) || Escape()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// ---- Fix colour clashes -------------------------------------------------------

void DrawFixClashesDialog(App& app) {
  FixClashesDialog& f = app.machines->dialogs.fix;
  // Unlike the modal dialogs, this window leaves the canvas usable, so its state is brought up to
  // date each frame before anything is drawn. False means there is nothing to show.
  if (!UpdateFixClashes(*app.machines)) return;
  const float scale = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(420 * scale, 0), ImGuiCond_Appearing);
  if (ImGui::Begin("Fix colour clashes", &f.open,
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    NoteWindow("fix");
    ImGui::TextWrapped(
        "Every cell gets colours the hardware allows, changing as few pixels as possible. The canvas shows the "
        "result.");
    const char* kinds[] = {"No dithering (nearest colour)", "Ordered (a regular pattern)",
                           "Diffusion (Floyd-Steinberg, inside each cell)"};
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::Combo("##fixdither", &f.dither, kinds, 3);
    TooltipNow("Dithering keeps blends and shading as patterns of the cell's allowed colours. It never spills into a\n"
        "neighbouring cell, so the result is always legal.");
    // Strength has no meaning without dithering, so the slider greys out but keeps its value for
    // when a pattern is chosen again.
    ImGui::BeginDisabled(f.dither == 0);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::SliderInt("##fixstrength", &f.strength, 0, 100, "Strength %d%%", ImGuiSliderFlags_AlwaysClamp);
    ImGui::EndDisabled();
    if (f.spans.empty())
      ImGui::TextUnformatted("No clashes to fix.");
    else
      ImGui::Text("%zu pixels change, in %zu cells.", f.pixels, f.cells);
    if (MachineDialogBoxes().on) MachineDialogBoxes().out << "fixcounts " << f.pixels << " " << f.cells << "\n";
    NotedViewButton("fix", "Hold for the original", ImVec2(0, 0));
    // Read straight after the button, because IsItemActive speaks of the last item. It is true for
    // as long as the button is held down, and letting go brings the result back.
    f.hold = ImGui::IsItemActive();
    // Each link is checked in turn: no target, a target without a document, or a document without
    // an active layer all give null, which disables Apply below.
    const Layer* layer = f.target && f.target->document ? f.target->document->ActiveLayer() : nullptr;
    // Apply needs something to change and an unlocked active layer to change it on. It also waits
    // for a brush stroke to end, so the fix never starts in the middle of one.
    ImGui::BeginDisabled(f.spans.empty() || !layer || layer->locked || app.strokes->tools.strokeActive);
    const bool apply = NotedCommandButton(app, "fix", "Apply", FixClashesLine(f), ImVec2(100 * scale, 0));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (NotedViewButton("fix", "Cancel", ImVec2(100 * scale, 0))) f.open = false;
    ImGui::End();
    if (apply) return;  // its line closed the dialog
  } else {
    // ImGui needs End after Begin even when Begin returns false, as it does for a collapsed
    // window.
    ImGui::End();
  }
  // The window's close box and Cancel both just clear f.open, and this one place does the closing
  // work for either of them.
  if (!f.open) CloseFixClashes(*app.machines);
}

// ---- Convert to another machine -------------------------------------------------

void DrawConvertWindow(App& app) {
  ConvertWindow& c = app.machines->dialogs.convert;
  // Cleared first and set again only at the end, together with the window's rectangle. A frame
  // that returns early therefore leaves `shown` false, and c.window shouldn't be used then.
  c.shown = false;
  if (!c.open) return;
  // The last argument is false while any widget is held or edited, so a slider being dragged can
  // be told from a settled value. The update can also close the window, hence the second check of
  // c.open.
  UpdateConvert(*app.machines, ConvertKey(*app.machines), !ImGui::IsAnyItemActive());
  if (!c.open) return;
  // A running job's progress moves and its end shows without input.
  if (c.job) app.shell.frameState.frameRequested = true;
  const float scale = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(400 * scale, 0), ImGuiCond_Appearing);
  // The close box gets a local flag, not c.open, because closing has to go through DiscardConvert.
  // Clearing c.open directly would make the next frame return at the top with that step never run.
  bool open = true;
  if (!ImGui::Begin("Convert to another machine", &open,
                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::End();
    if (!open) DiscardConvert(*app.machines);
    return;
  }
  NoteWindow("convert");
  ImGui::Text("From \"%s\". The original isn't changed.", c.source->DisplayName().c_str());
  const float width = 260 * scale;
  if (!app.machines->systems.empty()) {
    // c.machine must be a valid index into the systems whenever the list isn't empty; it isn't
    // clamped here.
    const SystemProfile& machine = app.machines->systems[size_t(c.machine)];
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("Machine", machine.FullName().c_str())) {
      for (int32_t i = 0; i < int32_t(app.machines->systems.size()); ++i)
        if (ImGui::Selectable(app.machines->systems[size_t(i)].FullName().c_str(), i == c.machine)) {
          // A mode number belongs to one machine's list, so a new machine starts again at its
          // first mode.
          c.machine = i;
          c.mode = 0;
        }
      ImGui::EndCombo();
    }
  }
  // Looked up again because the combo above may have changed c.machine in this very frame. A
  // machine without modes skips the settings below.
  if (!app.machines->systems.empty() && !app.machines->systems[size_t(c.machine)].modes.empty()) {
    const SystemProfile& machine = app.machines->systems[size_t(c.machine)];
    // Caps the number for reading only: with 3 modes, a c.mode of 5 shows the mode at index 2 and
    // c.mode itself keeps its 5.
    const ScreenMode& mode = machine.modes[size_t(std::min<size_t>(c.mode, machine.modes.size() - 1))];
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("Screen mode", mode.name.c_str())) {
      for (int32_t i = 0; i < int32_t(machine.modes.size()); ++i)
        if (ImGui::Selectable(machine.modes[size_t(i)].name.c_str(), i == c.mode)) c.mode = i;
      ImGui::EndCombo();
    }
    const char* dithers[] = {"No dithering", "Ordered (Bayer)", "Floyd-Steinberg", "Atkinson"};
    ImGui::SetNextItemWidth(width);
    ImGui::Combo("Dither", &c.options.dither, dithers, 4);
    if (c.options.dither != 0) {
      // The option is stored as 0 to 1 and shown as 0 to 100, so 0.75 appears as 75%. It is
      // written back only when the slider moves, which keeps rounding from altering an untouched
      // value.
      float percent = c.options.strength * 100;
      ImGui::SetNextItemWidth(width);
      if (ImGui::SliderFloat("Strength", &percent, 0, 100, "%.0f%%", ImGuiSliderFlags_AlwaysClamp))
        c.options.strength = percent / 100;
    }
    if (mode.HasCells()) {
      ImGui::Checkbox("Fix colour clashes", &c.options.fixCells);
      TooltipNow("Choose each colour cell's colours so the picture follows the machine's rules.");
    }
    ImGui::Text("%s, %d colours%s", machine.DescribeColours().c_str(), machine.ColoursForMode(mode),
                mode.HasCells() ? ", colour cells" : "");
    ImGui::Separator();
    ImGui::TextDisabled("Before converting");
    struct Slider {
      const char* label;
      float* value;
      const char* tip;
    };
    // Each row holds a pointer into c.options, so the slider edits the setting in place even
    // though the row itself is a temporary copy.
    for (const Slider s : {Slider{"Contrast", &c.options.contrast,
                                  "An S-curve on brightness, so darks and lights stay apart in few colours."},
                           Slider{"Saturation", &c.options.saturation, "Stronger colours survive a small palette better."},
                           Slider{"De-mud", &c.options.deMud,
                                  "Near-greys to clean greys and dull colours clearer: fewer in-between shades\n"
                                  "competing for the palette."}}) {
      ImGui::SetNextItemWidth(width);
      ImGui::SliderFloat(s.label, s.value, 0, 100, "%.0f", ImGuiSliderFlags_AlwaysClamp);
      TooltipNow(s.tip);
    }
    if (ui::ViewSmallButton("Suggested")) {  // the dialog's settings
      c.options.contrast = 30;
      c.options.saturation = 30;
      c.options.deMud = 50;
    }
    TooltipNow("A good start for photos.");
    ImGui::SameLine();
    if (ui::ViewSmallButton("None")) c.options.contrast = c.options.saturation = c.options.deMud = 0;
    const Document& d = *c.source->document;
    // Shown only when the sizes differ, to explain why the result doesn't take on the mode's size.
    if (mode.width != d.width || mode.height != d.height)
      ImGui::Text("Keeps the picture's size (%d x %d); the mode is %d x %d.", d.width, d.height, mode.width,
                  mode.height);
  }
  // One message at a time, in this order: a running job, then a note, then the finished result. An
  // older result is not announced while a new job is running.
  if (c.job) {
    // The job as the Working window shows one: what it does now, the bar, the
    // time it has taken and Cancel (or Escape while this window has the keys).
    const JobWindowContent content = ConvertJobContent(*app.machines, app.shell.hooks.uiClock ? app.shell.hooks.uiClock() : 0.0);
    bool cancel = DrawJobProgress(content, scale, c.jobBar, c.jobButton);
    // This window isn't modal, so Escape counts only while it or one of its children has the
    // focus. Otherwise an Escape meant for another window would cancel the job.
    cancel = cancel || (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
    if (cancel) CancelConvertJob(*app.machines);
  } else if (!c.note.empty()) {
    ImGui::TextColored(kNoteColour, "%s", c.note.c_str());
  } else if (c.result) {
    ImGui::TextUnformatted("The converted picture is in its own canvas, updated as you change these.");
  }
  // picture.convert_end, run once the window has ended.
  const bool keep = ui::CommandButtonLater("Keep", "picture.convert_end what=keep", ImVec2(110 * scale, 0));
  MachineDialogBoxes().Item("convert/Keep");
  TooltipNow("Keep the converted picture as a new image (save it when you like).");
  ImGui::SameLine();
  const bool discard = ui::CommandButtonLater("Discard", "picture.convert_end what=discard", ImVec2(110 * scale, 0));
  MachineDialogBoxes().Item("convert/Discard");
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  c.window = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  c.shown = true;
  ImGui::End();
  // These wait until after End because ending the conversion can change what the window was
  // drawing from. At most one of them runs: Keep comes first, then Discard, then the close box.
  if (keep)
    app.RunCommandLine("picture.convert_end what=keep");
  else if (discard)
    app.RunCommandLine("picture.convert_end what=discard");
  else if (!open)
    DiscardConvert(*app.machines);  // its close box: the same as Discard
}

// ---- Extract outlines -----------------------------------------------------------

void DrawOutlineDialog(App& app) {
  OutlineDialog& o = app.machines->dialogs.outline;
  Session* s = app.ActiveSession();
  const float scale = app.shell.dpiScale;
  // Clearing previewKey when the dialog opens keeps a key from an earlier opening from being
  // carried into this one.
  if (!BeginPictureModal("Extract outlines", 420 * scale, o.openRequest, s, [&] { o.previewKey = 0; })) return;
  NoteWindow("outline");
  const Document& d = *s->document;
  const Layer* layer = d.ActiveLayer();
  // The rest of the dialog uses the layer without further checks, so a missing or non-pixel layer
  // ends here with a message and its own Close button.
  if (!layer || layer->kind != LayerKind::Pixels) {
    ImGui::TextUnformatted(
        "Choose a pixel layer first (outlines come from painted pixels,\nnot an object or adjustment layer).");
    if (ui::ViewButton("Close", ImVec2(100 * scale, 0)) || Escape()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // Wrapped: a long layer name would otherwise run past the fixed width.
  ImGui::TextWrapped("From \"%s\" (the frame shown), to a new layer above it.", layer->name.c_str());
  const char* kinds[] = {"Dark lines", "Edges", "Shape edges"};
  const char* tips[] = {"Pixels clearly darker than those around them: drawn or inked outlines.",
                        "Where colours change sharply (on the darker side): outlines for art that has none.",
                        "The rim of the painted area: a sprite's silhouette."};
  for (int32_t k = 0; k < 3; ++k) {
    if (k) ImGui::SameLine();
    if (ImGui::RadioButton(kinds[k], o.kind == k)) o.kind = k;
    TooltipNow(tips[k]);
  }
  bool held = false;
  // Thresholds are indexed by kind, one for each of the first two kinds, so switching between them
  // keeps both settings. "Shape edges" uses none and must not reach this index.
  if (o.kind < 2) {
    ImGui::SetNextItemWidth(200 * scale);
    ImGui::SliderFloat(o.kind == 0 ? "Darker by" : "Edge strength", &o.thresholds[o.kind], 5, 150, "%.0f",
                       ImGuiSliderFlags_AlwaysClamp);
    held = ImGui::IsItemActive();
    TooltipNow(o.kind == 0 ? "How much darker than its surroundings a pixel must be. Lower finds more."
                    : "How sharp a change must be. Lower finds more.");
  }
  ImGui::TextUnformatted("Colour:");
  ImGui::SameLine();
  if (ImGui::RadioButton("their own", o.ownColours)) o.ownColours = true;
  ImGui::SameLine();
  if (ImGui::RadioButton("the left colour", !o.ownColours)) o.ownColours = false;
  ImGui::Checkbox("Take them off the original", &o.takeOff);
  TooltipNow(o.kind == 2 ? "The rim is taken off (left unpainted): the shape shrinks by a pixel."
                  : "Each outline pixel is filled with the commonest colour around it.");
  // Runs after the widgets, so the count and the preview below follow this frame's choices. It is
  // told to treat the slider as settled once it is let go.
  UpdateOutlinePreview(*app.machines, !held);
  size_t count = 0;
  for (uint8_t m : o.mask) count += m != 0;
  // Red is in the lowest byte, then green, then blue: 0xFF3080C0 gives red 0xC0, green 0x80 and
  // blue 0x30. The top byte isn't used.
  Rgb left{uint8_t(app.strokes->tools.leftRgba), uint8_t(app.strokes->tools.leftRgba >> 8), uint8_t(app.strokes->tools.leftRgba >> 16)};
  // In a palette picture the left colour is a number, so the preview looks it up in the palette on
  // show. The number is clamped, so 300 in a palette of 256 reads entry 255; an empty palette
  // leaves the RGB value above in place.
  if (!d.IsTrueColour()) {
    const std::vector<Rgb> shown = app.workspace.activeView ? app.canvases->ShownPalette(app.workspace.activeView) : d.PaletteColours(0);
    if (!shown.empty()) left = shown[size_t(std::clamp(app.strokes->tools.leftColour, 0, int32_t(shown.size()) - 1))];
  }
  const int32_t w = d.width, h = d.height;
  // The lambda below reads the mask and colours by picture index. If they don't yet match this
  // picture's size, a size of 0 x 0 is passed and an empty square drawn.
  const bool fits = o.mask.size() == size_t(w) * h && o.colours.size() == o.mask.size();
  const float side = 240 * scale;
  // The key mixes the preview, the square's size in sixteenths of a pixel and the picture's width,
  // so the picks are rebuilt when one of these changes and not every frame. The final | 1 makes it
  // odd, so a picksKey of 0 can't match.
  const uint64_t picksKey = MixKey(MixKey(o.previewKey, uint64_t(std::lround(side * 16))), uint64_t(w)) | 1;
  if (fits && o.picksKey != picksKey) {
    int32_t sw = 0, sh = 0;
    o.picks = OutlinePreviewPicks(o.mask, w, h, side, sw, sh);
    o.picksKey = picksKey;
  }
  DrawPreviewSquare(side, fits ? w : 0, fits ? h : 0, [&](int32_t x, int32_t y, ImU32& c) {
    const size_t i = size_t(y) * w + x;
    // Outline pixels come first, so they show at full strength even where the layer is unpainted.
    if (o.mask[i]) {
      c = Colour(o.ownColours ? o.colours[i] : left);
      return true;
    }
    if (!o.opaque[i]) return false;
    const Rgb p = o.colours[i];
    // Fades the rest towards white so the outlines stand out: a channel of 0 becomes 191 and 255
    // becomes 191 + 63 = 254.
    c = IM_COL32(191 + p.r / 4, 191 + p.g / 4, 191 + p.b / 4, 255);
    return true;
  }, &o.picks);
  ImGui::Text("%zu outline pixels found.", count);
  ImGui::BeginDisabled(count == 0);
  if (NotedCommandButton(app, "outline", "Extract", OutlinesLine(o), ImVec2(100 * scale, 0)))
    ImGui::CloseCurrentPopup();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (NotedViewButton("outline", "Cancel", ImVec2(100 * scale, 0)) || Escape()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// ---- Amiga HAM picture -----------------------------------------------------------

void DrawHamDialog(App& app) {
  // The last of the machine dialogs in a frame: the places noted this frame
  // go to the test folder when it ends.
  struct WriteBoxes {
    // A destructor runs at every return below, so the notes are written even in frames where this
    // dialog is closed. Writing must come before clearing, and a dialog drawn after this one would
    // have its notes saved a frame late.
    ~WriteBoxes() {
      MachineDialogBoxes().Write("machine.txt");
      MachineDialogBoxes().Clear();
    }
  } writeBoxes;
  HamDialog& h = app.machines->dialogs.ham;
  Session* s = app.ActiveSession();
  const float scale = app.shell.dpiScale;
  if (!BeginPictureModal("Amiga HAM picture", 460 * scale, h.openRequest, s, [&] { OpenHamDialog(*app.machines); })) return;
  NoteWindow("ham");
  const Document& d = *s->document;
  ImGui::TextWrapped(
      "Hold-And-Modify: a few base colours, and every other pixel holds the colour of the one to its left and "
      "changes one of red, green or blue. Thousands of colours on an Amiga, with colour fringes where colours change "
      "suddenly. The picture keeps its full colours; it's shown, and saved as HAM IFF, as HAM.");
  // The depth is 0, 6 or 8, and 0 stands for no HAM at all; the base colour choices further down
  // are hidden for it.
  if (ImGui::RadioButton("Not HAM", h.depth == 0)) h.depth = 0;
  ImGui::SameLine();
  if (ImGui::RadioButton("HAM6", h.depth == 6)) h.depth = 6;
  TooltipNow("OCS / ECS Amigas: 16 base colours, changes in 16 steps a gun: up to 4,096 colours.");
  ImGui::SameLine();
  if (ImGui::RadioButton("HAM8", h.depth == 8)) h.depth = 8;
  TooltipNow("AGA Amigas (A1200, A4000): 64 base colours, changes in 64 steps a gun: up to 262,144 colours.");
  if (h.depth != 0) {
    // One buffer serves both labels in turn, since ImGui is done with the text when RadioButton
    // returns. The number comes from BaseCount, so it follows the depth picked just above.
    char label[96];
    std::snprintf(label, sizeof label, "Choose base colours from the picture (the palette's first %d)", h.BaseCount());
    if (ImGui::RadioButton(label, h.choose)) h.choose = true;
    TooltipNow("The colours modifying reaches least well, chosen for this picture, then put first in the palette.");
    std::snprintf(label, sizeof label, "Use the palette's first %d colours as they are", h.BaseCount());
    if (ImGui::RadioButton(label, !h.choose)) h.choose = false;
    TooltipNow("Your own base colours: the palette's first colours, snapped to the Amiga's steps.");
    ImGui::Checkbox("Dither (smoother gradients, a little grain)", &h.dither);
    if (!d.IsTrueColour() && h.choose)
      ImGui::TextUnformatted("This palette picture becomes true colour, so its colours stay as they are.");
  }
  // Placed after the choices, so the picture and the figures below are asked for with this frame's
  // settings.
  UpdateHamPreview(*app.machines);
  // The preview: drawn from the RGBA buffers, at most 300 x 300 (scaled)
  // screen pixels, shaped by the mode's pixel shape.
  const int32_t pw = std::max(1, d.mode.pixelWidth), ph = std::max(1, d.mode.pixelHeight);
  if (h.width > 0 && h.height > 0) {
    // Fits both sides and counts the pixel shape: 64 x 64 square pixels at scale 1 give 300 / 64 =
    // 4.69, rounded down to 4 for even blocks. A zoom below 1 isn't rounded, as that would make it
    // 0.
    float zoom = std::min(300 * scale / float(h.height * ph), 300 * scale / float(h.width * pw));
    if (zoom >= 1) zoom = std::floor(zoom);
    const float cw = zoom * pw, ch = zoom * ph;
    const float drawnW = h.width * cw, drawnH = h.height * ch;
    // Centres the picture in the window; the lower limit of 0 keeps a wide one from starting left
    // of the edge.
    ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowContentRegionMax().x - drawnW) / 2));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const std::vector<uint8_t>& shown = h.comparing ? h.picture : h.ham;
    ImDrawList* list = ImGui::GetWindowDrawList();
    // One rectangle a screen block of at least one pixel.
    const int32_t stepX = std::max(1, int32_t(std::ceil(1 / cw))), stepY = std::max(1, int32_t(std::ceil(1 / ch)));
    // Each pixel takes 4 bytes. A buffer too short for the stated size is not drawn, which keeps
    // the index below inside it.
    if (shown.size() >= size_t(h.width) * h.height * 4)
      for (int32_t y = 0; y < h.height; y += stepY)
        for (int32_t x = 0; x < h.width; x += stepX) {
          const uint8_t* p = &shown[(size_t(y) * h.width + x) * 4];
          const ImVec2 a(origin.x + x * cw, origin.y + y * ch);
          // Each rectangle covers all the pixels its step skips, so no gaps show. For 640 x 512 at
          // scale 1 the zoom is about 0.47, the step is 3 and a block is about 1.4 screen pixels
          // wide.
          list->AddRectFilled(a, ImVec2(a.x + std::max(1.0f, cw * stepX), a.y + std::max(1.0f, ch * stepY)),
                              IM_COL32(p[0], p[1], p[2], 255));
        }
    ImGui::Dummy(ImVec2(drawnW, drawnH));
  }
  ui::ViewButton(h.comparing ? "Original" : "Hold to compare", ImVec2(150 * scale, 0));
  h.comparing = ImGui::IsItemActive();
  ImGui::SameLine();
  if (h.depth != 0)
    ImGui::Text("%d colours shown; difference %.1f %s", int(h.coloursShown), h.difference, HamVerdict(h.difference));
  else
    ImGui::Text("%d colours (not HAM)", int(h.coloursShown));
  TooltipNow("The mean CIEDE2000 colour difference from the picture: under 1 can't be seen, 2-3 is close, above 5 is "
      "plain.");
  if (NotedCommandButton(app, "ham", "OK", HamLine(h), ImVec2(100 * scale, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (NotedViewButton("ham", "Cancel", ImVec2(100 * scale, 0)) || Escape()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
