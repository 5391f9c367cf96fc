// The objects section of the Layers window: the active object layer's list,
// its add, delete, order and flatten buttons, and the selected object's
// controls. The list's edits run the layer.object_* commands, so macros and
// scripts see them; the controls' drags are object edits of
// app/object_edits.h, a run of one control's drags one undo step.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include "app/app.h"
#include "app/object_edits.h"
#include "app/picture/picture_module.h"
#include "app/ui_fonts.h"
#include "app/widgets.h"
#include "base/pixel_fonts.h"
#include "commands/command_line.h"
#include "document/object_layers.h"
#include "paint/tool_table.h"
#include "panels/layers/layers_window.h"
#include "panels/layers/layers_model_object.h"
#include "platform/system_fonts.h"
#include "panels/shell/window_parts.h"
#include "panels/layers/layers_windows.h"
#include "palette/colour_text.h"
#include "panels/action_items.h"

namespace qrl {
namespace {

// Gives null for a name that is not in the tool table, so the button is then made without a glyph.
const char* ToolGlyph(const char* name) {
  const std::optional<Tool> tool = ToolByName(name);
  return tool ? ToolInfo(*tool).glyph : nullptr;
}

// Offers the new-object payload when the last item starts a drag.
void NewObjectDragSource(int32_t kind, const char* name) {
  // Works on the item drawn just before it, so it must directly follow its button. The payload is
  // one int32: -1 for text, otherwise the place in the list of shapes, such as 1 for an ellipse.
  if (!ImGui::BeginDragDropSource()) return;
  ImGui::SetDragDropPayload("qrlnewobject", &kind, sizeof kind);
  ImGui::Text("%s: drop it on the canvas", name);
  ImGui::EndDragDropSource();
}

bool TransformInUse(const LayerObject& o) { return !o.TransformIsIdentity(); }

// Needs a valid current layer, since the index is not tested here. Callers ask again instead of
// holding on to the reference across commands, which may change the layers or the list.
std::vector<LayerObject>& ActiveObjects(Session& session) {
  Document& d = *session.document;
  return d.layers[size_t(d.currentLayer)].objects;
}

// The selection is a bare index shared with other code and can outlast the object it meant. Test
// this before using it as an index into ActiveObjects.
bool HasSelected(App& app, Session& session) {
  const int32_t selected = app.strokes->edit.selectedObject;
  return selected >= 0 && size_t(selected) < ActiveObjects(session).size();
}

// Runs an object command on the object at `index`, with more arguments.
void RunObjectCommand(App& app, const char* name, int32_t index, cmd::ArgMap args = {}) {
  // `args` is the call's own copy, and an "index" already in it is overwritten by the parameter.
  args["index"] = std::to_string(index);
  app.RunCommandLine(cmd::FormatLine(name, args));
}

// One edit of the selected object (see ChangeObject).
void Change(App& app, Session& session, const char* label, const char* suffix,
            const std::function<void(LayerObject&)>& set) {
  ChangeObject(*app.picture, session, app.strokes->edit.selectedObject, label, suffix, set);
}

// "Add:" and the text and shape buttons, each also a drag source.
void DrawAddButtons(App& app) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Add:");
  ImGui::SameLine();
  ui::CommandIconButton(app, "addtext", ToolGlyph("Text"), "Text", "Add text (or drag onto the canvas)",
                        "layer.object_add kind=text");
  NewObjectDragSource(-1, "Text");
  static const char* const kShapes[] = {"Rectangle", "Ellipse", "Line"};
  static const char* const kShapeKinds[] = {"rectangle", "ellipse", "line"};
  for (int32_t k = 0; k < 3; ++k) {
    ImGui::SameLine();
    // The three buttons share the id "addshape", so the loop number is pushed to tell them apart;
    // without it Dear ImGui would mix up their clicks and drags.
    ImGui::PushID(k);
    const std::string tip = std::string("Add ") + kShapes[k] + " (or drag onto the canvas)";
    ui::CommandIconButton(app, "addshape", ToolGlyph(kShapes[k]), kShapes[k], tip.c_str(),
                          std::string("layer.object_add kind=") + kShapeKinds[k]);
    NewObjectDragSource(k, kShapes[k]);
    ImGui::PopID();
  }
}

// Delete, Up, Down and Flatten; false when the layer was flattened.
bool DrawListButtons(App& app, Session& session) {
  int32_t& selected = app.strokes->edit.selectedObject;
  ImGui::BeginDisabled(!HasSelected(app, session));
  // Made before any button runs, so the three commands name the object selected when the row
  // began. With nothing selected the buttons are disabled and the text goes unused.
  const std::string index = std::to_string(selected);
  ui::CommandSmallButton(app, "Delete", "layer.object_delete index=" + index);
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Up", "layer.object_raise index=" + index);
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Down", "layer.object_lower index=" + index);
  ImGui::EndDisabled();
  ImGui::SameLine();
  // This button only reports the click, and the command is run here, so that the caller can be
  // told at once to stop: after flattening there may be no object list left to draw.
  if (ui::CommandSmallButtonLater("Flatten", "layer.object_flatten")) {
    app.RunCommandLine("layer.object_flatten");
    return false;
  }
  TooltipIfHovered("Turn the objects into ordinary pixels (no longer editable).");
  return true;
}

// The list, topmost object first, with a visibility box a row; rows are
// dragged onto each other to reorder. False when a drop reordered the list.
bool DrawObjectList(App& app, Session& session) {
  Document& d = *session.document;
  int32_t& selected = app.strokes->edit.selectedObject;
  // The id, unlike the layer's index, still names the same layer if the layers are reordered
  // during a drag.
  const int32_t layerId = d.layers[size_t(d.currentLayer)].id;
  // A drop is only noted while the rows are drawn and carried out after the loop, since moving an
  // object would change the list being walked.
  int32_t moveFrom = -1, moveTo = -1;
  const float listHeight = ImGui::GetFontSize() * 4.5f + ImGui::GetStyle().ItemSpacing.y;
  if (ImGui::BeginChild("##objects", ImVec2(0, listHeight), true)) {
    // The last object in the list is the topmost, so the rows run backwards: three objects are
    // drawn as 2, 1, 0. The list is fetched anew for each use because the visibility box runs a
    // command in mid-loop.
    for (int32_t i = int32_t(ActiveObjects(session).size()) - 1; i >= 0; --i) {
      ImGui::PushID(i);
      bool visible = ActiveObjects(session)[size_t(i)].visible;
      if (ImGui::Checkbox("##v", &visible))
        RunObjectCommand(app, "layer.object_show", i, {{"visible", visible ? "true" : "false"}});
      ImGui::SameLine();
      const std::string label = ObjectRowLabel(ActiveObjects(session)[size_t(i)], d.modelAssets);
      // Everything before "###" is left out of the row's id, so the row stays the same item when
      // its text changes, for example while the object is being renamed by typing.
      if (ImGui::Selectable((label + "###row").c_str(), i == selected)) selected = i;
      // No row can be picked up while a stroke is being drawn.
      if (!app.strokes->tools.strokeActive && ImGui::BeginDragDropSource()) {
        // Layer id first, then the object's index. Anything that accepts "qrlobject" depends on
        // this order and on the size of eight bytes.
        const int32_t payload[2] = {layerId, i};
        ImGui::SetDragDropPayload("qrlobject", payload, sizeof payload);
        ImGui::TextUnformatted(label.c_str());
        ImGui::TextUnformatted("Drop on another object to put it there,\nor on another object layer to move it.");
        ImGui::EndDragDropSource();
      }
      if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrlobject"); p && p->DataSize == 8) {
          int32_t ids[2];
          // The payload arrives as untyped bytes, so it is copied into an array, once its size is
          // known to be that of two int32.
          std::memcpy(ids, p->Data, sizeof ids);
          // An index from another layer would name the wrong object here, so a drop from elsewhere
          // does nothing in this list.
          if (ids[0] == layerId) {
            moveFrom = ids[1];
            moveTo = i;
          }
        }
        ImGui::EndDragDropTarget();
      }
      ImGui::PopID();
    }
    if (ActiveObjects(session).empty()) ImGui::TextDisabled("No objects yet: the T icon above adds text.");
  }
  // Dear ImGui wants EndChild even when BeginChild returned false, so it stands outside the if.
  ImGui::EndChild();
  // Dropping a row on itself is no move. Dropping object 0 on object 2 runs the command with
  // index=0 and to=2, and the false tells the caller that its indexes may no longer fit.
  if (moveFrom < 0 || moveTo < 0 || moveFrom == moveTo) return true;
  RunObjectCommand(app, "layer.object_move", moveFrom, {{"to", std::to_string(moveTo)}});
  return false;
}

// `o` holds the values from when the controls began, so a changed shape or fill shows or hides its
// dependent controls from the next drawing on.
void DrawShapeControls(App& app, Session& session, const LayerObject& o, float half) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Shape");
  for (int32_t k = 0; k < 3; ++k) {
    ImGui::SameLine();
    static const char* const kNames[] = {"Rectangle", "Ellipse", "Line"};
    // The shape is stored as the button's place in the row. Clicking the shape already chosen
    // makes no edit.
    if (ImGui::RadioButton(kNames[k], o.shape == k) && o.shape != k)
      Change(app, session, "Shape", "", [k](LayerObject& x) { x.shape = k; });
  }
  int size[2] = {o.width, o.height};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragInt2("Size", size, 0.25f, 1, 4096, "%d", ImGuiSliderFlags_AlwaysClamp))
    Change(app, session, "Shape size", "size", [size](LayerObject& x) {
      x.width = size[0];
      x.height = size[1];
    });
  // A line has no inside, so it gets no fill box. The SameLine is in here too, because "Smooth
  // edges" then begins the row.
  if (o.shape != LayerObject::Line) {
    bool filled = o.filled;
    if (ImGui::Checkbox("Filled", &filled))
      Change(app, session, "Shape fill", "", [filled](LayerObject& x) { x.filled = filled; });
    ImGui::SameLine();
  }
  bool smooth = o.smooth;
  if (ImGui::Checkbox("Smooth edges", &smooth))
    Change(app, session, "Shape edges", "", [smooth](LayerObject& x) { x.smooth = smooth; });
  // Thickness matters for a line and for an unfilled outline; a filled rectangle or ellipse has no
  // use for it.
  if (o.shape == LayerObject::Line || !o.filled) {
    int thick = o.thickness;
    ImGui::SetNextItemWidth(half);
    if (ImGui::SliderInt("Thickness", &thick, 1, 32, "%d px", ImGuiSliderFlags_AlwaysClamp))
      Change(app, session, "Shape thickness", "thick", [thick](LayerObject& x) { x.thickness = thick; });
  }
}

// The text box, the font and its size or scale, spacing, alignment and edges.
void DrawTextControls(App& app, Session& session, const LayerObject& o, float half) {
  LayersWindow& w = Window(app).layersWindow;
  const int32_t selected = app.strokes->edit.selectedObject;
  // The buffer is refilled when another object is selected, or when the text was changed from
  // elsewhere, as by an undo. The second case waits while the box is being typed in, so that
  // typing is not overwritten; `objectTextActive` is still the answer from the last drawing.
  if (w.objectTextIndex != selected || (!w.objectTextActive && o.text != w.objectTextBuffer)) {
    // One byte is kept for the closing zero. A longer text is cut in the box, but the object keeps
    // all of it until the box is edited.
    const size_t len = std::min(o.text.size(), sizeof w.objectTextBuffer - 1);
    std::memcpy(w.objectTextBuffer, o.text.data(), len);
    w.objectTextBuffer[len] = 0;
    w.objectTextIndex = selected;
  }
  if (ImGui::InputTextMultiline("##objtext", w.objectTextBuffer, sizeof w.objectTextBuffer,
                                ImVec2(-1, ImGui::GetFontSize() * 3.2f))) {
    const std::string text = w.objectTextBuffer;
    Change(app, session, "Edit text", "text", [text](LayerObject& x) { x.text = text; });
  }
  // Must come straight after the text box, because it asks about the last item drawn.
  w.objectTextActive = ImGui::IsItemActive();
  const bool pixelFont = o.pixelFont >= 0;
  const std::vector<PixelFont>& fonts = PixelFonts();
  // A font number beyond the list shows the last font: number 9 with five fonts gives the name at
  // index 4. With no pixel fonts at all, the system font's name is shown.
  const std::string preview =
      pixelFont && !fonts.empty() ? fonts[size_t(std::min<int32_t>(o.pixelFont, int32_t(fonts.size()) - 1))].name
                                  : o.fontName;
  ImGui::SetNextItemWidth(half);
  if (ImGui::BeginCombo("Font", preview.c_str())) {
    SeparatorWithText("Pixel fonts");
    for (int32_t f = 0; f < int32_t(fonts.size()); ++f) {
      ImGui::PushID(f);
      if (ImGui::Selectable(fonts[size_t(f)].name.c_str(), pixelFont && o.pixelFont == f))
        Change(app, session, "Text font", "font", [f](LayerObject& x) { x.pixelFont = f; });
      ImGui::PopID();
    }
    SeparatorWithText("Windows fonts");
    for (const std::string& family : SystemFontFamilies())
      if (ImGui::Selectable(family.c_str(), !pixelFont && o.fontName == family))
        Change(app, session, "Text font", "font", [family](LayerObject& x) {
          // Must be negative for the system font to count, since a number from 0 up selects a
          // pixel font whatever `fontName` says.
          x.pixelFont = -1;
          x.fontName = family;
        });
    ImGui::EndCombo();
  }
  // Pixel fonts grow by whole steps, 1 to 8 times, while system fonts have a height in pixels and
  // can be bold or italic. Each kind has its own field, so switching back finds the earlier size.
  if (pixelFont) {
    int scale = o.scale;
    ImGui::SetNextItemWidth(half);
    if (ImGui::SliderInt("Scale", &scale, 1, 8, "x %d", ImGuiSliderFlags_AlwaysClamp))
      Change(app, session, "Text scale", "scale", [scale](LayerObject& x) { x.scale = scale; });
  } else {
    int size = o.fontSize;
    ImGui::SetNextItemWidth(half);
    if (ImGui::SliderInt("Size", &size, 6, 128, "%d pixels", ImGuiSliderFlags_AlwaysClamp))
      Change(app, session, "Text size", "size", [size](LayerObject& x) { x.fontSize = size; });
    bool bold = o.bold, italic = o.italic;
    if (ImGui::Checkbox("Bold", &bold)) Change(app, session, "Text style", "", [bold](LayerObject& x) { x.bold = bold; });
    ImGui::SameLine();
    if (ImGui::Checkbox("Italic", &italic))
      Change(app, session, "Text style", "", [italic](LayerObject& x) { x.italic = italic; });
  }
  int spacing[2] = {o.letterSpacing, o.lineSpacing};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragInt2("Spacing", spacing, 0.1f, -4, 16, "%d", ImGuiSliderFlags_AlwaysClamp))
    Change(app, session, "Text spacing", "spacing", [spacing](LayerObject& x) {
      x.letterSpacing = spacing[0];
      x.lineSpacing = spacing[1];
    });
  TooltipIfHovered("Between letters, and between lines (pixels).");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Align");
  static const char* const kAlign[] = {"Left", "Centre", "Right"};
  for (int32_t a = 0; a < 3; ++a) {
    ImGui::SameLine();
    if (ImGui::RadioButton(kAlign[a], o.align == a) && o.align != a)
      Change(app, session, "Text alignment", "", [a](LayerObject& x) { x.align = a; });
  }
  // Read again and not taken from `o`, because the font list above may just have switched between
  // a pixel font and a system font, and only the latter has smooth edges.
  const LayerObject& now = ActiveObjects(session)[size_t(selected)];
  if (now.pixelFont < 0) {
    bool smooth = now.smooth;
    if (ImGui::Checkbox("Smooth edges", &smooth))
      Change(app, session, "Text edges", "", [smooth](LayerObject& x) { x.smooth = smooth; });
    TooltipIfHovered(session.Head().IsTrueColour()
                         ? "Edge pixels partly see-through, blending with what's beneath."
                         : "Edge pixels take the palette colour nearest the mix of the text colour and what's "
                           "beneath\n(worked out when the text is drawn: repaint what's beneath, and edit the text "
                           "to update it).");
  }
}

// The Transform header: stretch, flips, rotation, shear, bend, perspective.
void DrawTransformControls(App& app, Session& session, float half) {
  // A copy, so that the controls below compare with and start from one set of values even after
  // one of them has made an edit.
  const LayerObject t = ActiveObjects(session)[size_t(app.strokes->edit.selectedObject)];
  // The id is the part from "###" on, the same in both titles, so the header stays open when the
  // first change turns it into "(in use)".
  const char* title = TransformInUse(t) ? "Transform (in use)###xform" : "Transform###xform";
  if (!ImGui::CollapsingHeader(title)) return;
  int stretch[2] = {t.stretchX, t.stretchY};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragInt2("Stretch %", stretch, 1, 10, 800, "%d", ImGuiSliderFlags_AlwaysClamp))
    Change(app, session, "Stretch text", "stretch", [stretch](LayerObject& x) {
      x.stretchX = stretch[0];
      x.stretchY = stretch[1];
    });
  TooltipIfHovered("Across and down, percent (100 is as drawn).");
  bool flipX = t.flipX, flipY = t.flipY;
  if (ImGui::Checkbox("Flip across", &flipX))
    Change(app, session, "Flip text", "", [flipX](LayerObject& x) { x.flipX = flipX; });
  ImGui::SameLine();
  if (ImGui::Checkbox("Flip down", &flipY))
    Change(app, session, "Flip text", "", [flipY](LayerObject& x) { x.flipY = flipY; });
  // Rotation is kept in whole tenths of a degree: 455 is shown as 45.5.
  float degrees = t.rotation / 10.0f;
  ImGui::SetNextItemWidth(half);
  if (ImGui::SliderFloat("Rotate", &degrees, -180, 180, "%.1f deg", ImGuiSliderFlags_AlwaysClamp)) {
    // Rounded and not cut off, because a float seldom holds a tenth exactly: 0.7 times ten comes
    // out just under 7, and a plain cast would store 6.
    const int32_t tenths = int32_t(std::lround(double(degrees) * 10));
    Change(app, session, "Rotate text", "rotate", [tenths](LayerObject& x) { x.rotation = tenths; });
  }
  TooltipIfHovered("Clockwise, about the text's centre. Ctrl+click to type an angle.");
  ImGui::SameLine();
  bool clean = t.cleanRotation;
  if (ImGui::Checkbox("Clean", &clean))
    Change(app, session, "Rotation method", "", [clean](LayerObject& x) { x.cleanRotation = clean; });
  TooltipIfHovered(
      "The pixel-art way (as Image > Pixel art > Rotate (clean)): lines stay joined and no new colours "
      "appear.\nOff: plain nearest-pixel rotation.");
  int shear = t.shear;
  ImGui::SetNextItemWidth(half);
  if (ImGui::SliderInt("Shear %", &shear, -200, 200, "%d", ImGuiSliderFlags_AlwaysClamp))
    Change(app, session, "Shear text", "shear", [shear](LayerObject& x) { x.shear = shear; });
  int bend = t.bend;
  ImGui::SetNextItemWidth(half);
  if (ImGui::SliderInt("Bend", &bend, -64, 64, "%d px", ImGuiSliderFlags_AlwaysClamp))
    Change(app, session, "Bend text", "bend", [bend](LayerObject& x) { x.bend = bend; });
  ImGui::SameLine();
  bool down = t.bendDown;
  if (ImGui::Checkbox("down", &down))
    Change(app, session, "Bend text", "", [down](LayerObject& x) { x.bendDown = down; });
  int persp[2] = {t.tilt, t.turn};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragInt2("Perspective", persp, 0.25f, -60, 60, "%d", ImGuiSliderFlags_AlwaysClamp))
    Change(app, session, "Text perspective", "persp", [persp](LayerObject& x) {
      x.tilt = persp[0];
      x.turn = persp[1];
    });
  TooltipIfHovered("Tilt (away at the top) and turn (away on the right), degrees.");
  // Tests the copy made at the top, so the button follows a change from the next drawing on.
  ImGui::BeginDisabled(!TransformInUse(t));
  ui::CommandSmallButton(app, "Reset transforms",
                         "layer.object_reset_transforms index=" + std::to_string(app.strokes->edit.selectedObject));
  ImGui::EndDisabled();
}

// The colour: an RGB editor in true colour, a colour number otherwise, and
// the left drawing colour at a click.
void DrawColourControls(App& app, Session& session, float half) {
  const Document& d = *session.document;
  const LayerObject c = ActiveObjects(session)[size_t(app.strokes->edit.selectedObject)];
  ImGui::SetNextItemWidth(half);
  if (d.IsTrueColour()) {
    // Red is in the lowest byte, then green, then blue: 0xFF0080FF gives red 255, green 128 and
    // blue 0. The shifts bind before the &, so no brackets are needed.
    float rgb[3] = {(c.colourRgba & 0xFF) / 255.0f, (c.colourRgba >> 8 & 0xFF) / 255.0f,
                    (c.colourRgba >> 16 & 0xFF) / 255.0f};
    if (ImGui::ColorEdit3("Colour", rgb, ImGuiColorEditFlags_DisplayHex | ImGuiColorEditFlags_NoOptions)) {
      // Packs the bytes back in the same order. The top byte is always set to 255, so a colour
      // picked here is fully opaque.
      const uint32_t value = uint32_t(std::lround(rgb[0] * 255)) | uint32_t(std::lround(rgb[1] * 255)) << 8 |
                             uint32_t(std::lround(rgb[2] * 255)) << 16 | 0xFF000000u;
      Change(app, session, "Text colour", "colour", [value](LayerObject& x) { x.colourRgba = value; });
    }
  } else {
    int colour = c.colourIndex;
    // The last index is the palette's size less one, held at 0 or more so that an empty palette
    // still gives a valid range.
    if (ImGui::SliderInt("Colour", &colour, 0, std::max(0, d.PaletteSize() - 1), "colour %d",
                         ImGuiSliderFlags_AlwaysClamp))
      Change(app, session, "Text colour", "colour", [colour](LayerObject& x) { x.colourIndex = colour; });
  }
  ImGui::SameLine();
  const uint32_t left = app.strokes->tools.leftRgba;
  // The command always gets a colour number, raised to 0 if the left one is negative.
  cmd::ArgMap args{{"index", std::to_string(app.strokes->edit.selectedObject)},
                   {"colour", std::to_string(std::max(app.strokes->tools.leftColour, 0))}};
  // The exact RGB goes along only if the left colour's top byte, its alpha, is not zero.
  if (left >> 24) args["rgb"] = HexText(Rgb{uint8_t(left & 0xFF), uint8_t(left >> 8 & 0xFF), uint8_t(left >> 16 & 0xFF)});
  ui::CommandSmallButton(app, "Left colour", cmd::FormatLine("layer.object_colour", args));
  TooltipIfHovered("Use the left colour.");
}

}  // namespace

// Works downwards and stops as soon as the rest has nothing valid to show: no active layer, a
// layer that holds no objects, a list just changed, or no selection. The helpers that index the
// list rely on these tests having been made.
void layers_windows::DrawObjectsSection(App& app, Session& session) {
  Document& d = *session.document;
  const int32_t layerIndex = d.currentLayer;
  if (!d.ActiveLayer()) return;
  SeparatorWithText("Objects");
  DrawAddButtons(app);
  // An add may have made a new layer active: the rest waits for the next frame,
  // and shows only an object layer.
  if (d.currentLayer != layerIndex || !d.ActiveLayer() || d.ActiveLayer()->kind != LayerKind::Objects) return;
  // The order counts: the buttons and then the list are drawn even with nothing selected, and a
  // false from either skips the rest for this drawing, before the selected index is used on a
  // changed list.
  if (!DrawListButtons(app, session) || !DrawObjectList(app, session) || !HasSelected(app, session)) return;

  // A copy and not a reference, because an edit made by one control may change the object or its
  // list while later controls still read from `o`.
  const LayerObject o = ActiveObjects(session)[size_t(app.strokes->edit.selectedObject)];  // as it was when the controls began
  const float half = ImGui::GetContentRegionAvail().x * 0.5f;
  if (o.kind == LayerObject::Shape)
    DrawShapeControls(app, session, o, half);
  else if (o.kind == LayerObject::Text)
    DrawTextControls(app, session, o, half);
  else if (o.kind == LayerObject::Model)
    DrawModelObjectControls(app, session, o, half);

  int pos[2] = {o.x, o.y};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragInt2("Position", pos, 0.25f, -4096, 8192, "%d"))
    Change(app, session, "Move text", "pos", [pos](LayerObject& x) {
      x.x = pos[0];
      x.y = pos[1];
    });
  // Models have view, light and pose controls of their own and get neither the Transform header
  // nor the colour. The selection is tested again before each of the two, since both use it as an
  // index without a test.
  if (o.kind == LayerObject::Model || !HasSelected(app, session)) return;
  DrawTransformControls(app, session, half);
  if (HasSelected(app, session)) DrawColourControls(app, session, half);
}

}  // namespace qrl
