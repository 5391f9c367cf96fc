// The Layers window: the layer list of the active canvas with its buttons,
// blend and opacity, drags between rows, the rename box, the adjustment menu;
// and the question an object layer asks when painted on.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/layer_rows.h"
#include "app/picture/picture_module.h"
#include "app/ui_fonts.h"
#include "app/widgets.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "document/compositing.h"
#include "filters/cube_lut.h"
#include "panels/action_items.h"
#include "panels/layers/layers_window.h"
#include "panels/layers/layers_windows.h"
#include "panels/shell/window_parts.h"
#include "panels/online/online_windows.h"

namespace qrl {
namespace {

// Draws the Layers window afresh each frame from the active view's document and turns most presses
// into command lines that the App runs. DrawLayersWindow picks the view and session, then draws
// the buttons, blend and opacity, the rows, the active layer's section and the rename box in that
// order. What must outlive a frame sits in LayersWindow: a row's double click leaves a rename
// request there that the rename box takes up, and the opacity slider keeps its starting value
// there. Drops are gathered while the rows are drawn and run after the last one.
// DrawObjectPaintChoice is a separate modal, raised by a flag in the stroke tools.
const char kGlyphNew[] = "\xEE\x84\xBD";
const char kGlyphDuplicate[] = "\xEE\x82\x9E";
const char kGlyphDelete[] = "\xEE\x86\x8E";
const char kGlyphUp[] = "\xEE\x81\xB0";
const char kGlyphDown[] = "\xEE\x81\xAD";
const char kGlyphEye[] = "\xEE\x82\xBA";
const char kGlyphLock[] = "\xEE\x84\x8B";

// The adjustment menu's kinds in their order; -1 marks the "Photo" separator.
const int32_t kAdjustmentMenu[] = {0, 1, 2, 15, 16, 3, 4, 5, -1, 21, 22, 23, 24, 25, 26, 27, 28, 38};

// Text height plus the padding above and below it: a 13 pixel font with 3 pixels of padding gives
// 19. The toggles and the row beside them share this height, so they line up.
float FrameHeight() { return ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2; }

// A row's flat toggle button (visibility, lock): its text dimmed when off.
// It runs `line`, or with none is a view item (the canvas's own visibility).
bool RowToggle(App& app, const char* id, const char* glyph, const char* label, bool on, const char* tooltip,
               const std::string& line) {
  // The button's own ID is the same for each toggle, so the caller's id is what keeps a row's eye
  // and lock apart.
  ImGui::PushID(id);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(on ? ImGuiCol_Text : ImGuiCol_TextDisabled));
  const float h = FrameHeight();
  const bool icons = g_iconsLoaded;
  // What follows ### alone makes the ID, so a label that changes between Show and Hide between
  // press and release is still the same button.
  const std::string text = std::string(icons ? glyph : label) + "###b";
  const ImVec2 size = icons ? ImVec2(h, h) : ImVec2(0, h);
  const bool clicked = line.empty() ? ui::ViewButton(text.c_str(), size) : ui::CommandButton(app, text.c_str(), line, size);
  // Popped before the tooltip, which would otherwise take on the dimmed text colour.
  ImGui::PopStyleColor(2);
  TooltipIfHovered(tooltip);
  ImGui::PopID();
  return clicked;
}

// The own-visibility switch, the layer buttons and the new object and
// adjustment layers' menu.
void DrawLayerButtons(App& app, View* view, Document& d) {
  // While a stroke is being drawn the buttons that add, remove or reorder layers are disabled, so
  // the stroke's layer stays where it is.
  const bool ready = !app.strokes->tools.strokeActive;
  const int32_t count = int32_t(d.layers.size());

  bool own = view->ownVisibility;
  if (ImGui::Checkbox("Own visibility", &own)) {
    view->ownVisibility = own;
    // Switching on fills the view's list from the document, replacing what it held. Switching off
    // leaves the list alone; the rows then read each layer's own flag instead.
    if (own) view->hiddenLayers = HiddenLayerIds(d);
  }
  TooltipIfHovered(
      "Show and hide layers in this canvas only, so two views of\nthe same image can show different layers side by "
      "side.");

  struct ButtonRow {
    const char *id, *glyph, *label, *tooltip, *line;
    bool enabled;
  };
  // Position 0 is the bottom layer. With three layers and the top one current (2), Up is off
  // because 2 < 2 fails and Down is on; with a single layer Delete is off too.
  const ButtonRow buttons[] = {
      {"add", kGlyphNew, "New", "New layer (Ctrl+Shift+N)", "layer.add", ready},
      {"dup", kGlyphDuplicate, "Copy", "Duplicate layer", "layer.duplicate", ready},
      {"del", kGlyphDelete, "Del", "Delete layer", "layer.delete", ready && count > 1},
      {"up", kGlyphUp, "Up", "Move layer up", "layer.up", ready && d.currentLayer < count - 1},
      {"down", kGlyphDown, "Dn", "Move layer down", "layer.down", ready && d.currentLayer > 0},
  };
  for (size_t i = 0; i < std::size(buttons); ++i) {
    if (i > 0) ImGui::SameLine();
    const ButtonRow& b = buttons[i];
    ui::CommandIconButton(app, b.id, b.glyph, b.label, b.tooltip, b.line, b.enabled);
  }

  ImGui::BeginDisabled(!ready);
  ui::CommandSmallButton(app, "+ Object layer", "layer.object_layer");
  TooltipIfHovered(
      "A new object layer: editable things (text, and more kinds to come) kept as descriptions you can\nchange "
      "later, not just pixels.");
  SameLineIfFits(ButtonWidth("+ Adjustment"));
  // This only marks the popup open. BeginPopup below must run at the same ID level to find it, and
  // it comes after EndDisabled so that the menu isn't part of the disabled group.
  if (ui::ViewSmallButton("+ Adjustment")) ImGui::OpenPopup("adjustmentmenu");
  ImGui::EndDisabled();
  DrawAiButton(app, "layers", "");
  if (ImGui::BeginPopup("adjustmentmenu")) {
    for (int32_t kind : kAdjustmentMenu) {
      if (kind < 0) {
        SeparatorWithText("Photo");
        continue;
      }
      ui::CommandMenuItem(app, FilterName(kind), "layer.adjustment kind=" + std::to_string(kind));
    }
    // The line once the file is chosen.
    ui::CommandMenuItem(app, "Colour look-up (.cube)...", [&app] {
      FilterSettings lut = FilterSettings::ForKind(int32_t(FilterKind::ColourLookUp));
      // A chooser that ends without a file gives an empty line, so there is no adjustment command
      // to run.
      if (!ChooseLutFile(*app.filtering, lut)) return std::string();
      return cmd::FormatLine("layer.adjustment",
                             {{"kind", std::to_string(int32_t(FilterKind::ColourLookUp))}, {"lut", lut.lut}});
    });
    ImGui::EndPopup();
  }
  ImGui::Separator();
}

// The active layer's blend mode and opacity.
void DrawBlendAndOpacity(App& app, LayersWindow& w, Document& d, Layer* active) {
  // Adjustment layers get neither control, and nor does a document without an active layer.
  if (active && active->kind != LayerKind::Adjustment) {
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    ImGui::SetNextItemWidth(half);
    if (ImGui::BeginCombo("##blend", BlendModeName(active->blend))) {
      for (int m = 0; m < kBlendModeCount; ++m) {
        const BlendMode mode = BlendMode(m);
        if (ImGui::Selectable(BlendModeName(mode), mode == active->blend))
          app.RunCommandLine(cmd::FormatLine("layer.blend", {{"mode", LowerCaseAscii(BlendModeName(mode))}}));
      }
      ImGui::EndCombo();
    }
    TooltipIfHovered(
        "How this layer's colours go onto the layers beneath: Normal covers them; Multiply darkens (shadows), "
        "Screen\nlightens (light), Overlay deepens contrast, Add and Subtract brighten and darken, Darken and "
        "Lighten keep the\ndarker or lighter, Difference shows how they differ. Palette pictures: each mix is "
        "drawn in the nearest palette\ncolour, so the picture keeps to its colours.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(half);
    // Read ahead of the slider: the frame that grabs it can also move it, and the layer would then
    // already hold the new value when the start is saved.
    const uint8_t before = active->opacity;
    int percent = OpacityPercent(before);
    const bool moved = ImGui::SliderInt("##opacity", &percent, 0, 100, "Opacity %d%%");
    // The item queries here and below speak of the last item drawn, so they must stay between the
    // slider and the next widget.
    w.opacityBox = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                    ImGui::GetItemRectMax().y};
    if (ImGui::IsItemActivated()) w.opacityAtDragStart = before;
    if (moved) app.picture->CmdSetLayerBlend(d.currentLayer, active->blend, OpacityFromPercent(percent), false);
    // True for one frame, on release after a change; a click that changes nothing runs no command.
    // Dragging from 100% to 40% puts the layer back at its start, then runs layer.blend with
    // opacity=40.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      // The drag showed each value at once; the command makes it one step
      // from where the drag began.
      const uint8_t after = active->opacity;
      active->opacity = w.opacityAtDragStart;
      app.RunCommandLine(cmd::FormatLine("layer.blend", {{"opacity", std::to_string(OpacityPercent(after))}}));
    }
    TooltipIfHovered(
        "How much of this layer shows over what's beneath. Palette pictures: the mix is drawn in the "
        "nearest\npalette colour; over nothing, the layer shows as it is.");
  }
}

// The rows, top layer first, with their drags: a layer dropped on another
// moves there, an object dropped on an object layer moves into it.
void DrawLayerList(App& app, LayersWindow& w, View* view, Document& d, float listHeight) {
  const int32_t count = int32_t(d.layers.size());
  // Drops are only noted in the loop, with -1 for none. Running a command there could reorder
  // d.layers while `layer` and `i` still point into it.
  int32_t moveFrom = -1, moveTo = -1;
  int32_t objectFrom = -1, objectIndex = -1, objectTo = -1;
  w.rowBoxes.clear();
  if (ImGui::BeginChild("##layerlist", ImVec2(0, listHeight), false)) {
    // Counts down because the last layer in the vector is the topmost in the picture.
    for (int32_t i = count - 1; i >= 0; --i) {
      Layer& layer = d.layers[size_t(i)];
      // The layer's id rather than its position, so a row's widget state follows the layer when it
      // moves.
      ImGui::PushID(layer.id);
      const bool shown = view->ownVisibility ? std::find(view->hiddenLayers.begin(), view->hiddenLayers.end(),
                                                         layer.id) == view->hiddenLayers.end()
                                             : layer.visible;
      const char* visTip = view->ownVisibility ? (shown ? "Hide in this canvas" : "Show in this canvas")
                                               : (shown ? "Hide layer" : "Show layer");
      // The line asks for the opposite of the present state: a visible layer at position 2 gives
      // index=2 visible=false. With own visibility it is empty, which makes RowToggle a view item
      // and leaves the document untouched.
      const std::string showLine =
          view->ownVisibility
              ? std::string()
              : cmd::FormatLine("layer.show",
                                {{"index", std::to_string(i)}, {"visible", layer.visible ? "false" : "true"}});
      // RowToggle must come first in the condition: the other way round, the eye would not be
      // drawn at all without own visibility.
      if (RowToggle(app, "vis", kGlyphEye, shown ? "Show" : "Hide", shown, visTip, showLine) && view->ownVisibility)
        ToggleOwnHidden(view->hiddenLayers, layer.id);
      ImGui::SameLine();
      // The result can be dropped, since a toggle with a line runs it by itself.
      RowToggle(app, "lock", kGlyphLock, layer.locked ? "Locked" : "Lock", layer.locked,
                layer.locked ? "Unlock layer" : "Lock layer",
                cmd::FormatLine("layer.lock", {{"index", std::to_string(i)}, {"locked", layer.locked ? "false" : "true"}}));
      ImGui::SameLine();
      // The fixed ID after ### keeps the row the same item when its label changes, as after a
      // rename.
      const std::string label = LayerRowLabel(layer) + "###row";
      const bool clicked = ImGui::Selectable(label.c_str(), i == d.currentLayer,
                                             ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, FrameHeight()));
      w.rowBoxes.push_back({float(i), ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                            ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y});
      // Selecting a layer is a plain write and not a command, and is held off during a stroke.
      if (clicked && !app.strokes->tools.strokeActive) d.currentLayer = i;
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        w.renameRequest = true;
        w.renameLayerIndex = i;
      }
      if (!app.strokes->tools.strokeActive && ImGui::BeginDragDropSource()) {
        // The payload is the layer's position, which ImGui copies, so the address of the loop
        // variable need not last.
        ImGui::SetDragDropPayload("qrllayer", &i, sizeof i);
        ImGui::TextUnformatted(layer.name.c_str());
        ImGui::TextDisabled("Drop on another layer to move it there.");
        ImGui::EndDragDropSource();
      }
      if (ImGui::BeginDragDropTarget()) {
        // Without flags a payload is handed over only once the mouse is released, so hovering
        // leaves moveFrom at -1. The size is checked before the copy.
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrllayer"); p && p->DataSize == sizeof(int32_t)) {
          std::memcpy(&moveFrom, p->Data, sizeof moveFrom);
          moveTo = i;
        }
        if (layer.kind == LayerKind::Objects) {
          // Two 32-bit numbers, hence 8 bytes: the id of the object's layer, then the object's
          // index in it. The id is looked up for its present position.
          if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrlobject"); p && p->DataSize == 8) {
            int32_t ids[2];
            std::memcpy(ids, p->Data, sizeof ids);
            const int32_t from = d.FindLayer(ids[0]);
            // Skips a layer that is no longer found and an object dropped back on its own layer.
            if (from >= 0 && from != i) {
              objectFrom = from;
              objectIndex = ids[1];
              objectTo = i;
            }
          }
        }
        ImGui::EndDragDropTarget();
      }
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild even when BeginChild returned false, so it stands outside the if.
  ImGui::EndChild();
  if (moveFrom >= 0)
    app.RunCommandLine(
        cmd::FormatLine("layer.move_to", {{"from", std::to_string(moveFrom)}, {"to", std::to_string(moveTo)}}));
  if (objectFrom >= 0)
    app.RunCommandLine(cmd::FormatLine("layer.object_to_layer", {{"from", std::to_string(objectFrom)},
                                                                 {"index", std::to_string(objectIndex)},
                                                                 {"to", std::to_string(objectTo)}}));
}

// The rename box a double click on a row opens.
void DrawRenameBox(App& app, LayersWindow& w, Document& d) {
  // Rows sit in a child window under their own IDs, where OpenPopup would make a different popup
  // ID. So a row only leaves a request, and the box is opened here, beside its BeginPopupModal.
  if (w.renameRequest) {
    w.renameRequest = false;
    if (w.renameLayerIndex >= 0 && w.renameLayerIndex < int32_t(d.layers.size())) {
      const std::string& name = d.layers[size_t(w.renameLayerIndex)].name;
      // Leaves a byte for the closing zero: a name of 70 bytes is cut to 63 in the 64 byte buffer.
      const size_t n = std::min(name.size(), sizeof w.renameLayerBuffer - 1);
      std::memcpy(w.renameLayerBuffer, name.data(), n);
      w.renameLayerBuffer[n] = 0;
      ImGui::OpenPopup("Rename layer");
    }
  }
  if (ImGui::BeginPopupModal("Rename layer", nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(260 * app.shell.dpiScale);
    bool confirm = ImGui::InputText("##name", w.renameLayerBuffer, sizeof w.renameLayerBuffer,
                                    ImGuiInputTextFlags_EnterReturnsTrue);
    // An emptied box keeps the old name: Rename only closes then.
    const std::string rename =
        w.renameLayerBuffer[0] == 0
            ? std::string()
            : cmd::FormatLine("layer.rename",
                              {{"index", std::to_string(w.renameLayerIndex)}, {"name", w.renameLayerBuffer}});
    const ImVec2 size(100 * app.shell.dpiScale, 0);
    // With |= the button is drawn even when Enter has already confirmed, and both ways end in the
    // one branch that runs the line.
    confirm |= rename.empty() ? ui::ViewButton("Rename", size) : ui::CommandButtonLater("Rename", rename, size);
    ImGui::SameLine();
    // The button stands first so that it is drawn on the frame Escape is pressed too. If confirm
    // and cancel fall together, confirm wins.
    const bool cancel = ui::ViewButton("Cancel", ImVec2(100 * app.shell.dpiScale, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    if (confirm) {
      if (!rename.empty()) app.RunCommandLine(rename);
      ImGui::CloseCurrentPopup();
    } else if (cancel) {
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

}  // namespace

// EndPanel is called on each way out, also when BeginPanel returned false; a new early return must
// do the same.
void layers_windows::DrawLayersWindow(App& app) {
  if (!app.BeginPanel("Layers")) {
    app.EndPanel();
    return;
  }
  LayersWindow& w = Window(app).layersWindow;
  View* view = app.workspace.activeView;
  Session* session = view ? view->session : nullptr;
  if (!view || !session) {
    ImGui::TextDisabled("No image open.");
    app.EndPanel();
    return;
  }
  // A content kind with its own drawing function replaces the whole window, before the document is
  // looked at.
  if (const auto own = PanelsOf(session->Kind()).panels.drawLayers) {
    own(app, *session);
    app.EndPanel();
    return;
  }
  if (!session->document) {
    ImGui::TextDisabled("No image open.");
    app.EndPanel();
    return;
  }
  Document& d = *session->document;
  DrawLayerButtons(app, view, d);

  // Fetched after the buttons, whose commands may have added, removed or switched layers.
  Layer* active = d.ActiveLayer();
  DrawBlendAndOpacity(app, w, d, active);

  // The list, top layer first.
  const bool section = active && active->kind != LayerKind::Pixels;
  // A section below leaves the list 35% of the remaining height, 140 of 400 pixels; 0 lets the
  // child take all that is left.
  const float listHeight = section ? ImGui::GetContentRegionAvail().y * 0.35f : 0.0f;
  DrawLayerList(app, w, view, d, listHeight);

  // Fetched again because a click or a drop in the list may have changed the active layer, and the
  // old pointer may no longer hold.
  active = d.ActiveLayer();
  if (active && active->kind == LayerKind::Objects) layers_windows::DrawObjectsSection(app, *session);
  if (active && active->kind == LayerKind::Adjustment) layers_windows::DrawAdjustmentSection(app, *session);

  DrawRenameBox(app, w, d);
  app.EndPanel();
}

void layers_windows::DrawObjectPaintChoice(App& app) {
  // The flag is cleared as it is read, so one request opens the box once.
  if (app.strokes->tools.objectPaintChoice) {
    app.strokes->tools.objectPaintChoice = false;
    ImGui::OpenPopup("Object layer###objpaint");
  }
  if (!ImGui::BeginPopupModal("Object layer###objpaint", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("This layer holds editable objects (text): its pixels are drawn from them.");
  ImGui::TextDisabled("To paint, choose:");
  // Either choice closes the box once its line ran, a refusal included (its
  // reason on the status line): only a line that ran gives back a sentence or ok.
  const auto choice = [&app](const char* label, const char* line) {
    // Starts as a failure with no message, which stands for a button not pressed: the box stays
    // open until the command fills in a result.
    cmd::Result ran = cmd::Result::Fail("");
    ui::CommandButton(app, label, line, ImVec2(0, 0), &ran);
    if (ran.ok || !ran.message.empty()) ImGui::CloseCurrentPopup();
  };
  choice("Paint on a new layer above", "layer.add");
  ImGui::SameLine();
  choice("Turn it into a pixel layer", "layer.flatten_objects");
  ImGui::SameLine();
  if (ui::ViewButton("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
