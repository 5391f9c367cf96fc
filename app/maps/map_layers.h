#pragma once
// The layer list of a tile-map session, healed and read (document/map_layers.h
// does the work on the session's map).
#include <cstdint>

#include "app/content_kind.h"
#include "app/session.h"
#include "document/map_layers.h"

namespace qrl {

// Gives a tile-map session a layer when it has none, holds its active index
// to its layers and its change stamps to one a layer; nothing for a session
// that is no tile map.
inline void EnsureMapLayer(Session& session) {
  if (session.Kind().Has(ContentPart::Map)) EnsureMapLayer(*session.map);
}

// The grid of layer `index` of a session: the live map for the active layer,
// else the record's (the live map for an index outside the list).
inline TileMap& LayerTileMap(Session& session, int32_t index) { return LayerTileMap(*session.map, index); }

}  // namespace qrl
