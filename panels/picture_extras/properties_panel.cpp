// The Properties window, the Property types window and the shared editors of
// custom properties.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "mapobjects/property_editing.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"
#include "app/picture_extras/properties_panel.h"
#include "panels/property_editors.h"
#include "panels/picture_extras/picture_extras_windows.h"
#include "panels/shell/window_parts.h"

namespace qrl {
namespace {

// Passed through "%s" so that a percent sign in the text isn't read as a format.
void Disabled(const char* text) { ImGui::TextDisabled("%s", text); }

// A separator with a text over it.
void SeparatorText(const char* text) {
  ImGui::Spacing();
  ImGui::TextUnformatted(text);
  ImGui::Separator();
}

// True while the edit goes on in an item that was already active the frame
// before: a field being typed in or a number being dragged. Such edits of a
// list join one undo step; a click on a box or a button is a step of its own.
bool EditGoesOn() {
  // Must be asked in the frame of the edit, after its item is drawn. A checkbox reports its change
  // on release, when the active id is already cleared, so a tick gives false; a text field keeps
  // its id from frame to frame and gives true.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.ActiveId != 0 && g.ActiveId == g.ActiveIdPreviousFrame;
}

// A text field over a std::string cut at `capacity` bytes; true when typed in.
bool TextField(const char* id, std::string& value, size_t capacity, bool multiline = false, ImVec2 size = {}) {
  // One byte more than the capacity, zeroed, so the text is ended even when the value fills it. A
  // longer value is shown cut, but it's written back only when something is typed, so looking at
  // it doesn't shorten it.
  std::vector<char> buffer(capacity + 1, 0);
  std::memcpy(buffer.data(), value.data(), std::min(value.size(), capacity));
  const bool typed = multiline ? ImGui::InputTextMultiline(id, buffer.data(), buffer.size(), size)
                               : ImGui::InputText(id, buffer.data(), buffer.size());
  if (typed) value = buffer.data();
  return typed;
}

// Id 12 named "door" with class "Exit" reads "12: door (Exit)". An object without a name shows its
// shape's name instead.
std::string ObjectLabel(const MapObject& o, bool withClass) {
  std::string text = std::to_string(o.id) + ": " + (o.name.empty() ? ObjectShapeName(o.kind) : o.name);
  if (withClass && !o.className.empty()) text += " (" + o.className + ")";
  return text;
}

// The value is the object's id as text. "0", an empty text and anything else atoi reads as 0 mean
// no object.
bool DrawObjectValue(Property& property, PropertyEditorContext& c) {
  const int32_t id = std::atoi(property.value.c_str());
  std::string shown = id == 0 ? "None" : "Object " + std::to_string(id);
  bool found = false;
  // The first object with the id wins. Without layers to search, a nonzero id is shown as not on
  // this map, but the value is left as it is.
  if (id != 0 && c.hasCanvas && c.mapLayers)
    for (const MapLayerInfo& layer : *c.mapLayers)
      for (const MapObject& o : MapLayerObjects(layer))
        if (!found && o.id == id) {
          shown = ObjectLabel(o, false);
          found = true;
        }
  if (id != 0 && !found) shown += " (not on this map)";
  bool changed = false;
  const float go = ImGui::CalcTextSize("Go").x + ImGui::GetStyle().FramePadding.x * 2;
  // Leaves room for the Go button on the same line, with a floor of 20 pixels for a very narrow
  // window.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - go - ImGui::GetStyle().ItemSpacing.x, 20.0f));
  if (ImGui::BeginCombo("##object", shown.c_str())) {
    if (ImGui::Selectable("None", id == 0)) {
      property.value = "0";
      changed = true;
    }
    if (c.mapLayers)
      for (const MapLayerInfo& layer : *c.mapLayers)
        for (const MapObject& o : MapLayerObjects(layer)) {
          ImGui::PushID(o.id);
          if (ImGui::Selectable(ObjectLabel(o, true).c_str(), o.id == id)) {
            property.value = std::to_string(o.id);
            changed = true;
          }
          ImGui::PopID();
        }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // An id that isn't on the map doesn't disable the button; just 0 or a missing canvas does. A
  // click merely notes the id in `goTo`: DrawPropertiesWindow runs the command after its panel is
  // closed, so the canvas isn't changed while its lists are being walked.
  ImGui::BeginDisabled(!c.hasCanvas || id == 0);
  // The Properties window runs the line once it is drawn.
  if (ui::CommandButtonLater("Go", c.popup ? "map.object_go id=" + std::to_string(id) : std::string()))
    c.popup->goTo = id;
  ImGui::EndDisabled();
  TooltipIfHovered("Choose that object (its layer becomes the active one) and bring it into view.");
  return changed;
}

// The layers an object property of the canvas picks its object from: the
// kind's (a map's), else none.
const std::vector<MapLayerInfo>* ObjectLayers(const Session& session) {
  const auto own = PanelsOf(session.Kind()).properties.objectLayers;
  return own ? own(session) : nullptr;
}

}  // namespace

// For editors outside this file that decide on undo steps the same way.
bool PropertyEditGoesOn() { return EditGoesOn(); }
void PropertySeparatorText(const char* text) { SeparatorText(text); }

// Draws the editor for one value, writes an edit straight into `property` and returns true in the
// frame it changed. The id comes from the name, so a caller with several lists or rows pushes an
// id of its own around it, as DrawList does with the row's index.
bool DrawPropertyValue(Property& property, const PropertyTypes& types, int32_t depth, PropertyEditorContext& c) {
  ImGui::PushID(property.name.c_str());
  bool changed = false;
  // A kind beyond the known range is edited as plain text. Just the local copy is replaced; the
  // property keeps its own kind.
  const PropertyKind kind = uint8_t(property.kind) > 8 ? PropertyKind::String : property.kind;
  // These three lay out their own width: a class is a tree, and the other two share the line with
  // a button.
  if (kind != PropertyKind::Class && kind != PropertyKind::File && kind != PropertyKind::Object)
    ImGui::SetNextItemWidth(-FLT_MIN);
  // The cases leave by break and not by return, so that the PopID after the switch is reached; a
  // missed pop would change the ids of what is drawn next.
  switch (kind) {
    case PropertyKind::Bool: {
      // Just the exact text "true" is ticked. Other text shows as off and stays as it is until the
      // box is clicked.
      bool on = property.value == "true";
      if (ImGui::Checkbox("##v", &on)) {
        property.value = on ? "true" : "false";
        changed = true;
      }
      break;
    }
    case PropertyKind::Int: {
      char* end = nullptr;
      long long v = std::strtoll(property.value.c_str(), &end, 10);
      // The whole text has to be a number: "12" gives 12, while "12px" and an empty text give 0.
      // Values out of range are held at the ends, so 3000000000 shows as 2147483647. The stored
      // text changes only with an edit.
      int value = end && *end == 0 && !property.value.empty() ? int(std::clamp<long long>(v, INT32_MIN, INT32_MAX)) : 0;
      // Equal bounds of 0 mean no limits to ImGui. At a speed of 0.25 it takes four pixels of
      // dragging to move by one.
      if (ImGui::DragInt("##v", &value, 0.25f, 0, 0, "%d")) {
        property.value = std::to_string(value);
        changed = true;
      }
      break;
    }
    case PropertyKind::Float: {
      char* end = nullptr;
      double v = std::strtod(property.value.c_str(), &end);
      // As for whole numbers, a text with anything left over after the number counts as 0.
      if (!(end && *end == 0 && !property.value.empty())) v = 0;
      if (ImGui::DragScalar("##v", ImGuiDataType_Double, &v, 0.01f, nullptr, nullptr, "%g")) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", v);
        // ParsePropertyValue settles the stored text, and its answer, not the drag's, says whether
        // the value changed.
        changed = ParsePropertyValue(property, text, types);
      }
      break;
    }
    case PropertyKind::Color: {
      // The channels are kept alpha first but ImGui wants alpha last, so they're turned round here
      // and back again below: {1, 0.5, 0.25, 0} is edited as {0.5, 0.25, 0, 1}.
      const std::array<float, 4> argb = ColourValueChannels(property.value);
      float rgba[4] = {argb[1], argb[2], argb[3], argb[0]};
      if (ImGui::ColorEdit4("##v", rgba, ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_DisplayHex))
        changed = ParsePropertyValue(property, ColourValueText({rgba[3], rgba[0], rgba[1], rgba[2]}), types);
      break;
    }
    case PropertyKind::File: {
      const float button = ImGui::GetFrameHeight();
      // The button is a square of the frame's height, and the field takes the rest of the line.
      ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x, 20.0f));
      changed = TextField("##v", property.value, 511);
      ImGui::SameLine();
      // Fills the field: the change is the list's line, as a path typed in.
      if (ui::ViewButton("...", ImVec2(button, button))) {
        std::string path;
        // When the dialog gives no file, the value stays as it was.
        if (OpenFileDialog(c.owner, "Choose a file", {{"All files", "*.*"}}, path)) {
          property.value = path;
          changed = true;
        }
      }
      break;
    }
    case PropertyKind::Enum: {
      // Enums are looked up by name each frame, so one that was removed or renamed ends up here as
      // null. The value is then shown as text that can't be edited, which keeps it.
      const PropertyEnum* e = types.FindEnum(property.typeName);
      if (!e) {
        ImGui::TextDisabled("%s (no such enum)", property.value.c_str());
      } else if (e->flags) {
        if (e->values.empty()) Disabled("(no values: Types...)");
        // Bit i stands for the value at index i. With the first value ticked, ticking the third
        // turns 1 into 1 | 4 = 5, and the bits are written back as text.
        uint32_t bits = e->FlagsFromText(property.value);
        // The bits are a uint32_t, and a shift by 32 or more would be undefined, so values past
        // the 32nd get no box.
        const size_t n = std::min<size_t>(e->values.size(), 32);
        for (size_t i = 0; i < n; ++i) {
          // An estimate of the box with its label. SameLine comes first so that the room measured
          // is what's left on the current line; if the label doesn't fit, NewLine moves it down.
          const float need = ImGui::GetFrameHeight() * 1.5f + ImGui::CalcTextSize(e->values[i].c_str()).x;
          if (i > 0) {
            ImGui::SameLine();
            if (ImGui::GetContentRegionAvail().x < need) ImGui::NewLine();
          }
          bool on = (bits >> i) & 1u;
          ImGui::PushID(int(i));
          if (ImGui::Checkbox(e->values[i].c_str(), &on)) {
            bits = on ? bits | (1u << i) : bits & ~(1u << i);
            property.value = e->FlagsToText(bits);
            changed = true;
          }
          ImGui::PopID();
        }
      } else if (ImGui::BeginCombo("##v", property.value.c_str())) {
        for (size_t i = 0; i < e->values.size(); ++i) {
          ImGui::PushID(int(i));
          // Matched by text and not by index. A value the enum doesn't have still shows in the
          // closed combo, with no entry marked, until another is chosen.
          if (ImGui::Selectable(e->values[i].c_str(), e->values[i] == property.value)) {
            property.value = e->values[i];
            changed = true;
          }
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case PropertyKind::Class: {
      // DrawList starts at depth 0, so classes open at depths 0 to 6 and the seventh level down
      // shows dots. This also ends the descent into members nested very deeply.
      if (depth >= 7) {
        Disabled("...");
        break;
      }
      const std::string label = property.typeName.empty() ? "(class)" : property.typeName;
      if (ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        for (size_t i = 0; i < property.members.size(); ++i) {
          Property& m = property.members[i];
          ImGui::PushID(int(i));
          if (m.kind == PropertyKind::Class) {
            ImGui::TextUnformatted(m.name.c_str());
            // The call stands to the right of |=, so it runs even when an earlier member has
            // changed; with a short-circuiting || the members after the changed one would vanish
            // for a frame.
            changed |= DrawPropertyValue(m, types, depth + 1, c);
          } else {
            const float start = ImGui::GetCursorPosX();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(m.name.c_str());
            // Starts the editors at a common column, 90 scaled pixels from where the names begin,
            // so those of one class line up.
            ImGui::SameLine(std::max(start + 90 * c.scale, ImGui::GetCursorPosX()));
            changed |= DrawPropertyValue(m, types, depth + 1, c);
          }
          ImGui::PopID();
        }
        ImGui::TreePop();
      }
      break;
    }
    case PropertyKind::Object:
      changed = DrawObjectValue(property, c);
      break;
    default:
      changed = TextField("##v", property.value, 1023);
      break;
  }
  ImGui::PopID();
  return changed;
}

namespace {

// Where `after` differs from `before` (the same property a frame apart):
// itself, or the first of its class members that does ("wave.count").
bool ChangedLeaf(const Property& before, const Property& after, std::string& path, const Property*& leaf) {
  // Names aren't compared, as the row's editors don't change them. The member counts are, which is
  // what makes indexing both lists together valid below. `leaf` points into `after` and is good
  // only as long as that property is neither moved nor freed; without a difference, both outputs
  // stay untouched.
  if (before.kind != after.kind || before.typeName != after.typeName || before.value != after.value ||
      before.members.size() != after.members.size()) {
    path = after.name;
    leaf = &after;
    return true;
  }
  for (size_t i = 0; i < after.members.size(); ++i)
    if (ChangedLeaf(before.members[i], after.members[i], path, leaf)) {
      // The path is built on the way back up: the member gives "count", and its class puts "wave."
      // in front.
      path = after.name + "." + path;
      return true;
    }
  return false;
}

// The list's editors; with `line`, the remove buttons and "Add" are the
// lines it makes, and `ran` gets the change's.
bool DrawList(const char* id, std::vector<Property>& properties, const PropertyTypes& types,
              PropertyEditorContext& c, const PropertyLine* line, std::string* ran) {
  // Edits go into `properties` in both modes. `line` and `ran` are given together or not at all,
  // since `ran` is written without a check whenever `line` is set.
  ImGui::PushID(id);
  bool changed = false;
  // The row is noted here and erased after the loop, because erasing inside it would shift the
  // rows still to be drawn.
  int32_t remove = -1;
  for (size_t i = 0; i < properties.size(); ++i) {
    Property& p = properties[i];
    ImGui::PushID(int(i));
    const float rowStart = ImGui::GetCursorPosX();
    // A change with just a name has no `now`, which PropertyChangeLine takes to mean removal.
    if (line ? ui::CommandSmallButtonLater("x", (*line)(PropertyChange{p.name})) : ImGui::SmallButton("x"))
      remove = int32_t(i);
    TooltipIfHovered("Remove this property.");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(p.name.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s: %s", p.name.c_str(), PropertyTypeWord(p).c_str());
    // A class isn't kept on the name's line: its tree starts on the next one.
    if (p.kind != PropertyKind::Class) ImGui::SameLine(std::max(110 * c.scale, rowStart));
    if (line) {
      // The editor writes in place, so a copy from before is needed to find out which value it
      // touched.
      const Property before = p;
      PropertyChange change;
      // The editor has to stand first in the condition, as it's what draws the row. ChangedLeaf
      // then drops an edit that left the property as it was, and fills in the path and the pointer
      // into `p`.
      if (DrawPropertyValue(p, types, 0, c) && ChangedLeaf(before, p, change.path, change.now)) {
        changed = true;
        // One line a frame: the first change is kept, though a removal or an added property
        // further down replaces it.
        if (ran->empty()) *ran = (*line)(change);
      }
    } else {
      changed |= DrawPropertyValue(p, types, 0, c);
    }
    ImGui::PopID();
  }
  if (remove >= 0) {
    // Made before the erase, while the name is still there.
    if (line) *ran = (*line)(PropertyChange{properties[size_t(remove)].name});
    properties.erase(properties.begin() + remove);
    changed = true;
  }
  // The popup's name and type have to outlive the frame. Lists drawn without a panel's state share
  // this one.
  static PropertiesPanel fallback;
  PropertiesPanel& popup = c.popup ? *c.popup : fallback;
  if (ui::ViewSmallButton("+ Add property")) {
    popup.addName.clear();
    popup.addType = 3;
    ImGui::OpenPopup("add");
  }
  ui::WalkPopup("add");
  if (ImGui::BeginPopup("add")) {
    const std::vector<PropertyTypeChoice> choices = PropertyTypeNames(types);
    // The choices are gathered anew each frame and may have become fewer since the type was
    // picked, so the index is brought back into range before it's used. There must be at least one
    // choice for the bounds to be in order.
    popup.addType = std::clamp(popup.addType, 0, int32_t(choices.size()) - 1);
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(200 * c.scale);
    // Room for 63 bytes and the closing zero.
    char name[64] = {};
    std::memcpy(name, popup.addName.data(), std::min<size_t>(popup.addName.size(), 63));
    const bool entered = ImGui::InputText("Name", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue);
    popup.addName = name;
    // Names have to be unique within a list, since the command lines address a property by its
    // name.
    const bool taken = FindProperty(properties, popup.addName) != nullptr;
    if (taken) {
      ImGui::SameLine();
      Disabled("(there's one of that name)");
    }
    ImGui::SetNextItemWidth(200 * c.scale);
    if (ImGui::BeginCombo("Type", choices[size_t(popup.addType)].label.c_str())) {
      for (size_t i = 0; i < choices.size(); ++i) {
        ImGui::PushID(int(i));
        if (ImGui::Selectable(choices[i].label.c_str(), int32_t(i) == popup.addType)) popup.addType = int32_t(i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    const bool usable = !popup.addName.empty() && !taken;
    const PropertyTypeChoice& t = choices[size_t(popup.addType)];
    // Made each frame and not just on a click, because the button's command line already needs the
    // property's type.
    Property made = MakeProperty(popup.addName, PropertyKind(t.kind), t.typeName, types);
    // The change points at `made`, so the line is formed before `made` is moved into the list
    // below. It's empty while the name can't be used.
    const std::string addLine = line && usable ? (*line)(PropertyChange{made.name, &made, true}) : std::string();
    ImGui::BeginDisabled(!usable);
    const bool add = line ? ui::CommandButtonLater("Add", addLine) : ImGui::Button("Add");
    ImGui::EndDisabled();
    // `usable` is tested again because Enter in the name field arrives here too, and the field
    // isn't covered by BeginDisabled.
    if ((add || entered) && usable) {
      if (line) *ran = addLine;
      properties.push_back(std::move(made));
      changed = true;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return changed;
}

}  // namespace

bool DrawPropertyList(const char* id, std::vector<Property>& properties, const PropertyTypes& types,
                      PropertyEditorContext& c) {
  // With no line maker, the edits stay in `properties`, and it's up to the caller to keep them and
  // to make an undo step.
  return DrawList(id, properties, types, c, nullptr, nullptr);
}

bool DrawPropertyListLines(const char* id, std::vector<Property>& properties, const PropertyTypes& types,
                           PropertyEditorContext& c, const PropertyLine& line, std::string& ran) {
  // Cleared so that an empty `ran` afterwards means there's nothing to run. The caller passes a
  // copy of the list, as the windows below do, because the line makes the same edit again on the
  // canvas.
  ran.clear();
  return DrawList(id, properties, types, c, &line, &ran);
}

// `args` comes in with what the command needs besides the change, such as the class of a member,
// and is filled up here. The order of the tests matters: `now` is null for a removal, so it's
// checked before the other branches read through it.
std::string PropertyChangeLine(std::string_view command, cmd::ArgMap args, const PropertyChange& change) {
  args["name"] = change.path;
  if (!change.now) {
    args["remove"] = "true";
  } else if (change.added) {
    // An added property is passed on by its name and type alone, without a value.
    args["type"] = PropertyTypeWord(*change.now);
  } else if (change.now->kind != PropertyKind::Class) {
    // A class has no value text of its own, so its line carries just the name; its members are
    // changed through their own paths.
    args["value"] = change.now->value;
  }
  return cmd::FormatLine(command, args);
}

// Each frame draws the editors on a copy, turns a change into a command line and runs that on the
// canvas. Commands asked for by Go wait until the panel is closed.
void picture_extras_windows::DrawPropertiesWindow(App& app) {
  if (app.BeginPanel("Properties")) {
    Session* session = app.ActiveSession();
    if (!session) {
      Disabled("No picture or map open.");
    } else {
      CanvasHead& d = session->Head();
      const float s = app.shell.dpiScale;
      PropertyEditorContext c{&app.pictureExtras->properties, ObjectLayers(*session), true,
                              app.shell.mainWindow, s};
      ui::CommandButton(app, "Types...", "window.show on=true what=property_types");
      TooltipIfHovered(
          "Enums (a list to choose from, or flags), and classes (groups of members with defaults), for "
          "properties.\nAlso which enum names a map's 8 attribute bits.");
      ImGui::SameLine();
      Disabled("named values a game reads");
      if (ImGui::CollapsingHeader(PanelsOf(session->Kind()).properties.heading,
                                  ImGuiTreeNodeFlags_DefaultOpen)) {
        // The editors write into this copy, which is dropped at the end of the frame. The canvas
        // changes through the command line, which is how the edit gets its undo step.
        std::vector<Property> list = d.properties;
        std::string ran;
        if (DrawPropertyListLines("doc", list, d.propertyTypes, c,
                                  [](const PropertyChange& change) { return PropertyChangeLine("prop.edit", {}, change); },
                                  ran) &&
            !ran.empty()) {
          // An edit that doesn't go on from the frame before is a step of its
          // own; a number dragged or a text typed joins the step it began.
          if (!EditGoesOn()) session->undo.EndMerging();
          // Run after EndMerging, so that a tick right after typing doesn't join the typed text's
          // step. While a field stays active the merging isn't ended, so "abc" typed letter by
          // letter is one step.
          app.RunCommandLine(ran);
        }
      }
      // The kind's own sections (a map's layer, templates and picked tile).
      if (const auto own = PanelsOf(session->Kind()).properties.drawSections) own(app, *session, c);
    }
  }
  // Closed whether or not BeginPanel returned true.
  app.EndPanel();
  // The Property types window shares this state and is drawn after this point, so a Go pressed
  // there is run in the next frame. Setting it back to 0 makes each click run once.
  if (app.pictureExtras->properties.goTo != 0) {
    app.RunCommandLine("map.object_go id=" + std::to_string(app.pictureExtras->properties.goTo));
    app.pictureExtras->properties.goTo = 0;
  }
  // Outside the panel's block, so the types window is drawn even when BeginPanel returns false.
  picture_extras_windows::DrawTypesWindow(app);
}

void picture_extras_windows::DrawTypesWindow(App& app) {
  // The window's close button clears the same flag, through the pointer given to Begin.
  if (!app.pictureExtras->properties.typesOpen) return;
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(460 * s, 520 * s), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Property types", &app.pictureExtras->properties.typesOpen)) {
    Session* session = app.ActiveSession();
    if (session) {
      CanvasHead& d = session->Head();
      // Working copies for the whole window. A change to a name, the flags or the values lands
      // here first and is written to the canvas in one go at the end.
      PropertyTypes types = d.propertyTypes;
      std::string attributeEnum = d.attributeEnum;
      // Names the field being typed in, by its sort and index, so that typing in one field can be
      // told from typing in another when steps are joined.
      std::string key;
      bool changed = false;
      ImGui::TextDisabled("Kept with %s (and saved with it).", session->DisplayName().c_str());
      // The line of a button or a class member's change, run once the window's
      // lists are drawn (in place of the window's own change that frame).
      std::string later;
      SeparatorText("Enums");
      for (size_t i = 0; i < types.enums.size(); ++i) {
        PropertyEnum& e = types.enums[i];
        ImGui::PushID(int(i));
        // Formed before the name field below can change `e.name`, so the command names the enum as
        // the canvas knows it.
        if (const std::string line = cmd::FormatLine("types.remove", {{"name", e.name}});
            ui::CommandSmallButtonLater("x", line))
          later = line;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(160 * s);
        if (TextField("##name", e.name, 127)) {
          changed = true;
          key = "en" + std::to_string(i);
        }
        ImGui::SameLine();
        if (ImGui::Checkbox("flags", &e.flags)) changed = true;
        TooltipIfHovered("Flags: any of the values at once (as bits, the first is bit 0). Off: one of them.");
        // The list is edited as text and read back only after typing; otherwise the values aren't
        // touched.
        std::string values = EnumValuesToText(e.values);
        if (TextField("##values", values, 2047, true, ImVec2(-FLT_MIN, ImGui::GetFontSize() * 4.5f))) {
          e.values = EnumValuesFromText(values);
          changed = true;
          key = "ev" + std::to_string(i);
        }
        TooltipIfHovered("Its values, one a line.");
        ImGui::PopID();
      }
      if (ui::CommandSmallButtonLater("+ Add enum", "types.add what=enum")) later = "types.add what=enum";
      SeparatorText("Classes");
      PropertyEditorContext c{&app.pictureExtras->properties, ObjectLayers(*session), true,
                              app.shell.mainWindow, s};
      for (size_t i = 0; i < types.classes.size(); ++i) {
        PropertyClass& k = types.classes[i];
        // Enums and classes use the same labels at the same level of ids. The offset keeps them
        // apart: the first class gets 1000 and the first enum 0, so they'd meet only from the
        // 1001st enum on.
        ImGui::PushID(int(i + 1000));
        if (const std::string line = cmd::FormatLine("types.remove", {{"name", k.name}});
            ui::CommandSmallButtonLater("x", line))
          later = line;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(160 * s);
        // Taken before the field can change it: the member lines have to name the class as the
        // canvas still has it.
        const std::string name = k.name;
        if (TextField("##name", k.name, 127)) {
          changed = true;
          key = "cn" + std::to_string(i);
        }
        ImGui::Indent();
        PropertyTypes others = types;
        // The class's own type is left out of what its members may be, so it can't be picked as a
        // member of itself.
        others.classes.erase(others.classes.begin() + std::ptrdiff_t(i));
        std::string ran;
        // The edit also lands in `k.members` of the working copy, but it reaches the canvas
        // through `later`, and the copy is then dropped.
        if (DrawPropertyListLines("members", k.members, others, c,
                                  [&name](const PropertyChange& change) {
                                    return PropertyChangeLine("types.member", {{"class", name}}, change);
                                  },
                                  ran) &&
            !ran.empty())
          later = ran;
        ImGui::Unindent();
        ImGui::PopID();
      }
      if (ui::CommandSmallButtonLater("+ Add class", "types.add what=class")) later = "types.add what=class";
      // The kind's own part (what names a map's cell attribute bits).
      if (const auto own = PanelsOf(session->Kind()).properties.drawTypes) own(app, types, attributeEnum, changed);
      // A command takes the place of the window's own change. Doing both would write the copy from
      // before the command over its result.
      if (!later.empty()) {
        // A member typed in joins the step it began; a button is a step of its own.
        if (!EditGoesOn()) session->undo.EndMerging();
        app.RunCommandLine(later);
      } else if (changed)
        app.pictureExtras->EditDocProperties(*session, "Property types",
                          [types, attributeEnum](CanvasHead& doc) {
                            doc.propertyTypes = types;
                            doc.attributeEnum = attributeEnum;
                          },
                          key.empty() ? std::string() : std::to_string(session->id) + key);
    }
  }
  // ImGui wants End after each Begin, even one that returned false.
  ImGui::End();
}

}  // namespace qrl
