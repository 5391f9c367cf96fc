// The Pack window ("Pack a sprite sheet"): what to pack, the folder for a
// folder pack and the packing settings, kept in App::sheets; "Pack" runs
// App::StartPackSheet (app/sprites/sheet_pack.cpp) with them.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/app.h"
#include "panels/sprites/sprite_panels.h"
#include "app/widgets.h"
#include "app/sprites/sprite_module.h"
#include "base/utf8.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// Draws the settings window for a sheet pack and starts the pack once the window has ended. The
// widgets write straight into the state kept in sheets, so there is no apply step and the choices
// last from frame to frame. Just the button press and the close mark are held in locals until
// ImGui::End has run. StartPackSheet then gets the stored source, folder and settings, and a
// non-empty string from it is shown as a warning. The combo's row number is stored and later cast
// to PackSource, so the order of these names has to follow that enum.
constexpr const char* kSources[] = {"The picture's frames", "The picture's layers", "The picture's sprites",
                                    "A folder of pictures"};

}  // namespace

void sprite_panels::DrawPackSheetWindow(App& app) {
  if (!app.sprites->sheets.packWindowShown) return;
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(400 * s, 0), ImGuiCond_Appearing);
  // The auto-resize flag fits the window to its contents, so this lower bound is what keeps it at
  // least 400 scaled pixels wide. The height is left free to follow the rows, which change with
  // the source.
  ImGui::SetNextWindowSizeConstraints(ImVec2(400 * s, 0), ImVec2(FLT_MAX, FLT_MAX));
  // Begin clears this when the title bar's close button is pressed; it is carried over to
  // packWindowShown after End.
  bool shown = true;
  bool pack = false;
  if (ImGui::Begin("Pack a sprite sheet", &shown,
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    int source = std::clamp(int(app.sprites->sheets.packSource), 0, 3);
    // A stored value other than 0, 1 or 3 shows as row 2: a 7 is clamped to 3 above and then
    // becomes 2 here. The stored value itself is rewritten when a row is picked.
    if (app.sprites->sheets.packSource != 0 && app.sprites->sheets.packSource != 1 && app.sprites->sheets.packSource != 3) source = 2;
    ImGui::SetNextItemWidth(200 * s);
    if (ImGui::Combo("Pack", &source, kSources, IM_ARRAYSIZE(kSources))) app.sprites->sheets.packSource = source;

    if (source == int(PackSource::Folder)) {
      const std::string folder = PathToUtf8(app.sprites->sheets.packFolder);
      ImGui::TextUnformatted(folder.empty() ? "(no folder yet)" : folder.c_str());
      if (ui::ViewSmallButton("Pick the folder...")) {  // the window's folder, which its Pack packs
        // Starts as the current folder, so the dialog is handed it. A missing hook or a false
        // answer leaves packFolder as it was.
        std::string chosen = folder;
        if (app.shell.hooks.pickFolderDialog && app.shell.hooks.pickFolderDialog(chosen)) app.sprites->sheets.packFolder = PathFromUtf8(chosen);
      }
      TooltipIfHovered("Every picture in it (and in folders inside it), named by its path there, as TexturePacker "
                       "does.");
    }

    SheetPackSettings& settings = app.sprites->sheets.packSettings;
    // The tick keeps its value while greyed out, so turning polygons off again brings the earlier
    // choice back.
    ImGui::BeginDisabled(settings.polygons);
    ImGui::Checkbox("Trim see-through edges", &settings.trim);
    ImGui::EndDisabled();
    TooltipIfHovered("Each sprite cut to what's drawn; where it sat in its picture is kept in the data (Gideros' dx, "
                     "TexturePacker's sourceSize).");
    ImGui::Checkbox("Identical sprites stored once", &settings.aliases);
    ImGui::SetNextItemWidth(200 * s);
    ImGui::SliderInt("Padding", &settings.padding, 0, 16, "%d px between");
    ImGui::SetNextItemWidth(200 * s);
    ImGui::SliderInt("Border", &settings.border, 0, 16, "%d px round the edge");
    ImGui::Checkbox("Pack by outlines (polygons)", &settings.polygons);
    TooltipIfHovered(
        "Each sprite placed by its outline (the shape round its pixels) instead of its rectangle, so round and "
        "slanted\nsprites nest into each other's corners (TexturePacker's polygon packing). Sprites are always "
        "trimmed.\nTheir rectangles may then overlap, so only TexturePacker's JSON can describe the sheet: it gets "
        "each\noutline (vertices, verticesUV, triangles), which engines draw the sprite with.");

    // Read after the polygon tick above, so these controls grey out in the frame of the click,
    // while the trim tick, drawn earlier, follows one frame later.
    ImGui::BeginDisabled(settings.polygons);
    ImGui::SetNextItemWidth(200 * s);
    ImGui::SliderInt("Extrude", &settings.extrude, 0, 4, "%d px");
    TooltipIfHovered("Each sprite's edge pixels repeated round it, against neighbours bleeding in when it's scaled "
                     "or filtered.");
    ImGui::Checkbox("Turn sprites to fit better", &settings.rotate);
    TooltipIfHovered("Sprites may be stored turned 90 degrees clockwise where that packs tighter (TexturePacker's "
                     "\"allow rotation\"):\nthe data says so, and the engine turns them back. Gideros' format and "
                     "libGDX's (which turns the other way) can't hold them.");
    ImGui::EndDisabled();

    ImGui::Checkbox("More than one sheet if they don't fit", &settings.multipack);
    TooltipIfHovered("When the sprites won't all go on one sheet of the largest size, more sheets (TexturePacker's "
                     "\"multipack\"):\neach a picture of its own with its own data.");
    ImGui::Checkbox("Power-of-two size", &settings.pot);
    ImGui::SameLine();
    ImGui::Checkbox("Square", &settings.square);
    // One slider stands for both limits and shows the width. They are made equal when it moves: a
    // stored 2048 by 1024 shows as 2048 and stays as it is until then.
    int largest = settings.maxWidth;
    ImGui::SetNextItemWidth(200 * s);
    if (ImGui::SliderInt("Largest", &largest, 64, 8192, "%d px", ImGuiSliderFlags_Logarithmic))
      settings.maxWidth = settings.maxHeight = largest;

    ImGui::Spacing();
    pack = ImGui::Button("Pack##run", ImVec2(140 * s, 0));  // the combo above is "Pack" too
  }
  // Outside the if, because ImGui wants End for each Begin, even one that returned false for a
  // collapsed window.
  ImGui::End();
  if (!shown) app.sprites->sheets.packWindowShown = false;
  // The canvases open once the window has ended.
  if (pack) {
    const std::string refused =
        app.sprites->StartPackSheet(PackSource(app.sprites->sheets.packSource), app.sprites->sheets.packFolder, app.sprites->sheets.packSettings);
    if (!refused.empty()) app.ShowWarning("Couldn't pack the sheet", refused);
  }
}

}  // namespace qrl
