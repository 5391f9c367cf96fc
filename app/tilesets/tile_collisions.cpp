// Tile collision shapes as undo steps of their tile set, and the object
// layer the map's collision is made into.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

void TileSetModule::SetTileCollisions(Session& tileSet, const std::string& label, TileCollisionTable before,
                                     const TileCollisionTable& after) {
  if (!tileSet.document) return;
  Document& doc = *tileSet.document;
  // The step goes from `before` (the table may have been edited in place
  // since), as one step of the tile set's tables.
  TileCollisionTable now = after;
  doc.tileCollisions = std::move(before);
  context_.UndoAround(cmd::UndoScope::TileSetTables, &tileSet, label, {},
                      [&doc, &now] { doc.tileCollisions = std::move(now); });
  doc.changed = true;
}

void TileSetModule::SetTileShapes(const TileShapesContext& context, const std::string& label,
                                  std::vector<MapObject> shapes) {
  if (!context.tileSet || context.tile < 0) return;
  TileCollisionTable after = context.table;
  if (shapes.empty())
    after.erase(context.tile);
  else
    after[context.tile] = std::move(shapes);
  SetTileCollisions(*context.tileSet, label, context.table, after);
}

cmd::Result TileSetModule::CmdCollisionLayer(const cmd::Args& args) {
  Session* map = context_.ActiveView() ? context_.ActiveSession() : nullptr;
  const Document* tileSet =
      map && map->Kind().Has(ContentPart::Map) ? context_.TileSets().LayerTileSet(*map->map, map->map->activeLayer) : nullptr;
  if (!tileSet) return cmd::Result::Fail(TileSetReadyCheck());
  EnsureMapLayer(*map);
  MapData& data = *map->map;
  const MapLayerInfo& active = data.layers[size_t(data.activeLayer)];
  if (active.IsObjectLayer() || active.IsImageLayer()) return cmd::Result::Fail("Choose a tile layer first.");
  if (data.liveMap.shape.kind != MapShape::kSquare) return cmd::Result::Fail("Square maps only, for now.");
  std::vector<MapObject> objects = BuildCollisionObjects(data.liveMap, tileSet->tileCollisions);
  if (objects.empty())
    return cmd::Result::Fail("No cell of this layer has collision shapes (Tiles panel > Collision).");
  if (data.layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return cmd::Result::Fail("A map has 16 layers at most.");

  // The layer is made red at once, so that undoing and redoing its making
  // brings it back in the collision colour too.
  const Rgb red{255, 70, 70};
  if (!mapObjects_.AddObjectLayer(*map, args.Text("name"), red))
    return cmd::Result::Fail("Finish what's being drawn first.");
  const int32_t index = data.activeLayer;
  ObjectLayerPart& part = *data.layers[size_t(index)].ObjectPart();
  std::vector<MapObject> before = part.objects;
  int32_t id = MaxMapObjectId(data.layers);
  for (MapObject& object : objects) {
    object.id = id++;
    if (object.className.empty()) object.className = "collision";
    part.objects.push_back(std::move(object));
  }
  part.colour = red;
  mapObjects_.PushObjectsStep(*map, index, "Collision objects", std::move(before), {}, false);
  return cmd::Result::Ok(std::to_string(part.objects.size()) + " collision objects on layer " + std::to_string(index) +
                         ".");
}

}  // namespace qrl
