// The "3D model to sprites" window: the model's settings on the left, the
// preview sheet of every rendered frame and the actions on the right. Its
// state and operations are app/models/model_module.h's; this file only draws.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/menu_items.h"
#include "app/models/model_module.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"
#include "render/renderer.h"
#include "render/rgba_texture.h"
#include "panels/models/model_windows.h"
#include "panels/shell/window_parts.h"

namespace qrl {

namespace {

// Draws two immediate-mode windows: one turns a loaded 3D model into sprite frames, the other
// makes cubes from a picture's tiles. Most widgets write straight into the model module's state,
// so a setting changed in the left column is already in place when the same frame asks for a
// render further down. Work on pictures and textures goes out as command lines, and a refusal
// comes back in a result whose message is put in the status bar. Opening and saving a model are
// run apart from their buttons.
void ModelHeading(const char* text) {
  ImGui::Spacing();
  ImGui::TextDisabled("%s", text);
  ImGui::Separator();
}

// Speaks about the item drawn just before it, so a call has to follow its widget directly. The
// flag lets the tip show on a greyed-out control too, such as the palette choice when no palette
// picture is in front.
void ModelTip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// The texture menu of material `j`: each item runs model.texture, and a
// refusal says the texture couldn't be put on.
void ModelTextureMenu(App& app, ModelModule& m, int32_t j) {
  const ModelWindowState& w = m.window;
  const bool hasTexture = w.Model().materials[size_t(j)].texture >= 0;
  const std::string material = std::to_string(j);
  // Starts as a success, so a frame in which nothing is chosen reports nothing. The three items
  // share it, and the one test at the end serves them all.
  cmd::Result result = cmd::Result::Ok();
  ui::CommandMenuItem(app, "The picture in front",
                      cmd::FormatLine("model.texture", {{"material", material}, {"from", "picture"}}), nullptr, false,
                      true, &result);
  ModelTip("Its pixels as they are now (its selection, if it has one), in its colours: in a palette picture\nthe model's "
      "texture then follows that palette. Models without texture coordinates get a\nbox projection (each face from "
      "the side it faces most).");
  // This item gives a function where the others give a ready line, because the path has to be
  // asked for before the line can be written.
  ui::CommandMenuItem(
      app, "An image file...",
      [&app, &material]() -> std::string {
        std::string path;
        // The hook may be unset, so it is tested before it is called. With no hook, or when the
        // dialog returns false, the line handed back is empty.
        if (!app.shell.hooks.openFileDialog ||
            !app.shell.hooks.openFileDialog(
                "A texture",
                {{"Images (*.png, *.jpg, *.bmp, *.gif, *.tif)", "*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff"},
                 {"All files", "*.*"}},
                path))
          return {};
        return cmd::FormatLine("model.texture", {{"material", material}, {"from", "file"}, {"path", path}});
      },
      &result);
  // Greyed out while the material's texture index is negative, which is how a material without a
  // texture is marked.
  ui::CommandMenuItem(app, "Take it off", cmd::FormatLine("model.texture", {{"material", material}, {"from", "none"}}),
                      nullptr, false, hasTexture, &result);
  if (!result.ok) app.SetStatus("The texture couldn't be put on: " + result.message);
}

// Reads the scene and its model without testing for them, so it may be called only once a model is
// loaded; DrawModelWindow returns before this point otherwise.
void ModelSettingsColumn(App& app, ModelModule& m) {
  ModelWindowState& w = m.window;
  ModelHeading("Model");
  // The key is zeroed for the two changes made here to the model itself, this one and a material's
  // colour. The plain settings further down leave it alone.
  if (ImGui::Checkbox("Z is up", &w.zUp)) w.renderKey = 0;
  ModelTip("On for models made for 3D printing (STL) and some CAD programs, where Z points up.");
  // One part has nothing to be split from, so the box is hidden for it. The setting keeps its
  // value meanwhile.
  if (w.Model().parts.size() >= 2) {
    ImGui::Checkbox("Each part on its own layer", &w.partsOnLayers);
    ModelTip("The model's parts (glTF nodes, OBJ objects and groups) on layers of their own, named after them, so they "
        "can be touched up or moved apart.");
    ImGui::SameLine();
    ImGui::TextDisabled("(%zu)", w.Model().parts.size());
  }
  if (!w.scene->animations.empty()) {
    ModelHeading("Animation");
    // The stored index is checked against this model's list: -1 or an index past the end shows the
    // still pose, and the name is never read out of range.
    const bool chosen = w.animation >= 0 && size_t(w.animation) < w.scene->animations.size();
    const std::string shown = chosen ? w.scene->animations[size_t(w.animation)].name : "Still (as it stands)";
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##m3danim", shown.c_str())) {
      if (ImGui::Selectable("Still (as it stands)", !chosen)) w.animation = -1;
      for (size_t k = 0; k < w.scene->animations.size(); ++k) {
        char label[300];
        // ImGui hides what follows ## but counts it in the id, so two animations with the same
        // name and length stay separate items. A 1.5 second "walk" at index 2 becomes "walk
        // (1.50s)##a2" and reads "walk (1.50s)".
        std::snprintf(label, sizeof label, "%s (%.2fs)##a%d", w.scene->animations[k].name.c_str(),
                      double(w.scene->animations[k].duration), int(k));
        if (ImGui::Selectable(label, w.animation == int32_t(k))) w.animation = int32_t(k);
      }
      ImGui::EndCombo();
    }
    ModelTip("The model's own animations (a walk, a wave, a turning propeller), rendered into frames for each direction.");
    // Frame count and looping have a meaning only with an animation, so the still pose greys out
    // both. The matching EndDisabled comes after the last of them.
    ImGui::BeginDisabled(w.animation < 0);
    ImGui::SetNextItemWidth(120 * app.shell.dpiScale);
    ImGui::DragInt("##m3dafr", &w.framesPerDirection, 0.1f, 1, 64, "%d frames", ImGuiSliderFlags_AlwaysClamp);
    ModelTip("Frames for each direction, evenly through the animation.");
    ImGui::SameLine();
    ImGui::Checkbox("Loops", &w.loops);
    ModelTip("On: the animation goes round (a walk), so its last moment, the same as the first, isn't made again.\nOff: "
        "the first and last moments are both frames.");
    ImGui::EndDisabled();
  }
  ModelHeading("Colours:");
  // Marks the materials that at least one triangle uses, and the rest get no row below. A triangle
  // with a negative index or one past the list is passed over, which keeps the write inside the
  // vector.
  std::vector<bool> used(w.Model().materials.size(), false);
  for (const Triangle3D& t : w.Model().triangles)
    if (t.material >= 0 && size_t(t.material) < used.size()) used[size_t(t.material)] = true;
  // The limit counts places in the list, not rows drawn: with only materials 3 and 40 in use, one
  // row appears, for 3.
  for (size_t j = 0; j < w.Model().materials.size() && j < 32; ++j) {
    if (!used[j]) continue;
    const Material3D mat = w.Model().materials[j];  // a copy: an edit below may copy the model
    // Each row uses the same labels and the same popup name, so the material's index on the id
    // stack keeps them apart. OpenPopup and BeginPopup must both stay inside this push, or the
    // name would lead to two different ids.
    ImGui::PushID(int(j));
    float colour[3] = {mat.colour.r / 255.0f, mat.colour.g / 255.0f, mat.colour.b / 255.0f};
    if (ImGui::ColorEdit3("##c", colour, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoAlpha)) {
      // The editor works in floats from 0 to 1, and adding 0.5 before the cast rounds to the
      // nearest byte. Byte 100 goes in as about 0.3922 and comes back as 100.5, cut to 100, so
      // channels that weren't touched keep their value.
      w.EditModel().materials[j].colour =
          Rgb{uint8_t(colour[0] * 255 + 0.5f), uint8_t(colour[1] * 255 + 0.5f), uint8_t(colour[2] * 255 + 0.5f)};
      w.renderKey = 0;
    }
    if (mat.texture >= 0) ModelTip("With a texture: the texture tinted by this colour (as loaded, the texture's average: as it is).");
    ImGui::SameLine();
    if (ui::ViewSmallButton(mat.texture >= 0 ? "Texture" : "+ texture")) ImGui::OpenPopup("tex");
    ModelTip(mat.texture >= 0 ? "It has a texture: change it, or take it off."
                         : "Put a texture on it: paint one in Quorel, or use an image file.");
    if (ImGui::BeginPopup("tex")) {
      ModelTextureMenu(app, m, int32_t(j));
      ImGui::EndPopup();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(mat.name.c_str());
    ImGui::PopID();
  }
  ModelHeading("Sprite");
  // The widget needs two ints side by side, so the size is copied in and written back on a change.
  // The clamp flag holds typed numbers to 8 to 512 as well as dragged ones.
  int size[2] = {w.settings.width, w.settings.height};
  ImGui::SetNextItemWidth(-1);
  if (ImGui::DragInt2("##m3dsize", size, 0.25f, 8, 512, "%d px", ImGuiSliderFlags_AlwaysClamp)) {
    w.settings.width = size[0];
    w.settings.height = size[1];
  }
  ModelTip("Each frame's size.");
  const char* directions[] = {"1 view", "4 directions", "8 directions", "16 directions"};
  ImGui::SetNextItemWidth(120 * app.shell.dpiScale);
  // The setting holds the place in this list, 0 to 3, and not a number of views: 8 directions is
  // stored as 2. Reordering the entries would change what a stored value means.
  ImGui::Combo("##m3ddirs", &w.directions, directions, 4);
  ModelTip("A frame for each direction, turning round the model (the 8 or 16 directions sprites often need).");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::DragFloat("##m3dyaw", &w.startAngle, 1, -180, 180, "From %.0f\xc2\xb0", ImGuiSliderFlags_AlwaysClamp);
  ModelTip("The first frame's angle (0: the model's front towards you).");
  ImGui::SetNextItemWidth(-1);
  ImGui::SliderFloat("##m3dpitch", &w.settings.pitch, -10, 90, "Looking down %.0f\xc2\xb0");
  ModelTip("0: level, side on; 30: the usual isometric-ish view; 90: from above.");
  ImGui::SetNextItemWidth(-1);
  ImGui::SliderFloat("##m3dzoom", &w.settings.zoom, 0.3f, 3, "Zoom %.2f");
  ImGui::Checkbox("Perspective", &w.settings.perspective);
  ModelTip("Off: straight on (orthographic), as pre-rendered sprites usually were.");
  ModelHeading("Light");
  // Two sliders share the row, so each gets half of what is left after one gap: 250 free with a
  // gap of 8 gives 121 each.
  const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
  ImGui::SetNextItemWidth(half);
  ImGui::SliderFloat("##m3dly", &w.settings.lightYaw, -180, 180, "From %.0f\xc2\xb0");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(half);
  ImGui::SliderFloat("##m3dlp", &w.settings.lightPitch, -10, 90, "Height %.0f\xc2\xb0");
  ImGui::SetNextItemWidth(-1);
  ImGui::SliderFloat("##m3damb", &w.settings.ambient, 0, 1, "Ambient %.2f");
  ModelTip("Light everywhere: higher makes shadows lighter.");
  ImGui::Checkbox("Dither between shades", &w.settings.dither);
  const char* outlines[] = {"No outline", "Outline: darkest colour", "Outline: left colour"};
  ImGui::SetNextItemWidth(-1);
  // Also a place in its list, with 0 for no outline.
  ImGui::Combo("##m3dout", &w.outline, outlines, 3);
  ModelHeading("Palette");
  const bool palettePicture = m.PalettePictureInFront() != nullptr;
  // Falls back to a made palette as soon as no palette picture is in front, so the choice can't
  // rest on a palette that isn't there. It doesn't switch back by itself when such a picture
  // returns.
  if (!palettePicture) w.usePicturePalette = false;
  ImGui::BeginDisabled(!palettePicture);
  if (ImGui::RadioButton("This picture's palette", w.usePicturePalette)) w.usePicturePalette = true;
  ModelTip("The active picture's colours (the sprites can then join it).");
  ImGui::EndDisabled();
  if (ImGui::RadioButton("Made for the model", !w.usePicturePalette)) w.usePicturePalette = false;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::DragInt("##m3dcols", &w.colourCount, 0.2f, 4, 256, "%d colours", ImGuiSliderFlags_AlwaysClamp);
  ModelTip("Each of the model's colours in steps from shadow to light, and black.");
}

}  // namespace

// Draws one frame of the window: settings first, then the render request, the upload of the sheet
// and the picture of it, so a changed setting reaches the request in the same frame. It returns at
// once while closed, and stops after the open button while no model is loaded.
void model_windows::DrawModelWindow(App& app) {
  ModelModule& m = *app.models;
  ModelWindowState& w = m.window;
  if (!w.open) return;
  ImGui::SetNextWindowSize(ImVec2(760 * app.shell.dpiScale, 560 * app.shell.dpiScale), ImGuiCond_FirstUseEver);
  // ImGui wants an End for each Begin, even one that returns false, so the early returns after
  // this point each call it first.
  if (!ImGui::Begin("3D model to sprites", &w.open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  // Comes before the Loaded() test, so the checks below see whatever the command has left behind.
  if (ui::CommandButtonLater("Open a model...", "model.open"))
    RunLineWithWarningBox(app, "model.open", "Couldn't open the model");
  ModelTip("STL, OBJ (with its MTL colours) or glTF / GLB. From Blender, 3ds Max or Maya: export glTF, OBJ or STL.");
  if (!w.Loaded()) {
    ImGui::TextUnformatted("No model yet.");
    ImGui::End();
    return;
  }
  ImGui::Text("%s: %zu triangles", w.name.c_str(), w.Model().triangles.size());
  // A fixed width with a height of 0, which takes all the height left, so a long settings list
  // scrolls by itself while the sheet beside it stays put.
  ImGui::BeginChild("##m3dsettings", ImVec2(270 * app.shell.dpiScale, 0), false);
  ModelSettingsColumn(app, m);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginGroup();
  // The textures and the mouse button's state are brought up to date before the render call, so
  // that it works from this frame's state.
  m.FollowLiveTextures();
  m.leftButtonHeld = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  // Asked on each drawn frame. The result may arrive some frames later, so the sheet shown below
  // can still be the last one finished.
  m.RenderModelFrames(true);
  // The sheet goes to the graphics card only with a window (never in tests
  // that draw the window without one).
  if (Window(app).renderer.context && w.previewShown != w.previewVersion && !w.previewPixels.empty()) {
    // The old texture is let go before its handle is overwritten, since nothing else here would
    // remember it.
    ReleaseRgbaTexture(w.preview);
    w.preview = CreateRgbaTexture(w.previewPixels.data(), std::max(w.previewWidth, 1), std::max(w.previewHeight, 1));
    // Noting which version went up stops an unchanged sheet from being sent again on the next
    // frame.
    w.previewShown = w.previewVersion;
  }
  const ImVec2 free = ImGui::GetContentRegionAvail();
  // Keeps room under the sheet for two rows of buttons at 1.6 lines each. With a line of 25 that
  // is 80, so a free height of 500 leaves 420 for the sheet.
  const float buttons = ImGui::GetFrameHeightWithSpacing() * 1.6f * 2;
  const float spaceW = free.x, spaceH = free.y - buttons;
  if (w.preview && w.previewWidth > 0 && w.previewHeight > 0 && spaceW > 16 && spaceH > 16) {
    // Fits the whole sheet and keeps its shape. Enlarging goes in whole steps so that all its
    // pixels are drawn equally large; shrinking takes the exact ratio. A 128 x 16 sheet in 500 x
    // 300 gives the smaller of 3.9 and 18.75, floored to 3, so it is drawn at 384 x 48.
    float scale = std::min(spaceW / float(w.previewWidth), spaceH / float(w.previewHeight));
    if (scale >= 1) scale = std::floor(scale);
    ImGui::Image(reinterpret_cast<ImTextureID>(intptr_t(w.preview)),
                 ImVec2(float(w.previewWidth) * scale, float(w.previewHeight) * scale));
  }
  ui::CommandButton(app, "Make the frames", "model.frames", ImVec2(160 * app.shell.dpiScale, 0));
  ModelTip("A new image with a frame for each direction (and each moment of the animation, direction by direction): play "
      "it, or export it as a sprite sheet.");
  if (w.renderedMoments > 1) {
    ImGui::SameLine();
    ImGui::Text("%d x %d frames", w.renderedDirections, w.renderedMoments);
  }
  cmd::Result put = cmd::Result::Ok();
  // The button returns false both when it wasn't pressed and when the command was refused. The
  // result stays Ok in the first case, so the message appears only for a refusal.
  if (!ui::CommandButton(app, "Put on a live 3D layer", "model.layer", ImVec2(0, 0), &put) && !put.ok)
    app.SetStatus("The model couldn't go on a live 3D layer: " + put.message);
  ModelTip("The model itself, into the picture in front on a layer of its own, turned, lit and posed as here.\nIt stays "
      "3D: turn it, light it, pick its animation's moment or resize it any time in the Layers panel\n(or with the "
      "Pointer: drag it, its corners resize it, its round handle turns it). Flatten makes it pixels.");
  ImGui::SameLine();
  // model.save, asking for the file once the window is ended.
  std::string save;
  if (ui::CommandButtonLater("Save model as STL...", "model.save format=stl")) save = "model.save format=stl";
  ImGui::SameLine();
  if (ui::CommandButtonLater("as OBJ...", "model.save format=obj")) save = "model.save format=obj";
  ImGui::EndGroup();
  ImGui::End();
  // Empty on a frame without a press, so nothing runs then.
  if (!save.empty()) RunLineWithWarningBox(app, save, "Couldn't save the model");
}

// Gathers the cube settings and sends them as one command line; nothing is rendered here. It works
// on the picture in front, so it needs no loaded model.
void model_windows::DrawCubesWindow(App& app) {
  ModelModule& m = *app.models;
  if (!m.cubesOpen) return;
  CubesView& v = m.cubes;
  ImGui::SetNextWindowSize(ImVec2(420 * app.shell.dpiScale, 0), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("3D cubes from tiles", &m.cubesOpen,
                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::End();
    return;
  }
  // The window sizes itself to its contents, so its own width is no use as a place to wrap. The
  // fixed position pushed here is the one TextWrapped then keeps to.
  ImGui::PushTextWrapPos(400 * app.shell.dpiScale);
  ImGui::TextWrapped("Each tile of the picture in front on the top and sides of a 3D cube, drawn in its own colours: a "
                     "new picture of cubes in the same order, for isometric or three-quarter-view maps.");
  ImGui::PopTextWrapPos();
  const float width = 200 * app.shell.dpiScale;
  int tile[2] = {m.cubesTileWidth, m.cubesTileHeight};
  ImGui::SetNextItemWidth(width);
  if (ImGui::InputInt2("Tile size", tile)) {
    // The field takes any number, so both are held to 1 to 512: 0 becomes 1 and 900 becomes 512.
    // Whether the tile fits the picture is left to the command, which refuses with a message.
    m.cubesTileWidth = std::clamp(tile[0], 1, 512);
    m.cubesTileHeight = std::clamp(tile[1], 1, 512);
  }
  const char* views[] = {"Isometric (2:1)", "Three-quarter (top and front)", "Custom"};
  ImGui::SetNextItemWidth(width);
  ImGui::Combo("View", &v.view, views, 3);
  // The two angles are offered only for the custom view, the third entry in the list above.
  if (v.view == 2) {
    ImGui::SetNextItemWidth(width);
    ImGui::SliderFloat("Turned", &v.yaw, -180, 180, "%.0f\xc2\xb0");
    ImGui::SetNextItemWidth(width);
    ImGui::SliderFloat("Looking down", &v.pitch, 0, 90, "%.0f\xc2\xb0");
  }
  // Stored as a fraction of the width and shown in percent, so 1.15 reads 115. It is written back
  // only on a change, so merely drawing the window doesn't round a finer value.
  int height = int(std::lround(v.height * 100));
  ImGui::SetNextItemWidth(width);
  if (ImGui::SliderInt("Height", &height, 5, 300, "%d%% of its width")) v.height = float(height) / 100;
  const char* sides[] = {"The same tile", "The tile below it in the set", "Plain (its average colour)"};
  ImGui::SetNextItemWidth(width);
  ImGui::Combo("Sides", &v.sides, sides, 3);
  ModelTip("\"The tile below it\": lay a set out with each top above its side (grass over earth, say).");
  int cell[2] = {v.cellWidth, v.cellHeight};
  ImGui::SetNextItemWidth(width);
  if (ImGui::InputInt2("Cell (0: automatic)", cell)) {
    // The lower limit is 0 here, unlike the tile size, because 0 is a real choice: automatic.
    v.cellWidth = std::clamp(cell[0], 0, 1024);
    v.cellHeight = std::clamp(cell[1], 0, 1024);
  }
  ModelTip("Each cube's size in the new picture. Automatic: isometric twice the tile across; three-quarter a pixel a tile "
      "pixel.");
  ImGui::SetNextItemWidth(width);
  ImGui::SliderFloat("Light from", &v.lightYaw, -180, 180, "%.0f\xc2\xb0");
  ImGui::SetNextItemWidth(width);
  ImGui::SliderFloat("Ambient", &v.ambient, 0, 1, "%.2f");
  ImGui::Checkbox("Top exactly as the tile", &v.topAsDrawn);
  ModelTip("The top drawn pixel for pixel as the tile (not shaded); only the sides are lit.");
  ImGui::SameLine();
  ImGui::Checkbox("Dither between shades", &v.dither);
  ImGui::SameLine();
  bool outline = v.outline >= 0;
  // The outline is a colour number, with -1 for none. Ticking the box takes the left colour of
  // that moment, and a later change of colour isn't followed until it is ticked again. A negative
  // left colour becomes 0, as it would otherwise count as no outline.
  if (ImGui::Checkbox("Outline (left colour)", &outline)) v.outline = outline ? std::max(app.strokes->tools.leftColour, 0) : -1;
  ImGui::Spacing();
  cmd::Result made = cmd::Result::Ok();
  // The line is built from the fields on each frame, so a press sends what the window shows. As
  // with the live layer, only a refusal leaves a result that isn't Ok.
  if (!ui::CommandButton(app, "Make the cubes", CubesLine(m.cubesTileWidth, m.cubesTileHeight, v),
                         ImVec2(160 * app.shell.dpiScale, 0), &made) &&
      !made.ok)
    app.SetStatus("The cubes couldn't be made: " + made.message);
  ImGui::End();
}

}  // namespace qrl
