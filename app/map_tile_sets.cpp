// A map's tile sets: pointing a whole map, or its active layer, at another
// open picture as one undo step.
#include <memory>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/new_map.h"
#include "base/utf8.h"

namespace qrl {

// Points a map, or one of its layers, at another picture's tiles and makes that a single undo
// step. ChangeMapTileSet fills two records, the state wanted and the state found, applies the
// first and hands both to the undo stack. Undo and redo then run the same Apply, each with its own
// record.
void TileSetChange::Apply(Document& document) const {
  if (!session) return;
  MapData& map = session->map;
  if (onlyActiveLayer && layer >= 0 && layer < int32_t(map.layers.size())) {
    MapLayerInfo& record = map.layers[size_t(layer)];
    record.tileSetId = layerTileSetId;
    record.tileSetPath = tileSetPath;
  } else {
    map.tileSetId = tileSetId;
    document.palettes = palettes;
    ++document.paletteVersion;
  }
  ++session->editCounter;
}

void App::ChangeMapTileSet(Session& map, Session& chosen, bool onlyActiveLayer, bool usePalette) {
  if (!map.isTileMap || !map.document || !chosen.document) return;
  Document& document = *map.document;
  const int32_t layer = map.map.activeLayer;
  const bool hasLayer = layer >= 0 && layer < int32_t(map.map.layers.size());

  auto after = std::make_shared<TileSetChange>();
  after->session = &map;
  // The index is stored, so undo reaches this layer even if another has become active since.
  after->layer = layer;
  after->onlyActiveLayer = onlyActiveLayer;
  after->tileSetId = chosen.id;
  after->layerTileSetId = chosen.id;
  after->tileSetPath = chosen.document->path.empty() ? std::string() : PathToUtf8(chosen.document->path);
  // Apply assigns palettes unconditionally in the whole-map case; with usePalette off, the
  // document's own are stored, so that assignment changes nothing.
  after->palettes = !onlyActiveLayer && usePalette ? chosen.document->palettes : document.palettes;

  // The old state has to be read before after->Apply below overwrites it.
  auto before = std::make_shared<TileSetChange>();
  before->session = &map;
  before->layer = layer;
  before->onlyActiveLayer = onlyActiveLayer;
  before->tileSetId = map.map.tileSetId;
  before->layerTileSetId = hasLayer ? map.map.layers[size_t(layer)].tileSetId : 0;
  before->tileSetPath = hasLayer ? map.map.layers[size_t(layer)].tileSetPath : std::string();
  before->palettes = document.palettes;

  after->Apply(document);
  // The lambdas share ownership of the records, which therefore outlive this call.
  map.undo.Push(
      "Change the tile set",
      [before](Document& d) {
        before->Apply(d);
        d.changed = true;
      },
      [after](Document& d) {
        after->Apply(d);
        d.changed = true;
      });
  document.changed = true;
  SetStatus("\"" + map.DisplayName() + "\" is painted from \"" + chosen.DisplayName() + "\" now" +
            (onlyActiveLayer ? " (the active layer)." : "."));
}

}  // namespace qrl
