// The map overview's picture on the graphics card, its window, and its
// drawing over a map canvas in place of the map.
#include "panels/maps/map_overview.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "base/rgb.h"
#include "panels/maps/map_windows.h"
#include "render/rgba_texture.h"
#include "panels/action_items.h"

namespace qrl {

// Gets the overview's texture ready and returns whether there is one to draw. The canvas drawing
// and the window both come through here and share the one texture in app.maps->overview. The
// update runs on every call, but the pixels are only built and uploaded while pictureMade is
// false.
bool map_windows::DrawMapOverview(App& app, View* view) {
  MapOverviewState& ov = app.maps->overview;
  if (!view || !view->session || !view->session->Kind().Has(ContentPart::Map)) return false;
  app.maps->UpdateMapOverview(*view);
  if (ov.pictureMade) return ov.texture != 0;
  // The old texture goes and the flag is set before the empty test, so an empty overview counts as
  // handled and is not tried again on each frame.
  ReleaseRgbaTexture(ov.texture);
  ov.pictureMade = true;
  if (ov.result.Empty()) return false;
  const CanvasHead& d = view->session->Head();
  // With three palettes, a paletteSet of 5 becomes 2. Without palettes the inner max keeps the
  // upper bound at 0, since clamp needs low <= high, and the index then goes unused.
  const int32_t set = std::clamp(view->paletteSet, 0, std::max(int32_t(d.palettes.size()) - 1, 0));
  const std::vector<Rgb> colours = d.palettes.empty() ? std::vector<Rgb>{} : d.palettes[size_t(set)].WithBankColours();
  const std::vector<uint32_t> rgba = app.maps->OverviewRgba(*view, colours);
  ov.texture = CreateRgbaTexture(reinterpret_cast<const uint8_t*>(rgba.data()), ov.result.width, ov.result.height);
  return ov.texture != 0;
}

namespace {

// The map pixel a screen point of the picture stands for.
struct OverviewPlace {
  // The picture's top-left and bottom-right corners on the screen.
  ImVec2 min, max;
  float mapW = 0, mapH = 0;  // the map's size in pixels
};

// The part of the map the view shows, outlined on the overview.
void OutlineViewedPart(const View& view, const OverviewPlace& at, ImDrawList* draw) {
  // All four values are divisors below.
  if (view.pixelWidth <= 0 || view.pixelHeight <= 0 || at.mapW <= 0 || at.mapH <= 0) return;
  // From screen to map pixels: with pictureX 20 and pixelWidth 2, a view area from 0 to 400 covers
  // map pixels -10 to 190. On a map 128 wide the clamps make that 0 to 128, so the outline stays
  // on the picture.
  float x0 = (view.areaX0 - view.pictureX) / view.pixelWidth, y0 = (view.areaY0 - view.pictureY) / view.pixelHeight;
  float x1 = (view.areaX1 - view.pictureX) / view.pixelWidth, y1 = (view.areaY1 - view.pictureY) / view.pixelHeight;
  x0 = std::clamp(x0, 0.0f, at.mapW);
  x1 = std::clamp(x1, 0.0f, at.mapW);
  y0 = std::clamp(y0, 0.0f, at.mapH);
  y1 = std::clamp(y1, 0.0f, at.mapH);
  const float sx = (at.max.x - at.min.x) / at.mapW, sy = (at.max.y - at.min.y) / at.mapH;
  const ImVec2 a(at.min.x + x0 * sx, at.min.y + y0 * sy), b(at.min.x + x1 * sx, at.min.y + y1 * sy);
  // The wider black line under the white one keeps the outline visible on light and dark maps
  // alike.
  draw->AddRect(a, b, IM_COL32(0, 0, 0, 220), 0, 0, 3);
  draw->AddRect(a, b, IM_COL32(255, 255, 255, 255), 0, 0, 1.5f);
}

}  // namespace

// Stretches the overview over the whole rectangle given. The grey beneath shows wherever the
// picture is transparent.
void DrawMapOverviewOnCanvas(App& app, View* view, ImDrawList* draw, float x0, float y0, float x1, float y1) {
  if (!map_windows::DrawMapOverview(app, view) || x1 <= x0 || y1 <= y0) return;
  draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(70, 70, 70, 255));
  draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(app.maps->overview.texture)), ImVec2(x0, y0), ImVec2(x1, y1));
}

void map_windows::DrawMapOverviewWindow(App& app) {
  MapOverviewState& ov = app.maps->overview;
  if (!ov.windowOpen) return;
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(360 * s, 340 * s), ImGuiCond_FirstUseEver);
  // Dear ImGui wants End() even when Begin() returns false, so each early return below calls it
  // too.
  if (!ImGui::Begin("Map overview", &ov.windowOpen)) {
    ImGui::End();
    return;
  }
  View* view = app.workspace.activeView;
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map)) {
    ImGui::TextUnformatted("Choose a tile map's view: its overview shows here.");
    ImGui::End();
    return;
  }
  const TileMap& live = session->map->liveMap;
  const int32_t cw = live.tileWidth, ch = live.tileHeight;
  const std::vector<MapLayerInfo> layers = app.maps->GatherMapLayers(*session);
  // The choice outlives a change of map or layers. An index past the last layer falls back to -1,
  // the visible layers combined, which also keeps the lookups in `layers` within range.
  if (ov.layerChoice >= int32_t(layers.size())) ov.layerChoice = -1;

  const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
  ImGui::SetNextItemWidth(half);
  if (ImGui::BeginCombo("##ovblock", kOverviewDotNames[std::clamp(ov.dotChoice, 0, 5)])) {
    for (int32_t i = 0; i < 6; ++i) {
      // Choice 0 needs a tile size divisible by 4 and choice 1 one divisible by 2: 16 x 16 allows
      // both, 6 x 6 only the second. The other choices are open to any size.
      const bool usable = i == 0 ? cw % 4 == 0 && ch % 4 == 0 : i == 1 ? cw % 2 == 0 && ch % 2 == 0 : true;
      if (ImGui::Selectable(kOverviewDotNames[i], ov.dotChoice == i, usable ? 0 : ImGuiSelectableFlags_Disabled))
        ov.dotChoice = i;
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered("How much of the map each dot stands for. (Parts of a tile need its size to divide evenly.)");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(half);
  const std::string layerName =
      ov.layerChoice < 0 ? std::string("Visible layers") : layers[size_t(ov.layerChoice)].name;
  if (ImGui::BeginCombo("##ovlayer", layerName.c_str())) {
    if (ImGui::Selectable("Visible layers", ov.layerChoice < 0)) ov.layerChoice = -1;
    // Last layer first. The pushed index keeps entries apart when layers share a name.
    for (int32_t i = int32_t(layers.size()) - 1; i >= 0; --i) {
      ImGui::PushID(i);
      if (ImGui::Selectable(layers[size_t(i)].name.c_str(), ov.layerChoice == i)) ov.layerChoice = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered("The visible layers combined (the front one wins where it covers at least half a dot), or one "
                   "layer alone.");

  // Comes after both lists, so a choice made in this frame is already in `ov`, and before
  // ov.result is read below.
  const bool picture = map_windows::DrawMapOverview(app, view);
  const auto [dotW, dotH] = OverviewDotPixels(cw, ch, OverviewSettingsFor(ov.dotChoice, ov.layerChoice));
  ImGui::Text("%d x %d dots, each %d x %d pixels of the map", ov.result.width, ov.result.height, dotW, dotH);

  // Height kept free for the button under the picture.
  const float buttonRow = ImGui::GetFrameHeightWithSpacing();
  const ImVec2 space(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y - buttonRow);
  if (picture && space.x > 8 * s && space.y > 8 * s) {
    const CanvasHead& d = session->Head();
    const float scale = OverviewScale(ov.result.width, ov.result.height, space.x, space.y, d.mode.pixelWidth,
                                      d.mode.pixelHeight);
    // Dots are widened by the mode's pixel shape: 8 x 6 dots with 2 x 1 pixels at scale 10 take
    // 160 x 60 on the screen. The max treats a pixel size of 0 as 1.
    const ImVec2 size(float(ov.result.width) * float(std::max(d.mode.pixelWidth, 1)) * scale,
                      float(ov.result.height) * float(std::max(d.mode.pixelHeight, 1)) * scale);
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + size.x, a.y + size.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(a, b, IM_COL32(70, 70, 70, 255));
    draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(ov.texture)), a, b);
    // AddImage only paints. This button takes up the layout space and is the item IsItemHovered
    // asks about below, so no other item may come between them. Dear ImGui does not accept a zero
    // size here, hence the minimum of 1.
    ImGui::InvisibleButton("##ovpicture", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    OverviewPlace at{a, b, float(d.width), float(d.height)};
    OutlineViewedPart(*view, at, draw);
    if (ImGui::IsItemHovered() && size.x > 0 && size.y > 0) {
      const ImVec2 mouse = ImGui::GetIO().MousePos;
      // The mouse's share of the picture times the map's size: 40 pixels into a picture 160 wide,
      // on a map 128 wide, gives map pixel 32.
      const float mx = std::clamp((mouse.x - a.x) / size.x * float(d.width), 0.0f, float(d.width));
      const float my = std::clamp((mouse.y - a.y) / size.y * float(d.height), 0.0f, float(d.height));
      // Tests for the button being held, not clicked, so dragging over the picture sends a new
      // request each frame. Passing the current zoom asks for a move without a zoom change.
      if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        view->zoomRequest = true;
        view->requestedZoom = view->zoom;
        view->requestX = mx;
        view->requestY = my;
        view->fit = false;
      }
      // The map's shape finds the cell, as dividing by the tile size would be wrong for hexagonal
      // maps.
      const MapCell cell = live.shape.PixelToCell(live.tileWidth, live.tileHeight, live.height, int32_t(mx),
                                                  int32_t(my));
      ImGui::SetTooltip("Cell %d, %d: click to go there", cell.x, cell.y);
    }
  } else {
    // Fills the picture's place so that the button stays at the bottom.
    ImGui::Dummy(ImVec2(1, std::max(space.y, 1.0f)));
  }
  ImGui::BeginDisabled(ov.result.Empty());
  // The choices travel as command text, with layer=-1 for the visible layers.
  ui::CommandButton(app, "Make a picture of it",
                    "map.overview_picture dots=" + std::to_string(ov.dotChoice) +
                        " layer=" + std::to_string(ov.layerChoice));
  ImGui::EndDisabled();
  TooltipIfHovered("A new image of the overview, a pixel a dot, in the map's colours: to save, export or print.");
  ImGui::End();
}

}  // namespace qrl
