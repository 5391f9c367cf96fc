// The App's own names for the map module's work that the rest of the
// program calls, each handing over to the module (app/maps/maps_module.h says
// what each does); they sit outside its folder, whose files reach the program
// through the module's context.
#include "app/maps/maps_module.h"

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/module_host.h"
#include "app/tools/canvas_tool.h"

namespace qrl {

// The map's stroke steps under the names the rest of the program knows them
// by: a press and a drag go to the map surface's steps in the tool table.
void App::MapStrokeBegin(View* view, int32_t x, int32_t y, bool rightButton) {
  // The press is looked up in the canvas tool table at each call, so it runs whatever step the
  // table holds for the map surface, while the stroke's end below goes to the module directly.
  ModuleHost::Of(*this).Context().CanvasTools().Steps(ToolSurface::Map).press(view, {x, y}, rightButton);
}
void App::MapStrokeUpdate(int32_t x, int32_t y) {
  // A drag carries a position alone. The view and the button are given at the press, so a drag
  // means something only after a press.
  ModuleHost::Of(*this).Context().CanvasTools().Steps(ToolSurface::Map).drag({x, y});
}
// The end takes the session and not a view, and it bypasses the tool table.
void App::MapStrokeEnd(Session& session) { maps->MapStrokeEnd(session); }
bool App::StampMapBrushAt(Session& session, int32_t x, int32_t y) { return maps->StampMapBrushAt(session, x, y); }

void App::SelectMapLayer(Session& session, int32_t index) { maps->SelectMapLayer(session, index); }
std::vector<MapLayerInfo> App::GatherMapLayers(const Session& session) const { return maps->GatherMapLayers(session); }
// The list is taken by value and moved on: a caller that passes its own variable keeps it, and one
// that passes a temporary or moves its list in saves a copy.
void App::SetMapLayers(Session& session, std::vector<MapLayerInfo> layers, int32_t active) {
  maps->SetMapLayers(session, std::move(layers), active);
}
void App::EditMapLayers(Session& session, const std::string& label, const std::function<void()>& edit) {
  maps->EditMapLayers(session, label, edit);
}
// Here before and beforeActive describe the layers as they were, so a caller has to copy both
// before it changes anything.
void App::PushMapLayersStep(Session& session, const std::string& label, std::vector<MapLayerInfo> before,
                            int32_t beforeActive) {
  maps->PushMapLayersStep(session, label, std::move(before), beforeActive);
}
void App::FitMapCanvas(Session* session) { maps->FitMapCanvas(session); }
// The journal is moved into the module. A caller that hands its own over with std::move must not
// read it afterwards.
void App::PushMapUndo(Session& session, CellJournal journal, const std::string& label) {
  maps->PushMapUndo(session, std::move(journal), label);
}
// Without a count, the present length of the renumbering list is passed: with three renumberings
// in the list, the delta goes on with 3. A delta kept from before a later renumbering needs the
// longer overload and its own count.
void App::ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta) {
  ApplyLayerCellDelta(session, layerIndex, delta, session.map.tileRenumberings.size());
}
void App::ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta, size_t renumberings) {
  // This one works on the session's map itself instead of asking the module. The edit counter
  // rises only when the map reports that it took the delta, so a refused delta doesn't make the
  // session look edited.
  if (session.map.ApplyLayerDelta(layerIndex, delta, renumberings)) ++session.editCounter;
}
// Both coordinates are input and output: the module gets the caller's own variables, so a caller
// that still needs the canvas position copies it first.
bool App::CanvasToLayerCell(const Session& session, int32_t& x, int32_t& y) const {
  return maps->CanvasToLayerCell(session, x, y);
}
bool App::MoveTile(Session& tileSet, int32_t stepWidth, int32_t stepHeight, int32_t from, int32_t to, bool swap) {
  return maps->MoveTile(tileSet, stepWidth, stepHeight, from, to, swap);
}
int32_t App::RenumberMapsOfTileSet(Session& tileSet, const TileTable& table) {
  return maps->RenumberMapsOfTileSet(tileSet, table);
}
bool App::MakeOverviewPicture(Session& session) { return maps->MakeOverviewPicture(session); }
bool App::SetMapShape(Session& session, const MapShape& shape) { return maps->SetMapShape(session, shape); }
void App::OpenNewTileMapDialog() { maps->OpenNewTileMapDialog(); }
Session* App::NewMapSession(Session& tileSet, TileMap map) { return maps->NewMapSession(tileSet, std::move(map)); }
// The new document belongs to the caller through the returned pointer, and source and map are only
// read.
std::unique_ptr<Document> App::NewMapDocument(const Document& source, const TileMap& map) const {
  return maps->NewMapDocument(source, map);
}
std::string App::Superimpose(Session& target, Session& other, bool overlay, int32_t opacity) {
  return maps->Superimpose(target, other, overlay, opacity);
}
void App::SyncSuperimposedLayers(Session& session) { maps->SyncSuperimposedLayers(session); }
void App::SaveTileSetsBeside(Session& map, const std::filesystem::path& mapPath) {
  maps->SaveTileSetsBeside(map, mapPath);
}

// The path is UTF-8 text. The opener for other editors' maps converts it with PathToUtf8 and gives
// its format's kind as the last argument.
Session* App::OpenImportedMap(const TiledMap& map, const std::string& path, const std::string& kind) {
  return maps->OpenImportedMap(map, path, kind);
}
// A map opened from its files by the file opener comes here with mode 0.
Session* App::OpenAmigaMap(const std::string& path, int32_t mode) { return maps->OpenAmigaMap(path, mode); }
bool App::SaveTiledMap(Session* session, const std::string& path, std::string& error) {
  return maps->SaveTiledMap(session, path, error);
}
bool App::SaveGodotScene(Session* session, const std::string& path, const std::string& resourceFolder,
                         std::string& error) {
  return maps->SaveGodotScene(session, path, resourceFolder, error);
}
TileBrush App::EffectiveMapBrush() const { return maps->EffectiveMapBrush(); }
void App::DropTileOnMap(View* view, const TileRef& tile, float mouseX, float mouseY) {
  maps->DropTileOnMap(view, tile, mouseX, mouseY);
}
void App::EditTileAt(View* view, int32_t x, int32_t y) { maps->EditTileAt(view, x, y); }
bool App::MapToOnePicture(Session& session, std::string& error) { return maps->MapToOnePicture(session, error); }
Session* App::LayerTileSet(const Session& map, int32_t layer) const { return maps->LayerTileSet(map, layer); }
std::string App::EmbedTileSet(SavedSessionState& state, Session* tileSet) { return maps->EmbedTileSet(state, tileSet); }
Session* App::OpenEmbeddedTileSet(MapOpeningContext& context, const std::string& reference) {
  return maps->OpenEmbeddedTileSet(context, reference);
}

}  // namespace qrl
