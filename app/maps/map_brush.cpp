// Mirroring and turning the current tile brush. See app/maps/maps_module.h.
#include "app/edit_state.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"

namespace qrl {

// Mirrors or turns the tile brush in the shared edit state by the live map's shape, and leaves it
// alone when the session holds no map.
void MapModule::FlipMapBrushX(const Session& session) {
  if (session.Kind().Has(ContentPart::Map)) edit_.tileBrush.FlipX(&session.map->liveMap.shape);
}

void MapModule::FlipMapBrushY(const Session& session) {
  if (session.Kind().Has(ContentPart::Map)) edit_.tileBrush.FlipY(&session.map->liveMap.shape);
}

bool MapModule::TurnMapBrush(const Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  const TileMap& map = session.map->liveMap;
  if (map.shape.kind == MapShape::kHexagonal) {
    edit_.tileBrush = TurnBrushForShape(edit_.tileBrush, map.shape);
    return true;
  }
  // A quarter turn would make a 16 x 8 cell 8 x 16, which no longer fits the grid, so it is
  // refused and the brush stays as it was.
  if (map.tileWidth == map.tileHeight && map.shape.kind != MapShape::kStaggered) {
    edit_.tileBrush.Turn();
    return true;
  }
  return false;
}

}  // namespace qrl
