// The tile-set tools' windows: the Make tile set dialog and the "Tile set
// made" window. (The Terrains window: panels/tilesets/terrains_window.cpp.)
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/map_objects/block_painting.h"
#include "app/models/model_module.h"
#include "app/tilesets/tilesets_module.h"
#include "panels/section_heading.h"
#include "panels/tilesets/tileset_windows.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// Draws two Dear ImGui windows over the state in app.tilesets->maker: a modal dialog that edits
// TileSetDialogState, and a report window shown while maker.report holds a value. The dialog runs
// its section helpers in a fixed order, each editing the settings in place or through a local copy
// that is written back. Order counts: the tile size is edited before the sharing section tests for
// square tiles, and the palette mode is settled before the per-tile controls appear. The settings
// live on between frames, and work starts only when Make or Enter calls MakeTileSetFromDialog.
constexpr const char* kTileSetPopup = "Make tile set";

// Applies to the item drawn just before the call, so it must directly follow its widget. The flag
// lets the tip show on greyed-out widgets too, and "%s" keeps a percent sign in the text from
// being read as a format.
void TspTooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// A whole-number field held to lo..hi after editing; true when it changed.
bool TspInt(const char* label, int32_t& value, int32_t lo, int32_t hi, int32_t step = 1, int32_t fast = 100) {
  int v = value;
  const bool changed = ImGui::InputInt(label, &v, step, fast);
  // The clamp runs in every frame, edited or not, so a stored value outside the range is also
  // pulled in. The result only tells that the field was edited: with hi 256, typing 300 stores 256
  // and still returns true.
  value = std::clamp(int32_t(v), lo, hi);
  return changed;
}

void TspDimmedWrapped(const std::string& text) {
  // ImGui's TextDisabled doesn't wrap, so the disabled colour is pushed round TextWrapped instead.
  // The push and the pop must stay paired.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// "Tile size": both sides, each held to 1..256.
void TileSizeField(TileSetDialogState& d, float scale) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Tile size");
  ImGui::SameLine();
  // InputInt2 needs two ints side by side, so the separate width and height go through an array.
  int size[2] = {d.tileWidth, d.tileHeight};
  ImGui::SetNextItemWidth(160.0f * scale);
  ImGui::InputInt2("##tilesize", size);
  // Typing 0 gives 1 and typing 300 gives 256, so neither side reaches the later sections as zero
  // or negative.
  d.tileWidth = std::clamp(int32_t(size[0]), 1, 256);
  d.tileHeight = std::clamp(int32_t(size[1]), 1, 256);
}

// "Share tiles between cells that are...": mirrored, turned, alike in colour
// or nearly the same.
void SharingSection(TileSetDialogState& d, float scale) {
  SectionHeading("Share tiles between cells that are...");
  ImGui::Checkbox("Mirrored (sets the cell's X / Y bits)", &d.mirrored);
  // A quarter turn swaps the sides, so an 8 x 16 tile would come out 16 x 8 and no longer fit its
  // cell. Only the checkbox is greyed: d.turned keeps its value and shows again once the sides are
  // equal.
  const bool square = d.tileWidth == d.tileHeight;
  ImGui::BeginDisabled(!square);
  ImGui::Checkbox("Turned 90 degrees (sets the cell's rotate bit)", &d.turned);
  ImGui::EndDisabled();
  if (!square) {
    ImGui::SameLine();
    ImGui::TextDisabled("Rotation needs square tiles.");
  }
  ImGui::Checkbox("Same colours, different colour numbers", &d.sameColours);
  TspTooltip(
      "Cells that look exactly alike share a tile even if their colour numbers differ: a palette with\nthe same "
      "colour twice, or the same colours in different banks or per-tile palettes (the cell then\nuses the other "
      "cell's bank). Never changes what you see.");
  ImGui::Checkbox("Nearly the same: tiles that differ in up to", &d.nearlySame);
  TspTooltip(
      "...from a more used tile use that tile instead: a solid area with the odd stray pixel shares\none tile. No "
      "cell changes by more than this many pixels. Best for pixel art and screenshots;\nphotos have few tiles this "
      "close.");
  ImGui::SameLine();
  ImGui::BeginDisabled(!d.nearlySame);
  ImGui::SetNextItemWidth(120.0f * scale);
  int near = d.nearPixels;
  // The word "pixel" or "pixels" is chosen from the value before this frame's drag.
  ImGui::SliderInt("##nearpx", &near, 1, 4, near == 1 ? "%d pixel" : "%d pixels");
  // An ImGui slider without the AlwaysClamp flag accepts any number typed after Ctrl+click, so the
  // range is enforced here.
  d.nearPixels = std::clamp(int32_t(near), 1, 4);
  ImGui::EndDisabled();
}

// "Fit into at most ... tiles", with the machines' tile memories.
void FitIntoTiles(TileSetDialogState& d, float scale) {
  ImGui::Checkbox("Fit into at most", &d.fit);
  TspTooltip(
      "Tile reduction: after the matching above, merge the tiles that look most alike, least visible change\nfirst, "
      "until there are no more than this many. Kept tiles are never changed; cells that used a merged\ntile use the "
      "closest kept one. Makes photos and painted backdrops fit a machine's tile memory.");
  ImGui::SameLine();
  // Covers the count and the machine buttons below, down to the EndDisabled at the end, so none of
  // them can change the count while the limit is off.
  ImGui::BeginDisabled(!d.fit);
  ImGui::SetNextItemWidth(90.0f * scale);
  int fit = d.fitCount;
  // Step sizes of 0 leave out the field's - and + buttons.
  ImGui::InputInt("##fitn", &fit, 0, 0);
  d.fitCount = std::clamp(int32_t(fit), 1, 1048575);
  ImGui::SameLine();
  ImGui::TextUnformatted("tiles");
  // The machines' tile memories, on their own line under the count.
  ImGui::Indent(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
  // The buttons write d.fitCount after the field has been drawn, so the field shows the new number
  // from the next frame on.
  if (ui::ViewSmallButton("Next (512)")) d.fitCount = 512;  // the dialog's settings
  ImGui::SameLine();
  if (ui::ViewSmallButton("SNES (1,024)")) d.fitCount = 1024;
  ImGui::SameLine();
  if (ui::ViewSmallButton("Mega Drive (2,048)")) d.fitCount = 2048;
  // Must take back exactly the amount given to Indent above, or the following sections would be
  // shifted.
  ImGui::Unindent(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::EndDisabled();
}

// A palette for each tile: the machine's preset, the palettes' sizes, colour
// 0, the colour depth and dithering.
void PerTilePalettes(TileSetDialogState& d, float scale) {
  const auto& presets = TilePalettePresets();
  ImGui::SetNextItemWidth(360.0f * scale);
  // The clamp lets a stored index outside the table still name an entry. It needs a table with at
  // least one row.
  if (ImGui::BeginCombo("##tppreset", presets[size_t(std::clamp(d.preset, 0, int32_t(presets.size()) - 1))].label)) {
    for (int32_t i = 0; i < int32_t(presets.size()); ++i)
      if (ImGui::Selectable(presets[size_t(i)].label, d.preset == i)) d.ChoosePreset(i);
    ImGui::EndCombo();
  }
  // Gathers hand edits to the values a preset stands for. Picking a preset above doesn't set it,
  // or the choice would be dropped again at once.
  bool changed = false;
  ImGui::SetNextItemWidth(110.0f * scale);
  changed |= TspInt("Colours per palette", d.coloursPerPalette, 2, 256);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110.0f * scale);
  changed |= TspInt("Most palettes", d.mostPalettes, 1, 256);
  // Runs once both counts are edited and before the note below prints them, so the note shows the
  // values it leaves.
  d.HoldPalettes();
  ImGui::TextUnformatted("Colour 0 of every palette:");
  ImGui::SameLine();
  int zero = d.colourZero;
  changed |= ImGui::RadioButton("transparent", &zero, 0);
  TspTooltip("Pixels never use it (SNES, Mega Drive, the Next).");
  ImGui::SameLine();
  changed |= ImGui::RadioButton("a shared backdrop colour", &zero, 1);
  TspTooltip(
      "The picture's commonest colour, in every palette, and pixels may use it (as the NES shares its backdrop).");
  d.colourZero = zero;
  const auto& depths = TileColourDepths();
  ImGui::SetNextItemWidth(220.0f * scale);
  if (ImGui::BeginCombo("Colour depth", depths[size_t(std::clamp(d.depth, 0, int32_t(depths.size()) - 1))].label)) {
    for (int32_t i = 0; i < int32_t(depths.size()); ++i)
      if (ImGui::Selectable(depths[size_t(i)].label, d.depth == i)) {
        // Picking an entry counts as a hand edit, even when it is the depth already set.
        d.ChooseDepth(i);
        changed = true;
      }
    ImGui::EndCombo();
  }
  // A hand edit of the sizes, colour 0 or the depth moves the preset list to its first entry.
  // Dithering is edited below this line, so changing it leaves the chosen preset standing.
  if (changed) d.preset = 0;
  static const char* kDithers[] = {"No dithering", "Ordered", "Floyd-Steinberg", "Atkinson"};
  ImGui::SetNextItemWidth(220.0f * scale);
  int dither = std::clamp(d.dither, 0, 3);
  ImGui::Combo("Dither within each tile", &dither, kDithers, 4);
  d.dither = dither;
  char note[320];
  // For example, 4 palettes of 16 print as 64 colours in all. The two fields allow at most 256 *
  // 256 = 65,536, which an int holds with ease.
  std::snprintf(note, sizeof note,
                "%d palettes of %d (%d colours in all). The palette of each tile becomes its cell's palette bank. "
                "Dithering looks smoother but makes repeated tiles less likely to match.",
                d.mostPalettes, d.coloursPerPalette, d.mostPalettes * d.coloursPerPalette);
  TspDimmedWrapped(note);
}

// "Colours" of a picture file: one palette, or a palette for each tile.
void PictureFileColours(TileSetDialogState& d, float scale) {
  SectionHeading("Colours");
  // Both radio buttons work on this one local, which is stored after the second. A click on either
  // is therefore in d.paletteMode before the per-tile controls are considered.
  int mode = d.paletteMode;
  ImGui::RadioButton("One palette for the whole picture", &mode, 0);
  if (mode == 0) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(140.0f * scale);
    int colours = d.onePaletteColours;
    ImGui::SliderInt("colours", &colours, 2, 256);
    d.onePaletteColours = std::clamp(int32_t(colours), 2, 256);
    ImGui::TextDisabled("Reduced without dithering, so repeated tiles stay identical.");
  }
  ImGui::RadioButton("A palette for each tile (how tile-based consoles show more colours)", &mode, 1);
  TspTooltip(
      "Each tile uses one of a few small palettes. Quorel finds the palettes (grouping tiles\nwhose colours suit "
      "each other) and gives each tile the one that suits it best.");
  d.paletteMode = mode;
  if (d.paletteMode == 1) PerTilePalettes(d, scale);
}

// Palette banks: none, the image's own, or built from the colours (off while
// the per-tile palettes set them).
void PaletteBanksSection(TileSetDialogState& d, float scale, bool perTile) {
  SectionHeading("The same pattern in different colours, using palette banks:");
  // Greys the whole section while per-tile palettes decide the banks. The bank settings keep their
  // values and can be edited again when that mode is left.
  ImGui::BeginDisabled(perTile);
  if (perTile) ImGui::TextDisabled("(set by the palettes above)");
  int bankMode = d.bankMode;
  ImGui::RadioButton("No palette banks", &bankMode, 0);
  ImGui::RadioButton("Use the image's own banks (colours 0-15, 16-31, ...)", &bankMode, 1);
  TspTooltip(
      "For art already arranged in banks. Each cell's colours must come from one bank;\nthe bank becomes the cell's "
      "palette number.");
  ImGui::RadioButton("Build banks from the colours (new palette)", &bankMode, 2);
  TspTooltip(
      "Quorel builds the banks: cells with the same shape in different colours share a tile,\neach colour scheme in a "
      "bank of its own, reusing banks wherever the colours line up.");
  d.bankMode = bankMode;
  if (d.bankMode == 1 || d.bankMode == 2) {
    ImGui::SetNextItemWidth(110.0f * scale);
    TspInt("Colours per bank", d.coloursPerBank, 2, 256);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f * scale);
    // The limit is asked for after the bank size beside it has been edited, so it is worked out
    // from this frame's settings.
    TspInt("Most banks", d.mostBanks, 1, d.MostBanksLimit());
    d.mostBanks = std::clamp(d.mostBanks, 1, d.MostBanksLimit());
    // Only newly built banks offer this choice; with the image's own banks it isn't shown, though
    // its value is kept.
    if (d.bankMode == 2) {
      ImGui::Checkbox("Prefer fewer tiles (use spare banks)", &d.preferFewerTiles);
      TspTooltip(
          "On: the same shape in different colours shares one tile, each colour scheme in its own bank.\nOff: as few "
          "banks as possible, even if that means more tiles.");
    }
    TspDimmedWrapped(
        "The first colour of every bank is kept for transparency. Next: 16 banks of 16. Mega Drive: 4 of 16.");
  }
  ImGui::EndDisabled();
}

// "Make" and "Cancel" (Enter and Escape): either closes the dialog.
void TileSetMakeOrCancel(App& app, bool file, float scale) {
  // Enter makes the tile set only when no widget is active; in a number field being typed in, it
  // just ends the edit.
  const bool keys = !ImGui::IsAnyItemActive();
  bool make = ImGui::Button("Make", ImVec2(100.0f * scale, 0));
  make |= keys && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                   ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  ImGui::SameLine();
  bool cancel = ui::ViewButton("Cancel", ImVec2(100.0f * scale, 0));
  cancel |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  // Make needs a source: the picture file or an open session. Without one, the dialog stays open.
  // If Make and Cancel come in the same frame, a Make that has its source wins.
  if (make && (file || app.ActiveSession())) {
    ImGui::CloseCurrentPopup();
    app.tilesets->MakeTileSetFromDialog();
  } else if (cancel) {
    ImGui::CloseCurrentPopup();
    app.tilesets->CancelTileSetDialog();
  }
}

}  // namespace

// Needs to run in every frame: an openRequest set elsewhere becomes an open popup here, and the
// later frames draw it for as long as dialogOpen holds.
void DrawTileSetDialog(App& app) {
  TileSetDialogState& d = app.tilesets->maker.dialog;
  const float scale = app.shell.dpiScale;
  if (d.openRequest) {
    app.tilesets->OpenTileSetDialogNow();
    ImGui::OpenPopup(kTileSetPopup);
  }
  if (!app.tilesets->maker.dialogOpen) return;
  ImGui::SetNextWindowSize(ImVec2(560.0f * scale, 0.0f), ImGuiCond_Always);
  if (!ImGui::BeginPopupModal(kTileSetPopup, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_AlwaysAutoResize)) {
    // A false result means the popup is no longer open, so the module's flag is brought into line.
    // EndPopup must not be called on this path.
    app.tilesets->maker.dialogOpen = false;
    return;
  }
  // Both are tested because the lines below read through d.file.
  const bool file = d.fromFile && d.file;
  if (file) {
    ImGui::TextWrapped("From the picture file \"%s\" (%d x %d, %d colours).", d.file->name.c_str(),
                       d.file->picture.width, d.file->picture.height, d.file->colourCount);
  }
  ImGui::TextWrapped(
      "Cut the picture into tile-sized cells, keep one copy of each different tile, and record in a map where each "
      "one goes.");
  ImGui::Spacing();

  TileSizeField(d, scale);
  SharingSection(d, scale);
  FitIntoTiles(d, scale);
  // The palette mode counts only for a picture file. Without the file test, a mode left from an
  // earlier picture would lock the bank section for a tile set made from the open session.
  const bool perTile = file && d.paletteMode == 1;
  if (file) PictureFileColours(d, scale);
  PaletteBanksSection(d, scale, perTile);

  ImGui::Spacing();
  ImGui::Checkbox("Also open a map that uses the tiles", &d.openMap);
  TspTooltip("A tile map image: paint it with tiles, and edits to the tile set show in it straight away.");
  ImGui::Spacing();
  TileSetMakeOrCancel(app, file, scale);
  ImGui::EndPopup();
}

// The report's presence is what keeps this window alive: it is drawn from the first frame that
// finds one until closing resets it.
void DrawTileSetMadeWindow(App& app) {
  if (!app.tilesets->maker.report) return;
  const float scale = app.shell.dpiScale;
  TileSetMaking& maker = app.tilesets->maker;
  // Only the arrival frame sets the position, with the window's middle on the viewport's middle,
  // so the user can move the window afterwards. The wish for keyboard focus lasts longer, until a
  // later frame finds the focus here.
  if (maker.reportArrived) {
    maker.reportArrived = false;
    maker.reportWantsKeys = true;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  } else if (maker.reportWantsKeys) {
    // Kept since the last frame took it: the windows opened with it are done.
    const ImGuiWindow* window = ImGui::FindWindowByName("Tile set made");
    // Comparing root windows lets focus in a child of the report window count as well.
    const ImGuiWindow* focused = GImGui->NavWindow;
    if (window && focused && focused->RootWindow == window) maker.reportWantsKeys = false;
  }
  // Asked for again in each frame until the test above succeeds, since another window opening at
  // the same time could take the focus.
  if (maker.reportWantsKeys) ImGui::SetNextWindowFocus();
  ImGui::SetNextWindowSize(ImVec2(560.0f * scale, 0.0f), ImGuiCond_Always);
  bool open = true;
  if (ImGui::Begin("Tile set made", &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_AlwaysAutoResize)) {
    const TileSetReport& report = *app.tilesets->maker.report;
    ImGui::TextWrapped("%s", report.summary.c_str());
    ImGui::Spacing();
    if (ImGui::BeginTable("##stats", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
      ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, 190.0f * scale);
      ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthStretch);
      for (const auto& [label, value] : report.rows) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextDisabled("%s", label.c_str());
        ImGui::TableSetColumnIndex(1);
        ImGui::TextWrapped("%s", value.c_str());
      }
      ImGui::EndTable();
    }
    ImGui::Spacing();
    // What the window shows, copied as text.
    if (ui::ViewButton("Copy as text", ImVec2(120.0f * scale, 0))) {
      ImGui::SetClipboardText(report.AsText().c_str());
      app.SetStatus("Copied the statistics.");
    }
    ImGui::SameLine();
    if (ui::ViewButton("Close", ImVec2(120.0f * scale, 0))) open = false;
    // Escape closes the report only while it or a child of it has the focus, so an Escape meant
    // for another window leaves it open.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
      open = false;
  }
  ImGui::End();
  // The report is dropped only after End, because the window's body reads it by reference up to
  // there. The title bar's cross, Close and Escape all arrive here through the same flag.
  if (!open) {
    maker.report.reset();
    maker.reportWantsKeys = false;
  }
}

}  // namespace qrl
