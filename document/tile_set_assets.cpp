/*
 * Pairs each handle with the address of the smart pointer that owns its document, and turns a
 * map's layers into flat sheets through those pairs. Handle numbers come from a counter that
 * Remove leaves alone, so a forgotten number is not handed out again.
 */
#include "document/tile_set_assets.h"

#include <algorithm>

#include "document/document.h"

namespace qrl {

TileSetHandle TileSetAssets::Add(const std::unique_ptr<Document>& holder) {
  const TileSetHandle handle(next_++);
  entries_.push_back(Entry{handle, &holder});
  return handle;
}

void TileSetAssets::Remove(TileSetHandle handle) {
  if (!handle) return;
  std::erase_if(entries_, [handle](const Entry& e) { return e.handle == handle; });
}

Document* TileSetAssets::Find(TileSetHandle handle) const {
  if (!handle) return nullptr;
  auto it = std::find_if(entries_.begin(), entries_.end(), [handle](const Entry& e) { return e.handle == handle; });
  // Null has two causes here: no entry has the handle, or the holder is empty just now.
  return it == entries_.end() ? nullptr : it->holder->get();
}

std::vector<LayerSheet> FlattenTileSetSheets(const TileSetAssets& assets, const MapData& map,
                                             std::vector<std::vector<uint8_t>>& store) {
  const int32_t count = map.LayerCount();
  std::vector<LayerSheet> sheets(static_cast<size_t>(count));
  store.clear();
  // Room for every layer up front, so that the sheets' pointers never move.
  store.reserve(size_t(count));
  std::vector<const Document*> flattened(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    const Document* tiles = assets.LayerTileSet(map, i);
    if (!tiles) continue;
    bool shared = false;
    // Documents are compared, not handles. With layers on sets A, B, A, the third copies the
    // first's sheet and the store holds two pictures.
    for (int32_t j = 0; j < i && !shared; ++j)
      if (flattened[size_t(j)] == tiles) {
        sheets[size_t(i)] = sheets[size_t(j)];
        shared = true;
      }
    flattened[size_t(i)] = tiles;
    if (shared) continue;
    store.push_back(tiles->FlattenCurrentFrame(tiles->VisibleLayerMask()));
    sheets[size_t(i)] = LayerSheet{&store.back(), tiles->width, tiles->height};
  }
  return sheets;
}

}  // namespace qrl
