/*
 * Draws the controls of a selected 3D-model object and turns each change into an edit of that
 * object. DrawModelObjectControls finds the object's model, then lays out size, view, light,
 * animation, outline and pose from the values it was handed. A moved control goes through
 * SetModelObject, and a pose control through SetModelPart, which adds the part's number. The edits
 * go to the object at `selectedObject`, so the object passed in must be that one. The two unpose
 * buttons run command lines instead.
 */
#include "panels/layers/layers_model_object.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/menu_items.h"
#include "app/object_edits.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "document/model_objects.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// Edits the object at the selected index, not the one being drawn from. Controls that are dragged
// pass a suffix of their own, while single clicks and choices pass an empty one.
void SetModelObject(App& app, Session& session, const char* label, const std::string& suffix,
         const std::function<void(LayerObject&)>& set) {
  ChangeObject(*app.picture, session, app.strokes->edit.selectedObject, label, suffix, set);
}

// One change of part `part`'s pose, the list grown to reach it first.
void SetModelPart(App& app, Session& session, const char* label, int32_t part, const char* suffix,
             const std::function<void(PosePart&)>& set) {
  // The part's number is in the suffix so that two parts' drags stay apart: turning part 2 gives
  // "pp2ang", moving it "pp2mv", turning part 3 "pp3ang".
  SetModelObject(app, session, label, "pp" + std::to_string(part) + suffix, [part, set](LayerObject& x) { set(x.PartPose(part)); });
}

void ModelPartControls(App& app, Session& session, const LayerObject& o, int32_t part, float half) {
  // The object's pose list can be shorter than the model's list of parts. A part beyond its end is
  // shown with the default pose, and the list grows only when a control is really changed.
  const PosePart p = size_t(part) < o.parts.size() ? o.parts[size_t(part)] : PosePart{};
  float angles[3] = {p.yaw, p.pitch, p.roll};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragFloat3("Turn, tip, roll", angles, 0.5f, -180, 180, "%.0f\xc2\xb0"))
    SetModelPart(app, session, "Pose part", part, "ang", [angles](PosePart& q) {
      q.yaw = angles[0];
      q.pitch = angles[1];
      q.roll = angles[2];
    });
  float move[3] = {p.x, p.y, p.z};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragFloat3("Move", move, 0.005f, -1000, 1000, "%.3f"))
    SetModelPart(app, session, "Pose part", part, "mv", [move](PosePart& q) {
      q.x = move[0];
      q.y = move[1];
      q.z = move[2];
    });
  TooltipIfHovered("Across, up, towards the front (the model's own units).");
  float scale = p.scale;
  ImGui::SetNextItemWidth(half);
  // On a logarithmic slider shrinking gets as much room as growing: halfway along from 0.1 to 4 is
  // about 0.63, not 2.05.
  if (ImGui::SliderFloat("Part scale", &scale, 0.1f, 4, "%.2f", ImGuiSliderFlags_Logarithmic))
    SetModelPart(app, session, "Pose part", part, "sc", [scale](PosePart& q) { q.scale = scale; });
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Turns round its");
  const char* pivots[] = {"middle", "top", "bottom"};
  for (int32_t k = 0; k < 3; ++k) {
    ImGui::SameLine();
    // The pivot is stored as the button's place in `pivots`: 0 middle, 1 top, 2 bottom. The second
    // test keeps a click on the button already chosen from making an edit.
    if (ImGui::RadioButton(pivots[k], p.pivot == k) && p.pivot != k)
      SetModelPart(app, session, "Part pivot", part, "", [k](PosePart& q) { q.pivot = k; });
  }
  TooltipIfHovered("Top: a shoulder, a hip, a neck (an arm swings from its top). Bottom: a lever, a tail's root.");
  ImGui::BeginDisabled(p.IsIdentity());
  // The command counts parts from 1 while the code counts from 0, so part 0 is sent as part=1. The
  // object's index is sent unchanged.
  ui::CommandButton(app, "Unpose this part",
                    cmd::FormatLine("layer.object_unpose", {{"index", std::to_string(app.strokes->edit.selectedObject)},
                                                            {"part", std::to_string(part + 1)}}));
  ImGui::EndDisabled();
  // Leaves the line open, so that the caller's "Unpose all" lands beside this button.
  ImGui::SameLine();
}

}  // namespace

void DrawModelObjectControls(App& app, Session& session, const LayerObject& o, float half) {
  const Document& d = *session.document;
  // Stays null when no asset has the object's model id. The summary is then an empty one, and the
  // controls that don't depend on the model are still drawn.
  const ModelAsset* asset = nullptr;
  for (const ModelAsset& a : d.modelAssets)
    if (a.id == o.modelId) asset = &a;
  const ModelParts summary = asset ? DescribeModelAsset(*asset) : ModelParts{};
  if (summary.hasTriangles)
    ImGui::TextWrapped("%s: %lld triangles. Pointer: drag it, resize its box, turn it by the round handle.",
                       asset->name.c_str(), static_cast<long long>(summary.triangles));
  else
    ImGui::TextWrapped("Its model is missing or can't be read.");

  int size[2] = {o.width, o.height};
  ImGui::SetNextItemWidth(half);
  if (ImGui::DragInt2("Size", size, 0.25f, 1, 2048, "%d"))
    SetModelObject(app, session, "3D size", "size", [size](LayerObject& x) {
      // A number typed into a drag box can pass its limits unless AlwaysClamp is given, so the
      // limits are applied again here: 5000 is stored as 2048.
      x.width = std::clamp(size[0], 1, 2048);
      x.height = std::clamp(size[1], 1, 2048);
    });
  // One row a slider, with a member pointer so that one loop reads and writes all of them. The
  // three light sliders share the step label "Light 3D" but have separate suffixes, which keeps
  // their drags apart.
  const struct {
    const char* name;
    float LayerObject::*field;
    float min, max;
    const char* format;
    const char* label;
    const char* suffix;
  } sliders[] = {{"Turn", &LayerObject::yaw, -180, 180, "%.0f\xc2\xb0", "Turn 3D", "yaw"},
                 {"Looking down", &LayerObject::pitch, -10, 90, "%.0f\xc2\xb0", "Tilt 3D", "pitch"},
                 {"Zoom", &LayerObject::zoom, 0.3f, 3, "%.2f", "Zoom 3D", "zoom"},
                 {"Light from", &LayerObject::lightYaw, -180, 180, "%.0f\xc2\xb0", "Light 3D", "ly"},
                 {"Light height", &LayerObject::lightPitch, -10, 90, "%.0f\xc2\xb0", "Light 3D", "lp"},
                 {"Ambient", &LayerObject::ambient, 0, 1, "%.2f", "Light 3D", "amb"}};
  for (const auto& s : sliders) {
    float value = o.*(s.field);
    ImGui::SetNextItemWidth(half);
    if (ImGui::SliderFloat(s.name, &value, s.min, s.max, s.format))
      SetModelObject(app, session, s.label, s.suffix, [field = s.field, value](LayerObject& x) { x.*field = value; });
  }

  const int32_t animations = int32_t(summary.animations.size());
  if (animations > 0) {
    // -1 stands for no animation. A number beyond the model's list is pulled in for display only:
    // 5 with three animations shows the last one, index 2, and the object keeps its 5 until a
    // choice is made.
    const int32_t current = std::clamp(o.animation, -1, animations - 1);
    ImGui::SetNextItemWidth(half);
    if (ImGui::BeginCombo("Animation", ModelAnimationLabel(summary, current).c_str())) {
      // Starts at -1 so that no animation can be chosen too. The "##an" ending keeps rows with
      // equal names apart for Dear ImGui without being shown.
      for (int32_t k = -1; k < animations; ++k)
        if (ImGui::Selectable((ModelAnimationLabel(summary, k) + "##an" + std::to_string(k)).c_str(), k == current))
          SetModelObject(app, session, "3D animation", "", [k](LayerObject& x) {
            x.animation = k;
            // The old moment may lie beyond the end of the newly chosen animation, so it starts
            // from 0.
            x.time = 0;
          });
      ImGui::EndCombo();
    }
    if (current >= 0) {
      float time = o.time;
      // An animation of no length would give the slider an empty range, so it gets at least a
      // hundredth of a second.
      const float length = std::max(summary.animations[size_t(current)].second, 0.01f);
      ImGui::SetNextItemWidth(half);
      if (ImGui::SliderFloat("Moment", &time, 0, length, "%.2f s", ImGuiSliderFlags_AlwaysClamp))
        SetModelObject(app, session, "3D moment", "time", [time](LayerObject& x) { x.time = time; });
      TooltipIfHovered("Where in its animation it's caught. A script can step it each frame: model.object{time = ...}.");
    }
  }

  bool perspective = o.perspective;
  if (ImGui::Checkbox("Perspective", &perspective))
    SetModelObject(app, session, "3D perspective", "", [perspective](LayerObject& x) { x.perspective = perspective; });
  ImGui::SameLine();
  bool dither = o.dither;
  if (ImGui::Checkbox("Dither", &dither)) SetModelObject(app, session, "3D dither", "", [dither](LayerObject& x) { x.dither = dither; });
  ImGui::SameLine();
  bool outline = o.outline >= 0;
  if (ImGui::Checkbox("Outline", &outline)) {
    // Negative means no outline, so a negative left colour is raised to 0; otherwise ticking the
    // box could store "none".
    const int32_t colour = outline ? std::max(app.strokes->tools.leftColour, 0) : -1;
    SetModelObject(app, session, "3D outline", "", [colour](LayerObject& x) { x.outline = colour; });
  }
  TooltipIfHovered("A line round it in the left colour.");
  if (o.outline >= 0 && !d.IsTrueColour()) {
    int colour = o.outline;
    ImGui::SetNextItemWidth(half);
    // The last index is one less than the palette's size: 16 colours give 0 to 15. An empty
    // palette gives 0 to 0, not a range that ends at -1.
    if (ImGui::SliderInt("Outline colour", &colour, 0, std::max(0, d.PaletteSize() - 1), "colour %d",
                         ImGuiSliderFlags_AlwaysClamp))
      SetModelObject(app, session, "3D outline", "outline", [colour](LayerObject& x) { x.outline = colour; });
  }

  SeparatorWithText("Pose its parts");
  // Checkbox is true on a change either way; the second test lets only switching it on choose the
  // Pointer and show the hint.
  if (ImGui::Checkbox("Pose on the canvas", &app.strokes->edit.poseOnCanvas) && app.strokes->edit.poseOnCanvas) {
    app.RunCommandLine(ChooseToolLine(Tool::Pointer));
    app.SetStatus("Posing: click a part of the model to pick it; drag turns it (Shift moves it, Ctrl rolls it, Alt "
                  "scales it).");
  }
  TooltipIfHovered("With the Pointer: click a part of the model to pick it, then drag:\nacross turns it, down tips "
                   "it; Shift moves it, Ctrl rolls it, Alt scales it.\nClick outside its parts to drag the whole "
                   "model. Each frame of an animation keeps its own pose.");
  const int32_t parts = int32_t(summary.parts.size());
  if (summary.hasTriangles && parts > 0) {
    // A reference to the shared choice, which outlives this object. It is dropped when the model
    // now shown has too few parts: part 7 picked on one model means nothing on a model of three.
    int32_t& picked = app.strokes->edit.selectedPosePart;
    if (picked >= parts) picked = -1;
    ImGui::SetNextItemWidth(half);
    if (ImGui::BeginCombo("Part", ModelPartLabel(summary, picked).c_str())) {
      for (int32_t k = 0; k < parts; ++k) {
        // Parts past the end of the pose list have never been posed, so the size is tested before
        // the pose is read.
        const bool posed = size_t(k) < o.parts.size() && !o.parts[size_t(k)].IsIdentity();
        const std::string label = ModelPartLabel(summary, k) + (posed ? "  (posed)" : "") + "##p" + std::to_string(k);
        if (ImGui::Selectable(label.c_str(), k == picked)) picked = k;
      }
      ImGui::EndCombo();
    }
    if (picked >= 0) ModelPartControls(app, session, o, picked, half);
  }
  ImGui::BeginDisabled(o.parts.empty());
  ui::CommandSmallButton(app, "Unpose all", "layer.object_unpose index=" + std::to_string(app.strokes->edit.selectedObject));
  ImGui::EndDisabled();
}

}  // namespace qrl
