// Mirroring and turning the current tile brush. See app/app.h.
#include "app/app.h"
#include "app/content_kind.h"

namespace qrl {

// Changes the shared `edit.tileBrush`, and only when the session's content has a map. The live
// map's shape goes into each flip and decides how, or whether, the brush turns.
void App::FlipMapBrushX(const Session& session) {
  if (session.Kind().Has(ContentPart::Map)) edit.tileBrush.FlipX(&session.map.liveMap.shape);
}

void App::FlipMapBrushY(const Session& session) {
  if (session.Kind().Has(ContentPart::Map)) edit.tileBrush.FlipY(&session.map.liveMap.shape);
}

bool App::TurnMapBrush(const Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  const TileMap& map = session.map.liveMap;
  if (map.shape.kind == MapShape::kHexagonal) {
    edit.tileBrush = TurnBrushForShape(edit.tileBrush, map.shape);
    return true;
  }
  // Tiles of 16 x 16 turn here; 16 x 8 returns false with the brush unchanged.
  if (map.tileWidth == map.tileHeight && map.shape.kind != MapShape::kStaggered) {
    edit.tileBrush.Turn();
    return true;
  }
  return false;
}

}  // namespace qrl
