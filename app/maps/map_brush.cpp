// Mirroring and turning the current tile brush. See app/maps/maps_module.h.
#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"

namespace qrl {

void MapModule::FlipMapBrushX(const Session& session) {
  if (session.Kind().Has(ContentPart::Map)) app_.strokes->edit.tileBrush.FlipX(&session.map.liveMap.shape);
}

void MapModule::FlipMapBrushY(const Session& session) {
  if (session.Kind().Has(ContentPart::Map)) app_.strokes->edit.tileBrush.FlipY(&session.map.liveMap.shape);
}

bool MapModule::TurnMapBrush(const Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  const TileMap& map = session.map.liveMap;
  if (map.shape.kind == MapShape::kHexagonal) {
    app_.strokes->edit.tileBrush = TurnBrushForShape(app_.strokes->edit.tileBrush, map.shape);
    return true;
  }
  if (map.tileWidth == map.tileHeight && map.shape.kind != MapShape::kStaggered) {
    app_.strokes->edit.tileBrush.Turn();
    return true;
  }
  return false;
}

}  // namespace qrl
