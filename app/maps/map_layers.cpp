// The layer list of a tile-map session: switching the active layer, handing
// out and replacing whole lists, and changes of the list as undo steps.
#include "document/tile_set_assets.h"
#include "app/layer_steps.h"
#include "app/maps/map_layers.h"

#include <memory>
#include <utility>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"

namespace qrl {

namespace {

// One side of a map-layers step: a gathered list and its active index.
struct MapLayersSide {
  std::vector<MapLayerInfo> layers;
  int32_t active = 0;
};

// The memory a list holds in its grids, for the history's byte budget.
uint64_t MapLayersBytes(const std::vector<MapLayerInfo>& layers) {
  uint64_t bytes = 0;
  for (const MapLayerInfo& layer : layers) bytes += uint64_t(layer.map.cells.size()) * sizeof(TileCell);
  return bytes;
}

}  // namespace

void MapModule::SelectMapLayer(Session& session, int32_t index) {
  if (!MapToEdit(&session, tools_)) return;
  MapData& map = *session.map;
  if (index < 0 || size_t(index) >= map.layers.size() || index == map.activeLayer) return;
  map.SetActiveLayer(index);
}

std::vector<MapLayerInfo> MapModule::GatherMapLayers(const Session& session) const {
  if (!session.Kind().Has(ContentPart::Map)) return {};
  return session.map->GatheredLayers();
}

void MapModule::SetMapLayers(Session& session, std::vector<MapLayerInfo> layers, int32_t active) {
  if (!session.Kind().Has(ContentPart::Map)) return;
  qrl::SetMapLayers(*session.map, std::move(layers), active);
}

void MapModule::EditMapLayers(Session& session, const std::string& label, const std::function<void()>& edit) {
  if (!session.Kind().Has(ContentPart::Map) || !edit) return;
  context_.UndoAround(cmd::UndoScope::MapLayers, &session, label, {}, edit);
}

KeptForUndo MapModule::KeepMapLayers(Session* session) {
  if (!session || !session->Kind().Has(ContentPart::Map)) return {};
  auto before = std::make_shared<std::vector<MapLayerInfo>>(GatherMapLayers(*session));
  const int32_t beforeActive = session->map->activeLayer;
  return {session, [this, session, before, beforeActive](const std::string& label, const std::string& mergeKey) {
            // A step even when nothing changed, as a map-layers step always was.
            if (!session->Kind().Has(ContentPart::Map)) return false;
            PushMapLayersStep(*session, label, std::move(*before), beforeActive, mergeKey);
            return true;
          }};
}

void MapModule::PushMapLayersStep(Session& session, const std::string& label, std::vector<MapLayerInfo> before,
                                  int32_t beforeActive, const std::string& mergeKey) {
  if (!session.Kind().Has(ContentPart::Map)) return;
  auto was = std::make_shared<const MapLayersSide>(MapLayersSide{std::move(before), beforeActive});
  auto now = std::make_shared<const MapLayersSide>(MapLayersSide{GatherMapLayers(session), session.map->activeLayer});
  const size_t epoch = session.map->tileRenumberings.size();
  // The steps find the session by its id, and do nothing once it is gone.
  const int32_t id = session.id;
  auto restore = [this, id, epoch](std::shared_ptr<const MapLayersSide> side) {
    return [this, id, epoch, side]() {
      Session* s = FindSession(context_.Sessions(), id);
      if (!s || !s->Kind().Has(ContentPart::Map)) return;
      SetMapLayers(*s, side->layers, side->active);
      MapData& map = *s->map;
      const size_t present = map.tileRenumberings.size();
      if (present != epoch)
        for (int32_t i = 0; i < int32_t(map.layers.size()); ++i) {
          const bool open = context_.TileSets().LayerTileSet(map, i) != nullptr;
          ReplayTileRenumberings(LayerTileMap(map, i).cells, map.tileRenumberings,
                                 open ? map.LayerTileSetHandle(i) : TileSetHandle(), epoch, present);
        }
      ++s->editCounter;
      s->Head().changed = true;
    };
  };
  const uint64_t bytes = MapLayersBytes(was->layers) + MapLayersBytes(now->layers);
  session.undo.Push(label, restore(was), restore(now), mergeKey, bytes);
  ++session.editCounter;
  session.Head().changed = true;
}

KeptForUndo MapModule::KeepLayerProperties(Session* session) {
  if (!session || !session->Kind().Has(ContentPart::Map)) return {};
  using Lists = std::vector<std::vector<Property>>;
  auto listsOf = [](const Session& s) {
    Lists lists;
    for (const MapLayerInfo& layer : s.map->layers) lists.push_back(layer.properties);
    return lists;
  };
  auto before = std::make_shared<const Lists>(listsOf(*session));
  return {session, [this, session, before, listsOf](const std::string& label, const std::string& mergeKey) {
            auto now = std::make_shared<const Lists>(listsOf(*session));
            if (*now == *before) return false;
            // The steps find the layers by the session's id, and do nothing
            // once it is gone; a layer no longer there is passed over.
            const int32_t id = session->id;
            auto put = [this, id](std::shared_ptr<const Lists> lists) {
              return [this, id, lists]() {
                Session* s = FindSession(context_.Sessions(), id);
                if (!s || !s->Kind().Has(ContentPart::Map)) return;
                for (size_t i = 0; i < lists->size() && i < s->map->layers.size(); ++i)
                  s->map->layers[i].properties = (*lists)[i];
                s->Head().changed = true;
              };
            };
            uint64_t bytes = 0;  // for the history's byte budget
            for (const Lists* lists : {before.get(), now.get()})
              for (const std::vector<Property>& list : *lists)
                for (const Property& p : list) bytes += sizeof(Property) + p.name.size() + p.value.size();
            session->undo.Push(label, put(before), put(std::move(now)), mergeKey, bytes);
            session->Head().changed = true;
            return true;
          }};
}

}  // namespace qrl
