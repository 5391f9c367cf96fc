// The tile map's entries in the window side's table of kinds: what its
// canvas window, the render pass, the frame and the panels do with a map
// that they do not do with a picture.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/canvas_grid.h"
#include "app/canvas_view_maths.h"
#include "app/canvases/canvas_module.h"
#include "app/content_kind.h"
#include "app/maps/map_cell_gap.h"
#include "app/maps/maps_module.h"
#include "document/layer_placement.h"
#include "export/print_layout.h"
#include "panels/canvas/canvas_windows.h"
#include "panels/content_kind_panels.h"
#include "panels/maps/map_overview.h"
#include "panels/maps/map_windows.h"
#include "render/canvas_textures.h"

namespace qrl {
namespace {

// The status line with the map's cell, layer and tile.
std::string MapStatusLine(App& app, View& view) {
  const MapStatus map = app.maps->MapStatusOf(*view.session, view);
  return CanvasStatusText(view, app.canvases->ViewLayerMask(&view), &map);
}

// View > Map overview on the canvas: the overview in place of the map.
void DrawOverviewOnCanvas(App& app, View& view, ImDrawList* draw, const PictureOnScreen& at) {
  if (!app.maps->overview.onCanvas) return;
  DrawMapOverviewOnCanvas(app, &view, draw, at.originX, at.originY, at.originX + float(at.width) * at.pixelWidth,
                          at.originY + float(at.height) * at.pixelHeight);
}

// The map's cell lines, its selection on a grid that is not square, and what
// painting needs over the active layer.
void DrawMapMarks(App& app, View& view, ImDrawList* draw, const PictureOnScreen& at) {
  const Session& session = *view.session;
  map_windows::DrawMapLayerGrids(app, &view, draw, at.originX, at.originY, at.pixelWidth, at.pixelHeight, at.clipX0,
                                 at.clipY0, at.clipX1, at.clipY1);
  if (session.map->liveMap.shape.kind != MapShape::kSquare) {
    int32_t ox = 0, oy = 0;
    MapLayerOffset(session.map->layers, session.map->activeLayer, ox, oy);
    map_windows::DrawShapedMapSelection(&view, draw, at.originX - float(ox) * at.pixelWidth,
                                        at.originY - float(oy) * at.pixelHeight, at.pixelWidth, at.pixelHeight,
                                        at.clipX0, at.clipY0, at.clipX1, at.clipY1);
  }
  map_windows::DrawMapHover(app, &view, draw, at.originX, at.originY, at.pixelWidth, at.pixelHeight);
}

// A map's selection is in cells of the active layer; on a grid that is not
// square its marks drew it already.
void DrawMapSelection(App&, View& view, ImDrawList* draw, const PictureOnScreen& at) {
  const Session& session = *view.session;
  if (session.map->liveMap.shape.kind != MapShape::kSquare) return;
  int32_t ox = 0, oy = 0;
  MapLayerOffset(session.map->layers, session.map->activeLayer, ox, oy);
  canvas_windows::DrawSelectionOutline(session.selection, draw, at.originX - float(ox) * at.pixelWidth,
                                       at.originY - float(oy) * at.pixelHeight,
                                       at.pixelWidth * float(std::max(session.map->liveMap.tileWidth, 1)),
                                       at.pixelHeight * float(std::max(session.map->liveMap.tileHeight, 1)));
}

// A tile dragged from the Tiles panel onto a map view.
void AcceptTileDrop(App& app, View& view, int32_t, int32_t) {
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrltile"); p && p->DataSize == sizeof(TileRef)) {
    TileRef tile;
    std::memcpy(&tile, p->Data, sizeof tile);
    const ImVec2 mouse = ImGui::GetMousePos();
    app.maps->DropTileOnMap(&view, tile, mouse.x, mouse.y);
  }
  ImGui::EndDragDropTarget();
}

// Ctrl+click on another map's window while a map is active superimposes the
// two: the active map stays active and receives the layers.
Session* ActiveOtherMap(App& app, Session& session) {
  const View* active = app.workspace.activeView;
  Session* activeMap = active && active->session && active->session->Kind().Has(ContentPart::Map) ? active->session
                                                                                                    : nullptr;
  return activeMap != &session ? activeMap : nullptr;
}

void AskToSuperimpose(App& app, Session& target, Session& other) {
  app.maps->superimpose.targetId = target.id;
  app.maps->superimpose.otherId = other.id;
  app.maps->superimpose.request = true;
}

void SuperimposeTooltip(const Session& target) {
  const std::string name = target.DisplayName();
  ImGui::SetTooltip("Ctrl+click to put this map with %s:\ncopy its layers in, or show it over %s as an overlay.",
                    name.c_str(), name.c_str());
}

// The map's cells, from the active layer's offset.
CanvasCellCut MapGapCells(const Session& session) {
  CanvasCellCut cut;
  cut.width = std::max(session.map->liveMap.tileWidth, 1);
  cut.height = std::max(session.map->liveMap.tileHeight, 1);
  if (session.map->HasLayer(session.map->activeLayer) && !session.map->layers.empty()) {
    int32_t ox = 0, oy = 0;
    MapLayerOffset(session.map->layers, session.map->activeLayer, ox, oy);
    cut.dx = ox;
    cut.dy = oy;
  }
  return cut;
}

// The processor's map pass records the texels it drew again, unless cells
// are drawn apart.
bool MapKnowsChangedTexels(const App& app, const View& view) {
  return view.target && view.target->changeKnown && ViewCellGap(*app.maps, view) == 0;
}

void FitMapCanvas(App& app, Session& session) { app.maps->FitMapCanvas(&session); }

std::vector<std::string> MapLayerNames(const Session& session) {
  std::vector<std::string> names;
  for (const MapLayerInfo& l : session.map->layers) names.push_back(l.name);
  return names;
}

// Only the map and its overview print from a map.
bool MapPrints(int32_t what) { return what >= int32_t(PrintWhat::Map); }

const std::vector<MapLayerInfo>* MapObjectLayers(const Session& session) { return &session.map->layers; }

}  // namespace

KindPanels map_windows::MapKindPanels() {
  KindPanels p;
  p.canvas.statusLine = &MapStatusLine;
  p.canvas.drawOverImage = &DrawOverviewOnCanvas;
  p.canvas.drawMarks = &DrawMapMarks;
  p.canvas.drawSelection = &DrawMapSelection;
  p.canvas.acceptDrop = &AcceptTileDrop;
  p.canvas.joinTarget = &ActiveOtherMap;
  p.canvas.join = &AskToSuperimpose;
  p.canvas.joinTooltip = &SuperimposeTooltip;
  p.canvas.gapCells = &MapGapCells;
  p.pass.upload = &map_windows::UploadMapTextures;
  p.pass.render = &map_windows::RenderMapView;
  p.pass.knowsChangedTexels = &MapKnowsChangedTexels;
  p.pass.beforeMenus = &FitMapCanvas;
  p.panels.drawLayers = &map_windows::DrawMapLayersPanel;
  p.panels.layerNames = &MapLayerNames;
  p.panels.prints = &MapPrints;
  p.panels.noFrames = "Tile maps don't have animation frames.";
  p.panels.noSprites = "Sprites are made from images, not tile maps.";
  p.panels.noColourCycling = "Tile maps use their tile set's palette: cycle colours there.";
  p.properties.heading = "Map###doc";
  p.properties.objectLayers = &MapObjectLayers;
  p.properties.drawSections = &map_windows::DrawMapPropertySections;
  p.properties.drawTypes = &map_windows::DrawMapPropertyTypes;
  return p;
}

}  // namespace qrl
