// The Map layers panel's section for an object layer: its colour, snapping,
// what a click makes, the list of its objects, the chosen object's editor and
// actions, and the templates list.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "panels/map_objects/map_object_windows.h"
#include "app/map_objects/map_object_steps.h"
#include "app/map_objects/map_object_tool.h"
#include "app/map_objects/object_templates.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

struct ObjectModeChoice {
  const char* label;
  const char* tooltip;
};

// An entry's place in this table is its mode number, and the loop in DrawObjectLayerSection counts
// to 9, the table's length. A new mode needs both changed, in the order ObjectTool numbers them.
constexpr ObjectModeChoice kObjectModes[] = {
    {"Choose",
     "Click an object to choose it; drag it to move it, its corner to size it, the circle above it to turn it (Shift: "
     "by 15\ndegrees). A polygon's points: drag one to move it, double-click a side for a new one, Alt+click one to "
     "take it away.\nDelete removes the object, the arrow keys nudge it (Shift: 10 pixels)."},
    {"Rectangle", "Drag out a rectangle (a click: one cell's size)."},
    {"Ellipse", "Drag out an ellipse (a click: one cell's size)."},
    {"Point", "Click to place a point."},
    {"Polygon", "Click each corner; double-click, Enter or right-click finishes (Escape drops it)."},
    {"Polyline", "Click each point of a path; double-click, Enter or right-click finishes (Escape drops it)."},
    {"Tile", "Click to place the tile in the brush (pick one in the Tiles panel) as an object: anywhere, any size."},
    {"Text", "Click (or drag a box) to place text; type its words in the panel."},
    {"Template", "Click to place a copy of the template chosen below (Templates)."},
};

// Writes the colour straight into the layer instead of running a command, so the caller has to
// mark the document changed when this returns true.
bool ObjectColourEditForLayer(ObjectLayerPart& part) {
  float c[3] = {float(part.colour.r) / 255.0f, float(part.colour.g) / 255.0f, float(part.colour.b) / 255.0f};
  if (!ImGui::ColorEdit3("Colour##objcol", c, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha))
    return false;
  part.colour = Rgb{uint8_t(std::clamp(c[0], 0.0f, 1.0f) * 255.0f + 0.5f),
                    uint8_t(std::clamp(c[1], 0.0f, 1.0f) * 255.0f + 0.5f),
                    uint8_t(std::clamp(c[2], 0.0f, 1.0f) * 255.0f + 0.5f)};
  return true;
}

// Runs an edit's line from the fields (each keystroke or drag of one): only a
// refusal goes to the status line, not the id or count a change answers.
void RunFieldsLine(App& app, const std::string& command, const cmd::ArgMap& args) {
  const cmd::Result result = app.commands.registry.RunLine(cmd::FormatLine(command, args));
  if (!result.ok) app.SetStatus(result.message);
}

}  // namespace

// Draws the active object layer's section and ends with the templates. The chosen object's fields
// are edited on a copy and sent as a command line, which gives them their undo step and lets a
// macro record them. After a command that resets, cuts loose or deletes the object it returns at
// once, leaving the rest of the section to the next frame.
void DrawObjectLayerSection(App& app, Session& session) {
  const int32_t layer = ActiveObjectLayer(session);
  if (layer < 0) return;
  ObjectLayerPart& part = *session.map->layers[size_t(layer)].ObjectPart();

  // 1-3: colour, snapping, the click's mode.
  if (ObjectColourEditForLayer(part)) session.Head().changed = true;
  TooltipIfHovered("The colour its objects are drawn in (Tiled's object layer colour).");
  SameLineIfFits(CheckboxWidth("Snap to the cells"));
  ImGui::Checkbox("Snap to the cells", &app.mapObjects->objectTool.snap);
  TooltipIfHovered(
      "New and moved objects line up with the cells (half cells on isometric and hex maps). Ctrl does the opposite "
      "while held.");
  ImGui::TextUnformatted("Clicking on the map:");
  for (int32_t m = 0; m < 9; ++m) {
    if (m > 0) SameLineIfFits(CheckboxWidth(kObjectModes[m].label));
    // The mode is set through SetObjectToolMode and not assigned, because a change of mode also
    // drops the points of an unfinished polygon.
    if (ImGui::RadioButton(kObjectModes[m].label, app.mapObjects->objectTool.mode == m)) SetObjectToolMode(*app.mapObjects, m);
    TooltipIfHovered(kObjectModes[m].tooltip);
  }

  // 4-5: the objects, the top-drawn first.
  SeparatorWithText("Objects");
  std::vector<MapObject>& objects = part.objects;
  if (objects.empty()) {
    ImGui::TextWrapped("None yet: choose what to make above and click on the map.");
  } else {
    const float row = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    // Up to 8 rows are shown and longer lists scroll: with rows of 17 pixels, 3 objects take 57
    // pixels and 20 objects take 142.
    const float height = float(std::min<size_t>(objects.size(), 8)) * row + 6;
    if (ImGui::BeginListBox("##objlist", ImVec2(-FLT_MIN, height))) {
      int32_t clicked = 0;
      // The last object in the list is drawn on top, so the rows run backwards. Testing i before
      // lowering it lets the unsigned index go 2, 1, 0 for three objects and then stop.
      for (size_t i = objects.size(); i-- > 0;) {
        const MapObject& o = objects[i];
        char label[200];
        std::snprintf(label, sizeof label, "%s%s %s%s%s", o.visible ? "" : "(hidden) ", MapObjectKindLabel(o.kind),
                      o.name.c_str(), o.className.empty() ? "" : " : ", o.className.c_str());
        std::string text = label;
        // The text is cut before the id is added, so two long names with the same beginning still
        // get different ids, such as ##o5 and ##o6.
        if (text.size() > 159) text.resize(159);
        text += "##o" + std::to_string(uint32_t(o.id));
        if (ImGui::Selectable(text.c_str(), o.id == session.chosenObject)) clicked = o.id;
      }
      ImGui::EndListBox();
      if (clicked != 0) session.chosenObject = clicked;
    }
  }

  // 6: the chosen object's editor.
  if (session.chosenObject != 0) {
    // The object may be on another layer: it then stays chosen but isn't edited here. place->index
    // counts within the object's own layer, so it may index objects only once the layers are known
    // to match.
    const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, session.chosenObject);
    if (!place) {
      session.chosenObject = 0;
    } else if (place->layer == layer) {
      SeparatorWithText("This object");
      // The fields change this copy, and the stored object stays as it was, so that the two can be
      // compared below.
      MapObject working = objects[place->index];
      const bool changed = DrawMapObjectFields(app, working, true, "o");
      if (working.kind == MapObject::kPolygon || working.kind == MapObject::kPolyline)
        ImGui::TextWrapped("%d points: drag them on the map to move them.", int(working.points.size()));
      ImGui::TextWrapped("Id %u. Its properties: the Properties window.", uint32_t(working.id));
      if (working.templateId != 0) {
        const MapObject* templ = FindTemplate(session, working.templateId);
        ImGui::TextWrapped("A copy of the template %s; its own: %s.",
                           templ ? TemplateDisplayName(*templ).c_str() : "(gone)",
                           ObjectOwnedText(working).c_str());
        const std::string id = std::to_string(working.id);
        // working, objects and place were taken before the command ran, so nothing below may go on
        // with them.
        if (ui::CommandSmallButton(app, "As the template##oreset", "map.object_reset id=" + id)) return;
        TooltipIfHovered("Drop what this copy changed: it's as the template is again (its place kept).");
        SameLineIfFits(ButtonWidth("Cut loose##odetach"));
        if (ui::CommandSmallButton(app, "Cut loose##odetach", "map.object_detach id=" + id)) return;
        TooltipIfHovered("An ordinary object with what it has now: changing the template no longer changes it.");
      }
      // Sends the fields that differ: a letter typed into the name of object 5 gives a map.object
      // line with id=5 and the new name. This has to come before the buttons below, since Delete
      // takes away the object that place->index points to.
      if (changed) RunFieldsLine(app, "map.object", MapObjectChangeArgs(objects[place->index], working));
      if (ui::CommandSmallButton(app, "Delete##odel", "map.object_delete id=" + std::to_string(working.id))) return;
      SameLineIfFits(ButtonWidth("Duplicate##odup"));
      // This button and the next don't return: from here on only the copy is read, so it doesn't
      // matter that the command changes the list.
      ui::CommandSmallButton(app, "Duplicate##odup", "map.object_duplicate id=" + std::to_string(working.id));
      SameLineIfFits(ButtonWidth("To the top##otop"));
      ui::CommandSmallButton(app, "To the top##otop", "map.object_top id=" + std::to_string(working.id));
      TooltipIfHovered("Drawn last, over the others (and first in the list).");
      // A copy of a template isn't offered this; cut loose, it has templateId 0 and is.
      if (working.templateId == 0) {
        // On the same row when it fits there, else on a row of its own.
        SameLineIfFits(ButtonWidth("Make a template of it##omkt"));
        // The command answers with the template's number alone, for
        // clients; the status line says it in words.
        cmd::Result made;
        if (ui::CommandSmallButton(app, "Make a template of it##omkt",
                                   cmd::FormatLine("map.template_make", {{"object", std::to_string(working.id)}}),
                                   &made))
          app.SetStatus("Made template " + made.message + " of this object; place copies with the Template tool mode.");
        TooltipIfHovered(
            "Keep this object as a template: place copies of it anywhere (the Template choice above); changing "
            "the\ntemplate changes every copy, except what a copy has changed itself. It becomes the first copy.");
      }
    }
  }

  // 8: the templates.
  DrawTemplatesList(app, session);
}

// Draws the list of templates and, under it, the editor of the current one. The choice is kept in
// objectTool.currentTemplate, which the Properties window's template section reads too.
void DrawTemplatesList(App& app, Session& session) {
  SeparatorWithText("Templates");
  if (session.Head().templates.empty()) {
    ImGui::TextWrapped("None yet: choose an object and \"Make a template of it\".");
    return;
  }
  for (const MapObject& t : session.Head().templates) {
    const int32_t copies = TemplateCopyCount(session, t.id);
    std::string label = TemplateDisplayName(t) + " (" + MapObjectKindLabel(t.kind);
    if (!t.className.empty()) label += ", " + t.className;
    // What follows ## isn't shown: an ellipse template with id 3 and one copy reads "Template 3
    // (Ellipse), 1 copy". The id keeps templates with the same words apart.
    label += "), " + std::to_string(copies) + (copies == 1 ? " copy" : " copies") + "##tpl" + std::to_string(t.id);
    if (ImGui::Selectable(label.c_str(), t.id == app.mapObjects->objectTool.currentTemplate)) {
      app.mapObjects->objectTool.currentTemplate = t.id;
      // The tool changes mode along with the choice, so the next click on the map places a copy.
      SetObjectToolMode(*app.mapObjects, ObjectTool::kTemplate);
    }
  }
  TooltipIfHovered("Choose one to place copies of it (click on the map) and to change it below.");
  const MapObject* templ = FindTemplate(session, app.mapObjects->objectTool.currentTemplate);
  if (!templ) return;
  ImGui::TextWrapped("The template (changing it changes every copy, except what a copy changed itself):");
  MapObject working = *templ;
  // A template has no place on the map, so false gives it the shape choice instead.
  if (DrawMapObjectFields(app, working, false, "t")) {
    cmd::ArgMap args = MapObjectChangeArgs(*templ, working);
    // MapObjectChangeArgs names its object as id, but map.template_set takes it as template: id=3
    // name=Chest becomes template=3 name=Chest.
    args.erase("id");
    args["template"] = std::to_string(uint32_t(working.id));
    RunFieldsLine(app, "map.template_set", args);
  }
  // The number comes from the copy, because the command above may have changed the list templ
  // points into.
  ui::CommandSmallButton(app, "Delete the template", "map.template_delete template=" + std::to_string(working.id));
  TooltipIfHovered("Its copies stay, as ordinary objects with what they have now.");
  ImGui::TextDisabled("Its properties: the Properties window.");
}

}  // namespace qrl
