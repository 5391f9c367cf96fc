// A tile map drawn as one picture for a copy, and the flat tile sheets the
// map's layers draw from on the processor.
#include <utility>

#include "app/session.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "document/map_picture.h"
#include "document/tile_set_assets.h"

namespace qrl {

// Turns a map's layers into plain pixels and colours that can be drawn without the tile sets'
// documents. The sheets come one per layer and point into the caller's store, which must therefore
// outlive them; layers that share a tile set share its pixels. MapToOnePicture checks that the map
// fits a byte-per-pixel picture, then draws the gathered layers from those sheets. OwnLayerColours
// works out separately how each layer's colours differ from the map's.
std::vector<LayerSheet> MapModule::FlattenLayerSheets(const Session& session,
                                                      std::vector<std::vector<uint8_t>>& store) const {
  if (!session.Kind().Has(ContentPart::Map)) {
    store.clear();
    return std::vector<LayerSheet>(size_t(session.map->LayerCount()));
  }
  return FlattenTileSetSheets(*session.tileSetAssets, *session.map, store);
}

// An empty entry in own means that the layer shows in the map's colours; the other lists start at
// no tint, full opacity and no alphas.
MapLayerColours MapModule::OwnLayerColours(const Session& map, const std::vector<MapLayerInfo>& layers,
                                           const std::vector<Rgb>& mapColours, uint8_t seeThrough) const {
  MapLayerColours colours;
  colours.own.resize(layers.size());
  colours.ownSeeThrough.resize(layers.size(), 0);
  colours.alpha.resize(layers.size());
  colours.tint.resize(layers.size(), kNoTint);
  colours.opacity.resize(layers.size(), 255);
  const bool isMap = map.Kind().Has(ContentPart::Map);
  for (size_t i = 0; i < layers.size(); ++i) {
    colours.tint[i] = LayerTint(layers[i].tintColour);
    colours.opacity[i] = LayerOpacityByte(layers[i].opacity);
    const Document* t = layers[i].ownColours && isMap ? map.tileSetAssets->LayerTileSet(*map.map, int32_t(i)) : nullptr;
    // The alphas of the colours the layer shows in: its tile set's, or the map's.
    const CanvasHead* shownIn = t ? static_cast<const CanvasHead*>(t) : &map.Head();
    // Alphas are taken even when the layer has no colours of its own, so this comes before the
    // skip below.
    if (isMap && shownIn && !shownIn->IsTrueColour() && !shownIn->palettes.empty() &&
        shownIn->palettes.front().HasAlpha())
      colours.alpha[i] = shownIn->palettes.front().alpha;
    if (!t || t->IsTrueColour() || t->palettes.empty()) continue;
    std::vector<Rgb> shown = t->palettes.front().WithBankColours();
    // Equal colours alone don't suffice: a set with see-through colour 0 on a map with 3 still
    // needs its own entry.
    if (shown == mapColours && t->seeThrough == seeThrough) continue;
    colours.own[i] = std::move(shown);
    colours.ownSeeThrough[i] = t->seeThrough;
  }
  return colours;
}

// On refusal the picture is left as it was and error holds the sentence to show.
bool MapModule::MapToOnePicture(Session& session, std::vector<uint8_t>& picture, std::string& error) {
  CanvasHead& d = session.Head();
  if (std::string refusal = MapPictureSizeRefusal(d.width, d.height); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
  const std::vector<MapLayerInfo> layers = session.map->GatheredLayers();
  // Banks can push colours past a byte: with a bank size of 16, bank 15 ends at 255 and bank 16
  // starts at 256.
  if (std::string refusal = MapColoursRefusal(layers); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
  picture.clear();
  const Document* tiles =
      session.Kind().Has(ContentPart::Map) ? session.tileSetAssets->Find(session.map->tileSet) : nullptr;
  if (tiles) {
    std::vector<std::vector<uint8_t>> store;
    const std::vector<LayerSheet> sheets = FlattenLayerSheets(session, store);
    FlattenMapLayers(layers, d.width, d.height, sheets, tiles->seeThrough, picture, &d.copper);
  } else {
    // Without its main tile set the map is all see-through, and this still counts as success.
    picture.assign(d.PixelCount(), d.seeThrough);
  }
  return true;
}

}  // namespace qrl
