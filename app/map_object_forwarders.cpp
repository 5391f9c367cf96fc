// The App's own names for the map object module's work that the rest of the
// program calls, each handing over to the module: they sit outside its
// folder, whose files don't include app/app.h.
#include "app/map_objects/map_objects_module.h"

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"

namespace qrl {

void App::LoadStamps() { mapObjects->LoadStamps(); }
// The message is the caller's own string, handed on for the module to write to.
bool App::SaveStamps(std::string& message) { return mapObjects->SaveStamps(message); }
Stamp* App::FindStamp(const std::string& name) { return mapObjects->FindStamp(name); }
TileBrush App::BrushVariationAt(const TileBrush& brush, int32_t x, int32_t y) const {
  return mapObjects->BrushVariationAt(brush, x, y);
}
std::string App::StampBrushProblem() const { return mapObjects->StampBrushProblem(); }

// The objects as they were must be copied before the edit, since the step can't recover them from
// the session afterwards. The copy is moved on, not duplicated.
void App::PushObjectsStep(Session& session, int32_t layer, const std::string& label, std::vector<MapObject> before,
                          const std::string& key, bool noteOverrides) {
  mapObjects->PushObjectsStep(session, layer, label, std::move(before), key, noteOverrides);
}
// Templates and the objects on the layers go in together, so that one undo step covers a template
// and the copies that followed it.
void App::PushTemplatesStep(Session& session, const std::string& label, std::vector<MapObject> templatesBefore,
                            std::vector<std::vector<MapObject>> objectsBefore, const std::string& key) {
  mapObjects->PushTemplatesStep(session, label, std::move(templatesBefore), std::move(objectsBefore), key);
}
bool App::AddImageLayer(Session& map, Session& picture, bool repeatX, bool repeatY, const std::string& name) {
  return mapObjects->AddImageLayer(map, picture, repeatX, repeatY, name);
}
bool App::GoToObject(Session& session, int32_t id) { return mapObjects->GoToObject(session, id); }

void App::ObjectToolPress(View* view, int32_t x, int32_t y, int32_t button) {
  mapObjects->ObjectToolPress(view, x, y, button);
}
void App::DragMapObject(int32_t x, int32_t y) { mapObjects->DragMapObject(x, y); }
void App::FinishObjectDrag(Session& session) { mapObjects->FinishObjectDrag(session); }

// With chunk painting switched on this answers for chunks, not for single blocks.
bool App::CanPaintBlocks(const Session& session) const { return mapObjects->CanPaintBlocks(session); }
bool App::CanPaintChunks(const Session& session) const { return mapObjects->CanPaintChunks(session); }
// The step is in cells and is {1, 1} when the active layer isn't a block map.
Point App::BlockPaintStep(const Session& session) const { return mapObjects->BlockPaintStep(session); }
// The corners are block or chunk positions, not cells, and may come in either order. With blocks
// of 2 x 2 cells, position (4, 0) starts at cell (8, 0).
void App::PlaceBlocksInRect(Session& session, Point corner1, Point corner2, bool filled) {
  mapObjects->PlaceBlocksInRect(session, corner1, corner2, filled);
}
// Call this after the stroke has painted, with the journal that still holds the cells from before
// it.
void App::EditBlockEveryCopy(Session& session, const CellJournal& strokeJournal) {
  mapObjects->EditBlockEveryCopy(session, strokeJournal);
}
// The placements in before must be a copy taken ahead of the placing, because they are compared
// with the layer's present ones.
void App::EditChunkEveryCopy(Session& session, const std::vector<BlockPlacement>& before) {
  mapObjects->EditChunkEveryCopy(session, before);
}
// An empty string means ready; otherwise it is the first reason that fails.
std::string App::BlockMapReadyCheck() const { return mapObjects->BlockMapReadyCheck(); }

bool App::FindSavedBlockFormat(const std::string& name, BlockFormat& format) const {
  return mapObjects->FindSavedBlockFormat(name, format);
}
bool App::RemoveSavedBlockFormats(const std::string& name) { return mapObjects->RemoveSavedBlockFormats(name); }
Session* App::OpenMachineLevel(const std::string& base, const BlockFormat& format, int32_t acrossHint,
                               std::string& error) {
  return mapObjects->OpenMachineLevel(base, format, acrossHint, error);
}

}  // namespace qrl
