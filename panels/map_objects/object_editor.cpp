// The editor of one map object's fields (objects in the Map layers panel,
// templates in their list), and the template and object sections of the
// Properties window.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/map_objects/map_objects_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "app/content_kind.h"
#include "app/map_objects/map_object_steps.h"
#include "app/map_objects/map_object_tool.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "mapobjects/property_editing.h"
#include "panels/action_items.h"
#include "panels/property_editors.h"
#include "panels/shell/window_parts.h"

namespace qrl {

namespace {

// A text field over a std::string cut at `capacity` bytes; true when typed in.
bool ObjectTextField(const char* id, const char* hint, std::string& value, size_t capacity, bool multiline = false,
                     ImVec2 size = {}) {
  // The buffer has one zero byte more than the capacity, so it stays terminated even when the
  // value fills it. A value of 300 bytes with a capacity of 255 shows its first 255, and is itself
  // cut only once something is typed.
  std::vector<char> buffer(capacity + 1, 0);
  std::memcpy(buffer.data(), value.data(), std::min(value.size(), capacity));
  const bool typed = multiline ? ImGui::InputTextMultiline(id, buffer.data(), buffer.size(), size)
                               : ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size());
  if (typed) value = buffer.data();
  return typed;
}

bool ObjectColourEdit(const char* id, uint8_t& r, uint8_t& g, uint8_t& b) {
  float c[3] = {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
  if (!ImGui::ColorEdit3(id, c, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha)) return false;
  r = uint8_t(std::clamp(c[0], 0.0f, 1.0f) * 255.0f + 0.5f);
  g = uint8_t(std::clamp(c[1], 0.0f, 1.0f) * 255.0f + 0.5f);
  b = uint8_t(std::clamp(c[2], 0.0f, 1.0f) * 255.0f + 0.5f);
  return true;
}

}  // namespace

// Builds the command line for one property's change and runs nothing. The caller names the owner
// in args; the property's path is added as name. A change with an empty now is a removal. A new
// property sends its type but no value, an existing one its value, except one of class kind, which
// sends its name alone.
std::string OwnerPropertyLine(const char* command, cmd::ArgMap args, const PropertyChange& change) {
  args["name"] = change.path;
  if (!change.now) {
    args["remove"] = "true";
  } else {
    if (change.added) args["type"] = PropertyTypeWord(*change.now);
    if (!change.added && change.now->kind != PropertyKind::Class) args["value"] = change.now->value;
  }
  return cmd::FormatLine(command, args);
}

std::string TemplatePropertyLine(const std::string& id, const PropertyChange& change) {
  return OwnerPropertyLine("map.template_property", {{"template", id}}, change);
}

// Edits o in place and returns true if a field changed, so callers pass a copy, compare it with
// the stored object and send the difference as a command. placeEditable is true for an object and
// false for a template: it picks the place or the shape field, and the command of the brush's
// button.
bool DrawMapObjectFields(App& app, MapObject& o, bool placeEditable, const std::string& prefix) {
  // The object's and the template's editors can be in one window with the same field labels; the
  // prefix ("o" or "t") keeps their ImGui ids apart.
  ImGui::PushID(prefix.c_str());
  bool changed = false;
  const float s = app.shell.dpiScale;
  // Read before the shape choice below can change o.kind: in the frame a new shape is chosen, the
  // tile and text fields still follow the old one.
  const bool tile = o.kind == MapObject::kTile, text = o.kind == MapObject::kText;
  ImGui::SetNextItemWidth(-FLT_MIN);
  changed |= ObjectTextField("##oname", "Name", o.name, 255);
  ImGui::SetNextItemWidth(-FLT_MIN);
  changed |= ObjectTextField("##ocls", "Class (what kind of thing: Enemy, Door...)", o.className, 255);
  TooltipIfHovered("Its class (Tiled's \"type\"): what kind of thing it is to the game.");
  if (placeEditable) {
    float place[2] = {float(o.x), float(o.y)};
    if (ImGui::DragFloat2("##opos", place, 1.0f, -10000000.0f, 10000000.0f, "%.0f")) {
      o.x = place[0];
      o.y = place[1];
      changed = true;
    }
    TooltipIfHovered(tile ? "Its place: the bottom-left corner, in the layer's pixels."
                          : "Its place: the top-left corner (a point: itself), in the layer's pixels.");
  } else {
    static const char* kinds[] = {"Rectangle", "Ellipse", "Point", "Polygon", "Polyline", "Tile", "Text"};
    // The index is the kind's own number, so the names must stay in the order of MapObject's
    // kinds. The limit of 6 keeps a higher number within the seven names.
    int kind = std::min<int>(o.kind, 6);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::Combo("##oshape", &kind, kinds, 7)) {
      ChooseObjectKind(o, uint8_t(kind));
      changed = true;
    }
  }
  if (ObjectHasSizeCorner(o)) {
    float size[2] = {float(o.w), float(o.h)};
    if (ImGui::DragFloat2("##osize", size, 1.0f, 0.0f, 1000000.0f, "%.0f")) {
      // The field's limits hold for dragging, but a number typed in after Ctrl+click can go past
      // them: -5 becomes 0 here.
      o.w = std::max(size[0], 0.0f);
      o.h = std::max(size[1], 0.0f);
      changed = true;
    }
    TooltipIfHovered("Its width and height, in pixels.");
  }
  if (o.kind != MapObject::kPoint) {
    float turn = float(o.rotation);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::SliderFloat("##orot", &turn, -360.0f, 360.0f, "Turned %.1f degrees")) {
      o.rotation = turn;
      changed = true;
    }
    TooltipIfHovered("Turned clockwise about its place (as Tiled turns them).");
  }
  changed |= ImGui::Checkbox("Shown##ovis", &o.visible);
  if (tile) {
    ImGui::SameLine();
    changed |= ImGui::Checkbox("Mirrored##ofx", &o.flipX);
    ImGui::SameLine();
    changed |= ImGui::Checkbox("Upside down##ofy", &o.flipY);
    int number = o.tile;
    ImGui::SetNextItemWidth(120 * s);
    if (ImGui::InputInt("Tile##otile", &number, 1, 100)) {
      o.tile = number < 0 ? -1 : number;
      changed = true;
    }
    ImGui::SameLine();
    // An object's or a template's tile, by its own command.
    const TileBrush& brush = app.strokes->edit.tileBrush;
    // Only the brush's first cell counts, and it can't be read when the brush has no cells, so
    // that is tested first.
    const bool picked = !brush.cells.empty() && brush.cells[0].tile != -1;
    const std::string id = std::to_string(uint32_t(o.id)), tileNumber = picked ? std::to_string(brush.cells[0].tile) : "";
    ImGui::BeginDisabled(!picked);
    // The button runs its line itself and leaves changed alone: o still has the tile from before,
    // and sending it as an edit would put that tile back.
    ui::CommandSmallButton(app, "The brush's",
                           placeEditable ? cmd::FormatLine("map.object", {{"id", id}, {"tile", tileNumber}})
                                         : cmd::FormatLine("map.template_set", {{"template", id}, {"tile", tileNumber}}));
    ImGui::EndDisabled();
    TooltipIfHovered("Use the tile in the brush (the Tiles panel's choice).");
  }
  if (text) {
    changed |= ObjectTextField("##otext", nullptr, o.text, 255, true,
                               ImVec2(-FLT_MIN, ImGui::GetFontSize() * 3.5f));
    int size = o.textSize;
    ImGui::SetNextItemWidth(100 * s);
    if (ImGui::InputInt("Size##otsz", &size, 1, 100)) {
      o.textSize = std::clamp(size, 4, 512);
      changed = true;
    }
    ImGui::SameLine();
    changed |= ObjectColourEdit("##otcol", o.colourR, o.colourG, o.colourB);
    ImGui::SameLine();
    changed |= ImGui::Checkbox("Wrap##otw", &o.wrap);
    static const char* across[] = {"Left", "Centre", "Right"};
    static const char* down[] = {"Top", "Middle", "Bottom"};
    // Clamped so that a stored number outside 0 to 2 can't index past the three names.
    int h = std::clamp(o.alignH, 0, 2), v = std::clamp(o.alignV, 0, 2);
    ImGui::SetNextItemWidth(90 * s);
    if (ImGui::Combo("##otha", &h, across, 3)) {
      o.alignH = h;
      changed = true;
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90 * s);
    if (ImGui::Combo("##otva", &v, down, 3)) {
      o.alignV = v;
      changed = true;
    }
    ImGui::SameLine();
    changed |= ImGui::Checkbox("Bold##otb", &o.bold);
  }
  // Done only after an edit, so that drawing the fields alone never alters the copy.
  if (changed) KeepObjectFieldsInRange(o);
  ImGui::PopID();
  return changed;
}

// Draws the current template's section, then the chosen object's. Both give a copy of the
// properties to DrawPropertyListLines, which leaves an edit's command line in ran; running that
// line is what changes the stored list.
void DrawTemplateProperties(App& app, Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return;
  CanvasHead& d = session.Head();
  PropertyEditorContext c{&app.pictureExtras->properties, &session.map->layers, true, app.shell.mainWindow, app.shell.dpiScale};
  if (const MapObject* templ = FindTemplate(session, app.mapObjects->objectTool.currentTemplate)) {
    // ImGui takes the id from ### onwards, so the section stays open or closed when the template
    // is renamed or another one is chosen.
    const std::string header = "Template: " + TemplateDisplayName(*templ) + "###tplprops";
    if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      std::vector<Property> working = templ->properties;
      std::string ran;
      if (DrawPropertyListLines("template", working, d.propertyTypes, c,
                                [id = std::to_string(templ->id)](const PropertyChange& change) {
                                  return TemplatePropertyLine(id, change);
                                },
                                ran) &&
          !ran.empty()) {
        // An edit that doesn't go on from the frame before is a step of its
        // own; a number dragged or a text typed joins the step it began.
        if (!PropertyEditGoesOn()) session.undo.EndMerging();
        // The command may change the template list, so templ isn't read after this, and the object
        // below is looked up afresh.
        app.RunCommandLine(ran);
      }
      ImGui::TextDisabled("Every copy has these, unless it has its own value.");
    }
  }
  int32_t layer = -1;
  MapObject* chosen = nullptr;
  if (session.chosenObject != 0) {
    // The search takes in the map's layers, not just the active one, so the object needn't be on
    // the layer being worked on. An id that is no longer found is reset to 0.
    if (const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, session.chosenObject)) {
      layer = place->layer;
      chosen = &session.map->layers[size_t(layer)].ObjectPart()->objects[place->index];
    } else {
      session.chosenObject = 0;
    }
  }
  // The header ends in ###objprops with or without an object, so its open state outlasts a change
  // of choice. Object 5 named Door reads "Object 5: Door".
  std::string header = "Object###objprops";
  if (chosen) {
    header = "Object " + std::to_string(chosen->id);
    if (!chosen->name.empty()) header += ": " + chosen->name;
    header += "###objprops";
  }
  if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
  if (!chosen) {
    ImGui::TextDisabled("Choose an object on an object layer.");
    return;
  }
  std::vector<Property> list = chosen->properties;
  std::string ran;
  if (DrawPropertyListLines("object", list, d.propertyTypes, c,
                            [id = std::to_string(chosen->id)](const PropertyChange& change) {
                              return OwnerPropertyLine("map.object_property", {{"id", id}}, change);
                            },
                            ran) &&
      !ran.empty()) {
    if (!PropertyEditGoesOn()) session.undo.EndMerging();
    app.RunCommandLine(ran);
  }
}

}  // namespace qrl
